// The wall history on the chart: each band at the y the candles give its
// price and between the x of the candles its times fall in, at every zoom
// and scrolled back; standing walls to the right edge; thickness by size
// against the coin, colour by side, a mark for each end; nothing drawn while
// it is off; the span it asks the journal for, and answers to old questions
// dropped.
#include "Candles.h"
#include "Data.h"
#include "DensityWalls.h"
#include "ShapeBatch.h"
#include "WallBands.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

constexpr qint64 hour = 3600 * 1000;
constexpr qint64 base = 1709596800000; // the oldest candle's open

// `count` hourly candles, newest first, every one a different shape; `hole`
// leaves out the candle that many hours after the oldest (0: none).
DbCandle fixture(int count, int hole = 0)
{
    DbCandle list;
    list.symbol = QStringLiteral("ETHUSDT");
    list.interval = QStringLiteral("1h");
    for (int i = count - 1; i >= 0; --i) {
        if (hole > 0 && i == hole)
            continue;
        CandlesSymbol c;
        c.openTime = quint64(base + i * hour);
        c.closeTime = c.openTime + quint64(hour) - 1;
        c.open = 3000 + (i % 17) * 3;
        c.close = c.open + ((i % 5) - 2) * 2;
        c.high = std::max(c.open, c.close) + 1 + i % 3;
        c.low = std::min(c.open, c.close) - 1 - i % 4;
        c.volume = 1;
        list.candles.append(c);
    }
    list.updated = 1;
    return list;
}

struct Chart
{
    Data data;
    ViewState view;
    QGraphicsScene scene;
    Candles candles{view, &scene, &data};
    WallBands bands{&candles, view};

    explicit Chart(int count = 200, int hole = 0)
    {
        view.width = 800;
        view.height = 400;
        data.candlesSpot.append(fixture(count, hole));
        data.setChart.newWindows(QPoint(), view.width, view.height, {"ETHUSDT", "S"}, "1h", &view.index);
        // As the view does: the history follows every redraw.
        QObject::connect(&candles, &Candles::redrawn, &bands, &WallBands::resize);
        candles.start({"ETHUSDT", "S"}, "1h");
    }
    const DbCandle& list() const { return data.candlesSpot.at(0); }
    // The open time of the drawn candle i (0 the newest drawn).
    qint64 openOf(int i) const { return qint64(list().candles.at(candles.getOffset() + i).openTime); }
    const Candles::Shape& shape(int i) const { return candles.shapes().at(size_t(i)); }
    int bodyX(int i) const { return int(shape(i).body.x()); }
    QRect area() const { return candles.candleClip()->rect().toRect(); }
    // Turns the history on and answers its question with `walls`.
    void show(const QVector<WallBand>& walls)
    {
        QSignalSpy asked(&bands, &WallBands::rangeWanted);
        bands.setOn(true);
        if (asked.isEmpty())
            candles.resize();
        QVERIFY(!asked.isEmpty());
        const QList<QVariant> q = asked.last();
        bands.setBands(q.at(0).value<quint64>(), q.at(1).value<qint64>(), q.at(2).value<qint64>(), walls);
    }
    QImage render()
    {
        QImage image(int(view.width), int(view.height), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, image.rect(), image.rect());
        return image;
    }
};

WallBand wall(int side, double price, qint64 firstMs, WallBand::End end = WallBand::Standing, qint64 endedMs = 0,
              double timesTypical = 10, double filledShare = -1)
{
    WallBand w;
    w.side = side;
    w.price = price;
    w.firstSeenMs = firstMs;
    w.end = end;
    w.endedMs = endedMs;
    w.timesTypical = timesTypical;
    w.filledShare = filledShare;
    return w;
}

// Every painted band rectangle, with the group's colour.
QVector<QPair<QRect, QColor>> bandRects(const WallBands& b)
{
    QVector<QPair<QRect, QColor>> out;
    for (const ShapeBatch::Group& g : b.batch()->groups())
        if (g.pen.style() == Qt::NoPen && g.brush.color().alpha() < 255)
            for (const QRect& r : g.rects)
                out.append({r, g.brush.color()});
    return out;
}

// The group of the end marks holding a rectangle.
const ShapeBatch::Group* markWithRect(const WallBands& b, const QRect& r)
{
    for (const ShapeBatch::Group& g : b.marks()->groups())
        if (g.rects.contains(r))
            return &g;
    return nullptr;
}

} // namespace

class TstWallBands : public QObject
{
    Q_OBJECT

private slots:
    void geometryFollowsTheCandles_data();
    void geometryFollowsTheCandles();
    void timeInAHoleOfTheList();
    void thicknessBySizeAgainstTheCoin_data();
    void thicknessBySizeAgainstTheCoin();
    void endMarksAndSides();
    void offDrawsNothing();
    void asksForTheDrawnSpanOnly();
    void journalWriteAsksAgain();
};

void TstWallBands::geometryFollowsTheCandles_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("drag"); // px, to the right: back into history
    for (int z = 1; z <= 5; ++z)
        QTest::addRow("zoom %d", z) << z << 0;
    QTest::newRow("zoom 3, scrolled back") << 3 << 8 * 60;
    QTest::newRow("zoom 5, scrolled back") << 5 << 32 * 40;
    QTest::newRow("zoom 1, scrolled back") << 1 << 2 * 100;
}

void TstWallBands::geometryFollowsTheCandles()
{
    QFETCH(int, zoom);
    QFETCH(int, drag);
    Chart chart;
    chart.view.zoom = quint32(zoom);
    chart.candles.tickCandle();
    if (drag)
        chart.candles.scrollChart(drag);
    QVERIFY(chart.candles.shapes().size() > 12);
    QCOMPARE(chart.candles.getOffset() > 0, drag > 0);
    const int step = chart.candles.getStep();

    // A bid wall at the high of candle 3, first seen half-way through candle
    // 8, eaten as candle 2 opened; an ask wall at the low of candle 5,
    // first seen as it opened and standing still.
    const double high = chart.list().candles.at(chart.candles.getOffset() + 3).high;
    const double low = chart.list().candles.at(chart.candles.getOffset() + 5).low;
    chart.show({wall(0, high, chart.openOf(8) + hour / 2, WallBand::Eaten, chart.openOf(2)),
                wall(1, low, chart.openOf(5))});
    const QVector<QPair<QRect, QColor>> painted = bandRects(chart.bands);
    QCOMPARE(painted.size(), 2);
    const QRect eaten = painted.at(0).second.red() < painted.at(0).second.green() ? painted.at(0).first : painted.at(1).first;
    const QRect standing = eaten == painted.at(0).first ? painted.at(1).first : painted.at(0).first;

    // Its price: the y where candle 3's upper wick ends; thickness 3 around it.
    QCOMPARE(eaten.center().y(), int(chart.shape(3).upper.y1()));
    QCOMPARE(eaten.height(), 3);
    // Its time: from half a slot into candle 8 to candle 2's left edge.
    QCOMPARE(eaten.left(), chart.bodyX(8) + step / 2);
    QCOMPARE(eaten.left() + eaten.width(), chart.bodyX(2));
    // The end mark sits on the end, centred on the price.
    const QRect mark(chart.bodyX(2) - WallBands::markSize / 2, eaten.center().y() - WallBands::markSize / 2,
                     WallBands::markSize, WallBands::markSize);
    QVERIFY(markWithRect(chart.bands, mark));

    // The standing wall: at the y of candle 5's low, to the right edge.
    QCOMPARE(standing.center().y(), int(chart.shape(5).lower.y1()));
    QCOMPARE(standing.left(), chart.bodyX(5));
    QVERIFY(standing.left() + standing.width() > chart.area().right());

    // On the screen: in the candles' clip, the bands behind the candles,
    // the marks above them.
    QCOMPARE(chart.bands.batch()->parentItem(), chart.candles.candleClip());
    QCOMPARE(chart.bands.marks()->parentItem(), chart.candles.candleClip());
    QVERIFY(chart.bands.batch()->zValue() < chart.candles.candleBatch()->zValue());
    QVERIFY(chart.bands.marks()->zValue() > chart.candles.formingBatch()->zValue());
    const QImage image = chart.render();
    const QPoint inBand(chart.bodyX(7) + step / 2 + (step > 2 ? 1 : 0), eaten.center().y());
    if (!chart.shape(7).body.toRect().adjusted(-1, -1, 1, 1).contains(inBand)
        && !QRectF(chart.shape(7).upper.p1(), chart.shape(7).lower.p1()).normalized().adjusted(-1, 0, 1, 0).contains(inBand))
        QVERIFY2(image.pixelColor(inBand) != QColor(Qt::white), "the band is not on the screen");
}

void TstWallBands::timeInAHoleOfTheList()
{
    // Candle 190 (hours after the oldest) is missing: its hour falls at the
    // right edge of candle 189's slot, and the candles after it stand one
    // slot to the left of where their time alone would put them.
    Chart chart(200, 190);
    chart.candles.tickCandle();
    const int step = chart.candles.getStep();
    const int at189 = chart.list().candles.at(0).openTime == quint64(base + 199 * hour) ? 199 - 189 - 1 : -1;
    QCOMPARE(chart.openOf(at189), base + 189 * hour);
    QCOMPARE(chart.openOf(at189 - 1), base + 191 * hour);
    const qint64 inHole = base + 190 * hour + hour / 2;
    chart.show({wall(0, chart.list().candles.at(at189).high, base + 189 * hour, WallBand::Pulled, inHole),
                wall(0, chart.list().candles.at(3).high, base + 191 * hour, WallBand::Pulled, base + 196 * hour)});
    const QVector<QPair<QRect, QColor>> painted = bandRects(chart.bands);
    QCOMPARE(painted.size(), 2);
    for (const auto& band : painted) {
        if (band.first.left() == chart.bodyX(at189))
            QCOMPARE(band.first.left() + band.first.width(), chart.bodyX(at189) + step);
        else {
            QCOMPARE(band.first.left(), chart.bodyX(at189 - 1));
            QCOMPARE(band.first.left() + band.first.width(), chart.bodyX(at189 - 1 - 5));
        }
    }
}

void TstWallBands::thicknessBySizeAgainstTheCoin_data()
{
    QTest::addColumn<double>("timesTypical");
    QTest::addColumn<int>("thickness");
    QTest::addColumn<int>("alpha");
    QTest::newRow("unknown") << -1.0 << 1 << 110;
    QTest::newRow("usual") << 1.5 << 1 << 110;
    QTest::newRow("just under large") << 4.99 << 1 << 110;
    QTest::newRow("large") << 5.0 << 3 << 160;
    QTest::newRow("just under huge") << 19.9 << 3 << 160;
    QTest::newRow("huge") << 20.0 << 5 << 215;
    QTest::newRow("enormous") << 400.0 << 5 << 215;
}

void TstWallBands::thicknessBySizeAgainstTheCoin()
{
    QFETCH(double, timesTypical);
    QFETCH(int, thickness);
    QFETCH(int, alpha);
    Chart chart;
    chart.candles.tickCandle();
    chart.show({wall(1, chart.list().candles.at(4).high, chart.openOf(10), WallBand::Standing, 0, timesTypical)});
    const QVector<QPair<QRect, QColor>> painted = bandRects(chart.bands);
    QCOMPARE(painted.size(), 1);
    QCOMPARE(painted.at(0).first.height(), thickness);
    QCOMPARE(painted.at(0).first.center().y(), chart.view.y(chart.list().candles.at(4).high));
    QCOMPARE(painted.at(0).second.alpha(), alpha);
}

void TstWallBands::endMarksAndSides()
{
    Chart chart;
    chart.candles.tickCandle();
    const ChartColours colours = *chart.data.setChart.objChart(chart.view.index);
    const double p = chart.list().candles.at(6).close;
    const qint64 end = chart.openOf(4);
    const int x = chart.bodyX(4);
    const int h = WallBands::markSize / 2;
    const int oldest = int(chart.candles.shapes().size()) - 1;
    chart.show({
        wall(0, p, chart.openOf(9), WallBand::Eaten, end, 10, 0.93),
        wall(1, p + 5, chart.openOf(9), WallBand::Pulled, end, 10, 0.2),
        wall(1, p - 5, chart.openOf(9), WallBand::Unknown, end),
        // Nothing and everything traded: the marks say so, no label.
        wall(1, p + 3, chart.openOf(9), WallBand::Pulled, end, 10, 0.001),
        wall(0, p - 3, chart.openOf(9), WallBand::Eaten, end, 10, 0.999),
        // Gone before the oldest drawn candle, and first seen after the
        // newest one closes: neither is drawn.
        wall(0, p, chart.openOf(oldest) - 100 * hour, WallBand::Eaten, chart.openOf(oldest) - 90 * hour),
        wall(0, p, chart.openOf(0) + 30 * hour),
    });
    QCOMPARE(bandRects(chart.bands).size(), 5);

    // Eaten: a filled square in the bids' colour (the rising candles' outline).
    const int y = chart.view.y(p);
    const ShapeBatch::Group* eaten = markWithRect(chart.bands, QRect(x - h, y - h, WallBands::markSize, WallBands::markSize));
    QVERIFY(eaten);
    QCOMPARE(eaten->brush.color(), colours.borderColorUp);
    // Pulled: a cross in the asks' colour.
    const int yAsk = chart.view.y(p + 5);
    const ShapeBatch::Group* pulled = nullptr;
    for (const ShapeBatch::Group& g : chart.bands.marks()->groups())
        if (g.lines.contains(QLine(x - h, yAsk - h, x + h, yAsk + h)) && g.lines.contains(QLine(x - h, yAsk + h, x + h, yAsk - h)))
            pulled = &g;
    QVERIFY(pulled);
    QCOMPARE(pulled->pen.color(), colours.borderColorDown);
    // Unknown: a hollow grey square, whatever the side.
    const int yUnknown = chart.view.y(p - 5);
    const ShapeBatch::Group* unknown =
        markWithRect(chart.bands, QRect(x - h, yUnknown - h, WallBands::markSize - 1, WallBands::markSize - 1));
    QVERIFY(unknown);
    QCOMPARE(unknown->brush.style(), Qt::NoBrush);
    QCOMPARE(unknown->pen.color(), DensityWalls::neutral());
    // Each band in its side's colour.
    for (const auto& band : bandRects(chart.bands)) {
        const int at = band.first.center().y();
        const QColor want = at == y || at == chart.view.y(p - 3) ? colours.borderColorUp : colours.borderColorDown;
        QCOMPARE(band.second.rgb(), want.rgb());
    }
    // The traded share beside the marks that know it and where it is more
    // than the mark says, and only those.
    QStringList shares;
    for (const QGraphicsSimpleTextItem* label : chart.bands.shareLabels()) {
        shares << label->text();
        QCOMPARE(label->pos().x(), qreal(x + h + 2));
    }
    shares.sort();
    QCOMPARE(shares, QStringList({"20%", "93%"}));
}

void TstWallBands::offDrawsNothing()
{
    Chart chart;
    chart.candles.tickCandle();
    // A candle with a tall body, and a wall through the middle of it.
    int tall = 1;
    while (std::abs(chart.shape(tall).body.height()) < 8)
        ++tall;
    const QRectF body = chart.shape(tall).body;
    const double price = chart.view.price(body.center().y());
    const QImage before = chart.render();
    // Of the other colour than the candle, so a band over it would show.
    const int side = chart.shape(tall).rising ? 1 : 0;
    chart.show({wall(side, price, chart.openOf(tall + 6), WallBand::Pulled, chart.openOf(tall - 1), 30, 0.4)});
    QCOMPARE(bandRects(chart.bands).size(), 1);
    const QImage on = chart.render();
    QVERIFY(on != before);
    // Behind the candles: the body keeps its colour where the band crosses it.
    const QPoint inBody = body.center().toPoint();
    QCOMPARE(on.pixelColor(inBody), before.pixelColor(inBody));
    QVERIFY(on.pixelColor(QPoint(chart.bodyX(tall + 3) - 1, chart.view.y(price))) != before.pixelColor(QPoint(chart.bodyX(tall + 3) - 1, chart.view.y(price))));

    chart.bands.setOn(false);
    QVERIFY(chart.bands.batch()->isEmpty());
    QVERIFY(chart.bands.marks()->isEmpty());
    QVERIFY(chart.bands.shareLabels().isEmpty());
    QCOMPARE(chart.render(), before);
    // A redraw while off asks nothing and draws nothing.
    QSignalSpy asked(&chart.bands, &WallBands::rangeWanted);
    chart.candles.scrollChart(80);
    chart.candles.scrollChart(-80);
    QCOMPARE(asked.count(), 0);
    QVERIFY(chart.bands.batch()->isEmpty());
    // On again: it asks afresh, and shows nothing of what it knew before.
    chart.bands.setOn(true);
    QCOMPARE(asked.count(), 1);
    QVERIFY(chart.bands.batch()->isEmpty());
}

void TstWallBands::asksForTheDrawnSpanOnly()
{
    Chart chart;
    QSignalSpy asked(&chart.bands, &WallBands::rangeWanted);
    chart.bands.setOn(true);
    QCOMPARE(asked.count(), 0); // nothing drawn yet: nothing to ask for
    chart.candles.tickCandle();
    QCOMPARE(asked.count(), 1);
    const quint64 first = asked.last().at(0).value<quint64>();
    qint64 from = asked.last().at(1).value<qint64>();
    qint64 to = asked.last().at(2).value<qint64>();
    // The drawn span and as much again on either side.
    const qint64 drawnFrom = chart.view.time.firstMs();
    const qint64 drawnTo = chart.view.time.endMs();
    QCOMPARE(drawnTo, chart.openOf(0) + hour);
    QCOMPARE(from, drawnFrom - (drawnTo - drawnFrom));
    QCOMPARE(to, drawnTo + (drawnTo - drawnFrom));

    // A drag that stays inside what was asked asks nothing.
    chart.candles.scrollChart(8 * 10);
    QVERIFY(chart.candles.getOffset() > 0);
    QCOMPARE(asked.count(), 1);
    // Scrolled back past it: a new question, and the old answer is dropped.
    chart.candles.scrollChart(8 * 120);
    QCOMPARE(asked.count(), 2);
    const quint64 second = asked.last().at(0).value<quint64>();
    QVERIFY(second != first);
    QVERIFY(asked.last().at(1).value<qint64>() <= chart.view.time.firstMs());
    const WallBand w = wall(0, chart.list().candles.at(chart.candles.getOffset() + 2).high, chart.openOf(5));
    chart.bands.setBands(first, from, to, {w});
    QVERIFY(chart.bands.bands().isEmpty());
    from = asked.last().at(1).value<qint64>();
    to = asked.last().at(2).value<qint64>();
    chart.bands.setBands(second, from, to, {w});
    QCOMPARE(chart.bands.bands().size(), 1);
    QCOMPARE(bandRects(chart.bands).size(), 1);

    // Another pair: what was known goes, and the next redraw asks again.
    chart.bands.reset();
    QVERIFY(chart.bands.batch()->isEmpty());
    chart.bands.setBands(second, from, to, {w});
    QVERIFY(chart.bands.bands().isEmpty());
    chart.candles.resize();
    QCOMPARE(asked.count(), 3);
}

void TstWallBands::journalWriteAsksAgain()
{
    Chart chart;
    chart.candles.tickCandle();
    QSignalSpy asked(&chart.bands, &WallBands::rangeWanted);
    // Off: the journal's writes are nothing to it.
    chart.bands.journalWrote();
    QVERIFY(!chart.bands.refreshTimer()->isActive());
    chart.bands.setOn(true);
    QCOMPARE(asked.count(), 1);
    const QList<QVariant> q = asked.takeFirst();
    // Many writes in a row ask once, after refreshMs, for the same span.
    chart.bands.journalWrote();
    QVERIFY(chart.bands.refreshTimer()->isActive());
    QCOMPARE(chart.bands.refreshTimer()->interval(), WallBands::refreshMs);
    const int remaining = chart.bands.refreshTimer()->remainingTime();
    chart.bands.journalWrote();
    QVERIFY(chart.bands.refreshTimer()->remainingTime() <= remaining);
    QCOMPARE(asked.count(), 0);
    chart.bands.refreshTimer()->setInterval(1);
    QVERIFY(asked.wait(2000));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(1), q.at(1));
    QCOMPARE(asked.at(0).at(2), q.at(2));
    QVERIFY(asked.at(0).at(0).value<quint64>() != q.at(0).value<quint64>());
}

QTEST_MAIN(TstWallBands)
#include "tst_wallbands.moc"
