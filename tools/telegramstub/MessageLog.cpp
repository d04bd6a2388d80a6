/*
 * Reports each handled request in up to three places. open optionally opens an append-mode record
 * file. write collects the fields from the call parameters and the reply body, then, under one
 * mutex, appends a compact JSON line to that file and prints a readable summary. Delivered
 * messages go to standard output and refusals to standard error. A reply that is ok but has no
 * positive message id is only recorded, not printed. If open was never called, or was given an
 * empty path, write skips the file but still prints.
 */
#include "MessageLog.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

bool MessageLog::open(const QString& path, QString* error)
{
    // file_ stays closed, so write leaves out the record line.
    if (path.isEmpty())
        return true;
    file_.setFileName(path);
    // Append keeps the lines of earlier runs. When the file cannot be opened, error receives Qt's
    // reason.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        if (error)
            *error = file_.errorString();
        return false;
    }
    return true;
}

void MessageLog::write(const QDateTime& time, const QString& path, const BotApi::Call& call,
                       const BotApi::Reply& reply)
{
    // A parameter that is absent becomes an empty string.
    const QString chatId = QString::fromUtf8(call.params.value(QStringLiteral("chat_id")));
    const QString text = QString::fromUtf8(call.params.value(QStringLiteral("text")));
    const QString parseMode = QString::fromUtf8(call.params.value(QStringLiteral("parse_mode")));
    // A body with no "ok" reads as false, which counts as a refusal below.
    const bool ok = reply.body.value(QStringLiteral("ok")).toBool();
    const QString description = reply.body.value(QStringLiteral("description")).toString();

    QJsonObject line;
    line.insert(QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs));
    line.insert(QStringLiteral("path"), path);
    line.insert(QStringLiteral("http_method"), call.httpMethod);
    line.insert(QStringLiteral("encoding"), call.encoding);
    line.insert(QStringLiteral("method"), call.method);
    line.insert(QStringLiteral("token"), call.token);
    line.insert(QStringLiteral("chat_id"), chatId);
    line.insert(QStringLiteral("text"), text);
    line.insert(QStringLiteral("parse_mode"), parseMode);
    line.insert(QStringLiteral("status"), reply.status);
    line.insert(QStringLiteral("ok"), ok);
    line.insert(QStringLiteral("description"), description);
    // Zero counts as absent for both message_id and retry_after, so those keys appear only when
    // they carry a value.
    if (reply.messageId > 0)
        line.insert(QStringLiteral("message_id"), reply.messageId);
    if (reply.retryAfter > 0)
        line.insert(QStringLiteral("retry_after"), reply.retryAfter);

    // The lock covers the file and both console streams, so lines from concurrent handlers do not
    // interleave.
    std::lock_guard<std::mutex> lock(mutex_);
    // Local time goes through the C library's time zone state; only this
    // thread at a time touches it.
    const QString clock = time.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    if (file_.isOpen()) {
        file_.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        // Flushing each line lets a test read the record while the stub is still running.
        file_.flush();
    }
    if (ok && reply.messageId > 0) {
        QString shown = clock + QStringLiteral("  chat ") + chatId;
        if (!parseMode.isEmpty())
            shown += QStringLiteral("  (") + parseMode + QLatin1Char(')');
        shown += QStringLiteral("  #%1\n").arg(reply.messageId);
        // Every line of the message is indented four spaces, so a multi-line text stays under its
        // header.
        for (const QString& l : text.split(QLatin1Char('\n')))
            shown += QStringLiteral("    ") + l + QLatin1Char('\n');
        const QByteArray out = shown.toUtf8();
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        std::fflush(stdout);
    } else if (!ok) {
        // Status 0 with no description prints as "connection cut".
        const QString shown = clock + QStringLiteral("  refused %1 %2 chat %3: %4\n")
                                          .arg(reply.status)
                                          .arg(path, chatId, description.isEmpty() ? QStringLiteral("connection cut") : description);
        const QByteArray out = shown.toUtf8();
        std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
        std::fflush(stderr);
    }
}
