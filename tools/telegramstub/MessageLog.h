#pragma once

#include "BotApi.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <mutex>

// Where the stub tells what it saw: one JSON line per request, flushed at
// once, in the record file (for tests), the delivered messages in readable
// form on standard output and the refused ones on standard error (for a
// person watching the demo).
class MessageLog
{
public:
    // An empty path keeps no record file.
    bool open(const QString& path, QString* error);

    // `status` 0 means the connection was cut without an answer.
    void write(const QDateTime& time, const QString& path, const BotApi::Call& call, const BotApi::Reply& reply);

private:
    std::mutex mutex_;
    QFile file_;
};
