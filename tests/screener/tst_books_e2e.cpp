// Live books against the market simulator over loopback: after gaps, dropped
// connections, short connection lifetimes, malformed frames and price moves,
// every book's window equals the simulator's true book in the same window.
#include "BotFilter.h"
#include "Data.h"
#include "DepthStream.h"
#include "Endpoints.h"
#include "Filter.h"
#include "LoadFutures.h"
#include "LoadSpot.h"
#include "ManualClock.h"
#include "MarketSim.h"
#include "OrderBook.h"
#include "OrderBookF.h"
#include "RestClient.h"
#include "Services.h"

#include <QJsonArray>
#include <QtTest>

namespace {

const QStringList kPairs = {"BTCUSDT", "ETHUSDT", "DOGEUSDT"};
// Watched only by the last test, which needs many books of one market; at
// their prices a window of 1 % is 50 ticks or more.
const QStringList kManyPairs = {"LTCUSDT",  "ONTUSDT",  "TRXUSDT",  "VETUSDT",  "LINKUSDT", "HOTUSDT",  "ZILUSDT",
                                "ZRXUSDT",  "FETUSDT",  "BATUSDT",  "CELRUSDT", "ENJUSDT",  "MATICUSDT", "ATOMUSDT",
                                "ONEUSDT",  "ALGOUSDT", "DUSKUSDT", "WINUSDT",  "COSUSDT",  "PERLUSDT", "DENTUSDT",
                                "DOCKUSDT", "FUNUSDT",  "BEAMUSDT", "XTZUSDT",  "HBARUSDT", "NKNUSDT"};

QString marketName(const MarketBook* book)
{
    return book->market() == Market::Spot ? QStringLiteral("spot") : QStringLiteral("futures");
}

} // namespace

class TestBooksEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void synchroniseAll();
    void gapsAreRepaired();
    void malformedFramesAndDropsAreSurvived();
    void shortLifetimesReconnect();
    void priceMovesKeepTheWindowExact();
    void smallWindowGetsSmallSnapshotAndStaysExact();
    void notTradingPairIsSynchronisedAndEmpty();
    void pairNamedOutsideAsciiIsExact();
    void stalledResynchronisationHoldsFewEvents();

private:
    QVector<MarketBook*> allBooks() const;
    bool allSynchronised() const;
    // Waits until each of `books` (every trading pair's when empty) has applied an
    // event newer than it had now: whatever the simulator sent before has
    // then been read.
    void waitForEvents(QVector<MarketBook*> books = {});
    // The simulator's count `key` of a market's stream connections.
    int streamCount(const char* market, const char* key);
    // Pauses the simulator's pairs, waits until every book has caught up
    // with the last event, compares each window with the truth, resumes.
    void compareWithTruth();

    MarketSim sim;
    ManualClock clock; // outlives the books that measure on it
    std::unique_ptr<Services> services;
    Data* data = nullptr;
    Filter filter;
    BotFilter bot;
    QStringList spotList, futuresList;
    LoadSpot* spot = nullptr;
    LoadFutures* futures = nullptr;
};

void TestBooksEndToEnd::initTestCase()
{
    // XRP at 0.7000 with a tick of 0.0001 is 7000 ticks: a window of 50 at 1 %.
    QVERIFY2(sim.start({"--symbols", (kPairs + kManyPairs).join(',') + QStringLiteral(",BCCUSDT,币安人生USDT,XRPUSDT"), "--spot-depth-ms", "100", "--futures-depth-ms", "50",
                        "--step-ms", "50", "--price", "spot:XRPUSDT:0.7000", "--price", "futures:XRPUSDT:0.7000"}),
             qPrintable(sim.error()));
    QJsonObject config = sim.readyLine();
    config.remove("ready");
    config.remove("control");
    services = std::make_unique<Services>(Endpoints::fromJson(QJsonDocument(config).toJson()));

    data = new Data;
    for (bool isSpot : {true, false}) {
        const MarketSim::Reply r = MarketSim::fetch(services->endpoints().exchangeInfo(isSpot ? Market::Spot : Market::Futures));
        QCOMPARE(r.status, 200);
        (isSpot ? data->infoSpot : data->infoFutures) = r.json().object().value("symbols").toArray();
    }
    QVERIFY(!data->infoSpot.isEmpty());
    spotList = kPairs;
    futuresList = kPairs;
    data->setList(&spotList);
    data->setListFutures(&futuresList);
    filter.depthGlass = 1;
    spot = new LoadSpot;
    spot->setData(&spotList, data, &filter, &bot);
    spot->setFeed(services->feed(Market::Spot));
    futures = new LoadFutures;
    futures->setData(&futuresList, data, &filter, &bot);
    futures->setFeed(services->feed(Market::Futures));
}

void TestBooksEndToEnd::cleanupTestCase()
{
    delete spot;
    delete futures;
    if (data) {
        qDeleteAll(data->booksSpot);
        qDeleteAll(data->booksFutures);
    }
    delete data;
}

QVector<MarketBook*> TestBooksEndToEnd::allBooks() const
{
    QVector<MarketBook*> books;
    for (OrderBook* b : data->booksSpot)
        books << b;
    for (OrderBookF* b : data->booksFutures)
        books << b;
    return books;
}

bool TestBooksEndToEnd::allSynchronised() const
{
    const QVector<MarketBook*> books = allBooks();
    return !books.isEmpty()
        && std::all_of(books.begin(), books.end(), [](const MarketBook* b) { return b->isSynchronised(); });
}

void TestBooksEndToEnd::waitForEvents(QVector<MarketBook*> books)
{
    if (books.isEmpty()) {
        // A pair that does not trade sends no events.
        for (MarketBook* book : allBooks())
            if (sim.book(marketName(book), book->symbol).value("status").toString() == QLatin1String("TRADING"))
                books << book;
    }
    QVector<qint64> seen;
    for (const MarketBook* book : books)
        seen << book->engine().lastUpdateId();
    const auto allMoved = [&] {
        for (int i = 0; i < books.size(); ++i)
            if (books[i]->engine().lastUpdateId() <= seen[i])
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allMoved(), 10000);
}

int TestBooksEndToEnd::streamCount(const char* market, const char* key)
{
    return sim.control("GET", "/status").value(QLatin1String(market)).toObject().value(QLatin1String(key)).toInt(-1);
}

void TestBooksEndToEnd::compareWithTruth()
{
    QTRY_VERIFY_WITH_TIMEOUT(allSynchronised(), 20000);
    for (const MarketBook* book : allBooks())
        QCOMPARE(sim.control("POST", "/pause", {{"market", marketName(book)}, {"symbol", book->symbol}, {"paused", true}})
                     .value("paused").toBool(),
                 true);

    for (MarketBook* book : allBooks()) {
        QJsonObject truth;
        // The last events may still be on their way.
        QTRY_VERIFY_WITH_TIMEOUT((truth = sim.book(marketName(book), book->symbol),
                                  truth.value("lastUpdateId").toDouble() == double(book->engine().lastUpdateId())),
                                 10000);
        const QJsonArray bids = truth.value("bids").toArray();
        const QJsonArray asks = truth.value("asks").toArray();
        if (truth.value("status").toString() != QLatin1String("TRADING")) {
            QVERIFY(book->bids().empty() && book->asks().empty());
            continue;
        }
        QVERIFY(!bids.isEmpty() && !asks.isEmpty());
        const double slack = book->tickSize() / 2;
        QCOMPARE(book->bestBid(), bids.first().toArray().at(0).toString().toDouble());

        QList<QPair<double, double>> expectedBids, expectedAsks, gotBids, gotAsks;
        for (const QJsonValue& v : bids) {
            const double p = v.toArray().at(0).toString().toDouble();
            if (p >= book->bestBid() - book->depthRange() - slack)
                expectedBids << qMakePair(p, v.toArray().at(1).toString().toDouble());
        }
        const double bestAsk = asks.first().toArray().at(0).toString().toDouble();
        for (const QJsonValue& v : asks) {
            const double p = v.toArray().at(0).toString().toDouble();
            if (p <= bestAsk + book->depthRange() + slack)
                expectedAsks << qMakePair(p, v.toArray().at(1).toString().toDouble());
        }
        for (const OrderBid& l : book->bids())
            gotBids << qMakePair(l.price, l.quantity);
        for (const OrderAsk& l : book->asks())
            gotAsks << qMakePair(l.price, l.quantity);
        const QByteArray what = (book->symbol + " " + marketName(book)).toUtf8();
        QVERIFY2(expectedBids.size() > 1 && expectedAsks.size() > 1, what.constData());
        QVERIFY2(gotBids == expectedBids, what.constData());
        QVERIFY2(gotAsks == expectedAsks, what.constData());
        QVERIFY2(book->limitTick() > 0, what.constData());
    }

    for (const MarketBook* book : allBooks())
        sim.control("POST", "/pause", {{"market", marketName(book)}, {"symbol", book->symbol}, {"paused", false}});
}

void TestBooksEndToEnd::synchroniseAll()
{
    spot->timerSlots();
    futures->timerSlots();
    QCOMPARE(data->booksSpot.size(), kPairs.size());
    QCOMPARE(data->booksFutures.size(), kPairs.size());
    QTRY_VERIFY_WITH_TIMEOUT(allSynchronised(), 20000);
    // Let the diffs run on the snapshots before comparing.
    waitForEvents();
    waitForEvents();
    compareWithTruth();
    // Nothing was injected yet: a gap now would be a misread of the ids.
    for (const MarketBook* book : allBooks())
        QVERIFY2(book->engine().gaps() == 0, qPrintable(book->symbol));

    // The scanners record both sides of every pair, live.
    spot->timerSlots();
    futures->timerSlots();
    QCOMPARE(data->spots.size(), 2 * kPairs.size());
    QCOMPARE(data->futures.size(), 2 * kPairs.size());
    for (const Symbol& s : data->spots)
        QVERIFY(s.isLive() && s.volumeDollar > 0 && s.tecPrice > 0);
}

void TestBooksEndToEnd::gapsAreRepaired()
{
    OrderBook* btc = data->booksSpot[0];
    OrderBookF* eth = data->booksFutures[1];
    const int spotGaps = btc->engine().gaps();
    const int futuresGaps = eth->engine().gaps();
    QCOMPARE(sim.control("POST", "/depth/gap", {{"market", "spot"}, {"symbol", "BTCUSDT"}}).value("httpStatus").toInt(), 200);
    QCOMPARE(sim.control("POST", "/depth/gap", {{"market", "futures"}, {"symbol", "ETHUSDT"}, {"count", 3}}).value("httpStatus").toInt(), 200);
    QTRY_VERIFY_WITH_TIMEOUT(btc->engine().gaps() > spotGaps && eth->engine().gaps() > futuresGaps, 10000);
    compareWithTruth();
}

void TestBooksEndToEnd::malformedFramesAndDropsAreSurvived()
{
    QVERIFY(sim.control("POST", "/streams/malformed", {}).value("sent").toInt() > 0);
    // Frames keep their order: events after it mean it has been read.
    waitForEvents();
    const int dropped = sim.control("POST", "/streams/drop", {}).value("dropped").toInt();
    // The pairs of each market share one connection.
    QVERIFY(dropped >= 2);
    // The books notice, reconnect after about a second and resynchronise.
    QTRY_VERIFY_WITH_TIMEOUT(!allSynchronised(), 5000);
    compareWithTruth();
}

void TestBooksEndToEnd::shortLifetimesReconnect()
{
    const int spotOpened = streamCount("spot", "connectionsAccepted");
    const int futuresOpened = streamCount("futures", "connectionsAccepted");
    const int spotExpired = streamCount("spot", "lifetimeCloses");
    const int futuresExpired = streamCount("futures", "lifetimeCloses");
    QVERIFY(spotOpened > 0 && futuresOpened > 0);
    QCOMPARE(sim.control("POST", "/streams/lifetime", {{"seconds", 2}}).value("httpStatus").toInt(), 200);
    // Each market's connection runs out twice: the second time it is one
    // the books opened again after the first.
    QTRY_VERIFY_WITH_TIMEOUT(streamCount("spot", "lifetimeCloses") >= spotExpired + 2
                                 && streamCount("futures", "lifetimeCloses") >= futuresExpired + 2,
                             20000);
    QCOMPARE(sim.control("POST", "/streams/lifetime", {{"seconds", 86400}}).value("httpStatus").toInt(), 200);
    // Connections opened under the short lifetime may still close once more;
    // the books open new ones and carry on from them.
    QTRY_VERIFY_WITH_TIMEOUT(streamCount("spot", "connectionsAccepted") >= spotOpened + 2
                                 && streamCount("futures", "connectionsAccepted") >= futuresOpened + 2
                                 && streamCount("spot", "connections") >= 1 && streamCount("futures", "connections") >= 1,
                             20000);
    waitForEvents();
    compareWithTruth();
}

void TestBooksEndToEnd::priceMovesKeepTheWindowExact()
{
    // Move ETH up 1.5 % on spot and down on futures: the window slides over
    // levels that were never resent.
    const double spotPrice = sim.book("spot", "ETHUSDT").value("price").toString().toDouble();
    const double futuresPrice = sim.book("futures", "ETHUSDT").value("price").toString().toDouble();
    QCOMPARE(sim.control("POST", "/price", {{"market", "spot"}, {"symbol", "ETHUSDT"},
                                            {"price", QString::number(spotPrice * 1.015, 'f', 2)}}).value("httpStatus").toInt(), 200);
    QCOMPARE(sim.control("POST", "/price", {{"market", "futures"}, {"symbol", "ETHUSDT"},
                                            {"price", QString::number(futuresPrice * 0.985, 'f', 2)}}).value("httpStatus").toInt(), 200);
    waitForEvents();
    compareWithTruth();
}

void TestBooksEndToEnd::smallWindowGetsSmallSnapshotAndStaysExact()
{
    spotList << "XRPUSDT";
    futuresList << "XRPUSDT";
    spot->timerSlots();
    futures->timerSlots();
    OrderBook* spotBook = data->booksSpot.last();
    OrderBookF* futuresBook = data->booksFutures.last();
    // Refreshes are spaced on the book's clock: moving it spares the test a minute.
    const QVector<MarketBook*> books{spotBook, futuresBook};
    for (MarketBook* book : books) {
        QCOMPARE(book->symbol, QStringLiteral("XRPUSDT"));
        book->setClock(&clock);
    }
    QTRY_VERIFY_WITH_TIMEOUT(spotBook->isSynchronised() && futuresBook->isSynchronised(), 20000);
    for (MarketBook* book : books) {
        const QByteArray what = marketName(book).toUtf8();
        QVERIFY2(book->limitTick() == 50, what.constData());
        // Twice the window, in the sizes each market serves: 100 levels,
        // not 1000, and the price was known before any request.
        QVERIFY2(book->snapshotLimit() == 100, what.constData());
        QVERIFY2(book->depthUrl().query().endsWith(QLatin1String("&limit=100")), what.constData());
        QCOMPARE(book->engine().snapshotsApplied(), 1);
    }
    compareWithTruth();

    // 150 ticks down: the window now reaches 100 ticks below what the first
    // snapshot covered, over levels the stream has never sent.
    for (MarketBook* book : books) {
        const double price = sim.book(marketName(book), "XRPUSDT").value("price").toString().toDouble();
        QCOMPARE(sim.control("POST", "/price", {{"market", marketName(book)}, {"symbol", "XRPUSDT"},
                                                {"price", QString::number(price - 0.0150, 'f', 4)}})
                     .value("httpStatus").toInt(),
                 200);
    }
    QTRY_VERIFY_WITH_TIMEOUT(spotBook->engine().coverageExceeded() && futuresBook->engine().coverageExceeded(), 5000);
    clock.advance(MarketBook::kRefreshMinMs);
    QTRY_VERIFY_WITH_TIMEOUT(spotBook->engine().snapshotsApplied() == 2 && futuresBook->engine().snapshotsApplied() == 2, 10000);
    for (MarketBook* book : books) {
        QVERIFY(!book->engine().coverageExceeded());
        QCOMPARE(book->snapshotLimit(), 100);
    }
    compareWithTruth();
}

void TestBooksEndToEnd::notTradingPairIsSynchronisedAndEmpty()
{
    spotList << "BCCUSDT";
    spot->timerSlots();
    OrderBook* bcc = data->booksSpot.last();
    QCOMPARE(bcc->symbol, QStringLiteral("BCCUSDT"));
    QTRY_VERIFY_WITH_TIMEOUT(bcc->isSynchronised(), 10000);
    QVERIFY(bcc->bids().empty() && bcc->asks().empty());
    spot->timerSlots();
    for (const Symbol& s : data->spots)
        QVERIFY(s.symbol != QLatin1String("BCCUSDT"));
}

void TestBooksEndToEnd::pairNamedOutsideAsciiIsExact()
{
    // The exchange lists futures pairs named in Chinese; their names must
    // survive the URLs of the snapshot and the stream unchanged.
    const QString pair = QStringLiteral("币安人生USDT");
    futuresList << pair;
    futures->timerSlots();
    OrderBookF* book = data->booksFutures.last();
    QCOMPARE(book->symbol, pair);
    QTRY_VERIFY_WITH_TIMEOUT(book->isSynchronised(), 10000);
    waitForEvents({book});
    compareWithTruth();
    QVERIFY(!book->bids().empty());
    futures->timerSlots();
    QVERIFY(std::any_of(data->futures.cbegin(), data->futures.cend(), [&](const Symbol& s) { return s.symbol == pair; }));
}

// Every book of a market resynchronises at once (its connection dropped)
// while REST answers nothing but 429: the books wait in the client's queue,
// and the events they keep meanwhile do not grow with their number. Only a
// book whose request is on the wire keeps a full buffer, and the few whose
// turn is near keep the last few events.
void TestBooksEndToEnd::stalledResynchronisationHoldsFewEvents()
{
    spotList << kManyPairs;
    spot->timerSlots();
    QTRY_VERIFY_WITH_TIMEOUT(allSynchronised(), 30000);
    RestClient* rest = services->rest(Market::Spot);

    size_t peak = 0, overBound = 0;
    int pauses = 0, mostWaiting = 0;
    qint64 lastBlocked = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        size_t held = 0;
        for (const OrderBook* book : qAsConst(data->booksSpot))
            held += book->engine().bufferedCount();
        const size_t bound = size_t(rest->inFlightCount()) * DepthBook::kMaxBuffered
            + size_t(RestClient::kNearCount) * DepthBook::kQueuedBuffered;
        peak = std::max(peak, held);
        if (held > bound)
            overBound = std::max(overBound, held);
        const qint64 blocked = rest->blockedForMs();
        pauses += blocked > 0 && lastBlocked == 0 ? 1 : 0;
        lastBlocked = blocked;
        mostWaiting = std::max(mostWaiting, rest->queuedCount());
    });
    sampler.start(10);

    QCOMPARE(sim.control("POST", "/rest/fault", {{"market", "spot"}, {"status", 429}, {"count", -1}, {"retryAfter", 1}})
                 .value("httpStatus").toInt(),
             200);
    QVERIFY(sim.control("POST", "/streams/drop", {{"market", "spot"}}).value("dropped").toInt() >= 1);
    // The refused wave, then two probes refused: seconds of events.
    QTRY_VERIFY_WITH_TIMEOUT(pauses >= 3, 20000);
    QVERIFY2(mostWaiting > RestClient::kNearCount, qPrintable(QString::number(mostWaiting)));
    QCOMPARE(sim.control("POST", "/rest/fault", {{"market", "spot"}, {"clear", true}}).value("httpStatus").toInt(), 200);
    QTRY_VERIFY_WITH_TIMEOUT(allSynchronised(), 60000);
    sampler.stop();
    QVERIFY2(overBound == 0, qPrintable(QStringLiteral("%1 events held at once").arg(overBound)));
    // The waiting room was used, so the samples would have seen it overflow.
    QVERIFY(peak > 0);
    compareWithTruth();
}

QTEST_GUILESS_MAIN(TestBooksEndToEnd)
#include "tst_books_e2e.moc"
