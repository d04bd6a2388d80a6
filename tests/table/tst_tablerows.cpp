// The density table's rules without a window: age, distance and ×typical
// texts (prices and sizes are tst_priceformat's), the minimums and the colour bands,
// liveness, sorting and the sort-state cycle.
#include "Filter.h"
#include "Symbol.h"
#include "TableFormat.h"
#include "TableRows.h"

#include <QtTest>

#include <limits>
#include <tuple>

namespace {

// The fixed wall-clock instant that every record and every build call measures against. Ages and
// liveness therefore come out the same on each run, whatever the real time is.
const QDateTime kNow = QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0));
// The monotonic clock at kNow (its origin means nothing).
constexpr qint64 kSteadyNow = 5000000;

// Builds a wall first seen `ageSeconds` before kNow and confirmed one second before on both
// clocks, so the row counts as live. Quantity is dollars / 100, so at price 100 it matches
// volumeDollar. reloadCount 7 comes back as the row's countdown.
Symbol record(const QString& pair, double dollars, int side = 0, qint64 ageSeconds = 60)
{
    Symbol s;
    s.symbol = pair;
    s.since = kNow.addSecs(-ageSeconds);
    // Both confirmation stamps are set because ageMs and liveness take the wall-clock and the
    // steady stamp together. The ages test sets both, or neither for a wall never confirmed.
    s.confirmed = kNow.addSecs(-1);
    s.confirmedSteadyMs = kSteadyNow - 1000;
    s.price = 100;
    s.tecPrice = 101;
    s.quantity = dollars / 100;
    s.volumeDollar = dollars;
    s.side = side;
    s.reloadCount = 7;
    return s;
}

// Row names in order, so one comparison checks both which records passed the minimums and the
// order they came out in.
QStringList names(const QVector<TabBd>& rows)
{
    QStringList out;
    for (const TabBd& r : rows)
        out << r.name;
    return out;
}

} // namespace

class TestTableRows : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void minimumAndBands_data();
    void minimumAndBands();
    void minimumTimesTypical_data();
    void minimumTimesTypical();
    void rowCarriesTheRecord();
    void ages_data();
    void ages();
    void notLiveRowsAreGreyAndUngraded();
    void sortOrders_data();
    void sortOrders();
    void sortCycle_data();
    void sortCycle();
};

// Every kind feeds a double; texts casts ages to int. Example: 3903000 ms is 3600 + 300 + 3
// seconds, shown as "1:05:03". Ages of a full day or more, and -1, show nothing. A ×typical of 0
// also shows nothing.
void TestTableRows::texts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // Distances.
    QTest::newRow("distance 3 decimals") << "distance" << 0.12345 << "0.123%";
    QTest::newRow("distance rounds half up") << "distance" << 1.23456 << "1.235%";
    QTest::newRow("distance at the price") << "distance" << 0.0 << "0%";
    QTest::newRow("distance below rounding") << "distance" << 0.0004 << "0%";
    QTest::newRow("distance large") << "distance" << 12.5 << "12.5%";
    QTest::newRow("distance far, never an exponent") << "distance" << 1234567.0 << "1234567%";
    QTest::newRow("distance unknown") << "distance" << std::numeric_limits<double>::infinity() << "";
    // Ages (milliseconds).
    QTest::newRow("age 1 h 5 min 3 s") << "age" << 3903000.0 << "1:05:03";
    QTest::newRow("age zero") << "age" << 0.0 << "0:00:00";
    QTest::newRow("age 59 s") << "age" << 59000.0 << "0:00:59";
    QTest::newRow("age last second of a day") << "age" << 86399000.0 << "23:59:59";
    QTest::newRow("age a day") << "age" << 86400000.0 << "";
    QTest::newRow("age weeks") << "age" << double(std::numeric_limits<int>::max()) << "";
    QTest::newRow("no age") << "age" << -1.0 << "";
    // Sizes against the median level of their side.
    QTest::newRow("typical one decimal") << "typical" << 12.34 << "×12.3";
    QTest::newRow("typical whole") << "typical" << 40.0 << "×40.0";
    QTest::newRow("typical large, never an exponent") << "typical" << 1234567.0 << "×1234567.0";
    QTest::newRow("typical unknown") << "typical" << 0.0 << "";
}

void TestTableRows::texts()
{
    QFETCH(QString, kind);
    QFETCH(double, value);
    QFETCH(QString, expected);

    // Picks the formatter by kind. The int cast keeps the int-max row exact, because that value
    // fits an int.
    const QString text = kind == "distance" ? TableFormat::distance(value)
        : kind == "typical"                 ? TableFormat::timesTypical(value)
                                            : TableFormat::age(int(value));
    QCOMPARE(text, expected);
}

void TestTableRows::minimumAndBands_data()
{
    QTest::addColumn<bool>("futures");
    QTest::addColumn<double>("dollars");
    QTest::addColumn<bool>("listed");
    // Band 0 means listed but not coloured.
    QTest::addColumn<int>("band"); // 0 none, 1..3

    // Spot: minimum 200 000, bands 250 000 / 500 000 / 1 000 000.
    QTest::newRow("spot below the minimum") << false << 199999.99 << false << 0;
    // The minimum is inclusive but each band is strict. A wall exactly on a band's threshold stays
    // in the band below: 250000 gives 0, 250000.01 gives 1.
    QTest::newRow("spot at the minimum") << false << 200000.0 << true << 0;
    QTest::newRow("spot at band one") << false << 250000.0 << true << 0;
    QTest::newRow("spot above band one") << false << 250000.01 << true << 1;
    QTest::newRow("spot at band two") << false << 500000.0 << true << 1;
    QTest::newRow("spot above band two") << false << 500001.0 << true << 2;
    QTest::newRow("spot at band three") << false << 1000000.0 << true << 2;
    QTest::newRow("spot above band three") << false << 1000000.5 << true << 3;
    // Futures have thresholds of their own: 2 000 000 / 3 000 000 / 4 000 000, minimum 1 500 000.
    QTest::newRow("futures under its minimum, over spot's") << true << 1200000.0 << false << 0;
    QTest::newRow("futures at the minimum") << true << 1500000.0 << true << 0;
    QTest::newRow("futures at band one") << true << 2000000.0 << true << 0;
    QTest::newRow("futures above band one") << true << 2000001.0 << true << 1;
    // Even 4M, the futures top threshold, only reaches band two; one dollar more reaches band
    // three.
    QTest::newRow("futures at band three") << true << 4000000.0 << true << 2;
    QTest::newRow("futures above band three") << true << 4000001.0 << true << 3;
}

void TestTableRows::minimumAndBands()
{
    QFETCH(bool, futures);
    QFETCH(double, dollars);
    QFETCH(bool, listed);
    QFETCH(int, band);

    Filter filter;
    filter.minVolumeDollar = 200000;
    filter.volumeDollarMinOne = 250000;
    filter.volumeDollarMinTwo = 500000;
    filter.volumeDollarMinTree = 1000000;
    filter.minVolumeDollarFutures = 1500000;
    filter.volumeDollarMinFuturesOne = 2000000;
    filter.volumeDollarMinFuturesTwo = 3000000;
    filter.volumeDollarMinFuturesTree = 4000000;
    filter.colorOne = QColor("#010203");
    filter.colorTwo = QColor("#040506");
    filter.colorTree = QColor("#070809");

    // The same record goes through whichever set of thresholds the row picks. Only the bands
    // differ between the two markets.
    const TableRows::Bands bands = futures ? TableRows::futuresBands(filter) : TableRows::spotBands(filter);
    // build leaves out records below the minimum, so an unlisted wall gives an empty vector rather
    // than a row without colour.
    const QVector<TabBd> rows = TableRows::build({record("XUSDT", dollars)}, bands, kNow, kSteadyNow);
    QCOMPARE(rows.size(), listed ? 1 : 0);
    if (!listed)
        return;
    const TabBd& row = rows.first();
    // Unbanded rows carry no brush at all, so the table's own colours show. Banded rows get a
    // solid band colour with solid black text.
    if (band == 0) {
        QCOMPARE(row.background.style(), Qt::NoBrush);
        QCOMPARE(row.foreground.style(), Qt::NoBrush);
    } else {
        // Band 1, 2 and 3 map to colorOne, colorTwo and colorTree. The colours are distinct so
        // that a wrong mapping fails.
        const QColor expected = QList<QColor>{filter.colorOne, filter.colorTwo, filter.colorTree}.at(band - 1);
        QCOMPARE(row.background.style(), Qt::SolidPattern);
        QCOMPARE(row.background.color(), expected);
        QCOMPARE(row.foreground.style(), Qt::SolidPattern);
        QCOMPARE(row.foreground.color(), QColor(Qt::black));
    }
}

// Checks the ×typical minimum of each market on its own, beside the dollar minimum.
void TestTableRows::minimumTimesTypical_data()
{
    QTest::addColumn<double>("spotMinimum");
    QTest::addColumn<double>("futuresMinimum");
    QTest::addColumn<QStringList>("spotShown");
    QTest::addColumn<QStringList>("futuresShown");

    // Both markets hold the same walls: BIG $2M at ×3 (an ordinary level of
    // a deep book), THIN $300k at ×40, EDGE $400k at exactly ×10 and
    // UNKNOWN $500k whose size against its book is not known.
    const QStringList all = {"BIG", "THIN", "EDGE", "UNKNOWN"};
    QTest::newRow("off in both markets: the dollar minimum alone") << 0.0 << 0.0 << all << all;
    QTest::newRow("spot ×10: the $2M wall at ×3 goes, the $300k at ×40 stays")
        << 10.0 << 0.0 << QStringList{"THIN", "EDGE"} << all;
    QTest::newRow("futures ×10, spot off") << 0.0 << 10.0 << all << QStringList{"THIN", "EDGE"};
    // Spot at 10.01 drops EDGE at exactly ×10, while a minimum of 10 keeps it, so the threshold is
    // inclusive. Futures at 2.5 lets BIG's ×3 through. UNKNOWN (0) is dropped whenever a minimum
    // is on.
    QTest::newRow("just above the edge") << 10.01 << 2.5 << QStringList{"THIN"} << QStringList{"BIG", "THIN", "EDGE"};
    // Only a positive minimum filters: -1 lists all four, just as 0 does.
    QTest::newRow("a negative minimum is off") << -1.0 << 0.0 << all << all;
}

void TestTableRows::minimumTimesTypical()
{
    QFETCH(double, spotMinimum);
    QFETCH(double, futuresMinimum);
    QFETCH(QStringList, spotShown);
    QFETCH(QStringList, futuresShown);

    QVector<Symbol> records;
    // Each wall gets a dollar value and a size against its book. Zero stands for "not known".
    for (const auto& [name, dollars, times] : {std::make_tuple("BIG", 2e6, 3.0), std::make_tuple("THIN", 3e5, 40.0),
                                               std::make_tuple("EDGE", 4e5, 10.0), std::make_tuple("UNKNOWN", 5e5, 0.0)}) {
        Symbol s = record(name, dollars);
        s.timesTypical = times;
        records << s;
    }
    Filter filter;
    // 250000 admits all four walls, so in the first comparisons only the ×typical minimum decides.
    filter.minVolumeDollar = 250000;
    filter.minVolumeDollarFutures = 250000;
    filter.minTimesTypical = spotMinimum;
    filter.minTimesTypicalFutures = futuresMinimum;
    QCOMPARE(names(TableRows::build(records, TableRows::spotBands(filter), kNow, kSteadyNow)), spotShown);
    QCOMPARE(names(TableRows::build(records, TableRows::futuresBands(filter), kNow, kSteadyNow)), futuresShown);
    // The dollar minimum still holds beside it.
    filter.minVolumeDollar = 350000;
    // With the minimum at 350000, THIN ($300k) is dropped although its ×40 passes both minimums.
    QVERIFY(!names(TableRows::build(records, TableRows::spotBands(filter), kNow, kSteadyNow)).contains("THIN"));
}

void TestTableRows::rowCarriesTheRecord()
{
    // Side 1 and an age of 3903 s. The dollar figures passed here are replaced below, so the row's
    // fields can only come from the record.
    Symbol s = record("ETHUSDT", 0, 1, 3903);
    s.price = 2000;
    s.tecPrice = 1990;
    s.quantity = 150;
    s.volumeDollar = 300000;
    s.timesTypical = 17.5;
    // A second record goes first so that the checks read row 1. They confirm that each row keeps
    // its own record's fields. The default filter admits both $300k walls.
    const QVector<TabBd> rows = TableRows::build({record("AUSDT", 300000), s}, TableRows::spotBands(Filter()), kNow, kSteadyNow);
    QCOMPARE(rows.size(), 2);
    const TabBd& r = rows.at(1);
    QCOMPARE(r.name, QString("ETHUSDT"));
    // 3903 s since first seen, confirmed 1 s ago: live, so the age runs to now. That is 3903000
    // ms.
    QCOMPARE(r.ageMs, 3903000);
    QCOMPARE(r.dollars, 300000.0);
    QCOMPARE(r.price, 2000.0);
    QCOMPARE(r.quantity, 150.0);
    // Distance is measured from the current price: (2000 − 1990) / 1990 × 100 ≈ 0.5025 %.
    QCOMPARE(r.distance, 10.0 / 1990.0 * 100.0);
    // The countdown is the record's reloadCount of 7, set in record.
    QCOMPARE(r.countdown, 7);
    QCOMPARE(r.side, 1);
    QCOMPARE(r.timesTypical, 17.5);
    QVERIFY(r.live);

    const TabBd fresh;
    // -1 is the "no age" value, which TableFormat::age shows as an empty cell.
    QCOMPARE(fresh.ageMs, -1);
    QVERIFY(fresh.name.isEmpty());
    QCOMPARE(fresh.background.style(), Qt::NoBrush);
}

void TestTableRows::ages_data()
{
    QTest::addColumn<qint64>("sinceSecondsAgo");
    QTest::addColumn<qint64>("confirmedSecondsAgo"); // -1: never confirmed
    QTest::addColumn<int>("expectedMs");

    // Since 3903 s ago and confirmed 2 s ago, so still live: the age is now − since.
    QTest::newRow("live: now - since") << qint64(3903) << qint64(2) << 3903000;
    QTest::newRow("live, fractions of a second dropped") << qint64(10) << qint64(0) << 10000;
    // Confirmed 600 s ago, so not live. The age freezes at the last confirmation: (3903 − 600) s =
    // 3303000 ms.
    QTest::newRow("not live: stops at the last confirmation") << qint64(3903) << qint64(600) << (3903 - 600) * 1000;
    QTest::newRow("never confirmed: counts to now") << qint64(50) << qint64(-1) << 50000;
    QTest::newRow("since in the future: 0") << qint64(-30) << qint64(0) << 0;
    // 40 days is 3456000000 ms, which is past int's 2147483647. The age clamps to int max instead
    // of wrapping negative.
    QTest::newRow("older than an int of ms") << qint64(40) * 24 * 3600 << qint64(1) << std::numeric_limits<int>::max();
}

void TestTableRows::ages()
{
    QFETCH(qint64, sinceSecondsAgo);
    QFETCH(qint64, confirmedSecondsAgo);
    QFETCH(int, expectedMs);

    Symbol s = record("BTCUSDT", 1e6);
    // The extra 400 ms puts every since off the whole second. Each row therefore also checks that
    // the fraction is dropped, not rounded: 3903.4 s gives 3903000.
    s.since = kNow.addMSecs(-sinceSecondsAgo * 1000 - 400);
    s.confirmed = confirmedSecondsAgo < 0 ? QDateTime() : kNow.addSecs(-confirmedSecondsAgo);
    // A -1 steady stamp together with a null QDateTime marks a wall never confirmed.
    s.confirmedSteadyMs = confirmedSecondsAgo < 0 ? -1 : kSteadyNow - confirmedSecondsAgo * 1000;
    QCOMPARE(TableRows::ageMs(s, kNow, kSteadyNow), expectedMs);
}

void TestTableRows::notLiveRowsAreGreyAndUngraded()
{
    Symbol stale = record("BTCUSDT", 5e6, 0, 3903);
    // One ms past Symbol::kLiveMs is stale. The live record sits exactly at kLiveMs and is still
    // live, so the limit is inclusive.
    stale.confirmed = kNow.addMSecs(-Symbol::kLiveMs - 1);
    stale.confirmedSteadyMs = kSteadyNow - Symbol::kLiveMs - 1;
    Symbol live = record("BTCUSDT", 5e6, 0, 3903);
    live.confirmed = kNow.addMSecs(-Symbol::kLiveMs);
    live.confirmedSteadyMs = kSteadyNow - Symbol::kLiveMs;

    // row builds a single row. Not being live outweighs $5M: no band background, and kStaleColor
    // text.
    const TabBd greyed = TableRows::row(stale, TableRows::spotBands(Filter()), kNow, kSteadyNow);
    QVERIFY(!greyed.live);
    QCOMPARE(greyed.background.style(), Qt::NoBrush);
    QCOMPARE(greyed.foreground.color(), QColor(TableRows::kStaleColor));
    QCOMPARE(greyed.ageMs, 3892000); // 3903 s - 10.001 s, frozen at the last confirmation

    const TabBd shown = TableRows::row(live, TableRows::spotBands(Filter()), kNow, kSteadyNow);
    QVERIFY(shown.live);
    // The live copy of the same $5M wall gets the default filter's top-band colour.
    QCOMPARE(shown.background.color(), Filter().colorTree);
    QCOMPARE(shown.ageMs, 3903000);
}

void TestTableRows::sortOrders_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("expected");

    // Store order: b (age 30, $300k), a (age 10, $900k), C (age 20, $600k), a2 (age 30, $300k)
    QTest::newRow("unsorted keeps store order") << int(TableRows::Unsorted) << QStringList{"b", "a", "C", "a2"};
    QTest::newRow("age ascending, ties in store order") << int(TableRows::AgeAscending) << QStringList{"a", "C", "b", "a2"};
    QTest::newRow("age descending") << int(TableRows::AgeDescending) << QStringList{"b", "a2", "C", "a"};
    // Case-sensitive ordering puts "C" before every lowercase name.
    QTest::newRow("name ascending, case-sensitive") << int(TableRows::NameAscending) << QStringList{"C", "a", "a2", "b"};
    QTest::newRow("name descending") << int(TableRows::NameDescending) << QStringList{"b", "a2", "a", "C"};
    QTest::newRow("dollars ascending") << int(TableRows::DollarsAscending) << QStringList{"b", "a2", "C", "a"};
    QTest::newRow("dollars descending") << int(TableRows::DollarsDescending) << QStringList{"a", "C", "b", "a2"};
}

void TestTableRows::sortOrders()
{
    QFETCH(int, state);
    QFETCH(QStringList, expected);

    // a2 differs from b only in its side, so no order may depend on the side.
    QVector<TabBd> rows = TableRows::build(
        {record("b", 300000, 0, 30), record("a", 900000, 0, 10), record("C", 600000, 0, 20), record("a2", 300000, 1, 30)},
        TableRows::spotBands(Filter()), kNow, kSteadyNow);
    TableRows::sort(rows, state);
    QCOMPARE(names(rows), expected);
}

void TestTableRows::sortCycle_data()
{
    QTest::addColumn<int>("column");
    // States 1 and 2 belong to age, 3 and 4 to the coin, 5 and 6 to dollars, and 0 is unsorted.
    QTest::addColumn<QList<int>>("states"); // after 1, 2, 3, 4 clicks from unsorted
    QTest::addColumn<QStringList>("icons"); // icon of the clicked column after each click

    const QString up = ":/image/icon/sort-up.png", down = ":/image/icon/sort-down.png";
    // Sorting columns cycle ascending, descending, unsorted, then ascending again. Only columns 0,
    // 1 and 4 sort.
    QTest::newRow("Location time") << 0 << QList<int>{1, 2, 0, 1} << QStringList{up, down, "", up};
    QTest::newRow("Coin") << 1 << QList<int>{3, 4, 0, 3} << QStringList{up, down, "", up};
    QTest::newRow("Dollars in the level") << 4 << QList<int>{5, 6, 0, 5} << QStringList{up, down, "", up};
    QTest::newRow("Type does not sort") << 3 << QList<int>{0, 0, 0, 0} << QStringList{"", "", "", ""};
    QTest::newRow("chart column does not sort") << 2 << QList<int>{0, 0, 0, 0} << QStringList{"", "", "", ""};
    QTest::newRow("Price does not sort") << 5 << QList<int>{0, 0, 0, 0} << QStringList{"", "", "", ""};
}

void TestTableRows::sortCycle()
{
    QFETCH(int, column);
    QFETCH(QList<int>, states);
    QFETCH(QStringList, icons);

    // Each click starts from the state the previous click left, as repeated header clicks would.
    int state = TableRows::Unsorted;
    for (int click = 0; click < states.size(); ++click) {
        state = TableRows::nextSortState(state, column);
        QCOMPARE(state, states.at(click));
        QCOMPARE(TableRows::sortIcon(state, column), icons.at(click));
        // Only the active column shows an icon.
        for (int other : {0, 1, 4})
            if (other != column)
                QCOMPARE(TableRows::sortIcon(state, other), QString());
    }
    // A click on another sorting column starts that column's cycle.
    QCOMPARE(TableRows::nextSortState(TableRows::AgeDescending, 1), int(TableRows::NameAscending));
    QCOMPARE(TableRows::nextSortState(TableRows::NameDescending, 4), int(TableRows::DollarsAscending));
    QCOMPARE(TableRows::nextSortState(TableRows::DollarsAscending, 0), int(TableRows::AgeAscending));
}

// These tests build no widgets, so they run without an application object.
QTEST_APPLESS_MAIN(TestTableRows)
#include "tst_tablerows.moc"
