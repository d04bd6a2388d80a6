#pragma once

#include "DataChart.h"
#include "PairDecimals.h"
#include "PriceAxis.h"
#include "Scale.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QGraphicsScene>
#include <QStringList>

class Data;
class DbCandle;
class QGraphicsItemGroup;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QTimer;
struct CandlesSymbol;

// Paints the candles of one chart, its optional volume pane, the time labels
// under the candles and the price labels beside the grid. It polls the store
// every 10 ms instead of listening to the streams: one 64-bit stamp per list
// is cheaper than a signal per kline message, and an ordinary tick then costs
// one in-place update of the newest candle. Any other change to the list (a
// candle opening, a page merged into a hole, a closed candle corrected)
// redraws the whole chart, so the drawing is always what the store holds.
//
// The chart's list is found by its position in the store and looked up afresh
// on every use; nothing here keeps a pointer into the store's vectors, which
// may grow (and move) whenever a stream opens elsewhere.
class Candles : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollMs = 10;
    static constexpr int volumePane = 80; // px, with the pane on
    static constexpr int tallestVolume = 75;
    // A flat view (every visible price equal) is drawn this many price steps
    // above and below the price.
    static constexpr int flatTicks = 5;

    Candles(quint32* index, quint32* width, quint32* height, QGraphicsScene* scene, quint32* zoom, Data* data,
            QObject* parent = nullptr);
    ~Candles() override;

    void start(const QStringList& coin, const QString& interval);
    void reset(const QStringList& coin, const QString& interval);
    void setVolume();
    void resize();
    void zoom(int in);
    void scrollChart(int dx);
    void clearObj();
    void gridPrice();

    // Shared cells of the last redraw, read by the overlays.
    double* maxPriceCell() { return &axis.maxPrice; }
    double* minPriceCell() { return &axis.minPrice; }
    double* pixelsPerPriceCell() { return &axis.pixelsPerPrice; }
    int* visibleCountCell() { return &visibleCount; }
    // The price axis of the last redraw, with the one price <-> y mapping.
    const PriceAxis* priceAxis() const { return &axis; }

    // A price of the chart's pair as the exchange writes it, at its tick
    // (the tags, the signal levels' edit box), and an axis label, which lies
    // between ticks and is rounded to the tick. The strip is made as wide as
    // they need.
    QString priceText(double price) const;
    QString axisText(double price) const;
    static QFont axisFont();
    static QFont tagFont(); // bold, so wider than the axis labels' font
    // The right edge of the newest candle drawn, or -1 when none is.
    int drawnRight() const;
    // The pair's price step, 0 before the exchange information has loaded.
    double tick() const;

    // State, for the view and the overlays.
    int getOffset() const { return offset; }
    int getRightMargin() const { return rightMargin; }
    int getStep() const { return step; }
    int getStoreIndex() const { return storeIndex; }
    int getVolumeHeight() const { return volumeHeight; }
    const QStringList& getCoin() const { return coin; }
    const QString& getInterval() const { return interval; }

    // Items of the current drawing, newest candle first.
    const QList<QGraphicsRectItem*>& bodies() const { return bodyItems; }
    const QList<QGraphicsLineItem*>& upperWicks() const { return upperItems; }
    const QList<QGraphicsLineItem*>& lowerWicks() const { return lowerItems; }
    const QList<QGraphicsRectItem*>& volumeBars() const { return volumeItems; }
    const QList<QGraphicsSimpleTextItem*>& timeLabels() const { return timeItems; }
    const QList<QGraphicsSimpleTextItem*>& priceLabels() const { return priceItems; }
    QGraphicsRectItem* candleClip() const { return candleArea; }
    QGraphicsRectItem* volumeClip() const { return volumeArea; }

signals:
    void loadHystory(quint64 endTime);
    // The newest close, after each change to the list and after the redraw
    // that change called for, so that what follows it sees the new scale.
    void sendTik(double price);
    // A full redraw is done: the scale or the strip may be new.
    void redrawn();

public slots:
    void tickCandle();

public:
    void eventNewTick();
    void crateCandle();

private:
    struct Shape;
    // Which candles a redraw shows: `count` of them from `offset`, the
    // newest in slot `slotCount`; `past` when a scroll went beyond the oldest.
    struct Slots
    {
        int slotCount = 0;
        int count = 0;
        int offset = 0;
        bool past = false;
    };
    Slots fitSlots(int stored, int zoom) const;
    void fitRange(const DbCandle& candles, const Slots& slots);
    int stripFor(const DbCandle& candles) const;
    QVector<int> axisLabelRows() const;
    Shape shapeOf(const CandlesSymbol& candle, int x) const;
    void applyShape(int item, const Shape& shape);
    void addCandle(const CandlesSymbol& candle, int x);
    void addTimeLabel(quint64 openTime, int x);
    void setAreas();
    void copyColours();
    void fitFlatRange(double price);
    PairDecimals::Step priceStep() const;
    // The chart's list as the store holds it now, or null before the poll
    // found it. Never kept beyond the call that asked.
    const DbCandle* list() const;
    const QVector<DbCandle>* marketLists() const;

    quint32* index;
    quint32* width;
    quint32* height;
    quint32* zoomLevel;
    QPointer<QGraphicsScene> scene; // the view's; it may be deleted first
    Data* data;
    Scale scale;
    DataChart dataChart;
    QStringList coin;
    QString interval;

    PriceAxis axis;
    int visibleCount = 0;

    int storeIndex = -1; // -1 until the poll finds the list
    int volumeHeight = 0;
    int offset = 0;
    int rightMargin = 3;
    int step = 0;
    bool needRedraw = true;
    quint64 newestOpenTime = 0;
    quint64 lastUpdated = 0;
    quint64 drawnReshaped = 0; // the list's `reshaped` when the drawing was made
    // Offset of the drawing the items belong to: candle 0's items exist only
    // when it was 0.
    int drawnOffset = -1;
    double maxVolume = 0;
    double minVolume = 0;
    double volumeScale = 0;

    QColor textColor;
    QColor borderColor;
    QColor bodyColorUp;
    QColor bodyColorDown;
    QColor borderColorUp;
    QColor borderColorDown;
    QColor lineColorUp;
    QColor lineColorDown;

    QGraphicsRectItem* candleArea = nullptr;
    QGraphicsRectItem* volumeArea = nullptr;
    QGraphicsItemGroup* labelGroup = nullptr;
    QList<QGraphicsRectItem*> bodyItems;
    QList<QGraphicsLineItem*> upperItems;
    QList<QGraphicsLineItem*> lowerItems;
    QList<QGraphicsSimpleTextItem*> timeItems;
    QList<QGraphicsSimpleTextItem*> priceItems;
    QList<QGraphicsRectItem*> volumeItems;
    QTimer* timer = nullptr;
};
