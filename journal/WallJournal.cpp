#include "WallJournal.h"

#include "ExchangeTime.h"
#include "Log.h"
#include "MarketBook.h"
#include "TickerVolume.h"
#include "TypicalSize.h"
#include "WallStore.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The quantity resting at exactly `price` in a side sorted best first, or 0.
template <class Level, class Better>
double quantityAt(const std::vector<Level>& side, double price, Better better)
{
    const auto it = std::lower_bound(side.begin(), side.end(), price,
                                     [&](const Level& l, double p) { return better(l.price, p); });
    return it != side.end() && it->price == price ? it->quantity : 0;
}

bool changed(double a, double b)
{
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
    flushTimer_->start(kFlushMs);
    purgeTimer_->start(kPurgeMs);
    purgeDue_ = true;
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
    if (reason == pause_)
        return;
    const bool was = !pause_.isEmpty();
    pause_ = reason;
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
    tracks_.clear();
    ended_.clear();
    qCWarning(lcJournal).noquote() << "wall journal stopped:" << reason;
    if (wasRunning || !reason.isEmpty())
        emit stopped(reason);
}

std::vector<WallRecord> WallJournal::standing(Market market, const QString& pair) const
{
    const auto it = tracks_.constFind(key(market, pair));
    return it == tracks_.cend() ? std::vector<WallRecord>() : it->walls;
}

int WallJournal::standingCount() const
{
    int n = 0;
    for (const PairTrack& t : tracks_)
        n += int(t.walls.size());
    return n;
}

void WallJournal::booksScanned(Market market, const QVector<MarketBook*>& books)
{
    if (!running_)
        return;
    const qint64 now = clock_->wallTime().toMSecsSinceEpoch();
    for (const MarketBook* book : books)
        look(market, book, now);
}

void WallJournal::bookClosed(Market market, const QString& pair)
{
    if (!running_)
        return;
    const auto it = tracks_.find(key(market, pair));
    if (it == tracks_.end())
        return;
    endAll(*it, WallEndRule::Unknown, clock_->wallTime().toMSecsSinceEpoch());
    tracks_.erase(it);
}

void WallJournal::end(WallRecord& wall, WallEndRule::End how, qint64 nowMs)
{
    wall.end = how;
    // An unknown end is only known to come after the last sighting.
    wall.endedMs = how == WallEndRule::Unknown ? wall.lastSeenMs : nowMs;
    wall.dirty = true;
    ended_.push_back(wall);
    emit wallEnded(wall);
}

void WallJournal::endAll(PairTrack& track, WallEndRule::End how, qint64 nowMs)
{
    for (WallRecord& w : track.walls)
        end(w, how, nowMs);
    track.walls.clear();
}

void WallJournal::look(Market market, const MarketBook* book, qint64 now)
{
    const bool live = book->isSynchronised() && book->bestBid() > 0;
    auto it = tracks_.find(key(market, book->symbol));
    if (!live) {
        if (it != tracks_.end()) {
            endAll(*it, WallEndRule::Unknown, now);
            tracks_.erase(it);
        }
        return;
    }
    const double minimum = minimum_ ? minimum_(market) : 0;
    if (it == tracks_.end()) {
        if (!(minimum > 0))
            return;
        it = tracks_.insert(key(market, book->symbol), PairTrack());
    }
    PairTrack& track = *it;
    // The book was rebuilt since the last look: what happened meanwhile is
    // not known.
    if (track.interruptions >= 0 && track.interruptions != book->interruptions())
        endAll(track, WallEndRule::Unknown, now);
    track.interruptions = book->interruptions();

    const std::vector<OrderBid>& bids = book->bids();
    const std::vector<OrderAsk>& asks = book->asks();
    WallEndRule::Look after;
    after.live = true;
    after.bestBid = book->bestBid();
    after.bestAsk = asks.empty() ? 0 : asks.front().price;
    const double range = book->depthRange();

    double typical[2] = {-1, -1};
    std::vector<double> scratch;
    const auto typicalOf = [&](int side) {
        if (typical[side] < 0)
            typical[side] = side == 0 ? TypicalSize::ofSide(bids, scratch) : TypicalSize::ofSide(asks, scratch);
        return typical[side];
    };
    const double quoteVolume = volumes_ ? volumes_->quoteVolume(market, book->symbol) : 0;

    const auto update = [&](WallRecord& w, double quantity) {
        w.lastSeenMs = now;
        ++w.timesSeen;
        if (changed(quantity, w.quantity)) {
            w.quantity = quantity;
            w.dollars = quantity * w.price;
            w.dirty = true;
        }
        if (quantity > w.largestQuantity) {
            w.largestQuantity = quantity;
            w.largestDollars = quantity * w.price;
            const double t = typicalOf(w.side);
            w.timesTypical = t > 0 ? w.largestDollars / t : -1;
            w.dirty = true;
        }
        const double pct = WallEndRule::distancePercent(w.price, after);
        w.lastPercent = pct;
        if (pct >= 0 && (w.nearestPercent < 0 || pct < w.nearestPercent - 0.001)) {
            w.nearestPercent = pct;
            w.dirty = true;
        }
        const double minutes = TickerVolume::minutesToEat(w.largestDollars, quoteVolume);
        if (minutes >= 0 && (w.minutesToEat < 0 || std::fabs(minutes - w.minutesToEat) > 0.01 * w.minutesToEat)) {
            w.minutesToEat = minutes;
            w.dirty = true;
        }
        if (now - w.writtenLastSeenMs >= kRefreshMs)
            w.dirty = true;
    };

    // The walls already standing.
    for (size_t i = 0; i < track.walls.size();) {
        WallRecord& w = track.walls[i];
        const bool inView = w.side == 0 ? w.price >= after.bestBid - range
                                        : after.bestAsk <= 0 || w.price <= after.bestAsk + range;
        if (!inView) {
            if (now - w.lastSeenMs > kOutOfSightMs) {
                end(w, WallEndRule::Unknown, now);
                track.walls.erase(track.walls.begin() + long(i));
            } else {
                ++i;
            }
            continue;
        }
        after.quantity = w.side == 0 ? quantityAt(bids, w.price, std::greater<double>())
                                     : quantityAt(asks, w.price, std::less<double>());
        WallEndRule::Look before;
        before.live = true;
        before.bestBid = track.bestBid;
        before.bestAsk = track.bestAsk;
        before.quantity = w.quantity;
        const WallEndRule::End how = WallEndRule::classify(w.side, w.price, w.largestQuantity, before, after);
        if (how != WallEndRule::Standing) {
            if (after.quantity > 0) {
                w.quantity = after.quantity;
                w.dollars = after.quantity * w.price;
            } else {
                w.quantity = w.dollars = 0;
            }
            end(w, how, now);
            track.walls.erase(track.walls.begin() + long(i));
            continue;
        }
        update(w, after.quantity);
        ++i;
    }

    // New walls.
    const auto tracked = [&](int side, double price) {
        for (const WallRecord& w : track.walls)
            if (w.side == side && w.price == price)
                return true;
        return false;
    };
    const auto sweep = [&](const auto& levels, int side) {
        for (const auto& level : levels) {
            if (level.price * level.quantity < minimum || tracked(side, level.price))
                continue;
            WallRecord w;
            w.market = market;
            w.pair = book->symbol;
            w.side = side;
            w.price = level.price;
            w.firstSeenMs = now;
            update(w, level.quantity);
            track.walls.push_back(w);
        }
    };
    sweep(bids, 0);
    sweep(asks, 1);

    track.bestBid = after.bestBid;
    track.bestAsk = after.bestAsk;
}

bool WallJournal::flush()
{
    if (!running_ || (!opened_ && !openStore()))
        return false;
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
    setPause(QString());
    ended_.clear();
    emit flushed();
    return true;
}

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
    if (!running_)
        return -1;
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
    for (PairTrack& t : tracks_)
        endAll(t, WallEndRule::Unknown, now);
    tracks_.clear();
    if (!flush() && running_)
        qCWarning(lcJournal).noquote() << "wall journal:" << ended_.size() << "walls could not be written before the end:"
                                       << pause_;
}
