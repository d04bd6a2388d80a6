#include "PriceFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// A double carries 15 significant decimal digits for certain: every price
// the exchange writes (and every level a user types) reads back from that
// many digits exactly, while the 16th and 17th are the binary fraction's
// noise (0.1 + 0.2 = 0.30000000000000004).
constexpr int kFullDigits = 15;

// A value this close to its text at the tick's decimals is on the tick:
// what is left is the rounding of arithmetic on doubles, a few units in the
// last place, far below any tick.
constexpr double kOnTick = 1e-12;

// 'f' needs this many decimals at most to show a double's 15 significant
// digits (the smallest normal double is about 2.2e-308).
constexpr int kMaxDecimals = 330;

void dropTrailingZeros(QString& text)
{
    if (!text.contains(QLatin1Char('.')))
        return;
    int end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char('0'))
        --end;
    if (end > 0 && text.at(end - 1) == QLatin1Char('.'))
        --end;
    text.truncate(end);
}

} // namespace

int PriceFormat::decimalsOfTick(const QString& tick)
{
    const QString text = tick.trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || !(value > 0))
        return -1;
    // "1e-8" parses too; its decimals are those of its plain form.
    if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return decimalsOfTick(value);
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    int last = text.size() - 1;
    while (last > dot && text.at(last) == QLatin1Char('0'))
        --last;
    return last - dot;
}

int PriceFormat::decimalsOfTick(double tick)
{
    if (!std::isfinite(tick) || !(tick > 0))
        return -1;
    return decimalsOfTick(full(tick));
}

QString PriceFormat::price(double value, int decimals)
{
    if (decimals < 0 || !std::isfinite(value))
        return full(value);
    const QString text = fixed(value, decimals);
    if (std::abs(text.toDouble() - value) > kOnTick * std::abs(value))
        return full(value);
    return text;
}

QString PriceFormat::atTick(double value, double tick, int decimals)
{
    if (!(tick > 0) || !std::isfinite(tick) || !std::isfinite(value))
        return significant(value, 6);
    return price(std::round(value / tick) * tick, decimals < 0 ? decimalsOfTick(tick) : decimals);
}

QString PriceFormat::amount(double value)
{
    static const struct
    {
        double size;
        QChar unit;
    } units[] = {{1e12, QLatin1Char('t')}, {1e9, QLatin1Char('b')}, {1e6, QLatin1Char('m')}, {1e3, QLatin1Char('k')}};
    for (const auto& u : units) {
        if (value / u.size > 1)
            return fixed(std::trunc(value / (u.size / 10)) / 10, 1) + u.unit;
    }
    return significant(value, 6);
}

QString PriceFormat::decimal(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);
    const double scale = std::pow(10.0, decimals);
    return fixed(std::round(value * scale) / scale, decimals);
}

QString PriceFormat::full(double value)
{
    return significant(value, kFullDigits);
}

QString PriceFormat::significant(double value, int digits)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0");
    const int exponent = int(std::floor(std::log10(std::abs(value))));
    return fixed(value, std::clamp(digits - 1 - exponent, 0, kMaxDecimals));
}

QString PriceFormat::fixed(double value, int decimals)
{
    QString text = QString::number(value, 'f', std::clamp(decimals, 0, kMaxDecimals));
    dropTrailingZeros(text);
    // A negative value that rounds to nothing is no negative number.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}
