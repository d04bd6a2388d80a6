/*
 * Turns ages, distances and size ratios into the density table's cell text, giving an empty text
 * for values it treats as unknown or out of range.
 */
#include "TableFormat.h"

#include "PriceFormat.h"

#include <cmath>

QString TableFormat::age(int ageMs)
{
    constexpr int kDayMs = 24 * 3600 * 1000;
    if (ageMs < 0 || ageMs >= kDayMs)
        return QString();
    const int seconds = ageMs / 1000;
    // Hours are not padded: 3723000 ms is 3723 s, shown as 1:02:03.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString TableFormat::distance(double percent)
{
    if (!std::isfinite(percent))
        return QString();
    return PriceFormat::decimal(percent, 3) + QLatin1Char('%');
}

QString TableFormat::timesTypical(double times)
{
    if (!(times > 0) || !std::isfinite(times))
        return QString();
    // One decimal always, as the wall journal writes it.
    return QStringLiteral("×") + QString::number(times, 'f', 1);
}
