#include "CoordChart.h"

#include "PriceAxis.h"

CoordChart::CoordChart(const PriceAxis* axis, QObject* parent)
    : QObject(parent)
    , axis(axis)
{
}

quint32 CoordChart::getCoordY(double price) const
{
    return quint32(axis->y(price));
}

double CoordChart::getPrice(quint32 y) const
{
    return axis->price(double(y));
}
