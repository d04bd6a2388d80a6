// The walls of a chart's live book, with real order books fed events and
// snapshots by hand and the real spot scanner creating and deleting them as
// the watch list changes: a synchronised book too thin to be the market keeps
// the previous drawing, a book that loses its synchronisation shows no walls,
// and a pair leaving the watch list leaves nothing stale behind.
#include "BotFilter.h"
#include "Candles.h"
#include "ChartCandles.h"
#include "ChartWindow.h"
#include "Data.h"
#include "DensityLevel.h"
#include "Filter.h"
#include "Graphics.h"
#include "LoadSpot.h"
#include "OrderBook.h"
#include "PriceLabel.h"
#include "RestReply.h"

#include <QGraphicsLineItem>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QtTest>

#include <algorithm>

namespace {

const qint64 snapshotId = 100;

QJsonObject listed(const QString& pair)
{
    return QJsonObject{{"symbol", pair},
                       {"filters", QJsonArray{QJsonObject{{"filterType", "PRICE_FILTER"}, {"tickSize", "0.50000000"}}}}};
}

using Side = QList<QPair<double, double>>; // price, quantity; best first

// Five levels a side; walls (over $1000) at 105, 104, 103 and 106.5, 108.
const Side btcBids{{105, 100}, {104.5, 1}, {104, 30}, {103.5, 1}, {103, 60}};
const Side btcAsks{{106, 1}, {106.5, 50}, {107, 1}, {108, 100}, {109, 1}};
const QList<double> btcWalls{103, 104, 105, 106.5, 108};
// Another pair's book with walls at other prices in the same range.
const Side ethBids{{102.5, 100}, {102, 1}, {101.5, 1}, {101, 1}, {100.5, 1}};
const Side ethAsks{{107.5, 100}, {108.5, 1}, {109, 1}, {109.5, 1}, {110, 1}};
const QList<double> ethWalls{102.5, 107.5};

QByteArray snapshot(const Side& bids, const Side& asks)
{
    auto side = [](const Side& levels) {
        QJsonArray out;
        for (const auto& l : levels)
            out.append(QJsonArray{QString::number(l.first), QString::number(l.second)});
        return out;
    };
    return QJsonDocument(QJsonObject{{"lastUpdateId", snapshotId}, {"bids", side(bids)}, {"asks", side(asks)}})
        .toJson(QJsonDocument::Compact);
}

// The book connects and takes a snapshot, as its stream and REST client
// would make it do.
void synchronise(MarketBook* book, const Side& bids, const Side& asks)
{
    book->onConnected();
    RestReply reply;
    reply.httpStatus = 200;
    reply.body = snapshot(bids, asks);
    book->getJsonBook(reply);
}

DepthEvent removal(const QList<double>& bids, const QList<double>& asks)
{
    DepthEvent e;
    e.firstId = e.lastId = snapshotId + 1;
    for (double p : bids)
        e.bids.push_back({p, 0});
    for (double p : asks)
        e.asks.push_back({p, 0});
    return e;
}

QList<double> tagged(const PriceLabel* tags)
{
    QList<double> prices;
    for (const DataLabel& l : tags->getLabels())
        if (l.type == QLatin1String("dens"))
            prices << l.price;
    std::sort(prices.begin(), prices.end());
    return prices;
}

} // namespace

class TestDensityLevel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void thinOrBrokenBook_data();
    void thinOrBrokenBook();
    void pairLeavesTheWatchList_data();
    void pairLeavesTheWatchList();

private:
    OrderBook* bookOf(const QString& pair) const;
    // Opens the BTCUSDT chart with its walls shown, from books made by the
    // scanner for `watched`.
    void openChart(const QStringList& watched);
    void tick() { chart->getGraphics()->newTick(105.5); }

    Data* data = nullptr;
    Filter filter;
    BotFilter bot;
    QStringList spot, futures;
    LoadSpot* scanner = nullptr;
    QPointer<ChartWindow> chart;
    DensityLevel* walls = nullptr;
    PriceLabel* tags = nullptr;
};

void TestDensityLevel::init()
{
    data = new Data;
    spot.clear();
    data->setList(&spot);
    data->setListFutures(&futures);
    data->setExchangeInfo(Market::Spot, QJsonArray{listed("BTCUSDT"), listed("ETHUSDT")});
    data->candlesSpot.append(tenCandles("BTCUSDT", "5m"));
    filter = Filter();
    filter.depthGlass = 10;
    filter.minVolumeDollar = 1000;
    filter.volumeDollarMinOne = 2000;
    filter.volumeDollarMinTwo = 5000;
    filter.volumeDollarMinTree = 10000;
    scanner = new LoadSpot;
    scanner->setData(&spot, data, &filter, &bot);
}

void TestDensityLevel::cleanup()
{
    delete chart;
    delete scanner;
    qDeleteAll(data->booksSpot);
    delete data;
}

OrderBook* TestDensityLevel::bookOf(const QString& pair) const
{
    for (OrderBook* b : data->booksSpot)
        if (b->symbol == pair)
            return b;
    return nullptr;
}

void TestDensityLevel::openChart(const QStringList& watched)
{
    spot = watched;
    scanner->timerSlots();
    QCOMPARE(data->booksSpot.size(), watched.size());
    synchronise(bookOf("BTCUSDT"), btcBids, btcAsks);
    if (OrderBook* eth = bookOf("ETHUSDT"))
        synchronise(eth, ethBids, ethAsks);
    for (const OrderBook* b : data->booksSpot)
        QVERIFY(b->isSynchronised());

    chart = new ChartWindow({"BTCUSDT", "S"}, "5m", data, nullptr, &spot, &futures, &filter);
    chart->setAttribute(Qt::WA_QuitOnClose, false);
    chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(chart));
    Candles* painter = chart->getGraphics()->getCandles();
    QTRY_VERIFY(*painter->maxPriceCell() > 0);
    // Every wall of both books lies strictly inside the drawn range.
    QVERIFY(*painter->minPriceCell() < 102.5 && *painter->maxPriceCell() > 108);
    walls = chart->getGraphics()->getDensityLevel();
    tags = chart->getGraphics()->getPriceLabel();
    walls->timeLevel();
    QVERIFY(walls->isFound());
    chart->on_actionBigLimitOrder_triggered();
    QCOMPARE(tagged(tags), btcWalls);
    QCOMPARE(walls->getStrokes().size(), btcWalls.size());
}

void TestDensityLevel::thinOrBrokenBook_data()
{
    QTest::addColumn<QString>("change");      // "remove", "lost" or "gap"
    QTest::addColumn<QList<double>>("bids");  // removed by one event
    QTest::addColumn<QList<double>>("asks");
    QTest::addColumn<QList<double>>("drawn"); // the walls after the next live price

    QTest::newRow("four bids left: redrawn") << "remove" << QList<double>{105} << QList<double>{}
                                             << QList<double>{103, 104, 106.5, 108};
    QTest::newRow("three bids left: previous drawing kept") << "remove" << QList<double>{105, 104.5}
                                                            << QList<double>{} << btcWalls;
    QTest::newRow("three asks left: previous drawing kept") << "remove" << QList<double>{}
                                                            << QList<double>{108, 109} << btcWalls;
    QTest::newRow("stream lost: no walls") << "lost" << QList<double>{} << QList<double>{} << QList<double>{};
    QTest::newRow("update ids broke off: no walls") << "gap" << QList<double>{} << QList<double>{}
                                                    << QList<double>{};
}

void TestDensityLevel::thinOrBrokenBook()
{
    QFETCH(QString, change);
    QFETCH(QList<double>, bids);
    QFETCH(QList<double>, asks);
    QFETCH(QList<double>, drawn);

    openChart({"BTCUSDT"});
    if (QTest::currentTestFailed())
        return;
    OrderBook* book = bookOf("BTCUSDT");
    if (change == QLatin1String("remove")) {
        book->onDepthEvent(removal(bids, asks));
        QVERIFY(book->isSynchronised());
    } else if (change == QLatin1String("lost")) {
        book->onLost();
    } else {
        DepthEvent skipped = removal({}, {});
        skipped.firstId = skipped.lastId = snapshotId + 50;
        book->onDepthEvent(skipped);
    }
    QCOMPARE(book->isSynchronised(), change == QLatin1String("remove"));

    tick();
    QCOMPARE(tagged(tags), drawn);
    QCOMPARE(walls->getStrokes().size(), drawn.size());

    // Synchronised again from a new snapshot, the book's walls come back.
    if (!book->isSynchronised()) {
        synchronise(book, btcBids, btcAsks);
        QVERIFY(book->isSynchronised());
        tick();
        QCOMPARE(tagged(tags), btcWalls);
    }
}

void TestDensityLevel::pairLeavesTheWatchList_data()
{
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<QStringList>("passes"); // the watch list at each later scanner pass, comma-separated
    QTest::addColumn<QList<double>>("drawn"); // after those passes and the next live price

    QTest::newRow("another pair's book takes the chart's place")
        << QStringList{"BTCUSDT", "ETHUSDT"} << QStringList{"ETHUSDT"} << QList<double>{};
    QTest::newRow("every pair leaves") << QStringList{"BTCUSDT", "ETHUSDT"} << QStringList{""} << QList<double>{};
    QTest::newRow("the only pair leaves") << QStringList{"BTCUSDT"} << QStringList{""} << QList<double>{};
    QTest::newRow("another pair leaves, the chart's book moves up")
        << QStringList{"ETHUSDT", "BTCUSDT"} << QStringList{"BTCUSDT"} << btcWalls;
    QTest::newRow("the pair leaves and comes back: a new book, not yet synchronised")
        << QStringList{"ETHUSDT", "BTCUSDT"} << QStringList{"ETHUSDT", "BTCUSDT,ETHUSDT"} << QList<double>{};
}

void TestDensityLevel::pairLeavesTheWatchList()
{
    QFETCH(QStringList, watched);
    QFETCH(QStringList, passes);
    QFETCH(QList<double>, drawn);

    openChart(watched);
    if (QTest::currentTestFailed())
        return;
    const QPointer<OrderBook> before = bookOf("BTCUSDT");
    for (const QString& pass : passes) {
        spot = pass.split(',', Qt::SkipEmptyParts);
        scanner->timerSlots();
        QCOMPARE(data->booksSpot.size(), spot.size());
    }
    // The scanner deleted the chart's book exactly when the pair left.
    QCOMPARE(before.isNull(), drawn.isEmpty());

    // Whatever the overlay's search timer does meanwhile.
    walls->timeLevel();
    tick();
    QCOMPARE(tagged(tags), drawn);
    QCOMPARE(walls->getStrokes().size(), drawn.size());
    walls->timeLevel();
    walls->resize();
    QCOMPARE(tagged(tags), drawn);
    QCOMPARE(walls->getStrokes().size(), drawn.size());
}

QTEST_MAIN(TestDensityLevel)
#include "tst_densitylevel.moc"
