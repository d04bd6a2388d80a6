#pragma once

#include "ViewState.h"

#include <QGraphicsView>
#include <QStringList>

class Axes;
class Candles;
class CoordChart;
class Data;
class DensityLevel;
class PriceLabel;
class SignalLevel;
class WallBands;
class QGraphicsScene;
class QTimer;
struct Filter;

// The chart view a chart window places in its layout. It owns the scene, the
// view's state (size, zoom, scroll, price scale: what every painter reads)
// and the painters, starts them once the widget has its size, turns wheel and drag
// into zoom and scroll, and throttles requests for older history to one every
// three seconds. It also feeds the overlays: the price tags, the density
// walls and the signal levels follow every live price and every redraw of
// the candles (zoom by buttons or wheel, drag, resize, a new candle, a page
// of history), always on the scale just drawn; the wall history follows
// every redraw.
class Graphics : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr int startMs = 50;
    static constexpr int historyPauseMs = 3000;

    Graphics(const QStringList& coin, const QString& interval, Data* data, Filter* filter, QWidget* parent = nullptr);
    ~Graphics() override;

    void reset(const QStringList& coin, const QString& interval);
    void zoom(int in);
    // The window stored the new size in the view's state.
    void resizeEvent();
    using QGraphicsView::resizeEvent;
    void reloadTemplate();

    Candles* getCandles() const { return candles; }
    Axes* getAxes() const { return axes; }
    CoordChart* getCoord() const { return coord; }
    PriceLabel* getPriceLabel() const { return priceLabel; }
    DensityLevel* getDensityLevel() const { return densityLevel; }
    SignalLevel* getSignalLevel() const { return signalLevel; }
    WallBands* getWallBands() const { return wallBands; }
    QGraphicsScene* getScene() const { return scene; }
    // What the chart shows and where; the window keeps its size and index here.
    ViewState& viewState() { return view; }
    const ViewState& viewState() const { return view; }
    bool isStarted() const { return !starting; }
    bool isHistoryReady() const { return historyReady; }

signals:
    void loadHistSymbol(quint64 endTime);

public slots:
    void timerStarts();
    void loadHystory(quint64 endTime);
    void newTick(double price);
    void loadOk();
    // The candles were drawn anew: the overlays take the new scale and strip.
    void followRedraw();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ViewState view;
    QGraphicsScene* scene = nullptr;
    QStringList coin;
    QString interval;
    QTimer* startTimer = nullptr;
    QTimer* historyTimer = nullptr;
    int lastMouseX = 0; // 0: no drag in progress
    Filter* filter;
    bool starting = true;
    int framedStrip = 0; // the strip the frame and grid were drawn for
    bool historyReady = true;
    Data* data;
    Axes* axes = nullptr;
    Candles* candles = nullptr;
    CoordChart* coord = nullptr;
    PriceLabel* priceLabel = nullptr;
    DensityLevel* densityLevel = nullptr;
    SignalLevel* signalLevel = nullptr;
    WallBands* wallBands = nullptr;
};
