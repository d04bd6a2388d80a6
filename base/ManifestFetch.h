#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class Endpoints;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The update manifest, as both programs fetch it: no redirect followed, a
// 200 whose end the protocol marks (HttpBody), at most kLimit bytes (a
// larger answer, or one that never ends, is cut off as soon as it passes
// the limit, so nothing grows without bound), and a time bound on the whole
// transfer, not only on silence: a server that sends a byte now and then
// would otherwise hold it open for ever.
class ManifestFetch : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kLimit = 1024 * 1024;
    static constexpr int kDefaultTotalMs = 60000;

    // Sends the request at once through `manager`.
    ManifestFetch(const Endpoints& endpoints, QNetworkAccessManager* manager, QObject* parent = nullptr,
                  int totalMs = kDefaultTotalMs);
    ~ManifestFetch() override;

    // Stops the transfer; finished() is not emitted.
    void abort();

signals:
    void progress();
    // Once. `body` is the whole manifest when `ok`; otherwise `why` says
    // what was wrong, in words for the user.
    void finished(bool ok, const QByteArray& body, const QString& why);

private:
    void readSome();
    void done(bool ok, const QString& why);

    QPointer<QNetworkReply> reply_;
    QTimer* deadline_;
    QByteArray body_;
    bool over_ = false;
};
