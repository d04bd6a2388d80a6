#pragma once

#include "DbCandle.h"

// Ten hourly candles of `pair` whose drawn range is exactly 100..110: the
// newest reaches 110, the one before it 100, the others stay between 103
// and 107. Placed in the store, they give a chart a price scale without any
// network.
inline DbCandle tenCandles(const QString& pair, const QString& interval)
{
    const quint64 hour = 3600 * 1000;
    DbCandle list;
    list.symbol = pair;
    list.interval = interval;
    for (int i = 0; i < 10; ++i) {
        CandlesSymbol c;
        c.openTime = quint64(1700000000000) + quint64(9 - i) * hour;
        c.closeTime = c.openTime + hour - 1;
        c.open = 104;
        c.close = 106;
        c.high = i == 0 ? 110 : 107;
        c.low = i == 1 ? 100 : 103;
        c.volume = 1;
        list.candles.append(c);
    }
    list.updated = 1;
    return list;
}
