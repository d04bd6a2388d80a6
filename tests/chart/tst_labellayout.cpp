// The price-axis tags pushed apart: chains from the price outwards, a tag at
// the price drawn once, no price tag means one chain downwards; within the
// price strip, the chains skip the axis's labels, end at its edges, and the
// largest walls get their tags first.
#include "LabelLayout.h"

#include <QtTest>

namespace {

DataLabel tag(double price, int y, const char* type = "dens", double weight = 0)
{
    DataLabel l;
    l.price = price;
    l.y = y;
    l.type = QString::fromLatin1(type);
    l.weight = weight;
    return l;
}

DataLabel wall(double price, int y, double dollars)
{
    return tag(price, y, "dens", dollars);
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
Q_DECLARE_METATYPE(LabelLayout::Room)

class TestLabelLayout : public QObject
{
    Q_OBJECT

private slots:
    void arrange_data();
    void arrange();
    void truePositionsKept();
    void withinTheStrip_data();
    void withinTheStrip();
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
    // The walls' tags are made before the price's, as the program does.
    QTest::newRow("a wall exactly at the price") << QVector<DataLabel>{tag(100, 100), tag(100.5, 60),
                                                                        tag(100, 100, "price")}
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
    // The price's own tag stands at the price, whatever the order.
    for (const DataLabel& l : labels)
        if (l.type == "price") {
            QVERIFY(!down.isEmpty());
            QCOMPARE(down.first().type, QString("price"));
            QCOMPARE(down.first().y, l.y);
        }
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

void TestLabelLayout::withinTheStrip_data()
{
    QTest::addColumn<QVector<DataLabel>>("labels");
    QTest::addColumn<LabelLayout::Room>("room");
    QTest::addColumn<Placed>("lower");
    QTest::addColumn<Placed>("upper");

    LabelLayout::Room strip;
    strip.top = 0;
    strip.bottom = 160;
    // Room below the price (at 100) for three tags: 114, 128, 142 (a fourth
    // would end at 170). Of six walls the three largest get them, in price
    // order; the price keeps its own.
    QTest::newRow("more walls than room: the largest")
        << QVector<DataLabel>{tag(100, 100, "price"), wall(99.9, 104, 1e6), wall(99.8, 106, 5e6),
                              wall(99.7, 108, 2e6), wall(99.6, 110, 9e6), wall(99.5, 112, 1e5),
                              wall(99.4, 114, 3e5)}
        << strip << Placed{{100, 100}, {99.8, 114}, {99.7, 128}, {99.6, 142}} << Placed{};
    QTest::newRow("a chain upwards ends at the top")
        << QVector<DataLabel>{tag(100, 20, "price"), wall(100.1, 16, 1e6), wall(100.2, 12, 2e6)} << strip
        << Placed{{100, 20}} << Placed{{100.2, 6}};
    // The axis's labels at 120-131 and 152-163 stay readable: a tag that
    // would cover one goes past it, and one that cannot is left out.
    LabelLayout::Room labelled = strip;
    labelled.bottom = 200;
    labelled.keepClear = {{152, 163}, {120, 131}};
    QTest::newRow("axis labels skipped") << QVector<DataLabel>{tag(100, 100, "price"), wall(99.5, 118, 1e6),
                                                               wall(99, 125, 2e6), wall(98, 150, 3e5)}
                                         << labelled << Placed{{100, 100}, {99.5, 131}, {99, 163}, {98, 177}}
                                         << Placed{};
    LabelLayout::Room nearTheBottom = labelled;
    nearTheBottom.keepClear.append({185, 196});
    QTest::newRow("a tag that fits nowhere") << QVector<DataLabel>{tag(100, 100, "price"), wall(99.5, 136, 2e6),
                                                                   wall(99, 184, 1e6)}
                                             << nearTheBottom << Placed{{100, 100}, {99.5, 136}} << Placed{};
    // A tag stays beside its stroke: no further off its price than its height.
    LabelLayout::Room near = strip;
    near.maxShift = LabelLayout::tagHeight;
    QTest::newRow("a tag pushed too far off its price is left out")
        << QVector<DataLabel>{tag(100, 100, "price"), wall(99.9, 101, 1e6), wall(99.8, 102, 5e5), wall(99, 140, 1e5)}
        << near << Placed{{100, 100}, {99.9, 114}, {99, 140}} << Placed{};
    // The live price beyond the drawn range (a chart scrolled back): no tag
    // for it, the walls' tags from the top down.
    QTest::newRow("price above the room") << QVector<DataLabel>{wall(99, 10, 1e6), tag(120, -200, "price"),
                                                                wall(98, 12, 2e6)}
                                          << strip << Placed{{99, 10}, {98, 24}} << Placed{};
}

void TestLabelLayout::withinTheStrip()
{
    QFETCH(QVector<DataLabel>, labels);
    QFETCH(LabelLayout::Room, room);
    QFETCH(Placed, lower);
    QFETCH(Placed, upper);
    QVector<DataLabel> up, down;
    LabelLayout::arrange(labels, room, up, down);
    QCOMPARE(placed(down), lower);
    QCOMPARE(placed(up), upper);
}

QTEST_APPLESS_MAIN(TestLabelLayout)
#include "tst_labellayout.moc"
