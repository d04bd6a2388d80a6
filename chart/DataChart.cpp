/*
 * Converts millisecond timestamps to local time and keeps the day, month and year of the last one
 * it saw, so that getTime labels a candle with only the largest calendar unit that changed since
 * the previous call.
 */
#include "DataChart.h"

#include <QDateTime>
#include <QLocale>

namespace {

QDateTime local(quint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::LocalTime);
}

} // namespace

void DataChart::setLastTime(quint64 ms)
{
    remember(ms);
}

QString DataChart::getTime(quint64 ms)
{
    const QDateTime at = local(ms);
    const QDate date = at.date();
    // The largest calendar unit that changed wins: each check overrides the last.
    QString text = at.toString(QStringLiteral("hh:mm"));
    if (date.day() != day)
        text = at.toString(QStringLiteral("dd"));
    if (date.month() != month)
        text = QLocale::system().toString(at, QStringLiteral("MMM"));
    if (date.year() != year)
        text = at.toString(QStringLiteral("yyyy"));
    // Stored after the comparisons, so the next label is measured against this one rather than
    // against the reference date.
    remember(ms);
    return text;
}

void DataChart::remember(quint64 ms)
{
    const QDate date = local(ms).date();
    day = date.day();
    month = date.month();
    year = date.year();
}
