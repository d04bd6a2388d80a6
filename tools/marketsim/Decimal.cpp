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
    // The digits of units * mantissa, then zeros for the places the step does
    // not fill. Scaling by multiplication overflowed 2^63 for a coin below a
    // ten-thousandth of a dollar: its hourly volume passes 10^11 coins, which
    // is more than 2^63 at eight decimal places.
    __int128 product = __int128(units) * step.mantissa;
    const bool negative = product < 0;
    if (negative)
        product = -product;
    QByteArray digits;
    do {
        digits.prepend(char('0' + int(product % 10)));
        product /= 10;
    } while (product != 0);
    digits.append(QByteArray(places - step.decimals, '0'));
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
