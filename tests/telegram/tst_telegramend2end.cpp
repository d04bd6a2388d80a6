// The Telegram side end to end over loopback: the real senders against the
// Telegram stub (its checks, flood limit, outages and record file), the
// level alerts fed by live order books from the market simulator, and the
// density signals of a stream connection that falls silent.
#include "BotFilter.h"
#include "Data.h"
#include "DepthStreamHub.h"
#include "Endpoints.h"
#include "Filter.h"
#include "TelegramFixture.h"
#include "LoadSpot.h"
#include "MarketSim.h"
#include "OrderBook.h"
#include "SendTelegram.h"
#include "Services.h"
#include "Signal.h"
#include "TelegramLevel.h"
#include "TelegramOutbox.h"
#include "TelegramStub.h"

#include <QJsonArray>
#include <QSet>
#include <QTimer>
#include <QtTest>

namespace {

const QString kChat = QStringLiteral("424242");

QList<QJsonObject> delivered(const QList<QJsonObject>& records)
{
    QList<QJsonObject> out;
    for (const QJsonObject& r : records)
        if (r.value(QStringLiteral("ok")).toBool())
            out << r;
    return out;
}

int countStatus(const QList<QJsonObject>& records, int status)
{
    int n = 0;
    for (const QJsonObject& r : records)
        n += r.value(QStringLiteral("status")).toInt() == status;
    return n;
}

} // namespace

class TestTelegramEnd2End : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void textsArriveIntact();
    void burstArrivesInFullThroughFloodLimits();
    void levelsFireOnceAsThePriceMovesThroughThem();
    void mutedConnectionIsReplacedAndItsWallsNotAnnounced();
    void outageDelaysEveryMessageAndLosesNone();
    void minimumTimesTypicalChoosesTheAnnouncements();

private:
    void useEndpoints(const QJsonObject& extra = {});
    void useSimulator();
    // The simulator's spot pairs, as the exchange-information loader stores them.
    QJsonArray spotSymbols() const;

    TelegramStub* stub = nullptr;
    MarketSim sim;
    QString token;
    std::unique_ptr<Services> services;
};

void TestTelegramEnd2End::initTestCase()
{
    stub = new TelegramStub;
    QVERIFY2(stub->isReady(), qPrintable(stub->error()));
    token = TelegramStub::validToken();
    useEndpoints();
}

void TestTelegramEnd2End::cleanupTestCase()
{
    // The stub is a separate process: without this it outlives the test.
    delete stub;
    stub = nullptr;
}

void TestTelegramEnd2End::useEndpoints(const QJsonObject& extra)
{
    QJsonObject o = extra;
    o.insert(QStringLiteral("telegram"), stub->baseUrl().toString());
    services = std::make_unique<Services>(Endpoints::fromJson(QJsonDocument(o).toJson()));
    TelegramQueue::Settings fast;
    fast.minIntervalMs = 0;
    services->telegram()->setSettings(fast);
}

void TestTelegramEnd2End::useSimulator()
{
    useEndpoints(QJsonObject{{"spotRest", sim.spotRest().toString()}, {"futuresRest", sim.futuresRest().toString()},
                             {"spotStream", sim.spotStream().toString()}, {"futuresStream", sim.futuresStream().toString()}});
}

QJsonArray TestTelegramEnd2End::spotSymbols() const
{
    const MarketSim::Reply info = MarketSim::fetch(services->endpoints().exchangeInfo(Market::Spot));
    return info.status == 200 ? info.json().object().value("symbols").toArray() : QJsonArray();
}

void TestTelegramEnd2End::init()
{
    QVERIFY(!stub->control(QStringLiteral("reset")).isEmpty());
    useEndpoints();
}

void TestTelegramEnd2End::textsArriveIntact()
{
    stub->control(QStringLiteral("flood"), QUrlQuery{{"rate", "0"}});
    Symbol odd;
    odd.symbol = QStringLiteral("A*B_C`D[E]");
    odd.volumeDollar = 1234567;
    odd.price = 100.2;
    odd.tecPrice = 100;
    const QStringList texts = {
        QStringLiteral("a & b # c + d % e = f &text=x"),
        QStringLiteral("*Цена* - 27000\nвторая строка"),
        Signal::message(odd, Market::Spot, -1),
    };
    SendTelegram sender(services->telegram());
    for (const QString& t : texts)
        QVERIFY(sender.sendMess(t, token, kChat));
    QVERIFY(stub->waitForRecords(texts.size()));
    QTRY_VERIFY(!services->telegram()->isBusy());

    const QList<QJsonObject> records = stub->records();
    QCOMPARE(records.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(records[i].value("status").toInt(), 200);
        QCOMPARE(records[i].value("text").toString(), texts[i]);
        QCOMPARE(records[i].value("chat_id").toString(), kChat);
        QCOMPARE(records[i].value("parse_mode").toString().toLower(), QStringLiteral("markdown"));
    }
}

void TestTelegramEnd2End::burstArrivesInFullThroughFloodLimits()
{
    // Ten at once, then ten a second: a queue paced too fast for it meets
    // 429s and has to honour them.
    stub->control(QStringLiteral("flood"), QUrlQuery{{"rate", "10"}, {"burst", "10"}, {"retry_after", "0"}});
    const int before = stub->records().size();

    QStringList list;
    Data data;
    data.setList(&list);
    QStringList futuresList;
    data.setListFutures(&futuresList);
    BotFilter bot;
    bot.tokenBoot = token;
    bot.iDBootChat = kChat;
    for (int i = 0; i < 30; ++i) {
        Symbol s;
        s.symbol = QStringLiteral("P%1USDT").arg(i);
        s.volumeDollar = 600000 + i;
        s.price = 100.1;
        s.tecPrice = 100;
        s.since = QDateTime::currentDateTime().addSecs(-3600);
        s.confirmed = QDateTime::currentDateTime();
        s.confirmedSteadyMs = Clock::system().steadyMs();
        s.reloadCount = bot.timeReload;
        list << s.symbol;
        data.spots << s;
    }
    Signal signal(services->telegram());
    signal.setData(&bot, &data);
    signal.timerSlots();

    // The scanner would keep confirming the books meanwhile.
    const bool done = QTest::qWaitFor([&] {
        for (Symbol& s : data.spots)
            s.confirmedSteadyMs = Clock::system().steadyMs();
        return !services->telegram()->isBusy();
    }, 20000);
    QVERIFY(done);

    const QList<QJsonObject> records = stub->records().mid(before);
    const QList<QJsonObject> arrived = delivered(records);
    QCOMPARE(arrived.size(), 30);
    QSet<QString> pairs;
    for (const QJsonObject& r : arrived)
        pairs.insert(r.value("text").toString().section('\n', 1, 1).section(' ', 0, 0));
    QCOMPARE(pairs.size(), 30);
    QVERIFY(pairs.contains(QStringLiteral("*P0USDT*")));
    QVERIFY(pairs.contains(QStringLiteral("*P29USDT*")));
    QVERIFY2(countStatus(records, 429) > 0, "the stub's flood limit was never met");
    QCOMPARE(countStatus(records, 429) + 30, records.size());
}

void TestTelegramEnd2End::levelsFireOnceAsThePriceMovesThroughThem()
{
    stub->control(QStringLiteral("flood"), QUrlQuery{{"rate", "0"}});
    QVERIFY2(sim.start({"--symbols", "BTCUSDT", "--volatility", "0", "--spot-depth-ms", "100"}), qPrintable(sim.error()));
    useSimulator();
    const int before = stub->records().size();

    QStringList spotList{"BTCUSDT", "ETHUSDT"}, futuresList;
    Data data;
    data.setList(&spotList);
    data.setListFutures(&futuresList);
    data.setExchangeInfo(Market::Spot, spotSymbols());
    QVERIFY(!data.infoSpot.isEmpty());
    QVERIFY(data.getTickSizeSpot("BTCUSDT") > 0);
    QCOMPARE(data.getTickSizeSpot("ETHUSDT"), 0.0); // not listed: it never gets a book

    Filter filter;
    filter.depthGlass = 10;
    BotFilter bot;
    bot.tokenBoot = token;
    bot.iDBootChat = kChat;

    // A pair whose book is not live: its stale record has a price that
    // would fire its level at once.
    Symbol eth;
    eth.symbol = "ETHUSDT";
    eth.price = 1990;
    eth.tecPrice = 2000;
    eth.since = QDateTime::currentDateTime().addSecs(-3600);
    eth.confirmed = QDateTime::currentDateTime().addSecs(-120);
    eth.confirmedSteadyMs = Clock::system().steadyMs() - 120000;
    data.spots << eth;

    LoadSpot scanner;
    scanner.setData(&spotList, &data, &filter, &bot);
    scanner.setFeed(services->feed(Market::Spot));
    QTimer scan;
    connect(&scan, &QTimer::timeout, &scanner, &LoadSpot::timerSlots);
    scan.start(100);
    QVERIFY(QTest::qWaitFor([&] { return TelegramLevel::livePrice(data.spots, "BTCUSDT") > 0; }, 15000));
    const double start = TelegramLevel::livePrice(data.spots, "BTCUSDT");

    SymbolLebel above, below, stale;
    above.symbol = below.symbol = "BTCUSDT";
    above.below = 0;
    above.price = std::round(start * 1.01);
    below.below = 1;
    below.price = std::round(start * 0.99);
    stale.symbol = "ETHUSDT";
    stale.below = 0;
    stale.price = 1000;
    data.levelsSpot << above << below << stale;

    TelegramLevel watcher(services->telegram());
    watcher.start(&data, &bot);
    auto moveTo = [&](double price) {
        const QJsonObject answer = sim.control("POST", "/price", {{"market", "spot"}, {"symbol", "BTCUSDT"},
                                                                  {"price", QString::number(price, 'f', 2)}});
        return answer.value("httpStatus").toInt() == 200;
    };
    auto texts = [&] {
        QStringList out;
        for (const QJsonObject& r : delivered(stub->records().mid(before)))
            out << r.value("text").toString();
        return out;
    };
    const QString aboveText = "*SPOT*\n*BTCUSDT* - Reached the level - " + QString::number(above.price, 'g', 6);
    const QString belowText = "*SPOT*\n*BTCUSDT* - Reached the level - " + QString::number(below.price, 'g', 6);

    // A check pass now sends nothing: the outbox stays idle.
    watcher.timerSlots();
    QVERIFY(!services->telegram()->isBusy());
    QVERIFY2(texts().isEmpty(), qPrintable(texts().join(" / ")));

    QVERIFY(moveTo(start * 1.03));
    QVERIFY(QTest::qWaitFor([&] { return texts().size() >= 1; }, 10000));
    QCOMPARE(texts(), QStringList{aboveText});

    QVERIFY(moveTo(start * 0.97));
    QVERIFY(QTest::qWaitFor([&] { return texts().size() >= 2; }, 10000));

    // Through both levels once more: nothing fires again.
    QVERIFY(moveTo(start * 1.03));
    QVERIFY(QTest::qWaitFor([&] { return TelegramLevel::livePrice(data.spots, "BTCUSDT") > above.price; }, 10000));
    watcher.timerSlots();
    QVERIFY(!services->telegram()->isBusy());
    QCOMPARE(texts(), (QStringList{aboveText, belowText}));
    QCOMPARE(data.levelsSpot.size(), 1);
    QCOMPARE(data.levelsSpot[0].symbol, QStringLiteral("ETHUSDT"));

    scan.stop();
    qDeleteAll(data.booksSpot);
    data.booksSpot.clear();
    sim.stop();
}

void TestTelegramEnd2End::mutedConnectionIsReplacedAndItsWallsNotAnnounced()
{
    stub->control(QStringLiteral("flood"), QUrlQuery{{"rate", "0"}});
    QVERIFY2(sim.start({"--symbols", "BTCUSDT,ETHUSDT", "--spot-depth-ms", "100"}), qPrintable(sim.error()));
    useSimulator();
    DepthStreamHub* hub = services->hub(Market::Spot);

    QStringList spotList{"BTCUSDT", "ETHUSDT"}, futuresList;
    Data data;
    data.setList(&spotList);
    data.setListFutures(&futuresList);
    data.setExchangeInfo(Market::Spot, spotSymbols());
    QVERIFY(!data.infoSpot.isEmpty());
    Filter filter;
    filter.depthGlass = 10;
    // Every wall qualifies, and a record may be announced every other pass.
    BotFilter bot;
    bot.tokenBoot = token;
    bot.iDBootChat = kChat;
    bot.timeReload = 1;
    bot.minLocationTime = 0;
    bot.volumeDollarMinSpotBot = 0;
    bot.maxPriceDist = 100;

    LoadSpot scanner;
    scanner.setData(&spotList, &data, &filter, &bot);
    scanner.setFeed(services->feed(Market::Spot));
    Signal signal(services->telegram());
    signal.setData(&bot, &data);
    QTimer scan, passes;
    connect(&scan, &QTimer::timeout, &scanner, &LoadSpot::timerSlots);
    connect(&passes, &QTimer::timeout, &signal, &Signal::timerSlots);

    // Each message as it is queued: when, for which pair, and whether its
    // book was by then synchronised again on a new connection.
    QElapsedTimer clock;
    clock.start();
    struct Queued
    {
        qint64 at;
        QString pair;
        bool afterReplacement;
    };
    QList<Queued> queued;
    auto bookOf = [&data](const QString& pair) -> OrderBook* {
        for (OrderBook* b : data.booksSpot)
            if (b->symbol == pair)
                return b;
        return nullptr;
    };
    connect(services->telegram()->queue(token, kChat), &TelegramQueue::queued, this, [&](const QString& text) {
        const QString pair = text.section('\n', 1, 1).section(' ', 0, 0).remove('*');
        OrderBook* book = bookOf(pair);
        queued << Queued{clock.elapsed(), pair, hub->silentLosses() > 0 && book && book->isSynchronised()};
    });
    auto announced = [&](const QString& pair, qint64 from) {
        return std::any_of(queued.cbegin(), queued.cend(), [&](const Queued& q) { return q.pair == pair && q.at >= from; });
    };

    scan.start(200);
    passes.start(250);
    QVERIFY(QTest::qWaitFor([&] { return announced("BTCUSDT", 0) && announced("ETHUSDT", 0); }, 20000));
    QCOMPARE(hub->connectedCount(), 1);

    // The server falls silent with the socket left open.
    QCOMPARE(sim.control("POST", "/streams/mute", {{"market", "spot"}}).value("muted").toInt(), 1);
    const qint64 mutedAt = clock.elapsed();
    // Found out, and replaced by a connection that carries both pairs again.
    QVERIFY(QTest::qWaitFor([&] { return hub->silentLosses() == 1; }, 15000));
    QVERIFY(QTest::qWaitFor([&] { return hub->connectedCount() == 1; }, 15000));
    QVERIFY2(clock.elapsed() - mutedAt <= 15000, qPrintable(QString::number(clock.elapsed() - mutedAt)));
    QCOMPARE(sim.control("GET", "/status").value("spot").toObject().value("connections").toInt(), 1);
    QVERIFY(QTest::qWaitFor([&] { return bookOf("BTCUSDT")->isSynchronised() && bookOf("ETHUSDT")->isSynchronised(); }, 15000));
    // Announcing resumes from the new connection: the check below would
    // have seen messages of frozen walls.
    const qint64 resumedFrom = clock.elapsed();
    QVERIFY(QTest::qWaitFor([&] { return announced("BTCUSDT", resumedFrom) && announced("ETHUSDT", resumedFrom); }, 10000));
    passes.stop();
    scan.stop();

    // Nothing was announced from the muted connection's books once their
    // data was older than liveness allows (a scan's slack aside).
    for (const Queued& q : qAsConst(queued))
        QVERIFY2(q.at <= mutedAt || q.afterReplacement || q.at - mutedAt <= Symbol::kLiveMs + 300,
                 qPrintable(QStringLiteral("%1 announced %2 ms after the mute").arg(q.pair).arg(q.at - mutedAt)));

    QTRY_VERIFY_WITH_TIMEOUT(!services->telegram()->isBusy(), 10000);
    qDeleteAll(data.booksSpot);
    data.booksSpot.clear();
    sim.stop();
}

void TestTelegramEnd2End::outageDelaysEveryMessageAndLosesNone()
{
    stub->control(QStringLiteral("flood"), QUrlQuery{{"rate", "0"}});
    // Time runs sixty times faster: the longest back-off, a minute, is a
    // second here, and an outage of eight minutes (server errors for four,
    // then refused connections for four) takes eight seconds.
    TelegramOutbox* outbox = services->telegram();
    TelegramQueue::Settings scaled;
    scaled.minIntervalMs = 0;
    scaled.retryBaseMs = 1000 / 60;
    scaled.retryMaxMs = 60000 / 60;
    outbox->setSettings(scaled);
    const int before = stub->records().size();

    QStringList spotList{"AUSDT", "BUSDT", "CUSDT"}, futuresList;
    Data data;
    data.setList(&spotList);
    data.setListFutures(&futuresList);
    BotFilter bot;
    bot.tokenBoot = token;
    bot.iDBootChat = kChat;
    for (const QString& pair : spotList) {
        Symbol s;
        s.symbol = pair;
        s.volumeDollar = 900000;
        s.price = 100.1;
        s.tecPrice = 100;
        s.quantity = s.volumeDollar / s.price;
        s.since = QDateTime::currentDateTime().addSecs(-3600);
        s.confirmed = QDateTime::currentDateTime();
        s.confirmedSteadyMs = Clock::system().steadyMs();
        s.reloadCount = bot.timeReload;
        data.spots << s;
    }
    SymbolLebel level;
    level.symbol = "AUSDT";
    level.below = 1;
    level.price = 100.5;
    data.levelsSpot << level;
    Signal signal(outbox);
    signal.setData(&bot, &data);
    TelegramLevel watcher(outbox);
    watcher.start(&data, &bot);
    watcher.timer()->stop();
    TelegramQueue* queue = outbox->queue(token, kChat);
    QSignalSpy dropped(queue, &TelegramQueue::dropped);
    QElapsedTimer sinceOutage;
    QList<qint64> failedAt;
    connect(queue, &TelegramQueue::retrying, this, [&] { failedAt << sinceOutage.elapsed(); });

    QCOMPARE(stub->control(QStringLiteral("outage"), QUrlQuery{{"errors_ms", "4000"}, {"refused_ms", "4000"}, {"status", "502"}})
                 .value("outage_status").toInt(), 502);
    sinceOutage.start();
    signal.timerSlots();
    watcher.timerSlots();
    QVERIFY(data.levelsSpot.isEmpty()); // the alert is on its way
    QCOMPARE(queue->waitingCount(), 4); // three densities and the alert
    QVERIFY(QTest::qWaitFor([&] { return outbox->isUnreachable(); }, 5000));

    // The scanner would keep confirming the books meanwhile.
    const bool done = QTest::qWaitFor([&] {
        for (Symbol& s : data.spots)
            s.confirmedSteadyMs = Clock::system().steadyMs();
        return !outbox->isBusy();
    }, 40000);
    QVERIFY(done);
    QVERIFY2(sinceOutage.elapsed() >= 8000, qPrintable(QString::number(sinceOutage.elapsed())));
    QVERIFY(!outbox->isUnreachable());
    QCOMPARE(dropped.size(), 0);
    // Both kinds of failure were met: answers of 502, and later refused
    // connections, which the stub never saw.
    const QList<QJsonObject> records = stub->records().mid(before);
    QVERIFY(countStatus(records, 502) > 0);
    QVERIFY(std::any_of(failedAt.cbegin(), failedAt.cend(), [](qint64 t) { return t > 4500 && t < 8000; }));

    // Every message arrived once, the alert first.
    QStringList texts;
    for (const QJsonObject& r : delivered(records))
        texts << r.value("text").toString();
    QCOMPARE(texts.size(), 4);
    QCOMPARE(texts.at(0), TelegramLevel::message(level, Market::Spot, -1));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(texts.at(1 + i), Signal::message(data.spots.at(i), Market::Spot, -1));
    for (const Symbol& s : qAsConst(data.spots))
        QCOMPARE(s.reloadCount, bot.timeReload - 1);
}

// The per-market minimum × typical decides, beside the dollar minimum, which
// densities reach the chat: a $2M wall that is only three times its book's
// usual level is not news, a $300k one at forty times is.
void TestTelegramEnd2End::minimumTimesTypicalChoosesTheAnnouncements()
{
    stub->control(QStringLiteral("flood"), QUrlQuery{{"rate", "0"}});
    QStringList spotList{"BIGUSDT", "THINUSDT"}, futuresList{"BIGUSDT"};
    Data data;
    data.setList(&spotList);
    data.setListFutures(&futuresList);
    BotFilter bot;
    bot.tokenBoot = token;
    bot.iDBootChat = kChat;
    bot.volumeDollarMinSpotBot = 250000;
    Filter filter;
    Signal signal(services->telegram());
    signal.setData(&bot, &data);
    signal.setFilter(&filter);
    const auto fill = [&] {
        data.spots = {TelegramFixture::Record("BIGUSDT", 100).price(100.1).dollars(2e6).timesTypical(3),
                      TelegramFixture::Record("THINUSDT", 100).price(100.1).dollars(3e5).timesTypical(40)};
        data.futures = {TelegramFixture::Record("BIGUSDT", 100).price(100.1).dollars(2e6).timesTypical(3)};
    };
    // Market and pair of each message that arrived from `before` on.
    const auto arrived = [&](int before) {
        QStringList out;
        for (const QJsonObject& r : delivered(stub->records().mid(before))) {
            const QString text = r.value("text").toString();
            out << text.section('\n', 0, 0) + ' ' + text.section('\n', 1, 1).section(' ', 0, 0);
        }
        return out;
    };
    const auto pass = [&](int expected) {
        const int before = stub->records().size();
        fill();
        signal.timerSlots();
        // Everything handed on has gone out before the count is taken.
        if (!QTest::qWaitFor([&] { return !services->telegram()->isBusy() && arrived(before).size() >= expected; },
                             10000))
            qWarning() << "only" << arrived(before) << "arrived";
        return arrived(before);
    };

    // Off (the default): every density above its dollar minimum goes.
    QCOMPARE(pass(3), (QStringList{"*SPOT* *BIGUSDT*", "*SPOT* *THINUSDT*", "*FUTURES* *BIGUSDT*"}));

    // ×10 on spot: the $2M wall at ×3 stays quiet, and stays a candidate;
    // futures keep their own minimum, still off.
    filter.minTimesTypical = 10;
    QCOMPARE(pass(2), (QStringList{"*SPOT* *THINUSDT*", "*FUTURES* *BIGUSDT*"}));
    QCOMPARE(data.spots[0].reloadCount, bot.timeReload);

    filter.minTimesTypicalFutures = 10;
    QCOMPARE(pass(1), (QStringList{"*SPOT* *THINUSDT*"}));
}

QTEST_GUILESS_MAIN(TestTelegramEnd2End)
#include "tst_telegramend2end.moc"
