#include "Clock.h"

#include <QElapsedTimer>

namespace {
const Clock kSystemClock;
} // namespace

qint64 Clock::steadyMs() const
{
    // QElapsedTimer's reference is the monotonic clock's origin, the same
    // for every timer of the process.
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

QDateTime Clock::wallTime() const
{
    return QDateTime::currentDateTimeUtc();
}

const Clock& Clock::system()
{
    return kSystemClock;
}
