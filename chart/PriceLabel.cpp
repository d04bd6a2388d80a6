/*
 * Keeps the price-axis tags as data, lays them out and draws them as scene items under one area
 * rectangle. Each createLabel, removeLabelType and setLabels call, and each resize, ends in
 * offsetLabel. It recomputes every tag's y from its price on the present scale and hands the list
 * and the room beside the candles to LabelLayout::arrange. graphLabel then deletes the previous
 * rectangles and texts and builds new ones from upperLabels and lowerLabels. The drawn items are
 * children of labelArea, so deleting the area takes every tag with it.
 */
#include "PriceLabel.h"

#include "Candles.h"
#include "CoordChart.h"
#include "ViewState.h"

#include <QBrush>
#include <QFont>
#include <QFontMetrics>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int stripInset = PriceAxis::tagLeftInset;
constexpr int rightInset = PriceAxis::tagRightInset;
constexpr int textInset = PriceAxis::tagTextInset;

} // namespace

PriceLabel::PriceLabel(Candles* candles, const ViewState& view, QGraphicsScene* scene, QObject* parent)
    : QObject(parent)
    , view(view)
    , scene(scene)
    , candles(candles)
    , coord(new CoordChart(&view, this))
{
    // With no pen and the default empty brush, the area draws nothing itself; z 11 lifts it and
    // its child tags above scene items of lower z.
    labelArea = new QGraphicsRectItem;
    labelArea->setPen(Qt::NoPen);
    labelArea->setZValue(11);
    scene->addItem(labelArea);
}

// scene is a QPointer, so it reads null once the scene is destroyed, and the scene has then
// already deleted labelArea with its other items.
PriceLabel::~PriceLabel()
{
    // The tags are children of the area; the scene may have gone first.
    if (scene)
        delete labelArea;
}

void PriceLabel::setArea()
{
    // Example: a view 800 wide with the 45 px strip has stripLeft 755, so the area starts at x 756
    // and is 45 - 1 - 3 = 41 wide.
    labelArea->setRect(view.stripLeft() + stripInset, 2, view.axis.strip - stripInset - rightInset,
                       int(view.height) - 41);
}

void PriceLabel::start()
{
    setArea();
}

void PriceLabel::resize()
{
    setArea();
    offsetLabel();
}

void PriceLabel::createLabel(double price, const QColor& background, const QColor& foreground, const QString& text,
                             const QString& type)
{
    DataLabel label;
    label.price = price;
    // The tag's top sits half a tag above the price's pixel, so the tag is centred on its price.
    label.y = qint32(coord->getCoordY(price)) - LabelLayout::tagHeight / 2;
    label.background = background;
    label.foreground = foreground;
    label.text = text;
    label.type = type;
    labels.append(label);
    // offsetLabel recomputes this y along with every other tag's, then lays out and redraws all of
    // them.
    offsetLabel();
}

void PriceLabel::createLabel(double price, const QColor& background)
{
    // Density tags: black text in the candles' price format, all under the type "dens" so
    // removeLabelType can drop them together.
    createLabel(price, background, QColor(QStringLiteral("#000000")), candles->priceText(price),
                QStringLiteral("dens"));
}

void PriceLabel::createLabel(double price)
{
    createLabel(price, QColor(QStringLiteral("#6d6d6d")));
}

void PriceLabel::removeLabelType(const QString& type)
{
    // All three lists lose the type before the single layout pass that follows.
    auto drop = [&type](QVector<DataLabel>& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [&type](const DataLabel& l) { return l.type == type; }),
                   list.end());
    };
    drop(labels);
    drop(upperLabels);
    drop(lowerLabels);
    offsetLabel();
}

void PriceLabel::setLabels(const QString& type, const QVector<DataLabel>& made)
{
    // Only the unlaid list is filtered; offsetLabel recomputes the y of `made` too, so any y the
    // caller set is replaced.
    labels.erase(std::remove_if(labels.begin(), labels.end(), [&type](const DataLabel& l) { return l.type == type; }),
                 labels.end());
    labels += made;
    offsetLabel();
}

void PriceLabel::deleteLabel()
{
    // Only the drawn items go; the tag data stays, so graphLabel can build them again.
    qDeleteAll(rects);
    qDeleteAll(texts);
    rects.clear();
    texts.clear();
}

void PriceLabel::clearObj()
{
    // After this, nothing is drawn until the next offsetLabel, because every list is empty.
    deleteLabel();
    labels.clear();
    upperLabels.clear();
    lowerLabels.clear();
}

LabelLayout::Room PriceLabel::room() const
{
    // Beside the candles, not the volume pane; clear of the axis's labels;
    // a tag at most its own height off its price, so it stays beside its
    // stroke.
    LabelLayout::Room room;
    room.top = 0;
    // Example: a view 600 high with a volume pane of 100 leaves tags the rows 0 to 460.
    room.bottom = int(view.height) - 40 - view.volumeHeight;
    room.maxShift = LabelLayout::tagHeight;
    for (const QGraphicsSimpleTextItem* label : candles->priceLabels()) {
        const int top = int(label->pos().y());
        // Each axis label blocks the rows from its top to its top plus its height, rounded up.
        room.keepClear.append({top, top + int(std::ceil(label->boundingRect().height()))});
    }
    return room;
}

void PriceLabel::offsetLabel()
{
    // From the true positions on the present scale: a tag follows its price
    // through every zoom, scroll and redraw.
    for (DataLabel& label : labels)
        label.y = qint32(coord->getCoordY(label.price)) - LabelLayout::tagHeight / 2;
    LabelLayout::arrange(labels, room(), upperLabels, lowerLabels);
    graphLabel();
}

void PriceLabel::graphLabel()
{
    deleteLabel();
    const int left = view.stripLeft() + stripInset;
    const int right = int(view.width) - rightInset;
    const QFont font = Candles::tagFont();
    const QFontMetrics metrics(font);
    // The lower chain is drawn first, which graphLabel relies on below to find the price tag as
    // rects.first().
    for (const QVector<DataLabel>* chain : {&lowerLabels, &upperLabels}) {
        for (const DataLabel& label : *chain) {
            // Example: right edge 797, a text 60 px wide: 797 - 60 - 4 = 733, left of the strip's
            // 756, so the tag widens leftwards to fit.
            const int x = std::min(left, right - metrics.horizontalAdvance(label.text) - 2 * textInset);
            auto* rect = new QGraphicsRectItem(x, label.y, right - x, LabelLayout::tagHeight, labelArea);
            rect->setBrush(QBrush(label.background));
            rect->setPen(QPen(label.background));
            rects.append(rect);
            auto* text = new QGraphicsSimpleTextItem(label.text, labelArea);
            text->setFont(font);
            text->setBrush(label.foreground);
            // The text is moved 2 px above the tag's top.
            text->setPos(x + textInset, label.y - 2);
            texts.append(text);
        }
    }
    // The price's tag stands at the price whatever lies there; an axis label
    // it would half cover gives way to it while it does.
    const QGraphicsRectItem* price =
        !lowerLabels.isEmpty() && lowerLabels.first().type == QLatin1String("price") ? rects.first() : nullptr;
    for (QGraphicsSimpleTextItem* label : candles->priceLabels())
        label->setVisible(!price || !label->sceneBoundingRect().intersects(price->sceneBoundingRect()));
}
