// The density table widget: its header row, the two blocks with their title
// rows, the cells of a row, clicks, sorting, refresh and language changes.
#include "BotFilter.h"
#include "Data.h"
#include "Endpoints.h"
#include "Filter.h"
#include "ListedPairs.h"
#include "LoadFutures.h"
#include "LoadSpot.h"
#include "MaxLimit.h"
#include "Table.h"
#include "TableRows.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// Marks every text it translates, so a test can see which texts follow a
// language change.
class MarkingTranslator : public QTranslator
{
public:
    // Ignores the context and plural arguments and wraps the source text in angle brackets, so
    // "Coin" comes back as "<Coin>". Any text that does not go through translation keeps its plain
    // form, which is how textsFollowALanguageChange tells translated texts from untranslated ones.
    QString translate(const char*, const char* source, const char* = nullptr, int = -1) const override
    {
        return QStringLiteral("<") + QString::fromUtf8(source) + QStringLiteral(">");
    }
    // A QTranslator with no file loaded reports itself empty; returning false keeps this one from
    // being treated as empty although it loads nothing.
    bool isEmpty() const override { return false; }
};

// Builds a live record aged ageSeconds. Both confirmation clocks are set to now, and quantity is
// dollars / 100 at price 100, so quantity × price equals dollars: record("AUSDT", 300000) has
// quantity 3000. Side 0 shows as "bid" and side 1 as "ask" in the tests below.
Symbol record(const QString& pair, double dollars, int side = 0, qint64 ageSeconds = 60)
{
    // One timestamp for both since and confirmed, so the age between them is exactly ageSeconds.
    const QDateTime now = QDateTime::currentDateTime();
    Symbol s;
    s.symbol = pair;
    s.since = now.addSecs(-ageSeconds);
    s.confirmed = now;
    s.confirmedSteadyMs = Clock::system().steadyMs();
    s.price = 100;
    s.tecPrice = 100.5;
    s.quantity = dollars / 100;
    s.volumeDollar = dollars;
    s.side = side;
    return s;
}

} // namespace

// Each test slot starts from a fresh Data and MaxLimit made by init and destroyed by cleanup.
// QtTest runs every slot on this same object, so any member a test changes has to be reset in
// init.
class TestDensityTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void headerRow();
    // A _data slot supplies the rows that the test of the same name reads with QFETCH.
    void blocks_data();
    void blocks();
    void clicks_data();
    void clicks();
    void cellsOfARow();
    void notLiveRowsAreGreyed();
    void lastRowsStayWhenTheStoreEmpties();
    void headerClicksSortAtOnce();
    void filterChangesApplyAtTheNextRefresh();
    void timersDriveRefreshAndRestart();
    void textsFollowALanguageChange();
    void russianTexts();
    void headerWordsAndPricesAreNotCut_data();
    void headerWordsAndPricesAreNotCut();
    void typicalColumnAndMinimum();

private:
    // Appends the first spots and futures pairs of the lists to the store and rebuilds the table;
    // at most three of each, the size of the lists.
    void fill(int spots, int futures);
    // Text of a cell, or "(none)" when the cell has no item.
    QString text(int row, int column) const;
    // One string per table row: the title of a title row, otherwise the text in column 1.
    QStringList column1() const;

    // Owned here and deleted in cleanup, after maxLimit.
    Data* data = nullptr;
    // MaxLimit and Data keep pointers to these lists, so a test that adds a name (DUSDT,
    // 1000SATSUSDT) changes what the next rebuild sees.
    QStringList spotList, futuresList;
    // Passed by pointer to MaxLimit, so a change to a field takes effect at the next outTable and
    // not before (see filterChangesApplyAtTheNextRefresh).
    Filter filter;
    BotFilter bot;
    MaxLimit* maxLimit = nullptr;
    // Owned by maxLimit; it is never deleted on its own.
    QTableWidget* widget = nullptr;
};

void TestDensityTable::init()
{
    // The lists are handed to Data before setData, so MaxLimit starts with a store that already
    // knows its pairs.
    data = new Data;
    // Pairs without exchange information get no book, so the scanners leave
    // the records these tests put into the store alone.
    spotList = QStringList{"AUSDT", "BUSDT", "CUSDT"};
    futuresList = QStringList{"XUSDT", "YUSDT", "ZUSDT"};
    data->setList(&spotList);
    data->setListFutures(&futuresList);
    // Resets every field a previous test changed, then sets $100 000 minimums. fill's records
    // start at $300 000, so they all pass.
    filter = Filter();
    filter.minVolumeDollar = 100000;
    filter.minVolumeDollarFutures = 100000;
    maxLimit = new MaxLimit;
    maxLimit->resize(900, 400);
    // Everything MaxLimit reads on a rebuild comes through these pointers.
    maxLimit->setData(&spotList, &futuresList, data, &filter, &bot);
    widget = maxLimit->tableWidget();
}

void TestDensityTable::cleanup()
{
    // The window goes first, so nothing that points at data outlives it.
    delete maxLimit;
    delete data;
}

void TestDensityTable::fill(int spots, int futures)
{
    // Spot records get 300000 + i dollars and futures records 600000 + i with side 1. No two
    // amounts are equal, and store order is list order.
    for (int i = 0; i < spots; ++i)
        data->spots.append(record(spotList.at(i), 300000 + i));
    for (int i = 0; i < futures; ++i)
        data->futures.append(record(futuresList.at(i), 600000 + i, 1));
    // Without this rebuild the widget still shows the rows from before.
    maxLimit->outTable();
}

QString TestDensityTable::text(int row, int column) const
{
    const QTableWidgetItem* item = widget->item(row, column);
    // The marker lets a missing item be compared as text instead of dereferencing null. It is
    // expected for the header's chart column and for the hidden typical column.
    return item ? item->text() : QStringLiteral("(none)");
}

QStringList TestDensityTable::column1() const
{
    QStringList out;
    for (int row = 0; row < widget->rowCount(); ++row)
        out << (widget->item(row, 0) && widget->columnSpan(row, 0) == 7 ? widget->item(row, 0)->text() : text(row, 1));
    return out;
}

// Row 0 is a row of items acting as the header; the widget's own headers stay hidden, and the
// table takes no edits, selection or focus.
void TestDensityTable::headerRow()
{
    // The ninth column, "×typical", is there but hidden until asked for.
    QCOMPARE(widget->columnCount(), 9);
    QVERIFY(widget->isColumnHidden(TableRows::kTypicalColumn));
    QVERIFY(!maxLimit->typicalColumnShown());
    QCOMPARE(widget->rowCount(), 1);
    QVERIFY(widget->horizontalHeader()->isHidden());
    QVERIFY(widget->verticalHeader()->isHidden());
    QCOMPARE(widget->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(widget->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(widget->focusPolicy(), Qt::NoFocus);

    // Column 2 has no header item: "Coin" spans columns 1 and 2, so the fixed 22-pixel chart
    // column sits under the coin title.
    const QStringList expected = {"Location time", "Coin", "(none)", "Type", "Dollars in the level", "Price",
                                  "Volume in coins", "Distance of price to density"};
    for (int column = 0; column < 8; ++column)
        QCOMPARE(text(0, column), expected.at(column));
    QCOMPARE(widget->columnSpan(0, 1), 2);
    QCOMPARE(widget->columnWidth(2), 22);
    QCOMPARE(widget->horizontalHeader()->sectionResizeMode(2), QHeaderView::Fixed);
    QCOMPARE(widget->horizontalHeader()->sectionResizeMode(7), QHeaderView::Fixed);

    // On screen the other columns share the width; the chart column keeps
    // its 22 pixels whatever the window's size.
    maxLimit->show();
    QVERIFY(QTest::qWaitForWindowExposed(maxLimit));
    for (const int width : {1400, 1000}) {
        maxLimit->resize(width, 400);
        QCoreApplication::processEvents();
        QCOMPARE(widget->columnWidth(2), 22);
        QVERIFY(widget->columnWidth(3) > 22);
        // Together with the next check, the header length is within the viewport and less than 8
        // pixels short of it, so the columns fill the width without a horizontal scroll.
        QVERIFY(widget->horizontalHeader()->length() <= widget->viewport()->width());
        QVERIFY(widget->horizontalHeader()->length() > widget->viewport()->width() - 8);
    }
}

void TestDensityTable::blocks_data()
{
    QTest::addColumn<int>("spots");
    QTest::addColumn<int>("futures");
    // A table row is the header ("Coin"), a block title ("SPOTS" or "FUTURES") or a pair, and spot
    // rows come first.
    QTest::addColumn<QStringList>("rows"); // column 1, or the title of a title row

    QTest::newRow("only futures") << 0 << 2 << QStringList{"Coin", "FUTURES", "XUSDT", "YUSDT"};
    QTest::newRow("only spot") << 2 << 0 << QStringList{"Coin", "SPOTS", "AUSDT", "BUSDT"};
    QTest::newRow("both") << 2 << 3 << QStringList{"Coin", "SPOTS", "AUSDT", "BUSDT", "FUTURES", "XUSDT", "YUSDT", "ZUSDT"};
}

void TestDensityTable::blocks()
{
    QFETCH(int, spots);
    QFETCH(int, futures);
    QFETCH(QStringList, rows);

    fill(spots, futures);
    QCOMPARE(column1(), rows);
    const Table* table = maxLimit->table();
    // A block's count includes its title row: 2 spots give spotCount 3, and an empty block counts
    // 0.
    QCOMPARE(table->spotCount, spots ? spots + 1 : 0);
    QCOMPARE(table->futuresCount, futures ? futures + 1 : 0);
    // The futures title follows the header row and the spot block: with 2 spots it is at 3 + 1 =
    // 4, with none at 1, and −1 when there are no futures.
    QCOMPARE(table->futuresTitleRow, futures ? table->spotCount + 1 : -1);
    for (int row = 1; row < widget->rowCount(); ++row) {
        const bool title = rows.at(row) == "SPOTS" || rows.at(row) == "FUTURES";
        // Title rows span 7 columns and are centred, and column 7 of a title row holds no item.
        QCOMPARE(widget->columnSpan(row, 0), title ? 7 : 1);
        if (title) {
            QCOMPARE(widget->item(row, 0)->textAlignment(), int(Qt::AlignCenter));
            QCOMPARE(widget->item(row, 7), nullptr);
        }
    }
    // A rebuild with fewer rows leaves no span of the old title rows behind.
    data->spots.clear();
    // This record is built with side 0 but stored as futures; a single row is enough to test the
    // rebuild.
    data->futures = {record("ZUSDT", 700000)};
    maxLimit->outTable();
    QCOMPARE(column1(), (QStringList{"Coin", "FUTURES", "ZUSDT"}));
    // Row 2 is now a pair row and must span one column whatever it held before, while the header's
    // two-column "Coin" span is set again.
    QCOMPARE(widget->columnSpan(2, 0), 1);
    QCOMPARE(widget->columnSpan(0, 1), 2);
}

void TestDensityTable::clicks_data()
{
    QTest::addColumn<int>("spots");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // The payload is the pair and the market letter, "S" for spot and "F" for futures.
    QTest::addColumn<QStringList>("chart");  // emitted by openChart, empty for none
    // "before" means the click leaves the clipboard as it was.
    QTest::addColumn<QString>("clipboard"); // after the click

    // Two spot rows (2, 3), futures title at 4, futures rows 5 to 7.
    QTest::newRow("chart icon, spot") << 2 << 2 << 2 << QStringList{"AUSDT", "S"} << "before";
    QTest::newRow("chart icon, last spot") << 2 << 3 << 2 << QStringList{"BUSDT", "S"} << "before";
    QTest::newRow("chart icon, futures") << 2 << 5 << 2 << QStringList{"XUSDT", "F"} << "before";
    QTest::newRow("chart icon, last futures") << 2 << 7 << 2 << QStringList{"ZUSDT", "F"} << "before";
    QTest::newRow("only futures: row 2 is futures") << 0 << 2 << 2 << QStringList{"XUSDT", "F"} << "before";
    QTest::newRow("SPOTS title, chart column") << 2 << 1 << 2 << QStringList() << "before";
    QTest::newRow("FUTURES title, chart column") << 2 << 4 << 2 << QStringList() << "before";
    QTest::newRow("only futures: its title") << 0 << 1 << 2 << QStringList() << "before";
    QTest::newRow("FUTURES title, first column") << 2 << 4 << 0 << QStringList() << "before";
    QTest::newRow("header, chart column") << 2 << 0 << 2 << QStringList() << "before";
    // Row 9 lies past the last row, 7.
    QTest::newRow("below the last row") << 2 << 9 << 2 << QStringList() << "before";
    QTest::newRow("pair name copies, spot") << 2 << 2 << 1 << QStringList() << "AUSDT";
    QTest::newRow("pair name copies, futures") << 2 << 6 << 1 << QStringList() << "YUSDT";
    QTest::newRow("title row copies nothing") << 2 << 4 << 1 << QStringList() << "before";
    QTest::newRow("header copies nothing") << 2 << 0 << 1 << QStringList() << "before";
    QTest::newRow("price cell does nothing") << 2 << 2 << 5 << QStringList() << "before";
}

void TestDensityTable::clicks()
{
    QFETCH(int, spots);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QStringList, chart);
    QFETCH(QString, clipboard);

    // Three futures in every case, so in "only futures" the futures rows are 2 to 4.
    fill(spots, 3);
    // A known clipboard text, so any copy shows up as a change.
    QApplication::clipboard()->setText("before");
    QSignalSpy opened(maxLimit, &MaxLimit::openChart);
    // Emitting the signal directly needs no on-screen geometry.
    emit widget->cellClicked(row, column);
    if (chart.isEmpty()) {
        QCOMPARE(opened.count(), 0);
    } else {
        QCOMPARE(opened.count(), 1);
        // The first emission's argument list, and the QStringList that is its first argument.
        QCOMPARE(opened.first().first().toStringList(), chart);
    }
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    // A click on the header's "Coin" sorts; no other click here does.
    QCOMPARE(maxLimit->currentSortState(), row == 0 && column == 1 ? 3 : 0);
    // A sort changes only the header's icon, never its text.
    QCOMPARE(text(0, 0), QString("Location time"));
}

void TestDensityTable::cellsOfARow()
{
    // Band two starts above $1 000 000 and band three above $2 000 000; the spot volume of 1 500
    // 000.9 lands in band two.
    filter.volumeDollarMinTwo = 1000000;
    filter.volumeDollarMinTree = 2000000;
    // Prices at each pair's tick, every digit of it; a quantity in billions.
    data->setExchangeInfo(Market::Spot, QJsonArray{listedPair("AUSDT", "0.01000000")});
    data->setExchangeInfo(Market::Futures, QJsonArray{listedPair("XUSDT", "0.00000001")});
    // An age of 3903 s shows as "1:05:03" (3600 + 300 + 3); the futures age of 10 s shows as
    // "0:00:10".
    Symbol spot = record("AUSDT", 0, 0, 3903);
    spot.price = 101234.56;
    spot.tecPrice = 101000;
    spot.quantity = 23.4;
    // Dollars and coins are shortened: 1 500 000.9 shows as "1.5m", 300 000 as "300k" and 24 300
    // 000 000 coins as "24.3b". The distance column shows the price to tecPrice gap in percent,
    // 234.56 on about 101 000 giving "0.232%".
    spot.volumeDollar = 1500000.9; // band two
    Symbol futures = record("XUSDT", 0, 1, 10);
    futures.price = 0.0000823;
    futures.tecPrice = 0.0000822;
    futures.quantity = 24300000000.0;
    futures.volumeDollar = 300000; // above the futures minimum, in no band
    filter.volumeDollarMinFuturesOne = 300000;
    data->spots = {spot};
    data->futures = {futures};
    maxLimit->outTable();

    const QStringList spotTexts = {"1:05:03", "AUSDT", "", "bid", "1.5m", "101234.56", "23.4", "0.232%"};
    const QStringList futuresTexts = {"0:00:10", "XUSDT", "", "ask", "300k", "0.0000823", "24.3b", "0.122%"};
    for (int column = 0; column < 8; ++column) {
        QCOMPARE(text(2, column), spotTexts.at(column));
        QCOMPARE(text(4, column), futuresTexts.at(column));
    }

    // Band colour and black text on the pair, chart, number cells; none on the age.
    for (int column : {1, 4, 5, 6, 7}) {
        QCOMPARE(widget->item(2, column)->background().color(), filter.colorTwo);
        QCOMPARE(widget->item(2, column)->foreground().color(), QColor(Qt::black));
        QCOMPARE(widget->item(4, column)->background().style(), Qt::NoBrush);
        QCOMPARE(widget->item(4, column)->foreground().style(), Qt::NoBrush);
    }
    QCOMPARE(widget->item(2, 2)->background().color(), filter.colorTwo);
    // The chart icon is loaded from the resources, not just named.
    for (int row : {2, 4})
        QVERIFY(!widget->item(row, 2)->icon().availableSizes().isEmpty());
    QCOMPARE(widget->item(2, 0)->background().style(), Qt::NoBrush);
    QCOMPARE(widget->item(2, 0)->foreground().style(), Qt::NoBrush);
    // The side cell has colours of its own.
    QCOMPARE(widget->item(2, 3)->background().color(), QColor("#aad391"));
    QCOMPARE(widget->item(4, 3)->background().color(), QColor("#ff7575"));
    QCOMPARE(widget->item(2, 3)->foreground().color(), QColor(Qt::black));
    QCOMPARE(widget->item(4, 3)->foreground().color(), QColor(Qt::black));
}

void TestDensityTable::notLiveRowsAreGreyed()
{
    Symbol stale = record("AUSDT", 5000000, 0, 3903);
    // Age stops counting at the last confirmation: 3903 − 603 = 3300 s shows as "0:55:00". The
    // steady clock is moved back by the same 603 s so both clocks agree.
    stale.confirmed = QDateTime::currentDateTime().addSecs(-603); // book lost 10 minutes ago
    stale.confirmedSteadyMs = Clock::system().steadyMs() - 603000;
    data->spots = {stale, record("BUSDT", 5000000, 1, 5)};
    maxLimit->outTable();

    QCOMPARE(text(2, 0), QString("0:55:00"));
    QCOMPARE(text(2, 4), QString("5m"));
    // Every cell but the chart cell turns to the stale colour in italics, with no band background
    // and with a tooltip.
    for (int column : {0, 1, 3, 4, 5, 6, 7}) {
        const QTableWidgetItem* item = widget->item(2, column);
        QCOMPARE(item->foreground().color(), QColor(TableRows::kStaleColor));
        QCOMPARE(item->background().style(), Qt::NoBrush);
        QVERIFY(item->font().italic());
        QVERIFY(!item->toolTip().isEmpty());
    }
    // The live row next to it keeps its colours.
    QCOMPARE(widget->item(3, 4)->background().color(), filter.colorTree);
    QCOMPARE(widget->item(3, 3)->background().color(), QColor("#ff7575"));
    QVERIFY(!widget->item(3, 1)->font().italic());
    QVERIFY(widget->item(3, 1)->toolTip().isEmpty());
}

void TestDensityTable::lastRowsStayWhenTheStoreEmpties()
{
    fill(2, 1);
    const QStringList before = column1();
    // Six rows: Coin, SPOTS, AUSDT, BUSDT, FUTURES, XUSDT.
    QCOMPARE(before.size(), 6);

    data->spots.clear();
    data->futures.clear();
    // Both stores empty counts as no answer yet, so the last rows stay.
    maxLimit->outTable();
    QCOMPARE(column1(), before);

    // A store that still holds records, none of them at the minimum, is a
    // real answer: the blocks go.
    data->spots = {record("AUSDT", 99999)};
    // $99 999 is below the $100 000 minimum, so no pair qualifies and only the header row is left.
    maxLimit->outTable();
    QCOMPARE(column1(), QStringList{"Coin"});
    QCOMPARE(maxLimit->table()->futuresTitleRow, -1);
}

void TestDensityTable::headerClicksSortAtOnce()
{
    // Store order is BUSDT (30 s, $300k), CUSDT (10 s, $900k), AUSDT (20 s, $600k), so every sort
    // below gives a different order.
    data->spots = {record("BUSDT", 300000, 0, 30), record("CUSDT", 900000, 0, 10), record("AUSDT", 600000, 0, 20)};
    maxLimit->outTable();
    QCOMPARE(column1(), (QStringList{"Coin", "SPOTS", "BUSDT", "CUSDT", "AUSDT"}));

    struct Step
    {
        int column;
        int state;
        QStringList order;
    };
    const QString up = ":/image/icon/sort-up.png", down = ":/image/icon/sort-down.png";
    // Each click on a column steps through two sort states and then back to 0: age gives 1
    // (youngest first) and 2, coin gives 3 (A to Z), dollars give 5 (smallest first) and 6.
    const QList<Step> steps = {
        {0, 1, {"CUSDT", "AUSDT", "BUSDT"}}, // youngest first
        {0, 2, {"BUSDT", "AUSDT", "CUSDT"}},
        {0, 0, {"BUSDT", "CUSDT", "AUSDT"}}, // third click: store order, no icon
        {1, 3, {"AUSDT", "BUSDT", "CUSDT"}},
        {4, 5, {"BUSDT", "AUSDT", "CUSDT"}},
        {4, 6, {"CUSDT", "AUSDT", "BUSDT"}},
        {3, 6, {"CUSDT", "AUSDT", "BUSDT"}}, // "Type" does not sort
    };
    for (const Step& step : steps) {
        emit widget->cellClicked(0, step.column);
        QCOMPARE(maxLimit->currentSortState(), step.state);
        QCOMPARE(column1().mid(2), step.order);
        for (int column : {0, 1, 3, 4, 5, 6, 7}) {
            // The header cell stores its icon's resource path under Qt::UserRole, and the image is
            // present exactly when the path is.
            const QString icon = widget->item(0, column)->data(Qt::UserRole).toString();
            QCOMPARE(icon, TableRows::sortIcon(step.state, column));
            // The image itself, loaded from the resources.
            QCOMPARE(widget->item(0, column)->icon().availableSizes().isEmpty(), icon.isEmpty());
        }
    }
    // State 6 shows the down arrow on column 4. The next click there returns to store order and
    // clears every icon, and a click on the age column shows the up arrow of state 1.
    QCOMPARE(widget->item(0, 4)->data(Qt::UserRole).toString(), down);
    emit widget->cellClicked(0, 4);
    for (int column : {0, 1, 3, 4, 5, 6, 7})
        QVERIFY(widget->item(0, column)->data(Qt::UserRole).isNull());
    emit widget->cellClicked(0, 0);
    QCOMPARE(widget->item(0, 0)->data(Qt::UserRole).toString(), up);

    // The sort holds for the next refresh.
    data->spots.append(record("DUSDT", 300000, 0, 1));
    spotList << "DUSDT";
    maxLimit->outTable();
    QCOMPARE(column1().mid(2), (QStringList{"DUSDT", "CUSDT", "AUSDT", "BUSDT"}));
}

void TestDensityTable::filterChangesApplyAtTheNextRefresh()
{
    // Amounts $300 000, $300 001 and $300 002 give Coin, SPOTS and three pairs: 5 rows.
    fill(3, 0);
    QCOMPARE(widget->rowCount(), 5);
    filter.minVolumeDollar = 300001;    // drops AUSDT (300 000)
    filter.volumeDollarMinOne = 300001; // BUSDT sits at it, CUSDT above it
    filter.colorOne = QColor("#123456");
    // Changing the filter alone does not rebuild the table.
    QCOMPARE(widget->rowCount(), 5);
    maxLimit->outTable();
    // The minimum is inclusive: BUSDT at exactly 300 001 stays and AUSDT at 300 000 goes. The band
    // is exclusive: BUSDT, at the band value, has no colour, and only CUSDT above it gets
    // colorOne.
    QCOMPARE(column1().mid(2), (QStringList{"BUSDT", "CUSDT"}));
    QCOMPARE(widget->item(3, 1)->background().color(), QColor("#123456"));
    QCOMPARE(widget->item(2, 1)->background().style(), Qt::NoBrush);
}

void TestDensityTable::timersDriveRefreshAndRestart()
{
    QTimer* refresh = nullptr;
    QTimer* restart = nullptr;
    // Only direct children, told apart by interval: 5 s for the refresh and 20 minutes for the
    // restart. Every one must already be running.
    for (QTimer* timer : maxLimit->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
        QVERIFY(timer->isActive());
        if (timer->interval() == 5000)
            refresh = timer;
        else if (timer->interval() == 20 * 60 * 1000)
            restart = timer;
    }
    QVERIFY(refresh);
    QVERIFY(restart);

    data->spots = {record("AUSDT", 400000)};
    // QTimer::timeout can be emitted by name through the meta-object; the rows appear with no
    // explicit outTable.
    QVERIFY(QMetaObject::invokeMethod(refresh, "timeout"));
    QCOMPARE(column1(), (QStringList{"Coin", "SPOTS", "AUSDT"}));

    QVERIFY(!maxLimit->spotLoader()->restartRequested());
    QVERIFY(!maxLimit->futuresLoader()->restartRequested());
    // The restart timer asks the spot and futures loaders to restart.
    QVERIFY(QMetaObject::invokeMethod(restart, "timeout"));
    QVERIFY(maxLimit->spotLoader()->restartRequested());
    QVERIFY(maxLimit->futuresLoader()->restartRequested());
}

void TestDensityTable::textsFollowALanguageChange()
{
    fill(1, 1);
    // A book confirmed 60 s ago already counts as not live, which gives row 4 its tooltip.
    data->futures.first().confirmed = QDateTime::currentDateTime().addSecs(-60); // greyed
    data->futures.first().confirmedSteadyMs = Clock::system().steadyMs() - 60000;
    maxLimit->outTable();
    QVERIFY(widget->item(4, 1)->toolTip().startsWith("The book of XUSDT"));
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Delivers the LanguageChange event that installing a translator posts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    // No refresh in between: the texts change with the event itself.
    QCOMPARE(text(0, 0), QString("<Location time>"));
    QCOMPARE(text(0, 7), QString("<Distance of price to density>"));
    QCOMPARE(text(1, 0), QString("<SPOTS>"));
    QCOMPARE(text(3, 0), QString("<FUTURES>"));
    // Pair names and bid/ask stay untranslated; the headers, block titles and stale tooltips
    // follow the language.
    QCOMPARE(text(2, 3), QString("bid")); // the side is never translated
    for (int column : {0, 1, 4, 7})
        QVERIFY(widget->item(4, column)->toolTip().startsWith("<The book of XUSDT"));
    QVERIFY(widget->item(2, 1)->toolTip().isEmpty());
    QCOMPARE(column1(), (QStringList{"<Coin>", "<SPOTS>", "AUSDT", "<FUTURES>", "XUSDT"}));
    QVERIFY(QCoreApplication::removeTranslator(&translator));
    // Removing the translator and delivering the event brings the English texts back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(text(0, 4), QString("Dollars in the level"));
    QCOMPARE(text(3, 0), QString("FUTURES"));
    QVERIFY(widget->item(4, 1)->toolTip().startsWith("The book of XUSDT"));
}

void TestDensityTable::russianTexts()
{
    fill(1, 1);
    QTranslator translator;
    // The Russian translation is loaded from the resources.
    QVERIFY(translator.load(":/i18n/i18n/ru_RU"));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    const QStringList expected = {"Время нахождения", "Монета", "(none)", "Тип", "Долларов в уровне", "Цена",
                                  "Объем в монетах", "Расстояние цены до плотности"};
    for (int column = 0; column < 8; ++column)
        QCOMPARE(text(0, column), expected.at(column));
    QCOMPARE(text(1, 0), QString("СПОТ"));
    QCOMPARE(text(3, 0), QString("ФЬЮЧЕРС"));
    // The side stays "ask" in Russian.
    QCOMPARE(text(4, 3), QString("ask"));
    // Rows built later are in Russian too.
    maxLimit->outTable();
    QCOMPARE(text(3, 0), QString("ФЬЮЧЕРС"));
    // Every slot runs in the same application, so the translator must go before the next test.
    QVERIFY(QCoreApplication::removeTranslator(&translator));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// Every word of every header, a long pair name and a long price fit their
// columns in either language ("Время нахождения" and "Расстояние цены до
// плотности" were cut to "Время нахожде…" and "Расстоян…"); a window too
// narrow for all of them scrolls sideways rather than cutting one.
void TestDensityTable::headerWordsAndPricesAreNotCut_data()
{
    // An empty translation loads nothing.
    QTest::addColumn<QString>("translation"); // empty: the English source texts
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("scrolls");
    QTest::addColumn<bool>("typical"); // the "×typical" column shown

    // (The offscreen platform's font is larger than a desktop's.)
    QTest::newRow("English") << "" << 1000 << false << false;
    QTest::newRow("English, wide") << "" << 1400 << false << false;
    QTest::newRow("Russian") << "ru_RU" << 1000 << false << false;
    QTest::newRow("Russian, wide") << "ru_RU" << 1400 << false << false;
    QTest::newRow("Russian, too narrow for all") << "ru_RU" << 400 << true << false;
    QTest::newRow("English, ×typical column") << "" << 1000 << false << true;
    QTest::newRow("Russian, ×typical column") << "ru_RU" << 1000 << false << true;
}

void TestDensityTable::headerWordsAndPricesAreNotCut()
{
    QFETCH(QString, translation);
    QFETCH(int, width);
    QFETCH(bool, scrolls);
    QFETCH(bool, typical);
    // Switched before any rows exist, so the widths are set with the typical column already shown
    // or hidden.
    maxLimit->setTypicalColumnShown(typical);
    QTranslator translator;
    if (!translation.isEmpty()) {
        QVERIFY(translator.load(":/i18n/i18n/" + translation));
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }
    // The guard removes the translator and restores English even when a failed check returns
    // early. For English rows nothing was installed and the removal just returns false.
    const auto english = qScopeGuard([&translator] {
        QCoreApplication::removeTranslator(&translator);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    });
    // The event is delivered before fill, so the rows are built in the language under test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    // An eight-decimal tick for AUSDT, so its price keeps every digit.
    data->setExchangeInfo(Market::Spot, QJsonArray{listedPair("AUSDT", "0.00000001")});
    fill(3, 3);
    // The prices are changed after fill, so the table is rebuilt again.
    data->spots[0].price = 101234.56;
    data->spots[1].price = 0.00008231;
    maxLimit->outTable();
    maxLimit->show();
    QVERIFY(QTest::qWaitForWindowExposed(maxLimit));
    maxLimit->resize(width, 400);
    QCoreApplication::processEvents();

    // Room for a word: the item's margins and the style's padding.
    constexpr int kRoom = 12;
    for (int column = 0; column < widget->columnCount(); ++column) {
        const QTableWidgetItem* header = widget->item(0, column);
        // Only the typical column may be hidden, and only when it is switched off.
        QCOMPARE(widget->isColumnHidden(column), column == TableRows::kTypicalColumn && !typical);
        if (!header || widget->isColumnHidden(column))
            continue;
        // The two-column "Coin" header is measured over both its columns.
        const int cell = widget->columnWidth(column) + (widget->columnSpan(0, column) == 2 ? widget->columnWidth(column + 1) : 0);
        const QFontMetrics metrics(header->font());
        // Each word must fit on its own, so a header may wrap between words but no word is cut.
        for (const QString& word : header->text().split(' ', Qt::SkipEmptyParts))
            QVERIFY2(metrics.horizontalAdvance(word) + kRoom <= cell,
                     qPrintable(QStringLiteral("\"%1\" in %2 px").arg(word).arg(cell)));
    }
    // Sets both the record's symbol and the list entry to a long pair name.
    data->spots[2].symbol = spotList[2] = QStringLiteral("1000SATSUSDT");
    maxLimit->outTable();
    // Rows 2 to 4 are the three spot rows; the pair name (column 1) and the price (column 5) must
    // fit.
    for (int row = 2; row < 5; ++row) {
        for (const int column : {1, 5}) {
            const QString cell = text(row, column);
            QVERIFY2(widget->fontMetrics().horizontalAdvance(cell) + kRoom <= widget->columnWidth(column),
                     qPrintable(QStringLiteral("%1 in %2 px").arg(cell).arg(widget->columnWidth(column))));
        }
    }
    QCOMPARE(text(2, 5), QStringLiteral("101234.56"));
    QCOMPARE(text(3, 5), QStringLiteral("0.00008231"));
    QCOMPARE(widget->columnWidth(2), 22);
    // The columns fill the table, or go beyond it only when they must.
    QCOMPARE(widget->horizontalHeader()->length() > widget->viewport()->width(), scrolls);
    if (!scrolls)
        QVERIFY(widget->horizontalHeader()->length() > widget->viewport()->width() - 8);
}

// The "×typical" column shows each density's size against its book, is
// filled the moment it is switched on, and the per-market minimum × typical
// filters the rows beside the dollar minimum.
void TestDensityTable::typicalColumnAndMinimum()
{
    Symbol big = record("AUSDT", 2000000);
    big.timesTypical = 3;
    Symbol thin = record("BUSDT", 300000);
    // 40.04 shows as "×40.0": one decimal.
    thin.timesTypical = 40.04;
    Symbol futures = record("XUSDT", 2000000, 1);
    futures.timesTypical = 3;
    data->spots = {big, thin};
    data->futures = {futures};
    maxLimit->outTable();
    QCOMPARE(column1(), (QStringList{"Coin", "SPOTS", "AUSDT", "BUSDT", "FUTURES", "XUSDT"}));
    // Hidden, the column costs no cells.
    QCOMPARE(text(2, TableRows::kTypicalColumn), QString("(none)"));

    // The column is filled at once, without a rebuild.
    maxLimit->setTypicalColumnShown(true);
    QVERIFY(maxLimit->typicalColumnShown());
    QVERIFY(!widget->isColumnHidden(TableRows::kTypicalColumn));
    QVERIFY(widget->columnWidth(TableRows::kTypicalColumn) > 0);
    QCOMPARE(text(0, TableRows::kTypicalColumn), QString("×typical"));
    QCOMPARE(text(2, TableRows::kTypicalColumn), QString("×3.0"));
    QCOMPARE(text(3, TableRows::kTypicalColumn), QString("×40.0"));
    QCOMPARE(text(5, TableRows::kTypicalColumn), QString("×3.0"));

    // A spot minimum of ×10: the $2M wall at ×3 goes, the $300k one at ×40
    // stays; futures have their own minimum, still off.
    filter.minTimesTypical = 10;
    maxLimit->outTable();
    QCOMPARE(column1(), (QStringList{"Coin", "SPOTS", "BUSDT", "FUTURES", "XUSDT"}));
    // Once XUSDT at ×3 falls under its own minimum, the futures block and its title go.
    filter.minTimesTypicalFutures = 10;
    maxLimit->outTable();
    QCOMPARE(column1(), (QStringList{"Coin", "SPOTS", "BUSDT"}));
    QCOMPARE(text(2, TableRows::kTypicalColumn), QString("×40.0"));

    QTranslator translator;
    QVERIFY(translator.load(":/i18n/i18n/ru_RU"));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(text(0, TableRows::kTypicalColumn), QString("×обычной"));
    // The typical header also carries a translated tooltip.
    QVERIFY(widget->item(0, TableRows::kTypicalColumn)->toolTip().startsWith(QString("Доллары плотности")));
    QVERIFY(QCoreApplication::removeTranslator(&translator));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);

    // Hiding the column again removes its items.
    maxLimit->setTypicalColumnShown(false);
    QVERIFY(widget->isColumnHidden(TableRows::kTypicalColumn));
    QCOMPARE(text(2, TableRows::kTypicalColumn), QString("(none)"));
}

QTEST_MAIN(TestDensityTable)
#include "tst_densitytable.moc"
