// How a wall ended, as a trader would say it: the cases a trader meets, for
// bids and their mirror for asks, each played on the market simulator and
// followed by the real books, trade streams and journal; then the rule's
// line between eaten and pulled.
#include "LiveJournal.h"
#include "TradeStream.h"

#include <QSqlQuery>
#include <QTemporaryDir>

Q_DECLARE_METATYPE(WallEndRule::End)

namespace {

const QString kPair = QStringLiteral("BTCUSDT");
const QString kWall = QStringLiteral("50000"); // about $1.5bn of BTC
constexpr double kWallQuantity = 50000;

enum class Story {
    PulledAtTheTop,      // at the best level, cancelled, nothing trades
    HitThenPulled,       // hit for 10 000 of 50 000, the rest cancelled
    PulledBeforeThePrice, // cancelled one tick before the price arrives, which then runs through
    WickBetweenLooks,    // eaten by a wick that comes back before the next depth event
};

} // namespace

Q_DECLARE_METATYPE(Story)

class TestWallEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tradersTable_data();
    void tradersTable();
    void tradeStreamsFollowTheWalls();
    void tradeEvents_data();
    void tradeEvents();
    void eatenLine_data();
    void eatenLine();

private:
    // Streams the simulator serves on the futures connections now.
    int simStreams() { return live->sim.control("GET", "/status").value("futures").toObject().value("streams").toInt(); }

    QTemporaryDir dir;
    std::unique_ptr<LiveJournal> live;
};

void TestWallEnd::initTestCase()
{
    qRegisterMetaType<WallRecord>("WallRecord");
    live = std::make_unique<LiveJournal>(kPair);
    // One depth event a second, as on spot: a wick can come and go between two.
    QVERIFY2(live->start(dir.filePath("walls.sqlite"), {"--futures-depth-ms", "1000"}), qPrintable(live->error()));
}

void TestWallEnd::tradersTable_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<Story>("story");
    QTest::addColumn<WallEndRule::End>("expected");
    QTest::addColumn<double>("filled");

    for (int side : {0, 1}) {
        const char* s = side == 0 ? "bid" : "ask";
        QTest::addRow("%s at the top cancelled, nothing trades: pulled", s)
            << side << Story::PulledAtTheTop << WallEndRule::Pulled << 0.0;
        QTest::addRow("%s hit for 10 of 50, the other 40 cancelled: pulled, 20 %% filled", s)
            << side << Story::HitThenPulled << WallEndRule::Pulled << 0.2;
        QTest::addRow("%s cancelled a tick before the price runs through its level: pulled", s)
            << side << Story::PulledBeforeThePrice << WallEndRule::Pulled << 0.0;
        QTest::addRow("%s eaten by a wick that comes back within one look: eaten", s)
            << side << Story::WickBetweenLooks << WallEndRule::Eaten << 1.0;
    }
}

void TestWallEnd::tradersTable()
{
    QFETCH(int, side);
    QFETCH(Story, story);
    QFETCH(WallEndRule::End, expected);
    QFETCH(double, filled);

    // Bids rest at or below the price, asks above it: the top is the price
    // itself for a bid, a tick above for an ask.
    const qint64 price = live->priceTicks();
    const qint64 away = side == 0 ? -1 : 1; // away from the price, on the wall's side
    const qint64 top = side == 0 ? price : price + 1;
    const qint64 at = story == Story::PulledBeforeThePrice ? top + away : top;
    QVERIFY(live->place(side, at, kWall));
    QSignalSpy ended(live->journal, &WallJournal::wallEnded);

    switch (story) {
    case Story::PulledAtTheTop:
        QVERIFY(live->remove(side, at));
        break;
    case Story::HitThenPulled: {
        QVERIFY(!live->control("/wall/fill", {{"side", side == 0 ? "bid" : "ask"}, {"price", live->priceText(at)},
                                              {"quantity", "10000"}})
                     .contains("error"));
        // The book shows the hit before the rest goes.
        WallRecord w;
        QTRY_VERIFY_WITH_TIMEOUT(live->standing(side, at, &w) && w.quantity == 40000, 5000);
        QVERIFY(live->remove(side, at));
        break;
    }
    case Story::PulledBeforeThePrice:
        QVERIFY(live->remove(side, at));
        QVERIFY(live->moveTo(at + 4 * away));
        break;
    case Story::WickBetweenLooks:
        QVERIFY(live->moveTo(at + 3 * away));
        QVERIFY(live->moveTo(price));
        break;
    }

    QVERIFY(ended.wait(10000) || !ended.isEmpty());
    const WallRecord w = ended.first().at(0).value<WallRecord>();
    QCOMPARE(w.side, side);
    QCOMPARE(std::llround(w.price / live->tick()), at);
    QCOMPARE(w.end, expected);
    QCOMPARE(w.largestQuantity, kWallQuantity);
    QVERIFY2(std::fabs(w.filledShare - filled) < 0.001, qPrintable(QString::number(w.filledShare)));
    QCOMPARE(ended.count(), 1);

    // The database keeps the share.
    QVERIFY(live->journal->flush());
    QSqlQuery q(live->journal->store()->database());
    QVERIFY(q.exec(QStringLiteral("SELECT end_kind, filled_share FROM walls WHERE side=%1 AND price=%2 ORDER BY id DESC")
                       .arg(side)
                       .arg(w.price, 0, 'g', 17)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), int(expected));
    QVERIFY(std::fabs(q.value(1).toDouble() - filled) < 0.001);

    // The next case starts from a quiet book at the usual price.
    QVERIFY(live->moveTo(price));
}

void TestWallEnd::tradeStreamsFollowTheWalls()
{
    const QString pair = live->pair();
    // No wall: only the depth stream.
    QTRY_VERIFY_WITH_TIMEOUT(!live->journal->followsTrades(Market::Futures, pair), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(simStreams(), 1, 5000);
    QCOMPARE(live->journal->tradeStreamCount(), 0);

    // A wall near the price: its trades are followed. The simulator serves
    // futures trades only on "/market", so flowing trades prove the path.
    const qint64 price = live->priceTicks();
    const qint64 at = price - 40;
    QVERIFY(live->place(0, at, kWall));
    QCOMPARE(simStreams(), 2);
    QCOMPARE(live->journal->tradeStreamCount(), 1);

    // The price goes 3 % away (the wall stands out of sight): let go.
    const qint64 far = price + price * 3 / 100;
    QVERIFY(live->moveTo(far));
    QTRY_VERIFY_WITH_TIMEOUT(!live->journal->followsTrades(Market::Futures, pair), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(simStreams(), 1, 5000);
    QVERIFY(live->standing(0, at));

    // Back near it: followed again.
    QVERIFY(live->moveTo(price));
    QTRY_VERIFY_WITH_TIMEOUT(live->journal->tradesFlow(Market::Futures, pair), 10000);
    QCOMPARE(simStreams(), 2);

    // The wall goes: once its verdict is in, its trades are let go.
    QSignalSpy ended(live->journal, &WallJournal::wallEnded);
    QVERIFY(live->remove(0, at));
    QVERIFY(ended.wait(10000));
    QCOMPARE(ended.first().at(0).value<WallRecord>().end, WallEndRule::Pulled);
    QTRY_VERIFY_WITH_TIMEOUT(!live->journal->followsTrades(Market::Futures, pair), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(simStreams(), 1, 5000);
}

void TestWallEnd::tradeEvents_data()
{
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<bool>("buyerMaker");
    QTest::newRow("spot") << QByteArray(R"({"e":"aggTrade","E":1,"s":"BTCUSDT","a":7,"p":"101234.56","q":"0.00120000",)"
                                        R"("f":9,"l":9,"T":1,"m":true,"M":true})")
                          << true << 101234.56 << 0.0012 << true;
    QTest::newRow("futures, a buyer took") << QByteArray(R"({"e":"aggTrade","E":1,"s":"BTCUSDT","a":7,"p":"30563.1",)"
                                                         R"("q":"153.017","f":9,"l":9,"T":1,"m":false})")
                                           << true << 30563.1 << 153.017 << false;
    QTest::newRow("another event") << QByteArray(R"({"e":"trade","p":"1","q":"1","m":true})") << false << 0.0 << 0.0 << false;
    QTest::newRow("no taker side") << QByteArray(R"({"e":"aggTrade","p":"1","q":"1"})") << false << 0.0 << 0.0 << false;
    QTest::newRow("a price that is no number") << QByteArray(R"({"e":"aggTrade","p":"1,5","q":"1","m":true})") << false
                                               << 0.0 << 0.0 << false;
    QTest::newRow("a negative quantity") << QByteArray(R"({"e":"aggTrade","p":"1","q":"-1","m":true})") << false << 0.0
                                         << 0.0 << false;
    QTest::newRow("not an object") << QByteArray("[1,2]") << false << 0.0 << 0.0 << false;
}

// The exchange's trade events as the journal reads them; one it cannot read
// counts as trades missed, and says so once.
void TestWallEnd::tradeEvents()
{
    QFETCH(QByteArray, event);
    QFETCH(bool, taken);
    QFETCH(double, price);
    QFETCH(double, quantity);
    QFETCH(bool, buyerMaker);
    rapidjson::Document d;
    d.Parse(event.constData(), size_t(event.size()));
    QVERIFY(!d.HasParseError());
    QVector<TradeStream::Trade> heard;
    TradeStream stream(Market::Spot, kPair, [&](const TradeStream::Trade& t) { heard << t; });
    QCOMPARE(stream.streamName(), QStringLiteral("btcusdt@aggTrade"));
    if (!taken)
        QTest::ignoreMessage(QtWarningMsg, "BTCUSDT S ignoring an unreadable trade event");
    stream.streamEvent(d);
    QCOMPARE(heard.size(), taken ? 1 : 0);
    QCOMPARE(stream.breaks(), taken ? 0 : 1);
    if (taken) {
        QCOMPARE(heard[0].price, price);
        QCOMPARE(heard[0].quantity, quantity);
        QCOMPARE(heard[0].buyerMaker, buyerMaker);
        QCOMPARE(heard[0].timeMs, qint64(1));
    }
}

void TestWallEnd::eatenLine_data()
{
    QTest::addColumn<double>("filled");
    QTest::addColumn<bool>("known");
    QTest::addColumn<WallEndRule::End>("expected");
    QTest::newRow("79 % traded: pulled") << 39.5 << true << WallEndRule::Pulled;
    QTest::newRow("80 % traded: eaten") << 40.0 << true << WallEndRule::Eaten;
    QTest::newRow("80 % summed from decimal trades, a hair under: eaten") << 40.0 - 1e-10 << true << WallEndRule::Eaten;
    QTest::newRow("more traded than it held (others at the price): eaten") << 70.0 << true << WallEndRule::Eaten;
    QTest::newRow("nothing traded while trades were not followed: unknown") << 0.0 << false << WallEndRule::Unknown;
    QTest::newRow("most traded, though not all was followed: eaten") << 45.0 << false << WallEndRule::Eaten;
}

void TestWallEnd::eatenLine()
{
    QFETCH(double, filled);
    QFETCH(bool, known);
    QFETCH(WallEndRule::End, expected);
    QCOMPARE(WallEndRule::classify(filled, 50, known), expected);
    QVERIFY(WallEndRule::filledShare(filled, 50) <= 1.0);
}

QTEST_GUILESS_MAIN(TestWallEnd)
#include "tst_wallend.moc"
