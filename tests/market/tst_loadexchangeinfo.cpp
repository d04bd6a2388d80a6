/*
 * Tests the loader that fetches exchange information for both markets and fills the store, against
 * a local HTTP responder that plays a scripted list of answers per path. Each test builds an
 * Exchange (server plus one RestClient per market, both pointed at the same server), scripts each
 * path with a letter string, then hands the clients to LoadExchangeInfo before calling start()
 * with the store. Checks read the server's request counts and timestamps, the loaded signal, the
 * loader's retry and reload timers and what the store holds. Retry delays are set small so that
 * whole retry sequences run within the eight-second timeouts.
 */
#include "Data.h"
#include "HttpResponder.h"
#include "LoadExchangeInfo.h"
#include "RestClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Both markets share one server, so these paths alone tell spot requests from futures requests in
// counts and timestamps.
const QString kSpotPath = QStringLiteral("/api/v3/exchangeInfo");
const QString kFuturesPath = QStringLiteral("/fapi/v1/exchangeInfo");

// A fixture that cannot be opened yields an empty body rather than stopping the test, and the
// assertions on pair counts then fail.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(TM_SOURCE_DIR "/tests/market/fixtures/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only the body is set; every other field of HttpAnswer keeps its default.
HttpAnswer ok(const QByteArray& body)
{
    HttpAnswer a;
    a.body = body;
    return a;
}

// The default body is an exchange-style error object, so callers usually name only the code.
HttpAnswer status(int code, const QByteArray& body = R"({"code":-1000,"msg":"An unknown error occurred."})")
{
    HttpAnswer a;
    a.status = code;
    a.body = body;
    return a;
}

// Answers named by a letter, so one table can script a whole exchange:
// S/F = the real spot/futures reply, 5 = HTTP 500, R = 429 with Retry-After 1,
// J = 200 with a body that is not JSON, N = 200 without "symbols",
// E = 200 with an empty "symbols" array, H = the real spot reply with
// BTCUSDT halted ("BREAK") and a price step of 0.001.
QList<HttpAnswer> script(const QString& letters)
{
    QList<HttpAnswer> answers;
    for (QChar c : letters) {
        // A letter with no case adds no answer, so the list can be shorter than the string.
        switch (c.toLatin1()) {
        case 'S': answers << ok(fixture("spot-exchangeinfo.json")); break;
        case 'H': {
            QJsonObject reply = QJsonDocument::fromJson(fixture("spot-exchangeinfo.json")).object();
            QJsonArray symbols = reply.value("symbols").toArray();
            for (int i = 0; i < symbols.size(); ++i) {
                QJsonObject pair = symbols[i].toObject();
                if (pair.value("symbol").toString() != QLatin1String("BTCUSDT"))
                    continue;
                pair.insert("status", "BREAK");
                QJsonArray filters = pair.value("filters").toArray();
                QJsonObject price = filters[0].toObject();
                price.insert("tickSize", "0.00100000");
                // QJson values are copies, so each edited level is written back up the chain:
                // filter into filters, filters into pair, pair into symbols, symbols into reply.
                filters[0] = price;
                pair.insert("filters", filters);
                symbols[i] = pair;
            }
            reply.insert("symbols", symbols);
            answers << ok(QJsonDocument(reply).toJson(QJsonDocument::Compact));
            break;
        }
        case 'F': answers << ok(fixture("futures-exchangeinfo.json")); break;
        case '5': answers << status(500); break;
        case 'R': answers << status(429, R"({"code":-1003,"msg":"Too many requests."})").header("Retry-After", "1"); break;
        case 'J': answers << ok("<html>maintenance</html>"); break;
        case 'N': answers << ok(R"({"timezone":"UTC"})"); break;
        case 'E': answers << ok(R"({"symbols":[]})"); break;
        }
    }
    return answers;
}

// The clients sit behind unique_ptr because they can only be built once listen() has given the
// server its base URL.
struct Exchange
{
    HttpResponder server;
    std::unique_ptr<RestClient> spot;
    std::unique_ptr<RestClient> futures;

    // Returns false if the server cannot listen; the clients stay null in that case.
    bool start()
    {
        if (!server.listen())
            return false;
        const QByteArray base = server.base().toString().toLatin1();
        // Spot and futures endpoints get the same base, so one server answers both.
        const Endpoints endpoints = Endpoints::fromJson("{\"spotRest\":\"" + base + "\",\"futuresRest\":\"" + base + "\"}");
        spot = std::make_unique<RestClient>(endpoints, Market::Spot, RestClient::defaultBudget(Market::Spot));
        futures = std::make_unique<RestClient>(endpoints, Market::Futures, RestClient::defaultBudget(Market::Futures));
        return true;
    }
};

} // namespace

class TestLoadExchangeInfo : public QObject
{
    Q_OBJECT

private slots:
    void loads_data();
    void loads();
    void pauseGrowsWhileFailing();
    void reloadsAndKeepsWhatItHadOnFailure();
    void nothingLeavesBeforeStart();
};

// Each row: the answers of each market in turn, then what the store holds
// once things have settled and how many requests each market made.
void TestLoadExchangeInfo::loads_data()
{
    QTest::addColumn<QString>("spotAnswers");
    QTest::addColumn<QString>("futuresAnswers");
    QTest::addColumn<int>("spotPairs");
    QTest::addColumn<int>("futuresPairs");
    // Counts the server must have seen; -1 for futures means that market never succeeds and is
    // only required to be asked at least three times.
    QTest::addColumn<int>("spotRequests");
    QTest::addColumn<int>("futuresRequests");
    // Least gap between the first two spot requests; 0 leaves timing unchecked.
    QTest::addColumn<int>("spotRetryNotBeforeMs");

    QTest::newRow("both markets answer") << "S" << "F" << 2142 << 626 << 1 << 1 << 0;
    QTest::newRow("futures keeps failing") << "S" << "5" << 2142 << 0 << 1 << -1 << 0;
    // 950 is a little under the one-second Retry-After, leaving room for timer slack.
    QTest::newRow("rate limited spot waits Retry-After, then loads") << "RS" << "F" << 2142 << 626 << 2 << 1 << 950;
    // J, N and E must all count as failures for the loader to keep asking: 5, J, N and E fail, F
    // loads, five requests in all.
    QTest::newRow("retries bring futures online") << "S" << "5JNEF" << 2142 << 626 << 1 << 5 << 0;
    QTest::newRow("spot recovers after a server error") << "55S" << "F" << 2142 << 626 << 3 << 1 << 0;
}

void TestLoadExchangeInfo::loads()
{
    QFETCH(QString, spotAnswers);
    QFETCH(QString, futuresAnswers);
    QFETCH(int, spotPairs);
    QFETCH(int, futuresPairs);
    QFETCH(int, spotRequests);
    QFETCH(int, futuresRequests);
    QFETCH(int, spotRetryNotBeforeMs);

    Exchange exchange;
    QVERIFY(exchange.start());
    exchange.server.answer(kSpotPath, script(spotAnswers));
    exchange.server.answer(kFuturesPath, script(futuresAnswers));

    Data data;
    LoadExchangeInfo loader;
    loader.setClients(exchange.spot.get(), exchange.futures.get());
    // With the doubling seen in pauseGrowsWhileFailing, pauses run 30, 60, 120, 120 ms, so "5JNEF"
    // finishes in about 330 ms plus round trips.
    loader.setRetryDelays(30, 120);
    QSignalSpy loaded(&loader, &LoadExchangeInfo::loaded);
    loader.start(&data);

    // One loaded signal per market that ends with pairs: "futures keeps failing" expects 1, the
    // others 2.
    const int expectedSignals = (spotPairs > 0) + (futuresPairs > 0);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), expectedSignals, 8000);
    if (futuresRequests < 0) {
        // With pauses of 30 and 60 ms, three futures requests arrive well within the timeout.
        QTRY_VERIFY2_WITH_TIMEOUT(exchange.server.count(kFuturesPath) >= 3, "a failing market is asked again", 8000);
    } else {
        // Both are in: nothing is on its way, no retry is due any more, and
        // each market is loaded again in an hour.
        QCOMPARE(exchange.spot->inFlightCount() + exchange.futures->inFlightCount(), 0);
        for (Market market : {Market::Spot, Market::Futures}) {
            QCOMPARE(loader.retryDelayMs(market), 0);
            const int due = loader.reloadDueInMs(market);
            // The reload timer has only run down since the load, so it must lie within the last
            // minute below kReloadMs.
            QVERIFY2(due > LoadExchangeInfo::kReloadMs - 60000 && due <= LoadExchangeInfo::kReloadMs, qPrintable(QString::number(due)));
        }
    }
    QCOMPARE(data.infoSpot.size(), spotPairs);
    QCOMPARE(data.infoFutures.size(), futuresPairs);
    QCOMPARE(exchange.server.count(kSpotPath), spotRequests);
    if (futuresRequests >= 0) {
        QCOMPARE(exchange.server.count(kFuturesPath), futuresRequests);
        QCOMPARE(loader.retryDelayMs(Market::Futures), 0);
    } else {
        QVERIFY2(exchange.server.count(kFuturesPath) >= 3, "a failing market is asked again");
        // A market still failing keeps a positive retry delay.
        QVERIFY(loader.retryDelayMs(Market::Futures) > 0);
    }
    if (spotPairs)
        QCOMPARE(data.getTickSizeSpot("BTCUSDT"), 0.01);
    if (futuresPairs)
        QCOMPARE(data.getTickSizeFutures("BTCUSDT"), 0.1);
    if (spotRetryNotBeforeMs) {
        QList<qint64> times;
        for (const auto& r : exchange.server.requests())
            if (r.path == kSpotPath)
                times << r.atMs;
        // Only rows starting "RS" set this column, so there are at least two spot timestamps.
        QVERIFY2(times[1] - times[0] >= spotRetryNotBeforeMs, qPrintable(QString::number(times[1] - times[0])));
    }
    // Each market was announced at most once.
    QCOMPARE(loaded.size(), expectedSignals);
}

void TestLoadExchangeInfo::pauseGrowsWhileFailing()
{
    Exchange exchange;
    QVERIFY(exchange.start());
    exchange.server.answer(kSpotPath, script("F")); // spot loads
    exchange.server.answer(kFuturesPath, script("5"));

    Data data;
    LoadExchangeInfo loader;
    loader.setClients(exchange.spot.get(), exchange.futures.get());
    // Pauses start at 100 ms, double each failure and stop at 400: 100, 200, 400, 400, 400.
    loader.setRetryDelays(100, 400);
    loader.start(&data);
    // One first request and five retries give the five gaps checked below.
    QTRY_COMPARE_WITH_TIMEOUT(exchange.server.count(kFuturesPath), 6, 8000);

    QList<qint64> times;
    for (const auto& r : exchange.server.requests())
        if (r.path == kFuturesPath)
            times << r.atMs;
    // Pauses of 100, 200, 400, 400, 400 ms: each at least that long, and
    // the capped ones well short of a further doubling.
    const qint64 expected[] = {100, 200, 400, 400, 400};
    for (int i = 0; i < 5; ++i) {
        const qint64 gap = times[i + 1] - times[i];
        // Every gap may come 20 ms early; gaps 3 and 4 must also stay under 790 ms, so a further
        // doubling to 800 fails.
        QVERIFY2(gap >= expected[i] - 20 && (i < 3 || gap < 2 * expected[i] - 10),
                 qPrintable(QStringLiteral("gap %1: %2 ms, expected %3").arg(i).arg(gap).arg(expected[i])));
    }
    // Spot loaded once and its client was charged exactly one load; the futures failures went
    // through the other client.
    QCOMPARE(exchange.spot->usedWeight(), LoadExchangeInfo::kSpotWeight);
}

void TestLoadExchangeInfo::reloadsAndKeepsWhatItHadOnFailure()
{
    Exchange exchange;
    QVERIFY(exchange.start());
    // Loaded; the first reload fails; the retry brings a changed list.
    exchange.server.answer(kSpotPath, script("S5H"));
    exchange.server.answer(kFuturesPath, script("F"));

    Data data;
    LoadExchangeInfo loader;
    loader.setClients(exchange.spot.get(), exchange.futures.get());
    // Equal first and longest pause: every retry waits 50 ms.
    loader.setRetryDelays(50, 50);
    QSignalSpy loaded(&loader, &LoadExchangeInfo::loaded);
    loader.start(&data);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 2, 8000);
    QCOMPARE(data.pairInfo(Market::Spot, "BTCUSDT").status, QStringLiteral("TRADING"));
    QCOMPARE(data.getTickSizeSpot("BTCUSDT"), 0.01);
    QCOMPARE(exchange.server.count(kSpotPath), 1);

    // Cuts the wait before the next reload to 300 ms, so the scripted "5" answers it.
    loader.setReloadInterval(300);
    QTRY_COMPARE_WITH_TIMEOUT(exchange.server.count(kSpotPath), 2, 5000);
    // The failed reload changed nothing.
    QTRY_VERIFY_WITH_TIMEOUT(loader.retryDelayMs(Market::Spot) > 0, 5000);
    QCOMPARE(data.infoSpot.size(), 2142);
    QCOMPARE(data.pairInfo(Market::Spot, "BTCUSDT").status, QStringLiteral("TRADING"));

    // The retry 50 ms later gets the "H" answer with BTCUSDT halted.
    QTRY_VERIFY_WITH_TIMEOUT(data.pairInfo(Market::Spot, "BTCUSDT").status == QLatin1String("BREAK"), 5000);
    QCOMPARE(data.getTickSizeSpot("BTCUSDT"), 0.001);
    QVERIFY(!data.pairInfo(Market::Spot, "BTCUSDT").trading());
    // Pairs not touched by the changed reply keep trading.
    QVERIFY(data.pairInfo(Market::Spot, "ETHUSDT").trading());
    QCOMPARE(data.infoSpot.size(), 2142);
    // A successful load clears the retry delay.
    QCOMPARE(loader.retryDelayMs(Market::Spot), 0);
    // Every load is charged its weight.
    QVERIFY(exchange.spot->usedWeight() >= 3 * LoadExchangeInfo::kSpotWeight);
}

void TestLoadExchangeInfo::nothingLeavesBeforeStart()
{
    Exchange exchange;
    QVERIFY(exchange.start());
    exchange.server.answer(kSpotPath, script("S"));
    exchange.server.answer(kFuturesPath, script("F"));
    Data data;
    {
        LoadExchangeInfo loader;
        loader.setClients(exchange.spot.get(), exchange.futures.get());
        // Ten event-loop passes let any queued call or zero-length timer fire, so none can hide a
        // request.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(exchange.spot->inFlightCount() + exchange.futures->inFlightCount(), 0);
        QCOMPARE(exchange.spot->queuedCount() + exchange.futures->queuedCount(), 0);
        QCOMPARE(exchange.server.requests().size(), 0);
        loader.start(&data);
        // start() puts the spot request on the wire before returning, without an event-loop pass.
        QCOMPARE(exchange.spot->inFlightCount(), 1);
    } // the loader goes away with its requests on the way
    // The clients still finish the orphaned requests, but nothing reaches the store.
    QTRY_COMPARE(exchange.spot->inFlightCount() + exchange.futures->inFlightCount(), 0);
    QVERIFY(data.infoSpot.isEmpty());
    QVERIFY(data.infoFutures.isEmpty());
}

QTEST_GUILESS_MAIN(TestLoadExchangeInfo)
#include "tst_loadexchangeinfo.moc"
