// The density scanners over books driven through their own slots: the
// snapshot reply and stream frames are handed in as the network would.
#include "BotFilter.h"
#include "Child.h"
#include "Data.h"
#include "Endpoints.h"
#include "Filter.h"
#include "LoadFutures.h"
#include "LoadSpot.h"
#include "ManualClock.h"
#include "OrderBook.h"
#include "OrderBookF.h"
#include "RestReply.h"
#include "Services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Pairs with their price step; a name may carry a status after a colon
// ("BCCUSDT:BREAK"); without one the element has no "status".
QJsonArray info(const QList<QPair<QString, QString>>& pairs)
{
    QJsonArray symbols;
    for (const auto& p : pairs) {
        QJsonObject filter{{"filterType", "PRICE_FILTER"}, {"tickSize", p.second}};
        const QStringList nameAndStatus = p.first.split(':');
        QJsonObject element{{"symbol", nameAndStatus[0]}, {"filters", QJsonArray{filter}}};
        if (nameAndStatus.size() > 1)
            element.insert("status", nameAndStatus[1]);
        symbols.append(element);
    }
    return symbols;
}

QByteArray levels(const QList<QPair<double, double>>& list)
{
    QJsonArray out;
    for (const auto& l : list)
        out.append(QJsonArray{QString::number(l.first, 'f', 8), QString::number(l.second, 'f', 8)});
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

RestReply snapshot(qint64 id, const QList<QPair<double, double>>& bids, const QList<QPair<double, double>>& asks)
{
    RestReply r;
    r.httpStatus = 200;
    r.body = "{\"lastUpdateId\":" + QByteArray::number(id) + ",\"bids\":" + levels(bids) + ",\"asks\":" + levels(asks) + "}";
    return r;
}

// Brings a book to synchronised with the given snapshot, and live: an event
// that follows on from it (and changes nothing) has been heard.
void synchronise(MarketBook* book, const QList<QPair<double, double>>& bids, const QList<QPair<double, double>>& asks)
{
    book->onConnected();
    book->getJsonBook(snapshot(10, bids, asks));
    book->onTextMessageReceived(R"({"e":"depthUpdate","E":1,"T":1,"s":"X","U":10,"u":11,"pu":10,"b":[],"a":[]})");
}

} // namespace

class TestScanner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void largestLevelPerSide_data();
    void largestLevelPerSide();
    void timesTypicalAgainstItsSide();
    void booksFollowTheWatchList();
    void unknownPairsGetNoBook();
    void pairsThatDoNotTradeGetNoBook();
    void reloadedInformationIsFollowed();
    void pairNamesSpotExactFuturesAnyCase();
    void onlySynchronisedBooksConfirmRecords();
    void snapshotFailuresWarnOncePerBookUntilSynchronised();
    void snapshotRetryDelays_data();
    void snapshotRetryDelays();
    void sidesWorthNothingMakeNoRecord_data();
    void sidesWorthNothingMakeNoRecord();

private:
    std::unique_ptr<Services> services;
    ManualClock clock;
    Data* data = nullptr;
    Filter filter;
    BotFilter bot;
    QStringList spotList, futuresList;
    LoadSpot* spot = nullptr;
    LoadFutures* futures = nullptr;
};

void TestScanner::initTestCase()
{
    // Nothing listens on port 1: the books' own connection attempts fail at
    // once and leave the driving to the test.
    services = std::make_unique<Services>(Endpoints::fromJson(R"({"spotRest":"http://127.0.0.1:1","futuresRest":"http://127.0.0.1:1",
        "spotStream":"ws://127.0.0.1:1","futuresStream":"ws://127.0.0.1:1"})"));
}

void TestScanner::init()
{
    data = new Data;
    data->setExchangeInfo(Market::Spot, info({{"BTCUSDT", "0.01000000"}, {"ETHUSDT", "0.01000000"}, {"BNBUSDT", "0.10000000"}}));
    data->setExchangeInfo(Market::Futures, info({{"BTCUSDT", "0.10"}, {"ETHUSDT", "0.01"}}));
    spotList.clear();
    futuresList.clear();
    data->setList(&spotList);
    data->setListFutures(&futuresList);
    filter.depthGlass = 1;
    bot.timeReload = 60;
    spot = new LoadSpot;
    spot->setData(&spotList, data, &filter, &bot);
    spot->setFeed(services->feed(Market::Spot));
    spot->setClock(&clock);
    futures = new LoadFutures;
    futures->setData(&futuresList, data, &filter, &bot);
    futures->setFeed(services->feed(Market::Futures));
    futures->setClock(&clock);
}

void TestScanner::cleanup()
{
    delete spot;
    delete futures;
    qDeleteAll(data->booksSpot);
    qDeleteAll(data->booksFutures);
    delete data;
}

void TestScanner::largestLevelPerSide_data()
{
    QTest::addColumn<QList<double>>("bidQuantities"); // best first, 0.01 apart from 100.00 down
    QTest::addColumn<double>("expectedBidPrice");
    QTest::addColumn<double>("expectedBidQuantity");

    QTest::newRow("5 9 9 2: the first 9") << QList<double>{5, 9, 9, 2} << 99.99 << 9.0;
    QTest::newRow("largest at the best") << QList<double>{12, 9, 3} << 100.00 << 12.0;
    QTest::newRow("largest deepest") << QList<double>{1, 2, 3, 4} << 99.97 << 4.0;
}

void TestScanner::largestLevelPerSide()
{
    QFETCH(QList<double>, bidQuantities);
    QFETCH(double, expectedBidPrice);
    QFETCH(double, expectedBidQuantity);

    spotList << "BTCUSDT";
    spot->timerSlots();
    QCOMPARE(data->booksSpot.size(), 1);
    QList<QPair<double, double>> bids;
    for (int i = 0; i < bidQuantities.size(); ++i)
        bids << qMakePair(100.00 - 0.01 * i, bidQuantities[i]);
    synchronise(data->booksSpot[0], bids, {{100.01, 3}, {100.02, 7}, {100.50, 1}});
    QVERIFY(data->booksSpot[0]->isSynchronised());

    spot->timerSlots();
    QCOMPARE(data->spots.size(), 2);
    const Symbol& bid = data->spots[0].side == 0 ? data->spots[0] : data->spots[1];
    const Symbol& ask = data->spots[0].side == 1 ? data->spots[0] : data->spots[1];
    QCOMPARE(bid.symbol, QStringLiteral("BTCUSDT"));
    QCOMPARE(bid.price, expectedBidPrice);
    QCOMPARE(bid.quantity, expectedBidQuantity);
    QCOMPARE(bid.volumeDollar, expectedBidPrice * expectedBidQuantity);
    QCOMPARE(bid.tecPrice, 100.00);
    QCOMPARE(bid.reloadCount, 60);
    QVERIFY(bid.isLive(clock.steadyMs()));
    QCOMPARE(ask.price, 100.02);
    QCOMPARE(ask.quantity, 7.0);
}

// A density's size against its book: its dollars over the median dollars
// of the levels of its side (the wall itself among them), worked out again
// when the book changes.
void TestScanner::timesTypicalAgainstItsSide()
{
    spotList << "BTCUSDT";
    spot->timerSlots();
    QCOMPARE(data->booksSpot.size(), 1);
    // Bids, an odd count: the median is the middle level (99.99 × 2).
    // Asks, an even count: the mean of the two middle ones.
    synchronise(data->booksSpot[0], {{100.00, 1}, {99.99, 2}, {99.98, 40}, {99.97, 3}, {99.96, 1}},
                {{100.01, 2}, {100.02, 4}, {100.03, 10}, {100.04, 6}});
    const auto record = [this](int side) {
        for (const Symbol& s : qAsConst(data->spots))
            if (s.side == side)
                return s;
        return Symbol();
    };

    spot->timerSlots();
    QCOMPARE(record(0).price, 99.98);
    QCOMPARE(record(0).timesTypical, 99.98 * 40 / (99.99 * 2));
    QCOMPARE(record(1).price, 100.03);
    QCOMPARE(record(1).timesTypical, 100.03 * 10 / ((100.02 * 4 + 100.04 * 6) / 2));

    // A level grows: the wall is the same, its side's median is not.
    data->booksSpot[0]->onTextMessageReceived(
        R"({"e":"depthUpdate","E":2,"T":2,"s":"X","U":12,"u":12,"pu":11,"b":[["99.99000000","20"]],"a":[]})");
    spot->timerSlots();
    QCOMPARE(record(0).price, 99.98);
    QCOMPARE(record(0).timesTypical, 99.98 * 40 / (99.97 * 3));
    QCOMPARE(record(1).timesTypical, 100.03 * 10 / ((100.02 * 4 + 100.04 * 6) / 2));
}

void TestScanner::booksFollowTheWatchList()
{
    spotList << "BTCUSDT" << "ETHUSDT";
    spot->timerSlots();
    QCOMPARE(data->booksSpot.size(), 2);
    OrderBook* btc = data->booksSpot[0];
    synchronise(btc, {{100.00, 5}}, {{100.01, 5}});
    synchronise(data->booksSpot[1], {{10.00, 5}}, {{10.01, 5}});
    spot->timerSlots();
    QCOMPARE(data->spots.size(), 4);

    // ETH leaves: only its book goes, BTC's stays synchronised, ETH's
    // records are pruned at once.
    spotList.removeAll("ETHUSDT");
    spot->timerSlots();
    QCOMPARE(data->booksSpot.size(), 1);
    QCOMPARE(data->booksSpot[0], btc);
    QVERIFY(btc->isSynchronised());
    QCOMPARE(data->spots.size(), 2);
    for (const Symbol& s : data->spots)
        QCOMPARE(s.symbol, QStringLiteral("BTCUSDT"));

    // BNB joins: a new book, BTC's untouched.
    spotList << "BNBUSDT";
    spot->timerSlots();
    QCOMPARE(data->booksSpot.size(), 2);
    QCOMPARE(data->booksSpot[0], btc);
    QCOMPARE(data->booksSpot[1]->symbol, QStringLiteral("BNBUSDT"));
    QCOMPARE(data->booksSpot[1]->tickSize(), 0.1);

    // An emptied list closes every book and clears the records.
    spotList.clear();
    spot->timerSlots();
    QVERIFY(data->booksSpot.isEmpty());
    QVERIFY(data->spots.isEmpty());
    QCOMPARE(spot->bookCount(), 0);
}

void TestScanner::unknownPairsGetNoBook()
{
    spotList << "NOPEUSDT" << "BTCUSDT";
    spot->timerSlots();
    QCOMPARE(data->booksSpot.size(), 1);
    QCOMPARE(data->booksSpot[0]->symbol, QStringLiteral("BTCUSDT"));
    // Once the exchange information knows it, it gets one.
    data->setExchangeInfo(Market::Spot, info({{"BTCUSDT", "0.01"}, {"NOPEUSDT", "0.001"}}));
    spot->timerSlots();
    QCOMPARE(data->booksSpot.size(), 2);
    QCOMPARE(data->booksSpot[1]->tickSize(), 0.001);
    // Futures use the futures tick size of the same name.
    futuresList << "BTCUSDT";
    futures->timerSlots();
    QCOMPARE(data->booksFutures.size(), 1);
    QCOMPARE(data->booksFutures[0]->tickSize(), 0.1);
}

void TestScanner::pairsThatDoNotTradeGetNoBook()
{
    data->setExchangeInfo(Market::Spot, info({{"BTCUSDT:TRADING", "0.01"}, {"BCCUSDT:BREAK", "0.01"},
                                              {"VENUSDT:CANCEL_ONLY", "0.01"}, {"ETHUSDT", "0.01"}}));
    data->setExchangeInfo(Market::Futures, info({{"BTCUSDT:TRADING", "0.1"}, {"EOSUSDT:SETTLING", "0.001"},
                                                 {"NEWUSDT:PENDING_TRADING", "0"}}));
    // Listed twice in any case, a pair counts once.
    spotList << "BTCUSDT" << "BCCUSDT" << "VENUSDT" << "ETHUSDT" << "NOPEUSDT";
    futuresList << "BTCUSDT" << "EOSUSDT" << "eosusdt" << "NEWUSDT";
    spot->timerSlots();
    futures->timerSlots();
    QStringList spotBooks, futuresBooks;
    for (const OrderBook* b : data->booksSpot)
        spotBooks << b->symbol;
    for (const OrderBookF* b : data->booksFutures)
        futuresBooks << b->symbol;
    // An element without a status (a list trimmed by hand) counts as trading.
    QCOMPARE(spotBooks, (QStringList{"BTCUSDT", "ETHUSDT"}));
    QCOMPARE(futuresBooks, QStringList{"BTCUSDT"});
    QCOMPARE(spot->bookCount(), 2);
    QCOMPARE(spot->notTradingCount(), 2);
    QCOMPARE(futures->bookCount(), 1);
    QCOMPARE(futures->notTradingCount(), 2);
}

void TestScanner::reloadedInformationIsFollowed()
{
    data->setExchangeInfo(Market::Spot, info({{"BTCUSDT:TRADING", "0.01"}, {"ETHUSDT:TRADING", "0.01"}, {"BCCUSDT:BREAK", "0.01"}}));
    spotList << "BTCUSDT" << "ETHUSDT" << "BCCUSDT";
    spot->timerSlots();
    QCOMPARE(data->booksSpot.size(), 2);
    OrderBook* btc = data->booksSpot[0];
    OrderBook* eth = data->booksSpot[1];
    synchronise(btc, {{100.00, 5}}, {{100.01, 5}});
    synchronise(eth, {{10.00, 5}}, {{10.01, 5}});
    spot->timerSlots();
    QCOMPARE(data->spots.size(), 4);
    QSignalSpy btcLost(btc, &MarketBook::synchronisationLost);

    // The next load: ETH halted, BCC trading again, BTC on a finer step.
    data->setExchangeInfo(Market::Spot, info({{"BTCUSDT:TRADING", "0.001"}, {"ETHUSDT:BREAK", "0.01"}, {"BCCUSDT:TRADING", "0.01"}}));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("ETHUSDT S no longer trading - closing its book"));
    spot->timerSlots();
    QStringList books;
    for (const OrderBook* b : data->booksSpot)
        books << b->symbol;
    QCOMPARE(books, (QStringList{"BTCUSDT", "BCCUSDT"}));
    QCOMPARE(data->booksSpot[0], btc);
    QCOMPARE(spot->notTradingCount(), 1);
    // ETH's walls went with its book; BTC's stay, no longer confirmed.
    for (const Symbol& s : data->spots)
        QCOMPARE(s.symbol, QStringLiteral("BTCUSDT"));
    QCOMPARE(data->spots.size(), 2);
    for (const Symbol& s : data->spots)
        QVERIFY(!s.isLive(clock.steadyMs()));
    // BTC starts over on the new step, from a new snapshot.
    QCOMPARE(btc->tickSize(), 0.001);
    QVERIFY(!btc->isSynchronised());
    QCOMPARE(btc->state(), DepthBook::State::Resynchronising);
    QCOMPARE(btcLost.size(), 1);
    btc->getJsonBook(snapshot(20, {{100.001, 5}}, {{100.002, 5}}));
    QVERIFY(btc->isSynchronised());
    QCOMPARE(btc->bestBid(), 100.001);
    // The same step again changes nothing.
    spot->timerSlots();
    QVERIFY(btc->isSynchronised());
    QCOMPARE(btcLost.size(), 1);

    // A pair the exchange no longer lists at all is let go as well.
    data->setExchangeInfo(Market::Spot, info({{"BTCUSDT:TRADING", "0.001"}, {"ETHUSDT:BREAK", "0.01"}}));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("BCCUSDT S no longer listed - closing its book"));
    spot->timerSlots();
    QCOMPARE(data->booksSpot.size(), 1);
    QCOMPARE(data->booksSpot[0], btc);
    QCOMPARE(spot->notTradingCount(), 1);
}

void TestScanner::pairNamesSpotExactFuturesAnyCase()
{
    spotList << "BTCUSDT" << "btcusdt";
    futuresList << "ETHUSDT" << "ethusdt";
    spot->timerSlots();
    futures->timerSlots();
    QCOMPARE(data->booksSpot.size(), 2);
    QCOMPARE(data->booksFutures.size(), 1);
    // The stream and REST URLs spell the pair as the exchange wants it.
    QCOMPARE(data->booksSpot[1]->streamName(), QStringLiteral("btcusdt@depth"));
    QCOMPARE(data->booksSpot[1]->depthUrl().query(), QStringLiteral("symbol=BTCUSDT&limit=1000"));
    QCOMPARE(data->booksFutures[0]->streamName(), QStringLiteral("ethusdt@depth"));
}

void TestScanner::onlySynchronisedBooksConfirmRecords()
{
    futuresList << "BTCUSDT";
    futures->timerSlots();
    OrderBookF* book = data->booksFutures[0];
    synchronise(book, {{100.0, 5}}, {{100.1, 5}});
    futures->timerSlots();
    QCOMPARE(data->futures.size(), 2);
    const QDateTime since = data->futures[0].since;

    // A gap: the book resynchronises, its records stay but are no longer
    // confirmed, and they stop counting as live once kLiveMs has passed.
    book->onTextMessageReceived(R"({"stream":"btcusdt@depth","data":{"e":"depthUpdate","E":1,"T":1,"s":"BTCUSDT","U":20,"u":25,"pu":19,"b":[],"a":[]}})");
    QVERIFY(!book->isSynchronised());
    clock.advance(Symbol::kLiveMs + 1);
    futures->timerSlots();
    QCOMPARE(data->futures.size(), 2);
    for (const Symbol& s : data->futures) {
        QVERIFY(!s.isLive(clock.steadyMs()));
        QCOMPARE(s.since, since);
    }

    // Malformed frames are skipped without harm.
    book->onTextMessageReceived("{not json");
    book->onTextMessageReceived(R"({"stream":"btcusdt@depth","data":{"e":"depthUpdate","U":"x"}})");
    QCOMPARE(book->state(), DepthBook::State::Resynchronising);
}

namespace {
QStringList warnings;
QtMessageHandler previousHandler = nullptr;
void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        warnings << message;
    else
        previousHandler(type, context, message);
}
} // namespace

void TestScanner::snapshotFailuresWarnOncePerBookUntilSynchronised()
{
    spotList << "BTCUSDT";
    spot->timerSlots();
    OrderBook* book = data->booksSpot[0];
    RestReply down;
    down.httpStatus = 503;
    down.error = QStringLiteral("HTTP status 503");
    const auto failures = [] {
        return int(std::count_if(warnings.cbegin(), warnings.cend(),
                                 [](const QString& m) { return m.contains(QStringLiteral("snapshot failed")); }));
    };

    warnings.clear();
    previousHandler = qInstallMessageHandler(collectWarnings);
    book->onConnected();
    for (int i = 0; i < 4; ++i)
        book->getJsonBook(down);
    const int whileConnecting = failures();
    book->getJsonBook(snapshot(10, {{100.00, 5}}, {{100.01, 5}}));
    const bool synchronised = book->isSynchronised();
    // A gap: the book needs a snapshot again, and its first failure is news.
    book->onTextMessageReceived(R"({"e":"depthUpdate","E":1,"s":"BTCUSDT","U":50,"u":55,"b":[],"a":[]})");
    for (int i = 0; i < 3; ++i)
        book->getJsonBook(down);
    const int afterGap = failures();
    qInstallMessageHandler(previousHandler);

    QCOMPARE(whileConnecting, 1);
    QVERIFY(synchronised);
    QCOMPARE(afterGap, 2);
}

void TestScanner::snapshotRetryDelays_data()
{
    QTest::addColumn<QList<int>>("statuses"); // failed snapshots in a row
    QTest::addColumn<int>("expectedDelayMs"); // before the next one after the last

    const int first = MarketBook::kSnapshotRetryMs;
    QTest::newRow("400: the pair is refused, five minutes") << QList<int>{400} << 5 * 60000;
    QTest::newRow("404 after a 503: five minutes") << QList<int>{503, 404} << 5 * 60000;
    QTest::newRow("503: the first back-off") << QList<int>{503} << first;
    QTest::newRow("503 three times: doubled twice") << QList<int>{503, 503, 503} << 4 * first;
    QTest::newRow("429 is a rate limit, not a refusal") << QList<int>{429} << first;
    QTest::newRow("418 is a ban, not a refusal") << QList<int>{418} << first;
    QTest::newRow("no answer at all") << QList<int>{0} << first;
    QTest::newRow("the back-off stops growing at a minute")
        << QList<int>{503, 503, 503, 503, 503, 503, 503, 503} << MarketBook::kSnapshotRetryMaxMs;
}

void TestScanner::snapshotRetryDelays()
{
    QFETCH(QList<int>, statuses);
    QFETCH(int, expectedDelayMs);

    spotList << "BTCUSDT";
    spot->timerSlots();
    OrderBook* book = data->booksSpot[0];
    TM_CHILD(QTimer, retry, book, QStringLiteral("snapshotRetry"));
    book->onConnected();
    for (int status : statuses) {
        RestReply failed;
        failed.httpStatus = status;
        failed.error = status ? QStringLiteral("HTTP status %1").arg(status) : QStringLiteral("Connection refused");
        book->getJsonBook(failed);
    }
    QVERIFY(retry->isActive());
    QCOMPARE(retry->interval(), expectedDelayMs);
    QVERIFY(!book->isSynchronised());
}

void TestScanner::sidesWorthNothingMakeNoRecord_data()
{
    // Levels as the exchange might send them, written out in full.
    QTest::addColumn<QByteArray>("bids");
    QTest::addColumn<QByteArray>("asks");
    QTest::addColumn<QStringList>("records"); // "side@price", bids first

    QTest::newRow("both sides worth something") << QByteArray(R"([["100.00","5"]])") << QByteArray(R"([["100.01","3"]])")
                                                << QStringList{"0@100", "1@100.01"};
    QTest::newRow("price times quantity is 0 on both sides")
        << QByteArray(R"([["1e-200","1e-200"],["0.9e-200","2e-200"]])") << QByteArray(R"([["1.01e-200","1e-200"]])")
        << QStringList{};
    QTest::newRow("price times quantity is 0 on the asks")
        << QByteArray(R"([["1e-200","1e200"]])") << QByteArray(R"([["1.01e-200","1e-200"]])") << QStringList{"0@1e-200"};
    QTest::newRow("a zero quantity is no level, however large the others")
        << QByteArray(R"([["100.00","0"],["99.99","4"]])") << QByteArray(R"([["100.01","0.00000000"],["100.02","3"]])")
        << QStringList{"0@99.99", "1@100.02"};
}

void TestScanner::sidesWorthNothingMakeNoRecord()
{
    QFETCH(QByteArray, bids);
    QFETCH(QByteArray, asks);
    QFETCH(QStringList, records);

    spotList << "BTCUSDT";
    spot->timerSlots();
    OrderBook* book = data->booksSpot[0];
    book->onConnected();
    RestReply r;
    r.httpStatus = 200;
    r.body = "{\"lastUpdateId\":10,\"bids\":" + bids + ",\"asks\":" + asks + "}";
    book->getJsonBook(r);
    QVERIFY(book->isSynchronised());
    spot->timerSlots();
    QStringList recorded;
    for (const Symbol& s : data->spots) {
        QVERIFY2(s.volumeDollar > 0, qPrintable(QString::number(s.volumeDollar)));
        recorded << QStringLiteral("%1@%2").arg(s.side).arg(s.price);
    }
    recorded.sort();
    QCOMPARE(recorded, records);
}

QTEST_GUILESS_MAIN(TestScanner)
#include "tst_scanner.moc"
