/*
 * The futures-market MarketBook: loadFutures hands the price step and filter to load.
 */
#include "OrderBookF.h"

OrderBookF::OrderBookF(QObject* parent)
    : MarketBook(Market::Futures, parent)
{
}

void OrderBookF::loadFutures(double tickSize, Filter* filter)
{
    load(tickSize, filter);
}
