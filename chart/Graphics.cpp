/*
 * Hosts one chart as a graphics view whose scene holds the candles and the overlays built on them:
 * wall bands, axes, price tags, density walls and signal levels, all reading one ViewState.
 * Nothing is drawn until the first start-timer tick, when the widget has its size. After that,
 * wheel, drag and resize go to Candles, whose tick and redraw signals fan out to the overlays.
 * History requests from Candles are forwarded at most once per pause.
 */
#include "Graphics.h"

#include "Axes.h"
#include "Candles.h"
#include "CoordChart.h"
#include "Data.h"
#include "DensityLevel.h"
#include "PriceLabel.h"
#include "SignalLevel.h"
#include "WallBands.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace {

// The window's colours, or the defaults while it has no record (closing).
ChartColours coloursOf(Data* data, quint32 index)
{
    if (const ObjChart* record = data->setChart.objChart(index))
        return *record;
    return TemplateChart::builtInDefault();
}

} // namespace

Graphics::Graphics(const QStringList& coin, const QString& interval, Data* data, Filter* filter, QWidget* parent)
    : QGraphicsView(parent)
    , coin(coin)
    , interval(interval)
    , filter(filter)
    , data(data)
{
    scene = new QGraphicsScene(this);
    // Every redraw replaces thousands of items; a spatial index would be
    // rebuilt each time only to answer the few hit tests of a chart.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(scene);

    candles = new Candles(view, scene, data, this);
    wallBands = new WallBands(candles, view, this);
    axes = new Axes(view, scene, this);
    coord = new CoordChart(&view, this);
    priceLabel = new PriceLabel(candles, view, scene, this);
    densityLevel = new DensityLevel(priceLabel, candles, view, scene, data, filter, this);
    signalLevel = new SignalLevel(candles, view, scene, data, this);

    startTimer = new QTimer(this);
    historyTimer = new QTimer(this);
    historyTimer->setSingleShot(true);
    connect(startTimer, &QTimer::timeout, this, &Graphics::timerStarts);
    connect(historyTimer, &QTimer::timeout, this, &Graphics::loadOk);
    // Repeats until timerStarts runs once, and that call stops it.
    startTimer->start(startMs);

    connect(candles, &Candles::loadHystory, this, &Graphics::loadHystory);
    connect(candles, &Candles::sendTik, this, &Graphics::newTick);
    connect(candles, &Candles::redrawn, this, &Graphics::followRedraw);
}

Graphics::~Graphics()
{
    // The painters remove their items while the scene still exists.
    delete signalLevel;
    delete wallBands;
    delete densityLevel;
    delete priceLabel;
    delete candles;
    delete axes;
}

void Graphics::reset(const QStringList& newCoin, const QString& newInterval)
{
    coin = newCoin;
    interval = newInterval;
}

void Graphics::zoom(int in)
{
    candles->zoom(in);
}

void Graphics::resizeEvent()
{
    if (starting)
        return;
    axes->resize();
    // Recorded here so that followRedraw re-frames the axes only when a later redraw changes the
    // strip width.
    framedStrip = view.axis.strip;
    candles->resize(); // the overlays follow the redraw
}

void Graphics::followRedraw()
{
    // For example, a pair whose prices gain a digit widens the strip; the axes are then re-framed
    // once, and later redraws at the same width skip it.
    if (framedStrip != view.axis.strip) {
        framedStrip = view.axis.strip;
        axes->resize();
    }
    priceLabel->resize();
    densityLevel->resize();
    signalLevel->resize();
    wallBands->resize();
}

void Graphics::reloadTemplate()
{
    const ChartColours colours = coloursOf(data, view.index);
    scene->setBackgroundBrush(colours.bgColor);
    axes->reload(colours.gridColor, colours.borderColor);
    candles->resize();
}

void Graphics::timerStarts()
{
    if (!starting)
        return;
    // One tick is enough: by now the widget has its size.
    startTimer->stop();
    const ChartColours colours = coloursOf(data, view.index);
    scene->setBackgroundBrush(colours.bgColor);
    // Negative sizes are clamped to zero before the unsigned cast.
    view.width = quint32(std::max(0, QGraphicsView::width()));
    view.height = quint32(std::max(0, QGraphicsView::height()));
    axes->start(colours.gridColor, colours.borderColor);
    framedStrip = view.axis.strip;
    candles->start(coin, interval);
    densityLevel->start(coin, interval);
    signalLevel->start(coin, interval);
    starting = false;
}

void Graphics::loadHystory(quint64 endTime)
{
    // A request that arrives during the pause is dropped, not queued: the
    // next scroll past the oldest candle asks again.
    if (historyReady) {
        // historyReady stays false until loadOk runs historyPauseMs later, so a fast scroll past
        // the oldest candle sends one request per pause.
        historyTimer->start(historyPauseMs);
        emit loadHistSymbol(endTime);
    }
    historyReady = false;
}

void Graphics::loadOk()
{
    historyReady = true;
    historyTimer->stop();
}

void Graphics::newTick(double price)
{
    densityLevel->newTick();
    // The old price tag is removed first, so only one "price" tag exists at a time.
    priceLabel->removeLabelType(QStringLiteral("price"));
    priceLabel->createLabel(price, QColor(QStringLiteral("#838282")), QColor(QStringLiteral("#ffffff")),
                            candles->priceText(price), QStringLiteral("price"));
    signalLevel->resize();
}

void Graphics::wheelEvent(QWheelEvent* event)
{
    // Any non-positive vertical delta counts as zoom out, including a purely horizontal wheel
    // whose y delta is 0.
    candles->zoom(event->angleDelta().y() > 0 ? 1 : 0);
}

void Graphics::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::LeftButton)
        return;
    const int x = int(std::round(event->localPos().x()));
    // A lastMouseX of 0 marks the start of a drag: the first move only records its x, so the chart
    // does not jump by the pointer's distance from the left edge.
    if (lastMouseX != 0)
        candles->scrollChart(x - lastMouseX);
    lastMouseX = x;
}

void Graphics::mouseReleaseEvent(QMouseEvent* event)
{
    // Resets once no button is held, so the next drag starts fresh instead of scrolling by the gap
    // between the two drags.
    if (event->buttons() == Qt::NoButton && lastMouseX != 0)
        lastMouseX = 0;
}

void Graphics::mousePressEvent(QMouseEvent* event)
{
    signalLevel->mouseClick(event);
}

void Graphics::mouseDoubleClickEvent(QMouseEvent* event)
{
    signalLevel->mouseDoubleClick(event);
}
