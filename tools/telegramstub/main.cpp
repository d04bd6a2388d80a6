// telegramstub: a stand-in for the Telegram Bot API on a loopback port, so the
// program's notifications can be seen and tested without the real service.
// See README.md in this folder for the flags and the control endpoint.

#include "BotApi.h"
#include "FloodControl.h"
#include "MessageLog.h"

#include "StubServer.h"

#include <httplib.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Matches the --fail-mode and control values "500" and "close".
enum class FailMode { Status500, Close };

// Shared by bot handlers on many worker threads and by the control handler, so each field is
// atomic. failNext counts the injected failures still due.
struct Knobs
{
    std::atomic<int> failNext{0};
    std::atomic<FailMode> failMode{FailMode::Status500};
    std::atomic<int> delayMs{0};
};

// A steady clock, so outage deadlines do not move when the wall clock is changed.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An outage: server errors until `errorsUntil`, then the port closed (new
// connections refused) for `refusedMs`, then service as usual on the same
// port. Times are steadyMs().
struct Outage
{
    // Bot requests answer errors while steadyMs() is below this.
    std::atomic<qint64> errorsUntil{0};
    std::atomic<int> status{502};
    std::atomic<int> refusedMs{0};
    // Set by the outage control when refusals follow, and cleared by main() once the port is bound
    // again. While it is set, bot requests get outage errors and new outages are refused.
    std::atomic<bool> reopenPending{false};
    // Written by the thread that stops the server, just before it stops, so main() measures the
    // refusal time from then.
    std::atomic<qint64> refusedFrom{0};
};

// What a front end answers while the service behind it is down.
void outageAnswer(httplib::Response& res, int status)
{
    res.status = status;
    const std::string body = "<html>\r\n<head><title>" + std::to_string(status) + " Bad Gateway</title></head>\r\n<body>\r\n<center><h1>"
        + std::to_string(status) + " Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
    res.set_content(body, "text/html");
}

// Accepts only the exact strings; on anything else *mode is left untouched.
bool parseFailMode(const QString& text, FailMode* mode)
{
    if (text == QLatin1String("500")) {
        *mode = FailMode::Status500;
        return true;
    }
    if (text == QLatin1String("close")) {
        *mode = FailMode::Close;
        return true;
    }
    return false;
}

void setJson(httplib::Response& res, int status, const QJsonObject& body)
{
    res.status = status;
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    res.set_content(json.constData(), size_t(json.size()), "application/json");
}

// Sends the status line and headers, then cuts the connection before the
// promised body: to the client it looks like the network broke mid-reply.
void cutConnection(httplib::Response& res)
{
    res.status = 200;
    // Declares a 64-byte body whose provider reports failure on its first call, so no body bytes
    // follow the headers.
    res.set_content_provider(
        64, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
}

// Takes one of the pending injected failures, if any.
bool takeFailure(std::atomic<int>& pending)
{
    // On failure compare_exchange_weak reloads n and retries, so concurrent handlers never take
    // the same failure twice or drive the count below zero.
    int n = pending.load();
    while (n > 0 && !pending.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0;
}

// Answers every control request. outage_errors_ms is the time left in the error phase, clamped to
// 0 once it has passed.
QJsonObject knobState(const Knobs& knobs, const FloodControl& flood, const Outage& outage)
{
    const FloodControl::Settings s = flood.settings();
    QJsonObject o;
    o.insert(QStringLiteral("outage_errors_ms"), std::max<qint64>(0, outage.errorsUntil.load() - steadyMs()));
    o.insert(QStringLiteral("outage_status"), outage.status.load());
    o.insert(QStringLiteral("outage_refused_ms"), outage.refusedMs.load());
    o.insert(QStringLiteral("ok"), true);
    o.insert(QStringLiteral("fail_next"), knobs.failNext.load());
    o.insert(QStringLiteral("fail_mode"),
             knobs.failMode.load() == FailMode::Close ? QStringLiteral("close") : QStringLiteral("500"));
    o.insert(QStringLiteral("delay_ms"), knobs.delayMs.load());
    o.insert(QStringLiteral("rate"), s.rate);
    o.insert(QStringLiteral("burst"), s.burst);
    o.insert(QStringLiteral("retry_after"), s.retryAfter);
    return o;
}

// Rejects text that is not an integer and values below min; *out is written only on success.
bool toInt(const QString& text, int min, int* out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min)
        return false;
    *out = v;
    return true;
}

bool toRate(const QString& text, double* out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // v != v is true only for NaN, which would slip past the v < 0 test.
    if (!ok || v < 0 || v != v)
        return false;
    *out = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("telegramstub"));
    // A client that hangs up while a TLS reply is being written must not end
    // the server (plain sockets already write with MSG_NOSIGNAL).
    std::signal(SIGPIPE, SIG_IGN);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A stand-in for the Telegram Bot API (sendMessage, getMe) on a local port.\n"
        "Prints one JSON line {\"ready\":true,\"telegram\":\"http://HOST:PORT\"} when listening,\n"
        "then every delivered message; refusals go to standard error."));
    parser.addHelpOption();
    const QCommandLineOption hostOpt(QStringLiteral("host"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port; 0 picks a free one (default 0)."),
                                     QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption recordOpt(QStringLiteral("record"),
                                       QStringLiteral("Append every request and its answer as a JSON line to this file."),
                                       QStringLiteral("file"));
    const QCommandLineOption tokenOpt(QStringLiteral("token"),
                                      QStringLiteral("Accept only this bot token (default: any well-formed token)."),
                                      QStringLiteral("token"));
    const QCommandLineOption rateOpt(QStringLiteral("rate"),
                                     QStringLiteral("Messages per second one chat may receive; 0 = no limit (default 1)."),
                                     QStringLiteral("per-second"), QStringLiteral("1"));
    const QCommandLineOption burstOpt(QStringLiteral("burst"),
                                      QStringLiteral("Messages a quiet chat may receive at once (default 1)."),
                                      QStringLiteral("count"), QStringLiteral("1"));
    const QCommandLineOption retryOpt(QStringLiteral("retry-after"),
                                      QStringLiteral("Seconds a chat stays refused after a 429; 0 = until a message fits (default 0)."),
                                      QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption failNextOpt(QStringLiteral("fail-next"),
                                         QStringLiteral("Fail the next N Bot API requests (default 0)."),
                                         QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption failModeOpt(QStringLiteral("fail-mode"),
                                         QStringLiteral("How they fail: 500 (an error reply) or close (cut the connection mid-reply)."),
                                         QStringLiteral("mode"), QStringLiteral("500"));
    const QCommandLineOption delayOpt(QStringLiteral("delay-ms"),
                                      QStringLiteral("Hold every Bot API reply this long (default 0)."),
                                      QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption certOpt(QStringLiteral("cert"), QStringLiteral("PEM certificate: serve https."),
                                     QStringLiteral("file"));
    const QCommandLineOption keyOpt(QStringLiteral("key"), QStringLiteral("PEM private key for --cert."),
                                    QStringLiteral("file"));
    parser.addOptions({hostOpt, portOpt, recordOpt, tokenOpt, rateOpt, burstOpt, retryOpt, failNextOpt, failModeOpt,
                       delayOpt, certOpt, keyOpt});
    parser.process(app);

    auto fail = [](const QString& message) {
        std::fprintf(stderr, "telegramstub: %s\n", qPrintable(message));
        return 2;
    };

    int port = 0;
    // 0 is allowed: bind picks a free port and returns it.
    if (!toInt(parser.value(portOpt), 0, &port) || port > 65535)
        return fail(QStringLiteral("--port wants a number from 0 to 65535"));
    FloodControl::Settings flood;
    if (!toRate(parser.value(rateOpt), &flood.rate))
        return fail(QStringLiteral("--rate wants a number of 0 or more"));
    if (!toInt(parser.value(burstOpt), 1, &flood.burst))
        return fail(QStringLiteral("--burst wants a whole number of 1 or more"));
    if (!toInt(parser.value(retryOpt), 0, &flood.retryAfter))
        return fail(QStringLiteral("--retry-after wants a whole number of 0 or more"));
    Knobs knobs;
    Outage outage;
    // Scratch value, reused for --fail-next and --delay-ms.
    int n = 0;
    if (!toInt(parser.value(failNextOpt), 0, &n))
        return fail(QStringLiteral("--fail-next wants a whole number of 0 or more"));
    knobs.failNext = n;
    FailMode mode = FailMode::Status500;
    if (!parseFailMode(parser.value(failModeOpt), &mode))
        return fail(QStringLiteral("--fail-mode is 500 or close"));
    knobs.failMode = mode;
    if (!toInt(parser.value(delayOpt), 0, &n))
        return fail(QStringLiteral("--delay-ms wants a whole number of 0 or more"));
    knobs.delayMs = n;
    const QString token = parser.value(tokenOpt);
    // An empty token skips the check, as --help describes: any well-formed token is accepted.
    if (!token.isEmpty() && !BotApi::isWellFormedToken(token))
        return fail(QStringLiteral("--token is not a well-formed bot token"));
    // Both or neither: one without the other is refused.
    if (parser.isSet(certOpt) != parser.isSet(keyOpt))
        return fail(QStringLiteral("--cert and --key go together"));

    FloodControl floodControl;
    floodControl.setSettings(flood);
    BotApi api(&floodControl);
    api.setOnlyToken(token);
    MessageLog log;
    QString error;
    if (!log.open(parser.value(recordOpt), &error))
        return fail(QStringLiteral("cannot open the record file: ") + error);

    const bool tls = parser.isSet(certOpt);
    std::unique_ptr<httplib::Server> server =
        StubServer::make(tls ? parser.value(certOpt) : QString(), parser.value(keyOpt));
    // A null server is reported as a certificate or key that failed to load.
    if (!server)
        return fail(QStringLiteral("cannot load the certificate or key"));
    // Every kept-alive connection holds a worker; the program opens several.
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };

    // The order is decode, delay, outage, injected failure, then the API proper. Because the
    // outage check comes first, pending injected failures are not used up during an outage.
    auto botHandler = [&](const httplib::Request& req, httplib::Response& res) {
        const BotApi::Call call = BotApi::decode(req, QString::fromStdString(req.matches[1]),
                                                 QString::fromStdString(req.matches[2]));
        // The delay comes before every other branch, so it also holds outage and injected-failure
        // replies.
        if (const int delay = knobs.delayMs.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        const QDateTime wall = QDateTime::currentDateTimeUtc();
        const QString path = QString::fromStdString(req.path);

        // Until the port closes, an outage that goes on to refusals still
        // answers errors: nothing gets through between the two.
        if (steadyMs() < outage.errorsUntil.load() || outage.reopenPending.load()) {
            outageAnswer(res, outage.status.load());
            BotApi::Reply r = BotApi::error(outage.status.load(), QStringLiteral("Bad Gateway"));
            log.write(wall, path, call, r);
            return;
        }

        if (takeFailure(knobs.failNext)) {
            if (knobs.failMode.load() == FailMode::Close) {
                BotApi::Reply cut;
                // Status 0 tells the log that no answer was sent.
                cut.status = 0;
                cut.body.insert(QStringLiteral("ok"), false);
                cut.body.insert(QStringLiteral("description"), QStringLiteral("connection cut"));
                cutConnection(res);
                log.write(wall, path, call, cut);
            } else {
                const BotApi::Reply r = BotApi::error(500, QStringLiteral("Internal Server Error"));
                setJson(res, r.status, r.body);
                log.write(wall, path, call, r);
            }
            return;
        }

        // Gets the wall time for the record and the steady clock for flood control.
        const BotApi::Reply r = api.handle(call, wall, FloodControl::Clock::now());
        setJson(res, r.status, r.body);
        // The 429 answer also carries the wait as an HTTP header.
        if (r.retryAfter > 0)
            res.set_header("Retry-After", std::to_string(r.retryAfter));
        log.write(wall, path, call, r);
    };
    // Group 1 is the token and group 2 the method name; both may be empty, since [^/]* matches
    // nothing.
    server->Get(R"(/bot([^/]*)/([^/]*))", botHandler);
    server->Post(R"(/bot([^/]*)/([^/]*))", botHandler);

    // Changes the named knobs, then answers with the full state. "state" changes nothing and just
    // reports.
    auto controlHandler = [&](const httplib::Request& req, httplib::Response& res) {
        const std::string what = req.matches[1];
        auto param = [&](const char* name) { return QString::fromStdString(req.get_param_value(name)); };
        auto bad = [&](const QString& why) {
            QJsonObject o;
            o.insert(QStringLiteral("ok"), false);
            o.insert(QStringLiteral("description"), why);
            setJson(res, 400, o);
        };
        if (what == "fail") {
            // With no count one failure is armed; count=0 clears the pending ones.
            int count = 1;
            // The mode stays as it is unless the request names one.
            FailMode m = knobs.failMode.load();
            if (req.has_param("count") && !toInt(param("count"), 0, &count))
                return bad(QStringLiteral("count wants a whole number of 0 or more"));
            if (req.has_param("mode") && !parseFailMode(param("mode"), &m))
                return bad(QStringLiteral("mode is 500 or close"));
            knobs.failMode = m;
            knobs.failNext = count;
        } else if (what == "flood") {
            // Starts from the current settings, so parameters that are not given keep their
            // values.
            FloodControl::Settings s = floodControl.settings();
            if (req.has_param("rate") && !toRate(param("rate"), &s.rate))
                return bad(QStringLiteral("rate wants a number of 0 or more"));
            if (req.has_param("burst") && !toInt(param("burst"), 1, &s.burst))
                return bad(QStringLiteral("burst wants a whole number of 1 or more"));
            if (req.has_param("retry_after") && !toInt(param("retry_after"), 0, &s.retryAfter))
                return bad(QStringLiteral("retry_after wants a whole number of 0 or more"));
            floodControl.setSettings(s);
        } else if (what == "delay") {
            int ms = 0;
            // ms is required: a missing parameter reads as an empty string, which toInt rejects.
            if (!toInt(param("ms"), 0, &ms))
                return bad(QStringLiteral("ms wants a whole number of 0 or more"));
            knobs.delayMs = ms;
        } else if (what == "outage") {
            int errorsMs = 0, refusedMs = 0, status = 502;
            if (req.has_param("errors_ms") && !toInt(param("errors_ms"), 0, &errorsMs))
                return bad(QStringLiteral("errors_ms wants a whole number of 0 or more"));
            if (req.has_param("refused_ms") && !toInt(param("refused_ms"), 0, &refusedMs))
                return bad(QStringLiteral("refused_ms wants a whole number of 0 or more"));
            // Only 500 to 599 are accepted, since the answer stands for a failing service.
            if (req.has_param("status") && (!toInt(param("status"), 500, &status) || status > 599))
                return bad(QStringLiteral("status is a server error, 500 to 599"));
            if (outage.reopenPending.load())
                return bad(QStringLiteral("an outage is already under way"));
            outage.status = status;
            outage.refusedMs = refusedMs;
            // With errors_ms 0 and refused_ms above 0, the port closes at once.
            outage.errorsUntil = steadyMs() + errorsMs;
            if (refusedMs > 0) {
                // The port closes once the errors are over; main() opens it
                // again when the refusals are.
                outage.reopenPending = true;
                // Sleeps through the error phase, then stops the server. That makes
                // listen_after_bind in main()'s loop return.
                std::thread([&outage, &server, errorsMs] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(errorsMs));
                    outage.refusedFrom = steadyMs();
                    std::fprintf(stderr, "telegramstub: refusing connections for %d ms\n", outage.refusedMs.load());
                    server->stop();
                }).detach();
            }
        } else if (what == "reset") {
            // failMode, refusedMs and reopenPending are left as they are, so a port closing
            // already set in motion still happens.
            outage.errorsUntil = 0;
            knobs.failNext = 0;
            knobs.delayMs = 0;
            floodControl.reset();
        } else if (what != "state") {
            return bad(QStringLiteral("unknown control: ") + QString::fromStdString(what));
        }
        QJsonObject state = knobState(knobs, floodControl, outage);
        // Chats are counted per bot: the key is the token and the chat id.
        if (req.has_param("chat"))
            state.insert(QStringLiteral("chat_wait_ms"),
                         floodControl.waitMs(QString::fromStdString(req.get_param_value("token")) + QLatin1Char('/')
                                                 + QString::fromStdString(req.get_param_value("chat")),
                                             FloodControl::Clock::now()));
        setJson(res, 200, state);
    };
    server->Get(R"(/_control/([a-z]+))", controlHandler);
    server->Post(R"(/_control/([a-z]+))", controlHandler);

    // Paths nobody serves answer as the Bot API does, and are recorded too,
    // so a test sees a wrong URL instead of silence.
    server->set_error_handler(httplib::Server::HandlerWithResponse([&](const httplib::Request& req, httplib::Response& res) {
        // A body means a handler already answered, such as a control 400 or an outage page, and
        // that answer is kept.
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        // A 404 becomes "Not Found"; any other error status becomes "Bad Request".
        const BotApi::Reply r = BotApi::error(res.status, res.status == 404 ? QStringLiteral("Not Found")
                                                                           : QStringLiteral("Bad Request"));
        setJson(res, r.status, r.body);
        // Only the HTTP method is known, so the record's other call fields stay empty.
        BotApi::Call call;
        call.httpMethod = QString::fromStdString(req.method);
        log.write(QDateTime::currentDateTimeUtc(), QString::fromStdString(req.path), call, r);
        return httplib::Server::HandlerResponse::Handled;
    }));

    // bind returns the port actually bound; 0 or less means failure.
    port = StubServer::bind(*server, parser.value(hostOpt), port);
    if (port <= 0)
        return fail(QStringLiteral("cannot listen on %1:%2").arg(parser.value(hostOpt), parser.value(portOpt)));

    // The ready line goes out only after the bind, so a reader that waits for it can connect at
    // once.
    const QJsonObject ready = StubServer::readyLine(QStringLiteral("telegram"), parser.value(hostOpt), port, tls);
    std::printf("%s\n", QJsonDocument(ready).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);

    for (;;) {
        // Returns when the server is stopped or fails. Unless an outage stopped it, that ends the
        // program with 0 or 1.
        const bool ok = server->listen_after_bind();
        if (!outage.reopenPending.load())
            return ok ? 0 : 1;
        // For example, refusedFrom 10000, refusedMs 3000 and now 10500 leave 2500 ms to wait.
        const qint64 left = outage.refusedFrom.load() + outage.refusedMs.load() - steadyMs();
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(left));
        // The same port is needed because clients already hold the URL from the ready line.
        if (StubServer::bind(*server, parser.value(hostOpt), port) != port)
            return fail(QStringLiteral("cannot listen on port %1 again after the outage").arg(port));
        // Clearing this lets bot requests through again and lets a new outage be started.
        outage.reopenPending = false;
        std::fprintf(stderr, "telegramstub: outage over, serving again\n");
    }
}
