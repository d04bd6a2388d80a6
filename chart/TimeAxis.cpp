/*
 * Maps a time to a fractional x on the last redraw's candle slots, newest first, so overlays
 * placed by time line up with the candles.
 */
#include "TimeAxis.h"

#include <algorithm>
#include <functional>

double TimeAxis::x(qint64 ms) const
{
    if (isEmpty())
        return 0;
    const double perMs = double(step) / double(intervalMs);
    // The newest drawn candle whose open is not after `ms`.
    const auto at = std::lower_bound(opens.begin(), opens.end(), ms, std::greater<qint64>());
    if (at == opens.begin())
        return newestX + double(ms - opens.front()) * perMs;
    if (at == opens.end())
        return newestX - double(opens.size() - 1) * step - double(opens.back() - ms) * perMs;
    const auto slot = at - opens.begin();
    // Capped at one step, so a time inside a hole between opens stops at its candle's right edge
    // instead of running into the next slot.
    const double into = std::min(double(ms - *at) * perMs, double(step));
    return newestX - double(slot) * step + into;
}
