/*
 * Computes the wall end rules: the filled share clamped to 0..1, the eaten, pulled or unknown
 * verdict built on that share, whether the book has reached a wall's price, and a wall's distance
 * from the best bid in percent.
 */
#include "WallEndRule.h"

#include <algorithm>
#include <cmath>

double WallEndRule::filledShare(double filled, double largest)
{
    // Written as a negation so that a NaN largest also returns -1.
    if (!(largest > 0))
        return -1;
    return std::clamp(filled / largest, 0.0, 1.0);
}

WallEndRule::End WallEndRule::classify(double filled, double largest, bool fillsKnown)
{
    const double share = filledShare(filled, largest);
    // A hair under the line from summing decimal quantities is still on it.
    if (share >= kEatenShare - 1e-9)
        return Eaten;
    return fillsKnown ? Pulled : Unknown;
}

bool WallEndRule::reached(int side, double price, double bestBid, double bestAsk)
{
    // A bid wall (side 0) is reached when the best bid has come down to its price or the best ask
    // has crossed down onto it. For example, a wall at 100 with best bid 100 is reached.
    if (side == 0)
        return (bestBid > 0 && bestBid <= price) || (bestAsk > 0 && bestAsk <= price);
    return (bestAsk > 0 && bestAsk >= price) || (bestBid > 0 && bestBid >= price);
}

double WallEndRule::distancePercent(double price, double bestBid)
{
    if (bestBid <= 0)
        return -1;
    return std::fabs(price - bestBid) / bestBid * 100;
}
