// The chart at 1920 x 1080: a full redraw (every scene item rebuilt, then the
// scene rendered into an image) at zoom 1 (about 900 candles on screen) and
// zoom 5, and one live in-place update of the forming candle. Built with
// QCustomPlot and Qt Charts at hand, the same candles drawn at the same size
// by QCPFinancial and QCandlestickSeries run in the same binary.
//   bench/chart.sh            (installs both libraries, builds, runs)
//   build/bench/bench_chart --benchmark_repetitions=10
#include "Axes.h"
#include "Candles.h"
#include "Data.h"
#include "Scale.h"

#include <QApplication>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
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
    quint32 index = 0;
    quint32 width = W;
    quint32 height = H;
    quint32 zoom;
    QGraphicsScene scene;
    Axes axes{&width, &height, &scene, &zoom};
    Candles candles{&index, &width, &height, &scene, &zoom, &data};
    QImage image{W, H, QImage::Format_ARGB32_Premultiplied};

    explicit Chart(quint32 zoomLevel)
        : zoom(zoomLevel)
    {
        scene.setItemIndexMethod(QGraphicsScene::NoIndex); // as the chart view sets it
        data.candlesSpot.append(walk());
        data.setChart.newWindows(QPoint(), W, H, {"BTCUSDT", "S"}, "1m", &index);
        candles.setVolume();
        axes.start(Qt::gray, Qt::black);
        candles.start({"BTCUSDT", "S"}, "1m");
        candles.tickCandle();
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
    state.counters["candles"] = chart.candles.bodies().size();
    state.counters["items"] = chart.scene.items().size();
}
BENCHMARK(BM_ChartFullRedraw)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// Only the rebuild of the items, to see where a redraw's time goes.
void BM_ChartRebuildOnly(benchmark::State& state)
{
    Chart chart(quint32(state.range(0)));
    for (auto _ : state)
        chart.candles.resize();
}
BENCHMARK(BM_ChartRebuildOnly)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// One kline event for the forming candle, inside the drawn range: the poll
// finds the new stamp and moves candle 0's items.
void BM_ChartLiveInPlace(benchmark::State& state)
{
    Chart chart(1);
    DbCandle& list = chart.data.candlesSpot[0];
    CandlesSymbol newest = list.candles.first();
    double wobble = 0;
    for (auto _ : state) {
        wobble = wobble > 0 ? -1 : 1;
        newest.close = (newest.high + newest.low) / 2 + wobble;
        list.applyStream(newest);
        chart.candles.tickCandle();
    }
}
BENCHMARK(BM_ChartLiveInPlace)->Unit(benchmark::kMicrosecond);

// The alternative the numbers above call for: one path item per colour and
// kind (bodies, wicks, volume bars; rising and falling), built from the same
// geometry at the same scale, and rendered the same way. The forming candle
// would keep items of its own for the in-place update.
void BM_ChartPathPerColour(benchmark::State& state)
{
    Chart chart(quint32(state.range(0)));
    chart.candles.clearObj(); // only the axes, the areas and the labels stay
    const DbCandle& list = chart.data.candlesSpot[0];
    const Scale scale;
    const int z = int(state.range(0));
    const int bodyWidth = scale.bodyWidth[z];
    const int count = *chart.candles.visibleCountCell();
    const int slotCount = (W - 49 - 3 * scale.step(z)) / scale.step(z);
    QGraphicsPathItem* items[6];
    const QColor colours[2] = {QColor("#038820"), QColor("#c00745")};
    for (int i = 0; i < 6; ++i) {
        items[i] = new QGraphicsPathItem(i < 4 ? chart.candles.candleClip() : chart.candles.volumeClip());
        items[i]->setPen(QPen(colours[i % 2]));
        if (i / 2 != 1)
            items[i]->setBrush(colours[i % 2]);
    }
    for (auto _ : state) {
        const double maxPrice = *chart.candles.maxPriceCell();
        const double k = *chart.candles.pixelsPerPriceCell();
        const double volumeScale = 75 / list.getMaxVolume(0, count);
        QPainterPath bodies[2], wicks[2], volumes[2];
        for (int i = 0; i < count; ++i) {
            const CandlesSymbol& c = list.candles[i];
            const int side = c.open > c.close ? 1 : 0;
            const int x = scale.shift[z] + (slotCount - i) * scale.step(z);
            const int xc = x + bodyWidth / 2;
            const double top = (maxPrice - std::max(c.open, c.close)) * k + 4;
            const double bottom = (maxPrice - std::min(c.open, c.close)) * k + 4;
            bodies[side].addRect(x, std::round(top), bodyWidth, std::round(bottom) - std::round(top));
            wicks[side].moveTo(xc, std::round((maxPrice - c.high) * k) + 4);
            wicks[side].lineTo(xc, std::round((maxPrice - c.low) * k) + 4);
            const double h = std::round(volumeScale * c.volume);
            volumes[side].addRect(x, H - 40 - h, bodyWidth, h);
        }
        for (int side = 0; side < 2; ++side) {
            items[side]->setPath(bodies[side]);
            items[2 + side]->setPath(wicks[side]);
            items[4 + side]->setPath(volumes[side]);
        }
        chart.render();
    }
}
BENCHMARK(BM_ChartPathPerColour)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// A second alternative: one item that paints every candle with a few batched
// QPainter calls (drawLines, drawRects per colour) from arrays it is handed.
class BatchItem : public QGraphicsItem
{
public:
    QVector<QRectF> bodies[2];
    QVector<QLineF> wicks[2];
    QColor colours[2] = {QColor("#038820"), QColor("#c00745")};
    QRectF area;
    QRectF boundingRect() const override { return area; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->setClipRect(area);
        for (int side = 0; side < 2; ++side) {
            painter->setPen(colours[side]);
            painter->drawLines(wicks[side]);
            painter->setBrush(colours[side]);
            painter->drawRects(bodies[side]);
        }
    }
};

void BM_ChartBatchItem(benchmark::State& state)
{
    Chart chart(quint32(state.range(0)));
    chart.candles.clearObj();
    const DbCandle& list = chart.data.candlesSpot[0];
    const Scale scale;
    const int z = int(state.range(0));
    const int bodyWidth = scale.bodyWidth[z];
    const int count = *chart.candles.visibleCountCell();
    const int slotCount = (W - 49 - 3 * scale.step(z)) / scale.step(z);
    auto* item = new BatchItem;
    item->area = chart.candles.candleClip()->rect().united(chart.candles.volumeClip()->rect());
    item->setZValue(10);
    chart.scene.addItem(item);
    for (auto _ : state) {
        const double maxPrice = *chart.candles.maxPriceCell();
        const double k = *chart.candles.pixelsPerPriceCell();
        const double volumeScale = 75 / list.getMaxVolume(0, count);
        for (int side = 0; side < 2; ++side) {
            item->bodies[side].clear();
            item->wicks[side].clear();
        }
        for (int i = 0; i < count; ++i) {
            const CandlesSymbol& c = list.candles[i];
            const int side = c.open > c.close ? 1 : 0;
            const int x = scale.shift[z] + (slotCount - i) * scale.step(z);
            const int xc = x + bodyWidth / 2;
            const double top = std::round((maxPrice - std::max(c.open, c.close)) * k) + 4;
            const double bottom = std::round((maxPrice - std::min(c.open, c.close)) * k) + 4;
            item->bodies[side].append(QRectF(x, top, bodyWidth, bottom - top));
            item->wicks[side].append(QLineF(xc, std::round((maxPrice - c.high) * k) + 4, xc,
                                            std::round((maxPrice - c.low) * k) + 4));
            const double h = std::round(volumeScale * c.volume);
            item->bodies[side].append(QRectF(x, H - 40 - h, bodyWidth, h));
        }
        item->update();
        chart.render();
    }
}
BENCHMARK(BM_ChartBatchItem)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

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
    return chart.candles.bodies().size();
}

void BM_QCustomPlotFinancial(benchmark::State& state)
{
    const QVector<CandlesSymbol> candles = onScreen(visibleAtZoom(int(state.range(0))));
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    QCustomPlot plot;
    plot.resize(W, H);
    for (auto _ : state) {
        plot.clearPlottables();
        auto* financial = new QCPFinancial(plot.xAxis, plot.yAxis);
        financial->setChartStyle(QCPFinancial::csCandlestick);
        financial->setTwoColored(true);
        QVector<double> keys, open, high, low, close;
        for (const CandlesSymbol& c : candles) {
            keys << double(c.openTime / 1000);
            open << c.open;
            high << c.high;
            low << c.low;
            close << c.close;
        }
        financial->setData(keys, open, high, low, close, true);
        financial->setWidth(40);
        plot.rescaleAxes();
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
