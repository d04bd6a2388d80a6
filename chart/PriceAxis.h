#pragma once

#include <QtGlobal>

// The price axis of one chart as its last redraw laid it out: the drawn
// price range, the pixels per price, and the width of the strip right of
// the candles where the price texts stand. It holds the one mapping between
// a price and a y of the view: the candles, the axis labels, the tags, the
// walls, the signal levels and the mouse all go through it, so none of them
// can sit a few pixels off the others.
struct PriceAxis
{
    // Prices map linearly from y = topInset (maxPrice) downwards.
    static constexpr int topInset = 4;
    // The strip when the texts are short (and before the first redraw).
    static constexpr int minimumStrip = 45;
    // A tag in the strip: 1 px in from the strip's left edge, 3 px short of
    // the view's right one, its text 2 px in from the tag's sides.
    static constexpr int tagLeftInset = 1;
    static constexpr int tagRightInset = 3;
    static constexpr int tagTextInset = 2;

    double maxPrice = 0;
    double minPrice = 0;
    double pixelsPerPrice = 0; // 0 until the first redraw
    int strip = minimumStrip;

    // The y of a price, in whole pixels (halves away from zero). Bounded, so
    // that a wild price or a tiny range never overflows.
    int y(double price) const;
    // The price at a y of the view; maxPrice while there is no scale.
    double price(double y) const;
    // Where the strip begins in a view `width` wide: the frame's right edge.
    int stripLeft(quint32 width) const { return int(width) - strip; }

    // `price` on the grid of `tick` (unchanged without a tick), as the
    // double nearest to the decimal the exchange would write.
    static double onTick(double price, double tick);
};
