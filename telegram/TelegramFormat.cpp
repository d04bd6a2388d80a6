#include "TelegramFormat.h"

#include <QStringList>

#include <cmath>

QString TelegramFormat::number(double value)
{
    return QString::number(value, 'g', 6);
}

QString TelegramFormat::abbreviated(double value)
{
    if (value / 1000000.0 > 1)
        return number(std::trunc(value / 100000.0) / 10.0) + QLatin1Char('m');
    if (value / 1000.0 > 1)
        return number(std::trunc(value / 100.0) / 10.0) + QLatin1Char('k');
    return number(value);
}

QString TelegramFormat::distance(double percent)
{
    return number(std::round(percent * 1000.0) / 1000.0);
}

QString TelegramFormat::bold(const QString& text)
{
    QString out;
    const QStringList runs = text.split(QLatin1Char('*'));
    for (int i = 0; i < runs.size(); ++i) {
        if (i > 0)
            out += QLatin1String("\\*");
        // "**" would be an empty entity: an empty run is simply left out.
        if (!runs.at(i).isEmpty())
            out += QLatin1Char('*') + runs.at(i) + QLatin1Char('*');
    }
    return out;
}
