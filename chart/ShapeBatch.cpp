#include "ShapeBatch.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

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
        painter->setPen(g.pen);
        painter->setBrush(g.brush);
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
        if (!rectScratch.isEmpty())
            painter->drawRects(rectScratch.constData(), rectScratch.size());
        if (!lineScratch.isEmpty())
            painter->drawLines(lineScratch.constData(), lineScratch.size());
    }
}

void ShapeBatch::paintGroups(QPainter* painter) const
{
    for (const Group& g : shapes) {
        painter->setPen(g.pen);
        painter->setBrush(g.brush);
        if (!g.rects.isEmpty())
            painter->drawRects(g.rects.constData(), g.rects.size());
        if (!g.lines.isEmpty())
            painter->drawLines(g.lines.constData(), g.lines.size());
    }
}
