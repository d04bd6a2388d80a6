// The exchange of today against the market simulator, which behaves as it:
// futures books and candles live on their new paths while the old ones stay
// silent; a connection that answers pings and carries nothing is replaced
// and its books are not live meanwhile; a shutdown notice and the 24-hour
// limit are met by handing every stream over to a new connection, without a
// snapshot and without a moment in which a book is not live; a stream whose
// first event on the new connection does not follow on resynchronises alone;
// and the hourly exchange information lets go of a pair that stopped
// trading, picks up one that started, and rebuilds a book on a new price step.
#include "BotFilter.h"
#include "CandleFutureSocet.h"
#include "CandleLoad.h"
#include "CandleSpotSocet.h"
#include "Data.h"
#include "DepthStream.h"
#include "DepthStreamHub.h"
#include "Endpoints.h"
#include "Filter.h"
#include "LoadExchangeInfo.h"
#include "LoadFutures.h"
#include "LoadSpot.h"
#include "ManualClock.h"
#include "MarketSim.h"
#include "OrderBook.h"
#include "OrderBookF.h"
#include "Services.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QStringList kSpotPairs = {"BTCUSDT", "ETHUSDT", "BNBUSDT", "XRPUSDT", "ADAUSDT", "DOGEUSDT", "SOLUSDT",
                                "DOTUSDT", "LTCUSDT", "TRXUSDT", "AVAXUSDT", "LINKUSDT", "ATOMUSDT", "ETCUSDT",
                                "XLMUSDT", "BCHUSDT", "FILUSDT", "NEARUSDT", "UNIUSDT", "AAVEUSDT"};
const QStringList kFuturesPairs = {"BTCUSDT", "ETHUSDT", "XRPUSDT"};

// One program's worth of books on one market, with services of its own so
// that each test counts only its own connections.
struct Market1
{
    Market1(const Endpoints& endpoints, Market market, const QStringList& pairs, const Clock* clock = nullptr)
        : services(endpoints)
        , market(market)
        , list(pairs)
    {
        hub()->setClock(clock);
        filter.depthGlass = 1;
        if (market == Market::Spot) {
            data.setList(&list);
            scanner = std::make_unique<LoadSpot>();
        } else {
            data.setListFutures(&list);
            scanner = std::make_unique<LoadFutures>();
        }
        scanner->setData(&list, &data, &filter, &bot);
        scanner->setFeed(services.feed(market));
        scanner->setClock(clock);
    }
    ~Market1()
    {
        scanner.reset();
        qDeleteAll(data.booksSpot);
        qDeleteAll(data.booksFutures);
    }

    bool loadInfo()
    {
        const MarketSim::Reply r = MarketSim::fetch(services.endpoints().exchangeInfo(market));
        data.setExchangeInfo(market, r.json().object().value("symbols").toArray());
        return !data.exchangeInfo(market).isEmpty();
    }
    DepthStreamHub* hub() { return services.hub(market); }
    QVector<MarketBook*> books() const
    {
        QVector<MarketBook*> out;
        for (OrderBook* b : data.booksSpot)
            out << b;
        for (OrderBookF* b : data.booksFutures)
            out << b;
        return out;
    }
    MarketBook* book(const QString& pair) const
    {
        for (MarketBook* b : books())
            if (b->symbol == pair)
                return b;
        return nullptr;
    }
    bool allLive() const
    {
        const QVector<MarketBook*> all = books();
        return all.size() == list.size()
            && std::all_of(all.begin(), all.end(), [](const MarketBook* b) { return b->isLive(); });
    }

    Services services;
    Market market;
    QStringList list;
    Data data;
    Filter filter;
    BotFilter bot;
    std::unique_ptr<BookScanner> scanner;
};

// Looks at every book every 100 ms and notes each time one is not live.
class LiveSampler
{
public:
    explicit LiveSampler(const Market1& m)
        : market_(m)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            ++samples_;
            for (const MarketBook* b : market_.books())
                if (!b->isLive())
                    notLive_ << b->symbol;
        });
        timer_.start(100);
    }
    int samples() const { return samples_; }
    // The pairs seen not live, once per sample.
    QStringList notLive() const { return notLive_; }
    QStringList notLiveBut(const QString& pair) const
    {
        QStringList out = notLive_;
        out.removeAll(pair);
        return out;
    }

private:
    const Market1& market_;
    QTimer timer_;
    int samples_ = 0;
    QStringList notLive_;
};

} // namespace

class TestExchangeEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void futuresLiveOnTheirPaths();
    void openButSilentConnectionIsReplaced();
    void shutdownNoticeHandsOverWithoutABlindMoment();
    void noticeInEitherFormOnEitherMarket_data();
    void noticeInEitherFormOnEitherMarket();
    void rotationsAreSpreadAndBlindless();
    void replacementAheadOfTheOldConnection_data();
    void replacementAheadOfTheOldConnection();
    void handoverThatDoesNotFollowOnResynchronisesThatBookOnly();
    void listingChangesAtTheHourlyReload();

private:
    QJsonObject status(const char* market) { return sim.control("GET", "/status").value(QLatin1String(market)).toObject(); }
    int depthRequests(const char* market, const QString& pair = QString())
    {
        return sim.control("GET", "/requests", {{"market", market}, {"symbol", pair}}).value("depth").toInt(-1);
    }
    // Brings every book of `m` live; connections with `perConnection` streams.
    bool start(Market1& m, int perConnection = DepthStreamHub::kStreamsPerConnection)
    {
        if (!m.loadInfo())
            return false;
        m.hub()->setStreamsPerConnection(perConnection);
        m.scanner->timerSlots();
        return QTest::qWaitFor([&] { return m.allLive(); }, 30000);
    }

    MarketSim sim;
    Endpoints endpoints;
};

void TestExchangeEndToEnd::initTestCase()
{
    QVERIFY2(sim.start({"--symbols", (kSpotPairs + kFuturesPairs + QStringList{"BCCUSDT"}).join(','), "--spot-depth-ms", "100", "--futures-depth-ms",
                        "50", "--step-ms", "50", "--kline-ms", "200"}),
             qPrintable(sim.error()));
    QJsonObject config = sim.readyLine();
    config.remove("ready");
    config.remove("control");
    endpoints = Endpoints::fromJson(QJsonDocument(config).toJson());
}

void TestExchangeEndToEnd::futuresLiveOnTheirPaths()
{
    // The simulator's old common futures path answers the handshake and then
    // sends nothing: the books and the chart must find the new ones.
    Market1 futures(endpoints, Market::Futures, kFuturesPairs);
    CandleLoad charts(&futures.data, futures.services.feed(Market::Spot), futures.services.feed(Market::Futures));
    charts.loadFutures("BTCUSDT", "1m");
    QVERIFY(start(futures));
    const CandleFutureSocet* candles = charts.futuresStreams.first();
    const DbCandle& list = futures.data.candlesFutures.at(candles->storeIndex);
    QTRY_VERIFY_WITH_TIMEOUT(candles->isLive() && list.updated > 0, 10000);
    // The forming candle moves, event after event.
    const quint64 first = list.updated;
    QTRY_VERIFY_WITH_TIMEOUT(list.updated > first, 5000);
    const quint64 second = list.updated;
    QTRY_VERIFY_WITH_TIMEOUT(list.updated > second, 5000);

    // Book data and klines on two connections, none on the old path.
    QCOMPARE(futures.hub()->connectionCount(), 2);
    QCOMPARE(status("futures").value("connections").toInt(), 2);
    QCOMPARE(status("futures").value("retiredPathConnections").toInt(), 0);
    QCOMPARE(futures.hub()->silentLosses(), 0);
    for (const MarketBook* b : futures.books())
        QVERIFY2(b->engine().gaps() == 0 && !b->bids().empty(), qPrintable(b->symbol));
}

void TestExchangeEndToEnd::openButSilentConnectionIsReplaced()
{
    // Time as the hub and the books see it moves by hand: thirty seconds of
    // silence cost a test none.
    ManualClock clock;
    Market1 spot(endpoints, Market::Spot, kSpotPairs.mid(0, 3), &clock);
    QVERIFY(start(spot));
    auto* stream = spot.hub()->findChild<DepthStream*>();
    QVERIFY(stream);
    QCOMPARE(sim.control("POST", "/streams/mute", {{"market", "spot"}, {"symbol", "BTCUSDT"}, {"pongs", true}}).value("muted").toInt(), 1);
    // What was on its way when the connection fell silent.
    QTest::qWait(300);

    // Our pings are answered, so the stream keeps the connection; but no
    // book is live once kLiveMs has passed without an event, snapshot or not.
    const qint64 pongsBefore = stream->lastFrameMs();
    for (int second = 1; second < DepthStreamHub::kSilentMs / 1000; ++second) {
        clock.advance(1000);
        QTest::qWait(60);
        if (second > Symbol::kLiveMs / 1000)
            for (const MarketBook* b : spot.books())
                QVERIFY2(!b->isLive() && b->isSynchronised(), qPrintable(QStringLiteral("%1 at %2 s").arg(b->symbol).arg(second)));
    }
    QVERIFY(stream->lastFrameMs() > pongsBefore);
    QCOMPARE(spot.hub()->silentLosses(), 0);
    QCOMPARE(spot.scanner->liveCount(), 0);

    // Thirty seconds without an event: replaced, and the books start over on
    // the new connection.
    clock.advance(1500);
    QTRY_COMPARE_WITH_TIMEOUT(spot.hub()->silentLosses(), 1, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(spot.allLive(), 20000);
    QCOMPARE(spot.scanner->liveCount(), 3);
    for (const MarketBook* b : spot.books())
        QVERIFY(b->interruptions() >= 1);
}

void TestExchangeEndToEnd::shutdownNoticeHandsOverWithoutABlindMoment()
{
    Market1 spot(endpoints, Market::Spot, kSpotPairs);
    QVERIFY(start(spot, 10));
    QCOMPARE(spot.hub()->connectionCount(), 2);
    const int accepted = status("spot").value("connectionsAccepted").toInt();
    const int snapshots = depthRequests("spot");
    QMap<QString, int> interruptions;
    for (const MarketBook* b : spot.books())
        interruptions.insert(b->symbol, b->interruptions());
    LiveSampler sampler(spot);
    QElapsedTimer sinceNotice;
    sinceNotice.start();

    QCOMPARE(sim.control("POST", "/streams/drop", {{"market", "spot"}, {"shutdown", true}, {"graceMs", 30000}}).value("dropped").toInt(), 2);
    // Replacements open at once, long before the close.
    QTRY_COMPARE_WITH_TIMEOUT(spot.hub()->shutdownNotices(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(status("spot").value("connectionsAccepted").toInt() == accepted + 2, 5000);
    // Every stream moved, so the old connections were closed by us.
    QTRY_COMPARE_WITH_TIMEOUT(spot.hub()->connectionCount(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(status("spot").value("connections").toInt(), 2, 5000);
    QVERIFY2(sinceNotice.elapsed() < 25000, qPrintable(QString::number(sinceNotice.elapsed())));
    // A while on the new connections.
    const int samples = sampler.samples();
    QTRY_VERIFY_WITH_TIMEOUT(sampler.samples() >= samples + 20, 5000);

    QVERIFY2(sampler.notLive().isEmpty(), qPrintable(sampler.notLive().join(',')));
    QCOMPARE(depthRequests("spot"), snapshots);
    for (const MarketBook* b : spot.books()) {
        QVERIFY2(b->interruptions() == interruptions.value(b->symbol), qPrintable(b->symbol));
        QVERIFY2(b->isLive() && b->engine().gaps() == 0, qPrintable(b->symbol));
    }
}

void TestExchangeEndToEnd::noticeInEitherFormOnEitherMarket_data()
{
    QTest::addColumn<bool>("spot");
    QTest::addColumn<bool>("raw");
    QTest::newRow("futures, combined envelope") << false << false;
    QTest::newRow("futures, bare event") << false << true;
    QTest::newRow("spot, bare event") << true << true;
}

void TestExchangeEndToEnd::noticeInEitherFormOnEitherMarket()
{
    // The notice is read whatever the market and whether or not it comes in
    // the combined envelope: the streams move before the server closes.
    QFETCH(bool, spot);
    QFETCH(bool, raw);
    const char* name = spot ? "spot" : "futures";
    Market1 m(endpoints, spot ? Market::Spot : Market::Futures, spot ? kSpotPairs.mid(0, 3) : QStringList(kFuturesPairs));
    QVERIFY(start(m));
    const int accepted = status(name).value("connectionsAccepted").toInt();
    const int snapshots = depthRequests(name);
    LiveSampler sampler(m);
    QCOMPARE(sim.control("POST", "/streams/drop", {{"market", name}, {"shutdown", true}, {"raw", raw}, {"graceMs", 20000}})
                 .value("dropped")
                 .toInt(),
             1);
    QTRY_COMPARE_WITH_TIMEOUT(m.hub()->shutdownNotices(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(status(name).value("connectionsAccepted").toInt() == accepted + 1, 5000);
    // The old connection was closed by us, well within its grace.
    QTRY_COMPARE_WITH_TIMEOUT(status(name).value("connections").toInt(), 1, 15000);
    QCOMPARE(m.hub()->connectionCount(), 1);
    const int samples = sampler.samples();
    QTRY_VERIFY_WITH_TIMEOUT(sampler.samples() >= samples + 10, 5000);
    QVERIFY2(sampler.notLive().isEmpty(), qPrintable(sampler.notLive().join(',')));
    QCOMPARE(depthRequests(name), snapshots);
    for (const MarketBook* b : m.books())
        QVERIFY2(b->interruptions() == 0 && b->isLive(), qPrintable(b->symbol));
}

void TestExchangeEndToEnd::rotationsAreSpreadAndBlindless()
{
    // Three connections, opened together, carrying five books and a chart's
    // klines. The server would end them at 20 s; they are replaced from 6 s on.
    QCOMPARE(sim.control("POST", "/streams/lifetime", {{"market", "spot"}, {"seconds", 20}}).value("httpStatus").toInt(), 200);
    Market1 spot(endpoints, Market::Spot, kSpotPairs.mid(0, 5));
    spot.hub()->setRotationAgeMs(6000);
    CandleLoad charts(&spot.data, spot.services.feed(Market::Spot), spot.services.feed(Market::Futures));
    charts.loadSpot("BTCUSDT", "1m");
    QVERIFY(start(spot, 2));
    QCOMPARE(spot.hub()->connectionCount(), 3);
    const MarketKlines* candles = charts.spotStreams.first();
    QTRY_VERIFY_WITH_TIMEOUT(candles->isLive() && !candles->isCatchingUp(), 10000);
    const int pages = candles->pagesRequested();
    const int expired = status("spot").value("lifetimeCloses").toInt();
    const int snapshots = depthRequests("spot");
    LiveSampler sampler(spot);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> rotatedAt;
    connect(spot.hub(), &DepthStreamHub::handoverStarted, this, [&] { rotatedAt << clock.elapsed(); });

    QTRY_VERIFY_WITH_TIMEOUT(spot.hub()->rotations() >= 3, 15000);
    // No further round (the new connections would come due 6 s on): the
    // overlaps run out and three connections remain.
    const qint64 spacing = spot.hub()->rotationSpacingMs();
    spot.hub()->setRotationAgeMs(0);
    QTRY_COMPARE_WITH_TIMEOUT(spot.hub()->connectionCount(), 3, 15000);
    const int samples = sampler.samples();
    QTRY_VERIFY_WITH_TIMEOUT(sampler.samples() >= samples + 10, 5000);
    sim.control("POST", "/streams/lifetime", {{"market", "spot"}, {"seconds", 86400}});

    // No two at the same moment, and before the server's end.
    QCOMPARE(rotatedAt.size(), spot.hub()->rotations());
    std::sort(rotatedAt.begin(), rotatedAt.end());
    for (int i = 1; i < rotatedAt.size(); ++i)
        QVERIFY2(rotatedAt[i] - rotatedAt[i - 1] >= spacing,
                 qPrintable(QStringLiteral("%1 ms apart").arg(rotatedAt[i] - rotatedAt[i - 1])));
    QCOMPARE(status("spot").value("lifetimeCloses").toInt(), expired);
    QCOMPARE(depthRequests("spot"), snapshots);
    QVERIFY2(sampler.notLive().isEmpty(), qPrintable(sampler.notLive().join(',')));
    for (const MarketBook* b : spot.books())
        QVERIFY2(b->interruptions() == 0, qPrintable(b->symbol));
    // The klines switched without a gap fill, and go on.
    QVERIFY(candles->isLive());
    QCOMPARE(candles->pagesRequested(), pages);
    const DbCandle& list = spot.data.candlesSpot.at(candles->storeIndex);
    const quint64 updated = list.updated;
    QTRY_VERIFY_WITH_TIMEOUT(list.updated > updated, 5000);
}

void TestExchangeEndToEnd::replacementAheadOfTheOldConnection_data()
{
    QTest::addColumn<int>("lagMs");
    QTest::newRow("most of a second") << 700;
    // Longer than the usual overlap: a loaded machine reads the old
    // connection this far behind; it still delivers, and is waited for.
    QTest::newRow("seconds, beyond the usual overlap") << int(DepthStreamHub::kOverlapMs + 2000);
}

void TestExchangeEndToEnd::replacementAheadOfTheOldConnection()
{
    // The old connection's path is slow: its events come late, so the
    // replacement's first events are ahead of every book. The books wait for
    // the old connection to catch up instead of counting gaps.
    QFETCH(int, lagMs);
    Market1 spot(endpoints, Market::Spot, kSpotPairs.mid(0, 5));
    QVERIFY(start(spot));
    QCOMPARE(sim.control("POST", "/streams/lag", {{"market", "spot"}, {"ms", lagMs}}).value("lagging").toInt(), 1);
    // Late events flowing, and the books live on them again.
    QTest::qWait(lagMs + 300);
    QTRY_VERIFY_WITH_TIMEOUT(spot.allLive(), 5000);
    const int snapshots = depthRequests("spot");
    LiveSampler sampler(spot);
    QCOMPARE(sim.control("POST", "/streams/drop", {{"market", "spot"}, {"shutdown", true}, {"graceMs", 25000}}).value("dropped").toInt(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(spot.hub()->shutdownNotices(), 1, 5000);
    // The overlap runs out and the old connection closes.
    QTRY_COMPARE_WITH_TIMEOUT(status("spot").value("connections").toInt(), 1, 15000);
    QCOMPARE(spot.hub()->connectionCount(), 1);
    const int samples = sampler.samples();
    QTRY_VERIFY_WITH_TIMEOUT(sampler.samples() >= samples + 10, 5000);
    QVERIFY2(sampler.notLive().isEmpty(), qPrintable(sampler.notLive().join(',')));
    QCOMPARE(depthRequests("spot"), snapshots);
    for (const MarketBook* b : spot.books())
        QVERIFY2(b->engine().gaps() == 0 && b->interruptions() == 0 && b->isLive(), qPrintable(b->symbol));
}

void TestExchangeEndToEnd::handoverThatDoesNotFollowOnResynchronisesThatBookOnly()
{
    Market1 spot(endpoints, Market::Spot, kSpotPairs.mid(0, 5));
    QVERIFY(start(spot));
    const QString odd = QStringLiteral("ETHUSDT");
    MarketBook* oddBook = spot.book(odd);
    QVERIFY(oddBook);
    QMap<QString, int> snapshots;
    for (const QString& pair : spot.list)
        snapshots.insert(pair, depthRequests("spot", pair));
    const int gaps = oddBook->engine().gaps();
    LiveSampler sampler(spot);

    // The replacement misses ETHUSDT's first two seconds of events, and the
    // old connection is gone after one: ETHUSDT's next event does not follow on.
    QCOMPARE(sim.control("POST", "/streams/skip", {{"market", "spot"}, {"symbol", odd}, {"count", 20}}).value("httpStatus").toInt(), 200);
    QCOMPARE(sim.control("POST", "/streams/drop", {{"market", "spot"}, {"shutdown", true}, {"graceMs", 1000}}).value("dropped").toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(oddBook->engine().gaps() > gaps, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(oddBook->isLive(), 10000);
    const int samples = sampler.samples();
    QTRY_VERIFY_WITH_TIMEOUT(sampler.samples() >= samples + 10, 5000);

    // ETHUSDT may have been back before the sampler looked: its new snapshot
    // shows it resynchronised.
    QVERIFY2(sampler.notLiveBut(odd).isEmpty(), qPrintable(sampler.notLiveBut(odd).join(',')));
    for (const QString& pair : spot.list) {
        const int more = depthRequests("spot", pair) - snapshots.value(pair);
        QVERIFY2(pair == odd ? more >= 1 : more == 0, qPrintable(pair));
        if (pair != odd)
            QVERIFY2(spot.book(pair)->interruptions() == 0, qPrintable(pair));
    }
    QCOMPARE(spot.hub()->connectionCount(), 1);
}

void TestExchangeEndToEnd::listingChangesAtTheHourlyReload()
{
    // BCCUSDT is halted in the listing; SOLUSDT and BTCUSDT trade.
    Market1 spot(endpoints, Market::Spot, {"BTCUSDT", "SOLUSDT", "BCCUSDT"});
    LoadExchangeInfo info;
    info.setClients(spot.services.rest(Market::Spot), spot.services.rest(Market::Futures));
    QSignalSpy loaded(&info, &LoadExchangeInfo::loaded);
    info.start(&spot.data);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 10000);
    spot.scanner->timerSlots();
    QTRY_VERIFY_WITH_TIMEOUT(spot.books().size() == 2 && spot.book("BTCUSDT")->isLive() && spot.book("SOLUSDT")->isLive(), 20000);
    QCOMPARE(spot.scanner->notTradingCount(), 1);
    QCOMPARE(sim.control("GET", "/requests", {{"market", "spot"}, {"symbol", "BCCUSDT"}}).value("subscriptions").toInt(-1), 0);
    MarketBook* btc = spot.book("BTCUSDT");
    const int btcSnapshots = btc->engine().snapshotsApplied();

    // An hour later: SOLUSDT halted, BCCUSDT trading, BTCUSDT on a finer step.
    QCOMPARE(sim.control("POST", "/symbol", {{"market", "spot"}, {"symbol", "SOLUSDT"}, {"status", "BREAK"}}).value("httpStatus").toInt(), 200);
    QCOMPARE(sim.control("POST", "/symbol", {{"market", "spot"}, {"symbol", "BCCUSDT"}, {"status", "TRADING"}}).value("httpStatus").toInt(), 200);
    QCOMPARE(sim.control("POST", "/symbol", {{"market", "spot"}, {"symbol", "BTCUSDT"}, {"tickSize", "0.001"}}).value("httpStatus").toInt(), 200);
    QVERIFY(info.reloadDueInMs(Market::Spot) > LoadExchangeInfo::kReloadMs - 60000);
    info.setReloadInterval(100);
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 4, 10000);
    spot.scanner->timerSlots();

    QVERIFY(!spot.book("SOLUSDT"));
    QCOMPARE(spot.book("BTCUSDT"), btc);
    QCOMPARE(btc->tickSize(), 0.001);
    QTRY_VERIFY_WITH_TIMEOUT(spot.book("BCCUSDT") && spot.book("BCCUSDT")->isLive() && btc->isLive(), 20000);
    QCOMPARE(btc->engine().snapshotsApplied(), btcSnapshots + 1);
    QCOMPARE(spot.scanner->notTradingCount(), 1);
    QCOMPARE(spot.scanner->bookCount(), 2);
    // The rebuilt book is the market: its best bid on the new step is the truth's.
    sim.control("POST", "/pause", {{"market", "spot"}, {"symbol", "BTCUSDT"}, {"paused", true}});
    QTRY_VERIFY_WITH_TIMEOUT(qint64(sim.book("spot", "BTCUSDT").value("lastUpdateId").toDouble()) == btc->engine().lastUpdateId(), 5000);
    const QJsonObject truth = sim.book("spot", "BTCUSDT");
    QCOMPARE(btc->bestBid(), truth.value("bids").toArray().first().toArray().at(0).toString().toDouble());
    sim.control("POST", "/pause", {{"market", "spot"}, {"symbol", "BTCUSDT"}, {"paused", false}});
    // The halted pair's stream was let go.
    QTRY_VERIFY_WITH_TIMEOUT(status("spot").value("streams").toInt() == 2, 5000);
}

QTEST_GUILESS_MAIN(TestExchangeEndToEnd)
#include "tst_exchange_e2e.moc"
