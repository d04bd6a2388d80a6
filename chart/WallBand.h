#pragma once

#include <QMetaType>
#include <QVector>
#include <QtGlobal>

// One wall of the journal as the chart draws it: a level that stood at
// `price` from its first sighting to its end (or stands still), how large it
// was against the usual level of its side, and how it ended. The chart knows
// nothing of where such walls are kept; the window fills these in.
struct WallBand
{
    // How the wall ended; the numbers are the journal's.
    enum End { Standing = 0, Eaten = 1, Pulled = 2, Unknown = 3 };

    int side = 0; // 0 bid, 1 ask
    double price = 0;
    qint64 firstSeenMs = 0;
    qint64 endedMs = 0; // when it ended; unused while it stands
    End end = Standing;
    double timesTypical = -1; // its largest dollars over the median level of its side; -1 unknown
    double filledShare = -1;  // 0..1 of its largest size that traded at its price; -1 unknown
};

Q_DECLARE_METATYPE(WallBand)
Q_DECLARE_METATYPE(QVector<WallBand>)
