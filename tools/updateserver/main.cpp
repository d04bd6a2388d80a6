// updateserver: serves a directory as the vendor's update server does
// ("/update.json" and the files it names), with knobs for failing and slow
// replies. See README.md in this folder.

#include "FaultPlan.h"
#include "FileRoot.h"

#include "StubServer.h"

#include <httplib.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Serializes whole lines on stdout, since handlers run on pool threads and the ready line and
// request lines must never interleave.
std::mutex outputMutex;

void logLine(const QJsonObject& line)
{
    // Compact JSON plus one newline gives exactly one line per record, which is the format the
    // help text promises.
    const QByteArray json = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::lock_guard<std::mutex> lock(outputMutex);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    // Flushed at once so a process reading the pipe sees each line, the ready line included, as
    // soon as it is written.
    std::fflush(stdout);
}

// `bytes` is the body the handler set or, for a cut reply, the bytes meant to be sent. `fault` and
// `delay_ms` appear only when they applied to this request.
void logRequest(const httplib::Request& req, int status, qint64 bytes, FaultPlan::Mode fault, int delayMs)
{
    QJsonObject line;
    line.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    line.insert(QStringLiteral("method"), QString::fromStdString(req.method));
    line.insert(QStringLiteral("path"), QString::fromUtf8(req.path.data(), int(req.path.size())));
    line.insert(QStringLiteral("status"), status);
    line.insert(QStringLiteral("bytes"), bytes);
    if (fault != FaultPlan::Mode::None)
        line.insert(QStringLiteral("fault"), FaultPlan::modeName(fault));
    if (delayMs > 0)
        line.insert(QStringLiteral("delay_ms"), delayMs);
    logLine(line);
}

void setText(httplib::Response& res, int status, const char* text)
{
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

void setJson(httplib::Response& res, int status, const QJsonObject& body)
{
    res.status = status;
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    res.set_content(json.constData(), size_t(json.size()), "application/json");
}

// Chosen by extension only, ignoring case: "/UPDATE.JSON" gets application/json, and anything not
// ending in .json or .txt is sent as application/octet-stream.
const char* contentType(const QString& path)
{
    if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        return "application/json";
    if (path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// Accepts only a whole number of at least `min`. On failure `*out` is left untouched, so callers
// keep their defaults. For example, ("-1", 0) fails and ("0", 0) gives 0.
bool toInt(const QString& text, int min, int* out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min)
        return false;
    *out = v;
    return true;
}

// "PATH=MODE[:COUNT]" as given to --fail.
bool parseFaultFlag(const QString& flag, FaultPlan& plan)
{
    // The last '=' splits, so a path holding '=' still parses: "/a=b=404:2" gives the path "/a=b",
    // mode 404 and count 2. An eq of 0 or less means there is no path before the '='.
    const int eq = flag.lastIndexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    const QString path = flag.left(eq);
    const QStringList parts = flag.mid(eq + 1).split(QLatin1Char(':'));
    FaultPlan::Mode mode;
    // Stays -1 when no COUNT is given, which the help text calls failing always.
    int count = -1;
    // split always returns at least one part, so parts[0] exists. More than one ':' is refused.
    if (parts.size() > 2 || !FaultPlan::parseMode(parts[0], &mode))
        return false;
    // A COUNT given on the command line must be 1 or more, whereas the control endpoint also
    // accepts 0.
    if (parts.size() == 2 && !toInt(parts[1], 1, &count))
        return false;
    plan.setFault(path, mode, count);
    return true;
}

// "PATH=MS" as given to --delay.
bool parseDelayFlag(const QString& flag, FaultPlan& plan)
{
    // As with --fail, the last '=' splits the flag. A delay of 0 ms is accepted.
    const int eq = flag.lastIndexOf(QLatin1Char('='));
    int ms = 0;
    if (eq <= 0 || !toInt(flag.mid(eq + 1), 0, &ms))
        return false;
    plan.setDelay(flag.left(eq), ms);
    return true;
}

// The faults no client sees as an error: each makes `res` and returns true.
// (Close, which a client does see, is handled where it is logged.)
bool answerQuietFault(FaultPlan::Mode fault, const QString& path, const QByteArray& file, int trickleMs,
                      httplib::Response& res)
{
    switch (fault) {
    case FaultPlan::Mode::Redirect302:
    case FaultPlan::Mode::Redirect307:
        // The page a misconfigured server sends along with its redirect.
        res.set_redirect("/moved.html", fault == FaultPlan::Mode::Redirect302 ? 302 : 307);
        res.set_content("<html><body>Moved to <a href=\"/moved.html\">here</a></body></html>\n", "text/html");
        return true;
    case FaultPlan::Mode::NoContent:
        res.status = 204;
        return true;
    case FaultPlan::Mode::Empty:
        res.status = 200;
        res.set_content("", contentType(path));
        return true;
    case FaultPlan::Mode::NoLength:
    case FaultPlan::Mode::NoLengthCut: {
        // No Content-Length and no chunks: the end is where the server
        // closes the connection, whether the file is whole or not.
        auto data = std::make_shared<QByteArray>(fault == FaultPlan::Mode::NoLength ? file : file.left(file.size() / 2));
        res.status = 200;
        // The first call writes everything from `offset` onward and then calls done(), so the
        // whole body goes out in one call.
        res.set_content_provider(contentType(path), [data](size_t offset, httplib::DataSink& sink) {
            if (offset < size_t(data->size()))
                sink.write(data->constData() + offset, size_t(data->size()) - offset);
            sink.done();
            return true;
        });
        return true;
    }
    case FaultPlan::Mode::Endless:
        // A manifest that begins well and never ends: it fills whatever
        // buffer a client keeps, as fast as the client reads.
        res.status = 200;
        // Offset 0 gets the JSON head and every later call gets one 64 KiB block. Returning false
        // once the client stops reading ends the reply.
        res.set_content_provider(contentType(path), [](size_t offset, httplib::DataSink& sink) {
            static const std::string head = "{\"version\":\"9.9.9\",\"padding\":\"";
            static const std::string block(64 * 1024, 'a');
            const std::string& next = offset == 0 ? head : block;
            return sink.is_writable() && sink.write(next.data(), next.size());
        });
        return true;
    case FaultPlan::Mode::Trickle: {
        // The whole length announced, then one byte at a time.
        auto data = std::make_shared<QByteArray>(file);
        res.status = 200;
        // trickleMs is copied when the reply starts, so a later /_control/trickle change only
        // affects replies started after it.
        res.set_content_provider(size_t(file.size()), contentType(path),
                                 [data, trickleMs](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(trickleMs));
                                     // Exactly one byte goes out per call, and only the first goes
                                     // out without waiting: a 10-byte file takes ten calls and
                                     // nine waits.
                                     return sink.is_writable() && sink.write(data->constData() + offset, 1);
                                 });
        return true;
    }
    // For these modes the caller answers 404, 500 or Close itself, and None falls through to the
    // normal file reply.
    case FaultPlan::Mode::None:
    case FaultPlan::Mode::NotFound:
    case FaultPlan::Mode::ServerError:
    case FaultPlan::Mode::Close:
        break;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("updateserver"));
    // A client that hangs up while a TLS reply is being written must not end
    // the server (plain sockets already write with MSG_NOSIGNAL).
    std::signal(SIGPIPE, SIG_IGN);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves a directory as the update server: \"/update.json\" and the files it names.\n"
        "Prints one JSON line {\"ready\":true,\"update\":\"http://HOST:PORT\"} when listening,\n"
        "then one JSON line per request."));
    parser.addHelpOption();
    const QCommandLineOption rootOpt(QStringLiteral("root"), QStringLiteral("Directory to serve (required)."),
                                     QStringLiteral("dir"));
    const QCommandLineOption hostOpt(QStringLiteral("host"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port; 0 picks a free one (default 0)."),
                                     QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption failOpt(QStringLiteral("fail"),
                                     QStringLiteral("Make PATH fail: MODE is 404, 500, close (cut mid-reply), 302 or 307 "
                                                    "(a redirect with an HTML page), 204, empty (a 200 with no body), "
                                                    "nolength (no Content-Length, ended by closing), nolength-cut (the "
                                                    "same, cut after half), endless or trickle (one byte at a time); "
                                                    "COUNT failures, then it recovers (default: always). "
                                                    "PATH * means every path. Repeatable."),
                                     QStringLiteral("PATH=MODE[:COUNT]"));
    const QCommandLineOption trickleOpt(QStringLiteral("trickle-ms"),
                                        QStringLiteral("Time between two bytes of a trickle (default 1000)."),
                                        QStringLiteral("ms"));
    const QCommandLineOption delayOpt(QStringLiteral("delay"),
                                      QStringLiteral("Hold replies for PATH (or * for all) MS milliseconds. Repeatable."),
                                      QStringLiteral("PATH=MS"));
    const QCommandLineOption delayAllOpt(QStringLiteral("delay-ms"),
                                         QStringLiteral("Hold every reply this long; same as --delay '*=MS'."),
                                         QStringLiteral("ms"));
    const QCommandLineOption certOpt(QStringLiteral("cert"), QStringLiteral("PEM certificate: serve https."),
                                     QStringLiteral("file"));
    const QCommandLineOption keyOpt(QStringLiteral("key"), QStringLiteral("PEM private key for --cert."),
                                    QStringLiteral("file"));
    parser.addOptions({rootOpt, hostOpt, portOpt, failOpt, delayOpt, delayAllOpt, trickleOpt, certOpt, keyOpt});
    // process() deals with --help and with unknown options before any of the checks below run.
    parser.process(app);

    // Every setup error goes to stderr and exits with 2, which keeps stdout for JSON lines only.
    auto fail = [](const QString& message) {
        std::fprintf(stderr, "updateserver: %s\n", qPrintable(message));
        return 2;
    };

    FileRoot root;
    if (!parser.isSet(rootOpt))
        return fail(QStringLiteral("--root is required"));
    if (!root.setDirectory(parser.value(rootOpt)))
        return fail(QStringLiteral("--root %1 is not a directory").arg(parser.value(rootOpt)));
    int port = 0;
    // toInt refuses negatives, and the upper bound is checked here, so 65536 is refused.
    if (!toInt(parser.value(portOpt), 0, &port) || port > 65535)
        return fail(QStringLiteral("--port wants a number from 0 to 65535"));
    FaultPlan plan;
    // A single malformed flag stops startup, so nothing is ever served with a partly built plan.
    for (const QString& f : parser.values(failOpt))
        if (!parseFaultFlag(f, plan))
            return fail(QStringLiteral("--fail %1: expected PATH=MODE[:COUNT] with a MODE of --help").arg(f));
    for (const QString& d : parser.values(delayOpt))
        if (!parseDelayFlag(d, plan))
            return fail(QStringLiteral("--delay %1: expected PATH=MS").arg(d));
    // --delay-ms is rewritten as a "*=MS" delay and applied after every --delay flag.
    if (parser.isSet(delayAllOpt) && !parseDelayFlag(QStringLiteral("*=") + parser.value(delayAllOpt), plan))
        return fail(QStringLiteral("--delay-ms wants a whole number of 0 or more"));
    if (parser.isSet(trickleOpt)) {
        int ms = 0;
        // Without this flag the plan keeps whatever trickle interval it starts with.
        if (!toInt(parser.value(trickleOpt), 1, &ms))
            return fail(QStringLiteral("--trickle-ms wants a whole number of 1 or more"));
        plan.setTrickleMs(ms);
    }
    // A certificate without a key, or a key without a certificate, is refused. Either both are
    // given or neither is.
    if (parser.isSet(certOpt) != parser.isSet(keyOpt))
        return fail(QStringLiteral("--cert and --key go together"));

    const bool tls = parser.isSet(certOpt);
    // An empty certificate path selects plain HTTP. A null result is reported as a certificate or
    // key that could not be loaded.
    std::unique_ptr<httplib::Server> server =
        StubServer::make(tls ? parser.value(certOpt) : QString(), parser.value(keyOpt));
    if (!server)
        return fail(QStringLiteral("cannot load the certificate or key"));
    // The updater asks for every file at once, each on a connection of its own.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };

    // The same handler serves GET and POST. The word after /_control/ picks the action, a missing
    // `path` targets "*", and every success answers with the plan's state.
    auto controlHandler = [&](const httplib::Request& req, httplib::Response& res) {
        // The ([a-z]+) group of the route, so only lowercase control names reach this handler.
        const std::string what = req.matches[1];
        auto param = [&](const char* name) { return QString::fromStdString(req.get_param_value(name)); };
        const QString path = req.has_param("path") ? param("path") : QStringLiteral("*");
        // Answers 400 with ok false. These refusals return before the logRequest at the end, so
        // they are not logged here.
        auto bad = [&](const QString& why) {
            QJsonObject o;
            o.insert(QStringLiteral("ok"), false);
            o.insert(QStringLiteral("description"), why);
            setJson(res, 400, o);
        };
        if (what == "fail") {
            FaultPlan::Mode mode;
            // Unlike --fail, count may be 0 here. Without a count, -1 is passed just as for the
            // flag.
            int count = -1;
            if (!FaultPlan::parseMode(param("mode"), &mode))
                return bad(QStringLiteral("mode is 404, 500, close, 302, 307, 204, empty, nolength, nolength-cut, "
                                          "endless, trickle or none"));
            if (req.has_param("count") && !toInt(param("count"), 0, &count))
                return bad(QStringLiteral("count wants a whole number of 0 or more"));
            plan.setFault(path, mode, count);
        } else if (what == "delay") {
            int ms = 0;
            if (!toInt(param("ms"), 0, &ms))
                return bad(QStringLiteral("ms wants a whole number of 0 or more"));
            plan.setDelay(path, ms);
        } else if (what == "trickle") {
            int ms = 0;
            if (!toInt(param("ms"), 1, &ms))
                return bad(QStringLiteral("ms wants a whole number of 1 or more"));
            plan.setTrickleMs(ms);
        } else if (what == "reset") {
            plan.clear();
        } else if (what != "state") {
            return bad(QStringLiteral("unknown control: ") + QString::fromStdString(what));
        }
        setJson(res, 200, plan.state());
        logRequest(req, res.status, qint64(res.body.size()), FaultPlan::Mode::None, 0);
    };
    // Registered before the catch-all GET, which httplib tries later, so control requests get no
    // delay or fault.
    server->Get(R"(/_control/([a-z]+))", controlHandler);
    server->Post(R"(/_control/([a-z]+))", controlHandler);

    // The order below decides which answer wins: the containment refusal, which is never delayed
    // or faulted, then the delay, an explicit 404 or 500, reading the file, Close, the quiet
    // faults, and last a plain 404 for a missing file.
    server->Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        const QString path = QString::fromUtf8(req.path.data(), int(req.path.size()));
        const FileRoot::Lookup found = root.find(path);
        if (found.status == FileRoot::Status::Forbidden) {
            // Never outside the directory, whatever the knobs say.
            setText(res, 403, "Forbidden\n");
            logRequest(req, 403, qint64(res.body.size()), FaultPlan::Mode::None, 0);
            return;
        }

        // The delay covers every outcome below, including faults and missing files, and it is
        // slept on this pool thread.
        const int delay = plan.delayFor(path);
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));

        // The plan is asked once per request, for found and missing files alike.
        const FaultPlan::Mode fault = plan.takeFault(path);
        if (fault == FaultPlan::Mode::NotFound || fault == FaultPlan::Mode::ServerError) {
            const int status = fault == FaultPlan::Mode::NotFound ? 404 : 500;
            setText(res, status, status == 404 ? "Not Found\n" : "Internal Server Error\n");
            logRequest(req, status, qint64(res.body.size()), fault, delay);
            return;
        }

        // The body stays empty for a missing file, so faults such as empty, endless or trickle
        // still answer for paths that do not exist.
        QByteArray body;
        if (found.status == FileRoot::Status::Found) {
            QFile file(found.filePath);
            // An existing file that cannot be opened gets 403, the same answer as a path outside
            // the root.
            if (!file.open(QIODevice::ReadOnly)) {
                setText(res, 403, "Forbidden\n");
                logRequest(req, 403, qint64(res.body.size()), fault, delay);
                return;
            }
            body = file.readAll();
        }

        if (fault == FaultPlan::Mode::Close) {
            // Promise the whole file, send half of it, then hang up.
            auto data = std::make_shared<QByteArray>(body);
            // At least 2 bytes are promised, so even a tiny file is announced longer than what is
            // sent. A 1-byte file promises 2 and sends 0, and a 10-byte file promises 10 and sends
            // 5.
            const size_t promised = size_t(std::max(2, body.size()));
            const size_t sent = size_t(body.size() / 2);
            res.status = 200;
            res.set_content_provider(promised, contentType(path),
                                     [data, sent](size_t offset, size_t, httplib::DataSink& sink) {
                                         // Returning false stops the reply short of its
                                         // Content-Length, so the client sees the connection cut.
                                         if (offset >= sent)
                                             return false;
                                         sink.write(data->constData() + offset, sent - offset);
                                         return true;
                                     });
            // Logged with the bytes meant to be sent, not with the promised length.
            logRequest(req, 200, qint64(sent), fault, delay);
            return;
        }
        if (answerQuietFault(fault, path, body, plan.trickleMs(), res)) {
            logRequest(req, res.status, qint64(res.body.size()), fault, delay);
            return;
        }

        // None of the fault answers above applied, so a path that is not a found file is refused
        // here.
        if (found.status != FileRoot::Status::Found) {
            setText(res, 404, "Not Found\n");
            logRequest(req, 404, qint64(res.body.size()), fault, delay);
            return;
        }
        res.status = 200;
        res.set_content(body.constData(), size_t(body.size()), contentType(path));
        logRequest(req, 200, qint64(body.size()), fault, delay);
    });

    // Requests that reach no handler (other methods, malformed lines).
    server->set_error_handler(httplib::Server::HandlerWithResponse(
        [&](const httplib::Request& req, httplib::Response& res) {
            // A reply that already has a body, such as the 403, 404, 500 or 400 texts set above,
            // is left as it is and not logged a second time.
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            // The status stays what it was. Only 404 gets its own text, and every other status
            // reads "Bad Request".
            setText(res, res.status, res.status == 404 ? "Not Found\n" : "Bad Request\n");
            logRequest(req, res.status, qint64(res.body.size()), FaultPlan::Mode::None, 0);
            return httplib::Server::HandlerResponse::Handled;
        }));

    // The returned port replaces the requested one, so --port 0 yields the port actually bound. A
    // value of 0 or less means binding failed.
    port = StubServer::bind(*server, parser.value(hostOpt), port);
    if (port <= 0)
        return fail(QStringLiteral("cannot listen on %1:%2").arg(parser.value(hostOpt), parser.value(portOpt)));

    // Printed only after binding succeeds, so a reader that sees this line can connect to the port
    // it names.
    const QJsonObject ready = StubServer::readyLine(QStringLiteral("update"), parser.value(hostOpt), port, tls);
    logLine(ready);

    // Blocks while serving. Exits with 0 when listening ends normally and with 1 when it fails.
    return server->listen_after_bind() ? 0 : 1;
}
