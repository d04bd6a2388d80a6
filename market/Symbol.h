#pragma once

#include "Clock.h"

#include <QDateTime>
#include <QString>

// One density: the largest resting order on one side of one pair.
struct Symbol
{
    QString symbol;          // pair as the exchange spells it, "BTCUSDT"
    QDateTime since;         // first seen at its present price (local time)
    double volumeDollar = 0; // price × quantity, in USDT
    double price = 0;        // price of the level
    double tecPrice = 0;     // the book's reference price at the last scan
    double quantity = 0;     // coins resting at the level
    qint32 reloadCount = 0;  // Telegram repeat countdown
    qint32 side = 0;         // 0 = bid (buy wall), 1 = ask (sell wall)
    // The level's dollars over the median level of its side of the book at
    // the last scan (TypicalSize); 0 unknown.
    double timesTypical = 0;
    // The last scan that found this wall in a synchronised book (local
    // time, as shown). A record whose book is reconnecting or
    // resynchronising stays in the store but stops being confirmed.
    QDateTime confirmed;
    // When the book's data behind that confirmation was last heard, on the
    // monotonic clock (Clock::steadyMs); -1: never. Liveness is measured on
    // it, so setting the system time cannot make a dead book's walls live.
    qint64 confirmedSteadyMs = -1;

    // kLiveMs after it was last heard a record no longer counts as live:
    // the table greys it and nothing is signalled from it.
    static constexpr qint64 kLiveMs = 10000; // a few spot scans (3 s apart)
    bool isLive(qint64 steadyNowMs = Clock::system().steadyMs()) const
    {
        return confirmedSteadyMs >= 0 && steadyNowMs - confirmedSteadyMs <= kLiveMs;
    }

    // Distance from the reference price to the level in percent, never
    // negative. Without a reference price the distance is unknown, and an
    // unknown distance counts as infinitely far rather than "at the price".
    double Procent() const;
};
