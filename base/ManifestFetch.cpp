/*
 * Fetches the update manifest into memory and reports it once through finished(). The constructor
 * sends the request and wires up the reply: readSome() appends each arrival to body_, and a
 * Content-Length over kLimit or a body growing past it ends the transfer. When the reply finishes,
 * HttpBody judges it. A single-shot timer bounds the whole transfer. Every ending goes through
 * done(), which over_ turns into a no-op after the first.
 */
#include "ManifestFetch.h"

#include "Endpoints.h"
#include "HttpBody.h"
#include "Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

ManifestFetch::ManifestFetch(const Endpoints& endpoints, QNetworkAccessManager* manager, QObject* parent, int totalMs)
    : QObject(parent)
    , deadline_(new QTimer(this))
{
    QNetworkRequest request(endpoints.updateManifest());
    endpoints.prepare(request);
    HttpBody::prepare(request);
    reply_ = manager->get(request);
    connect(reply_.data(), &QNetworkReply::readyRead, this, &ManifestFetch::readSome);
    connect(reply_.data(), &QNetworkReply::downloadProgress, this, &ManifestFetch::progress);
    connect(reply_.data(), &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kLimit)
            done(false, tr("the list of update files is larger than %1 MiB").arg(kLimit / (1024 * 1024)));
    });
    connect(reply_.data(), &QNetworkReply::finished, this, [this] {
        // What came with the end is read first, so those bytes are counted. If that read passed
        // the limit, over_ is already set and nothing is judged.
        readSome();
        if (over_)
            return;
        QString why;
        switch (HttpBody::judge(reply_, body_.size(), &why)) {
        case HttpBody::Verdict::Whole:
            done(true, QString());
            break;
        case HttpBody::Verdict::EndUnmarked:
        case HttpBody::Verdict::Refused:
            done(false, why);
            break;
        }
    });
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] {
        done(false, tr("the list of update files did not arrive within %1 s").arg(deadline_->interval() / 1000.0));
    });
    deadline_->start(totalMs);
}

ManifestFetch::~ManifestFetch()
{
    abort();
}

void ManifestFetch::abort()
{
    over_ = true;
    deadline_->stop();
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void ManifestFetch::readSome()
{
    if (over_ || !reply_)
        return;
    // Read even what is not kept, so that Qt holds nothing back.
    const QByteArray chunk = reply_->readAll();
    if (!HttpBody::isOkSoFar(reply_))
        return; // an error page or a redirect: judged when it ends
    if (body_.size() + chunk.size() > kLimit) {
        done(false, tr("the list of update files is larger than %1 MiB").arg(kLimit / (1024 * 1024)));
        return;
    }
    body_ += chunk;
}

void ManifestFetch::done(bool ok, const QString& why)
{
    if (over_)
        return;
    // The address is taken before abort() lets the reply go, without user info so that no
    // credentials reach the log. The body is handed on only when `ok`.
    const QString url = reply_ ? QString::fromLatin1(reply_->url().toEncoded(QUrl::RemoveUserInfo)) : QString();
    abort();
    if (!ok)
        qCWarning(lcUpdater).noquote() << "manifest" << url << "refused:" << why;
    const QByteArray body = ok ? body_ : QByteArray();
    body_.clear();
    emit finished(ok, body, why);
}
