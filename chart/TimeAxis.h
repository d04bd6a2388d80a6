#pragma once

#include <QtGlobal>

#include <vector>

// The time axis of one chart as its last redraw laid it out: the open times
// of the drawn candles and the slots they stand in. A time maps into the slot
// of the candle it falls in, in proportion to how far into the candle it
// lies, so an overlay placed by time lines up with the candles even where
// the list has a hole (a time inside a hole sits at the end of the candle
// before it). Times past the newest or before the oldest drawn candle go on
// at the same pace, off the drawn area.
struct TimeAxis
{
    std::vector<qint64> opens; // of the drawn candles, newest first
    int newestX = 0;           // left edge of the newest drawn candle's slot
    int step = 0;              // px from one slot to the next
    qint64 intervalMs = 0;     // one candle's time

    bool isEmpty() const { return opens.empty() || step <= 0 || intervalMs <= 0; }
    // The x of a time, in px (fractional), or 0 while nothing is drawn.
    double x(qint64 ms) const;
    // The time span the drawn candles cover: from the oldest one's open to
    // the newest one's close.
    qint64 firstMs() const { return opens.empty() ? 0 : opens.back(); }
    qint64 endMs() const { return opens.empty() ? 0 : opens.front() + intervalMs; }
    void clear() { opens.clear(); }
};
