/*
 * Clamps a zoom value to levels 1 to 5 and reads one candle's step and centre from that level's
 * row of the tables.
 */
#include "Scale.h"

int Scale::level(quint32 zoom)
{
    if (zoom < quint32(minLevel))
        return minLevel;
    if (zoom > quint32(maxLevel))
        return maxLevel;
    return int(zoom);
}

int Scale::step(quint32 zoom) const
{
    const int z = level(zoom);
    // Example: level 5 gives 25 + 7 = 32 pixels.
    return bodyWidth[z] + gap[z];
}

int Scale::centre(quint32 zoom) const
{
    const int z = level(zoom);
    return shift[z] + bodyWidth[z] / 2;
}
