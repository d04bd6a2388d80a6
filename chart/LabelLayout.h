#pragma once

#include "DataLabel.h"

#include <QVector>

// Pushes the price-axis tags apart so that none covers another. The tag at
// the current price stays where it is; tags below it are pushed downwards
// and tags above it upwards, each chain starting from the tag nearest to the
// price, so a tag never moves towards the price. Works on copies: the tags'
// true positions are kept, and each pass starts again from them.
class LabelLayout
{
public:
    static constexpr int tagHeight = 14;

    // Splits `labels` into the chain drawn below (and at) the price and the
    // chain drawn above it, with their adjusted positions. A tag exactly at
    // the price belongs to the lower chain only, so it is drawn once.
    static void arrange(const QVector<DataLabel>& labels, QVector<DataLabel>& upper, QVector<DataLabel>& lower);

    // The price of the first "price" tag, or 0 without one.
    static double anchorPrice(const QVector<DataLabel>& labels);
};
