#pragma once

#include <QString>
#include <QtGlobal>

// Time-axis labels that show only what changed since the previous label: the
// clock time, or the day, the month name or the year when one of those rolled
// over. Labels must be asked for from older to newer times, after
// `setLastTime` has set the reference date.
class DataChart
{
public:
    qint32 day = 0;   // 1..31 of the last label (or of the reference time)
    qint32 month = 0; // 1..12
    qint32 year = 0;

    void setLastTime(quint64 ms);
    QString getTime(quint64 ms);

private:
    void remember(quint64 ms);
};
