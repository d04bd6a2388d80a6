#pragma once

#include <QString>
#include <QVector>

#include <deque>
#include <optional>
#include <random>

// One kline, prices in ticks and volumes in lots of the pair.
struct Candle
{
    qint64 openTime = 0;
    qint64 open = 0;
    qint64 high = 0;
    qint64 low = 0;
    qint64 close = 0;
    qint64 volume = 0;       // lots
    qint64 takerVolume = 0;  // lots
    double quoteVolume = 0;  // quote currency
    double takerQuote = 0;
    qint64 trades = 0;
    qint64 firstTrade = -1;  // -1: no trade yet
    qint64 lastTrade = -1;
};

// The candles of one pair at one interval: a forming candle that follows the
// pair's live price, and a closed history behind it that is made up on demand
// (at least 1000 candles at once, more as older pages are asked for) so it
// reads like a market that has been trading for years.
class CandleSeries
{
public:
    struct Params
    {
        quint64 seed = 0;
        double tickValue = 1;     // price of one tick
        double lotValue = 1;      // quantity of one lot
        double lotsPerMs = 0.01;  // typical traded volume
        double dailyVol = 0.04;   // volatility of the log price per day
        qint64 basePrice = 1000;  // ticks; history drifts back towards it
        qint64 minPrice = 1;      // ticks
    };

    CandleSeries(const QString& interval, const Params& params, qint64 now, qint64 price);

    const QString& interval() const { return interval_; }
    const Candle& forming() const { return forming_; }
    qint64 closeTimeOf(const Candle& candle) const;

    // Brings the series to `now` with `price` as the latest price: candles
    // whose interval ended are closed, and when more than one ended (a pair
    // nobody watched) the missing ones are drawn as a path to `price`.
    // Returns the number of candles closed.
    int advance(qint64 now, qint64 price);
    // The last closed candle (valid after advance() returned > 0).
    const Candle& lastClosed() const { return history_.back(); }
    // Adds one trade to the forming candle.
    void trade(qint64 price, qint64 lots, bool buyerTaker, qint64 tradeId);

    // The klines REST selection, oldest first: from `start` when given,
    // otherwise the `limit` candles whose open time is at most `end` (or the
    // latest ones); never more than `limit`.
    QVector<Candle> select(std::optional<qint64> start, std::optional<qint64> end, int limit);

    int historySize() const { return int(history_.size()); }
    static const int kInitialHistory = 1000;
    static const int kMaxHistory = 50000;

private:
    void extendBack(int count);
    Candle makeCandle(qint64 openTime, double logOpen, double logClose, std::mt19937_64& rng) const;
    qint64 toTicks(double logPrice) const;

    QString interval_;
    Params p_;
    double candleVol_; // volatility of one candle
    std::mt19937_64 rng_;
    std::deque<Candle> history_; // closed candles, oldest first
    Candle forming_;
};
