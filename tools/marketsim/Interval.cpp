/*
 * Maps Binance kline interval names to candle open times in UTC milliseconds. Fixed intervals take
 * a length from one table and floor the time to a multiple of it, weeks shifted so they open on
 * Monday; the one calendar interval, 1M, goes through QDateTime to the first of the month. A name
 * outside the table has length 0, so openOf, nextOpen and previousOpen need a name that passes
 * isValid.
 */
#include "Interval.h"

#include <QDateTime>

namespace Interval {

namespace {

const qint64 kSecond = 1000;
const qint64 kMinute = 60 * kSecond;
const qint64 kHour = 60 * kMinute;
const qint64 kDay = 24 * kHour;
const qint64 kWeek = 7 * kDay;
// 1970-01-01 was a Thursday; weeks open on Mondays, four days later.
const qint64 kWeekOffset = 4 * kDay;

qint64 fixedLength(const QString& name)
{
    static const QHash<QString, qint64> lengths = {
        {QStringLiteral("1s"), kSecond},
        {QStringLiteral("1m"), kMinute},      {QStringLiteral("3m"), 3 * kMinute},
        {QStringLiteral("5m"), 5 * kMinute},  {QStringLiteral("15m"), 15 * kMinute},
        {QStringLiteral("30m"), 30 * kMinute}, {QStringLiteral("1h"), kHour},
        {QStringLiteral("2h"), 2 * kHour},    {QStringLiteral("4h"), 4 * kHour},
        {QStringLiteral("6h"), 6 * kHour},    {QStringLiteral("8h"), 8 * kHour},
        {QStringLiteral("12h"), 12 * kHour},  {QStringLiteral("1d"), kDay},
        {QStringLiteral("3d"), 3 * kDay},     {QStringLiteral("1w"), kWeek},
    };
    return lengths.value(name, 0);
}

bool isMonth(const QString& name)
{
    return name == QLatin1String("1M");
}

// Rounds toward negative infinity, where C++ division truncates toward zero: with length 60000 and
// no offset, t = -1 gives q = 0 and remainder -1, so q becomes -1 and the open is -60000.
qint64 floorTo(qint64 t, qint64 length, qint64 offset)
{
    qint64 shifted = t - offset;
    qint64 q = shifted / length;
    if (shifted % length < 0)
        --q;
    return q * length + offset;
}

QDateTime monthStart(qint64 t)
{
    const QDate d = QDateTime::fromMSecsSinceEpoch(t, Qt::UTC).date();
    // The UTC date of t, reset to midnight on its first day.
    return QDateTime(QDate(d.year(), d.month(), 1), QTime(0, 0), Qt::UTC);
}

} // namespace

const QStringList& all()
{
    static const QStringList names = {
        QStringLiteral("1s"), QStringLiteral("1m"), QStringLiteral("3m"), QStringLiteral("5m"), QStringLiteral("15m"),
        QStringLiteral("30m"), QStringLiteral("1h"), QStringLiteral("2h"), QStringLiteral("4h"),
        QStringLiteral("6h"), QStringLiteral("8h"), QStringLiteral("12h"), QStringLiteral("1d"),
        QStringLiteral("3d"), QStringLiteral("1w"), QStringLiteral("1M"),
    };
    return names;
}

bool isValid(const QString& name)
{
    return isMonth(name) || fixedLength(name) > 0;
}

bool isValidOn(const QString& name, bool spot)
{
    // Every valid name except 1s is accepted when not on spot.
    return isValid(name) && (spot || name != QLatin1String("1s"));
}

qint64 nominalMs(const QString& name)
{
    // 1M has no fixed length in the table, so it is given 30 days here.
    return isMonth(name) ? 30 * kDay : fixedLength(name);
}

qint64 openOf(const QString& name, qint64 t)
{
    if (isMonth(name))
        return monthStart(t).toMSecsSinceEpoch();
    const qint64 length = fixedLength(name);
    // For 1w, t = 0, a Thursday, shifts to -4 days, floors to -7 days and comes back to -3 days,
    // the Monday before.
    return floorTo(t, length, length == kWeek ? kWeekOffset : 0);
}

qint64 nextOpen(const QString& name, qint64 open)
{
    if (isMonth(name))
        return monthStart(open).addMonths(1).toMSecsSinceEpoch();
    return open + fixedLength(name);
}

qint64 previousOpen(const QString& name, qint64 open)
{
    if (isMonth(name))
        return monthStart(open).addMonths(-1).toMSecsSinceEpoch();
    return open - fixedLength(name);
}

} // namespace Interval
