#include "Axes.h"

#include "ShapeBatch.h"
#include "ViewState.h"

#include <QGraphicsScene>

Axes::Axes(const ViewState& view, QGraphicsScene* scene, QObject* parent)
    : QObject(parent)
    , view(view)
    , scene(scene)
{
}

Axes::~Axes()
{
    // The scene may have deleted the item, with every other, first.
    if (scene)
        delete batch;
}

QPen Axes::gridPen() const
{
    return QPen(QBrush(gridColor), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
}

void Axes::start(const QColor& grid, const QColor& frameColour)
{
    if (!batch) {
        // Not a device cache: that goes to the process-wide pixmap cache,
        // which a few charts of full-screen grids overflow, and every repaint
        // of a tick then drew the whole grid anew into a new pixmap. The
        // grid keeps an image of its own for the small repaints of ticks.
        batch = new ShapeBatch;
        batch->setImageForParts(true);
        scene->addItem(batch);
    }
    gridColor = grid;
    frameColor = frameColour;
    resize();
}

void Axes::resize()
{
    if (!batch)
        return;
    const qreal w = view.width;
    const qreal h = view.height;
    scene->setSceneRect(0, 0, w - 2, h - 2);
    frame = QRectF(2, 2, view.stripLeft() - 2, h - 42);
    gridWidth();
    gridHeight();
    paintAll();
}

void Axes::reload(const QColor& grid, const QColor& frameColour)
{
    if (!batch)
        return;
    gridColor = grid;
    frameColor = frameColour;
    resize();
}

void Axes::gridWidth()
{
    linesH.clear();
    const qreal right = view.stripLeft() - 2;
    for (qint64 y = qint64(view.height) - 74; y > 3; y -= 32)
        linesH.append(QLineF(2, qreal(y), right, qreal(y)));
}

void Axes::gridHeight()
{
    linesV.clear();
    const qreal bottom = qreal(view.height) - 42;
    for (qint64 x = 34; x < view.stripLeft() - 2; x += 32)
        linesV.append(QLineF(qreal(x), 2, qreal(x), bottom));
}

void Axes::paintAll()
{
    // The frame first and the grid over it, as the frame's group lay below
    // the grid's.
    ShapeBatch::Group border;
    border.pen = framePen();
    border.brush = Qt::NoBrush;
    border.rects = {frame.toRect()};
    ShapeBatch::Group grid;
    grid.pen = gridPen();
    grid.brush = Qt::NoBrush;
    for (const QVector<QLineF>* lines : {&linesH, &linesV}) {
        for (const QLineF& line : *lines)
            grid.lines.append(line.toLine());
    }
    batch->setGroups({border, grid}, frame.adjusted(-1, -1, 2, 2));
}
