/*
 * Ties a kline stream to the store's `candlesSpot`; the rest is MarketKlines'.
 */
#include "CandleSpotSocet.h"

#include "Data.h"

CandleSpotSocet::CandleSpotSocet(Data* data, const MarketFeed& services, QObject* parent)
    : MarketKlines(Market::Spot, data, services, parent)
{
}

QVector<DbCandle>& CandleSpotSocet::storeLists()
{
    return data()->candlesSpot;
}
