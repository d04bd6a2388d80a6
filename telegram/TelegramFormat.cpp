#include "TelegramFormat.h"

#include "PriceFormat.h"

#include <QStringList>

QString TelegramFormat::distance(double percent)
{
    return PriceFormat::decimal(percent, 3);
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
