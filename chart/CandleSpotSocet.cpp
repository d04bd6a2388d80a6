#include "CandleSpotSocet.h"

#include "Data.h"

CandleSpotSocet::CandleSpotSocet(Data* data, const KlineServices& services, QObject* parent)
    : MarketKlines(Market::Spot, data, services, parent)
{
}

QVector<DbCandle>& CandleSpotSocet::storeLists()
{
    return data()->candlesSpot;
}
