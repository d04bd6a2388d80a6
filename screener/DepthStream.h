#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QUrl>

class QTimer;
class QWebSocket;

// One stream connection that stays up: it opens through the shared
// connection budget, and when the exchange closes it (every connection at 24
// hours, and at maintenance) or it fails, it reconnects with backoff and
// jitter (1 s doubling to 60 s). It knows nothing of order books: it hands
// frames to whoever listens, so one connection could feed many books.
class DepthStream : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLastRetryMs = 60000;

    explicit DepthStream(const QUrl& url, QObject* parent = nullptr);
    ~DepthStream() override;

    QUrl url() const { return url_; }
    // Takes effect at the next connection; `opening` is the moment to set it.
    void setUrl(const QUrl& url) { url_ = url; }
    bool isConnected() const { return connected_; }
    int reconnects() const { return reconnects_; }
    // The delay before the next reconnection attempt (for logs and tests).
    int nextRetryMs() const { return retryMs_; }

    void open();
    void close();
    // Sends a control message (SUBSCRIBE, UNSUBSCRIBE) on the open connection.
    bool sendText(const QString& text);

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
    void scheduleReconnect();
    void connectNow();

    QUrl url_;
    QWebSocket* socket_ = nullptr;
    QTimer* retry_;
    int retryMs_ = kFirstRetryMs;
    bool wanted_ = false;
    bool connected_ = false;
    bool opening_ = false;
    qint64 connectedAt_ = 0;
    int reconnects_ = 0;
};
