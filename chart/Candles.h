#pragma once

#include "ChartColours.h"
#include "DataChart.h"
#include "PairDecimals.h"
#include "Scale.h"
#include "ViewState.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QGraphicsScene>
#include <QRectF>
#include <QStringList>
#include <QVector>

#include <vector>

class Data;
class DbCandle;
class QGraphicsItemGroup;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QTimer;
class ShapeBatch;
struct CandlesSymbol;

// Paints the candles of one chart, its optional volume pane, the time labels
// under the candles and the price labels beside the grid. The store says when
// a list changes; the chart then looks at its list's change count within
// 10 ms, once for however many changes came meanwhile, and an ordinary tick
// costs one in-place update of the newest candle. Nothing runs while nothing
// changes: a chart that asked every 10 ms woke the program a hundred times a
// second for nothing. Any other change to the list (a
// candle opening, a page merged into a hole, a closed candle corrected)
// redraws the whole chart, so the drawing is always what the store holds.
//
// The chart's list is found by its position in the store and looked up afresh
// on every use; nothing here keeps a pointer into the store's vectors, which
// may grow (and move) whenever a stream opens elsewhere.
//
// The candles are painted in batches: the drawn ones in one item, the
// forming one in an item of its own, so that a tick repaints one candle and
// a redraw replaces the shapes of two items instead of creating and deleting
// thousands. The geometry of each candle is kept as it was painted.
class Candles : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollMs = 10; // from a change in the store to the look at it
    static constexpr int volumePane = 80; // px, with the pane on
    static constexpr int tallestVolume = 75;
    // A flat view (every visible price equal) is drawn this many price steps
    // above and below the price.
    static constexpr int flatTicks = 5;

    // One drawn candle, as painted: body, wicks and (with the pane on) its
    // volume bar, a null rectangle without one.
    struct Shape
    {
        QRectF body;
        QLineF upper;
        QLineF lower;
        QRectF volume;
        bool rising = true;
    };

    // The pens and brushes of rising and falling candles.
    struct Styles;

    Candles(ViewState& view, QGraphicsScene* scene, Data* data, QObject* parent = nullptr);
    ~Candles() override;

    void start(const QStringList& coin, const QString& interval);
    void reset(const QStringList& coin, const QString& interval);
    void setVolume();
    void resize();
    void zoom(int in);
    void scrollChart(int dx);
    void clearObj();
    void gridPrice();

    // The price axis of the last redraw, with the one price <-> y mapping.
    const PriceAxis* priceAxis() const { return &view.axis; }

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
    int getOffset() const { return view.offset; }
    int getRightMargin() const { return view.rightMargin; }
    int getStep() const { return step; }
    int getStoreIndex() const { return storeIndex; }
    bool isLookPending() const;
    int getVolumeHeight() const { return view.volumeHeight; }
    const QStringList& getCoin() const { return coin; }
    const QString& getInterval() const { return interval; }

    // The candles of the current drawing, newest first.
    const std::vector<Shape>& shapes() const { return drawn; }
    // The window's colours as the last redraw took them (the defaults while
    // the window has no record), for what is drawn with the candles.
    const ChartColours& chartColours() const { return colours; }
    // The painters: the drawn candles but the forming one, their volume
    // bars, and the forming candle's own (empty while it is not in view).
    ShapeBatch* candleBatch() const { return history; }
    ShapeBatch* volumeBatch() const { return historyVolume; }
    ShapeBatch* formingBatch() const { return forming; }
    ShapeBatch* formingVolumeBatch() const { return formingVolume; }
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
    // Looks at the chart's list: finds it, takes in what changed, redraws.
    void tickCandle();

public:
    void eventNewTick();
    void crateCandle();

private:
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
    // The drawn candles' times and slots, for what is placed by time.
    void fillTimeAxis(const DbCandle& candles, int offset, int count);
    // Hands the shapes to the painters: all of them, or the forming one.
    Styles styles() const;
    void paintAll();
    void paintForming();
    QGraphicsSimpleTextItem* label(QList<QGraphicsSimpleTextItem*>& items, int used);
    void dropUnused(QList<QGraphicsSimpleTextItem*>& items, int used);
    void setAreas();
    // A look within pollMs; news coming meanwhile waits for the same one.
    void lookSoon();
    void copyColours();
    void fitFlatRange(double price);
    PairDecimals::Step priceStep() const;
    // The chart's list as the store holds it now, or null before the poll
    // found it. Never kept beyond the call that asked.
    const DbCandle* list() const;
    const QVector<DbCandle>* marketLists() const;

    ViewState& view;
    QPointer<QGraphicsScene> scene; // the view's; it may be deleted first
    Data* data;
    Scale scale;
    DataChart dataChart;
    QStringList coin;
    QString interval;

    int storeIndex = -1; // -1 until the poll finds the list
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

    ChartColours colours; // the window's, as the last redraw took them

    QGraphicsRectItem* candleArea = nullptr;
    QGraphicsRectItem* volumeArea = nullptr;
    QGraphicsItemGroup* labelGroup = nullptr;
    ShapeBatch* history = nullptr;
    ShapeBatch* historyVolume = nullptr;
    ShapeBatch* forming = nullptr;
    ShapeBatch* formingVolume = nullptr;
    std::vector<Shape> drawn;
    int drawnX = 0; // the forming candle's slot, for in-place updates
    QList<QGraphicsSimpleTextItem*> timeItems;
    QList<QGraphicsSimpleTextItem*> priceItems;
    QTimer* timer = nullptr; // one look, soon after news
};
