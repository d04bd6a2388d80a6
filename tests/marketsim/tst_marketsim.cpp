// The market simulator's protocol, against the real process over loopback:
// the exchange's book procedure gives the simulator's true book on both
// markets, gaps come when asked, combined streams and SUBSCRIBE work, klines
// page by endTime, non-trading pairs stay empty, errors come in the
// exchange's format, and the control interface changes the market it reports.

#include "LocalBook.h"
#include "MarketSim.h"
#include "StreamProbe.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Six pairs shared across both markets. exchangeInfo expects five on spot and four on futures, so
// not every pair is listed by both markets. BCCBTC and EOSUSDT serve below as pairs that do not
// trade.
const QStringList kSymbols = {QStringLiteral("BTCUSDT"), QStringLiteral("ETHUSDT"), QStringLiteral("LTCBTC"),
                              QStringLiteral("1000SHIBUSDT"), QStringLiteral("BCCBTC"), QStringLiteral("EOSUSDT")};

// The market name as the control interface and MarketSim::book take it.
QString marketOf(bool spot)
{
    return spot ? QStringLiteral("spot") : QStringLiteral("futures");
}

// For example, (true, "BTCUSDT", 1000) gives "/api/v3/depth?symbol=BTCUSDT&limit=1000", and
// futures use the "/fapi/v1/" prefix.
QString depthPath(bool spot, const QString& symbol, int limit)
{
    return QStringLiteral("%1depth?symbol=%2&limit=%3").arg(spot ? QStringLiteral("/api/v3/") : QStringLiteral("/fapi/v1/"), symbol).arg(limit);
}

QString klinesPath(bool spot, const QString& query)
{
    // The query is appended after "?" exactly as given, with no encoding.
    return (spot ? QStringLiteral("/api/v3/klines?") : QStringLiteral("/fapi/v1/klines?")) + query;
}

// The raw stream for spot, the combined form for futures (under "/public",
// where futures serve book data).
QUrl depthStreamUrl(MarketSim& sim, bool spot, const QString& symbol)
{
    // The symbol is lowercased, so BTCUSDT gives "/ws/btcusdt@depth" on spot and
    // "/public/stream?streams=btcusdt@depth" on futures.
    const QString name = symbol.toLower() + QStringLiteral("@depth");
    return MarketSim::join(sim.stream(spot), spot ? QStringLiteral("/ws/") + name : QStringLiteral("/public/stream?streams=") + name);
}

// Where a market serves raw streams of other data than books (klines).
QString marketWs(bool spot)
{
    return spot ? QStringLiteral("/ws") : QStringLiteral("/market/ws");
}

// The frame answering request `id`, or an empty object.
QJsonObject answerTo(const StreamProbe& probe, int id)
{
    // Returns the first matching frame. The id is read with toInt, so a frame whose id is a string
    // never matches a non-zero id here.
    for (const QJsonObject& f : probe.frames)
        if (f.contains(QStringLiteral("id")) && f.value(QStringLiteral("id")).toInt() == id)
            return f;
    return QJsonObject();
}

// Keys and values stay the exact strings sent, so comparing with a LocalBook side is a
// string-for-string check, not a numeric one.
QMap<QString, QString> side(const QJsonObject& book, const char* key)
{
    QMap<QString, QString> out;
    LocalBook::load(out, book.value(QLatin1String(key)).toArray());
    return out;
}

} // namespace

class TestMarketSim : public QObject
{
    Q_OBJECT

private:
    // One simulator serves every test that does not start its own. Pauses, faults, retired-path
    // settings and lifetimes set here carry over to later tests, so several tests put them back
    // before they end.
    MarketSim sim;

    // Loads a snapshot and follows the stream until `events` events applied
    // after it; fails the test on any gap.
    bool synchronise(StreamProbe& probe, LocalBook& book, bool spot, const QString& symbol, int events)
    {
        // The stream must be delivering before the snapshot is taken. Events older than the
        // snapshot are then already buffered and skipped by LocalBook::apply, and the first event
        // that straddles the snapshot id is on hand.
        if (!probe.waitFrames(1))
            return false;
        // A 1000-level snapshot is fetched over HTTP while the stream keeps buffering.
        const MarketSim::Reply snap = MarketSim::fetch(MarketSim::join(sim.rest(spot), depthPath(spot, symbol, 1000)));
        if (snap.status != 200)
            return false;
        // Set before snapshot() and apply(), so the continuity rules are the futures ones (pu)
        // when the market is futures.
        book.futures = !spot;
        book.snapshot(snap.json().object());
        // next survives across polls of qWaitFor, so each event is applied once, in the order it
        // arrived.
        int next = 0;
        // A gap ends the wait early, as success; the trailing "applied >= events" check then fails
        // because too few events were applied.
        return QTest::qWaitFor([&] {
            const QList<QJsonObject> ev = probe.events(QStringLiteral("depthUpdate"));
            for (; next < ev.size(); ++next)
                if (!book.apply(ev[next]))
                    return true; // a gap: the caller sees too few applied
            return book.applied >= events;
        }, 10000) && book.applied >= events;
    }

private slots:
    void initTestCase()
    {
        // Seed 7 fixes the random market for every test that shares this simulator. Short depth,
        // step and kline intervals keep the waits below in the range of seconds.
        QVERIFY2(sim.start({QStringLiteral("--symbols"), kSymbols.join(QLatin1Char(',')), QStringLiteral("--seed"), QStringLiteral("7"),
                            QStringLiteral("--spot-depth-ms"), QStringLiteral("100"), QStringLiteral("--futures-depth-ms"), QStringLiteral("50"),
                            QStringLiteral("--step-ms"), QStringLiteral("20"), QStringLiteral("--kline-ms"), QStringLiteral("100")}),
                 qPrintable(sim.error()));
    }

    // Runs after every test function; it reports a dead simulator at the first test that notices,
    // with its exit code and log.
    void cleanup()
    {
        // A simulator that died takes every later test with it: say why, once.
        if (sim.process().state() != QProcess::Running)
            QFAIL(qPrintable(QStringLiteral("the simulator exited (%1): %2").arg(sim.process().exitCode()).arg(QString::fromLocal8Bit(sim.log()))));
    }

    void readyLineAndEndpoints()
    {
        const QJsonObject ready = sim.readyLine();
        // All five URLs in the ready line must be valid loopback URLs with a port.
        for (const char* key : {"spotRest", "futuresRest", "spotStream", "futuresStream", "control"}) {
            const QUrl u(ready.value(QLatin1String(key)).toString());
            QVERIFY2(u.isValid() && u.host() == QLatin1String("127.0.0.1") && u.port() > 0, key);
        }
        // Streams are plain ws without TLS, and each market has its own stream port.
        QCOMPARE(sim.spotStream().scheme(), QStringLiteral("ws"));
        QVERIFY(sim.spotStream().port() != sim.futuresStream().port());

        QTemporaryDir dir;
        // The file is written as data/endpoints.json under the given directory and holds four
        // keys, one fewer than the five the ready line is checked for above.
        QVERIFY(sim.writeEndpoints(dir.path()));
        QFile f(dir.filePath(QStringLiteral("data/endpoints.json")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject written = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(written.value(QStringLiteral("futuresStream")).toString(), sim.futuresStream().toString());
        QCOMPARE(written.size(), 4);
    }

    void exchangeInfo_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tickSize");
        QTest::addColumn<QString>("status");
        QTest::newRow("spot") << true << "LTCBTC" << "0.00000100" << "TRADING";
        QTest::newRow("spot halted") << true << "BCCBTC" << "0.00000100" << "BREAK";
        QTest::newRow("futures") << false << "BTCUSDT" << "0.10" << "TRADING";
    }
    void exchangeInfo()
    {
        QFETCH(bool, spot);
        QFETCH(QString, symbol);
        const MarketSim::Reply r = MarketSim::fetch(MarketSim::join(sim.rest(spot), spot ? QStringLiteral("/api/v3/exchangeInfo") : QStringLiteral("/fapi/v1/exchangeInfo")));
        QCOMPARE(r.status, 200);
        // Every REST answer carries a non-empty used-weight header.
        QCOMPARE(r.header("X-MBX-USED-WEIGHT-1M").isEmpty(), false);
        const QJsonArray symbols = r.json().object().value(QStringLiteral("symbols")).toArray();
        QCOMPARE(symbols.size(), spot ? 5 : 4); // --symbols keeps the pairs each market lists
        QJsonObject found;
        for (const QJsonValue& v : symbols)
            if (v.toObject().value(QStringLiteral("symbol")).toString() == symbol)
                found = v.toObject();
        QFETCH(QString, status);
        QCOMPARE(found.value(QStringLiteral("status")).toString(), status);
        QFETCH(QString, tickSize);
        // The price filter must come first in the symbol's filters array.
        const QJsonObject priceFilter = found.value(QStringLiteral("filters")).toArray().at(0).toObject();
        QCOMPARE(priceFilter.value(QStringLiteral("filterType")).toString(), QStringLiteral("PRICE_FILTER"));
        QCOMPARE(priceFilter.value(QStringLiteral("tickSize")).toString(), tickSize);
    }

    void snapshotAndDiffsGiveTheTrueBook_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("spot BTCUSDT") << true << "BTCUSDT";
        QTest::newRow("spot LTCBTC") << true << "LTCBTC";
        QTest::newRow("futures BTCUSDT") << false << "BTCUSDT";
        QTest::newRow("futures 1000SHIBUSDT") << false << "1000SHIBUSDT";
    }
    void snapshotAndDiffsGiveTheTrueBook()
    {
        QFETCH(bool, spot);
        QFETCH(QString, symbol);
        StreamProbe probe(depthStreamUrl(sim, spot, symbol));
        LocalBook book;
        // Eight events must apply after the snapshot without a gap before the checks below.
        QVERIFY(synchronise(probe, book, spot, symbol, 8));

        const QList<QJsonObject> events = probe.events(QStringLiteral("depthUpdate"));
        bool unevenIds = false;
        // Starts at 1 so that each event is compared with the one before it.
        for (int i = 1; i < events.size(); ++i) {
            const QJsonObject& e = events[i];
            QCOMPARE(e.value(QStringLiteral("s")).toString(), symbol);
            QVERIFY(LocalBook::id(e, "U") <= LocalBook::id(e, "u"));
            if (spot) {
                // Spot ids run on one by one, U being the previous u + 1, and spot events carry no
                // pu.
                QCOMPARE(LocalBook::id(e, "U"), LocalBook::id(events[i - 1], "u") + 1);
                QVERIFY(!e.contains(QStringLiteral("pu")));
            } else {
                // On futures, pu must equal the previous u, and the transaction time T must be a
                // number.
                QCOMPARE(LocalBook::id(e, "pu"), LocalBook::id(events[i - 1], "u"));
                QVERIFY(e.value(QStringLiteral("T")).isDouble());
                // Set if, in any event, U differs from pu + 1.
                unevenIds |= LocalBook::id(e, "U") != LocalBook::id(e, "pu") + 1;
            }
        }
        if (!spot)
            QVERIFY2(unevenIds, "futures ids should not run one by one, so only pu proves continuity");

        // Freeze the pair; once the last changes are out the copy must equal the truth.
        QCOMPARE(sim.control("POST", QStringLiteral("/pause"), {{"market", marketOf(spot)}, {"symbol", symbol}}).value(QStringLiteral("paused")).toBool(), true);
        // Read after the pause, so its lastUpdateId is the last id the stream can still bring.
        const QJsonObject truth = sim.book(marketOf(spot), symbol);
        const qint64 trueId = LocalBook::id(truth, "lastUpdateId");
        // Events before events.size() were already applied by synchronise, so only later arrivals
        // are applied here.
        int next = events.size();
        QVERIFY(QTest::qWaitFor([&] {
            const QList<QJsonObject> ev = probe.events(QStringLiteral("depthUpdate"));
            for (; next < ev.size(); ++next)
                if (!book.apply(ev[next]))
                    return true;
            // A gap also ends the wait; the exact id and side comparisons below then fail.
            return book.lastU >= trueId;
        }, 5000));
        // Unpaused before the comparisons, so that a failing QCOMPARE, which returns at once, does
        // not leave the pair frozen for later tests.
        sim.control("POST", QStringLiteral("/pause"), {{"market", marketOf(spot)}, {"symbol", symbol}, {"paused", false}});
        // Equal, not just at least: the copy stopped at the truth's id and went no further.
        QCOMPARE(book.lastU, trueId);
        QVERIFY(book.bids.size() > 10 && book.asks.size() > 10);
        // Whole sides compared as maps of exact strings: same levels, same quantities.
        QCOMPARE(book.bids, side(truth, "bids"));
        QCOMPARE(book.asks, side(truth, "asks"));
        // Bids at or below the pair's price, asks above it.
        const double price = truth.value(QStringLiteral("price")).toString().toDouble();
        for (const QString& p : book.bids.keys())
            QVERIFY(p.toDouble() <= price);
        for (const QString& p : book.asks.keys())
            QVERIFY(p.toDouble() > price);
    }

    void gapWhenAsked_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::newRow("spot") << true;
        QTest::newRow("futures") << false;
    }
    void gapWhenAsked()
    {
        QFETCH(bool, spot);
        const QString symbol = QStringLiteral("ETHUSDT");
        StreamProbe probe(depthStreamUrl(sim, spot, symbol));
        LocalBook book;
        QVERIFY(synchronise(probe, book, spot, symbol, 3));
        // Events counted before the gap is asked for, so the search below starts at the first
        // event after it.
        const int before = probe.events(QStringLiteral("depthUpdate")).size();
        // Asks for a gap on this pair; "streams" is the number of connections it reached, one here
        // since only this probe follows ETHUSDT.
        const QJsonObject answer = sim.control("POST", QStringLiteral("/depth/gap"), {{"market", marketOf(spot)}, {"symbol", symbol}, {"count", 2}});
        QCOMPARE(answer.value(QStringLiteral("httpStatus")).toInt(), 200);
        QCOMPARE(answer.value(QStringLiteral("streams")).toInt(), 1);

        // The next event does not follow on from the one before it.
        QVERIFY(probe.waitFrames(before + 3));
        const QList<QJsonObject> ev = probe.events(QStringLiteral("depthUpdate"));
        int gaps = 0;
        // Each new event is compared with the one before it, and exactly one break is expected.
        for (int i = before; i < ev.size(); ++i) {
            const bool follows = spot ? LocalBook::id(ev[i], "U") == LocalBook::id(ev[i - 1], "u") + 1
                                      : LocalBook::id(ev[i], "pu") == LocalBook::id(ev[i - 1], "u");
            gaps += follows ? 0 : 1;
        }
        QCOMPARE(gaps, 1);
        LocalBook replay = book;
        bool gapSeen = false;
        for (int i = 0; i < ev.size(); ++i)
            if (!replay.apply(ev[i]))
                gapSeen = true;
        QVERIFY(gapSeen);

        // Starting again from a fresh snapshot gets back to the truth.
        StreamProbe again(depthStreamUrl(sim, spot, symbol));
        LocalBook fresh;
        QVERIFY(synchronise(again, fresh, spot, symbol, 3));
    }

    void combinedStreamEnvelope()
    {
        // One spot connection carrying two kinds of stream, a book and a kline.
        const QUrl url = MarketSim::join(sim.spotStream(), QStringLiteral("/stream?streams=btcusdt@depth/ethusdt@kline_1m"));
        StreamProbe probe(url);
        QVERIFY(QTest::qWaitFor([&] { return probe.events(QStringLiteral("depthUpdate")).size() >= 1 && probe.events(QStringLiteral("kline")).size() >= 1; }, 5000));
        QSet<QString> streams;
        // On a combined connection every frame must be an envelope with a data object, and the
        // stream names seen must be exactly the two asked for.
        for (const QJsonObject& f : qAsConst(probe.frames)) {
            QVERIFY(f.value(QStringLiteral("data")).isObject());
            streams.insert(f.value(QStringLiteral("stream")).toString());
        }
        QCOMPARE(streams, (QSet<QString>{QStringLiteral("btcusdt@depth"), QStringLiteral("ethusdt@kline_1m")}));
    }

    void subscribeAndUnsubscribe_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::newRow("spot") << true;
        QTest::newRow("futures") << false;
    }
    void subscribeAndUnsubscribe()
    {
        QFETCH(bool, spot);
        // A raw connection with no stream in its path: streams arrive only through SUBSCRIBE.
        StreamProbe probe(MarketSim::join(sim.stream(spot), marketWs(spot)));
        QVERIFY(probe.waitConnected());
        // Futures carry book data on a connection of its own.
        if (spot)
            probe.send(R"({"method":"SUBSCRIBE","params":["ltcbtc@depth","btcusdt@kline_5m"],"id":1})");
        else
            probe.send(R"({"method":"SUBSCRIBE","params":["btcusdt@kline_5m"],"id":1})");
        QVERIFY(probe.waitFrames(1));
        // The answer comes first and matches byte for byte, with a null result.
        QCOMPARE(probe.texts.first(), QStringLiteral("{\"id\":1,\"result\":null}"));
        if (!spot)
            QVERIFY(QTest::qWaitFor([&] { return probe.events(QStringLiteral("kline")).size() >= 2; }, 5000));
        else
            QVERIFY(QTest::qWaitFor([&] { return probe.events(QStringLiteral("kline")).size() >= 2 && probe.events(QStringLiteral("depthUpdate")).size() >= 2; }, 5000));
        // Raw connections get bare events.
        QVERIFY(!probe.events(QStringLiteral("kline")).first().contains(QStringLiteral("stream")));
        const QJsonObject k = probe.events(QStringLiteral("kline")).last().value(QStringLiteral("k")).toObject();
        QCOMPARE(k.value(QStringLiteral("i")).toString(), QStringLiteral("5m"));
        QVERIFY(k.value(QStringLiteral("n")).isDouble());
        QVERIFY(k.value(QStringLiteral("o")).isString() && k.value(QStringLiteral("v")).isString());
        // A 5m candle closes one millisecond before the next opens: T − t = 5 × 60000 − 1 =
        // 299999.
        QCOMPARE(k.value(QStringLiteral("T")).toDouble() - k.value(QStringLiteral("t")).toDouble(), 5 * 60000.0 - 1);

        // A string id; the wait below matches the answer by comparing ids as strings.
        probe.send(R"({"method":"LIST_SUBSCRIPTIONS","id":"two"})");
        QVERIFY(QTest::qWaitFor([&] {
            for (const QJsonObject& f : qAsConst(probe.frames))
                if (f.value(QStringLiteral("id")).toString() == QLatin1String("two"))
                    return true;
            return false;
        }, 3000));
        // Unsubscribes both streams. On futures, ltcbtc@depth was never subscribed, and the
        // request must still be answered.
        probe.send(R"({"method":"UNSUBSCRIBE","params":["btcusdt@kline_5m","ltcbtc@depth"],"id":3})");
        QVERIFY(QTest::qWaitFor([&] {
            for (const QJsonObject& f : qAsConst(probe.frames))
                if (f.value(QStringLiteral("id")).toInt() == 3)
                    return true;
            return false;
        }, 3000));
        // The kline stream goes on for a second connection: once it has
        // brought three more events, the first would have had its share.
        const int after = probe.frames.size();
        StreamProbe witness(MarketSim::join(sim.stream(spot), marketWs(spot) + QStringLiteral("/btcusdt@kline_5m")));
        QVERIFY(witness.waitFrames(3));
        // The witness got three events, yet no frame reached the first connection.
        QCOMPARE(probe.frames.size(), after);

        // Requests that are not JSON or name no known method get errors.
        probe.send("not json");
        probe.send(R"({"method":"SUBSCRIBE","params":"btcusdt@depth","id":4})");
        QVERIFY(probe.waitFrames(after + 2));
        QCOMPARE(probe.frames[after].value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(), 3);
        QCOMPARE(probe.frames[after + 1].value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(), 2);
        QCOMPARE(probe.frames[after + 1].value(QStringLiteral("id")).toInt(), 4);
        QVERIFY(!probe.closed);
    }

    void klinesPageBackByEndTime_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<qint64>("lengthMs"); // 0: calendar month
        QTest::newRow("spot 1m") << true << "1m" << qint64(60000);
        QTest::newRow("spot 1w") << true << "1w" << qint64(7 * 86400000LL);
        QTest::newRow("spot 1M") << true << "1M" << qint64(0);
        QTest::newRow("futures 4h") << false << "4h" << qint64(4 * 3600000LL);
    }
    void klinesPageBackByEndTime()
    {
        QFETCH(bool, spot);
        QFETCH(QString, interval);
        QFETCH(qint64, lengthMs);
        // Taken before the first page, so the forming-candle check compares against a time no
        // later than the request.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        auto page = [&](const QString& query) {
            const MarketSim::Reply r = MarketSim::fetch(MarketSim::join(sim.rest(spot), klinesPath(spot, query)));
            // Any answer other than 200 gives an empty page, so a failed request shows up as a
            // size mismatch in the checks.
            return r.status == 200 ? r.json().array() : QJsonArray();
        };
        // A candle's open time in ms is field 0.
        auto open = [](const QJsonArray& p, int i) { return qint64(p.at(i).toArray().at(0).toDouble()); };

        QJsonArray latest = page(QStringLiteral("symbol=ETHUSDT&interval=") + interval);
        // With no limit, a page holds 500 candles.
        QCOMPARE(latest.size(), 500);
        // The last candle is the forming one.
        QVERIFY(open(latest, 499) <= now && latest.at(499).toArray().at(6).toDouble() >= now - 1000);
        QJsonArray all = latest;
        // Two more pages, each asked to end at the open time of the oldest candle held so far.
        for (int back = 0; back < 2; ++back) {
            const qint64 end = open(all, 0);
            const QJsonArray older = page(QStringLiteral("symbol=ETHUSDT&interval=%1&endTime=%2").arg(interval).arg(end));
            // History reaches back 1000 candles and more, but never before 1970:
            // monthly candles stop at the epoch.
            if (open(older, 0) == 0)
                QVERIFY(lengthMs == 0 && older.size() < 500);
            else
                QCOMPARE(older.size(), 500);
            QCOMPARE(open(older, older.size() - 1), end); // the page ends with the candle that opens at endTime
            // The page's last candle opens at endTime and repeats all's first, so that one is left
            // out of the join: 500 + 499 + 499 = 1498 candles.
            QJsonArray joined = older;
            for (int i = 1; i < all.size(); ++i)
                joined.append(all.at(i));
            all = joined;
        }
        if (lengthMs > 0)
            QCOMPARE(all.size(), 1498);
        else
            QCOMPARE(open(all, 0), qint64(0));
        for (int i = 0; i < all.size(); ++i) {
            const QJsonArray c = all.at(i).toArray();
            // Twelve fields per candle: open, high, low, close and volumes as strings, the trade
            // count (field 8) as a number.
            QCOMPARE(c.size(), 12);
            const double o = c.at(1).toString().toDouble(), h = c.at(2).toString().toDouble(), l = c.at(3).toString().toDouble(),
                         cl = c.at(4).toString().toDouble();
            QVERIFY(c.at(1).isString() && c.at(5).isString() && c.at(7).isString());
            QVERIFY(c.at(8).isDouble());
            // Low must be at most min(open, close), high at least max(open, close), and low above
            // zero; a failure prints the candle.
            QVERIFY2(l <= qMin(o, cl) && h >= qMax(o, cl) && l > 0, qPrintable(QJsonDocument(c).toJson(QJsonDocument::Compact)));
            if (i == 0)
                continue;
            // Oldest first, without holes: each candle opens right after the last one closed.
            QCOMPARE(open(all, i), qint64(all.at(i - 1).toArray().at(6).toDouble()) + 1);
            if (lengthMs > 0)
                QCOMPARE(open(all, i) - open(all, i - 1), lengthMs);
            else
                QCOMPARE(QDateTime::fromMSecsSinceEpoch(open(all, i), Qt::UTC).date().day(), 1);
        }
        if (interval == QLatin1String("1w"))
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(open(all, 0), Qt::UTC).date().dayOfWeek(), 1); // Monday

        // A small limit is served exactly.
        QCOMPARE(page(QStringLiteral("symbol=ETHUSDT&interval=%1&limit=7").arg(interval)).size(), 7);
        // Months may reach the epoch with fewer candles than asked for, so their expectation is
        // capped by the count collected above.
        auto expected = [&](int n) { return lengthMs > 0 ? n : qMin(n, all.size()); };
        QCOMPARE(page(QStringLiteral("symbol=ETHUSDT&interval=%1&limit=1000").arg(interval)).size(), expected(1000));
        // A limit of 5000 is capped at 1000 on spot and 1500 on futures.
        QCOMPARE(page(QStringLiteral("symbol=ETHUSDT&interval=%1&limit=5000").arg(interval)).size(), expected(spot ? 1000 : 1500));
        // startTime at the eleventh candle with limit 3 gives the three candles from that one
        // onward.
        const QJsonArray fromStart = page(QStringLiteral("symbol=ETHUSDT&interval=%1&startTime=%2&limit=3").arg(interval).arg(open(all, 10)));
        QCOMPARE(fromStart.size(), 3);
        QCOMPARE(open(fromStart, 0), open(all, 10));
    }

    void nonTradingPairs_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("spot BREAK") << true << "BCCBTC";
        QTest::newRow("futures SETTLING") << false << "EOSUSDT";
    }
    void nonTradingPairs()
    {
        QFETCH(bool, spot);
        QFETCH(QString, symbol);
        // A pair that does not trade still answers 200, with a positive id but empty bid and ask
        // arrays.
        const MarketSim::Reply r = MarketSim::fetch(MarketSim::join(sim.rest(spot), depthPath(spot, symbol, 1000)));
        QCOMPARE(r.status, 200);
        const QJsonObject o = r.json().object();
        QVERIFY(o.value(QStringLiteral("lastUpdateId")).toDouble() > 0);
        QVERIFY(o.value(QStringLiteral("bids")).isArray() && o.value(QStringLiteral("bids")).toArray().isEmpty());
        QVERIFY(o.value(QStringLiteral("asks")).isArray() && o.value(QStringLiteral("asks")).toArray().isEmpty());

        StreamProbe probe(depthStreamUrl(sim, spot, symbol));
        QVERIFY(probe.waitConnected());
        // Several event intervals, counted on a pair that trades.
        StreamProbe witness(depthStreamUrl(sim, spot, QStringLiteral("BTCUSDT")));
        QVERIFY(witness.waitFrames(4));
        // Not a single frame for the non-trading pair, yet its connection stays open.
        QCOMPARE(probe.frames.size(), 0);
        QVERIFY(!probe.closed);
    }

    void errorsInTheExchangeFormat_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("spot depth, unknown pair") << true << "/api/v3/depth?symbol=NOSUCHPAIR" << 400 << -1121;
        // Symbols are case-sensitive on REST: lower case counts as an invalid symbol.
        QTest::newRow("spot depth, lower case") << true << "/api/v3/depth?symbol=btcusdt" << 400 << -1121;
        QTest::newRow("futures depth, spot-only pair") << false << "/fapi/v1/depth?symbol=LTCBTC" << 400 << -1121;
        QTest::newRow("futures klines, unknown pair") << false << "/fapi/v1/klines?symbol=NOSUCHPAIR&interval=1m" << 400 << -1121;
        QTest::newRow("spot klines, bad interval") << true << "/api/v3/klines?symbol=BTCUSDT&interval=7m" << 400 << -1120;
        QTest::newRow("spot depth, no symbol") << true << "/api/v3/depth" << 400 << -1102;
        QTest::newRow("spot klines, bad limit") << true << "/api/v3/klines?symbol=BTCUSDT&interval=1m&limit=x" << 400 << -1100;
        // A path unknown to the server gives 404 with code -1.
        QTest::newRow("spot path on the futures server") << false << "/api/v3/depth?symbol=BTCUSDT" << 404 << -1;
    }
    void errorsInTheExchangeFormat()
    {
        QFETCH(bool, spot);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(int, code);
        const MarketSim::Reply r = MarketSim::fetch(MarketSim::join(sim.rest(spot), path));
        QCOMPARE(r.status, status);
        const QJsonObject o = r.json().object();
        QCOMPARE(o.value(QStringLiteral("code")).toInt(), code);
        QVERIFY(!o.value(QStringLiteral("msg")).toString().isEmpty());
        // For an invalid symbol, the whole body must match byte for byte.
        if (code == -1121)
            QCOMPARE(r.body, QByteArray(R"({"code":-1121,"msg":"Invalid symbol."})"));
    }

    void depthLimitIsHonoured_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("served");
        QTest::newRow("spot 5") << true << 5 << 5;
        QTest::newRow("spot 37") << true << 37 << 37;
        QTest::newRow("futures 5") << false << 5 << 5;
        // A futures limit of 30 is served as 50 levels per side, while spot serves any limit as
        // asked.
        QTest::newRow("futures 30 serves 50") << false << 30 << 50;
    }
    void depthLimitIsHonoured()
    {
        QFETCH(bool, spot);
        QFETCH(int, limit);
        QFETCH(int, served);
        const MarketSim::Reply r = MarketSim::fetch(MarketSim::join(sim.rest(spot), depthPath(spot, QStringLiteral("BTCUSDT"), limit)));
        QCOMPARE(r.status, 200);
        const QJsonObject o = r.json().object();
        QCOMPARE(o.value(QStringLiteral("bids")).toArray().size(), served);
        QCOMPARE(o.value(QStringLiteral("asks")).toArray().size(), served);
        // Only the futures snapshot carries the E field.
        QCOMPARE(o.contains(QStringLiteral("E")), !spot);
        const QJsonArray level = o.value(QStringLiteral("bids")).toArray().at(0).toArray();
        QVERIFY(level.at(0).isString() && level.at(1).isString());
        // Spot prices are written with exactly eight decimals; section(".", 1) takes the part
        // after the point.
        if (spot)
            QCOMPARE(level.at(0).toString().section(QLatin1Char('.'), 1).size(), 8);
    }

    void sameSeedSameMarket()
    {
        // Three separate processes: two with the same seed and one with another.
        MarketSim a, b, c;
        const QStringList args = {QStringLiteral("--symbols"), QStringLiteral("BTCUSDT,LTCBTC")};
        QVERIFY2(a.start(args + QStringList{QStringLiteral("--seed"), QStringLiteral("42")}), qPrintable(a.error()));
        QVERIFY2(b.start(args + QStringList{QStringLiteral("--seed"), QStringLiteral("42")}), qPrintable(b.error()));
        QVERIFY2(c.start(args + QStringList{QStringLiteral("--seed"), QStringLiteral("43")}), qPrintable(c.error()));
        const QString path = depthPath(true, QStringLiteral("LTCBTC"), 100);
        const QByteArray first = MarketSim::fetch(MarketSim::join(a.spotRest(), path)).body;
        // The body must hold levels, so the equality below compares real books and not two empty
        // ones.
        QVERIFY(first.contains("\"bids\":[["));
        QCOMPARE(MarketSim::fetch(MarketSim::join(b.spotRest(), path)).body, first);
        // Another seed must give a different book.
        QVERIFY(MarketSim::fetch(MarketSim::join(c.spotRest(), path)).body != first);
    }

    void controlWallsAndPrice_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::newRow("spot") << true;
        QTest::newRow("futures") << false;
    }
    void controlWallsAndPrice()
    {
        QFETCH(bool, spot);
        const QString market = marketOf(spot);
        const QString symbol = QStringLiteral("ETHUSDT");
        // Paused first, so the price read next cannot move before the walls are placed relative to
        // it.
        QCOMPARE(sim.control("POST", QStringLiteral("/pause"), {{"market", market}, {"symbol", symbol}}).value(QStringLiteral("httpStatus")).toInt(), 200);
        const QJsonObject before = sim.book(market, symbol);
        const double price = before.value(QStringLiteral("price")).toString().toDouble();
        // The wall sits 3 below the price, with two decimals; for example, 2000 gives "1997.00".
        const QString wallPrice = QString::number(price - 3.0, 'f', 2);
        StreamProbe probe(depthStreamUrl(sim, spot, symbol));
        QVERIFY(probe.waitConnected());

        // A wall of exactly the asked size stands in the true book, the snapshot and the stream.
        QJsonObject placed = sim.control("POST", QStringLiteral("/wall"), {{"market", market}, {"symbol", symbol}, {"side", "bid"}, {"price", wallPrice}, {"quantity", "1234.5"}});
        QCOMPARE(placed.value(QStringLiteral("httpStatus")).toInt(), 200);
        // The price and quantity are read back as the simulator formats them, and those strings
        // are used for exact matching in the book, the snapshot and the stream.
        const QString qtyText = placed.value(QStringLiteral("quantity")).toString();
        QCOMPARE(qtyText.toDouble(), 1234.5);
        const QString priceText = placed.value(QStringLiteral("price")).toString();
        QCOMPARE(side(sim.book(market, symbol), "bids").value(priceText), qtyText);
        const QJsonArray snapBids = MarketSim::fetch(MarketSim::join(sim.rest(spot), depthPath(spot, symbol, 1000))).json().object().value(QStringLiteral("bids")).toArray();
        // The snapshot must list the wall as the exact pair [price, quantity].
        QVERIFY(snapBids.contains(QJsonArray{priceText, qtyText}));
        QVERIFY(QTest::qWaitFor([&] {
            for (const QJsonObject& e : probe.events(QStringLiteral("depthUpdate")))
                if (e.value(QStringLiteral("b")).toArray().contains(QJsonArray{priceText, qtyText}))
                    return true;
            return false;
        }, 3000));

        // Walls on the wrong side or with nonsense values are refused.
        QCOMPARE(sim.control("POST", QStringLiteral("/wall"), {{"market", market}, {"symbol", symbol}, {"side", "ask"}, {"price", wallPrice}, {"quantity", "5"}}).value(QStringLiteral("httpStatus")).toInt(), 409);
        QCOMPARE(sim.control("POST", QStringLiteral("/wall"), {{"market", market}, {"symbol", symbol}, {"side", "bid"}, {"price", "abc"}, {"quantity", "5"}}).value(QStringLiteral("httpStatus")).toInt(), 400);
        QCOMPARE(sim.control("POST", QStringLiteral("/wall"), {{"market", market}, {"symbol", "NOSUCH"}, {"side", "bid"}, {"price", wallPrice}, {"quantity", "5"}}).value(QStringLiteral("httpStatus")).toInt(), 404);

        // Moving the price down through the wall eats it.
        const QString target = QString::number(price - 5.0, 'f', 2);
        const QJsonObject moved = sim.control("POST", QStringLiteral("/price"), {{"market", market}, {"symbol", symbol}, {"price", target}});
        QCOMPARE(moved.value(QStringLiteral("httpStatus")).toInt(), 200);
        QCOMPARE(moved.value(QStringLiteral("price")).toString().toDouble(), target.toDouble());
        const QJsonObject after = sim.book(market, symbol);
        QCOMPARE(after.value(QStringLiteral("price")).toString().toDouble(), target.toDouble());
        QVERIFY(!side(after, "bids").contains(priceText));
        // Once moved, bids must be at or below the new price and asks above it.
        for (const QString& p : side(after, "bids").keys())
            QVERIFY(p.toDouble() <= target.toDouble());
        for (const QString& p : side(after, "asks").keys())
            QVERIFY(p.toDouble() > target.toDouble());
        // The stream must report the wall's level with quantity zero, written with eight decimals
        // on spot and three on futures.
        QVERIFY(QTest::qWaitFor([&] {
            for (const QJsonObject& e : probe.events(QStringLiteral("depthUpdate")))
                if (e.value(QStringLiteral("b")).toArray().contains(QJsonArray{priceText, spot ? QStringLiteral("0.00000000") : QStringLiteral("0.000")}))
                    return true;
            return false;
        }, 3000));

        // A wall can also be removed.
        const QString wall2 = QString::number(target.toDouble() - 1.0, 'f', 2);
        placed = sim.control("POST", QStringLiteral("/wall"), {{"market", market}, {"symbol", symbol}, {"side", "bid"}, {"price", wall2}, {"quantity", "500"}});
        QCOMPARE(placed.value(QStringLiteral("httpStatus")).toInt(), 200);
        const QString wall2Text = placed.value(QStringLiteral("price")).toString();
        QCOMPARE(side(sim.book(market, symbol), "bids").value(wall2Text).toDouble(), 500.0);
        QCOMPARE(sim.control("DELETE", QStringLiteral("/wall"), {{"market", market}, {"symbol", symbol}, {"side", "bid"}, {"price", wall2}}).value(QStringLiteral("httpStatus")).toInt(), 200);
        const QJsonObject last = sim.book(market, symbol);
        QVERIFY(!side(last, "bids").contains(wall2Text));
        // After the removal, no wall left in the book is pinned.
        for (const QJsonValue& w : last.value(QStringLiteral("walls")).toArray())
            QVERIFY(!w.toObject().value(QStringLiteral("pinned")).toBool());
        // Unpaused so that later tests see ETHUSDT moving again.
        sim.control("POST", QStringLiteral("/pause"), {{"market", market}, {"symbol", symbol}, {"paused", false}});
    }

    void controlRestFaults()
    {
        // Two 503s, then normal answers again.
        QJsonObject a = sim.control("POST", QStringLiteral("/rest/fault"), {{"market", "spot"}, {"status", 503}, {"count", 2}});
        QCOMPARE(a.value(QStringLiteral("httpStatus")).toInt(), 200);
        const QUrl ping = MarketSim::join(sim.spotRest(), QStringLiteral("/api/v3/ping"));
        QCOMPARE(MarketSim::fetch(ping).status, 503);
        QCOMPARE(MarketSim::fetch(ping).status, 503);
        QCOMPARE(MarketSim::fetch(ping).status, 200);
        // The futures market was not touched.
        QCOMPARE(MarketSim::fetch(MarketSim::join(sim.futuresRest(), QStringLiteral("/fapi/v1/ping"))).status, 200);

        // An injected 429 carries Retry-After.
        sim.control("POST", QStringLiteral("/rest/fault"), {{"market", "futures"}, {"status", 429}, {"retryAfter", 7}});
        const MarketSim::Reply limited = MarketSim::fetch(MarketSim::join(sim.futuresRest(), QStringLiteral("/fapi/v1/ping")));
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.header("Retry-After"), QByteArray("7"));

        // A gateway error has an HTML body, as the exchange's front does.
        sim.control("POST", QStringLiteral("/rest/fault"), {{"status", 502}, {"count", 1}});
        const MarketSim::Reply gateway = MarketSim::fetch(ping);
        QCOMPARE(gateway.status, 502);
        QVERIFY(gateway.body.startsWith("<html>"));
        QCOMPARE(MarketSim::fetch(MarketSim::join(sim.futuresRest(), QStringLiteral("/fapi/v1/ping"))).status, 502);

        // Slow answers.
        sim.control("POST", QStringLiteral("/rest/fault"), {{"market", "spot"}, {"delayMs", 400}, {"count", 1}});
        QElapsedTimer t;
        t.start();
        QCOMPARE(MarketSim::fetch(ping).status, 200);
        // 380 ms leaves some slack for timer accuracy under the 400 ms delay.
        QVERIFY(t.elapsed() >= 380);
        t.restart();
        // A count of -1 keeps the fault in place until it is cleared.
        sim.control("POST", QStringLiteral("/rest/fault"), {{"status", 500}, {"count", -1}});
        QCOMPARE(MarketSim::fetch(ping).status, 500);
        QCOMPARE(MarketSim::fetch(ping).status, 500);
        QCOMPARE(sim.control("POST", QStringLiteral("/rest/fault"), {{"clear", true}}).value(QStringLiteral("httpStatus")).toInt(), 200);
        QCOMPARE(MarketSim::fetch(ping).status, 200);

        // Bad control requests are refused with a reason, and change nothing.
        const MarketSim::Reply bad = MarketSim::fetch(MarketSim::join(sim.control(), QStringLiteral("/rest/fault")), "POST", "{not json");
        QCOMPARE(bad.status, 400);
        QVERIFY(bad.json().object().value(QStringLiteral("error")).toString().contains(QStringLiteral("JSON")));
        // A fault status of 200 is refused.
        QCOMPARE(sim.control("POST", QStringLiteral("/rest/fault"), {{"status", 200}}).value(QStringLiteral("httpStatus")).toInt(), 400);
        QCOMPARE(sim.control("POST", QStringLiteral("/nowhere")).value(QStringLiteral("httpStatus")).toInt(), 404);
        // The ping still answers 200, so none of the refused requests set a fault.
        QCOMPARE(MarketSim::fetch(ping).status, 200);
    }

    void controlDropsAndMalformedFrames()
    {
        StreamProbe btc(depthStreamUrl(sim, true, QStringLiteral("BTCUSDT")));
        StreamProbe eth(depthStreamUrl(sim, true, QStringLiteral("ETHUSDT")));
        StreamProbe futures(depthStreamUrl(sim, false, QStringLiteral("BTCUSDT")));
        // All three connections must be delivering before any fault is asked for.
        QVERIFY(btc.waitFrames(1) && eth.waitFrames(1) && futures.waitFrames(1));

        QJsonObject sent = sim.control("POST", QStringLiteral("/streams/malformed"), {{"market", "spot"}, {"symbol", "ETHUSDT"}});
        // Only the ETHUSDT connection got the bad frame; StreamProbe counts a frame as malformed
        // when it does not parse as JSON.
        QCOMPARE(sent.value(QStringLiteral("sent")).toInt(), 1);
        QVERIFY(QTest::qWaitFor([&] { return eth.malformed == 1; }, 3000));
        QCOMPARE(btc.malformed, 0);

        // One pair's connection goes; the others stay.
        QCOMPARE(sim.control("POST", QStringLiteral("/streams/drop"), {{"market", "spot"}, {"symbol", "BTCUSDT"}}).value(QStringLiteral("dropped")).toInt(), 1);
        QVERIFY(btc.waitClosed(3000));
        // 1001 is the WebSocket "going away" close code.
        QCOMPARE(btc.closeCode, 1001);
        // The others go on carrying events after the drop.
        const int ethFrames = eth.frames.size();
        const int futuresFrames = futures.frames.size();
        QVERIFY(eth.waitFrames(ethFrames + 2) && futures.waitFrames(futuresFrames + 2));
        QVERIFY(!eth.closed && !futures.closed);

        // Maintenance on spot: a serverShutdown event, then the close; futures
        // connections are cut without a close frame when asked to abort.
        QCOMPARE(sim.control("POST", QStringLiteral("/streams/drop"), {{"market", "spot"}, {"shutdown", true}}).value(QStringLiteral("dropped")).toInt(), 1);
        QVERIFY(eth.waitClosed(3000));
        QCOMPARE(eth.frames.last().value(QStringLiteral("e")).toString(), QStringLiteral("serverShutdown"));
        QCOMPARE(sim.control("POST", QStringLiteral("/streams/drop"), {{"market", "futures"}, {"abort", true}}).value(QStringLiteral("dropped")).toInt(), 1);
        QVERIFY(futures.waitClosed(3000));
        // An abort sends no close frame, so the probe does not see 1001.
        QVERIFY(futures.closeCode != 1001);
    }

    void commandLineFaults()
    {
        MarketSim faulty;
        // Every third batch is swallowed as a gap, every fourth frame is malformed, one 503 comes
        // first, and connections are dropped every two seconds.
        QVERIFY2(faulty.start({QStringLiteral("--symbols"), QStringLiteral("ETHUSDT"), QStringLiteral("--spot-depth-ms"), QStringLiteral("50"),
                               QStringLiteral("--step-ms"), QStringLiteral("10"), QStringLiteral("--gap-every"), QStringLiteral("3"),
                               QStringLiteral("--malformed-every"), QStringLiteral("4"), QStringLiteral("--rest-fault-status"), QStringLiteral("503"),
                               QStringLiteral("--rest-fault-count"), QStringLiteral("1"), QStringLiteral("--drop-every-s"), QStringLiteral("2")}),
                 qPrintable(faulty.error()));
        const QUrl ping = MarketSim::join(faulty.spotRest(), QStringLiteral("/api/v3/ping"));
        // The single REST fault is spent on the first ping.
        QCOMPARE(MarketSim::fetch(ping).status, 503);
        QCOMPARE(MarketSim::fetch(ping).status, 200);

        StreamProbe probe(MarketSim::join(faulty.spotStream(), QStringLiteral("/ws/ethusdt@depth")));
        QVERIFY(probe.waitClosed(4000)); // dropped within the period
        QCOMPARE(probe.frames.last().value(QStringLiteral("e")).toString(), QStringLiteral("serverShutdown"));
        // At least two malformed frames came before the drop.
        QVERIFY(probe.malformed >= 2);
        const QList<QJsonObject> ev = probe.events(QStringLiteral("depthUpdate"));
        QVERIFY(ev.size() >= 8);
        int gaps = 0;
        for (int i = 1; i < ev.size(); ++i)
            gaps += LocalBook::id(ev[i], "U") == LocalBook::id(ev[i - 1], "u") + 1 ? 0 : 1;
        // Every third batch is swallowed: about one gap per two events delivered.
        QVERIFY2(gaps >= ev.size() / 3, qPrintable(QStringLiteral("%1 gaps in %2 events").arg(gaps).arg(ev.size())));
    }

    void commandLinePlacements_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("spot");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("price");    // where the pair stands
        QTest::addColumn<QString>("bookSide"); // "bids" or "asks"
        QTest::addColumn<QString>("level");    // the wall's price ...
        QTest::addColumn<QString>("quantity"); // ... and quantity, as the book writes them

        QTest::newRow("spot price, bid wall below it")
            << QStringList{"--price", "spot:ETHUSDT:2000", "--wall", "spot:ETHUSDT:bid:1995.5:800"} << true << "ETHUSDT"
            << "2000.00000000" << "bids" << "1995.50000000" << "800.00000000";
        QTest::newRow("futures price, ask wall above it")
            << QStringList{"--price", "futures:BTCUSDT:30000", "--wall", "futures:BTCUSDT:ask:30010.5:12.5"} << false
            << "BTCUSDT" << "30000.00" << "asks" << "30010.50" << "12.500";
        // Prices are applied before walls, whatever the order of the flags.
        QTest::newRow("wall given before the price it needs")
            << QStringList{"--wall", "spot:BTCUSDT:ask:35001:3", "--price", "spot:BTCUSDT:35000"} << true << "BTCUSDT"
            << "35000.00000000" << "asks" << "35001.00000000" << "3.00000000";
        QTest::newRow("symbol in lower case, bid wall at the price")
            << QStringList{"--price", "futures:ethusdt:2100", "--wall", "futures:ethusdt:bid:2100:40"} << false
            << "ETHUSDT" << "2100.00" << "bids" << "2100.00" << "40.000";
        // Tens of billions of coins to a wall, and more to an hour's volume.
        QTest::newRow("spot price below a ten-thousandth, a wall of billions")
            << QStringList{"--price", "spot:SHIBUSDT:0.00008260", "--wall", "spot:SHIBUSDT:bid:0.00008230:43210000000"} << true
            << "SHIBUSDT" << "0.00008260" << "bids" << "0.00008230" << "43210000000.00000000";
    }
    // --price and --wall put the market where a test (or the demo) wants it
    // before any client arrives: the true book and the snapshot show it.
    void commandLinePlacements()
    {
        QFETCH(QStringList, flags);
        QFETCH(bool, spot);
        QFETCH(QString, symbol);
        QFETCH(QString, price);
        QFETCH(QString, bookSide);
        QFETCH(QString, level);
        QFETCH(QString, quantity);

        MarketSim placed;
        // No random walk: the price stays where it was put.
        QVERIFY2(placed.start(QStringList{"--symbols", "BTCUSDT,ETHUSDT,SHIBUSDT", "--volatility", "0"} + flags), qPrintable(placed.error()));
        const QJsonObject truth = placed.book(marketOf(spot), symbol);
        QCOMPARE(truth.value(QStringLiteral("httpStatus")).toInt(), 200);
        QCOMPARE(truth.value(QStringLiteral("price")).toString(), price);
        // The side is chosen by the row; the quantity must match as the exact string the book
        // writes.
        QCOMPARE(side(truth, bookSide == QLatin1String("bids") ? "bids" : "asks").value(level), quantity);
        bool pinned = false;
        // The placed wall must be listed and marked as pinned.
        for (const QJsonValue& w : truth.value(QStringLiteral("walls")).toArray())
            pinned |= w.toObject().value(QStringLiteral("price")).toString() == level && w.toObject().value(QStringLiteral("pinned")).toBool();
        QVERIFY(pinned);

        const MarketSim::Reply snap = MarketSim::fetch(MarketSim::join(placed.rest(spot), depthPath(spot, symbol, 1000)));
        QCOMPARE(snap.status, 200);
        // The snapshot must show the wall as the exact [price, quantity] pair.
        QVERIFY(snap.json().object().value(bookSide).toArray().contains(QJsonArray{level, quantity}));

        // Its history is made up around the price it was put at, not as a
        // climb from the pair's usual level: a thousand hours back, still there.
        const MarketSim::Reply history = MarketSim::fetch(
            MarketSim::join(placed.rest(spot), klinesPath(spot, "symbol=" + symbol + "&interval=1h&limit=1000")));
        QCOMPARE(history.status, 200);
        const QJsonArray candles = history.json().array();
        QCOMPARE(candles.size(), 1000);
        const double oldest = candles.first().toArray().at(1).toString().toDouble();
        // The oldest candle's open must lie within 1% of the placed price.
        QVERIFY2(std::abs(oldest / price.toDouble() - 1) < 0.01, qPrintable(QString::number(oldest)));
        // Volumes stay plain non-negative decimals, however many coins.
        const QRegularExpression plain(QStringLiteral("^[0-9]+\\.[0-9]+$"));
        for (const QJsonValue& candle : candles)
            for (int field : {5, 7, 9, 10})
                QVERIFY2(plain.match(candle.toArray().at(field).toString()).hasMatch(),
                         qPrintable(QJsonDocument(candle.toArray()).toJson(QJsonDocument::Compact)));
    }

    void commandLineRefusals_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("reason"); // part of what the simulator says before it exits

        QTest::newRow("bid wall above the price")
            << QStringList{"--price", "spot:ETHUSDT:2000", "--wall", "spot:ETHUSDT:bid:2001:5"}
            << "--wall spot:ETHUSDT:bid:2001:5: a bid wall must be at or below the price";
        QTest::newRow("ask wall at the price")
            << QStringList{"--price", "futures:ETHUSDT:2000", "--wall", "futures:ETHUSDT:ask:2000:5"}
            << "--wall futures:ETHUSDT:ask:2000:5: an ask wall must be above the price";
        QTest::newRow("pair the market does not list") << QStringList{"--price", "futures:LTCBTC:0.004"}
                                                       << "--price futures:LTCBTC:0.004: futures does not list LTCBTC";
        QTest::newRow("unknown market") << QStringList{"--price", "margin:ETHUSDT:2000"} << "unknown market";
        QTest::newRow("price that is no number") << QStringList{"--price", "spot:ETHUSDT:cheap"} << "\"price\" must be";
        QTest::newRow("unknown side") << QStringList{"--wall", "spot:ETHUSDT:middle:2000:5"} << "\"side\" must be bid or ask";
        QTest::newRow("too few fields") << QStringList{"--wall", "spot:ETHUSDT:bid:2000"}
                                        << "--wall spot:ETHUSDT:bid:2000: expected market:SYMBOL:side:price:quantity";
        QTest::newRow("too many fields") << QStringList{"--price", "spot:ETHUSDT:2000:1"}
                                         << "--price spot:ETHUSDT:2000:1: expected market:SYMBOL:price";
    }
    void commandLineRefusals()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, reason);

        MarketSim refused;
        // Start must fail, and its error must contain the row's reason.
        QVERIFY(!refused.start(QStringList{"--symbols", "BTCUSDT,ETHUSDT,LTCBTC"} + flags));
        QVERIFY2(refused.error().contains(reason), qPrintable(refused.error()));
        // The process has exited or does so within five seconds, with a non-zero exit code.
        QVERIFY(refused.process().state() == QProcess::NotRunning || refused.process().waitForFinished(5000));
        QVERIFY(refused.process().exitCode() != 0);
    }

    // --drop-symbols narrows the periodic drop to the connections of those pairs.
    void commandLineDropOfOnePair()
    {
        MarketSim dropping;
        // Drops come every second but touch only ETHUSDT connections.
        QVERIFY2(dropping.start({QStringLiteral("--symbols"), QStringLiteral("BTCUSDT,ETHUSDT"), QStringLiteral("--spot-depth-ms"), QStringLiteral("100"),
                                 QStringLiteral("--step-ms"), QStringLiteral("20"), QStringLiteral("--drop-every-s"), QStringLiteral("1"),
                                 QStringLiteral("--drop-symbols"), QStringLiteral("ETHUSDT")}),
                 qPrintable(dropping.error()));
        StreamProbe eth(MarketSim::join(dropping.spotStream(), QStringLiteral("/ws/ethusdt@depth")));
        StreamProbe btc(MarketSim::join(dropping.spotStream(), QStringLiteral("/ws/btcusdt@depth")));
        QVERIFY(eth.waitConnected() && btc.waitConnected());
        QVERIFY(eth.waitClosed(3000));
        QCOMPARE(eth.closeCode, 1001);
        // A periodic drop is a shutdown: a serverShutdown event, then close code 1001.
        QCOMPARE(eth.frames.last().value(QStringLiteral("e")).toString(), QStringLiteral("serverShutdown"));
        // At least one more period passes (a new ETHUSDT connection is
        // dropped in its turn): the other pair's connection stays.
        StreamProbe ethAgain(MarketSim::join(dropping.spotStream(), QStringLiteral("/ws/ethusdt@depth")));
        QVERIFY(ethAgain.waitConnected());
        QVERIFY(ethAgain.waitClosed(3000));
        // BTCUSDT's connection outlived two ETHUSDT drops and kept receiving events.
        QVERIFY(!btc.closed);
        QVERIFY(btc.events(QStringLiteral("depthUpdate")).size() >= 5);
    }

    // Futures serve book data under "/public" and the rest under "/market";
    // a stream asked for on the other path is refused and never sent.
    void futuresPathsByKind()
    {
        // Each path is asked for one stream of its own kind and one of the other kind.
        StreamProbe book(MarketSim::join(sim.futuresStream(), QStringLiteral("/public/stream?streams=btcusdt@depth/btcusdt@kline_1m")));
        StreamProbe market(MarketSim::join(sim.futuresStream(), QStringLiteral("/market/stream?streams=btcusdt@kline_1m/ethusdt@depth")));
        QVERIFY(book.waitConnected() && market.waitConnected());
        book.send(R"({"method":"SUBSCRIBE","params":["ethusdt@kline_1m"],"id":1})");
        market.send(R"({"method":"SUBSCRIBE","params":["ethusdt@depth@100ms"],"id":2})");
        book.send(R"({"method":"SUBSCRIBE","params":["ethusdt@depth@100ms"],"id":3})");
        // Waits until all three SUBSCRIBE requests are answered.
        QVERIFY(QTest::qWaitFor([&] { return !answerTo(book, 1).isEmpty() && !answerTo(market, 2).isEmpty() && !answerTo(book, 3).isEmpty(); }, 5000));
        // A kline on the book path and a depth stream on the market path are each refused with
        // code 2 and a message naming the path.
        for (const QJsonObject& refused : {answerTo(book, 1), answerTo(market, 2)}) {
            QCOMPARE(refused.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(), 2);
            QVERIFY(refused.value(QStringLiteral("error")).toObject().value(QStringLiteral("msg")).toString().contains(QStringLiteral("not served on this path")));
        }
        QVERIFY(answerTo(book, 3).contains(QStringLiteral("result")));
        QVERIFY(QTest::qWaitFor([&] { return book.events(QStringLiteral("depthUpdate")).size() >= 6 && market.events(QStringLiteral("kline")).size() >= 2; }, 5000));
        QSet<QString> bookStreams, marketStreams;
        for (const QJsonObject& f : qAsConst(book.frames))
            if (f.contains(QStringLiteral("stream")))
                bookStreams << f.value(QStringLiteral("stream")).toString();
        for (const QJsonObject& f : qAsConst(market.frames))
            if (f.contains(QStringLiteral("stream")))
                marketStreams << f.value(QStringLiteral("stream")).toString();
        // Only book streams reach /public: the kline named in its URL never arrives, and the
        // @100ms depth subscribed later does.
        QCOMPARE(bookStreams, (QSet<QString>{"btcusdt@depth", "ethusdt@depth@100ms"}));
        // Only the kline reaches /market; the depth named in its URL never arrives.
        QCOMPARE(marketStreams, QSet<QString>{"btcusdt@kline_1m"});
        // Spot keeps one path for everything.
        StreamProbe spot(MarketSim::join(sim.spotStream(), QStringLiteral("/stream?streams=btcusdt@depth/btcusdt@kline_1m")));
        QVERIFY(QTest::qWaitFor([&] { return spot.events(QStringLiteral("depthUpdate")).size() >= 1 && spot.events(QStringLiteral("kline")).size() >= 1; }, 5000));
    }

    void retiredFuturesPathSendsNothing_data()
    {
        QTest::addColumn<bool>("pongs");
        QTest::addColumn<QString>("path");
        QTest::newRow("combined, answering pings") << true << "/stream?streams=btcusdt@depth/btcusdt@kline_1m";
        QTest::newRow("raw, answering pings") << true << "/ws/btcusdt@depth";
        QTest::newRow("combined, not even pongs") << false << "/stream?streams=btcusdt@depth";
    }
    // The old common futures path completes the handshake and then sends
    // nothing: no events, no answers, no pings; pongs only if told so.
    void retiredFuturesPathSendsNothing()
    {
        QFETCH(bool, pongs);
        QFETCH(QString, path);
        // Counter read first, so the check at the end shows that this one connection was counted.
        const int before = sim.control("GET", QStringLiteral("/status")).value(QStringLiteral("futures")).toObject().value(QStringLiteral("retiredPathConnections")).toInt();
        // Sets whether the retired path answers pings; the answer echoes the setting.
        QCOMPARE(sim.control("POST", QStringLiteral("/streams/retired"), {{"market", "futures"}, {"pongs", pongs}}).value(QStringLiteral("pongs")).toBool(), pongs);
        StreamProbe retired(MarketSim::join(sim.futuresStream(), path));
        QVERIFY(retired.waitConnected());
        // Counts pongs on the probe's own socket.
        QSignalSpy pong(&retired.socket, &QWebSocket::pong);
        retired.socket.ping("are you there");
        retired.send(R"({"method":"SUBSCRIBE","params":["ethusdt@depth"],"id":1})");
        // Several event intervals, counted on the path of today.
        StreamProbe witness(depthStreamUrl(sim, false, QStringLiteral("BTCUSDT")));
        // Eight events on the witness give time for any frame or pong to arrive.
        QVERIFY(witness.waitFrames(8));
        QCOMPARE(retired.frames.size(), 0);
        QCOMPARE(pong.size(), pongs ? 1 : 0);
        QVERIFY(!retired.closed);
        QCOMPARE(sim.control("GET", QStringLiteral("/status")).value(QStringLiteral("futures")).toObject().value(QStringLiteral("retiredPathConnections")).toInt(),
                 before + 1);
        // Pongs are turned on again, so the next row starts from a known setting.
        sim.control("POST", QStringLiteral("/streams/retired"), {{"market", "futures"}, {"pongs", true}});
    }

    void shutdownNotice_data()
    {
        QTest::addColumn<bool>("spot");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("raw");      // asked for bare
        QTest::addColumn<bool>("combined"); // comes in the combined envelope
        // "raw" asks the simulator for a bare notice; "combined" says whether it should come in an
        // envelope. A raw connection sends it bare either way.
        QTest::newRow("combined") << true << "/stream?streams=ethusdt@depth" << false << true;
        QTest::newRow("raw") << true << "/ws/ethusdt@depth" << false << false;
        QTest::newRow("bare on a combined connection") << true << "/stream?streams=ethusdt@depth" << true << false;
        QTest::newRow("futures") << false << "/public/stream?streams=ethusdt@depth" << false << true;
    }
    // Maintenance: the notice comes in the connection's envelope (or bare, if
    // asked), events go on for the grace period, then the server closes.
    void shutdownNotice()
    {
        QFETCH(bool, spot);
        QFETCH(QString, path);
        QFETCH(bool, raw);
        QFETCH(bool, combined);
        StreamProbe probe(MarketSim::join(spot ? sim.spotStream() : sim.futuresStream(), path));
        QVERIFY(probe.waitFrames(1));
        QElapsedTimer sinceNotice;
        sinceNotice.start();
        QCOMPARE(sim.control("POST", QStringLiteral("/streams/drop"),
                             {{"market", spot ? "spot" : "futures"}, {"symbol", "ETHUSDT"}, {"shutdown", true}, {"raw", raw}, {"graceMs", 1500}})
                     .value(QStringLiteral("dropped")).toInt(), 1);
        // Index of the first notice frame, or -1 until one arrives.
        int notice = -1;
        QVERIFY(QTest::qWaitFor([&] {
            // Each poll scans from the start and stops at the first notice found.
            for (int i = 0; i < probe.frames.size() && notice < 0; ++i) {
                const QJsonObject& f = probe.frames[i];
                const QJsonObject e = combined ? f.value(QStringLiteral("data")).toObject() : f;
                if (e.value(QStringLiteral("e")).toString() == QLatin1String("serverShutdown"))
                    notice = i;
            }
            return notice >= 0;
        }, 3000));
        const QJsonObject& frame = probe.frames[notice];
        QCOMPARE(frame.contains(QStringLiteral("stream")), combined);
        if (combined)
            QCOMPARE(frame.value(QStringLiteral("stream")).toString(), QStringLiteral("!serverShutdown"));
        // The notice carries a positive event time E.
        QVERIFY((combined ? frame.value(QStringLiteral("data")).toObject() : frame).value(QStringLiteral("E")).toDouble() > 0);
        QVERIFY(probe.waitClosed(5000));
        // The close comes no sooner than the 1500 ms grace, allowing 100 ms of slack.
        QVERIFY2(sinceNotice.elapsed() >= 1400, qPrintable(QString::number(sinceNotice.elapsed())));
        QCOMPARE(probe.closeCode, 1001);
        // Events went on in the grace period.
        QVERIFY(probe.frames.size() - notice - 1 >= 5);
    }

    // The listing changes at run time: a pair halts or resumes, a price step
    // gets finer; the exchange information, the snapshot and the stream follow.
    void listingChanges()
    {
        // Fetches spot exchangeInfo afresh and returns the pair's entry, or an empty object.
        const auto info = [&](const QString& symbol) {
            const QJsonArray all = MarketSim::fetch(MarketSim::join(sim.spotRest(), QStringLiteral("/api/v3/exchangeInfo"))).json().object().value(QStringLiteral("symbols")).toArray();
            for (const QJsonValue& v : all)
                if (v.toObject().value(QStringLiteral("symbol")).toString() == symbol)
                    return v.toObject();
            return QJsonObject();
        };
        StreamProbe probe(depthStreamUrl(sim, true, QStringLiteral("ETHUSDT")));
        LocalBook book;
        QVERIFY(synchronise(probe, book, true, QStringLiteral("ETHUSDT"), 2));

        QJsonObject set = sim.control("POST", QStringLiteral("/symbol"), {{"market", "spot"}, {"symbol", "ETHUSDT"}, {"status", "BREAK"}});
        QCOMPARE(set.value(QStringLiteral("status")).toString(), QStringLiteral("BREAK"));
        QCOMPARE(info(QStringLiteral("ETHUSDT")).value(QStringLiteral("status")).toString(), QStringLiteral("BREAK"));
        // A halted pair's snapshot has no bids.
        QVERIFY(MarketSim::fetch(MarketSim::join(sim.spotRest(), depthPath(true, QStringLiteral("ETHUSDT"), 100))).json().object().value(QStringLiteral("bids")).toArray().isEmpty());
        const int frames = probe.frames.size();
        StreamProbe witness(depthStreamUrl(sim, true, QStringLiteral("BTCUSDT")));
        QVERIFY(witness.waitFrames(3));
        QVERIFY(probe.frames.size() <= frames + 1); // one batch may have been on its way
        // Trading again: a new book, which a client synchronises as any other.
        QCOMPARE(sim.control("POST", QStringLiteral("/symbol"), {{"market", "spot"}, {"symbol", "ETHUSDT"}, {"status", "TRADING"}}).value(QStringLiteral("httpStatus")).toInt(), 200);
        // Back to TRADING, the true book holds bids again.
        QVERIFY(!sim.book(QStringLiteral("spot"), QStringLiteral("ETHUSDT")).value(QStringLiteral("bids")).toArray().isEmpty());
        StreamProbe again(depthStreamUrl(sim, true, QStringLiteral("ETHUSDT")));
        LocalBook resumed;
        QVERIFY(synchronise(again, resumed, true, QStringLiteral("ETHUSDT"), 3));

        // A finer step keeps every price where it was.
        sim.control("POST", QStringLiteral("/pause"), {{"market", "futures"}, {"symbol", "BTCUSDT"}, {"paused", true}});
        const QJsonObject before = sim.book(QStringLiteral("futures"), QStringLiteral("BTCUSDT"));
        set = sim.control("POST", QStringLiteral("/symbol"), {{"market", "futures"}, {"symbol", "BTCUSDT"}, {"tickSize", "0.01"}});
        QCOMPARE(set.value(QStringLiteral("tickSize")).toString(), QStringLiteral("0.01"));
        const QJsonObject after = sim.book(QStringLiteral("futures"), QStringLiteral("BTCUSDT"));
        QCOMPARE(after.value(QStringLiteral("tickSize")).toString(), QStringLiteral("0.01"));
        // The price, the number of bid levels and the best bid's price must be the same after the
        // finer step.
        QCOMPARE(after.value(QStringLiteral("price")).toString().toDouble(), before.value(QStringLiteral("price")).toString().toDouble());
        QCOMPARE(after.value(QStringLiteral("bids")).toArray().size(), before.value(QStringLiteral("bids")).toArray().size());
        QCOMPARE(after.value(QStringLiteral("bids")).toArray().first().toArray().at(0).toString().toDouble(),
                 before.value(QStringLiteral("bids")).toArray().first().toArray().at(0).toString().toDouble());
        sim.control("POST", QStringLiteral("/pause"), {{"market", "futures"}, {"symbol", "BTCUSDT"}, {"paused", false}});
        // A step that does not divide the present one, or a pair not listed, is refused.
        QCOMPARE(sim.control("POST", QStringLiteral("/symbol"), {{"market", "futures"}, {"symbol", "BTCUSDT"}, {"tickSize", "0.03"}}).value(QStringLiteral("httpStatus")).toInt(), 409);
        QCOMPARE(sim.control("POST", QStringLiteral("/symbol"), {{"market", "spot"}, {"symbol", "NOPEUSDT"}, {"status", "BREAK"}}).value(QStringLiteral("httpStatus")).toInt(), 404);
    }

    // What a client asked for, counted per pair; and a new connection made
    // to miss the first events of a pair's depth stream.
    void requestCountsAndSkippedEvents()
    {
        const auto count = [&](const char* key, const QString& symbol) {
            // A missing counter reads as -1, so it never equals a real count.
            return sim.control("GET", QStringLiteral("/requests"), {{"market", "spot"}, {"symbol", symbol}}).value(QLatin1String(key)).toInt(-1);
        };
        const int depth = count("depth", QStringLiteral("LTCBTC"));
        const int streams = count("subscriptions", QStringLiteral("LTCBTC"));
        const int all = count("depth", QString());
        QCOMPARE(MarketSim::fetch(MarketSim::join(sim.spotRest(), depthPath(true, QStringLiteral("LTCBTC"), 5))).status, 200);
        // A lower-case symbol counts toward the same pair, and an empty symbol gives the count
        // over all pairs.
        QCOMPARE(count("depth", QStringLiteral("ltcbtc")), depth + 1);
        QCOMPARE(count("depth", QString()), all + 1);

        StreamProbe first(depthStreamUrl(sim, true, QStringLiteral("LTCBTC")));
        QVERIFY(first.waitFrames(2));
        // Opening one stream connection adds one to the pair's subscriptions.
        QCOMPARE(count("subscriptions", QStringLiteral("LTCBTC")), streams + 1);
        // Asks that the next connection to LTCBTC miss its first ten events.
        QCOMPARE(sim.control("POST", QStringLiteral("/streams/skip"), {{"market", "spot"}, {"symbol", "LTCBTC"}, {"count", 10}}).value(QStringLiteral("httpStatus")).toInt(), 200);
        StreamProbe second(depthStreamUrl(sim, true, QStringLiteral("LTCBTC")));
        QVERIFY(second.waitConnected());
        // How many events the first connection had heard when the second connected.
        const int heardBefore = first.events(QStringLiteral("depthUpdate")).size();
        QVERIFY(second.waitFrames(1));
        // Its first event is one the first connection heard about ten events
        // after the second connected (a second of them): it missed those.
        const qint64 firstOfSecond = LocalBook::id(second.events(QStringLiteral("depthUpdate")).first(), "U");
        int at = -1;
        const QList<QJsonObject> heard = first.events(QStringLiteral("depthUpdate"));
        for (int i = 0; i < heard.size(); ++i)
            if (LocalBook::id(heard[i], "U") == firstOfSecond)
                at = i;
        // At least seven events later, which leaves slack under the ten skipped.
        QVERIFY2(at >= heardBefore + 7, qPrintable(QStringLiteral("%1 after %2").arg(at).arg(heardBefore)));
        // Only that connection: a third one gets every event from its start.
        StreamProbe third(depthStreamUrl(sim, true, QStringLiteral("LTCBTC")));
        QVERIFY(third.waitConnected());
        const int heardAtThird = first.events(QStringLiteral("depthUpdate")).size();
        QVERIFY(third.waitFrames(1));
        const qint64 firstOfThird = LocalBook::id(third.events(QStringLiteral("depthUpdate")).first(), "U");
        const QList<QJsonObject> later = first.events(QStringLiteral("depthUpdate"));
        int thirdAt = -1;
        for (int i = 0; i < later.size(); ++i)
            if (LocalBook::id(later[i], "U") == firstOfThird)
                thirdAt = i;
        // The third connection's first event is at most one past what the first had heard when it
        // connected, so nothing was skipped.
        QVERIFY2(thirdAt >= 0 && thirdAt <= heardAtThird + 1, qPrintable(QStringLiteral("%1 after %2").arg(thirdAt).arg(heardAtThird)));
        // Three connections were opened in this test, so subscriptions rose by three.
        QCOMPARE(count("subscriptions", QStringLiteral("LTCBTC")), streams + 3);
    }

    void controlLifetime()
    {
        StreamProbe a(depthStreamUrl(sim, false, QStringLiteral("ETHUSDT")));
        QVERIFY(a.waitFrames(1));
        // A lifetime of half a second for futures connections.
        QJsonObject set = sim.control("POST", QStringLiteral("/streams/lifetime"), {{"market", "futures"}, {"seconds", 0.5}});
        QCOMPARE(set.value(QStringLiteral("httpStatus")).toInt(), 200);
        // The connection is older than the new lifetime: it goes at once; a new one lasts half a second.
        QVERIFY(a.waitClosed(2000));
        // A lifetime expiry closes with code 1000, the normal close, not 1001.
        QCOMPARE(a.closeCode, 1000);
        StreamProbe b(depthStreamUrl(sim, false, QStringLiteral("ETHUSDT")));
        QVERIFY(b.waitConnected());
        QElapsedTimer t;
        t.start();
        QVERIFY(b.waitClosed(3000));
        // 300 ms leaves slack under the 500 ms lifetime.
        QVERIFY(t.elapsed() >= 300);
        QCOMPARE(sim.control("GET", QStringLiteral("/status")).value(QStringLiteral("futures")).toObject().value(QStringLiteral("lifetimeSeconds")).toDouble(), 0.5);
        // A lifetime of a day is set again, with no market given, so later tests keep their
        // connections.
        sim.control("POST", QStringLiteral("/streams/lifetime"), {{"seconds", 86400}});
        // A negative lifetime is refused.
        QCOMPARE(sim.control("POST", QStringLiteral("/streams/lifetime"), {{"seconds", -1}}).value(QStringLiteral("httpStatus")).toInt(), 400);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestMarketSim)
#include "tst_marketsim.moc"
