#pragma once

#include "DepthLevel.h"

#include <algorithm>
#include <cmath>
#include <vector>

// One side of a book: (price, quantity) pairs sorted in one contiguous
// array, read best first. A side holds a few hundred to a thousand levels and
// a diff touches a few dozen, nearly all close to the price, so the array is
// stored worst first with the best level at its end: a change near the price
// then moves only the few levels beyond it. No allocation per level, and the
// window is read in one sweep.
template <class Better>
class LevelSide
{
public:
    // Not a std::pair, whose assignment is its own and makes every move on
    // an insert a loop over levels; this one moves as plain bytes.
    struct Level
    {
        double first;  // price
        double second; // quantity
    };
    using const_iterator = typename std::vector<Level>::const_reverse_iterator;

    // `quantity` must be positive.
    void set(double price, double quantity)
    {
        const size_t at = position(price);
        if (at < levels_.size() && levels_[at].first == price) {
            if (levels_[at].second == 0)
                --removed_;
            levels_[at].second = quantity;
        } else {
            insert(at, {price, quantity});
        }
    }

    // A removed level stays in place with quantity 0 until the side is next
    // compacted: on a tick grid the same prices empty and fill again all the
    // time, and a level that comes back then costs no move at all.
    void erase(double price)
    {
        const size_t at = position(price);
        if (at >= levels_.size() || levels_[at].first != price || levels_[at].second == 0)
            return;
        levels_[at].second = 0;
        ++removed_;
        // The best level is always a live one.
        while (!levels_.empty() && levels_.back().second == 0) {
            levels_.pop_back();
            --removed_;
        }
        if (removed_ > 64 && removed_ * 4 > levels_.size())
            compact();
    }

    // Replaces the side with the levels of positive quantity, given in any
    // order; of a price given twice the last one counts.
    void assign(const DepthLevels& levels)
    {
        removed_ = 0;
        levels_.clear();
        levels_.reserve(levels.size());
        for (const DepthLevel& l : levels)
            if (l.quantity > 0)
                levels_.push_back({l.price, l.quantity});
        if (!std::is_sorted(levels_.begin(), levels_.end(), worseFirst) || !unique()) {
            std::stable_sort(levels_.begin(), levels_.end(), worseFirst);
            // Stable: among equal prices the last given is last; keep it.
            std::vector<Level> kept;
            kept.reserve(levels_.size());
            for (size_t i = 0; i < levels_.size(); ++i)
                if (i + 1 == levels_.size() || levels_[i + 1].first != levels_[i].first)
                    kept.push_back(levels_[i]);
            levels_.swap(kept);
        }
        updateSpacing();
    }

    // Asks for the part of the side where `price` lies to be brought into
    // the cache. A diff's levels are spread over the whole side, and a book
    // waits cold in memory between two diffs while a thousand others are
    // served: looked up one after another, each level would wait for memory
    // in turn; announced first, the waits overlap.
    void prefetch(double price) const
    {
        if (!levels_.empty())
            __builtin_prefetch(levels_.data() + guessAt(price));
    }

    // Best first. Removed levels show with quantity 0: readers skip them.
    // The first level, when there is one, is never a removed one.
    const_iterator begin() const { return levels_.crbegin(); }
    const_iterator end() const { return levels_.crend(); }
    bool empty() const { return levels_.empty(); }
    // Levels held, removed ones not counted.
    size_t size() const { return levels_.size() - removed_; }

private:
    void insert(size_t at, const Level& level)
    {
        levels_.insert(levels_.begin() + long(at), level);
        if (++sinceSpacing_ >= kSpacingEvery)
            updateSpacing();
    }

    void compact()
    {
        levels_.erase(std::remove_if(levels_.begin(), levels_.end(), [](const Level& l) { return l.second == 0; }),
                      levels_.end());
        removed_ = 0;
        updateSpacing();
    }

    // The spacing of the levels near the price, where the changes are: far
    // levels that are never resent may lie denser or sparser. Kept rather
    // than worked out at each search, which would read a second, cold part
    // of the side every time; it changes slowly, and a stale one only costs
    // the search a step or two.
    void updateSpacing()
    {
        sinceSpacing_ = 0;
        const size_t n = levels_.size();
        inverseSpacing_ = 0;
        if (n < 2)
            return;
        const size_t k = std::min<size_t>(n - 1, 128);
        const double spacing = (levels_.back().first - levels_[n - 1 - k].first) / double(k);
        if (spacing != 0 && std::isfinite(spacing))
            inverseSpacing_ = 1 / spacing;
    }

    static bool worseFirst(const Level& a, const Level& b) { return Better()(b.first, a.first); }

    bool unique() const
    {
        return std::adjacent_find(levels_.begin(), levels_.end(),
                                  [](const Level& a, const Level& b) { return a.first == b.first; })
            == levels_.end();
    }

    // Where the spacing puts the price: the search's first look.
    size_t guessAt(double price) const
    {
        const size_t n = levels_.size();
        const double behind = (levels_.back().first - price) * inverseSpacing_; // levels worse than the best
        if (!(behind > 0))
            return n - 1;
        return behind >= double(n - 1) ? 0 : n - 1 - size_t(behind + 0.5);
    }

    // The index of the first level at least as good as `price` (its place
    // when absent). Levels near the price lie about one tick apart, so the
    // search starts where their spacing puts the price and widens its
    // steps from there: a few comparisons, however long the side.
    size_t position(double price) const
    {
        const size_t n = levels_.size();
        if (n == 0)
            return 0;
        const auto atLeastAsGood = [price](const Level& l) { return !Better()(price, l.first); };
        const size_t guess = guessAt(price);
        size_t lo, hi;
        if (atLeastAsGood(levels_[guess])) {
            lo = 0;
            hi = guess;
            for (size_t step = 1; step <= hi; step *= 2) {
                const size_t i = hi - step;
                if (!atLeastAsGood(levels_[i])) {
                    lo = i + 1;
                    break;
                }
                hi = i;
            }
        } else {
            lo = guess + 1;
            hi = n;
            for (size_t step = 1; lo + step - 1 < n; step *= 2) {
                const size_t i = lo + step - 1;
                if (atLeastAsGood(levels_[i])) {
                    hi = i;
                    break;
                }
                lo = i + 1;
            }
        }
        if (lo >= hi)
            return hi;
        return size_t(std::partition_point(levels_.begin() + long(lo), levels_.begin() + long(hi),
                                           [&](const Level& l) { return !atLeastAsGood(l); })
                      - levels_.begin());
    }

    static constexpr unsigned kSpacingEvery = 64;

    std::vector<Level> levels_;
    size_t removed_ = 0;
    double inverseSpacing_ = 0; // 0: unknown, the search starts at the best
    unsigned sinceSpacing_ = 0;
};
