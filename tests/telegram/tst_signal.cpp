// Density signals: which records qualify, the per-record countdown minute by
// minute (timer slot called directly, times set in the past), and what
// happens to a queued signal whose record changes before its turn.
#include "BotFilter.h"
#include "Data.h"
#include "Endpoints.h"
#include "Filter.h"
#include "HttpResponder.h"
#include "Signal.h"
#include "TelegramFixture.h"
#include "TelegramOutbox.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// One token is shared by every test. Each test still gets its own chat id in init.
const QString kToken = TelegramFixture::token();

// With the defaults the record sits 0.2 % from tec 100 (price 100.2), has stood 30 minutes and was
// confirmed just now. That clears the distance and time bounds the tables use, so dollars alone
// decide.
Symbol record(const QString& pair, qint32 side, double dollars, double price = 100.2, double tec = 100,
              int minutesStanding = 30, qint64 confirmedMsAgo = 0)
{
    return TelegramFixture::Record(pair, tec).side(side).price(price).dollars(dollars).standing(minutesStanding)
        .heardMsAgo(confirmedMsAgo);
}

} // namespace

class TestSignal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void qualifies_data();
    void qualifies();
    void qualifiesBySizeAgainstTheBook_data();
    void qualifiesBySizeAgainstTheBook();
    void countdown_data();
    void countdown();
    void startRunsOnePassAMinute();
    void passJudgesEachMarketByItsMinimum();
    void unusableBotSendsNothingAndMovesNoCountdown_data();
    void unusableBotSendsNothingAndMovesNoCountdown();
    void resignalReplacesTheWaitingMessage();
    void queuedSignalDroppedWhenRecordChanges_data();
    void queuedSignalDroppedWhenRecordChanges();

private:
    // The queue is found by token and chat id. A fresh chat per test therefore gives a queue no
    // earlier test has touched.
    TelegramQueue* queue() const { return outbox->queue(bot.tokenBoot, bot.iDBootChat); }

    HttpResponder server;
    // Created once in initTestCase and parented to the test object. data and signal are rebuilt in
    // init and deleted in cleanup.
    TelegramOutbox* outbox = nullptr;
    QStringList spotList, futuresList;
    Data* data = nullptr;
    BotFilter bot;
    Filter filter;
    Signal* signal = nullptr;
    // Incremented before use, so the first test's chat is 1001.
    int chat = 1000;
};

void TestSignal::initTestCase()
{
    // The server must be listening before acceptingOutbox is built against it.
    QVERIFY(server.listen());
    outbox = TelegramFixture::acceptingOutbox(server, this);
}

void TestSignal::init()
{
    spotList = QStringList{"AUSDT", "BUSDT", "CUSDT"};
    futuresList = spotList;
    data = new Data;
    // data keeps pointers to these member lists, which live as long as the test object.
    data->setList(&spotList);
    data->setListFutures(&futuresList);
    // Resetting to defaults stops settings one test changed, such as timeReload or maxPriceDist,
    // from reaching the next.
    bot = BotFilter();
    bot.tokenBoot = kToken;
    // Each test its own chat, so no queue carries over.
    bot.iDBootChat = QString::number(++chat);
    filter = Filter();
    // The filter is optional. qualifiesBySizeAgainstTheBook passes null to switch the size check
    // off.
    signal = new Signal(outbox);
    signal->setData(&bot, data);
    signal->setFilter(&filter);
}

void TestSignal::cleanup()
{
    // Whatever a test queued goes out before the next one looks.
    QTRY_VERIFY_WITH_TIMEOUT(!outbox->isBusy(), 10000);
    // Waiting up to ten seconds for the outbox to go idle means each test starts with nothing in
    // flight.
    delete signal;
    delete data;
}

void TestSignal::qualifies_data()
{
    QTest::addColumn<bool>("futures");
    QTest::addColumn<double>("dollars");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("tec");
    QTest::addColumn<double>("maxDist");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<qint64>("confirmedMsAgo");
    QTest::addColumn<bool>("expected");

    // Minimums by default: 25 minutes, $500 000 spot, $1 000 000 futures.
    // 0.625 away from 128 is exactly 0.48828125 %.
    const qint64 live = 0;
    QTest::newRow("all met") << false << 600000.0 << 100.2 << 100.0 << 0.5 << 30 << live << true;
    // Dollars equal to the minimum are rejected, so the spot minimum must be exceeded.
    QTest::newRow("spot at exactly the minimum") << false << 500000.0 << 100.2 << 100.0 << 0.5 << 30 << live << false;
    QTest::newRow("spot a dollar above") << false << 500001.0 << 100.2 << 100.0 << 0.5 << 30 << live << true;
    // $800 000 would clear the spot minimum, but futures are held to their own $1 000 000.
    QTest::newRow("futures judged by the futures minimum") << true << 800000.0 << 100.2 << 100.0 << 0.5 << 30 << live << false;
    QTest::newRow("futures above it") << true << 1000001.0 << 100.2 << 100.0 << 0.5 << 30 << live << true;
    // Exactly at the distance is accepted, so the distance bound is inclusive.
    QTest::newRow("exactly at the distance") << false << 600000.0 << 128.625 << 128.0 << 0.48828125 << 30 << live << true;
    // A bound narrower by one in the last digit rejects the same record.
    QTest::newRow("just beyond the distance") << false << 600000.0 << 128.625 << 128.0 << 0.48828124 << 30 << live << false;
    // A price 0.625 below 128 is judged like one above, so only the size of the gap counts.
    QTest::newRow("ask side, same distance") << false << 600000.0 << 127.375 << 128.0 << 0.48828125 << 30 << live << true;
    // Standing exactly 25 minutes is enough. The next row shows 24 is not.
    QTest::newRow("25 whole minutes") << false << 600000.0 << 100.2 << 100.0 << 0.5 << 25 << live << true;
    QTest::newRow("24 minutes and some") << false << 600000.0 << 100.2 << 100.0 << 0.5 << 24 << live << false;
    // The record was confirmed more than Symbol::kLiveMs ago, so its book is not live.
    QTest::newRow("book not live") << false << 600000.0 << 100.2 << 100.0 << 0.5 << 30 << qint64(Symbol::kLiveMs + 1000) << false;
    // A tec of zero gives no reference to measure the distance from, and the record is rejected.
    QTest::newRow("no reference price") << false << 600000.0 << 100.2 << 0.0 << 0.5 << 30 << live << false;
}

void TestSignal::qualifies()
{
    QFETCH(bool, futures);
    QFETCH(double, dollars);
    QFETCH(double, price);
    QFETCH(double, tec);
    QFETCH(double, maxDist);
    QFETCH(int, minutes);
    QFETCH(qint64, confirmedMsAgo);
    QFETCH(bool, expected);

    bot.maxPriceDist = maxDist;
    const Symbol r = record("AUSDT", 0, dollars, price, tec, minutes, confirmedMsAgo);
    // Both clocks are read at this moment, so confirmedMsAgo is measured against Symbol::kLiveMs
    // from now.
    QCOMPARE(signal->qualifies(r, futures ? Market::Futures : Market::Spot, QDateTime::currentDateTime(),
                               Clock::system().steadyMs()),
             expected);
}

void TestSignal::qualifiesBySizeAgainstTheBook_data()
{
    QTest::addColumn<bool>("futures");
    QTest::addColumn<double>("dollars");
    QTest::addColumn<double>("times");        // its dollars over the median level of its side
    QTest::addColumn<double>("spotMinimum");  // × typical; 0 off
    QTest::addColumn<double>("futuresMinimum");
    QTest::addColumn<bool>("withFilter");     // a Signal given no filter has the minimum off
    QTest::addColumn<bool>("expected");

    // Dollar minimums $250 000 spot, $1 000 000 futures.
    QTest::newRow("off: a $2M wall at ×3") << false << 2e6 << 3.0 << 0.0 << 0.0 << true << true;
    // With both size minimums at zero, a record whose size against its book is unknown (0) still
    // qualifies.
    QTest::newRow("off: its size unknown") << false << 2e6 << 0.0 << 0.0 << 0.0 << true << true;
    QTest::newRow("×10: the $2M wall at ×3 is not announced") << false << 2e6 << 3.0 << 10.0 << 0.0 << true << false;
    QTest::newRow("×10: the $300k wall at ×40 is") << false << 3e5 << 40.0 << 10.0 << 0.0 << true << true;
    // Exactly ×10 passes, so the size minimum is inclusive.
    QTest::newRow("×10: exactly ×10") << false << 3e5 << 10.0 << 10.0 << 0.0 << true << true;
    QTest::newRow("×10: size unknown") << false << 3e5 << 0.0 << 10.0 << 0.0 << true << false;
    // The size check does not waive the dollar minimum: $200 000 is below $250 000.
    QTest::newRow("×10 but below the dollar minimum") << false << 2e5 << 40.0 << 10.0 << 0.0 << true << false;
    // A spot size minimum has no effect on a futures record.
    QTest::newRow("futures judged by their own minimum, off") << true << 2e6 << 3.0 << 10.0 << 0.0 << true << true;
    QTest::newRow("futures ×10") << true << 2e6 << 3.0 << 0.0 << 10.0 << true << false;
    QTest::newRow("no filter given") << false << 2e6 << 3.0 << 10.0 << 10.0 << false << true;
}

void TestSignal::qualifiesBySizeAgainstTheBook()
{
    QFETCH(bool, futures);
    QFETCH(double, dollars);
    QFETCH(double, times);
    QFETCH(double, spotMinimum);
    QFETCH(double, futuresMinimum);
    QFETCH(bool, withFilter);
    QFETCH(bool, expected);

    // Lowering the spot dollar minimum lets the $300 000 walls pass on dollars, leaving the size
    // check to decide.
    bot.volumeDollarMinSpotBot = 250000;
    filter.minTimesTypical = spotMinimum;
    filter.minTimesTypicalFutures = futuresMinimum;
    signal->setFilter(withFilter ? &filter : nullptr);
    Symbol r = record("AUSDT", 0, dollars);
    r.timesTypical = times;
    QString reason;
    QCOMPARE(signal->qualifies(r, futures ? Market::Futures : Market::Spot, QDateTime::currentDateTime(),
                               Clock::system().steadyMs(), &reason),
             expected);
    // The reason is checked only when dollars clear $250 000, so the rejection must come from
    // size. Times are formatted with one decimal, so 3 reads "×3.0".
    if (!expected && dollars > 250000)
        QCOMPARE(reason, times > 0 ? QStringLiteral("×%1 the median level of its side is below ×10").arg(times, 0, 'f', 1)
                                   : QStringLiteral("its size against its book is not known"));
}

void TestSignal::countdown_data()
{
    QTest::addColumn<int>("repeat");
    QTest::addColumn<QString>("minutes"); // one letter a minute: q qualifies, . does not
    QTest::addColumn<int>("lowerAt");     // the minute the repeat time changes, -1 never
    QTest::addColumn<int>("lowerTo");
    QTest::addColumn<QList<int>>("sentAt");

    // Each expected list shows the same pattern. A sent record is counted down, becomes a
    // candidate again on the pass after reaching zero, and so sends repeat+1 minutes apart: 0 and
    // 61 for 60.
    QTest::newRow("repeat 60: minutes 0 and 61") << 60 << QString(64, 'q') << -1 << 0 << QList<int>{0, 61};
    QTest::newRow("qualifies late: sent on its first minute")
        << 60 << QString(".....") + QString(10, 'q') << -1 << 0 << QList<int>{5};
    // The countdown goes on through minutes that do not qualify. With repeat 3 the record is a
    // candidate again at minute 3, waits through the dots, sends on the q at minute 6, and sends
    // again four minutes later at 10.
    QTest::newRow("a pause in qualifying keeps it a candidate")
        << 3 << QString("q.....qqqqq") << -1 << 0 << QList<int>{0, 6, 10};
    // Repeat 1 means sends two minutes apart. With the repeat lowered to 2 at minute 3, the record
    // sends at once and then every three minutes.
    QTest::newRow("repeat 1: every other minute") << 1 << QString(7, 'q') << -1 << 0 << QList<int>{0, 2, 4, 6};
    // Lowered while counting down from 59: a candidate at once, then the
    // new period, not a message on every minute.
    QTest::newRow("lowering the repeat time") << 60 << QString(12, 'q') << 3 << 2 << QList<int>{0, 3, 6, 9};
}

void TestSignal::countdown()
{
    QFETCH(int, repeat);
    QFETCH(QString, minutes);
    QFETCH(int, lowerAt);
    QFETCH(int, lowerTo);
    QFETCH(QList<int>, sentAt);

    bot.timeReload = repeat;
    Symbol r = record("AUSDT", 0, 600000);
    // A reloadCount equal to the repeat time marks a record that may be signalled. Untouched
    // records in later tests keep that value.
    r.reloadCount = repeat;
    data->spots.append(r);
    QSignalSpy queued(queue(), &TelegramQueue::queued);

    QList<int> sent;
    for (int m = 0; m < minutes.size(); ++m) {
        if (m == lowerAt)
            bot.timeReload = lowerTo;
        Symbol& s = data->spots[0];
        // The volume is set above or below the $500 000 spot minimum, and the confirmation
        // refreshed, so only the letter decides each minute.
        s.volumeDollar = minutes.at(m) == QLatin1Char('q') ? 600000 : 400000;
        s.confirmed = QDateTime::currentDateTime();
        s.confirmedSteadyMs = Clock::system().steadyMs();
        const int before = queued.size();
        // Calling the timer slot directly stands in for one minute's pass without waiting a
        // minute.
        signal->timerSlots();
        // A queued emission during this pass marks the minute as sent.
        if (queued.size() > before)
            sent << m;
    }
    QCOMPARE(sent, sentAt);
}

void TestSignal::startRunsOnePassAMinute()
{
    data->spots << record("AUSDT", 0, 700000);
    QSignalSpy queued(queue(), &TelegramQueue::queued);
    signal->start();
    // A second start must not add a second timer or a second pass per tick.
    signal->start(); // started again: still one pass per tick
    QTimer* timer = signal->timer();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 60000);
    QVERIFY(!timer->isSingleShot());
    QCOMPARE(queued.size(), 0); // the first pass comes after a minute, not at once

    // One tick, run early: the timer drives exactly one pass.
    timer->setSingleShot(true);
    // Made single-shot with a zero interval, the timer fires one pass now and no more. Exactly one
    // message is queued and the count drops to 59.
    timer->start(0);
    QVERIFY(queued.wait(2000));
    QCOMPARE(queued.size(), 1);
    QCOMPARE(data->spots[0].reloadCount, 59);
}

void TestSignal::passJudgesEachMarketByItsMinimum()
{
    bot.timeReload = 60;
    // Spot BUSDT's $400 000 is below the spot minimum. Futures AUSDT's $800 000 is below the
    // futures minimum, and futures CUSDT was confirmed too long ago.
    data->spots << record("AUSDT", 0, 700000) << record("BUSDT", 1, 400000, 99.8);
    data->futures << record("AUSDT", 0, 800000) << record("BUSDT", 1, 1200000, 99.8)
                  << record("CUSDT", 0, 1500000, 100.2, 100, 30, Symbol::kLiveMs + 5000);
    QSignalSpy queued(queue(), &TelegramQueue::queued);
    signal->timerSlots();

    QCOMPARE(queued.size(), 2);
    // The spot message is queued before the futures one. Side 0 is written as bid and side 1 as
    // ask.
    QVERIFY(queued.at(0).at(0).toString().startsWith(QStringLiteral("*SPOT*\n*AUSDT* - bid")));
    QVERIFY(queued.at(1).at(0).toString().startsWith(QStringLiteral("*FUTURES*\n*BUSDT* - ask")));
    // Only records that were sent leave 60.
    QCOMPARE(data->spots[0].reloadCount, 59);
    QCOMPARE(data->spots[1].reloadCount, 60);
    QCOMPARE(data->futures[0].reloadCount, 60);
    QCOMPARE(data->futures[1].reloadCount, 59);
    QCOMPARE(data->futures[2].reloadCount, 60); // not live: not signalled, still a candidate
}

void TestSignal::unusableBotSendsNothingAndMovesNoCountdown_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("chatId");

    // A two-character chat id, a two-character token and an empty pair must each make the bot
    // unusable.
    QTest::newRow("two-character chat id") << kToken << "12";
    QTest::newRow("two-character token") << "ab" << "777000";
    QTest::newRow("empty") << "" << "";
}

void TestSignal::unusableBotSendsNothingAndMovesNoCountdown()
{
    QFETCH(QString, token);
    QFETCH(QString, chatId);
    bot.tokenBoot = token;
    bot.iDBootChat = chatId;
    data->spots << record("AUSDT", 0, 700000);
    data->spots << record("BUSDT", 0, 700000);
    data->spots[1].reloadCount = 5;
    QVERIFY(!outbox->isBusy());
    signal->timerSlots();
    QVERIFY(!outbox->isBusy());
    // The pass neither starts a countdown on a candidate nor moves one already running at 5.
    QCOMPARE(data->spots[0].reloadCount, 60);
    QCOMPARE(data->spots[1].reloadCount, 5);
}

void TestSignal::resignalReplacesTheWaitingMessage()
{
    data->spots << record("AUSDT", 0, 700000);
    signal->timerSlots();
    QCOMPARE(queue()->waitingCount(), 1);
    // Signalled again before the first message went (a long 429, a dead
    // network): the newer figures take its place.
    data->spots[0].reloadCount = 60;
    data->spots[0].volumeDollar = 2500000;
    signal->timerSlots();
    QCOMPARE(queue()->waitingCount(), 1);
    // One waiting message remains, now carrying the newer dollars, formatted as 2.5m.
    QVERIFY(queue()->waitingTexts().at(0).contains(QStringLiteral("*2.5m $*")));
}

void TestSignal::queuedSignalDroppedWhenRecordChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");

    QTest::newRow("too small now") << "volume" << "spot AUSDT bid no longer qualifies: $400000 is not above $500000";
    QTest::newRow("book no longer live") << "live" << "spot AUSDT bid no longer qualifies: its order book is not live";
    QTest::newRow("record gone") << "gone" << "spot AUSDT bid is no longer in the store";
    QTest::newRow("smaller against its book now")
        << "typical" << "spot AUSDT bid no longer qualifies: ×3.0 the median level of its side is below ×10";
}

void TestSignal::queuedSignalDroppedWhenRecordChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    filter.minTimesTypical = 10;
    // Both records stand at ×20 the median level of their side, clearing the ×10 minimum set
    // above, so one pass queues both.
    data->spots << TelegramFixture::Record("AUSDT", 100).price(100.2).dollars(700000).standing(30).timesTypical(20)
                << TelegramFixture::Record("BUSDT", 100).price(100.2).dollars(700000).standing(30).timesTypical(20);
    signal->timerSlots();
    QCOMPARE(queue()->waitingCount(), 2);

    // The change lands after AUSDT is queued but before it is sent, so it is checked again at its
    // turn.
    if (change == "volume")
        data->spots[0].volumeDollar = 400000;
    else if (change == "typical")
        data->spots[0].timesTypical = 3;
    else if (change == "live")
        data->spots[0].confirmedSteadyMs = Clock::system().steadyMs() - 60000;
    else
        data->spots.removeFirst();

    QSignalSpy delivered(queue(), &TelegramQueue::delivered);
    QSignalSpy dropped(queue(), &TelegramQueue::dropped);
    // QtTest expects this warning and keeps it out of the output. The reason is escaped because it
    // contains $ and other regex characters.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(reason)));
    // Waiting for BUSDT's delivery is enough, because AUSDT was queued ahead of it and is dropped
    // first.
    QVERIFY(delivered.wait(5000));
    QCOMPARE(dropped.size(), 1);
    QVERIFY(dropped.at(0).at(0).toString().contains(QStringLiteral("*AUSDT*")));
    QCOMPARE(dropped.at(0).at(1).toString(), reason);
    QVERIFY(delivered.at(0).at(0).toString().contains(QStringLiteral("*BUSDT*")));
    // The message never went, so its record owes no silence: it is a
    // candidate at the next pass. The delivered one counts down.
    const Symbol& b = data->spots.last();
    QCOMPARE(b.symbol, QStringLiteral("BUSDT"));
    QCOMPARE(b.reloadCount, bot.timeReload - 1);
    if (change != "gone") {
        QCOMPARE(data->spots.first().symbol, QStringLiteral("AUSDT"));
        // The dropped AUSDT was never sent, so it is still a candidate at the full repeat time.
        QCOMPARE(data->spots.first().reloadCount, bot.timeReload);
    }
}

QTEST_GUILESS_MAIN(TestSignal)
#include "tst_signal.moc"
