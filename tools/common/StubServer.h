#pragma once

// What the stand-in HTTP servers share: making a plain or TLS server,
// binding it (port 0: a free one), and the ready line they print, whose key
// is the one the program's data/endpoints.json uses.

#include <httplib.h>

#include <QJsonObject>
#include <QString>

#include <memory>

namespace StubServer {

// A TLS server when a certificate is given, else a plain one; null when the
// certificate or key does not load.
inline std::unique_ptr<httplib::Server> make(const QString& cert, const QString& key)
{
    std::unique_ptr<httplib::Server> server;
    if (!cert.isEmpty())
        server = std::make_unique<httplib::SSLServer>(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
    else
        server = std::make_unique<httplib::Server>();
    if (!server->is_valid())
        server.reset();
    return server;
}

// Binds `host`:`port`; returns the port bound, or -1.
inline int bind(httplib::Server& server, const QString& host, int port)
{
    const std::string h = host.toStdString();
    if (port == 0)
        port = server.bind_to_any_port(h);
    else if (!server.bind_to_port(h, port))
        port = -1;
    return port > 0 ? port : -1;
}

// {"ready":true,"<key>":"http(s)://host:port"}; a wildcard address is shown
// as loopback, where clients on this machine reach it.
inline QJsonObject readyLine(const QString& key, QString host, int port, bool tls)
{
    if (host == QLatin1String("0.0.0.0"))
        host = QStringLiteral("127.0.0.1");
    QJsonObject ready;
    ready.insert(QStringLiteral("ready"), true);
    ready.insert(key, QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("https") : QStringLiteral("http"), host).arg(port));
    return ready;
}

} // namespace StubServer
