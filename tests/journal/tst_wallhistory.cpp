// The chart's reading of the wall journal: walls of one pair and market by
// time range (touching either edge counts, standing walls reach past any
// end, other pairs and markets stay out), from files with and without the
// traded share, while the journal holds the file open and after it closed
// it; answers on the asker's thread, none for an asker that is gone, and a
// missing file never made by reading it.
#include "WallHistory.h"
#include "WallStore.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <map>
#include <memory>

namespace {

constexpr qint64 T = 60000; // a minute
constexpr qint64 t0 = 1760000000000;

WallRecord record(const QString& pair, Market market, double price, qint64 first, qint64 last,
                  WallEndRule::End end, double timesTypical = 12)
{
    WallRecord w;
    w.market = market;
    w.pair = pair;
    w.side = price > 3000 ? 1 : 0;
    w.price = price;
    w.firstSeenMs = t0 + first * T;
    w.lastSeenMs = t0 + last * T;
    w.largestQuantity = w.quantity = 1000;
    w.largestDollars = w.dollars = 1000 * price;
    w.timesSeen = 4;
    w.timesTypical = timesTypical;
    w.end = end;
    w.endedMs = end == WallEndRule::Standing ? 0 : w.lastSeenMs;
    return w;
}

// The walls of the fixture by price: ETHUSDT spot unless the name says.
const std::map<double, QString>& names()
{
    static const std::map<double, QString> n{{2901, "eaten 10-20"},    {2902, "pulled 30-40"},
                                             {3003, "standing from 50"}, {2904, "unknown 35-45"},
                                             {2905, "BTCUSDT spot"},   {2906, "ETHUSDT futures"}};
    return n;
}

// A journal written by the journal's own store, which writes the traded
// share (and the index for these questions); a version 1 file lacks both.
bool makeJournal(WallStore& store, bool withShare)
{
    QString error;
    if (!store.open(&error))
        return false;
    std::vector<WallRecord> walls{record("ETHUSDT", Market::Spot, 2901, 10, 20, WallEndRule::Eaten, 40),
                                  record("ETHUSDT", Market::Spot, 2902, 30, 40, WallEndRule::Pulled, 3),
                                  record("ETHUSDT", Market::Spot, 3003, 50, 55, WallEndRule::Standing),
                                  record("ETHUSDT", Market::Spot, 2904, 35, 45, WallEndRule::Unknown, -1),
                                  record("BTCUSDT", Market::Spot, 2905, 10, 60, WallEndRule::Standing),
                                  record("ETHUSDT", Market::Futures, 2906, 10, 60, WallEndRule::Standing)};
    walls[0].filledShare = 0.95;
    walls[1].filledShare = 0.2;
    std::vector<WallRecord*> batch;
    for (WallRecord& w : walls)
        batch.push_back(&w);
    if (!store.save(batch, &error))
        return false;
    QSqlQuery q(store.database());
    if (!withShare) // the file as the first schema wrote it
        return q.exec("DROP INDEX walls_pair_time") && q.exec("ALTER TABLE walls DROP COLUMN filled_share")
            && q.exec("PRAGMA user_version=1");
    return true;
}

QStringList namesOf(const WallHistory::Walls& walls)
{
    QStringList out;
    for (const WallHistory::Wall& w : walls)
        out << names().at(w.price);
    out.sort();
    return out;
}

} // namespace

class TstWallHistory : public QObject
{
    Q_OBJECT

private slots:
    void byTimeRange_data();
    void byTimeRange();
    void endsSidesAndShares_data();
    void endsSidesAndShares();
    void answersTheAskerOnly();
    void missingFileIsNotMade();
};

void TstWallHistory::byTimeRange_data()
{
    QTest::addColumn<qint64>("from"); // minutes after t0
    QTest::addColumn<qint64>("to");
    QTest::addColumn<QStringList>("walls");
    QTest::newRow("before everything") << qint64(0) << qint64(9) << QStringList();
    QTest::newRow("ends on the range's start") << qint64(20) << qint64(25) << QStringList{"eaten 10-20"};
    QTest::newRow("between two walls") << qint64(21) << qint64(29) << QStringList();
    QTest::newRow("first seen on the range's end") << qint64(25) << qint64(30) << QStringList{"pulled 30-40"};
    QTest::newRow("inside one wall's life") << qint64(12) << qint64(18) << QStringList{"eaten 10-20"};
    QTest::newRow("overlapping two") << qint64(36) << qint64(44) << QStringList{"pulled 30-40", "unknown 35-45"};
    QTest::newRow("everything") << qint64(0) << qint64(1000)
                                << QStringList{"eaten 10-20", "pulled 30-40", "standing from 50", "unknown 35-45"};
    QTest::newRow("standing: to the right edge") << qint64(500) << qint64(600) << QStringList{"standing from 50"};
    QTest::newRow("standing: not before it was seen") << qint64(46) << qint64(49) << QStringList();
}

void TstWallHistory::byTimeRange()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(QStringList, walls);
    for (const bool withShare : {false, true}) {
        QTemporaryDir dir;
        auto store = std::make_unique<WallStore>(dir.filePath("walls.sqlite"));
        QVERIFY(makeJournal(*store, withShare));
        // Through the reader, on its own read-only connection, while the
        // journal holds the file open, and once it closed it.
        for (const bool journalOpen : {true, false}) {
            if (!journalOpen)
                store.reset();
            WallHistory history(dir.filePath("walls.sqlite"));
            QObject asker;
            bool answered = false;
            WallHistory::Walls got;
            QThread* answeredOn = nullptr;
            history.ask(&asker, Market::Spot, "ETHUSDT", t0 + from * T, t0 + to * T, [&](const WallHistory::Walls& w) {
                answered = true;
                got = w;
                answeredOn = QThread::currentThread();
            });
            QTRY_VERIFY(answered);
            QCOMPARE(answeredOn, QThread::currentThread());
            QCOMPARE(namesOf(got), walls);
        }
    }
}

void TstWallHistory::endsSidesAndShares_data()
{
    QTest::addColumn<bool>("withShare");
    QTest::newRow("version 1 file: share unknown") << false;
    QTest::newRow("version 2 file") << true;
}

void TstWallHistory::endsSidesAndShares()
{
    QFETCH(bool, withShare);
    QTemporaryDir dir;
    WallStore store(dir.filePath("walls.sqlite"));
    QVERIFY(makeJournal(store, withShare));
    WallHistory::Walls walls;
    QString error;
    QVERIFY2(WallHistory::query(store.database(), Market::Spot, "ETHUSDT", t0, t0 + 1000 * T, &walls, &error),
             qPrintable(error));
    QCOMPARE(int(walls.size()), 4);
    std::map<double, WallHistory::Wall> byPrice;
    for (const WallHistory::Wall& w : walls)
        byPrice[w.price] = w;
    const WallHistory::Wall eaten = byPrice.at(2901), pulled = byPrice.at(2902), standing = byPrice.at(3003),
                            unknown = byPrice.at(2904);
    QCOMPARE(eaten.end, int(WallEndRule::Eaten));
    QCOMPARE(eaten.firstSeenMs, t0 + 10 * T);
    QCOMPARE(eaten.endedMs, t0 + 20 * T);
    QCOMPARE(eaten.timesTypical, 40.0);
    QCOMPARE(eaten.side, 0);
    QCOMPARE(pulled.end, int(WallEndRule::Pulled));
    QCOMPARE(pulled.endedMs, t0 + 40 * T);
    QCOMPARE(standing.end, int(WallEndRule::Standing));
    QCOMPARE(standing.endedMs, qint64(0));
    QCOMPARE(standing.side, 1);
    QCOMPARE(unknown.end, int(WallEndRule::Unknown));
    QCOMPARE(unknown.timesTypical, -1.0);
    QCOMPARE(eaten.filledShare, withShare ? 0.95 : -1.0);
    QCOMPARE(pulled.filledShare, withShare ? 0.2 : -1.0);
    QCOMPARE(standing.filledShare, -1.0);
}

void TstWallHistory::answersTheAskerOnly()
{
    QTemporaryDir dir;
    WallStore store(dir.filePath("walls.sqlite"));
    QVERIFY(makeJournal(store, true));
    WallHistory history(dir.filePath("walls.sqlite"));
    auto gone = std::make_unique<QObject>();
    QObject stays;
    bool goneAnswered = false;
    bool staysAnswered = false;
    history.ask(gone.get(), Market::Spot, "ETHUSDT", t0, t0 + 1000 * T, [&](const WallHistory::Walls&) { goneAnswered = true; });
    gone.reset();
    // Answers come in the order asked: by the time the second one is in,
    // the first would have been.
    history.ask(&stays, Market::Futures, "ETHUSDT", t0, t0 + 1000 * T, [&](const WallHistory::Walls& w) {
        staysAnswered = true;
        QCOMPARE(namesOf(w), QStringList{"ETHUSDT futures"});
    });
    QTRY_VERIFY(staysAnswered);
    QVERIFY(!goneAnswered);
}

void TstWallHistory::missingFileIsNotMade()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("walls.sqlite");
    QObject asker;
    bool answered = false;
    {
        WallHistory history(path);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("wall history: cannot read .*walls.sqlite"));
        history.ask(&asker, Market::Spot, "ETHUSDT", t0, t0 + T, [&](const WallHistory::Walls&) { answered = true; });
        // Gone only once its reader has answered everything asked.
    }
    QCoreApplication::processEvents();
    QVERIFY(!answered);
    QVERIFY(!QFileInfo::exists(path));

    // Made by the journal later, it is read at the next question.
    WallStore store(path);
    QVERIFY(makeJournal(store, false));
    WallHistory history(path);
    history.ask(&asker, Market::Spot, "ETHUSDT", t0, t0 + 15 * T, [&](const WallHistory::Walls& w) {
        answered = true;
        QCOMPARE(namesOf(w), QStringList{"eaten 10-20"});
    });
    QTRY_VERIFY(answered);
}

QTEST_GUILESS_MAIN(TstWallHistory)
#include "tst_wallhistory.moc"
