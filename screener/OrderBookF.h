#pragma once

#include "MarketBook.h"

// The live order book of one USDⓈ-M futures pair.
class OrderBookF : public MarketBook
{
    Q_OBJECT

public:
    explicit OrderBookF(QObject* parent = nullptr);

    // Takes the pair's price step and the shared filter (for "Depth of the
    // glass %"), then connects and synchronises. `symbol` must be set first.
    void loadFutures(double tickSize, Filter* filter);
};
