#pragma once

#include "MarketBook.h"

// The live order book of one spot pair.
class OrderBook : public MarketBook
{
    Q_OBJECT

public:
    explicit OrderBook(QObject* parent = nullptr);

    // Takes the pair's price step and the shared filter (for "Depth of the
    // glass %"), then connects and synchronises. `symbol` must be set first.
    void loadSpot(double tickSize, Filter* filter);
};
