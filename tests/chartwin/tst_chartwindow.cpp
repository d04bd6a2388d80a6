// Chart windows against the layout manager: indexes after any sequence of
// opens and closes, reports that land on the window's own record, closed
// windows destroyed, colour templates applied, saved, created and deleted,
// the context menu near a selected level, the Delete key, and the wall
// history's toggle, remembered for the next windows, with its questions and
// answers.
#include "ChartWindow.h"
#include "Candles.h"
#include "ChartCandles.h"
#include "Child.h"
#include "CoordChart.h"
#include "Data.h"
#include "Filter.h"
#include "Graphics.h"
#include "SelectSymbol.h"
#include "SignalLevel.h"
#include "TemplateCharts.h"
#include "Setting.h"
#include "ShapeBatch.h"
#include "WallBands.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>
#include <QToolBar>
#include <QtTest>

#include <map>

namespace {

// What a chart window asked of the journal.
struct Question
{
    // Handed back with the answer through setWallHistory, so the window can tell which of its
    // questions an answer replies to; each new question carries a different serial.
    quint64 serial = 0;
    // Spot until a question is recorded; a futures window must report Futures here and a spot one
    // Spot.
    Market market = Market::Spot;
    QString pair;
    // The wanted span in milliseconds, as open times; the toggle test only checks that it reaches
    // the open times of the list's first and last candles.
    qint64 from = 0;
    qint64 to = 0;
};

} // namespace

// Each test function starts with a fresh Data from init, and cleanup deletes every chart window
// still open before checking that none left a record behind.
class TestChartWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void indexesFollowOpensAndCloses_data();
    void indexesFollowOpensAndCloses();
    void symbolAndIntervalReported();
    void toolBarActions_data();
    void toolBarActions();
    void timeFrameMenu_data();
    void timeFrameMenu();
    void templatesApplySaveCreateDelete();
    void cancelledColourKeepsTheColour();
    void contextMenuNearTheSelectedLevel_data();
    void contextMenuNearTheSelectedLevel();
    void deleteKey();
    void followsTheLanguage();
    void wallHistoryToggleAskAndAnswer();

private:
    // Opens a spot window on `pair` at "5m" with no parent, sharing the fixture's Data, filter and
    // symbol lists; tests that need futures or another interval build the window themselves.
    ChartWindow* open(const QString& pair);
    // The questions `w` asks from now on, kept as long as the test's window.
    QVector<Question>& questions(ChartWindow* w);
    // A std::map, because the lambdas connected in questions() hold references into its vectors,
    // and inserting another window's entry never moves an existing one.
    std::map<ChartWindow*, QVector<Question>> asked;
    // Owned by the fixture: made in init, deleted in cleanup after every window using it is gone.
    Data* data = nullptr;
    Filter filter;
    // Members, so they outlive every window that was handed pointers to them.
    QStringList spot, futures;
};

void TestChartWindow::init()
{
    // A new Data per test, so window records, templates, candles and levels from one test never
    // reach the next.
    data = new Data;
}

void TestChartWindow::cleanup()
{
    // Collected first and held by QPointer, so a window already destroyed when its turn comes is
    // deleted as null, which does nothing.
    QList<QPointer<ChartWindow>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* chart = qobject_cast<ChartWindow*>(w))
            windows << chart;
    qDeleteAll(windows); // a window takes its menus with it
    // Cleared only after the windows are gone; their connections go with them, so no lambda writes
    // into a vector after it is freed.
    asked.clear();
    // Every destroyed window must have taken its own record out of the layout list.
    QVERIFY(data->setChart.windows.isEmpty());
    delete data;
}

ChartWindow* TestChartWindow::open(const QString& pair)
{
    auto* w = new ChartWindow({pair, "S"}, "5m", data, nullptr, &spot, &futures, &filter);
    // Without this, closing the last shown window could quit the test application in the middle of
    // a test.
    w->setAttribute(Qt::WA_QuitOnClose, false);
    return w;
}

QVector<Question>& TestChartWindow::questions(ChartWindow* w)
{
    // operator[] makes the entry on first use; calling this twice for one window adds a second
    // connection, and each question is then appended twice.
    QVector<Question>& list = asked[w];
    // The lambda keeps a reference to the map's vector, which stays valid until cleanup clears the
    // map.
    connect(w, &ChartWindow::wallHistoryWanted, this,
            [&list](quint64 serial, Market market, const QString& pair, qint64 from, qint64 to) {
                list.append({serial, market, pair, from, to});
            });
    return list;
}

void TestChartWindow::indexesFollowOpensAndCloses_data()
{
    // Each step opens a window on a new pair ("+") or closes the window
    // opened at that place in the order of opening ("-n").
    QTest::addColumn<QStringList>("steps");
    // Closing the first of three shifts the two others down; each must still find its own record.
    QTest::newRow("first of three closed") << QStringList{"+", "+", "+", "-0"};
    QTest::newRow("middle closed, then one opened") << QStringList{"+", "+", "+", "-1", "+"};
    // Indexes in a step count windows in opening order, so "-2" closes the third window opened,
    // even though a window was already closed before it.
    QTest::newRow("two closes without an open between") << QStringList{"+", "+", "+", "+", "-0", "-2"};
    QTest::newRow("last closed, then the first") << QStringList{"+", "+", "+", "-2", "-0", "+", "+"};
    // Every record is removed before the new window takes index 0 again.
    QTest::newRow("all closed, then one opened") << QStringList{"+", "+", "-1", "-0", "+"};
}

void TestChartWindow::indexesFollowOpensAndCloses()
{
    QFETCH(QStringList, steps);
    QList<QPointer<ChartWindow>> opened;
    for (const QString& step : steps) {
        if (step == QLatin1String("+")) {
            // Numbered by all windows opened so far, closed ones included, so every pair name
            // differs: PAIR0USDT, PAIR1USDT and so on.
            opened << open(QStringLiteral("PAIR%1USDT").arg(opened.size()));
            opened.last()->show();
        } else {
            // "-1" gives 1, the second window opened; the QPointer is null if that window has
            // already been destroyed.
            QPointer<ChartWindow> w = opened.at(step.mid(1).toInt());
            QVERIFY(w);
            QVERIFY(w->close());
            // Destroyed, so nothing reaches it again.
            QTRY_VERIFY(w.isNull());
        }
        // At once, not a timer tick later: every open window's index is its
        // record, and a report from it lands there.
        const QVector<OpenWindow>& records = data->setChart.windows;
        // Counts the windows still alive, to match against the number of records.
        int open = 0;
        for (const QPointer<ChartWindow>& w : opened) {
            if (!w)
                continue;
            ++open;
            // One index serves both the layout records and the colour objects, so both lists must
            // hold this window's coin at that position.
            const quint32 i = w->getIndex();
            QVERIFY(i < quint32(records.size()));
            QCOMPARE(records[int(i)].coin, w->getCoin());
            QCOMPARE(data->setChart.objCharts[int(i)].coin, w->getCoin());
            // A move makes the window report to the layout; each moves by a different non-zero
            // amount, and its record must still hold its own coin afterwards.
            w->move(w->pos() + QPoint(int(i) + 1, 0));
            QCOMPARE(records[int(i)].coin, w->getCoin());
        }
        // No record may outlive its window, and none may be missing.
        QCOMPARE(records.size(), open);
    }
    // The renumbering timers only confirm what each window holds.
    for (const QPointer<ChartWindow>& w : opened) {
        if (!w)
            continue;
        const quint32 before = w->getIndex();
        // Called directly instead of waiting for the timer; the index must stay what the window
        // already holds.
        w->timeOut();
        QCOMPARE(w->getIndex(), before);
    }
}

void TestChartWindow::symbolAndIntervalReported()
{
    ChartWindow* w = open("BTCUSDT");
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->windowTitle(), QStringLiteral("BTCUSDT (Spot)"));
    const OpenWindow& record = data->setChart.windows[0];
    QVERIFY(record.width > 0 && record.height > 0);
    // Qualified with QWidget:: so the widget's own size is read; the record must hold exactly that
    // size.
    QCOMPARE(record.width, quint32(w->getGraphics()->QWidget::width()));
    QCOMPARE(record.height, quint32(w->getGraphics()->QWidget::height()));

    // A new interval rewrites the record's interval and leaves its coin as it was.
    w->changeInterval("1h");
    QCOMPARE(data->setChart.windows[0].interval, QStringLiteral("1h"));
    QCOMPARE(data->setChart.windows[0].coin, (QStringList{"BTCUSDT", "S"}));
    TM_CHILD(QAction, timeFrame, w, "actionTimeFrame");
    QCOMPARE(timeFrame->text(), QStringLiteral("1h"));

    // The symbol arrives as "pair;market": "F" turns the title, the coin action and the candles to
    // futures, while the interval stays "1h".
    w->returnSymbol("ETHUSDT;F");
    QCOMPARE(data->setChart.windows[0].coin, (QStringList{"ETHUSDT", "F"}));
    QCOMPARE(data->setChart.windows[0].interval, QStringLiteral("1h"));
    QCOMPARE(w->windowTitle(), QStringLiteral("ETHUSDT (Futures)"));
    TM_CHILD(QAction, coin, w, "actionCoin");
    QCOMPARE(coin->text(), QStringLiteral("ETHUSDT (Futures)"));
    QCOMPARE(w->getGraphics()->getCandles()->getCoin(), (QStringList{"ETHUSDT", "F"}));
}

void TestChartWindow::toolBarActions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolBar");
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("icon"); // the resource, or empty for none

    // The coin action carries the pair and market as text and has no icon.
    QTest::newRow("coin") << "actionCoin" << "toolBar_01" << 0 << "ETHUSDT (Futures)" << "Coin" << "";
    QTest::newRow("zoom in") << "actionZoom_In" << "toolBar_02" << 0 << "Zoom In" << "Zoom In"
                             << ":/icon/icon/zoom-in.png";
    QTest::newRow("zoom out") << "actionZoom_Out" << "toolBar_02" << 1 << "Zoom Out" << "Zoom Out"
                              << ":/icon/icon/zoom-out.png";
    QTest::newRow("volume") << "actionVolume" << "toolBar_02" << 2 << "Volume" << "Volume"
                            << ":/icon/icon/volume.png";
    QTest::newRow("big limit order") << "actionBigLimitOrder" << "toolBar_02" << 3 << "Big limit order"
                                     << "Big limit order" << ":/icon/icon/ordbook.png";
    // The wall history action sits fifth on the second bar, after the big limit order action.
    QTest::newRow("wall history") << "actionWallHistory" << "toolBar_02" << 4 << "Wall history"
                                  << "Wall history: the journal's walls as bands at their prices; a filled square where "
                                     "a wall was eaten, a cross where it was pulled, a hollow square where the end is "
                                     "unknown, and the share that traded"
                                  << ":/icon/icon/wall-history.png";
    // The time frame action shows the window's interval, here the "15m" the window is built with.
    QTest::newRow("time frame") << "actionTimeFrame" << "toolBarScale" << 0 << "15m" << "Timeframe" << "";
    QTest::newRow("add signal level") << "actionAddSignalLevel" << "toolBarScale" << 1 << "Add signal level"
                                      << "Add signal level" << ":/icon/icon/sig-level.png";
}

void TestChartWindow::toolBarActions()
{
    QFETCH(QString, name);
    QFETCH(QString, toolBar);
    QFETCH(int, place);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(QString, icon);

    // Built directly as a futures "15m" window so the coin and time frame texts in the rows match.
    auto* w = new ChartWindow({"ETHUSDT", "F"}, "15m", data, nullptr, &spot, &futures, &filter);
    QCOMPARE(w->objectName(), QStringLiteral("ChartWindow"));
    QCOMPARE(w->windowTitle(), QStringLiteral("ETHUSDT (Futures)"));
    // Three fixed tool bars along the top, in this order.
    QStringList bars;
    // findChildren returns the bars in child order, so the list comparison also checks their
    // order.
    for (QToolBar* bar : w->findChildren<QToolBar*>()) {
        QCOMPARE(w->toolBarArea(bar), Qt::TopToolBarArea);
        QVERIFY(!bar->isMovable());
        bars << bar->objectName();
    }
    QCOMPARE(bars, (QStringList{"toolBar_01", "toolBar_02", "toolBarScale"}));
    TM_CHILD(QToolBar, second, w, "toolBar_02");
    TM_CHILD(QToolBar, scale, w, "toolBarScale");
    QCOMPARE(second->iconSize(), QSize(15, 15));
    QCOMPARE(scale->iconSize(), QSize(15, 15));

    auto* bar = w->findChild<QToolBar*>(toolBar);
    QVERIFY(bar);
    // Guarded first, so a short bar fails here instead of reading past its actions.
    QVERIFY(place < bar->actions().size());
    QAction* action = bar->actions().at(place);
    QCOMPARE(action->objectName(), name);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->toolTip(), toolTip);
    if (icon.isEmpty()) {
        QVERIFY(action->icon().isNull());
    } else {
        QVERIFY(!action->icon().isNull());
        // QIcon has no equality, so both icons are drawn at the bar's 15 by 15 size and the images
        // compared.
        QCOMPARE(action->icon().pixmap(15, 15).toImage(), QIcon(icon).pixmap(15, 15).toImage());
    }
}

void TestChartWindow::timeFrameMenu_data()
{
    QTest::addColumn<QString>("choice"); // empty: the menu is closed without one
    QTest::addColumn<QString>("interval");
    QTest::newRow("a new interval") << "1h" << "1h";
    QTest::newRow("the last entry") << "1M" << "1M";
    QTest::newRow("closed without a choice") << "" << "5m";
}

void TestChartWindow::timeFrameMenu()
{
    QFETCH(QString, choice);
    QFETCH(QString, interval);
    ChartWindow* w = open("BTCUSDT");
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Waits until the graphics have started, so the interval the menu picks reaches the candles
    // too.
    QTRY_VERIFY(w->getGraphics()->isStarted());

    QStringList offered;
    bool seen = false;
    // The menu runs its own loop; it is read and answered from inside it.
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen = true;
        QAction* pick = nullptr;
        for (QAction* a : menu->actions()) {
            offered << a->text();
            if (a->text() == choice)
                pick = a;
        }
        if (pick) {
            // Making the entry active and pressing Return triggers it, as a user choosing it
            // would.
            menu->setActiveAction(pick);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            // Escape closes the menu without a choice, so the interval stays "5m".
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    // Called directly; it returns only once the menu has closed.
    w->on_actionTimeFrame_triggered();
    QVERIFY(seen);
    QCOMPARE(offered, (QStringList{"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d", "3d",
                                   "1w", "1M"}));
    QCOMPARE(w->getInterval(), interval);
    TM_CHILD(QAction, timeFrame, w, "actionTimeFrame");
    QCOMPARE(timeFrame->text(), interval);
    // The chosen interval must reach the action, the layout record and the candles alike.
    QCOMPARE(data->setChart.windows[0].interval, interval);
    QCOMPARE(w->getGraphics()->getCandles()->getInterval(), interval);
}

void TestChartWindow::templatesApplySaveCreateDelete()
{
    ChartWindow* a = open("BTCUSDT");
    TemplateCharts* dialog = a->getTemplateCharts();
    const QColor night(10, 20, 30);
    // The chooser stands in for the colour dialog, so no modal dialog opens and every pick returns
    // this colour.
    dialog->setChooser([night](const QColor&) { return night; });
    QMetaObject::invokeMethod(dialog, "on_selectBackgroundColor_clicked");
    // A pick changes the window's own colours at once, while the stored template is unchanged
    // until Apply.
    QCOMPARE(data->setChart.objCharts[0].bgColor, night);
    QCOMPARE(data->setChart.templates[0].bgColor, TemplateChart::builtInDefault().bgColor); // not yet saved

    // Apply stores the colours into the window's template, "Default".
    QMetaObject::invokeMethod(dialog, "on_setApply_clicked");
    QCOMPARE(data->setChart.templates[0].bgColor, night);
    ChartWindow* b = open("ETHUSDT");
    // A window opened after Apply takes the stored "Default" colours; objCharts[1] is this second
    // window's.
    QCOMPARE(data->setChart.objCharts[1].bgColor, night);

    // A new template from A's colours; "default" in any case is refused.
    dialog->nameField()->setText("Night");
    dialog->newTemplate();
    dialog->nameField()->setText("default");
    dialog->newTemplate();
    // "Default" plus "Night": the request named "default" added nothing.
    QCOMPARE(data->setChart.templates.size(), 2);
    dialog->show();
    auto* table = dialog->findChild<QTableWidget*>("tableTemplates");
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("Night"));

    // B takes "Night" from its own dialog, then "Night" goes: B keeps its colours.
    TemplateCharts* bDialog = b->getTemplateCharts();
    bDialog->show();
    TM_CHILD(QTableWidget, bTable, bDialog, "tableTemplates");
    // Changed in the stored template before B picks it, so the pick shows as B's grid turning red.
    data->setChart.templates[1].gridColor = Qt::red;
    // A double click on column 0 applies the template in that row; one on column 1 deletes it.
    bTable->cellDoubleClicked(1, 0);
    QCOMPARE(data->setChart.objCharts[1].gridColor, QColor(Qt::red));
    QCOMPARE(data->setChart.objCharts[0].gridColor, TemplateChart::builtInDefault().gridColor); // A untouched
    bTable->cellDoubleClicked(1, 1);
    QCOMPARE(data->setChart.templates.size(), 1);
    QCOMPARE(bTable->rowCount(), 1);
    // Deleting the template B uses leaves B's colours and its template name as they were.
    QCOMPARE(data->setChart.objCharts[1].gridColor, QColor(Qt::red));
    QCOMPARE(data->setChart.windows[1].templateName, QStringLiteral("Night"));

    // "Default" cannot be deleted.
    bTable->cellDoubleClicked(0, 1);
    QCOMPARE(data->setChart.templates.size(), 1);
    QCOMPARE(data->setChart.templates[0].name, QStringLiteral("Default"));
}

void TestChartWindow::cancelledColourKeepsTheColour()
{
    ChartWindow* w = open("BTCUSDT");
    TemplateCharts* dialog = w->getTemplateCharts();
    int asked = 0;
    dialog->setChooser([&asked](const QColor&) {
        ++asked;
        // An invalid colour, as a cancelled colour dialog gives.
        return QColor();
    });
    const ObjChart before = data->setChart.objCharts[0];
    // The shadow colour slot edits lineColorDown, which must keep its old, valid value when the
    // pick is cancelled.
    QMetaObject::invokeMethod(dialog, "on_selectShadowColorDown_clicked");
    QCOMPARE(asked, 1);
    QCOMPARE(data->setChart.objCharts[0].lineColorDown, before.lineColorDown);
    QVERIFY(data->setChart.objCharts[0].lineColorDown.isValid());
}

void TestChartWindow::contextMenuNearTheSelectedLevel_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("on the line") << 0 << true << QStringList{"editLevel", "deleteLevel"};
    // 5 px from the level still counts as on it, 6 px away no longer does; the sign of the offset
    // makes no difference to the test.
    QTest::newRow("5 px off") << 5 << true << QStringList{"editLevel", "deleteLevel"};
    QTest::newRow("6 px off") << -6 << true << QStringList{"editTemplate"};
    QTest::newRow("nothing selected") << 0 << false << QStringList{"editTemplate"};
}

void TestChartWindow::contextMenuNearTheSelectedLevel()
{
    QFETCH(int, offset);
    QFETCH(bool, selected);
    QFETCH(QStringList, entries);
    data->candlesSpot.append(tenCandles("BTCUSDT", "5m"));
    ChartWindow* w = open("BTCUSDT");
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Waits until the price axis has a range, so a price maps to a pixel row.
    QTRY_VERIFY(w->getGraphics()->getCandles()->priceAxis()->maxPrice > 0);
    data->levelsSpot << SymbolLebel{"BTCUSDT", 1, 105};
    SignalLevel* levels = w->getGraphics()->getSignalLevel();
    if (selected)
        levels->selectAt(levels->getCoord()->getCoordY(105));
    QCOMPARE(w->getSelectedLevel(), selected ? 105.0 : 0.0);

    TM_CHILD(QToolBar, scale, w, "toolBarScale");
    // The level's y, moved into window coordinates by adding the graphics widget's top and the
    // scale bar's height, then shifted by the row's offset.
    const int y = int(levels->getCoord()->getCoordY(105)) + w->getGraphics()->y() + scale->height() + offset;
    // Called directly to fill the menu without showing it; only the entries' object names are
    // compared.
    w->fillContextMenu(QPoint(100, y));
    QStringList names;
    for (const QAction* a : w->getContextMenu()->actions())
        names << a->objectName();
    QCOMPARE(names, entries);
}

void TestChartWindow::deleteKey()
{
    data->candlesSpot.append(tenCandles("BTCUSDT", "5m"));
    ChartWindow* w = open("BTCUSDT");
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY(w->getGraphics()->getCandles()->priceAxis()->maxPrice > 0);
    data->levelsSpot << SymbolLebel{"BTCUSDT", 1, 105} << SymbolLebel{"BTCUSDT", 1, 102};
    // With no level selected, Delete removes nothing.
    QTest::keyClick(w, Qt::Key_Delete);
    QCOMPARE(data->levelsSpot.size(), 2);
    SignalLevel* levels = w->getGraphics()->getSignalLevel();
    levels->selectAt(levels->getCoord()->getCoordY(105));
    QTest::keyClick(w, Qt::Key_Delete);
    // Only the selected level at 105 goes; the one at 102 stays.
    QCOMPARE(data->levelsSpot.size(), 1);
    QCOMPARE(data->levelsSpot[0].price, 102.0);
}

void TestChartWindow::followsTheLanguage()
{
    // Opened in English (the source texts), switched to Russian while open,
    // and back.
    ChartWindow* w = open("BTCUSDT");
    SignalLevel* levels = w->getGraphics()->getSignalLevel();
    // The form's actions live as long as the window; a language change only
    // renames them.
    TM_CHILD(QAction, coin, w, "actionCoin");
    TM_CHILD(QAction, zoomIn, w, "actionZoom_In");
    TM_CHILD(QAction, walls, w, "actionBigLimitOrder");
    TM_CHILD(QAction, timeFrame, w, "actionTimeFrame");
    TM_CHILD(QAction, history, w, "actionWallHistory");
    // Read afresh on each call, so every comparison sees the texts after the latest language
    // change.
    auto texts = [&] {
        return QStringList{w->windowTitle(),
                           coin->text(),
                           zoomIn->text(),
                           walls->toolTip(),
                           timeFrame->text(),
                           w->getSelectSymbol()->windowTitle(),
                           w->getTemplateCharts()->windowTitle(),
                           levels->dialog()->windowTitle(),
                           levels->errorField()->text(),
                           history->text()};
    };
    const QStringList english{"BTCUSDT (Spot)", "BTCUSDT (Spot)", "Zoom In", "Big limit order", "5m",
                              "Select Coin", "Setting chart", "Signal level", "Enter a price greater than zero.",
                              "Wall history"};
    QCOMPARE(texts(), english);

    QTranslator russian;
    QVERIFY(russian.load(QStringLiteral(":/i18n/i18n/ru_RU")));
    QCoreApplication::installTranslator(&russian);
    // Delivers the language change events, so the window renames its texts before they are read.
    QCoreApplication::processEvents();
    QCOMPARE(texts(), (QStringList{"BTCUSDT (Спот)", "BTCUSDT (Спот)", "Увеличить", "Крупные лимитные заявки", "5m",
                                   "Выбор монеты", "Настройка графика", "Сигнальный уровень",
                                   "Введите цену больше нуля.", "История стен"}));

    QCoreApplication::removeTranslator(&russian);
    // Removing the translator must bring back every English text, the window title included.
    QCoreApplication::processEvents();
    QCOMPARE(texts(), english);
}

void TestChartWindow::wallHistoryToggleAskAndAnswer()
{
    QTemporaryDir work;
    QVERIFY(QDir(work.path()).mkdir("data"));
    const QString savedDir = QDir::currentPath();
    // For this test only, the working directory is a temporary one holding an empty data folder.
    QVERIFY(QDir::setCurrent(work.path()));
    struct Back
    {
        QString dir;
        // Puts the old working directory back when the test leaves, even when a failed check
        // returns early.
        ~Back() { QDir::setCurrent(dir); }
    } back{savedDir};

    data->candlesFutures.append(tenCandles("ETHUSDT", "5m"));
    // Built directly as a futures window, since open() makes spot ones.
    auto* w = new ChartWindow({"ETHUSDT", "F"}, "5m", data, nullptr, &spot, &futures, &filter);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The history asks only once candles are drawn, so the test waits for the price axis first.
    QTRY_VERIFY(w->getGraphics()->getCandles()->priceAxis()->maxPrice > 0);
    TM_CHILD(QAction, toggle, w, "actionWallHistory");
    WallBands* bands = w->getGraphics()->getWallBands();
    // Off by default: nothing asked, nothing drawn.
    QVERIFY(toggle->isCheckable());
    QVERIFY(!toggle->isChecked());
    // Connected before the zoom, so a question caused by that redraw would be recorded.
    QVector<Question>& wanted = questions(w);
    w->getGraphics()->zoom(1);
    QCOMPARE(wanted.size(), 0);

    // Turning it on while candles are drawn asks at once, with no redraw needed.
    toggle->trigger();
    QCOMPARE(wanted.size(), 1);
    const Question q = wanted.takeFirst();
    QCOMPARE(q.market, Market::Futures);
    QCOMPARE(q.pair, QStringLiteral("ETHUSDT"));
    const qint64 from = q.from, to = q.to;
    const DbCandle& list = data->candlesFutures.last();
    QVERIFY(from <= qint64(list.candles.last().openTime));
    QVERIFY(to >= qint64(list.candles.first().openTime));
    // The choice is saved at once, for windows opened later.
    QCOMPARE(Setting::text(Setting().ReadSetting(), ChartWindow::wallHistoryKey()), QStringLiteral("true"));

    WallBand wall;
    wall.price = 105;
    wall.firstSeenMs = qint64(list.candles.at(6).openTime);
    // Answered with the question's own serial and span, so the wall is kept and drawn.
    w->setWallHistory(q.serial, from, to, {wall});
    QVERIFY(!bands->batch()->isEmpty());

    // Only the journal's writes of this pair and market ask again.
    w->journalWrote(Market::Spot, "ETHUSDT");
    w->journalWrote(Market::Futures, "BTCUSDT");
    QVERIFY(!bands->refreshTimer()->isActive());
    // A write for this window's pair and market starts the timer instead of asking at once.
    w->journalWrote(Market::Futures, "ETHUSDT");
    QVERIFY(bands->refreshTimer()->isActive());

    // A window opened now takes the last choice, and asks once it has drawn.
    data->candlesSpot.append(tenCandles("BTCUSDT", "5m"));
    // Spot BTCUSDT, with candles added just before so it has something to draw.
    ChartWindow* next = open("BTCUSDT");
    const QVector<Question>& nextWanted = questions(next);
    next->show();
    QVERIFY(QTest::qWaitForWindowExposed(next));
    TM_CHILD(QAction, nextToggle, next, "actionWallHistory");
    QVERIFY(nextToggle->isChecked());
    // Polled, because the question comes only after the new window has drawn its candles.
    QTRY_COMPARE(nextWanted.size(), 1);
    QCOMPARE(nextWanted.at(0).market, Market::Spot);

    // Off: nothing drawn, and the choice saved for the windows after it.
    toggle->trigger();
    QVERIFY(bands->batch()->isEmpty());
    QVERIFY(!bands->refreshTimer()->isActive());
    QCOMPARE(Setting::text(Setting().ReadSetting(), ChartWindow::wallHistoryKey()), QStringLiteral("false"));
    ChartWindow* third = open("BTCUSDT");
    TM_CHILD(QAction, thirdToggle, third, "actionWallHistory");
    QVERIFY(!thirdToggle->isChecked());
}

QTEST_MAIN(TestChartWindow)
#include "tst_chartwindow.moc"
