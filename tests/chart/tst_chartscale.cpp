/*
 * Checks four pieces of the chart's arithmetic: Scale's step and centre per zoom level,
 * DataChart's time label texts, CoordChart's price-to-pixel mapping over a ViewState's PriceAxis,
 * and PriceAxis::onTick rounding. Each data-driven test pairs a _data slot that builds named rows
 * with a test slot that QFETCHes one row's columns. The coord test runs without rows and changes
 * the axis between checks, so its assertions depend on their order.
 */
#include "CoordChart.h"
#include "ViewState.h"
#include "DataChart.h"
#include "PriceAxis.h"
#include "Scale.h"

#include <QDateTime>
#include <QLocale>
#include <QtTest>

namespace {

// Builds a local-time moment in milliseconds since the epoch, so every label expectation follows
// the machine's time zone rather than UTC.
quint64 at(int y, int m, int d, int h, int min)
{
    return quint64(QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime).toMSecsSinceEpoch());
}

} // namespace

class TstChartScale : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void labels_data();
    void labels();
    void coord();
    void onTick_data();
    void onTick();
};

void TstChartScale::steps_data()
{
    QTest::addColumn<quint32>("zoom");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("centre");

    // Steps double with each level, step = 2^zoom (level 3 gives 8), while the centre is 0 at
    // level 1 and 2 from level 2 up.
    QTest::newRow("level 1") << 1u << 2 << 0;
    QTest::newRow("level 2") << 2u << 4 << 2;
    QTest::newRow("level 3") << 3u << 8 << 2;
    QTest::newRow("level 4") << 4u << 16 << 2;
    QTest::newRow("level 5") << 5u << 32 << 2;
    // Zoom values outside 1..5 are expected to clamp to the nearest end: 0 reads as level 1 and 9
    // as level 5.
    QTest::newRow("below the range reads level 1") << 0u << 2 << 0;
    QTest::newRow("above the range reads level 5") << 9u << 32 << 2;
}

void TstChartScale::steps()
{
    QFETCH(quint32, zoom);
    QFETCH(int, step);
    QFETCH(int, centre);
    // A default-constructed const Scale, so step() and centre() must be callable on a const
    // object.
    const Scale scale;
    QCOMPARE(scale.step(zoom), step);
    QCOMPARE(scale.centre(zoom), centre);
}

// Each row: the reference time, then a run of label times and the texts
// expected, from older to newer.
void TstChartScale::labels_data()
{
    QTest::addColumn<quint64>("reference");
    QTest::addColumn<QVector<quint64>>("times");
    QTest::addColumn<QStringList>("texts");

    // Month names come from the system locale, so the rows hold under any language setting; only
    // the month text is used.
    const QString dec = QLocale::system().toString(QDateTime(QDate(2023, 12, 1), QTime(0, 0)), QStringLiteral("MMM"));
    const QString feb = QLocale::system().toString(QDateTime(QDate(2024, 2, 1), QTime(0, 0)), QStringLiteral("MMM"));

    QTest::newRow("same day shows the clock")
        << at(2024, 3, 5, 9, 0) << QVector<quint64>{at(2024, 3, 5, 10, 0), at(2024, 3, 5, 11, 30)}
        << QStringList{"10:00", "11:30"};
    // Each text depends on the label before it, the first on the reference: 01:00 on the 6th
    // follows 23:00 on the 5th and shows the day "06", and 02:00 then follows the same day and
    // shows the clock again.
    QTest::newRow("across midnight shows the day")
        << at(2024, 3, 5, 22, 0) << QVector<quint64>{at(2024, 3, 5, 23, 0), at(2024, 3, 6, 1, 0), at(2024, 3, 6, 2, 0)}
        << QStringList{"23:00", "06", "02:00"};
    QTest::newRow("new month shows its name, not the day")
        << at(2024, 1, 31, 20, 0) << QVector<quint64>{at(2024, 1, 31, 22, 0), at(2024, 2, 1, 2, 0)}
        << QStringList{"22:00", feb};
    QTest::newRow("new year shows the year")
        << at(2023, 12, 31, 20, 0) << QVector<quint64>{at(2023, 12, 31, 22, 0), at(2024, 1, 1, 2, 0)}
        << QStringList{"22:00", "2024"};
    // The first label, 2 December, follows a November reference and shows the month; 9 December
    // follows a label in the same month and shows the day.
    QTest::newRow("leftmost label against an older reference")
        << at(2023, 11, 28, 0, 0) << QVector<quint64>{at(2023, 12, 2, 0, 0), at(2023, 12, 9, 0, 0)}
        << QStringList{dec, "09"};
}

void TstChartScale::labels()
{
    QFETCH(quint64, reference);
    QFETCH(QVector<quint64>, times);
    QFETCH(QStringList, texts);

    // One chart serves the whole row, and the times are fed in the row's order, since each text is
    // judged against the label before it.
    DataChart chart;
    chart.setLastTime(reference);
    QStringList got;
    for (quint64 t : times)
        got << chart.getTime(t);
    QCOMPARE(got, texts);
}

void TstChartScale::coord()
{
    ViewState view;
    PriceAxis& axis = view.axis;
    axis.maxPrice = 110;
    axis.minPrice = 100;
    axis.pixelsPerPrice = 2.0;
    CoordChart coord(&view);
    // The candles' own mapping, their 4-pixel top inset included.
    QCOMPARE(coord.getCoordY(110), 4u);
    QCOMPARE(coord.getCoordY(100), 24u);
    // (110 − 104.75) × 2 = 10.5, which rounds to 11; adding the 4-pixel inset gives 15.
    QCOMPARE(coord.getCoordY(104.75), 15u); // 10.5 rounds away from zero
    // The inverse mapping: 110 − (24 − 4) / 2 = 100.
    QCOMPARE(coord.getPrice(24), 100.0);
    QCOMPARE(coord.getPrice(4), 110.0);
    // The axis is read at each call: a redraw is seen at once.
    axis.pixelsPerPrice = 4.0;
    // 4 + (110 − 100) × 4 = 44, with no new CoordChart built.
    QCOMPARE(coord.getCoordY(100), 44u);
    axis.pixelsPerPrice = 0; // before any redraw
    // With zero pixels per price, getPrice returns the top price, 110, instead of dividing by
    // zero.
    QCOMPARE(coord.getPrice(7), 110.0);
}

void TstChartScale::onTick_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("tick");
    QTest::addColumn<double>("expected"); // the double of the decimal the exchange writes

    QTest::newRow("cents") << 106.98000001 << 0.01 << 106.98;
    QTest::newRow("cents, a five-digit price") << 101234.5649 << 0.01 << 101234.56;
    QTest::newRow("eight decimals") << 0.0000823049 << 0.00000001 << 0.00008230;
    // The price goes to the nearest multiple of the tick: 62017.3 lies 0.2 from 62017.5 and 0.3
    // from 62017.0.
    QTest::newRow("halves") << 62017.3 << 0.5 << 62017.5;
    // 1234.4 lies 0.6 from 1235 and 4.4 from 1230, so it rounds up.
    QTest::newRow("a tick above one") << 1234.4 << 5.0 << 1235.0;
    // A zero tick leaves the price as it came.
    QTest::newRow("no tick known") << 106.987654 << 0.0 << 106.987654;
}

void TstChartScale::onTick()
{
    QFETCH(double, price);
    QFETCH(double, tick);
    QFETCH(double, expected);
    // Exactly that double, not one next to it.
    QCOMPARE(PriceAxis::onTick(price, tick), expected);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication without a GUI for the tests to run under.
QTEST_GUILESS_MAIN(TstChartScale)
#include "tst_chartscale.moc"
