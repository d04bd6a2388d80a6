#include "ShapeBatch.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

ShapeBatch::ShapeBatch(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
    // The exposed area comes with every paint, so a partial repaint can skip
    // the shapes outside it.
    setFlag(ItemUsesExtendedStyleOption);
}

void ShapeBatch::setGroups(QVector<Group> groups, const QRectF& newBounds)
{
    if (newBounds != bounds)
        prepareGeometryChange();
    const QRectF old = bounds;
    shapes = std::move(groups);
    bounds = newBounds;
    image = QImage();
    update(old.united(bounds));
}

void ShapeBatch::clear()
{
    setGroups({}, QRectF());
}

bool ShapeBatch::isEmpty() const
{
    for (const Group& g : shapes) {
        if (!g.rects.isEmpty() || !g.lines.isEmpty())
            return false;
    }
    return true;
}

namespace {

// A shape reaches into `area` when its pen does: one pixel around it.
bool reaches(const QRect& shape, const QRectF& area)
{
    return shape.right() + 1 >= area.left() && shape.left() - 1 <= area.right() && shape.bottom() + 1 >= area.top()
        && shape.top() - 1 <= area.bottom();
}

} // namespace

void ShapeBatch::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF exposed = option ? option->exposedRect : bounds;
    const bool partial = !exposed.contains(bounds);
    if (partial && imageForParts && painter->transform().type() <= QTransform::TxTranslate) {
        const QRect whole = bounds.toAlignedRect();
        if (image.isNull() && !whole.isEmpty()) {
            image = QImage(whole.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter onImage(&image);
            onImage.translate(-whole.topLeft());
            paintGroups(&onImage);
        }
        // Whole pixels of the exposed area, so the copy lands where the
        // shapes would have been painted.
        const QRect part = exposed.toAlignedRect().intersected(whole);
        if (!part.isEmpty())
            painter->drawImage(part.topLeft(), image, part.translated(-whole.topLeft()));
        return;
    }
    if (!partial) {
        paintGroups(painter);
        return;
    }
    for (const Group& g : shapes) {
        rectScratch.clear();
        for (const QRect& r : g.rects) {
            if (reaches(r, exposed))
                rectScratch.append(r);
        }
        lineScratch.clear();
        for (const QLine& l : g.lines) {
            if (reaches(QRect(l.p1(), l.p2()).normalized(), exposed))
                lineScratch.append(l);
        }
        paintGroup(painter, g, rectScratch, lineScratch);
    }
}

void ShapeBatch::paintGroups(QPainter* painter) const
{
    for (const Group& g : shapes)
        paintGroup(painter, g, g.rects, g.lines);
}

namespace {

// An opaque solid pen of one pixel on an unscaled, aliased painter: what it
// strokes is exactly whole pixels, which plain fills can paint.
bool pixelPen(const QPainter* painter, const QPen& pen)
{
    return pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern && pen.color().alpha() == 255
        && pen.widthF() <= 1 && painter->transform().type() <= QTransform::TxTranslate
        && !painter->testRenderHint(QPainter::Antialiasing);
}

} // namespace

// The raster engine strokes each outline and line through its line drawer,
// pixel by pixel; for a chart of two thousand bodies and wicks that is most of
// a redraw. Where the pen is one opaque pixel wide the same pixels are whole
// rectangles (a stroked rectangle covers its size plus one, a line both its
// ends), which the engine fills by rows; anything else is left to QPainter.
void ShapeBatch::paintGroup(QPainter* painter, const Group& g, const QVector<QRect>& rects,
                            const QVector<QLine>& lines)
{
    if (!pixelPen(painter, g.pen)) {
        painter->setPen(g.pen);
        painter->setBrush(g.brush);
        if (!rects.isEmpty())
            painter->drawRects(rects.constData(), rects.size());
        if (!lines.isEmpty())
            painter->drawLines(lines.constData(), lines.size());
        return;
    }
    const QColor edge = g.pen.color();
    const bool solid = g.brush.style() == Qt::SolidPattern;
    if (!solid && g.brush.style() != Qt::NoBrush) {
        // A patterned inside goes first, as QPainter fills before it strokes.
        painter->setPen(Qt::NoPen);
        painter->setBrush(g.brush);
        if (!rects.isEmpty())
            painter->drawRects(rects.constData(), rects.size());
    }
    for (const QRect& shape : rects) {
        const QRect r = shape.normalized();
        const int w = r.width();
        const int h = r.height();
        if (solid && g.brush.color() == edge) {
            painter->fillRect(QRect(r.x(), r.y(), w + 1, h + 1), edge);
            continue;
        }
        // Outline, then the inside the outline leaves.
        painter->fillRect(QRect(r.x(), r.y(), w + 1, 1), edge);
        if (h > 0) {
            painter->fillRect(QRect(r.x(), r.y() + h, w + 1, 1), edge);
            painter->fillRect(QRect(r.x(), r.y() + 1, 1, h - 1), edge);
            painter->fillRect(QRect(r.x() + w, r.y() + 1, 1, h - 1), edge);
        }
        if (solid && w > 1 && h > 1)
            painter->fillRect(QRect(r.x() + 1, r.y() + 1, w - 1, h - 1), g.brush.color());
    }
    const bool squareEnds = g.pen.capStyle() == Qt::SquareCap;
    for (const QLine& l : lines) {
        if (squareEnds && (l.x1() == l.x2() || l.y1() == l.y2()))
            painter->fillRect(QRect(QPoint(std::min(l.x1(), l.x2()), std::min(l.y1(), l.y2())),
                                    QPoint(std::max(l.x1(), l.x2()), std::max(l.y1(), l.y2()))),
                              edge);
        else {
            painter->setPen(g.pen);
            painter->drawLine(l);
        }
    }
}
