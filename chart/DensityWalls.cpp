/*
 * Reads the market's minimum and three band thresholds from the filter. It grades each book level
 * inside the drawn price range by its dollar value, and copies the passing bids and asks into a
 * list of walls.
 */
#include "DensityWalls.h"

#include "Filter.h"

DensityWalls::Bands DensityWalls::bands(const Filter& filter, bool futures)
{
    // Negative settings become zero, so that a negative threshold does not wrap into a huge
    // unsigned value.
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

QColor DensityWalls::colour(double value, const Bands& bands)
{
    QColor c;
    // Checked from the highest band down. With bands 100k, 500k and 1M, a 600k wall gets colorTwo.
    // A zero band catches every value, so with tree at 0 every wall gets colorTree.
    if (value >= double(bands.tree))
        c = bands.colorTree;
    else if (value >= double(bands.two))
        c = bands.colorTwo;
    else if (value >= double(bands.one))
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
        // Written as a negated strict range, so that prices on either edge and NaN prices are all
        // skipped.
        if (!(minPrice < level.price && level.price < maxPrice))
            continue;
        const double value = DensityWalls::value(level.price, level.quantity);
        // A level must strictly exceed the minimum; a NaN value also fails here.
        if (!(value > double(bands.minimum)))
            continue;
        out.append({level.price, DensityWalls::colour(value, bands), value});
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
