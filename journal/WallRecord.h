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
    // The share (0..1) of its largest quantity that traded at its price
    // during its life; -1 unknown (its trades were not followed throughout).
    double filledShare = -1;

    // Following its life (not stored).
    double filledQuantity = 0;  // traded at its price, the side that takes it
    bool fillsKnown = true;     // every loss of quantity near the price had its trades followed
    bool gone = false;          // its level emptied; the verdict waits for late trades
    qint64 goneSinceMs = 0;     // since when (monotonic)
    bool held = false;          // its book was interrupted; it may yet come back
    qint64 heldSinceMs = 0;     // since when (monotonic)
    qint64 rejoinByMs = -1;     // held: by when, its book live again, it must show itself
    int tradeBreaks = 0;        // its trade stream's breaks at the last look at its level
    double typicalFor = 0;      // the largest quantity its times typical was worked out for

    // What the database last got, so unchanged walls are not rewritten.
    bool dirty = true;
    qint64 writtenLastSeenMs = 0;
};

Q_DECLARE_METATYPE(WallRecord)
