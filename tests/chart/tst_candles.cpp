#include "Axes.h"
#include "CandleSpotSocet.h"
#include "Candles.h"
#include "Data.h"
#include "Graphics.h"
#include "HttpResponder.h"
#include "ListedPairs.h"
#include "MarketFeed.h"
#include "RestClient.h"
#include "ShapeBatch.h"

#include <QDateTime>
#include <QPainter>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

const quint64 hour = 3600 * 1000;
// Oldest candle of the fixtures: a local midnight, so labels are predictable.
const quint64 base = quint64(QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch());

CandlesSymbol candle(quint64 t, double open, double close, double high, double low, double volume = 2)
{
    CandlesSymbol c;
    c.openTime = t;
    c.closeTime = t + hour - 1;
    c.open = open;
    c.close = close;
    c.high = high;
    c.low = low;
    c.volume = volume;
    return c;
}

// `count` hourly candles, newest first. The newest three are distinct (a
// rising one up to 110, a falling one down to 100, an open equal to its close),
// the rest lie inside 101..104.
DbCandle fixture(const QString& symbol, int count = 10)
{
    DbCandle list;
    list.symbol = symbol;
    list.interval = QStringLiteral("1h");
    for (int i = count - 1; i >= 0; --i) {
        const quint64 t = base + quint64(count - 1 - i) * hour;
        if (i == 0)
            list.candles.append(candle(t, 105, 108, 110, 104, 10));
        else if (i == 1)
            list.candles.append(candle(t, 106, 102, 107, 100, 5));
        else if (i == 2)
            list.candles.append(candle(t, 103, 103, 104, 101));
        else
            list.candles.append(candle(t, 102, 103, 104, 101));
    }
    std::reverse(list.candles.begin(), list.candles.end());
    list.updated = 1;
    return list;
}

struct Chart
{
    Data data;
    ViewState view;
    QGraphicsScene scene;
    Candles candles{view, &scene, &data};

    explicit Chart(int count = 10)
    {
        view.width = 400;
        view.height = 300;
        data.candlesSpot.append(DbCandle()); // the chart's list is not the first
        data.candlesSpot.back().symbol = QStringLiteral("ETHUSDT");
        data.candlesSpot.back().interval = QStringLiteral("1h");
        data.candlesSpot.append(fixture(QStringLiteral("btcusdt"), count));
        data.setChart.newWindows(QPoint(), view.width, view.height, {"BTCUSDT", "S"}, "1h", &view.index);
        candles.start({"BTCUSDT", "S"}, "1h");
    }
    DbCandle& list() { return data.candlesSpot[1]; }
};

QRectF bodyRect(const Candles& c, int i)
{
    return c.shapes().at(size_t(i)).body;
}

int drawnCount(const Candles& c)
{
    return int(c.shapes().size());
}

// The style a painter of the chart paints a shape with: the group of the
// candle painters that holds it.
const ShapeBatch::Group* groupOf(const QList<ShapeBatch*>& painters, const QRectF* rect, const QLineF* line)
{
    for (const ShapeBatch* painter : painters) {
        for (const ShapeBatch::Group& g : painter->groups()) {
            if ((rect && g.rects.contains(rect->toRect())) || (line && g.lines.contains(line->toLine())))
                return &g;
        }
    }
    return nullptr;
}

// Body (fill and outline) and wick of candle i as painted.
struct Painted
{
    QColor fill;
    QColor outline;
    QColor wick;
};

Painted painted(const Candles& c, int i)
{
    const Candles::Shape& s = c.shapes().at(size_t(i));
    const ShapeBatch::Group* body = groupOf({c.candleBatch(), c.formingBatch()}, &s.body, nullptr);
    const ShapeBatch::Group* wick = groupOf({c.candleBatch(), c.formingBatch()}, nullptr, &s.lower);
    if (!body || !wick)
        return {};
    return {body->brush.color(), body->pen.color(), wick->pen.color()};
}

QColor volumeFill(const Candles& c, int i)
{
    const ShapeBatch::Group* bar =
        groupOf({c.volumeBatch(), c.formingVolumeBatch()}, &c.shapes().at(size_t(i)).volume, nullptr);
    return bar ? bar->brush.color() : QColor();
}

// What a painter shows: its bodies and wicks, newest first.
struct Drawing
{
    QVector<QRectF> bodies;
    QVector<QLineF> wicks;
    bool operator==(const Drawing& o) const { return bodies == o.bodies && wicks == o.wicks; }
};

Drawing drawing(const Candles& c)
{
    Drawing d;
    for (const Candles::Shape& s : c.shapes()) {
        d.bodies << s.body;
        d.wicks << s.upper << s.lower;
    }
    return d;
}

// The drawing a chart opened now on the same store makes, scrolled by `dx`.
Drawing freshDrawing(Data& data, quint32 width, quint32 height, int dx = 0)
{
    ViewState view;
    view.width = width;
    view.height = height;
    QGraphicsScene scene;
    Candles fresh(view, &scene, &data);
    fresh.start({"BTCUSDT", "S"}, "1h");
    fresh.tickCandle();
    if (dx)
        fresh.scrollChart(dx);
    return drawing(fresh);
}

} // namespace

namespace QTest {
template <>
char* toString(const Drawing& d)
{
    QString text = QStringLiteral("%1 bodies:").arg(d.bodies.size());
    for (const QRectF& r : d.bodies)
        text += QStringLiteral(" (%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return qstrdup(text.toUtf8().constData());
}
} // namespace QTest

class TstCandles : public QObject
{
    Q_OBJECT

private slots:
    void redrawGeometry();
    void timeLabelSlots_data();
    void timeLabelSlots();
    void volumePane_data();
    void volumePane();
    void flatView_data();
    void flatView();
    void pricesAtTheTick_data();
    void pricesAtTheTick();
    void pollFindsListAndWaits();
    void symbolChangeThenTick();
    void liveTick_data();
    void liveTick();
    void zoomLimits_data();
    void zoomLimits();
    void dragMargins_data();
    void dragMargins();
    void dragFarRightAtZoomOne();
    void historyThrottle();
    void templateColours();
    void stripGrowsUntilAnotherChart();
    void storeChangesRedraw_data();
    void storeChangesRedraw();
    void catchUpRedraws_data();
    void catchUpRedraws();
    void looksOnlyOnNews();
};

void TstCandles::redrawGeometry()
{
    Chart chart;
    Axes axes(chart.view, &chart.scene);
    axes.start(Qt::gray, Qt::black);
    chart.candles.tickCandle();
    const Candles& c = chart.candles;
    // The price strip right of the candles fits the axis's texts ("100.939").
    const int left = c.priceAxis()->stripLeft(chart.view.width);
    QVERIFY(c.priceAxis()->strip >= PriceAxis::minimumStrip);

    QCOMPARE(c.getStoreIndex(), 1); // found ignoring the pair's case
    QCOMPARE(drawnCount(c), 10);
    QCOMPARE(chart.view.visibleCount, 10);
    QCOMPARE(chart.candles.priceAxis()->maxPrice, 110.0);
    QCOMPARE(chart.candles.priceAxis()->minPrice, 100.0);
    QCOMPARE(chart.candles.priceAxis()->pixelsPerPrice, 24.5); // (300 - 55) / 10

    // Zoom 3: step 8, body 5; 40 slots, the newest candle in the last one,
    // the rest to its left, the left of the view empty. Every edge is the
    // y of its price: 4 + round((110 - price) * 24.5).
    QCOMPARE((left - 4 - 3 * 8) / 8, 40);
    QCOMPARE(bodyRect(c, 0), QRectF(320, 53, 5, 74)); // close 108 to open 105
    QCOMPARE(c.shapes().at(0).upper, QLineF(322, 4, 322, 53));
    QCOMPARE(c.shapes().at(0).lower, QLineF(322, 151, 322, 127));
    QCOMPARE(bodyRect(c, 1), QRectF(312, 102, 5, 98)); // open 106 to close 102
    QCOMPARE(c.shapes().at(1).upper, QLineF(314, 78, 314, 102));
    QCOMPARE(c.shapes().at(1).lower, QLineF(314, 249, 314, 200));
    QCOMPARE(bodyRect(c, 9).x(), 248.0);

    const QColor up("#038820"), down("#c00745");
    QCOMPARE(painted(c, 0).fill, up);
    QCOMPARE(painted(c, 1).fill, down);
    QCOMPARE(painted(c, 1).outline, down);
    QCOMPARE(painted(c, 1).wick, down);
    QCOMPARE(painted(c, 2).fill, up); // open equal to close counts as rising
    QCOMPARE(bodyRect(c, 2).height(), 0.0);
    // Every candle painted once, by the painters inside the clip.
    int bodies = 0;
    for (const ShapeBatch* painter : {c.candleBatch(), c.formingBatch()}) {
        QCOMPARE(painter->parentItem(), c.candleClip());
        for (const ShapeBatch::Group& g : painter->groups())
            bodies += g.rects.size();
    }
    QCOMPARE(bodies, 10);
    QVERIFY(c.candleClip()->flags() & QGraphicsItem::ItemClipsChildrenToShape);
    // What the painters put on the screen: candle 0's body in the rising
    // colour, candle 1's in the falling one, a wick above candle 0.
    QImage image(int(chart.view.width), int(chart.view.height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        chart.scene.render(&painter, image.rect(), image.rect());
    }
    QCOMPARE(image.pixelColor(322, 90), up);   // inside the body 320,53 5x74
    QCOMPARE(image.pixelColor(314, 150), down); // inside the body 312,102 5x98
    QCOMPARE(image.pixelColor(322, 20), up);   // on the upper wick
    QCOMPARE(image.pixelColor(318, 20), QColor(Qt::white)); // between two candles
    QCOMPARE(c.candleClip()->rect(), QRectF(7, 7, left - 14, 245));

    // One time label: slot 36 (its centre on x = 290, every second grid line)
    // holds candle 4, 05:00 on the day of the oldest candle.
    QCOMPARE(c.timeLabels().size(), 1);
    QCOMPARE(c.timeLabels().at(0)->text(), QString("05:00"));
    QCOMPARE(c.timeLabels().at(0)->pos(), QPointF(278, 260));
    QCOMPARE(c.timeLabels().at(0)->font().pointSize(), 7);

    // Price labels beside the horizontal grid lines, below y = 32.
    QList<qreal> gridYs;
    for (const QLineF& line : axes.horizontalLines())
        if (line.y1() > 32)
            gridYs << line.y1();
    QCOMPARE(c.priceLabels().size(), gridYs.size());
    QCOMPARE(c.priceLabels().size(), 7);
    for (int i = 0; i < gridYs.size(); ++i) {
        QGraphicsSimpleTextItem* label = c.priceLabels().at(i);
        QCOMPARE(label->pos(), QPointF(left, gridYs[i] - 7));
        // The price the candles put on that grid line.
        QCOMPARE(label->text(), QString::number(110 - (gridYs[i] - 4) / 24.5, 'g', 6));
    }
    QCOMPARE(c.priceLabels().at(0)->text(), QString("100.939"));
}

// Zoom 3 (step 8, centre 2): a slot takes a label when 8 * slot + 32 is a
// multiple of 64, i.e. slots 4, 12, 20, 28, 36, ... counted from the left.
void TstCandles::timeLabelSlots_data()
{
    QTest::addColumn<quint32>("width");
    QTest::addColumn<QStringList>("texts"); // left to right
    QTest::addColumn<QList<qreal>>("xs");

    // 40 slots: slot 36 holds candle 4.
    QTest::newRow("newest candle off the label grid") << 400u << QStringList{"05:00"} << QList<qreal>{278};
    // 36 slots: slot 28 holds candle 8, slot 36 the newest candle, which
    // carries no label.
    QTest::newRow("newest candle on the label grid") << 365u << QStringList{"01:00"} << QList<qreal>{214};
}

void TstCandles::timeLabelSlots()
{
    QFETCH(quint32, width);
    QFETCH(QStringList, texts);
    QFETCH(QList<qreal>, xs);
    Chart chart;
    chart.view.width = width;
    chart.candles.tickCandle();

    QStringList gotTexts;
    QList<qreal> gotXs;
    for (QGraphicsSimpleTextItem* label : chart.candles.timeLabels()) {
        gotTexts << label->text();
        gotXs << label->pos().x();
    }
    QCOMPARE(gotTexts, texts);
    QCOMPARE(gotXs, xs);
}

void TstCandles::volumePane_data()
{
    QTest::addColumn<bool>("allZero");
    QTest::newRow("volumes") << false;
    QTest::newRow("all volumes zero") << true;
}

void TstCandles::volumePane()
{
    QFETCH(bool, allZero);
    Chart chart;
    if (allZero)
        for (CandlesSymbol& c : chart.list().candles)
            c.volume = 0;
    chart.candles.setVolume();
    chart.candles.reset({"BTCUSDT", "S"}, "1h");
    chart.candles.tickCandle();
    const Candles& c = chart.candles;

    QCOMPARE(drawnCount(c), 10);
    QCOMPARE(chart.candles.priceAxis()->pixelsPerPrice, 16.5); // the candle area shrinks by the pane
    const int left = c.priceAxis()->stripLeft(chart.view.width);
    QCOMPARE(c.candleClip()->rect(), QRectF(7, 7, left - 14, 165));
    QCOMPARE(c.volumeClip()->rect(), QRectF(7, 180, left - 14, 80));
    int bars = 0;
    for (const ShapeBatch* painter : {c.volumeBatch(), c.formingVolumeBatch()}) {
        QCOMPARE(painter->parentItem(), c.volumeClip());
        for (const ShapeBatch::Group& g : painter->groups())
            bars += g.rects.size();
    }
    if (allZero) {
        QCOMPARE(bars, 0);
        for (const Candles::Shape& s : c.shapes())
            QVERIFY(s.volume.isNull());
        return;
    }
    QCOMPARE(bars, 10);
    QCOMPARE(c.shapes().at(0).volume, QRectF(320, 185, 5, 75)); // the tallest bar
    QCOMPARE(c.shapes().at(1).volume, QRectF(312, 222, 5, 38)); // 37.5 rounds up
    QCOMPARE(volumeFill(c, 1), QColor("#c00745"));
    QCOMPARE(volumeFill(c, 0), QColor("#038820"));
}

void TstCandles::flatView_data()
{
    QTest::addColumn<QString>("tickSize");
    QTest::addColumn<double>("maxPrice");
    QTest::addColumn<double>("minPrice");
    QTest::newRow("price step known") << "0.01" << 50.05 << 49.95;
    QTest::newRow("before the exchange information") << "" << 50.025 << 49.975;
}

void TstCandles::flatView()
{
    QFETCH(QString, tickSize);
    QFETCH(double, maxPrice);
    QFETCH(double, minPrice);
    Chart chart;
    if (!tickSize.isEmpty())
        chart.data.setExchangeInfo(Market::Spot, QJsonArray{listedPair("BTCUSDT", tickSize)});
    for (CandlesSymbol& c : chart.list().candles)
        c.open = c.close = c.high = c.low = 50;
    chart.candles.tickCandle();

    QCOMPARE(drawnCount(chart.candles), 10);
    QVERIFY(qAbs(chart.candles.priceAxis()->maxPrice - maxPrice) < 1e-9);
    QVERIFY(qAbs(chart.candles.priceAxis()->minPrice - minPrice) < 1e-9);
    QVERIFY(std::isfinite(chart.candles.priceAxis()->pixelsPerPrice));
    // The price sits in the middle of the candle area.
    QCOMPARE(bodyRect(chart.candles, 0), QRectF(320, 4 + 245 / 2.0 + 0.5, 5, 0));
    for (QGraphicsSimpleTextItem* label : chart.candles.priceLabels())
        QVERIFY(!label->text().contains("inf") && !label->text().contains("nan"));
}

// The price labels beside the grid lines lie between ticks: each is rounded
// to the pair's tick and written with its decimals, never with an exponent,
// and no price twice; a price of the pair (a tag) keeps every digit of its
// tick.
void TstCandles::pricesAtTheTick_data()
{
    QTest::addColumn<QString>("tickSize");
    QTest::addColumn<double>("scale"); // the fixture's 100..110 times this
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("priceText");

    QTest::newRow("BTCUSDT near 101234") << "0.01000000" << 1012.3456 << 101234.56 << "101234.56";
    QTest::newRow("PEPEUSDT near 0.0000823") << "0.00000001" << 0.000000823 << 0.0000823 << "0.0000823";
    QTest::newRow("before the exchange information") << "" << 0.000000823 << 0.0000823 << "0.0000823";
    // Six ticks from the lowest to the highest: grid lines closer than a tick.
    QTest::newRow("a range of a few ticks") << "0.00000001" << 0.000000006 << 0.00000063 << "0.00000063";
}

void TstCandles::pricesAtTheTick()
{
    QFETCH(QString, tickSize);
    QFETCH(double, scale);
    QFETCH(double, price);
    QFETCH(QString, priceText);
    Chart chart;
    if (!tickSize.isEmpty())
        chart.data.setExchangeInfo(Market::Spot, QJsonArray{listedPair("BTCUSDT", tickSize)});
    for (CandlesSymbol& c : chart.list().candles) {
        c.open *= scale;
        c.close *= scale;
        c.high *= scale;
        c.low *= scale;
    }
    chart.candles.tickCandle();
    QVERIFY(chart.candles.priceLabels().size() >= 2);

    const double tick = tickSize.toDouble();
    const int decimals = tickSize.isEmpty() ? -1 : tickSize.section('.', 1).remove(QRegularExpression("0+$")).size();
    // Each label is within half a tick of the price at its grid line, so two
    // neighbours differ by their distance in pixels to within a tick.
    const double k = chart.candles.priceAxis()->pixelsPerPrice;
    const QList<QGraphicsSimpleTextItem*> labels = chart.candles.priceLabels();
    QSet<QString> written;
    for (int i = 0; i < labels.size(); ++i) {
        const QString text = labels.at(i)->text();
        QVERIFY2(!text.contains('e'), qPrintable(text));
        QVERIFY2(!written.contains(text), qPrintable(text + " twice on the axis"));
        written.insert(text);
        if (decimals >= 0)
            QVERIFY2(text.section('.', 1).size() <= decimals, qPrintable(text));
        if (i == 0)
            continue;
        const double shown = labels.at(i - 1)->text().toDouble() - text.toDouble();
        const double there = (labels.at(i)->pos().y() - labels.at(i - 1)->pos().y()) / k;
        const double tolerance = decimals >= 0 ? tick * (1 + 1e-9) : std::abs(text.toDouble()) * 1e-5;
        QVERIFY2(std::abs(shown - there) <= tolerance, qPrintable(labels.at(i - 1)->text() + " " + text));
    }
    QCOMPARE(chart.candles.priceText(price), priceText);
}

// A redraw asked for before the poll has found the list waits for it, and a
// list of one candle draws nothing.
void TstCandles::pollFindsListAndWaits()
{
    Chart chart;
    chart.list().candles.resize(1);
    QSignalSpy ticks(&chart.candles, &Candles::sendTik);
    chart.candles.resize();
    chart.candles.zoom(1);
    chart.candles.scrollChart(100);
    chart.candles.tickCandle();
    QVERIFY(chart.candles.shapes().empty());
    QCOMPARE(chart.candles.getStoreIndex(), -1);
    QCOMPARE(chart.view.zoom, 3u);
    QCOMPARE(ticks.count(), 0);

    chart.list() = fixture("BTCUSDT", 2);
    chart.candles.tickCandle();
    QCOMPARE(drawnCount(chart.candles), 2);
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(ticks.at(0).at(0).toDouble(), 108.0);
}

// Two pairs whose lists hold the same open times: after the switch, a tick of
// the new pair must not touch the old drawing's deleted items.
void TstCandles::symbolChangeThenTick()
{
    Chart chart;
    DbCandle other = fixture("XRPUSDT");
    for (CandlesSymbol& c : other.candles) {
        c.open /= 100;
        c.close /= 100;
        c.high /= 100;
        c.low /= 100;
    }
    chart.data.candlesSpot.append(other);
    chart.candles.tickCandle();
    QCOMPARE(drawnCount(chart.candles), 10);

    chart.candles.reset({"XRPUSDT", "S"}, "1h");
    QVERIFY(chart.candles.shapes().empty());
    chart.candles.eventNewTick(); // before the poll: nothing to update
    chart.candles.resize();
    chart.data.candlesSpot[2].applyStream(candle(chart.list().candles[0].openTime, 1.05, 1.09, 1.095, 1.04));
    chart.candles.tickCandle();

    QCOMPARE(chart.candles.getStoreIndex(), 2);
    QCOMPARE(drawnCount(chart.candles), 10);
    QCOMPARE(chart.candles.priceAxis()->maxPrice, 1.095); // the tick's high
    QCOMPARE(chart.candles.formingBatch()->scene(), &chart.scene);
}

void TstCandles::liveTick_data()
{
    QTest::addColumn<quint64>("later");
    QTest::addColumn<double>("close");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("fullRedraw");
    QTest::newRow("forming candle inside the range") << quint64(0) << 109.0 << 110.0 << false;
    QTest::newRow("forming candle above the drawn high") << quint64(0) << 111.0 << 111.0 << true;
    QTest::newRow("a new candle") << hour << 108.0 << 108.0 << true;
}

void TstCandles::liveTick()
{
    QFETCH(quint64, later);
    QFETCH(double, close);
    QFETCH(double, high);
    QFETCH(bool, fullRedraw);
    Chart chart;
    chart.candles.tickCandle();
    const QVector<ShapeBatch::Group> history = chart.candles.candleBatch()->groups();
    QSignalSpy ticks(&chart.candles, &Candles::sendTik);
    QSignalSpy redraws(&chart.candles, &Candles::redrawn);

    const quint64 t = chart.list().candles[0].openTime + later;
    chart.list().applyStream(candle(t, 105, close, high, 104));
    chart.candles.tickCandle();

    QCOMPARE(ticks.count(), 1);
    QCOMPARE(ticks.at(0).at(0).toDouble(), close);
    QCOMPARE(redraws.count(), fullRedraw ? 1 : 0);
    const QRectF inPlace = bodyRect(chart.candles, 0);
    if (!fullRedraw) {
        // Only the forming candle's painter changed.
        QCOMPARE(chart.candles.candleBatch()->groups().size(), history.size());
        for (int g = 0; g < history.size(); ++g)
            QCOMPARE(chart.candles.candleBatch()->groups().at(g).rects, history.at(g).rects);
        QVERIFY(chart.candles.formingBatch()->groups().at(0).rects.contains(inPlace.toRect()));
    }
    // In place or not, candle 0 is drawn where a full redraw draws it.
    chart.candles.resize();
    QCOMPARE(inPlace, bodyRect(chart.candles, 0));
    QCOMPARE(drawnCount(chart.candles), later ? 11 : 10);
}

void TstCandles::zoomLimits_data()
{
    QTest::addColumn<quint32>("from");
    QTest::addColumn<int>("in");
    QTest::addColumn<quint32>("to");
    QTest::newRow("in") << 3u << 1 << 4u;
    QTest::newRow("out") << 3u << 0 << 2u;
    QTest::newRow("in at the top") << 5u << 1 << 5u;
    QTest::newRow("out at the bottom") << 1u << 0 << 1u;
    QTest::newRow("any other argument zooms out") << 2u << -7 << 1u;
}

void TstCandles::zoomLimits()
{
    QFETCH(quint32, from);
    QFETCH(int, in);
    QFETCH(quint32, to);
    Chart chart(300);
    chart.view.zoom = from;
    chart.candles.tickCandle();
    // Changed without a stamp: only a redraw shows it.
    chart.list().candles[0].high = 120;
    chart.candles.zoom(in);
    QCOMPARE(chart.view.zoom, to);
    const Scale scale;
    QCOMPARE(chart.candles.getStep(), scale.step(to));
    const int left = chart.candles.priceAxis()->stripLeft(chart.view.width);
    QCOMPARE(drawnCount(chart.candles), (left - 4 - 3 * scale.step(to)) / scale.step(to));
    QCOMPARE(chart.candles.priceAxis()->maxPrice, 120.0);
}

void TstCandles::dragMargins_data()
{
    QTest::addColumn<QVector<int>>("drags");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("rightMargin");
    // Zoom 3: one step is 8 pixels.
    QTest::newRow("shorter than a step") << QVector<int>{7, -7} << 0 << 3;
    QTest::newRow("shorter than a step with one slot of margin left") << QVector<int>{16, 7, -7} << 0 << 1;
    QTest::newRow("shorter than a step in history") << QVector<int>{80, 7, -7} << 7 << 0;
    QTest::newRow("right eats the margin first") << QVector<int>{16} << 0 << 1;
    QTest::newRow("then scrolls into history") << QVector<int>{16, 8, 24} << 4 << 0;
    QTest::newRow("a long drag carries on past the margin") << QVector<int>{80} << 7 << 0;
    QTest::newRow("left at the newest widens the margin up to 6") << QVector<int>{-16, -80} << 0 << 6;
    QTest::newRow("back from history") << QVector<int>{80, -24} << 4 << 0;
    QTest::newRow("back past the newest stops there") << QVector<int>{80, -800} << 0 << 0;
}

void TstCandles::dragMargins()
{
    QFETCH(QVector<int>, drags);
    QFETCH(int, offset);
    QFETCH(int, rightMargin);
    Chart chart(200);
    chart.candles.tickCandle();
    for (int dx : drags)
        chart.candles.scrollChart(dx);
    QCOMPARE(chart.candles.getOffset(), offset);
    QCOMPARE(chart.candles.getRightMargin(), rightMargin);
    // The newest drawn candle is the one `offset` back, in the slot left of the margin.
    // (with no margin, the last slot that still lies inside the candle area)
    const int left = chart.candles.priceAxis()->stripLeft(chart.view.width);
    const int slotCount = std::min((left - 4 - rightMargin * 8) / 8, (left - 8) / 8);
    QCOMPARE(bodyRect(chart.candles, 0).x(), qreal(slotCount * 8));
    QCOMPARE(drawnCount(chart.candles), slotCount);
}

// At zoom 1 a wide view holds more slots than the list has candles.
void TstCandles::dragFarRightAtZoomOne()
{
    Chart chart(50);
    chart.view.width = 1200;
    chart.view.zoom = 1;
    chart.candles.tickCandle();
    QCOMPARE(drawnCount(chart.candles), 50);
    QSignalSpy history(&chart.candles, &Candles::loadHystory);
    for (int i = 0; i < 20; ++i)
        chart.candles.scrollChart(400);

    QVERIFY(!chart.candles.shapes().empty());
    QCOMPARE(chart.candles.getOffset(), 49);
    QVERIFY(history.count() > 0);
    QCOMPARE(history.last().at(0).value<quint64>(), base);
    // The oldest candle is drawn inside the candle area.
    const QRectF body = bodyRect(chart.candles, 0);
    QVERIFY(chart.candles.candleClip()->rect().contains(body.center()));
}

void TstCandles::historyThrottle()
{
    Data data;
    data.candlesSpot.append(fixture("BTCUSDT", 300));
    Graphics view({"BTCUSDT", "S"}, "1h", &data, nullptr);
    data.setChart.newWindows(QPoint(), 0, 0, {"BTCUSDT", "S"}, "1h", &view.viewState().index);
    view.resize(400, 300);
    QVERIFY(!view.isStarted());
    view.resizeEvent(); // before the start: ignored
    view.timerStarts();
    QVERIFY(view.isStarted());
    QCOMPARE(view.viewState().width, 400u);
    view.getCandles()->tickCandle();
    QCOMPARE(drawnCount(*view.getCandles()), 40); // zoom 3 at 400 px

    QSignalSpy requests(&view, &Graphics::loadHistSymbol);
    const quint64 oldest = data.candlesSpot[0].candles.last().openTime;
    view.getCandles()->scrollChart(8 * 400); // past the oldest candle
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).value<quint64>(), oldest);
    view.getCandles()->scrollChart(80);
    QCOMPARE(requests.count(), 1); // within the pause: dropped

    view.loadOk(); // the pause is over
    data.candlesSpot[0].mergePage({candle(oldest - hour, 102, 103, 104, 101)});
    view.getCandles()->scrollChart(80);
    QCOMPARE(requests.count(), 2);
    QCOMPARE(requests.at(1).at(0).value<quint64>(), oldest - hour);

    // Wheel zoom on the view.
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    QCOMPARE(view.viewState().zoom, 4u);
}

// The view starts with the window's colours and repaints everything in a
// template's colours when the window takes one.
void TstCandles::templateColours()
{
    Data data;
    data.candlesSpot.append(fixture("BTCUSDT"));
    Graphics view({"BTCUSDT", "S"}, "1h", &data, nullptr);
    data.setChart.newWindows(QPoint(), 0, 0, {"BTCUSDT", "S"}, "1h", &view.viewState().index);
    view.resize(400, 300);
    view.timerStarts();
    view.getCandles()->tickCandle();
    QCOMPARE(view.getScene()->backgroundBrush().color(), QColor("#ffffff"));
    QCOMPARE(view.getAxes()->framePen().color(), QColor("#000000"));
    QVERIFY(!view.getAxes()->horizontalLines().isEmpty());
    QCOMPARE(view.getAxes()->gridPen().color(), QColor("#a0a0a4"));
    QCOMPARE(view.getAxes()->gridPen().style(), Qt::DashLine);
    // The painter of the frame and grid paints with them.
    const QVector<ShapeBatch::Group> axes = view.getAxes()->painter()->groups();
    QCOMPARE(axes.size(), 2);
    QCOMPARE(axes.at(0).rects, QVector<QRect>{view.getAxes()->frameRect().toRect()});
    QCOMPARE(axes.at(0).pen.color(), QColor("#000000"));
    QCOMPARE(axes.at(1).pen, view.getAxes()->gridPen());
    QCOMPARE(axes.at(1).lines.size(), view.getAxes()->horizontalLines().size() + view.getAxes()->verticalLines().size());
    QCOMPARE(QLineF(axes.at(1).lines.first()), view.getAxes()->horizontalLines().first());

    TemplateChart night = TemplateChart::builtInDefault();
    night.name = QStringLiteral("Night");
    night.bgColor = QColor("#101010");
    night.gridColor = QColor("#202020");
    night.borderColor = QColor("#303030");
    night.textColor = QColor("#404040");
    night.bodyColorUp = QColor("#505050");
    night.borderColorUp = QColor("#606060");
    night.lineColorUp = QColor("#707070");
    night.bodyColorDown = QColor("#808080");
    data.setChart.templates.append(night);
    data.setChart.openTemplate(QStringLiteral("night"), view.viewState().index);
    view.reloadTemplate();

    const Candles& c = *view.getCandles();
    QCOMPARE(view.getScene()->backgroundBrush().color(), night.bgColor);
    QCOMPARE(view.getAxes()->painter()->groups().at(0).pen.color(), night.borderColor);
    QCOMPARE(view.getAxes()->painter()->groups().at(1).pen.color(), night.gridColor);
    QCOMPARE(painted(c, 0).fill, night.bodyColorUp); // candle 0 rises
    QCOMPARE(painted(c, 0).outline, night.borderColorUp);
    QCOMPARE(painted(c, 0).wick, night.lineColorUp);
    QCOMPARE(painted(c, 1).fill, night.bodyColorDown);
    QCOMPARE(c.priceLabels().first()->brush().color(), night.textColor);
}

// The price strip widens for longer price texts at once, but does not narrow
// while the chart shows the same pair and interval: the candles would shift
// sideways whenever a label lost a digit. Another pair starts afresh.
void TstCandles::stripGrowsUntilAnotherChart()
{
    Chart chart;
    const auto scaleTo = [&](double factor) {
        for (CandlesSymbol& c : chart.list().candles) {
            c.open *= factor;
            c.close *= factor;
            c.high *= factor;
            c.low *= factor;
        }
    };
    chart.candles.tickCandle();
    const int usual = chart.candles.priceAxis()->strip;
    scaleTo(1e-7); // a price of eight decimals: longer texts
    chart.candles.resize();
    const int wide = chart.candles.priceAxis()->strip;
    QVERIFY2(wide > usual, qPrintable(QStringLiteral("%1 %2").arg(usual).arg(wide)));
    const int drawnAt = int(bodyRect(chart.candles, 0).x());
    scaleTo(1e7); // back to the usual texts
    chart.candles.resize();
    QCOMPARE(chart.candles.priceAxis()->strip, wide);
    QCOMPARE(int(bodyRect(chart.candles, 0).x()), drawnAt);

    chart.candles.reset({"BTCUSDT", "S"}, "1h");
    chart.candles.tickCandle();
    QCOMPARE(chart.candles.priceAxis()->strip, usual);
}

// Whatever the store changes, after one poll the chart draws what a chart
// opened now on the same store would draw.
void TstCandles::storeChangesRedraw_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("holeAt"); // candles [holeAt, holeAt + 4) missing at the first drawing; -1: none
    QTest::addColumn<int>("dx");     // dragged by before the change
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("freshDx"); // the drag that shows the same candles on a fresh chart

    QTest::newRow("a hole filled by a page") << 10 << 3 << 0 << "fill" << 0;
    QTest::newRow("a closed candle corrected inside the range") << 10 << -1 << 0 << "correct 3" << 0;
    QTest::newRow("a closed candle corrected beyond the range") << 10 << -1 << 0 << "correct 1 low" << 0;
    QTest::newRow("scrolled back: a hole filled in view") << 200 << 12 << 80 << "fill" << 80;
    QTest::newRow("scrolled back: a new candle keeps the same candles in view") << 200 << -1 << 80 << "open" << 88;
}

void TstCandles::storeChangesRedraw()
{
    QFETCH(int, count);
    QFETCH(int, holeAt);
    QFETCH(int, dx);
    QFETCH(QString, change);
    QFETCH(int, freshDx);
    Chart chart(count);
    // Neighbours that differ, so that a candle out of place shows.
    for (int i = 3; i < count; ++i)
        chart.list().candles[i].close = 101.5 + (i % 5) * 0.5;
    QVector<CandlesSymbol> hole;
    if (holeAt >= 0) {
        hole = chart.list().candles.mid(holeAt, 4);
        chart.list().candles.remove(holeAt, 4);
    }
    chart.candles.tickCandle();
    if (dx)
        chart.candles.scrollChart(dx);
    const Drawing before = drawing(chart.candles);
    QSignalSpy ticks(&chart.candles, &Candles::sendTik);

    DbCandle& list = chart.list();
    if (change == "fill") {
        QCOMPARE(list.mergePage(hole), 4);
    } else if (change == "open") {
        const CandlesSymbol& newest = list.candles.first();
        list.applyStream(candle(newest.openTime + hour, 103, 103.5, 104, 102.5));
    } else {
        const QStringList words = change.split(' ');
        CandlesSymbol corrected = list.candles.at(words.at(1).toInt());
        corrected.close = corrected.open - 1.5;
        if (words.size() > 2)
            corrected.low = 95;
        QVERIFY(list.refresh(corrected));
    }
    chart.candles.tickCandle();

    const Drawing after = drawing(chart.candles);
    QVERIFY(!(after == before) || change == "open");
    QCOMPARE(after, freshDrawing(chart.data, chart.view.width, chart.view.height, freshDx));
    // The live price goes out whether or not the chart shows the newest candles.
    QCOMPARE(ticks.count(), 1);
}

namespace {

QByteArray pageRow(quint64 t, double close)
{
    return QStringLiteral(R"([%1,"100","104","99","%2","5",%3,"500",5,"1","100","0"])")
        .arg(t)
        .arg(close)
        .arg(t + hour - 1)
        .toUtf8();
}

// Candles [first, last] of the hour, oldest first as the exchange sends them;
// `finalClose` for the last one (0: the same as the others).
HttpAnswer pageOf(int first, int last, double finalClose = 0, int delayMs = 0)
{
    QByteArrayList rows;
    for (int i = first; i <= last; ++i)
        rows << pageRow(base + quint64(i) * hour, i == last && finalClose > 0 ? finalClose : 101);
    HttpAnswer a;
    a.body = "[" + rows.join(',') + "]";
    a.delayMs = delayMs;
    return a;
}

QString klineEvent(int i, double close = 102)
{
    const quint64 t = base + quint64(i) * hour;
    return QStringLiteral(R"({"e":"kline","E":%1,"s":"BTCUSDT","k":{"t":%1,"T":%2,"s":"BTCUSDT","i":"1h",)"
                          R"("o":"100","c":"%3","h":"104","l":"99","v":"5","n":5,"x":false,"q":"500"}})")
        .arg(t)
        .arg(t + hour - 1)
        .arg(close);
}

} // namespace

// The kline stream's own catching-up after a lost connection, with its pages
// from a stand-in over loopback: every change it makes to the store reaches
// the chart, also when no new candle opens after it.
void TstCandles::catchUpRedraws_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("a failed page, asked for again") << "failed page";
    QTest::newRow("a second drop during the catching-up") << "second drop";
    QTest::newRow("a candle that closed unseen gets its final values") << "closed unseen";
}

void TstCandles::catchUpRedraws()
{
    QFETCH(QString, scenario);
    HttpResponder server;
    QVERIFY(server.listen());
    const Endpoints endpoints =
        Endpoints::fromJson("{\"spotRest\":\"" + server.base().toString().toLatin1() + "\"}");
    RestClient rest(endpoints, Market::Spot, RestClient::defaultBudget(Market::Spot));
    Data data;
    CandleSpotSocet stream(&data, MarketFeed{&rest, nullptr});
    stream.sendQuery("BTCUSDT", "1h");
    const quint32 width = 400, height = 300;
    ViewState view;
    view.width = width;
    view.height = height;
    data.setChart.newWindows(QPoint(), width, height, {"BTCUSDT", "S"}, "1h", &view.index);
    QGraphicsScene scene;
    Candles chart(view, &scene, &data);
    chart.start({"BTCUSDT", "S"}, "1h");
    const DbCandle& list = data.candlesSpot.at(stream.storeIndex);

    if (scenario == "failed page") {
        HttpAnswer failed;
        failed.status = 503;
        server.answer("/api/v3/klines", {pageOf(0, 5), failed, pageOf(0, 9)});
    } else if (scenario == "second drop") {
        server.answer("/api/v3/klines", {pageOf(0, 5), pageOf(0, 9, 0, 300), pageOf(0, 9)});
    } else {
        server.answer("/api/v3/klines", {pageOf(0, 5, 100.5), pageOf(0, 5, 103.5)});
    }
    stream.onConnected();
    QTRY_COMPARE(drawnCount(chart), 6);

    if (scenario == "closed unseen") {
        // The stream's first candle is the next one: candle 5 closed unseen
        // and its final values come from a page that ends with it.
        stream.onTextMessageReceived(klineEvent(6));
        QTRY_COMPARE(server.count("/api/v3/klines"), 2);
        QTRY_COMPARE(list.candles.at(1).close, 103.5);
    } else {
        stream.onTextMessageReceived(klineEvent(5));
        stream.streamLost();
        stream.onConnected(); // catching up from candle 5
        stream.onTextMessageReceived(klineEvent(9)); // held until the pages are in
        if (scenario == "second drop") {
            stream.streamLost(); // the held candle goes in, beside the hole
            QTRY_COMPARE(drawnCount(chart), 7);
            stream.onConnected();
            stream.onTextMessageReceived(klineEvent(9, 103)); // the same candle: no new one opens
        }
        QTRY_VERIFY(!stream.isCatchingUp());
        QTRY_COMPARE(list.candles.size(), 10);
    }
    QTRY_COMPARE(drawing(chart), freshDrawing(data, width, height));
    QCOMPARE(drawnCount(chart), list.candles.size());
}

// The chart looks at its list when the store says it changed, once for a
// burst of news, and not at all while nothing changes.
void TstCandles::looksOnlyOnNews()
{
    Chart chart;
    QTRY_COMPARE(drawnCount(chart.candles), 10); // the look the start asked for
    QVERIFY(!chart.candles.isLookPending());

    QSignalSpy redraws(&chart.candles, &Candles::redrawn);
    const quint64 next = chart.list().candles.first().openTime + hour;
    chart.list().applyStream(candle(next, 105, 106, 107, 104));
    QVERIFY(!chart.candles.isLookPending()); // unannounced: unseen
    emit chart.data.candleNews.changed(Market::Futures, 1);
    emit chart.data.candleNews.changed(Market::Spot, 0); // another pair's list
    QVERIFY(!chart.candles.isLookPending());
    emit chart.data.candleNews.changed(Market::Spot, 1);
    emit chart.data.candleNews.changed(Market::Spot, 1);
    QVERIFY(chart.candles.isLookPending());
    QTRY_COMPARE(drawnCount(chart.candles), 11);
    QCOMPARE(redraws.count(), 1);
    QVERIFY(!chart.candles.isLookPending());
}

QTEST_MAIN(TstCandles)
#include "tst_candles.moc"
