// The chart at 1920 x 1080 with its volume pane: a full redraw (the shapes
// and labels laid out anew, then the scene rendered into an image) at zoom 1
// (some 900 candles on screen) and zoom 5, the same with the wall history
// on and 200 walls in view against none, where that time goes (the layout,
// the painting, and within the painting the grid and the labels), one drag
// step of the real view with its overlays, and one live update of the
// forming candle with the overlays that follow it and the repaint it causes.
// Built with QCustomPlot and Qt Charts at hand, the same candles at the same
// size run in the same binary: QCustomPlot with the same work (candles of
// the same pixel width, a volume pane of bars, a grid and tick labels on
// both axes), Qt Charts with candles and its default axes.
//   bench/chart.sh            (installs both libraries, builds, runs)
//   build/bench/bench_chart --benchmark_repetitions=10
#include "Axes.h"
#include "Candles.h"
#include "Data.h"
#include "Graphics.h"
#include "PriceLabel.h"
#include "Scale.h"
#include "ShapeBatch.h"
#include "WallBands.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

#ifdef TM_CHART_COMPARE
#include <QtCharts/QCandlestickSeries>
#include <QtCharts/QCandlestickSet>
#include <QtCharts/QChart>
#include <qcustomplot.h>
#endif

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr int history = 1500; // three pages
constexpr quint64 minute = 60000;
constexpr quint64 first = 1700000000000ULL;

// A random walk, newest first, like a stored list.
DbCandle walk()
{
    DbCandle list;
    list.symbol = QStringLiteral("BTCUSDT");
    list.interval = QStringLiteral("1m");
    double price = 30000;
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24) - 0.5;
    };
    QVector<CandlesSymbol> oldestFirst;
    for (int i = 0; i < history; ++i) {
        CandlesSymbol c;
        c.openTime = first + quint64(i) * minute;
        c.closeTime = c.openTime + minute - 1;
        c.open = price;
        price += next() * 40;
        c.close = price;
        c.high = std::max(c.open, c.close) + std::abs(next()) * 20;
        c.low = std::min(c.open, c.close) - std::abs(next()) * 20;
        c.volume = 5 + std::abs(next()) * 100;
        oldestFirst.append(c);
    }
    list.candles = QVector<CandlesSymbol>(oldestFirst.crbegin(), oldestFirst.crend());
    list.updated = 1;
    return list;
}

struct Chart
{
    Data data;
    ViewState view;
    QGraphicsScene scene;
    Axes axes{view, &scene};
    Candles candles{view, &scene, &data};
    QImage image{W, H, QImage::Format_ARGB32_Premultiplied};

    explicit Chart(quint32 zoomLevel)
    {
        view.width = W;
        view.height = H;
        view.zoom = zoomLevel;
        scene.setItemIndexMethod(QGraphicsScene::NoIndex); // as the chart view sets it
        data.candlesSpot.append(walk());
        data.setChart.newWindows(QPoint(), W, H, {"BTCUSDT", "S"}, "1m", &view.index);
        candles.setVolume();
        axes.start(Qt::gray, Qt::black);
        candles.start({"BTCUSDT", "S"}, "1m");
        candles.tickCandle();
        axes.resize(); // for the strip the first redraw chose, as the view does
    }
    void render()
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, W, H), QRectF(0, 0, W, H));
    }
};

void BM_ChartFullRedraw(benchmark::State& state)
{
    Chart chart(quint32(state.range(0)));
    for (auto _ : state) {
        chart.candles.resize();
        chart.render();
    }
    state.counters["candles"] = int(chart.candles.shapes().size());
    state.counters["items"] = chart.scene.items().size();
}
BENCHMARK(BM_ChartFullRedraw)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// A full redraw with the wall history on and `walls` journalled walls in
// view (0 or 200): the two rows of one run give what the history adds. The
// walls spread over the drawn candles and prices, both sides, a quarter of
// them standing, the rest eaten, pulled or unknown, the traded share known
// for the eaten and pulled ones (a label each), sizes from 1 to 60 times
// the usual level.
void BM_ChartWallHistory(benchmark::State& state)
{
    Chart chart(quint32(state.range(0)));
    WallBands bands(&chart.candles, chart.view);
    QObject::connect(&chart.candles, &Candles::redrawn, &bands, &WallBands::resize);
    quint64 serial = 0;
    qint64 from = 0, to = 0;
    QObject::connect(&bands, &WallBands::rangeWanted, [&](quint64 s, qint64 f, qint64 t) {
        serial = s;
        from = f;
        to = t;
    });
    bands.setOn(true);
    const TimeAxis& time = chart.view.time;
    const PriceAxis& axis = chart.view.axis;
    QVector<WallBand> walls;
    quint32 seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int k = 0; k < state.range(1); ++k) {
        WallBand w;
        w.side = k % 2;
        w.price = axis.minPrice + (axis.maxPrice - axis.minPrice) * (0.05 + 0.9 * next());
        const qint64 span = time.endMs() - time.firstMs();
        w.firstSeenMs = time.firstMs() + qint64(next() * 0.8 * double(span));
        w.end = WallBand::End(k % 4);
        w.endedMs = w.firstSeenMs + qint64(next() * double(time.endMs() - w.firstSeenMs));
        w.timesTypical = 1 + next() * 59;
        w.filledShare = w.end == WallBand::Eaten ? 0.8 + 0.2 * next() : w.end == WallBand::Pulled ? 0.3 * next() : -1;
        walls.append(w);
    }
    bands.setBands(serial, from, to, walls);
    int drawn = 0;
    for (const ShapeBatch::Group& g : bands.batch()->groups())
        drawn += g.pen.style() == Qt::NoPen && g.brush.color().alpha() < 255 ? g.rects.size() : 0;
    if (drawn != state.range(1))
        state.SkipWithError("not every wall is in view");
    for (auto _ : state) {
        chart.candles.resize();
        chart.render();
    }
    state.counters["walls"] = drawn;
    state.counters["labels"] = bands.shareLabels().size();
}
BENCHMARK(BM_ChartWallHistory)
    ->ArgNames({"zoom", "walls"})
    ->Args({1, 0})
    ->Args({1, 200})
    ->Args({5, 0})
    ->Args({5, 200})
    ->Unit(benchmark::kMillisecond);

// The layout alone: shapes, labels, range, strip.
void BM_ChartRebuildOnly(benchmark::State& state)
{
    Chart chart(quint32(state.range(0)));
    for (auto _ : state)
        chart.candles.resize();
}
BENCHMARK(BM_ChartRebuildOnly)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The painting alone, whole (0), without the grid and frame (1), without
// the axis and time labels (2): the two shares are the differences.
void BM_ChartRenderOnly(benchmark::State& state)
{
    Chart chart(quint32(state.range(0)));
    if (state.range(1) == 1)
        chart.axes.painter()->hide();
    for (QGraphicsSimpleTextItem* label : chart.candles.timeLabels())
        label->setVisible(state.range(1) != 2);
    for (QGraphicsSimpleTextItem* label : chart.candles.priceLabels())
        label->setVisible(state.range(1) != 2);
    for (auto _ : state)
        chart.render();
}
BENCHMARK(BM_ChartRenderOnly)
    ->ArgNames({"zoom", "without"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({5, 2})
    ->Unit(benchmark::kMillisecond);

// The real view with its overlays (the price tag, the walls, the signal
// levels), started at the benchmark's size on the newest candles.
struct View
{
    Data data;
    Graphics view{{"BTCUSDT", "S"}, "1m", &data, nullptr};
    QImage image{W, H, QImage::Format_ARGB32_Premultiplied};

    explicit View(quint32 zoomLevel)
    {
        data.candlesSpot.append(walk());
        data.setChart.newWindows(QPoint(), W, H, {"BTCUSDT", "S"}, "1m", &view.viewState().index);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(W, H);
        view.viewState().zoom = zoomLevel;
        view.timerStarts();
        view.getCandles()->setVolume();
        view.getCandles()->tickCandle();
    }
    void move(int x)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, H / 2), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void render()
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        view.getScene()->render(&painter, QRectF(0, 0, W, H), QRectF(0, 0, W, H));
    }
};

// One drag step: the mouse moves by one candle step, the chart scrolls, the
// candles and every overlay are laid out anew, and the whole view is painted.
void BM_ChartDragStep(benchmark::State& state)
{
    View chart(quint32(state.range(0)));
    const int step = Scale().step(quint32(state.range(0)));
    int x = W / 2;
    chart.move(x);
    int direction = 1;
    for (auto _ : state) {
        // Back and forth over the free margin: every move scrolls.
        x += direction * step;
        direction = -direction;
        chart.move(x);
        chart.render();
    }
    state.counters["candles"] = int(chart.view.getCandles()->shapes().size());
}
BENCHMARK(BM_ChartDragStep)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// One kline event for the forming candle, inside the drawn range: the poll
// finds the new stamp, the forming candle's shapes change, and the view's
// overlays follow the price (its tag moves, the walls and levels are placed
// again). With `repaint`, the shown view then paints what changed.
void BM_ChartLiveInPlace(benchmark::State& state)
{
    View chart(1);
    const bool repaint = state.range(0) != 0;
    if (repaint) {
        chart.view.show();
        QCoreApplication::processEvents();
    }
    DbCandle& list = chart.data.candlesSpot[0];
    CandlesSymbol newest = list.candles.first();
    double wobble = 0;
    for (auto _ : state) {
        wobble = wobble > 0 ? -1 : 1;
        newest.close = (newest.high + newest.low) / 2 + wobble;
        list.applyStream(newest);
        chart.view.getCandles()->tickCandle();
        if (repaint)
            QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ChartLiveInPlace)->ArgName("repaint")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef TM_CHART_COMPARE

// The same candles the chart draws at that zoom level, oldest first.
QVector<CandlesSymbol> onScreen(int count)
{
    const DbCandle list = walk();
    return QVector<CandlesSymbol>(list.candles.crend() - std::min(count, history), list.candles.crend());
}

int visibleAtZoom(int zoom)
{
    Chart chart{quint32(zoom)};
    return int(chart.candles.shapes().size());
}

// QCustomPlot doing the same work: the same candles at the same pixel width
// and colours, a volume pane of 80 px below with bars in the rising and the
// falling colour, a dashed grid and tick labels on the price and time axes
// at about the chart's spacing, no antialiasing (the chart draws none), and
// the data handed over anew each time as the chart lays out anew. What still
// differs: QCustomPlot chooses its own tick values and margins, and puts its
// price labels left of the plot.
void BM_QCustomPlotFinancial(benchmark::State& state)
{
    const int zoom = int(state.range(0));
    const QVector<CandlesSymbol> candles = onScreen(visibleAtZoom(zoom));
    const Scale scale;
    const QColor up("#038820"), down("#c00745");
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    QCustomPlot plot;
    plot.resize(W, H);
    plot.setNotAntialiasedElements(QCP::aeAll);
    QCPAxisRect* prices = plot.axisRect();
    auto* volumes = new QCPAxisRect(&plot);
    plot.plotLayout()->addElement(1, 0, volumes);
    volumes->setMinimumSize(0, Candles::volumePane);
    volumes->setMaximumSize(QWIDGETSIZE_MAX, Candles::volumePane);
    volumes->axis(QCPAxis::atBottom)->setTicker(QSharedPointer<QCPAxisTickerDateTime>::create());
    qSharedPointerCast<QCPAxisTickerDateTime>(volumes->axis(QCPAxis::atBottom)->ticker())->setDateTimeFormat("hh:mm");
    prices->axis(QCPAxis::atBottom)->setTickLabels(false);
    const QPen grid(QColor(160, 160, 164), 1, Qt::DashLine);
    for (QCPAxisRect* rect : {prices, volumes}) {
        for (QCPAxis* axis : {rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft)})
            axis->grid()->setPen(grid);
        // One grid line every 32 px as the chart has, a label every 64 px.
        rect->axis(QCPAxis::atBottom)->ticker()->setTickCount((W - 49) / 64);
    }
    prices->axis(QCPAxis::atLeft)->ticker()->setTickCount((H - 55 - Candles::volumePane) / 32);
    volumes->axis(QCPAxis::atLeft)->ticker()->setTickCount(2);
    auto* financial = new QCPFinancial(prices->axis(QCPAxis::atBottom), prices->axis(QCPAxis::atLeft));
    financial->setChartStyle(QCPFinancial::csCandlestick);
    financial->setWidthType(QCPFinancial::wtAbsolute);
    financial->setWidth(scale.bodyWidth[zoom]);
    financial->setTwoColored(true);
    financial->setBrushPositive(up);
    financial->setPenPositive(QPen(up));
    financial->setBrushNegative(down);
    financial->setPenNegative(QPen(down));
    QCPBars* bars[2];
    for (int side = 0; side < 2; ++side) {
        bars[side] = new QCPBars(volumes->axis(QCPAxis::atBottom), volumes->axis(QCPAxis::atLeft));
        bars[side]->setWidthType(QCPBars::wtAbsolute);
        bars[side]->setWidth(scale.bodyWidth[zoom]);
        bars[side]->setPen(QPen(side ? down : up));
        bars[side]->setBrush(side ? down : up);
    }
    for (auto _ : state) {
        QVector<double> keys, open, high, low, close, barKeys[2], barValues[2];
        double maxVolume = 0;
        for (const CandlesSymbol& c : candles) {
            const double key = double(c.openTime / 1000);
            keys << key;
            open << c.open;
            high << c.high;
            low << c.low;
            close << c.close;
            const int side = c.open > c.close ? 1 : 0;
            barKeys[side] << key;
            barValues[side] << c.volume;
            maxVolume = std::max(maxVolume, c.volume);
        }
        financial->setData(keys, open, high, low, close, true);
        for (int side = 0; side < 2; ++side)
            bars[side]->setData(barKeys[side], barValues[side], true);
        // One candle every step of the zoom level, as many as the chart's
        // slots, the newest three slots left of the edge.
        const double span = double(W - 49) / scale.step(quint32(zoom)) * 60;
        const QCPRange range(keys.last() + 3 * 60 - span, keys.last() + 3 * 60);
        prices->axis(QCPAxis::atBottom)->setRange(range);
        volumes->axis(QCPAxis::atBottom)->setRange(range);
        financial->rescaleValueAxis();
        volumes->axis(QCPAxis::atLeft)->setRange(0, maxVolume * 80 / 75);
        image.fill(Qt::white);
        QCPPainter painter(&image);
        plot.toPainter(&painter, W, H);
    }
}
BENCHMARK(BM_QCustomPlotFinancial)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_QtChartsCandlestick(benchmark::State& state)
{
    const QVector<CandlesSymbol> candles = onScreen(visibleAtZoom(int(state.range(0))));
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    QGraphicsScene scene;
    auto* chart = new QtCharts::QChart;
    chart->setAnimationOptions(QtCharts::QChart::NoAnimation);
    chart->legend()->hide();
    chart->setGeometry(0, 0, W, H);
    scene.addItem(chart);
    for (auto _ : state) {
        chart->removeAllSeries();
        auto* series = new QtCharts::QCandlestickSeries;
        series->setIncreasingColor(QColor("#038820"));
        series->setDecreasingColor(QColor("#c00745"));
        QList<QtCharts::QCandlestickSet*> sets;
        for (const CandlesSymbol& c : candles)
            sets << new QtCharts::QCandlestickSet(c.open, c.high, c.low, c.close, qreal(c.openTime));
        series->append(sets);
        chart->addSeries(series);
        chart->createDefaultAxes();
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, W, H), QRectF(0, 0, W, H));
    }
}
BENCHMARK(BM_QtChartsCandlestick)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

#endif

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
