#pragma once

#include "Installer.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class Endpoints;
class QNetworkAccessManager;
class QNetworkReply;

// Fetches the update's files, all at once, each into a temporary file in its
// destination's folder; nothing is put in place here (see Installer). Each
// reply is saved for the name given with its request, whatever order the
// replies come in. A digest given with a file is checked on arrival.
class Download : public QObject
{
    Q_OBJECT

public:
    Download(const Endpoints& endpoints, const QString& workDir, QObject* parent = nullptr);
    ~Download() override;

    // Starts fetching `url` for `fileName` (relative to the working
    // directory, or absolute inside it). Missing folders on the way are
    // created. False, with `why`, when the temporary cannot be made.
    bool startDownload(const QUrl& url, const QString& fileName, const QByteArray& sha256, QString* why);

    // The files that have arrived whole, ready for the installer.
    const QList<Installer::Item>& saved() const { return saved_; }
    // Stops every transfer, removes every temporary and the folders made
    // for them (if they are empty again). The installer owns what it takes.
    void discard();
    // After a successful install: the files were moved into place and the
    // folders made for them belong to the program now.
    void handedOver()
    {
        saved_.clear();
        createdFolders_.clear();
    }

signals:
    void endDownload();                                  // one file saved
    void failed(const QString& fileName, const QString& reason);
    void progress();                                     // bytes arrived

private slots:
    void onResult(QNetworkReply* reply);

private:
    struct Transfer;

    void readSome(QNetworkReply* reply);
    void fail(QNetworkReply* reply, const QString& reason);
    bool makeFolders(const QString& folder, QString* why);

    std::unique_ptr<Endpoints> endpoints_;
    std::unique_ptr<QNetworkAccessManager> manager;
    QDir dir;
    QHash<QNetworkReply*, std::shared_ptr<Transfer>> transfers_;
    QList<Installer::Item> saved_;
    QStringList createdFolders_;  // outermost first
};
