#pragma once

#include <QObject>

// Price <-> y conversion for the overlays (price tags, density and signal
// levels), read from the cells of the chart's last redraw. It leaves out the
// 4-pixel top inset of the candles, so an overlay at getCoordY(p) sits 4 pixels
// above a candle price p; the overlays are placed with that in mind.
class CoordChart : public QObject
{
    Q_OBJECT

public:
    CoordChart(double* pixelsPerPrice, double* maxPrice, double* minPrice, quint32* width, quint32* height,
               QObject* parent = nullptr);

    // 0 before the first redraw (no scale yet).
    quint32 getCoordY(double price) const;
    // maxPrice before the first redraw.
    double getPrice(quint32 y) const;

private:
    double* pixelsPerPrice;
    double* maxPrice;
    double* minPrice;
    quint32* width;
    quint32* height;
};
