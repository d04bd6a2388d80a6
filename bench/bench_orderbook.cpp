// The order-book engine on realistic diff messages, beside the naive design
// (a document parsed per frame, one vector per side, linear removal, full
// sort, trim after every message), and one scan tick over 1000 synchronised
// books. The ratio to report is BM_BookEngine/250 against BM_NaiveBook, both
// parsing included.
//
//   build/bench/bench_orderbook --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "BotFilter.h"
#include "Data.h"
#include "DepthBook.h"
#include "DepthParse.h"
#include "Endpoints.h"
#include "Filter.h"
#include "LoadSpot.h"
#include "OrderBook.h"
#include "RestReply.h"
#include "Services.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr double kTick = 0.01;
constexpr int kLevels = 1000;

QString price(long long ticks)
{
    return QString::number(ticks * kTick, 'f', 2);
}

QByteArray snapshotBody(long long bestTicks, quint32 seed)
{
    QRandomGenerator rng(seed);
    QJsonArray bids, asks;
    for (int i = 0; i < kLevels; ++i) {
        bids.append(QJsonArray{price(bestTicks - i), QString::number(rng.bounded(1, 500) / 10.0)});
        asks.append(QJsonArray{price(bestTicks + 1 + i), QString::number(rng.bounded(1, 500) / 10.0)});
    }
    QJsonObject o{{"lastUpdateId", 1000}, {"bids", bids}, {"asks", asks}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A spot diff stream: each message changes ~30 levels near the price, some to
// zero, while the price wanders a few ticks.
struct Stream
{
    QByteArray snapshot;
    std::vector<QByteArray> frames;
    long long levelsChanged = 0;
};

Stream makeStream(int messages)
{
    Stream s;
    long long best = 10000; // 100.00
    s.snapshot = snapshotBody(best, 7);
    QRandomGenerator rng(11);
    qint64 id = 1001;
    for (int m = 0; m < messages; ++m) {
        best += rng.bounded(-2, 3);
        QJsonArray b, a;
        const int n = 20 + rng.bounded(20);
        for (int i = 0; i < n; ++i) {
            const long long off = rng.bounded(0, 150);
            const QString q = rng.bounded(4) == 0 ? QStringLiteral("0.00000000")
                                                  : QString::number(rng.bounded(1, 800) / 10.0, 'f', 8);
            if (i % 2)
                b.append(QJsonArray{price(best - off), q});
            else
                a.append(QJsonArray{price(best + 1 + off), q});
        }
        s.levelsChanged += n;
        const qint64 first = id;
        id += n;
        QJsonObject e{{"e", "depthUpdate"}, {"E", 1}, {"s", "BTCUSDT"}, {"U", first}, {"u", id - 1}, {"b", b}, {"a", a}};
        s.frames.push_back(QJsonDocument(e).toJson(QJsonDocument::Compact));
    }
    return s;
}

const Stream& stream()
{
    static const Stream s = makeStream(2000);
    return s;
}

// The previous design's reading of a frame, kept here unchanged as the
// reference: a RapidJSON document per frame, then fresh level arrays filled
// from it.
bool previousParse(const QByteArray& frame, DepthEvent* event, QString* error)
{
    rapidjson::Document doc;
    doc.Parse(frame.constData(), size_t(frame.size()));
    if (doc.HasParseError() || !doc.IsObject()) {
        *error = QStringLiteral("not a JSON object");
        return false;
    }
    const rapidjson::Value* o = &doc;
    const auto data = doc.FindMember("data");
    if (data != doc.MemberEnd())
        o = &data->value;
    return DepthParse::readEvent(*o, event, error);
}

// The argument is how many messages pass between two reads of the window:
// 1 reads it after every message; 250 reads it as the scanner does, once a
// second or so.
void BM_BookEngine(benchmark::State& state)
{
    const Stream& s = stream();
    const int readEvery = int(state.range(0));
    DepthSnapshot snap;
    QString error;
    DepthSnapshot::parse(s.snapshot, &snap, &error);
    for (auto _ : state) {
        DepthBook book(Market::Spot);
        book.setTickSize(kTick);
        book.setDepthGlass(1);
        book.streamConnected();
        book.applySnapshot(snap);
        int n = 0;
        // As the program does: one event record, its arrays reused.
        DepthEvent e;
        for (const QByteArray& frame : s.frames) {
            DepthEvent::parse(frame, &e, &error);
            book.applyEvent(e);
            if (++n % readEvery == 0)
                benchmark::DoNotOptimize(book.bids().size() + book.asks().size());
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(s.frames.size()));
    state.counters["ns_per_level"] = benchmark::Counter(double(state.iterations()) * double(s.levelsChanged),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BookEngine)->Arg(1)->Arg(250)->Unit(benchmark::kMillisecond);

// The naive design: vectors, remove by linear scan from both sides, append,
// full sort, trim to the window after every message.
struct NaiveBook
{
    std::vector<OrderBid> bids;
    std::vector<OrderAsk> asks;
    double bestBid = 0;
    double depthRange = 1.0;

    template <class V>
    static void removePrice(V& v, double p)
    {
        v.erase(std::remove_if(v.begin(), v.end(), [p](const auto& l) { return l.price == p; }), v.end());
    }

    void apply(const DepthEvent& e)
    {
        for (const DepthLevel& l : e.bids) {
            removePrice(bids, l.price);
            removePrice(asks, l.price);
            if (l.quantity > 0)
                bids.push_back({l.price, l.quantity});
        }
        for (const DepthLevel& l : e.asks) {
            removePrice(bids, l.price);
            removePrice(asks, l.price);
            if (l.quantity > 0)
                asks.push_back({l.price, l.quantity});
        }
        std::sort(bids.begin(), bids.end(), [](const OrderBid& x, const OrderBid& y) { return x.price > y.price; });
        std::sort(asks.begin(), asks.end(), [](const OrderAsk& x, const OrderAsk& y) { return x.price < y.price; });
        if (!bids.empty()) {
            bestBid = bids.front().price;
            const double low = bestBid - depthRange;
            bids.erase(std::remove_if(bids.begin(), bids.end(), [low](const OrderBid& l) { return l.price < low; }),
                       bids.end());
        }
        if (!asks.empty()) {
            const double high = asks.front().price + depthRange;
            asks.erase(std::remove_if(asks.begin(), asks.end(), [high](const OrderAsk& l) { return l.price > high; }),
                       asks.end());
        }
    }
};

NaiveBook naiveFrom(const DepthSnapshot& snap)
{
    NaiveBook book;
    for (const DepthLevel& l : snap.bids)
        book.bids.push_back({l.price, l.quantity});
    for (const DepthLevel& l : snap.asks)
        book.asks.push_back({l.price, l.quantity});
    return book;
}

void BM_NaiveBook(benchmark::State& state)
{
    const Stream& s = stream();
    DepthSnapshot snap;
    QString error;
    DepthSnapshot::parse(s.snapshot, &snap, &error);
    for (auto _ : state) {
        NaiveBook book = naiveFrom(snap);
        for (const QByteArray& frame : s.frames) {
            DepthEvent e;
            previousParse(frame, &e, &error);
            book.apply(e);
            benchmark::DoNotOptimize(book.bids.size() + book.asks.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(s.frames.size()));
    state.counters["ns_per_level"] = benchmark::Counter(double(state.iterations()) * double(s.levelsChanged),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NaiveBook)->Unit(benchmark::kMillisecond);

// The naive book on the engine's reading of frames: how much of the gain is
// the book's own.
void BM_NaiveBookFastParse(benchmark::State& state)
{
    const Stream& s = stream();
    DepthSnapshot snap;
    QString error;
    DepthSnapshot::parse(s.snapshot, &snap, &error);
    for (auto _ : state) {
        NaiveBook book = naiveFrom(snap);
        DepthEvent e;
        for (const QByteArray& frame : s.frames) {
            DepthEvent::parse(frame, &e, &error);
            book.apply(e);
            benchmark::DoNotOptimize(book.bids.size() + book.asks.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(s.frames.size()));
}
BENCHMARK(BM_NaiveBookFastParse)->Unit(benchmark::kMillisecond);

// Parsing alone, to see its share of the engine's time: the engine's reader
// (one event record reused), and the previous design's.
void BM_ParseOnly(benchmark::State& state)
{
    const Stream& s = stream();
    QString error;
    DepthEvent e;
    for (auto _ : state)
        for (const QByteArray& frame : s.frames)
            benchmark::DoNotOptimize(DepthEvent::parse(frame, &e, &error));
    state.SetItemsProcessed(state.iterations() * qint64(s.frames.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_ParsePrevious(benchmark::State& state)
{
    const Stream& s = stream();
    QString error;
    for (auto _ : state)
        for (const QByteArray& frame : s.frames) {
            DepthEvent e;
            benchmark::DoNotOptimize(previousParse(frame, &e, &error));
        }
    state.SetItemsProcessed(state.iterations() * qint64(s.frames.size()));
}
BENCHMARK(BM_ParsePrevious)->Unit(benchmark::kMillisecond);

// One scan tick of the spot scanner over 1000 synchronised books.
void BM_ScanThousandBooks(benchmark::State& state)
{
    Services services(Endpoints::fromJson(R"({"spotRest":"http://127.0.0.1:1","spotStream":"ws://127.0.0.1:1"})"));
    Data data;
    Filter filter;
    filter.depthGlass = 1;
    BotFilter bot;
    QStringList list;
    QJsonArray info;
    for (int i = 0; i < 1000; ++i) {
        const QString pair = QStringLiteral("P%1USDT").arg(i);
        list << pair;
        info.append(QJsonObject{{"symbol", pair},
                                {"filters", QJsonArray{QJsonObject{{"tickSize", "0.01000000"}}}}});
    }
    data.infoSpot = info;
    data.setList(&list);
    LoadSpot scanner;
    scanner.setData(&list, &data, &filter, &bot);
    scanner.setFeed(services.feed(Market::Spot));
    scanner.timerSlots();
    for (int i = 0; i < data.booksSpot.size(); ++i) {
        OrderBook* book = data.booksSpot[i];
        book->onConnected();
        RestReply reply;
        reply.httpStatus = 200;
        reply.body = snapshotBody(10000 + i, quint32(i));
        book->getJsonBook(reply);
    }
    for (auto _ : state)
        scanner.timerSlots();
    state.counters["records"] = double(data.spots.size());
    qDeleteAll(data.booksSpot);
}
BENCHMARK(BM_ScanThousandBooks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
