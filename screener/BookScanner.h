#pragma once

#include "Clock.h"
#include "Market.h"
#include "MarketFeed.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <vector>

struct BotFilter;
class BookObserver;
class Data;
struct Filter;
class MarketBook;
class QTimer;
struct Symbol;

// What the spot and futures density scanners share. On every tick the
// scanner gives each watched pair that trades a live book, drops the books of
// pairs that left the watch list or stopped trading (only those: the others
// keep their synchronisation), starts a book over on a pair's new price
// step, and records the largest level of each side of every synchronised
// book as the pair's density in the store. A watched pair whose status is
// not "TRADING" costs nothing: no stream, no snapshot, no book; it is counted
// apart.
class BookScanner : public QObject
{
    Q_OBJECT

public:
    ~BookScanner() override;

    void setData(QStringList* watchList, Data* data, Filter* filter, BotFilter* botFilter);
    // Where new books get their data; set before the first tick.
    void setFeed(const MarketFeed& feed) { feed_ = feed; }
    // Records are stamped on this clock; new books measure on it too.
    void setClock(const Clock* clock) { clock_ = clock ? clock : &Clock::system(); }
    void start();
    // Told of every tick and every closed book; null for none.
    // Its books are told too, for the depth events it asks to watch.
    void setObserver(BookObserver* observer);
    // Kept for the table's 20-minute timer; scanning does not depend on it.
    void restart() { restartFlag = true; }
    bool restartRequested() const { return restartFlag; }

    int bookCount() const { return loaded.size(); }
    int synchronisedCount() const;
    // Books that are synchronised and heard lately (MarketBook::isLive).
    int liveCount() const;
    // Watched pairs the exchange lists with a status other than trading, as
    // of the last tick.
    int notTradingCount() const { return notTrading_; }
    int intervalMs() const;

    // Records the largest level of each side of every synchronised book.
    void maxQuantity();

public slots:
    void timerSlots();

protected:
    BookScanner(Market market, QObject* parent);

    // The market's twin-specific parts.
    virtual MarketBook* createBook(const QString& pair, double tickSize) = 0;
    virtual QVector<MarketBook*> books() const = 0;
    virtual void removeBook(MarketBook* book) = 0;
    virtual QVector<Symbol>& records() = 0;
    virtual void pruneRecords() = 0;
    // The form in which two names count as the same pair.
    virtual QString pairKey(const QString& pair) const = 0;
    // Gives a new book its feed and clock, before it loads.
    void prepare(MarketBook* book);
    // Closes a pair's book and tells the observer.
    void closeBook(MarketBook* book, const char* why);

    QStringList* watchList = nullptr;
    QTimer* timer;
    Data* data = nullptr;
    Filter* filter = nullptr;
    BotFilter* botFilter = nullptr;
    QStringList loaded;
    bool restartFlag = false;

private:
    // The largest level of each side of a book and the median dollars of
    // that side's levels, as last worked out, and the book's stamp then:
    // most books did not change since the last tick.
    struct Maxima
    {
        quint64 stamp = 0;
        double bidPrice = 0, bidQuantity = 0, askPrice = 0, askQuantity = 0;
        double bidTypical = 0, askTypical = 0;
    };
    QHash<const MarketBook*, Maxima> maxima_;
    std::vector<double> scratch_; // the medians' working copy, kept between scans
    Market market_;
    MarketFeed feed_;
    const Clock* clock_ = &Clock::system();
    BookObserver* observer_ = nullptr;
    int notTrading_ = 0;
};
