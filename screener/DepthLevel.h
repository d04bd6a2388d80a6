#pragma once

#include <vector>

// A level change as the exchange sends it: an absolute quantity at a price;
// quantity 0 removes the level.
struct DepthLevel
{
    double price = 0;
    double quantity = 0;
};

using DepthLevels = std::vector<DepthLevel>;
