/*
 * The spot-market MarketBook: loadSpot hands the price step and filter to load.
 */
#include "OrderBook.h"

OrderBook::OrderBook(QObject* parent)
    : MarketBook(Market::Spot, parent)
{
}

void OrderBook::loadSpot(double tickSize, Filter* filter)
{
    load(tickSize, filter);
}
