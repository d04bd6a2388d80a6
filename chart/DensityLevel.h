#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class Candles;
class CoordChart;
class Data;
class MarketBook;
class PriceLabel;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QTimer;
struct Filter;
struct ViewState;

// The large resting orders of the chart's pair, drawn as thick coloured
// strokes at the right edge, graded by the density table's bands. Off when
// the chart opens; "Big limit order" toggles it.
//
// A busy book has dozens of levels above the table's minimum: every one
// gets its stroke, right of the newest candle and beneath the candles, but
// only walls of the first band and up ask for a tag, and the tags go to the
// largest first while they fit beside the chart (PriceLabel), so the axis
// stays readable.
//
// The books belong to the density scanners, which delete and recreate them
// when the watch list changes. The overlay therefore finds its book by symbol
// on every use (its remembered position is only a hint), copies what it
// draws within one pass, and draws nothing from a book that is not
// synchronised: a pair that is not live shows no walls rather than stale ones.
class DensityLevel : public QObject
{
    Q_OBJECT

public:
    static constexpr int searchMs = 300;
    static constexpr int longestStroke = 53; // px
    static constexpr int shortestStroke = 12;

    DensityLevel(PriceLabel* priceLabel, Candles* candles, const ViewState& view, QGraphicsScene* scene, Data* data,
                 Filter* filter, QObject* parent = nullptr);
    ~DensityLevel() override;

    void start(const QStringList& coin, const QString& interval);
    void reset(const QStringList& coin, const QString& interval);
    void resize();
    void show();
    void newTick();
    void clearObj();
    void loadLevel();

    bool isVisible() const { return visible; }
    bool isFound() const { return found; }
    const QList<QGraphicsLineItem*>& getStrokes() const { return strokes; }
    QTimer* searchTimer() const { return timer; }

public slots:
    void timeLevel();

private:
    void setArea();
    // The chart's book as the scanner holds it now, or null. Never kept
    // beyond the pass that asked.
    const MarketBook* book();
    void dropDrawing();

    const ViewState& view;
    Data* data;
    int bookIndex = -1;
    Filter* filter;
    bool found = false;
    QGraphicsRectItem* levelArea = nullptr;
    bool visible = false;
    Candles* candles;
    QTimer* timer = nullptr;
    QList<QGraphicsLineItem*> strokes;
    QPointer<QGraphicsScene> scene;
    QStringList coin;
    QString interval;
    CoordChart* coord;
    PriceLabel* priceLabel;
};
