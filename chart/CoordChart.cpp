#include "CoordChart.h"

#include <cmath>

CoordChart::CoordChart(double* pixelsPerPrice, double* maxPrice, double* minPrice, quint32* width,
                       quint32* height, QObject* parent)
    : QObject(parent)
    , pixelsPerPrice(pixelsPerPrice)
    , maxPrice(maxPrice)
    , minPrice(minPrice)
    , width(width)
    , height(height)
{
}

quint32 CoordChart::getCoordY(double price) const
{
    // A price above the drawn range gives a negative y, which wraps in the
    // unsigned result; the overlays only place what lies inside the view.
    return quint32(int(std::round((*maxPrice - price) * *pixelsPerPrice)));
}

double CoordChart::getPrice(quint32 y) const
{
    if (*pixelsPerPrice == 0)
        return *maxPrice;
    return *maxPrice - double(y) / *pixelsPerPrice;
}
