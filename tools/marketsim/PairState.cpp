/*
 * Simulates one trading pair on one market: a seeded price in whole ticks, a book of bid and ask
 * levels around it, larger walls that come and go, trades, and the JSON the exchange would send
 * for them. Every change to a level goes through setLevel, which advances the update id and
 * records the new size in each open Feed, so takeEvent can later emit one depthUpdate per feed
 * covering everything since its last batch. step and catchUp move the price by a random walk
 * through moveTo, which takes out the levels it crosses and refills behind it, then churn levels,
 * print trades and age walls. Candle series are made on demand per interval and fed by trade and
 * advance.
 */
#include "PairState.h"

#include "SimOptions.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const double kDayMs = 86400000.0;

// 64-bit FNV-1a over the bytes; the h parameter lets one hash seed another, which the constructor
// uses to chain the seed option, market name and symbol.
quint64 fnv1a(const QByteArray& data, quint64 h = 1469598103934665603ULL)
{
    for (char c : data) {
        h ^= quint8(c);
        h *= 1099511628211ULL;
    }
    return h;
}

// Rough dollar prices, so that familiar pairs look familiar and walls can be
// sized in dollars.
double usdPrice(const QString& asset)
{
    static const QHash<QString, double> prices = {
        {QStringLiteral("BTC"), 30000},   {QStringLiteral("ETH"), 2000},    {QStringLiteral("BNB"), 300},
        {QStringLiteral("SOL"), 25},      {QStringLiteral("XRP"), 0.5},     {QStringLiteral("ADA"), 0.35},
        {QStringLiteral("DOGE"), 0.08},   {QStringLiteral("DOT"), 6},       {QStringLiteral("MATIC"), 1},
        {QStringLiteral("LTC"), 90},      {QStringLiteral("TRX"), 0.06},    {QStringLiteral("AVAX"), 17},
        {QStringLiteral("LINK"), 7},      {QStringLiteral("ATOM"), 12},     {QStringLiteral("ETC"), 20},
        {QStringLiteral("XLM"), 0.09},    {QStringLiteral("BCH"), 130},     {QStringLiteral("FIL"), 5},
        {QStringLiteral("APT"), 15},      {QStringLiteral("NEAR"), 2},      {QStringLiteral("UNI"), 6},
        {QStringLiteral("AAVE"), 80},     {QStringLiteral("SHIB"), 0.00001}, {QStringLiteral("1000SHIB"), 0.01},
        {QStringLiteral("OP"), 2},        {QStringLiteral("ARB"), 1.2},     {QStringLiteral("PEPE"), 0.000001},
        {QStringLiteral("1000PEPE"), 0.001}, {QStringLiteral("TON"), 2.5},  {QStringLiteral("SUI"), 1},
        {QStringLiteral("EUR"), 1.08},    {QStringLiteral("GBP"), 1.25},    {QStringLiteral("AUD"), 0.68},
        {QStringLiteral("TRY"), 0.05},    {QStringLiteral("BRL"), 0.2},     {QStringLiteral("RUB"), 0.013},
        {QStringLiteral("UAH"), 0.027},   {QStringLiteral("BIDR"), 0.000065}, {QStringLiteral("IDRT"), 0.000065},
        {QStringLiteral("NGN"), 0.002},   {QStringLiteral("ZAR"), 0.058},   {QStringLiteral("PLN"), 0.23},
        {QStringLiteral("RON"), 0.22},    {QStringLiteral("ARS"), 0.005},   {QStringLiteral("JPY"), 0.0075},
    };
    static const QStringList stable = {
        QStringLiteral("USDT"), QStringLiteral("BUSD"), QStringLiteral("USDC"), QStringLiteral("TUSD"),
        QStringLiteral("USDP"), QStringLiteral("PAX"),  QStringLiteral("DAI"),  QStringLiteral("FDUSD"),
        QStringLiteral("UST"),  QStringLiteral("USDS"),
    };
    // Stablecoins count as one dollar; an asset in neither list gives 0, which the constructor
    // reads as unknown.
    if (stable.contains(asset))
        return 1.0;
    return prices.value(asset, 0.0);
}

bool isMajor(const QString& asset)
{
    return asset == QLatin1String("BTC") || asset == QLatin1String("ETH");
}

} // namespace

PairState::PairState(const SymbolInfo& info, MarketKind kind, const SimOptions& options, qint64 now)
    : info_(info)
    , kind_(kind)
    , options_(options)
{
    // Mixing in the market name makes the same pair evolve differently on spot and futures, while
    // a given seed option repeats the same run.
    seed_ = fnv1a(info.symbol.toUtf8(), fnv1a(marketName(kind).toLatin1(), options.seed * 0x9E3779B97F4A7C15ULL + 1));
    rng_.seed(seed_);
    const double tick = info.tick.value();
    const double lot = info.step.value();

    // The price: a familiar level for known assets, otherwise anything from
    // a cent to tens of dollars. It depends on the pair's name only, so a
    // pair starts at the same price on both markets.
    std::mt19937_64 priceRng(fnv1a(info.symbol.toUtf8(), options.seed * 0x9E3779B97F4A7C15ULL + 7));
    double quoteUsd = usdPrice(info.quoteAsset);
    if (quoteUsd <= 0)
        quoteUsd = 1.0;
    double baseUsd = usdPrice(info.baseAsset);
    const bool known = baseUsd > 0;
    // Unknown assets draw log-uniformly between 0.01 and 50 dollars; every price then gets a
    // jitter factor between e^-0.1 and e^0.1.
    if (!known)
        baseUsd = std::exp(std::uniform_real_distribution<double>(std::log(0.01), std::log(50.0))(priceRng));
    baseUsd *= std::exp(std::uniform_real_distribution<double>(-0.1, 0.1)(priceRng));
    // Example: BTC at 30000 against a one-dollar quote with tick 0.01 gives about 3,000,000 ticks.
    double priceTicks = baseUsd / quoteUsd / tick;
    const double minListed = info.minPriceText.toDouble() / tick;
    const double maxListed = info.maxPriceText.toDouble() / tick;
    // Futures list a floor well under the going price: a made-up price below
    // it is lifted to a plausible distance above.
    if (minListed > 0 && priceTicks < 2 * minListed)
        priceTicks = minListed * std::exp(std::uniform_real_distribution<double>(std::log(5.0), std::log(50.0))(priceRng));
    // A floor of 30 ticks keeps a one-tick move near or below 3% of the price.
    priceTicks = std::max(priceTicks, 30.0);
    if (maxListed > 0 && priceTicks > maxListed)
        priceTicks = maxListed / 2;
    // The price also sits at least one tick above the listed minimum.
    price_ = std::max<qint64>(qint64(std::llround(priceTicks)), qint64(std::ceil(minListed)) + 1);
    basePrice_ = price_;

    // range_ is the ticks kept per side: 5% of the price, between 20 and 1000, and then no more
    // than half the price, so the lowest bid, price_ - range_ + 1, stays positive. Price 3,000,000
    // gives 1000; price 100 gives 20.
    range_ = int(std::clamp<double>(std::round(double(price_) * 0.05), 20.0, 1000.0));
    range_ = int(std::min<qint64>(range_, std::max<qint64>(price_ / 2, 1)));
    // With 300 / range_, a 1000-tick side is about 30% filled and sides of 300 ticks or fewer are
    // full.
    density_ = std::clamp(300.0 / range_, 0.25, 1.0);
    // The price never goes below the listed minimum or below range_ + 2, so after any move the far
    // bid is still at least tick 3.
    minTicks_ = std::max<qint64>({qint64(std::ceil(minListed)), qint64(range_) + 2, 2});
    // Without a listed maximum the ceiling is a thousand times the starting price.
    maxTicks_ = maxListed > 0 ? qint64(maxListed) : price_ * 1000;

    // Sizes in dollars: a typical level, and walls a few dozen times that.
    // The two most liquid coins carry walls of millions, other known coins of
    // hundreds of thousands, the rest mostly smaller.
    double levelUsd = isMajor(info.baseAsset) ? 40000.0 : known ? 8000.0
        : std::exp(std::uniform_real_distribution<double>(std::log(300.0), std::log(6000.0))(rng_));
    if (kind == MarketKind::Futures)
        levelUsd *= 2;
    const double lotUsd = double(price_) * tick * lot * quoteUsd;
    // Dividing by density_ * 4 makes sparser books carry larger levels; wallLots_ multiplies that
    // factor back, so a wall is about 30 times levelUsd in lots, at least 10.
    levelLots_ = std::max(1.0, levelUsd / std::max(lotUsd, 1e-12) / (density_ * 4));
    wallLots_ = std::max(10.0, levelLots_ * density_ * 4 * 30);

    // Random starting ids: spot from 10^9 to below 2·10^9, futures from 10^12 to below 2·10^12,
    // trades from 10^8 to below 2·10^8.
    if (kind == MarketKind::Spot)
        updateId_ = 1000000000LL + qint64(rng_() % 1000000000ULL);
    else
        updateId_ = 1000000000000LL + qint64(rng_() % 1000000000000ULL);
    tradeId_ = 100000000LL + qint64(rng_() % 100000000ULL);
    lastStep_ = now;

    if (trading())
        fillBook(now);
}

// Bids take price_ and the range_ - 1 ticks below, asks price_ + 1 and the range_ - 1 above; the
// two levels at the spread are always filled, the rest with probability density_. Then zero to two
// walls go on each side.
void PairState::fillBook(qint64 now)
{
    for (qint64 d = 0; d < range_; ++d) {
        fillLevel(true, price_ - d, d == 0);
        fillLevel(false, price_ + 1 + d, d == 0);
    }
    const int initialWalls = int(rng_() % 3);
    for (int i = 0; i < initialWalls; ++i) {
        spawnWall(true, now);
        spawnWall(false, now);
    }
}

void PairState::setStatus(const QString& status, qint64 now)
{
    const bool was = trading();
    info_.status = status;
    // Only a switch between trading and not trading acts; any other status change is just stored.
    if (was == trading())
        return;
    if (!trading()) {
        // Nothing is sent while the pair does not trade, and its book is gone.
        bids_.clear();
        asks_.clear();
        walls_.clear();
        for (auto& entry : feeds_) {
            entry.second.bids.clear();
            entry.second.asks.clear();
            // firstId 0 marks a feed with nothing pending, so takeEvent emits nothing for it.
            entry.second.firstId = 0;
        }
        return;
    }
    // Resetting lastStep_ keeps the stopped time from counting as elapsed in the next step or
    // catchUp; the book is refilled around the kept price.
    lastStep_ = now;
    fillBook(now);
}

bool PairState::setTickSize(const Decimal::Step& tick, QString* error)
{
    // Both steps as whole units of the finer decimal place.
    const int decimals = std::max(tick.decimals, info_.tick.decimals);
    qint64 oldUnits = info_.tick.mantissa, newUnits = tick.mantissa;
    for (int d = info_.tick.decimals; d < decimals; ++d)
        oldUnits *= 10;
    for (int d = tick.decimals; d < decimals; ++d)
        newUnits *= 10;
    // Example: old tick 0.01 {1,2}, new 0.001 {1,3}: decimals 3, oldUnits 10, newUnits 1, k = 10,
    // so every price in ticks is multiplied by 10 and keeps its value. A new step of 0.003 gives
    // newUnits 3, which does not divide 10, and is refused.
    if (!tick.isValid() || newUnits <= 0 || oldUnits % newUnits != 0) {
        *error = QStringLiteral("the new price step must divide the present one (%1)").arg(QString::fromLatin1(info_.tickSizeText));
        return false;
    }
    const qint64 k = oldUnits / newUnits;
    // Building a map of the argument's own type keeps each book's ordering while the keys are
    // scaled.
    const auto rescaled = [k](const auto& book) {
        std::decay_t<decltype(book)> out;
        for (const auto& level : book)
            out.emplace(level.first * k, level.second);
        return out;
    };
    bids_ = rescaled(bids_);
    asks_ = rescaled(asks_);
    for (auto& entry : feeds_) {
        entry.second.bids = rescaled(entry.second.bids);
        entry.second.asks = rescaled(entry.second.asks);
    }
    for (Wall& w : walls_)
        w.tick *= k;
    price_ *= k;
    basePrice_ *= k;
    minTicks_ *= k;
    maxTicks_ *= k;
    // Written with as many decimals as the step had ("0.01000000" -> "0.00100000").
    const int dot = info_.tickSizeText.indexOf('.');
    // The existing text's fraction digits are kept, or the new step's if it needs more.
    const int shown = std::max(tick.decimals, dot < 0 ? 0 : int(info_.tickSizeText.size()) - dot - 1);
    info_.tick = tick;
    info_.tickSizeText = Decimal::format(1, tick, shown);
    // Candles hold prices in the old ticks, so every series is dropped; series() rebuilds one on
    // its next request.
    series_.clear();
    return true;
}

bool PairState::chance(double p)
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p;
}

qint64 PairState::randomLots()
{
    std::lognormal_distribution<double> size(0.0, 0.8);
    // Lognormal with median 1, scaled by levelLots_ and at least one lot.
    return std::max<qint64>(1, qint64(levelLots_ * size(rng_)));
}

void PairState::fillLevel(bool bid, qint64 tick, bool always)
{
    // A wall's level is the wall's: the book filling in behind a price that
    // comes back must not write over it.
    if (tick <= 0 || wallAt(bid, tick) >= 0)
        return;
    if (always || chance(density_))
        setLevel(bid, tick, randomLots());
}

qint64 PairState::levelAt(bool bid, qint64 tick) const
{
    if (bid) {
        const auto it = bids_.find(tick);
        return it == bids_.end() ? 0 : it->second;
    }
    const auto it = asks_.find(tick);
    return it == asks_.end() ? 0 : it->second;
}

int PairState::wallAt(bool bid, qint64 tick) const
{
    for (size_t i = 0; i < walls_.size(); ++i)
        if (walls_[i].bid == bid && walls_[i].tick == tick)
            return int(i);
    return -1;
}

void PairState::setLevel(bool bid, qint64 tick, qint64 lots)
{
    if (lots < 0)
        lots = 0;
    // Setting a level to its present size spends no update id and reaches no feed; size 0 removes
    // the level.
    if (levelAt(bid, tick) == lots)
        return;
    if (bid) {
        if (lots == 0)
            bids_.erase(tick);
        else
            bids_[tick] = lots;
    } else {
        if (lots == 0)
            asks_.erase(tick);
        else
            asks_[tick] = lots;
    }
    // Spot ids run one by one; futures ids advance in uneven steps, so only
    // "pu" (never U = previous u + 1) tells a futures client that it missed
    // nothing.
    if (kind_ == MarketKind::Spot)
        ++updateId_;
    else
        updateId_ += 1 + qint64(rng_() % 5);
    // Each open feed records the latest size, 0 included so the client deletes the level, and the
    // first update id of its pending batch.
    for (auto& entry : feeds_) {
        Feed& feed = entry.second;
        if (feed.firstId == 0)
            feed.firstId = updateId_;
        if (bid)
            feed.bids[tick] = lots;
        else
            feed.asks[tick] = lots;
    }
}

// Bid walls above bound and ask walls at or below it are dropped, the ones a move to bound has
// crossed.
void PairState::removeWallsBeyond(bool bid, qint64 bound)
{
    walls_.erase(std::remove_if(walls_.begin(), walls_.end(),
                                [&](const Wall& w) { return w.bid == bid && (bid ? w.tick > bound : w.tick <= bound); }),
                 walls_.end());
}

void PairState::moveTo(qint64 target)
{
    // The std::max keeps the clamp range valid when the listed maximum lies below minTicks_.
    target = std::clamp(target, minTicks_, std::max(minTicks_, maxTicks_));
    if (target == price_ || !trading())
        return;
    const qint64 old = price_;
    // Trades printed by the move carry the time of the last step.
    const qint64 now = lastStep_;
    if (target > old) {
        // The price lifts every ask up to the target, walls included.
        while (!asks_.empty() && asks_.begin()->first <= target) {
            printTrade(false, asks_.begin()->first, asks_.begin()->second, now);
            setLevel(false, asks_.begin()->first, 0);
        }
        removeWallsBeyond(false, target);
        price_ = target;
        // Example: old 100, range_ 20, target 105: bids are filled on ticks 101 to 105, with 105
        // forced so the best bid sits on the price; asks only on 121 to 125, the ticks the old
        // range did not cover, the first forced only if the sweep emptied the ask side.
        for (qint64 t = std::max(old + 1, target - range_ + 1); t <= target; ++t)
            fillLevel(true, t, t == target);
        for (qint64 t = std::max(old + range_ + 1, target + 1); t <= target + range_; ++t)
            fillLevel(false, t, t == target + 1 && asks_.empty());
    } else {
        // Every bid above the target is hit.
        while (!bids_.empty() && bids_.begin()->first > target) {
            printTrade(true, bids_.begin()->first, bids_.begin()->second, now);
            setLevel(true, bids_.begin()->first, 0);
        }
        removeWallsBeyond(true, target);
        price_ = target;
        // The downward mirror: asks refill from the old price down to target + 1, and bids only on
        // ticks below the old range, forced at the target if no bid is left.
        for (qint64 t = std::min(old, target + range_); t >= target + 1; --t)
            fillLevel(false, t, t == target + 1);
        for (qint64 t = std::min(old - range_, target); t >= target - range_ + 1; --t)
            fillLevel(true, t, t == target && bids_.empty());
    }
    trimFar();
}

void PairState::trimFar()
{
    // Keep `range_` ticks a side; walls placed from outside stay where they are.
    const qint64 lowBid = price_ - range_ + 1;
    const qint64 highAsk = price_ + range_;
    std::vector<qint64> drop;
    for (auto it = bids_.rbegin(); it != bids_.rend() && it->first < lowBid; ++it) {
        const int w = wallAt(true, it->first);
        if (w < 0 || !walls_[size_t(w)].pinned)
            drop.push_back(it->first);
    }
    for (qint64 t : drop) {
        const int w = wallAt(true, t);
        if (w >= 0)
            walls_.erase(walls_.begin() + w);
        setLevel(true, t, 0);
    }
    drop.clear();
    for (auto it = asks_.rbegin(); it != asks_.rend() && it->first > highAsk; ++it) {
        const int w = wallAt(false, it->first);
        if (w < 0 || !walls_[size_t(w)].pinned)
            drop.push_back(it->first);
    }
    for (qint64 t : drop) {
        const int w = wallAt(false, t);
        if (w >= 0)
            walls_.erase(walls_.begin() + w);
        setLevel(false, t, 0);
    }
}

void PairState::churn(int changes)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < changes; ++i) {
        const bool bid = rng_() % 2 == 0;
        const double u = unit(rng_);
        // Squaring u skews changes toward the price: with range_ 100, u = 0.5 gives d = 25, so
        // half of all changes fall within the nearest quarter of the range.
        const qint64 d = qint64(double(range_) * u * u); // most changes near the price
        const qint64 tick = bid ? price_ - d : price_ + 1 + d;
        if (tick <= 0 || wallAt(bid, tick) >= 0)
            continue;
        // The level at the spread (d = 0) is resized but never emptied; others are emptied one
        // time in five. Wall levels are left alone.
        if (d > 0 && chance(0.2))
            setLevel(bid, tick, 0);
        else
            setLevel(bid, tick, randomLots());
    }
}

void PairState::spawnWall(bool bid, qint64 now)
{
    // Walls stand between 15% and 85% of the range away, at least one tick off the spread level,
    // and their lots are added on top of whatever the level already holds.
    const qint64 d = std::max<qint64>(1, qint64(double(range_) * std::uniform_real_distribution<double>(0.15, 0.85)(rng_)));
    const qint64 tick = bid ? price_ - d : price_ + 1 + d;
    if (tick <= 0 || wallAt(bid, tick) >= 0)
        return;
    Wall w;
    w.bid = bid;
    w.tick = tick;
    w.lots = std::max<qint64>(1, qint64(wallLots_ * std::lognormal_distribution<double>(0.0, 0.5)(rng_)));
    // A lifetime between 0.4 and 1.8 times the wall minutes option.
    w.expiresAt = now + qint64(options_.wallMinutes * 60000.0 * std::uniform_real_distribution<double>(0.4, 1.8)(rng_));
    walls_.push_back(w);
    setLevel(bid, tick, levelAt(bid, tick) + w.lots);
}

void PairState::updateWalls(qint64 now, double dtMs)
{
    for (size_t i = 0; i < walls_.size();) {
        Wall& w = walls_[i];
        if (w.pinned || now < w.expiresAt) {
            ++i;
            continue;
        }
        // The wall's lots come back off its level, leaving the ordinary size beneath it.
        const qint64 rest = levelAt(w.bid, w.tick) - w.lots;
        setLevel(w.bid, w.tick, rest);
        if (chance(0.5)) {
            // Pulled.
            walls_.erase(walls_.begin() + qint64(i));
            continue;
        }
        // Moved a little, and stands a while longer.
        const qint64 shift = 1 + qint64(rng_() % quint64(std::max(1, range_ / 10)));
        qint64 tick = w.tick + (rng_() % 2 == 0 ? shift : -shift);
        // The move is clamped inside the range and off the level at the spread; landing on another
        // wall drops this one. The loop index stays put after each erase.
        tick = w.bid ? std::clamp(tick, price_ - range_ + 1, price_ - 1) : std::clamp(tick, price_ + 2, price_ + range_);
        if (tick <= 0 || wallAt(w.bid, tick) >= 0) {
            walls_.erase(walls_.begin() + qint64(i));
            continue;
        }
        w.tick = tick;
        w.expiresAt = now + qint64(options_.wallMinutes * 60000.0 * std::uniform_real_distribution<double>(0.3, 1.0)(rng_));
        setLevel(w.bid, w.tick, levelAt(w.bid, w.tick) + w.lots);
        ++i;
    }
    // New walls: each side gains one about every third of a wall's life,
    // up to three at a time.
    const double p = dtMs / (options_.wallMinutes * 60000.0 / 3.0);
    for (bool bid : {true, false}) {
        const auto count = std::count_if(walls_.begin(), walls_.end(), [&](const Wall& w) { return w.bid == bid && !w.pinned; });
        if (count < 3 && chance(p))
            spawnWall(bid, now);
    }
}

void PairState::trade(int count)
{
    for (int i = 0; i < count; ++i) {
        // These trades feed only the candle series at the current price; they leave the book and
        // the trade feed untouched but consume trade ids.
        const qint64 lots = std::max<qint64>(1, qint64(levelLots_ * std::uniform_real_distribution<double>(0.02, 0.3)(rng_)));
        const bool buyer = rng_() % 2 == 0;
        ++tradeId_;
        for (auto& s : series_)
            s.second->trade(price_, lots, buyer, tradeId_);
    }
}

void PairState::step(qint64 now)
{
    // Elapsed time is capped at ten steps so a stall cannot produce one huge move.
    const double dt = std::clamp<double>(double(now - lastStep_), 0.0, 10.0 * options_.stepMs);
    lastStep_ = now;
    if (trading() && !paused_) {
        // Volatility is percent per day, scaled by the square root of the elapsed fraction of a
        // day: price 1,000,000 ticks, volatility 5, a thousandth of a day gives 50,000 × 0.0316 ≈
        // 1581 ticks.
        const double sigma = double(price_) * options_.volatility / 100.0 * std::sqrt(dt / kDayMs);
        const double x = std::normal_distribution<double>(0.0, 1.0)(rng_) * sigma;
        // Adding a uniform 0 to 1 before floor rounds at random, so a move smaller than a tick
        // still happens with probability equal to its size.
        moveTo(price_ + qint64(std::floor(x + std::uniform_real_distribution<double>(0.0, 1.0)(rng_))));
        churn(1 + int(rng_() % 4));
        trade(int(rng_() % 4));
        updateWalls(now, dt);
    }
    // Series advance even while the pair is paused or not trading.
    for (auto& s : series_)
        s.second->advance(now, price_);
}

void PairState::catchUp(qint64 now)
{
    const qint64 dt = now - lastStep_;
    // Gaps up to two steps are left to step; longer ones become one move with the whole gap's
    // sigma, up to 50 churn changes, wall ageing and no trades.
    if (dt <= 2LL * options_.stepMs)
        return;
    lastStep_ = now;
    if (trading() && !paused_) {
        const double sigma = double(price_) * options_.volatility / 100.0 * std::sqrt(double(dt) / kDayMs);
        moveTo(price_ + qint64(std::llround(std::normal_distribution<double>(0.0, 1.0)(rng_) * sigma)));
        churn(int(std::min<qint64>(50, dt / options_.stepMs)));
        updateWalls(now, double(dt));
    }
    for (auto& s : series_)
        s.second->advance(now, price_);
}

bool PairState::setWall(bool bid, qint64 tick, qint64 lots, QString* error)
{
    if (!trading()) {
        *error = QStringLiteral("%1 is not trading").arg(info_.symbol);
        return false;
    }
    // A bid may stand at the price itself, an ask only above it.
    if (tick <= 0 || (bid && tick > price_) || (!bid && tick <= price_)) {
        *error = QStringLiteral("%1 wall must be %2 the price %3")
                     .arg(bid ? QStringLiteral("a bid") : QStringLiteral("an ask"),
                          bid ? QStringLiteral("at or below") : QStringLiteral("above"),
                          QString::fromLatin1(priceText(price_)));
        return false;
    }
    const int existing = wallAt(bid, tick);
    if (existing >= 0)
        walls_.erase(walls_.begin() + existing);
    // A placed wall is pinned: it never expires, trimFar keeps it outside the range, and the level
    // is set to exactly these lots; lots 0 removes both the wall and the level.
    if (lots > 0) {
        Wall w;
        w.bid = bid;
        w.tick = tick;
        w.lots = lots;
        w.pinned = true;
        walls_.push_back(w);
    }
    setLevel(bid, tick, lots);
    return true;
}

bool PairState::fill(bool bid, qint64 tick, qint64 lots, qint64 now, QString* error)
{
    if (!trading()) {
        *error = QStringLiteral("%1 is not trading").arg(info_.symbol);
        return false;
    }
    const bool best = bid ? !bids_.empty() && bids_.begin()->first == tick : !asks_.empty() && asks_.begin()->first == tick;
    if (!best) {
        *error = QStringLiteral("only the best %1 trades").arg(bid ? QStringLiteral("bid") : QStringLiteral("ask"));
        return false;
    }
    const qint64 level = levelAt(bid, tick);
    // Only the best level can be hit, and by at most its size.
    if (lots <= 0 || lots > level) {
        *error = QStringLiteral("the level holds %1").arg(QString::fromLatin1(quantityText(level)));
        return false;
    }
    printTrade(bid, tick, lots, now);
    const int w = wallAt(bid, tick);
    if (w >= 0) {
        Wall& wall = walls_[size_t(w)];
        // The lots taken come out of a wall at that level first; the level keeps the remainder.
        wall.lots = std::max<qint64>(0, wall.lots - lots);
        if (wall.lots == 0)
            walls_.erase(walls_.begin() + w);
    }
    setLevel(bid, tick, level - lots);
    return true;
}

void PairState::setTradeFeed(bool on)
{
    tradeFeed_ = on;
    if (!on)
        trades_.clear();
}

void PairState::printTrade(bool bidTaken, qint64 tick, qint64 lots, qint64 now)
{
    // The id is spent even when the trade feed is off or the size is zero.
    ++tradeId_;
    if (!tradeFeed_ || lots <= 0)
        return;
    Trade t;
    t.tick = tick;
    t.lots = lots;
    t.buyerMaker = bidTaken;
    t.id = tradeId_;
    t.time = now;
    trades_.push_back(t);
}

std::vector<PairState::Trade> PairState::takeTrades()
{
    std::vector<Trade> out;
    // Swapping hands over the pending trades and leaves the list empty.
    out.swap(trades_);
    return out;
}

QByteArray PairState::tradeEvent(const Trade& t, qint64 now) const
{
    // The exchange's aggTrade; spot adds "M" (best price match), futures do not.
    QByteArray out;
    out += "{\"e\":\"aggTrade\",\"E\":" + QByteArray::number(now) + ",\"s\":\"" + info_.symbol.toUtf8()
        + "\",\"a\":" + QByteArray::number(t.id) + ",\"p\":\"" + priceText(t.tick) + "\",\"q\":\""
        + quantityText(t.lots) + "\",\"f\":" + QByteArray::number(t.id) + ",\"l\":" + QByteArray::number(t.id)
        + ",\"T\":" + QByteArray::number(t.time) + ",\"m\":" + (t.buyerMaker ? "true" : "false");
    if (kind_ == MarketKind::Spot)
        out += ",\"M\":true";
    out += '}';
    return out;
}

QByteArray PairState::priceText(qint64 ticks) const
{
    // Spot writes eight fraction digits, futures the pair's price precision; the step may demand
    // more.
    return Decimal::format(ticks, info_.tick, kind_ == MarketKind::Spot ? 8 : info_.pricePrecision);
}

QByteArray PairState::quantityText(qint64 lots) const
{
    return Decimal::format(lots, info_.step, kind_ == MarketKind::Spot ? 8 : info_.quantityPrecision);
}

void PairState::appendLevels(QByteArray& out, bool bid, const BidBook* bids, const AskBook* asks, int limit) const
{
    out += '[';
    int n = 0;
    auto put = [&](qint64 tick, qint64 lots) {
        if (n++)
            out += ',';
        out += "[\"";
        out += priceText(tick);
        out += "\",\"";
        out += quantityText(lots);
        out += "\"]";
    };
    if (bid) {
        for (auto it = bids->begin(); it != bids->end() && n < limit; ++it)
            put(it->first, it->second);
    } else {
        for (auto it = asks->begin(); it != asks->end() && n < limit; ++it)
            put(it->first, it->second);
    }
    out += ']';
}

QByteArray PairState::snapshotJson(int limit, qint64 now) const
{
    QByteArray out;
    out.reserve(64 + 60 * 2 * std::min<int>(limit, int(bids_.size() + asks_.size())));
    out += "{\"lastUpdateId\":";
    out += QByteArray::number(updateId_);
    if (kind_ == MarketKind::Futures) {
        out += ",\"E\":";
        out += QByteArray::number(now);
        out += ",\"T\":";
        out += QByteArray::number(now - 2);
    }
    out += ",\"bids\":";
    if (trading())
        appendLevels(out, true, &bids_, nullptr, limit);
    else
        out += "[]";
    out += ",\"asks\":";
    if (trading())
        appendLevels(out, false, nullptr, &asks_, limit);
    else
        out += "[]";
    out += '}';
    return out;
}

PairState::Feed& PairState::openFeed(int intervalMs, qint64 now)
{
    // An open feed is returned unchanged; a new one starts with lastU at the current id, so the
    // first futures event's pu is the id the feed opened at.
    auto it = feeds_.find(intervalMs);
    if (it != feeds_.end())
        return it->second;
    Feed& feed = feeds_[intervalMs];
    feed.intervalMs = intervalMs;
    feed.nextDue = now + intervalMs;
    feed.lastU = updateId_;
    return feed;
}

void PairState::closeFeed(int intervalMs)
{
    feeds_.erase(intervalMs);
}

int PairState::requestGap(int count)
{
    // Each feed gets `count` more batches to swallow; the return value is how many feeds were
    // marked.
    for (auto& entry : feeds_)
        entry.second.gaps += count;
    return int(feeds_.size());
}

QByteArray PairState::takeEvent(Feed& feed, qint64 now, bool* swallowed)
{
    *swallowed = false;
    // With nothing pending, the feed's state is left as it is.
    if (feed.firstId == 0 || !trading())
        return QByteArray();
    const qint64 first = feed.firstId;
    const qint64 previous = feed.lastU;
    QByteArray out;
    // Example: with gapEvery 100, the 100th, 200th and later batches are swallowed.
    if (options_.gapEvery > 0 && (feed.batches + 1) % options_.gapEvery == 0)
        ++feed.gaps;
    // A swallowed batch still moves lastU on, so the next event's pu on futures, or its U no
    // longer following the last u on spot, shows the missed changes.
    if (feed.gaps > 0) {
        --feed.gaps;
        *swallowed = true;
    } else {
        out.reserve(128 + 40 * int(feed.bids.size() + feed.asks.size()));
        out += "{\"e\":\"depthUpdate\",\"E\":";
        out += QByteArray::number(now);
        if (kind_ == MarketKind::Futures) {
            out += ",\"T\":";
            out += QByteArray::number(now - 2);
        }
        out += ",\"s\":\"";
        out += info_.symbol.toUtf8();
        out += "\",\"U\":";
        out += QByteArray::number(first);
        out += ",\"u\":";
        out += QByteArray::number(updateId_);
        if (kind_ == MarketKind::Futures) {
            out += ",\"pu\":";
            out += QByteArray::number(previous);
        }
        out += ",\"b\":";
        appendLevels(out, true, &feed.bids, nullptr, INT_MAX);
        out += ",\"a\":";
        appendLevels(out, false, nullptr, &feed.asks, INT_MAX);
        out += '}';
    }
    ++feed.batches;
    feed.lastU = updateId_;
    feed.firstId = 0;
    feed.bids.clear();
    feed.asks.clear();
    return out;
}

CandleSeries& PairState::series(const QString& interval, qint64 now)
{
    auto it = series_.find(interval);
    if (it != series_.end())
        return *it->second;
    CandleSeries::Params p;
    // Each interval gets its own seed derived from the pair's.
    p.seed = fnv1a(interval.toLatin1(), seed_);
    p.tickValue = info_.tick.value();
    p.lotValue = info_.step.value();
    p.lotsPerMs = levelLots_ * 0.0024;
    p.dailyVol = options_.volatility / 100.0;
    p.basePrice = basePrice_;
    // Candles may go as low as a quarter of the book's floor, but never below one tick.
    p.minPrice = std::max<qint64>(1, minTicks_ / 4);
    auto created = std::make_unique<CandleSeries>(interval, p, now, price_);
    CandleSeries& ref = *created;
    series_.emplace(interval, std::move(created));
    return ref;
}

QByteArray PairState::klineRow(const CandleSeries& series, const Candle& c) const
{
    // Quote volumes are written with eight decimals on spot and five on futures.
    const int qd = kind_ == MarketKind::Spot ? 8 : 5;
    QByteArray out;
    out += '[';
    out += QByteArray::number(c.openTime);
    out += ",\"" + priceText(c.open) + "\",\"" + priceText(c.high) + "\",\"" + priceText(c.low) + "\",\""
        + priceText(c.close) + "\",\"" + quantityText(c.volume) + "\",";
    out += QByteArray::number(series.closeTimeOf(c));
    out += ",\"" + QByteArray::number(c.quoteVolume, 'f', qd) + "\",";
    out += QByteArray::number(c.trades);
    // The row holds twelve fields, ending with a constant "0".
    out += ",\"" + quantityText(c.takerVolume) + "\",\"" + QByteArray::number(c.takerQuote, 'f', qd) + "\",\"0\"]";
    return out;
}

QByteArray PairState::klineEvent(const CandleSeries& series, const Candle& c, bool closed, qint64 now) const
{
    const int qd = kind_ == MarketKind::Spot ? 8 : 5;
    const QByteArray symbol = info_.symbol.toUtf8();
    QByteArray out;
    out += "{\"e\":\"kline\",\"E\":" + QByteArray::number(now) + ",\"s\":\"" + symbol + "\",\"k\":{\"t\":"
        + QByteArray::number(c.openTime) + ",\"T\":" + QByteArray::number(series.closeTimeOf(c)) + ",\"s\":\"" + symbol
        + "\",\"i\":\"" + series.interval().toLatin1() + "\",\"f\":" + QByteArray::number(c.firstTrade)
        + ",\"L\":" + QByteArray::number(c.lastTrade) + ",\"o\":\"" + priceText(c.open) + "\",\"c\":\""
        + priceText(c.close) + "\",\"h\":\"" + priceText(c.high) + "\",\"l\":\"" + priceText(c.low) + "\",\"v\":\""
        + quantityText(c.volume) + "\",\"n\":" + QByteArray::number(c.trades) + ",\"x\":"
        + (closed ? "true" : "false") + ",\"q\":\"" + QByteArray::number(c.quoteVolume, 'f', qd) + "\",\"V\":\""
        + quantityText(c.takerVolume) + "\",\"Q\":\"" + QByteArray::number(c.takerQuote, 'f', qd)
        + "\",\"B\":\"0\"}}";
    return out;
}
