#pragma once

#include "Market.h"

#include <QObject>

// Says that a candle list of the store changed (a kline event applied, a page
// merged, a candle corrected), so that a chart need not ask every 10 ms: eight
// open charts asking a hundred times a second each cost more than all their
// drawing between two candles. The stream that changes a list says so once
// per message or page, after the change.
class CandleNews : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // The list at `storeIndex` of the market's candle lists.
    void changed(Market market, int storeIndex);
};
