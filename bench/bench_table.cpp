// The density table's 5-second rebuild with every eligible pair watched:
// 1000 density records (500 pairs × 2 sides per market), all above the
// table minimum, sorted by dollar value.
//   build/bench/bench_table
#include "Data.h"
#include "Filter.h"
#include "MaxLimit.h"
#include "Table.h"
#include "TableRows.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTableWidget>

#include <benchmark/benchmark.h>

namespace {

QVector<Symbol> records(int count, const QString& suffix)
{
    const QDateTime now = Clock::system().wallTime();
    QVector<Symbol> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Symbol s;
        s.symbol = QStringLiteral("PAIR%1%2").arg(i / 2).arg(suffix);
        s.side = i % 2;
        s.since = now.addSecs(-(i * 37 % 5000));
        s.confirmed = now;
        s.confirmedSteadyMs = Clock::system().steadyMs();
        s.price = 10 + i * 0.37;
        s.tecPrice = s.price * (s.side ? 0.995 : 1.005);
        s.quantity = 3000 + (i * 7919 % 100000);
        s.volumeDollar = s.price * s.quantity;
        out.append(s);
    }
    return out;
}

struct Store
{
    Store()
    {
        filter.minVolumeDollar = 0;
        filter.minVolumeDollarFutures = 0;
        data.spots = records(500, QString());
        data.futures = records(500, QStringLiteral("F"));
    }
    Data data;
    Filter filter;
};

// Rows from records: bands, ages, sorting. No widgets.
void BM_BuildRows(benchmark::State& state)
{
    Store store;
    const QDateTime now = Clock::system().wallTime();
    for (auto _ : state) {
        QVector<TabBd> spot = TableRows::build(store.data.spots, TableRows::spotBands(store.filter), now, Clock::system().steadyMs());
        QVector<TabBd> futures = TableRows::build(store.data.futures, TableRows::futuresBands(store.filter), now, Clock::system().steadyMs());
        TableRows::sort(spot, TableRows::DollarsDescending);
        TableRows::sort(futures, TableRows::DollarsDescending);
        benchmark::DoNotOptimize(spot.data());
        benchmark::DoNotOptimize(futures.data());
    }
}
BENCHMARK(BM_BuildRows)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The whole refresh of the widget as the timer runs it, then the repaint
// the user waits for.
void BM_TableRebuild(benchmark::State& state)
{
    Store store;
    MaxLimit maxLimit;
    maxLimit.resize(1200, 800);
    maxLimit.show();
    maxLimit.table()->setData(&store.data, &store.filter);
    maxLimit.slotCellClicked(0, TableRows::kDollarsColumn);
    maxLimit.slotCellClicked(0, TableRows::kDollarsColumn); // dollars descending
    for (auto _ : state) {
        maxLimit.outTable();
        maxLimit.tableWidget()->viewport()->repaint();
    }
    if (maxLimit.tableWidget()->rowCount() != 1003)
        state.SkipWithError("the table does not hold 1000 rows");
}
BENCHMARK(BM_TableRebuild)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The table's debug line (live rows against their books) is for load runs.
    QLoggingCategory::setFilterRules(QStringLiteral("tidemarker.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
