#include "HttpBody.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

void HttpBody::prepare(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt unpacks a compressed answer by itself and then drops its
    // Content-Length, so the length the server announced could no longer
    // be held against what arrived. Asked for it plainly, the server sends
    // the length of what we read.
    request.setRawHeader("Accept-Encoding", "identity");
}

bool HttpBody::isOkSoFar(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !status.isValid() || status.toInt() == 200;
}

HttpBody::Verdict HttpBody::judge(const QNetworkReply* reply, qint64 received, QString* why)
{
    if (reply->error() != QNetworkReply::NoError) {
        *why = reply->errorString();
        return Verdict::Refused;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) {
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        *why = tr("the server sent a redirect (%1) to %2 instead").arg(status).arg(QString::fromLatin1(target.toEncoded()));
        return Verdict::Refused;
    }
    if (status != 200) {
        const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().simplified();
        *why = tr("the server answered %1 %2 instead").arg(status).arg(phrase).trimmed();
        return Verdict::Refused;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) {
        if (length.toLongLong() == received)
            return Verdict::Whole;
        *why = tr("the server announced %1 bytes and sent %2").arg(length.toLongLong()).arg(received);
        return Verdict::Refused;
    }
    if (reply->rawHeader("Transfer-Encoding").toLower().contains("chunked"))
        return Verdict::Whole;
    *why = tr("the server did not mark where its answer ends, so it may be cut short");
    return Verdict::EndUnmarked;
}
