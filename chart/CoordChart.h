#pragma once

#include <QObject>

struct ViewState;

// Price <-> y conversion for the overlays (price tags, density and signal
// levels): the chart's own mapping (ViewState), read at each call, so a
// redraw is seen at once and an overlay at getCoordY(p) sits exactly where
// the candles draw the price p.
class CoordChart : public QObject
{
    Q_OBJECT

public:
    explicit CoordChart(const ViewState* view, QObject* parent = nullptr);

    // The y of a price. A price above the drawn range gives a negative y,
    // which wraps in the unsigned result: read it as int.
    quint32 getCoordY(double price) const;
    // maxPrice before the first redraw.
    double getPrice(quint32 y) const;

private:
    const ViewState* view;
};
