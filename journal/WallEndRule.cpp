#include "WallEndRule.h"

#include <cmath>

bool WallEndRule::reached(int side, double price, const Look& look)
{
    if (side == 0)
        // The ask side falling to a bid wall's price also means it was taken.
        return (look.bestBid > 0 && look.bestBid <= price) || (look.bestAsk > 0 && look.bestAsk <= price);
    return (look.bestAsk > 0 && look.bestAsk >= price) || (look.bestBid > 0 && look.bestBid >= price);
}

WallEndRule::End WallEndRule::classify(int side, double price, double largest, const Look& before, const Look& after)
{
    if (!after.live)
        return Unknown;
    if (after.quantity > 0 && after.quantity >= largest / 2)
        return Standing;
    if (reached(side, price, after) || (before.live && reached(side, price, before)))
        return Eaten;
    return Pulled;
}

double WallEndRule::distancePercent(double price, const Look& look)
{
    if (look.bestBid <= 0)
        return -1;
    return std::fabs(price - look.bestBid) / look.bestBid * 100;
}
