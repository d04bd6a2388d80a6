#include "Candles.h"

#include "Data.h"
#include "DbCandle.h"
#include "PriceFormat.h"

#include <QFont>
#include <QFontMetrics>
#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Rounds half away from zero to whole pixels. Bounded, so that a wild price
// (or a tiny range) never turns into an integer overflow.
int px(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::round(std::clamp(v, -1e7, 1e7)));
}

// The strip around a tag's text.
constexpr int stripPadding = PriceAxis::tagLeftInset + PriceAxis::tagRightInset + 2 * PriceAxis::tagTextInset;

template <typename List>
void deleteNewestLast(List& items)
{
    // From the back: a parent and the scene drop their last child cheaply.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        delete *it;
    items.clear();
}

} // namespace

struct Candles::Shape
{
    QRectF body;
    QLineF upper;
    QLineF lower;
    QRectF volume;
    bool rising = true;
};

Candles::Candles(quint32* index, quint32* width, quint32* height, QGraphicsScene* scene, quint32* zoom, Data* data,
                 QObject* parent)
    : QObject(parent)
    , index(index)
    , width(width)
    , height(height)
    , zoomLevel(zoom)
    , scene(scene)
    , data(data)
    , timer(new QTimer(this))
{
    candleArea = new QGraphicsRectItem;
    candleArea->setPen(Qt::NoPen);
    candleArea->setZValue(10);
    volumeArea = new QGraphicsRectItem;
    volumeArea->setPen(Qt::NoPen);
    volumeArea->setZValue(10);
    scene->addItem(candleArea);
    scene->addItem(volumeArea);
    copyColours();
}

QFont Candles::axisFont()
{
    QFont font;
    font.setPointSize(7);
    return font;
}

QFont Candles::tagFont()
{
    QFont font = axisFont();
    font.setWeight(75);
    return font;
}


int Candles::drawnRight() const
{
    if (bodyItems.isEmpty())
        return -1;
    return bodyItems.first()->data(0).toInt() + scale.bodyWidth[Scale::level(*zoomLevel)];
}

Candles::~Candles()
{
    // The view may have deleted its scene, and every item with it, first.
    if (!scene)
        return;
    clearObj();
    delete labelGroup;
    delete volumeArea;
    delete candleArea;
}

void Candles::start(const QStringList& newCoin, const QString& newInterval)
{
    coin = newCoin;
    interval = newInterval;
    if (!labelGroup) {
        connect(timer, &QTimer::timeout, this, &Candles::tickCandle);
        labelGroup = new QGraphicsItemGroup;
        scene->addItem(labelGroup);
    }
    timer->start(pollMs);
    setAreas();
    candleArea->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    scene->setSceneRect(0, 0, *width, *height);
}

void Candles::reset(const QStringList& newCoin, const QString& newInterval)
{
    axis = PriceAxis();
    visibleCount = 0;
    coin = newCoin;
    interval = newInterval;
    clearObj();
    needRedraw = true;
    offset = 0;
    rightMargin = 3;
    // Another list may carry the same stamps; and candle 0's items are gone.
    newestOpenTime = 0;
    lastUpdated = 0;
    drawnReshaped = 0;
    storeIndex = -1;
    drawnOffset = -1;
}

void Candles::setVolume()
{
    volumeHeight = volumeHeight <= 0 ? volumePane : 0;
}

void Candles::resize()
{
    crateCandle();
}

void Candles::zoom(int in)
{
    const DbCandle* candles = list();
    if (!candles || candles->candles.size() < 2)
        return;
    const int z = Scale::level(*zoomLevel);
    *zoomLevel = quint32(in > 0 ? std::min(z + 1, Scale::maxLevel) : std::max(z - 1, Scale::minLevel));
    crateCandle();
}

void Candles::scrollChart(int dx)
{
    const DbCandle* candles = list();
    if (!candles || candles->candles.size() < 2)
        return;
    if (step <= 0)
        step = scale.step(*zoomLevel);
    const int n = dx / step;
    // A move shorter than one step leaves the chart where it is, also with
    // one slot of margin left (which the branch below would otherwise eat).
    if (n == 0)
        return;
    if (n > 0) {
        if (rightMargin <= 1) {
            offset += n;
            rightMargin = 0;
        } else {
            // The free margin goes first; what the drag has left scrolls into
            // history, so a long drag never pushes the newest candles out of view.
            offset = 0;
            rightMargin -= n;
            if (rightMargin < 0) {
                offset = -rightMargin;
                rightMargin = 0;
            }
        }
    } else if (offset >= 1) {
        if (rightMargin == 0)
            offset = std::max(offset + n, 0);
    } else if (rightMargin <= 5) {
        offset = 0;
        rightMargin = std::min(rightMargin - n, 6);
    }
    crateCandle();
}

void Candles::clearObj()
{
    deleteNewestLast(volumeItems);
    deleteNewestLast(priceItems);
    deleteNewestLast(timeItems);
    // Bodies and wicks were added candle by candle; delete them in reverse.
    for (int i = bodyItems.size() - 1; i >= 0; --i) {
        delete lowerItems.value(i);
        delete upperItems.value(i);
        delete bodyItems[i];
    }
    bodyItems.clear();
    upperItems.clear();
    lowerItems.clear();
    drawnOffset = -1;
}

QVector<int> Candles::axisLabelRows() const
{
    // Beside the horizontal grid lines; those above y = 32 carry none.
    QVector<int> rows;
    for (qint64 n = qint64(*height) - 74; n > 32; n -= 32)
        rows.append(int(n));
    return rows;
}

void Candles::gridPrice()
{
    if (!(axis.pixelsPerPrice > 0) || !labelGroup)
        return;
    const QFont font = axisFont();
    const qreal x = axis.stripLeft(*width);
    QString previous;
    for (int n : axisLabelRows()) {
        // Grid lines closer together than a tick would repeat a price: it
        // is written once, at the lowest of them.
        const QString text = axisText(axis.price(n));
        if (text == previous)
            continue;
        previous = text;
        auto* label = new QGraphicsSimpleTextItem(text, labelGroup);
        label->setFont(font);
        label->setBrush(textColor);
        label->setPos(x, qreal(n - 7));
        priceItems.append(label);
    }
}

int Candles::stripFor(const DbCandle& candles) const
{
    // The widest of the texts this range puts on the axis (the labels, its
    // extremes, the live price), in the tags' bold font.
    const QFontMetrics metrics(tagFont());
    int widest = 0;
    const auto measure = [&](const QString& text) { widest = std::max(widest, metrics.horizontalAdvance(text)); };
    for (int n : axisLabelRows())
        measure(axisText(axis.price(n)));
    measure(axisText(axis.maxPrice));
    measure(axisText(axis.minPrice));
    measure(priceText(candles.candles.first().close));
    return std::max(PriceAxis::minimumStrip, widest + stripPadding);
}

const QVector<DbCandle>* Candles::marketLists() const
{
    const QString market = coin.value(1);
    if (market == QLatin1String("S"))
        return &data->candlesSpot;
    if (market == QLatin1String("F"))
        return &data->candlesFutures;
    return nullptr;
}

const DbCandle* Candles::list() const
{
    const QVector<DbCandle>* lists = marketLists();
    if (!lists || storeIndex < 0 || storeIndex >= lists->size())
        return nullptr;
    return &lists->at(storeIndex);
}

void Candles::tickCandle()
{
    const QVector<DbCandle>* lists = marketLists();
    if (!lists)
        return;
    const QString pair = coin.value(0).toUpper();
    for (int i = 0; i < lists->size(); ++i) {
        const DbCandle& candidate = lists->at(i);
        if (candidate.interval != interval || candidate.candles.size() < 2 || candidate.symbol.toUpper() != pair)
            continue;
        storeIndex = i;
        // `candidate` is not used below: the slots behind the signals may grow the store.
        const bool news = candidate.updated != lastUpdated;
        if (news) {
            lastUpdated = candidate.updated;
            eventNewTick();
        }
        if (needRedraw) {
            needRedraw = false;
            crateCandle();
        }
        // After the redraw: what follows the price is placed on the new scale.
        if (news) {
            if (const DbCandle* candles = list())
                emit sendTik(candles->candles.first().close);
        }
        return;
    }
}

void Candles::eventNewTick()
{
    const DbCandle* candles = list();
    if (!candles || candles->candles.size() < 2)
        return;
    if (candles->reshaped != drawnReshaped) {
        // A candle opened, a page came in, a hole was filled or a closed
        // candle corrected: any candle of the drawing may be another now. A
        // chart scrolled back keeps the same candles in view as new ones open.
        if (offset > 0) {
            const int opened = candles->position(newestOpenTime);
            if (opened > 0)
                offset += opened;
        }
        needRedraw = true;
        return;
    }
    // Only the newest candle's values changed. The drawing holds it only
    // when it shows the newest candles; after a reset or a redraw that
    // found nothing to draw, its items are gone.
    if (offset != 0 || drawnOffset != 0 || bodyItems.isEmpty())
        return;
    const CandlesSymbol& newest = candles->candles.first();
    if (newest.high > axis.maxPrice || newest.low < axis.minPrice
        || (!volumeItems.isEmpty() && newest.volume > maxVolume)) {
        needRedraw = true;
        return;
    }
    applyShape(0, shapeOf(newest, int(bodyItems.first()->data(0).toInt())));
}

void Candles::copyColours()
{
    const ObjChart* record = data ? data->setChart.objChart(index ? *index : SetChart::noIndex) : nullptr;
    // A window whose record is gone (it is closing) draws with the defaults.
    const TemplateChart fallback = TemplateChart::builtInDefault();
    const ChartColours& colours = record ? static_cast<const ChartColours&>(*record) : fallback;
    textColor = colours.textColor;
    borderColor = colours.borderColor;
    bodyColorUp = colours.bodyColorUp;
    bodyColorDown = colours.bodyColorDown;
    borderColorUp = colours.borderColorUp;
    borderColorDown = colours.borderColorDown;
    lineColorUp = colours.lineColorUp;
    lineColorDown = colours.lineColorDown;
}

void Candles::setAreas()
{
    const qreal w = axis.stripLeft(*width) - 14;
    const qreal h = *height;
    candleArea->setRect(7, 7, w, h - 55 - volumeHeight);
    volumeArea->setRect(7, h - 40 - volumeHeight, w, volumeHeight);
}

double Candles::tick() const
{
    return priceStep().tick;
}

PairDecimals::Step Candles::priceStep() const
{
    return data->decimals(coin.value(1) == QLatin1String("F") ? Market::Futures : Market::Spot).step(coin.value(0));
}

QString Candles::priceText(double price) const
{
    return PriceFormat::price(price, priceStep().decimals);
}

QString Candles::axisText(double price) const
{
    const PairDecimals::Step step = priceStep();
    return PriceFormat::atTick(price, step.tick, step.decimals);
}

void Candles::fitFlatRange(double price)
{
    double tick = this->tick();
    if (!(tick > 0))
        tick = price > 0 ? price * 1e-4 : 1.0; // no exchange information yet: a sliver of the price
    axis.maxPrice = price + flatTicks * tick;
    axis.minPrice = price - flatTicks * tick;
}

Candles::Shape Candles::shapeOf(const CandlesSymbol& c, int x) const
{
    const int z = Scale::level(*zoomLevel);
    const int bodyWidth = scale.bodyWidth[z];
    const int xc = x + bodyWidth / 2;
    Shape s;
    s.rising = !(c.open > c.close);
    // Every edge through the one mapping, so that a wick ends, and a body
    // begins, exactly where an overlay puts the same price.
    const int yHigh = axis.y(c.high);
    const int yLow = axis.y(c.low);
    const int yTop = axis.y(s.rising ? c.close : c.open);
    const int yBottom = axis.y(s.rising ? c.open : c.close);
    s.body = QRectF(x, yTop, bodyWidth, yBottom - yTop);
    s.upper = QLineF(xc, yHigh, xc, yTop);
    s.lower = QLineF(xc, yLow, xc, yBottom);
    const int h = px(volumeScale * c.volume);
    s.volume = QRectF(x, qreal(*height) - 40 - h, bodyWidth, h);
    return s;
}

void Candles::applyShape(int item, const Shape& s)
{
    const QPen border(s.rising ? borderColorUp : borderColorDown);
    const QBrush body(s.rising ? bodyColorUp : bodyColorDown);
    const QPen line(s.rising ? lineColorUp : lineColorDown);
    QGraphicsRectItem* rect = bodyItems[item];
    rect->setRect(s.body);
    rect->setPen(border);
    rect->setBrush(body);
    upperItems[item]->setLine(s.upper);
    upperItems[item]->setPen(line);
    lowerItems[item]->setLine(s.lower);
    lowerItems[item]->setPen(line);
    if (item < volumeItems.size()) {
        volumeItems[item]->setRect(s.volume);
        volumeItems[item]->setPen(border);
        volumeItems[item]->setBrush(body);
    }
}

void Candles::addCandle(const CandlesSymbol& c, int x)
{
    auto* body = new QGraphicsRectItem(candleArea);
    body->setData(0, x); // the slot's left edge, for in-place updates
    bodyItems.append(body);
    upperItems.append(new QGraphicsLineItem(candleArea));
    lowerItems.append(new QGraphicsLineItem(candleArea));
    // An all-zero volume view leaves the pane empty rather than scaling by 0.
    if (volumeHeight > 0 && maxVolume > 0)
        volumeItems.append(new QGraphicsRectItem(volumeArea));
    applyShape(bodyItems.size() - 1, shapeOf(c, x));
}

void Candles::addTimeLabel(quint64 openTime, int x)
{
    auto* label = new QGraphicsSimpleTextItem(dataChart.getTime(openTime), labelGroup);
    label->setFont(axisFont());
    label->setBrush(textColor);
    label->setPos(x - 10, qreal(*height) - 40);
    timeItems.append(label);
}

Candles::Slots Candles::fitSlots(int stored, int z) const
{
    const int left = axis.stripLeft(*width);
    // With no margin left the last slot can fall past the candle area's edge;
    // the newest drawn candle stays inside it (the one candle left when
    // scrolled back to the oldest, too).
    const int lastVisible = (left - 8 - scale.shift[z]) / step;
    Slots s;
    s.slotCount = std::max(1, std::min((left - 4 - rightMargin * step) / step, lastVisible));
    s.count = s.slotCount;
    s.offset = std::max(offset, 0);
    if (s.offset + s.count > stored) {
        // Only a scroll gets here with count < stored; with fewer candles
        // than slots, only a scroll asks for more (offset 0 shows them all).
        s.past = s.offset > 0;
        if (s.count < stored) {
            s.offset = stored - s.count;
        } else {
            // Fewer candles than slots: draw them all from the right. Never
            // scroll past the oldest, so at least one candle stays in view.
            s.offset = std::min(s.offset, stored - 1);
            s.count = stored - s.offset;
        }
    }
    return s;
}

void Candles::fitRange(const DbCandle& candles, const Slots& s)
{
    axis.maxPrice = candles.getiHightMax(s.offset, s.count);
    axis.minPrice = candles.getiLowMin(s.offset, s.count);
    if (!(axis.maxPrice > axis.minPrice))
        fitFlatRange(axis.maxPrice);
    axis.pixelsPerPrice = double(int(*height) - 55 - volumeHeight) / (axis.maxPrice - axis.minPrice);
}

void Candles::crateCandle()
{
    copyColours();
    if (!marketLists())
        return;
    const DbCandle* candles = list();
    if (!candles) {
        // The poll has not found the list yet (start, or just after a reset);
        // its own redraw follows as soon as it does.
        needRedraw = true;
        return;
    }
    const int stored = candles->candles.size();
    if (stored < 2)
        return;
    clearObj();

    const int z = Scale::level(*zoomLevel);
    step = scale.step(z);
    Slots fit = fitSlots(stored, z);
    fitRange(*candles, fit);
    // The strip is as wide as the pair's price texts need, and the range
    // depends on how many candles fit beside the strip: a second pass
    // settles it (a wider strip drops a candle or two at the left). It only
    // grows until the chart changes pair or interval, so the chart does not
    // shift sideways whenever a label loses a digit.
    const int strip = std::max(axis.strip, stripFor(*candles));
    if (strip != axis.strip) {
        axis.strip = strip;
        fit = fitSlots(stored, z);
        fitRange(*candles, fit);
    }
    setAreas();
    offset = fit.offset;
    const int count = fit.count;
    const int slotCount = fit.slotCount;
    if (fit.past) {
        emit loadHystory(candles->candles.last().openTime);
        candles = list(); // the slots behind the signal may have grown the store
    }

    maxVolume = candles->getMaxVolume(offset, count);
    minVolume = candles->getMinVolume(offset, count);
    newestOpenTime = candles->candles.first().openTime;
    drawnReshaped = candles->reshaped;
    volumeScale = maxVolume > 0 ? tallestVolume / maxVolume : 0;
    dataChart.setLastTime(candles->candles.last().openTime);
    gridPrice();

    visibleCount = count;
    drawnOffset = offset;
    const int shift = scale.shift[z];
    const int half = scale.bodyWidth[z] / 2;
    for (int i = 0; i < count; ++i)
        addCandle(candles->candles[offset + i], shift + (slotCount - i) * step);
    // Labels from left (older) to right (newer): each shows only what changed
    // since the one before it. A slot takes one when its candle's centre line
    // falls on every second vertical grid line; the newest drawn candle (the
    // forming one at the live edge) carries none.
    for (int slot = 1; slot < slotCount; ++slot) {
        const int i = slotCount - slot;
        if (i < count && (shift + slot * step + half + 30) % 64 == 0)
            addTimeLabel(candles->candles[offset + i].openTime, shift + slot * step);
    }
    emit redrawn();
}
