#include "DbCandle.h"

#include <QtTest>

namespace {

CandlesSymbol candle(quint64 t, double close, double low = 1, double volume = 1)
{
    CandlesSymbol c;
    c.openTime = t;
    c.closeTime = t + 59999;
    c.open = c.close = close;
    c.high = close + 1;
    c.low = low;
    c.volume = volume;
    return c;
}

QVector<quint64> times(const DbCandle& list)
{
    QVector<quint64> out;
    for (const CandlesSymbol& c : list.candles)
        out << c.openTime;
    return out;
}

} // namespace

class TstDbCandle : public QObject
{
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void streamEvents();
    void ranges_data();
    void ranges();
};

Q_DECLARE_METATYPE(QVector<quint64>)

// Every case starts from a list holding 300 and 200 (closes 3.0 and 2.0,
// as if the stream wrote them) and merges one page whose closes are 9.x.
void TstDbCandle::merge_data()
{
    QTest::addColumn<QVector<quint64>>("page");
    QTest::addColumn<QVector<quint64>>("expected");
    QTest::addColumn<int>("added");

    QTest::newRow("latest page overlapping the forming candle")
        << QVector<quint64>{100, 200, 300} << QVector<quint64>{300, 200, 100} << 1;
    QTest::newRow("older page ending at the oldest held")
        << QVector<quint64>{0, 50, 200} << QVector<quint64>{300, 200, 50, 0} << 2;
    QTest::newRow("page newer than the stream")
        << QVector<quint64>{400, 500} << QVector<quint64>{500, 400, 300, 200} << 2;
    QTest::newRow("page in descending order")
        << QVector<quint64>{150, 120} << QVector<quint64>{300, 200, 150, 120} << 2;
    QTest::newRow("page repeating an open time")
        << QVector<quint64>{100, 100, 200} << QVector<quint64>{300, 200, 100} << 1;
    QTest::newRow("empty page") << QVector<quint64>{} << QVector<quint64>{300, 200} << 0;
}

void TstDbCandle::merge()
{
    QFETCH(QVector<quint64>, page);
    QFETCH(QVector<quint64>, expected);
    QFETCH(int, added);

    DbCandle list;
    list.applyStream(candle(200, 2.0));
    list.applyStream(candle(300, 3.0));
    QVector<CandlesSymbol> rest;
    for (quint64 t : page)
        rest << candle(t, 9.0 + double(t) / 1000);

    QCOMPARE(list.mergePage(rest), added);
    QCOMPARE(times(list), expected);
    // The stream's versions win over the page's.
    for (const CandlesSymbol& c : list.candles) {
        if (c.openTime == 200)
            QCOMPARE(c.close, 2.0);
        if (c.openTime == 300)
            QCOMPARE(c.close, 3.0);
    }
    // A page that added candles is a change a chart must draw; one that
    // added nothing is not.
    QCOMPARE(list.updated, quint64(added > 0 ? 3 : 2));
    QCOMPARE(list.reshaped, list.updated);
}

void TstDbCandle::streamEvents()
{
    DbCandle list;
    QCOMPARE(list.lastTime(), quint64(0));

    // Before any history the event is the whole list.
    list.applyStream(candle(1000, 5.0));
    QCOMPARE(times(list), QVector<quint64>{1000});
    QCOMPARE(list.updated, quint64(1));
    QCOMPARE(list.reshaped, quint64(1));

    // The same open time replaces the values but keeps the times.
    CandlesSymbol again = candle(1000, 6.0);
    again.closeTime = 1;
    again.trades = 42;
    list.applyStream(again);
    QCOMPARE(list.candles.size(), 1);
    QCOMPARE(list.candles[0].close, 6.0);
    QCOMPARE(list.candles[0].trades, 42);
    QCOMPARE(list.candles[0].closeTime, quint64(1000 + 59999));
    QCOMPARE(list.updated, quint64(2));
    QCOMPARE(list.reshaped, quint64(1)); // the newest candle alone moved
    // The same values again: still a live message, still nothing reshaped.
    list.applyStream(again);
    QCOMPARE(list.updated, quint64(3));
    QCOMPARE(list.reshaped, quint64(1));

    // A later open time starts the next candle at the front.
    list.applyStream(candle(2000, 7.0));
    QCOMPARE(times(list), (QVector<quint64>{2000, 1000}));
    QCOMPARE(list.lastTime(), quint64(2000));
    QCOMPARE(list.reshaped, quint64(4));

    // A late event for an older candle corrects that candle, not the newest.
    list.applyStream(candle(1000, 8.0));
    QCOMPARE(list.candles[0].close, 7.0);
    QCOMPARE(list.candles[1].close, 8.0);
    QCOMPARE(list.reshaped, quint64(5));

    // One for a candle the list never held is dropped.
    list.applyStream(candle(1500, 9.0));
    QCOMPARE(times(list), (QVector<quint64>{2000, 1000}));
    QCOMPARE(list.updated, quint64(5));

    // A page's final values for a closed candle: a change only if they differ.
    QVERIFY(list.refresh(candle(1000, 8.0)));
    QCOMPARE(list.updated, quint64(5));
    QVERIFY(list.refresh(candle(1000, 8.5)));
    QCOMPARE(list.updated, quint64(6));
    QCOMPARE(list.reshaped, quint64(6));
    QVERIFY(!list.refresh(candle(1500, 1.0)));
    QCOMPARE(list.updated, quint64(6));
}

void TstDbCandle::ranges_data()
{
    QTest::addColumn<QVector<double>>("lows"); // newest first; highs are low + 10
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("maxVolume"); // volumes are twice the lows

    const QVector<double> lows{5, 3, 4};
    QTest::newRow("whole list") << lows << 0 << 3 << 15.0 << 3.0 << 10.0;
    QTest::newRow("one candle") << lows << 2 << 1 << 14.0 << 4.0 << 8.0;
    QTest::newRow("count past the end") << lows << 1 << 50 << 14.0 << 3.0 << 8.0;
    QTest::newRow("start past the end") << lows << 3 << 2 << 0.0 << 0.0 << 0.0;
    QTest::newRow("negative start") << lows << -1 << 2 << 0.0 << 0.0 << 0.0;
    QTest::newRow("empty count") << lows << 0 << 0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("huge count") << lows << 0 << INT_MAX << 15.0 << 3.0 << 10.0;
    // A zero low restarts the running minimum with the next candle's low.
    QTest::newRow("zero low mid-range") << QVector<double>{5, 0, 4} << 0 << 3 << 15.0 << 4.0 << 10.0;
    QTest::newRow("empty list") << QVector<double>{} << 0 << 3 << 0.0 << 0.0 << 0.0;
}

void TstDbCandle::ranges()
{
    QFETCH(QVector<double>, lows);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(double, high);
    QFETCH(double, low);
    QFETCH(double, maxVolume);

    DbCandle list;
    quint64 t = 100000;
    for (double l : lows) {
        CandlesSymbol c = candle(t -= 1000, l, l, l * 2);
        c.high = l + 10;
        list.candles << c;
    }
    QCOMPARE(list.getiHightMax(start, count), high);
    QCOMPARE(list.getiLowMin(start, count), low);
    QCOMPARE(list.getMinVolume(start, count), low * 2);
    QCOMPARE(list.getMaxVolume(start, count), maxVolume);
}

QTEST_APPLESS_MAIN(TstDbCandle)
#include "tst_dbcandle.moc"
