#pragma once

#include "Clock.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

class QTimer;

// The exchange bans an address that opens more than 300 stream connections
// in 5 minutes. Every new stream connection of the program (order books and
// chart klines alike) asks this budget first, so a network blip that drops
// hundreds of sockets turns into a paced reconnect, never into a ban.
class StreamBudget : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultConnections = 280; // 300 less headroom
    // Five minutes, and a margin: the server stamps a connection when it
    // accepts it, a little after we asked, so a window measured exactly from
    // our side would reopen a moment before the server's does.
    static constexpr qint64 kDefaultWindowMs = 5 * 60 * 1000 + 15000;

    explicit StreamBudget(int connections = kDefaultConnections, qint64 windowMs = kDefaultWindowMs,
                          QObject* parent = nullptr);

    // Calls `go` once a new connection fits in the budget: at once when it
    // does, later otherwise, and never if `context` is destroyed first.
    void request(QObject* context, std::function<void()> go);

    int usedInWindow() const;
    int waiting() const { return int(waiting_.size()); }

    // The window is measured on this clock's monotonic time, so setting the
    // system time neither empties it early nor stalls it.
    void setClock(const Clock* clock) { clock_ = clock ? clock : &Clock::system(); }
    // Lets the waiters whose turn has come go (the wake-up timer calls it).
    void pump();

private:
    struct Waiter
    {
        QPointer<QObject> context;
        std::function<void()> go;
    };

    qint64 now() const { return clock_->steadyMs(); }

    const Clock* clock_ = &Clock::system();
    int connections_;
    qint64 windowMs_;
    QTimer* wake_;
    std::deque<qint64> opened_; // times of the window's connections, oldest first
    std::deque<Waiter> waiting_;
    bool warned_ = false;
};
