#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

class Candles;
class CoordChart;
class Data;
class QDialog;
class QDialogButtonBox;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMouseEvent;
struct SymbolLebel;
struct ViewState;

// The user's alert levels on a chart: placed with the mouse after "Add
// signal level", drawn as dashed lines, selected by a double click, edited
// and deleted. The levels live in the store, shared with the alert watcher;
// nothing here keeps a copy of them.
class SignalLevel : public QObject
{
    Q_OBJECT

public:
    static constexpr int hitTolerance = 5; // px, inclusive

    SignalLevel(Candles* candles, const ViewState& view, QGraphicsScene* scene, Data* data,
                QObject* parent = nullptr);
    ~SignalLevel() override;

    void start(const QStringList& coin, const QString& interval);
    void reset(const QStringList& coin, const QString& interval);
    void resize();
    void addLevel();
    void mouseClick(QMouseEvent* event);
    void mouseDoubleClick(QMouseEvent* event);
    void loadLevel();
    void clearObj();

    // Placing and selecting at a view y, for the mouse handlers.
    bool placeAt(double y);
    void selectAt(double y);

    bool isAddMode() const { return addMode; }
    double getSelectedPrice() const { return selectedPrice; }
    const QList<QGraphicsLineItem*>& getLines() const { return lines; }
    QGraphicsRectItem* marker() const { return selectionBox; }
    CoordChart* getCoord() const { return coord; }
    QDialog* dialog() const { return editDialog; }
    QLineEdit* priceField() const { return priceEdit; }
    QLabel* errorField() const { return errorLabel; }

signals:
    void selectLevel(double price);

public slots:
    void deleteLevel();
    void showSet();
    void setNewPrice();
    void closeSet();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    // The market's list, or null for a market letter other than "S" or "F".
    QVector<SymbolLebel>* levels() const;
    bool isOwn(const SymbolLebel& level) const;
    double livePrice() const;
    void setArea();
    void drawLine(double price);
    void placeMarker(double price);
    void unselect();

    CoordChart* coord;
    const ViewState& view;
    QDialog* editDialog = nullptr;
    QHBoxLayout* layout = nullptr;
    QLineEdit* priceEdit = nullptr;
    QLabel* errorLabel = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    Data* data;
    QPointer<QGraphicsScene> scene;
    Candles* candles;
    double selectedPrice = 0;
    QList<QGraphicsLineItem*> lines;
    QGraphicsRectItem* selectionBox = nullptr;
    QGraphicsRectItem* levelArea = nullptr;
    QStringList coin;
    QString interval;
    bool addMode = false;
};
