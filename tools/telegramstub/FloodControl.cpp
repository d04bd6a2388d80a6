/*
 * Applies a token-bucket limit per chat, with every member guarded by one mutex. admit refills a
 * chat's bucket lazily from the time since its last refill, then either takes one token or records
 * a block time. waitMs repeats the same arithmetic without changing any state. setSettings clamps
 * burst and retryAfter and forgets all chats, so the new limits start with full buckets.
 */
#include "FloodControl.h"

#include <algorithm>
#include <cmath>

namespace {

int wholeSecondsUntil(FloodControl::Clock::time_point then, FloodControl::Clock::time_point now)
{
    // The 1e-9 slack keeps float noise from adding a second: exactly 2.0 s gives 2. Anything below
    // one second still gives 1.
    const double s = std::chrono::duration<double>(then - now).count();
    return std::max(1, static_cast<int>(std::ceil(s - 1e-9)));
}

} // namespace

FloodControl::Settings FloodControl::settings() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

void FloodControl::setSettings(const Settings& settings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
    settings_.burst = std::max(1, settings_.burst);
    settings_.retryAfter = std::max(0, settings_.retryAfter);
    chats_.clear();
}

void FloodControl::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    chats_.clear();
}

int FloodControl::admit(const QString& chat, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // With no limit, no chat is recorded at all.
    if (settings_.rate <= 0)
        return 0;

    auto it = chats_.find(chat);
    if (it == chats_.end())
        it = chats_.insert(chat, Chat{double(settings_.burst), now, Clock::time_point()});
    Chat& c = it.value();
    // While blocked, nothing is refilled or taken; only the remaining whole seconds are returned.
    if (now < c.blockedUntil)
        return wholeSecondsUntil(c.blockedUntil, now);

    const double elapsed = std::chrono::duration<double>(now - c.refilled).count();
    // Rate 1, burst 3, 0.2 tokens and 0.5 s elapsed give 0.7; a clock going backwards adds
    // nothing.
    c.tokens = std::min(double(settings_.burst), c.tokens + std::max(0.0, elapsed) * settings_.rate);
    c.refilled = now;
    if (c.tokens >= 1.0 - 1e-9) {
        c.tokens = std::max(0.0, c.tokens - 1.0);
        return 0;
    }

    int wait = settings_.retryAfter;
    if (wait <= 0)
        wait = std::max(1, static_cast<int>(std::ceil((1.0 - c.tokens) / settings_.rate - 1e-9)));
    c.blockedUntil = now + std::chrono::seconds(wait);
    return wait;
}

qint64 FloodControl::waitMs(const QString& chat, Clock::time_point now) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = chats_.constFind(chat);
    if (settings_.rate <= 0 || it == chats_.constEnd())
        return 0;
    const Chat& c = it.value();
    // A chat that was never blocked has a blockedUntil in the past, so this is negative and only
    // the bucket term or the final clamp decides.
    double wait = std::chrono::duration<double, std::milli>(c.blockedUntil - now).count();
    const double elapsed = std::chrono::duration<double>(now - c.refilled).count();
    const double tokens = std::min(double(settings_.burst), c.tokens + std::max(0.0, elapsed) * settings_.rate);
    if (tokens < 1.0 - 1e-9)
        wait = std::max(wait, (1.0 - tokens) / settings_.rate * 1000.0);
    return std::max<qint64>(0, static_cast<qint64>(std::ceil(wait)));
}
