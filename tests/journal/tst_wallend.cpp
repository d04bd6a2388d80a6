// How a wall's end is classified from the looks at its book before and after.
#include "WallEndRule.h"

#include <QtTest>

Q_DECLARE_METATYPE(WallEndRule::End)
Q_DECLARE_METATYPE(WallEndRule::Look)

namespace {

WallEndRule::Look look(double bid, double ask, double quantity, bool live = true)
{
    WallEndRule::Look l;
    l.live = live;
    l.bestBid = bid;
    l.bestAsk = ask;
    l.quantity = quantity;
    return l;
}

} // namespace

class TestWallEnd : public QObject
{
    Q_OBJECT

private slots:
    void classify_data();
    void classify();
    void distance();
};

void TestWallEnd::classify_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("largest");
    QTest::addColumn<WallEndRule::Look>("before");
    QTest::addColumn<WallEndRule::Look>("after");
    QTest::addColumn<WallEndRule::End>("expected");

    // A bid wall at 100 holding 50 at most; an ask wall at 110.
    QTest::newRow("bid eaten from above: price came down through it")
        << 0 << 100.0 << 50.0 << look(101, 102, 50) << look(99, 100.5, 0) << WallEndRule::Eaten;
    QTest::newRow("bid half eaten while it is the best bid")
        << 0 << 100.0 << 50.0 << look(100, 100.5, 50) << look(100, 100.5, 20) << WallEndRule::Eaten;
    QTest::newRow("bid taken at the top, price back up by the next look")
        << 0 << 100.0 << 50.0 << look(100, 100.5, 50) << look(100.2, 100.6, 0) << WallEndRule::Eaten;
    QTest::newRow("ask eaten from below: price came up through it")
        << 1 << 110.0 << 40.0 << look(108, 109, 40) << look(110.5, 111, 0) << WallEndRule::Eaten;
    QTest::newRow("ask reached, best ask at its price")
        << 1 << 110.0 << 40.0 << look(109, 109.5, 40) << look(109.5, 110, 10) << WallEndRule::Eaten;
    QTest::newRow("bid pulled far from the price")
        << 0 << 100.0 << 50.0 << look(105, 105.1, 50) << look(105, 105.1, 0) << WallEndRule::Pulled;
    QTest::newRow("bid pulled near the price")
        << 0 << 100.0 << 50.0 << look(100.1, 100.2, 50) << look(100.1, 100.2, 0) << WallEndRule::Pulled;
    QTest::newRow("ask pulled near the price")
        << 1 << 110.0 << 40.0 << look(109.8, 109.9, 40) << look(109.8, 109.9, 0) << WallEndRule::Pulled;
    QTest::newRow("bid shrank below half with the price away")
        << 0 << 100.0 << 50.0 << look(103, 103.1, 50) << look(103, 103.1, 24.9) << WallEndRule::Pulled;
    QTest::newRow("bid exactly half of its largest stands")
        << 0 << 100.0 << 50.0 << look(103, 103.1, 50) << look(103, 103.1, 25) << WallEndRule::Standing;
    QTest::newRow("ask shrank to 60 % stands")
        << 1 << 110.0 << 40.0 << look(108, 109, 40) << look(108, 109, 24) << WallEndRule::Standing;
    QTest::newRow("ask that grew stands")
        << 1 << 110.0 << 40.0 << look(108, 109, 40) << look(108, 109, 80) << WallEndRule::Standing;
    QTest::newRow("book lost while the wall stood")
        << 0 << 100.0 << 50.0 << look(101, 102, 50) << look(0, 0, 0, false) << WallEndRule::Unknown;
    QTest::newRow("book lost even with the price at the wall")
        << 1 << 110.0 << 40.0 << look(109.5, 110, 40) << look(110, 110.5, 0, false) << WallEndRule::Unknown;
    QTest::newRow("ask side emptied: a bid at the wall's price means it was taken")
        << 1 << 110.0 << 40.0 << look(109, 109.5, 40) << look(110, 0, 0) << WallEndRule::Eaten;
}

void TestWallEnd::classify()
{
    QFETCH(int, side);
    QFETCH(double, price);
    QFETCH(double, largest);
    QFETCH(WallEndRule::Look, before);
    QFETCH(WallEndRule::Look, after);
    QFETCH(WallEndRule::End, expected);
    QCOMPARE(WallEndRule::classify(side, price, largest, before, after), expected);
}

void TestWallEnd::distance()
{
    QCOMPARE(WallEndRule::distancePercent(99, look(100, 101, 0)), 1.0);
    QCOMPARE(WallEndRule::distancePercent(101, look(100, 101, 0)), 1.0);
    QCOMPARE(WallEndRule::distancePercent(100, look(0, 0, 0)), -1.0);
}

QTEST_GUILESS_MAIN(TestWallEnd)
#include "tst_wallend.moc"
