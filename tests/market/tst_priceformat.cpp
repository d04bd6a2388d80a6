// How prices and sizes are written (at the pair's tick, never rounded to
// significant digits, never in exponent form), and the store's pair →
// decimals map that every writer takes the tick from.
#include "Data.h"
#include "ListedPairs.h"
#include "PairDecimals.h"
#include "PriceFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

namespace {

// Yields an empty array when the file cannot be opened or has no "symbols", which the size check
// in everyFixturePairReadsBack then catches.
QJsonArray fixtureSymbols(const QString& name)
{
    QFile file(QStringLiteral(TM_SOURCE_DIR "/tests/market/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonArray();
    return QJsonDocument::fromJson(file.readAll()).object().value("symbols").toArray();
}

} // namespace

class TestPriceFormat : public QObject
{
    Q_OBJECT

private slots:
    void decimalsOfTick_data();
    void decimalsOfTick();
    void price_data();
    void price();
    void atTick_data();
    void atTick();
    void amount_data();
    void amount();
    void pairDecimals_data();
    void pairDecimals();
    void storeRebuildsOnEveryLoad();
    void everyFixturePairReadsBack();
};

void TestPriceFormat::decimalsOfTick_data()
{
    QTest::addColumn<QString>("tick");
    // -1 means the text gives no usable tick.
    QTest::addColumn<int>("decimals");

    // Padding zeros do not count: 0.01000000 gives 2, from the last non-zero digit.
    QTest::newRow("cents, as the exchange pads them") << "0.01000000" << 2;
    QTest::newRow("whole units") << "1.00000000" << 0;
    // Any tick of one or more gives 0 decimals.
    QTest::newRow("tens") << "10" << 0;
    QTest::newRow("eight decimals") << "0.00000001" << 8;
    QTest::newRow("a half") << "0.5" << 1;
    // 0.005 gives 3, the place of its last non-zero digit.
    QTest::newRow("five thousandths") << "0.00500000" << 3;
    QTest::newRow("exponent form") << "1e-7" << 7;
    QTest::newRow("spaces around") << " 0.10 " << 1;
    // Zero, negative, unreadable and empty ticks all give -1.
    QTest::newRow("zero") << "0.00000000" << -1;
    QTest::newRow("negative") << "-0.01" << -1;
    QTest::newRow("not a number") << "abc" << -1;
    // A comma is not taken as a decimal point.
    QTest::newRow("decimal comma") << "0,01" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestPriceFormat::decimalsOfTick()
{
    QFETCH(QString, tick);
    QFETCH(int, decimals);
    QCOMPARE(PriceFormat::decimalsOfTick(tick), decimals);
    bool ok = false;
    const double value = tick.toDouble(&ok);
    // Only rows with a usable tick are also checked with the tick as a number.
    if (ok && decimals >= 0)
        QCOMPARE(PriceFormat::decimalsOfTick(value), decimals); // a tick sent as a JSON number
}

void TestPriceFormat::price_data()
{
    QTest::addColumn<double>("value");
    // Decimals cap the digits shown; -1 stands for a pair whose tick is not known.
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    // The figures a trader copies into an order.
    QTest::newRow("BTCUSDT wall at 101234.56") << 101234.56 << 2 << "101234.56";
    QTest::newRow("PEPE-like wall at 0.0000823") << 0.0000823 << 8 << "0.0000823";
    // Decimals are a most, not a fixed width: 101234.5 at 2 decimals shows one.
    QTest::newRow("trailing zeros dropped") << 101234.5 << 2 << "101234.5";
    QTest::newRow("whole price") << 27000.0 << 2 << "27000";
    QTest::newRow("whole-unit tick") << 64512.0 << 0 << "64512";
    QTest::newRow("large price, no exponent") << 123456789.12 << 2 << "123456789.12";
    // 0.1 + 0.2 is held as 0.30000000000000004; at one decimal it shows as 0.3.
    QTest::newRow("noise of arithmetic dropped") << 0.1 + 0.2 << 1 << "0.3";
    // 10123456 * 0.01 is not exactly 101234.56 as a double; two decimals bring it back.
    QTest::newRow("a ladder's price, index times tick") << 10123456 * 0.01 << 2 << "101234.56";
    // A level typed finer than the tick is shown as it is: that is where it fires.
    QTest::newRow("typed off the tick") << 101234.567 << 2 << "101234.567";
    QTest::newRow("typed off a fine tick") << 0.000082345 << 8 << "0.000082345";
    // A pair whose tick is not known yet: every digit it has, still no exponent.
    QTest::newRow("unknown tick") << 101234.56 << -1 << "101234.56";
    QTest::newRow("unknown tick, small") << 0.0000823 << -1 << "0.0000823";
    QTest::newRow("unknown tick, noise dropped") << 0.1 + 0.2 << -1 << "0.3";
    QTest::newRow("zero") << 0.0 << 2 << "0";
    // Negative zero is written without a sign.
    QTest::newRow("negative zero") << -0.0 << 2 << "0";
}

void TestPriceFormat::price()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    const QString text = PriceFormat::price(value, decimals);
    QCOMPARE(text, expected);
    // What is shown reads back as what is held (to the noise of the double).
    QVERIFY(std::abs(text.toDouble() - value) <= 1e-12 * std::abs(value));
}

void TestPriceFormat::atTick_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("tick");
    QTest::addColumn<QString>("expected");

    // atTick rounds to the nearest multiple of the tick: 101234.5649 gives .56, 101234.565001
    // gives .57.
    QTest::newRow("between cents") << 101234.5649 << 0.01 << "101234.56";
    QTest::newRow("rounds up to the next cent") << 101234.565001 << 0.01 << "101234.57";
    QTest::newRow("between fine ticks") << 0.00008234567 << 0.00000001 << "0.00008235";
    // 100.74 lies nearer 100.5 than 101; 100.76 rounds to 101.0, written without the trailing
    // zero.
    QTest::newRow("half ticks") << 100.74 << 0.5 << "100.5";
    QTest::newRow("half ticks, up") << 100.76 << 0.5 << "101";
    QTest::newRow("tens") << 64517.0 << 10.0 << "64520";
    // A zero tick gives decimals -1, and the value is written to six significant digits: 100.77551
    // gives 100.776, 0.0000823456 keeps all six of its digits.
    QTest::newRow("no tick: six digits") << 100.77551 << 0.0 << "100.776";
    QTest::newRow("no tick, small: no exponent") << 0.0000823456 << 0.0 << "0.0000823456";
}

void TestPriceFormat::atTick()
{
    QFETCH(double, value);
    QFETCH(double, tick);
    QFETCH(QString, expected);
    // The decimals come from the same tick, so a zero tick passes -1.
    QCOMPARE(PriceFormat::atTick(value, tick, PriceFormat::decimalsOfTick(tick)), expected);
}

void TestPriceFormat::amount_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // Large amounts take the next suffix with one decimal, truncated: 1234567 gives 1.2m, 999999
    // gives 999.9k, not 1000k.
    QTest::newRow("1 234 567") << 1234567.0 << "1.2m";
    QTest::newRow("999 999 truncates") << 999999.0 << "999.9k";
    // A suffix is used only above its threshold: exactly 1000 stays plain, exactly a million stays
    // in k, a billion in m.
    QTest::newRow("exactly a million") << 1000000.0 << "1000k";
    QTest::newRow("exactly a thousand") << 1000.0 << "1000";
    QTest::newRow("45 000") << 45000.0 << "45k";
    QTest::newRow("just above a thousand") << 1000.5 << "1k";
    QTest::newRow("2.5 million") << 2500000.0 << "2.5m";
    QTest::newRow("1.99 million truncates") << 1999999.0 << "1.9m";
    QTest::newRow("123 million") << 123456789.0 << "123.4m";
    QTest::newRow("exactly a billion") << 1e9 << "1000m";
    QTest::newRow("24 300 000 000 coins") << 24300000000.0 << "24.3b";
    QTest::newRow("999 billion truncates") << 999999999999.0 << "999.9b";
    QTest::newRow("a trillion and a half") << 1.5e12 << "1.5t";
    // t is the largest suffix, so 4.2e18 becomes 4200000t.
    QTest::newRow("beyond trillions: still t, no exponent") << 4.2e18 << "4200000t";
    // Below a thousand, six significant digits: 0.123456789 gives 0.123457.
    QTest::newRow("small quantity") << 0.123456789 << "0.123457";
    QTest::newRow("tiny quantity, no exponent") << 0.00001234 << "0.00001234";
    QTest::newRow("quantity below a thousand") << 812.25 << "812.25";
    QTest::newRow("zero") << 0.0 << "0";
}

void TestPriceFormat::amount()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(PriceFormat::amount(value), expected);
}

void TestPriceFormat::pairDecimals_data()
{
    QTest::addColumn<QByteArray>("symbols");
    QTest::addColumn<QString>("pair");
    QTest::addColumn<double>("tick");
    QTest::addColumn<int>("decimals");

    const QByteArray two = R"([{"symbol":"BTCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"0.01000000"}]},
                               {"symbol":"PEPEUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"0.00000001"}]}])";
    QTest::newRow("cents") << two << "BTCUSDT" << 0.01 << 2;
    QTest::newRow("eight decimals") << two << "PEPEUSDT" << 0.00000001 << 8;
    // Pairs are looked up regardless of case.
    QTest::newRow("any case") << two << "pepeusdt" << 0.00000001 << 8;
    // An unknown pair gives tick 0 and decimals -1.
    QTest::newRow("unknown pair") << two << "NOPEUSDT" << 0.0 << -1;
    // Both names match one key, and the later listing replaces the earlier: tick 0.005, 3
    // decimals.
    QTest::newRow("last of two listings holds")
        << QByteArray(R"([{"symbol":"ABCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"0.1"}]},
                         {"symbol":"abcusdt","filters":[{"filterType":"PRICE_FILTER","tickSize":"0.005"}]}])")
        << "ABCUSDT" << 0.005 << 3;
    // The price filter is found by its filterType, not by its place in the list.
    QTest::newRow("price filter not first")
        << QByteArray(R"([{"symbol":"ABCUSDT","filters":[{"filterType":"LOT_SIZE","stepSize":"1.0"},
                                                         {"filterType":"PRICE_FILTER","tickSize":"0.25"}]}])")
        << "ABCUSDT" << 0.25 << 2;
    QTest::newRow("tick as a JSON number")
        << QByteArray(R"([{"symbol":"ABCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":0.0001}]}])")
        << "ABCUSDT" << 0.0001 << 4;
    QTest::newRow("tick not a number")
        << QByteArray(R"([{"symbol":"ABCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"abc"}]}])")
        << "ABCUSDT" << 0.0 << -1;
    // A tick that parses but is not finite counts as no tick.
    QTest::newRow("tick infinite")
        << QByteArray(R"([{"symbol":"ABCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"inf"}]}])")
        << "ABCUSDT" << 0.0 << -1;
    QTest::newRow("no filters") << QByteArray(R"([{"symbol":"ABCUSDT","filters":[]}])") << "ABCUSDT" << 0.0 << -1;
    // Elements that are not objects are skipped and the rest still load.
    QTest::newRow("elements that are not objects")
        << QByteArray(R"([42,null,{"symbol":"ABCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"0.001"}]}])")
        << "ABCUSDT" << 0.001 << 3;
}

void TestPriceFormat::pairDecimals()
{
    QFETCH(QByteArray, symbols);
    QFETCH(QString, pair);
    QFETCH(double, tick);
    QFETCH(int, decimals);
    const QJsonArray info = QJsonDocument::fromJson(symbols).array();
    // An empty array here would mean the row's JSON failed to parse and the checks prove nothing.
    QVERIFY(!info.isEmpty());
    PairDecimals map;
    map.rebuild(info);
    QCOMPARE(map.step(pair).tick, tick);
    QCOMPARE(map.decimals(pair), decimals);
    // The store's own tick look-up reads the same filter.
    Data data;
    // setExchangeInfo rebuilds the store's decimals map from the same array.
    data.setExchangeInfo(Market::Spot, info);
    QCOMPARE(data.getTickSizeSpot(pair), tick);
    QCOMPARE(data.decimals(Market::Spot).decimals(pair), decimals);
}

// A reload of the exchange information (a pair relisted with a finer tick,
// a new pair) reaches every price written afterwards; each market keeps its
// own steps.
void TestPriceFormat::storeRebuildsOnEveryLoad()
{
    Data data;
    // Before any exchange information, no tick is known, so every digit is written.
    QCOMPARE(data.decimals(Market::Spot).price("BTCUSDT", 101234.5649), QStringLiteral("101234.5649"));

    data.setExchangeInfo(Market::Spot, QJsonArray{listedPair("BTCUSDT", "0.10000000")});
    // Each market has its own map, so BTCUSDT can have a tick of 0.1 on spot and 1 on futures.
    data.setExchangeInfo(Market::Futures, QJsonArray{listedPair("BTCUSDT", "1")});
    QCOMPARE(data.decimals(Market::Spot).price("BTCUSDT", 101234.5), QStringLiteral("101234.5"));
    QCOMPARE(data.decimals(Market::Futures).decimals("BTCUSDT"), 0);

    data.setExchangeInfo(Market::Spot, QJsonArray{listedPair("BTCUSDT", "0.01000000"), listedPair("PEPEUSDT", "0.00000001")});
    // A reload replaces the map rather than adding to it: two pairs, not three.
    QCOMPARE(data.decimals(Market::Spot).size(), 2);
    QCOMPARE(data.decimals(Market::Spot).price("BTCUSDT", 101234.56), QStringLiteral("101234.56"));
    QCOMPARE(data.decimals(Market::Spot).price("PEPEUSDT", 0.0000823), QStringLiteral("0.0000823"));
    QCOMPARE(data.infoSpot.size(), 2);
    // Reloading spot left the futures map as it was.
    QCOMPARE(data.decimals(Market::Futures).decimals("BTCUSDT"), 0);

    // A pair delisted by the reload is no longer known.
    data.setExchangeInfo(Market::Spot, QJsonArray{listedPair("PEPEUSDT", "0.00000001")});
    QCOMPARE(data.decimals(Market::Spot).decimals("BTCUSDT"), -1);
}

// Every pair of both real replies: its tick itself, written at its own
// decimals, reads back as the tick, and a price a few ticks off a round
// figure keeps every tick digit.
void TestPriceFormat::everyFixturePairReadsBack()
{
    for (const QString& name : {QStringLiteral("spot-exchangeinfo.json"), QStringLiteral("futures-exchangeinfo.json")}) {
        const QJsonArray info = fixtureSymbols(name);
        // Both real replies list well over 600 pairs, so a missing or empty fixture fails here.
        QVERIFY2(info.size() > 600, qPrintable(name));
        PairDecimals map;
        map.rebuild(info);
        int checked = 0;
        for (const QJsonValue& v : info) {
            const QString pair = v.toObject().value("symbol").toString();
            const PairDecimals::Step step = map.step(pair);
            if (step.tick == 0) {
                // A pair not trading yet may list a tick of "0": no tick,
                // so its prices are written in full.
                QCOMPARE(step.decimals, -1);
                QCOMPARE(map.price(pair, 0.0000823), QStringLiteral("0.0000823"));
                ++checked;
                continue;
            }
            // Every non-zero tick in these replies has between zero and eight decimals.
            QVERIFY2(step.decimals >= 0 && step.decimals <= 8, qPrintable(pair));
            // Written at its own decimals, the tick reads back exactly as the tick.
            QCOMPARE(map.price(pair, step.tick).toDouble(), step.tick);
            // 12352 ticks built from two products, carrying double noise: a tick of 0.01 gives
            // 123.52.
            const double price = 12345 * step.tick + 7 * step.tick;
            const QString text = map.price(pair, price);
            QVERIFY2(!text.contains('e'), qPrintable(pair + " " + text));
            // The text after the dot, empty for a whole number, must not exceed the tick's
            // decimals.
            QVERIFY2(text.section('.', 1).size() <= step.decimals, qPrintable(pair + " " + text));
            // Rounding at the tick may move the value by at most a thousandth of a tick.
            QVERIFY2(std::abs(text.toDouble() - price) < step.tick / 1000, qPrintable(pair + " " + text));
            ++checked;
        }
        // Every pair took one of the two branches, so none was skipped.
        QCOMPARE(checked, info.size());
    }
}

QTEST_APPLESS_MAIN(TestPriceFormat)
#include "tst_priceformat.moc"
