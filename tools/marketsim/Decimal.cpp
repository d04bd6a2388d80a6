#include "Decimal.h"

#include <cmath>
#include <limits>

namespace Decimal {

double Step::value() const
{
    return double(mantissa) / std::pow(10.0, decimals);
}

Step parseStep(const QByteArray& text)
{
    Step step;
    step.mantissa = 0;
    const QByteArray t = text.trimmed();
    if (t.isEmpty())
        return step;
    qint64 digits = 0;
    int decimals = 0;
    bool seenPoint = false;
    for (char c : t) {
        if (c == '.') {
            if (seenPoint)
                return step;
            seenPoint = true;
        } else if (c >= '0' && c <= '9') {
            if (digits > std::numeric_limits<qint64>::max() / 10)
                return step;
            digits = digits * 10 + (c - '0');
            if (seenPoint)
                ++decimals;
        } else {
            return step;
        }
    }
    // Trailing zeros of the fraction carry no information: "0.01000000" is 1e-2.
    while (decimals > 0 && digits % 10 == 0 && digits != 0) {
        digits /= 10;
        --decimals;
    }
    if (digits <= 0)
        return step;
    step.mantissa = digits;
    step.decimals = decimals;
    return step;
}

QByteArray format(qint64 units, const Step& step, int decimals)
{
    const int places = std::max(decimals, step.decimals);
    // units * mantissa scaled to `places` fraction digits; both factors stay
    // far below 2^63 for any price or quantity the exchange lists.
    qint64 scaled = units * step.mantissa;
    for (int i = step.decimals; i < places; ++i)
        scaled *= 10;
    const bool negative = scaled < 0;
    QByteArray digits = QByteArray::number(negative ? -scaled : scaled);
    if (places > 0) {
        if (digits.size() <= places)
            digits.prepend(QByteArray(places - digits.size() + 1, '0'));
        digits.insert(digits.size() - places, '.');
    }
    if (negative)
        digits.prepend('-');
    return digits;
}

bool toUnits(const QString& text, const Step& step, qint64* units)
{
    if (!step.isValid())
        return false;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (!(c.isDigit() || c == QLatin1Char('.')))
            return false;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return false;
    const double count = std::round(value / step.value());
    if (count > 9.0e15)
        return false;
    *units = qint64(count);
    return true;
}

} // namespace Decimal
