#include "DepthBook.h"

#include <algorithm>
#include <cmath>

DepthBook::DepthBook(Market market, int snapshotLimit)
    : market_(market)
    , snapshotLimit_(snapshotLimit)
{
}

int DepthBook::windowTicks(double depthGlass, double price, double tickSize)
{
    if (depthGlass <= 0)
        return 100;
    if (tickSize <= 0)
        return 0;
    // Real division: integer division would throw away up to a percent of
    // the price in ticks before the percentage is applied.
    const double priceInTicks = double(std::llround(price / tickSize));
    const long long n = std::llround(depthGlass * (priceInTicks / 100.0));
    for (const long long step : {1000LL, 500LL, 100LL, 50LL, 20LL})
        if (n >= step)
            return int(step);
    return int(n);
}

int DepthBook::snapshotLimitFor(Market market, int windowTicks)
{
    const int wanted = 2 * std::max(windowTicks, 0);
    // Spot serves 1 to 100 levels at one weight, futures 50 cheaper than 100.
    if (market == Market::Futures && wanted <= 50)
        return 50;
    for (const int limit : {100, 500})
        if (wanted <= limit)
            return limit;
    return kLargestLimit;
}

int DepthBook::snapshotWeight(Market market, int limit)
{
    if (market == Market::Spot)
        return limit <= 100 ? 5 : limit <= 500 ? 25 : limit <= 1000 ? 50 : 250;
    return limit <= 50 ? 2 : limit <= 100 ? 5 : limit <= 500 ? 10 : 20;
}

int DepthBook::wantedSnapshotLimit() const
{
    if (pendingGlass_ <= 0)
        return snapshotLimitFor(market_, windowTicks(pendingGlass_, 0, tickSize_));
    const double price = referencePrice();
    if (!(price > 0) || !(tickSize_ > 0))
        return 0;
    return snapshotLimitFor(market_, windowTicks(pendingGlass_, price, tickSize_));
}

void DepthBook::notePrice(const DepthEvent& e)
{
    // The highest bid changed lies at or below the best bid, the lowest ask
    // at or above the best ask: either is within the churn of the price.
    double price = 0;
    for (const DepthLevel& l : e.bids)
        price = std::max(price, l.price);
    if (price <= 0)
        for (const DepthLevel& l : e.asks)
            price = price > 0 ? std::min(price, l.price) : l.price;
    if (price > 0)
        eventPrice_ = price;
}

bool DepthBook::isStale(const DepthEvent& e, qint64 snapshotId) const
{
    return market_ == Market::Spot ? e.lastId <= snapshotId : e.lastId < snapshotId;
}

bool DepthBook::straddles(const DepthEvent& e, qint64 snapshotId) const
{
    if (market_ == Market::Spot)
        return e.firstId <= snapshotId + 1 && snapshotId + 1 <= e.lastId;
    // Futures ids jump, so a snapshot taken while nothing was pending ends
    // exactly at an event's u that was sent before the stream was ours; the
    // next event then starts past it, and only its pu shows it follows on.
    return (e.firstId <= snapshotId && snapshotId <= e.lastId) || e.previousId == snapshotId;
}

bool DepthBook::followsOn(const DepthEvent& e, qint64 previousLast) const
{
    // The next event continues where the last ended: spot U = u + 1, futures
    // pu = u. One that overlaps what was applied (the first event of a new
    // connection after a hand-over may) follows on as well, by the rule that
    // joins a stream to a snapshot: its quantities are absolute, so a level
    // changed in the overlap ends as it should.
    return straddles(e, previousLast);
}

void DepthBook::forgetStream()
{
    buffered_.clear();
    refreshing_ = false;
    refreshBuffer_.clear();
    duplicates_ = 0;
    handover_ = false;
    parked_.clear();
    parkedTwice_ = false;
}

void DepthBook::streamConnected()
{
    forgetStream();
    state_ = everSynchronised_ ? State::Resynchronising : State::AwaitingSnapshot;
}

void DepthBook::streamLost()
{
    clearContents();
    forgetStream();
    state_ = State::Connecting;
}

void DepthBook::clearContents()
{
    levels_ = Levels{};
    touched();
}

void DepthBook::restart()
{
    if (state_ == State::Connecting)
        return; // the next connection starts from a snapshot anyway
    clearContents();
    forgetStream();
    state_ = State::Resynchronising;
}

void DepthBook::gap()
{
    ++gaps_;
    clearContents();
    forgetStream();
    state_ = State::Resynchronising;
}

void DepthBook::setBufferLimit(size_t limit)
{
    bufferLimit_ = std::min(limit, kMaxBuffered);
    if (bufferLimit_ == 0)
        std::vector<DepthEvent>().swap(buffered_); // the room too: the wait may be long
    else if (buffered_.size() > bufferLimit_)
        buffered_.erase(buffered_.begin(), buffered_.end() - long(bufferLimit_));
}

void DepthBook::beginHandover()
{
    handover_ = true;
}

bool DepthBook::endHandover()
{
    handover_ = false;
    if (parked_.empty())
        return true;
    // What the new connection sent ahead was never joined by what the old
    // one still owed: the book has a hole.
    gap();
    return false;
}

bool DepthBook::park(const DepthEvent& e)
{
    if (parked_.size() >= kMaxBuffered)
        return false;
    const auto at = std::upper_bound(parked_.begin(), parked_.end(), e.lastId,
                                     [](qint64 id, const DepthEvent& p) { return id < p.lastId; });
    if (at != parked_.begin() && std::prev(at)->lastId == e.lastId) {
        parkedTwice_ = true; // parked already, from the other connection
        return true;
    }
    parked_.insert(at, e);
    return true;
}

void DepthBook::unpark()
{
    size_t used = 0;
    for (; used < parked_.size(); ++used) {
        const DepthEvent& e = parked_[used];
        if (e.lastId <= lastId_)
            continue;
        if (!followsOn(e, lastId_))
            break;
        applyInOrder(e);
    }
    parked_.erase(parked_.begin(), parked_.begin() + long(used));
    if (parked_.empty())
        parkedTwice_ = false;
}

void DepthBook::buffer(const DepthEvent& e, std::vector<DepthEvent>& into, size_t limit)
{
    if (limit == 0)
        return;
    // In the order of the stream, each event once: the two connections of a
    // hand-over deliver the same events, not always in step.
    auto at = into.end();
    if (!into.empty() && e.lastId <= into.back().lastId) {
        at = std::lower_bound(into.begin(), into.end(), e.lastId,
                              [](const DepthEvent& b, qint64 id) { return b.lastId < id; });
        if (at != into.end() && at->lastId == e.lastId)
            return;
    }
    if (into.size() >= limit) {
        const long drop = long(into.size() - limit + 1 + limit / 10);
        const long before = long(at - into.begin());
        into.erase(into.begin(), into.begin() + drop);
        if (before < drop)
            return; // older than everything kept
        at = into.begin() + (before - drop);
    }
    into.insert(at, e);
}

void DepthBook::apply(Levels& levels, const DepthEvent& e)
{
    // A positive quantity on one side also clears that price on the other
    // (a level that changed sides). A zero only clears its own side: the
    // exchange may send the new side's level before the old side's removal
    // within one event, and the removal must not wipe the new level.
    // Every ask lies at or above the best ask, so a bid below it cannot be
    // on the ask side (and the other way round): no search needed.
    for (const DepthLevel& l : e.bids)
        levels.bids.prefetch(l.price);
    for (const DepthLevel& l : e.asks)
        levels.asks.prefetch(l.price);
    for (const DepthLevel& l : e.bids) {
        if (l.quantity > 0) {
            if (l.price < levels.bidFloor)
                continue; // below what the snapshot covered: not knowable exactly
            levels.bids.set(l.price, l.quantity);
            if (!levels.asks.empty() && l.price >= levels.asks.begin()->first)
                levels.asks.erase(l.price);
        } else {
            levels.bids.erase(l.price);
        }
    }
    for (const DepthLevel& l : e.asks) {
        if (l.quantity > 0) {
            if (l.price > levels.askCeiling)
                continue;
            levels.asks.set(l.price, l.quantity);
            if (!levels.bids.empty() && l.price <= levels.bids.begin()->first)
                levels.bids.erase(l.price);
        } else {
            levels.asks.erase(l.price);
        }
    }
    levels.bids.settle();
    levels.asks.settle();
}

bool DepthBook::applyEvent(const DepthEvent& e)
{
    switch (state_) {
    case State::Connecting:
        return true;
    case State::AwaitingSnapshot:
    case State::Resynchronising:
        if (eventPrice_ <= 0)
            notePrice(e);
        buffer(e, buffered_, bufferLimit_);
        return true;
    case State::Synchronised:
        break;
    }

    bool continues = true;
    if (firstAfterSnapshot_) {
        if (isStale(e, snapshotId_))
            return true;
        continues = straddles(e, snapshotId_);
    } else if (e.lastId <= lastId_ && (handover_ || ++duplicates_ <= kMaxDuplicates)) {
        // Already applied: the same event from the other connection of a
        // hand-over. A stream that only ever repeats has lost its place
        // (its ids started over) and counts as a gap.
        return true;
    } else {
        continues = followsOn(e, lastId_);
    }
    if (!continues) {
        // During a hand-over the new connection may be read ahead of the
        // old one's last events: kept until they come.
        if (handover_ && park(e))
            return true;
        gap();
        buffer(e, buffered_, bufferLimit_);
        return false;
    }
    duplicates_ = 0;
    applyInOrder(e);
    if (!parked_.empty())
        unpark();
    return true;
}

void DepthBook::applyInOrder(const DepthEvent& e)
{
    apply(levels_, e);
    lastId_ = e.lastId;
    firstAfterSnapshot_ = false;
    if (refreshing_)
        buffer(e, refreshBuffer_, kMaxBuffered);
    if (!levels_.bids.empty())
        bestBid_ = levels_.bids.begin()->first;
    if (pendingGlass_ != depthGlass_) {
        depthGlass_ = pendingGlass_;
        getLimitTick(bestBid_);
    }
    touched();
}

DepthBook::Levels DepthBook::fromSnapshot(const DepthSnapshot& snapshot) const
{
    Levels levels;
    double lowestBid = std::numeric_limits<double>::infinity();
    for (const DepthLevel& l : snapshot.bids)
        lowestBid = std::min(lowestBid, l.price);
    levels.bids.assign(snapshot.bids, tickSize_);
    double highestAsk = 0;
    for (const DepthLevel& l : snapshot.asks)
        highestAsk = std::max(highestAsk, l.price);
    levels.asks.assign(snapshot.asks, tickSize_);
    // A side shorter than the limit asked for is the whole side.
    const int limit = snapshot.limit > 0 ? snapshot.limit : snapshotLimit_;
    if (int(snapshot.bids.size()) >= limit)
        levels.bidFloor = lowestBid;
    if (int(snapshot.asks.size()) >= limit)
        levels.askCeiling = highestAsk;
    return levels;
}

qint64 DepthBook::replay(Levels& levels, qint64 snapshotId, const std::vector<DepthEvent>& buffered,
                         bool* first) const
{
    *first = true;
    qint64 last = snapshotId;
    for (const DepthEvent& e : buffered) {
        if (*first) {
            if (isStale(e, snapshotId))
                continue;
            if (!straddles(e, snapshotId))
                return -1;
        } else if (!followsOn(e, last)) {
            return -2;
        }
        apply(levels, e);
        last = e.lastId;
        *first = false;
    }
    return last;
}

bool DepthBook::applySnapshot(const DepthSnapshot& snapshot)
{
    const qint64 id = snapshot.lastUpdateId;
    if (state_ == State::Synchronised) {
        if (!refreshing_)
            return false;
        Levels fresh = fromSnapshot(snapshot);
        bool first = true;
        const qint64 last = replay(fresh, id, refreshBuffer_, &first);
        refreshing_ = false;
        refreshBuffer_.clear();
        if (last < 0 || (!first && last != lastId_))
            return false;
        if (first) {
            // Newer than every event applied so far: the next event must
            // straddle the snapshot.
            if (!firstAfterSnapshot_ && id < lastId_)
                return false;
            snapshotId_ = id;
            firstAfterSnapshot_ = true;
        }
        install(std::move(fresh));
        return true;
    }
    if (!needsSnapshot())
        return false;

    Levels fresh = fromSnapshot(snapshot);
    bool first = true;
    const qint64 last = replay(fresh, id, buffered_, &first);
    if (last == -1)
        return false; // older than what the stream already sent: take another
    if (last == -2) {
        // The buffer itself is broken (overflow): keep only what may still
        // follow a newer snapshot.
        qint64 previous = id;
        bool started = false;
        size_t keepFrom = 0;
        for (size_t i = 0; i < buffered_.size(); ++i) {
            const DepthEvent& e = buffered_[i];
            if (!started) {
                if (isStale(e, id))
                    continue;
                started = true;
            } else if (!followsOn(e, previous)) {
                keepFrom = i;
                break;
            }
            previous = e.lastId;
        }
        buffered_.erase(buffered_.begin(), buffered_.begin() + long(keepFrom));
        return false;
    }
    state_ = State::Synchronised;
    everSynchronised_ = true;
    snapshotId_ = id;
    lastId_ = first ? id : last;
    firstAfterSnapshot_ = first;
    // Give the waiting room back: a thousand books hold it at once only
    // while they start.
    std::vector<DepthEvent>().swap(buffered_);
    install(std::move(fresh));
    return true;
}

void DepthBook::beginRefresh()
{
    if (state_ != State::Synchronised)
        return;
    refreshing_ = true;
    refreshBuffer_.clear();
}

void DepthBook::cancelRefresh()
{
    refreshing_ = false;
    refreshBuffer_.clear();
}

void DepthBook::install(Levels&& levels)
{
    levels_ = std::move(levels);
    ++snapshotsApplied_;
    if (!levels_.bids.empty())
        bestBid_ = levels_.bids.begin()->first;
    depthGlass_ = pendingGlass_;
    getLimitTick(bestBid_);
    touched();
}

void DepthBook::getLimitTick(double price)
{
    limitTick_ = windowTicks(depthGlass_, price, tickSize_);
    depthRange_ = limitTick_ * tickSize_;
    touched();
}

double DepthBook::bestAsk() const
{
    return levels_.asks.empty() ? 0 : levels_.asks.begin()->first;
}

bool DepthBook::coverageExceeded() const
{
    if (state_ != State::Synchronised)
        return false;
    // A covered side that the price has emptied (it ran past everything the
    // snapshot held) is as unknown as a window reaching past the edge.
    const double slack = tickSize_ / 2;
    if (levels_.bidFloor > 0 && (levels_.bids.empty() || bestBid_ - depthRange_ < levels_.bidFloor - slack))
        return true;
    return std::isfinite(levels_.askCeiling)
        && (levels_.asks.empty() || bestAsk() + depthRange_ > levels_.askCeiling + slack);
}

namespace {

// The held levels from the best to the first price past the window. Most
// slots of a ladder are empty, and a branch on each would go the wrong way
// a third of the time: the edge is found first, then every slot is copied
// and only the held ones counted.
template <class Side, class Past, class Out>
void readWindow(const Side& side, Past past, std::vector<Out>& out)
{
    size_t scanned = 0;
    for (auto it = side.begin(); it != side.end() && !past(it->first); ++it)
        ++scanned;
    out.resize(scanned + 1);
    size_t held = 0;
    auto it = side.begin();
    for (size_t i = 0; i < scanned; ++i, ++it) {
        out[held] = {it->first, it->second};
        held += it->second > 0;
    }
    out.resize(held);
}

} // namespace

const std::vector<OrderBid>& DepthBook::bids() const
{
    if (windowDirty_)
        asks();
    return windowBids_;
}

const std::vector<OrderAsk>& DepthBook::asks() const
{
    if (!windowDirty_)
        return windowAsks_;
    // Half a tick of slack: prices and the range are binary fractions, and a
    // level exactly at the edge must not flicker in and out.
    const double slack = tickSize_ / 2;
    const double lowest = bestBid_ - depthRange_ - slack;
    readWindow(levels_.bids, [lowest](double price) { return price < lowest; }, windowBids_);
    windowAsks_.clear();
    if (!levels_.asks.empty()) {
        const double highest = levels_.asks.begin()->first + depthRange_ + slack;
        readWindow(levels_.asks, [highest](double price) { return price > highest; }, windowAsks_);
    }
    windowDirty_ = false;
    return windowAsks_;
}
