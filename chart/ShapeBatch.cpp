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

QRectF ShapeBatch::boundsOf(const QVector<Group>& groups, int penWidth)
{
    QRectF bounds;
    for (const Group& g : groups) {
        for (const QRect& r : g.rects)
            bounds |= QRectF(r.normalized());
        for (const QLine& l : g.lines)
            bounds |= QRectF(QRect(l.p1(), l.p2()).normalized());
    }
    return bounds.isNull() ? bounds : bounds.adjusted(-penWidth, -penWidth, penWidth + 1, penWidth + 1);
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

// An opaque pen one pixel wide, solid or in the plain dashes, on an unscaled,
// aliased and opaque painter: what it strokes is whole pixels, which fills can
// paint (once, where QPainter may paint a pixel twice: with nothing showing
// through, the same).
bool pixelPen(const QPainter* painter, const QPen& pen)
{
    // The dashes' pixels are known for the one-pixel pen.
    const bool dashed = pen.style() == Qt::DashLine && pen.dashOffset() == 0 && pen.widthF() == 1;
    return (pen.style() == Qt::SolidLine || dashed) && pen.brush().style() == Qt::SolidPattern
        && pen.color().alpha() == 255 && pen.widthF() <= 1 && painter->transform().type() <= QTransform::TxTranslate
        && !painter->testRenderHint(QPainter::Antialiasing) && painter->opacity() == 1.0
        && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
}

// The pixels of a straight line, both ends included; dashed, four on and two
// off from its first point, as QPainter lays the pattern along each line.
void addLine(QVector<QRect>& fills, const QLine& l, bool dashed)
{
    const bool across = l.y1() == l.y2();
    const int length = across ? std::abs(l.x2() - l.x1()) : std::abs(l.y2() - l.y1());
    const int sign = (across ? l.x2() - l.x1() : l.y2() - l.y1()) < 0 ? -1 : 1;
    const int dash = dashed ? 4 : length + 1;
    const int period = dashed ? 6 : length + 1;
    for (int from = 0; from <= length; from += period) {
        const int to = std::min(from + dash - 1, length);
        const int a = sign > 0 ? from : -to;
        const int b = sign > 0 ? to : -from;
        fills.append(across ? QRect(QPoint(l.x1() + a, l.y1()), QPoint(l.x1() + b, l.y1()))
                            : QRect(QPoint(l.x1(), l.y1() + a), QPoint(l.x1(), l.y1() + b)));
    }
}

} // namespace

// The raster engine strokes each outline and line through its line drawer,
// pixel by pixel and pattern step by pattern step; for a chart of two
// thousand bodies and wicks and a dashed grid that is most of a redraw. Where
// the pen is one opaque pixel wide the same pixels are whole rectangles (a
// stroked rectangle covers its size plus one, a line both its ends), which
// the engine fills by rows in one call; anything else is left to QPainter.
// As in QPainter::drawRects, every inside is filled before any outline.
void ShapeBatch::paintGroup(QPainter* painter, const Group& g, const QVector<QRect>& rects,
                            const QVector<QLine>& lines) const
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
    const bool dashed = g.pen.style() == Qt::DashLine;
    fillScratch.clear();
    if (dashed && !rects.isEmpty()) {
        // A dashed outline runs its pattern round the corners: QPainter's.
        painter->setPen(g.pen);
        painter->setBrush(g.brush);
        painter->drawRects(rects.constData(), rects.size());
    } else if (!rects.isEmpty()) {
        const bool oneColour = g.brush.style() == Qt::SolidPattern && g.brush.color() == edge;
        if (g.brush.style() != Qt::NoBrush && !oneColour) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(g.brush);
            painter->drawRects(rects.constData(), rects.size());
        }
        for (const QRect& shape : rects) {
            const QRect r = shape.normalized();
            const int w = r.width();
            const int h = r.height();
            if (oneColour) {
                fillScratch.append(QRect(r.x(), r.y(), w + 1, h + 1));
                continue;
            }
            fillScratch.append(QRect(r.x(), r.y(), w + 1, 1));
            if (h > 0) {
                fillScratch.append(QRect(r.x(), r.y() + h, w + 1, 1));
                fillScratch.append(QRect(r.x(), r.y() + 1, 1, h - 1));
                fillScratch.append(QRect(r.x() + w, r.y() + 1, 1, h - 1));
            }
        }
    }
    for (const QLine& l : lines) {
        if (g.pen.capStyle() == Qt::SquareCap && (l.x1() == l.x2() || l.y1() == l.y2()))
            addLine(fillScratch, l, dashed);
        else {
            painter->setPen(g.pen);
            painter->drawLine(l);
        }
    }
    if (!fillScratch.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(edge);
        painter->drawRects(fillScratch.constData(), fillScratch.size());
    }
}
