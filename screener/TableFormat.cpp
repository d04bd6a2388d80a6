#include "TableFormat.h"

#include <cmath>

QString TableFormat::number(double value)
{
    return QString::number(value, 'g', 6);
}

QString TableFormat::abbreviate(double value)
{
    if (value / 1000000.0 > 1)
        return number(std::trunc(value / 100000.0) / 10.0) + QLatin1Char('m');
    if (value / 1000.0 > 1)
        return number(std::trunc(value / 100.0) / 10.0) + QLatin1Char('k');
    return number(value);
}

QString TableFormat::age(int ageMs)
{
    constexpr int kDayMs = 24 * 3600 * 1000;
    if (ageMs < 0 || ageMs >= kDayMs)
        return QString();
    const int seconds = ageMs / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString TableFormat::distance(double percent)
{
    if (!std::isfinite(percent))
        return QString();
    return number(std::round(percent * 1000.0) / 1000.0) + QLatin1Char('%');
}
