#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>

// The per-chat flood limit of the Bot API: each chat has a bucket of `burst`
// messages that refills at `rate` messages per second. A message that finds
// the bucket empty is refused, and the chat stays refused for `retry_after`
// seconds (counting down), as the real service does.
class FloodControl
{
public:
    using Clock = std::chrono::steady_clock;

    struct Settings
    {
        double rate = 1.0;   // messages per second per chat; 0 or less: no limit
        int burst = 1;       // messages a quiet chat may send at once
        int retryAfter = 0;  // seconds to block after a refusal; 0: until a message fits again
    };

    Settings settings() const;
    void setSettings(const Settings& settings);
    // Forgets every chat's history.
    void reset();

    // Counts a message for `chat` at `now`: 0 when it may go, else the
    // whole seconds the sender must wait (at least 1).
    int admit(const QString& chat, Clock::time_point now);
    // How long `chat` must still wait at `now` before a message fits, in
    // milliseconds: the rest of a refusal, or until its bucket holds one
    // message again. 0 when a message would go now.
    qint64 waitMs(const QString& chat, Clock::time_point now) const;

private:
    struct Chat
    {
        double tokens = 0;
        Clock::time_point refilled;
        Clock::time_point blockedUntil;
    };

    mutable std::mutex mutex_;
    Settings settings_;
    QHash<QString, Chat> chats_;
};
