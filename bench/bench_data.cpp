// The store's hot paths: the scanners merge every watched pair on every tick,
// and each new book looks up its price step in the exchange information.
#include "Data.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

QJsonArray spotSymbols()
{
    QFile file(QStringLiteral(TM_SOURCE_DIR "/tests/market/fixtures/spot-exchangeinfo.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("symbols")).toArray();
}

void tickSizeLookup(benchmark::State& state)
{
    Data data;
    data.setExchangeInfo(Market::Spot, spotSymbols());
    if (data.infoSpot.isEmpty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    const QStringList pairs{"ETHBTC", "BTCUSDT", "SHIBUSDT", "NOPEUSDT"};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(data.getTickSizeSpot(pairs[i++ % pairs.size()]));
}
BENCHMARK(tickSizeLookup);

// Both sides of every watched pair, as one scanner tick finds them.
QVector<Symbol> scanRecords(const QStringList& watched, double price, const QDateTime& now)
{
    QVector<Symbol> out;
    out.reserve(watched.size() * 2);
    for (const QString& pair : watched) {
        for (int side = 0; side < 2; ++side) {
            Symbol s;
            s.symbol = pair;
            s.side = side;
            s.price = side ? price + 1 : price - 1;
            s.tecPrice = price;
            s.quantity = 10;
            s.volumeDollar = s.price * s.quantity;
            s.since = now;
            out << s;
        }
    }
    return out;
}

QStringList watchedPairs(int pairs)
{
    QStringList watched;
    for (int i = 0; i < pairs; ++i)
        watched << QStringLiteral("PAIR%1USDT").arg(i);
    return watched;
}

// One scanner tick as the previous design recorded it: record by record,
// each merged by a walk of the list, the list pruned after each.
void mergeTick(benchmark::State& state)
{
    QStringList watched = watchedPairs(int(state.range(0)));
    Data data;
    data.setList(&watched);
    const QDateTime now = QDateTime::currentDateTime();
    double price = 100;
    for (auto _ : state) {
        price += 0.01;
        for (const Symbol& s : scanRecords(watched, price, now))
            data.setSymbol(s);
    }
    state.SetItemsProcessed(state.iterations() * watched.size() * 2);
}
BENCHMARK(mergeTick)->Arg(50)->Arg(400)->Arg(600);

// The same tick as the scanners now record it: the batch merged at once.
void mergeTickBatch(benchmark::State& state)
{
    QStringList watched = watchedPairs(int(state.range(0)));
    Data data;
    data.setList(&watched);
    const QDateTime now = QDateTime::currentDateTime();
    double price = 100;
    for (auto _ : state) {
        price += 0.01;
        Data::mergeAll(data.spots, scanRecords(watched, price, now));
        data.eraseSpots();
    }
    state.SetItemsProcessed(state.iterations() * watched.size() * 2);
}
BENCHMARK(mergeTickBatch)->Arg(50)->Arg(400)->Arg(600);

} // namespace

BENCHMARK_MAIN();
