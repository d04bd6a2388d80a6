#pragma once

// One ask level of a book: resting quantity (coins) at a price (quote currency).
struct OrderAsk
{
    double price = 0;
    double quantity = 0;
};
