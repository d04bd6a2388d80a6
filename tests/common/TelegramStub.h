#pragma once

// Runs the Telegram Bot API stand-in (tools/telegramstub) for a test: starts
// it on a free loopback port, waits for its ready line, and reads what it
// recorded. The process is killed when the object goes. A test using it needs
// add_dependencies(<test> telegramstub) in its CMakeLists.txt.
//
//   TelegramStub stub({"--rate", "0"});
//   QVERIFY2(stub.isReady(), qPrintable(stub.error()));
//   ... point the program at stub.baseUrl(), send ...
//   QVERIFY(stub.waitForRecords(1));
//   QCOMPARE(stub.records().at(0).value("text").toString(), expected);

#include "LocalHttp.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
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

class TelegramStub
{
public:
    // A token of the shape the stub (and the real service) accepts.
    static QString validToken() { return QStringLiteral("123456789:AAHdqTcvCH1vGWJxfSeofSAs0K5PALDsaw0"); }
    static QString program() { return QStringLiteral(TM_BINARY_DIR "/tools/telegramstub/telegramstub"); }

    // `extraArgs` go to the stub as they are (see tools/telegramstub/README.md).
    // Unless they name one, the record file is a temporary one.
    explicit TelegramStub(const QStringList& extraArgs = {}, int readyTimeoutMs = 10000)
    {
        QStringList args = extraArgs;
        if (!args.contains(QStringLiteral("--record"))) {
            recordPath_ = tmp_.filePath(QStringLiteral("records.jsonl"));
            args << QStringLiteral("--record") << recordPath_;
        } else {
            recordPath_ = args.value(args.indexOf(QStringLiteral("--record")) + 1);
        }
        process_.start(program(), args);
        if (!process_.waitForStarted(readyTimeoutMs)) {
            error_ = QStringLiteral("cannot start %1: %2").arg(program(), process_.errorString());
            return;
        }
        QDeadlineTimer deadline(readyTimeoutMs);
        while (!process_.canReadLine() && process_.state() == QProcess::Running && !deadline.hasExpired())
            process_.waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 1000)));
        if (!process_.canReadLine()) {
            error_ = QStringLiteral("the stub did not get ready: ")
                + QString::fromLocal8Bit(process_.readAllStandardError());
            return;
        }
        const QJsonObject ready = QJsonDocument::fromJson(process_.readLine()).object();
        base_ = QUrl(ready.value(QStringLiteral("telegram")).toString());
        if (!ready.value(QStringLiteral("ready")).toBool() || !base_.isValid() || base_.port() <= 0) {
            error_ = QStringLiteral("unexpected ready line");
            return;
        }
        output_ = process_.readAllStandardOutput();
        QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                         [this] { output_ += process_.readAllStandardOutput(); });
    }

    ~TelegramStub()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    TelegramStub(const TelegramStub&) = delete;
    TelegramStub& operator=(const TelegramStub&) = delete;

    bool isReady() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    // "http://127.0.0.1:PORT", the value for the "telegram" key of endpoints.json.
    QUrl baseUrl() const { return base_; }
    QString recordPath() const { return recordPath_; }
    QProcess& process() { return process_; }

    // "<base>/bot<token>/<method>" with the given query (already a query:
    // encode values with QUrlQuery or QUrl::toPercentEncoding as needed).
    QUrl methodUrl(const QString& token, const QString& method, const QString& encodedQuery = QString()) const
    {
        QUrl url = base_;
        url.setPath(QStringLiteral("/bot") + token + QLatin1Char('/') + method);
        if (!encodedQuery.isEmpty())
            url.setQuery(encodedQuery, QUrl::StrictMode);
        return url;
    }

    // Every request the stub has answered so far, oldest first.
    QList<QJsonObject> records() const
    {
        QList<QJsonObject> out;
        QFile f(recordPath_);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine().trimmed();
            if (!line.isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
        }
        return out;
    }

    // Runs the event loop until at least `count` records exist.
    bool waitForRecords(int count, int timeoutMs = 5000) const
    {
        return QTest::qWaitFor([&] { return records().size() >= count; }, timeoutMs);
    }

    // What the stub printed after its ready line (the delivered messages).
    QString output()
    {
        output_ += process_.readAllStandardOutput();
        return QString::fromUtf8(output_);
    }

    // Calls the control endpoint ("fail", "flood", "delay", "reset", "state")
    // and returns its JSON answer; an empty object when it did not answer 200.
    QJsonObject control(const QString& what, const QUrlQuery& query = QUrlQuery(), int timeoutMs = 5000)
    {
        QUrl url = base_;
        url.setPath(QStringLiteral("/_control/") + what);
        url.setQuery(query);
        return LocalHttp::getJsonObject(url, timeoutMs);
    }

private:
    QTemporaryDir tmp_;
    QProcess process_;
    QString recordPath_;
    QUrl base_;
    QString error_;
    QByteArray output_;
};
