#pragma once

#include "DepthLevel.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// One diff event of a depth stream. Spot events chain by U = previous u + 1,
// futures events by pu = previous u; `pu` is -1 where the exchange sends none.
struct DepthEvent
{
    qint64 firstId = 0;    // "U"
    qint64 lastId = 0;     // "u"
    qint64 previousId = -1; // "pu" (futures only)
    DepthLevels bids;      // "b"
    DepthLevels asks;      // "a"

    // Reads a stream frame: a raw event, or a combined-stream envelope
    // {"stream":..,"data":{event}}. On failure returns false and says why.
    static bool parse(const QByteArray& frame, DepthEvent* event, QString* error);
};

Q_DECLARE_METATYPE(DepthEvent)
