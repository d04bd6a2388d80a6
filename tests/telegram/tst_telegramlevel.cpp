// Price-level alerts: when a level counts as reached, which price the check
// trusts, and when a level leaves the list (timer slot called directly).
#include "BotFilter.h"
#include "Data.h"
#include "Endpoints.h"
#include "HttpResponder.h"
#include "ListedPairs.h"
#include "TelegramFixture.h"
#include "TelegramLevel.h"
#include "TelegramOutbox.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// One token serves every test, while init gives each test a new chat id, so queue() names a
// different token–chat queue in each test.
const QString kToken = TelegramFixture::token();
using TelegramFixture::level;

// Builds a record whose tecPrice is tec and whose price is 1% lower, heard confirmedMsAgo ago. The
// tests move prices through tecPrice, and a level between the two prices shows which one the check
// reads. For example, record("BTCUSDT", 27000) has a price of 26730, and a rising level at
// 26999.99 still fires.
Symbol record(const QString& pair, double tec, qint64 confirmedMsAgo = 0, qint32 side = 0)
{
    return TelegramFixture::Record(pair, tec).side(side).price(tec * 0.99).heardMsAgo(confirmedMsAgo);
}

QStringList symbols(const QVector<SymbolLebel>& levels)
{
    QStringList out;
    for (const SymbolLebel& l : levels)
        out << l.symbol + QLatin1Char('@') + QString::number(l.price, 'g', 12);
    return out;
}

} // namespace

// Lets QVector<Symbol> serve as a QTest data column in livePriceOnly_data.
Q_DECLARE_METATYPE(Symbol)

class TestTelegramLevel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reached_data();
    void reached();
    void livePriceOnly_data();
    void livePriceOnly();
    void firesOnceAndDropsOnlyTheFiredLevel();
    void firesAtTheExactLevelWrittenAtTheTick();
    void startChecksTenTimesASecond();
    void futuresLevelsReadFuturesPrices();
    void unusableBotKeepsTheLevel_data();
    void unusableBotKeepsTheLevel();
    void undecidedLevelFiresOnlyAfterTheCross_data();
    void undecidedLevelFiresOnlyAfterTheCross();

private:
    // The queue for the current bot's token and chat. The tests spy on its queued signal to see
    // which texts the watcher handed on.
    TelegramQueue* queue() const { return outbox->queue(bot.tokenBoot, bot.iDBootChat); }

    // The local HTTP responder the shared outbox sends to. It must be listening before the outbox
    // is built on it.
    HttpResponder server;
    TelegramOutbox* outbox = nullptr;
    Data* data = nullptr;
    BotFilter bot;
    TelegramLevel* watcher = nullptr;
    // Raised by one in every init, so no two tests share a chat id.
    int chat = 5000;
};

void TestTelegramLevel::initTestCase()
{
    QVERIFY(server.listen());
    // Built once and parented to the test object, so it lives for all the tests. Each test drains
    // it in cleanup.
    outbox = TelegramFixture::acceptingOutbox(server, this);
}

// Each test gets a new Data, BotFilter and watcher. The watcher is started on the member bot, so
// changes the test makes to bot later are seen on the next check.
void TestTelegramLevel::init()
{
    data = new Data;
    bot = BotFilter();
    bot.tokenBoot = kToken;
    bot.iDBootChat = QString::number(++chat);
    watcher = new TelegramLevel(outbox);
    watcher->start(data, &bot);
    // The test drives the checks itself.
    watcher->timer()->stop();
}

void TestTelegramLevel::cleanup()
{
    // Waits for the outbox to finish sending, so no test's messages are still being sent when the
    // next test starts. The watcher is deleted before the data it was started on.
    QTRY_VERIFY_WITH_TIMEOUT(!outbox->isBusy(), 10000);
    delete watcher;
    delete data;
}

// below 0 counts a level as reached when price >= level, 1 when price <= level, and any other
// value never counts. For example, a rising level at 30000 fires at 30000 and at 30500 but not at
// 29999.9.
void TestTelegramLevel::reached_data()
{
    QTest::addColumn<int>("below");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("price");
    QTest::addColumn<bool>("expected");

    QTest::newRow("rising: at the level") << 0 << 30000.0 << 30000.0 << true;
    QTest::newRow("rising: jumped past it") << 0 << 30000.0 << 30500.0 << true;
    QTest::newRow("rising: not yet") << 0 << 30000.0 << 29999.9 << false;
    QTest::newRow("falling: at the level") << 1 << 25000.0 << 25000.0 << true;
    QTest::newRow("falling: jumped past it") << 1 << 25000.0 << 24000.0 << true;
    QTest::newRow("falling: not yet") << 1 << 25000.0 << 25000.1 << false;
    // At the level itself, to the last digit: not where 6 significant
    // digits would put it (101235, 0.000123457).
    QTest::newRow("rising: at 101234.56") << 0 << 101234.56 << 101234.56 << true;
    QTest::newRow("rising: a cent under 101234.56") << 0 << 101234.56 << 101234.55 << false;
    QTest::newRow("falling: a cent above 101234.56") << 1 << 101234.56 << 101234.57 << false;
    QTest::newRow("falling: at 101234.56") << 1 << 101234.56 << 101234.56 << true;
    // 0.0001234569 lies above 0.000123456789, so the rising level is reached, though the level's
    // 6-digit form 0.000123457 is still above that price.
    QTest::newRow("rising: past the level, under its rounding") << 0 << 0.000123456789 << 0.0001234569 << true;
    // 0.0001234568 is still above the exact level, so the falling level waits, even though that
    // price rounds to the same 6 digits as the level.
    QTest::newRow("falling: above the level, at its rounding") << 1 << 0.000123456789 << 0.0001234568 << false;
    QTest::newRow("rising: at 0.0000823") << 0 << 0.0000823 << 0.0000823 << true;
    QTest::newRow("rising: a tick under 0.0000823") << 0 << 0.0000823 << 0.00008229 << false;
    // below = 2 is neither direction: it is not reached even at an equal price.
    QTest::newRow("neither direction") << 2 << 100.0 << 100.0 << false;
}

void TestTelegramLevel::reached()
{
    QFETCH(int, below);
    QFETCH(double, level);
    QFETCH(double, price);
    QFETCH(bool, expected);
    // The :: is needed because the fetched double named level hides the helper of the same name.
    QCOMPARE(TelegramLevel::reached(::level("BTCUSDT", below, level), price), expected);
}

// Expects the tecPrice of the first live record whose name matches exactly, and 0 when there is
// none. A record confirmed kLiveMs + 2000 ms ago is no longer live.
void TestTelegramLevel::livePriceOnly_data()
{
    QTest::addColumn<QVector<Symbol>>("records");
    QTest::addColumn<double>("expected");

    const qint64 stale = Symbol::kLiveMs + 2000;
    QTest::newRow("first live record") << QVector<Symbol>{record("ETHUSDT", 2000), record("BTCUSDT", 27000)} << 27000.0;
    QTest::newRow("no record") << QVector<Symbol>{record("ETHUSDT", 2000)} << 0.0;
    QTest::newRow("not live") << QVector<Symbol>{record("BTCUSDT", 27000, stale)} << 0.0;
    // The stale BTCUSDT record comes first, so the check must skip it and return the second one,
    // on the other side.
    QTest::newRow("stale side skipped for the live one")
        << QVector<Symbol>{record("BTCUSDT", 26000, stale), record("BTCUSDT", 27000, 0, 1)} << 27000.0;
    QTest::newRow("name matched exactly") << QVector<Symbol>{record("btcusdt", 27000)} << 0.0;
}

void TestTelegramLevel::livePriceOnly()
{
    QFETCH(QVector<Symbol>, records);
    QFETCH(double, expected);
    QCOMPARE(TelegramLevel::livePrice(records, QStringLiteral("BTCUSDT")), expected);
}

void TestTelegramLevel::firesOnceAndDropsOnlyTheFiredLevel()
{
    const qint64 stale = Symbol::kLiveMs + 2000;
    data->spots << record("BTCUSDT", 27000) << record("ETHUSDT", 1500, stale);
    // With tecPrice 27000, the falling level at 27500 fires because 27000 <= 27500, and the rising
    // level at 26999.99 fires because 27000 >= 26999.99. The rising level at 28000 waits. Only the
    // two fired levels leave the list, and the others keep their order.
    data->levelsSpot << level("BTCUSDT", 0, 28000)   // above the price: waits
                     << level("BTCUSDT", 1, 27500)   // set when the price was higher: reached
                     << level("ETHUSDT", 1, 1600)    // would be reached, but the book is not live
                     << level("XRPUSDT", 1, 0.5)     // no record: the store's 0 is no price
                     << level("BTCUSDT", 0, 26999.99);
    QSignalSpy queued(queue(), &TelegramQueue::queued);
    watcher->timerSlots();

    QCOMPARE(queued.size(), 2);
    QCOMPARE(queued.at(0).at(0).toString(), QStringLiteral("*SPOT*\n*BTCUSDT* - Reached the level - 27500"));
    QCOMPARE(queued.at(1).at(0).toString(), QStringLiteral("*SPOT*\n*BTCUSDT* - Reached the level - 26999.99"));
    QCOMPARE(symbols(data->levelsSpot), (QStringList{"BTCUSDT@28000", "ETHUSDT@1600", "XRPUSDT@0.5"}));

    // Once: the next check finds nothing more to send.
    watcher->timerSlots();
    QCOMPARE(queued.size(), 2);

    // The price rises through the first level; the other two still have none.
    data->spots[0].tecPrice = 28100;
    watcher->timerSlots();
    QCOMPARE(queued.size(), 3);
    QCOMPARE(symbols(data->levelsSpot), (QStringList{"ETHUSDT@1600", "XRPUSDT@0.5"}));
}

// A level at 101234.56 fires when the price is 101234.56, not at 101235,
// and the message, the desktop's notice and the log write it at the pair's
// tick from the store.
void TestTelegramLevel::firesAtTheExactLevelWrittenAtTheTick()
{
    // A tick of 0.01 makes the texts write the level with two decimals.
    data->setExchangeInfo(Market::Spot, QJsonArray{listedPair("BTCUSDT", "0.01000000")});
    // A cent short of the rising level, so the first check sends nothing.
    data->spots << record("BTCUSDT", 101234.55);
    data->levelsSpot << level("BTCUSDT", 0, 101234.56);
    QSignalSpy queued(queue(), &TelegramQueue::queued);
    QSignalSpy announced(watcher, &TelegramLevel::announced);
    watcher->timerSlots();
    QCOMPARE(queued.size(), 0);

    data->spots[0].tecPrice = 101234.56;
    // The check must log exactly this info line, which is also kept out of the test output.
    QTest::ignoreMessage(QtInfoMsg, "spot BTCUSDT reached 101234.56 at 101234.56");
    watcher->timerSlots();
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.at(0).at(0).toString(), QStringLiteral("*SPOT*\n*BTCUSDT* - Reached the level - 101234.56"));
    QCOMPARE(announced.size(), 1);
    // The desktop notice carries the same text without the Markdown asterisks.
    QCOMPARE(announced.at(0).at(0).toString(), QStringLiteral("SPOT\nBTCUSDT - Reached the level - 101234.56"));
    QVERIFY(data->levelsSpot.isEmpty());
}

void TestTelegramLevel::startChecksTenTimesASecond()
{
    data->spots << record("BTCUSDT", 27000);
    data->levelsSpot << level("BTCUSDT", 1, 27500);
    QSignalSpy queued(queue(), &TelegramQueue::queued);
    // Starting again restarts the 100 ms repeating timer that init stopped. The wait below relies
    // on one of its ticks within 2 s.
    watcher->start(data, &bot);
    QTimer* timer = watcher->timer();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 100);
    QVERIFY(!timer->isSingleShot());
    // Left to its own timer, the watcher finds the level reached.
    QVERIFY(queued.wait(2000));
    QCOMPARE(queued.size(), 1);
    QVERIFY(data->levelsSpot.isEmpty());
}

void TestTelegramLevel::futuresLevelsReadFuturesPrices()
{
    // The spot price 27000 is above the falling level 26950, so the spot level waits. The futures
    // price 26900 is at or below it, so the futures level fires under the FUTURES heading.
    data->spots << record("BTCUSDT", 27000);
    data->futures << record("BTCUSDT", 26900);
    data->levelsSpot << level("BTCUSDT", 1, 26950);
    data->levelsFutures << level("BTCUSDT", 1, 26950);
    QSignalSpy queued(queue(), &TelegramQueue::queued);
    watcher->timerSlots();
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.at(0).at(0).toString(), QStringLiteral("*FUTURES*\n*BTCUSDT* - Reached the level - 26950"));
    QCOMPARE(data->levelsSpot.size(), 1);
    QVERIFY(data->levelsFutures.isEmpty());
}

// Bot settings the watcher will not send with: the level stays and the outbox stays idle.
void TestTelegramLevel::unusableBotKeepsTheLevel_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("chatId");

    QTest::newRow("two-character chat id") << kToken << "12";
    QTest::newRow("one-character token") << "a" << "777000";
    QTest::newRow("no chat id") << kToken << "";
}

void TestTelegramLevel::unusableBotKeepsTheLevel()
{
    QFETCH(QString, token);
    QFETCH(QString, chatId);
    bot.tokenBoot = token;
    bot.iDBootChat = chatId;
    data->spots << record("BTCUSDT", 27000);
    data->levelsSpot << level("BTCUSDT", 1, 27500);
    watcher->timerSlots();
    QVERIFY(!outbox->isBusy());
    QCOMPARE(data->levelsSpot.size(), 1);

    // Once the settings are usable it fires.
    bot.tokenBoot = kToken;
    bot.iDBootChat = QStringLiteral("777001");
    watcher->timerSlots();
    QVERIFY(data->levelsSpot.isEmpty());
    // The fired level was handed on: one message waits in the queue.
    QCOMPARE(queue()->waitingCount(), 1);
}

// settled is the direction the first live price gives the level: 1 (falling) when the level is
// under that price, 0 (rising) when it is over it. The crossing price then reaches it: 25990 <=
// 26000, and 28000 counts at exactly the level.
void TestTelegramLevel::undecidedLevelFiresOnlyAfterTheCross_data()
{
    QTest::addColumn<double>("levelPrice");
    QTest::addColumn<double>("firstLive");
    QTest::addColumn<qint32>("settled");
    QTest::addColumn<double>("crossing");

    // Placed while the pair had no live price; the price it meets first is
    // on either side of it, and the old stale price was beyond it.
    QTest::newRow("level under the first live price") << 26000.0 << 27000.0 << 1 << 25990.0;
    QTest::newRow("level over the first live price") << 28000.0 << 27000.0 << 0 << 28000.0;
}

void TestTelegramLevel::undecidedLevelFiresOnlyAfterTheCross()
{
    QFETCH(double, levelPrice);
    QFETCH(double, firstLive);
    QFETCH(qint32, settled);
    QFETCH(double, crossing);
    const qint64 stale = Symbol::kLiveMs + 2000;
    // A stale record whose price lies past the level.
    data->spots << record("BTCUSDT", settled == 1 ? 20000 : 35000, stale);
    data->levelsSpot << level("BTCUSDT", SymbolLebel::undecided, levelPrice);
    QSignalSpy queued(queue(), &TelegramQueue::queued);

    // With only the stale record, the level keeps no direction and fires nothing.
    watcher->timerSlots();
    QCOMPARE(data->levelsSpot.size(), 1);
    QCOMPARE(data->levelsSpot[0].below, SymbolLebel::undecided);

    // The first live price decides the direction; nothing fires yet.
    data->spots[0] = record("BTCUSDT", firstLive);
    // Two passes: neither the pass that settles the direction nor the next one sends anything.
    watcher->timerSlots();
    watcher->timerSlots();
    QCOMPARE(queued.size(), 0);
    QCOMPARE(data->levelsSpot.size(), 1);
    QCOMPARE(data->levelsSpot[0].below, settled);

    data->spots[0].tecPrice = crossing;
    watcher->timerSlots();
    QCOMPARE(queued.size(), 1);
    QVERIFY(data->levelsSpot.isEmpty());
}

QTEST_GUILESS_MAIN(TestTelegramLevel)
#include "tst_telegramlevel.moc"
