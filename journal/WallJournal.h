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

class MarketBook;
class QTimer;
class TickerVolume;
class WallStore;

// Every wall of the live books, from when it is first seen until it ends,
// and how it ended. The scanners show it their books after each tick; the
// journal compares each pair's walls with the look before, and writes what
// changed to its database once a second, in one transaction. If writing
// fails it stops (and says why) and the books and the table go on as before.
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

    // Takes the store. Nothing is recorded until start().
    explicit WallJournal(std::unique_ptr<WallStore> store, QObject* parent = nullptr);
    ~WallJournal() override;

    // Times come from the clock's wall time.
    void setClock(const Clock* clock) { clock_ = clock ? clock : &Clock::system(); }
    // The dollar value from which a level of the market counts as a wall.
    void setMinimum(std::function<double(Market)> minimum) { minimum_ = std::move(minimum); }
    // Where the 24-hour volumes come from, for the time to eat; may be null.
    void setVolumes(const TickerVolume* volumes) { volumes_ = volumes; }

    // Opens the database (purging what is too old) and starts the timers.
    bool start();
    bool isRunning() const { return running_; }
    // Why it stopped, or empty.
    QString failure() const { return failure_; }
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

    // The median dollar value of a side's levels (0 for none).
    static double median(std::vector<double> values);

public slots:
    // Writes the changes since the last flush in one transaction.
    bool flush();
    // Removes the walls that ended more than 30 days ago.
    int purge();

signals:
    // A wall ended (written at the next flush).
    void wallEnded(const WallRecord& wall);
    // Changes reached the database.
    void flushed();
    // Writing failed; the journal has stopped.
    void stopped(const QString& reason);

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
    static TrackKey key(Market market, const QString& pair);

    std::unique_ptr<WallStore> store_;
    const Clock* clock_ = &Clock::system();
    std::function<double(Market)> minimum_;
    const TickerVolume* volumes_ = nullptr;
    QHash<TrackKey, PairTrack> tracks_;
    std::vector<WallRecord> ended_; // ended since the last flush
    QTimer* flushTimer_;
    QTimer* purgeTimer_;
    bool running_ = false;
    QString failure_;
};
