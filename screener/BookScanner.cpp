#include "BookScanner.h"

#include "BookObserver.h"
#include "BotFilter.h"
#include "Data.h"
#include "Log.h"
#include "MarketBook.h"
#include "Symbol.h"
#include "TypicalSize.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

BookScanner::BookScanner(Market market, QObject* parent)
    : QObject(parent)
    , timer(new QTimer(this))
    , market_(market)
{
}

BookScanner::~BookScanner() = default;

int BookScanner::intervalMs() const
{
    return market_ == Market::Spot ? 3000 : 1000;
}

void BookScanner::setData(QStringList* list, Data* store, Filter* shared, BotFilter* bot)
{
    watchList = list;
    data = store;
    filter = shared;
    botFilter = bot;
}

void BookScanner::start()
{
    connect(timer, &QTimer::timeout, this, &BookScanner::timerSlots, Qt::UniqueConnection);
    timer->start(intervalMs());
}

void BookScanner::setObserver(BookObserver* observer)
{
    observer_ = observer;
    for (MarketBook* book : books())
        book->setObserver(observer);
}

void BookScanner::prepare(MarketBook* book)
{
    book->setObserver(observer_);
    book->setFeed(feed_);
    book->setClock(clock_);
    // The moment a book stops being exact its walls stop being live, rather
    // than at the next scan or when the liveness time runs out: nothing may
    // show or signal them as current meanwhile.
    connect(book, &MarketBook::synchronisationLost, this, [this, book] {
        for (Symbol& record : records())
            if (record.symbol == book->symbol)
                record.confirmedSteadyMs = -1;
    });
}

int BookScanner::synchronisedCount() const
{
    int n = 0;
    for (const MarketBook* book : books())
        n += book->isSynchronised() ? 1 : 0;
    return n;
}

int BookScanner::liveCount() const
{
    const qint64 now = clock_->steadyMs();
    int n = 0;
    for (const MarketBook* book : books())
        n += book->isLive(now) ? 1 : 0;
    return n;
}

void BookScanner::closeBook(MarketBook* book, const char* why)
{
    qCInfo(lcScreener).noquote() << book->symbol << marketLetter(market_) << why << "- closing its book";
    loaded.removeAll(book->symbol);
    const QString pair = book->symbol;
    maxima_.remove(book);
    removeBook(book);
    if (observer_)
        observer_->bookClosed(market_, pair);
}

void BookScanner::timerSlots()
{
    if (!watchList || !data)
        return;

    QSet<QString> watched;
    for (const QString& pair : *watchList)
        watched.insert(pairKey(pair));

    // Books of pairs that left the watch list or stopped trading go, and
    // only those; a changed price step starts a book over.
    bool removed = false;
    QSet<QString> halted;
    for (MarketBook* book : books()) {
        const Data::PairInfo info = data->pairInfo(market_, book->symbol);
        if (!watched.contains(pairKey(book->symbol))) {
            closeBook(book, "no longer watched");
            removed = true;
        } else if (!info.trading()) {
            halted.insert(book->symbol);
            closeBook(book, info.listed ? "no longer trading" : "no longer listed");
        } else if (info.tickSize > 0 && info.tickSize != book->tickSize()) {
            book->changeTickSize(info.tickSize);
        }
    }
    // No merge may follow for a pair that left, so prune here; the walls of
    // a pair that stopped trading are no market any more.
    if (removed || watchList->isEmpty())
        pruneRecords();
    if (!halted.isEmpty()) {
        QVector<Symbol>& list = records();
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Symbol& s) { return halted.contains(s.symbol); }),
                   list.end());
    }

    QSet<QString> have;
    for (const QString& pair : loaded)
        have.insert(pairKey(pair));
    QSet<QString> notTrading;
    for (const QString& pair : *watchList) {
        const QString key = pairKey(pair);
        if (have.contains(key))
            continue;
        const Data::PairInfo info = data->pairInfo(market_, pair);
        if (!info.listed)
            continue; // not listed (yet): no book until the exchange information knows it
        if (!info.trading()) {
            notTrading.insert(key);
            continue;
        }
        if (info.tickSize <= 0)
            continue;
        loaded.append(pair);
        have.insert(key);
        createBook(pair, info.tickSize);
    }
    notTrading_ = notTrading.size();

    maxQuantity();
    if (observer_)
        observer_->booksScanned(market_, books());
}

void BookScanner::maxQuantity()
{
    const QDateTime now = clock_->wallTime();
    QVector<Symbol> found;
    const auto record = [&](const MarketBook* book, qint64 heardMs, double price, double quantity, double typical,
                            int side) {
        Symbol s;
        s.symbol = book->symbol;
        s.since = now;
        s.volumeDollar = price * quantity;
        s.price = price;
        s.tecPrice = book->bestBid();
        s.quantity = quantity;
        s.reloadCount = botFilter ? botFilter->timeReload : 0;
        s.side = side;
        s.timesTypical = TypicalSize::times(s.volumeDollar, typical);
        s.confirmed = now;
        // Liveness runs from when the book's data was last heard, not from
        // this scan: a connection that fell silent keeps its book looking
        // synchronised until the silence is found, and its walls must not
        // pass for current meanwhile.
        s.confirmedSteadyMs = heardMs;
        found.append(s);
    };

    const QVector<MarketBook*> all = books();
    found.reserve(2 * all.size());
    for (const MarketBook* book : all) {
        // Only an exact book speaks for the market; the records of a book
        // that is catching up stay as they were and age out of liveness.
        if (!book->isSynchronised() || book->bestBid() <= 0)
            continue;
        Maxima& m = maxima_[book];
        if (m.stamp != book->engine().stamp()) {
            m = Maxima();
            m.stamp = book->engine().stamp();
            for (const OrderBid& level : book->bids())
                if (level.quantity > m.bidQuantity) {
                    m.bidQuantity = level.quantity;
                    m.bidPrice = level.price;
                }
            for (const OrderAsk& level : book->asks())
                if (level.quantity > m.askQuantity) {
                    m.askQuantity = level.quantity;
                    m.askPrice = level.price;
                }
            // Once per side per change of the book, beside the sweep above.
            m.bidTypical = TypicalSize::ofSide(book->bids(), scratch_);
            m.askTypical = TypicalSize::ofSide(book->asks(), scratch_);
        }
        const qint64 heardMs = book->heardAtMs();
        if (m.bidPrice * m.bidQuantity > 0)
            record(book, heardMs, m.bidPrice, m.bidQuantity, m.bidTypical, 0);
        if (m.askPrice * m.askQuantity > 0)
            record(book, heardMs, m.askPrice, m.askQuantity, m.askTypical, 1);
    }
    // One merge and one pruning per scan rather than one per record: the
    // result is the same.
    if (!found.isEmpty()) {
        Data::mergeAll(records(), found);
        pruneRecords();
    }
}
