#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Exchange numbers are decimal strings on a fixed step ("0.01000000"). The
// simulator keeps prices in whole ticks and quantities in whole lots, so every
// string it writes is exact and a client that parses it gets the same value
// back; these helpers convert between the two forms.
namespace Decimal {

struct Step
{
    qint64 mantissa = 1; // the step is mantissa * 10^-decimals
    int decimals = 0;

    bool isValid() const { return mantissa > 0; }
    double value() const;
};

// "0.01000000" -> {1, 2}; "10" -> {10, 0}; "0.5" -> {5, 1}. An empty, zero,
// negative or malformed text gives an invalid step (mantissa 0).
Step parseStep(const QByteArray& text);

// units * step as a decimal string with at least `decimals` fraction digits
// (more when the step needs them).
QByteArray format(qint64 units, const Step& step, int decimals);

// The number of whole steps nearest to a decimal text; false when the text is
// not a plain non-negative decimal number or the result does not fit.
bool toUnits(const QString& text, const Step& step, qint64* units);

} // namespace Decimal
