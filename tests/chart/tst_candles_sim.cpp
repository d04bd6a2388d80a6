// Kline streams against the market simulator: charts on the same pair share
// one stream on the market's stream connection, older pages arrive on
// demand, a lost connection leaves no hole in the candles, and a SUBSCRIBE
// the exchange refuses or ignores is asked for again.
#include "CandleFutureSocet.h"
#include "CandleLoad.h"
#include "CandleSpotSocet.h"
#include "Data.h"
#include "DepthBook.h"
#include "DepthStreamHub.h"
#include "Endpoints.h"
#include "HttpResponder.h"
#include "KlineParse.h"
#include "MarketSim.h"
#include "RestClient.h"
#include "Services.h"

#include <QtTest>

namespace {

// One program's worth of kline machinery, on its own connections.
struct Fixture
{
    explicit Fixture(const Endpoints& endpoints)
        : services(endpoints)
    {
    }

    Services services;
    Data data;
    CandleLoad load{&data, services.feed(Market::Spot), services.feed(Market::Futures)};

    // Looked up each time: the store's vectors may grow.
    const DbCandle& list(const MarketKlines* s) const
    {
        return (s->market() == Market::Spot ? data.candlesSpot : data.candlesFutures).at(s->storeIndex);
    }
    DepthStreamHub& hub(bool spot) { return *services.hub(spot ? Market::Spot : Market::Futures); }
};

// Every step between neighbours is `step` ms, down to `downTo`; "" when so,
// else where it breaks.
QString contiguous(const DbCandle& list, quint64 step, quint64 downTo)
{
    for (int i = 1; i < list.candles.size() && list.candles[i - 1].openTime > downTo; ++i)
        if (list.candles[i - 1].openTime - list.candles[i].openTime != step)
            return QStringLiteral("%1 follows %2").arg(list.candles[i - 1].openTime).arg(list.candles[i].openTime);
    return QString();
}

void addMarketRows()
{
    QTest::addColumn<bool>("spot");
    QTest::newRow("spot") << true;
    QTest::newRow("futures") << false;
}

} // namespace

class TstCandlesSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sharedStreamsAndOlderPages_data();
    void sharedStreamsAndOlderPages();
    void lostConnectionLeavesNoGap_data();
    void lostConnectionLeavesNoGap();
    void refusedSubscribeIsRetried_data();
    void refusedSubscribeIsRetried();
    void candleClosedUnseenGetsItsFinalValues();
    void historyGoesAheadOfTheSnapshotWave_data();
    void historyGoesAheadOfTheSnapshotWave();

private:
    QJsonObject status(bool spot) { return sim.control("GET", "/status").value(spot ? "spot" : "futures").toObject(); }

    MarketSim sim;
    Endpoints endpoints;
};

void TstCandlesSim::initTestCase()
{
    QVERIFY2(sim.start({"--symbols", "BTCUSDT,ETHUSDT", "--kline-ms", "200"}), qPrintable(sim.error()));
    QJsonObject config = sim.readyLine();
    config.remove("ready");
    config.remove("control");
    endpoints = Endpoints::fromJson(QJsonDocument(config).toJson());
}

void TstCandlesSim::sharedStreamsAndOlderPages_data()
{
    addMarketRows();
}

void TstCandlesSim::sharedStreamsAndOlderPages()
{
    QFETCH(bool, spot);
    Fixture f(endpoints);
    const auto load = [&](const QString& pair, const QString& interval) {
        spot ? f.load.loadSpot(pair, interval) : f.load.loadFutures(pair, interval);
    };
    load("BTCUSDT", "1m");
    load("btcusdt", "1m");
    load("BTCUSDT", "1M");
    QVector<MarketKlines*> streams;
    if (spot)
        streams = {f.load.spotStreams.begin(), f.load.spotStreams.end()};
    else
        streams = {f.load.futuresStreams.begin(), f.load.futuresStreams.end()};
    QCOMPARE(streams.size(), 2);
    MarketKlines* minutes = streams[0];
    MarketKlines* months = streams[1];
    QTRY_VERIFY_WITH_TIMEOUT(minutes->isLive() && months->isLive() && !minutes->isCatchingUp()
                                 && f.list(minutes).candles.size() >= 2 && f.list(months).candles.size() >= 2,
                             15000);
    // On the wire too: two streams, on the market's one connection.
    QCOMPARE(status(spot).value("streams").toInt(), 2);
    QCOMPARE(status(spot).value("connections").toInt(), 1);
    QCOMPARE(f.hub(spot).connectionCount(), 1);
    const auto& m = f.list(months).candles;
    QVERIFY(m[0].openTime - m[1].openTime >= 28ULL * 86400000);
    QVERIFY2(contiguous(f.list(minutes), 60000, 0).isEmpty(), qPrintable(contiguous(f.list(minutes), 60000, 0)));

    // An older page ending at the oldest candle: only the new ones are added.
    const int held = f.list(minutes).candles.size();
    const quint64 oldest = f.list(minutes).candles.last().openTime;
    spot ? f.load.loadSpot("btcusdt", "1m", oldest) : f.load.loadFutures("btcusdt", "1m", oldest);
    QTRY_VERIFY_WITH_TIMEOUT(f.list(minutes).candles.size() > held, 10000);
    QCOMPARE(f.list(minutes).candles.size(), held + 499);
    QCOMPARE(f.list(minutes).candles.last().openTime, oldest - 499 * 60000ULL);
    QVERIFY2(contiguous(f.list(minutes), 60000, 0).isEmpty(), qPrintable(contiguous(f.list(minutes), 60000, 0)));
}

void TstCandlesSim::lostConnectionLeavesNoGap_data()
{
    QTest::addColumn<int>("page");
    // A three-second outage of one-second candles misses at least three.
    QTest::newRow("gap within the latest page") << 0;
    QTest::newRow("gap longer than one page") << 2;
}

void TstCandlesSim::lostConnectionLeavesNoGap()
{
    QFETCH(int, page);
    QCOMPARE(sim.control("POST", "/klines/page", {{"market", "spot"}, {"limit", page}}).value("httpStatus").toInt(), 200);
    Fixture f(endpoints);
    f.load.loadSpot("BTCUSDT", "1s");
    MarketKlines* s = f.load.spotStreams.first();
    QTRY_VERIFY_WITH_TIMEOUT(s->isLive() && !s->isCatchingUp() && f.list(s).candles.size() >= 3, 15000);

    const quint64 before = f.list(s).lastTime();
    const int pagesBefore = s->pagesRequested();
    QCOMPARE(sim.control("POST", "/streams/outage", {{"market", "spot"}, {"ms", 3000}}).value("dropped").toInt(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!s->isLive(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(s->isLive() && !s->isCatchingUp() && f.list(s).lastTime() >= before + 3000, 20000);
    const DbCandle& list = f.list(s);
    const quint64 from = list.candles.last().openTime;
    QVERIFY2(contiguous(list, 1000, from).isEmpty(), qPrintable(contiguous(list, 1000, from)));
    QVERIFY(from < before);
    const int pages = s->pagesRequested() - pagesBefore;
    if (page == 2)
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    else
        QCOMPARE(pages, 1);

    // The closed candles are the exchange's, the one forming at the loss
    // included: its last events never came.
    const MarketSim::Reply truth = MarketSim::fetch(MarketSim::join(
        sim.spotRest(), QStringLiteral("/api/v3/klines?symbol=BTCUSDT&interval=1s&limit=1000&startTime=%1").arg(from)));
    QVector<CandlesSymbol> real;
    QString error;
    QVERIFY2(KlineParse::readPage(truth.body, &real, &error), qPrintable(error));
    QHash<quint64, CandlesSymbol> byTime;
    for (const CandlesSymbol& c : real)
        byTime.insert(c.openTime, c);
    int compared = 0;
    for (const CandlesSymbol& c : list.candles) {
        if (c.openTime + 2000 > list.lastTime())
            continue;
        QVERIFY2(byTime.contains(c.openTime), qPrintable(QString::number(c.openTime)));
        const CandlesSymbol& r = byTime[c.openTime];
        const QString at = QStringLiteral("candle %1 (lost at %2)").arg(c.openTime).arg(before);
        QVERIFY2(c.open == r.open && c.close == r.close && c.high == r.high && c.low == r.low && c.volume == r.volume,
                 qPrintable(at));
        ++compared;
    }
    QVERIFY(compared >= 3);
    sim.control("POST", "/klines/page", {{"market", "spot"}, {"limit", 0}});
}

void TstCandlesSim::candleClosedUnseenGetsItsFinalValues()
{
    // The first page is made while a candle forms, and the stream's first
    // event is already for a later one: the stream never sends that candle,
    // so its values are the page's early ones until a page ending with it
    // brings the final ones. The pages come from a stand-in; the stream is
    // the simulator's, whose candles are newer than the page's.
    HttpResponder rest;
    QVERIFY(rest.listen());
    const quint64 forming = quint64(QDateTime::currentMSecsSinceEpoch()) / 1000 * 1000 - 3000;
    const auto page = [&](const char* close, const char* volume) {
        HttpAnswer a;
        a.body = QStringLiteral(R"([[%1,"100","102","99","100.5","3",%2,"300",5,"1","100","0"],)"
                                R"([%3,"100.5","101","100","%4","%5",%6,"100",2,"1","100","0"]])")
                     .arg(forming - 1000).arg(forming - 1).arg(forming).arg(QLatin1String(close))
                     .arg(QLatin1String(volume)).arg(forming + 999)
                     .toUtf8();
        return a;
    };
    rest.answer("/api/v3/klines", QList<HttpAnswer>{page("100.7", "1"), page("100.2", "4.5")});
    QJsonObject config = sim.readyLine();
    config.remove("ready");
    config.remove("control");
    config.insert("spotRest", rest.base().toString());
    Fixture f(Endpoints::fromJson(QJsonDocument(config).toJson()));

    f.load.loadSpot("BTCUSDT", "1s");
    MarketKlines* s = f.load.spotStreams.first();
    QTRY_VERIFY_WITH_TIMEOUT(s->isLive() && f.list(s).lastTime() > forming, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(rest.count("/api/v3/klines"), 2, 5000);
    QVERIFY2(rest.requests().last().path.contains(QStringLiteral("endTime=%1").arg(forming)),
             qPrintable(rest.requests().last().path));
    const auto held = [&]() -> CandlesSymbol {
        for (const CandlesSymbol& c : f.list(s).candles)
            if (c.openTime == forming)
                return c;
        return CandlesSymbol();
    };
    QTRY_COMPARE_WITH_TIMEOUT(held().close, 100.2, 5000);
    QCOMPARE(held().volume, 4.5);
    QCOMPARE(held().open, 100.5);
}

void TstCandlesSim::refusedSubscribeIsRetried_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("refused") << false;
    QTest::newRow("left unanswered") << true;
}

void TstCandlesSim::refusedSubscribeIsRetried()
{
    QFETCH(bool, silent);
    Fixture f(endpoints);
    f.hub(true).setSubscribeTimeoutMs(1500);
    f.load.loadSpot("BTCUSDT", "1m");
    QTRY_VERIFY_WITH_TIMEOUT(f.load.spotStreams.first()->isLive(), 15000);

    // The next stream joins the open connection by SUBSCRIBE, which fails once.
    sim.control("POST", "/streams/refuse", {{"market", "spot"}, {"count", 1}, {"silent", silent}});
    f.load.loadSpot("ETHUSDT", "1m");
    MarketKlines* eth = f.load.spotStreams.last();
    QTRY_VERIFY_WITH_TIMEOUT(eth->isLive() && f.list(eth).candles.size() >= 2, 15000);
    QCOMPARE(f.hub(true).resubscribes(), 1);
    QCOMPARE(f.hub(true).connectionCount(), 1);
    QVERIFY(sim.log().contains(silent ? "left unanswered" : "refused as the control interface asked"));
}

void TstCandlesSim::historyGoesAheadOfTheSnapshotWave_data()
{
    addMarketRows();
}

// A chart opened while the order books of a whole market wait for their
// snapshots (the start-up wave: minutes at a full market) gets its history
// at the next room in the weight budget, not after the wave.
void TstCandlesSim::historyGoesAheadOfTheSnapshotWave()
{
    QFETCH(bool, spot);
    Fixture f(endpoints);
    const Market market = spot ? Market::Spot : Market::Futures;
    RestClient* rest = f.services.rest(market);
    // A short window, so that room frees in seconds as it would in the
    // middle of a wave; five windows' worth of snapshots, counted as the
    // largest (the simulator is asked for small ones).
    rest->setWindowMs(2000);
    const int weight = DepthBook::snapshotWeight(market, DepthBook::kLargestLimit);
    const int wave = 5 * rest->budget() / weight;
    int snapshots = 0;
    for (int i = 0; i < wave; ++i)
        rest->get(f.services.endpoints().depth(market, QStringLiteral("ETHUSDT"), 5), weight, nullptr,
                  [&snapshots](const RestReply&) { ++snapshots; });
    QVERIFY(rest->queuedCount() > wave / 2);

    spot ? f.load.loadSpot("BTCUSDT", "1m") : f.load.loadFutures("BTCUSDT", "1m");
    MarketKlines* s = spot ? static_cast<MarketKlines*>(f.load.spotStreams.first()) : f.load.futuresStreams.first();
    QTRY_VERIFY_WITH_TIMEOUT(f.list(s).candles.size() >= 100, 15000);
    // At least a window's worth of the wave, queued before the page, still waits.
    QVERIFY2(wave - snapshots - rest->inFlightCount() >= rest->budget() / weight,
             qPrintable(QStringLiteral("%1 of %2 snapshots answered").arg(snapshots).arg(wave)));
    QTRY_COMPARE_WITH_TIMEOUT(snapshots, wave, 30000);
}

QTEST_GUILESS_MAIN(TstCandlesSim)
#include "tst_candles_sim.moc"
