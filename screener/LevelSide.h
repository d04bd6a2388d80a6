#pragma once

#include "DepthLevel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

// One side of a book: (price, quantity) pairs in one contiguous array, read
// best first. A side holds a few hundred to a thousand levels and a diff
// touches a few dozen, spread over the whole side, so the array is stored
// worst first with the best level at its end: the side grows and shrinks at
// its best end without moving anything.
//
// When the prices lie on the pair's tick grid and the side spans a bounded
// number of ticks, the array is a ladder: one slot per tick, an empty one
// holding quantity 0 and its grid price. A level is then found by arithmetic
// in one memory access, and a new price fills its slot instead of moving the
// levels beyond it. Any price off the grid, or a side spread too wide, turns
// the side into a sorted array of the held levels, searched from their
// spacing; once the levels that spread it are removed (see settle()), or at
// the next snapshot, it becomes a ladder again. Either way no allocation per
// level, and the window is read in one sweep.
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

    // The widest a ladder may span, in ticks: a side of a thousand levels on
    // a thinly filled grid still fits, one spread over a wide price range
    // stays sorted (its empty slots would cost more than the searches).
    static constexpr size_t kLadderSlots = 4096;

    // `quantity` must be positive.
    void set(double price, double quantity)
    {
        if (ladder()) {
            long long rank;
            const bool onGrid = rankOf(price, &rank);
            if (onGrid && setInLadder(rank, price, quantity))
                return;
            toSorted();
            if (!onGrid)
                gridTick_ = 0;
        }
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
        size_t at;
        if (ladder()) {
            long long rank;
            // A price off the grid was never taken in: nothing to remove.
            if (!rankOf(price, &rank) || rank < rank0_ || rank - rank0_ >= (long long)levels_.size())
                return;
            at = size_t(rank - rank0_);
        } else {
            at = position(price);
        }
        if (at >= levels_.size() || levels_[at].first != price || levels_[at].second == 0)
            return;
        levels_[at].second = 0;
        ++removed_;
        // The best level is always a live one.
        while (!levels_.empty() && levels_.back().second == 0) {
            levels_.pop_back();
            --removed_;
        }
        if (!ladder() && removed_ > 64 && removed_ * 4 > levels_.size())
            compact();
    }

    // Replaces the side with the levels of positive quantity, given in any
    // order; of a price given twice the last one counts. With the pair's
    // tick size (0: unknown) the side becomes a ladder when it fits one.
    void assign(const DepthLevels& levels, double tickSize = 0)
    {
        removed_ = 0;
        inverseTick_ = 0;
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
        gridTick_ = tickSize > 0 && std::isfinite(1 / tickSize) ? tickSize : 0;
        if (gridTick_ > 0)
            toLadder();
    }

    // Called once a diff is applied. A jump of the price can make a ladder
    // span the levels the price left and those it reached at once, which
    // turns it sorted; once the levels left behind are removed, it becomes
    // a ladder again. A side refused for a price off the grid stays sorted
    // until the next snapshot.
    void settle()
    {
        if (ladder() || gridTick_ <= 0 || levels_.empty())
            return;
        const double inverseTick = 1 / gridTick_;
        long long best;
        if (!rankOf(levels_.back().first, &best, inverseTick))
            return;
        // The levels worse than the widest span allowed must all be removed
        // ones (the removed levels of a sorted side stay until the next
        // compaction). Two ticks short of what the ladder takes, so that a
        // side at the edge is not turned back and forth.
        const long long span = (long long)std::min(kLadderSlots / 2, 4 * size() + 256) - 2;
        const long long edge = best - span + 1;
        const size_t outside = position(double(kBids ? edge : -edge) * gridTick_);
        if (outside > removed_)
            return;
        for (size_t i = 0; i < outside; ++i)
            if (levels_[i].second != 0)
                return;
        compact();
        toLadder();
    }

    // Asks for the part of the side where `price` lies to be brought into
    // the cache. A diff's levels are spread over the whole side, and a book
    // waits cold in memory between two diffs while a thousand others are
    // served: looked up one after another, each level would wait for memory
    // in turn; announced first, the waits overlap.
    void prefetch(double price) const
    {
        if (levels_.empty())
            return;
        if (ladder()) {
            long long rank;
            if (rankOf(price, &rank) && rank >= rank0_ && rank - rank0_ < (long long)levels_.size())
                __builtin_prefetch(levels_.data() + (rank - rank0_));
            return;
        }
        __builtin_prefetch(levels_.data() + guessAt(price));
    }

    // Best first. Removed levels and empty ladder slots show with quantity
    // 0: readers skip them. Prices never go backwards, empty slots included.
    // The first level, when there is one, is never a removed one.
    const_iterator begin() const { return levels_.crbegin(); }
    const_iterator end() const { return levels_.crend(); }
    bool empty() const { return levels_.empty(); }
    // Levels held, removed ones not counted.
    size_t size() const { return levels_.size() - removed_; }
    // Whether the side is held as a ladder (for tests and benchmarks).
    bool ladder() const { return inverseTick_ > 0; }

private:
    static constexpr bool kBids = std::is_same<Better, std::greater<double>>::value;

    // The tick index of a price, counted so that it grows towards the best
    // (bids: up, asks: down). False for a price off the grid, or one too
    // far out to count in ticks.
    bool rankOf(double price, long long* rank) const { return rankOf(price, rank, inverseTick_); }
    static bool rankOf(double price, long long* rank, double inverseTick)
    {
        const double x = price * inverseTick;
        const double t = std::nearbyint(x);
        // A thousandth of a tick: far more than the rounding of the
        // multiplication at any real price, far less than a tick.
        if (!(std::fabs(x - t) <= 1e-3) || !(std::fabs(t) < 1e15))
            return false;
        *rank = kBids ? (long long)t : -(long long)t;
        return true;
    }

    // The price an empty slot shows: between its neighbours' prices, so that
    // a reader may stop at the first price past its range.
    double gridPrice(long long rank) const { return double(kBids ? rank : -rank) * gridTick_; }

    // False when the level does not fit the ladder (a collision with a
    // different price in its slot, or a span too wide): the caller then
    // gives the ladder up.
    bool setInLadder(long long rank, double price, double quantity)
    {
        if (levels_.empty()) {
            rank0_ = rank;
            levels_.push_back({price, quantity});
            return true;
        }
        long long at = rank - rank0_;
        if (at < 0) {
            // Worse than every slot: room is made at the worst end, with
            // some to spare, so that a side growing deeper level by level
            // does not move the whole ladder each time.
            const size_t need = size_t(-at);
            if (need + levels_.size() > kLadderSlots)
                return false;
            const size_t spare = std::min(kLadderSlots - levels_.size() - need, levels_.size() / 4 + 16);
            const size_t grow = need + spare;
            levels_.insert(levels_.begin(), grow, Level{0, 0});
            rank0_ -= (long long)grow;
            for (size_t i = 0; i < grow; ++i)
                levels_[i].first = gridPrice(rank0_ + (long long)i);
            removed_ += grow;
            at = rank - rank0_;
        } else if (at >= (long long)levels_.size()) {
            // A new best: the slots up to it are empty.
            if (size_t(at) + 1 > kLadderSlots)
                return dropLeadingEmpty() && setInLadder(rank, price, quantity);
            const size_t from = levels_.size();
            levels_.resize(size_t(at) + 1);
            for (size_t i = from; i < size_t(at); ++i)
                levels_[i] = {gridPrice(rank0_ + (long long)i), 0};
            removed_ += size_t(at) - from;
            levels_[size_t(at)] = {price, quantity};
            return true;
        }
        Level& slot = levels_[size_t(at)];
        if (slot.second == 0) {
            slot.first = price;
            --removed_;
        } else if (slot.first != price) {
            return false;
        }
        slot.second = quantity;
        return true;
    }

    // Gives up the empty slots at the worst end, once a side has moved away
    // from them. False when there are none: the side is spread too wide.
    bool dropLeadingEmpty()
    {
        size_t n = 0;
        while (n < levels_.size() && levels_[n].second == 0)
            ++n;
        if (n == 0)
            return false;
        levels_.erase(levels_.begin(), levels_.begin() + long(n));
        rank0_ += (long long)n;
        removed_ -= n;
        return true;
    }

    // From the sorted array to a ladder, when every level lies on the grid
    // and the side spans few enough ticks: at most four per level held, so
    // that a thin side does not take up far more memory than its levels.
    void toLadder()
    {
        inverseTick_ = 1 / gridTick_;
        if (levels_.empty()) {
            rank0_ = 0;
            return;
        }
        long long worst, best;
        if (!rankOf(levels_.front().first, &worst) || !rankOf(levels_.back().first, &best)
            || best - worst + 1 > (long long)std::min(kLadderSlots, 4 * levels_.size() + 256)) {
            inverseTick_ = 0;
            return;
        }
        std::vector<Level> grid(size_t(best - worst + 1));
        for (size_t i = 0; i < grid.size(); ++i)
            grid[i] = {gridPrice(worst + (long long)i), 0};
        for (const Level& l : levels_) {
            long long rank;
            if (!rankOf(l.first, &rank) || grid[size_t(rank - worst)].second != 0) {
                // Off the grid, or two prices to a tick: not to be tried
                // again before the next snapshot.
                inverseTick_ = gridTick_ = 0;
                return;
            }
            grid[size_t(rank - worst)] = l;
        }
        removed_ = grid.size() - levels_.size();
        rank0_ = worst;
        levels_.swap(grid);
    }

    // From a ladder to the sorted array of its held levels.
    void toSorted()
    {
        inverseTick_ = 0;
        compact();
    }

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
    // The tick of the last snapshot, while a ladder may still be tried.
    double gridTick_ = 0;
    // The ladder, when inverseTick_ > 0 (then 1 / gridTick_): slot i holds
    // the price of rank rank0_ + i.
    double inverseTick_ = 0;
    long long rank0_ = 0;
};
