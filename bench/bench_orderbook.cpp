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
#include <cstdio>
#include <map>
#include <memory>
#include <random>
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

// Many books fed in turn, as at a full market: every book's levels are cold
// when its next frame comes. The diffs follow the simulator's: changes across
// the whole covered region, most near the price (distance = range × u²), a
// fifth of them removals, on sides where not every tick holds orders, and a
// price that wanders, so that the far end of each side gains and loses levels
// as the window slides.
struct ManyBooks
{
    std::vector<DepthSnapshot> snapshots;
    std::vector<std::vector<QByteArray>> frames; // per book
    long long levelsTimed = 0; // in the second half of each book's frames
};

const ManyBooks& manyBooks()
{
    static const ManyBooks m = [] {
        constexpr int kBooks = 300, kFrames = 200, kRange = 1000;
        ManyBooks m;
        std::mt19937_64 rng(5);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        char buf[64];
        for (int b = 0; b < kBooks; ++b) {
            std::map<long long, int> bids, asks;
            long long price = 100000 + b;
            // Not every tick holds orders.
            for (int i = 0; i < kRange; ++i) {
                if (i == 0 || unit(rng) < 0.6)
                    bids[price - i] = 1 + int(rng() % 500);
                if (i == 0 || unit(rng) < 0.6)
                    asks[price + 1 + i] = 1 + int(rng() % 500);
            }
            QString error;
            DepthSnapshot snap;
            QByteArray body = "{\"lastUpdateId\":1000,\"bids\":[";
            for (auto it = bids.rbegin(); it != bids.rend(); ++it) {
                std::snprintf(buf, sizeof buf, "%s[\"%.2f\",\"%d.0\"]", it == bids.rbegin() ? "" : ",", it->first * kTick, it->second);
                body += buf;
            }
            body += "],\"asks\":[";
            for (auto it = asks.begin(); it != asks.end(); ++it) {
                std::snprintf(buf, sizeof buf, "%s[\"%.2f\",\"%d.0\"]", it == asks.begin() ? "" : ",", it->first * kTick, it->second);
                body += buf;
            }
            body += "]}";
            DepthSnapshot::parse(body, &snap, &error);
            m.snapshots.push_back(snap);
            std::vector<QByteArray> frames;
            qint64 id = 1001;
            for (int f = 0; f < kFrames; ++f) {
                std::map<long long, int> changedBids, changedAsks;
                auto set = [&](bool bid, long long tick, int lots) {
                    auto& side = bid ? bids : asks;
                    if (lots == 0)
                        side.erase(tick);
                    else
                        side[tick] = lots;
                    (bid ? changedBids : changedAsks)[tick] = lots;
                };
                const double r = unit(rng);
                if (r < 0.15) { // up a tick: the best ask is lifted
                    ++price;
                    set(false, price, 0);
                    set(true, price, 1 + int(rng() % 500));
                    set(false, price + kRange, 1 + int(rng() % 500));
                    set(true, price - kRange, 0);
                } else if (r < 0.3) {
                    set(true, price, 0);
                    --price;
                    set(false, price + 1, 1 + int(rng() % 500));
                    set(true, price - kRange + 1, 1 + int(rng() % 500));
                    set(false, price + kRange + 1, 0);
                }
                const int n = 10 + int(rng() % 30);
                for (int i = 0; i < n; ++i) {
                    const bool bid = rng() % 2 == 0;
                    const double u = unit(rng);
                    const long long d = (long long)(kRange * u * u);
                    const long long tick = bid ? price - d : price + 1 + d;
                    set(bid, tick, d > 0 && unit(rng) < 0.2 ? 0 : 1 + int(rng() % 500));
                }
                QByteArray frame = "{\"e\":\"depthUpdate\",\"E\":1,\"s\":\"P\",\"U\":";
                const qint64 first = id;
                id += qint64(changedBids.size() + changedAsks.size());
                frame += QByteArray::number(first) + ",\"u\":" + QByteArray::number(id - 1) + ",\"b\":[";
                bool comma = false;
                for (const auto& [tick, lots] : changedBids) {
                    std::snprintf(buf, sizeof buf, "%s[\"%.2f\",\"%d.00000000\"]", comma ? "," : "", tick * kTick, lots);
                    frame += buf;
                    comma = true;
                }
                frame += "],\"a\":[";
                comma = false;
                for (const auto& [tick, lots] : changedAsks) {
                    std::snprintf(buf, sizeof buf, "%s[\"%.2f\",\"%d.00000000\"]", comma ? "," : "", tick * kTick, lots);
                    frame += buf;
                    comma = true;
                }
                frame += "]}";
                if (f >= kFrames / 2)
                    m.levelsTimed += qint64(changedBids.size() + changedAsks.size());
                frames.push_back(frame);
            }
            m.frames.push_back(std::move(frames));
        }
        return m;
    }();
    return m;
}

// 300 books, each given its frames one at a time in turn.
void BM_ManyBooks(benchmark::State& state)
{
    const ManyBooks& m = manyBooks();
    std::vector<std::unique_ptr<DepthBook>> books;
    QString error;
    for (auto _ : state) {
        state.PauseTiming();
        books.clear();
        for (const DepthSnapshot& snap : m.snapshots) {
            auto book = std::make_unique<DepthBook>(Market::Spot);
            book->setTickSize(kTick);
            book->setDepthGlass(1);
            book->streamConnected();
            book->applySnapshot(snap);
            books.push_back(std::move(book));
        }
        // The first half brings the books to their steady state (a fresh
        // snapshot has no removed levels yet); the second half is timed.
        DepthEvent e;
        const size_t half = m.frames.front().size() / 2;
        for (size_t f = 0; f < m.frames.front().size(); ++f) {
            if (f == half)
                state.ResumeTiming();
            for (size_t b = 0; b < books.size(); ++b) {
                DepthEvent::parse(m.frames[b][f], &e, &error);
                if (!books[b]->applyEvent(e))
                    state.SkipWithError("a book lost its chain");
            }
        }
    }
    for (const auto& book : books)
        if (!book->isSynchronised())
            state.SkipWithError("a book is not synchronised");
    state.SetItemsProcessed(state.iterations() * qint64(m.frames.size() * (m.frames.front().size() - m.frames.front().size() / 2)));
    state.counters["ns_per_level"] = benchmark::Counter(double(state.iterations()) * double(m.levelsTimed),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ManyBooks)->Unit(benchmark::kMillisecond);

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

// The spot scanner with 1000 synchronised books.
struct ThousandBooks
{
    Services services{Endpoints::fromJson(R"({"spotRest":"http://127.0.0.1:1","spotStream":"ws://127.0.0.1:1"})")};
    Data data;
    Filter filter;
    BotFilter bot;
    QStringList list;
    LoadSpot scanner;

    ThousandBooks()
    {
        filter.depthGlass = 1;
        QJsonArray info;
        for (int i = 0; i < 1000; ++i) {
            const QString pair = QStringLiteral("P%1USDT").arg(i);
            list << pair;
            info.append(QJsonObject{{"symbol", pair},
                                    {"filters", QJsonArray{QJsonObject{{"tickSize", "0.01000000"}}}}});
        }
        data.setExchangeInfo(Market::Spot, info);
        data.setList(&list);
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
    }
    ~ThousandBooks() { qDeleteAll(data.booksSpot); }
};

// One scan tick over 1000 books none of which changed since the last tick.
void BM_ScanThousandBooks(benchmark::State& state)
{
    ThousandBooks t;
    for (auto _ : state)
        t.scanner.timerSlots();
    state.counters["records"] = double(t.data.spots.size());
}
BENCHMARK(BM_ScanThousandBooks)->Unit(benchmark::kMillisecond);

// One scan tick over 1000 books that all changed since the last tick, as on
// a busy market: each side's largest level and median dollars (×typical) are
// worked out again for every book. The diffs are applied outside the timing.
void BM_ScanThousandChangedBooks(benchmark::State& state)
{
    ThousandBooks t;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (int i = 0; i < t.data.booksSpot.size(); ++i) {
            OrderBook* book = t.data.booksSpot[i];
            const qint64 id = book->engine().lastUpdateId() + 1;
            const QString q = QString::number(1 + round % 7);
            book->onTextMessageReceived(QStringLiteral(R"({"e":"depthUpdate","E":1,"s":"P%1USDT","U":%2,"u":%2,"b":[["%3","%4"]],"a":[]})")
                                            .arg(i)
                                            .arg(id)
                                            .arg(price(10000 + i - 3))
                                            .arg(q));
        }
        state.ResumeTiming();
        t.scanner.timerSlots();
    }
    state.counters["records"] = double(t.data.spots.size());
}
BENCHMARK(BM_ScanThousandChangedBooks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
