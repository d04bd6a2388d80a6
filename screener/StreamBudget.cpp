/*
 * Limits stream connection openings to `connections` per sliding window. request queues a
 * callback; pump runs waiters in order while the budget allows, records each opening's time, and
 * drops waiters whose context is gone. While any still wait, a single-shot timer calls pump again
 * once the oldest opening leaves the window.
 */
#include "StreamBudget.h"

#include "Log.h"

#include <QTimer>

StreamBudget::StreamBudget(int connections, qint64 windowMs, QObject* parent)
    : QObject(parent)
    , connections_(connections)
    , windowMs_(windowMs)
    , wake_(new QTimer(this))
{
    wake_->setSingleShot(true);
    connect(wake_, &QTimer::timeout, this, &StreamBudget::pump);
}

int StreamBudget::usedInWindow() const
{
    const qint64 from = now() - windowMs_;
    int used = 0;
    for (qint64 t : opened_)
        used += t > from ? 1 : 0;
    return used;
}

void StreamBudget::request(QObject* context, std::function<void()> go)
{
    waiting_.push_back({context, std::move(go)});
    pump();
}

void StreamBudget::pump()
{
    const qint64 t = now();
    // Openings at or before now minus the window stop counting, matching usedInWindow's
    // strictly-later test.
    while (!opened_.empty() && opened_.front() <= t - windowMs_)
        opened_.pop_front();
    while (!waiting_.empty()) {
        if (!waiting_.front().context) {
            waiting_.pop_front();
            continue;
        }
        if (int(opened_.size()) >= connections_)
            break;
        // The waiter is taken off the queue before go runs, so a callback that calls request again
        // sees the queue without it.
        Waiter w = std::move(waiting_.front());
        waiting_.pop_front();
        opened_.push_back(t);
        w.go();
    }
    if (!waiting_.empty()) {
        if (!warned_) {
            qCInfo(lcNet) << "stream connections: budget of" << connections_ << "per"
                          << windowMs_ / 1000 << "s reached," << waiting_.size() << "waiting";
            warned_ = true;
        }
        if (!wake_->isActive())
            wake_->start(int(qMax<qint64>(1, opened_.front() + windowMs_ - t + 1)));
    } else {
        warned_ = false;
    }
}
