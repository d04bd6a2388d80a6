#pragma once

#include <QGraphicsView>
#include <QStringList>

class Axes;
class Candles;
class CoordChart;
class Data;
class QGraphicsScene;
class QTimer;
struct Filter;

// The chart view a chart window places in its layout. It owns the scene and
// the painters, starts them once the widget has its size, turns wheel and drag
// into zoom and scroll, and throttles requests for older history to one every
// three seconds. The price-tag, density and signal overlays attach here: each
// hook below names the calls they take.
class Graphics : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr int startMs = 50;
    static constexpr int historyPauseMs = 3000;

    Graphics(quint32* index, const QStringList& coin, const QString& interval, Data* data, quint32* width,
             quint32* height, Filter* filter, QWidget* parent = nullptr);
    ~Graphics() override;

    void reset(const QStringList& coin, const QString& interval);
    void zoom(int in);
    // The window stored the new size in the width and height cells.
    void resizeEvent();
    using QGraphicsView::resizeEvent;
    void reloadTemplate();

    Candles* getCandles() const { return candles; }
    Axes* getAxes() const { return axes; }
    CoordChart* getCoord() const { return coord; }
    QGraphicsScene* getScene() const { return scene; }
    quint32* zoomCell() { return &zoomLevel; }
    bool isStarted() const { return !starting; }
    bool isHistoryReady() const { return historyReady; }

signals:
    void loadHistSymbol(quint64 endTime);

public slots:
    void timerStarts();
    void loadHystory(quint64 endTime);
    void newTick(double price);
    void loadOk();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The overlays are repositioned after a wheel zoom, a drag step and a
    // live price; they are not part of the view yet.
    void overlaysMoved() {}

    quint32 zoomLevel = 3; // the zoom cell the painters share
    QGraphicsScene* scene = nullptr;
    quint32* width;
    quint32* height;
    quint32* index;
    QStringList coin;
    QString interval;
    QTimer* startTimer = nullptr;
    QTimer* historyTimer = nullptr;
    int lastMouseX = 0; // 0: no drag in progress
    Filter* filter;
    bool starting = true;
    bool historyReady = true;
    Data* data;
    Axes* axes = nullptr;
    Candles* candles = nullptr;
    CoordChart* coord = nullptr;
};
