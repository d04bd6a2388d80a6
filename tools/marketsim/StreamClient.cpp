/*
 * Serves one stream websocket connection. It owns the socket, answers the JSON requests a client
 * sends (SUBSCRIBE and the rest), keeps the subscribed names in order, and sends each event it is
 * handed, raw or wrapped according to the combined flag. Subscriptions go through the
 * StreamServer, which also supplies the ping interval, pong timeout, lifetime and message rate.
 * Once closing_ is set by closeWith, abort or a disconnect, nothing more is sent and incoming
 * frames are not answered, and onDisconnected reports to the server and schedules deletion.
 * Per-client controls can delay events (setLag), drop a count of them per stream (skip_), mute the
 * connection or announce a shutdown.
 */
#include "StreamClient.h"

#include "SimLog.h"
#include "SimMarket.h"
#include "StreamServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QWebSocket>

StreamClient::StreamClient(QWebSocket* socket, bool combined, Route route, StreamServer* server)
    : QObject(server)
    , socket_(socket)
    , server_(server)
    , combined_(combined)
    , route_(route)
    , connectedAt_(SimMarket::now())
    , lastPong_(connectedAt_)
{
    // Reparenting makes the socket live and die with this client, not with whoever accepted it.
    socket_->setParent(this);
    connect(socket_, &QWebSocket::textMessageReceived, this, &StreamClient::onText);
    connect(socket_, &QWebSocket::binaryMessageReceived, this, &StreamClient::onBinary);
    connect(socket_, &QWebSocket::pong, this, &StreamClient::onPong);
    connect(socket_, &QWebSocket::disconnected, this, &StreamClient::onDisconnected);
    ping_.setInterval(server->pingMs());
    connect(&ping_, &QTimer::timeout, this, &StreamClient::onPingTimer);
    // A retired path sends nothing at all, not even pings.
    if (route_ != Route::Retired)
        ping_.start();
    // On expiry the server is told first, then the connection closes normally with code 1000.
    lifetime_.setSingleShot(true);
    connect(&lifetime_, &QTimer::timeout, this, [this] {
        server_->lifetimeExpired();
        closeWith(1000, QStringLiteral("Connection lifetime expired"));
    });
    // The lifetime is measured from connectedAt_, so a later setLifetime with a new length keeps
    // the same start point.
    setLifetime(server->lifetimeMs());
}

// Keeps subscription order for LIST_SUBSCRIPTIONS and ignores names already present.
void StreamClient::addStreams(const QStringList& names)
{
    for (const QString& n : names)
        if (!streams_.contains(n))
            streams_.append(n);
}

void StreamClient::removeStreams(const QStringList& names)
{
    for (const QString& n : names)
        streams_.removeAll(n);
}

// Matching on "<symbol>@" keeps "btcusdt" from matching streams of a longer symbol that starts
// with the same letters.
bool StreamClient::hasSymbol(const QString& lowerSymbol) const
{
    const QString prefix = lowerSymbol + QLatin1Char('@');
    for (const QString& s : streams_)
        if (s.startsWith(prefix))
            return true;
    return false;
}

// Every outgoing frame, including replies, pings aside, passes this gate. A muted, closing or
// retired connection sends nothing.
void StreamClient::send(const QString& text)
{
    if (!closing_ && !muted_ && route_ != Route::Retired)
        socket_->sendTextMessage(text);
}

void StreamClient::sendEvent(const QString& stream, const QString& raw, const QString& wrapped)
{
    // Skipping happens before any lag and consumes one count per event for that stream. The entry
    // is erased when its count reaches 0, so later events flow again.
    if (!skip_.isEmpty()) {
        const auto it = skip_.find(stream);
        if (it != skip_.end()) {
            if (--*it <= 0)
                skip_.erase(it);
            return;
        }
    }
    // The raw or wrapped form is chosen when the event arrives, so a delayed frame keeps the form
    // of that moment even if combined_ changes meanwhile.
    const QString& frame = combined_ ? wrapped : raw;
    if (lagMs_ <= 0) {
        send(frame);
        return;
    }
    // late_ is a FIFO of due time and frame. The timer is armed only when idle, for the front
    // entry, and the handler rearms it for the next one.
    late_.emplace_back(SimMarket::now() + lagMs_, frame);
    if (!lateTimer_.isActive())
        lateTimer_.start(int(std::max<qint64>(0, late_.front().first - SimMarket::now())));
}

void StreamClient::setLag(int ms)
{
    // A negative lag is clamped to 0. Frames already queued still drain through the timer after
    // lag is set to 0.
    lagMs_ = std::max(0, ms);
    lateTimer_.setSingleShot(true);
    lateTimer_.setTimerType(Qt::PreciseTimer);
    // Drops the previous handler first, so calling setLag again does not run the drain loop
    // several times per timeout.
    disconnect(&lateTimer_, nullptr, this, nullptr);
    connect(&lateTimer_, &QTimer::timeout, this, [this] {
        const qint64 now = SimMarket::now();
        // Sends every frame that is due in one go. send may still discard them if the connection
        // has started closing meanwhile.
        while (!late_.empty() && late_.front().first <= now) {
            send(late_.front().second);
            late_.pop_front();
        }
        if (!late_.empty())
            lateTimer_.start(int(std::max<qint64>(0, late_.front().first - now)));
    });
}

void StreamClient::shutDown(int graceMs, bool raw)
{
    if (closing_)
        return;
    const QString notice = QStringLiteral("{\"e\":\"serverShutdown\",\"E\":%1}").arg(SimMarket::now());
    // raw forces the bare notice even on a combined connection. Otherwise a combined client gets
    // it wrapped as stream "!serverShutdown".
    send(combined_ && !raw ? QStringLiteral("{\"stream\":\"!serverShutdown\",\"data\":") + notice + QLatin1Char('}') : notice);
    // A grace of 0 or less closes right after the notice with code 1001.
    if (graceMs <= 0) {
        closeWith(1001, QStringLiteral("Server is going away"));
        return;
    }
    // this is the timer's context, so the close is cancelled if the client is deleted first.
    // closeWith is idempotent if the connection closed another way.
    QTimer::singleShot(graceMs, this, [this] { closeWith(1001, QStringLiteral("Server is going away")); });
}

void StreamClient::closeWith(int code, const QString& reason)
{
    // Only the first close sends a close frame; later calls, with other codes, are ignored.
    if (closing_)
        return;
    closing_ = true;
    ping_.stop();
    lifetime_.stop();
    socket_->close(QWebSocketProtocol::CloseCode(code), reason);
}

// Drops the TCP connection without a close handshake. closing_ is set first so nothing more is
// sent meanwhile.
void StreamClient::abort()
{
    closing_ = true;
    socket_->abort();
}

// Returns false if already closing or muted. With pongs true the socket keeps reading, so
// QWebSocket still answers the client's pings, but nothing is sent: send checks muted_. With pongs
// false reading stops entirely.
bool StreamClient::mute(bool pongs)
{
    if (closing_ || muted_)
        return false;
    if (pongs) {
        muted_ = true;
        ping_.stop();
        lifetime_.stop();
        return true;
    }
    // QWebSocket answers pings by itself as it reads them; a connection that
    // reads nothing answers nothing. The TCP socket still notices a close.
    // The TCP socket under a server-side QWebSocket stays with the server
    // that accepted it: it is found by its ports.
    QTcpSocket* tcp = nullptr;
    // A candidate must match peer port, local port and peer address. If several match, the last
    // one found is used.
    for (QTcpSocket* candidate : server_->findChildren<QTcpSocket*>())
        if (candidate->peerPort() == socket_->peerPort() && candidate->localPort() == socket_->localPort()
            && candidate->peerAddress() == socket_->peerAddress())
            tcp = candidate;
    if (!tcp) {
        qCWarning(lcSim).noquote() << "cannot mute a connection: its TCP socket is not reachable";
        return false;
    }
    // Disconnecting every readyRead slot stops QWebSocket from reading frames, so it neither
    // answers pings nor sees requests.
    QObject::disconnect(tcp, &QIODevice::readyRead, nullptr, nullptr);
    muted_ = true;
    ping_.stop();
    lifetime_.stop();
    return true;
}

// Does nothing once closing or muted, so a muted connection is never given a new expiry.
void StreamClient::setLifetime(qint64 ms)
{
    if (closing_ || muted_)
        return;
    const qint64 left = connectedAt_ + ms - SimMarket::now();
    // A lifetime already passed gives 0 and fires at once. The clamp keeps the delay within
    // QTimer's int range; the 86,400,000 ms default is below INT_MAX and passes unchanged.
    lifetime_.start(int(std::clamp<qint64>(left, 0, INT_MAX)));
}

bool StreamClient::countIncoming()
{
    // Every frame a client sends counts (text, binary, pong); more than the
    // market allows within one second and the connection is closed.
    const qint64 now = SimMarket::now();
    incoming_.push_back(now);
    // A one-second sliding window: timestamps 1000 ms old or more drop out. Example with a rate of
    // 5: a sixth frame within 1000 ms of the first closes the connection with 1008.
    while (!incoming_.empty() && incoming_.front() <= now - 1000)
        incoming_.pop_front();
    if (int(incoming_.size()) > server_->messageRate()) {
        qCInfo(lcSim).noquote() << marketName(server_->kind()) << "connection sent more than"
                                << server_->messageRate() << "messages in a second - closed";
        closeWith(1008, QStringLiteral("Too many messages"));
        return false;
    }
    return true;
}

void StreamClient::reply(const QByteArray& json)
{
    send(QString::fromUtf8(json));
}

void StreamClient::onText(const QString& message)
{
    // Frames are counted before the Retired check, so a retired path still closes a client that
    // sends too fast.
    if (closing_ || !countIncoming())
        return;
    if (route_ == Route::Retired)
        return; // read, and never answered
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8(), &error);
    // Code 3 with a null id for anything that is not a JSON object. Requests that parse but are
    // wrong get code 2 with the request's own id.
    if (!doc.isObject()) {
        qCInfo(lcSim).noquote() << "stream request is not a JSON object:" << message.left(200);
        QJsonObject e{{QStringLiteral("code"), 3},
                      {QStringLiteral("msg"), QStringLiteral("Invalid JSON: %1").arg(error.error != QJsonParseError::NoError
                                                                                        ? error.errorString()
                                                                                        : QStringLiteral("expected an object"))}};
        reply(QJsonDocument(QJsonObject{{QStringLiteral("error"), e}, {QStringLiteral("id"), QJsonValue()}}).toJson(QJsonDocument::Compact));
        return;
    }
    const QJsonObject o = doc.object();
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QString method = o.value(QStringLiteral("method")).toString();
    const QJsonValue params = o.value(QStringLiteral("params"));
    auto fail = [&](const QString& msg) {
        qCInfo(lcSim).noquote() << "stream request refused:" << msg;
        const QJsonObject e{{QStringLiteral("code"), 2}, {QStringLiteral("msg"), QStringLiteral("Invalid request: ") + msg}};
        reply(QJsonDocument(QJsonObject{{QStringLiteral("error"), e}, {QStringLiteral("id"), id}}).toJson(QJsonDocument::Compact));
    };
    auto ok = [&](const QJsonValue& result) {
        reply(QJsonDocument(QJsonObject{{QStringLiteral("result"), result}, {QStringLiteral("id"), id}}).toJson(QJsonDocument::Compact));
    };
    // Succeeds only for an array whose entries are all strings. A missing or non-array params
    // fails.
    auto names = [&](QStringList* out) {
        if (!params.isArray())
            return false;
        for (const QJsonValue& v : params.toArray()) {
            if (!v.isString())
                return false;
            out->append(v.toString());
        }
        return true;
    };

    if (method == QLatin1String("SUBSCRIBE") || method == QLatin1String("UNSUBSCRIBE")) {
        QStringList list;
        if (!names(&list)) {
            fail(QStringLiteral("params must be an array of stream names"));
            return;
        }
        if (method == QLatin1String("SUBSCRIBE")) {
            bool silent = false;
            // Consumes one refusal queued by the control interface. silent means no reply at all,
            // so the client's request goes unanswered.
            if (server_->takeRefusal(&silent)) {
                qCInfo(lcSim).noquote() << "SUBSCRIBE" << list.join(QLatin1Char(',')) << (silent ? "left unanswered" : "refused")
                                        << "as the control interface asked";
                if (!silent)
                    fail(QStringLiteral("subscription refused"));
                return;
            }
            QString why;
            // Checked before subscribing, so a request with any misplaced name subscribes to none
            // of them. Only the first such name is reported.
            const QString misplaced = server_->misplaced(this, list);
            if (!misplaced.isEmpty()) {
                fail(QStringLiteral("stream %1 is not served on this path").arg(misplaced));
                return;
            }
            if (!server_->subscribe(this, list, &why)) {
                fail(why);
                return;
            }
        } else {
            // Unsubscribing has no failure case here and always answers with a null result.
            server_->unsubscribe(this, list);
        }
        ok(QJsonValue());
    } else if (method == QLatin1String("LIST_SUBSCRIPTIONS")) {
        ok(QJsonArray::fromStringList(streams_));
    } else if (method == QLatin1String("SET_PROPERTY")) {
        const QJsonArray p = params.toArray();
        // Only ["combined", bool] is accepted. The new value applies to the next events and to
        // those still waiting in the lag queue.
        if (p.size() != 2 || p.at(0).toString() != QLatin1String("combined") || !p.at(1).isBool()) {
            fail(QStringLiteral("SET_PROPERTY takes [\"combined\", true|false]"));
            return;
        }
        combined_ = p.at(1).toBool();
        ok(QJsonValue());
    } else if (method == QLatin1String("GET_PROPERTY")) {
        const QJsonArray p = params.toArray();
        if (p.size() != 1 || p.at(0).toString() != QLatin1String("combined")) {
            fail(QStringLiteral("GET_PROPERTY takes [\"combined\"]"));
            return;
        }
        ok(combined_);
    } else {
        fail(QStringLiteral("unknown variant `%1`, expected one of `SUBSCRIBE`, `UNSUBSCRIBE`, `LIST_SUBSCRIPTIONS`, "
                            "`SET_PROPERTY`, `GET_PROPERTY`").arg(method));
    }
}

void StreamClient::onBinary(const QByteArray&)
{
    // The frame is counted first. If counting already closed the connection for the rate, no
    // second close with 1003 is attempted.
    if (!closing_ && countIncoming())
        closeWith(1003, QStringLiteral("Binary frames are not accepted"));
}

void StreamClient::onPong(quint64, const QByteArray&)
{
    // lastPong_ is updated even while closing, but the pong is counted against the rate only while
    // open.
    lastPong_ = SimMarket::now();
    if (!closing_)
        countIncoming();
}

void StreamClient::onPingTimer()
{
    if (muted_)
        return;
    const qint64 now = SimMarket::now();
    // Checked before each ping. lastPong_ starts at the connection time, so a client that never
    // pongs is closed on the first tick past the timeout. Example: futures defaults ping every
    // 180,000 ms with a 600,000 ms timeout, so the close comes at the fourth tick, 720,000 ms in.
    if (now - lastPong_ > server_->pongTimeoutMs()) {
        qCInfo(lcSim).noquote() << marketName(server_->kind()) << "connection did not answer pings - closed";
        closeWith(1008, QStringLiteral("Pong timeout"));
        return;
    }
    // The ping payload is the sending time in milliseconds, as text.
    socket_->ping(QByteArray::number(now));
}

void StreamClient::onDisconnected()
{
    closing_ = true;
    ping_.stop();
    lifetime_.stop();
    server_->clientGone(this);
    // deleteLater because this runs inside a signal from the socket this object owns. Deleting at
    // once would destroy the sender mid-emit.
    deleteLater();
}
