/*
 * Measures a density's distance from the book's reference price, in percent.
 */
#include "Symbol.h"

#include <cmath>
#include <limits>

double Symbol::Procent() const
{
    // The negated test also sends a NaN reference price to infinity.
    if (!(tecPrice > 0))
        return std::numeric_limits<double>::infinity();
    return std::fabs(price - tecPrice) / tecPrice * 100.0;
}
