#include "Candles.h"

#include "Data.h"
#include "DbCandle.h"
#include "PriceFormat.h"
#include "ShapeBatch.h"

#include <QFont>
#include <QFontMetrics>
#include <QGraphicsItemGroup>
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

} // namespace

Candles::Candles(ViewState& view, QGraphicsScene* scene, Data* data, QObject* parent)
    : QObject(parent)
    , view(view)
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
    // The forming candle after the others, so it lies above them as the
    // newest item did.
    timer->setSingleShot(true);
    history = new ShapeBatch(candleArea);
    forming = new ShapeBatch(candleArea);
    historyVolume = new ShapeBatch(volumeArea);
    formingVolume = new ShapeBatch(volumeArea);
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
    if (drawn.empty())
        return -1;
    return int(drawn.front().body.x()) + scale.bodyWidth[Scale::level(view.zoom)];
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
        connect(&data->candleNews, &CandleNews::changed, this, [this](Market market, int changed) {
            // Before the list is found, any list of the market may be it.
            if (marketLetter(market) == coin.value(1) && (storeIndex < 0 || changed == storeIndex))
                lookSoon();
        });
        labelGroup = new QGraphicsItemGroup;
        scene->addItem(labelGroup);
    }
    // The list may be in the store already (another chart's, or one that
    // loaded while the view started): no news would come for it.
    lookSoon();
    setAreas();
    candleArea->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    scene->setSceneRect(0, 0, view.width, view.height);
}

void Candles::reset(const QStringList& newCoin, const QString& newInterval)
{
    view.resetLayout();
    coin = newCoin;
    interval = newInterval;
    clearObj();
    needRedraw = true;
    // Another list may carry the same stamps; and candle 0's items are gone.
    newestOpenTime = 0;
    lastUpdated = 0;
    drawnReshaped = 0;
    storeIndex = -1;
    drawnOffset = -1;
    if (labelGroup)
        lookSoon();
}

bool Candles::isLookPending() const
{
    return timer->isActive();
}

void Candles::lookSoon()
{
    if (!timer->isActive())
        timer->start(pollMs);
}

void Candles::setVolume()
{
    view.volumeHeight = view.volumeHeight <= 0 ? volumePane : 0;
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
    const int z = Scale::level(view.zoom);
    view.zoom = quint32(in > 0 ? std::min(z + 1, Scale::maxLevel) : std::max(z - 1, Scale::minLevel));
    crateCandle();
}

void Candles::scrollChart(int dx)
{
    const DbCandle* candles = list();
    if (!candles || candles->candles.size() < 2)
        return;
    if (step <= 0)
        step = scale.step(view.zoom);
    int& offset = view.offset;
    int& rightMargin = view.rightMargin;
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
    dropUnused(priceItems, 0);
    dropUnused(timeItems, 0);
    drawn.clear();
    view.time.clear();
    paintAll();
    drawnOffset = -1;
}

QGraphicsSimpleTextItem* Candles::label(QList<QGraphicsSimpleTextItem*>& items, int used)
{
    // The labels of the last drawing are reused: most keep their place and
    // only change their text.
    if (used < items.size()) {
        QGraphicsSimpleTextItem* item = items.at(used);
        item->setVisible(true);
        return item;
    }
    auto* item = new QGraphicsSimpleTextItem(labelGroup);
    item->setFont(axisFont());
    items.append(item);
    return item;
}

void Candles::dropUnused(QList<QGraphicsSimpleTextItem*>& items, int used)
{
    while (items.size() > used)
        delete items.takeLast();
}

QVector<int> Candles::axisLabelRows() const
{
    // Beside the horizontal grid lines; those above y = 32 carry none.
    QVector<int> rows;
    for (qint64 n = qint64(view.height) - 74; n > 32; n -= 32)
        rows.append(int(n));
    return rows;
}

void Candles::gridPrice()
{
    if (!(view.axis.pixelsPerPrice > 0) || !labelGroup) {
        dropUnused(priceItems, 0);
        return;
    }
    const qreal x = view.stripLeft();
    int used = 0;
    QString previous;
    for (int n : axisLabelRows()) {
        // Grid lines closer together than a tick would repeat a price: it
        // is written once, at the lowest of them.
        const QString text = axisText(view.price(n));
        if (text == previous)
            continue;
        previous = text;
        QGraphicsSimpleTextItem* item = label(priceItems, used++);
        item->setText(text);
        item->setBrush(colours.textColor);
        item->setPos(x, qreal(n - 7));
    }
    dropUnused(priceItems, used);
}

int Candles::stripFor(const DbCandle& candles) const
{
    // The widest of the texts this range puts on the axis (the labels, its
    // extremes, the live price), in the tags' bold font.
    const QFontMetrics metrics(tagFont());
    int widest = 0;
    const auto measure = [&](const QString& text) { widest = std::max(widest, metrics.horizontalAdvance(text)); };
    for (int n : axisLabelRows())
        measure(axisText(view.price(n)));
    measure(axisText(view.axis.maxPrice));
    measure(axisText(view.axis.minPrice));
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
        if (view.offset > 0) {
            const int opened = candles->position(newestOpenTime);
            if (opened > 0)
                view.offset += opened;
        }
        needRedraw = true;
        return;
    }
    // Only the newest candle's values changed. The drawing holds it only
    // when it shows the newest candles; after a reset or a redraw that
    // found nothing to draw, its items are gone.
    if (view.offset != 0 || drawnOffset != 0 || drawn.empty())
        return;
    const CandlesSymbol& newest = candles->candles.first();
    if (newest.high > view.axis.maxPrice || newest.low < view.axis.minPrice
        || (!drawn.front().volume.isNull() && newest.volume > maxVolume)) {
        needRedraw = true;
        return;
    }
    drawn.front() = shapeOf(newest, drawnX);
    paintForming();
}

void Candles::copyColours()
{
    const ObjChart* record = data ? data->setChart.objChart(view.index) : nullptr;
    // A window whose record is gone (it is closing) draws with the defaults.
    colours = record ? static_cast<const ChartColours&>(*record) : TemplateChart::builtInDefault();
}

void Candles::setAreas()
{
    const qreal w = view.stripLeft() - 14;
    const qreal h = view.height;
    candleArea->setRect(7, 7, w, h - 55 - view.volumeHeight);
    volumeArea->setRect(7, h - 40 - view.volumeHeight, w, view.volumeHeight);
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
    view.axis.maxPrice = price + flatTicks * tick;
    view.axis.minPrice = price - flatTicks * tick;
}

Candles::Shape Candles::shapeOf(const CandlesSymbol& c, int x) const
{
    const int z = Scale::level(view.zoom);
    const int bodyWidth = scale.bodyWidth[z];
    const int xc = x + bodyWidth / 2;
    Shape s;
    s.rising = !(c.open > c.close);
    // Every edge through the one mapping, so that a wick ends, and a body
    // begins, exactly where an overlay puts the same price.
    const int yHigh = view.y(c.high);
    const int yLow = view.y(c.low);
    const int yTop = view.y(s.rising ? c.close : c.open);
    const int yBottom = view.y(s.rising ? c.open : c.close);
    s.body = QRectF(x, yTop, bodyWidth, yBottom - yTop);
    s.upper = QLineF(xc, yHigh, xc, yTop);
    s.lower = QLineF(xc, yLow, xc, yBottom);
    // An all-zero volume view leaves the pane empty rather than scaling by 0.
    if (view.volumeHeight > 0 && maxVolume > 0) {
        const int h = px(volumeScale * c.volume);
        s.volume = QRectF(x, qreal(view.height) - 40 - h, bodyWidth, h);
    }
    return s;
}

// Rising candles first, then falling ones: one style each.
struct Candles::Styles
{
    QPen border[2];
    QBrush body[2];
    QPen line[2];
};

namespace {

using Styles = Candles::Styles;

QVector<ShapeBatch::Group> candleGroups(const Candles::Shape* first, const Candles::Shape* last, const Styles& st)
{
    QVector<ShapeBatch::Group> bodies(2), wicks(2);
    for (int side = 0; side < 2; ++side) {
        bodies[side].pen = st.border[side];
        bodies[side].brush = st.body[side];
        wicks[side].pen = st.line[side];
        wicks[side].brush = Qt::NoBrush;
    }
    for (const Candles::Shape* s = first; s != last; ++s) {
        const int side = s->rising ? 0 : 1;
        bodies[side].rects.append(s->body.toRect());
        wicks[side].lines.append(s->upper.toLine());
        wicks[side].lines.append(s->lower.toLine());
    }
    // Every body below every wick, as when each candle drew its body first.
    return bodies + wicks;
}

QVector<ShapeBatch::Group> volumeGroups(const Candles::Shape* first, const Candles::Shape* last, const Styles& st)
{
    QVector<ShapeBatch::Group> bars(2);
    for (int side = 0; side < 2; ++side) {
        bars[side].pen = st.border[side];
        bars[side].brush = st.body[side];
    }
    for (const Candles::Shape* s = first; s != last; ++s) {
        if (!s->volume.isNull())
            bars[s->rising ? 0 : 1].rects.append(s->volume.toRect());
    }
    return bars;
}

} // namespace

Candles::Styles Candles::styles() const
{
    return {{QPen(colours.borderColorUp), QPen(colours.borderColorDown)},
            {QBrush(colours.bodyColorUp), QBrush(colours.bodyColorDown)},
            {QPen(colours.lineColorUp), QPen(colours.lineColorDown)}};
}

void Candles::paintAll()
{
    const Styles st = styles();
    // The forming candle has its own painter only while it is in view: a
    // tick then repaints it alone.
    const int own = drawnOffset == 0 && !drawn.empty() ? 1 : 0;
    const Shape* begin = drawn.data();
    const Shape* end = begin + drawn.size();
    QVector<ShapeBatch::Group> groups = candleGroups(begin + own, end, st);
    history->setGroups(groups, ShapeBatch::boundsOf(groups));
    groups = volumeGroups(begin + own, end, st);
    historyVolume->setGroups(groups, ShapeBatch::boundsOf(groups));
    if (own)
        paintForming();
    else {
        forming->clear();
        formingVolume->clear();
    }
}

void Candles::paintForming()
{
    const Styles st = styles();
    const Shape* first = drawn.data();
    QVector<ShapeBatch::Group> groups = candleGroups(first, first + 1, st);
    forming->setGroups(groups, ShapeBatch::boundsOf(groups));
    groups = volumeGroups(first, first + 1, st);
    formingVolume->setGroups(groups, ShapeBatch::boundsOf(groups));
}

void Candles::fillTimeAxis(const DbCandle& candles, int offset, int count)
{
    TimeAxis& time = view.time;
    time.opens.resize(size_t(count));
    // One candle's time is the shortest gap between two drawn ones (a hole
    // in the list is longer, never shorter); the list's newest gap when a
    // single candle is drawn.
    qint64 shortest = qint64(candles.candles[0].openTime) - qint64(candles.candles[1].openTime);
    for (int i = 0; i < count; ++i) {
        time.opens[size_t(i)] = qint64(candles.candles[offset + i].openTime);
        if (i > 0)
            shortest = std::min(shortest, time.opens[size_t(i - 1)] - time.opens[size_t(i)]);
    }
    time.intervalMs = shortest;
    time.newestX = drawnX;
    time.step = step;
}

Candles::Slots Candles::fitSlots(int stored, int z) const
{
    const int left = view.stripLeft();
    // With no margin left the last slot can fall past the candle area's edge;
    // the newest drawn candle stays inside it (the one candle left when
    // scrolled back to the oldest, too).
    const int lastVisible = (left - 8 - scale.shift[z]) / step;
    Slots s;
    s.slotCount = std::max(1, std::min((left - 4 - view.rightMargin * step) / step, lastVisible));
    s.count = s.slotCount;
    s.offset = std::max(view.offset, 0);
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
    PriceAxis& axis = view.axis;
    axis.maxPrice = candles.getiHightMax(s.offset, s.count);
    axis.minPrice = candles.getiLowMin(s.offset, s.count);
    if (!(axis.maxPrice > axis.minPrice))
        fitFlatRange(axis.maxPrice);
    axis.pixelsPerPrice = double(int(view.height) - 55 - view.volumeHeight) / (axis.maxPrice - axis.minPrice);
}

void Candles::crateCandle()
{
    copyColours();
    if (!marketLists())
        return;
    const DbCandle* candles = list();
    if (!candles) {
        // The list is not found yet (start, or just after a reset); the
        // look that finds it redraws.
        needRedraw = true;
        return;
    }
    const int stored = candles->candles.size();
    if (stored < 2)
        return;

    const int z = Scale::level(view.zoom);
    step = scale.step(z);
    Slots fit = fitSlots(stored, z);
    fitRange(*candles, fit);
    // The strip is as wide as the pair's price texts need, and the range
    // depends on how many candles fit beside the strip: a second pass
    // settles it (a wider strip drops a candle or two at the left). It only
    // grows until the chart changes pair or interval, so the chart does not
    // shift sideways whenever a label loses a digit.
    const int strip = std::max(view.axis.strip, stripFor(*candles));
    if (strip != view.axis.strip) {
        view.axis.strip = strip;
        fit = fitSlots(stored, z);
        fitRange(*candles, fit);
    }
    setAreas();
    view.offset = fit.offset;
    const int offset = fit.offset;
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

    view.visibleCount = count;
    drawnOffset = offset;
    const int shift = scale.shift[z];
    const int half = scale.bodyWidth[z] / 2;
    drawn.resize(count);
    for (int i = 0; i < count; ++i)
        drawn[i] = shapeOf(candles->candles[offset + i], shift + (slotCount - i) * step);
    drawnX = shift + slotCount * step;
    fillTimeAxis(*candles, offset, count);
    paintAll();
    // Labels from left (older) to right (newer): each shows only what changed
    // since the one before it. A slot takes one when its candle's centre line
    // falls on every second vertical grid line; the newest drawn candle (the
    // forming one at the live edge) carries none.
    int labels = 0;
    for (int slot = 1; slot < slotCount; ++slot) {
        const int i = slotCount - slot;
        if (i >= count || (shift + slot * step + half + 30) % 64 != 0)
            continue;
        QGraphicsSimpleTextItem* item = label(timeItems, labels++);
        item->setText(dataChart.getTime(candles->candles[offset + i].openTime));
        item->setBrush(colours.textColor);
        item->setPos(shift + slot * step - 10, qreal(view.height) - 40);
    }
    dropUnused(timeItems, labels);
    emit redrawn();
}
