#pragma once

#include "Market.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;
class QSslError;
class QWebSocket;

// Every outside host of the program, and the one place that spells a URL.
//
// The hosts come from the optional "./data/endpoints.json"; whatever is
// missing or unusable there falls back to the real services. TLS is always
// verified: extra trusted certificates may be added ("caCertificates"), and
// plain http/ws is accepted for loopback hosts only, so a typo cannot quietly
// switch verification off on the open network.
class Endpoints
{
public:
    enum Role { SpotRest, FuturesRest, SpotStream, FuturesStream, Telegram, UpdateServer, RoleCount };
    // Where a market serves a stream. Spot serves every stream under its
    // base; futures split them by kind of data: book data ("@depth",
    // "@bookTicker") under "/public", all other market data (klines, trades,
    // tickers) under "/market". A futures connection carries one kind only:
    // the old common path still accepts a connection and then sends nothing.
    enum class StreamPath { Spot, FuturesPublic, FuturesMarket };

    static QString defaultPath();            // "./data/endpoints.json"
    static QString roleKey(Role role);       // "spotRest", ...
    static QUrl defaultBase(Role role);

    Endpoints();                             // the real services
    // Reads a configuration file; a missing file is not an error. Every
    // problem is logged in one line and the default is kept for it.
    static Endpoints fromFile(const QString& path);
    static Endpoints fromJson(const QByteArray& json, const QString& origin = QString());

    QUrl base(Role role) const { return bases_[role]; }
    const QList<QSslCertificate>& extraCaCertificates() const { return extraCa_; }

    // Exchange REST. Pairs are upper-cased, as the exchange expects.
    QUrl exchangeInfo(Market market) const;
    // The 24-hour ticker of every pair of the market.
    QUrl ticker24h(Market market) const;
    QUrl depth(Market market, const QString& pair, int limit = 1000) const;
    QUrl klines(Market market, const QString& pair, const QString& interval,
                std::optional<quint64> endTime = std::nullopt) const;
    // Exchange streams. Stream names are lower case.
    static StreamPath streamPath(Market market, const QString& stream);
    QUrl depthStream(Market market, const QString& pair) const;
    // One connection carrying several streams of one path ("btcusdt@depth",
    // ...); its frames come wrapped as {"stream":<name>,"data":<event>}. The
    // names go out as the exchange documents them, "@" and "/" literal:
    // "/stream?streams=btcusdt@depth/ethusdt@depth" (spot),
    // "/public/stream?streams=btcusdt@depth" (futures book data).
    QUrl combinedStream(StreamPath path, const QStringList& streams) const;
    QUrl klineStream(Market market, const QString& pair, const QString& interval) const;
    // Telegram sendMessage with every value percent-encoded, so "&", "#", "+"
    // and "%" in a text arrive as written instead of changing the request.
    QUrl telegramSendMessage(const QString& token, const QString& chatId, const QString& text,
                             const QString& parseMode = QStringLiteral("markdown")) const;
    // The update manifest, and an update file by its "patch" path.
    QUrl updateManifest() const;
    QUrl updateFile(const QString& patch) const;

    // The TLS configuration every request and socket must use.
    QSslConfiguration sslConfiguration() const;
    // Apply the TLS configuration; for replies and sockets also log TLS
    // failures ("errors" with the list) and let the connection fail.
    void prepare(QNetworkRequest& request) const;
    // Defined apart from the rest (EndpointsSocket.cpp), so that a program
    // without streams (the updater) reads the endpoint file without linking
    // the WebSockets module.
    void prepare(QWebSocket* socket) const;
    static void watchTls(QNetworkAccessManager* manager);

private:
    static QString tlsErrorText(const QList<QSslError>& errors);
    bool setBase(Role role, const QString& value, const QString& origin);
    QUrl withPath(Role role, const QString& path, const QString& query = QString()) const;
    // The base and the path prefix of a stream path: "" for spot, "/public" or "/market".
    QUrl streamUrl(StreamPath path, const QString& rest, const QString& query = QString()) const;

    QUrl bases_[RoleCount];
    QList<QSslCertificate> extraCa_;
};
