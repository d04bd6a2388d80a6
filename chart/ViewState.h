#pragma once

#include "PriceAxis.h"
#include "TimeAxis.h"

#include <QtGlobal>

// What one chart shows and where: the view's size, the zoom level, how far
// it is scrolled back, the free slots right of the newest candle, the price
// range and scale of the last redraw (with the one mapping between a price
// and a y), the time of each drawn slot (with the one mapping between a time
// and an x), the number of candles drawn, the volume pane, and which colour
// record is the window's. The view owns it; the candles, the frame and grid,
// the tags, the walls, the wall history and the signal levels read it through
// one reference, and only the candles write the part a redraw lays out.
struct ViewState
{
    static constexpr quint32 firstZoom = 3;
    static constexpr int firstMargin = 3;

    quint32 width = 0; // of the view, px
    quint32 height = 0;
    quint32 zoom = firstZoom; // a level of Scale, 1 to 5
    quint32 index = 0;        // the window's place in the layout manager's lists
    int offset = 0;           // newest candles scrolled out of view to the right
    int rightMargin = firstMargin; // empty slots right of the newest candle drawn
    int visibleCount = 0;     // candles of the last redraw
    int volumeHeight = 0;     // px, 0 with the volume pane off
    PriceAxis axis;           // range, scale and strip of the last redraw
    TimeAxis time;            // slots and times of the last redraw

    // The y of a price, and the price at a y, on the last redraw's scale.
    int y(double price) const { return axis.y(price); }
    double price(double atY) const { return axis.price(atY); }
    // The x of a time, on the last redraw's slots.
    double x(qint64 ms) const { return time.x(ms); }
    // Where the price strip begins: the frame's right edge.
    int stripLeft() const { return axis.stripLeft(width); }
    // Nothing of the last redraw: another pair or interval starts afresh.
    void resetLayout()
    {
        axis = PriceAxis();
        time.clear();
        visibleCount = 0;
        offset = 0;
        rightMargin = firstMargin;
    }
};
