#pragma once

#include "MarketKind.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <deque>

class QWebSocketServer;
class SimMarket;
class StreamClient;
struct SimOptions;

// The WebSocket side of one market: accepts "/ws/<stream>[/<stream>...]" and
// "/stream?streams=<a>/<b>" connections (futures under "/public" for book
// data and "/market" for the rest; their old common path answers the
// handshake and then sends nothing), keeps who listens to which stream, fans
// the market's events out, and enforces the exchange's connection limits.
// Faults (drops, shutdown notices, malformed frames, short lifetimes) are
// applied here.
class StreamServer : public QObject
{
    Q_OBJECT
public:
    StreamServer(MarketKind kind, const SimOptions& options, SimMarket* market, QObject* parent = nullptr);
    ~StreamServer() override;

    bool listen(const QString& host, int port, QString* error);
    QUrl url() const;
    MarketKind kind() const { return kind_; }

    // Adds streams to a connection; false (and nothing added) when the
    // connection would carry more than the allowed number of streams.
    bool subscribe(StreamClient* client, const QStringList& names, QString* error);
    // The first of `names` the connection's path does not serve, or empty.
    QString misplaced(const StreamClient* client, const QStringList& names) const;
    // Whether a futures stream is book data ("/public") rather than other
    // market data ("/market").
    static bool isBookStream(const QString& name);
    void unsubscribe(StreamClient* client, const QStringList& requested);
    void clientGone(StreamClient* client);

    // Closes the connections carrying a stream of `symbol` (all when empty):
    // with a close frame, or by cutting the TCP connection (`abort`). With
    // `shutdown`, they get a "serverShutdown" notice first (in the
    // connection's envelope, or bare when `rawNotice`) and are closed
    // `graceMs` later, carrying their streams meanwhile. Returns the count.
    int drop(const QString& symbol, bool abort, bool shutdown, int graceMs = 0, bool rawNotice = false);
    // The next connection that takes a depth stream of `symbol` misses its
    // first `count` events.
    void skipOnNext(const QString& symbol, int count) { pendingSkips_[symbol.toLower()] = count; }
    // Whether connections on the retired path answer pings (they do unless
    // told otherwise; they never send anything).
    void setRetiredPongs(bool answer);
    bool retiredPongs() const { return retiredPongs_; }
    // Connections accepted on the retired path since start.
    int retiredAccepted() const { return retiredAccepted_; }
    // Streams of one pair (any case) taken by connections since start,
    // or of all pairs with an empty name.
    int subscriptions(const QString& symbol) const;
    int sendMalformed(const QString& symbol);
    // Cuts every connection without a close frame and holds new ones unanswered
    // for `ms` (a network outage); returns the connections cut.
    int outage(int ms);
    // The next `count` SUBSCRIBE requests are refused with an error, or with
    // `silent` left unanswered and not carried out.
    void refuseSubscribes(int count, bool silent);
    // Whether the SUBSCRIBE at hand is to be refused, and how.
    bool takeRefusal(bool* silent);
    // Mutes the connections carrying a stream of `symbol` (all when empty);
    // see StreamClient::mute. Returns the count.
    int mute(const QString& symbol, bool pongs = false);
    // The connections carrying a stream of `symbol` (all when empty) send
    // their events `ms` late from now on. Returns the count.
    int lag(const QString& symbol, int ms);
    void setLifetimeMs(qint64 ms);
    qint64 lifetimeMs() const { return lifetimeMs_; }
    void resetLimits();

    int connections() const { return clients_.size(); }
    // Since start: connections accepted, and those closed by the server
    // because their lifetime ran out.
    int connectionsAccepted() const { return accepted_; }
    int lifetimeCloses() const { return lifetimeCloses_; }
    void lifetimeExpired() { ++lifetimeCloses_; }
    // The longest any open connection must wait until nothing it sent still
    // counts against its incoming limit.
    qint64 incomingWindowMs() const;
    int streamCount() const { return subscribers_.size(); }
    int messageRate() const;
    int pingMs() const;
    int pongTimeoutMs() const;
    int maxStreams() const;

public slots:
    void publish(const QString& stream, const QByteArray& event);
    void malformedDue(const QString& stream);

private slots:
    void onNewConnection();
    void onDropTimer();

private:
    // The connections carrying a stream of `symbol` (all when empty).
    QList<StreamClient*> clientsOf(const QString& symbol) const;

    MarketKind kind_;
    const SimOptions& options_;
    SimMarket* market_;
    QWebSocketServer* server_;
    QSet<StreamClient*> clients_;
    QHash<QString, QSet<StreamClient*>> subscribers_;
    QHash<QString, std::deque<qint64>> connects_; // per client address
    qint64 lifetimeMs_;
    int accepted_ = 0;
    int lifetimeCloses_ = 0;
    int refusalsLeft_ = 0;
    bool refuseSilently_ = false;
    bool retiredPongs_ = true;
    int retiredAccepted_ = 0;
    QHash<QString, int> pendingSkips_;  // by pair, lower case
    QHash<QString, int> subscriptions_; // by pair, lower case
    int subscriptionsAll_ = 0;
    QTimer dropTimer_;
};
