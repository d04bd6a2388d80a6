#pragma once

#include <QtGlobal>

// One kline. The field order (open, close, high, low) is the record's own and
// differs from the exchange's array order; readers go by name, never by position.
struct CandlesSymbol
{
    quint64 openTime = 0; // ms since epoch; the candle's identity in its list
    double open = 0;
    double close = 0;
    double high = 0;
    double low = 0;
    double volume = 0; // base asset
    quint64 closeTime = 0;
    double quoteVolume = 0;
    qint32 trades = 0;
};
