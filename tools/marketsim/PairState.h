#pragma once

#include "CandleSeries.h"
#include "MarketKind.h"
#include "SymbolTable.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

struct SimOptions;

// The true market of one pair: its price, its order book near the price with
// the walls (large resting orders) in it, the book's update ids, the diff
// batches owed to each depth stream cadence, and its candles.
//
// Prices are whole ticks and quantities whole lots. Bids sit at or below the
// price, asks above it; every change of a level takes the next update id and
// is recorded in every open batch, so a batch's ids and the snapshot's
// lastUpdateId always line up the way the exchange's procedure expects.
class PairState
{
public:
    using BidBook = std::map<qint64, qint64, std::greater<qint64>>; // best first
    using AskBook = std::map<qint64, qint64>;                       // best first

    // Changes owed to the subscribers of one depth cadence.
    struct Feed
    {
        int intervalMs = 1000;
        qint64 nextDue = 0;
        BidBook bids;
        AskBook asks;
        qint64 firstId = 0; // first update id of the batch; 0: nothing pending
        qint64 lastU = 0;   // u of the previous batch (the futures "pu")
        int gaps = 0;       // batches still to swallow
        qint64 batches = 0; // batches closed so far
    };

    struct Wall
    {
        bool bid = true;
        qint64 tick = 0;
        qint64 lots = 0;
        qint64 expiresAt = 0;
        bool pinned = false; // placed from outside: stands until removed or eaten
    };

    // A trade that took liquidity from the book: one per level the price
    // passes, and the partial fills asked for from outside.
    struct Trade
    {
        qint64 tick = 0;
        qint64 lots = 0;
        bool buyerMaker = false; // a seller took a bid
        qint64 id = 0;
        qint64 time = 0;
    };

    PairState(const SymbolInfo& info, MarketKind kind, const SimOptions& options, qint64 now);

    const SymbolInfo& info() const { return info_; }
    MarketKind kind() const { return kind_; }
    bool trading() const { return info_.trading(); }
    qint64 price() const { return price_; }
    qint64 lastUpdateId() const { return updateId_; }
    const BidBook& bids() const { return bids_; }
    const AskBook& asks() const { return asks_; }
    const std::vector<Wall>& walls() const { return walls_; }
    bool paused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }

    // One step of a watched pair: the price walks, levels come and go,
    // trades print, walls appear, move, get pulled or eaten.
    void step(qint64 now);
    // A pair nobody watched since its last step jumps to where its price
    // would have wandered meanwhile.
    void catchUp(qint64 now);
    // Moves the price; levels it crosses are eaten, the book follows.
    void moveTo(qint64 price);
    // The pair's usual level, which made-up history drifts back towards:
    // a pair started at another price has its history around that one,
    // not a climb from the usual level. Candle series already made keep
    // theirs.
    void setUsualPrice(qint64 price) { basePrice_ = std::max<qint64>(1, price); }
    // Places a wall of exactly `lots` at `tick` (0 removes the level there).
    bool setWall(bool bid, qint64 tick, qint64 lots, QString* error);
    // Trades `lots` of the level at `tick`, which must be the best of its
    // side (only the best bid or ask trades): the level shrinks by that
    // much, a wall there with it, and the trade prints.
    bool fill(bool bid, qint64 tick, qint64 lots, qint64 now, QString* error);

    // Trades are kept for the aggTrade streams only while one is open.
    void setTradeFeed(bool on);
    std::vector<Trade> takeTrades();
    QByteArray tradeEvent(const Trade& trade, qint64 now) const;
    // The exchange halts or resumes the pair: a pair that stops trading
    // empties its book and sends nothing more (changes not yet sent are
    // lost); one that starts builds a new book.
    void setStatus(const QString& status, qint64 now);
    // A finer price step that divides the present one: every price keeps its
    // value in more ticks; the candles start afresh at the new step.
    bool setTickSize(const Decimal::Step& tick, QString* error);

    QByteArray priceText(qint64 ticks) const;
    QByteArray quantityText(qint64 lots) const;
    // The REST depth snapshot with at most `limit` levels a side.
    QByteArray snapshotJson(int limit, qint64 now) const;

    Feed& openFeed(int intervalMs, qint64 now);
    void closeFeed(int intervalMs);
    std::map<int, Feed>& feeds() { return feeds_; }
    // Closes the feed's batch: the "depthUpdate" event to send, or an empty
    // array when nothing changed or the batch is swallowed for a gap.
    QByteArray takeEvent(Feed& feed, qint64 now, bool* swallowed);
    // The next `count` batches of every open feed are swallowed.
    int requestGap(int count);

    CandleSeries& series(const QString& interval, qint64 now);
    bool hasSeries(const QString& interval) const { return series_.count(interval) > 0; }
    QByteArray klineRow(const CandleSeries& series, const Candle& candle) const;
    QByteArray klineEvent(const CandleSeries& series, const Candle& candle, bool closed, qint64 now) const;

private:
    void setLevel(bool bid, qint64 tick, qint64 lots);
    qint64 levelAt(bool bid, qint64 tick) const;
    int wallAt(bool bid, qint64 tick) const; // index or -1
    qint64 randomLots();
    bool chance(double p);
    void fillLevel(bool bid, qint64 tick, bool always);
    void trimFar();
    void churn(int changes);
    void updateWalls(qint64 now, double dtMs);
    void spawnWall(bool bid, qint64 now);
    void removeWallsBeyond(bool bid, qint64 bound);
    void trade(int count);
    // A trade that took `lots` at `tick` from the book.
    void printTrade(bool bidTaken, qint64 tick, qint64 lots, qint64 now);
    void fillBook(qint64 now);
    void appendLevels(QByteArray& out, bool bid, const BidBook* bids, const AskBook* asks, int limit) const;

    SymbolInfo info_;
    MarketKind kind_;
    const SimOptions& options_;
    std::mt19937_64 rng_;
    quint64 seed_;

    qint64 price_ = 0;
    qint64 basePrice_ = 0;
    qint64 minTicks_ = 2;
    qint64 maxTicks_ = 0;
    int range_ = 100;        // ticks of book on each side
    double density_ = 1.0;  // share of ticks that hold a level
    double levelLots_ = 1;  // typical level
    double wallLots_ = 10;  // typical wall
    qint64 updateId_ = 0;
    qint64 tradeId_ = 0;
    qint64 lastStep_ = 0;
    bool paused_ = false;

    BidBook bids_;
    AskBook asks_;
    std::vector<Wall> walls_;
    std::map<int, Feed> feeds_;
    bool tradeFeed_ = false;
    std::vector<Trade> trades_;
    std::map<QString, std::unique_ptr<CandleSeries>> series_;
};
