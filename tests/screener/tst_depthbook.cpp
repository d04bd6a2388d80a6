#include "DepthBook.h"

#include <QtTest>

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
    void gapResetsAndResynchronises();
    void futuresChainOnPu();
    void wallOutsideWindowComesBackWithPrice();
    void coverageAndRefresh();
    void depthChangeAppliesAtNextDiff();
    void emptyBidsKeepBestBid();
    void streamLossClearsAndResynchronises();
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

QTEST_GUILESS_MAIN(TestDepthBook)
#include "tst_depthbook.moc"
