/*
 * Forwards each price-to-y and y-to-price conversion to the chart's ViewState, read afresh at
 * every call.
 */
#include "CoordChart.h"

#include "ViewState.h"

CoordChart::CoordChart(const ViewState* view, QObject* parent)
    : QObject(parent)
    , view(view)
{
}

quint32 CoordChart::getCoordY(double price) const
{
    return quint32(view->y(price));
}

double CoordChart::getPrice(quint32 y) const
{
    return view->price(double(y));
}
