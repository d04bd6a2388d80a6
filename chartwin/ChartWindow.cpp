/*
 * A main window around one chart view: it builds the view and its painters for a pair and
 * interval, asks the candle loader for candles, and routes tool bar actions (zoom, time frame,
 * symbol, volume, signal levels, wall history) to the painters. It registers with the layout
 * manager in data->setChart and reports every move, resize and change of pair or interval there,
 * and a timer fetches its new index while a renumbering is pending. The width, height and index
 * pointers point into the view's state, so the destructor leaves the layout before it deletes the
 * view. A change of pair or interval loads candles first and then resets every painter. Wall
 * history questions leave as wallHistoryWanted with the market and upper-cased pair, and the
 * answers come back through setWallHistory.
 */
#include "ChartWindow.h"

#include "ui_ChartWindow.h"

#include "CandleLoad.h"
#include "Candles.h"
#include "CoordChart.h"
#include "Data.h"
#include "DensityLevel.h"
#include "Graphics.h"
#include "Log.h"
#include "SavedChart.h"
#include "SelectSymbol.h"
#include "Setting.h"
#include "SignalLevel.h"
#include "TemplateCharts.h"
#include "WallBands.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMoveEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>

#include <cmath>

// setupUi must run before newChart, which adds the view to ui->gridLayout and writes to the tool
// bars' first actions.
ChartWindow::ChartWindow(const QStringList& coin, const QString& interval, Data* data, CandleLoad* candleLoad,
                         QStringList* listSpot, QStringList* listFutures, Filter* filter, QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::ChartWindow)
{
    ui->setupUi(this);
    // Nothing uses a closed chart again; it goes with its painters and timers.
    setAttribute(Qt::WA_DeleteOnClose);
    newChart(coin, interval, data, candleLoad, listSpot, listFutures, filter);
}

ChartWindow::~ChartWindow()
{
    // The window leaves the layout manager here, before its index cell (in
    // the view's state) goes (the manager keeps that cell current until
    // then), and not when it closes: see closeEvent.
    leaveLayout();
    // Both dialogs were made without a parent, so the window deletes them itself.
    delete templateCharts;
    delete selectSymbol;
    // The view's painters read the cells below until they go.
    graphics->removeEventFilter(this);
    delete graphics;
    graphics = nullptr;
    delete ui;
}

// Keeps the shared pointers as given, owning none of them; the view must exist before width,
// height and index can point into its state, and so before the window registers with the layout
// manager.
void ChartWindow::newChart(const QStringList& newCoin, const QString& newInterval, Data* newData,
                           CandleLoad* newCandleLoad, QStringList* newListSpot, QStringList* newListFutures,
                           Filter* newFilter)
{
    data = newData;
    listSpot = newListSpot;
    listFutures = newListFutures;
    filter = newFilter;
    candleLoad = newCandleLoad;
    coin = newCoin;
    // Everything below reads the symbol and the market letter.
    while (coin.size() < 2)
        coin.append(QString());
    interval = newInterval;

    // titleText reads coin.at(1): a coin of just {"BTCUSDT"}, padded to {"BTCUSDT", ""}, is titled
    // Spot, and loadCandles then loads nothing for its empty market letter.
    setWindowTitle(titleText());

    // The view is parented to the window, yet the destructor deletes it explicitly, after
    // leaveLayout.
    graphics = new Graphics(coin, interval, data, filter, this);
    // The view's size and the window's index live in the view's state.
    width = &graphics->viewState().width;
    height = &graphics->viewState().height;
    index = &graphics->viewState().index;
    graphics->setObjectName(QStringLiteral("graphics"));
    ui->gridLayout->addWidget(graphics);
    // Lets eventFilter see the view's own Resize events.
    graphics->installEventFilter(this);

    loadCandles();

    // Polls every renumberMs for a pending renumbering of the layout manager's indices; see
    // timeOut.
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ChartWindow::timeOut);
    timer->start(renumberMs);

    graphics->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    graphics->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    selectSymbol = new SelectSymbol(data, nullptr);
    connect(selectSymbol, &SelectSymbol::sendSymbol, this, &ChartWindow::returnSymbol);
    connect(graphics, &Graphics::loadHistSymbol, this, &ChartWindow::loadHistSymbol);
    connect(graphics->getSignalLevel(), &SignalLevel::selectLevel, this, &ChartWindow::selectLevel);
    // The painters know only time spans; the window adds the market and the upper-cased symbol and
    // passes the serial through, so WallBands can drop an answer to an older question.
    connect(graphics->getWallBands(), &WallBands::rangeWanted, this, [this](quint64 serial, qint64 from, qint64 to) {
        emit wallHistoryWanted(serial, market(), coin.at(0).toUpper(), from, to);
    });
    // Without a signal: the choice is already what the file says.
    {
        const QSignalBlocker quiet(ui->actionWallHistory);
        // Any saved text other than "true" leaves the wall history off.
        const bool on = Setting::text(Setting().ReadSetting(), wallHistoryKey()) == QLatin1String("true");
        ui->actionWallHistory->setChecked(on);
        graphics->getWallBands()->setOn(on);
    }

    // The first actions of the two tool bars show the pair and the interval.
    ui->toolBar_01->actions().first()->setText(titleText());
    ui->toolBarScale->actions().first()->setText(interval);

    // Owned by the window and refilled by fillContextMenu on each right click.
    contextMenu = new QMenu(this);
    contextMenu->setObjectName(QStringLiteral("contextMenu"));
    connect(contextMenu, &QMenu::triggered, this, &ChartWindow::slotContextMenu);

    // The manager keeps the index cell current through other windows' closes.
    data->setChart.newWindows(geometry().topLeft(), *width, *height, coin, interval, index);

    // TemplateCharts shares the index cell itself, not a copy of its value, so it follows
    // renumbering.
    templateCharts = new TemplateCharts(index, data, coin, nullptr);
    connect(templateCharts, &TemplateCharts::reloadTheme, this, &ChartWindow::reloadTheme);
}

QString ChartWindow::titleText() const
{
    // Any market letter other than "F", an empty one included, reads as Spot.
    const QString marketWord = coin.at(1) == QLatin1String("F") ? tr("Futures") : tr("Spot");
    return coin.at(0) + QStringLiteral(" (") + marketWord + QLatin1Char(')');
}

void ChartWindow::loadCandles()
{
    if (!candleLoad)
        return;
    // A market letter other than "S" or "F" loads nothing.
    if (coin.at(1) == QLatin1String("S"))
        candleLoad->loadSpot(coin.at(0), interval);
    else if (coin.at(1) == QLatin1String("F"))
        candleLoad->loadFutures(coin.at(0), interval);
}

// WallBands forgets its span and walls here; its next resize asks again, and a late answer for the
// old pair is dropped by its serial.
void ChartWindow::resetPainters()
{
    graphics->reset(coin, interval);
    graphics->getCandles()->reset(coin, interval);
    graphics->getDensityLevel()->reset(coin, interval);
    graphics->getSignalLevel()->reset(coin, interval);
    graphics->getWallBands()->reset();
}

Market ChartWindow::market() const
{
    return coin.at(1) == QLatin1String("F") ? Market::Futures : Market::Spot;
}

// Sends the window's corner together with the view's size, pair and interval, under the window's
// current index.
void ChartWindow::report(QPoint at)
{
    data->setChart.editChart(*index, at, *width, *height, coin, interval);
}

// Idempotent: after the first call the index is noIndex, and later calls return at once.
void ChartWindow::leaveLayout()
{
    if (*index == SetChart::noIndex)
        return;
    data->setChart.closeWindows(*index);
    *index = SetChart::noIndex;
}

void ChartWindow::setTemplate(const QString& name)
{
    qCDebug(lcChartWin).noquote() << "template" << name << "for window" << *index;
    data->setChart.openTemplate(name, *index);
}

void ChartWindow::placeView(QPoint at, QSize viewSize)
{
    // The window's own parts (tool bars, menu bar) around the view, as laid
    // out now: the saved size is the view's.
    ensurePolished();
    if (QLayout* l = layout())
        l->activate();
    if (QLayout* l = centralWidget()->layout())
        l->activate();
    // For example, a window of 820x640 around an 800x580 view gives extra 20x60, so a saved view
    // of 1000x700 asks for a 1020x760 window.
    const QSize extra = size() - graphics->size();
    const QSize wanted(viewSize.width() > 0 ? viewSize.width() + extra.width() : 0,
                       viewSize.height() > 0 ? viewSize.height() + extra.height() : 0);
    QVector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const QRect placed = WindowPlacement::place(screens, at, wanted, size());
    // Logs only when the placement differs from the saved corner or the wanted size.
    if (placed.topLeft() != at || (wanted.isValid() && placed.size() != wanted))
        qCInfo(lcChartWin).noquote() << "chart" << coin.join(QLatin1Char(';')) << "placed at" << placed
                                     << "instead of" << QRect(at, wanted) << "to fit the screen";
    setGeometry(placed);
}

void ChartWindow::on_actionZoom_In_triggered()
{
    graphics->zoom(1);
}

void ChartWindow::on_actionZoom_Out_triggered()
{
    graphics->zoom(0);
}

void ChartWindow::on_actionTimeFrame_triggered()
{
    // Lists the saved time frames just below the scale tool bar; closing the menu without a choice
    // changes nothing.
    QMenu menu(this);
    for (const QString& frame : SavedChart::timeFrames())
        menu.addAction(frame);
    const QAction* chosen = menu.exec(ui->toolBarScale->mapToGlobal(QPoint(0, 24)));
    if (chosen)
        changeInterval(chosen->text());
}

// Loads first, then resets the painters to the new interval, updates the action text and tells the
// layout manager.
void ChartWindow::changeInterval(const QString& newInterval)
{
    interval = newInterval;
    loadCandles();
    resetPainters();
    ui->actionTimeFrame->setText(interval);
    report(geometry().topLeft());
}

void ChartWindow::on_actionCoin_triggered()
{
    selectSymbol->setModal(true);
    selectSymbol->exec();
}

void ChartWindow::returnSymbol(const QString& text)
{
    // The dialog's text is symbol;market, e.g. "ETHUSDT;F" gives {"ETHUSDT", "F"}; a text without
    // ';' gets an empty market letter and loads nothing.
    coin = text.split(QLatin1Char(';'));
    while (coin.size() < 2)
        coin.append(QString());
    loadCandles();
    setWindowTitle(titleText());
    resetPainters();
    ui->actionCoin->setText(titleText());
    report(geometry().topLeft());
}

void ChartWindow::on_actionVolume_triggered()
{
    // After the volume setting changes, every painter is reset for the same pair and interval.
    graphics->getCandles()->setVolume();
    resetPainters();
}

void ChartWindow::on_actionBigLimitOrder_triggered()
{
    graphics->getDensityLevel()->show();
}

void ChartWindow::on_actionWallHistory_toggled(bool on)
{
    graphics->getWallBands()->setOn(on);
    // Saved as the text true or false, the form newChart reads back.
    Setting().WriteSetting(wallHistoryKey(), on ? QStringLiteral("true") : QStringLiteral("false"));
}

void ChartWindow::setWallHistory(quint64 serial, qint64 fromMs, qint64 toMs, const QVector<WallBand>& bands)
{
    // Passed on unchecked; WallBands drops an answer that comes while it is off, or whose serial
    // or span differs from its last question's.
    graphics->getWallBands()->setBands(serial, fromMs, toMs, bands);
}

void ChartWindow::journalWrote(Market written, const QString& pair)
{
    // Only journal writes for this window's market and pair refresh the bands, with case ignored,
    // so "btcusdt" matches "BTCUSDT".
    if (written == market() && pair.compare(coin.at(0), Qt::CaseInsensitive) == 0)
        graphics->getWallBands()->journalWrote();
}

// Older candles ending at endTime, asked for by the view, under the same market rule as
// loadCandles.
void ChartWindow::loadHistSymbol(quint64 endTime)
{
    qCDebug(lcChartWin) << "Load History" << coin;
    if (!candleLoad)
        return;
    if (coin.at(1) == QLatin1String("S"))
        candleLoad->loadSpot(coin.at(0), interval, endTime);
    else if (coin.at(1) == QLatin1String("F"))
        candleLoad->loadFutures(coin.at(0), interval, endTime);
}

void ChartWindow::on_actionAddSignalLevel_triggered()
{
    graphics->getSignalLevel()->addLevel();
}

void ChartWindow::selectLevel(double price)
{
    // Kept for fillContextMenu, which treats a price of 0 or below as no selected level.
    selectedLevel = price;
}

void ChartWindow::slotContextMenu(QAction*)
{
}

void ChartWindow::editTemplates()
{
    templateCharts->setModal(true);
    templateCharts->exec();
}

void ChartWindow::timeOut()
{
    // A window that has left the layout keeps noIndex and is not renumbered.
    if (data->setChart.renumberPending && *index != SetChart::noIndex)
        *index = data->setChart.getNewIndexChart(*index);
}

void ChartWindow::reloadTheme()
{
    graphics->reloadTemplate();
}

void ChartWindow::keyPressEvent(QKeyEvent* event)
{
    // Delete removes the selected signal level; any other key is ignored and so passes on to the
    // parent widget.
    if (event->key() == Qt::Key_Delete) {
        graphics->getSignalLevel()->deleteLevel();
        return;
    }
    event->ignore();
}

void ChartWindow::fillContextMenu(QPoint at)
{
    contextMenu->clear();
    // The level menu appears only within levelTolerance px of the level's y, moved from view to
    // window coordinates: a level at view y 200, with the view at y 30 and a 24 px tool bar, sits
    // at 254.
    if (selectedLevel > 0) {
        qCDebug(lcChartWin) << "Mouse";
        const int levelY = int(graphics->getSignalLevel()->getCoord()->getCoordY(selectedLevel)) + graphics->y()
            + ui->toolBarScale->height();
        if (std::abs(at.y() - levelY) <= levelTolerance) {
            QAction* edit = contextMenu->addAction(tr("Edit"));
            edit->setObjectName(QStringLiteral("editLevel"));
            connect(edit, &QAction::triggered, graphics->getSignalLevel(), &SignalLevel::showSet);
            QAction* remove = contextMenu->addAction(tr("Delete"));
            remove->setObjectName(QStringLiteral("deleteLevel"));
            connect(remove, &QAction::triggered, graphics->getSignalLevel(), &SignalLevel::deleteLevel);
            return;
        }
    }
    // Away from a selected level, the menu offers only template editing.
    QAction* edit = contextMenu->addAction(tr("Edit template"));
    edit->setObjectName(QStringLiteral("editTemplate"));
    connect(edit, &QAction::triggered, this, &ChartWindow::editTemplates);
}

void ChartWindow::contextMenuChart(QContextMenuEvent* event)
{
    fillContextMenu(event->pos());
    contextMenu->popup(event->globalPos());
}

void ChartWindow::contextMenuEvent(QContextMenuEvent* event)
{
    contextMenuChart(event);
}

void ChartWindow::resizeEvent(QResizeEvent* event)
{
    // viewResized is also reached from the view's own Resize through eventFilter, and it ignores a
    // size it already holds.
    QMainWindow::resizeEvent(event);
    viewResized();
}

void ChartWindow::viewResized()
{
    // Clamped at 0 before the unsigned cast; an unchanged size is neither applied nor reported.
    const quint32 w = quint32(std::max(0, graphics->QWidget::width()));
    const quint32 h = quint32(std::max(0, graphics->QWidget::height()));
    if (w == *width && h == *height)
        return;
    *width = w;
    *height = h;
    // The view lays out anew at its new size before the layout manager hears of it.
    graphics->resizeEvent();
    report(geometry().topLeft());
}

bool ChartWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The layouts give the view its size after the window's own resize (at
    // the first show, for one), and the view's size is the one that counts.
    if (watched == graphics && event->type() == QEvent::Resize)
        viewResized();
    return QMainWindow::eventFilter(watched, event);
}

void ChartWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // Each move is reported with the view's stored size.
    report(event->pos());
}

void ChartWindow::closeEvent(QCloseEvent* event)
{
    // A closed chart is destroyed, and so leaves the layout, only when the
    // event loop next turns (Qt::WA_DeleteOnClose). When the desktop closes
    // every window at once (a logout, QApplication::closeAllWindows), the
    // main window saves the layout within that same turn, whatever order the
    // windows close in, and so still finds every chart that was open.
    QMainWindow::closeEvent(event);
}

void ChartWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The form's texts, then the ones set from the chart.
        ui->retranslateUi(this);
        setWindowTitle(titleText());
        ui->actionCoin->setText(titleText());
        ui->actionTimeFrame->setText(interval);
    }
    QMainWindow::changeEvent(event);
}
