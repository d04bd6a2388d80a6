#pragma once

#include "DataLabel.h"

#include <QPair>
#include <QVector>

#include <limits>

// Places the price-axis tags so that none covers another. The tag at the
// current price stays exactly where it is; tags below it form a chain
// downwards and tags above it a chain upwards, each from the tag nearest to
// the price, so a tag never moves towards the price and the chains keep the
// order of the prices. Works on copies: the tags' true positions are kept,
// and each pass starts again from them.
//
// Within a room (the price strip beside the chart), the chains skip what
// they must leave readable (the axis's own labels), end at its edges, and a
// tag moves no further from its price than the room allows, so it still
// reads as the tag of its stroke: when not every tag fits, the heaviest get
// theirs (the largest walls), and one that would push a chain out of bounds
// is left out.
class LabelLayout
{
public:
    static constexpr int tagHeight = 14;

    struct Room
    {
        int top = std::numeric_limits<int>::min() / 2;
        int bottom = std::numeric_limits<int>::max() / 2;
        QVector<QPair<int, int>> keepClear; // y ranges [first, second) no tag may cover
        int maxShift = std::numeric_limits<int>::max() / 2; // px a tag may move off its price
    };

    // Splits `labels` into the chain drawn below (and at) the price and the
    // chain drawn above it, with their adjusted positions. A tag exactly at
    // the price belongs to the lower chain only, after the price's own tag.
    static void arrange(const QVector<DataLabel>& labels, const Room& room, QVector<DataLabel>& upper,
                        QVector<DataLabel>& lower);
    // Without bounds: every tag is placed.
    static void arrange(const QVector<DataLabel>& labels, QVector<DataLabel>& upper, QVector<DataLabel>& lower);

    // The price of the first "price" tag, or 0 without one.
    static double anchorPrice(const QVector<DataLabel>& labels);
};
