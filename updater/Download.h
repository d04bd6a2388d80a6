#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class Endpoints;
class QNetworkAccessManager;
class QNetworkReply;
class WorkFolder;

// Fetches the update's files, all requested at once, each into the hidden
// name beside its destination that the install plan gives it; nothing is
// put in place here (see Installer). Each reply is saved for the name given
// with its request, whatever order the replies come in.
//
// A file is accepted only from a 200 whose end the protocol marks, or, when
// the server closed the connection to end it, with a digest in the manifest
// that it matches; an empty file never replaces one that is not. A file is
// opened when its first bytes arrive, not when it is requested, so that a
// long list does not hold a descriptor per file.
class Download : public QObject
{
    Q_OBJECT

public:
    struct Saved
    {
        QString file;       // as the plan names it
        QByteArray sha256;  // of what arrived
    };

    // Writes through `folder`, which must outlive it.
    Download(const Endpoints& endpoints, WorkFolder* folder, QObject* parent = nullptr);
    ~Download() override;

    // Starts fetching `url` for `file`, into `fresh`. `sha256`, when not
    // empty, is what the file must match.
    void startDownload(const QUrl& url, const QString& file, const QString& fresh, const QByteArray& sha256);

    // The files that have arrived whole, on the disk.
    const QList<Saved>& saved() const { return saved_; }
    // Stops every transfer and closes its file; what was written stays for
    // the install plan to remove.
    void discard();

signals:
    void endDownload();                                  // one file saved
    void failed(const QString& file, const QString& reason);
    void progress();                                     // bytes arrived

private slots:
    void onResult(QNetworkReply* reply);

private:
    struct Transfer;

    void readSome(QNetworkReply* reply);
    void fail(QNetworkReply* reply, const QString& reason);

    std::unique_ptr<Endpoints> endpoints_;
    std::unique_ptr<QNetworkAccessManager> manager;
    WorkFolder* folder_;
    QHash<QNetworkReply*, std::shared_ptr<Transfer>> transfers_;
    QList<Saved> saved_;
};
