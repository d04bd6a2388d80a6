#include "CandleFutureSocet.h"

#include "Data.h"

CandleFutureSocet::CandleFutureSocet(Data* data, const KlineServices& services, QObject* parent)
    : MarketKlines(Market::Futures, data, services, parent)
{
}

QVector<DbCandle>& CandleFutureSocet::storeLists()
{
    return data()->candlesFutures;
}
