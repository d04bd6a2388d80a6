/*
 * Keeps a simulated candle series for one interval as a deque of closed candles plus one forming
 * candle. The constructor seeds the forming candle from the current price and generates history
 * backwards. extendBack adds older candles on demand, each closing exactly at the open of the
 * candle after it. advance closes the intervals that have ended and fills any gap with a path from
 * the last close to the present price; trade folds single trades into the forming candle; select
 * returns a page by start, end and limit, growing the history first when it must. All randomness
 * comes from rng_, seeded from params, so the order of calls shapes the output.
 */
#include "CandleSeries.h"

#include "Interval.h"

#include <algorithm>
#include <cmath>

namespace {

const double kDayMs = 86400000.0;

} // namespace

CandleSeries::CandleSeries(const QString& interval, const Params& params, qint64 now, qint64 price)
    : interval_(interval)
    , p_(params)
    , rng_(params.seed)
{
    // Daily volatility scaled by the square root of the interval's share of a day, capped at 0.25:
    // dailyVol 0.04 on a one-hour interval gives 0.04 * sqrt(1/24), about 0.0082.
    candleVol_ = std::min(0.25, p_.dailyVol * std::sqrt(double(Interval::nominalMs(interval)) / kDayMs));
    // The forming candle has been trading since its open: give it the path
    // and volume of the part of the interval already gone.
    const qint64 open = Interval::openOf(interval_, now);
    // Fraction of the interval already gone, clamped to 0..1; 15 minutes into an hour gives 0.25,
    // which quarters the volumes and halves the open's spread around the close (sqrt 0.25).
    const double share = std::clamp(double(now - open) / double(Interval::nominalMs(interval_)), 0.0, 1.0);
    const qint64 last = std::max(price, p_.minPrice);
    const double logClose = std::log(double(last));
    std::normal_distribution<double> normal(0.0, 1.0);
    forming_ = makeCandle(open, logClose + candleVol_ * std::sqrt(share) * normal(rng_), logClose, rng_);
    // makeCandle rounds through toTicks, so the close is forced back to the exact price and the
    // high and low are widened to include it.
    forming_.close = last;
    forming_.high = std::max(forming_.high, last);
    forming_.low = std::min(forming_.low, last);
    forming_.volume = qint64(double(forming_.volume) * share);
    forming_.takerVolume = qint64(double(forming_.takerVolume) * share);
    forming_.quoteVolume *= share;
    forming_.takerQuote *= share;
    forming_.trades = qint64(double(forming_.trades) * share);
    extendBack(kInitialHistory);
}

qint64 CandleSeries::closeTimeOf(const Candle& candle) const
{
    return Interval::nextOpen(interval_, candle.openTime) - 1;
}

qint64 CandleSeries::toTicks(double logPrice) const
{
    const double ticks = std::exp(logPrice);
    // The negated test also catches infinity and NaN from exp, capping them at 9e15 ticks.
    if (!(ticks < 9.0e15))
        return qint64(9.0e15);
    return std::max(p_.minPrice, qint64(std::llround(ticks)));
}

Candle CandleSeries::makeCandle(qint64 openTime, double logOpen, double logClose, std::mt19937_64& rng) const
{
    std::normal_distribution<double> normal(0.0, 1.0);
    std::lognormal_distribution<double> activity(0.0, 0.6);
    Candle c;
    c.openTime = openTime;
    c.open = toTicks(logOpen);
    c.close = toTicks(logClose);
    const double wick = candleVol_ * 0.5;
    // High and low never fall inside the body; each wick adds a half-normal draw scaled by half
    // the candle volatility.
    c.high = std::max(std::max(c.open, c.close), toTicks(std::max(logOpen, logClose) + std::abs(normal(rng)) * wick));
    c.low = std::min(std::min(c.open, c.close), toTicks(std::min(logOpen, logClose) - std::abs(normal(rng)) * wick));
    const double ms = double(Interval::nextOpen(interval_, openTime) - openTime);
    c.volume = std::max<qint64>(1, qint64(p_.lotsPerMs * ms * activity(rng)));
    c.takerVolume = qint64(double(c.volume) * std::uniform_real_distribution<double>(0.3, 0.7)(rng));
    const double mid = double(c.high + c.low) / 2.0 * p_.tickValue;
    c.quoteVolume = double(c.volume) * p_.lotValue * mid;
    c.takerQuote = double(c.takerVolume) * p_.lotValue * mid;
    // Roughly one trade per 2000 ms worth of lots, never fewer than one: lotsPerMs 0.5 gives a
    // divisor of 1000, so volume 36000 makes 36 trades.
    c.trades = std::max<qint64>(1, c.volume / std::max<qint64>(1, qint64(p_.lotsPerMs * 2000)));
    return c;
}

void CandleSeries::extendBack(int count)
{
    std::normal_distribution<double> normal(0.0, 1.0);
    const double logBase = std::log(double(p_.basePrice));
    // The walk starts from the oldest known open; with no history the forming candle is the
    // anchor.
    double logClose = std::log(double(history_.empty() ? forming_.open : history_.front().open));
    qint64 open = history_.empty() ? forming_.openTime : history_.front().openTime;
    // Stops at kMaxHistory, or when previousOpen goes below zero.
    for (int i = 0; i < count && int(history_.size()) < kMaxHistory; ++i) {
        open = Interval::previousOpen(interval_, open);
        if (open < 0)
            break;
        // Walking back in time, the price wanders but is pulled towards the
        // pair's usual level, so years of history stay plausible.
        const double logOpen = logClose + candleVol_ * normal(rng_) + 0.03 * (logBase - logClose);
        Candle c = makeCandle(open, logOpen, logClose, rng_);
        // The close is set to the exact tick of the following open, so rounding leaves no gap
        // between neighbours.
        c.close = history_.empty() ? forming_.open : history_.front().open; // exact continuity
        c.high = std::max(c.high, c.close);
        c.low = std::min(c.low, c.close);
        history_.push_front(c);
        logClose = std::log(double(c.open));
    }
}

int CandleSeries::advance(qint64 now, qint64 price)
{
    price = std::max(price, p_.minPrice);
    const qint64 currentOpen = Interval::openOf(interval_, now);
    int closed = 0;
    if (currentOpen > forming_.openTime) {
        // Count the intervals that ended; the ones between the forming candle
        // and now get a path from the last close to the present price.
        std::vector<qint64> opens;
        // Collects the opens strictly between the old forming candle and now, bounded at 100000 so
        // a long pause cannot make the loop unbounded.
        for (qint64 t = Interval::nextOpen(interval_, forming_.openTime); t < currentOpen && opens.size() < 100000;
             t = Interval::nextOpen(interval_, t))
            opens.push_back(t);
        history_.push_back(forming_);
        ++closed;
        const double from = std::log(double(forming_.close));
        const double to = std::log(double(price));
        const size_t m = opens.size() + 1;
        std::normal_distribution<double> normal(0.0, 1.0);
        // A random walk turned into a bridge: subtracting f * walk[m] makes pathAt(0) equal from
        // and pathAt(m) equal to exactly, so the gap candles join the old close to the present
        // price.
        std::vector<double> walk(m + 1, 0.0);
        for (size_t j = 1; j <= m; ++j)
            walk[j] = walk[j - 1] + candleVol_ * normal(rng_);
        auto pathAt = [&](size_t j) {
            const double f = double(j) / double(m);
            return from + f * (to - from) + walk[j] - f * walk[m];
        };
        for (size_t j = 0; j < opens.size(); ++j) {
            Candle c = makeCandle(opens[j], pathAt(j), pathAt(j + 1), rng_);
            history_.push_back(c);
            ++closed;
        }
        // With no gap candles this is the old forming close; the new forming candle starts flat
        // there, with zero volumes.
        const qint64 lastClose = history_.back().close;
        forming_ = Candle();
        forming_.openTime = currentOpen;
        forming_.open = forming_.high = forming_.low = lastClose;
        forming_.close = lastClose;
        while (int(history_.size()) > kMaxHistory)
            history_.pop_front();
    }
    // Runs whether or not a new candle began, so the forming close always equals the latest price.
    forming_.close = price;
    forming_.high = std::max(forming_.high, price);
    forming_.low = std::min(forming_.low, price);
    return closed;
}

void CandleSeries::trade(qint64 price, qint64 lots, bool buyerTaker, qint64 tradeId)
{
    forming_.close = price;
    forming_.high = std::max(forming_.high, price);
    forming_.low = std::min(forming_.low, price);
    forming_.volume += lots;
    const double quote = double(lots) * p_.lotValue * double(price) * p_.tickValue;
    forming_.quoteVolume += quote;
    if (buyerTaker) {
        forming_.takerVolume += lots;
        forming_.takerQuote += quote;
    }
    ++forming_.trades;
    // Set only while still negative, so it keeps the first trade id of the candle.
    if (forming_.firstTrade < 0)
        forming_.firstTrade = tradeId;
    forming_.lastTrade = tradeId;
}

QVector<Candle> CandleSeries::select(std::optional<qint64> start, std::optional<qint64> end, int limit)
{
    auto byOpen = [](const Candle& c, qint64 t) { return c.openTime < t; };
    // Make sure the history reaches back far enough for the page asked for.
    for (;;) {
        // History grows only below the cap: with a start until the oldest candle reaches it, with
        // only an end until limit candles lie at or before it, and with neither not at all.
        if (history_.empty() || int(history_.size()) >= kMaxHistory)
            break;
        if (start) {
            if (history_.front().openTime <= *start)
                break;
        } else if (end) {
            const auto it = std::lower_bound(history_.begin(), history_.end(), *end + 1, byOpen);
            if (int(it - history_.begin()) >= limit)
                break;
        } else {
            break;
        }
        const size_t before = history_.size();
        // Grows in chunks of at least 5000 candles, never past kMaxHistory.
        extendBack(std::min(std::max(limit, 5000), kMaxHistory - int(history_.size())));
        if (history_.size() == before)
            break; // reached the epoch
    }

    QVector<Candle> all;
    auto consider = [&](const Candle& c) {
        if (start && c.openTime < *start)
            return;
        if (end && c.openTime > *end)
            return;
        all.append(c);
    };
    // With a start the page begins at the first candle at or after it; with only an end it takes
    // up to limit candles ending at it; otherwise the last limit candles.
    std::deque<Candle>::const_iterator from = history_.begin();
    if (start)
        from = std::lower_bound(history_.begin(), history_.end(), *start, byOpen);
    else if (end) {
        const auto past = std::lower_bound(history_.begin(), history_.end(), *end + 1, byOpen);
        from = past - std::min<qint64>(past - history_.begin(), limit);
    } else {
        from = history_.end() - std::min<qint64>(qint64(history_.size()), limit);
    }
    for (auto it = from; it != history_.end() && (!start || all.size() < limit); ++it)
        consider(*it);
    consider(forming_);
    // The forming candle can make one too many: a start keeps the earliest limit, otherwise the
    // latest. With limit 2 and no bounds, two history candles plus the forming one become the last
    // history candle and the forming one.
    if (all.size() > limit) {
        if (start)
            all.resize(limit);
        else
            all.remove(0, all.size() - limit);
    }
    return all;
}
