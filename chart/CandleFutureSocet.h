#pragma once

#include "MarketKlines.h"

// The candles of one USDⓈ-M futures pair at one interval, kept in the store's
// `candlesFutures`.
class CandleFutureSocet : public MarketKlines
{
    Q_OBJECT

public:
    CandleFutureSocet(Data* data, const MarketFeed& services, QObject* parent = nullptr);

protected:
    QVector<DbCandle>& storeLists() override;
};
