// The density table over real books: the market simulator's walls reach the
// table through exchange information, depth streams, snapshots and the two
// scanners, over loopback sockets.
#include "BotFilter.h"
#include "Data.h"
#include "Endpoints.h"
#include "Filter.h"
#include "LoadExchangeInfo.h"
#include "LoadFutures.h"
#include "LoadSpot.h"
#include "MarketSim.h"
#include "MaxLimit.h"
#include "OrderBook.h"
#include "OrderBookF.h"
#include "Services.h"
#include "Table.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

class TestDensityTableSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wallsReachTheTable();

private:
    // One scan of both markets and a refresh, as the timers would run them.
    void tick(MaxLimit& table)
    {
        table.futuresLoader()->timerSlots();
        table.spotLoader()->timerSlots();
        table.outTable();
    }
    // The table row of a pair and side in one block, or -1.
    static int rowOf(const MaxLimit& table, QChar market, const QString& pair, const QString& side)
    {
        const QTableWidget* w = table.tableWidget();
        for (int row = 1; row < w->rowCount(); ++row)
            if (table.table()->marketOfRow(row) == market && w->item(row, 1) && w->item(row, 1)->text() == pair
                && w->item(row, 3)->text() == side)
                return row;
        return -1;
    }
    static QString cell(const MaxLimit& table, int row, int column)
    {
        const QTableWidgetItem* item = row > 0 ? table.tableWidget()->item(row, column) : nullptr;
        return item ? item->text() : QString();
    }
    // A price `ticks` ticks away from the pair's current price, on its tick grid.
    double nearPrice(const QString& market, const QString& pair, int ticks)
    {
        const QJsonObject book = sim_.book(market, pair);
        const double tick = book.value("tickSize").toString().toDouble();
        const double price = book.value("price").toString().toDouble();
        return (std::round(price / tick) + ticks) * tick;
    }
    // A price of a pair quoted in cents as the exchange writes it, without
    // its trailing zeros: what the table must show to the last cent.
    static QString cents(double price)
    {
        return QString::number(price, 'f', 2).remove(QRegularExpression("\\.?0+$"));
    }

    MarketSim sim_;
    std::unique_ptr<Services> services_;
    QTemporaryDir work_;
    QString savedDir_;
};

void TestDensityTableSim::initTestCase()
{
    QVERIFY(work_.isValid());
    // Today's BTCUSDT: six significant digits would round every wall by up
    // to half a dollar. At today's price the usual daily swing moves it
    // dollars a second, through any wall placed near it; a calmer market
    // keeps the walls standing.
    QVERIFY2(sim_.start({"--symbols", "BTCUSDT,ETHUSDT", "--spot-depth-ms", "100", "--futures-depth-ms", "100",
                         "--price", "spot:BTCUSDT:101234.56", "--volatility", "0.05"}),
             qPrintable(sim_.error()));
    QVERIFY(sim_.writeEndpoints(work_.path()));
    savedDir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work_.path()));
    services_ = std::make_unique<Services>(Endpoints::fromFile(Endpoints::defaultPath()));
}

void TestDensityTableSim::cleanupTestCase()
{
    QDir::setCurrent(savedDir_);
}

void TestDensityTableSim::wallsReachTheTable()
{
    Data data;
    // The books are the scanners' to delete; the window does it at close.
    const auto deleteBooks = qScopeGuard([&data] {
        qDeleteAll(data.booksSpot);
        qDeleteAll(data.booksFutures);
    });
    QStringList spotList{"BTCUSDT", "ETHUSDT"};
    QStringList futuresList{"ETHUSDT"};
    data.setList(&spotList);
    data.setListFutures(&futuresList);
    Filter filter;
    filter.minVolumeDollar = 0;
    filter.minVolumeDollarFutures = 0;
    filter.depthGlass = 1;
    BotFilter bot;

    LoadExchangeInfo info;
    info.setClients(services_->rest(Market::Spot), services_->rest(Market::Futures));
    info.start(&data);
    QTRY_VERIFY_WITH_TIMEOUT(!data.infoSpot.isEmpty() && !data.infoFutures.isEmpty(), 15000);

    MaxLimit table;
    table.spotLoader()->setFeed(services_->feed(Market::Spot));
    table.futuresLoader()->setFeed(services_->feed(Market::Futures));
    table.resize(1000, 400);
    table.setData(&spotList, &futuresList, &data, &filter, &bot);

    // Walls far larger than anything the simulator rests on its own.
    const double spotWall = nearPrice("spot", "BTCUSDT", -400);
    const double futuresWall = nearPrice("futures", "ETHUSDT", 30);
    QCOMPARE(sim_.control("POST", "/wall", {{"market", "spot"}, {"symbol", "BTCUSDT"}, {"side", "bid"},
                                            {"price", QString::number(spotWall, 'f', 2)}, {"quantity", "900"}})
                 .value("httpStatus").toInt(), 200);
    QCOMPARE(sim_.control("POST", "/wall", {{"market", "futures"}, {"symbol", "ETHUSDT"}, {"side", "ask"},
                                            {"price", QString::number(futuresWall, 'f', 2)}, {"quantity", "90000"}})
                 .value("httpStatus").toInt(), 200);

    // Every book must be synchronised before the blocks are complete; the
    // walls alone can show while ETHUSDT's spot snapshot is still on its way.
    QTRY_VERIFY_WITH_TIMEOUT((tick(table), cell(table, rowOf(table, 'S', "BTCUSDT", "bid"), 5) == cents(spotWall)
                                               && cell(table, rowOf(table, 'F', "ETHUSDT", "ask"), 5)
                                                   == cents(futuresWall)
                                               && rowOf(table, 'S', "ETHUSDT", "bid") > 0
                                               && rowOf(table, 'S', "ETHUSDT", "ask") > 0),
                             20000);

    // Both blocks, titled, each pair on both sides; ETHUSDT in both markets.
    const QTableWidget* w = table.tableWidget();
    QCOMPARE(w->item(1, 0)->text(), QString("SPOTS"));
    QCOMPARE(table.table()->spotCount, 5);
    QCOMPARE(w->item(6, 0)->text(), QString("FUTURES"));
    QCOMPARE(table.table()->futuresCount, 3);
    QVERIFY(rowOf(table, 'S', "ETHUSDT", "ask") > 0);
    QVERIFY(rowOf(table, 'F', "ETHUSDT", "bid") > 0);

    // The walls are worth tens of millions: the top band.
    const int spotRow = rowOf(table, 'S', "BTCUSDT", "bid");
    const int futuresRow = rowOf(table, 'F', "ETHUSDT", "ask");
    QCOMPARE(w->item(spotRow, 4)->background().color(), filter.colorTree);
    QCOMPARE(w->item(futuresRow, 4)->background().color(), filter.colorTree);
    QCOMPARE(cell(table, spotRow, 6), QString("900"));
    QCOMPARE(cell(table, futuresRow, 6), QString("90k"));

    QSignalSpy opened(&table, &MaxLimit::openChart);
    emit table.tableWidget()->cellClicked(futuresRow, 2);
    emit table.tableWidget()->cellClicked(rowOf(table, 'S', "ETHUSDT", "bid"), 2);
    QCOMPARE(opened.count(), 2);
    QCOMPARE(opened.at(0).first().toStringList(), (QStringList{"ETHUSDT", "F"}));
    QCOMPARE(opened.at(1).first().toStringList(), (QStringList{"ETHUSDT", "S"}));

    // Sorted by dollar value, largest first: the wall leads the spot block.
    emit table.tableWidget()->cellClicked(0, 4);
    emit table.tableWidget()->cellClicked(0, 4);
    QCOMPARE(cell(table, 2, 1), QString("BTCUSDT"));
    QCOMPARE(cell(table, 2, 5), cents(spotWall));

    // The wall goes: the pair's bid row follows the book at the next scans.
    QCOMPARE(sim_.control("POST", "/wall/remove", {{"market", "spot"}, {"symbol", "BTCUSDT"}, {"side", "bid"},
                                                   {"price", QString::number(spotWall, 'f', 2)}})
                 .value("httpStatus").toInt(), 200);
    QTRY_VERIFY_WITH_TIMEOUT((tick(table), rowOf(table, 'S', "BTCUSDT", "bid") > 0
                                               && cell(table, rowOf(table, 'S', "BTCUSDT", "bid"), 5)
                                                   != cents(spotWall)),
                             15000);
}

QTEST_MAIN(TestDensityTableSim)
#include "tst_densitytable_sim.moc"
