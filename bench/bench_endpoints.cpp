// URL building sits on the path of every snapshot, kline page and stream
// (re)connection; with hundreds of pairs it must stay negligible.
#include "Endpoints.h"

#include <benchmark/benchmark.h>

static void BM_DepthUrl(benchmark::State& state)
{
    const Endpoints endpoints;
    for (auto _ : state)
        benchmark::DoNotOptimize(endpoints.depth(Market::Futures, QStringLiteral("btcusdt")));
}
BENCHMARK(BM_DepthUrl);

static void BM_DepthStreamUrl(benchmark::State& state)
{
    const Endpoints endpoints;
    for (auto _ : state)
        benchmark::DoNotOptimize(endpoints.depthStream(Market::Spot, QStringLiteral("BTCUSDT")));
}
BENCHMARK(BM_DepthStreamUrl);

static void BM_TelegramUrl(benchmark::State& state)
{
    const Endpoints endpoints;
    const QString text = QStringLiteral("*BTCUSDT* S\nVolime $: 1.2m\nЦена: 42000 & more #tag +1 100%");
    for (auto _ : state)
        benchmark::DoNotOptimize(endpoints.telegramSendMessage(QStringLiteral("123:ABC"), QStringLiteral("-100"), text));
}
BENCHMARK(BM_TelegramUrl);

BENCHMARK_MAIN();
