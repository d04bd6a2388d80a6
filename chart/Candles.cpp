#include "Candles.h"

#include "Data.h"
#include "DbCandle.h"

#include <QFont>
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

QFont labelFont()
{
    QFont font;
    font.setPointSize(7);
    return font;
}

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
    maxPrice = minPrice = pixelsPerPrice = 0;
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

void Candles::gridPrice()
{
    if (pixelsPerPrice == 0 || !labelGroup)
        return;
    const QFont font = labelFont();
    const qreal x = qreal(*width) - 45;
    for (qint64 n = qint64(*height) - 74; n > 32; n -= 32) {
        auto* label = new QGraphicsSimpleTextItem(QString::number(maxPrice - double(n) / pixelsPerPrice, 'g', 6),
                                                  labelGroup);
        label->setFont(font);
        label->setBrush(textColor);
        label->setPos(x, qreal(n - 7));
        priceItems.append(label);
    }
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
    if (newest.high > maxPrice || newest.low < minPrice || (!volumeItems.isEmpty() && newest.volume > maxVolume)) {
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
    const qreal w = *width;
    const qreal h = *height;
    candleArea->setRect(7, 7, w - 59, h - 55 - volumeHeight);
    volumeArea->setRect(7, h - 40 - volumeHeight, w - 59, volumeHeight);
}

void Candles::fitFlatRange(double price)
{
    const QString pair = coin.value(0);
    double tick = coin.value(1) == QLatin1String("F") ? data->getTickSizeFutures(pair) : data->getTickSizeSpot(pair);
    if (!(tick > 0))
        tick = price > 0 ? price * 1e-4 : 1.0; // no exchange information yet: a sliver of the price
    maxPrice = price + flatTicks * tick;
    minPrice = price - flatTicks * tick;
}

Candles::Shape Candles::shapeOf(const CandlesSymbol& c, int x) const
{
    const int z = Scale::level(*zoomLevel);
    const int bodyWidth = scale.bodyWidth[z];
    const double k = pixelsPerPrice;
    const int xc = x + bodyWidth / 2;
    const int yH = px((maxPrice - c.high) * k);
    const int yL = px((maxPrice - c.low) * k);
    Shape s;
    s.rising = !(c.open > c.close);
    const int u = px((c.high - (s.rising ? c.close : c.open)) * k);
    const int d = px(((s.rising ? c.open : c.close) - c.low) * k);
    s.body = QRectF(x, yH + 4 + u, bodyWidth, yL - yH - d - u);
    s.upper = QLineF(xc, yH + 4, xc, yH + 4 + u);
    s.lower = QLineF(xc, yL + 4, xc, yL + 4 - d);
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
    label->setFont(labelFont());
    label->setBrush(textColor);
    label->setPos(x - 10, qreal(*height) - 40);
    timeItems.append(label);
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
    setAreas();
    clearObj();

    const int z = Scale::level(*zoomLevel);
    step = scale.step(z);
    // With no margin left the last slot can fall past the candle area's edge;
    // the newest drawn candle stays inside it (the one candle left when
    // scrolled back to the oldest, too).
    const int lastVisible = (int(*width) - 53 - scale.shift[z]) / step;
    const int slotCount = std::max(1, std::min((int(*width) - 49 - rightMargin * step) / step, lastVisible));
    int count = slotCount;
    offset = std::max(offset, 0);
    if (offset + count > stored) {
        const quint64 oldest = candles->candles.last().openTime;
        // Only a scroll gets here with count < stored; with fewer candles
        // than slots, only a scroll asks for more (offset 0 shows them all).
        const bool scrolledBack = offset > 0;
        if (count < stored) {
            offset = stored - count;
        } else {
            // Fewer candles than slots: draw them all from the right. Never
            // scroll past the oldest, so at least one candle stays in view.
            offset = std::min(offset, stored - 1);
            count = stored - offset;
        }
        if (scrolledBack)
            emit loadHystory(oldest);
        candles = list(); // the slots behind the signal may have grown the store
    }

    maxPrice = candles->getiHightMax(offset, count);
    minPrice = candles->getiLowMin(offset, count);
    maxVolume = candles->getMaxVolume(offset, count);
    minVolume = candles->getMinVolume(offset, count);
    if (!(maxPrice > minPrice))
        fitFlatRange(maxPrice);
    newestOpenTime = candles->candles.first().openTime;
    drawnReshaped = candles->reshaped;
    pixelsPerPrice = double(int(*height) - 55 - volumeHeight) / (maxPrice - minPrice);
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
}
