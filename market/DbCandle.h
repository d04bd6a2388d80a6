#pragma once

#include "CandlesSymbol.h"

#include <QString>
#include <QVector>

// The candles of one (pair, interval) on one market, newest first. Lists live
// in the store and are found by their position there, which never changes:
// streams and charts keep that position, never a pointer into the vector.
class DbCandle
{
public:
    QString symbol;   // as the chart asked for it
    QString interval; // the exchange's interval text; "1M" and "1m" differ
    // Counts the changes to the list: every stream message applied, every
    // page that added a candle, every candle whose values were corrected;
    // 0 until the first. Charts poll it instead of listening for signals. A
    // count, not a time, so two changes within one millisecond still differ.
    quint64 updated = 0;
    // The count at the last change to anything but the newest candle's
    // values: a candle added (a new one opening, a page merged, a hole
    // filled) or an older candle corrected. A chart whose drawing holds such
    // a candle redraws in full; otherwise it moves the newest candle alone.
    quint64 reshaped = 0;
    QVector<CandlesSymbol> candles; // strictly descending by openTime

    // A page of history. Candles already held are kept as they are: the
    // stream's version of the forming candle is newer than any page's.
    // Returns how many candles were added.
    int mergePage(const QVector<CandlesSymbol>& page);
    // One kline event: a later open time starts a new candle, the newest
    // candle's open time replaces its values (the stream carries the running
    // high, low and volume). An event older than the newest candle is stale
    // and only refreshes that candle if it is held; otherwise it is dropped.
    void applyStream(const CandlesSymbol& candle);
    // Gives a held candle the values of `candle` (same open time), as the
    // exchange's final version of a candle whose last events were missed.
    // False when no candle opens at that time.
    bool refresh(const CandlesSymbol& candle);
    // Position of the candle opening at `openTime` (0 = newest), or -1.
    int position(quint64 openTime) const;

    // Extents over candles [start, min(start + count, size)); 0 for an empty
    // or invalid range. The minima treat a running value of exactly 0 as
    // "none yet", so a zero low mid-range lets the next candle's low restart.
    double getiHightMax(int start, int count) const;
    double getiLowMin(int start, int count) const;
    double getMaxVolume(int start, int count) const;
    double getMinVolume(int start, int count) const;
    // Open time of the newest candle, or 0 for an empty list.
    quint64 lastTime() const;

private:
    // Gives candle `at` the values of `candle`; false when they were its own.
    bool assign(int at, const CandlesSymbol& candle);
};
