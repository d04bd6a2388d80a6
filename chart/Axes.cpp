#include "Axes.h"

#include "PriceAxis.h"

#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>

Axes::Axes(quint32* width, quint32* height, QGraphicsScene* scene, quint32* zoom, const PriceAxis* priceAxis,
           QObject* parent)
    : QObject(parent)
    , width(width)
    , height(height)
    , zoom(zoom)
    , priceAxis(priceAxis)
    , scene(scene)
{
}

int Axes::stripLeft() const
{
    return priceAxis ? priceAxis->stripLeft(*width) : int(*width) - PriceAxis::minimumStrip;
}

QPen Axes::gridPen() const
{
    return QPen(QBrush(gridColor), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
}

void Axes::start(const QColor& grid, const QColor& frameColor)
{
    if (!frameGroup) {
        frameGroup = new QGraphicsItemGroup;
        gridGroup = new QGraphicsItemGroup;
        scene->addItem(frameGroup);
        scene->addItem(gridGroup);
        frame = new QGraphicsRectItem(frameGroup);
    }
    gridColor = grid;
    frame->setPen(QPen(frameColor));
    resize();
}

void Axes::resize()
{
    if (!frame)
        return;
    const qreal w = *width;
    const qreal h = *height;
    scene->setSceneRect(0, 0, w - 2, h - 2);
    frame->setRect(2, 2, stripLeft() - 2, h - 42);
    gridWidth();
    gridHeight();
}

void Axes::reload(const QColor& grid, const QColor& frameColor)
{
    if (!frame)
        return;
    gridColor = grid;
    frame->setPen(QPen(frameColor));
    resize();
}

void Axes::gridWidth()
{
    qDeleteAll(linesH);
    linesH.clear();
    const QPen pen = gridPen();
    const qreal right = stripLeft() - 2;
    for (qint64 y = qint64(*height) - 74; y > 3; y -= 32) {
        auto* line = new QGraphicsLineItem(2, qreal(y), right, qreal(y), gridGroup);
        line->setPen(pen);
        linesH.append(line);
    }
}

void Axes::gridHeight()
{
    qDeleteAll(linesV);
    linesV.clear();
    const QPen pen = gridPen();
    const qreal bottom = qreal(*height) - 42;
    for (qint64 x = 34; x < stripLeft() - 2; x += 32) {
        auto* line = new QGraphicsLineItem(qreal(x), 2, qreal(x), bottom, gridGroup);
        line->setPen(pen);
        linesV.append(line);
    }
}
