#pragma once

#include <QBrush>
#include <QGraphicsItem>
#include <QLineF>
#include <QPen>
#include <QRectF>
#include <QVector>

// Many rectangles and lines in a few styles, painted with one QPainter call
// per style (drawRects, drawLines) instead of one scene item per shape: a
// chart at zoom 1 shows some nine hundred candles, and a scene of thousands
// of items spends its time creating, indexing and deleting them. The groups
// paint in order, each its rectangles before its lines, so a later group
// lies above an earlier one just as later items did.
//
// When only part of the view is repainted (the forming candle moved), only
// the shapes that reach into the exposed area are painted.
class ShapeBatch : public QGraphicsItem
{
public:
    struct Group
    {
        QPen pen;
        QBrush brush;
        QVector<QRectF> rects;
        QVector<QLineF> lines;
    };

    explicit ShapeBatch(QGraphicsItem* parent = nullptr);

    // What is painted now.
    const QVector<Group>& groups() const { return shapes; }
    // Replaces the shapes; `bounds` holds every one of them, pens included.
    void setGroups(QVector<Group> groups, const QRectF& bounds);
    void clear();
    bool isEmpty() const;

    QRectF boundingRect() const override { return bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QVector<Group> shapes;
    QRectF bounds;
    QVector<QRectF> rectScratch; // the exposed part, kept to spare allocations
    QVector<QLineF> lineScratch;
};
