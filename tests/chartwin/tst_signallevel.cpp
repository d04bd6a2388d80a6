// Signal levels on a chart: placing with a direction taken from a live price
// only, at the price the candles draw at the click, on the pair's tick;
// selecting within 5 px, editing and deleting levels that share a price, and
// nothing placed before the chart has a price scale.
#include "Candles.h"
#include "ChartCandles.h"
#include "Clock.h"
#include "CoordChart.h"
#include "Data.h"
#include "ListedPairs.h"
#include "SignalLevel.h"

#include <QDialog>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Price and last price are set equal. confirmedMsAgo backdates both the wall-clock and the steady
// confirmation time; the default of 0 means just confirmed, and any value over Symbol::kLiveMs
// gives a record that is not live.
Symbol record(const QString& pair, double tec, qint64 confirmedMsAgo = 0)
{
    Symbol s;
    s.symbol = pair;
    s.tecPrice = tec;
    s.price = tec;
    s.since = QDateTime::currentDateTime().addSecs(-600);
    s.confirmed = QDateTime::currentDateTime().addMSecs(-confirmedMsAgo);
    // Liveness is measured on the monotonic clock.
    s.confirmedSteadyMs = Clock::system().steadyMs() - confirmedMsAgo;
    return s;
}

// below defaults to 0; the tests pass 1 for levels that sit under the price.
SymbolLebel level(const QString& pair, double price, qint32 below = 0)
{
    SymbolLebel l;
    l.symbol = pair;
    l.price = price;
    l.below = below;
    return l;
}

// Members are initialised in declaration order, so data, view and scene exist before painter and
// levels, which take them at construction. The ten candles from tenCandles give a drawn range of
// 100..110 on a 500x400 view.
struct Chart
{
    Data data;
    ViewState view;
    QGraphicsScene scene;
    Candles painter{view, &scene, &data};
    SignalLevel levels{&painter, view, &scene, &data};

    explicit Chart(bool drawn = true)
    {
        view.width = 500;
        view.height = 400;
        data.candlesSpot.append(tenCandles("BTCUSDT", "1h"));
        data.setChart.newWindows(QPoint(), view.width, view.height, {"BTCUSDT", "S"}, "1h", &view.index);
        painter.start({"BTCUSDT", "S"}, "1h");
        levels.start({"BTCUSDT", "S"}, "1h");
        // With drawn false there is no tickCandle, so the chart has no price scale yet.
        if (drawn)
            painter.tickCandle();
    }
    // Maps a price to its scene y through the levels' own coordinate object, so tests can click
    // exactly at a price.
    double yOf(double price) const { return levels.getCoord()->getCoordY(price); }
};

} // namespace

// Needed so that QVector<Symbol> can serve as a QTest data column.
Q_DECLARE_METATYPE(QVector<Symbol>)

class TestSignalLevel : public QObject
{
    Q_OBJECT

private slots:
    void directionFromALivePriceOnly_data();
    void directionFromALivePriceOnly();
    void pressBeforeTheFirstRedrawPlacesNothing();
    void placedWhereTheCandlesDrawThePrice_data();
    void placedWhereTheCandlesDrawThePrice();
    void selectionTolerance_data();
    void selectionTolerance();
    void otherPairsAndMarketsNotShown();
    void sharedPriceEditedAndDeletedTogether();
    void editTakesTheNewDirection_data();
    void editTakesTheNewDirection();
    void editRefusesWhatIsNotAPrice_data();
    void editRefusesWhatIsNotAPrice();
};

void TestSignalLevel::directionFromALivePriceOnly_data()
{
    QTest::addColumn<QVector<Symbol>>("records");
    QTest::addColumn<double>("clicked");
    QTest::addColumn<qint32>("below");

    // Two seconds past the live window, so the record counts as stale.
    const qint64 stale = Symbol::kLiveMs + 2000;
    // With a live 105, a click at 102 gives below = 1 and a click at 108 gives 0. A record for
    // another pair, or a stale one, is expected to leave the direction undecided.
    QTest::newRow("under a live price") << QVector<Symbol>{record("BTCUSDT", 105)} << 102.0 << 1;
    QTest::newRow("over a live price") << QVector<Symbol>{record("BTCUSDT", 105)} << 108.0 << 0;
    QTest::newRow("no record") << QVector<Symbol>{record("ETHUSDT", 105)} << 102.0 << SymbolLebel::undecided;
    QTest::newRow("record not live") << QVector<Symbol>{record("BTCUSDT", 105, stale)} << 102.0
                                     << SymbolLebel::undecided;
}

void TestSignalLevel::directionFromALivePriceOnly()
{
    QFETCH(QVector<Symbol>, records);
    QFETCH(double, clicked);
    QFETCH(qint32, below);
    Chart chart;
    chart.data.spots = records;

    // Without the button a press places nothing.
    QVERIFY(!chart.levels.placeAt(chart.yOf(clicked)));
    chart.levels.addLevel();
    // The placement is expected to succeed once armed and then to disarm add mode.
    QVERIFY(chart.levels.placeAt(chart.yOf(clicked)));
    QVERIFY(!chart.levels.isAddMode());
    QCOMPARE(chart.data.levelsSpot.size(), 1);
    const SymbolLebel placed = chart.data.levelsSpot[0];
    QCOMPARE(placed.symbol, QStringLiteral("BTCUSDT"));
    QCOMPARE(placed.below, below);
    QVERIFY(qAbs(placed.price - clicked) < 0.05); // one pixel is about 0.03 here
    QCOMPARE(chart.levels.getLines().size(), 1);
    // The drawn line must sit at the pixel of the stored price, compared after rounding to whole
    // pixels.
    QCOMPARE(qRound(chart.levels.getLines()[0]->line().y1()), qRound(chart.yOf(placed.price)));
}

void TestSignalLevel::pressBeforeTheFirstRedrawPlacesNothing()
{
    Chart chart(false);
    chart.data.spots << record("BTCUSDT", 105);
    chart.levels.addLevel();
    // With no scale the press is refused, and add mode stays armed for a later press.
    QVERIFY(!chart.levels.placeAt(150));
    QVERIFY(chart.data.levelsSpot.isEmpty());
    QVERIFY(chart.levels.isAddMode()); // still armed

    // After a reset the scale is gone again.
    chart.painter.tickCandle();
    // Painter and levels are both reset to the same pair and interval; the scale is expected to be
    // gone until the next tickCandle.
    chart.painter.reset({"BTCUSDT", "S"}, "1h");
    chart.levels.reset({"BTCUSDT", "S"}, "1h");
    QVERIFY(!chart.levels.placeAt(150));
    QVERIFY(chart.data.levelsSpot.isEmpty());

    chart.painter.tickCandle();
    // addLevel is not called again, yet placement is expected to succeed, so the arming survives
    // both the refusals and the reset. At y 150 the price lies inside the 100..110 range.
    QVERIFY(chart.levels.placeAt(150));
    QCOMPARE(chart.data.levelsSpot.size(), 1);
    QVERIFY(chart.data.levelsSpot[0].price > 100 && chart.data.levelsSpot[0].price < 110);
}

void TestSignalLevel::placedWhereTheCandlesDrawThePrice_data()
{
    QTest::addColumn<QString>("tickSize"); // empty: the exchange information has not loaded
    QTest::addColumn<bool>("exact");       // a tick coarser than a pixel gives the high itself
    // 400 px over a range of about 10 is roughly 0.025 per pixel. A half-dollar tick is much
    // coarser, so snapping lands exactly on 107.
    QTest::newRow("tick of half a dollar") << "0.50000000" << true;
    // A cent is finer than a pixel, so the stored price may be off from 107 by up to half a
    // pixel's worth of price.
    QTest::newRow("tick of a cent") << "0.01000000" << false;
    QTest::newRow("no tick known") << "" << false;
}

void TestSignalLevel::placedWhereTheCandlesDrawThePrice()
{
    QFETCH(QString, tickSize);
    QFETCH(bool, exact);
    Chart chart;
    if (!tickSize.isEmpty())
        chart.data.setExchangeInfo(Market::Spot, QJsonArray{listedPair("BTCUSDT", tickSize)});
    // A click on the top of the second candle's wick: its high, 107.
    const double high = chart.data.candlesSpot[0].candles[1].high;
    QCOMPARE(high, 107.0);
    const QLineF wick = chart.painter.shapes().at(1).upper;
    chart.levels.addLevel();
    QVERIFY(chart.levels.placeAt(wick.y1()));
    const double placed = chart.data.levelsSpot.at(0).price;
    if (exact)
        QCOMPARE(placed, high);
    else
        QVERIFY2(qAbs(placed - high) <= 0.5 / chart.painter.priceAxis()->pixelsPerPrice, qPrintable(QString::number(placed)));
    if (!tickSize.isEmpty()) {
        // On the tick: the double of a decimal with the tick's decimals.
        const double tick = tickSize.toDouble();
        // Rounds to 2 decimals for a cent tick and 1 for half a dollar, then parses back. An
        // on-tick value such as 107.5 survives unchanged.
        QCOMPARE(placed, QString::number(placed, 'f', tick < 0.1 ? 2 : 1).toDouble());
    }
    // Its line is drawn on the wick's top, where the candles draw the price.
    QCOMPARE(chart.levels.getLines().at(0)->line().y1(), wick.y1());
}

void TestSignalLevel::selectionTolerance_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("selected");
    // The boundary is expected at 5 px on either side: 5 still selects and 6 does not.
    QTest::newRow("on the line") << 0 << true;
    QTest::newRow("5 px below") << 5 << true;
    QTest::newRow("5 px above") << -5 << true;
    QTest::newRow("6 px below") << 6 << false;
    QTest::newRow("6 px above") << -6 << false;
}

void TestSignalLevel::selectionTolerance()
{
    QFETCH(int, offset);
    QFETCH(bool, selected);
    Chart chart;
    chart.data.levelsSpot << level("BTCUSDT", 105);
    // Levels appended directly to the store are drawn only after resize rebuilds the lines.
    chart.levels.resize();
    QSignalSpy spy(&chart.levels, &SignalLevel::selectLevel);
    chart.levels.selectAt(chart.yOf(105) + offset);
    // selectAt emits once even on a miss; 0.0 is expected to mean nothing is selected.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toDouble(), selected ? 105.0 : 0.0);
    QCOMPARE(chart.levels.getSelectedPrice(), selected ? 105.0 : 0.0);
    QCOMPARE(chart.levels.marker()->isVisible(), selected);
}

void TestSignalLevel::otherPairsAndMarketsNotShown()
{
    Chart chart;
    // ETHUSDT is another pair, lower-case btcusdt counts as this pair, 120 lies outside 100..110,
    // and the futures level is in another market. That leaves only 106 drawn.
    chart.data.levelsSpot << level("ETHUSDT", 104) << level("btcusdt", 106) << level("BTCUSDT", 120);
    chart.data.levelsFutures << level("BTCUSDT", 104);
    chart.levels.resize();
    // Its own pair in any case, inside the drawn range only.
    QCOMPARE(chart.levels.getLines().size(), 1);
    QCOMPARE(qRound(chart.levels.getLines()[0]->line().y1()), qRound(chart.yOf(106)));

    QSignalSpy spy(&chart.levels, &SignalLevel::selectLevel);
    chart.levels.selectAt(chart.yOf(104));
    // No drawn line lies at 104, so nothing is selected and the following delete leaves both
    // stores untouched.
    QCOMPARE(spy.last().at(0).toDouble(), 0.0);
    chart.levels.deleteLevel();
    QCOMPARE(chart.data.levelsSpot.size(), 3);
    QCOMPARE(chart.data.levelsFutures.size(), 1);
}

void TestSignalLevel::sharedPriceEditedAndDeletedTogether()
{
    Chart chart;
    chart.data.spots << record("BTCUSDT", 108);
    chart.data.levelsSpot << level("BTCUSDT", 104, 1) << level("ETHUSDT", 104, 1) << level("BTCUSDT", 106, 1)
                          << level("BTCUSDT", 104, 1);
    chart.levels.resize();
    // Three lines: one for each BTCUSDT level, including both at 104, so lines are drawn per level
    // rather than per price.
    QCOMPARE(chart.levels.getLines().size(), 3);

    chart.levels.selectAt(chart.yOf(104));
    QCOMPARE(chart.levels.getSelectedPrice(), 104.0);
    chart.levels.priceField()->setText(QStringLiteral("103"));
    // Every BTCUSDT level at the selected price is moved and the selection is cleared. Store order
    // is kept, giving 103, 104, 106, 103.
    chart.levels.setNewPrice();
    QCOMPARE(chart.levels.getSelectedPrice(), 0.0);
    QList<double> prices;
    for (const SymbolLebel& l : chart.data.levelsSpot)
        prices << l.price;
    QCOMPARE(prices, (QList<double>{103, 104, 106, 103})); // the other pair's level stays

    chart.levels.selectAt(chart.yOf(103));
    QCOMPARE(chart.levels.getSelectedPrice(), 103.0);
    // Both BTCUSDT levels at 103 go. ETHUSDT 104 and BTCUSDT 106 remain in their order, and only
    // the 106 line stays drawn.
    chart.levels.deleteLevel();
    prices.clear();
    QStringList pairs;
    for (const SymbolLebel& l : chart.data.levelsSpot) {
        prices << l.price;
        pairs << l.symbol;
    }
    QCOMPARE(prices, (QList<double>{104, 106}));
    QCOMPARE(pairs, (QStringList{"ETHUSDT", "BTCUSDT"}));
    QCOMPARE(chart.levels.getLines().size(), 1);

    // Nothing selected: Delete does nothing.
    chart.levels.deleteLevel();
    QCOMPARE(chart.data.levelsSpot.size(), 2);
}

void TestSignalLevel::editTakesTheNewDirection_data()
{
    QTest::addColumn<QVector<Symbol>>("records");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint32>("below");
    // With a live 105, moving a below level to 107 flips it to 0 and 101.5 keeps it at 1. A stale
    // record gives undecided even though the level started at 1.
    QTest::newRow("moved above the price") << QVector<Symbol>{record("BTCUSDT", 105)} << "107" << 0;
    QTest::newRow("kept below the price") << QVector<Symbol>{record("BTCUSDT", 105)} << "101.5" << 1;
    QTest::newRow("no live price") << QVector<Symbol>{record("BTCUSDT", 105, Symbol::kLiveMs + 2000)} << "107"
                                   << SymbolLebel::undecided;
}

void TestSignalLevel::editTakesTheNewDirection()
{
    QFETCH(QVector<Symbol>, records);
    QFETCH(QString, typed);
    QFETCH(qint32, below);
    Chart chart;
    chart.data.spots = records;
    chart.data.levelsSpot << level("BTCUSDT", 103, 1);
    // No resize is called after the append; selection is still expected to find the stored level.
    chart.levels.selectAt(chart.yOf(103));
    chart.levels.priceField()->setText(typed);
    chart.levels.setNewPrice();
    QCOMPARE(chart.data.levelsSpot[0].price, typed.toDouble());
    QCOMPARE(chart.data.levelsSpot[0].below, below);
}

void TestSignalLevel::editRefusesWhatIsNotAPrice_data()
{
    QTest::addColumn<QString>("typed");
    // Each row must be refused: non-numbers, nothing, zero, a negative value, and a comma used as
    // the decimal separator.
    QTest::newRow("letters") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-5";
    QTest::newRow("comma decimal") << "104,5";
}

void TestSignalLevel::editRefusesWhatIsNotAPrice()
{
    QFETCH(QString, typed);
    Chart chart;
    chart.data.levelsSpot << level("BTCUSDT", 104, 1);
    chart.levels.selectAt(chart.yOf(104));
    // The dialog is shown so the test can check that a refused edit keeps it open.
    chart.levels.dialog()->show();
    chart.levels.priceField()->setText(typed);
    chart.levels.setNewPrice();
    QCOMPARE(chart.data.levelsSpot[0].price, 104.0);
    QCOMPARE(chart.levels.getSelectedPrice(), 104.0);
    QVERIFY(chart.levels.dialog()->isVisible()); // open for a correction
    QVERIFY(chart.levels.errorField()->isVisible());
    QVERIFY(!chart.levels.errorField()->text().isEmpty());

    // A valid value typed into the same dialog is expected to apply and to close it.
    chart.levels.priceField()->setText(QStringLiteral("104.5"));
    chart.levels.setNewPrice();
    QCOMPARE(chart.data.levelsSpot[0].price, 104.5);
    QVERIFY(!chart.levels.dialog()->isVisible());
}

QTEST_MAIN(TestSignalLevel)
#include "tst_signallevel.moc"
