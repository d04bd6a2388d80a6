#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <utility>

// The exchange's REST weight budget per client address: a rolling window of
// spent weight; a request that does not fit gets 429 with Retry-After, and a
// client that sends again before that time is up is banned (418), for
// `banMs` at first and twice as long for every further ban, up to 3 days.
class WeightLimiter
{
public:
    struct Verdict
    {
        int status = 200;      // 200, 429 or 418
        qint64 retryAfterS = 0;
        qint64 bannedUntil = 0; // ms since epoch, for 418
        int used = 0;           // weight spent in the window, this request included
    };

    WeightLimiter(int limit, qint64 windowMs, qint64 banMs);

    Verdict admit(const QString& client, int weight, qint64 now);
    int used(const QString& client, qint64 now);
    // How long the client must still wait before sending again: the rest of
    // a ban or of a Retry-After it was given; 0 when it may send.
    qint64 waitMs(const QString& client, qint64 now) const;
    int limit() const { return limit_; }
    void setLimit(int limit) { limit_ = limit; }
    void reset() { clients_.clear(); }

private:
    struct Client
    {
        std::deque<std::pair<qint64, int>> spent;
        int sum = 0;
        qint64 limitedUntil = 0;
        qint64 bannedUntil = 0;
        int bans = 0;
    };
    void prune(Client& c, qint64 now) const;

    int limit_;
    qint64 windowMs_;
    qint64 banMs_;
    QHash<QString, Client> clients_;
};
