// Many books on few stream connections, against the market simulator: pairs
// are spread over connections of a fixed size, join and leave open
// connections, share a stream when listed twice, resynchronise together
// when their connection drops, and a quiet connection that answers pings is
// kept (though pongs do not make its book live).
#include "DepthStream.h"
#include "DepthStreamHub.h"
#include "Endpoints.h"
#include "MarketSim.h"
#include "OrderBook.h"
#include "Services.h"

#include <QtTest>

#include <memory>

class TestDepthStreamHub : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pairsShareConnections();
    void pairsJoinAndLeaveOpenConnections();
    void droppedConnectionResynchronisesItsBooks();
    void quietConnectionThatAnswersPingsIsKept();
    void frameTextAsBytes_data();
    void frameTextAsBytes();
    void cleanupTestCase();

private:
    double tickOf(const QString& pair) { return sim.book("spot", pair).value("tickSize").toString().toDouble(); }
    OrderBook* addBook(const QString& pair, double tick);
    OrderBook* addBook(const QString& pair) { return addBook(pair, tickOf(pair)); }
    void removeBook(const QString& pair);
    OrderBook* bookOf(const QString& pair) const;
    bool allSynchronised() const;
    QJsonObject spotStatus() { return sim.control("GET", "/status").value("spot").toObject(); }

    MarketSim sim;
    std::unique_ptr<Services> services;
    DepthStreamHub* hub = nullptr;
    std::vector<std::unique_ptr<OrderBook>> books;
};

void TestDepthStreamHub::initTestCase()
{
    QVERIFY2(sim.start({"--symbols", "BTCUSDT,ETHUSDT,DOGEUSDT,XRPUSDT,SOLUSDT,BCCUSDT", "--spot-depth-ms", "100"}),
             qPrintable(sim.error()));
    QJsonObject config = sim.readyLine();
    config.remove("ready");
    config.remove("control");
    services = std::make_unique<Services>(Endpoints::fromJson(QJsonDocument(config).toJson()));
    hub = services->hub(Market::Spot);
    hub->setStreamsPerConnection(2);
}

void TestDepthStreamHub::cleanupTestCase()
{
    books.clear();
}

OrderBook* TestDepthStreamHub::addBook(const QString& pair, double tick)
{
    auto book = std::make_unique<OrderBook>();
    book->symbol = pair;
    book->setFeed(services->feed(Market::Spot));
    book->loadSpot(tick, nullptr);
    books.push_back(std::move(book));
    return books.back().get();
}

void TestDepthStreamHub::removeBook(const QString& pair)
{
    books.erase(std::find_if(books.begin(), books.end(), [&](const auto& b) { return b->symbol == pair; }));
}

OrderBook* TestDepthStreamHub::bookOf(const QString& pair) const
{
    for (const auto& b : books)
        if (b->symbol == pair)
            return b.get();
    return nullptr;
}

bool TestDepthStreamHub::allSynchronised() const
{
    return std::all_of(books.begin(), books.end(), [](const auto& b) { return b->isSynchronised(); });
}

void TestDepthStreamHub::pairsShareConnections()
{
    // Created in one go, as a scanner does: two to a connection, each
    // connection naming its pairs in its URL.
    const QStringList pairs{"BTCUSDT", "ETHUSDT", "DOGEUSDT"};
    QVector<double> ticks;
    for (const QString& pair : pairs)
        ticks << tickOf(pair);
    for (int i = 0; i < pairs.size(); ++i)
        addBook(pairs[i], ticks[i]);
    QTRY_VERIFY_WITH_TIMEOUT(allSynchronised(), 15000);
    QCOMPARE(hub->connectionCount(), 2);
    QCOMPARE(hub->connectedCount(), 2);
    QCOMPARE(hub->connectionOf(bookOf("BTCUSDT")), hub->connectionOf(bookOf("ETHUSDT")));
    QVERIFY(hub->connectionOf(bookOf("DOGEUSDT")) != hub->connectionOf(bookOf("BTCUSDT")));
    QCOMPARE(spotStatus().value("connections").toInt(), 2);
    QCOMPARE(spotStatus().value("streams").toInt(), 3);
    for (const auto& b : books)
        QVERIFY2(!b->bids().empty() && !b->asks().empty() && b->engine().gaps() == 0, qPrintable(b->symbol));
}

void TestDepthStreamHub::pairsJoinAndLeaveOpenConnections()
{
    // XRPUSDT fills the open connection's free place by SUBSCRIBE.
    OrderBook* xrp = addBook("XRPUSDT");
    QTRY_VERIFY_WITH_TIMEOUT(xrp->isSynchronised(), 10000);
    QCOMPARE(hub->connectionOf(xrp), hub->connectionOf(bookOf("DOGEUSDT")));
    QCOMPARE(spotStatus().value("connections").toInt(), 2);

    // A pair listed a second time, as written, shares the running stream.
    OrderBook* again = addBook("btcusdt");
    QTRY_VERIFY_WITH_TIMEOUT(again->isSynchronised(), 10000);
    QCOMPARE(hub->connectionOf(again), hub->connectionOf(bookOf("BTCUSDT")));
    QCOMPARE(spotStatus().value("streams").toInt(), 4);
    // One of the two leaves: the other keeps its stream. XRPUSDT leaves in
    // the same moment, and its stream stops while DOGEUSDT's goes on; once it
    // has, every control message of that moment has been carried out.
    removeBook("btcusdt");
    removeBook("XRPUSDT");
    QTRY_COMPARE_WITH_TIMEOUT(spotStatus().value("streams").toInt(), 3, 5000);
    for (OrderBook* book : {bookOf("BTCUSDT"), bookOf("DOGEUSDT")}) {
        const qint64 before = book->engine().lastUpdateId();
        QTRY_VERIFY_WITH_TIMEOUT(book->engine().lastUpdateId() > before, 5000);
        QVERIFY(book->isSynchronised());
    }
    QCOMPARE(spotStatus().value("streams").toInt(), 3);
    OrderBook* doge = bookOf("DOGEUSDT");

    // A new pair takes the place XRPUSDT left.
    OrderBook* sol = addBook("SOLUSDT");
    QTRY_VERIFY_WITH_TIMEOUT(sol->isSynchronised(), 10000);
    QCOMPARE(hub->connectionOf(sol), hub->connectionOf(doge));
    removeBook("SOLUSDT");

    // The last pair of a connection leaves: the connection closes.
    removeBook("DOGEUSDT");
    QCOMPARE(hub->connectionCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(spotStatus().value("connections").toInt(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(spotStatus().value("streams").toInt(), 2, 5000);
}

void TestDepthStreamHub::droppedConnectionResynchronisesItsBooks()
{
    addBook("XRPUSDT"); // a new connection, as the only other one is full
    QTRY_VERIFY_WITH_TIMEOUT(allSynchronised(), 10000);
    QCOMPARE(hub->connectionCount(), 2);
    OrderBook* btc = bookOf("BTCUSDT");
    OrderBook* eth = bookOf("ETHUSDT");
    OrderBook* xrp = bookOf("XRPUSDT");
    const int xrpGaps = xrp->engine().gaps();

    // Only the connection carrying BTCUSDT (and so ETHUSDT) goes.
    QVERIFY(sim.control("POST", "/streams/drop", {{"market", "spot"}, {"symbol", "BTCUSDT"}}).value("dropped").toInt() >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(!btc->isSynchronised() && !eth->isSynchronised(), 5000);
    QVERIFY(xrp->isSynchronised());
    // Back on one connection naming both pairs in its URL.
    QTRY_VERIFY_WITH_TIMEOUT(allSynchronised(), 15000);
    QCOMPARE(hub->connectionOf(btc), hub->connectionOf(eth));
    QCOMPARE(hub->connectionCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(spotStatus().value("connections").toInt(), 2, 5000);
    QCOMPARE(xrp->engine().gaps(), xrpGaps);
}

void TestDepthStreamHub::quietConnectionThatAnswersPingsIsKept()
{
    // A pair that does not trade sends no events: its connection carries
    // nothing but the answers to our pings.
    DepthStreamHub quiet(Market::Spot, services->streamBudget(), services->endpoints());
    OrderBook bcc;
    bcc.symbol = QStringLiteral("BCCUSDT");
    bcc.setFeed({services->rest(Market::Spot), &quiet});
    bcc.loadSpot(tickOf("BCCUSDT"), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(bcc.isSynchronised(), 10000);
    QCOMPARE(quiet.connectedCount(), 1);
    auto* stream = quiet.findChild<DepthStream*>();
    QVERIFY(stream);
    const qint64 heard = stream->lastFrameMs();
    QVERIFY(heard >= 0);

    QSignalSpy lost(stream, &DepthStream::lost);
    QVERIFY(!lost.wait(DepthStream::kQuietMs + DepthStream::kPongTimeoutMs + 2 * DepthStream::kWatchMs));
    // Pongs were heard, and the connection was not given up as mute.
    QVERIFY(stream->lastFrameMs() > heard);
    QCOMPARE(quiet.silentLosses(), 0);
    QCOMPARE(stream->reconnects(), 0);
    QVERIFY(bcc.isSynchronised());
    // But a pong is no market: the book, synchronised on a snapshot alone,
    // has heard nothing and is not live.
    QCOMPARE(quiet.lastEventMs(bcc.streamName()), qint64(-1));
    QCOMPARE(bcc.heardAtMs(), qint64(-1));
    QVERIFY(!bcc.isLive());
}

void TestDepthStreamHub::frameTextAsBytes_data()
{
    // Frames are narrowed many units at a time with a tail one by one: a
    // character beyond ASCII must be caught wherever it falls.
    QTest::addColumn<QString>("text");
    const QString ascii = QStringLiteral("{\"stream\":\"btcusdt@depth\",\"data\":{\"e\":\"depthUpdate\"}}");
    QTest::newRow("empty") << QString();
    QTest::newRow("short") << QStringLiteral("{}");
    QTest::newRow("ascii frame") << ascii;
    for (const int at : {0, 7, 15, 16, 31, 32, int(ascii.size()) - 1}) {
        QString text = ascii;
        text[at] = QChar(0x00e9); // é: one byte in Latin-1, two in UTF-8
        QTest::addRow("é at %d", at) << text;
        text[at] = QChar(0x0441); // Cyrillic: beyond Latin-1
        QTest::addRow("с at %d", at) << text;
        text[at] = QChar(0x0080); // the first unit that is not ASCII
        QTest::addRow("U+0080 at %d", at) << text;
    }
}

void TestDepthStreamHub::frameTextAsBytes()
{
    QFETCH(QString, text);
    QByteArray bytes("left over from a longer frame before this one, which must not show");
    DepthStreamHub::textToBytes(text, bytes);
    QCOMPARE(bytes, text.toUtf8());
}

QTEST_GUILESS_MAIN(TestDepthStreamHub)
#include "tst_depthstreamhub.moc"
