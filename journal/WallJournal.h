#pragma once

#include "BookObserver.h"
#include "Clock.h"
#include "TradeStream.h"
#include "WallRecord.h"

#include <QHash>
#include <QPair>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class DepthStreamHub;
class ExchangeTime;
class MarketBook;
class TradeStream;
class QTimer;
class TickerVolume;
class WallStore;

// Every wall of the live books, from when it is first seen until it ends,
// and how it ended. The scanners show it their books after each tick, where
// it finds new walls; from then on it watches each wall's level on every
// depth event of its book, and follows the pair's trades (its aggTrade
// stream, through the market's stream hub) while a wall stands near the
// price. What traded at a wall's price is its filled part; when its level
// empties, the share filled says whether it was eaten or pulled
// (WallEndRule). What changed is written to the database once a second, in
// one transaction.
//
// A wall whose book is interrupted (a lost connection, a gap) is held, not
// ended: if its level holds at least half its largest again within kRejoinMs
// of the book being live again, it goes on in its row with its first
// sighting; otherwise it ends as unknown at its last sighting.
//
// When the database cannot be opened or written for a reason that passes
// (another program holds it, the disk is full, an I/O error), the journal
// pauses, says why, and tries again every kRetryMs: walls seen meanwhile
// wait in memory, nothing is lost. A lasting failure (a newer schema, a
// broken table) stops it. Either way the books and the table go on.
//
// Old walls are removed by the wall clock, so only while that clock agrees
// with the exchange's (ExchangeTime): a clock set a year ahead would
// otherwise empty the journal. Until they agree the removal waits.
class WallJournal : public QObject, public BookObserver
{
    Q_OBJECT

public:
    // A wall out of the book's window (the price went away from it) is kept
    // standing this long unseen, then ends as unknown.
    static constexpr qint64 kOutOfSightMs = 10 * 60 * 1000;
    // A standing wall that does not change is rewritten this often, so that
    // its last sighting in the database stays near the truth.
    static constexpr qint64 kRefreshMs = 10 * 1000;
    static constexpr int kFlushMs = 1000;
    static constexpr qint64 kRetentionMs = 30LL * 24 * 60 * 60 * 1000;
    static constexpr int kPurgeMs = 24 * 60 * 60 * 1000;
    // How soon a paused journal tries its database again.
    static constexpr int kRetryMs = 30 * 1000;
    // A pair's trades are followed while one of its walls is this near the
    // price (percent), and let go once none is within kTradeFarPercent: far
    // enough ahead that the stream flows before the price can arrive, and
    // apart, so that a price swinging at the edge does not subscribe and
    // unsubscribe on every scan.
    static constexpr double kTradeNearPercent = 1.0;
    static constexpr double kTradeFarPercent = 2.0;
    // A wall whose level emptied waits this long for trades still on their
    // way (the trade and depth streams are not in step, and on futures not
    // even on one connection) before it is judged pulled.
    static constexpr qint64 kSettleMs = 2000;
    // After an interruption, how long a held wall may take to show itself
    // again once its book is live; and how long it is held while its book
    // is not.
    static constexpr qint64 kRejoinMs = 30 * 1000;
    static constexpr qint64 kHoldMs = 5 * 60 * 1000;
    // A wall that leaves its level and stands again within this many ticks
    // (before its verdict) has moved rather than ended.
    static constexpr int kMoveTicks = 3;

    // Takes the store. Nothing is recorded until start().
    explicit WallJournal(std::unique_ptr<WallStore> store, QObject* parent = nullptr);
    ~WallJournal() override;

    // Times come from the clock's wall time.
    void setClock(const Clock* clock) { clock_ = clock ? clock : &Clock::system(); }
    // The exchange's time, which the wall clock must agree with before old
    // walls are removed; without it they are never removed.
    void setExchangeTime(const ExchangeTime* time) { exchangeTime_ = time; }
    // The dollar value from which a level of the market counts as a wall.
    void setMinimum(std::function<double(Market)> minimum) { minimum_ = std::move(minimum); }
    // Where the 24-hour volumes come from, for the time to eat; may be null.
    void setVolumes(const TickerVolume* volumes) { volumes_ = volumes; }
    // The stream hubs through which the pairs' trades are followed. Without
    // one, a market's walls that lose quantity near the price end as unknown.
    void setHubs(DepthStreamHub* spot, DepthStreamHub* futures);
    // Test knob: a shorter wait for a held wall after its book is back.
    void setRejoinMs(qint64 ms) { rejoinMs_ = ms; }

    // Opens the database (purging what is too old) and starts the timers.
    // False when it stopped for good; a journal that could not open its
    // database for a passing reason is paused (and tries again) instead.
    bool start();
    // Recording (also while writes are paused).
    bool isRunning() const { return running_; }
    // Why it stopped, or empty.
    QString failure() const { return failure_; }
    // Why it is paused (its database cannot be used now), or empty.
    QString pause() const { return pause_; }
    // Why old walls are being kept past their time, or empty.
    QString purgeWait() const { return purgeWait_; }
    WallStore* store() const { return store_.get(); }

    // The walls standing now in a pair's book (held ones too; not those
    // whose level emptied and whose verdict waits).
    std::vector<WallRecord> standing(Market market, const QString& pair) const;
    int standingCount() const;
    // Whether the pair's trades are followed, and whether they flow now.
    bool followsTrades(Market market, const QString& pair) const;
    bool tradesFlow(Market market, const QString& pair) const;
    // Trade streams followed now, over both markets.
    int tradeStreamCount() const;

    // Ends every standing wall as unknown and writes everything: the
    // program stops watching.
    void finish();

    // BookObserver.
    void booksScanned(Market market, const QVector<MarketBook*>& books) override;
    void bookClosed(Market market, const QString& pair) override;
    void depthApplied(const MarketBook& book, const DepthEvent& event) override;

public slots:
    // Writes the changes since the last flush in one transaction; a paused
    // journal first tries to open its database again.
    bool flush();
    // Removes the walls that ended more than 30 days ago, when the clock
    // can be trusted; otherwise the removal waits (and 0 is returned).
    int purge();

signals:
    // A wall ended (written at the next flush).
    void wallEnded(const WallRecord& wall);
    // Changes reached the database.
    void flushed();
    // Walls of this pair reached the database (after flushed()).
    void wallsWritten(Market market, const QString& pair);
    // Writing failed; the journal has stopped.
    void stopped(const QString& reason);
    // pause() or purgeWait() changed.
    void stateChanged();

private:
    struct PairTrack
    {
        int interruptions = -1;
        bool live = false;
        std::vector<WallRecord> walls;
        QPointer<TradeStream> trades; // while followed
    };

    // The pair's name is shared with the book, not copied: the key is made
    // for every book at every scan.
    using TrackKey = QPair<int, QString>;

    void look(Market market, MarketBook* book, qint64 nowMs);
    // A wall's level seen holding `quantity` with the book's best prices.
    void observe(const PairTrack& track, WallRecord& wall, double quantity, double bestBid, double bestAsk,
                 qint64 nowMs);
    void tradeArrived(Market market, const QString& pair, double price, double quantity, bool buyerMaker);
    // Subscribes or lets go of the pair's trades as its walls stand now.
    void followTrades(Market market, const QString& pair, PairTrack& track, double bestBid);
    void stopTrades(PairTrack& track);
    // Ends a wall whose level emptied with the verdict of its trades.
    void judge(WallRecord& wall);
    void endAll(PairTrack& track, WallEndRule::End end, qint64 nowMs);
    void end(WallRecord& wall, WallEndRule::End end, qint64 nowMs);
    void stop(const QString& reason);
    void setPause(const QString& reason);
    bool openStore();
    // Whether the wall clock may be trusted to age walls; says why not once.
    bool clockAgrees();
    static TrackKey key(Market market, const QString& pair);

    std::unique_ptr<WallStore> store_;
    const Clock* clock_ = &Clock::system();
    const ExchangeTime* exchangeTime_ = nullptr;
    std::function<double(Market)> minimum_;
    const TickerVolume* volumes_ = nullptr;
    DepthStreamHub* hubs_[2] = {nullptr, nullptr};
    qint64 rejoinMs_ = kRejoinMs;
    QHash<TrackKey, PairTrack> tracks_;
    std::vector<WallRecord> ended_; // ended since the last flush
    QTimer* flushTimer_;
    QTimer* purgeTimer_;
    bool running_ = false;
    bool opened_ = false;  // the database is open; while not, a running journal is paused
    bool purgeDue_ = false;
    QString failure_;
    QString pause_;
    QString purgeWait_;
};
