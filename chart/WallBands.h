#pragma once

#include "WallBand.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVector>

class Candles;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QTimer;
class ShapeBatch;
struct ViewState;

// The wall history of the chart's pair: every journalled wall that overlaps
// the drawn time span, as a band behind the candles at its price from its
// first sighting to its end (to the right edge while it stands). A wall much
// larger than the usual level of its side (×typical) is drawn thicker and
// stronger; bids take the rising candles' colour, asks the falling ones'.
// Its end carries a mark: a filled square where it was eaten, a cross where
// it was pulled, a hollow grey square where the journal could not tell, and
// beside it the share of it that traded, when that is known and neither
// none nor all of it (a wall pulled after 20 % of it traded). So a trader
// sees which levels held until the price took them and which went away
// before it came. Off when the chart opens; the window turns it on.
//
// The walls come from outside: when the drawn span is not inside the last
// one asked for (a zoom, a drag, a scroll back into history, another pair),
// it asks for that span and as much again on either side, so that dragging
// on asks seldom; an answer to an earlier question is dropped. When the
// journal writes walls of the pair, the span is asked for again, at most
// once every refreshMs.
//
// Every band and mark goes through the view state's mappings (a price to the
// y the candles use for it, a time to the x of the candle it falls in), and
// is painted in one batch per style in the candles' clip: the bands beneath
// the candles, the marks and shares above them, since a wall is eaten where
// a candle passes and its mark would otherwise hide behind that candle.
class WallBands : public QObject
{
    Q_OBJECT

public:
    // ×typical from which a band is drawn thicker: below largeTimes 1 px,
    // then 3 px, from hugeTimes 5 px. Unknown ×typical is drawn thin.
    static constexpr double largeTimes = 5;
    static constexpr double hugeTimes = 20;
    static constexpr int markSize = 7; // px, the end marks' side
    static constexpr int refreshMs = 2000;

    WallBands(Candles* candles, const ViewState& view, QObject* parent = nullptr);
    ~WallBands() override;

    void setOn(bool on);
    bool isOn() const { return on; }
    // Another pair or interval: what was asked and known belongs to the old one.
    void reset();
    // Draws anew on the view's last redraw; asks for walls when the drawn
    // span is not covered.
    void resize();
    // The walls overlapping [fromMs, toMs], in answer to question `serial`.
    void setBands(quint64 serial, qint64 fromMs, qint64 toMs, const QVector<WallBand>& bands);
    // The journal wrote walls of the chart's pair.
    void journalWrote();

    // The walls known now, and the shapes they were painted as.
    const QVector<WallBand>& bands() const { return known; }
    ShapeBatch* batch() const { return painter; }
    ShapeBatch* marks() const { return markPainter; }
    const QList<QGraphicsSimpleTextItem*>& shareLabels() const { return labels; }
    QTimer* refreshTimer() const { return timer; }
    // The band of one wall on the last redraw: from its first sighting to
    // its end, `thickness` px high around its price's y. Null for a wall
    // outside the drawn span or price range.
    QRect bandOf(const WallBand& wall) const;
    static int thickness(double timesTypical);

signals:
    // Walls of the chart's pair overlapping [fromMs, toMs] are wanted.
    void rangeWanted(quint64 serial, qint64 fromMs, qint64 toMs);

private:
    void ask(qint64 fromMs, qint64 toMs);
    void paint();
    // Where bands may go: the candles' area.
    QRect area() const;
    QGraphicsSimpleTextItem* label(int used);

    Candles* candles;
    const ViewState& view;
    QPointer<QGraphicsScene> scene; // the view's; it may be deleted first
    ShapeBatch* painter = nullptr;     // the bands
    ShapeBatch* markPainter = nullptr; // the end marks and their shares
    QList<QGraphicsSimpleTextItem*> labels;
    QTimer* timer;
    bool on = false;
    QVector<WallBand> known;
    quint64 serial = 0;      // of the last question
    qint64 askedFrom = 0;    // its span; nothing asked while askedTo < askedFrom
    qint64 askedTo = -1;
};
