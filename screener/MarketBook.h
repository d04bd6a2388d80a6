#pragma once

#include "Clock.h"
#include "DepthBook.h"
#include "Market.h"
#include "MarketFeed.h"
#include "StreamListener.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class BookObserver;
class DepthStreamHub;
struct Filter;
class QTimer;
class RestClient;
struct RestReply;

// What the spot and futures order books share: one pair's exact book
// (DepthBook) fed by its depth stream and by snapshots through the market's
// shared REST client. The book does not own a socket: the market's stream
// hub carries many pairs on one connection and hands each book its events.
class MarketBook : public StreamListener
{
    Q_OBJECT

public:
    // Coverage refreshes are the least urgent snapshots: one book asks at
    // most this often, and only while the REST queue is nearly idle.
    static constexpr int kRefreshMinMs = 60000;
    // Delays before another snapshot after a failed one.
    static constexpr int kSnapshotRetryMs = 2000;
    static constexpr int kSnapshotRetryMaxMs = 60000;
    static constexpr int kPermanentErrorRetryMs = 5 * 60000;
    // A first snapshot waits this long for an event to tell the price (and so
    // the snapshot's size); a pair that stays quiet gets the smallest one.
    static constexpr int kPriceWaitMs = 3000; // three spot events, twelve futures ones

    ~MarketBook() override;

    QString symbol;

    Market market() const { return book_.market(); }
    DepthBook::State state() const { return book_.state(); }
    bool isSynchronised() const { return book_.isSynchronised(); }
    double bestBid() const { return book_.bestBid(); }
    const std::vector<OrderBid>& bids() const { return book_.bids(); }
    const std::vector<OrderAsk>& asks() const { return book_.asks(); }
    int limitTick() const { return book_.limitTick(); }
    double depthRange() const { return book_.depthRange(); }
    double tickSize() const { return book_.tickSize(); }
    double depthGlass() const { return book_.depthGlass(); }
    // The name of the pair's depth stream, as the exchange spells it.
    QString streamName() const override;
    // The snapshot request last made (before any: one of the largest size).
    QUrl depthUrl() const { return depthUrl_; }
    int snapshotLimit() const { return requestedLimit_; }
    const DepthBook& engine() const { return book_; }
    // When the book's data was last known to be current, on the monotonic
    // clock: its last event, or the last event of any stream on the
    // connection carrying it (a quiet pair sends nothing while it does not
    // change). A snapshot alone does not count: a connection that is open
    // but delivers nothing would otherwise keep a book looking current on
    // the snapshot it took after connecting. -1 before anything was heard.
    qint64 heardAtMs() const;
    // Synchronised and heard within Symbol::kLiveMs: what the book shows is
    // the market now.
    bool isLive(qint64 steadyNowMs) const;
    bool isLive() const { return isLive(clock_->steadyMs()); }
    // The exchange changed the pair's price step: the book starts over from
    // a new snapshot on it.
    void changeTickSize(double tickSize);
    // How often the book has lost its exact state (a lost stream or a gap in
    // the update ids); a change between two looks means anything may have
    // happened in between, even if it is synchronised again.
    int interruptions() const { return interruptions_; }

    // The REST client and stream hub to use; set before loading.
    void setFeed(const MarketFeed& feed);
    // Refresh spacing and snapshot timing are measured on this clock.
    void setClock(const Clock* clock) { clock_ = clock ? clock : &Clock::system(); }

    void start();

    // Who follows the book outside screening (the scanner's observer), and
    // whether it wants every depth event applied to the book; off until it
    // asks, so a book nobody watches pays nothing.
    void setObserver(BookObserver* observer);
    void setDepthWatched(bool watched) { depthWatched_ = watched; }
    bool depthWatched() const { return depthWatched_; }

signals:
    // The book stopped being exact (its connection went, or its updates
    // broke off): what was recorded from it can no longer be vouched for.
    void synchronisationLost();

public slots:
    void onConnected();
    void onTextMessageReceived(const QString& message);
    void onDepthEvent(const DepthEvent& event);
    void onMalformedFrame(const QString& error);
    void onLost();
    void getJsonBook(const RestReply& reply);

public:
    // What the market's stream hub tells the book.
    void streamConnected() override { onConnected(); }
    void streamLost() override { onLost(); }
    void streamEvent(const rapidjson::Value& event) override;
    bool streamEventText(const char* begin, const char* end) override;
    bool streamMoving() override;
    void streamMoved() override;
    bool streamWaitsForOld() const override { return book_.waitsForOtherConnection(); }

protected:
    MarketBook(Market market, QObject* parent);
    void load(double tickSize, Filter* filter);

private:
    // Asks for a snapshot: the first one, after a gap or reconnection (the
    // engine has emptied the book), or for a coverage refresh (it has not).
    void loadOrderFull();
    void getJsonBook(const RestReply& reply, int limit);
    void retrySnapshot(int delayMs);
    // The book lost its place (the engine has emptied it): a new snapshot.
    void resynchronise(const QString& why);
    void maybeRefresh();

    DepthBook book_;
    Filter* filter_ = nullptr;
    const Clock* clock_ = &Clock::system();
    QPointer<RestClient> rest_;
    QPointer<DepthStreamHub> hub_;
    bool added_ = false;
    QString streamName_;
    qint64 heardMs_ = -1;
    bool failureLogged_ = false; // one warning per book until it synchronises
    QTimer* snapshotRetry_;
    QUrl depthUrl_;
    bool snapshotInFlight_ = false;
    bool awaitingPrice_ = false; // a first snapshot waits for a priced event
    bool turnTold_ = false;      // the client has told the last request's turn
    int requestedLimit_ = DepthBook::kLargestLimit;
    int snapshotBackoffMs_ = kSnapshotRetryMs;
    qint64 lastSnapshotAt_ = 0;
    int malformedFrames_ = 0;
    int interruptions_ = 0;
    BookObserver* observer_ = nullptr;
    bool depthWatched_ = false;
};
