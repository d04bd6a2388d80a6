#pragma once

#include "Clock.h"
#include "Endpoints.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QTimer;
class QWebSocket;
class StreamBudget;

// One stream connection that stays up: it opens through the connection
// budget, and when the exchange closes it (every connection at 24 hours, and
// at maintenance) or it fails, it reconnects with backoff and jitter (1 s
// doubling to 60 s). It knows nothing of order books: it hands frames to
// whoever listens, so one connection could feed many books.
//
// A connection can also die without closing: a server that freezes, a
// half-open TCP connection, a laptop waking from sleep. Such a socket stays
// "connected" for ever, so the stream watches itself: after kQuietMs without
// any frame it sends a ping of its own, and when no pong (nor anything else)
// follows within kPongTimeoutMs the connection counts as lost and is
// replaced. Our pings count against the exchange's limit of incoming
// messages per second, hence at most one per kQuietMs.
class DepthStream : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLastRetryMs = 60000;
    static constexpr int kQuietMs = 5000;
    static constexpr int kPongTimeoutMs = 5000;
    // How often the watch looks; silence is found at most this late.
    static constexpr int kWatchMs = 500;

    // `budget` must outlive the stream.
    DepthStream(const QUrl& url, StreamBudget* budget, const Endpoints& endpoints, QObject* parent = nullptr);
    ~DepthStream() override;

    QUrl url() const { return url_; }
    // Takes effect at the next connection; `opening` is the moment to set it.
    void setUrl(const QUrl& url) { url_ = url; }
    bool isConnected() const { return connected_; }
    int reconnects() const { return reconnects_; }
    // The delay before the next reconnection attempt (for logs and tests).
    int nextRetryMs() const { return retryMs_; }
    // Connections given up because they fell silent (for logs and tests).
    int silentLosses() const { return silentLosses_; }
    // When the connection last delivered a frame (a message or a pong), on
    // the clock's monotonic time; -1 before the first one.
    qint64 lastFrameMs() const { return lastFrameMs_; }

    void setClock(const Clock* clock) { clock_ = clock ? clock : &Clock::system(); }

    void open();
    void close();
    // Sends a control message (SUBSCRIBE, UNSUBSCRIBE) on the open connection.
    bool sendText(const QString& text);
    // Gives up an open connection that has fallen silent: it is cut without a
    // close handshake, counted as a silent loss, and reconnected as a lost one.
    void abandon();

signals:
    // Emitted just before a connection attempt, while the URL can still change.
    void opening();
    void connected();
    void message(const QString& frame);
    void lost();

private:
    void onConnected();
    void onDisconnected();
    void onErrors(QAbstractSocket::SocketError error);
    void onFrame(const QString& frame);
    void heard();
    void watch();
    void scheduleReconnect();
    void connectNow();

    QUrl url_;
    QPointer<StreamBudget> budget_;
    Endpoints endpoints_;
    const Clock* clock_ = &Clock::system();
    QWebSocket* socket_ = nullptr;
    QTimer* retry_;
    QTimer* watch_;
    int retryMs_ = kFirstRetryMs;
    bool wanted_ = false;
    bool connected_ = false;
    bool opening_ = false;
    qint64 connectedAt_ = 0;
    qint64 lastFrameMs_ = -1;
    qint64 pingSentAt_ = -1; // -1: no ping of ours unanswered
    int reconnects_ = 0;
    int silentLosses_ = 0;
};
