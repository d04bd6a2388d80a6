#pragma once

#include "BookObserver.h"
#include "Clock.h"
#include "WallRecord.h"

#include <QHash>
#include <QPair>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class ExchangeTime;
class MarketBook;
class QTimer;
class TickerVolume;
class WallStore;

// Every wall of the live books, from when it is first seen until it ends,
// and how it ended. The scanners show it their books after each tick; the
// journal compares each pair's walls with the look before, and writes what
// changed to its database once a second, in one transaction.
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

    // The walls standing now in a pair's book.
    std::vector<WallRecord> standing(Market market, const QString& pair) const;
    int standingCount() const;

    // Ends every standing wall as unknown and writes everything: the
    // program stops watching.
    void finish();

    // BookObserver.
    void booksScanned(Market market, const QVector<MarketBook*>& books) override;
    void bookClosed(Market market, const QString& pair) override;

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
    // Writing failed; the journal has stopped.
    void stopped(const QString& reason);
    // pause() or purgeWait() changed.
    void stateChanged();

private:
    struct PairTrack
    {
        int interruptions = -1;
        double bestBid = 0;
        double bestAsk = 0;
        std::vector<WallRecord> walls;
    };

    // The pair's name is shared with the book, not copied: the key is made
    // for every book at every scan.
    using TrackKey = QPair<int, QString>;

    void look(Market market, const MarketBook* book, qint64 nowMs);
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
