#pragma once

#include <QString>

// The texts of the density table's cells that are not prices or sizes
// (those are PriceFormat's, shared with every other place that writes them).
class TableFormat
{
public:
    // An age in milliseconds as h:mm:ss; 24 hours or more (or no age) gives
    // an empty text.
    static QString age(int ageMs);
    // A distance in percent, rounded to 3 decimals, with "%". An unknown
    // (infinite) distance gives an empty text.
    static QString distance(double percent);
    // A size against the median level of its side as "×12.3"; an unknown
    // one (0 or less) gives an empty text.
    static QString timesTypical(double times);
};
