/*
 * Ties a kline stream to the store's futures candle lists; the rest comes from MarketKlines.
 */
#include "CandleFutureSocet.h"

#include "Data.h"

CandleFutureSocet::CandleFutureSocet(Data* data, const MarketFeed& services, QObject* parent)
    : MarketKlines(Market::Futures, data, services, parent)
{
}

QVector<DbCandle>& CandleFutureSocet::storeLists()
{
    return data()->candlesFutures;
}
