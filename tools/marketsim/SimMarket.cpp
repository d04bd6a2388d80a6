/*
 * Runs one market's clock. Pairs are built lazily from the symbol table, and stream names are
 * parsed into depth, trade or kline subscriptions. Each subscription, and each keepMoving(on),
 * holds one reference on its pair, counted by retain and release, and a held pair is stepped by
 * the shared timer. onTick steps the pairs that are due, collects the depth, kline and trade
 * events into one list, emits publish for each with trades first, and then emits malformedDue for
 * streams whose batch count hits the configured multiple.
 */
#include "SimMarket.h"

#include "Interval.h"
#include "SimLog.h"
#include "SimOptions.h"

#include <QDateTime>

#include <algorithm>

SimMarket::SimMarket(MarketKind kind, const SimOptions& options, QObject* parent)
    : QObject(parent)
    , kind_(kind)
    , options_(options)
{
    // PreciseTimer keeps millisecond accuracy, so depth cadences such as 100 ms do not drift by
    // whole coarse-timer slices.
    tick_.setTimerType(Qt::PreciseTimer);
    // The tick must be no coarser than the finest cadence in use. The cap of 100 covers
    // depth@100ms streams, and the floor of 5 bounds the tick rate. Defaults: min(100, 1000, 1000,
    // 100) = 100. With --step-ms 2 the result is max(5, 2) = 5.
    tick_.setInterval(std::max(5, std::min({options.stepMs, defaultDepthMs(), options.klineMs, 100})));
    connect(&tick_, &QTimer::timeout, this, &SimMarket::onTick);
}

// Wall-clock milliseconds since the epoch. This is the one clock used for stepping, feed due times
// and the connections' timers.
qint64 SimMarket::now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

int SimMarket::defaultDepthMs() const
{
    // This is the cadence of a plain "<pair>@depth" stream on this market: --spot-depth-ms or
    // --futures-depth-ms.
    return kind_ == MarketKind::Spot ? options_.spotDepthMs : options_.futuresDepthMs;
}

bool SimMarket::load(QString* error)
{
    // Symbols from --symbols that this market does not list come back in missing. The same list is
    // applied to both markets, so a gap is only logged and never fails the load.
    QStringList missing;
    if (!table_.load(kind_, options_.symbols, &missing, error))
        return false;
    if (!options_.symbols.isEmpty() && !missing.isEmpty())
        qCInfo(lcSim).noquote() << marketName(kind_) << "does not list" << missing.join(QLatin1Char(','));
    return true;
}

// A PairState is built on first request from the table entry, starting at now(). A pair that no
// reference holds is caught up on every lookup. A held pair is kept current by onTick instead, so
// it is not caught up again here.
PairState* SimMarket::pair(const QString& symbol)
{
    auto it = pairs_.find(symbol);
    if (it == pairs_.end()) {
        const SymbolInfo* info = table_.find(symbol);
        if (!info)
            return nullptr;
        it = pairs_.emplace(symbol, std::make_unique<PairState>(*info, kind_, options_, now())).first;
    }
    PairState* p = it->second.get();
    if (!activeRefs_.contains(p))
        p->catchUp(now());
    return p;
}

void SimMarket::retain(PairState* p)
{
    // Post-increment means only the step from 0 to 1 reference does the setup. catchUp applies the
    // idle gap in one jump, and the first regular step is then due one stepMs later.
    if (activeRefs_[p]++ == 0) {
        p->catchUp(now());
        nextStep_.insert(p, now() + options_.stepMs);
        if (!tick_.isActive())
            tick_.start();
    }
}

// Shares the reference count with stream subscriptions, so each on must be matched by a later off.
// A symbol the market does not list is ignored.
void SimMarket::keepMoving(const QString& symbol, bool on)
{
    PairState* p = pair(symbol);
    if (!p)
        return;
    if (on)
        retain(p);
    else
        release(p);
}

void SimMarket::release(PairState* p)
{
    auto it = activeRefs_.find(p);
    // Releasing a pair that holds no reference is a no-op, so the count never goes negative.
    if (it == activeRefs_.end())
        return;
    if (--*it == 0) {
        activeRefs_.erase(it);
        nextStep_.remove(p);
        // The timer stops only when no pair is held, because onTick would then have nothing to
        // step or send.
        if (activeRefs_.isEmpty())
            tick_.stop();
    }
}

bool SimMarket::streamStarted(const QString& name)
{
    // A name is "<lowercase symbol>@<kind>". A name with no '@' or starting with one is refused,
    // as is a symbol with any upper-case letter.
    const int at = name.indexOf(QLatin1Char('@'));
    if (at <= 0)
        return false;
    const QString symbolLower = name.left(at);
    if (symbolLower != symbolLower.toLower())
        return false; // stream names are lower case
    const QString kindText = name.mid(at + 1);
    PairState* p = pair(symbolLower.toUpper());
    if (!p)
        return false;

    int depthMs = 0;
    // Each market accepts its own depth cadences: 100 ms on both, 1000 ms on spot, 250 or 500 ms
    // on futures. For "depth@250ms", midRef(6, 3) takes the three digits after "depth@", giving
    // 250.
    if (kindText == QLatin1String("depth"))
        depthMs = defaultDepthMs();
    else if (kindText == QLatin1String("depth@100ms"))
        depthMs = 100;
    else if (kindText == QLatin1String("depth@1000ms") && kind_ == MarketKind::Spot)
        depthMs = 1000;
    else if ((kindText == QLatin1String("depth@250ms") || kindText == QLatin1String("depth@500ms"))
             && kind_ == MarketKind::Futures)
        depthMs = kindText.midRef(6, 3).toInt();
    if (depthMs > 0) {
        // Every accepted name holds its own reference, so a pair keeps moving until its last
        // stream name stops.
        retain(p);
        p->openFeed(depthMs, now());
        depthStreams_.insert(name, DepthStream{p, depthMs});
        return true;
    }
    if (kindText == QLatin1String("aggTrade")) {
        retain(p);
        p->setTradeFeed(true);
        tradeStreams_.insert(name, p);
        return true;
    }
    if (kindText.startsWith(QLatin1String("kline_"))) {
        const QString interval = kindText.mid(6);
        if (!Interval::isValidOn(interval, kind_ == MarketKind::Spot))
            return false;
        retain(p);
        // Creates the candle series now, so the first kline event, due klineMs later, has a
        // forming candle to report.
        p->series(interval, now());
        KlineStream k;
        k.pair = p;
        k.interval = interval;
        k.nextDue = now() + options_.klineMs;
        klineStreams_.insert(name, k);
        return true;
    }
    return false;
}

void SimMarket::streamStopped(const QString& name)
{
    const auto d = depthStreams_.find(name);
    if (d != depthStreams_.end()) {
        // Several names can share one cadence ("@depth" and "@depth@1000ms" on spot).
        bool shared = false;
        // Scans the other names for the same pair and cadence. On spot, "btcusdt@depth" and
        // "btcusdt@depth@1000ms" both read the 1000 ms feed.
        for (auto it = depthStreams_.cbegin(); it != depthStreams_.cend(); ++it)
            if (it.key() != name && it->pair == d->pair && it->intervalMs == d->intervalMs)
                shared = true;
        if (!shared)
            d->pair->closeFeed(d->intervalMs);
        PairState* p = d->pair;
        depthStreams_.erase(d);
        release(p);
        return;
    }
    const auto t = tradeStreams_.find(name);
    if (t != tradeStreams_.end()) {
        PairState* p = *t;
        p->setTradeFeed(false);
        tradeStreams_.erase(t);
        release(p);
        return;
    }
    const auto k = klineStreams_.find(name);
    if (k != klineStreams_.end()) {
        PairState* p = k->pair;
        klineStreams_.erase(k);
        release(p);
    }
}

void SimMarket::onTick()
{
    const qint64 t = now();
    // A pair steps at most once per tick. The next due time moves by stepMs but never to t or
    // earlier, so a late tick does not replay missed steps. Example: due 1000, step 100, tick at
    // 1350 gives max(1100, 1351) = 1351.
    for (auto it = nextStep_.begin(); it != nextStep_.end(); ++it) {
        if (t >= *it) {
            it.key()->step(t);
            *it = std::max(*it + options_.stepMs, t + 1);
        }
    }
    // Feeds shared by several names are closed once, by whichever comes first.
    QHash<PairState::Feed*, QByteArray> closed;
    // Sending may close a connection and so change the stream tables: collect
    // first, send after.
    QVector<QPair<QString, QByteArray>> out;
    QStringList malformed;
    for (auto it = depthStreams_.cbegin(); it != depthStreams_.cend(); ++it) {
        auto& feeds = it->pair->feeds();
        const auto f = feeds.find(it->intervalMs);
        if (f == feeds.end())
            continue;
        PairState::Feed& feed = f->second;
        QByteArray event;
        // A feed already taken this tick by another name gives that name the same payload, so the
        // feed is neither consumed twice nor its ids advanced twice.
        const auto done = closed.constFind(&feed);
        if (done != closed.cend()) {
            event = *done;
        } else {
            if (t < feed.nextDue)
                continue;
            bool swallowed = false;
            event = it->pair->takeEvent(feed, t, &swallowed);
            // Keeps the cadence on its grid but skips slots missed by a late tick. Example:
            // nextDue 1000, interval 250, t 1600 gives 1250, which is not after t, so nextDue
            // becomes 1850.
            feed.nextDue += feed.intervalMs;
            if (feed.nextDue <= t)
                feed.nextDue = t + feed.intervalMs;
            // The event is recorded even when empty, for example a gap that was swallowed, so a
            // second name on the feed sends nothing too.
            closed.insert(&feed, event);
        }
        if (event.isEmpty())
            continue;
        out.append({it.key(), event});
        // Every name on a feed whose batch count is a multiple of malformedEvery is flagged,
        // including shared ones.
        if (options_.malformedEvery > 0 && feed.batches % options_.malformedEvery == 0)
            malformed.append(it.key());
    }
    for (auto it = klineStreams_.begin(); it != klineStreams_.end(); ++it) {
        if (t < it->nextDue)
            continue;
        // Kline due times are counted from now rather than accumulated, so a late tick shifts
        // later events.
        it->nextDue = t + options_.klineMs;
        CandleSeries& s = it->pair->series(it->interval, t);
        // When the forming candle opens after the one last reported, a candle has closed in
        // between, so the closed one goes out first with its final flag set. On a stream's first
        // event lastOpen is 0, so no closed candle is sent.
        if (it->lastOpen != 0 && s.forming().openTime > it->lastOpen && s.historySize() > 0)
            out.append({it.key(), it->pair->klineEvent(s, s.lastClosed(), true, t)});
        it->lastOpen = s.forming().openTime;
        out.append({it.key(), it->pair->klineEvent(s, s.forming(), false, t)});
    }
    // Trades go out as they happen, ahead of the depth event that shows
    // what they took, as the exchange's separate streams mostly do.
    QVector<QPair<QString, QByteArray>> trades;
    // takeTrades is called once per trade stream name, and trade events are timestamped with this
    // tick's t.
    for (auto it = tradeStreams_.cbegin(); it != tradeStreams_.cend(); ++it)
        for (const PairState::Trade& trade : it.value()->takeTrades())
            trades.append({it.key(), it.value()->tradeEvent(trade, t)});
    if (!trades.isEmpty())
        out = trades + out;
    for (const auto& e : qAsConst(out))
        emit publish(e.first, e.second);
    for (const QString& stream : qAsConst(malformed))
        emit malformedDue(stream);
}

QStringList SimMarket::pairsInPlay() const
{
    QStringList out;
    // pairs_ is a std::map, so the names come out sorted.
    for (const auto& entry : pairs_)
        out.append(entry.first);
    return out;
}
