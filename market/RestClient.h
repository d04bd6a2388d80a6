#pragma once

#include "Endpoints.h"
#include "Market.h"
#include "RestReply.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <deque>
#include <functional>

class ExchangeTime;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The one way to the exchange's REST API for a market: a single network
// access manager per host (Qt gives each manager a thread and a connection
// pool, so one per requester would not scale to hundreds of order books)
// behind a pacer that keeps the request weight of the rolling minute under a
// budget, follows the exchange's own count in "X-MBX-USED-WEIGHT-1M", and
// after a 429 or 418 sends nothing more until "Retry-After" has passed.
// Requests wait in its own queue, most urgent first, and only as many are
// handed to the network as go on the wire at once.
class RestClient : public QObject
{
    Q_OBJECT

public:
    // Qt sends at most six requests at a time to one host over HTTP/1.1
    // (HTTP/2 is not enabled here). Whatever more it is handed waits inside
    // it, beyond the pacer's reach, and goes out one after another even after
    // a 429 has come back: the exchange bans an address that keeps sending.
    static constexpr int kMaxInFlight = 6;
    // The requests this near the front are told that their turn is coming
    // (Turn::Near): two waves of the wire, a few seconds at a full market.
    static constexpr int kNearCount = 2 * kMaxInFlight;

    // A request someone is looking at the screen for (a chart's history)
    // goes ahead of the background work (order-book snapshots), within the
    // same weight budget; requests of one priority go in the order asked.
    enum class Priority { Normal, Interactive };
    // How far a request has come: among the next few to go, or sent.
    enum class Turn { Near, Sent };

    // The exchange's published weight limits per rolling minute, and the
    // share of them the program allows itself. Snapshots of a full market
    // are bound by this share, so it is most of the limit; what others on
    // the same address use shows in the exchange's own count, which the
    // pacer follows, and the rest covers our estimate's timing errors.
    static int exchangeLimit(Market market);
    static int defaultBudget(Market market);

    RestClient(const Endpoints& endpoints, Market market, int budget, QObject* parent = nullptr);
    ~RestClient() override;

    // Queues a GET of `weight`. `done` is called exactly once, on this
    // object's thread, unless `context` is destroyed first: then it is never
    // called, and a request still waiting in the queue is not sent at all.
    // A null `context` means the caller lives as long as the client.
    // `turn`, when given, is told when the request comes near the front of
    // the queue (not while the host has told us to wait) and when it leaves
    // the queue; either may come before get() returns, and a request sent
    // at once is never told Near. It must not call back into the client.
    void get(const QUrl& url, int weight, QObject* context, std::function<void(const RestReply&)> done,
             Priority priority = Priority::Normal, std::function<void(Turn)> turn = {});

    Market market() const { return market_; }
    const Endpoints& endpoints() const { return endpoints_; }
    int budget() const { return budget_; }
    // The weight counted against the current rolling minute: our own
    // requests, raised to the exchange's figure when that is higher.
    int usedWeight() const;
    // Milliseconds until the host accepts requests again after a 429/418.
    qint64 blockedForMs() const;
    int queuedCount() const { return int(queue_.size()); }
    int inFlightCount() const { return inFlight_; }

    // Where the exchange's time, from each reply's `Date`, is noted; may be null.
    void setExchangeTime(ExchangeTime* time) { exchangeTime_ = time; }

    // Test knobs: a shorter rolling window and per-request time-out.
    void setWindowMs(qint64 ms) { windowMs_ = ms; }
    void setTransferTimeoutMs(int ms) { transferTimeoutMs_ = ms; }

private:
    struct Pending
    {
        QUrl url;
        int weight = 0;
        bool hasContext = false;
        QPointer<QObject> context;
        Priority priority = Priority::Normal;
        std::function<void(const RestReply&)> done;
        std::function<void(Turn)> turn;
        bool toldNear = false;
    };
    // One of our requests. The exchange stamps it somewhere between our
    // sending it and our reading the reply; until the reply it counts fully.
    struct Sent
    {
        quint64 serial;
        qint64 at;
        qint64 answeredAt; // -1 while in flight
        int weight;
    };

    void pump();
    void tellNear();
    void send(Pending pending);
    void finished(QNetworkReply* reply, const Pending& pending, quint64 serial);
    void noteUsedWeight(const QByteArray& header);
    void noteRetryAfter(int status, const QByteArray& header);
    qint64 now() const { return clock_.elapsed(); }
    void expire();
    qint64 waitForRoom(int weight) const;
    int estimateAt(qint64 t) const;

    Endpoints endpoints_;
    Market market_;
    int budget_;
    qint64 windowMs_ = 60000;
    int transferTimeoutMs_ = 30000;
    QNetworkAccessManager* manager_;
    ExchangeTime* exchangeTime_ = nullptr;
    QTimer* wake_;
    QElapsedTimer clock_;
    std::deque<Pending> queue_;
    std::deque<Sent> sent_;    // our requests of the rolling window, oldest first
    quint64 nextSerial_ = 0;
    int serverUsed_ = -1;      // last "X-MBX-USED-WEIGHT-1M", -1 when none is current
    qint64 serverUsedAt_ = 0;
    int othersUsed_ = 0;       // what that figure holds beyond our own requests
    qint64 blockedUntil_ = 0;  // on clock_, 0 when not blocked
    int inFlight_ = 0;
    bool waitingLogged_ = false;
    // After a rate-limit answer the pause is not the end of it: the first
    // request after it goes alone, and the rest wait for its answer.
    bool probing_ = false;
    bool probeInFlight_ = false;
    quint64 probeSerial_ = 0;
};
