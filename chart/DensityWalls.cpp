#include "DensityWalls.h"

#include "Filter.h"

#include <QString>

#include <cmath>

double DensityWalls::sixDigits(double x)
{
    return QString::number(x, 'g', 6).toDouble();
}

quint64 DensityWalls::value(double price, double quantity)
{
    const double product = std::round(sixDigits(price) * sixDigits(quantity));
    return product > 0 ? quint64(product) : 0;
}

DensityWalls::Bands DensityWalls::bands(const Filter& filter, bool futures)
{
    auto positive = [](qint32 v) { return v > 0 ? quint64(v) : quint64(0); };
    Bands b;
    b.minimum = positive(futures ? filter.minVolumeDollarFutures : filter.minVolumeDollar);
    b.one = positive(futures ? filter.volumeDollarMinFuturesOne : filter.volumeDollarMinOne);
    b.two = positive(futures ? filter.volumeDollarMinFuturesTwo : filter.volumeDollarMinTwo);
    b.tree = positive(futures ? filter.volumeDollarMinFuturesTree : filter.volumeDollarMinTree);
    b.colorOne = filter.colorOne;
    b.colorTwo = filter.colorTwo;
    b.colorTree = filter.colorTree;
    return b;
}

QColor DensityWalls::colour(quint64 value, const Bands& bands)
{
    QColor c;
    if (value >= bands.tree)
        c = bands.colorTree;
    else if (value >= bands.two)
        c = bands.colorTwo;
    else if (value >= bands.one)
        c = bands.colorOne;
    // A band colour that did not parse from the settings would paint nothing.
    return c.isValid() ? c : neutral();
}

namespace {

template <class Level>
void collect(const std::vector<Level>& side, const DensityWalls::Bands& bands, double minPrice, double maxPrice,
             QVector<DensityWalls::Wall>& out)
{
    for (const Level& level : side) {
        const double price = DensityWalls::sixDigits(level.price);
        if (!(minPrice < price && price < maxPrice))
            continue;
        const quint64 value = DensityWalls::value(level.price, level.quantity);
        if (value <= bands.minimum)
            continue;
        out.append({price, DensityWalls::colour(value, bands), value});
    }
}

} // namespace

QVector<DensityWalls::Wall> DensityWalls::walls(const std::vector<OrderBid>& bids, const std::vector<OrderAsk>& asks,
                                                const Bands& bands, double minPrice, double maxPrice)
{
    QVector<Wall> out;
    collect(bids, bands, minPrice, maxPrice, out);
    collect(asks, bands, minPrice, maxPrice, out);
    return out;
}
