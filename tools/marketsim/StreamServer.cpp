/*
 * Runs the WebSocket listener of one market kind and everything between its connections and the
 * market. Each accepted handshake is rate-limited per address, its path is turned into a route and
 * a list of stream names, and a StreamClient is created and subscribed. subscribers_ maps each
 * stream name to the connections carrying it: the first subscriber makes the market start the
 * stream and the last one leaving stops it, while publish fans each market event out in both
 * envelope forms. Faults (drops, mutes, lag, outages, malformed frames) pick their targets through
 * clientsOf, which matches connections by symbol.
 */
#include "StreamServer.h"

#include "SimLog.h"
#include "SimMarket.h"
#include "SimOptions.h"
#include "StreamClient.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cmath>

// The lifetime is rounded to whole milliseconds, e.g. lifetimeS 0.0015 gives llround(1.5) = 2 ms;
// the periodic drop timer exists only when dropEveryS is positive, firing every dropEveryS * 1000
// ms.
StreamServer::StreamServer(MarketKind kind, const SimOptions& options, SimMarket* market, QObject* parent)
    : QObject(parent)
    , kind_(kind)
    , options_(options)
    , market_(market)
    , server_(new QWebSocketServer(QStringLiteral("marketsim-") + marketName(kind),
                                   options.tls() ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this))
    , lifetimeMs_(qint64(std::llround(options.lifetimeS * 1000.0)))
{
    // Leaves room for a large burst of completed handshakes waiting to be taken one by one in
    // onNewConnection.
    server_->setMaxPendingConnections(4096);
    connect(server_, &QWebSocketServer::newConnection, this, &StreamServer::onNewConnection);
    connect(market_, &SimMarket::publish, this, &StreamServer::publish);
    connect(market_, &SimMarket::malformedDue, this, &StreamServer::malformedDue);
    if (options.dropEveryS > 0) {
        connect(&dropTimer_, &QTimer::timeout, this, &StreamServer::onDropTimer);
        dropTimer_.start(options.dropEveryS * 1000);
    }
}

StreamServer::~StreamServer()
{
    // Clients unsubscribe through clientGone while they are destroyed.
    const auto clients = clients_;
    for (StreamClient* c : clients)
        c->disconnect(this);
    clients_.clear();
}

// On failure a reason is written through `error`, which must therefore be non-null; it is left
// untouched on success.
bool StreamServer::listen(const QString& host, int port, QString* error)
{
    if (options_.tls()) {
        QFile cert(options_.tlsCert), key(options_.tlsKey);
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1 or %2").arg(options_.tlsCert, options_.tlsKey);
            return false;
        }
        const QSslCertificate certificate(cert.readAll(), QSsl::Pem);
        const QByteArray keyPem = key.readAll();
        // The key file is tried as RSA first and then as EC, so either PEM key type works.
        QSslKey privateKey(keyPem, QSsl::Rsa, QSsl::Pem);
        if (privateKey.isNull())
            privateKey = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
        if (certificate.isNull() || privateKey.isNull()) {
            *error = QStringLiteral("%1 or %2 holds no usable PEM certificate or key").arg(options_.tlsCert, options_.tlsKey);
            return false;
        }
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(certificate);
        ssl.setPrivateKey(privateKey);
        // Connecting clients are not asked for a certificate of their own.
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_->setSslConfiguration(ssl);
    }
    if (!server_->listen(QHostAddress(host), quint16(port))) {
        *error = QStringLiteral("%1 streams cannot listen on %2:%3: %4")
                     .arg(marketName(kind_), host).arg(port).arg(server_->errorString());
        return false;
    }
    return true;
}

QUrl StreamServer::url() const
{
    QUrl u;
    u.setScheme(options_.tls() ? QStringLiteral("wss") : QStringLiteral("ws"));
    // Reads the address and port back from the listener, so a listen on port 0 reports the port
    // that was actually chosen.
    u.setHost(server_->serverAddress().toString());
    u.setPort(server_->serverPort());
    return u;
}

int StreamServer::messageRate() const
{
    return kind_ == MarketKind::Spot ? options_.spotMessageRate : options_.futuresMessageRate;
}

int StreamServer::pingMs() const
{
    return kind_ == MarketKind::Spot ? options_.spotPingMs : options_.futuresPingMs;
}

int StreamServer::pongTimeoutMs() const
{
    return kind_ == MarketKind::Spot ? options_.spotPongTimeoutMs : options_.futuresPongTimeoutMs;
}

int StreamServer::maxStreams() const
{
    return options_.maxStreams;
}

void StreamServer::onNewConnection()
{
    // Drains every pending connection in one call, since one newConnection signal can stand for
    // several queued handshakes.
    while (server_->hasPendingConnections()) {
        QWebSocket* socket = server_->nextPendingConnection();
        const QString address = socket->peerAddress().toString();
        const qint64 now = SimMarket::now();
        // Refusal closes with the policy-violation code and deletes the socket later, so no
        // StreamClient is ever made for it.
        auto refuse = [&](const QString& reason) {
            qCInfo(lcSim).noquote() << marketName(kind_) << "stream connection from" << address << "refused:" << reason;
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
            socket->deleteLater();
        };

        std::deque<qint64>& recent = connects_[address];
        // Sliding window per peer address: entries at or before now minus the window are dropped,
        // e.g. with a 300 s window and a limit of 300, a 301st connect inside 300 000 ms is
        // refused. Refused attempts are not recorded, so they do not extend the block.
        while (!recent.empty() && recent.front() <= now - qint64(options_.connectionWindowS) * 1000)
            recent.pop_front();
        if (int(recent.size()) >= options_.connectionLimit) {
            refuse(QStringLiteral("Too many new connections"));
            continue;
        }
        recent.push_back(now);

        const QUrl url = socket->requestUrl();
        QString path = url.path();
        // Spot serves everything under its root; futures under "/public" or
        // "/market", and their root is the retired path.
        StreamClient::Route route = StreamClient::Route::All;
        // Only "<prefix>/..." counts, so "/public/ws/btcusdt@depth" becomes route Public with path
        // "/ws/btcusdt@depth", while a bare "/public" keeps the Retired route and is then refused
        // as an invalid path.
        if (kind_ == MarketKind::Futures) {
            route = StreamClient::Route::Retired;
            for (const auto& prefix : {qMakePair(QStringLiteral("/public"), StreamClient::Route::Public),
                                       qMakePair(QStringLiteral("/market"), StreamClient::Route::Market)})
                if (path.startsWith(prefix.first + QLatin1Char('/'))) {
                    route = prefix.second;
                    path = path.mid(prefix.first.size());
                    break;
                }
        }
        QStringList names;
        bool combined = false;
        if (path == QLatin1String("/ws") || path.startsWith(QLatin1String("/ws/"))) {
            // mid(4) keeps the leading slash, so "/ws/a/b" yields "/a/b" and then [a, b]; a bare
            // "/ws" yields no streams at all.
            names = path.mid(4).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        } else if (path == QLatin1String("/stream")) {
            combined = true;
            names = QUrlQuery(url).queryItemValue(QStringLiteral("streams"), QUrl::FullyDecoded)
                        .split(QLatin1Char('/'), Qt::SkipEmptyParts);
        } else {
            refuse(QStringLiteral("Invalid path %1").arg(url.path()));
            continue;
        }
        // Duplicates are removed before the count is checked against maxStreams, so repeating a
        // name does not use up the allowance.
        names.removeDuplicates();
        if (names.size() > options_.maxStreams) {
            refuse(QStringLiteral("Too many streams: %1, at most %2").arg(names.size()).arg(options_.maxStreams));
            continue;
        }
        auto* client = new StreamClient(socket, combined, route, this);
        clients_.insert(client);
        ++accepted_;
        // Streams named on the retired path are ignored and never subscribed; unless retired pongs
        // are off, the connection is left unmuted so QWebSocket still answers its pings.
        if (route == StreamClient::Route::Retired) {
            ++retiredAccepted_;
            qCInfo(lcSim).noquote() << "futures connection on the retired path" << url.path() << "- it will hear nothing";
            if (!retiredPongs_)
                client->mute();
            continue;
        }
        // Streams of the other kind named in the URL are not served here.
        const QString wrong = misplaced(client, names);
        if (!wrong.isEmpty()) {
            qCInfo(lcSim).noquote() << "futures streams named on the wrong path" << url.path() << "are not served, e.g." << wrong;
            names.erase(std::remove_if(names.begin(), names.end(),
                                       [&](const QString& n) { return !misplaced(client, {n}).isEmpty(); }),
                        names.end());
        }
        QString why;
        // Cannot fail here, since the connection starts empty and the name count was already
        // checked against maxStreams.
        subscribe(client, names, &why);
    }
}

bool StreamServer::isBookStream(const QString& name)
{
    const int at = name.indexOf(QLatin1Char('@'));
    // The kind is the part after the first '@', after a leading '!', or the whole name:
    // "btcusdt@depth20@100ms" gives "depth20@100ms" (book), "!bookTicker" gives "bookTicker"
    // (book), "btcusdt@aggTrade" is not book.
    const QStringRef kind = name.midRef(at >= 0 ? at + 1 : name.startsWith(QLatin1Char('!')) ? 1 : 0);
    return kind.startsWith(QLatin1String("depth")) || kind.startsWith(QLatin1String("bookTicker"))
        || kind.startsWith(QLatin1String("rpiDepth"));
}

QString StreamServer::misplaced(const StreamClient* client, const QStringList& names) const
{
    if (client->route() == StreamClient::Route::All)
        return QString();
    for (const QString& n : names)
        if (isBookStream(n) != (client->route() == StreamClient::Route::Public))
            return n;
    return QString();
}

void StreamServer::setRetiredPongs(bool answer)
{
    retiredPongs_ = answer;
    // Turning answers back on does nothing to connections already muted, since a mute lasts for
    // good; it only affects later ones.
    if (!answer)
        for (StreamClient* c : qAsConst(clients_))
            if (c->route() == StreamClient::Route::Retired)
                c->mute();
}

int StreamServer::subscriptions(const QString& symbol) const
{
    // The counts only ever grow, because unsubscribe never lowers them.
    return symbol.isEmpty() ? subscriptionsAll_ : subscriptions_.value(symbol.toLower());
}

bool StreamServer::subscribe(StreamClient* client, const QStringList& names, QString* error)
{
    QStringList fresh;
    // Drops names already carried and repeats within the request, so the limit check counts only
    // truly new streams and the add is all or nothing.
    for (const QString& n : names)
        if (!client->streams().contains(n) && !fresh.contains(n))
            fresh.append(n);
    if (client->streams().size() + fresh.size() > options_.maxStreams) {
        *error = QStringLiteral("a connection carries at most %1 streams").arg(options_.maxStreams);
        return false;
    }
    client->addStreams(fresh);
    for (const QString& n : qAsConst(fresh)) {
        // The pair is the text before '@', or the whole name when there is none; e.g.
        // skipOnNext("BTCUSDT", 3) stores "btcusdt", and the first later "btcusdt@depth..."
        // subscription gets a skip of 3, which is then consumed.
        const QString pair = n.left(n.indexOf(QLatin1Char('@')));
        ++subscriptions_[pair];
        ++subscriptionsAll_;
        const auto skip = pendingSkips_.find(pair);
        if (skip != pendingSkips_.end() && n.startsWith(pair + QLatin1String("@depth"))) {
            client->skipEvents(n, *skip);
            pendingSkips_.erase(skip);
        }
        QSet<StreamClient*>& set = subscribers_[n];
        const bool first = set.isEmpty();
        set.insert(client);
        // Checked before the insert, so the market is told once per stream, when its first
        // subscriber arrives.
        if (first)
            market_->streamStarted(n);
    }
    return true;
}

void StreamServer::unsubscribe(StreamClient* client, const QStringList& requested)
{
    const QStringList names = requested; // may be the client's own list, which shrinks below
    for (const QString& n : names) {
        // Names the connection does not carry are ignored.
        if (!client->streams().contains(n))
            continue;
        client->removeStreams({n});
        auto it = subscribers_.find(n);
        if (it == subscribers_.end())
            continue;
        it->remove(client);
        // The last subscriber leaving removes the entry, so streamCount drops and the market stops
        // producing that stream.
        if (it->isEmpty()) {
            subscribers_.erase(it);
            market_->streamStopped(n);
        }
    }
}

void StreamServer::clientGone(StreamClient* client)
{
    // A no-op when the connection is no longer listed, e.g. after the destructor has cleared
    // clients_, so a second call does nothing.
    if (!clients_.remove(client))
        return;
    unsubscribe(client, client->streams());
}

void StreamServer::publish(const QString& stream, const QByteArray& event)
{
    const auto it = subscribers_.constFind(stream);
    if (it == subscribers_.cend())
        return;
    const QString raw = QString::fromUtf8(event);
    // Both envelopes are built once per event, e.g. stream "btcusdt@trade" with data {"e":"trade"}
    // gives {"stream":"btcusdt@trade","data":{"e":"trade"}}; each connection sends the one its
    // envelope asks for.
    const QString wrapped = QStringLiteral("{\"stream\":\"") + stream + QStringLiteral("\",\"data\":") + raw + QLatin1Char('}');
    // Iterates a copy, so a connection leaving the set during sendEvent does not disturb the loop.
    const auto clients = *it;
    for (StreamClient* c : clients)
        c->sendEvent(stream, raw, wrapped);
}

void StreamServer::malformedDue(const QString& stream)
{
    const auto it = subscribers_.constFind(stream);
    if (it == subscribers_.cend())
        return;
    for (StreamClient* c : *it)
        c->send(QStringLiteral("{\"e\":\"depthUpdate\",\"E\":"));
}

QList<StreamClient*> StreamServer::clientsOf(const QString& symbol) const
{
    const QString lower = symbol.toLower();
    QList<StreamClient*> out;
    for (StreamClient* c : clients_)
        if (lower.isEmpty() || c->hasSymbol(lower))
            out << c;
    return out;
}

int StreamServer::drop(const QString& symbol, bool abort, bool shutdown, int graceMs, bool rawNotice)
{
    int count = 0;
    for (StreamClient* c : clientsOf(symbol)) {
        ++count;
        // abort takes precedence over shutdown; with neither, a normal close with code 1001 is
        // sent. Every matched connection is counted, whichever way it is closed.
        if (shutdown && !abort)
            c->shutDown(graceMs, rawNotice);
        else if (abort)
            c->abort();
        else
            c->closeWith(1001, QStringLiteral("Server is going away"));
    }
    return count;
}

int StreamServer::sendMalformed(const QString& symbol)
{
    const QList<StreamClient*> clients = clientsOf(symbol);
    for (StreamClient* c : clients) {
        c->send(QStringLiteral("{\"e\":\"depthUpdate\",\"E\":"));
        // Text beyond ASCII, which the exchange's own frames never carry.
        c->send(QStringLiteral("{\"stream\":\"\u0441\u0431\u043e\u0439\",\"data\":{\"m\":\"\u00e9\"}}"));
    }
    // Returns the number of connections reached, each of which got both frames.
    return clients.size();
}

int StreamServer::mute(const QString& symbol, bool pongs)
{
    int count = 0;
    for (StreamClient* c : clientsOf(symbol))
        count += c->mute(pongs) ? 1 : 0;
    if (count > 0)
        qCInfo(lcSim).noquote() << marketName(kind_) << "muted" << count << "stream connections";
    return count;
}

int StreamServer::lag(const QString& symbol, int ms)
{
    const QList<StreamClient*> clients = clientsOf(symbol);
    for (StreamClient* c : clients)
        c->setLag(ms);
    return clients.size();
}

int StreamServer::outage(int ms)
{
    // The market goes on meanwhile: the pairs of the cut connections keep
    // moving, so the candles a client misses are not frozen where it left.
    QStringList moving;
    // Pairs are gathered before the cut, while the connections still list their streams.
    for (StreamClient* c : qAsConst(clients_))
        for (const QString& name : c->streams())
            moving << name.left(name.indexOf(QLatin1Char('@'))).toUpper();
    moving.removeDuplicates();
    for (const QString& symbol : qAsConst(moving))
        market_->keepMoving(symbol, true);
    const int cut = drop(QString(), true, false);
    // Connections made meanwhile wait in the listen queue, as behind a dead
    // link, and are answered when it is over.
    server_->pauseAccepting();
    // `moving` is captured by value, so the same symbols are released when the outage ends.
    QTimer::singleShot(ms, this, [this, moving] {
        server_->resumeAccepting();
        for (const QString& symbol : moving)
            market_->keepMoving(symbol, false);
    });
    return cut;
}

void StreamServer::refuseSubscribes(int count, bool silent)
{
    // Replaces any refusals still left, and the silent flag applies to the whole batch.
    refusalsLeft_ = count;
    refuseSilently_ = silent;
}

bool StreamServer::takeRefusal(bool* silent)
{
    if (refusalsLeft_ <= 0)
        return false;
    // Counts down one refusal per SUBSCRIBE asked about.
    --refusalsLeft_;
    *silent = refuseSilently_;
    return true;
}

qint64 StreamServer::incomingWindowMs() const
{
    const qint64 now = SimMarket::now();
    qint64 longest = 0;
    // 0 when no connection is open.
    for (const StreamClient* c : clients_)
        longest = std::max(longest, c->incomingWindowMs(now));
    return longest;
}

void StreamServer::setLifetimeMs(qint64 ms)
{
    lifetimeMs_ = ms;
    // Becomes the default for later connections and is applied to every open one at once.
    for (StreamClient* c : qAsConst(clients_))
        c->setLifetime(ms);
}

void StreamServer::resetLimits()
{
    // Forgets every address's connect history, so an address being refused may connect again at
    // once.
    connects_.clear();
}

void StreamServer::onDropTimer()
{
    // The exchange announces maintenance on spot only.
    const bool notice = kind_ == MarketKind::Spot;
    int n = 0;
    if (options_.dropSymbols.isEmpty()) {
        // With no listed symbols every connection is dropped; otherwise each listed symbol is
        // trimmed and dropped in turn, its count added. Futures connections get a plain 1001 close
        // with no notice.
        n = drop(QString(), false, notice, options_.shutdownGraceMs);
    } else {
        for (const QString& symbol : options_.dropSymbols)
            n += drop(symbol.trimmed(), false, notice, options_.shutdownGraceMs);
    }
    if (n > 0)
        qCInfo(lcSim).noquote() << marketName(kind_) << "dropped" << n << "stream connections (--drop-every-s)";
}
