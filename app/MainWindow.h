#pragma once

#include "BotFilter.h"
#include "Data.h"
#include "Endpoints.h"
#include "Filter.h"
#include "JournalOptions.h"
#include "Services.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <memory>

class CandleLoad;
class ChartWindow;
class DesktopNotifier;
class QAction;
class TickerVolume;
class WallAlerts;
class WallHistory;
class WallJournal;
class WallJournalWindow;
class LevelFile;
class LoadExchangeInfo;
class MaxLimit;
class QApplication;
class QLabel;
class QTimer;
class Signal;
class TelegramLevel;
class Update;

QT_BEGIN_NAMESPACE
namespace Ui { class MainWindow; }
QT_END_NAMESPACE

// The root of the program: owns the watch lists, the settings records, the
// process-wide services and the store, wires every long-lived object
// together, and shows in its status bar whether the exchange information of
// each market has loaded and whether Telegram can be reached.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The services talk to the hosts of "./data/endpoints.json".
    explicit MainWindow(QWidget* parent = nullptr);
    explicit MainWindow(const Endpoints& endpoints, QWidget* parent = nullptr);
    ~MainWindow() override;

    void setApp(QApplication* app);
    // Restores the saved size ("widthMain", "heightMain", both positive) and
    // shows the window, maximised when "showMaxSize" is "true".
    void showSaved(const QJsonObject& settings);
    // Applies a settings object read at start-up to the records, the watch
    // lists, the style sheet and the language.
    void setGlobalFilter(const QJsonObject& settings);

    Data* getData() { return &data; }
    Filter* getFilter() { return &filter; }
    BotFilter* getBotFilter() { return &botFilter; }
    QStringList* getListSpot() { return &listSpot; }
    QStringList* getListFutures() { return &listFutures; }
    LoadExchangeInfo* getExchangeInfo() { return exchangeInfo.get(); }
    LevelFile* getLevelFile() { return levelFile; }
    Services* getServices() { return &services; }
    // The kline-stream registry every chart window is handed.
    CandleLoad* getCandleLoad() { return candleLoad.get(); }
    Update* getUpdate() { return update; }

    // The text of the status bar for the store's present state.
    QString statusText() const;
    // The permanent status label: synchronised books of each market.
    QString booksText() const;
    MaxLimit* getMaxLimit() { return maxLimit.get(); }
    // Writes the window's pending size and state keys now.
    void flushWindowSettings();
    // Every saved chart window, reopened at its place with its template.
    void openChartStart();
    // The chart window opened last, if it is still open.
    ChartWindow* lastChart() const;

    // The wall journal and the desktop notifications.
    WallJournal* getWallJournal() { return wallJournal; }
    WallJournalWindow* getJournalWindow();
    DesktopNotifier* getDesktopNotifier() { return desktopNotifier; }
    JournalOptions* getJournalOptions() { return &journalOptions; }
    void openWallJournal();
    void openNotifications();

public slots:
    void copySymbol();
    void on_actionNewChart_triggered();
    void on_listSpots_triggered();
    void on_listFutures_triggered();
    void on_action_triggered();
    void on_setSystemTemplate_triggered();
    void on_setMaterialDarkTemplate_triggered();
    void on_actionEnglish_triggered();
    void on_actionRussian_triggered();
    // Shows or hides the density table's "×typical" column, and keeps the choice.
    void on_actionTypicalColumn_triggered(bool checked);
    void on_showTelegram_triggered();
    void on_levelTelegram_triggered();
    // Hands over to the updater in the working directory and closes; if it
    // cannot be started, says so and stays open.
    void startUpdate();
    // A chart window on [pair, market letter] at "5m".
    ChartWindow* openChart(const QStringList& coin, const QString& interval = QStringLiteral("5m"));

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyStyleTheme(const QString& name);
    void setLanguage(const QString& name);
    void rememberWindowSetting(const QString& key, const QString& value);
    void startUpdateCheck();
    ChartWindow* createChart(const QStringList& coin, const QString& interval);
    void connectWallHistory(ChartWindow* window);
    void setUpJournal();
    void retranslateJournal();

    // Members are destroyed in the reverse of their declaration order: the
    // services outlive the store, and everything that reads or writes the
    // store is declared after it and so goes before it.
    Ui::MainWindow* ui;
    QStringList listSpot;
    QStringList listFutures;
    BotFilter botFilter;
    Services services;
    Data data;
    std::unique_ptr<CandleLoad> candleLoad;
    QTimer* statusTimer = nullptr;
    Filter filter;
    std::unique_ptr<Signal> signal;
    QApplication* app = nullptr;
    std::unique_ptr<TelegramLevel> telegramLevel;
    std::unique_ptr<MaxLimit> maxLimit; // also a child of the window, in its layout
    QTranslator translator;
    std::unique_ptr<LoadExchangeInfo> exchangeInfo;
    QString styleSheet;
    QLabel* booksLabel = nullptr;
    Update* update = nullptr;
    LevelFile* levelFile = nullptr; // the price levels across restarts; a child of the window
    QPointer<QMainWindow> chartWindow; // the chart opened last; chart windows are children of this window

    // Window events come in bursts (a drag-resize); their keys are written
    // together shortly after the last one, and at close.
    QTimer* windowSettingsTimer = nullptr;
    QMap<QString, QString> pendingWindowSettings;
    QMap<QString, QString> writtenWindowSettings;

    // The wall journal and the desktop notifications: children of the
    // window; the journal is closed first in the destructor, while the
    // services are still there.
    JournalOptions journalOptions;
    TickerVolume* tickerVolume = nullptr;
    WallJournal* wallJournal = nullptr;
    WallHistory* wallHistory = nullptr; // made with the first chart
    WallAlerts* wallAlerts = nullptr;
    DesktopNotifier* desktopNotifier = nullptr;
    QPointer<WallJournalWindow> journalWindow;
    QAction* actionWallJournal = nullptr;
    QAction* actionNotifications = nullptr;
};
