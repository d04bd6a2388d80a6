#include "LabelLayout.h"

#include <algorithm>

namespace {

constexpr int height = LabelLayout::tagHeight;

bool covers(int y, const QPair<int, int>& range)
{
    return y < range.second && y + height > range.first;
}

// Lays out a chain below the price, nearest first, from `from` down; false
// when a tag would end below the room.
bool chainDown(QVector<DataLabel>& chain, int from, const LabelLayout::Room& room)
{
    int next = from;
    for (DataLabel& label : chain) {
        int y = std::max(label.y, next);
        for (const auto& range : room.keepClear) // top down
            if (covers(y, range))
                y = range.second;
        if (y + height > room.bottom || y - label.y > room.maxShift)
            return false;
        label.y = y;
        next = y + height;
    }
    return true;
}

// The same upwards, from `from` (the bottom the first tag may reach).
bool chainUp(QVector<DataLabel>& chain, int from, const LabelLayout::Room& room)
{
    int next = from;
    for (DataLabel& label : chain) {
        int y = std::min(label.y, next - height);
        for (auto it = room.keepClear.crbegin(); it != room.keepClear.crend(); ++it) // bottom up
            if (covers(y, *it))
                y = it->first - height;
        if (y < room.top || label.y - y > room.maxShift)
            return false;
        label.y = y;
        next = y;
    }
    return true;
}

} // namespace

double LabelLayout::anchorPrice(const QVector<DataLabel>& labels)
{
    for (const DataLabel& label : labels) {
        if (label.type == QLatin1String("price"))
            return label.price;
    }
    return 0;
}

void LabelLayout::arrange(const QVector<DataLabel>& labels, QVector<DataLabel>& upper, QVector<DataLabel>& lower)
{
    arrange(labels, Room(), upper, lower);
}

void LabelLayout::arrange(const QVector<DataLabel>& labels, const Room& givenRoom, QVector<DataLabel>& upper,
                          QVector<DataLabel>& lower)
{
    upper.clear();
    lower.clear();
    Room room = givenRoom;
    std::sort(room.keepClear.begin(), room.keepClear.end());

    int anchorAt = -1;
    for (int i = 0; i < labels.size() && anchorAt < 0; ++i)
        if (labels[i].type == QLatin1String("price"))
            anchorAt = i;
    const bool anchored = anchorAt >= 0 && labels[anchorAt].price > 0;
    const double anchor = anchored ? labels[anchorAt].price : 0;
    int downFrom = room.top;
    int upFrom = room.bottom;
    if (anchored) {
        const DataLabel& price = labels[anchorAt];
        // The price's own tag stands at its price, whatever else there is;
        // out of the room (the price is off the drawn range) it is not drawn.
        if (price.y >= room.top && price.y + height <= room.bottom)
            lower.append(price);
        downFrom = std::max(room.top, price.y + height);
        upFrom = std::min(room.bottom, price.y);
    }

    // Heaviest first; of equal weight, the first made.
    QVector<DataLabel> candidates;
    for (int i = 0; i < labels.size(); ++i)
        if (i != anchorAt || !anchored)
            candidates.append(labels[i]);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DataLabel& a, const DataLabel& b) { return a.weight > b.weight; });

    // The chains in their order (nearest to the price first), true positions.
    QVector<DataLabel> down;
    QVector<DataLabel> up;
    QVector<DataLabel> trial;
    for (const DataLabel& label : candidates) {
        const bool above = anchored && label.price > anchor;
        QVector<DataLabel>& chain = above ? up : down;
        const auto at = above ? std::upper_bound(chain.begin(), chain.end(), label,
                                                 [](const DataLabel& a, const DataLabel& b) { return a.price < b.price; })
                              : std::upper_bound(chain.begin(), chain.end(), label,
                                                 [](const DataLabel& a, const DataLabel& b) { return a.price > b.price; });
        const int position = int(at - chain.begin());
        chain.insert(position, label);
        trial = chain;
        if (!(above ? chainUp(trial, upFrom, room) : chainDown(trial, downFrom, room)))
            chain.remove(position);
    }
    chainDown(down, downFrom, room);
    chainUp(up, upFrom, room);
    lower += down;
    upper = up;
}
