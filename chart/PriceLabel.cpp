#include "PriceLabel.h"

#include "Candles.h"
#include "CoordChart.h"
#include "LabelLayout.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>

namespace {

constexpr int tagLeft = 44; // px from the right edge of the view
constexpr int tagWidth = 41;

} // namespace

PriceLabel::PriceLabel(Candles* candles, quint32* width, quint32* height, QGraphicsScene* scene, QObject* parent)
    : QObject(parent)
    , width(width)
    , height(height)
    , scene(scene)
    , candles(candles)
    , coord(new CoordChart(candles->pixelsPerPriceCell(), candles->maxPriceCell(), candles->minPriceCell(), width,
                           height, this))
{
    labelArea = new QGraphicsRectItem;
    labelArea->setPen(Qt::NoPen);
    labelArea->setZValue(11);
    scene->addItem(labelArea);
}

PriceLabel::~PriceLabel()
{
    // The tags are children of the area; the scene may have gone first.
    if (scene)
        delete labelArea;
}

void PriceLabel::setArea()
{
    labelArea->setRect(int(*width) - tagLeft, 2, 40, int(*height) - 41);
}

void PriceLabel::start()
{
    setArea();
}

void PriceLabel::resize()
{
    setArea();
}

void PriceLabel::createLabel(double price, const QColor& background, const QColor& foreground, const QString& text,
                             const QString& type)
{
    DataLabel label;
    label.price = price;
    label.y = qint32(coord->getCoordY(price)) - LabelLayout::tagHeight / 2;
    label.background = background;
    label.foreground = foreground;
    label.text = text;
    label.type = type;
    labels.append(label);
    offsetLabel();
}

void PriceLabel::createLabel(double price, const QColor& background)
{
    createLabel(price, background, QColor(QStringLiteral("#000000")), candles->priceText(price),
                QStringLiteral("dens"));
}

void PriceLabel::createLabel(double price)
{
    createLabel(price, QColor(QStringLiteral("#6d6d6d")));
}

void PriceLabel::removeLabelType(const QString& type)
{
    auto drop = [&type](QVector<DataLabel>& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [&type](const DataLabel& l) { return l.type == type; }),
                   list.end());
    };
    drop(labels);
    drop(upperLabels);
    drop(lowerLabels);
    offsetLabel();
}

void PriceLabel::deleteLabel()
{
    qDeleteAll(rects);
    qDeleteAll(texts);
    rects.clear();
    texts.clear();
}

void PriceLabel::clearObj()
{
    deleteLabel();
    labels.clear();
    upperLabels.clear();
    lowerLabels.clear();
}

void PriceLabel::offsetLabel()
{
    LabelLayout::arrange(labels, upperLabels, lowerLabels);
    graphLabel();
}

void PriceLabel::graphLabel()
{
    deleteLabel();
    const int x = int(*width) - tagLeft;
    QFont font;
    font.setPointSize(7);
    font.setWeight(75);
    for (const QVector<DataLabel>* chain : {&lowerLabels, &upperLabels}) {
        for (const DataLabel& label : *chain) {
            auto* rect = new QGraphicsRectItem(x, label.y, tagWidth, LabelLayout::tagHeight, labelArea);
            rect->setBrush(QBrush(label.background));
            rect->setPen(QPen(label.background));
            rects.append(rect);
            auto* text = new QGraphicsSimpleTextItem(label.text, labelArea);
            text->setFont(font);
            text->setBrush(label.foreground);
            text->setPos(x, label.y - 2);
            texts.append(text);
        }
    }
}
