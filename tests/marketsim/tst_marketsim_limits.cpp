// The simulator's limits, as the exchange enforces them: REST weights and the
// rolling budget with 429 then 418, new-connection and streams-per-connection
// limits, the incoming message rate, and pings with their pong deadline.

#include "MarketSim.h"
#include "StreamProbe.h"
#include "TestCert.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Builds the simulator's command line: every run gets the same two symbols through --symbols, then
// the given flags are appended in order. An empty list yields only the symbols option.
QStringList args(std::initializer_list<const char*> list)
{
    QStringList out = {QStringLiteral("--symbols"), QStringLiteral("BTCUSDT,ETHUSDT")};
    for (const char* a : list)
        out.append(QString::fromLatin1(a));
    return out;
}

// Reads the used-weight header as an integer. QByteArray::toInt gives 0 when the header is absent
// or not numeric, so a missing header compares as zero weight.
int usedWeight(const MarketSim::Reply& r)
{
    return r.header("X-MBX-USED-WEIGHT-1M").toInt();
}

} // namespace

class TestMarketSimLimits : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the market, a request path and the weight one such request must add. The
    // invalid-symbol row checks that an error reply still costs weight, which is why weights()
    // also accepts status 400.
    void weights_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("weight");
        QTest::newRow("spot exchangeInfo") << true << "/api/v3/exchangeInfo" << 20;
        QTest::newRow("spot depth default") << true << "/api/v3/depth?symbol=BTCUSDT" << 5;
        QTest::newRow("spot depth 500") << true << "/api/v3/depth?symbol=BTCUSDT&limit=500" << 25;
        QTest::newRow("spot depth 1000") << true << "/api/v3/depth?symbol=BTCUSDT&limit=1000" << 50;
        QTest::newRow("spot depth 5000") << true << "/api/v3/depth?symbol=BTCUSDT&limit=5000" << 250;
        QTest::newRow("spot klines") << true << "/api/v3/klines?symbol=BTCUSDT&interval=1h" << 2;
        QTest::newRow("spot invalid symbol still costs") << true << "/api/v3/depth?symbol=NOPE&limit=1000" << 50;
        QTest::newRow("futures exchangeInfo") << false << "/fapi/v1/exchangeInfo" << 1;
        QTest::newRow("futures depth 1000") << false << "/fapi/v1/depth?symbol=BTCUSDT&limit=1000" << 20;
        QTest::newRow("futures depth 500") << false << "/fapi/v1/depth?symbol=BTCUSDT&limit=500" << 10;
        QTest::newRow("futures klines default") << false << "/fapi/v1/klines?symbol=BTCUSDT&interval=1m" << 5;
        QTest::newRow("futures klines 99") << false << "/fapi/v1/klines?symbol=BTCUSDT&interval=1m&limit=99" << 1;
    }
    void weights()
    {
        QFETCH(bool, spot);
        QFETCH(QString, path);
        QFETCH(int, weight);
        // One simulator serves every row through a function-local static. It is started on the
        // first row, or again if its process has stopped.
        static MarketSim sim;
        if (sim.process().state() != QProcess::Running)
            QVERIFY2(sim.start(args({})), qPrintable(sim.error()));
        // The reset must succeed before measuring, because the header reports the cumulative
        // weight in the window, not the cost of the last request.
        QCOMPARE(sim.control("POST", QStringLiteral("/limits/reset")).value(QStringLiteral("httpStatus")).toInt(), 200);
        const MarketSim::Reply first = MarketSim::fetch(MarketSim::join(sim.rest(spot), path));
        QVERIFY(first.status == 200 || first.status == 400);
        QCOMPARE(usedWeight(first), weight);
        const MarketSim::Reply second = MarketSim::fetch(MarketSim::join(sim.rest(spot), path));
        // A second identical request must double the header. For example, depth with limit 500
        // reports 25 and then 50, so the header is a running total.
        QCOMPARE(usedWeight(second), 2 * weight);
        // The other market keeps its own budget.
        const MarketSim::Reply other = MarketSim::fetch(MarketSim::join(sim.rest(!spot), spot ? QStringLiteral("/fapi/v1/ping") : QStringLiteral("/api/v3/ping")));
        // A ping on the other market must report exactly 1, its own cost, with nothing from the
        // two requests above.
        QCOMPARE(usedWeight(other), 1);
    }

    void budgetThen429Then418_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::addColumn<QString>("path");
        // The values follow from a budget of 60. Spot depth 500 costs 25, so 2 requests (50) fit
        // and a third would reach 75. Futures depth 1000 costs 20, so 3 requests (60) fit exactly
        // and a fourth would exceed it.
        QTest::addColumn<int>("fits"); // requests that fit the budget of 60
        QTest::newRow("spot depth 500 (25)") << true << "/api/v3/depth?symbol=ETHUSDT&limit=500" << 2;
        QTest::newRow("futures depth 1000 (20)") << false << "/fapi/v1/depth?symbol=ETHUSDT&limit=1000" << 3;
    }
    void budgetThen429Then418()
    {
        QFETCH(bool, spot);
        QFETCH(QString, path);
        QFETCH(int, fits);
        MarketSim sim;
        // Each row gets a fresh simulator with a 60-weight budget on both markets, a 1500 ms
        // rolling window and a 1-second base ban, so the waits below stay short.
        QVERIFY2(sim.start(args({"--spot-weight-limit", "60", "--futures-weight-limit", "60", "--weight-window-ms", "1500",
                                 "--ban-seconds", "1"})),
                 qPrintable(sim.error()));
        const QUrl url = MarketSim::join(sim.rest(spot), path);
        const QUrl ping = MarketSim::join(sim.rest(spot), spot ? QStringLiteral("/api/v3/ping") : QStringLiteral("/fapi/v1/ping"));
        // Spends exactly the budget. It returns false at the first non-200 reply, so the QVERIFY
        // fails instead of carrying on with a half-filled window.
        auto fill = [&] {
            for (int i = 0; i < fits; ++i)
                if (MarketSim::fetch(url).status != 200)
                    return false;
            return true;
        };

        // A client that waits as told is served again.
        QVERIFY(fill());
        MarketSim::Reply limited = MarketSim::fetch(url);
        // The first request past the budget is refused with 429 and error code -1003.
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.json().object().value(QStringLiteral("code")).toInt(), -1003);
        const int retry = limited.header("Retry-After").toInt();
        // Retry-After is in whole seconds and bounded by the 1500 ms window, so only 1 or 2 is
        // accepted.
        QVERIFY2(retry >= 1 && retry <= 2, limited.header("Retry-After").constData());
        // The refused request must not push the reported usage past the budget of 60.
        QVERIFY(usedWeight(limited) <= 60);
        // Reads one integer field of this market's object in the control /status. It returns -1
        // when the field is missing, so a missing field can never pass the checks for 0.
        const auto status = [&](const char* key) {
            return sim.control("GET", QStringLiteral("/status")).value(spot ? QStringLiteral("spot") : QStringLiteral("futures"))
                .toObject().value(QLatin1String(key)).toInt(-1);
        };
        const int told = status("waitMs");
        // The simulator's own wait, in milliseconds, must be positive and no longer than the
        // Retry-After it sent.
        QVERIFY2(told > 0 && told <= retry * 1000, qPrintable(QString::number(told)));
        // Polls until the wait reaches zero, allowing 5 s beyond the advertised retry.
        QTRY_COMPARE_WITH_TIMEOUT(status("waitMs"), 0, retry * 1000 + 5000);
        // The client sent nothing while limited, so it is served normally and not banned.
        QCOMPARE(MarketSim::fetch(url).status, 200);

        // A client that goes on after a 429 is banned: every request gets 418 until the ban ends.
        // First the window rolls past everything spent so far.
        QTRY_COMPARE_WITH_TIMEOUT(status("usedWeight"), 0, 5000);
        QVERIFY(fill());
        QCOMPARE(MarketSim::fetch(url).status, 429);
        // This request is sent while still limited right after a 429, which triggers the ban.
        // Retry-After 1 equals --ban-seconds.
        MarketSim::Reply banned = MarketSim::fetch(url);
        QCOMPARE(banned.status, 418);
        QCOMPARE(banned.header("Retry-After"), QByteArray("1"));
        QVERIFY(banned.json().object().value(QStringLiteral("msg")).toString().contains(QStringLiteral("banned until")));
        // The ban covers the whole market, so even ping, costing only 1, is refused.
        QCOMPARE(MarketSim::fetch(ping).status, 418);

        // A second offence doubles the ban.
        QTRY_VERIFY_WITH_TIMEOUT(status("waitMs") == 0 && status("usedWeight") == 0, 5000); // the ban and the window are over
        QVERIFY(fill());
        QCOMPARE(MarketSim::fetch(url).status, 429);
        banned = MarketSim::fetch(url);
        QCOMPARE(banned.status, 418);
        // Retry-After "2" is twice the base ban of 1 second.
        QCOMPARE(banned.header("Retry-After"), QByteArray("2"));

        // The control interface lifts limits for the next test step.
        QCOMPARE(sim.control("POST", QStringLiteral("/limits/reset")).value(QStringLiteral("httpStatus")).toInt(), 200);
        // The reset clears both the ban and the window's usage, so the request succeeds at once.
        QCOMPARE(MarketSim::fetch(url).status, 200);
    }

    void newConnectionLimit()
    {
        MarketSim sim;
        // Allows only three new connections per window on each market.
        QVERIFY2(sim.start(args({"--connection-limit", "3"})), qPrintable(sim.error()));
        const QUrl url = MarketSim::join(sim.spotStream(), QStringLiteral("/ws/btcusdt@kline_1m"));
        std::vector<std::unique_ptr<StreamProbe>> open;
        for (int i = 0; i < 3; ++i) {
            open.push_back(std::make_unique<StreamProbe>(url));
            // Each connection must finish its handshake before the next opens, so exactly three
            // are counted before the refused one.
            QVERIFY(open.back()->waitConnected());
        }
        StreamProbe refused(url);
        QVERIFY(refused.waitClosed());
        // Close code 1008 is the WebSocket policy-violation code, sent together with a reason
        // text.
        QCOMPARE(refused.closeCode, 1008);
        QVERIFY(refused.closeReason.contains(QStringLiteral("Too many new connections")));
        // Closing one does not free a slot: the limit counts new connections in a window.
        open.front()->socket.close();
        QVERIFY(open.front()->waitClosed());
        StreamProbe still(url);
        QVERIFY(still.waitClosed());
        QCOMPARE(still.closeCode, 1008);
        // The futures market counts its own connections.
        StreamProbe futures(MarketSim::join(sim.futuresStream(), QStringLiteral("/market/ws/btcusdt@kline_1m")));
        // A futures connection still gets data, and every spot connection except the closed first
        // one stays open. Refusals do not drop connections that were already accepted.
        QVERIFY(futures.waitFrames(1, 3000));
        QVERIFY(!futures.closed);
        for (size_t i = 1; i < open.size(); ++i)
            QVERIFY(!open[i]->closed);

        // The reset names only the spot market, after which a new spot connection is accepted and
        // receives data.
        QCOMPARE(sim.control("POST", QStringLiteral("/limits/reset"), {{"market", "spot"}}).value(QStringLiteral("httpStatus")).toInt(), 200);
        StreamProbe again(url);
        QVERIFY(again.waitFrames(1, 3000));
    }

    void streamsPerConnection()
    {
        MarketSim sim;
        QVERIFY2(sim.start(args({"--max-streams", "3"})), qPrintable(sim.error()));
        // Four streams in the URL exceed the limit of three by one. The connection is closed with
        // 1008 rather than answered with an error.
        StreamProbe tooMany(MarketSim::join(sim.futuresStream(), QStringLiteral("/market/stream?streams=btcusdt@kline_1m/ethusdt@kline_1m/btcusdt@kline_5m/ethusdt@kline_5m")));
        QVERIFY(tooMany.waitClosed());
        QCOMPARE(tooMany.closeCode, 1008);

        // Exactly three streams fill the limit; the connection is accepted and receives data.
        StreamProbe full(MarketSim::join(sim.futuresStream(), QStringLiteral("/public/stream?streams=btcusdt@depth/ethusdt@depth/btcusdt@depth@100ms")));
        QVERIFY(full.waitFrames(1));
        // A fourth stream by SUBSCRIBE is refused with an error object of code 2 under id 9, and
        // the connection stays open.
        full.send(R"({"method":"SUBSCRIBE","params":["ethusdt@depth@100ms"],"id":9})");
        // Waits for any frame with id 9; the loop after it keeps the last such frame as the
        // answer.
        QVERIFY(QTest::qWaitFor([&] {
            for (const QJsonObject& f : qAsConst(full.frames))
                if (f.value(QStringLiteral("id")).toInt() == 9)
                    return true;
            return false;
        }, 3000));
        QJsonObject answer;
        for (const QJsonObject& f : qAsConst(full.frames))
            if (f.value(QStringLiteral("id")).toInt() == 9)
                answer = f;
        QCOMPARE(answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(), 2);
        QVERIFY(!full.closed);
        // Re-subscribing a stream it already has does not count twice.
        full.send(R"({"method":"SUBSCRIBE","params":["btcusdt@depth"],"id":10})");
        // Re-subscribing an existing stream gets the plain success reply, compared as exact text.
        QVERIFY(QTest::qWaitFor([&] { return full.texts.contains(QStringLiteral("{\"id\":10,\"result\":null}")); }, 3000));
    }

    void incomingMessageRate_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::addColumn<int>("rate");
        QTest::newRow("spot 5/s") << true << 5;
        QTest::newRow("futures 10/s") << false << 10;
    }
    void incomingMessageRate()
    {
        QFETCH(bool, spot);
        QFETCH(int, rate);
        // The same shared-static pattern as weights(), but there is no limits reset between rows
        // here.
        static MarketSim sim;
        if (sim.process().state() != QProcess::Running)
            QVERIFY2(sim.start(args({})), qPrintable(sim.error()));
        const QUrl url = MarketSim::join(sim.stream(spot), spot ? QStringLiteral("/ws") : QStringLiteral("/public/ws"));
        StreamProbe polite(url);
        QVERIFY(polite.waitConnected());
        // Sends exactly the allowed rate. Each LIST_SUBSCRIPTIONS is answered, so rate frames are
        // expected.
        for (int i = 0; i < rate; ++i)
            polite.send(R"({"method":"LIST_SUBSCRIPTIONS","id":1})");
        QVERIFY(polite.waitFrames(rate));
        // A second later nothing it sent counts any more.
        QTRY_COMPARE_WITH_TIMEOUT(sim.control("GET", QStringLiteral("/status"))
                                      .value(spot ? QStringLiteral("spot") : QStringLiteral("futures"))
                                      .toObject().value(QStringLiteral("incomingWindowMs")).toInt(-1),
                                  0, 5000);
        // Once the incoming window reports 0, another full burst is accepted. That makes 2 * rate
        // replies in total, with the connection still open.
        for (int i = 0; i < rate; ++i)
            polite.send(R"({"method":"LIST_SUBSCRIPTIONS","id":2})");
        QVERIFY(polite.waitFrames(2 * rate));
        QVERIFY(!polite.closed);

        StreamProbe flooding(url);
        QVERIFY(flooding.waitConnected());
        // Sends rate + 1 messages at once, for example 6 on spot. The extra one closes the
        // connection, and only rate replies arrive, so the message over the limit is never
        // answered.
        for (int i = 0; i <= rate; ++i)
            flooding.send(R"({"method":"LIST_SUBSCRIPTIONS","id":1})");
        QVERIFY(flooding.waitClosed());
        QCOMPARE(flooding.closeCode, 1008);
        QCOMPARE(flooding.closeReason, QStringLiteral("Too many messages"));
        QCOMPARE(flooding.frames.size(), rate);
    }

    void pingsAndPongDeadline()
    {
        MarketSim sim;
        // The server pings every 250 ms and closes a spot client that has not answered within 700
        // ms.
        QVERIFY2(sim.start(args({"--spot-ping-ms", "250", "--spot-pong-timeout-ms", "700"})), qPrintable(sim.error()));
        // A client that answers pings (Qt does by itself) stays.
        StreamProbe answering(MarketSim::join(sim.spotStream(), QStringLiteral("/ws/btcusdt@kline_1m")));
        QVERIFY(answering.waitConnected());

        // A client that never answers sees the pings, then is closed.
        QTcpSocket raw;
        raw.connectToHost(sim.spotStream().host(), quint16(sim.spotStream().port()));
        QVERIFY(raw.waitForConnected(3000));
        raw.write("GET /ws/btcusdt@kline_1m HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray buffer;
        // Accumulates bytes until the end of the response headers; a 101 status means the upgrade
        // succeeded.
        QVERIFY(QTest::qWaitFor([&] {
            buffer += raw.readAll();
            return buffer.contains("\r\n\r\n");
        }, 3000));
        QVERIFY(buffer.startsWith("HTTP/1.1 101"));
        // Keeps the bytes after the headers, since frames may already have arrived in the same
        // read.
        buffer = buffer.mid(buffer.indexOf("\r\n\r\n") + 4);
        int pings = 0;
        bool closeFrame = false;
        QElapsedTimer t;
        t.start();
        QVERIFY(QTest::qWaitFor([&] {
            buffer += raw.readAll();
            // Server frames are unmasked: opcode, length, payload.
            while (buffer.size() >= 2) {
                const int opcode = quint8(buffer[0]) & 0x0F;
                qint64 length = quint8(buffer[1]) & 0x7F;
                int header = 2;
                if (length == 126) {
                    if (buffer.size() < 4)
                        break;
                    length = (quint8(buffer[2]) << 8) | quint8(buffer[3]);
                    header = 4;
                } else if (length == 127) {
                    if (buffer.size() < 10)
                        break;
                    length = 0;
                    for (int i = 2; i < 10; ++i)
                        length = (length << 8) | quint8(buffer[i]);
                    header = 10;
                }
                // An incomplete frame stays in the buffer until the rest arrives on a later poll.
                if (buffer.size() < header + length)
                    break;
                if (opcode == 0x9)
                    ++pings;
                if (opcode == 0x8)
                    closeFrame = true;
                buffer.remove(0, int(header + length));
            }
            // Finished when a close frame arrives or the server drops the socket.
            return closeFrame || raw.state() != QAbstractSocket::ConnectedState;
        }, 5000));
        QVERIFY2(pings >= 2, qPrintable(QString::number(pings)));
        // At least two pings and at least 500 ms must pass before the close. The timer starts only
        // after the handshake, so the bound sits below the 700 ms deadline.
        QVERIFY(t.elapsed() >= 500);
        // The client that answers pings is still open after the silent one was closed.
        QVERIFY(!answering.closed);
    }

    void tlsMode()
    {
        TestCert cert;
        QVERIFY2(cert.make(), qPrintable(cert.error));
        MarketSim sim;
        QVERIFY2(sim.start(args({"--tls-cert", qPrintable(cert.certPath), "--tls-key", qPrintable(cert.keyPath)})), qPrintable(sim.error()));
        // With a certificate and key, REST and stream URLs become https and wss, while the control
        // interface stays plain http.
        QCOMPARE(sim.spotRest().scheme(), QStringLiteral("https"));
        QCOMPARE(sim.futuresStream().scheme(), QStringLiteral("wss"));
        QCOMPARE(sim.control().scheme(), QStringLiteral("http"));

        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // Trusting the generated certificate as a CA lets the self-signed server pass
        // verification.
        ssl.setCaCertificates({cert.certificate});
        QNetworkAccessManager manager;
        QNetworkRequest request(MarketSim::join(sim.futuresRest(), QStringLiteral("/fapi/v1/depth?symbol=BTCUSDT&limit=5")));
        request.setSslConfiguration(ssl);
        QNetworkReply* reply = manager.get(request);
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // limit=5 must yield exactly 5 bid levels.
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("bids")).toArray().size(), 5);
        // The reply is deleted explicitly, before the manager leaves scope.
        delete reply;

        // The probe gets the same TLS configuration, and its first frame must be a kline event.
        StreamProbe probe(MarketSim::join(sim.spotStream(), QStringLiteral("/ws/btcusdt@kline_1m")), &ssl);
        QVERIFY(probe.waitFrames(1, 5000));
        QCOMPARE(probe.events(QStringLiteral("kline")).size(), 1);
    }
};

// Runs the slots with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestMarketSimLimits)
#include "tst_marketsim_limits.moc"
