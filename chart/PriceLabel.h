#pragma once

#include "DataLabel.h"
#include "LabelLayout.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>

class Candles;
struct ViewState;
class CoordChart;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;

// The tags on the price axis: one at the current price, one per density
// level drawn. Every change, and every redraw of the candles, re-runs the
// layout over the tags' true positions on the chart's present scale (see
// LabelLayout) and redraws them. A tag is as wide as the price strip, wider
// to the left when its text needs it, never cut at the view's edge.
class PriceLabel : public QObject
{
    Q_OBJECT

public:
    PriceLabel(Candles* candles, const ViewState& view, QGraphicsScene* scene, QObject* parent = nullptr);
    ~PriceLabel() override;

    void start();
    // The strip or the scale changed: the tags move with them.
    void resize();

    void createLabel(double price, const QColor& background, const QColor& foreground, const QString& text,
                     const QString& type);
    void createLabel(double price, const QColor& background);
    void createLabel(double price);
    void removeLabelType(const QString& type);
    // Replaces every tag of `type` by `made` (their y is computed here), in
    // one layout pass.
    void setLabels(const QString& type, const QVector<DataLabel>& made);
    void deleteLabel();
    void clearObj();
    void offsetLabel();
    void graphLabel();

    const QVector<DataLabel>& getLabels() const { return labels; }
    const QVector<DataLabel>& getUpper() const { return upperLabels; }
    const QVector<DataLabel>& getLower() const { return lowerLabels; }
    const QList<QGraphicsRectItem*>& tagRects() const { return rects; }
    const QList<QGraphicsSimpleTextItem*>& tagTexts() const { return texts; }
    CoordChart* getCoord() const { return coord; }

private:
    void setArea();
    LabelLayout::Room room() const;

    const ViewState& view;
    QPointer<QGraphicsScene> scene;
    Candles* candles;
    CoordChart* coord;
    QGraphicsRectItem* labelArea = nullptr;
    QList<QGraphicsRectItem*> rects;
    QList<QGraphicsSimpleTextItem*> texts;
    QVector<DataLabel> labels;
    QVector<DataLabel> upperLabels;
    QVector<DataLabel> lowerLabels;
};
