#pragma once

// A clock a test moves by hand: advance() lets time pass on both clocks,
// jumpWall() sets the system time forward or back as a user or a time
// service would, leaving the monotonic clock where it was.

#include "Clock.h"

class ManualClock : public Clock
{
public:
    ManualClock()
        : steady_(1000000)
        , wall_(QDateTime(QDate(2025, 3, 10), QTime(12, 0)))
    {
    }

    qint64 steadyMs() const override { return steady_; }
    QDateTime wallTime() const override { return wall_; }

    void advance(qint64 ms)
    {
        steady_ += ms;
        wall_ = wall_.addMSecs(ms);
    }
    void jumpWall(qint64 ms) { wall_ = wall_.addMSecs(ms); }

private:
    qint64 steady_;
    QDateTime wall_;
};
