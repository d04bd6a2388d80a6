#pragma once

#include <QColor>

// Density table and order-book settings. Field names are the settings keys.
struct Filter
{
    // Spot grading thresholds in dollars, lowest first.
    qint32 volumeDollarMinOne = 250000;
    qint32 volumeDollarMinTwo = 500000;
    qint32 volumeDollarMinTree = 1000000;
    // Futures books are deeper than spot ones, so their bands start higher.
    qint32 volumeDollarMinFuturesOne = 500000;
    qint32 volumeDollarMinFuturesTwo = 1000000;
    qint32 volumeDollarMinFuturesTree = 2000000;
    // Smallest density shown in the table, per market.
    qint32 minVolumeDollar = 250000;
    qint32 minVolumeDollarFutures = 500000;
    // How many times the median level of its side of the book a density
    // must be to be shown and announced, per market (TypicalSize); 0 off.
    double minTimesTypical = 0;
    double minTimesTypicalFutures = 0;
    // Width of every order-book window, in percent of the price.
    double depthGlass = 1.0;
    QColor colorOne = QColor(0xda, 0xa8, 0x3c);
    QColor colorTwo = QColor(0xfd, 0xff, 0x77);
    QColor colorTree = QColor(0xdb, 0x32, 0xff);
};
