#pragma once

#include <QColor>
#include <QLineF>
#include <QObject>
#include <QPen>
#include <QPointer>
#include <QRectF>
#include <QVector>

class QGraphicsScene;
class ShapeBatch;
struct ViewState;

// The chart's frame and its dashed grid. The grid lines are 32 pixels apart,
// counted from the bottom for the horizontal ones (so the price labels of the
// candle painter sit beside them) and from x = 34 for the vertical ones (so
// every second one carries a time label). The frame ends where the price
// strip of the chart's price axis begins.
//
// Both are painted by one item in two batches, laid out again only when the
// size, the strip or the colours change, not on every redraw of the candles.
class Axes : public QObject
{
    Q_OBJECT

public:
    Axes(const ViewState& view, QGraphicsScene* scene, QObject* parent = nullptr);
    ~Axes() override;

    void start(const QColor& grid, const QColor& frame);
    void resize();
    void reload(const QColor& grid, const QColor& frame);
    void gridWidth();
    void gridHeight();

    // What is painted now.
    const QVector<QLineF>& horizontalLines() const { return linesH; }
    const QVector<QLineF>& verticalLines() const { return linesV; }
    QRectF frameRect() const { return frame; }
    QPen framePen() const { return QPen(frameColor); }
    QPen gridPen() const;
    ShapeBatch* painter() const { return batch; }

private:
    void paintAll();

    const ViewState& view;
    QPointer<QGraphicsScene> scene; // the view's; it may be deleted first
    ShapeBatch* batch = nullptr;
    QRectF frame;
    QColor gridColor = Qt::gray;
    QColor frameColor = Qt::black;
    QVector<QLineF> linesH;
    QVector<QLineF> linesV;
};
