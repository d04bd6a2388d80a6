#pragma once

#include <QDateTime>
#include <QtGlobal>

// The program's two times. The wall clock is what the user reads and what
// records store ("since", "confirmed"); it jumps when the system time is set
// or corrected. Every interval the program measures (connection windows,
// back-offs, refresh spacing, liveness) is taken on the monotonic clock,
// which never jumps. Classes that measure intervals take a Clock so a test
// can move either time by hand.
class Clock
{
public:
    constexpr Clock() = default;
    virtual ~Clock() = default;

    // Milliseconds on a monotonic clock shared by the whole process (its
    // origin is unspecified: only differences mean anything).
    virtual qint64 steadyMs() const;
    // The date and time, in UTC. A local QDateTime goes through the
    // system's time zone on every subtraction and comparison (with glibc a
    // look at /etc/localtime each time), and the table and the scanners age
    // and compare thousands of records a second; convert with toLocalTime()
    // where a person reads the time.
    virtual QDateTime wallTime() const;

    // The machine's clocks. It holds no state, so it is shared freely.
    static const Clock& system();
};
