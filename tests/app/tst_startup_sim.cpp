// The program's start against the market simulator: real processes, real
// sockets, the real exchange-information replies.
#include "CandleLoad.h"
#include "DepthStreamHub.h"
#include "Data.h"
#include "Endpoints.h"
#include "LoadExchangeInfo.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MarketSim.h"

#include <QLabel>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

// One simulator, started in initTestCase, serves every test; cleanup clears any injected fault
// after each test so that a fault does not affect the next one.
class TestStartupSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void bothMarketsOnline();
    void failingMarketStaysOffline();
    void httpErrorThenRetryComesOnline();
    void chartCandlesArrive_data();
    void chartCandlesArrive();
    void statusBarCountsTradingPairsOnly();

private:
    MarketSim sim_;
    // Working directory for the whole case; the endpoints file is written here so that a
    // MainWindow built without arguments finds the simulator.
    QTemporaryDir work_;
    QString savedDir_;
};

void TestStartupSim::initTestCase()
{
    QVERIFY(work_.isValid());
    QVERIFY2(sim_.start(), qPrintable(sim_.error()));
    QVERIFY(sim_.writeEndpoints(work_.path()));
    savedDir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work_.path()));
    // Checks that the default path, resolved from the new working directory, gives the simulator's
    // spot address.
    QCOMPARE(Endpoints::fromFile(Endpoints::defaultPath()).base(Endpoints::SpotRest), sim_.spotRest());
}

void TestStartupSim::cleanupTestCase()
{
    QDir::setCurrent(savedDir_);
}

void TestStartupSim::cleanup()
{
    sim_.control("POST", "/rest/fault", {{"clear", true}});
}

void TestStartupSim::bothMarketsOnline()
{
    // The window reads ./data/endpoints.json, as at a real start.
    MainWindow w;
    QCOMPARE(w.getServices()->endpoints().base(Endpoints::FuturesRest), sim_.futuresRest());
    // Straight after construction both markets show as offline; exchange information arrives later
    // through the event loop, which QTRY keeps polling for up to 15 s.
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("SPOT - OFFLINE. FUTURES - OFFLINE"));
    QTRY_COMPARE_WITH_TIMEOUT(w.statusBar()->currentMessage(), QStringLiteral("SPOT - ONLINE. FUTURES - ONLINE"), 15000);
    const Data& data = *w.getData();
    QVERIFY(data.infoSpot.size() > 400);
    QVERIFY(data.infoFutures.size() > 100);
    QCOMPARE(data.getTickSizeSpot("BTCUSDT"), 0.01);
    // The lowercase symbol still finds the futures entry, so the lookup is shown to ignore case.
    QCOMPARE(data.getTickSizeFutures("btcusdt"), 0.1);
}

void TestStartupSim::chartCandlesArrive_data()
{
    QTest::addColumn<bool>("spot");
    QTest::newRow("spot") << true;
    QTest::newRow("futures") << false;
}

void TestStartupSim::chartCandlesArrive()
{
    // The window's registry reaches each market's own hosts: the latest page
    // and the live candle land in that market's store list.
    QFETCH(bool, spot);
    MainWindow w;
    CandleLoad* load = w.getCandleLoad();
    QVERIFY(load);
    spot ? load->loadSpot("ethusdt", "5m") : load->loadFutures("ethusdt", "5m");
    const QVector<DbCandle>& lists = spot ? w.getData()->candlesSpot : w.getData()->candlesFutures;
    // Loading makes exactly one store list for the chosen market and leaves the other market's
    // list empty.
    QCOMPARE(lists.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(lists.at(0).candles.size() >= 500 && lists.at(0).updated > 0, 15000);
    QVERIFY((spot ? w.getData()->candlesFutures : w.getData()->candlesSpot).isEmpty());
}

void TestStartupSim::failingMarketStaysOffline()
{
    // The reply's own httpStatus of 200 confirms that the simulator accepted the fault; futures
    // requests are then answered with HTTP 500.
    QCOMPARE(sim_.control("POST", "/rest/fault", {{"market", "futures"}, {"status", 500}, {"count", -1}})
                 .value("httpStatus").toInt(), 200);
    LogCapture log;
    MainWindow w;
    // Short retry delays let several retries fit within the wait.
    w.getExchangeInfo()->setRetryDelays(200, 400);
    QTRY_COMPARE_WITH_TIMEOUT(w.statusBar()->currentMessage(), QStringLiteral("SPOT - ONLINE. FUTURES - OFFLINE"), 15000);
    // A few retries, all refused.
    const int before = log.count(QStringLiteral("futures exchange information failed"));
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("futures exchange information failed")) >= before + 3, 15000);
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("SPOT - ONLINE. FUTURES - OFFLINE"));
    QVERIFY(w.getData()->infoFutures.isEmpty());
    // A positive delay means a further retry is still scheduled.
    QVERIFY(w.getExchangeInfo()->retryDelayMs(Market::Futures) > 0);
}

void TestStartupSim::httpErrorThenRetryComesOnline()
{
    QCOMPARE(sim_.control("POST", "/rest/fault", {{"market", "spot"}, {"status", 503}, {"count", 2}})
                 .value("httpStatus").toInt(), 200);
    LogCapture log;
    MainWindow w;
    w.getExchangeInfo()->setRetryDelays(200, 400);
    QTRY_COMPARE_WITH_TIMEOUT(w.statusBar()->currentMessage(), QStringLiteral("SPOT - ONLINE. FUTURES - ONLINE"), 15000);
    // Both refusals were met and each answered by a retry, whether or not a
    // status tick fell between them.
    QCOMPARE(log.count(QStringLiteral("spot exchange information failed: HTTP 503")), 2);
    QCOMPARE(log.count(QStringLiteral("futures exchange information failed")), 0);
    // After the retry succeeds the spot delay is back to 0, and the spot data is loaded, as the
    // ETHBTC tick size shows.
    QCOMPARE(w.getExchangeInfo()->retryDelayMs(Market::Spot), 0);
    QCOMPARE(w.getData()->getTickSizeSpot("ETHBTC"), 0.000001);
}

void TestStartupSim::statusBarCountsTradingPairsOnly()
{
    // Watch lists holding pairs that do not trade (BCCUSDT and VENUSDT are
    // halted on spot, EOSUSDT is settling on futures), and a rotation age.
    QFile settings(QStringLiteral("data/setting.set"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"listSpots":"[\"BTCUSDT\",\"BCCUSDT\",\"VENUSDT\"]","listFutures":"[\"BTCUSDT\",\"EOSUSDT\"]",)"
                   R"("depthGlass":"1","streamRotationSeconds":"3600"})");
    settings.close();
    // The settings file sits in the working directory shared by all tests, so it is removed even
    // when a check returns early.
    const auto removeSettings = qScopeGuard([] { QFile::remove(QStringLiteral("data/setting.set")); });
    MainWindow w;
    // streamRotationSeconds of 3600 becomes a rotation age of 3600 × 1000 = 3 600 000 ms on each
    // market's hub.
    QCOMPARE(w.getServices()->hub(Market::Spot)->rotationAgeMs(), 3600 * 1000LL);
    QCOMPARE(w.getServices()->hub(Market::Futures)->rotationAgeMs(), 3600 * 1000LL);
    const QLabel* books = w.findChild<QLabel*>(QStringLiteral("booksLabel"));
    QVERIFY(books);
    // Only BTCUSDT counts on each side; the two halted spot pairs and the settling futures pair
    // are shown as not trading.
    QTRY_COMPARE_WITH_TIMEOUT(books->text(), QStringLiteral("Books 1/1 (2 not trading) · 1/1 (1 not trading)"), 30000);
    // The simulator saw no depth request for the halted pair and no subscription for the settling
    // one; the default of -1 makes a missing key fail the check.
    QCOMPARE(sim_.control("GET", "/requests", {{"market", "spot"}, {"symbol", "BCCUSDT"}}).value("depth").toInt(-1), 0);
    QCOMPARE(sim_.control("GET", "/requests", {{"market", "futures"}, {"symbol", "EOSUSDT"}}).value("subscriptions").toInt(-1), 0);
}

// QTEST_MAIN builds a full application, which the MainWindow widget needs.
QTEST_MAIN(TestStartupSim)
#include "tst_startup_sim.moc"
