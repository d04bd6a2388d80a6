/*
 * Keeps one market's candles sorted newest first and answers lookups and extents over them.
 * History pages are merged by searching only the candles held before the page, appending unknown
 * ones, then re-sorting and dropping repeated open times. Stream events either prepend a newer
 * candle or overwrite a held one in place through position and assign. Each change bumps updated,
 * and a change that adds a candle or alters one below index 0 also copies that count into
 * reshaped.
 */
#include "DbCandle.h"

#include <algorithm>

namespace {

bool newerFirst(const CandlesSymbol& a, const CandlesSymbol& b)
{
    return a.openTime > b.openTime;
}

// Position of the candle opening at `openTime` in a newest-first list, or -1.
int indexOf(const QVector<CandlesSymbol>& list, quint64 openTime)
{
    CandlesSymbol key;
    key.openTime = openTime;
    // With the descending comparator, lower_bound stops at the first candle not newer than the
    // key. For 300, 200, 100, a key of 200 gives index 1, while a key of 250 lands on 200 and
    // yields -1.
    const auto it = std::lower_bound(list.cbegin(), list.cend(), key, newerFirst);
    if (it == list.cend() || it->openTime != openTime)
        return -1;
    return int(it - list.cbegin());
}

bool validRange(const QVector<CandlesSymbol>& list, int start, int count, int& end)
{
    if (start < 0 || start >= list.size() || count <= 0)
        return false;
    // Widened to 64 bits so start + count cannot overflow int; start 8 and count 5 on ten candles
    // gives end 10.
    end = int(std::min<qint64>(qint64(start) + count, list.size()));
    return true;
}

template <typename Field>
double maxOf(const QVector<CandlesSymbol>& list, int start, int count, Field field)
{
    int end = 0;
    if (!validRange(list, start, count, end))
        return 0;
    double best = 0;
    for (int i = start; i < end; ++i)
        best = std::max(best, list[i].*field);
    return best;
}

template <typename Field>
double minOf(const QVector<CandlesSymbol>& list, int start, int count, Field field)
{
    int end = 0;
    if (!validRange(list, start, count, end))
        return 0;
    double best = 0;
    for (int i = start; i < end; ++i) {
        const double v = list[i].*field;
        if (best == 0 || v < best)
            best = v;
    }
    return best;
}

} // namespace

int DbCandle::mergePage(const QVector<CandlesSymbol>& page)
{
    int added = 0;
    const int held = candles.size();
    for (const CandlesSymbol& c : page) {
        // Only the candles held before this page are searched: they are still
        // sorted, while the page's own are appended unsorted behind them.
        bool known = false;
        if (held > 0) {
            CandlesSymbol key;
            key.openTime = c.openTime;
            const auto endHeld = candles.cbegin() + held;
            const auto it = std::lower_bound(candles.cbegin(), endHeld, key, newerFirst);
            known = it != endHeld && it->openTime == c.openTime;
        }
        if (!known) {
            candles.append(c);
            ++added;
        }
    }
    if (added > 0) {
        // The sort is stable, so a held candle stays ahead of any page candle with its open time
        // and is the one unique keeps. With held 300, 200 and page 250, 250, 100, three are
        // appended, one 250 is dropped, and two count as added.
        std::stable_sort(candles.begin(), candles.end(), newerFirst);
        // A malformed page may repeat an open time; the list must stay strictly
        // descending, so the first of equal candles (the held one) is kept.
        auto last = std::unique(candles.begin(), candles.end(),
                                [](const CandlesSymbol& a, const CandlesSymbol& b) {
                                    return a.openTime == b.openTime;
                                });
        const int dropped = int(candles.end() - last);
        candles.erase(last, candles.end());
        added -= dropped;
    }
    if (added > 0)
        reshaped = ++updated;
    return added;
}

void DbCandle::applyStream(const CandlesSymbol& c)
{
    // An empty list or a later open time starts a new newest candle, which counts as an added
    // candle and so also reshapes.
    if (candles.isEmpty() || candles.first().openTime < c.openTime) {
        candles.prepend(c);
        reshaped = ++updated;
        return;
    }
    const int at = position(c.openTime);
    if (at < 0)
        return;
    const bool changed = assign(at, c);
    // A message applied is news for the chart even when it changes nothing:
    // the price it carries is live.
    ++updated;
    // Rewriting only the newest candle leaves reshaped alone, so a chart moves just that candle.
    if (changed && at > 0)
        reshaped = updated;
}

bool DbCandle::refresh(const CandlesSymbol& c)
{
    const int at = position(c.openTime);
    if (at < 0)
        return false;
    if (assign(at, c)) {
        ++updated;
        if (at > 0)
            reshaped = updated;
    }
    return true;
}

int DbCandle::position(quint64 openTime) const
{
    // Checks the newest candle first, the usual target of stream events, before falling back to
    // the binary search.
    return !candles.isEmpty() && candles.first().openTime == openTime ? 0 : indexOf(candles, openTime);
}

bool DbCandle::assign(int at, const CandlesSymbol& c)
{
    CandlesSymbol& held = candles[at];
    // Compares only the seven value fields; openTime already matches because position found at by
    // it, and it is left untouched.
    const bool same = held.open == c.open && held.close == c.close && held.high == c.high && held.low == c.low
        && held.volume == c.volume && held.quoteVolume == c.quoteVolume && held.trades == c.trades;
    held.open = c.open;
    held.close = c.close;
    held.high = c.high;
    held.low = c.low;
    held.volume = c.volume;
    held.quoteVolume = c.quoteVolume;
    held.trades = c.trades;
    return !same;
}

double DbCandle::getiHightMax(int start, int count) const
{
    return maxOf(candles, start, count, &CandlesSymbol::high);
}

double DbCandle::getiLowMin(int start, int count) const
{
    return minOf(candles, start, count, &CandlesSymbol::low);
}

double DbCandle::getMaxVolume(int start, int count) const
{
    return maxOf(candles, start, count, &CandlesSymbol::volume);
}

double DbCandle::getMinVolume(int start, int count) const
{
    return minOf(candles, start, count, &CandlesSymbol::volume);
}

quint64 DbCandle::lastTime() const
{
    return candles.isEmpty() ? 0 : candles.first().openTime;
}
