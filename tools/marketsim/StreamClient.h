#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <deque>

class QWebSocket;
class StreamServer;

// One stream connection: its subscriptions, its envelope (raw "/ws" events or
// the combined {"stream","data"} form), the server's pings and the pong
// deadline, its lifetime, and the incoming-message rate limit.
class StreamClient : public QObject
{
    Q_OBJECT
public:
    // Which streams the path it connected on serves. Futures split book data
    // ("/public") from other market data ("/market"); their retired common
    // path ("/stream", "/ws") accepts a connection and then sends nothing.
    enum class Route { All, Public, Market, Retired };

    StreamClient(QWebSocket* socket, bool combined, Route route, StreamServer* server);

    Route route() const { return route_; }
    // The next `count` events of `stream` are not sent to this connection.
    void skipEvents(const QString& stream, int count) { skip_[stream] = count; }
    // Sends one event of a stream (in its envelope), unless it is to be skipped.
    void sendEvent(const QString& stream, const QString& raw, const QString& wrapped);
    // From now on every event goes out `ms` late, in order (a slow path).
    void setLag(int ms);
    // The shutdown notice; the connection is closed `graceMs` later (at once
    // when 0), as the exchange closes a server it is taking down. The notice
    // comes in the connection's envelope, or bare when `raw`.
    void shutDown(int graceMs, bool raw = false);

    const QStringList& streams() const { return streams_; }
    void addStreams(const QStringList& names);
    void removeStreams(const QStringList& names);
    bool combined() const { return combined_; }
    bool hasSymbol(const QString& lowerSymbol) const;
    qint64 connectedAt() const { return connectedAt_; }

    void send(const QString& text);
    void closeWith(int code, const QString& reason);
    void abort();
    // Falls silent for good, the socket left open: no events, no pings, and
    // nothing the client sends is read, so its pings get no pong (a frozen
    // server, or a network path that died without a close).
    // With `pongs` it only stops sending (events, answers, pings) and still
    // reads, so QWebSocket answers the client's pings: open, and silent.
    bool mute(bool pongs = false);
    bool muted() const { return muted_; }
    void setLifetime(qint64 ms);
    // Milliseconds until every frame counted against the one-second
    // incoming limit has rolled off; 0 when none is counted.
    qint64 incomingWindowMs(qint64 now) const
    {
        return incoming_.empty() ? 0 : std::max<qint64>(0, incoming_.back() + 1000 - now);
    }

private slots:
    void onText(const QString& message);
    void onBinary(const QByteArray& message);
    void onPong(quint64 elapsed, const QByteArray& payload);
    void onPingTimer();
    void onDisconnected();

private:
    bool countIncoming();
    void reply(const QByteArray& json);

    QWebSocket* socket_;
    StreamServer* server_;
    bool combined_;
    Route route_;
    QHash<QString, int> skip_;
    int lagMs_ = 0;
    std::deque<std::pair<qint64, QString>> late_; // due time, frame
    QTimer lateTimer_;
    bool closing_ = false;
    bool muted_ = false;
    QStringList streams_;
    qint64 connectedAt_;
    qint64 lastPong_;
    std::deque<qint64> incoming_;
    QTimer ping_;
    QTimer lifetime_;
};
