#include "LabelLayout.h"

#include <algorithm>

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
    const double anchor = anchorPrice(labels);
    upper.clear();
    lower.clear();
    for (const DataLabel& label : labels) {
        if (anchor <= 0 || label.price <= anchor)
            lower.append(label);
        if (anchor > 0 && label.price >= anchor)
            upper.append(label);
    }

    if (lower.size() > 1) {
        // Stable: two tags at one price keep their creation order.
        std::stable_sort(lower.begin(), lower.end(),
                         [](const DataLabel& a, const DataLabel& b) { return a.price > b.price; });
        for (int i = 1; i < lower.size(); ++i)
            lower[i].y = std::max(lower[i].y, lower[i - 1].y + tagHeight);
    }
    if (upper.size() > 1) {
        std::stable_sort(upper.begin(), upper.end(),
                         [](const DataLabel& a, const DataLabel& b) { return a.price < b.price; });
        for (int i = 1; i < upper.size(); ++i)
            upper[i].y = std::min(upper[i].y, upper[i - 1].y - tagHeight);
    }
    // The tags at the price start the upper chain but are drawn from the
    // lower one; the price tag alone must not be drawn twice either.
    upper.erase(std::remove_if(upper.begin(), upper.end(),
                               [anchor](const DataLabel& label) { return label.price == anchor; }),
                upper.end());
}
