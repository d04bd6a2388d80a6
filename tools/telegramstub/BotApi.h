#pragma once

#include "FloodControl.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <mutex>

namespace httplib {
struct Request;
}

// The Bot API methods the stub answers (sendMessage, getMe), with the real
// service's checks and error texts. Thread-safe: the HTTP server calls it
// from its worker threads.
class BotApi
{
public:
    // One request as the service sees it, whatever way it came in.
    struct Call
    {
        QString httpMethod;               // "GET", "POST"
        QString encoding;                 // "query", "form", "json", "multipart"
        QString token;
        QString method;                   // API method as written in the path
        QHash<QString, QByteArray> params;  // UTF-8 values, already decoded
        QString decodeError;              // a body that could not be read
    };

    struct Reply
    {
        int status = 200;
        QJsonObject body;
        int retryAfter = 0;  // seconds, for a 429
        int messageId = 0;   // for a delivered message
    };

    static constexpr int maxTextLength = 4096;

    // Merges the query, a form, multipart or JSON body into one parameter set
    // (body values win over query values of the same name).
    static Call decode(const httplib::Request& request, const QString& token, const QString& method);
    // "<bot id>:<secret>" with the shapes real tokens have.
    static bool isWellFormedToken(const QString& token);

    explicit BotApi(FloodControl* flood);

    // When set, only this token is accepted; others get 401 as unknown bots do.
    void setOnlyToken(const QString& token);

    Reply handle(const Call& call, const QDateTime& wallClock, FloodControl::Clock::time_point now);

    static Reply error(int status, const QString& description);

private:
    Reply sendMessage(const Call& call, const QDateTime& wallClock, FloodControl::Clock::time_point now);
    Reply getMe(const Call& call) const;

    FloodControl* flood_;
    QString onlyToken_;
    std::mutex mutex_;
    QHash<QString, int> lastMessageId_;  // per chat, as message ids are
};
