#include "PriceAxis.h"

#include <algorithm>
#include <cmath>

int PriceAxis::y(double price) const
{
    const double offset = (maxPrice - price) * pixelsPerPrice;
    if (!std::isfinite(offset))
        return topInset;
    return topInset + int(std::round(std::clamp(offset, -1e7, 1e7)));
}

double PriceAxis::price(double atY) const
{
    if (!(pixelsPerPrice > 0))
        return maxPrice;
    return maxPrice - (atY - topInset) / pixelsPerPrice;
}

double PriceAxis::onTick(double price, double tick)
{
    if (!(tick > 0) || !std::isfinite(price))
        return price;
    const double steps = std::round(price / tick);
    // Ticks below 1 are 1/n for a whole n (0.01, 0.5, 1e-8): dividing by n
    // rounds once, to the double nearest the decimal; multiplying by the
    // tick, itself inexact, could land one double off it.
    const double perUnit = std::round(1 / tick);
    if (tick < 1 && std::abs(perUnit * tick - 1) < 1e-9)
        return steps / perUnit;
    return steps * tick;
}
