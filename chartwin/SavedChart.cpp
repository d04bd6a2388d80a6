/*
 * Turns one JSON record of the layout file into a SavedChart. read() checks the coin and the
 * interval first, and fills the output only when both pass; it then reads the position, view size
 * and template name leniently, with 0 for any unreadable number.
 */
#include "SavedChart.h"

const QStringList& SavedChart::timeFrames()
{
    static const QStringList list = {"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h",
                                     "6h", "8h", "12h", "1d", "3d", "1w", "1M"};
    return list;
}

namespace {

// The numbers are stored as strings, so " 42 " reads as 42, while a JSON number or a missing key
// reads as 0 with ok set to false.
int number(const QJsonObject& object, const char* key, bool* ok = nullptr)
{
    return object.value(QLatin1String(key)).toString().trimmed().toInt(ok);
}

} // namespace

bool SavedChart::read(const QJsonObject& object, SavedChart& out, QString* why)
{
    const QString coinText = object.value(QStringLiteral("coin")).toString();
    if (!coinText.contains(QLatin1Char(';'))) {
        if (why)
            *why = QStringLiteral("\"coin\" \"%1\" names no market").arg(coinText);
        return false;
    }
    const QString interval = object.value(QStringLiteral("interval")).toString();
    if (!timeFrames().contains(interval)) {
        if (why)
            *why = QStringLiteral("interval \"%1\" is not one the chart offers").arg(interval);
        return false;
    }
    // Only one ";" is required: "BTCUSDT;F" gives two items and "A;B;C" gives three.
    out.coin = coinText.split(QLatin1Char(';'));
    out.interval = interval;
    out.pos = QPoint(number(object, "posX"), number(object, "posY"));
    bool okW = false;
    bool okH = false;
    const int w = number(object, "width", &okW);
    const int h = number(object, "height", &okH);
    // A width of "-5" or "abc" becomes 0, never a negative size.
    out.viewSize = QSize(okW && w > 0 ? w : 0, okH && h > 0 ? h : 0);
    out.templateName = object.value(QStringLiteral("templateName")).toString();
    return true;
}
