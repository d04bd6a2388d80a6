#pragma once

// A blocking HTTP request for tests that drive our stand-ins (simulator
// control, stub control endpoints): the request runs to its end in a local
// event loop.

#include <QByteArray>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QUrl>

namespace LocalHttp {

// One finished HTTP exchange (status 0: no answer in time or no connection).
struct Reply
{
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString error;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QByteArray();
    }
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

// A plain HTTP request, run to its end in a local event loop.
inline Reply fetch(const QUrl& url, const QByteArray& method = "GET", const QByteArray& body = QByteArray(),
                   int timeoutMs = 10000)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    Reply r;
    if (reply->isFinished()) {
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.body = reply->readAll();
        r.headers = reply->rawHeaderPairs();
        if (reply->error() != QNetworkReply::NoError)
            r.error = reply->errorString();
    } else {
        r.error = QStringLiteral("timed out");
        reply->abort();
    }
    delete reply;
    return r;
}

// The JSON object of a 200 answer; an empty object for anything else.
inline QJsonObject getJsonObject(const QUrl& url, int timeoutMs = 5000)
{
    const Reply r = fetch(url, "GET", QByteArray(), timeoutMs);
    return r.status == 200 ? r.json().object() : QJsonObject();
}

} // namespace LocalHttp
