// The price-axis tags pushed apart: chains from the price outwards, a tag at
// the price drawn once, no price tag means one chain downwards.
#include "LabelLayout.h"

#include <QtTest>

namespace {

DataLabel tag(double price, int y, const char* type = "dens")
{
    DataLabel l;
    l.price = price;
    l.y = y;
    l.type = QString::fromLatin1(type);
    return l;
}

using Placed = QVector<QPair<double, int>>; // price, y, in drawing order

Placed placed(const QVector<DataLabel>& chain)
{
    Placed out;
    for (const DataLabel& l : chain)
        out.append({l.price, l.y});
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QVector<DataLabel>)

class TestLabelLayout : public QObject
{
    Q_OBJECT

private slots:
    void arrange_data();
    void arrange();
    void truePositionsKept();
};

void TestLabelLayout::arrange_data()
{
    QTest::addColumn<QVector<DataLabel>>("labels");
    QTest::addColumn<Placed>("lower");
    QTest::addColumn<Placed>("upper");

    // The price tag at y 100; three walls 5 px apart just below it.
    QTest::newRow("three just below the price") << QVector<DataLabel>{tag(100, 100, "price"), tag(99.9, 105),
                                                                       tag(99.8, 110), tag(99.7, 115)}
                                                << Placed{{100, 100}, {99.9, 114}, {99.8, 128}, {99.7, 142}}
                                                << Placed{};
    // Created in another order: the chain still runs by price from the price.
    QTest::newRow("created out of order") << QVector<DataLabel>{tag(99.7, 115), tag(99.9, 105),
                                                                 tag(100, 100, "price"), tag(99.8, 110)}
                                          << Placed{{100, 100}, {99.9, 114}, {99.8, 128}, {99.7, 142}}
                                          << Placed{};
    QTest::newRow("three just above the price") << QVector<DataLabel>{tag(100, 100, "price"), tag(100.1, 95),
                                                                       tag(100.2, 90), tag(100.3, 85)}
                                                << Placed{{100, 100}}
                                                << Placed{{100.1, 86}, {100.2, 72}, {100.3, 58}};
    QTest::newRow("a wall exactly at the price") << QVector<DataLabel>{tag(100, 100, "price"), tag(100, 100),
                                                                        tag(100.5, 60)}
                                                 << Placed{{100, 100}, {100, 114}}
                                                 << Placed{{100.5, 60}};
    QTest::newRow("the price tag alone") << QVector<DataLabel>{tag(100, 100, "price")} << Placed{{100, 100}}
                                         << Placed{};
    QTest::newRow("no price tag: one chain downwards")
        << QVector<DataLabel>{tag(90, 200), tag(110, 50), tag(100, 55)}
        << Placed{{110, 50}, {100, 64}, {90, 200}} << Placed{};
    QTest::newRow("far apart keep their places") << QVector<DataLabel>{tag(100, 100, "price"), tag(95, 150),
                                                                        tag(90, 200), tag(105, 50)}
                                                 << Placed{{100, 100}, {95, 150}, {90, 200}}
                                                 << Placed{{105, 50}};
    QTest::newRow("nothing") << QVector<DataLabel>{} << Placed{} << Placed{};
}

void TestLabelLayout::arrange()
{
    QFETCH(QVector<DataLabel>, labels);
    QFETCH(Placed, lower);
    QFETCH(Placed, upper);
    QVector<DataLabel> up, down;
    up.append(tag(1, 1)); // stale content from an earlier pass goes
    LabelLayout::arrange(labels, up, down);
    QCOMPARE(placed(down), lower);
    QCOMPARE(placed(up), upper);
}

void TestLabelLayout::truePositionsKept()
{
    // The price moves up by 20 px: the walls fall back towards their true
    // places instead of staying where the last pass pushed them.
    QVector<DataLabel> labels{tag(100, 100, "price"), tag(99.9, 105)};
    QVector<DataLabel> up, down;
    LabelLayout::arrange(labels, up, down);
    QCOMPARE(placed(down), (Placed{{100, 100}, {99.9, 114}}));
    labels[0] = tag(100.5, 80, "price");
    LabelLayout::arrange(labels, up, down);
    QCOMPARE(placed(down), (Placed{{100.5, 80}, {99.9, 105}}));
    QCOMPARE(labels[1].y, 105);
}

QTEST_APPLESS_MAIN(TestLabelLayout)
#include "tst_labellayout.moc"
