#pragma once

// One bid level of a book: resting quantity (coins) at a price (quote currency).
struct OrderBid
{
    double price = 0;
    double quantity = 0;
};
