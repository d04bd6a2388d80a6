#include "TelegramFormat.h"

#include "TableFormat.h"

#include <QStringList>

#include <cmath>

// The same writing as the density table's, so a message and the table
// never show one wall two ways.
QString TelegramFormat::number(double value)
{
    return TableFormat::number(value);
}

QString TelegramFormat::abbreviated(double value)
{
    return TableFormat::abbreviate(value);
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
