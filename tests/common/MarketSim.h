#pragma once

// Runs the market simulator (tools/marketsim) for a test: starts the built
// program on free loopback ports, waits for its ready line, gives the base
// URLs, writes a data/endpoints.json pointing at it, and calls its control
// interface (tools/marketsim/README.md). The process is killed when the
// object goes. A test using it needs add_dependencies(<test> marketsim) in
// its CMakeLists.txt, so ctest never runs a stale or missing simulator.
//
//   MarketSim sim;
//   QVERIFY2(sim.start({"--symbols", "BTCUSDT,ETHUSDT", "--spot-depth-ms", "100"}), qPrintable(sim.error()));
//   QVERIFY(sim.writeEndpoints(workDir.path()));
//   sim.control("POST", "/wall", {{"market", "spot"}, {"symbol", "BTCUSDT"}, {"side", "bid"},
//                                 {"price", "27000"}, {"quantity", "50"}});
//   const QJsonObject truth = sim.book("spot", "BTCUSDT");

#include "LocalHttp.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QProcess>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

class MarketSim
{
public:
    static QString program() { return QStringLiteral(TM_BINARY_DIR "/tools/marketsim/marketsim"); }

    using Reply = LocalHttp::Reply;

    MarketSim() = default;
    ~MarketSim() { stop(); }
    MarketSim(const MarketSim&) = delete;
    MarketSim& operator=(const MarketSim&) = delete;

    // Starts the simulator with `extraArgs` (see `marketsim --help`; every
    // port defaults to a free one) and waits for its ready line.
    bool start(const QStringList& extraArgs = {}, int readyTimeoutMs = 15000)
    {
        stop();
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(program(), extraArgs);
        if (!process_.waitForStarted(readyTimeoutMs)) {
            error_ = QStringLiteral("cannot start %1: %2").arg(program(), process_.errorString());
            return false;
        }
        QDeadlineTimer deadline(readyTimeoutMs);
        while (!process_.canReadLine() && process_.state() == QProcess::Running && !deadline.hasExpired())
            process_.waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 1000)));
        if (!process_.canReadLine()) {
            error_ = QStringLiteral("the simulator did not get ready: ") + QString::fromLocal8Bit(process_.readAllStandardError());
            return false;
        }
        ready_ = QJsonDocument::fromJson(process_.readLine()).object();
        if (!ready_.value(QStringLiteral("ready")).toBool() || !control().isValid() || control().port() <= 0) {
            error_ = QStringLiteral("unexpected ready line");
            return false;
        }
        error_.clear();
        return true;
    }

    void stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QString error() const { return error_; }
    QProcess& process() { return process_; }
    // Everything the simulator wrote on standard error so far.
    QByteArray log()
    {
        log_ += process_.readAllStandardError();
        return log_;
    }

    // The ready line: {"ready":true,"spotRest":...,"futuresRest":...,
    // "spotStream":...,"futuresStream":...,"control":...}.
    QJsonObject readyLine() const { return ready_; }
    QUrl spotRest() const { return url(QStringLiteral("spotRest")); }
    QUrl futuresRest() const { return url(QStringLiteral("futuresRest")); }
    QUrl spotStream() const { return url(QStringLiteral("spotStream")); }
    QUrl futuresStream() const { return url(QStringLiteral("futuresStream")); }
    QUrl control() const { return url(QStringLiteral("control")); }
    QUrl rest(bool spot) const { return spot ? spotRest() : futuresRest(); }
    QUrl stream(bool spot) const { return spot ? spotStream() : futuresStream(); }

    // A base URL followed by a path and query ("/api/v3/depth?symbol=BTCUSDT").
    static QUrl join(const QUrl& base, const QString& pathAndQuery) { return QUrl(base.toString() + pathAndQuery); }

    // Writes <workDir>/data/endpoints.json with the simulator's four market
    // endpoints, plus any `extra` keys (e.g. "telegram", "update").
    bool writeEndpoints(const QString& workDir, const QJsonObject& extra = {}) const
    {
        if (!QDir(workDir).mkpath(QStringLiteral("data")))
            return false;
        QJsonObject o = extra;
        for (const char* key : {"spotRest", "futuresRest", "spotStream", "futuresStream"})
            o.insert(QLatin1String(key), ready_.value(QLatin1String(key)));
        QSaveFile f(QDir(workDir).filePath(QStringLiteral("data/endpoints.json")));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QJsonDocument(o).toJson());
        return f.commit();
    }

    // Calls the control interface; `args` go as a JSON body (POST, DELETE) or
    // as the query (GET). Returns the JSON answer, with "httpStatus" added.
    QJsonObject control(const QByteArray& method, const QString& path, const QJsonObject& args = {}, int timeoutMs = 5000)
    {
        QUrl u = join(control(), path);
        QByteArray body;
        if (method == "GET") {
            QUrlQuery q;
            for (auto it = args.begin(); it != args.end(); ++it)
                q.addQueryItem(it.key(), it.value().isString() ? it.value().toString() : it.value().toVariant().toString());
            u.setQuery(q);
        } else {
            body = QJsonDocument(args).toJson(QJsonDocument::Compact);
        }
        const Reply r = fetch(u, method, body, timeoutMs);
        QJsonObject answer = r.json().object();
        answer.insert(QStringLiteral("httpStatus"), r.status);
        return answer;
    }

    // The simulator's true book of a pair: {"lastUpdateId", "price", "bids",
    // "asks" ([price, quantity] strings as the exchange writes them), "walls", ...}.
    QJsonObject book(const QString& market, const QString& symbol)
    {
        return control("GET", QStringLiteral("/book"), {{QStringLiteral("market"), market}, {QStringLiteral("symbol"), symbol}});
    }

    // A plain HTTP request, run to its end in a local event loop.
    static Reply fetch(const QUrl& url, const QByteArray& method = "GET", const QByteArray& body = QByteArray(),
                       int timeoutMs = 10000)
    {
        return LocalHttp::fetch(url, method, body, timeoutMs);
    }

private:
    QUrl url(const QString& key) const { return QUrl(ready_.value(key).toString()); }

    QProcess process_;
    QJsonObject ready_;
    QString error_;
    QByteArray log_;
};
