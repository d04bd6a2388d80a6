#pragma once

#include "Market.h"
#include "WallBand.h"

#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <QStringList>

class CandleLoad;
class Data;
class Graphics;
class QMenu;
class QTimer;
class SelectSymbol;
class TemplateCharts;
struct Filter;

namespace Ui {
class ChartWindow;
}

// One chart: a pair on one market at one interval, with its tool bars, its
// symbol picker and its colour dialog. It reports its symbol, interval,
// size and position to the layout manager, which saves the open windows at
// exit; a closed window is destroyed, and leaves the manager then.
class ChartWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int renumberMs = 1000;
    // The settings file's key for the wall history: the last choice made in
    // any chart window, taken by the windows opened after it (at the next
    // start too). Absent: off.
    static QString wallHistoryKey() { return QStringLiteral("chartWallHistory"); }
    static constexpr int levelTolerance = 5; // px, for the context menu

    ChartWindow(const QStringList& coin, const QString& interval, Data* data, CandleLoad* candleLoad,
                QStringList* listSpot, QStringList* listFutures, Filter* filter, QWidget* parent = nullptr);
    ~ChartWindow() override;

    void newChart(const QStringList& coin, const QString& interval, Data* data, CandleLoad* candleLoad,
                  QStringList* listSpot, QStringList* listFutures, Filter* filter);
    void setTemplate(const QString& name);
    void contextMenuChart(QContextMenuEvent* event);
    // Opens the window so that its chart view gets `viewSize` (the size the
    // layout file keeps) at `pos`, moved onto the nearest screen and bounded
    // by it.
    void placeView(QPoint pos, QSize viewSize);
    // What choosing an entry of the time-frame menu does.
    void changeInterval(const QString& interval);
    // Fills the context menu for a right click at `pos` (window coordinates).
    void fillContextMenu(QPoint pos);

    Graphics* getGraphics() const { return graphics; }
    quint32 getIndex() const { return *index; }
    const QStringList& getCoin() const { return coin; }
    const QString& getInterval() const { return interval; }
    double getSelectedLevel() const { return selectedLevel; }
    QMenu* getContextMenu() const { return contextMenu; }
    SelectSymbol* getSelectSymbol() const { return selectSymbol; }
    TemplateCharts* getTemplateCharts() const { return templateCharts; }
    QTimer* getTimer() const { return timer; }

public slots:
    void on_actionZoom_In_triggered();
    void on_actionZoom_Out_triggered();
    void on_actionTimeFrame_triggered();
    void on_actionCoin_triggered();
    void returnSymbol(const QString& text);
    void on_actionVolume_triggered();
    void on_actionBigLimitOrder_triggered();
    void on_actionWallHistory_toggled(bool on);
    // The walls asked for by question `serial` (wallHistoryWanted).
    void setWallHistory(quint64 serial, qint64 fromMs, qint64 toMs, const QVector<WallBand>& bands);
    // The journal wrote walls of a pair; the history asks again when it is this chart's.
    void journalWrote(Market market, const QString& pair);
    void loadHistSymbol(quint64 endTime);
    void on_actionAddSignalLevel_triggered();
    void selectLevel(double price);
    void slotContextMenu(QAction* action);
    void editTemplates();
    void timeOut();
    void reloadTheme();

signals:
    // The wall history wants the journal's walls of this chart's pair that
    // overlap [fromMs, toMs]; answered with setWallHistory(serial, ...).
    void wallHistoryWanted(quint64 serial, Market market, const QString& pair, qint64 fromMs, qint64 toMs);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewResized();
    QString titleText() const;
    void loadCandles();
    void resetPainters();
    void report(QPoint pos);
    void leaveLayout();
    Market market() const;

    Ui::ChartWindow* ui;
    Graphics* graphics = nullptr;
    quint32* index = nullptr; // the three in the view's state
    QStringList* listSpot = nullptr;
    QStringList* listFutures = nullptr;
    QStringList coin;
    QString interval;
    Data* data = nullptr;
    CandleLoad* candleLoad = nullptr;
    quint32* width = nullptr;
    quint32* height = nullptr;
    SelectSymbol* selectSymbol = nullptr;
    Filter* filter = nullptr;
    double selectedLevel = 0;
    QMenu* contextMenu = nullptr;
    QTimer* timer = nullptr;
    TemplateCharts* templateCharts = nullptr;
};
