#include "DepthBook.h"
#include "DepthParse.h"
#include "LevelSide.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <map>
#include <type_traits>

namespace {

DepthEvent ev(qint64 U, qint64 u, DepthLevels b, DepthLevels a = {}, qint64 pu = -1)
{
    DepthEvent e;
    e.firstId = U;
    e.lastId = u;
    e.previousId = pu;
    e.bids = std::move(b);
    e.asks = std::move(a);
    return e;
}

DepthSnapshot snap(qint64 id, DepthLevels b, DepthLevels a)
{
    DepthSnapshot s;
    s.lastUpdateId = id;
    s.bids = std::move(b);
    s.asks = std::move(a);
    return s;
}

// A synchronised spot book: best bid 100.00, tick 0.01, depth 1 % (100 ticks).
DepthBook syncedSpot(DepthLevels bids = {{100.00, 1}, {99.50, 2}, {99.00, 3}, {98.50, 40}},
                     DepthLevels asks = {{100.01, 1}, {100.50, 2}, {101.01, 3}, {101.50, 50}})
{
    DepthBook book(Market::Spot);
    book.setTickSize(0.01);
    book.setDepthGlass(1);
    book.streamConnected();
    book.applySnapshot(snap(100, std::move(bids), std::move(asks)));
    return book;
}

QList<double> prices(const std::vector<OrderBid>& side)
{
    QList<double> out;
    for (const auto& l : side)
        out << l.price;
    return out;
}
QList<double> prices(const std::vector<OrderAsk>& side)
{
    QList<double> out;
    for (const auto& l : side)
        out << l.price;
    return out;
}

// Drives one side with changes spread over the whole of it and compares every
// level, removed ones skipped, with a map. `far` is the share of changes in
// the deep half; `sparse` leaves ticks empty, more so away from the best, so
// that the spacing near the best misjudges the deep levels.
template <class Better>
QString churnSide(quint32 seed, double far, bool sparse, double tickSize)
{
    QRandomGenerator rng(seed);
    LevelSide<Better> side;
    std::map<long long, double> ref;
    const bool bid = std::is_same<Better, std::greater<double>>::value;
    const auto priceOf = [&](long long d) { return bid ? 100000 - d : 100001 + d; };
    DepthLevels start;
    for (long long d = 0; d < 800; ++d) {
        if (sparse && d > 0 && rng.bounded(100) < (d < 100 ? 20 : 70))
            continue;
        const double q = 1 + rng.bounded(100);
        start.push_back({priceOf(d) / 100.0, q});
        ref[priceOf(d)] = q;
    }
    side.assign(start, tickSize);
    if (side.ladder() != (tickSize > 0))
        return QStringLiteral("held as a ladder: %1").arg(side.ladder());
    for (int step = 0; step < 20000; ++step) {
        long long d;
        if (rng.bounded(1000) < int(far * 1000))
            d = 400 + rng.bounded(500); // to past the old far end: new worst levels
        else
            d = rng.bounded(60);
        const long long tick = priceOf(d);
        if (rng.bounded(3) == 0) {
            side.erase(tick / 100.0);
            ref.erase(tick);
        } else {
            const double q = 1 + rng.bounded(1000);
            side.set(tick / 100.0, q);
            ref[tick] = q;
        }
        if (step % 500 != 0 && step != 19999)
            continue;
        std::vector<std::pair<long long, double>> want;
        if (bid)
            for (auto it = ref.rbegin(); it != ref.rend(); ++it)
                want.push_back(*it);
        else
            for (const auto& level : ref)
                want.push_back(level);
        std::vector<std::pair<long long, double>> got;
        for (const auto& [price, quantity] : side)
            if (quantity > 0)
                got.push_back({std::llround(price * 100), quantity});
        if (got != want)
            return QStringLiteral("step %1: %2 levels held, %3 expected").arg(step).arg(got.size()).arg(want.size());
        if (side.size() != want.size())
            return QStringLiteral("step %1: size() says %2, %3 held").arg(step).arg(side.size()).arg(want.size());
        if (!side.empty() && side.begin()->second == 0)
            return QStringLiteral("step %1: the best level is a removed one").arg(step);
        // Readers stop at the first price past their range, empty slots
        // included: the prices must never go backwards.
        double previous = 0;
        for (const auto& level : side) {
            if (previous != 0 && Better()(level.first, previous))
                return QStringLiteral("step %1: price %2 after %3").arg(step).arg(level.first).arg(previous);
            previous = level.first;
        }
    }
    // Every price here is on the grid: the ladder never had to give way.
    if (side.ladder() != (tickSize > 0))
        return QStringLiteral("held as a ladder at the end: %1").arg(side.ladder());
    return QString();
}

using Changes = QList<QPair<double, double>>;

// Applies (price, quantity) changes, quantity 0 removing, to a side and to a
// map, and compares every level held.
template <class Better>
QString applyAndCompare(LevelSide<Better>& side, std::map<double, double>& ref, const Changes& changes)
{
    for (const auto& [price, quantity] : changes) {
        if (quantity > 0) {
            side.set(price, quantity);
            ref[price] = quantity;
        } else {
            side.erase(price);
            ref.erase(price);
        }
    }
    std::vector<std::pair<double, double>> want(ref.begin(), ref.end());
    if (std::is_same<Better, std::greater<double>>::value)
        std::reverse(want.begin(), want.end());
    std::vector<std::pair<double, double>> got;
    for (const auto& [price, quantity] : side)
        if (quantity > 0)
            got.push_back({price, quantity});
    if (got != want || side.size() != want.size())
        return QStringLiteral("%1 levels held, %2 expected").arg(got.size()).arg(want.size());
    return QString();
}

} // namespace

class TestDepthBook : public QObject
{
    Q_OBJECT

private slots:
    void windowRule_data();
    void windowRule();
    void windowAfterDiff();
    void levelChanges_data();
    void levelChanges();
    void spotProcedure();
    void snapshotOlderThanStreamIsRetaken();
    void longWaitForSnapshotKeepsOnlyRecentEvents();
    void bufferFollowsTheRequestsTurn();
    void gapResetsAndResynchronises();
    void futuresChainOnPu();
    void sameEventFromTwoConnections_data();
    void sameEventFromTwoConnections();
    void bufferKeepsTheStreamsOrder();
    void wallOutsideWindowComesBackWithPrice();
    void coverageAndRefresh();
    void depthChangeAppliesAtNextDiff();
    void emptyBidsKeepBestBid();
    void streamLossClearsAndResynchronises();
    void snapshotSize_data();
    void snapshotSize();
    void priceFromFirstEvent();
    void sidesMatchReferenceUnderChurn();
    void wholeSideMatchesReference_data();
    void wholeSideMatchesReference();
    void ladderGivesWay_data();
    void ladderGivesWay();
    void ladderComesBackAfterAJump();
    void snapshotOffTheGridStaysSorted();
    void eventText_data();
    void eventText();
};

void TestDepthBook::windowRule_data()
{
    QTest::addColumn<double>("glass");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("tick");
    QTest::addColumn<int>("ticks");

    QTest::newRow("1 % of 100.00 at 0.01") << 1.0 << 100.0 << 0.01 << 100;
    QTest::newRow("n = 730 snaps to 500") << 1.0 << 730.0 << 0.01 << 500;
    QTest::newRow("n = 1400 snaps to 1000") << 1.0 << 1400.0 << 0.01 << 1000;
    QTest::newRow("n = 100000 snaps to 1000") << 5.0 << 20000.0 << 0.01 << 1000;
    QTest::newRow("n = 120 snaps to 100") << 1.2 << 100.0 << 0.01 << 100;
    QTest::newRow("n = 75 snaps to 50") << 0.75 << 100.0 << 0.01 << 50;
    QTest::newRow("n = 49 snaps to 20") << 0.49 << 100.0 << 0.01 << 20;
    QTest::newRow("n = 19 stays") << 0.19 << 100.0 << 0.01 << 19;
    QTest::newRow("n = 0 stays") << 0.001 << 100.0 << 0.01 << 0;
    QTest::newRow("G = 0 gives 100") << 0.0 << 100.0 << 0.01 << 100;
    QTest::newRow("G < 0 gives 100") << -3.0 << 100.0 << 0.01 << 100;
    // 199 ticks: real division gives 19.9 -> 20; integer division would give 10.
    QTest::newRow("real division") << 10.0 << 1.99 << 0.01 << 20;
    // 19.5 rounds away from zero to 20.
    QTest::newRow("half rounds up") << 0.195 << 100.0 << 0.01 << 20;
}

void TestDepthBook::windowRule()
{
    QFETCH(double, glass);
    QFETCH(double, price);
    QFETCH(double, tick);
    QFETCH(int, ticks);
    QCOMPARE(DepthBook::windowTicks(glass, price, tick), ticks);
}

void TestDepthBook::windowAfterDiff()
{
    DepthBook book = syncedSpot();
    QVERIFY(book.isSynchronised());
    QCOMPARE(book.limitTick(), 100);
    QCOMPARE(book.depthRange(), 1.0);
    // Bids below 99.00 and asks above best ask + 1.00 are outside the window.
    QCOMPARE(prices(book.bids()), (QList<double>{100.00, 99.50, 99.00}));
    QCOMPARE(prices(book.asks()), (QList<double>{100.01, 100.50, 101.01}));

    // The anchor moves with the price; the width stays.
    QVERIFY(book.applyEvent(ev(101, 101, {{100.00, 0}}, {{100.01, 0}})));
    QCOMPARE(book.bestBid(), 99.50);
    QCOMPARE(prices(book.bids()), (QList<double>{99.50, 99.00, 98.50}));
    QCOMPARE(prices(book.asks()), (QList<double>{100.50, 101.01, 101.50}));
}

void TestDepthBook::levelChanges_data()
{
    QTest::addColumn<DepthEvent>("event");
    QTest::addColumn<QList<double>>("bids");
    QTest::addColumn<QList<double>>("asks");
    QTest::addColumn<double>("quantityAt99_5");

    QTest::newRow("zero removes, adds nothing") << ev(101, 101, {{99.50, 0}}) << QList<double>{100.00, 99.00}
                                                << QList<double>{100.01, 100.50, 101.01} << 0.0;
    QTest::newRow("zero for an absent level is harmless") << ev(101, 101, {{99.70, 0}})
                                                          << QList<double>{100.00, 99.50, 99.00}
                                                          << QList<double>{100.01, 100.50, 101.01} << 2.0;
    QTest::newRow("quantity replaced") << ev(101, 101, {{99.50, 7}}) << QList<double>{100.00, 99.50, 99.00}
                                       << QList<double>{100.01, 100.50, 101.01} << 7.0;
    // The best bid becomes 100.01, so the window now ends at 99.01 and the
    // ask window starts at 100.50. The ask side's removal comes after the new
    // bid in the same event and must not wipe it.
    QTest::newRow("ask moves to the bid side") << ev(101, 101, {{100.01, 4}}, {{100.01, 0}})
                                               << QList<double>{100.01, 100.00, 99.50}
                                               << QList<double>{100.50, 101.01, 101.50} << 2.0;
    QTest::newRow("positive quantity clears the other side") << ev(101, 101, {{100.01, 4}})
                                                             << QList<double>{100.01, 100.00, 99.50}
                                                             << QList<double>{100.50, 101.01, 101.50} << 2.0;
    QTest::newRow("ask side set, old ask removed") << ev(101, 101, {{100.01, 0}}, {{100.00, 9}, {100.01, 0}})
                                                   << QList<double>{99.50, 99.00, 98.50}
                                                   << QList<double>{100.00, 100.50} << 2.0;
    QTest::newRow("bid moves to the ask side") << ev(101, 101, {{100.00, 0}}, {{100.00, 9}})
                                               << QList<double>{99.50, 99.00, 98.50}
                                               << QList<double>{100.00, 100.01, 100.50} << 2.0;
}

void TestDepthBook::levelChanges()
{
    QFETCH(DepthEvent, event);
    QFETCH(QList<double>, bids);
    QFETCH(QList<double>, asks);
    QFETCH(double, quantityAt99_5);

    DepthBook book = syncedSpot();
    QVERIFY(book.applyEvent(event));
    QCOMPARE(prices(book.bids()), bids);
    QCOMPARE(prices(book.asks()), asks);
    double q = 0;
    for (const auto& l : book.bids())
        if (l.price == 99.50)
            q = l.quantity;
    QCOMPARE(q, quantityAt99_5);
}

void TestDepthBook::spotProcedure()
{
    DepthBook book(Market::Spot);
    book.setTickSize(0.01);
    book.setDepthGlass(1);
    QCOMPARE(book.state(), DepthBook::State::Connecting);
    book.streamConnected();
    QCOMPARE(book.state(), DepthBook::State::AwaitingSnapshot);
    QVERIFY(book.needsSnapshot());

    // Events before the snapshot are buffered, not dropped.
    book.applyEvent(ev(90, 95, {{99.00, 5}}));    // stale: u <= 100
    book.applyEvent(ev(96, 100, {{99.10, 5}}));   // stale
    book.applyEvent(ev(101, 103, {{99.20, 6}}));  // straddles 101
    book.applyEvent(ev(104, 104, {}, {{100.30, 8}}));
    QVERIFY(!book.isSynchronised());
    QVERIFY(book.bids().empty());

    QVERIFY(book.applySnapshot(snap(100, {{100.00, 1}, {99.50, 2}}, {{100.01, 1}})));
    QVERIFY(book.isSynchronised());
    QCOMPARE(book.lastUpdateId(), qint64(104));
    // Stale events' levels are not applied; the straddling and later ones are.
    QCOMPARE(prices(book.bids()), (QList<double>{100.00, 99.50, 99.20}));
    QCOMPARE(prices(book.asks()), (QList<double>{100.01, 100.30}));

    // The chain goes on: U = previous u + 1.
    QVERIFY(book.applyEvent(ev(105, 110, {{99.20, 0}})));
    QCOMPARE(prices(book.bids()), (QList<double>{100.00, 99.50}));
}

void TestDepthBook::snapshotOlderThanStreamIsRetaken()
{
    DepthBook book(Market::Spot);
    book.setTickSize(0.01);
    book.streamConnected();
    book.applyEvent(ev(150, 160, {{99.00, 5}}));
    // Snapshot at 100: events 101..149 were never seen, so it cannot be used.
    QVERIFY(!book.applySnapshot(snap(100, {{100.00, 1}}, {{100.01, 1}})));
    QVERIFY(book.needsSnapshot());
    // A newer snapshot that the buffered event straddles works.
    QVERIFY(book.applySnapshot(snap(155, {{100.00, 1}}, {{100.01, 1}})));
    QVERIFY(book.isSynchronised());
    QCOMPARE(book.lastUpdateId(), qint64(160));
}

void TestDepthBook::longWaitForSnapshotKeepsOnlyRecentEvents()
{
    // A book waiting its turn for a snapshot: the stream runs on far past
    // the buffer's size; only the newest events are kept.
    const qint64 events = qint64(DepthBook::kMaxBuffered) * 4;
    DepthBook book(Market::Spot);
    book.setTickSize(0.01);
    book.streamConnected();
    for (qint64 i = 1; i <= events; ++i)
        book.applyEvent(ev(10 * i, 10 * i + 9, {{99.00, double(i)}}));
    QVERIFY(book.bufferedCount() <= DepthBook::kMaxBuffered);
    QVERIFY(book.bufferedCount() >= DepthBook::kMaxBuffered * 9 / 10);

    // A snapshot older than what is still buffered cannot be used...
    QVERIFY(!book.applySnapshot(snap(100, {{100.00, 1}}, {{100.01, 1}})));
    QVERIFY(book.needsSnapshot());
    // ...a recent one, straddled by a kept event, is, with every later event.
    const qint64 snapshotId = 10 * (events - 5) + 4;
    QVERIFY(book.applySnapshot(snap(snapshotId, {{100.00, 1}}, {{100.01, 1}})));
    QVERIFY(book.isSynchronised());
    QCOMPARE(book.lastUpdateId(), 10 * events + 9);
    const auto wall = std::find_if(book.bids().begin(), book.bids().end(), [](const OrderBid& l) { return l.price == 99.00; });
    QVERIFY(wall != book.bids().end());
    QCOMPARE(wall->quantity, double(events));
}

// The owner sets how many events to keep as the snapshot request moves up the
// queue: none far back, the last few when near, a full buffer once sent.
// Whatever was kept, the book synchronises exactly.
void TestDepthBook::bufferFollowsTheRequestsTurn()
{
    DepthBook book(Market::Spot);
    book.setTickSize(0.01);
    book.streamConnected();
    qint64 id = 0;
    const auto feed = [&](int n) {
        for (int i = 0; i < n; ++i, id += 10)
            book.applyEvent(ev(id + 1, id + 10, {{99.00, double(id + 10)}}));
    };
    feed(40);
    QCOMPARE(book.bufferedCount(), size_t(40));
    // Lowered: the oldest go at once, and far back nothing is kept at all.
    book.setBufferLimit(DepthBook::kQueuedBuffered);
    QCOMPARE(book.bufferedCount(), DepthBook::kQueuedBuffered);
    book.setBufferLimit(0);
    QCOMPARE(book.bufferedCount(), size_t(0));
    feed(40);
    QCOMPARE(book.bufferedCount(), size_t(0));
    book.setBufferLimit(DepthBook::kQueuedBuffered);
    feed(40);
    QVERIFY(book.bufferedCount() > 0 && book.bufferedCount() <= DepthBook::kQueuedBuffered);
    book.setBufferLimit(DepthBook::kMaxBuffered);
    feed(40);
    // A snapshot from a few events back is followed on from the kept ones.
    QVERIFY(book.applySnapshot(snap(id - 35, {{100.00, 1}}, {{100.01, 1}})));
    QVERIFY(book.isSynchronised());
    QCOMPARE(book.lastUpdateId(), id);
    QCOMPARE(book.bids().back().quantity, double(id));

    // Nothing kept before the snapshot: the next event must straddle it.
    book.streamLost();
    book.streamConnected();
    book.setBufferLimit(0);
    feed(20);
    QVERIFY(book.applySnapshot(snap(id + 5, {{100.00, 1}}, {{100.01, 1}})));
    QVERIFY(book.isSynchronised());
    feed(1);
    QVERIFY(book.isSynchronised());
    QCOMPARE(book.lastUpdateId(), id);
    QCOMPARE(book.bids().back().quantity, double(id));
    // One that does not follow on is a gap, not applied.
    id += 10;
    QVERIFY(!book.applyEvent(ev(id + 1, id + 10, {{99.00, 1}})));
    QVERIFY(book.needsSnapshot());
}

void TestDepthBook::gapResetsAndResynchronises()
{
    DepthBook book = syncedSpot();
    QVERIFY(book.applyEvent(ev(101, 105, {{99.60, 1}})));
    // 106..109 missing.
    QVERIFY(!book.applyEvent(ev(110, 112, {{99.70, 1}})));
    QCOMPARE(book.state(), DepthBook::State::Resynchronising);
    QCOMPARE(book.gaps(), 1);
    QVERIFY(book.bids().empty());
    QVERIFY(book.asks().empty());
    QVERIFY(book.needsSnapshot());
    // The event that revealed the gap is kept for the new snapshot.
    book.applyEvent(ev(113, 113, {{99.80, 1}}));
    QVERIFY(book.applySnapshot(snap(111, {{100.00, 1}}, {{100.01, 1}})));
    QVERIFY(book.isSynchronised());
    QCOMPARE(prices(book.bids()), (QList<double>{100.00, 99.80, 99.70}));
}

void TestDepthBook::futuresChainOnPu()
{
    DepthBook book(Market::Futures);
    book.setTickSize(0.1);
    book.setDepthGlass(1);
    book.streamConnected();
    book.applyEvent(ev(90, 99, {{99.0, 1}}, {}, 80));   // u < L: stale
    book.applyEvent(ev(100, 105, {{99.1, 1}}, {}, 99)); // U <= L <= u with L = 100
    QVERIFY(book.applySnapshot(snap(100, {{100.0, 1}}, {{100.1, 1}})));
    QCOMPARE(prices(book.bids()), (QList<double>{100.0, 99.1}));
    // Futures ids jump; only pu must match the previous u.
    QVERIFY(book.applyEvent(ev(120, 130, {{99.2, 1}}, {}, 105)));
    QVERIFY(!book.applyEvent(ev(140, 150, {{99.3, 1}}, {}, 131)));
    QCOMPARE(book.state(), DepthBook::State::Resynchronising);

    // A snapshot that ends exactly where an earlier event ended: the next
    // event starts past it and follows on through pu.
    DepthBook quiet(Market::Futures);
    quiet.setTickSize(0.1);
    quiet.streamConnected();
    QVERIFY(quiet.applySnapshot(snap(845, {{100.0, 1}}, {{100.1, 1}})));
    QVERIFY(quiet.applyEvent(ev(849, 858, {{99.9, 2}}, {}, 845)));
    QCOMPARE(quiet.gaps(), 0);
    QCOMPARE(prices(quiet.bids()), (QList<double>{100.0, 99.9}));
    // Without that link it is a gap.
    DepthBook missed(Market::Futures);
    missed.setTickSize(0.1);
    missed.streamConnected();
    QVERIFY(missed.applySnapshot(snap(845, {{100.0, 1}}, {{100.1, 1}})));
    QVERIFY(!missed.applyEvent(ev(849, 858, {{99.9, 2}}, {}, 847)));

    // The spot rule alone (U = u + 1) would have accepted this futures event.
    DepthBook other(Market::Futures);
    other.setTickSize(0.1);
    other.streamConnected();
    QVERIFY(other.applySnapshot(snap(100, {{100.0, 1}}, {{100.1, 1}})));
    QVERIFY(other.applyEvent(ev(100, 101, {}, {}, 99)));
    QVERIFY(!other.applyEvent(ev(102, 103, {}, {}, 77)));
}

using IdTriples = QList<QList<qint64>>; // {U, u, pu} per event, in arrival order

void TestDepthBook::sameEventFromTwoConnections_data()
{
    QTest::addColumn<int>("market");
    QTest::addColumn<bool>("handover"); // framed by beginHandover and endHandover
    QTest::addColumn<IdTriples>("events");
    QTest::addColumn<int>("gaps");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<bool>("waits"); // still waits for what only the old connection can bring
    // Both books start synchronised at 100. The stream is 101-105, 106-107,
    // 108-110 (futures: pu 100, 105, 107); during a hand-over the two
    // connections deliver it interleaved.
    const int spot = int(Market::Spot), futures = int(Market::Futures);
    const QList<qint64> e1{101, 105, 100}, e2{106, 107, 105}, e3{108, 110, 107};
    for (const int m : {spot, futures}) {
        const QByteArray name = m == spot ? "spot" : "futures";
        const auto row = [&](const char* what) -> QTestData& { return QTest::newRow((name + ": " + what).constData()); };
        row("new connection behind the old") << m << true << (IdTriples() << e1 << e2 << e1 << e2 << e3) << 0 << qint64(110) << false;
        row("new connection ahead of the old") << m << true << (IdTriples() << e1 << e2 << e3 << e2 << e3) << 0 << qint64(110) << false;
        // Read ahead of what the old connection still owes: kept until it comes.
        row("new connection read ahead") << m << true << (IdTriples() << e1 << e3 << e2 << e3) << 0 << qint64(110) << false;
        row("new connection read ahead, then repeats") << m << true << (IdTriples() << e1 << e3 << e3 << e2) << 0 << qint64(110) << false;
        // The old connection closed before it sent what the new one skipped.
        row("new connection does not follow on") << m << true << (IdTriples() << e1 << e3) << 1 << qint64(105) << true;
        // Both connections sent the same event ahead: the old one has
        // nothing more to bring, the stream itself broke off.
        row("both connections skip the same") << m << true << (IdTriples() << e1 << e3 << e3) << 1 << qint64(105) << false;
        row("outside a hand-over, ahead is a gap") << m << false << (IdTriples() << e1 << e3 << e2) << 1 << qint64(105) << false;
        // The new connection's first event reaches back into what was applied.
        row("new connection's first event overlaps") << m << true << (IdTriples() << e1 << QList<qint64>{104, 107, 103} << e2 << e3)
                                                     << 0 << qint64(110) << false;
        // Outside a hand-over, a stream that only ever repeats what was
        // applied has lost its place (its ids started over).
        IdTriples repeats{e1, e2};
        for (int i = 0; i <= DepthBook::kMaxDuplicates; ++i)
            repeats << e1;
        row("nothing but repeats") << m << false << repeats << 1 << qint64(107) << false;
        row("repeats are no gap in a hand-over") << m << true << (IdTriples(repeats) << e3) << 0 << qint64(110) << false;
        repeats.removeLast();
        row("repeats, then on") << m << false << (repeats << e3) << 0 << qint64(110) << false;
    }
}

void TestDepthBook::sameEventFromTwoConnections()
{
    QFETCH(int, market);
    QFETCH(bool, handover);
    QFETCH(IdTriples, events);
    QFETCH(int, gaps);
    QFETCH(qint64, last);
    QFETCH(bool, waits);
    DepthBook book((Market(market)));
    book.setTickSize(0.01);
    book.setDepthGlass(1);
    book.streamConnected();
    QVERIFY(book.applySnapshot(snap(100, {{100.00, 1}}, {{100.01, 1}})));
    if (handover)
        book.beginHandover();
    bool broke = false;
    for (const QList<qint64>& e : events) {
        // Each event sets a bid of its own, so that one applied twice or
        // skipped shows in the book.
        if (!book.applyEvent(ev(e[0], e[1], {{99.00 + e[1] / 1000.0, double(e[1])}}, {}, e[2]))) {
            broke = true;
            break;
        }
    }
    QCOMPARE(book.lastUpdateId(), last);
    QCOMPARE(book.waitsForOtherConnection(), waits);
    if (handover && !broke)
        QCOMPARE(book.endHandover(), gaps == 0);
    QCOMPARE(book.gaps(), gaps);
    QCOMPARE(book.isSynchronised(), gaps == 0);
    QVERIFY(!book.inHandover());
    if (gaps)
        return;
    QList<double> expected{100.00};
    for (const qint64 u : {110, 107, 105})
        if (u <= last)
            expected << 99.00 + u / 1000.0;
    QCOMPARE(prices(book.bids()), expected);
}

void TestDepthBook::bufferKeepsTheStreamsOrder()
{
    // Awaiting a snapshot during a hand-over: the two connections' events
    // come out of step and twice; the buffer holds each once, in order.
    DepthBook book(Market::Spot);
    book.setTickSize(0.01);
    book.setDepthGlass(1);
    book.streamConnected();
    for (const auto& e : {ev(106, 107, {{99.50, 7}}), ev(101, 105, {{99.60, 5}}), ev(108, 110, {{99.70, 10}}),
                          ev(106, 107, {{99.50, 7}}), ev(101, 105, {{99.60, 5}})})
        QVERIFY(book.applyEvent(e));
    QCOMPARE(book.bufferedCount(), size_t(3));
    QVERIFY(book.applySnapshot(snap(100, {{100.00, 1}}, {{100.01, 1}})));
    QCOMPARE(book.lastUpdateId(), qint64(110));
    QCOMPARE(prices(book.bids()), (QList<double>{100.00, 99.70, 99.60, 99.50}));
    QCOMPARE(book.gaps(), 0);
}

void TestDepthBook::wallOutsideWindowComesBackWithPrice()
{
    // The wall at 98.50 lies outside the 1 % window at first and is never
    // resent; when the price falls to it, it must be there.
    DepthBook book = syncedSpot();
    QVERIFY(!prices(book.bids()).contains(98.50));
    QVERIFY(book.applyEvent(ev(101, 101, {{100.00, 0}, {99.50, 0}, {99.00, 0}, {99.40, 1}}, {{99.41, 3}})));
    QCOMPARE(book.bestBid(), 99.40);
    QVERIFY(prices(book.bids()).contains(98.50));
    QCOMPARE(book.bids().back().quantity, 40.0);
}

void TestDepthBook::coverageAndRefresh()
{
    // A snapshot as long as the limit covers only down to its last level.
    DepthBook book(Market::Spot, 4);
    book.setTickSize(0.01);
    book.setDepthGlass(1);
    book.streamConnected();
    QVERIFY(book.applySnapshot(snap(100, {{100.00, 1}, {99.90, 1}, {99.80, 1}, {99.70, 1}},
                                    {{100.01, 1}, {100.02, 1}})));
    // The window reaches 99.00 but only 99.70 and above is known.
    QVERIFY(book.coverageExceeded());
    // A diff below the covered region is not knowable and is left out.
    QVERIFY(book.applyEvent(ev(101, 101, {{99.10, 5}})));
    QVERIFY(!prices(book.bids()).contains(99.10));

    book.beginRefresh();
    QVERIFY(book.applyEvent(ev(102, 102, {{99.95, 2}})));
    QVERIFY(book.applyEvent(ev(103, 104, {{99.80, 0}})));
    // Still synchronised and showing its levels while the refresh runs.
    QVERIFY(book.isSynchronised());
    QCOMPARE(prices(book.bids()), (QList<double>{100.00, 99.95, 99.90, 99.70}));

    // The refresh snapshot was taken after event 102; event 103..104 replays onto it.
    DepthLevels deep = {{100.00, 1}, {99.95, 2}, {99.90, 1}, {99.80, 1}, {99.70, 1},
                        {99.10, 5}, {99.00, 7}, {98.00, 1}};
    QVERIFY(book.applySnapshot(snap(102, deep, {{100.01, 1}, {100.02, 1}})));
    QVERIFY(book.isSynchronised());
    QCOMPARE(book.lastUpdateId(), qint64(104));
    QCOMPARE(prices(book.bids()), (QList<double>{100.00, 99.95, 99.90, 99.70, 99.10, 99.00}));
    QVERIFY(book.applyEvent(ev(105, 105, {{99.05, 1}})));
}

void TestDepthBook::depthChangeAppliesAtNextDiff()
{
    DepthBook book = syncedSpot();
    QCOMPARE(book.limitTick(), 100);
    book.setDepthGlass(2);
    QCOMPARE(book.limitTick(), 100); // nothing until the next diff
    QVERIFY(book.applyEvent(ev(101, 101, {{99.99, 1}})));
    QCOMPARE(book.limitTick(), 100); // 2 % of 10000 ticks = 200, snapped to 100
    book.setDepthGlass(5);
    QVERIFY(book.applyEvent(ev(102, 102, {{99.98, 1}})));
    QCOMPARE(book.limitTick(), 500);
    QVERIFY(book.isSynchronised()); // no reload, the contents stay
    QVERIFY(prices(book.bids()).contains(98.50));
}

void TestDepthBook::emptyBidsKeepBestBid()
{
    DepthBook book = syncedSpot({{100.00, 1}}, {{100.01, 1}});
    QVERIFY(book.applyEvent(ev(101, 101, {{100.00, 0}})));
    QVERIFY(book.isSynchronised());
    QVERIFY(book.bids().empty());
    QCOMPARE(book.bestBid(), 100.00);

    // A pair that does not trade: empty sides, synchronised, nothing shown.
    DepthBook idle(Market::Spot);
    idle.setTickSize(0.01);
    idle.streamConnected();
    QVERIFY(idle.applySnapshot(snap(5, {}, {})));
    QVERIFY(idle.isSynchronised());
    QVERIFY(idle.bids().empty() && idle.asks().empty());
    QCOMPARE(idle.bestBid(), 0.0);
    QVERIFY(!idle.coverageExceeded());
}

void TestDepthBook::streamLossClearsAndResynchronises()
{
    DepthBook book = syncedSpot();
    book.streamLost();
    QCOMPARE(book.state(), DepthBook::State::Connecting);
    QVERIFY(book.bids().empty());
    book.streamConnected();
    QCOMPARE(book.state(), DepthBook::State::Resynchronising);
    book.applyEvent(ev(300, 301, {{99.99, 1}}));
    QVERIFY(book.applySnapshot(snap(299, {{100.00, 1}}, {{100.01, 1}})));
    QCOMPARE(prices(book.bids()), (QList<double>{100.00, 99.99}));
}

void TestDepthBook::snapshotSize_data()
{
    QTest::addColumn<int>("market"); // 0 spot, 1 futures
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("weight");
    // L levels cover L - 1 ticks for sure: twice the window, in the sizes served.
    QTest::newRow("futures 0") << 1 << 0 << 50 << 2;
    QTest::newRow("futures 20") << 1 << 20 << 50 << 2;
    QTest::newRow("futures 50") << 1 << 50 << 100 << 5;
    QTest::newRow("futures 100") << 1 << 100 << 500 << 10;
    QTest::newRow("futures 500") << 1 << 500 << 1000 << 20;
    QTest::newRow("futures 1000") << 1 << 1000 << 1000 << 20;
    QTest::newRow("spot 20") << 0 << 20 << 100 << 5;
    QTest::newRow("spot 50") << 0 << 50 << 100 << 5;
    QTest::newRow("spot 100") << 0 << 100 << 500 << 25;
    QTest::newRow("spot 500") << 0 << 500 << 1000 << 50;
    QTest::newRow("spot 1000") << 0 << 1000 << 1000 << 50;
}

void TestDepthBook::snapshotSize()
{
    QFETCH(int, market);
    QFETCH(int, window);
    QFETCH(int, limit);
    QFETCH(int, weight);
    const Market m = market == 0 ? Market::Spot : Market::Futures;
    QCOMPARE(DepthBook::snapshotLimitFor(m, window), limit);
    QCOMPARE(DepthBook::snapshotWeight(m, limit), weight);
}

void TestDepthBook::priceFromFirstEvent()
{
    DepthBook book(Market::Futures);
    book.setTickSize(0.0001);
    book.setDepthGlass(1);
    book.streamConnected();
    QCOMPARE(book.wantedSnapshotLimit(), 0); // no price yet: nothing to size by
    // An event with asks only tells the price by its lowest ask.
    book.applyEvent(ev(10, 12, {}, {{0.7010, 5}, {0.7001, 3}}, 9));
    QCOMPARE(book.referencePrice(), 0.7001);
    // 7001 ticks: a window of 50, a snapshot of 100.
    QCOMPARE(book.wantedSnapshotLimit(), 100);
    DepthSnapshot s = snap(11, {{0.7000, 1}}, {{0.7001, 3}});
    s.limit = 100;
    QVERIFY(book.applySnapshot(s));
    QCOMPARE(book.limitTick(), 50);
    // The book's own price counts from now on, also after a loss.
    book.streamLost();
    book.streamConnected();
    QCOMPARE(book.wantedSnapshotLimit(), 100);
}

void TestDepthBook::sidesMatchReferenceUnderChurn()
{
    // Random changes clustered at the price, which wanders: the book's
    // levels (in place removals, compaction, the searches) against a map.
    QRandomGenerator rng(5);
    DepthBook book(Market::Spot);
    book.setTickSize(0.01);
    book.setDepthGlass(0); // a window of 100 ticks
    book.streamConnected();
    DepthLevels bids, asks;
    std::map<long long, double> refBids, refAsks;
    for (int i = 0; i < 300; ++i) {
        bids.push_back({(10000 - i) / 100.0, 1.0 + i});
        asks.push_back({(10001 + i) / 100.0, 1.0 + i});
        refBids[10000 - i] = 1.0 + i;
        refAsks[10001 + i] = 1.0 + i;
    }
    DepthSnapshot s = snap(1, bids, asks);
    s.limit = 1000; // shorter than the limit: the whole book
    QVERIFY(book.applySnapshot(s));
    long long mid = 10000;
    qint64 id = 2;
    for (int m = 0; m < 3000; ++m) {
        mid += rng.bounded(-3, 4);
        DepthEvent e = ev(id, id, {});
        ++id;
        for (int k = 0; k < 20; ++k) {
            const long long off = rng.bounded(0, 60) * rng.bounded(0, 3) / 2;
            const bool bid = rng.bounded(2) == 0;
            const long long tick = bid ? mid - off : mid + 1 + off;
            const double q = rng.bounded(3) == 0 ? 0.0 : double(rng.bounded(1, 1000));
            (bid ? e.bids : e.asks).push_back({tick / 100.0, q});
            auto& own = bid ? refBids : refAsks;
            if (q > 0) {
                own[tick] = q;
                (bid ? refAsks : refBids).erase(tick);
            } else {
                own.erase(tick);
            }
        }
        QVERIFY(book.applyEvent(e));
        if (m % 50 == 0 || m == 2999) {
            if (refBids.empty() || refAsks.empty())
                continue;
            QCOMPARE(book.bestBid(), refBids.rbegin()->first / 100.0);
            QCOMPARE(book.bestAsk(), refAsks.begin()->first / 100.0);
            QList<double> want;
            for (auto it = refBids.rbegin(); it != refBids.rend() && it->first >= refBids.rbegin()->first - 100; ++it)
                want << it->first / 100.0;
            QCOMPARE(prices(book.bids()), want);
            want.clear();
            for (auto it = refAsks.begin(); it != refAsks.end() && it->first <= refAsks.begin()->first + 100; ++it)
                want << it->first / 100.0;
            QCOMPARE(prices(book.asks()), want);
            for (const OrderBid& l : book.bids())
                QCOMPARE(l.quantity, refBids.at(std::llround(l.price * 100)));
            QCOMPARE(book.levelCount(), int(refBids.size() + refAsks.size()));
        }
    }
}

void TestDepthBook::wholeSideMatchesReference_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<double>("far");
    QTest::addColumn<bool>("sparse");
    QTest::addColumn<double>("tickSize");
    for (const double tick : {0.0, 0.01}) {
        const char* held = tick > 0 ? "ladder" : "sorted";
        QTest::addRow("%s, near the best, dense", held) << 1u << 0.0 << false << tick;
        QTest::addRow("%s, near the best, sparse", held) << 2u << 0.0 << true << tick;
        QTest::addRow("%s, all over, dense", held) << 3u << 0.5 << false << tick;
        QTest::addRow("%s, all over, sparse", held) << 4u << 0.5 << true << tick;
        QTest::addRow("%s, mostly deep, sparse", held) << 5u << 0.9 << true << tick;
    }
}

void TestDepthBook::wholeSideMatchesReference()
{
    // The whole side, not only the window: levels far from the best are
    // found by a search that starts from a kept spacing, inserted deep,
    // removed and compacted away, and must all stay in order.
    QFETCH(quint32, seed);
    QFETCH(double, far);
    QFETCH(bool, sparse);
    QFETCH(double, tickSize);
    const QString bids = churnSide<std::greater<double>>(seed, far, sparse, tickSize);
    QVERIFY2(bids.isEmpty(), qPrintable(QStringLiteral("bids: ") + bids));
    const QString asks = churnSide<std::less<double>>(seed, far, sparse, tickSize);
    QVERIFY2(asks.isEmpty(), qPrintable(QStringLiteral("asks: ") + asks));
}

void TestDepthBook::ladderGivesWay_data()
{
    // A bid side of ten levels on a 0.01 grid, 100.00 down to 99.91, then
    // the changes; whether it is still a ladder after them.
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<bool>("ladder");
    QTest::newRow("on the grid") << Changes{{100.05, 3}, {99.95, 0}, {99.50, 2}, {100.00, 0}} << true;
    QTest::newRow("a price between ticks") << Changes{{99.955, 4}, {99.95, 1}} << false;
    QTest::newRow("two prices to one tick") << Changes{{100.0000001, 4}} << false;
    QTest::newRow("removing a price off the grid") << Changes{{99.955, 0}} << true;
    QTest::newRow("a best far above, the old levels held") << Changes{{150.00, 1}} << false;
    // 140.86 is the last tick a ladder from 99.91 holds.
    QTest::newRow("the best rising to the ladder's end, the old levels held")
        << Changes{{140.86, 1}, {140.87, 2}} << false;
    QTest::newRow("the best rising to the ladder's end, the old levels gone")
        << Changes{{99.91, 0}, {99.92, 0}, {99.93, 0}, {99.94, 0}, {99.95, 0}, {99.96, 0},
                   {99.97, 0}, {99.98, 0}, {99.99, 0}, {140.86, 1}, {100.00, 0}, {140.87, 2}}
        << true;
    QTest::newRow("a level far below") << Changes{{50.00, 1}, {99.96, 0}} << false;
    QTest::newRow("levels ever deeper") << Changes{{99.80, 1}, {99.60, 1}, {99.30, 1}, {98.90, 1}, {98.00, 1}} << true;
    QTest::newRow("every level removed, then one back")
        << Changes{{100.00, 0}, {99.99, 0}, {99.98, 0}, {99.97, 0}, {99.96, 0},
                   {99.95, 0}, {99.94, 0}, {99.93, 0}, {99.92, 0}, {99.91, 0}, {101.00, 7}}
        << true;
}

void TestDepthBook::ladderGivesWay()
{
    // Whatever does not fit the ladder turns the side into the sorted array
    // with every level kept; what fits stays a ladder.
    QFETCH(Changes, changes);
    QFETCH(bool, ladder);
    LevelSide<std::greater<double>> side;
    std::map<double, double> ref;
    DepthLevels start;
    for (int i = 0; i < 10; ++i) {
        start.push_back({(10000 - i) / 100.0, 1.0 + i});
        ref[(10000 - i) / 100.0] = 1.0 + i;
    }
    side.assign(start, 0.01);
    QVERIFY(side.ladder());
    const QString result = applyAndCompare(side, ref, changes);
    QVERIFY2(result.isEmpty(), qPrintable(result));
    side.settle(); // as after a diff
    QCOMPARE(side.ladder(), ladder);
    // Either way the side goes on taking changes correctly.
    const QString after = applyAndCompare(side, ref, {{99.90, 5}, {100.00, 0}, {99.97, 8}});
    QVERIFY2(after.isEmpty(), qPrintable(after));
}

void TestDepthBook::ladderComesBackAfterAJump()
{
    // The price falls 4000 ticks at once. In the diff the asks it reached
    // come before the removal of those it left, so for a moment the side
    // spans both, wider than a ladder; once the diff is applied it is a
    // ladder again, with the same levels.
    DepthBook book(Market::Spot);
    book.setTickSize(0.01);
    book.setDepthGlass(1);
    book.streamConnected();
    DepthLevels asks;
    for (int t = 10001; t <= 11000; t += 2)
        asks.push_back({t / 100.0, 1});
    DepthSnapshot s = snap(1, {{100.00, 1}}, asks);
    s.limit = 1000; // shorter than the limit: the whole book
    QVERIFY(book.applySnapshot(s));
    DepthEvent jump = ev(2, 2, {{100.00, 0}, {60.00, 3}});
    for (int t = 6001; t <= 6500; ++t)
        jump.asks.push_back({t / 100.0, 2});
    for (const DepthLevel& l : asks)
        jump.asks.push_back({l.price, 0});
    QVERIFY(book.applyEvent(jump));
    QCOMPARE(book.bestAsk(), 60.01);
    QCOMPARE(book.bestBid(), 60.00);
    QCOMPARE(book.levelCount(), 501);
    // A ladder again: levels set and removed afterwards land where they
    // belong, however far into the side.
    QVERIFY(book.applyEvent(ev(3, 3, {}, {{60.02, 0}, {65.00, 0}, {65.50, 4}, {60.01, 5}})));
    QCOMPARE(book.levelCount(), 500);
    QList<double> want; // the window stays the snapshot's 100 ticks
    for (int t = 6001; t <= 6101; ++t)
        if (t != 6002)
            want << t / 100.0;
    QCOMPARE(prices(book.asks()), want);
    QCOMPARE(book.asks().front().quantity, 5.0);

    LevelSide<std::less<double>> side;
    side.assign(asks, 0.01);
    std::map<double, double> ref;
    for (const DepthLevel& l : asks)
        ref[l.price] = l.quantity;
    Changes changes;
    for (int t = 6001; t <= 6500; ++t)
        changes.append({t / 100.0, 2});
    for (const DepthLevel& l : asks)
        changes.append({l.price, 0});
    const QString result = applyAndCompare(side, ref, changes);
    QVERIFY2(result.isEmpty(), qPrintable(result));
    QVERIFY(!side.ladder());
    side.settle();
    QVERIFY(side.ladder());
    const QString after = applyAndCompare(side, ref, {{60.02, 0}, {65.00, 0}, {65.50, 4}, {60.01, 5}, {70.00, 1}});
    QVERIFY2(after.isEmpty(), qPrintable(after));
}

void TestDepthBook::snapshotOffTheGridStaysSorted()
{
    // A snapshot with two prices to a tick, spread over more ticks than a
    // ladder holds, or spread thin (here three levels over 301 ticks), is
    // kept sorted, and the side stays exact.
    for (const DepthLevels& bids : {DepthLevels{{100.00, 1}, {100.0000001, 2}, {99.99, 3}},
                                    DepthLevels{{100.00, 1}, {20.00, 2}, {99.99, 3}},
                                    DepthLevels{{100.00, 1}, {97.00, 2}, {99.99, 3}}}) {
        LevelSide<std::greater<double>> side;
        side.assign(bids, 0.01);
        QVERIFY(!side.ladder());
        std::map<double, double> ref;
        for (const DepthLevel& l : bids)
            ref[l.price] = l.quantity;
        const QString result = applyAndCompare(side, ref, {{99.98, 4}, {100.0000001, 0}, {100.01, 5}});
        QVERIFY2(result.isEmpty(), qPrintable(result));
    }
}

void TestDepthBook::eventText_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("valid");
    QTest::newRow("spot raw")
        << QByteArray(R"({"e":"depthUpdate","E":1672515782136,"s":"BNBBTC","U":157,"u":160,"b":[["0.0024","10"]],"a":[["0.0026","100"]]})")
        << true;
    QTest::newRow("futures envelope")
        << QByteArray(R"({"stream":"btcusdt@depth","data":{"e":"depthUpdate","E":1,"T":2,"s":"BTCUSDT","U":5,"u":9,"pu":4,"b":[],"a":[["27000.10","0.000"],["27000.20","1.5"]]}})")
        << true;
    QTest::newRow("spaces, numbers and extra entry values")
        << QByteArray(" { \"U\" : 1 , \"u\" : 2 , \"b\" : [ [ 100.5 , 2 , \"x\" ] ] , \"a\" : [ ] , \"e\" : \"depthUpdate\" , \"x\" : {\"y\":[true,null,-1.5e3]} } ")
        << true;
    QTest::newRow("escape in another field")
        << QByteArray(R"({"e":"depthUpdate","s":"A\u0042C","U":1,"u":1,"b":[["1.0","2.0"]],"a":[]})") << true;
    QTest::newRow("long decimals")
        << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[["0.1234567890123456789012","123456789012345678901.5"]],"a":[["1e-3","7"]]})")
        << true;
    // Runs of digits read eight at a time, and where such a run ends.
    QTest::newRow("eight-digit runs")
        << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[["12345678.12345678","0.00100000"],["87654321","99999999.9"]],"a":[["1234567.1234567","1.23456789"]]})")
        << true;
    QTest::newRow("nineteen and twenty digits")
        << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[["1234567890123.456789","12345678901234567890"]],"a":[["1.2345678901234567890","9007199254740993"]]})")
        << true;
    QTest::newRow("not a digit inside a run")
        << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[["1234/678.1234:678","1"]],"a":[]})") << false;
    QTest::newRow("run at the end of the text")
        << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[],"a":[["1.5","12345678)") << false;
    // What JSON forbids is refused by both readers, also where the one-pass
    // reader only skips over it.
    QTest::newRow("unknown escape in another field")
        << QByteArray(R"({"e":"depthUpdate","s":"\TCUSDT","U":1,"u":1,"b":[],"a":[]})") << false;
    QTest::newRow("lone high surrogate in another field")
        << QByteArray(R"({"e":"depthUpdate","s":"\uD800x","U":1,"u":1,"b":[],"a":[]})") << false;
    QTest::newRow("surrogate pair in another field")
        << QByteArray(R"({"e":"depthUpdate","s":"\uD83D\uDE00","U":1,"u":1,"b":[],"a":[]})") << true;
    QTest::newRow("unquoted infinity") << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[[inf,1]],"a":[]})") << false;
    QTest::newRow("unquoted nan quantity") << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[[1,nan]],"a":[]})") << false;
    QTest::newRow("number ending in a point") << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[[1.,2]],"a":[]})") << false;
    QTest::newRow("id with a leading zero") << QByteArray(R"({"e":"depthUpdate","U":01,"u":1,"b":[],"a":[]})") << false;
    QTest::newRow("infinity in another field") << QByteArray(R"({"e":"depthUpdate","x":-inf,"U":1,"u":1,"b":[],"a":[]})") << false;
    // The envelope's event counts, not fields beside it that look like one.
    QTest::newRow("envelope with fields of its own")
        << QByteArray(R"({"stream":"x@depth","data":{"e":"depthUpdate","U":5,"u":6,"b":[["1.5","1"]],"a":[]},"u":9,"b":[["2.5","2"]]})")
        << true;
    QTest::newRow("truncated") << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[["1.0","2.0"]],"a":[)") << false;
    QTest::newRow("trailing garbage")
        << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[],"a":[]}x)") << false;
    QTest::newRow("another event") << QByteArray(R"({"e":"kline","U":1,"u":1,"b":[],"a":[]})") << false;
    QTest::newRow("ids reversed") << QByteArray(R"({"e":"depthUpdate","U":3,"u":1,"b":[],"a":[]})") << false;
    QTest::newRow("fractional id") << QByteArray(R"({"e":"depthUpdate","U":1.5,"u":2,"b":[],"a":[]})") << false;
    QTest::newRow("price not a number") << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[["abc","1"]],"a":[]})") << false;
    QTest::newRow("negative quantity") << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[["1","-1"]],"a":[]})") << false;
    QTest::newRow("negative zero quantity, unquoted") << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[],"a":[[1.6,-0]]})") << true;
    QTest::newRow("negative zero quantity, quoted") << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[],"a":[["1.6","-0.0"]]})") << true;
    QTest::newRow("no asks") << QByteArray(R"({"e":"depthUpdate","U":1,"u":1,"b":[]})") << false;
    QTest::newRow("not JSON") << QByteArray("{{{") << false;
}

void TestDepthBook::eventText()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, valid);
    // The document reader is the reference; the one-pass reader may decline
    // a valid frame (the document reader then reads it) but never differ.
    DepthEvent reference;
    QString error;
    rapidjson::Document doc;
    doc.Parse(frame.constData(), size_t(frame.size()));
    bool referenceOk = !doc.HasParseError() && doc.IsObject();
    if (referenceOk) {
        const auto data = doc.FindMember("data");
        referenceOk = DepthParse::readEvent(data != doc.MemberEnd() ? data->value : doc, &reference, &error);
    }
    QCOMPARE(referenceOk, valid);

    DepthEvent fast;
    fast.bids = {{1, 1}}; // left over from an earlier frame
    const bool fastOk = DepthParse::readEventText(frame.constData(), frame.constData() + frame.size(), &fast);
    if (!valid)
        QVERIFY(!fastOk);
    if (fastOk) {
        QCOMPARE(fast.firstId, reference.firstId);
        QCOMPARE(fast.lastId, reference.lastId);
        QCOMPARE(fast.previousId, reference.previousId);
        QCOMPARE(fast.bids.size(), reference.bids.size());
        QCOMPARE(fast.asks.size(), reference.asks.size());
        // Bit for bit: a zero quantity is +0 from both.
        const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        for (size_t i = 0; i < fast.bids.size(); ++i)
            QVERIFY(same(fast.bids[i].price, reference.bids[i].price) && same(fast.bids[i].quantity, reference.bids[i].quantity));
        for (size_t i = 0; i < fast.asks.size(); ++i)
            QVERIFY(same(fast.asks[i].price, reference.asks[i].price) && same(fast.asks[i].quantity, reference.asks[i].quantity));
    }
    DepthEvent viaParse;
    QCOMPARE(DepthEvent::parse(frame, &viaParse, &error), valid);
}

QTEST_GUILESS_MAIN(TestDepthBook)
#include "tst_depthbook.moc"
