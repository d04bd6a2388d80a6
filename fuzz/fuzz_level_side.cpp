// One side of a book driven by the level changes a diff stream may carry:
// prices on the tick grid and off it, near the best and far from it, added
// and removed. Whether the side is held as a ladder or as a sorted array,
// it must hold exactly what a plain map holds, best first.
#include "FuzzSupport.h"
#include "LevelSide.h"

#include <cstring>
#include <functional>
#include <map>

TM_FUZZ_INIT

namespace {

template <class Better>
void run(const uint8_t* data, size_t size)
{
    constexpr double kTick = 0.01;
    LevelSide<Better> side;
    std::map<double, double, Better> ref; // best first
    // A start of up to 64 levels, then changes of four bytes each: a tick
    // offset from 100.00, a kind (how far apart, off the grid, the end of a
    // diff), and a quantity.
    DepthLevels start;
    const size_t startCount = data[0] % 65;
    size_t at = 1;
    const auto price = [&](const uint8_t* p) {
        const int16_t offset = int16_t(p[0] | (p[1] << 8));
        double price = (10000 + offset * ((p[2] & 0x30) == 0x30 ? 7 : 1)) * kTick;
        if ((p[2] & 0x0f) == 0x0f)
            price += kTick / 3; // off the grid
        else if ((p[2] & 0x0f) == 0x0e)
            price *= 1 + 1e-13; // two prices to one tick
        return price;
    };
    for (size_t i = 0; i < startCount && at + 4 <= size; ++i, at += 4) {
        const double p = price(data + at);
        const double q = data[at + 3];
        start.push_back({p, q});
        if (q > 0)
            ref[p] = q; // the last given counts
    }
    side.assign(start, kTick);
    for (; at + 4 <= size; at += 4) {
        const double p = price(data + at);
        const double q = data[at + 3];
        if (q > 0) {
            side.set(p, q);
            ref[p] = q;
        } else {
            side.erase(p);
            ref.erase(p);
        }
        if (data[at + 2] & 0x40)
            side.settle(); // as at the end of a diff
        if (side.size() != ref.size() || side.empty() != ref.empty())
            __builtin_trap();
        if (!side.empty() && (side.begin()->first != ref.begin()->first || side.begin()->second == 0))
            __builtin_trap(); // the best level is a held one, and the right one
    }
    auto want = ref.begin();
    double previous = 0;
    bool first = true;
    for (const auto& level : side) {
        // Prices never go backwards, empty slots included.
        if (!first && Better()(level.first, previous))
            __builtin_trap();
        first = false;
        previous = level.first;
        if (level.second == 0)
            continue;
        if (want == ref.end() || want->first != level.first || want->second != level.second)
            __builtin_trap();
        ++want;
    }
    if (want != ref.end())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 0x80)
        run<std::greater<double>>(data, size);
    else
        run<std::less<double>>(data, size);
    return 0;
}
