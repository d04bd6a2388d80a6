#pragma once

#include <QBrush>
#include <QGraphicsItem>
#include <QImage>
#include <QLine>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QVector>

// Many rectangles and lines in a few styles, painted a style at a time
// instead of one scene item per shape: a chart at zoom 1 shows some nine
// hundred candles, and a scene of thousands of items spends its time
// creating, indexing and deleting them. The groups paint in order, each its
// rectangles before its lines, so a later group lies above an earlier one
// just as later items did.
//
// The shapes lie on whole pixels, and are kept so: QPainter fills integer
// rectangles on the raster engine directly, where it sends each QRectF
// through the general path filler, several times slower for the same pixels;
// and what a one-pixel pen strokes is then whole rectangles too, filled in one
// call per style instead of drawn pixel by pixel (see paintGroup).
//
// When only part of the view is repainted (the forming candle moved), only
// the shapes that reach into the exposed area are painted; or, for shapes
// that rarely change and reach across the whole view (the grid: every line
// crosses the part a tick repaints, and each would be laid out whole), the
// exposed part is copied from an image of them made on the first such paint.
class ShapeBatch : public QGraphicsItem
{
public:
    struct Group
    {
        QPen pen;
        QBrush brush;
        QVector<QRect> rects;
        QVector<QLine> lines;
    };

    explicit ShapeBatch(QGraphicsItem* parent = nullptr);

    // What is painted now.
    const QVector<Group>& groups() const { return shapes; }
    // Replaces the shapes; `bounds` holds every one of them, pens included.
    void setGroups(QVector<Group> groups, const QRectF& bounds);
    // The area a set of shapes covers, with the pens' pixels around it.
    static QRectF boundsOf(const QVector<Group>& groups, int penWidth = 1);
    void clear();
    bool isEmpty() const;
    // Partial repaints come from an image of the shapes, kept until they change.
    void setImageForParts(bool on) { imageForParts = on; }

    QRectF boundingRect() const override { return bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void paintGroups(QPainter* painter) const;
    void paintGroup(QPainter* painter, const Group& g, const QVector<QRect>& rects,
                    const QVector<QLine>& lines) const;

    QVector<Group> shapes;
    QRectF bounds;
    bool imageForParts = false;
    QImage image; // of the shapes over `bounds`; null until a partial paint asks
    QVector<QRect> rectScratch; // the exposed part, kept to spare allocations
    QVector<QLine> lineScratch;
    mutable QVector<QRect> fillScratch; // the pixels a group's pen covers
};
