#pragma once

#include <QString>

// One price-level alert set by the user.
struct SymbolLebel
{
    // A level placed while its pair had no live price: the alert watcher
    // decides its direction from the first live price and never fires it
    // before, so a stale or missing price cannot set it off.
    static constexpr qint32 undecided = -1;

    QString symbol;   // pair in upper case
    qint32 below = 0; // 1: the level lay below the price when set (fires on a fall to it); -1: undecided
    double price = 0; // the level

    // The direction of a level against a live price: 1 when the price is
    // above the level, 0 at or under it, undecided without a live price.
    static qint32 direction(double level, double livePrice)
    {
        if (!(livePrice > 0))
            return undecided;
        return livePrice > level ? 1 : 0;
    }

    bool operator==(const SymbolLebel& other) const
    {
        return symbol == other.symbol && below == other.below && price == other.price;
    }
    bool operator!=(const SymbolLebel& other) const { return !(*this == other); }
};
