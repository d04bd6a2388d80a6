#pragma once

#include <QColor>
#include <QPen>
#include <QList>
#include <QObject>

class QGraphicsItemGroup;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsScene;
struct PriceAxis;

// The chart's frame and its dashed grid. The grid lines are 32 pixels apart,
// counted from the bottom for the horizontal ones (so the price labels of the
// candle painter sit beside them) and from x = 34 for the vertical ones (so
// every second one carries a time label). The frame ends where the price
// strip of the chart's price axis begins.
class Axes : public QObject
{
    Q_OBJECT

public:
    // Without a price axis the strip keeps its narrowest width.
    Axes(quint32* width, quint32* height, QGraphicsScene* scene, quint32* zoom, const PriceAxis* priceAxis = nullptr,
         QObject* parent = nullptr);

    void start(const QColor& grid, const QColor& frame);
    void resize();
    void reload(const QColor& grid, const QColor& frame);
    void gridWidth();
    void gridHeight();

    const QList<QGraphicsLineItem*>& horizontalLines() const { return linesH; }
    const QList<QGraphicsLineItem*>& verticalLines() const { return linesV; }
    QGraphicsRectItem* frameItem() const { return frame; }

private:
    QPen gridPen() const;
    int stripLeft() const;

    quint32* width;
    quint32* height;
    quint32* zoom;
    const PriceAxis* priceAxis;
    QGraphicsScene* scene;
    QGraphicsItemGroup* frameGroup = nullptr;
    QGraphicsItemGroup* gridGroup = nullptr;
    QGraphicsRectItem* frame = nullptr;
    QColor gridColor = Qt::gray;
    QList<QGraphicsLineItem*> linesH;
    QList<QGraphicsLineItem*> linesV;
};
