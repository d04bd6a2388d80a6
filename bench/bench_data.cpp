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
    data.infoSpot = spotSymbols();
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

// One scanner tick: both sides of every watched pair merged into the store.
void mergeTick(benchmark::State& state)
{
    const int pairs = int(state.range(0));
    QStringList watched;
    for (int i = 0; i < pairs; ++i)
        watched << QStringLiteral("PAIR%1USDT").arg(i);
    Data data;
    data.setList(&watched);
    const QDateTime now = QDateTime::currentDateTime();
    double price = 100;
    for (auto _ : state) {
        price += 0.01;
        for (int i = 0; i < pairs; ++i) {
            for (int side = 0; side < 2; ++side) {
                Symbol s;
                s.symbol = watched[i];
                s.side = side;
                s.price = side ? price + 1 : price - 1;
                s.tecPrice = price;
                s.quantity = 10;
                s.volumeDollar = s.price * s.quantity;
                s.since = now;
                data.setSymbol(s);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * pairs * 2);
}
BENCHMARK(mergeTick)->Arg(50)->Arg(400)->Arg(600);

// The same tick as the scanners now record it: the batch merged at once.
void mergeTickBatch(benchmark::State& state)
{
    const int pairs = int(state.range(0));
    QStringList watched;
    for (int i = 0; i < pairs; ++i)
        watched << QStringLiteral("PAIR%1USDT").arg(i);
    Data data;
    data.setList(&watched);
    const QDateTime now = QDateTime::currentDateTime();
    double price = 100;
    QVector<Symbol> batch;
    for (auto _ : state) {
        price += 0.01;
        batch.clear();
        for (int i = 0; i < pairs; ++i) {
            for (int side = 0; side < 2; ++side) {
                Symbol s;
                s.symbol = watched[i];
                s.side = side;
                s.price = side ? price + 1 : price - 1;
                s.tecPrice = price;
                s.quantity = 10;
                s.volumeDollar = s.price * s.quantity;
                s.since = now;
                batch << s;
            }
        }
        Data::mergeAll(data.spots, batch);
        data.eraseSpots();
    }
    state.SetItemsProcessed(state.iterations() * pairs * 2);
}
BENCHMARK(mergeTickBatch)->Arg(50)->Arg(400)->Arg(600);

} // namespace

BENCHMARK_MAIN();
