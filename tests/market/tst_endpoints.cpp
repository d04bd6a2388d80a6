/*
 * Checks Endpoints, which turns a JSON file of base URLs into the REST, stream, Telegram and
 * update URLs the program requests. Each role's base comes either from the file or from
 * defaultBase; a rejected value falls back to the default and logs a warning naming the file,
 * while plain http and ws pass only for loopback hosts. URL builders are compared by their encoded
 * text, using local(), where each role has its own loopback port, and a default-constructed
 * Endpoints holding the real hosts. Further tests read Telegram query values back as a server
 * would, refuse update paths that could leave the update server, and reject an unusable CA
 * certificates file.
 */
#include "Endpoints.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

class TestEndpoints : public QObject
{
    Q_OBJECT

private slots:
    void configuration_data();
    void configuration();
    void missingFileMeansDefaults();
    void urls_data();
    void urls();
    void streamPaths_data();
    void streamPaths();
    void basePathPrefixIsKept();
    void telegramValuesArriveAsWritten_data();
    void telegramValuesArriveAsWritten();
    void updateFileOnlyOnOwnServer_data();
    void updateFileOnlyOnOwnServer();
    void caCertificatesFile();
};

using Role = Endpoints::Role;

// Each row: the file's text, the role to check, the expected base, and whether
// a warning must be logged.
void TestEndpoints::configuration_data()
{
    QTest::addColumn<QByteArray>("json");
    // The role is stored as an int and cast back to Role when read, so the column needs no
    // metatype for the enum.
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("warns");

    QTest::newRow("empty object") << QByteArray("{}") << int(Endpoints::SpotRest)
                                  << "https://api.binance.com" << false;
    // Keys are independent: the given futuresRest replaces only its own role, and the next row
    // shows SpotStream still at its default.
    QTest::newRow("partial: given key") << QByteArray(R"({"futuresRest":"https://fapi.example.org"})")
                                        << int(Endpoints::FuturesRest) << "https://fapi.example.org" << false;
    QTest::newRow("partial: other key default") << QByteArray(R"({"futuresRest":"https://fapi.example.org"})")
                                                << int(Endpoints::SpotStream) << "wss://stream.binance.com:9443" << false;
    QTest::newRow("telegram default") << QByteArray("{}") << int(Endpoints::Telegram)
                                      << "https://api.telegram.org" << false;
    // The stored base loses its trailing slash, so builders can append paths without doubling it.
    QTest::newRow("trailing slash dropped") << QByteArray(R"({"telegram":"https://tg.example.org/"})")
                                            << int(Endpoints::Telegram) << "https://tg.example.org" << false;
    // The closing brace is missing, so parsing fails; every role stays at its default and the
    // warning is still expected.
    QTest::newRow("malformed JSON") << QByteArray(R"({"spotRest": "http://127.0.0.1:1")") << int(Endpoints::SpotRest)
                                    << "https://api.binance.com" << true;
    QTest::newRow("array instead of object") << QByteArray(R"(["https://a.example"])") << int(Endpoints::SpotRest)
                                             << "https://api.binance.com" << true;
    QTest::newRow("not a URL") << QByteArray(R"({"spotRest":"not a url at all"})") << int(Endpoints::SpotRest)
                               << "https://api.binance.com" << true;
    QTest::newRow("number value") << QByteArray(R"({"spotRest":8080})") << int(Endpoints::SpotRest)
                                  << "https://api.binance.com" << true;
    // A query or user info in a base is refused outright rather than stripped.
    QTest::newRow("query in base") << QByteArray(R"({"spotRest":"https://a.example?x=1"})") << int(Endpoints::SpotRest)
                                   << "https://api.binance.com" << true;
    QTest::newRow("user info in base") << QByteArray(R"({"spotRest":"https://user@a.example"})")
                                       << int(Endpoints::SpotRest) << "https://api.binance.com" << true;
    // Stream roles accept only stream schemes, so an https base for SpotStream is refused.
    QTest::newRow("stream with https scheme") << QByteArray(R"({"spotStream":"https://stream.example"})")
                                              << int(Endpoints::SpotStream) << "wss://stream.binance.com:9443" << true;
    QTest::newRow("http on 127.0.0.1") << QByteArray(R"({"spotRest":"http://127.0.0.1:18080"})")
                                       << int(Endpoints::SpotRest) << "http://127.0.0.1:18080" << false;
    QTest::newRow("http on 127.1.2.3") << QByteArray(R"({"update":"http://127.1.2.3:9"})")
                                       << int(Endpoints::UpdateServer) << "http://127.1.2.3:9" << false;
    QTest::newRow("ws on localhost") << QByteArray(R"({"futuresStream":"ws://localhost:18081"})")
                                     << int(Endpoints::FuturesStream) << "ws://localhost:18081" << false;
    QTest::newRow("ws on ::1") << QByteArray(R"({"spotStream":"ws://[::1]:18081"})")
                               << int(Endpoints::SpotStream) << "ws://[::1]:18081" << false;
    // Plain schemes on a public host, on a private but non-loopback address, or on a host that
    // only starts with "localhost" fall back with a warning.
    QTest::newRow("http on a public host refused") << QByteArray(R"({"spotRest":"http://api.binance.com"})")
                                                   << int(Endpoints::SpotRest) << "https://api.binance.com" << true;
    QTest::newRow("ws on a private address refused") << QByteArray(R"({"futuresStream":"ws://192.168.1.5:80"})")
                                                     << int(Endpoints::FuturesStream) << "wss://fstream.binance.com" << true;
    QTest::newRow("localhost lookalike refused") << QByteArray(R"({"telegram":"http://localhost.evil.example"})")
                                                 << int(Endpoints::Telegram) << "https://api.telegram.org" << true;
}

void TestEndpoints::configuration()
{
    QFETCH(QByteArray, json);
    QFETCH(int, role);
    QFETCH(QString, expected);
    QFETCH(bool, warns);

    // A capture-less lambda is needed to convert to QtMessageHandler, so the log lives in a static
    // list, cleared for each row.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        logged << m;
    });
    const Endpoints e = Endpoints::fromJson(json, QStringLiteral("test.json"));
    // The previous handler is restored before any QCOMPARE, because a failing compare returns and
    // would leave this handler installed for later tests.
    qInstallMessageHandler(previous);
    QCOMPARE(e.base(Role(role)).toString(), expected);
    if (warns) {
        // Even a file with several problems must produce exactly one warning line, which starts
        // with the file name passed to fromJson.
        QCOMPARE(logged.size(), 1); // one line, naming the file
        QVERIFY2(logged.first().startsWith("endpoints: test.json"), qPrintable(logged.first()));
    } else {
        QVERIFY2(logged.isEmpty(), qPrintable(logged.join('\n')));
    }
}

void TestEndpoints::missingFileMeansDefaults()
{
    QTemporaryDir dir;
    // A path in a fresh temporary folder surely does not exist; every role must equal its default
    // and no extra certificates are loaded.
    const Endpoints e = Endpoints::fromFile(dir.filePath(QStringLiteral("absent.json")));
    for (int r = 0; r < Endpoints::RoleCount; ++r)
        QCOMPARE(e.base(Role(r)), Endpoints::defaultBase(Role(r)));
    QVERIFY(e.extraCaCertificates().isEmpty());
}

static Endpoints local()
{
    return Endpoints::fromJson(R"({
        "spotRest": "http://127.0.0.1:8001", "futuresRest": "http://127.0.0.1:8002",
        "spotStream": "ws://127.0.0.1:8003", "futuresStream": "ws://127.0.0.1:8004",
        "telegram": "http://127.0.0.1:8005", "update": "http://127.0.0.1:8006"})");
}

void TestEndpoints::urls_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("expected");
    const Endpoints e = local();
    // A default-constructed Endpoints holds the real hosts, such as the spot stream with port
    // 9443.
    const Endpoints real;

    QTest::newRow("spot exchangeInfo") << e.exchangeInfo(Market::Spot) << "http://127.0.0.1:8001/api/v3/exchangeInfo";
    QTest::newRow("futures exchangeInfo") << e.exchangeInfo(Market::Futures) << "http://127.0.0.1:8002/fapi/v1/exchangeInfo";
    // REST queries upper-case the pair ("btcusdt" becomes BTCUSDT) and always ask for limit=1000.
    QTest::newRow("spot depth, lower-case pair") << e.depth(Market::Spot, "btcusdt")
                                                 << "http://127.0.0.1:8001/api/v3/depth?symbol=BTCUSDT&limit=1000";
    QTest::newRow("futures depth") << e.depth(Market::Futures, "EthUsdt")
                                   << "http://127.0.0.1:8002/fapi/v1/depth?symbol=ETHUSDT&limit=1000";
    QTest::newRow("spot klines") << e.klines(Market::Spot, "bnbbtc", "5m")
                                 << "http://127.0.0.1:8001/api/v3/klines?symbol=BNBBTC&interval=5m";
    QTest::newRow("futures klines with endTime") << e.klines(Market::Futures, "BTCUSDT", "1h", 1672515782136ULL)
                                                 << "http://127.0.0.1:8002/fapi/v1/klines?symbol=BTCUSDT&interval=1h&endTime=1672515782136";
    // Stream names go the other way: the pair is lower-cased into the path.
    QTest::newRow("spot depth stream, upper-case pair") << e.depthStream(Market::Spot, "BTCUSDT")
                                                        << "ws://127.0.0.1:8003/ws/btcusdt@depth";
    // A single futures depth stream still uses the combined form, under /public.
    QTest::newRow("futures depth stream is combined, under /public") << e.depthStream(Market::Futures, "BTCUSDT")
                                                                     << "ws://127.0.0.1:8004/public/stream?streams=btcusdt@depth";
    QTest::newRow("spot kline stream") << e.klineStream(Market::Spot, "ETHBTC", "1m")
                                       << "ws://127.0.0.1:8003/ws/ethbtc@kline_1m";
    // The interval keeps its case, because 1M and 1m are different intervals.
    QTest::newRow("futures kline stream, under /market") << e.klineStream(Market::Futures, "ETHUSDT", "1M")
                                                         << "ws://127.0.0.1:8004/market/ws/ethusdt@kline_1M";
    // Names are taken as given and joined with a literal "/", and "@" is not escaped.
    QTest::newRow("combined streams: names as written, joined by a plain slash")
        << e.combinedStream(Endpoints::StreamPath::Spot, {"btcusdt@depth", "btcusdt@kline_1M", "ethusdt@kline_1m"})
        << "ws://127.0.0.1:8003/stream?streams=btcusdt@depth/btcusdt@kline_1M/ethusdt@kline_1m";
    QTest::newRow("update manifest") << e.updateManifest() << "http://127.0.0.1:8006/update.json";
    QTest::newRow("update file") << e.updateFile("/files/Tidemarker.exe") << "http://127.0.0.1:8006/files/Tidemarker.exe";
    QTest::newRow("real spot stream keeps port 9443") << real.depthStream(Market::Spot, "BTCUSDT")
                                                      << "wss://stream.binance.com:9443/ws/btcusdt@depth";
    QTest::newRow("real futures depth") << real.depth(Market::Futures, "BTCUSDT")
                                        << "https://fapi.binance.com/fapi/v1/depth?symbol=BTCUSDT&limit=1000";
    QTest::newRow("real futures depth stream") << real.depthStream(Market::Futures, "btcusdt")
                                               << "wss://fstream.binance.com/public/stream?streams=btcusdt@depth";
    QTest::newRow("real futures kline stream") << real.klineStream(Market::Futures, "BTCUSDT", "5m")
                                               << "wss://fstream.binance.com/market/ws/btcusdt@kline_5m";
    // Combined streams as the exchange documents them: "@" and "/" literal.
    QTest::newRow("spot combined streams") << e.combinedStream(Endpoints::StreamPath::Spot, {"btcusdt@depth", "ethusdt@depth"})
                                           << "ws://127.0.0.1:8003/stream?streams=btcusdt@depth/ethusdt@depth";
    QTest::newRow("real futures combined depth streams")
        << real.combinedStream(Endpoints::StreamPath::FuturesPublic, {"btcusdt@depth", "ethusdt@depth"})
        << "wss://fstream.binance.com/public/stream?streams=btcusdt@depth/ethusdt@depth";
    QTest::newRow("real futures combined kline streams")
        << real.combinedStream(Endpoints::StreamPath::FuturesMarket, {"bnbusdt@kline_1m", "btcusdt@kline_1M"})
        << "wss://fstream.binance.com/market/stream?streams=bnbusdt@kline_1m/btcusdt@kline_1M";
    // A base with its own path keeps it; the stored trailing slash does not double before
    // "public".
    QTest::newRow("futures base with a path of its own keeps it")
        << Endpoints::fromJson(R"({"futuresStream":"wss://proxy.example/fapi/"})")
               .combinedStream(Endpoints::StreamPath::FuturesPublic, {"btcusdt@depth"})
        << "wss://proxy.example/fapi/public/stream?streams=btcusdt@depth";
    QTest::newRow("real spot combined stream") << real.combinedStream(Endpoints::StreamPath::Spot, {"btcusdt@depth"})
                                               << "wss://stream.binance.com:9443/stream?streams=btcusdt@depth";
    // Characters no stream name contains are escaped: the space becomes %20 and "&" becomes %26,
    // so they cannot split the query, while "@" and the "/" separator stay literal.
    QTest::newRow("a name with what no stream name holds is escaped")
        << e.combinedStream(Endpoints::StreamPath::Spot, {"a b&c@depth", "ethusdt@depth"})
        << "ws://127.0.0.1:8003/stream?streams=a%20b%26c@depth/ethusdt@depth";
    // The token sits in the path after "bot", and the fixed parse_mode=markdown comes last.
    QTest::newRow("real telegram") << real.telegramSendMessage("12:AB", "77", "hi")
                                   << "https://api.telegram.org/bot12:AB/sendMessage?chat_id=77&text=hi&parse_mode=markdown";
}

void TestEndpoints::urls()
{
    QFETCH(QUrl, url);
    QFETCH(QString, expected);
    // Comparing encoded text checks the escaping itself, which comparing two QUrl objects could
    // let through.
    QCOMPARE(QString::fromUtf8(url.toEncoded()), expected);
}

// Spot streams always take the Spot path; futures depth and book tickers take /public, and klines,
// trades, mark price and tickers take /market.
void TestEndpoints::streamPaths_data()
{
    QTest::addColumn<int>("market");
    QTest::addColumn<QString>("stream");
    QTest::addColumn<int>("path");
    using P = Endpoints::StreamPath;
    const int spot = int(Market::Spot), futures = int(Market::Futures);
    QTest::newRow("spot depth") << spot << "btcusdt@depth" << int(P::Spot);
    QTest::newRow("spot kline") << spot << "btcusdt@kline_1m" << int(P::Spot);
    QTest::newRow("futures depth") << futures << "btcusdt@depth" << int(P::FuturesPublic);
    QTest::newRow("futures fast depth") << futures << "btcusdt@depth@100ms" << int(P::FuturesPublic);
    QTest::newRow("futures partial depth") << futures << "btcusdt@depth20@500ms" << int(P::FuturesPublic);
    QTest::newRow("futures book ticker") << futures << "btcusdt@bookTicker" << int(P::FuturesPublic);
    QTest::newRow("futures all book tickers") << futures << "!bookTicker" << int(P::FuturesPublic);
    QTest::newRow("futures kline") << futures << "btcusdt@kline_1M" << int(P::FuturesMarket);
    QTest::newRow("futures trades") << futures << "btcusdt@aggTrade" << int(P::FuturesMarket);
    QTest::newRow("futures mark price") << futures << "btcusdt@markPrice" << int(P::FuturesMarket);
    QTest::newRow("futures tickers") << futures << "!miniTicker@arr" << int(P::FuturesMarket);
    // A pair named like a kind of stream is still read by what follows "@".
    QTest::newRow("futures kline of a pair named depth") << futures << "depthusdt@kline_1m" << int(P::FuturesMarket);
}

void TestEndpoints::streamPaths()
{
    QFETCH(int, market);
    QFETCH(QString, stream);
    QFETCH(int, path);
    QCOMPARE(int(Endpoints::streamPath(Market(market), stream)), path);
}

void TestEndpoints::basePathPrefixIsKept()
{
    const Endpoints e = Endpoints::fromJson(R"({"spotRest":"https://proxy.example/binance/"})");
    // The base's "/binance/" prefix stays in front of the REST path.
    QCOMPARE(QString::fromUtf8(e.exchangeInfo(Market::Spot).toEncoded()),
             QStringLiteral("https://proxy.example/binance/api/v3/exchangeInfo"));
}

void TestEndpoints::telegramValuesArriveAsWritten_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << "123:ABC" << "-1001" << "hello";
    // Reserved characters, Markdown, line breaks, Cyrillic and text that already looks
    // percent-encoded must all arrive unchanged.
    QTest::newRow("reserved characters") << "123:ABC" << "@chan" << "a&b=c #tag +1 100% ?x/y";
    QTest::newRow("markdown and lines") << "123:ABC" << "42" << "*BTC_USDT* `x` [y]\nsecond line";
    QTest::newRow("cyrillic") << "123:ABC" << "42" << "Плотность: Цена 0.1234 Объём $";
    QTest::newRow("encoded-looking text") << "123:ABC" << "42" << "%26 %2B %zz";
    // A "/" in the token must not add a path segment, which the path checks below confirm.
    QTest::newRow("token with a slash") << "12/34:AB" << "42" << "x";
}

void TestEndpoints::telegramValuesArriveAsWritten()
{
    QFETCH(QString, token);
    QFETCH(QString, chat);
    QFETCH(QString, text);

    const QUrl url = local().telegramSendMessage(token, chat, text);
    // Read back as a server would: split the encoded query on '&' and '=',
    // then percent-decode, treating '+' as a space (form decoding).
    const QByteArray encoded = url.toEncoded();
    // Everything after the first "?" is the query.
    const QByteArray query = encoded.mid(encoded.indexOf('?') + 1);
    QMap<QString, QString> values;
    for (const QByteArray& pair : query.split('&')) {
        const int eq = pair.indexOf('=');
        // Only the first "=" splits, so a value may hold an escaped "=" and still read back whole.
        QByteArray v = pair.mid(eq + 1);
        // "+" turns into a space before percent-decoding, as form decoding does, so a literal plus
        // such as in "+1" must have been sent as %2B.
        v.replace('+', ' ');
        values.insert(QString::fromUtf8(pair.left(eq)), QString::fromUtf8(QByteArray::fromPercentEncoding(v)));
    }
    // Exactly three keys: an unescaped "&" in the text would have added a fourth or cut the text
    // short.
    QCOMPARE(values.size(), 3);
    QCOMPARE(values.value("chat_id"), chat);
    QCOMPARE(values.value("text"), text);
    QCOMPARE(values.value("parse_mode"), QStringLiteral("markdown"));
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    QCOMPARE(path.count('/'), 2); // "/bot<token>/sendMessage": the token cannot add segments
    // Decoding the path must give the token back intact, so "12/34:AB" must have been sent with
    // its slash encoded.
    QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(path)),
             QStringLiteral("/bot") + token + QStringLiteral("/sendMessage"));
}

void TestEndpoints::updateFileOnlyOnOwnServer_data()
{
    QTest::addColumn<QString>("patch");
    QTest::addColumn<QString>("expected"); // empty: refused

    // An absolute path on the update server is accepted and encoded, so "a b.dll" becomes
    // a%20b.dll.
    QTest::newRow("plain path") << "/v1/Tidemarker.exe" << "http://127.0.0.1:8006/v1/Tidemarker.exe";
    QTest::newRow("space in name") << "/v1/a b.dll" << "http://127.0.0.1:8006/v1/a%20b.dll";
    // Relative paths, user-info and scheme-relative forms, full URLs and ".." segments that climb
    // above the root are all refused with an empty QUrl.
    QTest::newRow("relative") << "v1/x" << "";
    QTest::newRow("user-info trick") << "@evil.example/x" << "";
    QTest::newRow("scheme-relative") << "//evil.example/x" << "";
    QTest::newRow("absolute URL") << "http://evil.example/x" << "";
    QTest::newRow("climbs out") << "/v1/../../etc/passwd" << "";
}

void TestEndpoints::updateFileOnlyOnOwnServer()
{
    QFETCH(QString, patch);
    QFETCH(QString, expected);
    const QUrl url = local().updateFile(patch);
    if (expected.isEmpty()) {
        QVERIFY(url.isEmpty());
    } else {
        QCOMPARE(QString::fromUtf8(url.toEncoded()), expected);
        // An accepted URL must still point at the configured host, not one smuggled in through the
        // path.
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
    }
}

void TestEndpoints::caCertificatesFile()
{
    QTemporaryDir dir;
    const QString bogus = dir.filePath("bogus.pem");
    QFile f(bogus);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a certificate");
    f.close();
    const QByteArray json = "{\"caCertificates\":\"" + bogus.toUtf8() + "\"}";
    // ignoreMessage both hides the expected warning and fails the test if no warning matching
    // caCertificates and "no readable PEM" arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("caCertificates.*no readable PEM"));
    const Endpoints e = Endpoints::fromJson(json);
    QVERIFY(e.extraCaCertificates().isEmpty());
    // A bad certificate file leaves the base URLs untouched; only the extra certificates are
    // empty.
    QCOMPARE(e.base(Endpoints::SpotRest), Endpoints::defaultBase(Endpoints::SpotRest));
}

QTEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"
