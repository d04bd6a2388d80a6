#pragma once

#include "OrderAsk.h"
#include "OrderBid.h"

#include <QColor>
#include <QVector>

#include <vector>

struct Filter;

// Which levels of a live book the chart shows as walls, and in what colour:
// the levels inside the drawn price range (edges excluded) whose dollar value
// passes the market's minimum, graded by the density table's three bands.
class DensityWalls
{
public:
    struct Wall
    {
        double price = 0;
        QColor colour;
        double value = 0; // dollars, exactly price times quantity
    };

    struct Bands
    {
        quint64 minimum = 0;
        quint64 one = 0;
        quint64 two = 0;
        quint64 tree = 0;
        QColor colorOne;
        QColor colorTwo;
        QColor colorTree;
    };

    // A wall above the minimum but below the first band: visible on the
    // light and the dark chart alike, and plainly no band's colour.
    static QColor neutral() { return QColor(0x6d, 0x6d, 0x6d); }

    static Bands bands(const Filter& filter, bool futures);
    static QColor colour(double value, const Bands& bands);
    // Bids first, then asks, each in book order. The result is a copy: the
    // caller draws from it, never from the book, which may change or go
    // between two events.
    static QVector<Wall> walls(const std::vector<OrderBid>& bids, const std::vector<OrderAsk>& asks,
                               const Bands& bands, double minPrice, double maxPrice);
    // The level's dollar value as the chart grades it: exactly price times
    // quantity, so a wall a cent short of a band is not graded into it.
    static double value(double price, double quantity) { return price * quantity; }
};
