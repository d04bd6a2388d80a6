// The wall journal on live books against the market simulator: a wall eaten
// by the price, a wall pulled while the price is away, a dropped connection
// (the wall back afterwards goes on in its row; one that is not ends
// unknown), a wall re-placed a tick further each time,
// the 24-hour volume behind the time to eat, the journal kept across a
// restart, a database held by another program, and old walls kept while the
// computer's clock disagrees with the exchange's.
#include "BotFilter.h"
#include "Data.h"
#include "Endpoints.h"
#include "Filter.h"
#include "LoadFutures.h"
#include "ManualClock.h"
#include "MarketSim.h"
#include "OrderBookF.h"
#include "Services.h"
#include "TickerVolume.h"
#include "WallJournal.h"
#include "WallStore.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kPair = QStringLiteral("BTCUSDT");
// Above every wall the simulator makes by itself, so only placed ones count.
constexpr double kMinimum = 5e8;
constexpr double kQuoteVolume = 1.44e10; // $10m a minute

} // namespace

class TestWallJournalEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void eatenByThePrice();
    void pulledWhileThePriceIsAway();
    void reconnectionContinuesTheRow();
    void wallGoneAfterAnOutageEndsUnknown();
    void wallReplacedATickFurtherIsOneWall();
    void restartKeepsTheJournal();
    void heldDatabasePausesWithoutLoss();
    void wrongClockKeepsOldWalls_data();
    void wrongClockKeepsOldWalls();

private:
    void startJournal();
    double price();
    double tick();
    // Places a wall worth about $1bn `ticks` away from the price and waits
    // until the journal has it standing; returns its price and quantity.
    void place(int side, int ticks, double* wallPrice, double* quantity, qint64* placedAtMs);
    WallRecord waitForEnd(QSignalSpy& spy);

    MarketSim sim;
    QTemporaryDir dir;
    std::unique_ptr<Services> services;
    Data* data = nullptr;
    Filter filter;
    BotFilter bot;
    QStringList spotList, futuresList;
    LoadFutures* futures = nullptr;
    TickerVolume* volumes = nullptr;
    WallJournal* journal = nullptr;
};

void TestWallJournalEndToEnd::initTestCase()
{
    qRegisterMetaType<WallRecord>("WallRecord");
    QVERIFY2(sim.start({"--symbols", kPair, "--futures-depth-ms", "50", "--step-ms", "50", "--volatility", "0"}),
             qPrintable(sim.error()));
    QJsonObject config = sim.readyLine();
    config.remove("ready");
    config.remove("control");
    services = std::make_unique<Services>(Endpoints::fromJson(QJsonDocument(config).toJson()));

    data = new Data;
    const MarketSim::Reply r = MarketSim::fetch(services->endpoints().exchangeInfo(Market::Futures));
    QCOMPARE(r.status, 200);
    data->setExchangeInfo(Market::Futures, r.json().object().value("symbols").toArray());
    futuresList = QStringList{kPair};
    data->setList(&spotList);
    data->setListFutures(&futuresList);
    filter.depthGlass = 2;
    futures = new LoadFutures;
    futures->setData(&futuresList, data, &filter, &bot);
    futures->setFeed(services->feed(Market::Futures));

    QCOMPARE(sim.control("POST", "/ticker", {{"market", "futures"}, {"symbol", kPair}, {"quoteVolume", kQuoteVolume}})
                 .value("quoteVolume").toDouble(),
             kQuoteVolume);
    volumes = new TickerVolume(services->rest(Market::Spot), services->rest(Market::Futures));
    startJournal();
    futures->start();
    QTRY_VERIFY_WITH_TIMEOUT(futures->synchronisedCount() == 1, 20000);
    // The pair is in play now, so the ticker lists it.
    QSignalSpy updated(volumes, &TickerVolume::updated);
    volumes->start();
    QTRY_COMPARE_WITH_TIMEOUT(volumes->quoteVolume(Market::Futures, kPair), kQuoteVolume, 10000);
}

void TestWallJournalEndToEnd::startJournal()
{
    journal = new WallJournal(std::make_unique<WallStore>(dir.filePath(QStringLiteral("walls.sqlite"))));
    journal->setMinimum([](Market) { return kMinimum; });
    journal->setVolumes(volumes);
    journal->setHubs(services->hub(Market::Spot), services->hub(Market::Futures));
    QVERIFY(journal->start());
    futures->setObserver(journal);
}

void TestWallJournalEndToEnd::cleanupTestCase()
{
    if (futures)
        futures->setObserver(nullptr);
    delete journal;
    delete futures;
    delete volumes;
    if (data)
        qDeleteAll(data->booksFutures);
    delete data;
}

double TestWallJournalEndToEnd::price()
{
    return sim.book("futures", kPair).value("price").toString().toDouble();
}

double TestWallJournalEndToEnd::tick()
{
    return sim.book("futures", kPair).value("tickSize").toString().toDouble();
}

void TestWallJournalEndToEnd::place(int side, int ticks, double* wallPrice, double* quantity, qint64* placedAtMs)
{
    const double p = price();
    const double t = tick();
    *wallPrice = side == 0 ? p - ticks * t : p + ticks * t;
    *quantity = std::round(1e9 / *wallPrice);
    const QJsonObject placed = sim.control("POST", "/wall",
                                           {{"market", "futures"}, {"symbol", kPair}, {"side", side == 0 ? "bid" : "ask"},
                                            {"price", QString::number(*wallPrice, 'f', 8)},
                                            {"quantity", QString::number(*quantity, 'f', 0)}});
    QVERIFY2(!placed.contains("error"), qPrintable(QJsonDocument(placed).toJson()));
    *placedAtMs = QDateTime::currentMSecsSinceEpoch();
    // The new wall among any left standing by earlier cases.
    const auto found = [&] {
        for (const WallRecord& w : journal->standing(Market::Futures, kPair))
            if (w.side == side && std::fabs(w.price - *wallPrice) < t / 2)
                return true;
        return false;
    };
    // Near the price, so its trades are followed before anything happens to it.
    QTRY_VERIFY_WITH_TIMEOUT(found() && journal->tradesFlow(Market::Futures, kPair), 10000);
    for (const WallRecord& w : journal->standing(Market::Futures, kPair))
        if (w.side == side && std::fabs(w.price - *wallPrice) < t / 2)
            *wallPrice = w.price;
}

WallRecord TestWallJournalEndToEnd::waitForEnd(QSignalSpy& spy)
{
    if (spy.isEmpty())
        spy.wait(10000);
    if (spy.isEmpty())
        return WallRecord();
    return spy.takeFirst().at(0).value<WallRecord>();
}

void TestWallJournalEndToEnd::eatenByThePrice()
{
    double wallPrice = 0, quantity = 0;
    qint64 placedAt = 0;
    place(0, 20, &wallPrice, &quantity, &placedAt);
    QSignalSpy ended(journal, &WallJournal::wallEnded);
    QTest::qWait(0);
    QElapsedTimer stood;
    stood.start();
    QTRY_VERIFY_WITH_TIMEOUT(stood.elapsed() >= 2500, 5000); // let it stand a few scans
    const qint64 movedAt = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(!sim.control("POST", "/price", {{"market", "futures"}, {"symbol", kPair},
                                            {"price", QString::number(wallPrice - 5 * tick(), 'f', 8)}})
                 .contains("error"));
    const WallRecord w = waitForEnd(ended);
    QCOMPARE(w.end, WallEndRule::Eaten);
    QCOMPARE(w.side, 0);
    QCOMPARE(w.largestQuantity, quantity);
    QVERIFY(std::fabs(w.largestDollars - quantity * wallPrice) < 1);
    // Lifetime: from placing to eating, give or take a scan (1 s) each way.
    const qint64 lifetime = w.endedMs - w.firstSeenMs;
    const qint64 truth = movedAt - placedAt;
    QVERIFY2(std::llabs(lifetime - truth) <= 2000, qPrintable(QStringLiteral("%1 vs %2").arg(lifetime).arg(truth)));
    QVERIFY(w.timesSeen >= 2);
    // $1bn at $10m a minute.
    QVERIFY2(std::fabs(w.minutesToEat - w.largestDollars / 1e7) < 0.01, qPrintable(QString::number(w.minutesToEat)));
    QVERIFY(w.timesTypical > 1);

    // It reaches the database with the next flush.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QSqlQuery q(journal->store()->database());
            q.exec(QStringLiteral("SELECT end_kind, max_qty, ended - first_seen FROM walls WHERE pair='BTCUSDT'"));
            return q.next() && q.value(0).toInt() == WallEndRule::Eaten && q.value(1).toDouble() == quantity
                && q.value(2).toLongLong() == lifetime;
        }(),
        5000);
}

void TestWallJournalEndToEnd::pulledWhileThePriceIsAway()
{
    double wallPrice = 0, quantity = 0;
    qint64 placedAt = 0;
    place(1, 40, &wallPrice, &quantity, &placedAt);
    QSignalSpy ended(journal, &WallJournal::wallEnded);
    QVERIFY(!sim.control("POST", "/wall/remove", {{"market", "futures"}, {"symbol", kPair}, {"side", "ask"},
                                                  {"price", QString::number(wallPrice, 'f', 8)}})
                 .contains("error"));
    const WallRecord w = waitForEnd(ended);
    QCOMPARE(w.end, WallEndRule::Pulled);
    QCOMPARE(w.side, 1);
    QCOMPARE(w.largestQuantity, quantity);
    QCOMPARE(w.quantity, 0.0);
}

void TestWallJournalEndToEnd::reconnectionContinuesTheRow()
{
    double wallPrice = 0, quantity = 0;
    qint64 placedAt = 0;
    place(0, 30, &wallPrice, &quantity, &placedAt);
    const auto wall = [&] {
        for (const WallRecord& w : journal->standing(Market::Futures, kPair))
            if (w.side == 0 && w.price == wallPrice)
                return w;
        return WallRecord();
    };
    QTRY_VERIFY_WITH_TIMEOUT(wall().rowId != 0, 5000);
    const WallRecord before = wall();
    const MarketBook* book = data->booksFutures.value(0);
    QVERIFY(book);
    const int interruptions = book->interruptions();
    QSignalSpy ended(journal, &WallJournal::wallEnded);
    QVERIFY(sim.control("POST", "/streams/drop", {{"market", "futures"}, {"symbol", kPair}}).value("dropped").toInt() >= 1);
    // The book is rebuilt and the wall, still there, is the same wall: held
    // meanwhile, then going on in its row with its first sighting.
    QTRY_VERIFY_WITH_TIMEOUT(book->interruptions() != interruptions, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(book->isSynchronised() && wall().rowId == before.rowId && !wall().held
                                 && wall().lastSeenMs > before.lastSeenMs,
                             20000);
    QCOMPARE(wall().firstSeenMs, before.firstSeenMs);
    QCOMPARE(ended.count(), 0);
    // Its end, when it comes, is its own and lands in its row.
    QTRY_VERIFY_WITH_TIMEOUT(journal->tradesFlow(Market::Futures, kPair), 10000);
    QVERIFY(!sim.control("POST", "/wall/remove", {{"market", "futures"}, {"symbol", kPair}, {"side", "bid"},
                                                  {"price", QString::number(wallPrice, 'f', 8)}})
                 .contains("error"));
    const WallRecord w = waitForEnd(ended);
    QCOMPARE(w.end, WallEndRule::Pulled);
    QCOMPARE(w.rowId, before.rowId);
    QCOMPARE(w.firstSeenMs, before.firstSeenMs);
}

void TestWallJournalEndToEnd::wallGoneAfterAnOutageEndsUnknown()
{
    double wallPrice = 0, quantity = 0;
    qint64 placedAt = 0;
    place(0, 32, &wallPrice, &quantity, &placedAt);
    journal->setRejoinMs(1000);
    QSignalSpy ended(journal, &WallJournal::wallEnded);
    // The wall goes while the connection is down: nobody saw how.
    QVERIFY(sim.control("POST", "/streams/outage", {{"market", "futures"}, {"ms", 1500}}).value("dropped").toInt() >= 1);
    QVERIFY(!sim.control("POST", "/wall/remove", {{"market", "futures"}, {"symbol", kPair}, {"side", "bid"},
                                                  {"price", QString::number(wallPrice, 'f', 8)}})
                 .contains("error"));
    // Held, not ended, while the book is away.
    QTest::qWait(1000);
    QCOMPARE(ended.count(), 0);
    ended.wait(30000);
    journal->setRejoinMs(WallJournal::kRejoinMs);
    QCOMPARE(ended.count(), 1);
    const WallRecord w = ended.first().at(0).value<WallRecord>();
    QCOMPARE(w.end, WallEndRule::Unknown);
    QCOMPARE(w.price, wallPrice);
    // An unknown end is dated at the last sighting, and its fills are not known.
    QCOMPARE(w.endedMs, w.lastSeenMs);
    QCOMPARE(w.filledShare, -1.0);
    QVERIFY(journal->standing(Market::Futures, kPair).empty());
}

void TestWallJournalEndToEnd::wallReplacedATickFurtherIsOneWall()
{
    double wallPrice = 0, quantity = 0;
    qint64 placedAt = 0;
    place(0, 25, &wallPrice, &quantity, &placedAt);
    const double t = tick();
    const auto standingAt = [&](double p) {
        for (const WallRecord& w : journal->standing(Market::Futures, kPair))
            if (w.side == 0 && std::fabs(w.price - p) < t / 2)
                return w;
        return WallRecord();
    };
    QTRY_VERIFY_WITH_TIMEOUT(standingAt(wallPrice).rowId != 0, 5000);
    const WallRecord first = standingAt(wallPrice);
    QSignalSpy ended(journal, &WallJournal::wallEnded);
    double at = wallPrice;
    for (int step = 1; step <= 3; ++step) {
        // The owner takes it away and puts it back a tick further from the price.
        const QString from = QString::number(at, 'f', 8);
        at -= t;
        QVERIFY(!sim.control("POST", "/wall/remove",
                             {{"market", "futures"}, {"symbol", kPair}, {"side", "bid"}, {"price", from}})
                     .contains("error"));
        QVERIFY(!sim.control("POST", "/wall", {{"market", "futures"}, {"symbol", kPair}, {"side", "bid"},
                                               {"price", QString::number(at, 'f', 8)},
                                               {"quantity", QString::number(quantity, 'f', 0)}})
                     .contains("error"));
        QTRY_VERIFY_WITH_TIMEOUT(standingAt(at).rowId == first.rowId, 10000);
        QCOMPARE(ended.count(), 0);
    }
    const WallRecord moved = standingAt(at);
    QCOMPARE(moved.firstSeenMs, first.firstSeenMs);
    QCOMPARE(moved.largestQuantity, quantity);
    QCOMPARE(journal->standing(Market::Futures, kPair).size(), size_t(1));
    QVERIFY(!sim.control("POST", "/wall/remove", {{"market", "futures"}, {"symbol", kPair}, {"side", "bid"},
                                                  {"price", QString::number(at, 'f', 8)}})
                 .contains("error"));
    const WallRecord w = waitForEnd(ended);
    QCOMPARE(w.end, WallEndRule::Pulled);
    QCOMPARE(w.rowId, first.rowId);
    QVERIFY(std::fabs(w.price - at) < t / 2);
    QCOMPARE(ended.count(), 0); // no other end besides

}

void TestWallJournalEndToEnd::restartKeepsTheJournal()
{
    double wallPrice = 0, quantity = 0;
    qint64 placedAt = 0;
    place(1, 25, &wallPrice, &quantity, &placedAt);
    futures->setObserver(nullptr);
    delete journal; // the program closes: the standing wall ends as unknown
    journal = nullptr;
    startJournal();
    QSqlQuery q(journal->store()->database());
    QVERIFY(q.exec(QStringLiteral("SELECT end_kind, COUNT(*) FROM walls GROUP BY end_kind ORDER BY end_kind")));
    QMap<int, int> counts;
    while (q.next())
        counts.insert(q.value(0).toInt(), q.value(1).toInt());
    QCOMPARE(counts.value(WallEndRule::Eaten), 1);
    // The ask pulled, the bid that went on in its row after the drop, and
    // the one re-placed a tick further three times: one row each.
    QCOMPARE(counts.value(WallEndRule::Pulled), 3);
    // The bid gone during the outage, and the ask standing at the close.
    QCOMPARE(counts.value(WallEndRule::Unknown), 2);
    QCOMPARE(counts.value(0), 0);
}

void TestWallJournalEndToEnd::heldDatabasePausesWithoutLoss()
{
    double wallPrice = 0, quantity = 0;
    qint64 placedAt = 0;
    place(0, 35, &wallPrice, &quantity, &placedAt);
    QSignalSpy ended(journal, &WallJournal::wallEnded);
    {
        // Another program writing to the journal's file, for longer than
        // the journal waits.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(journal->store()->path());
        QVERIFY(other.open());
        QSqlQuery hold(other);
        QVERIFY2(hold.exec(QStringLiteral("BEGIN IMMEDIATE")), qPrintable(hold.lastError().text()));
        QVERIFY(!sim.control("POST", "/wall/remove", {{"market", "futures"}, {"symbol", kPair}, {"side", "bid"},
                                                      {"price", QString::number(wallPrice, 'f', 8)}})
                     .contains("error"));
        QCOMPARE(waitForEnd(ended).end, WallEndRule::Pulled);
        // The write that follows meets the lock: paused, still recording.
        QTRY_VERIFY_WITH_TIMEOUT(!journal->pause().isEmpty(), 5000);
        QVERIFY(journal->isRunning());
        QVERIFY2(journal->pause().contains(QStringLiteral("locked")), qPrintable(journal->pause()));
        QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        hold.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    // The next try (every 30 s; called here) writes what waited.
    QVERIFY(journal->flush());
    QVERIFY(journal->pause().isEmpty());
    QSqlQuery q(journal->store()->database());
    QVERIFY(q.exec(QStringLiteral("SELECT end_kind FROM walls WHERE side=0 AND price=%1 ORDER BY id DESC")
                       .arg(wallPrice, 0, 'g', 17)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), int(WallEndRule::Pulled));
}

void TestWallJournalEndToEnd::wrongClockKeepsOldWalls_data()
{
    QTest::addColumn<int>("aheadDays");
    QTest::addColumn<int>("left"); // of three walls, two older than 30 days
    QTest::newRow("a year ahead") << 365 << 3;
    QTest::newRow("a year behind") << -365 << 3;
    QTest::newRow("right") << 0 << 1;
}

void TestWallJournalEndToEnd::wrongClockKeepsOldWalls()
{
    QFETCH(int, aheadDays);
    QFETCH(int, left);

    // The exchange's time, from the Date of the simulator's REST replies.
    QTRY_VERIFY_WITH_TIMEOUT(services->exchangeTime()->isKnown(), 10000);
    const QString path = dir.filePath(QStringLiteral("clock%1.sqlite").arg(aheadDays));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 day = 24LL * 3600 * 1000;
    {
        WallStore store(path);
        QString error;
        QVERIFY(store.open(&error));
        std::vector<WallRecord> records(3);
        const qint64 ages[] = {60 * day, 40 * day, day};
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].pair = kPair;
            records[i].market = Market::Futures;
            records[i].price = 100;
            records[i].firstSeenMs = now - ages[i] - 1000;
            records[i].lastSeenMs = records[i].endedMs = now - ages[i];
            records[i].end = WallEndRule::Pulled;
        }
        std::vector<WallRecord*> batch{&records[0], &records[1], &records[2]};
        QVERIFY(store.save(batch, &error));
    }
    ManualClock clock;
    clock.jumpWall(clock.wallTime().msecsTo(QDateTime::currentDateTimeUtc()) + aheadDays * day);
    WallJournal wrong(std::make_unique<WallStore>(path));
    wrong.setClock(&clock);
    wrong.setExchangeTime(services->exchangeTime());
    QVERIFY(wrong.start());
    QSqlQuery q(wrong.store()->database());
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM walls")) && q.next());
    QCOMPARE(q.value(0).toInt(), left);
    QCOMPARE(wrong.purgeWait().isEmpty(), aheadDays == 0);
}

QTEST_GUILESS_MAIN(TestWallJournalEndToEnd)
#include "tst_walljournal_e2e.moc"
