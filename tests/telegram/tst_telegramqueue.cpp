// The per-chat send queue against a canned HTTP server on loopback: what the
// request carries, the pace, Telegram's 429, outages (retried for as long as
// they last), refusals for good, and the order, replacement and bound of
// waiting messages.
#include "Child.h"
#include "Endpoints.h"
#include "HttpResponder.h"
#include "TelegramFixture.h"
#include "TelegramQueue.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// The path every test registers answers on and checks requests against: "/bot", then the fixture's
// token, then "/sendMessage". Parameters are expected in the query string after it.
const QString kToken = TelegramFixture::token();
const QString kPath = QStringLiteral("/bot") + kToken + QStringLiteral("/sendMessage");

// A send that succeeded: the body carries "ok":true and a result. The status is left at
// HttpAnswer's default.
HttpAnswer ok()
{
    HttpAnswer a;
    a.body = R"({"ok":true,"result":{"message_id":1}})";
    return a;
}

// Telegram's error shape, with error_code equal to the HTTP status. For example, refuse(401,
// "Unauthorized") gives {"ok":false,"error_code":401,"description":"Unauthorized"}. The
// description is pasted in as is, so it must hold no quote or backslash.
HttpAnswer refuse(int status, const QByteArray& description)
{
    HttpAnswer a;
    a.status = status;
    a.body = "{\"ok\":false,\"error_code\":" + QByteArray::number(status) + ",\"description\":\"" + description + "\"}";
    return a;
}

HttpAnswer flood(int retryAfter)
{
    // The refusal is built only for its 429 status. The body is then replaced so that retry_after
    // sits under "parameters", in seconds. flood(1) is what waitsRetryAfterThenResends expects to
    // hold the chat for about 1000 ms.
    HttpAnswer a = refuse(429, "Too Many Requests: retry after " + QByteArray::number(retryAfter));
    a.body = "{\"ok\":false,\"error_code\":429,\"description\":\"Too Many Requests\",\"parameters\":{\"retry_after\":"
        + QByteArray::number(retryAfter) + "}}";
    return a;
}

// The parameters of a query the way a web server reads them: "&" splits,
// "+" is a space, %XX is a byte.
QMultiMap<QString, QString> serverParams(const QString& target)
{
    QMultiMap<QString, QString> out;
    // Without a '?', indexOf gives -1 and mid(0) keeps the whole target.
    const QString query = target.mid(target.indexOf(QLatin1Char('?')) + 1);
    for (const QString& part : query.split(QLatin1Char('&'))) {
        // A part with no '=' gives eq = -1, so left(-1) and mid(0) both yield the whole part as
        // name and as value.
        const int eq = part.indexOf(QLatin1Char('='));
        QByteArray name = part.left(eq).toLatin1(), value = part.mid(eq + 1).toLatin1();
        // '+' becomes a space before percent-decoding, so a text sent as "1%2B1" still decodes
        // back to "1+1". In the other order it would turn into "1 1".
        name.replace('+', ' ');
        value.replace('+', ' ');
        // QMultiMap keeps its keys sorted. That is why valuesArriveAsWritten compares them to an
        // alphabetical list.
        out.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                        QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return out;
}

QString textOf(const HttpResponder::Request& r)
{
    // Yields an empty string when the request has no text parameter.
    return serverParams(r.path).value(QStringLiteral("text"));
}

} // namespace

class TestTelegramQueue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void valuesArriveAsWritten_data();
    void valuesArriveAsWritten();
    void keepsThePace();
    void waitsRetryAfterThenResends();
    void waitLongerThanATimerStillWakes();
    void retriesServerErrorsWithBackoff();
    void answersThatAreNoRefusalAreRetried_data();
    void answersThatAreNoRefusalAreRetried();
    void outageOfRefusedConnectionsOnlyDelays();
    void refusalsForGoodAreLoggedAndSkipped_data();
    void refusalsForGoodAreLoggedAndSkipped();
    void alertsGoBeforeDensities();
    void waitingDensityIsReplacedNotDoubled();
    void densityNoLongerWantedIsDropped();
    void boundedDroppingOldestDensitiesFirst();
    void groupChatsKeepTwentyAMinute();

private:
    TelegramQueue* makeQueue(const QString& chat = QStringLiteral("777000"));

    // A new responder is made in each init() and deleted in each cleanup(), so answers and
    // recorded requests never carry over between tests.
    HttpResponder* server = nullptr;
    QNetworkAccessManager* manager = nullptr;
    Endpoints endpoints;
    // Tests change fields of fast before calling makeQueue. A queue gets the settings only at
    // creation, so a later change does not reach it.
    TelegramQueue::Settings fast;
};

void TestTelegramQueue::init()
{
    server = new HttpResponder(this);
    // listen() with no port takes a free one; base() reports where it landed.
    QVERIFY(server->listen());
    // Points the "telegram" endpoint at the local responder, so every send goes to loopback.
    endpoints = Endpoints::fromJson("{\"telegram\":\"" + server->base().toString().toUtf8() + "\"}");
    manager = new QNetworkAccessManager(this);
    // Reset first, so one test's settings never leak into the next.
    fast = TelegramQueue::Settings();
    // No pause between sends, so most tests finish quickly. keepsThePace sets its own interval.
    fast.minIntervalMs = 0;
    fast.retryBaseMs = 20;
}

void TestTelegramQueue::cleanup()
{
    // The manager is deleted before the server. Each queue was also given the manager as its last
    // constructor argument. Tests that leave messages waiting delete their queue themselves, so
    // the "not sent at exit" warning falls inside the test that ignores it.
    delete manager;
    delete server;
}

TelegramQueue* TestTelegramQueue::makeQueue(const QString& chat)
{
    // The manager goes in twice: once to send with and once as the final constructor argument.
    auto* q = new TelegramQueue(kToken, chat, manager, endpoints, manager);
    // Settings are applied before anything is queued.
    q->setSettings(fast);
    return q;
}

void TestTelegramQueue::valuesArriveAsWritten_data()
{
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QString>("text");

    // Each row holds characters a hand-built query would mangle. "&" and "=" could forge a second
    // chat_id, "#" would cut the query off as a fragment, and "+" and "%" would be misread by
    // decoding. Cyrillic must travel as UTF-8, and a channel name starts with "@".
    QTest::newRow("ampersand and equals") << "777000" << "a&chat_id=1&b=c";
    QTest::newRow("number sign") << "777000" << "#BTC up";
    QTest::newRow("plus and percent") << "777000" << "1+1 = 100% %41";
    QTest::newRow("Cyrillic and a line break") << "777000" << QStringLiteral("*СПОТ*\nЦена - *1.5*");
    QTest::newRow("channel name") << "@my_channel" << "x";
}

void TestTelegramQueue::valuesArriveAsWritten()
{
    QFETCH(QString, chat);
    QFETCH(QString, text);
    server->answer(kPath, ok());
    TelegramQueue* q = makeQueue(chat);
    QSignalSpy delivered(q, &TelegramQueue::delivered);
    q->enqueueAlert(text);
    QVERIFY(delivered.wait(5000));

    QCOMPARE(server->requests().size(), 1);
    // The parameters must travel in the query string after the exact path.
    QVERIFY(server->requests().at(0).path.startsWith(kPath + QLatin1Char('?')));
    const QMultiMap<QString, QString> params = serverParams(server->requests().at(0).path);
    // Exactly these three names and nothing more.
    QCOMPARE(params.keys(), (QStringList{"chat_id", "parse_mode", "text"}));
    QCOMPARE(params.value("chat_id"), chat);
    QCOMPARE(params.value("text"), text);
    // Only the mode's spelling is compared case-insensitively.
    QCOMPARE(params.value("parse_mode").toLower(), QStringLiteral("markdown"));
    // The first argument of delivered is the text that was sent.
    QCOMPARE(delivered.at(0).at(0).toString(), text);
}

void TestTelegramQueue::keepsThePace()
{
    // The default is Telegram's own figure.
    QCOMPARE(TelegramQueue::Settings().minIntervalMs, 1000);

    server->answer(kPath, ok());
    // Four messages at 300 ms take about 900 ms, well inside the 5 s wait.
    fast.minIntervalMs = 300;
    TelegramQueue* q = makeQueue();
    QSignalSpy delivered(q, &TelegramQueue::delivered);
    for (int i = 0; i < 4; ++i)
        q->enqueueAlert(QStringLiteral("m%1").arg(i));
    QVERIFY(QTest::qWaitFor([&] { return delivered.size() == 4; }, 5000));
    QCOMPARE(server->requests().size(), 4);
    for (int i = 1; i < 4; ++i) {
        // Arrival times, so allow for the loopback's jitter.
        const qint64 gap = server->requests().at(i).atMs - server->requests().at(i - 1).atMs;
        // 30 ms below 300 leaves room for loopback jitter.
        QVERIFY2(gap >= 270, qPrintable(QStringLiteral("gap %1 ms").arg(gap)));
        // The pace must not reorder the messages.
        QCOMPARE(textOf(server->requests().at(i)), QStringLiteral("m%1").arg(i));
    }
}

void TestTelegramQueue::waitsRetryAfterThenResends()
{
    // Three requests are expected but the list holds two answers, so the test relies on ok() also
    // answering the third.
    server->answer(kPath, {flood(1), ok()});
    TelegramQueue* q = makeQueue();
    QSignalSpy delivered(q, &TelegramQueue::delivered);
    QSignalSpy dropped(q, &TelegramQueue::dropped);
    q->enqueueAlert(QStringLiteral("level"));
    q->enqueueAlert(QStringLiteral("next"));
    QVERIFY(QTest::qWaitFor([&] { return delivered.size() == 2; }, 5000));

    // "next" is not sent while "level" waits out the 429. The pause holds the whole chat, not only
    // the refused message.
    QCOMPARE(server->requests().size(), 3);
    QCOMPARE(textOf(server->requests().at(0)), QStringLiteral("level"));
    QCOMPARE(textOf(server->requests().at(1)), QStringLiteral("level"));
    QCOMPARE(textOf(server->requests().at(2)), QStringLiteral("next"));
    const qint64 waited = server->requests().at(1).atMs - server->requests().at(0).atMs;
    // 950 rather than 1000 ms, to allow for arrival-time jitter.
    QVERIFY2(waited >= 950, qPrintable(QStringLiteral("resent after %1 ms").arg(waited)));
    QCOMPARE(dropped.size(), 0);
}

void TestTelegramQueue::waitLongerThanATimerStillWakes()
{
    // 35 days in milliseconds does not fit a timer's int: a wake-up that
    // wrapped to a negative interval would never come, and the chat would
    // be silent for good.
    server->answer(kPath, flood(3000000));
    TelegramQueue* q = makeQueue();
    q->enqueueAlert(QStringLiteral("level"));
    // Waiting count 1 after one request means the refused message was kept, not dropped.
    QVERIFY(QTest::qWaitFor([&] { return server->requests().size() == 1 && q->waitingCount() == 1; }, 5000));
    TM_CHILD(const QTimer, wake, q, QString());
    QVERIFY(wake->isActive());
    // A wake-up that is still active with over 86,400,000 ms left shows the long wait was kept
    // rather than wrapped.
    QVERIFY2(wake->remainingTime() > 24 * 3600 * 1000, qPrintable(QString::number(wake->remainingTime())));
    QCOMPARE(server->requests().size(), 1);
    // Deleting a queue with messages still waiting logs this warning. It has to be declared
    // ignored before the delete.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1 message\\(s\\) not sent at exit"));
    delete q;
}

void TestTelegramQueue::retriesServerErrorsWithBackoff()
{
    // Two server errors and then success, so one message costs three requests.
    server->answer(kPath, {refuse(500, "Internal Server Error"), refuse(502, "Bad Gateway"), ok()});
    TelegramQueue* q = makeQueue();
    QSignalSpy delivered(q, &TelegramQueue::delivered);
    q->enqueueAlert(QStringLiteral("again"));
    QVERIFY(delivered.wait(5000));
    QCOMPARE(server->requests().size(), 3);
    // 20 ms, then 40 ms.
    QVERIFY(server->requests().at(2).atMs - server->requests().at(1).atMs >= 35);
    for (const auto& r : server->requests())
        QCOMPARE(textOf(r), QStringLiteral("again"));
}

void TestTelegramQueue::answersThatAreNoRefusalAreRetried_data()
{
    QTest::addColumn<int>("status");
    // 5xx answers flip the queue's reachability. 404 and 409 leave it alone but are still retried.
    QTest::addColumn<bool>("unreachable"); // whether it counts as Telegram not being reached

    QTest::newRow("500") << 500 << true;
    QTest::newRow("502 from a proxy") << 502 << true;
    QTest::newRow("503") << 503 << true;
    QTest::newRow("504") << 504 << true;
    QTest::newRow("404 is no refusal for good") << 404 << false;
    QTest::newRow("409") << 409 << false;
}

void TestTelegramQueue::answersThatAreNoRefusalAreRetried()
{
    QFETCH(int, status);
    QFETCH(bool, unreachable);
    // Many more failures than any fixed number of attempts would allow.
    const QList<HttpAnswer> answers = QList<HttpAnswer>() << refuse(status, "X") << refuse(status, "X") << refuse(status, "X")
                                                          << refuse(status, "X") << refuse(status, "X") << refuse(status, "X")
                                                          << refuse(status, "X") << refuse(status, "X") << ok();
    // Eight refusals and then success: nine requests in all.
    server->answer(kPath, answers);
    // Delays of 5, then 10 ms capped, so the eight retries take about 75 ms.
    fast.retryBaseMs = 5;
    fast.retryMaxMs = 10;
    TelegramQueue* q = makeQueue();
    QSignalSpy delivered(q, &TelegramQueue::delivered);
    QSignalSpy dropped(q, &TelegramQueue::dropped);
    QSignalSpy reachability(q, &TelegramQueue::reachabilityChanged);
    // A density with no filter, which shows the retry rule covers densities and not only alerts.
    q->enqueueDensity(QStringLiteral("S;AUSDT;0"), QStringLiteral("waits it out"));
    QVERIFY(delivered.wait(5000));
    QCOMPARE(server->requests().size(), 9);
    QCOMPARE(dropped.size(), 0);
    QVERIFY(!q->isUnreachable());
    // Two changes for 5xx: one into unreachable and one back on success. For 404 and 409 there are
    // none.
    QCOMPARE(reachability.size(), unreachable ? 2 : 0);
}

void TestTelegramQueue::outageOfRefusedConnectionsOnlyDelays()
{
    // A port nobody listens on for a while: every attempt is refused.
    HttpResponder later;
    // Listening and then closing yields a port that is known to be free, where connections are
    // refused.
    QVERIFY(later.listen());
    const quint16 port = later.port();
    later.close();
    endpoints = Endpoints::fromJson("{\"telegram\":\"http://127.0.0.1:" + QByteArray::number(port) + "\"}");
    fast.retryBaseMs = 10;
    fast.retryMaxMs = 40;
    TelegramQueue* q = makeQueue();
    QSignalSpy retrying(q, &TelegramQueue::retrying);
    QSignalSpy dropped(q, &TelegramQueue::dropped);
    QSignalSpy delivered(q, &TelegramQueue::delivered);
    q->enqueueAlert(QStringLiteral("level reached"));
    q->enqueueDensity(QStringLiteral("S;AUSDT;0"), QStringLiteral("density"));
    // Twelve retries with delays of 10, 20 and then 40 ms take about 430 ms.
    QVERIFY(QTest::qWaitFor([&] { return retrying.size() >= 12; }, 10000));
    QVERIFY(q->isUnreachable());
    QCOMPARE(dropped.size(), 0);
    // Still busy: both messages are waiting and none was given up on.
    QVERIFY(q->isBusy());
    // The back-off doubles up to its ceiling and stays there.
    QList<qint64> delays;
    for (const QList<QVariant>& r : retrying)
        delays << r.at(2).toLongLong();
    // 40 doubles to 80 but is held at retryMaxMs.
    QCOMPARE(delays.mid(0, 4), (QList<qint64>{10, 20, 40, 40}));
    QCOMPARE(*std::max_element(delays.begin(), delays.end()), qint64(40));

    // Telegram is back: both go, the alert first.
    QVERIFY(later.listen(port));
    later.answer(kPath, ok());
    QVERIFY(QTest::qWaitFor([&] { return delivered.size() == 2; }, 5000));
    QCOMPARE(delivered.at(0).at(0).toString(), QStringLiteral("level reached"));
    QCOMPARE(delivered.at(1).at(0).toString(), QStringLiteral("density"));
    QCOMPARE(dropped.size(), 0);
    // A delivery after the outage also clears the unreachable state.
    QVERIFY(!q->isUnreachable());
}

void TestTelegramQueue::refusalsForGoodAreLoggedAndSkipped_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("description");

    // Refusals for good: the message is not retried.
    QTest::newRow("bad token") << 401 << QByteArray("Unauthorized");
    QTest::newRow("unknown chat") << 400 << QByteArray("Bad Request: chat not found");
    QTest::newRow("bot blocked") << 403 << QByteArray("Forbidden: bot was blocked by the user");
}

void TestTelegramQueue::refusalsForGoodAreLoggedAndSkipped()
{
    QFETCH(int, status);
    QFETCH(QByteArray, description);
    server->answer(kPath, {refuse(status, description), ok()});
    TelegramQueue* q = makeQueue();
    QSignalSpy delivered(q, &TelegramQueue::delivered);
    QSignalSpy dropped(q, &TelegramQueue::dropped);
    // The warning must read exactly "Telegram refused it (status): description". Escaping makes
    // the parentheses and colon match literally. It is declared before anything is sent.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QRegularExpression::escape(QStringLiteral("Telegram refused it (%1): %2")
                                                                            .arg(status)
                                                                            .arg(QString::fromUtf8(description)))));
    q->enqueueAlert(QStringLiteral("first"));
    q->enqueueAlert(QStringLiteral("second"));
    QVERIFY(delivered.wait(5000));

    // Refused once, not sent again; the next message still goes.
    QCOMPARE(server->requests().size(), 2);
    // Only the refused message is dropped; the second one is unaffected.
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.at(0).at(0).toString(), QStringLiteral("first"));
    QCOMPARE(delivered.at(0).at(0).toString(), QStringLiteral("second"));
}

void TestTelegramQueue::alertsGoBeforeDensities()
{
    server->answer(kPath, ok());
    TelegramQueue* q = makeQueue();
    QSignalSpy delivered(q, &TelegramQueue::delivered);
    q->enqueueDensity(QStringLiteral("S;AUSDT;0"), QStringLiteral("density A"));
    q->enqueueDensity(QStringLiteral("S;BUSDT;1"), QStringLiteral("density B"));
    q->enqueueAlert(QStringLiteral("level 1"));
    q->enqueueAlert(QStringLiteral("level 2"));
    // Checked straight after enqueueing, before the event loop runs, so all four are still
    // waiting. Alerts have moved ahead of the earlier densities, and each kind keeps its own
    // order.
    QCOMPARE(q->waitingTexts(), (QStringList{"level 1", "level 2", "density A", "density B"}));
    QVERIFY(QTest::qWaitFor([&] { return delivered.size() == 4; }, 5000));
    QStringList order;
    for (const auto& r : server->requests())
        order << textOf(r);
    // The server sees the same order as the queue showed.
    QCOMPARE(order, (QStringList{"level 1", "level 2", "density A", "density B"}));
}

void TestTelegramQueue::waitingDensityIsReplacedNotDoubled()
{
    // The first attempt is held up by a 429, so the message is still waiting
    // when its record is signalled again.
    server->answer(kPath, {flood(1), ok()});
    TelegramQueue* q = makeQueue();
    QSignalSpy delivered(q, &TelegramQueue::delivered);
    q->enqueueDensity(QStringLiteral("S;BTCUSDT;0"), QStringLiteral("old"));
    q->enqueueDensity(QStringLiteral("S;ETHUSDT;0"), QStringLiteral("other"));
    // After the 429 both densities wait again, with "old" first.
    QVERIFY(QTest::qWaitFor([&] { return server->requests().size() == 1; }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return q->waitingCount() == 2; }, 5000));
    // Same key as "old": its text is replaced in place, keeping its place ahead of "other" instead
    // of adding a third entry.
    q->enqueueDensity(QStringLiteral("S;BTCUSDT;0"), QStringLiteral("new"));
    QCOMPARE(q->waitingTexts(), (QStringList{"new", "other"}));
    QVERIFY(QTest::qWaitFor([&] { return delivered.size() == 2; }, 5000));
    QStringList sent;
    for (const auto& r : server->requests())
        sent << textOf(r);
    // "old" reached the server once, in the refused request, and was never resent.
    QCOMPARE(sent, (QStringList{"old", "new", "other"}));
}

void TestTelegramQueue::densityNoLongerWantedIsDropped()
{
    server->answer(kPath, ok());
    TelegramQueue* q = makeQueue();
    QSignalSpy delivered(q, &TelegramQueue::delivered);
    QSignalSpy dropped(q, &TelegramQueue::dropped);
    bool wanted = true;
    // The filter writes its reason through the pointer and returns whether the message should
    // still go.
    q->enqueueDensity(QStringLiteral("S;AUSDT;0"), QStringLiteral("gone"), [&wanted](QString* why) {
        *why = QStringLiteral("spot AUSDT bid no longer qualifies");
        return wanted;
    });
    q->enqueueDensity(QStringLiteral("S;BUSDT;0"), QStringLiteral("kept"), [](QString*) { return true; });
    wanted = false; // judged when its turn comes, not when it was queued
    // The drop is logged with the filter's reason.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("message dropped, spot AUSDT bid no longer qualifies"));
    QVERIFY(delivered.wait(5000));
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.at(0).at(0).toString(), QStringLiteral("gone"));
    // The dropped density made no request at all.
    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(textOf(server->requests().at(0)), QStringLiteral("kept"));
}

void TestTelegramQueue::boundedDroppingOldestDensitiesFirst()
{
    // No answer is registered. Every check below runs without returning to the event loop, so
    // nothing is sent and only the bound decides what waits.
    fast.capacity = 3;
    TelegramQueue* q = makeQueue();
    QSignalSpy dropped(q, &TelegramQueue::dropped);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("queue is full.*\"d1\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("queue is full.*\"d2\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("queue is full.*\"d3\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("queue is full.*\"a1\""));
    // Trace: [d1], then [a1,d1], then [a1,d1,d2]. When d3 comes the queue is full and d1, the
    // oldest density, goes, leaving [a1,d2,d3]. a2 drops d2 and a3 drops d3.
    q->enqueueDensity(QStringLiteral("1"), QStringLiteral("d1"));
    q->enqueueAlert(QStringLiteral("a1"));
    q->enqueueDensity(QStringLiteral("2"), QStringLiteral("d2"));
    q->enqueueDensity(QStringLiteral("3"), QStringLiteral("d3"));
    QCOMPARE(q->waitingTexts(), (QStringList{"a1", "d2", "d3"}));
    q->enqueueAlert(QStringLiteral("a2"));
    q->enqueueAlert(QStringLiteral("a3"));
    QCOMPARE(q->waitingTexts(), (QStringList{"a1", "a2", "a3"}));
    // Only alerts left: the oldest of them gives way.
    q->enqueueAlert(QStringLiteral("a4"));
    QCOMPARE(q->waitingTexts(), (QStringList{"a2", "a3", "a4"}));
    QStringList lost;
    for (const auto& d : dropped)
        lost << d.at(0).toString();
    QCOMPARE(lost, (QStringList{"d1", "d2", "d3", "a1"}));
    // Three still waiting when the queue is deleted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("3 message\\(s\\) not sent at exit"));
    delete q;
}

void TestTelegramQueue::groupChatsKeepTwentyAMinute()
{
    server->answer(kPath, ok());
    // 2 rather than twenty a minute, so the limit is hit within a few sends.
    fast.groupPerMinute = 2;
    // A negative chat id is limited per minute; the positive one in person is not.
    TelegramQueue* group = makeQueue(QStringLiteral("-1001234567890"));
    TelegramQueue* person = makeQueue(QStringLiteral("777000"));
    QSignalSpy toGroup(group, &TelegramQueue::delivered);
    QSignalSpy toPerson(person, &TelegramQueue::delivered);
    for (int i = 0; i < 3; ++i) {
        group->enqueueAlert(QStringLiteral("g%1").arg(i));
        person->enqueueAlert(QStringLiteral("p%1").arg(i));
    }
    // The person's chat gets all three while the group's stops at two.
    QVERIFY(QTest::qWaitFor([&] { return toPerson.size() == 3 && toGroup.size() == 2; }, 5000));
    // The third waits for the minute to pass, not for the next second.
    QCOMPARE(group->waitingTexts(), QStringList{"g2"});
    TM_CHILD(QTimer, wake, group, QString());
    QVERIFY(wake->isActive());
    // Over 30 s left: the wake-up is set for the end of the minute, not by minIntervalMs, which is
    // 0.
    QVERIFY2(wake->remainingTime() > 30000, qPrintable(QString::number(wake->remainingTime())));
    QCOMPARE(toGroup.size(), 2);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1 message\\(s\\) not sent at exit"));
    delete group;
}

QTEST_GUILESS_MAIN(TestTelegramQueue)
#include "tst_telegramqueue.moc"
