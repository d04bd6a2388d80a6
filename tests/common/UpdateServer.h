#pragma once

// Runs the update server stand-in (tools/updateserver) for a test: serves a
// directory on a free loopback port, waits for the ready line and reads the
// request log it prints. The process is killed when the object goes. A test
// using it needs add_dependencies(<test> updateserver) in its CMakeLists.txt.
//
//   UpdateServer server;                       // serves a fresh temporary directory
//   server.put("update.json", manifest);
//   server.put("files/Tidemarker.exe", bytes);
//   QVERIFY2(server.start(), qPrintable(server.error()));
//   ... point the program at server.baseUrl() ...
//   QVERIFY(server.waitForRequests(2));

#include "LocalHttp.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

class UpdateServer
{
public:
    static QString program() { return QStringLiteral(TM_BINARY_DIR "/tools/updateserver/updateserver"); }

    // Serves `root`, or a temporary directory of its own when `root` is empty.
    explicit UpdateServer(const QString& root = QString())
        : root_(root.isEmpty() ? tmp_.path() : root)
    {
    }

    ~UpdateServer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    QString root() const { return root_; }

    // Writes a file under the served directory, making its folders.
    bool put(const QString& relativePath, const QByteArray& content) const
    {
        const QString path = QDir(root_).filePath(relativePath);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
    }

    // Starts the server with `extraArgs` (see tools/updateserver/README.md)
    // and waits for its ready line.
    bool start(const QStringList& extraArgs = {}, int readyTimeoutMs = 10000)
    {
        process_.start(program(), QStringList{QStringLiteral("--root"), root_} + extraArgs);
        if (!process_.waitForStarted(readyTimeoutMs)) {
            error_ = QStringLiteral("cannot start %1: %2").arg(program(), process_.errorString());
            return false;
        }
        QDeadlineTimer deadline(readyTimeoutMs);
        while (!process_.canReadLine() && process_.state() == QProcess::Running && !deadline.hasExpired())
            process_.waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 1000)));
        if (!process_.canReadLine()) {
            error_ = QStringLiteral("the server did not get ready: ")
                + QString::fromLocal8Bit(process_.readAllStandardError());
            return false;
        }
        const QJsonObject ready = QJsonDocument::fromJson(process_.readLine()).object();
        base_ = QUrl(ready.value(QStringLiteral("update")).toString());
        if (!ready.value(QStringLiteral("ready")).toBool() || !base_.isValid() || base_.port() <= 0) {
            error_ = QStringLiteral("unexpected ready line");
            return false;
        }
        error_.clear();
        return true;
    }

    QString error() const { return error_; }
    // "http://127.0.0.1:PORT", the value for the "update" key of endpoints.json.
    QUrl baseUrl() const { return base_; }
    QProcess& process() { return process_; }

    // The base URL followed by `path` ("/update.json"), as the updater joins them.
    QUrl url(const QString& path) const { return QUrl(base_.toString() + path); }

    // The request log so far: {"time","method","path","status","bytes"[,"fault"][,"delay_ms"]}.
    QList<QJsonObject> requests()
    {
        log_ += process_.readAllStandardOutput();
        QList<QJsonObject> out;
        for (const QByteArray& line : log_.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (!o.isEmpty())
                out.append(o);
        }
        return out;
    }

    // Runs the event loop until at least `count` requests have been logged.
    bool waitForRequests(int count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return requests().size() >= count; }, timeoutMs);
    }

    // Calls the control endpoint ("fail", "delay", "reset", "state") and
    // returns its JSON answer; an empty object when it did not answer 200.
    QJsonObject control(const QString& what, const QUrlQuery& query = QUrlQuery(), int timeoutMs = 5000)
    {
        QUrl u = url(QStringLiteral("/_control/") + what);
        u.setQuery(query);
        return LocalHttp::getJsonObject(u, timeoutMs);
    }

private:
    QTemporaryDir tmp_;
    QString root_;
    QProcess process_;
    QUrl base_;
    QString error_;
    QByteArray log_;
};
