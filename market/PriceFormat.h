#pragma once

#include <QString>

// How the program writes the numbers a trader acts on: prices at their
// pair's tick, as the exchange writes them, and sizes short enough to read
// at a glance. Never in exponent form, never rounded to a number of
// significant digits: a wall at 101234.56 must not read "101235", nor one at
// 0.0000823 "8.23e-05", or a price copied from the screen into an order lands
// on the wrong side of the wall.
class PriceFormat
{
public:
    // The decimals of a tick size as the exchange writes it ("0.01000000" →
    // 2, "1.00000000" → 0, "0.00000001" → 8), or -1 when the text is no
    // positive number.
    static int decimalsOfTick(const QString& tick);
    static int decimalsOfTick(double tick);

    // A price with `decimals` decimals (its pair's tick), trailing zeros
    // dropped. A value that lies off that grid by more than floating-point
    // noise (a level the user typed finer than the tick) is written in full
    // rather than moved onto the grid; so is any price of a pair whose tick
    // is unknown (`decimals` < 0).
    static QString price(double value, int decimals);
    // A price that lies between ticks (an axis label between grid lines),
    // rounded to the nearest multiple of `tick`. Without a tick it keeps six
    // significant digits, still without an exponent.
    static QString atTick(double value, double tick, int decimals);
    // Coins and dollars: one truncated decimal with "k" above a thousand,
    // "m" above a million, "b" above a billion and "t" above a trillion
    // (larger amounts count on in "t"); smaller ones with six significant
    // digits. 1 234 567 → "1.2m", 1 000 000 → "1000k", 24.3e9 → "24.3b".
    static QString amount(double value);
    // At most `decimals` decimals, rounded half away from zero, trailing
    // zeros dropped: 0.4996 at 3 → "0.5".
    static QString decimal(double value, int decimals);
    // Every digit a price parsed from the exchange or typed by a user can
    // hold (15 significant), without the noise of the binary fraction.
    static QString full(double value);

private:
    static QString significant(double value, int digits);
    static QString fixed(double value, int decimals);
};
