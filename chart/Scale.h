#pragma once

#include <QtGlobal>

// Candle geometry of the zoom levels. Level 0 exists only so that the chart's
// zoom cell can index the rows directly; the chart uses levels 1 to 5, and each
// level doubles the step of the one below it.
class Scale
{
public:
    static constexpr int minLevel = 1;
    static constexpr int maxLevel = 5;
    static constexpr int levels = 6;

    qint32 unit[levels] = {1, 1, 1, 1, 1, 1};
    qint32 bodyWidth[levels] = {1, 1, 3, 5, 11, 25}; // body and volume bar width, px
    qint32 gap[levels] = {0, 1, 1, 3, 5, 7};         // free pixels between two candles
    qint32 shift[levels] = {0, 0, 1, 0, -3, -10};    // added to every candle's left edge

    // Clamps a level read from a shared cell, so a stray value never indexes
    // past the table.
    static int level(quint32 zoom);
    // Distance between the left edges of two neighbouring candles.
    int step(quint32 zoom) const;
    // The x of a candle's centre line relative to its slot.
    int centre(quint32 zoom) const;
};
