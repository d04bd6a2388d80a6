/*
 * Records the walls seen in the order books and how each one ended, into a WallStore. look() runs
 * on each scan of a book: it follows known walls, finds new ones worth at least the minimum in
 * dollars, and decides whether to follow the pair's trades. Between scans, depthApplied() updates
 * followed walls from each depth event, and tradeArrived() adds trades at a wall's price to its
 * filled quantity. A wall whose level empties waits kSettleMs for late trades before judge()
 * classifies it, and flush() writes ended and dirty walls in one batch on a timer. A passing store
 * failure pauses the journal, while any other failure stops it.
 */
#include "WallJournal.h"

#include "DepthEvent.h"
#include "DepthStreamHub.h"
#include "ExchangeTime.h"
#include "Log.h"
#include "MarketBook.h"
#include "TickerVolume.h"
#include "TypicalSize.h"
#include "WallStore.h"

#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The quantity resting at exactly `price` in a side sorted best first, or 0.
template <class Level, class Better>
double quantityAt(const std::vector<Level>& side, double price, Better better)
{
    // lower_bound uses the side's best-first order to find the first level not better than price.
    // With bids 101, 100, 99, price 100 stops at 100 and returns its quantity, while price 100.5
    // also stops at 100 and returns 0.
    const auto it = std::lower_bound(side.begin(), side.end(), price,
                                     [&](const Level& l, double p) { return better(l.price, p); });
    return it != side.end() && it->price == price ? it->quantity : 0;
}

bool changed(double a, double b)
{
    // The tolerance is relative: a difference under a billionth of the larger value, such as noise
    // from summed decimals, is not a change. Two zeros never differ.
    return std::fabs(a - b) > 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

} // namespace

WallJournal::WallJournal(std::unique_ptr<WallStore> store, QObject* parent)
    : QObject(parent)
    , store_(std::move(store))
    , flushTimer_(new QTimer(this))
    , purgeTimer_(new QTimer(this))
{
    connect(flushTimer_, &QTimer::timeout, this, &WallJournal::flush);
    connect(purgeTimer_, &QTimer::timeout, this, &WallJournal::purge);
}

WallJournal::~WallJournal()
{
    // Destroying a running journal ends its walls as unknown and makes a last attempt to write
    // them.
    if (running_)
        finish();
}

WallJournal::TrackKey WallJournal::key(Market market, const QString& pair)
{
    return TrackKey(int(market), pair);
}

bool WallJournal::start()
{
    if (running_)
        return true;
    if (!store_) {
        stop(QStringLiteral("no database"));
        return false;
    }
    failure_.clear();
    running_ = true;
    // The timers start before the store opens, so a store that cannot be opened now is retried by
    // flush() on a later tick.
    flushTimer_->start(kFlushMs);
    purgeTimer_->start(kPurgeMs);
    // Marked due so the first flush on an open store purges before it writes.
    purgeDue_ = true;
    // After a failed open, running_ tells the caller whether it was a pause (still running) or a
    // stop.
    if (!openStore())
        return running_;
    qCInfo(lcJournal).noquote() << "wall journal recording into" << store_->path();
    purge();
    return running_;
}

bool WallJournal::openStore()
{
    QString error;
    if (store_->open(&error)) {
        opened_ = true;
        setPause(QString());
        return true;
    }
    if (store_->failure() == WallStore::Failure::Passing)
        setPause(error);
    else
        stop(error);
    return false;
}

void WallJournal::setPause(const QString& reason)
{
    // A repeated reason does nothing, so the log line and stateChanged come once per change.
    if (reason == pause_)
        return;
    const bool was = !pause_.isEmpty();
    pause_ = reason;
    // While paused, the flush timer ticks every kRetryMs instead of kFlushMs, and each tick
    // retries the store.
    if (running_)
        flushTimer_->start(reason.isEmpty() ? kFlushMs : kRetryMs);
    if (!reason.isEmpty())
        qCWarning(lcJournal).noquote() << "wall journal paused:" << reason << "- the file stays as it is; trying again every"
                                       << kRetryMs / 1000 << "s";
    else if (was)
        qCInfo(lcJournal) << "wall journal: writing again";
    emit stateChanged();
}

void WallJournal::stop(const QString& reason)
{
    const bool wasRunning = running_;
    running_ = false;
    failure_ = reason;
    pause_.clear();
    flushTimer_->stop();
    purgeTimer_->stop();
    for (PairTrack& t : tracks_)
        stopTrades(t);
    // Tracked walls and ended walls not yet written are dropped here, not saved.
    tracks_.clear();
    ended_.clear();
    qCWarning(lcJournal).noquote() << "wall journal stopped:" << reason;
    // Emitted when a running journal stops, and also when a start fails with a reason.
    if (wasRunning || !reason.isEmpty())
        emit stopped(reason);
}

void WallJournal::setHubs(DepthStreamHub* spot, DepthStreamHub* futures)
{
    hubs_[int(Market::Spot)] = spot;
    hubs_[int(Market::Futures)] = futures;
}

std::vector<WallRecord> WallJournal::standing(Market market, const QString& pair) const
{
    std::vector<WallRecord> out;
    const auto it = tracks_.constFind(key(market, pair));
    if (it != tracks_.cend())
        for (const WallRecord& w : it->walls)
            if (!w.gone)
                out.push_back(w);
    return out;
}

int WallJournal::standingCount() const
{
    int n = 0;
    for (const PairTrack& t : tracks_)
        for (const WallRecord& w : t.walls)
            n += !w.gone ? 1 : 0;
    return n;
}

bool WallJournal::followsTrades(Market market, const QString& pair) const
{
    const auto it = tracks_.constFind(key(market, pair));
    return it != tracks_.cend() && it->trades;
}

bool WallJournal::tradesFlow(Market market, const QString& pair) const
{
    const auto it = tracks_.constFind(key(market, pair));
    return it != tracks_.cend() && it->trades && it->trades->flowing();
}

int WallJournal::tradeStreamCount() const
{
    int n = 0;
    for (const PairTrack& t : tracks_)
        n += t.trades ? 1 : 0;
    return n;
}

void WallJournal::booksScanned(Market market, const QVector<MarketBook*>& books)
{
    if (!running_)
        return;
    // One wall-clock reading serves every book of the scan.
    const qint64 now = clock_->wallTime().toMSecsSinceEpoch();
    for (MarketBook* book : books)
        look(market, book, now);
}

void WallJournal::bookClosed(Market market, const QString& pair)
{
    if (!running_)
        return;
    const auto it = tracks_.find(key(market, pair));
    if (it == tracks_.end())
        return;
    // Walls already gone get their verdict from the trades known so far; the others end unknown.
    // The track and its trade stream then go.
    endAll(*it, WallEndRule::Unknown, clock_->wallTime().toMSecsSinceEpoch());
    stopTrades(*it);
    tracks_.erase(it);
}

void WallJournal::end(WallRecord& wall, WallEndRule::End how, qint64 nowMs)
{
    wall.end = how;
    // An unknown end is only known to come after the last sighting.
    wall.endedMs = how == WallEndRule::Unknown ? wall.lastSeenMs : nowMs;
    // An unknown end stores -1. Any other end stores the share, for example 30 filled of a largest
    // of 100 gives 0.3.
    wall.filledShare = how == WallEndRule::Unknown ? -1 : WallEndRule::filledShare(wall.filledQuantity, wall.largestQuantity);
    wall.dirty = true;
    // ended_ takes a copy, so the caller may erase the wall from its track right afterwards.
    ended_.push_back(wall);
    emit wallEnded(wall);
}

void WallJournal::judge(WallRecord& wall)
{
    // A gone wall's endedMs was set when its level emptied, so passing it keeps that moment as the
    // end time.
    end(wall, WallEndRule::classify(wall.filledQuantity, wall.largestQuantity, wall.fillsKnown), wall.endedMs);
}

void WallJournal::endAll(PairTrack& track, WallEndRule::End how, qint64 nowMs)
{
    // A wall whose level had already emptied gets the verdict of what it
    // knows; the others end as they are told.
    for (WallRecord& w : track.walls) {
        if (w.gone)
            judge(w);
        else
            end(w, how, nowMs);
    }
    track.walls.clear();
}

void WallJournal::tradeArrived(Market market, const QString& pair, double price, double quantity, bool buyerMaker)
{
    const auto it = tracks_.find(key(market, pair));
    if (it == tracks_.end())
        return;
    // A seller who takes fills a bid; a buyer who takes fills an ask.
    const int side = buyerMaker ? 0 : 1;
    for (WallRecord& w : it->walls) {
        if (w.side != side || w.price != price)
            continue;
        // Matching is by exact price, so every trade at the level counts toward the wall.
        w.filledQuantity += quantity;
        // Most of it traded: nothing that comes later can change that.
        if (w.gone && WallEndRule::classify(w.filledQuantity, w.largestQuantity, true) == WallEndRule::Eaten)
            w.goneSinceMs = clock_->steadyMs() - kSettleMs;
    }
}

void WallJournal::stopTrades(PairTrack& track)
{
    if (!track.trades)
        return;
    const int m = int(track.trades->market());
    if (hubs_[m])
        hubs_[m]->remove(track.trades);
    // Not deleted at once: the hub may be handing it an event further up.
    track.trades->deleteLater();
    track.trades = nullptr;
}

void WallJournal::followTrades(Market market, const QString& pair, PairTrack& track, double bestBid)
{
    DepthStreamHub* hub = hubs_[int(market)];
    if (!hub)
        return;
    // A stream is opened only when some wall is within kTradeNearPercent of the best bid. An open
    // stream is closed only when no wall is gone, held or within kTradeFarPercent. A best bid of 0
    // gives -1, which counts as neither near nor far.
    bool near = false, kept = false;
    for (const WallRecord& w : track.walls) {
        const double pct = WallEndRule::distancePercent(w.price, bestBid);
        // A wall waiting for its verdict or its book still needs its trades.
        if (w.gone || w.held || (pct >= 0 && pct <= kTradeFarPercent))
            kept = true;
        if (pct >= 0 && pct <= kTradeNearPercent)
            near = true;
    }
    if (!track.trades && near) {
        track.trades = new TradeStream(
            market, pair,
            [this, market, pair](const TradeStream::Trade& t) {
                tradeArrived(market, pair, t.price, t.quantity, t.buyerMaker);
            },
            this);
        // Breaks are counted per stream: a new one starts from none.
        for (WallRecord& w : track.walls)
            w.tradeBreaks = 0;
        // The stream is handed to the hub only after the walls' break counts are reset.
        hub->add(track.trades);
    } else if (track.trades && !kept) {
        stopTrades(track);
    }
}

void WallJournal::observe(const PairTrack& track, WallRecord& w, double quantity, double bestBid, double bestAsk,
                          qint64 now)
{
    if (quantity < w.quantity) {
        // Part of it left. Near the price that may have been a fill, which
        // only its trades can tell: without them (not followed, not flowing,
        // or broken off since the last look) the fills are not known.
        const double pct = WallEndRule::distancePercent(w.price, bestBid);
        const bool near = WallEndRule::reached(w.side, w.price, bestBid, bestAsk) || (pct >= 0 && pct <= kTradeNearPercent);
        // The wall's break count must match the stream's. For example, if the wall last saw 2
        // breaks and the stream now reports 3, the stream broke off since the last look and fills
        // may be missing.
        const bool followed = track.trades && track.trades->flowing() && track.trades->breaks() == w.tradeBreaks;
        if (near && !followed)
            w.fillsKnown = false;
    }
    if (track.trades)
        w.tradeBreaks = track.trades->breaks();
    if (changed(quantity, w.quantity)) {
        w.quantity = quantity;
        w.dollars = quantity * w.price;
        w.dirty = true;
    }
    if (quantity > w.largestQuantity) {
        w.largestQuantity = quantity;
        w.largestDollars = quantity * w.price;
        w.dirty = true;
    }
    // With a largest of 1000 and kGoneShare 0.1, a level holding 150 still stands while 50 does
    // not.
    if (WallEndRule::stands(quantity, w.largestQuantity)) {
        // Shrunk and grown again, or back within the wait: the same wall.
        w.gone = false;
        return;
    }
    // The first moment of going is kept, so repeated looks do not restart the settle wait.
    if (w.gone)
        return;
    w.gone = true;
    w.goneSinceMs = clock_->steadyMs();
    w.endedMs = now;
    // The distance when it went is kept for the stored record.
    w.lastPercent = WallEndRule::distancePercent(w.price, bestBid);
    if (WallEndRule::classify(w.filledQuantity, w.largestQuantity, true) == WallEndRule::Eaten)
        w.goneSinceMs -= kSettleMs; // eaten already: judged at the next look
}

void WallJournal::depthApplied(const MarketBook& book, const DepthEvent& event)
{
    if (!running_)
        return;
    const auto it = tracks_.find(key(book.market(), book.symbol));
    // A book rebuilt since the last look is sorted out by the next one.
    if (it == tracks_.end() || !it->live || it->interruptions != book.interruptions())
        return;
    PairTrack& track = *it;
    const std::vector<OrderBid>& bids = book.bids();
    const std::vector<OrderAsk>& asks = book.asks();
    const double bestBid = book.bestBid();
    const double bestAsk = asks.empty() ? 0 : asks.front().price;
    // The wall clock is read only once some wall's level appears in the event.
    qint64 now = -1;
    for (WallRecord& w : track.walls) {
        // Held walls wait for look() to decide whether they rejoin.
        if (w.held)
            continue;
        const DepthLevels& changes = w.side == 0 ? event.bids : event.asks;
        // Only walls whose exact price is among the changed levels of their side are looked at.
        const bool touched = std::any_of(changes.begin(), changes.end(), [&](const DepthLevel& l) { return l.price == w.price; });
        if (!touched)
            continue;
        if (now < 0)
            now = clock_->wallTime().toMSecsSinceEpoch();
        const double quantity = w.side == 0 ? quantityAt(bids, w.price, std::greater<double>())
                                            : quantityAt(asks, w.price, std::less<double>());
        observe(track, w, quantity, bestBid, bestAsk, now);
    }
}

void WallJournal::look(Market market, MarketBook* book, qint64 now)
{
    // A book counts as live only when it is synchronised and has a positive best bid.
    const bool live = book->isSynchronised() && book->bestBid() > 0;
    const qint64 steady = clock_->steadyMs();
    auto it = tracks_.find(key(market, book->symbol));
    if (!live) {
        if (it == tracks_.end())
            return;
        PairTrack& track = *it;
        track.live = false;
        // Held while the book is away; a verdict waiting for trades still comes.
        for (size_t i = 0; i < track.walls.size();) {
            WallRecord& w = track.walls[i];
            if (w.gone) {
                // Gone walls still settle and get judged from their trades while the book is away.
                if (steady - w.goneSinceMs >= kSettleMs) {
                    judge(w);
                    track.walls.erase(track.walls.begin() + long(i));
                    continue;
                }
            } else if (!w.held) {
                w.held = true;
                w.heldSinceMs = steady;
                w.rejoinByMs = -1;
            } else if (steady - w.heldSinceMs > kHoldMs) {
                end(w, WallEndRule::Unknown, now);
                track.walls.erase(track.walls.begin() + long(i));
                continue;
            }
            ++i;
        }
        // A track with no walls left is removed along with its trade stream.
        if (track.walls.empty()) {
            stopTrades(track);
            tracks_.erase(it);
        }
        return;
    }
    const double minimum = minimum_ ? minimum_(market) : 0;
    if (it == tracks_.end()) {
        // Without a positive minimum no track is created, so nothing is recorded for that market.
        if (!(minimum > 0))
            return;
        it = tracks_.insert(key(market, book->symbol), PairTrack());
    }
    PairTrack& track = *it;
    // The book was rebuilt since the last look: what happened meanwhile is
    // not known, but a wall still there afterwards is the same wall.
    if (track.interruptions >= 0 && track.interruptions != book->interruptions())
        for (WallRecord& w : track.walls)
            if (!w.gone && !w.held) {
                w.held = true;
                w.heldSinceMs = steady;
                w.rejoinByMs = -1;
            }
    track.interruptions = book->interruptions();
    track.live = true;

    const std::vector<OrderBid>& bids = book->bids();
    const std::vector<OrderAsk>& asks = book->asks();
    const double bestBid = book->bestBid();
    const double bestAsk = asks.empty() ? 0 : asks.front().price;
    const double range = book->depthRange();

    // Each side's typical size is computed at most once per look and only when needed; -1 marks a
    // side not yet computed.
    double typical[2] = {-1, -1};
    std::vector<double> scratch;
    const auto typicalOf = [&](int side) {
        if (typical[side] < 0)
            typical[side] = side == 0 ? TypicalSize::ofSide(bids, scratch) : TypicalSize::ofSide(asks, scratch);
        return typical[side];
    };
    const double quoteVolume = volumes_ ? volumes_->quoteVolume(market, book->symbol) : 0;
    const auto quantityOf = [&](const WallRecord& w) {
        return w.side == 0 ? quantityAt(bids, w.price, std::greater<double>())
                           : quantityAt(asks, w.price, std::less<double>());
    };

    const auto update = [&](WallRecord& w) {
        w.lastSeenMs = now;
        ++w.timesSeen;
        // typicalFor remembers the largest quantity that timesTypical was computed for, so the
        // ratio is redone only after the wall grows. For example, 500000 dollars against a typical
        // 10000 gives 50.
        if (w.largestQuantity != w.typicalFor) {
            const double t = typicalOf(w.side);
            w.timesTypical = t > 0 ? w.largestDollars / t : -1;
            w.typicalFor = w.largestQuantity;
            w.dirty = true;
        }
        const double pct = WallEndRule::distancePercent(w.price, bestBid);
        w.lastPercent = pct;
        // nearestPercent moves only for a gain of more than 0.001 points, so noise does not cause
        // rewrites.
        if (pct >= 0 && (w.nearestPercent < 0 || pct < w.nearestPercent - 0.001)) {
            w.nearestPercent = pct;
            w.dirty = true;
        }
        const double minutes = TickerVolume::minutesToEat(w.largestDollars, quoteVolume);
        // minutesToEat is updated only when it moves by more than 1%.
        if (minutes >= 0 && (w.minutesToEat < 0 || std::fabs(minutes - w.minutesToEat) > 0.01 * w.minutesToEat)) {
            w.minutesToEat = minutes;
            w.dirty = true;
        }
        // Marks the wall dirty once kRefreshMs has passed since writtenLastSeenMs, even when
        // nothing else changed.
        if (now - w.writtenLastSeenMs >= kRefreshMs)
            w.dirty = true;
    };

    const auto tracked = [&](int side, double price) {
        for (const WallRecord& w : track.walls)
            if (w.side == side && w.price == price)
                return true;
        return false;
    };
    // A wall whose level emptied, not eaten, standing again a few ticks away
    // with at least half its size: the same wall re-placed, as a spoofer
    // keeps a wall a step ahead of the price. It goes on in its row at its
    // new price, rather than ending pulled and starting again each time.
    const double tick = book->tickSize();
    const auto moved = [&](WallRecord& w, const auto& levels) {
        // The extra half tick keeps a level exactly kMoveTicks ticks away inside the reach despite
        // rounding in prices.
        const double reach = (kMoveTicks + 0.5) * tick;
        double toPrice = 0, toQuantity = 0;
        for (const auto& level : levels) {
            const double away = std::fabs(level.price - w.price);
            if (away > reach) {
                // Levels are sorted best first, so an out-of-reach level on the far side of the
                // wall means every later level is farther still.
                if (w.side == 0 ? level.price < w.price : level.price > w.price)
                    break; // sorted best first: nothing nearer beyond
                continue;
            }
            // A candidate must be a different price, hold at least half the wall's largest, be
            // worth at least the minimum and not be tracked already.
            if (level.price == w.price || level.quantity < w.largestQuantity / 2 || level.price * level.quantity < minimum
                || tracked(w.side, level.price))
                continue;
            // The nearest candidate wins; on equal distance the first one found is kept.
            if (toQuantity == 0 || away < std::fabs(toPrice - w.price)) {
                toPrice = level.price;
                toQuantity = level.quantity;
            }
        }
        if (toQuantity == 0)
            return;
        // The wall keeps its largest size, its filled quantity and its first sighting; only its
        // price and size move, and it stands again.
        w.price = toPrice;
        w.gone = false;
        w.quantity = toQuantity;
        w.dollars = toQuantity * toPrice;
        w.dirty = true;
    };
    if (tick > 0)
        for (WallRecord& w : track.walls)
            if (w.gone && WallEndRule::classify(w.filledQuantity, w.largestQuantity, true) != WallEndRule::Eaten) {
                if (w.side == 0)
                    moved(w, bids);
                else
                    moved(w, asks);
            }

    // The walls already followed.
    for (size_t i = 0; i < track.walls.size();) {
        WallRecord& w = track.walls[i];
        if (w.held) {
            // Back after an interruption: the same wall if its level holds
            // at least half its largest again soon enough.
            const double quantity = quantityOf(w);
            // A held wall rejoins when its level holds at least half its largest. Observing it
            // first catches any shrink that happened while it was held.
            if (quantity > 0 && quantity >= w.largestQuantity / 2) {
                w.held = false;
                observe(track, w, quantity, bestBid, bestAsk, now);
                update(w);
            } else {
                // The rejoin deadline starts at the first look that misses the wall, rejoinMs_
                // from then.
                if (w.rejoinByMs < 0)
                    w.rejoinByMs = steady + rejoinMs_;
                if (steady >= w.rejoinByMs) {
                    end(w, WallEndRule::Unknown, now);
                    track.walls.erase(track.walls.begin() + long(i));
                    continue;
                }
            }
            ++i;
            continue;
        }
        if (!w.gone) {
            // A bid is in view within depthRange below the best bid. An ask is in view within
            // depthRange above the best ask, or always when there are no asks.
            const bool inView = w.side == 0 ? w.price >= bestBid - range : bestAsk <= 0 || w.price <= bestAsk + range;
            if (!inView) {
                // A wall out of view longer than kOutOfSightMs since its last sighting ends
                // unknown. Until then it is kept without being updated.
                if (now - w.lastSeenMs > kOutOfSightMs) {
                    end(w, WallEndRule::Unknown, now);
                    track.walls.erase(track.walls.begin() + long(i));
                } else {
                    ++i;
                }
                continue;
            }
            // Every change of the level is seen as it comes while the book is
            // watched; this look catches what came before the watching began.
            observe(track, w, quantityOf(w), bestBid, bestAsk, now);
        } else if (WallEndRule::stands(quantityOf(w), w.largestQuantity)) {
            observe(track, w, quantityOf(w), bestBid, bestAsk, now);
        }
        if (w.gone) {
            // Once settled, the verdict comes from the trades gathered so far, and the wall leaves
            // the track.
            if (steady - w.goneSinceMs >= kSettleMs) {
                judge(w);
                track.walls.erase(track.walls.begin() + long(i));
                continue;
            }
            ++i;
            continue;
        }
        update(w);
        ++i;
    }

    // New walls.
    const auto sweep = [&](const auto& levels, int side) {
        for (const auto& level : levels) {
            // Every untracked level worth at least the minimum starts a wall. For example, with a
            // minimum of 100000, a bid of 2 at 60000 (120000 dollars) starts one.
            if (level.price * level.quantity < minimum || tracked(side, level.price))
                continue;
            WallRecord w;
            w.market = market;
            w.pair = book->symbol;
            w.side = side;
            w.price = level.price;
            w.firstSeenMs = now;
            w.quantity = w.largestQuantity = level.quantity;
            w.dollars = w.largestDollars = level.quantity * level.price;
            // The wall starts from the stream's current break count, so only later breaks mark its
            // fills as unknown.
            w.tradeBreaks = track.trades ? track.trades->breaks() : 0;
            update(w);
            track.walls.push_back(w);
        }
    };
    sweep(bids, 0);
    sweep(asks, 1);

    followTrades(market, book->symbol, track, bestBid);
    // Depth watching is asked for only while the pair has walls to follow.
    book->setDepthWatched(!track.walls.empty());
}

bool WallJournal::flush()
{
    // A store that is not open yet is opened here, which makes each timer tick a retry.
    if (!running_ || (!opened_ && !openStore()))
        return false;
    // A pending purge runs first, and a stop during it ends the flush.
    if (purgeDue_ && purge() < 0)
        return false;
    std::vector<WallRecord*> batch;
    for (WallRecord& w : ended_)
        batch.push_back(&w);
    for (PairTrack& t : tracks_)
        for (WallRecord& w : t.walls)
            if (w.dirty)
                batch.push_back(&w);
    if (batch.empty())
        return true;
    // Walls that ended before their first write are inserted with their end;
    // an ended wall that was written before carries its row id.
    QString error;
    if (!store_->save(batch, &error)) {
        // Nothing of the batch was kept: it waits, whole, for the next try.
        if (store_->failure() == WallStore::Failure::Passing)
            setPause(error);
        else
            stop(error);
        return false;
    }
    // A successful save clears any pause.
    setPause(QString());
    QSet<TrackKey> written;
    for (const WallRecord* w : batch)
        written.insert(key(w->market, w->pair));
    ended_.clear();
    emit flushed();
    for (const TrackKey& pair : written)
        emit wallsWritten(Market(pair.first), pair.second);
    return true;
}

// Returns whether exchangeTime_ accepts the wall clock. Logs and emits stateChanged only when the
// reason to wait changes; an empty reason means agreement.
bool WallJournal::clockAgrees()
{
    QString why = tr("the exchange's time is not known");
    const bool agrees = exchangeTime_ && exchangeTime_->agrees(clock_->wallTime(), &why);
    const QString wait = agrees ? QString() : why;
    if (wait == purgeWait_)
        return agrees;
    purgeWait_ = wait;
    if (agrees)
        qCInfo(lcJournal) << "wall journal: the clock agrees with the exchange's; walls older than 30 days can go";
    else if (exchangeTime_ && exchangeTime_->isKnown())
        qCWarning(lcJournal).noquote() << "wall journal: walls older than 30 days are kept for now:" << why;
    else
        qCInfo(lcJournal).noquote() << "wall journal: walls older than 30 days are kept for now:" << why;
    emit stateChanged();
    return agrees;
}

int WallJournal::purge()
{
    // Returns -1 when stopped, 0 when the purge is put off or paused, and otherwise the number of
    // walls removed.
    if (!running_)
        return -1;
    // Stays due until a purge succeeds, so flush() retries it.
    purgeDue_ = true;
    // Aged by the wall clock: one set a year ahead would take everything.
    if (!opened_ || !clockAgrees())
        return 0;
    QString error;
    const int removed =
        store_->purgeBefore(clock_->wallTime().toMSecsSinceEpoch() - kRetentionMs, &error);
    if (removed < 0) {
        if (store_->failure() == WallStore::Failure::Passing) {
            setPause(error);
            return 0;
        }
        stop(error);
        return -1;
    }
    purgeDue_ = false;
    if (removed > 0)
        qCInfo(lcJournal).noquote() << "wall journal: removed" << removed << "walls older than 30 days";
    return removed;
}

void WallJournal::finish()
{
    if (!running_)
        return;
    const qint64 now = clock_->wallTime().toMSecsSinceEpoch();
    for (PairTrack& t : tracks_) {
        endAll(t, WallEndRule::Unknown, now);
        stopTrades(t);
    }
    tracks_.clear();
    // flush() may itself stop the journal. The warning covers the case where it is still running
    // but could not write, such as a pause, with ended_ still holding the walls.
    if (!flush() && running_)
        qCWarning(lcJournal).noquote() << "wall journal:" << ended_.size() << "walls could not be written before the end:"
                                       << pause_;
}
