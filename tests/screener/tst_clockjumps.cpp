// The system time set forward or back by an hour, on a clock the test moves
// by hand: the connection budget, the spacing of coverage refreshes and the
// liveness of density records measure their intervals on the monotonic
// clock, so the jump changes none of them; only time that really passes does.
#include "BotFilter.h"
#include "Data.h"
#include "DepthEvent.h"
#include "Filter.h"
#include "HttpResponder.h"
#include "LoadSpot.h"
#include "ManualClock.h"
#include "OrderBook.h"
#include "RestClient.h"
#include "RestReply.h"
#include "Services.h"
#include "StreamBudget.h"
#include "TableRows.h"
#include "TelegramLevel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// One hour in milliseconds (3,600,000), used as the wall-clock jump in both directions.
constexpr qint64 kHour = 3600 * 1000;

// A thousand levels a side, 0.01 apart around 100: the snapshot covers
// 90.01 to 109.99, less than a 20 % window, so every event asks for a
// coverage refresh once the spacing allows.
QByteArray deepSnapshot(qint64 id)
{
    QJsonArray bids, asks;
    for (int i = 0; i < 1000; ++i) {
        // Formatting with two decimals keeps each price exactly on the 0.01 grid: i = 999 gives
        // bid "90.01" and ask "109.99", not a value with float drift.
        bids.append(QJsonArray{QString::number(100.00 - 0.01 * i, 'f', 2), "1.0"});
        asks.append(QJsonArray{QString::number(100.01 + 0.01 * i, 'f', 2), "1.0"});
    }
    // The snapshot's lastUpdateId is `id`, so the first diff that follows on has U = id + 1 (101
    // for the snapshot served here).
    return QJsonDocument(QJsonObject{{"lastUpdateId", id}, {"bids", bids}, {"asks", asks}}).toJson(QJsonDocument::Compact);
}

DepthEvent diff(qint64 id)
{
    DepthEvent e;
    QString error;
    // U and u are both `id`, so diff(101), diff(102) chain under the spot rule U = previous u + 1;
    // the bid quantity at 100.00 is the id itself, so each event really changes the book.
    const QByteArray frame = "{\"e\":\"depthUpdate\",\"U\":" + QByteArray::number(id) + ",\"u\":" + QByteArray::number(id)
        + ",\"b\":[[\"100.00\",\"" + QByteArray::number(id) + "\"]],\"a\":[]}";
    // qFatal stops the whole run rather than one row, since every test that drives a book depends
    // on these frames parsing.
    if (!DepthEvent::parse(frame, &e, &error))
        qFatal("test event does not parse: %s", qPrintable(error));
    return e;
}

// A BTCUSDT book on `clock`, synchronised on the deep snapshot and taken
// past its coverage by one event; `filter` must outlive it.
void openPastCoverage(OrderBook& book, const MarketFeed& feed, ManualClock& clock, Filter& filter)
{
    // A wide window: it reaches below 90.01, the deepest bid the snapshot holds, so the book soon
    // finds its coverage exceeded.
    filter.depthGlass = 20;
    book.symbol = "BTCUSDT";
    book.setFeed(feed);
    book.setClock(&clock);
    // 0.01 matches the spacing of the snapshot's levels.
    book.loadSpot(0.01, &filter);
    // Connecting makes the book request its snapshot from the local server; QTRY_VERIFY keeps the
    // event loop running until the reply is applied.
    book.onConnected();
    QTRY_VERIFY(book.isSynchronised());
    // Event 101 follows snapshot 100 directly; coverage is judged on events, so this one is what
    // marks it exceeded.
    book.onDepthEvent(diff(101));
}

} // namespace

class TestClockJumps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectionBudget_data();
    void connectionBudget();
    void refreshSpacing_data();
    void refreshSpacing();
    void refreshWaitsForAnIdleQueue_data();
    void refreshWaitsForAnIdleQueue();
    void liveness_data();
    void liveness();

private:
    // Answers both REST paths for every test; `services` is built only after it listens, because
    // its endpoints carry this server's port.
    HttpResponder rest;
    std::unique_ptr<Services> services;
};

void TestClockJumps::initTestCase()
{
    QVERIFY(rest.listen());
    HttpAnswer snapshot;
    snapshot.body = deepSnapshot(100);
    rest.answer("/api/v3/depth", snapshot);
    HttpAnswer limited;
    // A 429 with Retry-After puts a client into a wait of its own, which
    // refreshWaitsForAnIdleQueue relies on.
    limited.status = 429;
    limited.header("Retry-After", "600");
    rest.answer("/api/v3/limited", limited);
    // Nothing listens for streams: the books are driven through their slots.
    services = std::make_unique<Services>(Endpoints::fromJson(
        "{\"spotRest\":\"" + rest.base().toString().toUtf8() + "\",\"spotStream\":\"ws://127.0.0.1:1\"}"));
}

void TestClockJumps::connectionBudget_data()
{
    QTest::addColumn<bool>("full");          // all 3 connections of the window used, one more waiting
    QTest::addColumn<qint64>("wallJumpMs");
    QTest::addColumn<qint64>("passedMs");    // monotonic time that passes after the jump
    QTest::addColumn<int>("granted");        // of the waiter and 3 new requests

    // Must equal the window given to StreamBudget in connectionBudget.
    const qint64 window = 300000;
    QTest::newRow("at rest, forward an hour: the window is not emptied") << false << kHour << qint64(0) << 1;
    QTest::newRow("at rest, back an hour, a window passes: it empties") << false << -kHour << window << 3;
    QTest::newRow("full, forward an hour: the waiter still waits") << true << kHour << qint64(0) << 0;
    QTest::newRow("full, back an hour, a window passes: the waiter goes") << true << -kHour << window << 3;
    QTest::newRow("full, back an hour, nothing passes: it waits") << true << -kHour << qint64(0) << 0;
}

void TestClockJumps::connectionBudget()
{
    QFETCH(bool, full);
    QFETCH(qint64, wallJumpMs);
    QFETCH(qint64, passedMs);
    QFETCH(int, granted);

    ManualClock clock;
    StreamBudget budget(3, 300000);
    budget.setClock(&clock);
    QObject context;
    int before = 0;
    // The full case takes all 3 grants of the window; at rest 2 are used, leaving one free.
    for (int i = 0; i < (full ? 3 : 2); ++i)
        budget.request(&context, [&before] { ++before; });
    QCOMPARE(before, full ? 3 : 2);
    int after = 0;
    if (full)
        budget.request(&context, [&after] { ++after; });
    QCOMPARE(after, 0);

    // Only wall time moves; the steady reading the budget uses stays put.
    clock.jumpWall(wallJumpMs);
    // One extra millisecond puts the elapsed time strictly past the window: 300000 passed becomes
    // 300001. With nothing passed, nothing is added.
    clock.advance(passedMs + (passedMs > 0 ? 1 : 0));
    // Lets the budget look at its queue again after the clock moved, so the waiter can go if the
    // window emptied.
    budget.pump();
    // The full case adds 2 to the waiter, the at-rest case 3, so three requests always compete for
    // what is left.
    for (int i = 0; i < (full ? 2 : 3); ++i)
        budget.request(&context, [&after] { ++after; });
    QCOMPARE(after, granted);
    // After a window passes, the count starts over and equals what was just granted; otherwise the
    // earlier grants stay counted: 2 + 1 at rest, or 3 when full.
    QCOMPARE(budget.usedInWindow(), passedMs > 0 ? granted : 3);
}

void TestClockJumps::refreshSpacing_data()
{
    QTest::addColumn<qint64>("wallJumpMs");
    QTest::addColumn<qint64>("passedMs");
    QTest::addColumn<bool>("refreshes");

    const qint64 spacing = MarketBook::kRefreshMinMs;
    QTest::newRow("forward an hour: no early refresh") << kHour << qint64(0) << false;
    QTest::newRow("back an hour, the spacing passes: it refreshes") << -kHour << spacing << true;
    QTest::newRow("forward an hour, the spacing passes") << kHour << spacing << true;
    QTest::newRow("back an hour, nothing passes") << -kHour << qint64(0) << false;
}

void TestClockJumps::refreshSpacing()
{
    QFETCH(qint64, wallJumpMs);
    QFETCH(qint64, passedMs);
    QFETCH(bool, refreshes);

    ManualClock clock;
    Filter filter;
    OrderBook book;
    openPastCoverage(book, services->feed(Market::Spot), clock, filter);
    QVERIFY(book.engine().coverageExceeded());
    // The spacing counts from the snapshot, and the clock has not moved yet, so event 101 must not
    // start a refresh.
    QVERIFY2(!book.engine().refreshing(), "a refresh right after the snapshot");

    clock.jumpWall(wallJumpMs);
    clock.advance(passedMs);
    // Refreshing is only decided on an event, so event 102 is what tests the spacing after the
    // jump.
    book.onDepthEvent(diff(102));
    QCOMPARE(book.engine().refreshing(), refreshes);
}

void TestClockJumps::refreshWaitsForAnIdleQueue_data()
{
    QTest::addColumn<int>("waiting"); // other requests in the REST queue
    QTest::addColumn<bool>("refreshes");

    QTest::newRow("nothing waiting: it refreshes") << 0 << true;
    QTest::newRow("a queue of snapshots waiting: it does not") << 6 << false;
}

void TestClockJumps::refreshWaitsForAnIdleQueue()
{
    QFETCH(int, waiting);
    QFETCH(bool, refreshes);

    // A client of its own: this one is held up by a rate limit.
    Services own(Endpoints::fromJson("{\"spotRest\":\"" + rest.base().toString().toUtf8()
                                     + "\",\"spotStream\":\"ws://127.0.0.1:1\"}"));
    // A Services of its own, so the rate-limit wait set up here does not hold up the shared client
    // used by other tests.
    RestClient* client = own.rest(Market::Spot);
    ManualClock clock;
    Filter filter;
    OrderBook book;
    openPastCoverage(book, own.feed(Market::Spot), clock, filter);
    QVERIFY(book.engine().coverageExceeded());

    if (waiting) {
        client->get(rest.url("/api/v3/limited"), 1, nullptr, [](const RestReply&) {});
        // Waits until the 429 reply has arrived and the client has taken on its wait.
        QTRY_VERIFY(client->blockedForMs() > 0);
        // While the client is blocked these requests cannot go out, so all of them sit in its
        // queue.
        for (int i = 0; i < waiting; ++i)
            client->get(rest.url("/api/v3/depth"), 1, nullptr, [](const RestReply&) {});
        QCOMPARE(client->queuedCount(), waiting);
    }
    // The full spacing passes, so only the state of the queue decides whether the refresh starts.
    clock.advance(MarketBook::kRefreshMinMs);
    book.onDepthEvent(diff(102));
    QCOMPARE(book.engine().refreshing(), refreshes);
}

void TestClockJumps::liveness_data()
{
    QTest::addColumn<qint64>("wallJumpMs");
    QTest::addColumn<qint64>("passedMs");
    QTest::addColumn<bool>("live");

    // One past the limit; the last row passes exactly kLiveMs and stays live, so the limit itself
    // still counts as live.
    const qint64 dead = Symbol::kLiveMs + 1;
    QTest::newRow("forward an hour: still live") << kHour << qint64(0) << true;
    QTest::newRow("back an hour, the book falls silent: not live") << -kHour << dead << false;
    QTest::newRow("forward an hour, silent") << kHour << dead << false;
    QTest::newRow("back an hour, heard a moment ago") << -kHour << Symbol::kLiveMs << true;
}

void TestClockJumps::liveness()
{
    QFETCH(qint64, wallJumpMs);
    QFETCH(qint64, passedMs);
    QFETCH(bool, live);

    ManualClock clock;
    Data data;
    QStringList spotList{"BTCUSDT"}, futuresList;
    data.setList(&spotList);
    data.setListFutures(&futuresList);
    // Gives BTCUSDT its 0.01 tick size, from which the scanner sets up the book.
    data.setExchangeInfo(Market::Spot, QJsonArray{QJsonObject{{"symbol", "BTCUSDT"},
                                           {"filters", QJsonArray{QJsonObject{{"filterType", "PRICE_FILTER"}, {"tickSize", "0.01"}}}}}});
    Filter filter;
    filter.depthGlass = 1;
    BotFilter bot;
    LoadSpot scanner;
    scanner.setData(&spotList, &data, &filter, &bot);
    scanner.setFeed(services->feed(Market::Spot));
    scanner.setClock(&clock);
    // The first pass creates one book for the single listed symbol.
    scanner.timerSlots();
    QCOMPARE(data.booksSpot.size(), 1);
    OrderBook* book = data.booksSpot[0];
    book->onConnected();
    QTRY_VERIFY(book->isSynchronised());
    book->onDepthEvent(diff(101)); // what makes it live: the stream delivers
    // The second pass, after the book has delivered an event, builds the symbol records checked
    // below.
    scanner.timerSlots();
    QCOMPARE(data.spots.size(), 2);

    clock.jumpWall(wallJumpMs);
    clock.advance(passedMs);
    for (const Symbol& record : qAsConst(data.spots)) {
        QCOMPARE(record.isLive(clock.steadyMs()), live);
        // The row is given both wall and steady time; only the steady reading may decide whether
        // it is live.
        QCOMPARE(TableRows::row(record, TableRows::spotBands(filter), clock.wallTime(), clock.steadyMs()).live, live);
    }
    QCOMPARE(TelegramLevel::livePrice(data.spots, "BTCUSDT", clock.steadyMs()) > 0, live);
    // The books in data.booksSpot are held as raw pointers and deleted here by the test.
    qDeleteAll(data.booksSpot);
}

QTEST_GUILESS_MAIN(TestClockJumps)
#include "tst_clockjumps.moc"
