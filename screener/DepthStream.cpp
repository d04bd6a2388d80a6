/*
 * Keeps one WebSocket connection open for as long as it is wanted. open() sets wanted_, and
 * connectNow() waits for a grant from the connection budget before it builds a fresh socket.
 * onConnected() starts the watch timer, which pings a quiet connection and abandons it when no
 * answer comes. Every loss ends in onDisconnected(), reached from the socket's disconnected(),
 * from onErrors() before a connection is made, and from abandon(); it then schedules a jittered
 * reconnect whose delay doubles up to a cap.
 */
#include "DepthStream.h"

#include "Log.h"
#include "StreamBudget.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>

DepthStream::DepthStream(const QUrl& url, StreamBudget* budget, const Endpoints& endpoints, QObject* parent)
    : QObject(parent)
    , url_(url)
    , budget_(budget)
    , endpoints_(endpoints)
    , retry_(new QTimer(this))
    , watch_(new QTimer(this))
{
    retry_->setObjectName(QStringLiteral("reconnect"));
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &DepthStream::connectNow);
    watch_->setInterval(kWatchMs);
    connect(watch_, &QTimer::timeout, this, &DepthStream::watch);
}

DepthStream::~DepthStream()
{
    // Disconnecting keeps anything the child socket emits while it is destroyed from reaching this
    // half-destroyed stream.
    wanted_ = false;
    if (socket_)
        socket_->disconnect(this);
}

void DepthStream::open()
{
    wanted_ = true;
    // Asking again while connected, while an attempt is under way, or while a retry is pending
    // starts nothing.
    if (!connected_ && !opening_ && !retry_->isActive())
        connectNow();
}

void DepthStream::close()
{
    wanted_ = false;
    retry_->stop();
    watch_->stop();
    if (socket_) {
        // Disconnected before abort(), so the abort's own disconnected() does not schedule a
        // reconnect after close().
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    connected_ = opening_ = false;
}

bool DepthStream::sendText(const QString& text)
{
    if (!connected_ || !socket_)
        return false;
    return socket_->sendTextMessage(text) > 0;
}

void DepthStream::connectNow()
{
    if (!wanted_)
        return;
    if (!budget_) {
        qCWarning(lcNet).noquote() << "stream" << url_.path() << "has no connection budget - not opened";
        return;
    }
    // Set before the grant arrives, so that an open() in the meantime does not ask the budget a
    // second time.
    opening_ = true;
    budget_->request(this, [this] {
        // The grant can arrive after close(); in that case the attempt ends here.
        if (!wanted_) {
            opening_ = false;
            return;
        }
        if (socket_) {
            socket_->disconnect(this);
            socket_->deleteLater();
        }
        emit opening();
        // Protocol version 13 and no origin, as the exchange expects.
        socket_ = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
        endpoints_.prepare(socket_);
        connect(socket_, &QWebSocket::connected, this, &DepthStream::onConnected);
        connect(socket_, &QWebSocket::disconnected, this, &DepthStream::onDisconnected);
        connect(socket_, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                &DepthStream::onErrors);
        connect(socket_, &QWebSocket::textMessageReceived, this, &DepthStream::onFrame);
        connect(socket_, &QWebSocket::pong, this, &DepthStream::heard);
        socket_->open(url_);
    });
}

void DepthStream::onConnected()
{
    opening_ = false;
    connected_ = true;
    // onDisconnected() uses this time to judge whether the connection lived long enough to reset
    // the backoff.
    connectedAt_ = clock_->steadyMs();
    pingSentAt_ = -1;
    heard();
    watch_->start();
    emit connected();
}

void DepthStream::onFrame(const QString& frame)
{
    heard();
    emit message(frame);
}

void DepthStream::heard()
{
    lastFrameMs_ = clock_->steadyMs();
    pingSentAt_ = -1;
}

void DepthStream::watch()
{
    if (!connected_ || !socket_)
        return;
    const qint64 now = clock_->steadyMs();
    // Example: frames stop at t=0. A look at or after 5000 ms sends the ping, and if nothing
    // arrives by 5000 ms after it the connection is abandoned, so silence is found within about
    // 10.5 s.
    if (pingSentAt_ < 0) {
        if (now - lastFrameMs_ >= kQuietMs) {
            pingSentAt_ = now;
            socket_->ping();
        }
        return;
    }
    if (now - pingSentAt_ < kPongTimeoutMs)
        return;
    qCWarning(lcNet).noquote() << "stream" << url_.path() << "silent for" << (now - lastFrameMs_) / 1000
                               << "s and no answer to a ping - replacing the connection";
    abandon();
}

void DepthStream::abandon()
{
    if (!connected_ || !socket_)
        return;
    ++silentLosses_;
    // Closing politely would wait on a peer that does not answer.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
    // connected_ is still true here, so lost() is emitted and a reconnect is scheduled.
    onDisconnected();
}

void DepthStream::onErrors(QAbstractSocket::SocketError error)
{
    qCDebug(lcNet).noquote() << "stream" << url_.path() << "socket error" << int(error)
                             << (socket_ ? socket_->errorString() : QString());
    // A failed handshake may not be followed by disconnected().
    if (!connected_)
        onDisconnected();
}

void DepthStream::onDisconnected()
{
    const bool was = connected_;
    connected_ = false;
    opening_ = false;
    watch_->stop();
    pingSentAt_ = -1;
    if (was) {
        // A connection that lived a while was a good one: start backing off
        // afresh rather than from wherever the last outage left the delay.
        if (clock_->steadyMs() - connectedAt_ > kLastRetryMs)
            retryMs_ = kFirstRetryMs;
        emit lost();
    }
    scheduleReconnect();
}

void DepthStream::scheduleReconnect()
{
    // onErrors() and disconnected() can both arrive for the same loss; the second call must
    // neither restart the timer nor double the delay again.
    if (!wanted_ || retry_->isActive())
        return;
    // Jitter spreads hundreds of sockets dropped together over time.
    const double jitter = 0.8 + 0.4 * QRandomGenerator::global()->generateDouble();
    // Example: with retryMs_ at 4000 the delay falls between 3200 and 4800 ms, and retryMs_
    // becomes 8000; it never goes past 60000.
    const int delay = int(retryMs_ * jitter);
    qCDebug(lcNet).noquote() << "stream" << url_.path() << "reconnecting in" << delay << "ms";
    retry_->start(delay);
    ++reconnects_;
    retryMs_ = qMin(retryMs_ * 2, kLastRetryMs);
}
