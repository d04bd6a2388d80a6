#pragma once

#include "DepthEvent.h"
#include "DepthSnapshot.h"
#include "LevelSide.h"
#include "Market.h"
#include "OrderAsk.h"
#include "OrderBid.h"

#include <functional>
#include <limits>
#include <vector>

// The exact local copy of one pair's order book, fed by a depth stream and
// REST snapshots following the exchange's own procedure: buffer the stream,
// take a snapshot, drop events it already holds, check that the first event
// straddles it and that every later event follows on. Any break is a gap: the
// contents are dropped and the book resynchronises from a new snapshot.
//
// It keeps every level of the region the last snapshot covered (the exchange
// never resends an unchanged level, so a wall that once lay outside the
// window must still be known when the price comes to it) and presents the
// window around the price through bids() and asks().
//
// No network here: the owner feeds events and snapshots in and asks for a
// snapshot when needsSnapshot() or coverageExceeded() says so.
class DepthBook
{
public:
    enum class State { Connecting, AwaitingSnapshot, Synchronised, Resynchronising };

    // Events buffered while a snapshot is awaited; beyond this the oldest are
    // dropped. At a full market's start a book can wait minutes for its turn
    // at the snapshot weight; the snapshot it then gets is newer than what
    // was dropped (about a minute of the fastest stream). One older than the
    // buffer does not straddle it and is retaken.
    static constexpr size_t kMaxBuffered = 250;
    // Before the snapshot request is sent, only the last few events are
    // kept, and only while its turn is near: the snapshot will be newer than
    // all the others. A whole market waiting for its snapshots (at start, or
    // behind a rate limit) would otherwise hold a hundred megabytes and more.
    static constexpr size_t kQueuedBuffered = 16;
    size_t bufferedCount() const { return buffered_.size(); }
    // How many events to keep while awaiting a snapshot, from none (the
    // request waits far back) to kMaxBuffered (it is on its way). Lowering
    // it drops the oldest at once.
    void setBufferLimit(size_t limit);

    explicit DepthBook(Market market, int snapshotLimit = 1000);

    Market market() const { return market_; }
    State state() const { return state_; }
    bool isSynchronised() const { return state_ == State::Synchronised; }

    // The window rule: ticks either side of the price for a depth of G percent.
    static int windowTicks(double depthGlass, double price, double tickSize);
    // The smallest snapshot the exchange serves that covers a window of this
    // many ticks with as much again to spare for the price to move, so that
    // a snapshot need not be retaken at the first wander. L levels are sure
    // to cover only L - 1 ticks (a dense book), hence twice the window.
    static int snapshotLimitFor(Market market, int windowTicks);
    // The exchange's request weight of a depth snapshot of `limit` levels.
    static int snapshotWeight(Market market, int limit);
    // The largest limit offered here: used while the price is unknown.
    static constexpr int kLargestLimit = 1000;

    void setTickSize(double tickSize) { tickSize_ = tickSize; }
    double tickSize() const { return tickSize_; }
    // Takes effect at the next event, which recomputes the window.
    void setDepthGlass(double depthGlass) { pendingGlass_ = depthGlass; }
    double depthGlass() const { return depthGlass_; }

    // Stream side.
    void streamConnected();
    void streamLost();
    // Drops the contents and waits for a new snapshot, as after a gap (for a
    // changed tick size), without counting a gap.
    void restart();
    // A hand-over: until it ends the stream comes from two connections, each
    // in order but not in step with the other. An event already applied is
    // skipped; one ahead of the book waits for those it skipped. At the end
    // (the old connection closed), what still waits is a gap: false, and
    // the book resynchronises.
    void beginHandover();
    bool endHandover();
    // The first event waiting for those it skipped, or nullptr.
    const DepthEvent* firstParked() const { return parked_.empty() ? nullptr : &parked_.front(); }
    size_t parkedCount() const { return parked_.size(); }
    // Events wait for ones only the other connection, read behind, can still
    // bring; not once both connections sent the same event ahead (the
    // stream itself broke off).
    bool waitsForOtherConnection() const { return !parked_.empty() && !parkedTwice_; }
    bool inHandover() const { return handover_; }
    // Outside a hand-over, events already applied that may come again
    // before the stream counts as broken (its ids started over).
    static constexpr int kMaxDuplicates = 10;
    // Returns false when the event broke the chain (a gap) and the book is
    // now resynchronising.
    bool applyEvent(const DepthEvent& event);

    // The price the next snapshot is sized for: the best bid once known,
    // before that the nearest price an event has carried (events arrive
    // before the first snapshot, so the price costs no request). 0: unknown.
    double referencePrice() const { return bestBid_ > 0 ? bestBid_ : eventPrice_; }
    // The limit the next snapshot should ask for, or 0 while no price is known.
    int wantedSnapshotLimit() const;

    // Snapshot side.
    bool needsSnapshot() const { return state_ == State::AwaitingSnapshot || state_ == State::Resynchronising; }
    // The window reaches past what the last snapshot covered: a refresh would
    // reveal levels that have not changed since (and so were never sent).
    bool coverageExceeded() const;
    // Starts buffering for a coverage refresh; the book stays synchronised.
    void beginRefresh();
    bool refreshing() const { return refreshing_; }
    // Returns false when the snapshot could not be used (older than the
    // buffered events); the book then still needs one.
    bool applySnapshot(const DepthSnapshot& snapshot);
    // A refresh snapshot that failed: go on with what is covered.
    void cancelRefresh();

    // The presented window: bids from the best down to bestBid - depthRange,
    // asks from the best up to bestAsk + depthRange.
    const std::vector<OrderBid>& bids() const;
    const std::vector<OrderAsk>& asks() const;
    double bestBid() const { return bestBid_; }
    double bestAsk() const;
    // Fixes the window for a price: limitTick and depthRange.
    void getLimitTick(double price);
    int limitTick() const { return limitTick_; }
    double depthRange() const { return depthRange_; }
    qint64 lastUpdateId() const { return lastId_; }
    int levelCount() const { return int(levels_.bids.size() + levels_.asks.size()); }

    // Changes whenever what bids() and asks() present may have changed, and
    // is never the same for two books: a reader may keep what it worked out
    // from a book for as long as the stamp stays.
    quint64 stamp() const { return stamp_; }

    // Counters, for logs and tests.
    int gaps() const { return gaps_; }
    int snapshotsApplied() const { return snapshotsApplied_; }

private:
    using BidMap = LevelSide<std::greater<double>>;
    using AskMap = LevelSide<std::less<double>>;

    struct Levels
    {
        BidMap bids;
        AskMap asks;
        double bidFloor = 0; // lowest covered bid price (0: the whole side)
        double askCeiling = std::numeric_limits<double>::infinity();
    };

    bool isStale(const DepthEvent& e, qint64 snapshotId) const;
    bool straddles(const DepthEvent& e, qint64 snapshotId) const;
    bool followsOn(const DepthEvent& e, qint64 previousLast) const;
    Levels fromSnapshot(const DepthSnapshot& snapshot) const;
    static void apply(Levels& levels, const DepthEvent& e);
    // Replays buffered events onto levels built from a snapshot. Returns the
    // last applied id, or -1 when the snapshot is too old for the buffer, or
    // -2 when the buffer itself has a gap.
    qint64 replay(Levels& levels, qint64 snapshotId, const std::vector<DepthEvent>& buffered, bool* first) const;
    void install(Levels&& levels);
    void clearContents();
    void gap();
    void buffer(const DepthEvent& e, std::vector<DepthEvent>& into, size_t limit);
    // Applies an event known to follow on.
    void applyInOrder(const DepthEvent& e);
    // An event ahead of the book during a hand-over, kept in order; false
    // when too many wait.
    bool park(const DepthEvent& e);
    // Applies what waited and now follows on.
    void unpark();
    // Everything kept of the stream's events and the hand-over state.
    void forgetStream();
    void notePrice(const DepthEvent& e);

    Market market_;
    int snapshotLimit_;
    State state_ = State::Connecting;
    bool everSynchronised_ = false;

    Levels levels_;

    qint64 snapshotId_ = 0;
    qint64 lastId_ = 0;
    bool firstAfterSnapshot_ = false;
    int duplicates_ = 0; // in a row
    bool handover_ = false;
    std::vector<DepthEvent> parked_; // ahead of the book, by lastId
    bool parkedTwice_ = false;       // an event of parked_ came from both connections
    std::vector<DepthEvent> buffered_;
    size_t bufferLimit_ = kMaxBuffered;
    bool refreshing_ = false;
    std::vector<DepthEvent> refreshBuffer_;

    double tickSize_ = 0;
    double depthGlass_ = 0;
    double pendingGlass_ = 0;
    double bestBid_ = 0;
    double eventPrice_ = 0;
    int limitTick_ = 0;
    double depthRange_ = 0;

    void touched()
    {
        windowDirty_ = true;
        stamp_ = ++lastStamp_;
    }
    static inline quint64 lastStamp_ = 0;
    quint64 stamp_ = ++lastStamp_;
    mutable bool windowDirty_ = true;
    mutable std::vector<OrderBid> windowBids_;
    mutable std::vector<OrderAsk> windowAsks_;

    int gaps_ = 0;
    int snapshotsApplied_ = 0;
};
