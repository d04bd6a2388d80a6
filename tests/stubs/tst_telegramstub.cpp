// The Telegram stand-in must answer as the Bot API does, or the program's
// notification tests would pass against a friendlier service than the real one.
#include "Endpoints.h"
#include "TelegramStub.h"
#include "TestCert.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrlQuery>
#include <QtTest>

namespace {

// What one request yielded, gathered so tests can compare it after the reply object has been
// scheduled for deletion.
struct Answer
{
    // HTTP status from the reply attribute; 0 when no HTTP answer arrived, as with a cut
    // connection or a failed TLS handshake.
    int status = 0;
    QJsonObject json;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Raw Retry-After header, empty when absent; floodLimit checks it against the retry_after
    // number in the JSON body.
    QByteArray retryAfter;
    // False when the ten-second wait ran out; the other fields are then read from an unfinished
    // reply.
    bool finished = false;
};

// Spins the event loop with QTest::qWaitFor until the reply finishes or 10000 ms pass, then copies
// out status, error, the Retry-After header and the body as a JSON object. The body is read only
// while the reply is still open. A body that is not a JSON object gives an empty QJsonObject, so
// later lookups return undefined and toBool() gives false. The reply is released with deleteLater,
// so callers must not keep the pointer.
Answer wait(QNetworkReply* reply)
{
    Answer a;
    a.finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.error = reply->error();
    a.retryAfter = reply->rawHeader("Retry-After");
    if (reply->isOpen())
        a.json = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return a;
}

// The token the stub accepts, so every well-formed request below is authorised unless a row builds
// its own path.
QString token()
{
    return TelegramStub::validToken();
}

// JSON body with chat_id 1 as a number; refusals posts long texts this way because GET URLs of
// that size are refused before the stub sees them.
QByteArray jsonText(const QString& text)
{
    QJsonObject o;
    o.insert(QStringLiteral("chat_id"), 1);
    o.insert(QStringLiteral("text"), text);
    return QJsonDocument(o).toJson();
}

// Percent-encodes every byte outside the unreserved set, so '+', '&', '#' and '%' reach the stub
// as data rather than as query syntax; "1+1" goes out as "1%2B1".
QString enc(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The stub builds the method URL from token, method name and an already encoded query, so no test
// spells the base address itself.
QUrl sendMessageUrl(const TelegramStub& stub, const QString& query, const QString& tok = token())
{
    return stub.methodUrl(tok, QStringLiteral("sendMessage"), query);
}

Answer getQuery(QNetworkAccessManager& nam, const QUrl& url)
{
    return wait(nam.get(QNetworkRequest(url)));
}

// GET with chat and text in the query. An empty parseMode leaves parse_mode out entirely, which is
// how the markdown row "no mode, markers are text" is sent.
Answer sendText(QNetworkAccessManager& nam, const TelegramStub& stub, const QString& chat, const QString& text,
                const QString& parseMode = QString())
{
    QString query = QStringLiteral("chat_id=") + enc(chat) + QStringLiteral("&text=") + enc(text);
    if (!parseMode.isEmpty())
        query += QStringLiteral("&parse_mode=") + enc(parseMode);
    return getQuery(nam, sendMessageUrl(stub, query));
}

// The way a message travels: the four ways the Bot API accepts, and the URL
// the program itself builds.
enum class Way { Query, Form, Json, Multipart, ProgramUrl };

// Sends one chat and text by the chosen way, each branch encoding them in its own format, so
// decoding can check that the stub reads every format back to the same text. Form, JSON and
// multipart all post to the bare method URL, with nothing in its query.
Answer send(QNetworkAccessManager& nam, const TelegramStub& stub, Way way, const QString& chat, const QString& text,
            const QString& parseMode)
{
    const QUrl bare = sendMessageUrl(stub, QString());
    switch (way) {
    case Way::Query:
        return sendText(nam, stub, chat, text, parseMode);
    case Way::Form: {
        QNetworkRequest request(bare);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        // Keys and values are encoded as in the query branch, so a '+' in the text travels as %2B
        // and cannot be read as a space.
        QByteArray body = "chat_id=" + QUrl::toPercentEncoding(chat) + "&text=" + QUrl::toPercentEncoding(text);
        if (!parseMode.isEmpty())
            body += "&parse_mode=" + QUrl::toPercentEncoding(parseMode);
        return wait(nam.post(request, body));
    }
    case Way::Json: {
        QNetworkRequest request(bare);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QJsonObject o;
        // A numeric chat id travels as a JSON number, as bots usually send it.
        bool numeric = false;
        // "-1001234567890" parses, so the JSON branch sends a number; decoding still expects the
        // stub's record to hold the chat id as that same string.
        const qint64 id = chat.toLongLong(&numeric);
        o.insert(QStringLiteral("chat_id"), numeric ? QJsonValue(id) : QJsonValue(chat));
        o.insert(QStringLiteral("text"), text);
        if (!parseMode.isEmpty())
            o.insert(QStringLiteral("parse_mode"), parseMode);
        return wait(nam.post(request, QJsonDocument(o).toJson()));
    }
    case Way::Multipart: {
        // Allocated on the heap because the network manager reads it while the request runs;
        // parenting it to the reply further down ties its lifetime to the reply, which wait()
        // deletes later.
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        // Each field becomes its own form-data part, named in its Content-Disposition header, with
        // the value as UTF-8.
        auto addField = [multi](const char* name, const QString& value) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QByteArray("form-data; name=\"") + name + '"');
            part.setBody(value.toUtf8());
            multi->append(part);
        };
        addField("chat_id", chat);
        addField("text", text);
        if (!parseMode.isEmpty())
            addField("parse_mode", parseMode);
        QNetworkReply* reply = nam.post(QNetworkRequest(bare), multi);
        multi->setParent(reply);
        return wait(reply);
    }
    case Way::ProgramUrl: {
        // Endpoints is configured with only the stub's base URL under "telegram", so the URL comes
        // from the program's own telegramSendMessage builder and decoding checks that its encoding
        // survives the same texts.
        const Endpoints endpoints = Endpoints::fromJson(
            QByteArray("{\"telegram\":\"") + stub.baseUrl().toString().toUtf8() + "\"}");
        return getQuery(nam, endpoints.telegramSendMessage(token(), chat, text, parseMode));
    }
    }
    // Reached only for a Way value that no case handles; the Answer then has status 0 and finished
    // false.
    return Answer();
}

// "bold:0:4", "text_link:0:4:http://x", "pre:0:3:python"
QStringList entityList(const QJsonObject& result)
{
    QStringList out;
    // Flattens each entity to type:offset:length, adding url or language when present, so a whole
    // list compares in one QCOMPARE; an absent "entities" array gives an empty list.
    for (const QJsonValue& v : result.value(QStringLiteral("entities")).toArray()) {
        const QJsonObject e = v.toObject();
        QString s = QStringLiteral("%1:%2:%3")
                        .arg(e.value(QStringLiteral("type")).toString())
                        .arg(e.value(QStringLiteral("offset")).toInt())
                        .arg(e.value(QStringLiteral("length")).toInt());
        if (e.contains(QStringLiteral("url")))
            s += QLatin1Char(':') + e.value(QStringLiteral("url")).toString();
        if (e.contains(QStringLiteral("language")))
            s += QLatin1Char(':') + e.value(QStringLiteral("language")).toString();
        out << s;
    }
    return out;
}

} // namespace

// Lets Way be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Way)

class TestTelegramStub : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data();
    void decoding();
    void plusAndPercentInQuery_data();
    void plusAndPercentInQuery();
    void markdown_data();
    void markdown();
    void refusals_data();
    void refusals();
    void floodLimit_data();
    void floodLimit();
    void floodRecoversAndOnlyDeliveredArePrinted();
    void injectedFailures_data();
    void injectedFailures();
    void delayKnob();
    void tls();
};

void TestTelegramStub::decoding_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("text");

    // Each text holds something one of the encodings could mangle: query syntax ('&', '#', '+',
    // '%'), non-Latin letters or line breaks.
    const QList<QPair<const char*, QString>> texts = {
        {"ampersand", QStringLiteral("BTC & ETH &text=forged")},
        {"number sign", QStringLiteral("#1 wall #fragment")},
        {"plus", QStringLiteral("1+1 = 2 +5%")},
        {"percent", QStringLiteral("100% sure, %41 is not A, %%")},
        {"cyrillic", QStringLiteral("Плотность на BTCUSDT: 1,2 млн $")},
        {"line breaks", QStringLiteral("first line\nsecond line\r\nthird")},
        {"everything", QStringLiteral("*ETH* & #2 + 5% → Ж\n_ok_")},
    };
    const QList<QPair<const char*, Way>> ways = {
        {"GET query", Way::Query},       {"POST form", Way::Form},
        {"POST JSON", Way::Json},        {"POST multipart", Way::Multipart},
        {"program URL", Way::ProgramUrl},
    };
    // Every way is crossed with every text: five ways by seven texts gives 35 rows, each named
    // "way, text".
    for (const auto& w : ways)
        for (const auto& t : texts)
            QTest::addRow("%s, %s", w.first, t.first) << w.second << t.second;
}

void TestTelegramStub::decoding()
{
    QFETCH(Way, way);
    QFETCH(QString, text);

    // --rate 0 turns the flood limit off (floodLimit's "no limit" row gets five messages through
    // at once), so no row is refused for speed.
    TelegramStub stub({QStringLiteral("--rate"), QStringLiteral("0")});
    QVERIFY2(stub.isReady(), qPrintable(stub.error()));
    QNetworkAccessManager nam;

    const Answer a = send(nam, stub, way, QStringLiteral("-1001234567890"), text, QString());
    QCOMPARE(a.status, 200);
    QCOMPARE(a.json.value(QStringLiteral("ok")).toBool(), true);
    const QJsonObject result = a.json.value(QStringLiteral("result")).toObject();
    QCOMPARE(result.value(QStringLiteral("text")).toString(), text);
    // A new stub per row, so the first delivered message is numbered 1.
    QCOMPARE(result.value(QStringLiteral("message_id")).toInt(), 1);
    QCOMPARE(result.value(QStringLiteral("chat")).toObject().value(QStringLiteral("id")).toVariant().toLongLong(),
             -1001234567890LL);
    // Seconds since the epoch; the lower bound rules out a zero or missing date.
    QVERIFY(result.value(QStringLiteral("date")).toDouble() > 1.6e9);

    // Waits until the stub has logged at least one record before reading it.
    QVERIFY(stub.waitForRecords(1));
    const QJsonObject record = stub.records().constFirst();
    QCOMPARE(record.value(QStringLiteral("text")).toString(), text);
    QCOMPARE(record.value(QStringLiteral("chat_id")).toString(), QStringLiteral("-1001234567890"));
    QCOMPARE(record.value(QStringLiteral("token")).toString(), token());
    QCOMPARE(record.value(QStringLiteral("status")).toInt(), 200);
    QCOMPARE(record.value(QStringLiteral("ok")).toBool(), true);
    // Only the query and program-URL branches use GET; form, JSON and multipart post.
    QCOMPARE(record.value(QStringLiteral("http_method")).toString(),
             way == Way::Query || way == Way::ProgramUrl ? QStringLiteral("GET") : QStringLiteral("POST"));
    // The record's time is ISO text with milliseconds.
    QVERIFY(QDateTime::fromString(record.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs).isValid());
}

void TestTelegramStub::plusAndPercentInQuery_data()
{
    QTest::addColumn<QString>("encodedText");
    QTest::addColumn<QString>("expected");

    // The text is appended raw, without enc, so each encoding reaches the stub exactly as written:
    // a bare '+' must decode to a space and "%2B" to '+'.
    QTest::newRow("plus is a space") << "a+b" << "a b";
    QTest::newRow("encoded plus") << "a%2Bb" << "a+b";
    // The escapes are UTF-8: two bytes for Ж, one for the line feed, three for the arrow.
    QTest::newRow("utf-8 escapes") << "%D0%96%0A%E2%86%92" << QStringLiteral("Ж\n→");
    QTest::newRow("encoded ampersand and hash") << "a%26b%23c" << "a&b#c";
}

void TestTelegramStub::plusAndPercentInQuery()
{
    QFETCH(QString, encodedText);
    QFETCH(QString, expected);

    TelegramStub stub({QStringLiteral("--rate"), QStringLiteral("0")});
    QVERIFY2(stub.isReady(), qPrintable(stub.error()));
    QNetworkAccessManager nam;
    const Answer a = getQuery(nam, sendMessageUrl(stub, QStringLiteral("chat_id=42&text=") + encodedText));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.json.value(QStringLiteral("result")).toObject().value(QStringLiteral("text")).toString(), expected);
}

void TestTelegramStub::markdown_data()
{
    QTest::addColumn<QString>("parseMode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");        // the text as delivered; empty for a refusal
    QTest::addColumn<QStringList>("entities");
    QTest::addColumn<int>("errorOffset");      // byte offset named in the refusal, -1 if delivered

    const QString md = QStringLiteral("Markdown");
    // Balanced entities.
    QTest::newRow("plain") << md << "no markers here" << "no markers here" << QStringList() << -1;
    // Both stars go, so bold starts at 0 and covers the seven letters of BTCUSDT.
    QTest::newRow("bold") << md << "*BTCUSDT* bid" << "BTCUSDT bid" << QStringList{"bold:0:7"} << -1;
    QTest::newRow("italic") << md << "an _italic_ word" << "an italic word" << QStringList{"italic:3:6"} << -1;
    QTest::newRow("code") << md << "`x = 1`" << "x = 1" << QStringList{"code:0:5"} << -1;
    QTest::newRow("pre") << md << "```block```" << "block" << QStringList{"pre:0:5"} << -1;
    QTest::newRow("pre with language") << md << "```python\nprint(1)```" << "print(1)"
                                       << QStringList{"pre:0:8:python"} << -1;
    // Inside the address, '_' and '*' are address characters, not markers.
    QTest::newRow("link") << md << "see [the site](https://example.org/a_b*c)" << "see the site"
                          << QStringList{"text_link:4:8:https://example.org/a_b*c"} << -1;
    // Brackets with no address after them are dropped and make no entity.
    QTest::newRow("brackets without address") << md << "[just text]" << "just text" << QStringList() << -1;
    QTest::newRow("several") << md << "*a* _b_ `c`" << "a b c"
                             << QStringList{"bold:0:1", "italic:2:1", "code:4:1"} << -1;
    // Offsets count UTF-16 units: "Ж " is 2, the emoji is a surrogate pair of 2 and then a space,
    // so bold starts at 5.
    QTest::newRow("offsets count UTF-16") << md << QStringLiteral("Ж 😀 *b*") << QStringLiteral("Ж 😀 b")
                                          << QStringList{"bold:5:1"} << -1;
    // "**" encloses nothing: it is removed, makes no entity and leaves the two spaces around it.
    QTest::newRow("empty entity is plain") << md << "a ** b" << "a  b" << QStringList() << -1;
    // The mode name is matched in any case, as the upper-case row shows too.
    QTest::newRow("lower-case mode") << "markdown" << "*x*" << "x" << QStringList{"bold:0:1"} << -1;
    QTest::newRow("upper-case mode") << "MARKDOWN" << "_x_" << "x" << QStringList{"italic:0:1"} << -1;
    QTest::newRow("no mode, markers are text") << "" << "a_b *c" << "a_b *c" << QStringList() << -1;
    // No nesting: inside an entity other markers are plain.
    QTest::newRow("underscore inside bold") << md << "*a_b*" << "a_b" << QStringList{"bold:0:3"} << -1;
    QTest::newRow("italic inside bold stays text") << md << "*bold _it_*" << "bold _it_"
                                                   << QStringList{"bold:0:9"} << -1;
    QTest::newRow("markers inside code") << md << "`*_[`" << "*_[" << QStringList{"code:0:3"} << -1;
    QTest::newRow("markers inside pre") << md << "```\n*x* _y_```" << "*x* _y_" << QStringList{"pre:0:7"} << -1;
    // Everything after the opening fence up to the first space or line break is the language, so
    // "*x*" becomes the language and " _y_" the content, four units long.
    QTest::newRow("first word after the fence is the language") << md << "```*x* _y_```" << " _y_"
                                                                << QStringList{"pre:0:4:*x*"} << -1;
    // In "*a _b* c_" bold closes at the star at byte 5 with "_b" inside as plain text, which
    // leaves the '_' at byte 8 with no end.
    QTest::newRow("crossed entities") << md << "*a _b* c_" << "" << QStringList() << 8;
    // Escapes outside entities.
    QTest::newRow("escaped star") << md << "\\*not bold\\*" << "*not bold*" << QStringList() << -1;
    QTest::newRow("escaped underscore") << md << "BTCUSDT\\_251226" << "BTCUSDT_251226" << QStringList() << -1;
    QTest::newRow("escaped backtick and bracket") << md << "\\` \\[x" << "` [x" << QStringList() << -1;
    // Before any other character the backslash stays, along with that character.
    QTest::newRow("backslash before a letter stays") << md << "a\\b" << "a\\b" << QStringList() << -1;
    // The text is "*a\*b*": inside bold the backslash is plain text, so bold closes at the star at
    // byte 3 and the star at byte 5 opens an entity with no end.
    QTest::newRow("backslash inside an entity is text") << md << "*a\\*b*" << "" << QStringList() << 5;
    // Unbalanced.
    QTest::newRow("lone star") << md << "*bold" << "" << QStringList() << 0;
    // The underscore at byte 7 of a dated pair name opens italic that never closes, so such a text
    // is refused under Markdown unless it is escaped, as the "escaped underscore" row does.
    QTest::newRow("dated future pair") << md << "BTCUSDT_251226 wall" << "" << QStringList() << 7;
    QTest::newRow("lone backtick") << md << "a `b" << "" << QStringList() << 2;
    QTest::newRow("lone bracket") << md << "[link" << "" << QStringList() << 0;
    QTest::newRow("open address") << md << "[a](http://x" << "" << QStringList() << 0;
    // Two backticks do not close a triple fence, so the pre opened at byte 0 has no end.
    QTest::newRow("pre closed by two") << md << "```x``" << "" << QStringList() << 0;
    // The offset counts UTF-8 bytes: four Cyrillic letters of two bytes each and a space put the
    // star at 9.
    QTest::newRow("offset in bytes") << md << QStringLiteral("Цена *BTC") << "" << QStringList() << 9;
}

void TestTelegramStub::markdown()
{
    QFETCH(QString, parseMode);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QStringList, entities);
    QFETCH(int, errorOffset);

    TelegramStub stub({QStringLiteral("--rate"), QStringLiteral("0")});
    QVERIFY2(stub.isReady(), qPrintable(stub.error()));
    QNetworkAccessManager nam;
    // All markdown rows go by GET query to chat 77; an empty parseMode adds no parse_mode at all.
    const Answer a = sendText(nam, stub, QStringLiteral("77"), text, parseMode);

    if (errorOffset < 0) {
        QCOMPARE(a.status, 200);
        const QJsonObject result = a.json.value(QStringLiteral("result")).toObject();
        QCOMPARE(result.value(QStringLiteral("text")).toString(), shown);
        QCOMPARE(entityList(result), entities);
    } else {
        // The refusal names the byte offset where the unclosed entity starts, in the wording these
        // rows check.
        const QString expected =
            QStringLiteral("Bad Request: can't parse entities: Can't find end of the entity starting at byte offset %1")
                .arg(errorOffset);
        QCOMPARE(a.status, 400);
        QCOMPARE(a.json.value(QStringLiteral("ok")).toBool(), false);
        QCOMPARE(a.json.value(QStringLiteral("error_code")).toInt(), 400);
        QCOMPARE(a.json.value(QStringLiteral("description")).toString(), expected);
        // The record of a refusal carries the same description as the answer.
        QVERIFY(stub.waitForRecords(1));
        QCOMPARE(stub.records().constFirst().value(QStringLiteral("description")).toString(), expected);
    }
}

void TestTelegramStub::refusals_data()
{
    QTest::addColumn<QString>("pathAndQuery");  // after the base URL
    QTest::addColumn<QByteArray>("jsonBody");   // POSTed as JSON when set
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("description");

    // Rows that need a valid request append their query to this path, built from the accepted
    // token.
    const QString send = QStringLiteral("/bot") + token() + QStringLiteral("/sendMessage");
    const QString long4096 = QString(4096, QLatin1Char('x'));
    // 4096 Ж letters are 4096 UTF-16 units but 8192 UTF-8 bytes, so the "Cyrillic" rows check that
    // the limit counts characters, not bytes.
    const QString cyrillic4096 = QString(4096, QChar(0x0416));

    // The first four token rows each break the token's form in a different way; the fifth is well
    // formed but is not the token given with --token. All five get 401 "Unauthorized".
    QTest::newRow("token without secret") << "/bot123456/sendMessage?chat_id=1&text=x" << QByteArray() << 401
                                          << "Unauthorized";
    QTest::newRow("short secret") << "/bot123456:abc/sendMessage?chat_id=1&text=x" << QByteArray() << 401
                                  << "Unauthorized";
    QTest::newRow("letters in bot id") << "/botabc:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw0/sendMessage?chat_id=1&text=x"
                                       << QByteArray() << 401 << "Unauthorized";
    QTest::newRow("stray character") << "/bot123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PA.Dsaw0/sendMessage?chat_id=1&text=x"
                                     << QByteArray() << 401 << "Unauthorized";
    QTest::newRow("well-formed but not this bot")
        << "/bot987654321:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw0/sendMessage?chat_id=1&text=x" << QByteArray() << 401
        << "Unauthorized";
    // A chat_id that is missing, empty or not a number gives "chat not found"; a name starting
    // with '@' is accepted, as the last row shows.
    QTest::newRow("no chat") << send + "?text=x" << QByteArray() << 400 << "Bad Request: chat not found";
    QTest::newRow("empty chat") << send + "?chat_id=&text=x" << QByteArray() << 400 << "Bad Request: chat not found";
    QTest::newRow("chat that is no id") << send + "?chat_id=my%20chat&text=x" << QByteArray() << 400
                                        << "Bad Request: chat not found";
    QTest::newRow("no text") << send + "?chat_id=1" << QByteArray() << 400 << "Bad Request: message text is empty";
    // Text of only a space and a line feed counts as empty, and so does "**" under Markdown once
    // the markers are removed.
    QTest::newRow("blank text") << send + "?chat_id=1&text=%20%0A" << QByteArray() << 400
                                << "Bad Request: message text is empty";
    QTest::newRow("markers only") << send + "?chat_id=1&text=**&parse_mode=Markdown" << QByteArray() << 400
                                  << "Bad Request: message text is empty";
    // The 4097- and 4096-character rows bracket the limit: one character over is refused, exactly
    // 4096 is delivered.
    QTest::newRow("4097 characters") << send + "?chat_id=1&text=" + long4096 + "y" << QByteArray() << 400
                                     << "Bad Request: message is too long";
    QTest::newRow("4096 characters") << send + "?chat_id=1&text=" + long4096 << QByteArray() << 200 << "";
    // Long texts go as JSON: GET URLs beyond 8 KB are refused by the HTTP layer.
    QTest::newRow("4096 Cyrillic letters") << send << jsonText(cyrillic4096) << 200 << "";
    QTest::newRow("4097 Cyrillic letters") << send << jsonText(cyrillic4096 + QChar(0x0416)) << 400
                                           << "Bad Request: message is too long";
    // 4098 characters as sent but 4096 once the two stars are removed, and it is delivered: the
    // length is counted after markup.
    QTest::newRow("length after markup") << send + "?chat_id=1&parse_mode=Markdown&text=*" + long4096 + "*"
                                         << QByteArray() << 200 << "";
    // 0xFF 0xFE is not valid UTF-8.
    QTest::newRow("not UTF-8") << send + "?chat_id=1&text=%FF%FE" << QByteArray() << 400
                               << "Bad Request: text must be encoded in UTF-8";
    QTest::newRow("unknown parse mode") << send + "?chat_id=1&text=x&parse_mode=Klingon" << QByteArray() << 400
                                        << "Bad Request: unsupported parse_mode";
    // A JSON body that fails to parse and one that parses to an array get the same refusal.
    QTest::newRow("broken JSON body") << send << QByteArray("{\"chat_id\": 1, \"text\": ") << 400
                                      << "Bad Request: can't parse JSON object";
    QTest::newRow("JSON that is no object") << send << QByteArray("[1, 2]") << 400
                                            << "Bad Request: can't parse JSON object";
    // An unknown method under a valid token and a path outside /bot both give 404.
    QTest::newRow("unknown method") << "/bot" + token() + "/sendPigeon?chat_id=1&text=x" << QByteArray() << 404
                                    << "Not Found";
    QTest::newRow("not the Bot API") << "/index.html" << QByteArray() << 404 << "Not Found";
    QTest::newRow("getMe") << "/bot" + token() + "/getMe" << QByteArray() << 200 << "";
    QTest::newRow("channel by name") << send + "?chat_id=%40tidemarker_alerts&text=x" << QByteArray() << 200 << "";
}

void TestTelegramStub::refusals()
{
    QFETCH(QString, pathAndQuery);
    QFETCH(QByteArray, jsonBody);
    QFETCH(int, status);
    QFETCH(QString, description);

    // The token is passed explicitly so the "well-formed but not this bot" row is refused for not
    // matching, not for its form.
    TelegramStub stub({QStringLiteral("--rate"), QStringLiteral("0"), QStringLiteral("--token"), token()});
    QVERIFY2(stub.isReady(), qPrintable(stub.error()));
    QNetworkAccessManager nam;
    // StrictMode makes QUrl refuse a row whose path and query are not a legal URL, and the check
    // below stops the test before any request is sent.
    const QUrl url(stub.baseUrl().toString() + pathAndQuery, QUrl::StrictMode);
    QVERIFY2(url.isValid(), qPrintable(url.errorString()));
    Answer a;
    // An empty jsonBody means a GET of the URL as given; otherwise the body is posted as JSON to
    // that URL.
    if (jsonBody.isEmpty()) {
        a = getQuery(nam, url);
    } else {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        a = wait(nam.post(request, jsonBody));
    }

    QCOMPARE(a.status, status);
    // ok must be true exactly when the status is 200.
    QCOMPARE(a.json.value(QStringLiteral("ok")).toBool(), status == 200);
    if (status != 200) {
        QCOMPARE(a.json.value(QStringLiteral("error_code")).toInt(), status);
        QCOMPARE(a.json.value(QStringLiteral("description")).toString(), description);
    } else {
        QVERIFY(a.json.value(QStringLiteral("result")).isObject());
    }

    // Refusals are recorded with their answer too.
    QVERIFY(stub.waitForRecords(1));
    // Every row, refused or delivered, leaves a record; for 200 rows its description is empty,
    // matching the row's empty text.
    const QJsonObject record = stub.records().constFirst();
    QCOMPARE(record.value(QStringLiteral("status")).toInt(), status);
    QCOMPARE(record.value(QStringLiteral("ok")).toBool(), status == 200);
    QCOMPARE(record.value(QStringLiteral("description")).toString(), description);
}

void TestTelegramStub::floodLimit_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("retryAfters");  // per message to one chat sent at once; 0 = delivered

    // At one message a second only the first of three quick sends is delivered and the others are
    // told 1; a burst of 3 delivers three first; --retry-after 7 fixes the number told; at 0.2 a
    // second the wait told is 5.
    QTest::newRow("one per second") << QStringList{"--rate", "1"} << QList<int>{0, 1, 1};
    QTest::newRow("burst of three") << QStringList{"--rate", "1", "--burst", "3"} << QList<int>{0, 0, 0, 1};
    QTest::newRow("fixed retry_after") << QStringList{"--rate", "1", "--retry-after", "7"} << QList<int>{0, 7, 7};
    QTest::newRow("slow rate, longer wait") << QStringList{"--rate", "0.2"} << QList<int>{0, 5};
    QTest::newRow("no limit") << QStringList{"--rate", "0"} << QList<int>{0, 0, 0, 0, 0};
}

void TestTelegramStub::floodLimit()
{
    QFETCH(QStringList, args);
    QFETCH(QList<int>, retryAfters);

    TelegramStub stub(args);
    QVERIFY2(stub.isReady(), qPrintable(stub.error()));
    QNetworkAccessManager nam;
    // Each send is awaited before the next, so the sends follow each other too quickly for the
    // chat's allowance to refill.
    for (int i = 0; i < retryAfters.size(); ++i) {
        const Answer a = sendText(nam, stub, QStringLiteral("5"), QStringLiteral("message %1").arg(i));
        const int wait = retryAfters.at(i);
        if (wait == 0) {
            QCOMPARE(a.status, 200);
            continue;
        }
        QCOMPARE(a.status, 429);
        QCOMPARE(a.json.value(QStringLiteral("ok")).toBool(), false);
        QCOMPARE(a.json.value(QStringLiteral("error_code")).toInt(), 429);
        QCOMPARE(a.json.value(QStringLiteral("description")).toString(),
                 QStringLiteral("Too Many Requests: retry after %1").arg(wait));
        QCOMPARE(a.json.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("retry_after")).toInt(),
                 wait);
        // The Retry-After header must carry the same number as parameters.retry_after in the body.
        QCOMPARE(a.retryAfter, QByteArray::number(wait));
    }
    // Another chat has a bucket of its own.
    QCOMPARE(sendText(nam, stub, QStringLiteral("6"), QStringLiteral("other chat")).status, 200);
}

void TestTelegramStub::floodRecoversAndOnlyDeliveredArePrinted()
{
    TelegramStub stub({QStringLiteral("--rate"), QStringLiteral("1"), QStringLiteral("--retry-after"),
                       QStringLiteral("1")});
    QVERIFY2(stub.isReady(), qPrintable(stub.error()));
    QNetworkAccessManager nam;

    // The first message has a line break; the printed output is checked for both of its lines
    // further down.
    QCOMPARE(sendText(nam, stub, QStringLiteral("9"), QStringLiteral("first\nsecond line")).status, 200);
    const Answer refused = sendText(nam, stub, QStringLiteral("9"), QStringLiteral("too soon"));
    QCOMPARE(refused.status, 429);
    QCOMPARE(refused.json.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("retry_after")).toInt(), 1);

    // The sender waits as told: until the chat may receive again.
    const auto waitMs = [&] {
        // Reads chat_wait_ms for this token and chat from the stub's "state" control call; -1 when
        // the field is absent.
        return stub.control(QStringLiteral("state"), QUrlQuery{{QStringLiteral("token"), TelegramStub::validToken()}, {QStringLiteral("chat"), QStringLiteral("9")}})
            .value(QStringLiteral("chat_wait_ms")).toInt(-1);
    };
    const int told = waitMs();
    // The stub said to retry after one second and some time has already passed, so the remaining
    // wait lies between 1 and 1000 ms.
    QVERIFY2(told > 0 && told <= 1000, qPrintable(QString::number(told)));
    // Polls until the chat may receive again, then the next message must be delivered.
    QTRY_COMPARE_WITH_TIMEOUT(waitMs(), 0, 5000);
    const Answer later = sendText(nam, stub, QStringLiteral("9"), QStringLiteral("after waiting"));
    QCOMPARE(later.status, 200);
    // The refused message was not delivered, so the count goes on from 1.
    QCOMPARE(later.json.value(QStringLiteral("result")).toObject().value(QStringLiteral("message_id")).toInt(), 2);

    QVERIFY(stub.waitForRecords(3));
    const QList<QJsonObject> records = stub.records();
    // The refused message is still recorded, at index 1, with its retry_after and text.
    QCOMPARE(records.at(1).value(QStringLiteral("status")).toInt(), 429);
    QCOMPARE(records.at(1).value(QStringLiteral("retry_after")).toInt(), 1);
    QCOMPARE(records.at(1).value(QStringLiteral("text")).toString(), QStringLiteral("too soon"));

    // The output is what the stub prints; once the last delivered text appears, the first message
    // must show both its lines, each ended by a line break, and the refused text must not appear.
    QVERIFY(QTest::qWaitFor([&] { return stub.output().contains(QLatin1String("after waiting")); }, 5000));
    const QString out = stub.output();
    QVERIFY2(out.contains(QLatin1String("first\n")) && out.contains(QLatin1String("second line\n")), qPrintable(out));
    QVERIFY2(!out.contains(QLatin1String("too soon")), qPrintable(out));
}

void TestTelegramStub::injectedFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("controlMode");  // set through the control endpoint when not empty
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("status");           // 0: the connection is cut

    // --fail-next N fails the next N requests with a 500 reply, or with --fail-mode close cuts the
    // connection instead; the "fail" control call does the same at run time.
    QTest::newRow("flag, error reply") << QStringList{"--fail-next", "2"} << QString() << 2 << 500;
    QTest::newRow("flag, cut connection") << QStringList{"--fail-next", "1", "--fail-mode", "close"} << QString() << 1
                                          << 0;
    QTest::newRow("control, error reply") << QStringList() << "500" << 1 << 500;
    QTest::newRow("control, cut connection") << QStringList() << "close" << 2 << 0;
}

void TestTelegramStub::injectedFailures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, controlMode);
    QFETCH(int, failures);
    QFETCH(int, status);

    // --rate 0 is appended so any failure comes only from the injection.
    TelegramStub stub(args + QStringList{"--rate", "0"});
    QVERIFY2(stub.isReady(), qPrintable(stub.error()));
    if (!controlMode.isEmpty()) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("count"), QString::number(failures));
        q.addQueryItem(QStringLiteral("mode"), controlMode);
        // The control call echoes the count it set as fail_next.
        QCOMPARE(stub.control(QStringLiteral("fail"), q).value(QStringLiteral("fail_next")).toInt(), failures);
    }

    QNetworkAccessManager nam;
    for (int i = 0; i < failures; ++i) {
        const Answer a = sendText(nam, stub, QStringLiteral("3"), QStringLiteral("try %1").arg(i));
        // Even a cut connection must finish within wait()'s ten seconds; for those rows only a
        // network error is checked, since there is no status to compare.
        QVERIFY(a.finished);
        if (status == 0) {
            QVERIFY2(a.error != QNetworkReply::NoError, "a cut connection must not look like an answer");
        } else {
            QCOMPARE(a.status, status);
            QCOMPARE(a.json.value(QStringLiteral("error_code")).toInt(), status);
            QCOMPARE(a.json.value(QStringLiteral("ok")).toBool(), false);
        }
    }
    const Answer ok = sendText(nam, stub, QStringLiteral("3"), QStringLiteral("recovered"));
    QCOMPARE(ok.status, 200);
    // The first delivered message is still numbered 1: failed requests use up no message ids.
    QCOMPARE(ok.json.value(QStringLiteral("result")).toObject().value(QStringLiteral("message_id")).toInt(), 1);

    QVERIFY(stub.waitForRecords(failures + 1));
    const QList<QJsonObject> records = stub.records();
    // Each failure is recorded with its status, 0 for a cut connection, and ok false.
    for (int i = 0; i < failures; ++i) {
        QCOMPARE(records.at(i).value(QStringLiteral("status")).toInt(), status);
        QCOMPARE(records.at(i).value(QStringLiteral("ok")).toBool(), false);
    }
    QCOMPARE(records.at(failures).value(QStringLiteral("status")).toInt(), 200);
}

void TestTelegramStub::delayKnob()
{
    TelegramStub stub({QStringLiteral("--rate"), QStringLiteral("0")});
    QVERIFY2(stub.isReady(), qPrintable(stub.error()));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("ms"), QStringLiteral("400"));
    // The "delay" control call holds every reply back by the given milliseconds and echoes
    // delay_ms.
    QCOMPARE(stub.control(QStringLiteral("delay"), q).value(QStringLiteral("delay_ms")).toInt(), 400);

    // The reply is held back: a client that gives up sooner sees a time-out.
    QNetworkAccessManager nam;
    QNetworkRequest request(sendMessageUrl(stub, QStringLiteral("chat_id=1&text=slow")));
    // A 100 ms transfer time-out against a 400 ms delay makes Qt abort the request with
    // OperationCanceledError.
    request.setTransferTimeout(100);
    QCOMPARE(wait(nam.get(request)).error, QNetworkReply::OperationCanceledError);

    // "reset" sets the delay back to 0; the same request with a 5000 ms time-out is then answered.
    QCOMPARE(stub.control(QStringLiteral("reset")).value(QStringLiteral("delay_ms")).toInt(), 0);
    request.setTransferTimeout(5000);
    QCOMPARE(wait(nam.get(request)).status, 200);
}

void TestTelegramStub::tls()
{
    // Without TLS support in Qt there is nothing to test, so the test is skipped, not failed.
    if (!QSslSocket::supportsSsl())
        QSKIP("Qt was built without TLS support");
    TestCert cert;
    // TestCert writes a certificate and key to files; on failure its error text explains why.
    QVERIFY2(cert.make(), qPrintable(cert.error));
    TelegramStub stub({QStringLiteral("--rate"), QStringLiteral("0"), QStringLiteral("--cert"), cert.certPath,
                       QStringLiteral("--key"), cert.keyPath});
    QVERIFY2(stub.isReady(), qPrintable(stub.error()));
    // Given --cert and --key, the stub serves https.
    QCOMPARE(stub.baseUrl().scheme(), QStringLiteral("https"));

    QNetworkAccessManager nam;
    QNetworkRequest request(sendMessageUrl(stub, QStringLiteral("chat_id=1&text=") + enc(QStringLiteral("over TLS"))));
    // Not trusted yet: verification must refuse it.
    QCOMPARE(wait(nam.get(request)).error, QNetworkReply::SslHandshakeFailedError);

    // The default configuration plus the test certificate as a CA, so verification accepts the
    // stub's certificate.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(conf.caCertificates() << cert.certificate);
    request.setSslConfiguration(conf);
    // A manager of its own: Qt reuses a manager's connection to the same
    // host and port whatever TLS settings a later request carries.
    QNetworkAccessManager trusting;
    const Answer a = wait(trusting.get(request));
    QCOMPARE(a.error, QNetworkReply::NoError);
    QCOMPARE(a.status, 200);
    QCOMPARE(a.json.value(QStringLiteral("result")).toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("over TLS"));
}

QTEST_MAIN(TestTelegramStub)
#include "tst_telegramstub.moc"
