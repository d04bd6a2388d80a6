#pragma once

#include "Market.h"
#include "WallEndRule.h"

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One wall's life: a level of a live book whose dollar value reached the
// journal's minimum, named by market, pair, side and price. Times are
// milliseconds since the epoch, sizes in coins and in dollars.
struct WallRecord
{
    qint64 rowId = 0; // 0 until stored
    Market market = Market::Spot;
    QString pair;
    int side = 0; // 0 bid, 1 ask
    double price = 0;
    qint64 firstSeenMs = 0;
    qint64 lastSeenMs = 0;
    double largestQuantity = 0;
    double largestDollars = 0;
    double quantity = 0;
    double dollars = 0;
    double nearestPercent = -1; // nearest distance to the price seen; -1 before any
    double lastPercent = -1;    // distance at the last look
    int timesSeen = 0;
    double timesTypical = -1;   // largest dollars over the median level of its side; -1 unknown
    double minutesToEat = -1;   // at the pair's 24-hour rate; -1 unknown
    WallEndRule::End end = WallEndRule::Standing;
    qint64 endedMs = 0;

    // What the database last got, so unchanged walls are not rewritten.
    bool dirty = true;
    qint64 writtenLastSeenMs = 0;
};

Q_DECLARE_METATYPE(WallRecord)
