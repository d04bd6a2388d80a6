#pragma once

#include <algorithm>
#include <utility>
#include <vector>

// One side of a book: (price, quantity) pairs kept sorted best first in one
// contiguous array. A side holds a few hundred to a thousand levels and a
// diff touches a few dozen, so a binary search and a short move beat a tree:
// no allocation per level, and the window is read in one sweep.
template <class Better>
class LevelSide
{
public:
    using Level = std::pair<double, double>;
    using const_iterator = typename std::vector<Level>::const_iterator;

    void set(double price, double quantity)
    {
        const auto it = find(price);
        if (it != levels_.end() && it->first == price)
            it->second = quantity;
        else
            levels_.insert(it, {price, quantity});
    }

    void erase(double price)
    {
        const auto it = find(price);
        if (it != levels_.end() && it->first == price)
            levels_.erase(it);
    }

    const_iterator begin() const { return levels_.begin(); }
    const_iterator end() const { return levels_.end(); }
    bool empty() const { return levels_.empty(); }
    size_t size() const { return levels_.size(); }

private:
    typename std::vector<Level>::iterator find(double price)
    {
        return std::lower_bound(levels_.begin(), levels_.end(), price,
                                [](const Level& l, double p) { return Better()(l.first, p); });
    }

    std::vector<Level> levels_;
};
