// The walls of a chart's live book, with real order books fed events and
// snapshots by hand and the real spot scanner creating and deleting them as
// the watch list changes: a synchronised book too thin to be the market keeps
// the previous drawing, a book that loses its synchronisation shows no walls,
// and a pair leaving the watch list leaves nothing stale behind. And what is
// placed by price follows every redraw of the chart; a busy book's walls
// leave the axis readable; the price strip fits the pair's prices.
#include "BotFilter.h"
#include "Candles.h"
#include "ChartCandles.h"
#include "ChartWindow.h"
#include "Data.h"
#include "DensityLevel.h"
#include "Filter.h"
#include "Graphics.h"
#include "ListedPairs.h"
#include "LoadSpot.h"
#include "OrderBook.h"
#include "PriceLabel.h"
#include "RestReply.h"
#include "SignalLevel.h"

#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const qint64 snapshotId = 100;

QJsonObject listed(const QString& pair)
{
    return QJsonObject{{"symbol", pair},
                       {"filters", QJsonArray{QJsonObject{{"filterType", "PRICE_FILTER"}, {"tickSize", "0.50000000"}}}}};
}

using Side = QList<QPair<double, double>>; // price, quantity; best first

// Five levels a side; walls (over $1000) at 105, 104, 103 and 106.5, 108.
const Side btcBids{{105, 100}, {104.5, 1}, {104, 30}, {103.5, 1}, {103, 60}};
const Side btcAsks{{106, 1}, {106.5, 50}, {107, 1}, {108, 100}, {109, 1}};
const QList<double> btcWalls{103, 104, 105, 106.5, 108};
// Another pair's book with walls at other prices in the same range.
const Side ethBids{{102.5, 100}, {102, 1}, {101.5, 1}, {101, 1}, {100.5, 1}};
const Side ethAsks{{107.5, 100}, {108.5, 1}, {109, 1}, {109.5, 1}, {110, 1}};
const QList<double> ethWalls{102.5, 107.5};

QByteArray snapshot(const Side& bids, const Side& asks)
{
    auto side = [](const Side& levels) {
        QJsonArray out;
        for (const auto& l : levels)
            out.append(QJsonArray{QString::number(l.first), QString::number(l.second)});
        return out;
    };
    return QJsonDocument(QJsonObject{{"lastUpdateId", snapshotId}, {"bids", side(bids)}, {"asks", side(asks)}})
        .toJson(QJsonDocument::Compact);
}

// The book connects and takes a snapshot, as its stream and REST client
// would make it do.
void synchronise(MarketBook* book, const Side& bids, const Side& asks)
{
    book->onConnected();
    RestReply reply;
    reply.httpStatus = 200;
    reply.body = snapshot(bids, asks);
    book->getJsonBook(reply);
}

DepthEvent removal(const QList<double>& bids, const QList<double>& asks)
{
    DepthEvent e;
    e.firstId = e.lastId = snapshotId + 1;
    for (double p : bids)
        e.bids.push_back({p, 0});
    for (double p : asks)
        e.asks.push_back({p, 0});
    return e;
}

// 300 five-minute candles whose extents differ from one stretch to the
// next (a wave between about 100 and 110), so that any zoom or scroll
// changes the drawn price range.
DbCandle wavyCandles()
{
    DbCandle list;
    list.symbol = QStringLiteral("BTCUSDT");
    list.interval = QStringLiteral("5m");
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        CandlesSymbol c;
        c.openTime = quint64(1700000000000) + quint64(count - 1 - i) * 300000;
        c.closeTime = c.openTime + 299999;
        const double mid = 105 + 4 * std::sin(i / 7.0);
        c.open = mid - 0.3;
        c.close = mid + 0.3;
        c.high = mid + 1 + (i % 3) * 0.3;
        c.low = mid - 1 - (i % 4) * 0.25;
        c.volume = 1;
        list.candles.append(c);
    }
    list.updated = 1;
    return list;
}

// The drawn price range and scale, to tell that a redraw changed them.
QVector<double> scaleOf(const Candles* painter)
{
    const PriceAxis* axis = painter->priceAxis();
    return {axis->maxPrice, axis->minPrice, axis->pixelsPerPrice, double(axis->strip)};
}

const DataLabel* priceTag(const PriceLabel* tags)
{
    for (const DataLabel& l : tags->getLower())
        if (l.type == QLatin1String("price"))
            return &l;
    return nullptr;
}

QList<double> tagged(const PriceLabel* tags)
{
    QList<double> prices;
    for (const DataLabel& l : tags->getLabels())
        if (l.type == QLatin1String("dens"))
            prices << l.price;
    std::sort(prices.begin(), prices.end());
    return prices;
}

} // namespace

class TestDensityLevel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void thinOrBrokenBook_data();
    void thinOrBrokenBook();
    void pairLeavesTheWatchList_data();
    void pairLeavesTheWatchList();
    void overlaysFollowEveryRedraw_data();
    void overlaysFollowEveryRedraw();
    void busyBookStaysReadable();
    void priceStripFitsThePrices_data();
    void priceStripFitsThePrices();

private:
    OrderBook* bookOf(const QString& pair) const;
    // Opens the BTCUSDT chart with its walls shown, from books made by the
    // scanner for `watched` (BTCUSDT's with `bids` and `asks`).
    void openChart(const QStringList& watched, const Side& bids = btcBids, const Side& asks = btcAsks);
    void tick() { chart->getGraphics()->newTick(105.5); }

    Data* data = nullptr;
    Filter filter;
    BotFilter bot;
    QStringList spot, futures;
    LoadSpot* scanner = nullptr;
    QPointer<ChartWindow> chart;
    DensityLevel* walls = nullptr;
    PriceLabel* tags = nullptr;
};

void TestDensityLevel::init()
{
    data = new Data;
    spot.clear();
    data->setList(&spot);
    data->setListFutures(&futures);
    data->setExchangeInfo(Market::Spot, QJsonArray{listed("BTCUSDT"), listed("ETHUSDT")});
    data->candlesSpot.append(tenCandles("BTCUSDT", "5m"));
    filter = Filter();
    filter.depthGlass = 10;
    filter.minVolumeDollar = 1000;
    filter.volumeDollarMinOne = 2000;
    filter.volumeDollarMinTwo = 5000;
    filter.volumeDollarMinTree = 10000;
    scanner = new LoadSpot;
    scanner->setData(&spot, data, &filter, &bot);
}

void TestDensityLevel::cleanup()
{
    delete chart;
    delete scanner;
    qDeleteAll(data->booksSpot);
    delete data;
}

OrderBook* TestDensityLevel::bookOf(const QString& pair) const
{
    for (OrderBook* b : data->booksSpot)
        if (b->symbol == pair)
            return b;
    return nullptr;
}

void TestDensityLevel::openChart(const QStringList& watched, const Side& bids, const Side& asks)
{
    spot = watched;
    scanner->timerSlots();
    QCOMPARE(data->booksSpot.size(), watched.size());
    synchronise(bookOf("BTCUSDT"), bids, asks);
    if (OrderBook* eth = bookOf("ETHUSDT"))
        synchronise(eth, ethBids, ethAsks);
    for (const OrderBook* b : data->booksSpot)
        QVERIFY(b->isSynchronised());

    chart = new ChartWindow({"BTCUSDT", "S"}, "5m", data, nullptr, &spot, &futures, &filter);
    chart->setAttribute(Qt::WA_QuitOnClose, false);
    chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(chart));
    Candles* painter = chart->getGraphics()->getCandles();
    QTRY_VERIFY(painter->priceAxis()->maxPrice > 0);
    // Every wall of both books lies strictly inside the drawn range.
    QVERIFY(painter->priceAxis()->minPrice < 102.5 && painter->priceAxis()->maxPrice > 108);
    walls = chart->getGraphics()->getDensityLevel();
    tags = chart->getGraphics()->getPriceLabel();
    walls->timeLevel();
    QVERIFY(walls->isFound());
    chart->on_actionBigLimitOrder_triggered();
    if (bids != btcBids || asks != btcAsks)
        return;
    QCOMPARE(tagged(tags), btcWalls);
    QCOMPARE(walls->getStrokes().size(), btcWalls.size());
}

void TestDensityLevel::thinOrBrokenBook_data()
{
    QTest::addColumn<QString>("change");      // "remove", "lost" or "gap"
    QTest::addColumn<QList<double>>("bids");  // removed by one event
    QTest::addColumn<QList<double>>("asks");
    QTest::addColumn<QList<double>>("drawn"); // the walls after the next live price

    QTest::newRow("four bids left: redrawn") << "remove" << QList<double>{105} << QList<double>{}
                                             << QList<double>{103, 104, 106.5, 108};
    QTest::newRow("three bids left: previous drawing kept") << "remove" << QList<double>{105, 104.5}
                                                            << QList<double>{} << btcWalls;
    QTest::newRow("three asks left: previous drawing kept") << "remove" << QList<double>{}
                                                            << QList<double>{108, 109} << btcWalls;
    QTest::newRow("stream lost: no walls") << "lost" << QList<double>{} << QList<double>{} << QList<double>{};
    QTest::newRow("update ids broke off: no walls") << "gap" << QList<double>{} << QList<double>{}
                                                    << QList<double>{};
}

void TestDensityLevel::thinOrBrokenBook()
{
    QFETCH(QString, change);
    QFETCH(QList<double>, bids);
    QFETCH(QList<double>, asks);
    QFETCH(QList<double>, drawn);

    openChart({"BTCUSDT"});
    if (QTest::currentTestFailed())
        return;
    OrderBook* book = bookOf("BTCUSDT");
    if (change == QLatin1String("remove")) {
        book->onDepthEvent(removal(bids, asks));
        QVERIFY(book->isSynchronised());
    } else if (change == QLatin1String("lost")) {
        book->onLost();
    } else {
        DepthEvent skipped = removal({}, {});
        skipped.firstId = skipped.lastId = snapshotId + 50;
        book->onDepthEvent(skipped);
    }
    QCOMPARE(book->isSynchronised(), change == QLatin1String("remove"));

    tick();
    QCOMPARE(tagged(tags), drawn);
    QCOMPARE(walls->getStrokes().size(), drawn.size());

    // Synchronised again from a new snapshot, the book's walls come back.
    if (!book->isSynchronised()) {
        synchronise(book, btcBids, btcAsks);
        QVERIFY(book->isSynchronised());
        tick();
        QCOMPARE(tagged(tags), btcWalls);
    }
}

void TestDensityLevel::pairLeavesTheWatchList_data()
{
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<QStringList>("passes"); // the watch list at each later scanner pass, comma-separated
    QTest::addColumn<QList<double>>("drawn"); // after those passes and the next live price

    QTest::newRow("another pair's book takes the chart's place")
        << QStringList{"BTCUSDT", "ETHUSDT"} << QStringList{"ETHUSDT"} << QList<double>{};
    QTest::newRow("every pair leaves") << QStringList{"BTCUSDT", "ETHUSDT"} << QStringList{""} << QList<double>{};
    QTest::newRow("the only pair leaves") << QStringList{"BTCUSDT"} << QStringList{""} << QList<double>{};
    QTest::newRow("another pair leaves, the chart's book moves up")
        << QStringList{"ETHUSDT", "BTCUSDT"} << QStringList{"BTCUSDT"} << btcWalls;
    QTest::newRow("the pair leaves and comes back: a new book, not yet synchronised")
        << QStringList{"ETHUSDT", "BTCUSDT"} << QStringList{"ETHUSDT", "BTCUSDT,ETHUSDT"} << QList<double>{};
}

void TestDensityLevel::pairLeavesTheWatchList()
{
    QFETCH(QStringList, watched);
    QFETCH(QStringList, passes);
    QFETCH(QList<double>, drawn);

    openChart(watched);
    if (QTest::currentTestFailed())
        return;
    const QPointer<OrderBook> before = bookOf("BTCUSDT");
    for (const QString& pass : passes) {
        spot = pass.split(',', Qt::SkipEmptyParts);
        scanner->timerSlots();
        QCOMPARE(data->booksSpot.size(), spot.size());
    }
    // The scanner deleted the chart's book exactly when the pair left.
    QCOMPARE(before.isNull(), drawn.isEmpty());

    // Whatever the overlay's search timer does meanwhile.
    walls->timeLevel();
    tick();
    QCOMPARE(tagged(tags), drawn);
    QCOMPARE(walls->getStrokes().size(), drawn.size());
    walls->timeLevel();
    walls->resize();
    QCOMPARE(tagged(tags), drawn);
    QCOMPARE(walls->getStrokes().size(), drawn.size());
}

void TestDensityLevel::overlaysFollowEveryRedraw_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("zoom in button") << "zoom in";
    QTest::newRow("zoom out button") << "zoom out";
    QTest::newRow("wheel") << "wheel";
    QTest::newRow("drag") << "drag";
    QTest::newRow("resize") << "resize";
    QTest::newRow("a new candle beyond the range") << "new candle";
    QTest::newRow("scrolled back, the live price moves") << "scrolled back";
}

// After each redraw (and each live price), without another event: the
// strokes, the tags, the price's tag and the signal levels stand where the
// chart's present scale puts their prices.
void TestDensityLevel::overlaysFollowEveryRedraw()
{
    QFETCH(QString, action);
    data->candlesSpot[0] = wavyCandles();
    openChart({"BTCUSDT"});
    if (QTest::currentTestFailed())
        return;
    data->levelsSpot << SymbolLebel{"BTCUSDT", 1, 104.5};
    tick();
    Graphics* view = chart->getGraphics();
    Candles* painter = view->getCandles();
    const QVector<double> before = scaleOf(painter);
    double price = 105.5;

    QWidget* port = view->viewport();
    const auto drag = [&](int from, int to) {
        QMouseEvent press(QEvent::MouseMove, QPointF(from, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(to, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to, 100), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(port, &release);
    };
    if (action == "zoom in") {
        chart->on_actionZoom_In_triggered();
    } else if (action == "zoom out") {
        chart->on_actionZoom_Out_triggered();
    } else if (action == "wheel") {
        QWheelEvent wheel(QPointF(100, 100), port->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &wheel);
    } else if (action == "drag") {
        drag(100, 300);
    } else if (action == "resize") {
        chart->resize(chart->QWidget::width() - 150, chart->QWidget::height() + 120);
    } else if (action == "new candle") {
        CandlesSymbol next = data->candlesSpot[0].candles.first();
        next.openTime += 300000;
        next.closeTime += 300000;
        next.open = next.close = price = 106;
        next.high = 111.5;
        next.low = 105.5;
        data->candlesSpot[0].applyStream(next);
        emit data->candleNews.changed(Market::Spot, 0); // as the stream says it
    } else {
        drag(100, 300);
        QVERIFY(painter->getOffset() > 0);
        CandlesSymbol live = data->candlesSpot[0].candles.first();
        live.close = price = 106.25;
        data->candlesSpot[0].applyStream(live);
        emit data->candleNews.changed(Market::Spot, 0);
        QTRY_COMPARE(LabelLayout::anchorPrice(tags->getLabels()), price);
    }
    QTRY_VERIFY(scaleOf(painter) != before);

    const PriceAxis* axis = painter->priceAxis();
    QList<int> expected;
    for (double p : btcWalls)
        if (axis->minPrice < p && p < axis->maxPrice)
            expected << axis->y(p);
    QList<int> drawn;
    for (const QGraphicsLineItem* stroke : walls->getStrokes())
        drawn << int(stroke->line().y1());
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(drawn, expected);
    QVERIFY(!tags->getLabels().isEmpty());
    for (const DataLabel& l : tags->getLabels())
        QCOMPARE(l.y, axis->y(l.price) - LabelLayout::tagHeight / 2);
    QCOMPARE(LabelLayout::anchorPrice(tags->getLabels()), price);
    if (axis->minPrice < price && price < axis->maxPrice) {
        QVERIFY(priceTag(tags));
        QCOMPARE(priceTag(tags)->y, axis->y(price) - LabelLayout::tagHeight / 2);
    }
    const QList<QGraphicsLineItem*>& lines = view->getSignalLevel()->getLines();
    QCOMPARE(lines.size(), axis->minPrice < 104.5 && 104.5 < axis->maxPrice ? 1 : 0);
    if (!lines.isEmpty())
        QCOMPARE(int(lines.first()->line().y1()), axis->y(104.5));
}

// Forty levels above the minimum, a quarter of a dollar apart, on a small
// chart: every one gets its stroke, right of the newest candle and beneath
// the candles; the tags go to walls of the first band and up, the largest
// first, only as far as they fit beside the chart, never over the axis's
// labels or the price's tag.
void TestDensityLevel::busyBookStaysReadable()
{
    Side bids, asks;
    QList<QPair<double, quint64>> levels; // price, dollars
    for (int i = 0; i < 20; ++i) {
        // Alternately below the first band ($2000) and in one of the bands.
        const double bid = 105.5 - 0.25 * i;
        const double ask = 106 + 0.25 * i;
        const double bidQty = i % 2 ? 15 : 20 + 7 * i;
        const double askQty = i % 2 ? 12 : 25 + 9 * i;
        bids.append({bid, bidQty});
        asks.append({ask, askQty});
        levels << qMakePair(bid, quint64(std::llround(bid * bidQty))) << qMakePair(ask, quint64(std::llround(ask * askQty)));
    }
    openChart({"BTCUSDT"}, bids, asks);
    if (QTest::currentTestFailed())
        return;
    chart->resize(520, 300);
    tick();
    Graphics* view = chart->getGraphics();
    Candles* painter = view->getCandles();
    QTRY_VERIFY(painter->priceAxis()->pixelsPerPrice < 30); // small: far more tags than room
    tick();
    const PriceAxis* axis = painter->priceAxis();
    const quint32 height = quint32(view->QWidget::height());

    // Every level above the minimum has its stroke, beside the newest candle.
    int inRange = 0;
    double largest = 0;
    quint64 largestValue = 0;
    for (const auto& level : levels) {
        if (!(axis->minPrice < level.first && level.first < axis->maxPrice) || level.second <= 1000)
            continue;
        ++inRange;
        if (level.second > largestValue) {
            largestValue = level.second;
            largest = level.first;
        }
    }
    QCOMPARE(walls->getStrokes().size(), inRange);
    for (const QGraphicsLineItem* stroke : walls->getStrokes()) {
        QVERIFY(stroke->line().x1() > painter->drawnRight());
        QVERIFY(stroke->line().x2() < axis->stripLeft(quint32(view->QWidget::width())));
        QVERIFY(stroke->parentItem()->zValue() < painter->candleClip()->zValue());
    }

    // Tags: the first band and up only, the largest wall among them, all
    // inside the strip beside the candles, none over another or an axis label.
    QList<QRect> placed;
    int wallTags = 0;
    bool largestTagged = false;
    for (const QVector<DataLabel>* chain : {&tags->getLower(), &tags->getUpper()})
        for (const DataLabel& l : *chain) {
            placed << QRect(0, l.y, 10, LabelLayout::tagHeight);
            if (l.type != QLatin1String("dens"))
                continue;
            ++wallTags;
            largestTagged = largestTagged || l.price == largest;
            const auto it = std::find_if(levels.cbegin(), levels.cend(), [&](const auto& v) { return v.first == l.price; });
            QVERIFY(it != levels.cend());
            QVERIFY2(it->second >= 2000, qPrintable(QString::number(l.price)));
            QVERIFY(l.y >= 0 && l.y + LabelLayout::tagHeight <= int(height) - 40);
            // Beside its stroke still.
            QVERIFY(qAbs(l.y - (axis->y(l.price) - LabelLayout::tagHeight / 2)) <= LabelLayout::tagHeight);
        }
    QVERIFY(wallTags > 0);
    QVERIFY(wallTags < inRange / 2);
    QVERIFY(largestTagged);
    for (int i = 0; i < placed.size(); ++i)
        for (int j = i + 1; j < placed.size(); ++j)
            QVERIFY(!placed[i].intersects(placed[j]));
    for (const QGraphicsSimpleTextItem* label : painter->priceLabels()) {
        const QRectF area(0, label->pos().y(), 10, label->boundingRect().height());
        for (const DataLabel& l : tags->getLower() + tags->getUpper())
            if (l.type == QLatin1String("dens"))
                QVERIFY(!area.intersects(QRectF(0, l.y, 10, LabelLayout::tagHeight)));
    }
    QVERIFY(priceTag(tags));
    QCOMPARE(priceTag(tags)->y, axis->y(105.5) - LabelLayout::tagHeight / 2);
    // What is drawn is what was laid out: a rectangle per tag. An axis label
    // under the price's tag gives way to it rather than show half covered.
    QCOMPARE(tags->tagRects().size(), placed.size());
    const QRectF priceRect = tags->tagRects().first()->sceneBoundingRect();
    for (const QGraphicsSimpleTextItem* label : painter->priceLabels())
        QCOMPARE(label->isVisible(), !label->sceneBoundingRect().intersects(priceRect));
}

void TestDensityLevel::priceStripFitsThePrices_data()
{
    QTest::addColumn<double>("scale"); // the candles' prices, times this
    QTest::addColumn<QString>("tick");  // the pair's
    QTest::addColumn<double>("price");  // the live price, the newest candle's close
    QTest::addColumn<QString>("tag");   // its tag's text: every digit of it
    QTest::newRow("a hundred dollars") << 1.0 << "0.01000000" << 105.37 << "105.37";
    QTest::newRow("a five-digit price") << 1000.0 << "0.01000000" << 101234.56 << "101234.56";
    QTest::newRow("a price of eight decimals") << 0.0000008 << "0.00000001" << 0.0000823 << "0.0000823";
    QTest::newRow("tick not known yet") << 1000.0 << "" << 101234.56 << "101234.56";
}

// Every price text on the axis, the price's tag included, is whole inside
// the view; the strip is as wide as the widest of them needs, so the price's
// tag stands in the strip, not over the candles.
void TestDensityLevel::priceStripFitsThePrices()
{
    QFETCH(double, scale);
    QFETCH(QString, tick);
    QFETCH(double, price);
    QFETCH(QString, tag);
    if (!tick.isEmpty())
        data->setExchangeInfo(Market::Spot, QJsonArray{listedPair("BTCUSDT", tick), listed("ETHUSDT")});
    DbCandle& list = data->candlesSpot[0];
    for (CandlesSymbol& c : list.candles) {
        c.open *= scale;
        c.close *= scale;
        c.high *= scale;
        c.low *= scale;
    }
    // The live price is the newest candle's close, as the stream gives it.
    CandlesSymbol& newest = list.candles.first();
    newest.close = price;
    newest.low = std::min(newest.low, price);
    newest.high = std::max(newest.high, price);
    chart = new ChartWindow({"BTCUSDT", "S"}, "5m", data, nullptr, &spot, &futures, &filter);
    chart->setAttribute(Qt::WA_QuitOnClose, false);
    chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(chart));
    Graphics* view = chart->getGraphics();
    Candles* painter = view->getCandles();
    QTRY_VERIFY(!painter->priceLabels().isEmpty());
    view->newTick(price);
    tags = view->getPriceLabel();
    const int width = view->QWidget::width();
    const PriceAxis* axis = painter->priceAxis();

    const QFontMetrics axisMetrics(Candles::axisFont());
    const QFontMetrics tagMetrics(Candles::tagFont());
    int widest = 0;
    for (const QGraphicsSimpleTextItem* label : painter->priceLabels()) {
        QCOMPARE(int(label->pos().x()), axis->stripLeft(quint32(width)));
        QVERIFY2(label->pos().x() + axisMetrics.horizontalAdvance(label->text()) <= width,
                 qPrintable(label->text()));
        widest = std::max(widest, tagMetrics.horizontalAdvance(label->text()));
    }
    QCOMPARE(tags->tagRects().size(), 1);
    QCOMPARE(tags->tagTexts().size(), 1);
    const QRectF rect = tags->tagRects().first()->rect();
    const QGraphicsSimpleTextItem* text = tags->tagTexts().first();
    QCOMPARE(text->text(), painter->priceText(price));
    QCOMPARE(text->text(), tag);
    QVERIFY(rect.right() <= width);
    QVERIFY2(text->pos().x() >= rect.left() && text->pos().x() + tagMetrics.horizontalAdvance(text->text()) <= rect.right(),
             qPrintable(text->text()));
    // The strip holds the price's tag, and is no wider than its texts need.
    QVERIFY(rect.left() >= axis->stripLeft(quint32(width)));
    widest = std::max(widest, tagMetrics.horizontalAdvance(text->text()));
    QVERIFY(axis->strip == PriceAxis::minimumStrip || axis->strip <= widest + 8);
}

QTEST_MAIN(TestDensityLevel)
#include "tst_densitylevel.moc"
