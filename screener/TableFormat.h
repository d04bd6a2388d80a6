#pragma once

#include <QString>

// The texts of the density table's number cells.
class TableFormat
{
public:
    // Shortest form with 6 significant digits, no trailing zeros: 0.5, 104523, 1.2345e-05.
    static QString number(double value);
    // Dollar values and quantities: above a million one truncated decimal of
    // millions and "m", above a thousand one truncated decimal of thousands
    // and "k", else the value itself (1 234 567 → 1.2m, 999 999 → 999.9k,
    // 1 000 000 → 1000k, 1000 → 1000).
    static QString abbreviate(double value);
    // An age in milliseconds as h:mm:ss; 24 hours or more (or no age) gives
    // an empty text.
    static QString age(int ageMs);
    // A distance in percent, rounded to 3 decimals, with "%". An unknown
    // (infinite) distance gives an empty text.
    static QString distance(double percent);
};
