#pragma once

#include "MarketKlines.h"

// The candles of one spot pair at one interval, kept in the store's
// `candlesSpot`.
class CandleSpotSocet : public MarketKlines
{
    Q_OBJECT

public:
    CandleSpotSocet(Data* data, const MarketFeed& services, QObject* parent = nullptr);

protected:
    QVector<DbCandle>& storeLists() override;
};
