#pragma once

#include "DataLabel.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>

class Candles;
class CoordChart;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;

// The tags on the price axis: one at the current price, one per density
// level drawn. Every change re-runs the de-overlap pass over the tags' true
// positions and redraws them.
class PriceLabel : public QObject
{
    Q_OBJECT

public:
    PriceLabel(Candles* candles, quint32* width, quint32* height, QGraphicsScene* scene, QObject* parent = nullptr);
    ~PriceLabel() override;

    void start();
    void resize();

    void createLabel(double price, const QColor& background, const QColor& foreground, const QString& text,
                     const QString& type);
    void createLabel(double price, const QColor& background);
    void createLabel(double price);
    void removeLabelType(const QString& type);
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

    quint32* width;
    quint32* height;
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
