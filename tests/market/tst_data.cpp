/*
 * Checks how Data merges scanned Symbol entries into its spot and futures vectors against the
 * watch lists it is pointed at, how it prunes pairs that are no longer watched, and how it looks
 * up reference prices and tick sizes. Each test builds a fresh Data and points it at local
 * QStringList objects that stay alive for every later call. It then seeds or merges entries and
 * compares text dumps, so a mismatch prints every field of both vectors. Tick sizes come from
 * exchange-information fixtures in the source tree or from hand-made JSON arrays. A seeded random
 * test checks that mergeAll on a batch matches merge called once per entry.
 */
#include "Data.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

// QTest data columns and QFETCH need these types registered as metatypes; without the declarations
// the merge rows would not compile.
Q_DECLARE_METATYPE(Symbol)
Q_DECLARE_METATYPE(QVector<Symbol>)

namespace {

// Fixed instants keep rows reproducible; kT1 is 90 seconds after kT0, so a merged entry's since
// shows whether it kept the stored age (kT0) or took the incoming one (kT1).
const QDateTime kT0 = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0));
const QDateTime kT1 = kT0.addSecs(90);

// volumeDollar is derived rather than passed, e.g. price 99 and quantity 10 give 990, so expected
// and actual entries always agree on it; the defaults of tecPrice 100 and reloadCount 60 stand for
// a fresh scan.
Symbol sym(const QString& pair, int side, double price, double quantity, const QDateTime& since,
           double tecPrice = 100, int reloadCount = 60)
{
    Symbol s;
    s.symbol = pair;
    s.side = side;
    s.price = price;
    s.quantity = quantity;
    s.volumeDollar = price * quantity;
    s.tecPrice = tecPrice;
    s.since = since;
    s.reloadCount = reloadCount;
    return s;
}

// Vector order is kept, so comparing two dumps checks order as well as content; confirmed and
// confirmedSteadyMs are not printed, so the merge rows do not compare them.
QString dump(const QVector<Symbol>& list)
{
    QStringList rows;
    for (const Symbol& s : list)
        rows << QStringLiteral("%1/%2 p=%3 q=%4 v=%5 tec=%6 since=%7 reload=%8")
                    .arg(s.symbol).arg(s.side).arg(s.price).arg(s.quantity).arg(s.volumeDollar)
                    .arg(s.tecPrice).arg(s.since.toString(Qt::ISODate)).arg(s.reloadCount);
    return rows.join(QLatin1String("\n"));
}

// An unreadable file, or JSON without a "symbols" array, yields an empty array, so a missing
// fixture fails the size checks in tickSizeFromFixtures rather than crashing.
QJsonArray fixtureSymbols(const QString& name)
{
    QFile file(QStringLiteral(TM_SOURCE_DIR "/tests/market/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("symbols")).toArray();
}

} // namespace

class TestData : public QObject
{
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void mergeAllEqualsMergingOneByOne();
    void futuresTwinKeepsToItsOwnMembers();
    void pruneWithoutRemovalLeavesTheVectorAlone();
    void tecPrice_data();
    void tecPrice();
    void tickSizeFromFixtures_data();
    void tickSizeFromFixtures();
    void tickSizeOddInfo_data();
    void tickSizeOddInfo();
    void procent_data();
    void procent();
};

// Each row: what the store holds, the watch list, the entry merged, and
// what the store must hold afterwards.
void TestData::merge_data()
{
    QTest::addColumn<QVector<Symbol>>("before");
    QTest::addColumn<QStringList>("watched");
    QTest::addColumn<Symbol>("incoming");
    QTest::addColumn<QVector<Symbol>>("after");

    const QStringList btcEth{"BTCUSDT", "ETHUSDT"};
    // reloadCount 7 differs from the default 60, so a row shows whether a merge kept the stored
    // countdown or took the incoming one.
    const Symbol btcBid = sym("BTCUSDT", 0, 99, 10, kT0, 100, 7);

    QTest::newRow("new pair is appended with its own countdown")
        << QVector<Symbol>{btcBid} << btcEth << sym("ETHUSDT", 0, 9, 1000, kT1, 10, 60)
        << QVector<Symbol>{btcBid, sym("ETHUSDT", 0, 9, 1000, kT1, 10, 60)};

    // Same pair, side and price 99: quantity 25 and tecPrice 101 come from the scan, while since
    // stays kT0 and reloadCount stays 7.
    QTest::newRow("wall at the same price keeps its age and countdown, follows the scan")
        << QVector<Symbol>{btcBid} << btcEth << sym("BTCUSDT", 0, 99, 25, kT1, 101, 60)
        << QVector<Symbol>{sym("BTCUSDT", 0, 99, 25, kT0, 101, 7)};

    // The price moves from 99 to 99.01, so since becomes kT1 and the price 99.01, yet reloadCount
    // is still the stored 7.
    QTest::newRow("wall moved by one tick gets the new time and price")
        << QVector<Symbol>{btcBid} << btcEth << sym("BTCUSDT", 0, 99.01, 10, kT1, 100.5, 60)
        << QVector<Symbol>{sym("BTCUSDT", 0, 99.01, 10, kT1, 100.5, 7)};

    // Side is part of the identity: side 1 of BTCUSDT is a second entry, not a replacement for
    // side 0.
    QTest::newRow("ask wall never overwrites the bid wall")
        << QVector<Symbol>{btcBid} << btcEth << sym("BTCUSDT", 1, 101, 3, kT1)
        << QVector<Symbol>{btcBid, sym("BTCUSDT", 1, 101, 3, kT1)};

    // XRPUSDT is not on the list, so setSymbol leaves the store exactly as it was before the call.
    QTest::newRow("pair not watched is appended and pruned in the same call")
        << QVector<Symbol>{btcBid} << btcEth << sym("XRPUSDT", 0, 0.5, 1e6, kT1)
        << QVector<Symbol>{btcBid};

    // With nothing watched, pruning removes every entry, including the incoming one.
    QTest::newRow("empty watch list empties the store")
        << QVector<Symbol>{btcBid, sym("ETHUSDT", 1, 11, 5, kT0)} << QStringList{}
        << sym("BTCUSDT", 0, 99, 10, kT1) << QVector<Symbol>{};

    // The list entry "btcusdt" matches only the exact spelling, so the lower-case entry survives
    // pruning.
    QTest::newRow("pair names are compared case-sensitively")
        << QVector<Symbol>{btcBid} << QStringList{"btcusdt"} << sym("btcusdt", 0, 99, 1, kT1)
        << QVector<Symbol>{sym("btcusdt", 0, 99, 1, kT1)};

    // Both ADAUSDT entries go, the others keep their relative order, and the side-0 ETHUSDT wall
    // at 9 keeps kT0 but takes quantity 6.
    QTest::newRow("pruning a dropped pair keeps the others in order")
        << QVector<Symbol>{sym("ADAUSDT", 0, 1, 1, kT0), btcBid, sym("ETHUSDT", 1, 11, 5, kT0),
                           sym("ADAUSDT", 1, 2, 1, kT0), sym("ETHUSDT", 0, 9, 5, kT0)}
        << btcEth << sym("ETHUSDT", 0, 9, 6, kT1)
        << QVector<Symbol>{btcBid, sym("ETHUSDT", 1, 11, 5, kT0), sym("ETHUSDT", 0, 9, 6, kT0)};
}

void TestData::merge()
{
    QFETCH(QVector<Symbol>, before);
    QFETCH(QStringList, watched);
    QFETCH(Symbol, incoming);
    QFETCH(QVector<Symbol>, after);

    Data data;
    // setList stores a pointer, so the row's list is copied into a local that outlives setSymbol;
    // the empty futures list keeps the futures side watching nothing.
    QStringList spotList = watched;
    QStringList futuresList;
    data.setList(&spotList);
    data.setListFutures(&futuresList);
    data.spots = before;
    data.setSymbol(incoming);
    QCOMPARE(dump(data.spots), dump(after));
}

void TestData::futuresTwinKeepsToItsOwnMembers()
{
    Data data;
    QStringList spotList{"BTCUSDT"};
    QStringList futuresList{"ETHUSDT"};
    data.setList(&spotList);
    data.setListFutures(&futuresList);

    data.setSymbol(sym("BTCUSDT", 0, 99, 1, kT0));
    // ETHUSDT is only on the futures list, so it lands in futures and its tecPrice of 10 is read
    // back there.
    data.setSymbolFutures(sym("ETHUSDT", 1, 11, 2, kT0, 10));
    data.setSymbolFutures(sym("BTCUSDT", 1, 101, 2, kT0)); // watched on spot only
    QCOMPARE(dump(data.spots), dump({sym("BTCUSDT", 0, 99, 1, kT0)}));
    QCOMPARE(dump(data.futures), dump({sym("ETHUSDT", 1, 11, 2, kT0, 10)}));
    QCOMPARE(data.getTecPriceFuture("ETHUSDT"), 10.0);
    // The spot store never held ETHUSDT, so the spot lookup falls back to 0.
    QCOMPARE(data.getTecPriceSpot("ETHUSDT"), 0.0);

    // Taking a pair off the futures list drops it from the futures only.
    futuresList.clear();
    // Pruning follows the list at the time of the call, so clearing futuresList first makes
    // eraseFutures drop ETHUSDT.
    data.eraseFutures();
    QVERIFY(data.futures.isEmpty());
    QCOMPARE(data.spots.size(), 1);

    // Without a watch list at all nothing is watched (and nothing crashes).
    data.setList(nullptr);
    data.eraseSpots();
    QVERIFY(data.spots.isEmpty());
}

// Pruning that removes nothing must not write to the vector: the copy in reader still shares
// storage only if eraseSpots never detached it.
void TestData::pruneWithoutRemovalLeavesTheVectorAlone()
{
    Data data;
    QStringList list{"BTCUSDT", "ETHUSDT"};
    data.setList(&list);
    data.spots = {sym("BTCUSDT", 0, 99, 1, kT0), sym("ETHUSDT", 1, 11, 1, kT0)};
    const QVector<Symbol> reader = data.spots; // a reader holding the list
    data.eraseSpots();
    QVERIFY(data.spots.isSharedWith(reader));
}

void TestData::tecPrice_data()
{
    QTest::addColumn<QString>("pair");
    QTest::addColumn<double>("expected");

    QTest::newRow("no entry") << "XRPUSDT" << 0.0;
    // BTCUSDT side 1 with tecPrice 100 is merged before side 0 with 100.2, so the lookup returns
    // the first stored entry's 100.
    QTest::newRow("both sides: the first entry's price") << "BTCUSDT" << 100.0;
    QTest::newRow("one side only") << "ETHUSDT" << 10.5;
    QTest::newRow("exact case only") << "btcusdt" << 0.0;
    QTest::newRow("empty name") << "" << 0.0;
}

void TestData::tecPrice()
{
    QFETCH(QString, pair);
    QFETCH(double, expected);

    Data data;
    QStringList list{"BTCUSDT", "ETHUSDT"};
    data.setList(&list);
    data.setSymbol(sym("BTCUSDT", 1, 101, 1, kT0, 100));
    data.setSymbol(sym("ETHUSDT", 0, 10, 1, kT0, 10.5));
    data.setSymbol(sym("BTCUSDT", 0, 99, 1, kT0, 100.2));
    QCOMPARE(data.getTecPriceSpot(pair), expected);
}

void TestData::tickSizeFromFixtures_data()
{
    QTest::addColumn<bool>("futures");
    QTest::addColumn<QString>("pair");
    QTest::addColumn<double>("expected");

    QTest::newRow("spot BTCUSDT") << false << "BTCUSDT" << 0.01;
    // Lookups ignore case: "btcusdt" finds the same 0.01 as "BTCUSDT", and "EthUsdt" works on
    // futures.
    QTest::newRow("spot lower case") << false << "btcusdt" << 0.01;
    QTest::newRow("spot quoted in BTC") << false << "ETHBTC" << 0.000001;
    QTest::newRow("spot tiny step") << false << "SHIBUSDT" << 0.00000001;
    QTest::newRow("spot unknown pair") << false << "NOPEUSDT" << 0.0;
    // The name exists only in the futures fixture, so the spot lookup gives 0.
    QTest::newRow("spot futures-only name") << false << "1000SHIBUSDT" << 0.0;
    QTest::newRow("futures BTCUSDT") << true << "BTCUSDT" << 0.1;
    QTest::newRow("futures mixed case") << true << "EthUsdt" << 0.01;
    QTest::newRow("futures leading digits") << true << "1000SHIBUSDT" << 0.000001;
    QTest::newRow("futures dated contract") << true << "BTCUSDT_251226" << 0.1;
    QTest::newRow("futures empty name") << true << "" << 0.0;
}

void TestData::tickSizeFromFixtures()
{
    QFETCH(bool, futures);
    QFETCH(QString, pair);
    QFETCH(double, expected);

    Data data;
    // Before any exchange information is loaded, every lookup gives 0.
    QCOMPARE(futures ? data.getTickSizeFutures(pair) : data.getTickSizeSpot(pair), 0.0); // not loaded yet
    data.setExchangeInfo(Market::Spot, fixtureSymbols("spot-exchangeinfo.json"));
    data.setExchangeInfo(Market::Futures, fixtureSymbols("futures-exchangeinfo.json"));
    // 2142 and 626 are the entry counts the test expects from the two fixture files, confirming
    // that both loaded in full before any lookup.
    QCOMPARE(data.infoSpot.size(), 2142);
    QCOMPARE(data.infoFutures.size(), 626);
    QCOMPARE(futures ? data.getTickSizeFutures(pair) : data.getTickSizeSpot(pair), expected);
}

// Hand-made information arrays for the shapes the real replies do not show.
void TestData::tickSizeOddInfo_data()
{
    QTest::addColumn<QByteArray>("symbols");
    QTest::addColumn<double>("expected");

    // The two entries differ only in case and both match "AbcUsdt"; the later one's 0.5 is the
    // expected result.
    QTest::newRow("last of two matches wins")
        << QByteArray(R"([{"symbol":"ABCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"0.1"}]},
                         {"symbol":"abcusdt","filters":[{"filterType":"PRICE_FILTER","tickSize":"0.5"}]}])")
        << 0.5;
    QTest::newRow("price filter not listed first")
        << QByteArray(R"([{"symbol":"ABCUSDT","filters":[{"filterType":"LOT_SIZE","stepSize":"1.0"},
                                                         {"filterType":"PRICE_FILTER","tickSize":"0.25"}]}])")
        << 0.25;
    // A filter with no filterType still supplies its tickSize.
    QTest::newRow("first filter without a type") << QByteArray(R"([{"symbol":"ABCUSDT","filters":[{"tickSize":"0.2"}]}])")
                                                 << 0.2;
    // Any tick that does not parse as a finite number, including "0,01", "nan" and "inf", gives 0.
    QTest::newRow("tick not a number") << QByteArray(R"([{"symbol":"ABCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"abc"}]}])")
                                       << 0.0;
    QTest::newRow("decimal comma is not a number")
        << QByteArray(R"([{"symbol":"ABCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"0,01"}]}])") << 0.0;
    QTest::newRow("tick not-a-number") << QByteArray(R"([{"symbol":"ABCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"nan"}]}])")
                                       << 0.0;
    QTest::newRow("tick infinite") << QByteArray(R"([{"symbol":"ABCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"inf"}]}])")
                                   << 0.0;
    QTest::newRow("no filters") << QByteArray(R"([{"symbol":"ABCUSDT","filters":[]}])") << 0.0;
    // Non-object elements are passed over and the one object still supplies 0.001.
    QTest::newRow("elements that are not objects are skipped")
        << QByteArray(R"([42,"ABCUSDT",null,{"symbol":"ABCUSDT","filters":[{"filterType":"PRICE_FILTER","tickSize":"0.001"}]}])")
        << 0.001;
}

void TestData::tickSizeOddInfo()
{
    QFETCH(QByteArray, symbols);
    QFETCH(double, expected);

    // The separator must not follow the user's locale.
    const QLocale saved;
    // German uses a decimal comma, so this checks that "0.25" still parses and "0,01" still fails
    // whatever the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Data data;
    data.setExchangeInfo(Market::Spot, QJsonDocument::fromJson(symbols).array());
    // A JSON parse error would give an empty array and a tick of 0, which could pass the
    // invalid-tick rows by accident; this rules that out.
    QVERIFY(!data.infoSpot.isEmpty());
    const double tick = data.getTickSizeSpot("AbcUsdt");
    // The locale is restored before QCOMPARE, because a failing QCOMPARE returns and would leave
    // German as the default for later tests.
    QLocale::setDefault(saved);
    QCOMPARE(tick, expected);
}

void TestData::procent_data()
{
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("tecPrice");
    QTest::addColumn<double>("expected");

    QTest::newRow("at the price") << 100.0 << 100.0 << 0.0;
    // The distance is unsigned: |101 − 100| / 100 × 100 = 1 and |99 − 100| / 100 × 100 = 1; 100 /
    // 20000 × 100 = 0.5.
    QTest::newRow("one percent above") << 101.0 << 100.0 << 1.0;
    QTest::newRow("one percent below") << 99.0 << 100.0 << 1.0;
    QTest::newRow("half percent") << 20100.0 << 20000.0 << 0.5;
    QTest::newRow("no reference price is far away") << 100.0 << 0.0 << qInf();
}

void TestData::procent()
{
    QFETCH(double, price);
    QFETCH(double, tecPrice);
    QFETCH(double, expected);

    Symbol s = sym("BTCUSDT", 0, price, 1, kT0, tecPrice);
    const double got = s.Procent();
    // An infinite result cannot use the tolerance check, because inf − inf is NaN and NaN < 1e-12
    // is false.
    if (std::isinf(expected))
        QVERIFY2(std::isinf(got) && got > 0, qPrintable(QString::number(got)));
    else
        QVERIFY2(qAbs(got - expected) < 1e-12, qPrintable(QString::number(got)));
}

QTEST_GUILESS_MAIN(TestData)
void TestData::mergeAllEqualsMergingOneByOne()
{
    // A scan's batch, with pairs new and known, both sides, a pair twice in
    // the batch (a spot list may name it twice) and prices that move or stay.
    QRandomGenerator rng(3);
    // one goes through merge entry by entry and all through mergeAll per batch; both persist
    // across the 20 rounds, so later batches meet entries that are already stored.
    QVector<Symbol> one, all;
    const QDateTime t0(QDate(2025, 1, 1), QTime(0, 0));
    for (int tick = 0; tick < 20; ++tick) {
        QVector<Symbol> batch;
        for (int i = 0; i < 40; ++i) {
            Symbol s;
            // 30 names, 2 sides and 3 prices (100 to 102) across 40 draws per batch make repeats
            // within a batch and price moves between rounds common; the fixed seed 3 makes every
            // run identical.
            s.symbol = QStringLiteral("P%1USDT").arg(rng.bounded(30));
            s.side = int(rng.bounded(2));
            s.price = 100 + rng.bounded(3);
            s.quantity = rng.bounded(1, 50);
            s.volumeDollar = s.price * s.quantity;
            s.since = s.confirmed = t0.addSecs(tick);
            // tick × 1000 + i is unique per entry, so comparing it shows which duplicate's values
            // each merge path kept.
            s.confirmedSteadyMs = tick * 1000 + i;
            batch << s;
        }
        for (const Symbol& s : batch)
            Data::merge(one, s);
        Data::mergeAll(all, batch);
        // Sizes are compared first, so the element loop never indexes all past its end.
        QCOMPARE(all.size(), one.size());
        for (int i = 0; i < one.size(); ++i) {
            QCOMPARE(all[i].symbol, one[i].symbol);
            QCOMPARE(all[i].side, one[i].side);
            QCOMPARE(all[i].price, one[i].price);
            QCOMPARE(all[i].quantity, one[i].quantity);
            QCOMPARE(all[i].since, one[i].since);
            QCOMPARE(all[i].confirmedSteadyMs, one[i].confirmedSteadyMs);
        }
    }
}

#include "tst_data.moc"
