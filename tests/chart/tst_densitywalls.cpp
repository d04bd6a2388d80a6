// Which book levels the chart shows as walls and in which colour.
#include "DensityWalls.h"
#include "Filter.h"

#include <QtTest>

namespace {

// Bands 100 / 250 / 500 / 1000 dollars, with their colours.
DensityWalls::Bands bands()
{
    // Only the spot fields are set; bands(f, false) reads those, as marketsTakeTheirOwnBands
    // shows.
    Filter f;
    f.minVolumeDollar = 100;
    f.volumeDollarMinOne = 250;
    f.volumeDollarMinTwo = 500;
    f.volumeDollarMinTree = 1000;
    f.colorOne = Qt::yellow;
    f.colorTwo = Qt::cyan;
    f.colorTree = Qt::magenta;
    return DensityWalls::bands(f, false);
}

} // namespace

class TestDensityWalls : public QObject
{
    Q_OBJECT

private slots:
    void levels_data();
    void levels();
    void marketsTakeTheirOwnBands();
    void bidsBeforeAsks();
};

void TestDensityWalls::levels_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<QColor>("colour");

    // The drawn range is 90..110, edges excluded; quantities are dollars at price 100.
    QTest::newRow("at the minimum: not drawn") << 100.0 << 1.0 << false << QColor();
    // 100 × 1.01 = 101 passes the minimum but is under 250, so the wall takes the neutral colour.
    QTest::newRow("above the minimum, under the first band: neutral grey") << 100.0 << 1.01 << true
                                                                            << DensityWalls::neutral();
    // 100 × 2.5 = 250 reaches the first band, so a band's bound is inclusive.
    QTest::newRow("at the first band") << 100.0 << 2.5 << true << QColor(Qt::yellow);
    QTest::newRow("at the second band") << 100.0 << 5.0 << true << QColor(Qt::cyan);
    // 100 × 9.99 = 999 is still inside the second band.
    QTest::newRow("just under the third band") << 100.0 << 9.99 << true << QColor(Qt::cyan);
    QTest::newRow("at the third band") << 100.0 << 10.0 << true << QColor(Qt::magenta);
    QTest::newRow("at the top edge") << 110.0 << 100.0 << false << QColor();
    QTest::newRow("at the bottom edge") << 90.0 << 100.0 << false << QColor();
    // 109.99 × 100 = 10999 lies inside the range and above the third band.
    QTest::newRow("just inside the top edge") << 109.99 << 100.0 << true << QColor(Qt::magenta);
    QTest::newRow("above the range") << 120.0 << 100.0 << false << QColor();
    // Graded on the exact value: $249.99999975 is not yet $250, though it
    // reads so at 6 significant digits; the wall keeps its exact price.
    QTest::newRow("a fraction of a cent under the first band") << 99.9999999 << 2.5 << true << DensityWalls::neutral();
}

void TestDensityWalls::levels()
{
    QFETCH(double, price);
    QFETCH(double, quantity);
    QFETCH(bool, drawn);
    QFETCH(QColor, colour);
    // One level is passed as the first list and none as the second; the first list holds the bids,
    // as bidsBeforeAsks shows, and 90 and 110 bound the drawn price range.
    const QVector<DensityWalls::Wall> walls = DensityWalls::walls({{price, quantity}}, {}, bands(), 90, 110);
    QCOMPARE(walls.size(), drawn ? 1 : 0);
    if (drawn) {
        QCOMPARE(walls[0].colour, colour);
        // The neutral colour must also be a valid QColor, so an invalid colour cannot pass for a
        // drawn wall.
        QVERIFY(walls[0].colour.isValid());
        QCOMPARE(walls[0].price, price);
    }
}

void TestDensityWalls::marketsTakeTheirOwnBands()
{
    Filter f;
    f.minVolumeDollar = 1;
    f.minVolumeDollarFutures = 2;
    f.volumeDollarMinOne = 3;
    f.volumeDollarMinFuturesOne = 4;
    f.volumeDollarMinTwo = 5;
    f.volumeDollarMinFuturesTwo = 6;
    f.volumeDollarMinTree = 7;
    f.volumeDollarMinFuturesTree = 8;
    const DensityWalls::Bands spot = DensityWalls::bands(f, false);
    const DensityWalls::Bands futures = DensityWalls::bands(f, true);
    // Spot bands take the plain fields and futures bands take the Futures fields, with no mixing
    // between the two.
    QCOMPARE((QList<quint64>{spot.minimum, spot.one, spot.two, spot.tree}), (QList<quint64>{1, 3, 5, 7}));
    QCOMPARE((QList<quint64>{futures.minimum, futures.one, futures.two, futures.tree}), (QList<quint64>{2, 4, 6, 8}));
}

void TestDensityWalls::bidsBeforeAsks()
{
    const QVector<DensityWalls::Wall> walls =
        DensityWalls::walls({{99, 10}, {98, 0.5}, {97, 20}}, {{101, 30}, {102, 40}}, bands(), 90, 110);
    QList<double> prices;
    for (const auto& w : walls)
        prices << w.price;
    // The bids come out in the order given, then the asks, with the dropped level simply missing.
    QCOMPARE(prices, (QList<double>{99, 97, 101, 102}));
}

// QTEST_APPLESS_MAIN runs the tests with no application object.
QTEST_APPLESS_MAIN(TestDensityWalls)
#include "tst_densitywalls.moc"
