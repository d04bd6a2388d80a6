/*
 * Enforces a per-client rolling weight budget. Each client record keeps its spends as (time,
 * weight) pairs in arrival order, their running sum, the end of any Retry-After and of any ban,
 * and a ban count. admit and used first drop spends that have left the window; waitMs only reads,
 * never prunes or creates a record. Records are created on first admit or used and live until
 * reset.
 */
#include "WeightLimiter.h"

#include <algorithm>

namespace {

const qint64 kMaxBanMs = 3LL * 24 * 3600 * 1000;

qint64 ceilSeconds(qint64 ms)
{
    // Rounds up to whole seconds with a floor of 1: 1 ms gives 1, 1001 ms gives 2, 0 gives 1.
    return std::max<qint64>(1, (ms + 999) / 1000);
}

} // namespace

WeightLimiter::WeightLimiter(int limit, qint64 windowMs, qint64 banMs)
    : limit_(limit)
    , windowMs_(windowMs)
    , banMs_(banMs)
{
}

void WeightLimiter::prune(Client& c, qint64 now) const
{
    // A spend exactly one window old is already out: window 60000, spend at 1000, now 61000 drops
    // it.
    while (!c.spent.empty() && c.spent.front().first <= now - windowMs_) {
        c.sum -= c.spent.front().second;
        c.spent.pop_front();
    }
}

int WeightLimiter::used(const QString& client, qint64 now)
{
    Client& c = clients_[client];
    prune(c, now);
    return c.sum;
}

qint64 WeightLimiter::waitMs(const QString& client, qint64 now) const
{
    const auto it = clients_.constFind(client);
    if (it == clients_.constEnd())
        return 0;
    return std::max<qint64>({0, it->limitedUntil - now, it->bannedUntil - now});
}

WeightLimiter::Verdict WeightLimiter::admit(const QString& client, int weight, qint64 now)
{
    Client& c = clients_[client];
    prune(c, now);
    Verdict v;
    v.used = c.sum;
    if (c.bannedUntil > now) {
        v.status = 418;
        v.bannedUntil = c.bannedUntil;
        v.retryAfterS = ceilSeconds(c.bannedUntil - now);
        return v;
    }
    // A request that fits is admitted even while an earlier Retry-After is still running.
    if (c.sum + weight <= limit_) {
        c.spent.emplace_back(now, weight);
        c.sum += weight;
        v.used = c.sum;
        return v;
    }
    if (c.limitedUntil > now) {
        // Told to wait and came back early: banned, longer each time.
        ++c.bans;
        qint64 ban = banMs_;
        // Each further ban doubles: banMs 120000 gives 120000, 240000, then 480000 on the third
        // ban.
        for (int i = 1; i < c.bans && ban < kMaxBanMs; ++i)
            ban *= 2;
        ban = std::min(ban, kMaxBanMs);
        c.bannedUntil = now + ban;
        c.limitedUntil = 0;
        v.status = 418;
        v.bannedUntil = c.bannedUntil;
        v.retryAfterS = ceilSeconds(ban);
        return v;
    }
    // The wait until enough of the window has rolled off for this request.
    int freed = 0;
    qint64 until = now + windowMs_;
    // Walks spends oldest first until the freed weight makes room: limit 10, spends (0,4),(5,6),
    // weight 3 stops after the first, so the wait ends at 0 + window.
    for (const auto& s : c.spent) {
        freed += s.second;
        if (c.sum - freed + weight <= limit_) {
            until = s.first + windowMs_;
            break;
        }
    }
    // Keeps the limit at least 1 ms ahead, and past the window when the request never fits.
    c.limitedUntil = std::max(until, now + 1);
    v.status = 429;
    v.retryAfterS = ceilSeconds(c.limitedUntil - now);
    return v;
}
