// The chart layout across restarts: three windows on different markets and
// intervals, moved and resized, come back twice at the same places, with the
// same view sizes and templates; broken records are skipped; every window
// closed at once (a logout), in any order, comes back with the wall journal.
#include "ChartWindow.h"
#include "Data.h"
#include "Endpoints.h"
#include "Graphics.h"
#include "HttpResponder.h"
#include "MainWindow.h"
#include "SetChart.h"
#include "WallJournalWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One chart window as the user sees it: the pair split into symbol and market part, the interval,
// the top-left corner, the size of its graphics view and the template name kept in the layout
// store. Equality needs all five to match, so a restart must restore every one of them.
struct Shown
{
    QStringList coin;
    QString interval;
    QPoint pos;
    QSize view;
    QString templateName;
    bool operator==(const Shown& o) const
    {
        return coin == o.coin && interval == o.interval && pos == o.pos && view == o.view
            && templateName == o.templateName;
    }
};

// Builds one Shown for each chart window that is a direct child of the main window, then sorts the
// list by x. This lets lists from two runs line up whatever order the children come in. The first
// test places its windows at x 20, 240 and 460, so their order is fixed.
QList<Shown> charts(MainWindow& main)
{
    QList<Shown> out;
    const SetChart& layout = main.getData()->setChart;
    for (ChartWindow* w : main.findChildren<ChartWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The template name comes from the store's record at the window's own index, not from the
        // window, so the test checks what will be saved.
        const OpenWindow& record = layout.windows[int(w->getIndex())];
        // The qualified call takes the plain widget size of the graphics view.
        out.append({w->getCoin(), w->getInterval(), w->geometry().topLeft(), w->getGraphics()->QWidget::size(),
                    record.templateName});
    }
    std::sort(out.begin(), out.end(), [](const Shown& a, const Shown& b) { return a.pos.x() < b.pos.x(); });
    return out;
}

} // namespace

namespace QTest {
// Lets QCOMPARE print a Shown when a comparison fails, for example "BTCUSDT;S 5m at 20,30 view …".
// The text is copied with qstrdup because QTest frees the returned string itself.
template <>
char* toString(const Shown& s)
{
    return qstrdup(QStringLiteral("%1 %2 at %3,%4 view %5x%6 template %7")
                       .arg(s.coin.join(';'), s.interval)
                       .arg(s.pos.x())
                       .arg(s.pos.y())
                       .arg(s.view.width())
                       .arg(s.view.height())
                       .arg(s.templateName)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class TestChartLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowsComeBackAsTheyWere();
    void brokenRecordsSkipped();
    void everythingClosedAtOnce_data();
    void everythingClosedAtOnce();

private:
    // One local HTTP responder serves both the spot and the futures REST base for every test here.
    HttpResponder server;
    Endpoints endpoints;
    // All test functions share this directory; "data/chart.dat" resolves inside it, so each test
    // removes or rewrites the file itself.
    QTemporaryDir work;
    // The working directory from before the tests, restored in cleanupTestCase.
    QString savedDir;
};

void TestChartLayout::initTestCase()
{
    QVERIFY(server.listen());
    const QByteArray base = server.base().toString().toLatin1();
    // Both REST bases in the endpoints point at the same local server.
    endpoints = Endpoints::fromJson("{\"spotRest\":\"" + base + "\",\"futuresRest\":\"" + base + "\"}");
    QVERIFY(work.isValid());
    savedDir = QDir::currentPath();
    // From here on, every relative path the window uses lands in the temporary directory.
    QVERIFY(QDir::setCurrent(work.path()));
    QVERIFY(QDir().mkpath("data"));
}

void TestChartLayout::cleanupTestCase()
{
    QDir::setCurrent(savedDir);
}

void TestChartLayout::windowsComeBackAsTheyWere()
{
    // Starts with no saved layout, so only the three windows opened below end up recorded.
    QFile::remove("data/chart.dat");
    QList<Shown> before;
    {
        MainWindow main(endpoints);
        const struct
        {
            QStringList coin;
            QString interval;
            QPoint pos;
            QSize size;
        } opened[] = {
            {{"BTCUSDT", "S"}, "5m", {20, 30}, {300, 220}},
            {{"ETHUSDT", "F"}, "1h", {240, 60}, {260, 240}},
            {{"SOLUSDT", "S"}, "1M", {460, 90}, {320, 200}},
        };
        for (const auto& o : opened) {
            // Each chart opens on 5m and is switched afterwards, so the later interval change, not
            // the opening one, must reach the saved layout; "1M" covers a monthly interval.
            ChartWindow* w = main.openChart(o.coin, "5m");
            QVERIFY(QTest::qWaitForWindowExposed(w));
            w->changeInterval(o.interval);
            w->move(o.pos);
            w->resize(o.size);
        }
        // The last chart opened (SOLUSDT) gets a new "Night" template, registered in the store
        // under its index and applied to the window.
        ChartWindow* night = main.lastChart();
        main.getData()->setChart.setNewTemplate("Night", night->getIndex());
        night->setTemplate("Night");
        QTRY_COMPARE(charts(main).size(), 3);
        // Waits until the view of the rightmost window has the width and height of the store's
        // last record. Only then is the resize in the record, and the snapshot can be taken.
        QTRY_VERIFY(charts(main).last().view == main.getData()->setChart.windows.last().width * QSize(1, 0)
                                                   + main.getData()->setChart.windows.last().height * QSize(0, 1));
        before = charts(main);
        // Closing the main window is what writes the layout that the restarts below read.
        QVERIFY(main.close());
    }
    // Two starts in a row: the second reads the layout that a restored session wrote on exit, so a
    // round trip must not drift.
    for (int start = 0; start < 2; ++start) {
        MainWindow main(endpoints);
        QList<Shown> now;
        // The assignment sits inside the retry, so now is fetched again until all three windows
        // have been rebuilt from the file.
        QTRY_COMPARE((now = charts(main)).size(), 3);
        for (ChartWindow* w : main.findChildren<ChartWindow*>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY(QTest::qWaitForWindowExposed(w));
        // Market, interval, position, view size and template must all equal the first run's.
        QTRY_COMPARE(charts(main), before);
        QVERIFY(main.close());
    }
}

// Writes three window records by hand, with numbers as strings. Only the ETHUSDT record may open.
// The others differ from it by a coin with no market part and by a 7m interval. The one that opens
// is far off screen, with zero width and a huge height.
void TestChartLayout::brokenRecordsSkipped()
{
    const QJsonArray windows{
        QJsonObject{{"coin", "BTCUSDT"}, {"interval", "5m"}, {"posX", "10"}, {"posY", "10"}, {"width", "300"},
                    {"height", "200"}},
        QJsonObject{{"coin", "BTCUSDT;S"}, {"interval", "7m"}, {"posX", "10"}, {"posY", "10"}, {"width", "300"},
                    {"height", "200"}},
        QJsonObject{{"coin", "ETHUSDT;F"}, {"interval", "15m"}, {"posX", "-5000"}, {"posY", "10"}, {"width", "0"},
                    {"height", "99999999"}},
    };
    QFile f("data/chart.dat");
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The window list is nested as JSON text inside the "OpenWindow" string value, not as an
    // array.
    f.write(QJsonDocument(QJsonObject{{"OpenWindow", QString::fromUtf8(QJsonDocument(windows).toJson())}}).toJson());
    f.close();
    MainWindow main(endpoints);
    const QList<ChartWindow*> opened = main.findChildren<ChartWindow*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(opened.size(), 1);
    ChartWindow* w = opened.first();
    QCOMPARE(w->getCoin(), (QStringList{"ETHUSDT", "F"}));
    // Back on the screen, no larger than it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // (the platform may still add its frame around it)
    QVERIFY(screen.contains(w->geometry().topLeft()));
    QVERIFY(w->geometry().width() <= screen.width() && w->geometry().height() <= screen.height());
    // A saved width of zero must still give a window with some area.
    QVERIFY(!w->geometry().isEmpty());
}

void TestChartLayout::everythingClosedAtOnce_data()
{
    // The windows closed one after another within one turn of the event
    // loop, as the desktop does at a logout: "main", "journal", a chart by
    // its number; or Qt's own closeAllWindows, in its own order.
    QTest::addColumn<QStringList>("order");
    // Numbers are indices into the charts in opening order: "0" is BTCUSDT, "1" ETHUSDT, "2"
    // SOLUSDT.
    QTest::newRow("charts, journal, main") << QStringList{"0", "1", "2", "journal", "main"};
    QTest::newRow("main first") << QStringList{"main", "0", "1", "2", "journal"};
    QTest::newRow("main between the charts") << QStringList{"1", "journal", "main", "2", "0"};
    // An empty list makes the test body call QApplication::closeAllWindows instead.
    QTest::newRow("QApplication::closeAllWindows") << QStringList{};
}

void TestChartLayout::everythingClosedAtOnce()
{
    QFETCH(QStringList, order);
    // Both files are removed so the next start can only see what this closing sequence wrote.
    QFile::remove("data/chart.dat");
    QFile::remove("data/setting.set");
    const QList<QStringList> coins{{"BTCUSDT", "S"}, {"ETHUSDT", "F"}, {"SOLUSDT", "S"}};
    {
        MainWindow main(endpoints);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QList<ChartWindow*> opened;
        for (const QStringList& coin : coins) {
            opened << main.openChart(coin);
            QVERIFY(QTest::qWaitForWindowExposed(opened.last()));
        }
        // The wall journal is opened through the main window; whether it comes back is checked
        // through openAtStart.
        main.openWallJournal();
        QVERIFY(main.getJournalWindow());
        QVERIFY(QTest::qWaitForWindowExposed(main.getJournalWindow()));

        if (order.isEmpty()) {
            QApplication::closeAllWindows();
        } else {
            for (const QString& which : order) {
                QWidget* w = which == "main" ? static_cast<QWidget*>(&main)
                    : which == "journal"     ? static_cast<QWidget*>(main.getJournalWindow())
                                             : opened.at(which.toInt());
                // Every close must be accepted, even those of charts and the journal after the
                // main window has already closed.
                QVERIFY(w->close());
            }
        }
        QVERIFY(!main.isVisible());
    }
    MainWindow main(endpoints);
    QList<QStringList> reopened;
    for (ChartWindow* w : main.findChildren<ChartWindow*>(QString(), Qt::FindDirectChildrenOnly))
        reopened << w->getCoin();
    // Sorted, the coins read BTCUSDT, ETHUSDT, SOLUSDT, the same order as coins, so any closing
    // order compares the same.
    std::sort(reopened.begin(), reopened.end());
    QCOMPARE(reopened, coins);
    QVERIFY(WallJournalWindow::openAtStart());
    // The journal must be shown again at the next start, not just flagged.
    QTRY_VERIFY(main.getJournalWindow() && main.getJournalWindow()->isVisible());
}

QTEST_MAIN(TestChartLayout)
#include "tst_chartlayout.moc"
