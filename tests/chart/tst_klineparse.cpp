// Reading the exchange's kline replies and events, and what a kline stream
// makes of good and bad ones: a reply or event is taken whole or not at all,
// and a stream that keeps receiving bad ones says so once.
#include "CandleFutureSocet.h"
#include "CandleLoad.h"
#include "CandleSpotSocet.h"
#include "Data.h"
#include "KlineParse.h"
#include "RestReply.h"

#include <QtTest>

namespace {

// A full twelve-field row; pages() checks the first nine fields by position in the "the exchange's
// row" case.
const QByteArray kRow = R"([1499040000000,"0.01634790","0.80000000","0.01575800","0.01577100","148976.11427815",1499644799999,"2434.19055334",308,"1756.87402397","28.46694368","0"])";

// Joins rows into one JSON array with commas between them; an empty list gives "[]".
QByteArray page(const QList<QByteArray>& rows)
{
    QByteArray out = "[";
    for (int i = 0; i < rows.size(); ++i)
        out += (i ? "," : "") + rows[i];
    return out + "]";
}

// A nine-field row with fixed values: open 2, high 3, low 1, volume 10, quote volume 25, 7 trades,
// and a close time of openTime + 59999. The close is pasted in as raw JSON text, so a caller can
// pass a quoted, bare or malformed value.
QByteArray row(quint64 openTime, const char* close = "\"2.5\"")
{
    return QByteArray("[") + QByteArray::number(openTime) + ",\"2\",\"3\",\"1\"," + close + ",\"10\","
        + QByteArray::number(openTime + 59999) + ",\"25\",7]";
}

// A raw kline event with the candle under "k". The close and "n" are pasted in verbatim so rows
// can corrupt them, and "T" is t + 59999.
QByteArray klineEvent(quint64 t, const char* close = "\"2.5\"", const char* n = "100")
{
    return QByteArray(R"({"e":"kline","E":1,"s":"BTCUSDT","k":{"t":)") + QByteArray::number(t) + R"(,"T":)"
        + QByteArray::number(t + 59999) + R"(,"s":"BTCUSDT","i":"1m","o":"2","c":)" + close
        + R"(,"h":"3","l":"1","v":"10","n":)" + n + R"(,"x":false,"q":"25"}})";
}

// Counts the warnings of the chart's logging category.
struct WarningCounter
{
    static int& count()
    {
        // A function-local static holds the count, because the handler is a plain function pointer
        // and cannot carry state.
        static int n = 0;
        return n;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString&)
    {
        // Only warnings in the "tidemarker.chart" category are counted. Nothing is passed on to
        // the previous handler, so all output is swallowed while a counter lives.
        if (type == QtWarningMsg && QByteArray(context.category) == "tidemarker.chart")
            ++count();
    }
    WarningCounter()
    {
        // The count is reset on construction and shared by every instance, so only one counter
        // should be live at a time.
        count() = 0;
        previous = qInstallMessageHandler(handler);
    }
    // Puts back whatever handler was installed before, so later tests log normally.
    ~WarningCounter() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

} // namespace

class TstKlineParse : public QObject
{
    Q_OBJECT

private slots:
    void pages_data();
    void pages();
    void events_data();
    void events();
    void repliesReachTheList_data();
    void repliesReachTheList();
    void badEventsAreLoggedOncePerStream();
    void registryShares_data();
    void registryShares();
};

void TstKlineParse::pages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("candles");

    QTest::newRow("the exchange's row") << page({kRow}) << true << 1;
    QTest::newRow("empty array") << QByteArray("[]") << true << 0;
    // Bare numbers are accepted where the exchange sends quoted strings.
    QTest::newRow("numbers instead of strings")
        << QByteArray("[[60000,2,3,1,2.5,10,119999,25,7]]") << true << 1;
    QTest::newRow("error body is not an array") << QByteArray(R"({"code":-1121,"msg":"Invalid symbol."})") << false << 0;
    QTest::newRow("truncated") << kRow.left(40) << false << 0;
    // A single bad row refuses the whole page: out stays empty rather than holding the good row.
    QTest::newRow("one short row spoils the page") << page({row(60000), "[120000,\"2\",\"3\"]"}) << false << 0;
    QTest::newRow("negative price") << page({row(60000, "\"-2\"")}) << false << 0;
    QTest::newRow("not a number") << page({row(60000, "\"nan\"")}) << false << 0;
    QTest::newRow("comma decimal") << page({row(60000, "\"2,5\"")}) << false << 0;
    // The close time, 60000, is earlier than the open time, 120000.
    QTest::newRow("close before open")
        << QByteArray(R"([[120000,"2","3","1","2","10",60000,"25",7]])") << false << 0;
    QTest::newRow("open time as text") << QByteArray(R"([["60000","2","3","1","2","10",119999,"25",7]])") << false << 0;
    // A trade count that needs more than 32 bits is refused, not truncated.
    QTest::newRow("trades beyond 32 bits") << QByteArray(R"([[60000,"2","3","1","2","10",119999,"25",5000000000]])") << false << 0;
}

void TstKlineParse::pages()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(int, candles);
    QVector<CandlesSymbol> out;
    QString error;
    // Success and an empty error string go together: error is set exactly when readPage returns
    // false.
    QCOMPARE(KlineParse::readPage(body, &out, &error), ok);
    QCOMPARE(out.size(), candles);
    QCOMPARE(error.isEmpty(), ok);
    if (QByteArray(QTest::currentDataTag()) == "the exchange's row") {
        // The record's order differs from the row's: read by name.
        const CandlesSymbol& c = out.first();
        QCOMPARE(c.openTime, 1499040000000ULL);
        QCOMPARE(c.open, 0.0163479);
        QCOMPARE(c.high, 0.8);
        QCOMPARE(c.low, 0.015758);
        QCOMPARE(c.close, 0.015771);
        QCOMPARE(c.volume, 148976.11427815);
        QCOMPARE(c.closeTime, 1499644799999ULL);
        QCOMPARE(c.quoteVolume, 2434.19055334);
        QCOMPARE(c.trades, 308);
    }
}

void TstKlineParse::events_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("trades");

    QTest::newRow("raw event") << klineEvent(60000) << true << 100;
    // An event wrapped in a combined-stream envelope under "data" reads the same as a raw one.
    QTest::newRow("combined envelope")
        << QByteArray(R"({"stream":"btcusdt@kline_1m","data":)") + klineEvent(60000) + "}" << true << 100;
    // A fractional trade count is accepted and cut to 100, while a negative one (the next rows) is
    // refused.
    QTest::newRow("trade count with a fraction is cut") << klineEvent(60000, "\"2.5\"", "100.7") << true << 100;
    QTest::newRow("no k") << QByteArray(R"({"e":"kline","E":1})") << false << 0;
    QTest::newRow("missing close") << klineEvent(60000).replace(R"("c":"2.5",)", "") << false << 0;
    QTest::newRow("price not a number") << klineEvent(60000, "\"x\"") << false << 0;
    QTest::newRow("negative trades") << klineEvent(60000, "\"2.5\"", "-1") << false << 0;
    QTest::newRow("open time as text") << klineEvent(60000).replace(R"("t":60000)", R"("t":"60000")") << false << 0;
    // A reply to a SUBSCRIBE carries no kline and counts as a bad event.
    QTest::newRow("a reply to SUBSCRIBE") << QByteArray(R"({"result":null,"id":1})") << false << 0;
    QTest::newRow("not JSON") << QByteArray(R"({"e":"kline","E":)") << false << 0;
    QTest::newRow("array") << QByteArray("[1,2]") << false << 0;
}

void TstKlineParse::events()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, ok);
    QFETCH(int, trades);
    CandlesSymbol c;
    QString error;
    QCOMPARE(KlineParse::readEvent(frame, &c, &error), ok);
    QCOMPARE(error.isEmpty(), ok);
    if (ok) {
        // Every good row carries the same candle, so only the trade count needs its own column.
        QCOMPARE(c.openTime, 60000ULL);
        QCOMPARE(c.closeTime, 119999ULL);
        QCOMPARE(c.close, 2.5);
        QCOMPARE(c.high, 3.0);
        QCOMPARE(c.quoteVolume, 25.0);
        QCOMPARE(c.trades, trades);
    }
}

void TstKlineParse::repliesReachTheList_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("candles");

    QTest::newRow("page") << 200 << page({row(60000), row(120000), row(180000)}) << 3;
    QTest::newRow("HTTP error with an array body") << 503 << page({row(60000)}) << 0;
    QTest::newRow("body not an array") << 200 << QByteArray(R"({"code":-1121})") << 0;
    QTest::newRow("malformed row") << 200 << page({row(60000), "[1]"}) << 0;
}

void TstKlineParse::repliesReachTheList()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, candles);
    Data data;
    CandleSpotSocet stream(&data, MarketFeed());
    // The stream is set up as in use, then the reply is handed straight to getJson with no network
    // involved.
    stream.sendQuery("BTCUSDT", "1m");
    RestReply reply;
    reply.httpStatus = status;
    reply.body = body;
    // The 503 row has a valid array body, yet it is expected to add no candles, so the status
    // decides on its own.
    if (status != 200)
        reply.error = QStringLiteral("HTTP status %1").arg(status);
    // The counter starts after setup, so only warnings raised by getJson are counted.
    WarningCounter warnings;
    stream.getJson(reply);
    QCOMPARE(data.candlesSpot.at(stream.storeIndex).candles.size(), candles);
    // A refused reply gives exactly one warning, and a page that loaded gives none.
    QCOMPARE(WarningCounter::count(), candles > 0 ? 0 : 1);
    // Candles added are a change the chart must see; a refused reply is none.
    QCOMPARE(data.candlesSpot.at(stream.storeIndex).updated, candles > 0 ? 1ULL : 0ULL);
}

void TstKlineParse::badEventsAreLoggedOncePerStream()
{
    Data data;
    CandleSpotSocet btc(&data, MarketFeed());
    CandleSpotSocet eth(&data, MarketFeed());
    btc.sendQuery("BTCUSDT", "1m");
    eth.sendQuery("ETHUSDT", "1m");
    WarningCounter warnings;
    // A good event first, so the stream has a candle before the bad ones arrive.
    btc.onTextMessageReceived(QString::fromUtf8(klineEvent(60000)));
    for (int i = 0; i < 5; ++i) {
        btc.onTextMessageReceived(QStringLiteral("{\"e\":\"kline\",\"E\":"));
        // Ten bad frames in all, truncated JSON alternating with a non-numeric close, and together
        // they give a single warning.
        btc.onTextMessageReceived(QString::fromUtf8(klineEvent(120000, "\"x\"")));
    }
    btc.onTextMessageReceived(QString::fromUtf8(klineEvent(120000, "\"4\"")));
    QCOMPARE(WarningCounter::count(), 1);
    // A bad frame on another stream warns again: the once-only rule is kept per stream, not for
    // the process.
    eth.onTextMessageReceived(QStringLiteral("[]"));
    QCOMPARE(WarningCounter::count(), 2);

    // The bad ones changed nothing; the good ones made two candles.
    const DbCandle& list = data.candlesSpot.at(btc.storeIndex);
    QCOMPARE(list.candles.size(), 2);
    // The newest candle sits at the front with the close from the final good event.
    QCOMPARE(list.candles.first().openTime, 120000ULL);
    QCOMPARE(list.candles.first().close, 4.0);
    QVERIFY(list.updated > 0);
    QVERIFY(data.candlesSpot.at(eth.storeIndex).candles.isEmpty());
}

void TstKlineParse::registryShares_data()
{
    // Requests as "S|F:pair:interval"; the streams each market ends with.
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("spotNames");
    QTest::addColumn<QStringList>("futuresNames");

    // Pair names are matched without regard to case and written lowercase in the stream name.
    QTest::newRow("the same pair in another case shares")
        << QStringList{"S:BTCUSDT:5m", "S:btcusdt:5m", "S:BtcUsdt:5m"} << QStringList{"btcusdt@kline_5m"} << QStringList{};
    QTest::newRow("another interval is another stream")
        << QStringList{"S:BTCUSDT:5m", "S:BTCUSDT:1h"} << QStringList{"btcusdt@kline_5m", "btcusdt@kline_1h"}
        << QStringList{};
    // The interval's case is kept, so "1M" and "1m" are two streams.
    QTest::newRow("months and minutes are two streams")
        << QStringList{"S:BTCUSDT:1M", "S:btcusdt:1m"} << QStringList{"btcusdt@kline_1M", "btcusdt@kline_1m"}
        << QStringList{};
    QTest::newRow("markets do not share")
        << QStringList{"S:ETHUSDT:1m", "F:ETHUSDT:1m", "F:ethusdt:1m"} << QStringList{"ethusdt@kline_1m"}
        << QStringList{"ethusdt@kline_1m"};
}

void TstKlineParse::registryShares()
{
    QFETCH(QStringList, requests);
    QFETCH(QStringList, spotNames);
    QFETCH(QStringList, futuresNames);
    Data data;
    CandleLoad load(&data, MarketFeed(), MarketFeed());
    for (const QString& r : requests) {
        const QStringList p = r.split(':');
        // Each request is split on ':' into market, pair and interval; anything other than "S" is
        // taken as futures.
        if (p[0] == "S")
            load.loadSpot(p[1], p[2]);
        else
            load.loadFutures(p[1], p[2]);
    }
    QStringList spot, futures;
    for (auto* s : load.spotStreams)
        spot << s->streamName();
    for (auto* s : load.futuresStreams)
        futures << s->streamName();
    QCOMPARE(spot, spotNames);
    QCOMPARE(futures, futuresNames);
    QCOMPARE(load.sizeSocetSpot(), spotNames.size());
    QCOMPARE(load.sizeSocetFutures(), futuresNames.size());
    // One store list per stream, each its own.
    QCOMPARE(data.candlesSpot.size(), spotNames.size());
    QCOMPARE(data.candlesFutures.size(), futuresNames.size());
    // A spot stream's storeIndex equals its position among the spot streams.
    for (int i = 0; i < load.spotStreams.size(); ++i)
        QCOMPARE(load.spotStreams[i]->storeIndex, i);
}

// A QCoreApplication is created for the streams and loaders to run under.
QTEST_GUILESS_MAIN(TstKlineParse)
#include "tst_klineparse.moc"
