#include "HttpResponder.h"
#include "RestClient.h"
#include "Services.h"

#include <QtTest>

#include <memory>

namespace {

// Replies a test received, by request.
struct Inbox
{
    QList<RestReply> replies;
    std::function<void(const RestReply&)> collector()
    {
        return [this](const RestReply& r) { replies.append(r); };
    }
};

Endpoints endpointsFor(const HttpResponder& server)
{
    const QByteArray json = "{\"spotRest\":\"" + server.base().toString().toLatin1() + "\",\"futuresRest\":\""
        + server.base().toString().toLatin1() + "\"}";
    return Endpoints::fromJson(json);
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class TestRestClient : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void keepsTheBudgetOfTheWindow();
    void heavyRequestGoesAlone();
    void followsTheExchangeWeightHeader_data();
    void followsTheExchangeWeightHeader();
    void burstFreesAsItsRepliesCame();
    void pausesAfterRateLimit_data();
    void pausesAfterRateLimit();
    void firstRequestAfterAPauseGoesAlone();
    void rateLimitStopsAtWhatIsOnTheWire_data();
    void rateLimitStopsAtWhatIsOnTheWire();
    void nextFewAreToldTheirTurn();
    void historyGoesAheadOfQueuedSnapshots();
    void contextGoneWhileQueued();
    void contextGoneWhileInFlight();
    void servicesHoldOneClientPerMarket();
};

void TestRestClient::replies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("ok");

    QTest::newRow("200 with body") << 200 << QByteArray(R"({"symbols":[]})") << false << true;
    QTest::newRow("204 empty") << 204 << QByteArray() << false << true;
    QTest::newRow("400 error body kept") << 400 << QByteArray(R"({"code":-1121,"msg":"Invalid symbol."})") << false << false;
    QTest::newRow("503") << 503 << QByteArray("busy") << false << false;
    QTest::newRow("connection refused") << 0 << QByteArray() << true << false;
}

void TestRestClient::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, refused);
    QFETCH(bool, ok);

    HttpResponder server;
    QVERIFY(server.listen());
    HttpAnswer a;
    a.status = status;
    a.body = body;
    server.answer("/api/v3/ping", a);
    RestClient client(endpointsFor(server), Market::Spot, 100);
    const QUrl url = refused ? QUrl(QStringLiteral("http://127.0.0.1:%1/api/v3/ping").arg(closedPort()))
                             : server.url("/api/v3/ping");
    Inbox inbox;
    client.get(url, 1, nullptr, inbox.collector());
    QTRY_COMPARE(inbox.replies.size(), 1);
    const RestReply r = inbox.replies.first();
    QCOMPARE(r.ok(), ok);
    QCOMPARE(r.httpStatus, status);
    QCOMPARE(r.body, body);
    QCOMPARE(r.error.isEmpty(), ok);
    QCOMPARE(client.inFlightCount(), 0);
    // A second request's reply comes after anything more the first one
    // would have brought: exactly once.
    client.get(url, 1, nullptr, inbox.collector());
    QTRY_COMPARE(inbox.replies.size(), 2);
    QCOMPARE(inbox.replies[1].httpStatus, status);
    QCOMPARE(client.inFlightCount(), 0);
}

void TestRestClient::keepsTheBudgetOfTheWindow()
{
    HttpResponder server;
    QVERIFY(server.listen());
    server.answer("/w", HttpAnswer{});
    RestClient client(endpointsFor(server), Market::Spot, 10);
    const qint64 window = 700;
    client.setWindowMs(window);

    Inbox inbox;
    for (int i = 0; i < 5; ++i)
        client.get(server.url("/w"), 4, nullptr, inbox.collector());
    // Two requests of 4 fit into 10; the third would make 12.
    QCOMPARE(client.inFlightCount(), 2);
    QCOMPARE(client.queuedCount(), 3);
    QCOMPARE(client.usedWeight(), 8);

    QTRY_COMPARE_WITH_TIMEOUT(inbox.replies.size(), 5, 5000);
    const auto& req = server.requests();
    QCOMPARE(req.size(), 5);
    QVERIFY2(req[1].atMs - req[0].atMs < window - 150, "the second request fits and goes at once");
    QVERIFY2(req[2].atMs - req[0].atMs >= window - 60, qPrintable(QString::number(req[2].atMs - req[0].atMs)));
    QVERIFY2(req[3].atMs - req[2].atMs < window - 150, "the fourth goes with the third");
    QVERIFY2(req[4].atMs - req[0].atMs >= 2 * window - 60, qPrintable(QString::number(req[4].atMs - req[0].atMs)));
}

void TestRestClient::heavyRequestGoesAlone()
{
    HttpResponder server;
    QVERIFY(server.listen());
    server.answer("/w", HttpAnswer{});
    RestClient client(endpointsFor(server), Market::Futures, 10);
    client.setWindowMs(500);
    Inbox inbox;
    client.get(server.url("/w"), 25, nullptr, inbox.collector()); // heavier than the budget: nothing else is out
    client.get(server.url("/w"), 1, nullptr, inbox.collector());
    QCOMPARE(client.inFlightCount(), 1);
    QCOMPARE(client.queuedCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(inbox.replies.size(), 2, 5000);
    QVERIFY(server.requests()[1].atMs - server.requests()[0].atMs >= 440);
}

// The exchange counts other programs on the same address too: its figure
// raises our own count, never lowers it.
void TestRestClient::followsTheExchangeWeightHeader_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("usedAfterReply");
    QTest::addColumn<bool>("held");

    QTest::newRow("exchange counts more than we sent") << QByteArray("95") << 95 << true;
    QTest::newRow("exchange figure below the budget") << QByteArray("50") << 50 << false;
    QTest::newRow("exchange counts less than we sent") << QByteArray("0") << 5 << false;
    QTest::newRow("unreadable header is ignored") << QByteArray("lots") << 5 << false;
}

void TestRestClient::followsTheExchangeWeightHeader()
{
    QFETCH(QByteArray, header);
    QFETCH(int, usedAfterReply);
    QFETCH(bool, held);

    HttpResponder server;
    QVERIFY(server.listen());
    server.answer("/w", HttpAnswer{}.header("X-MBX-USED-WEIGHT-1M", header));
    RestClient client(endpointsFor(server), Market::Spot, 100);
    const qint64 window = 600;
    client.setWindowMs(window);

    Inbox inbox;
    client.get(server.url("/w"), 5, nullptr, inbox.collector());
    QTRY_COMPARE(inbox.replies.size(), 1);
    QCOMPARE(client.usedWeight(), usedAfterReply);

    QElapsedTimer sinceReply;
    sinceReply.start();
    client.get(server.url("/w"), 10, nullptr, inbox.collector());
    QCOMPARE(client.queuedCount(), held ? 1 : 0);
    QTRY_COMPARE_WITH_TIMEOUT(inbox.replies.size(), 2, 5000);
    if (held)
        QVERIFY2(sinceReply.elapsed() >= window - 60, qPrintable(QString::number(sinceReply.elapsed())));
}

// The exchange's figure counts our own requests too; a burst whose replies
// come over a while frees its weight as they came, not a window after the
// last one.
void TestRestClient::burstFreesAsItsRepliesCame()
{
    HttpResponder server;
    QVERIFY(server.listen());
    server.answer("/fast", HttpAnswer{}.header("X-MBX-USED-WEIGHT-1M", "8"));
    HttpAnswer slow;
    slow.delayMs = 500;
    server.answer("/slow", slow.header("X-MBX-USED-WEIGHT-1M", "8"));
    server.answer("/w", HttpAnswer{});
    RestClient client(endpointsFor(server), Market::Spot, 10);
    const qint64 window = 800;
    client.setWindowMs(window);

    Inbox inbox;
    client.get(server.url("/fast"), 4, nullptr, inbox.collector());
    client.get(server.url("/slow"), 4, nullptr, inbox.collector());
    client.get(server.url("/w"), 4, nullptr, inbox.collector());
    QCOMPARE(client.queuedCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(inbox.replies.size(), 3, 5000);
    const auto& req = server.requests();
    QCOMPARE(req.size(), 3);
    const qint64 third = req[2].atMs - req[0].atMs;
    // Free a window after the fast reply; held until a window after the
    // slow one (about 1300 ms) if the exchange's figure blocked it whole.
    QVERIFY2(third >= window - 60 && third < window + 350, qPrintable(QString::number(third)));
}

void TestRestClient::pausesAfterRateLimit_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<qint64>("pauseMs");
    QTest::addColumn<bool>("waitItOut");

    QTest::newRow("429 with seconds") << 429 << QByteArray("1") << qint64(1000) << true;
    QTest::newRow("418 with seconds") << 418 << QByteArray("1") << qint64(1000) << true;
    QTest::newRow("429 without the header: a minute") << 429 << QByteArray() << qint64(60000) << false;
    QTest::newRow("418 without the header: two minutes") << 418 << QByteArray() << qint64(120000) << false;
    QTest::newRow("429 with junk: a minute") << 429 << QByteArray("soon") << qint64(60000) << false;
    QTest::newRow("418 with an HTTP date")
        << 418
        << QLocale::c().toString(QDateTime::currentDateTimeUtc().addSecs(30), "ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1()
        << qint64(30000) << false;
    // The exchange bans for three days at most; a larger figure is clamped
    // to that, and so is one that would overflow as milliseconds.
    const qint64 threeDays = 3LL * 24 * 3600 * 1000;
    QTest::newRow("418 for 10^12 s: three days") << 418 << QByteArray("1000000000000") << threeDays << false;
    QTest::newRow("418 for 10^16 s: three days") << 418 << QByteArray("10000000000000000") << threeDays << false;
    QTest::newRow("429 for the largest figure") << 429 << QByteArray("9223372036854775807") << threeDays << false;
}

void TestRestClient::pausesAfterRateLimit()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(qint64, pauseMs);
    QFETCH(bool, waitItOut);

    HttpResponder server;
    QVERIFY(server.listen());
    HttpAnswer limited;
    limited.status = status;
    limited.body = R"({"code":-1003,"msg":"Too many requests"})";
    if (!retryAfter.isEmpty())
        limited.header("Retry-After", retryAfter);
    server.answer("/w", {limited, HttpAnswer{}});
    RestClient client(endpointsFor(server), Market::Spot, 1000);

    Inbox inbox;
    client.get(server.url("/w"), 1, nullptr, inbox.collector());
    QTRY_COMPARE(inbox.replies.size(), 1);
    QCOMPARE(inbox.replies[0].httpStatus, status);
    QVERIFY(!inbox.replies[0].ok());
    // Rows that are not waited out may run seconds after their data was made.
    const qint64 slack = waitItOut ? 1000 : 10000;
    QVERIFY2(client.blockedForMs() > pauseMs - slack && client.blockedForMs() <= pauseMs,
             qPrintable(QString::number(client.blockedForMs())));

    QElapsedTimer sinceReply;
    sinceReply.start();
    client.get(server.url("/w"), 1, nullptr, inbox.collector());
    QCOMPARE(client.queuedCount(), 1);
    if (!waitItOut) {
        // However often the event loop runs, nothing goes while the pause lasts.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        QVERIFY(client.blockedForMs() > 0);
        QCOMPARE(client.queuedCount(), 1);
        QCOMPARE(server.requests().size(), 1);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(inbox.replies.size(), 2, 5000);
    QVERIFY2(sinceReply.elapsed() >= pauseMs - 60, qPrintable(QString::number(sinceReply.elapsed())));
    QVERIFY(inbox.replies[1].ok());
    QCOMPARE(client.blockedForMs(), 0);
}

void TestRestClient::firstRequestAfterAPauseGoesAlone()
{
    HttpResponder server;
    QVERIFY(server.listen());
    HttpAnswer limited;
    limited.status = 429;
    limited.header("Retry-After", "1");
    server.answer("/w", limited);
    RestClient client(endpointsFor(server), Market::Spot, 1000);

    Inbox inbox;
    client.get(server.url("/w"), 1, nullptr, inbox.collector());
    QTRY_COMPARE(inbox.replies.size(), 1);
    // Ten requests pile up during the pause; the limit still holds when it
    // ends. One goes, is refused, and the others keep waiting.
    for (int i = 0; i < 10; ++i)
        client.get(server.url("/w"), 1, nullptr, inbox.collector());
    QTRY_COMPARE_WITH_TIMEOUT(inbox.replies.size(), 2, 5000);
    QCOMPARE(inbox.replies[1].httpStatus, 429);
    QCOMPARE(server.count("/w"), 2);
    QCOMPARE(client.queuedCount(), 9);
    QVERIFY(client.blockedForMs() > 0);

    // The limit lifts: the next one goes alone again, and once it is
    // answered the rest go without waiting for one another. Each answer
    // takes 300 ms, so eight sent one after another would span 2.1 s.
    HttpAnswer slowOk;
    slowOk.delayMs = 300;
    server.answer("/w", slowOk);
    QTRY_COMPARE_WITH_TIMEOUT(inbox.replies.size(), 11, 5000);
    QCOMPARE(server.count("/w"), 11);
    for (int i = 2; i < 11; ++i)
        QVERIFY(inbox.replies[i].ok());
    const auto& req = server.requests();
    QVERIFY2(req[10].atMs - req[3].atMs < 1000, qPrintable(QString::number(req[10].atMs - req[3].atMs)));
}

// A 429 or 418 can come at any time (another program on the same address
// spends the weight too), with many requests waiting: only those already on
// the wire may come back refused, and nothing more goes until the pause is
// over.
void TestRestClient::rateLimitStopsAtWhatIsOnTheWire_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("429") << 429;
    QTest::newRow("418") << 418;
}

void TestRestClient::rateLimitStopsAtWhatIsOnTheWire()
{
    QFETCH(int, status);

    HttpResponder server;
    QVERIFY(server.listen());
    // Slow answers: whatever goes out after the first refusal comes in
    // while the refusals are still on their way back.
    HttpAnswer limited;
    limited.status = status;
    limited.delayMs = 300;
    limited.header("Retry-After", "1");
    server.answer("/w", limited);
    RestClient client(endpointsFor(server), Market::Spot, 1000);

    const int total = 30;
    const int wire = RestClient::kMaxInFlight;
    Inbox inbox;
    for (int i = 0; i < total; ++i)
        client.get(server.url("/w"), 1, nullptr, inbox.collector());
    // The weight budget has room for all of them; the wire does not.
    QCOMPARE(client.inFlightCount(), wire);
    QCOMPARE(client.queuedCount(), total - wire);

    QTRY_COMPARE_WITH_TIMEOUT(inbox.replies.size(), wire, 5000);
    for (const RestReply& r : inbox.replies)
        QCOMPARE(r.httpStatus, status);
    QCOMPARE(client.inFlightCount(), 0);
    QVERIFY(client.blockedForMs() > 500);
    // To the last moments of the pause, nothing more reaches the server.
    QTRY_VERIFY_WITH_TIMEOUT(client.blockedForMs() < 300, 3000);
    QCOMPARE(server.requests().size(), wire);
    QCOMPARE(inbox.replies.size(), wire);

    // The limit lifts: the rest go, each once.
    server.answer("/w", HttpAnswer{});
    QTRY_COMPARE_WITH_TIMEOUT(inbox.replies.size(), total, 5000);
    QCOMPARE(server.requests().size(), total);
    for (int i = wire; i < total; ++i)
        QVERIFY(inbox.replies[i].ok());
    const auto& req = server.requests();
    const qint64 afterRefusals = req[wire].atMs - req[wire - 1].atMs - limited.delayMs;
    QVERIFY2(afterRefusals >= 1000 - 60, qPrintable(QString::number(afterRefusals)));
}

// A book keeps its stream's events only from shortly before its snapshot
// request goes: the client says when the turn is near and when it goes.
void TestRestClient::nextFewAreToldTheirTurn()
{
    const int total = 30;
    const int wire = RestClient::kMaxInFlight;
    const int near = RestClient::kNearCount;
    HttpResponder server;
    QVERIFY(server.listen());
    // The first wave is answered, the second refused.
    HttpAnswer slow;
    slow.delayMs = 200;
    HttpAnswer limited = slow;
    limited.status = 429;
    limited.header("Retry-After", "1");
    QList<HttpAnswer> answers;
    for (int i = 0; i < wire; ++i)
        answers << slow;
    server.answer("/w", answers << limited);
    RestClient client(endpointsFor(server), Market::Spot, 1000);

    QVector<QList<RestClient::Turn>> turns(total);
    Inbox inbox;
    for (int i = 0; i < total; ++i)
        client.get(server.url("/w"), 1, nullptr, inbox.collector(), RestClient::Priority::Normal,
                   [&turns, i](RestClient::Turn t) { turns[i].append(t); });
    using Turns = QList<RestClient::Turn>;
    const Turns sentAtOnce{RestClient::Turn::Sent};
    const Turns toldNear{RestClient::Turn::Near};
    for (int i = 0; i < total; ++i) {
        const Turns expected = i < wire ? sentAtOnce : i < wire + near ? toldNear : Turns();
        QVERIFY2(turns[i] == expected, qPrintable(QString::number(i)));
    }

    // As the first wave comes back the next goes, and the next few hear.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2 * wire, 5000);
    QCOMPARE(turns[wire].size(), 2);
    QCOMPARE(turns[wire + near], toldNear);
    QCOMPARE(turns[2 * wire + near], Turns());

    // While the host says wait, nobody's turn is near.
    QTRY_VERIFY_WITH_TIMEOUT(client.blockedForMs() > 0 && client.inFlightCount() == 0, 5000);
    QCOMPARE(turns[2 * wire + near], Turns());
    QTRY_VERIFY_WITH_TIMEOUT(client.blockedForMs() < 300, 3000);
    QCOMPARE(turns[2 * wire + near], Turns());

    server.answer("/w", HttpAnswer{});
    QTRY_COMPARE_WITH_TIMEOUT(inbox.replies.size(), total, 10000);
    // Every request went once, and heard of its turn before only if it waited.
    for (int i = 0; i < total; ++i) {
        QVERIFY2(turns[i].count(RestClient::Turn::Sent) == 1 && turns[i].last() == RestClient::Turn::Sent,
                 qPrintable(QString::number(i)));
        QVERIFY2(turns[i].count(RestClient::Turn::Near) <= 1, qPrintable(QString::number(i)));
    }
}

// A chart opened while a whole market's snapshots wait gets its history
// first, still within the weight budget.
void TestRestClient::historyGoesAheadOfQueuedSnapshots()
{
    HttpResponder server;
    QVERIFY(server.listen());
    server.answer("/fapi/v1/depth", HttpAnswer{});
    server.answer("/fapi/v1/klines", HttpAnswer{});
    RestClient client(endpointsFor(server), Market::Futures, 20);
    const qint64 window = 600;
    client.setWindowMs(window);

    Inbox inbox;
    const auto snapshot = [&](int i) {
        client.get(server.url(QStringLiteral("/fapi/v1/depth?symbol=P%1&limit=1000").arg(i)), 10, nullptr,
                   inbox.collector());
    };
    const auto page = [&](int i) {
        client.get(server.url(QStringLiteral("/fapi/v1/klines?symbol=BTCUSDT&interval=1m&page=%1").arg(i)), 5,
                   nullptr, inbox.collector(), RestClient::Priority::Interactive);
    };
    // Two snapshots fill the window; twelve wait.
    for (int i = 0; i < 14; ++i)
        snapshot(i);
    QCOMPARE(client.inFlightCount(), 2);
    page(1);
    page(2);
    snapshot(14);
    QCOMPARE(client.queuedCount(), 15);

    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= 5, 5000);
    QStringList order;
    for (int i = 0; i < 5; ++i)
        order << server.requests()[i].path;
    const QStringList expected{"/fapi/v1/depth?symbol=P0&limit=1000", "/fapi/v1/depth?symbol=P1&limit=1000",
                               "/fapi/v1/klines?symbol=BTCUSDT&interval=1m&page=1",
                               "/fapi/v1/klines?symbol=BTCUSDT&interval=1m&page=2",
                               "/fapi/v1/depth?symbol=P2&limit=1000"};
    QCOMPARE(order, expected);
    // They waited for room like anything else.
    const auto& req = server.requests();
    QVERIFY2(req[2].atMs - req[0].atMs >= window - 60, qPrintable(QString::number(req[2].atMs - req[0].atMs)));
    QTRY_COMPARE_WITH_TIMEOUT(inbox.replies.size(), 17, 10000);
    QCOMPARE(server.requests().last().path, QStringLiteral("/fapi/v1/depth?symbol=P14&limit=1000"));
}

void TestRestClient::contextGoneWhileQueued()
{
    HttpResponder server;
    QVERIFY(server.listen());
    server.answer("/first", HttpAnswer{});
    server.answer("/dropped", HttpAnswer{});
    server.answer("/after", HttpAnswer{});
    RestClient client(endpointsFor(server), Market::Spot, 1);
    client.setWindowMs(300);

    Inbox inbox;
    int droppedCalls = 0;
    auto context = std::make_unique<QObject>();
    client.get(server.url("/first"), 1, nullptr, inbox.collector());
    client.get(server.url("/dropped"), 1, context.get(), [&droppedCalls](const RestReply&) { ++droppedCalls; });
    client.get(server.url("/after"), 1, nullptr, inbox.collector());
    QCOMPARE(client.queuedCount(), 2);
    context.reset();

    QTRY_COMPARE_WITH_TIMEOUT(inbox.replies.size(), 2, 5000);
    QCOMPARE(server.count("/dropped"), 0);
    QCOMPARE(droppedCalls, 0);
    // The dropped request spent no weight: "/after" went one window after "/first", not two.
    QVERIFY(server.requests().last().atMs - server.requests().first().atMs < 2 * 300);
}

void TestRestClient::contextGoneWhileInFlight()
{
    HttpResponder server;
    QVERIFY(server.listen());
    HttpAnswer slow;
    slow.delayMs = 300;
    server.answer("/slow", slow);
    RestClient client(endpointsFor(server), Market::Spot, 100);

    int goneCalls = 0;
    int keptCalls = 0;
    auto gone = std::make_unique<QObject>();
    QObject kept;
    client.get(server.url("/slow"), 1, gone.get(), [&goneCalls](const RestReply&) { ++goneCalls; });
    client.get(server.url("/slow"), 1, &kept, [&keptCalls](const RestReply&) { ++keptCalls; });
    QTRY_COMPARE(server.count("/slow"), 2);
    gone.reset();
    QTRY_COMPARE_WITH_TIMEOUT(client.inFlightCount(), 0, 5000);
    QTRY_COMPARE(keptCalls, 1);
    QCOMPARE(goneCalls, 0);
}

void TestRestClient::servicesHoldOneClientPerMarket()
{
    HttpResponder server;
    QVERIFY(server.listen());
    server.answer("/api/v3/exchangeInfo", HttpAnswer{});
    server.answer("/fapi/v1/exchangeInfo", HttpAnswer{});
    Services services(endpointsFor(server));

    RestClient* spot = services.rest(Market::Spot);
    RestClient* futures = services.rest(Market::Futures);
    QVERIFY(spot && futures && spot != futures);
    QCOMPARE(services.rest(Market::Spot), spot);
    QCOMPARE(services.feed(Market::Futures).rest, futures);
    QCOMPARE(spot->budget(), 5700);
    QCOMPARE(futures->budget(), 2280);
    QVERIFY(spot->budget() < RestClient::exchangeLimit(Market::Spot));

    Inbox inbox;
    spot->get(services.endpoints().exchangeInfo(Market::Spot), 20, nullptr, inbox.collector());
    futures->get(services.endpoints().exchangeInfo(Market::Futures), 1, nullptr, inbox.collector());
    QTRY_COMPARE(inbox.replies.size(), 2);
    QVERIFY(inbox.replies[0].ok() && inbox.replies[1].ok());
    QCOMPARE(server.count("/api/v3/exchangeInfo"), 1);
    QCOMPARE(server.count("/fapi/v1/exchangeInfo"), 1);
}

QTEST_GUILESS_MAIN(TestRestClient)
#include "tst_restclient.moc"
