// A chart window in the running program against the market simulator and
// the Telegram stub: "New chart" draws live candles, "Big limit order" shows
// the simulator's walls at their prices, and a level placed with the mouse
// sends its Telegram alert when the price moves through it.
#include "ChartWindow.h"
#include "Candles.h"
#include "Child.h"
#include "CoordChart.h"
#include "Data.h"
#include "DensityLevel.h"
#include "Endpoints.h"
#include "Graphics.h"
#include "MainWindow.h"
#include "MarketSim.h"
#include "PriceLabel.h"
#include "SignalLevel.h"
#include "TelegramLevel.h"
#include "TelegramStub.h"

#include <QAction>
#include <QFile>
#include <QGraphicsLineItem>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool hasPriceTag(const PriceLabel* tags)
{
    for (const DataLabel& l : tags->getLabels())
        if (l.type == QLatin1String("price"))
            return true;
    return false;
}

double livePrice(const Data* data)
{
    return TelegramLevel::livePrice(data->spots, QStringLiteral("BTCUSDT"));
}

} // namespace

class TestChartWindowSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wallsAndAnAlertLevel();

private:
    MarketSim sim;
    TelegramStub* stub = nullptr;
    QTemporaryDir work;
    QString savedDir;
};

void TestChartWindowSim::initTestCase()
{
    stub = new TelegramStub;
    QVERIFY2(stub->isReady(), qPrintable(stub->error()));
    QVERIFY(work.isValid());
    QVERIFY2(sim.start({"--symbols", "BTCUSDT,ETHUSDT", "--volatility", "0", "--spot-depth-ms", "100"}),
             qPrintable(sim.error()));
    QVERIFY(sim.writeEndpoints(work.path(), {{"telegram", stub->baseUrl().toString()}}));
    savedDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    QFile settings("data/setting.set");
    QVERIFY(settings.open(QIODevice::WriteOnly));
    const QJsonObject s{{"listSpots", "[\"BTCUSDT\"]"},
                        {"listFutures", "[]"},
                        {"depthGlass", "5"},
                        {"minVolumeDollar", "100000"},
                        {"tokenBoot", TelegramStub::validToken()},
                        {"iDBootChat", "424242"}};
    settings.write(QJsonDocument(s).toJson());
}

void TestChartWindowSim::cleanupTestCase()
{
    QDir::setCurrent(savedDir);
    delete stub;
}

void TestChartWindowSim::wallsAndAnAlertLevel()
{
    MainWindow main;
    Data* data = main.getData();
    TM_CHILD(QAction, newChart, &main, "actionNewChart");
    newChart->trigger();
    ChartWindow* chart = main.lastChart();
    QVERIFY(chart);
    QCOMPARE(chart->getCoin(), (QStringList{"BTCUSDT", "S"}));
    QVERIFY(QTest::qWaitForWindowExposed(chart));
    Candles* candles = chart->getGraphics()->getCandles();
    QTRY_VERIFY_WITH_TIMEOUT(candles->shapes().size() > 10, 20000);
    // The live price tag follows the stream.
    PriceLabel* tags = chart->getGraphics()->getPriceLabel();
    QTRY_VERIFY_WITH_TIMEOUT(hasPriceTag(tags), 20000);

    // The price swings 1 % either way and comes back, so the newest candle
    // spans a range to place things in.
    const double start = sim.book("spot", "BTCUSDT").value("price").toString().toDouble();
    QVERIFY(start > 0);
    for (double f : {0.99, 1.01, 1.0}) {
        QCOMPARE(sim.control("POST", "/price", {{"market", "spot"}, {"symbol", "BTCUSDT"},
                                                {"price", QString::number(start * f, 'f', 2)}})
                     .value("httpStatus").toInt(), 200);
        // The newest candle has seen each swing before the price moves on.
        if (f < 1)
            QTRY_VERIFY_WITH_TIMEOUT(candles->priceAxis()->minPrice < start * 0.995, 20000);
        else if (f > 1)
            QTRY_VERIFY_WITH_TIMEOUT(candles->priceAxis()->maxPrice > start * 1.005, 20000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(candles->priceAxis()->minPrice < start * 0.995 && candles->priceAxis()->maxPrice > start * 1.005, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(livePrice(data) - start) < start * 0.002, 20000);

    // A wall inside the drawn range, from the simulator's own book.
    const double price = livePrice(data);
    const double low = candles->priceAxis()->minPrice;
    const double high = candles->priceAxis()->maxPrice;
    QVERIFY(low < price && price < high);
    // Near the price: the book knows the levels its snapshots covered.
    const double wallPrice = QString::number(price - 3, 'f', 1).toDouble();
    QVERIFY(low < wallPrice);
    QCOMPARE(sim.control("POST", "/wall", {{"market", "spot"}, {"symbol", "BTCUSDT"}, {"side", "bid"},
                                           {"price", QString::number(wallPrice, 'f', 2)}, {"quantity", "500"}})
                 .value("httpStatus").toInt(), 200);
    DensityLevel* walls = chart->getGraphics()->getDensityLevel();
    QVERIFY(walls->getStrokes().isEmpty());
    TM_CHILD(QAction, bigLimitOrder, chart, "actionBigLimitOrder");
    bigLimitOrder->trigger();
    CoordChart* coord = tags->getCoord();
    // Its tag, in the third band's colour (its dollar value passes it), and
    // its stroke at its price.
    auto tagged = [&] {
        for (const DataLabel& l : tags->getLabels())
            if (l.type == "dens" && l.price == wallPrice && l.background == main.getFilter()->colorTree)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(tagged(), 20000);
    bool stroke = false;
    for (const QGraphicsLineItem* line : walls->getStrokes())
        stroke = stroke || (qRound(line->line().y1()) == int(coord->getCoordY(wallPrice)) && line->pen().width() == 4
                            && line->pen().color() == main.getFilter()->colorTree);
    QVERIFY(stroke);

    // A level placed with the mouse above the price; the price then moves through it.
    const int before = stub->records().size();
    TM_CHILD(QAction, addSignalLevel, chart, "actionAddSignalLevel");
    addSignalLevel->trigger();
    const double target = (price + high) / 2;
    QWidget* view = chart->getGraphics()->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, int(coord->getCoordY(target))));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(100, int(coord->getCoordY(target))));
    QCOMPARE(data->levelsSpot.size(), 1);
    QCOMPARE(data->levelsSpot[0].below, 0);
    const double level = data->levelsSpot[0].price;
    QVERIFY(level > price);
    // At the old price the level is not reached: the watcher keeps it.
    QVERIFY(!TelegramLevel::reached(data->levelsSpot[0], livePrice(data)));
    QCOMPARE(data->levelsSpot.size(), 1);
    QCOMPARE(stub->records().size(), before);
    QCOMPARE(sim.control("POST", "/price", {{"market", "spot"}, {"symbol", "BTCUSDT"},
                                            {"price", QString::number(level * 1.002, 'f', 2)}})
                 .value("httpStatus").toInt(), 200);
    QVERIFY(stub->waitForRecords(before + 1, 30000));
    const QString text = stub->records().last().value("text").toString();
    QVERIFY2(text.contains("BTCUSDT") && text.contains("Reached the level"), qPrintable(text));
    QTRY_VERIFY(data->levelsSpot.isEmpty());
}

QTEST_MAIN(TestChartWindowSim)
#include "tst_chartwindow_sim.moc"
