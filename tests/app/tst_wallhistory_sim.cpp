// The wall history of a chart in the real program against the market
// simulator: a wall placed in the book reaches the chart as a standing band
// through the journal, its database and the chart's own reading of it; when
// it is taken away the band ends as the journal writes it; and after a
// restart the chart, reopened from the layout file, shows it again.
#include "ChartWindow.h"
#include "Candles.h"
#include "Graphics.h"
#include "MainWindow.h"
#include "MarketSim.h"
#include "WallBands.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const QString kPair = QStringLiteral("ETHUSDT");

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

ChartWindow* chartOf(MainWindow& w)
{
    const QList<ChartWindow*> charts = w.findChildren<ChartWindow*>();
    return charts.size() == 1 ? charts.first() : nullptr;
}

// The wall at `price` as the chart knows it, or null.
const WallBand* bandAt(ChartWindow* chart, double price, double tick)
{
    if (!chart)
        return nullptr;
    for (const WallBand& b : chart->getGraphics()->getWallBands()->bands())
        if (std::fabs(b.price - price) < tick / 2)
            return &b;
    return nullptr;
}

} // namespace

class TestWallHistorySim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bandFollowsTheJournalAndSurvivesARestart();

private:
    MarketSim sim_;
    QTemporaryDir work_;
    QString savedDir_;
};

void TestWallHistorySim::initTestCase()
{
    QVERIFY(work_.isValid());
    QVERIFY2(sim_.start({"--symbols", kPair, "--volatility", "0"}), qPrintable(sim_.error()));
    QVERIFY(sim_.writeEndpoints(work_.path()));
    savedDir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work_.path()));
    QVERIFY(QDir().mkpath("data"));
    // One spot pair watched; only walls of $500m and more are journalled,
    // so the simulator's own walls stay out; the wall history on; one chart
    // of the pair open.
    const QJsonObject settings{{"listSpots", "[\"ETHUSDT\"]"},     {"listFutures", "[]"},
                               {"depthGlass", "2"},                {"journalMinSpot", "500000000"},
                               {"chartWallHistory", "true"}};
    QVERIFY(writeFile("data/setting.set", QJsonDocument(settings).toJson()));
    const QJsonObject window{{"coin", "ETHUSDT;S"}, {"height", "500"}, {"index", "0"},
                             {"interval", "1m"},    {"posX", "40"},    {"posY", "40"},
                             {"templateName", "Default"}, {"width", "700"}};
    const QJsonObject layout{
        {"OpenWindow", QString::fromUtf8(QJsonDocument(QJsonArray{window}).toJson(QJsonDocument::Compact))}};
    QVERIFY(writeFile("data/chart.dat", QJsonDocument(layout).toJson()));
}

void TestWallHistorySim::cleanupTestCase()
{
    QDir::setCurrent(savedDir_);
}

void TestWallHistorySim::bandFollowsTheJournalAndSurvivesARestart()
{
    const QJsonObject book = sim_.book("spot", kPair);
    const double tick = book.value("tickSize").toString().toDouble();
    const double wallPrice = std::round((book.value("price").toString().toDouble() - 3 * tick) / tick) * tick;
    const QString priceText = QString::number(wallPrice, 'f', 8);
    {
        auto w = std::make_unique<MainWindow>();
        QTRY_VERIFY_WITH_TIMEOUT(chartOf(*w), 5000);
        ChartWindow* chart = chartOf(*w);
        auto* toggle = chart->findChild<QAction*>("actionWallHistory");
        QVERIFY(toggle);
        QVERIFY(toggle->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(chart->getGraphics()->getCandles()->priceAxis()->maxPrice > 0, 30000);

        // A $1bn bid: the journal records it, writes it, and the chart, told
        // of the write, reads it back as a standing wall.
        const QJsonObject placed = sim_.control("POST", "/wall",
                                                {{"market", "spot"}, {"symbol", kPair}, {"side", "bid"},
                                                 {"price", priceText}, {"quantity", QString::number(std::round(1e9 / wallPrice))}});
        QVERIFY2(!placed.contains("error"), qPrintable(QJsonDocument(placed).toJson()));
        QTRY_VERIFY_WITH_TIMEOUT(bandAt(chart, wallPrice, tick), 30000);
        const WallBand standing = *bandAt(chart, wallPrice, tick);
        QCOMPARE(standing.end, WallBand::Standing);
        QCOMPARE(standing.side, 0);
        QVERIFY(standing.timesTypical > 1);
        // Drawn: inside the chart's span and price range.
        QVERIFY(!chart->getGraphics()->getWallBands()->bandOf(standing).isNull());

        // Taken away: the band ends once the journal has written the end.
        QVERIFY(!sim_.control("POST", "/wall/remove", {{"market", "spot"}, {"symbol", kPair}, {"side", "bid"}, {"price", priceText}})
                     .contains("error"));
        QTRY_VERIFY_WITH_TIMEOUT(bandAt(chart, wallPrice, tick) && bandAt(chart, wallPrice, tick)->end != WallBand::Standing,
                                 30000);
        QVERIFY(bandAt(chart, wallPrice, tick)->endedMs >= standing.firstSeenMs);
    }
    // The next start: the chart comes back from the layout with the history
    // on, and reads the wall from the journal's file.
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(chartOf(w), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(bandAt(chartOf(w), wallPrice, tick), 30000);
    QVERIFY(bandAt(chartOf(w), wallPrice, tick)->end != WallBand::Standing);
}

QTEST_MAIN(TestWallHistorySim)
#include "tst_wallhistory_sim.moc"
