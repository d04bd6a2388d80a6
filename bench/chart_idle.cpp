// What open charts cost while nothing but their live candles happens: eight
// chart windows (the real ones, 960 x 540, shown on the offscreen platform)
// on eight pairs' 1m streams from the market simulator over loopback, the
// program otherwise idle. Once every chart has drawn, it measures the
// process's CPU time (every thread: the streams' reader too) over a stretch
// of wall time that holds no candle opening, and prints it as a share of
// one core, with the kline events the charts took in meanwhile.
//   build/bench/chart_idle [seconds, 45 at most]
#include "CandleLoad.h"
#include "ChartWindow.h"
#include "Candles.h"
#include "Data.h"
#include "Endpoints.h"
#include "Filter.h"
#include "Graphics.h"
#include "MarketSim.h"
#include "Services.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop until `done` holds (asked every 100 ms) or `ms` pass.
template <class Done>
bool waitFor(Done done, int ms)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(100);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = std::min(argc > 1 ? std::max(1, std::atoi(argv[1])) : 45, 45);
    const QStringList pairs{"BTCUSDT", "ETHUSDT", "BNBUSDT", "XRPUSDT", "ADAUSDT", "SOLUSDT", "DOGEUSDT", "LTCUSDT"};

    MarketSim sim;
    if (!sim.start({"--symbols", pairs.join(','), "--kline-ms", "1000"})) {
        std::fprintf(stderr, "%s\n", qPrintable(sim.error()));
        return 1;
    }
    QTemporaryDir work;
    sim.writeEndpoints(work.path());
    QFile file(work.filePath("data/endpoints.json"));
    file.open(QIODevice::ReadOnly);
    Services services(Endpoints::fromJson(file.readAll()));
    Data data;
    Filter filter;
    CandleLoad load(&data, services.feed(Market::Spot), services.feed(Market::Futures));
    std::vector<std::unique_ptr<ChartWindow>> charts;
    for (const QString& pair : pairs) {
        charts.push_back(std::make_unique<ChartWindow>(QStringList{pair, "S"}, "1m", &data, &load, nullptr, nullptr,
                                                       &filter, nullptr));
        charts.back()->resize(960, 540);
        charts.back()->show();
    }
    const auto allDrawn = [&] {
        for (const auto& chart : charts) {
            if (chart->getGraphics()->getCandles()->shapes().empty())
                return false;
        }
        return true;
    };
    if (!waitFor(allDrawn, 60000)) {
        std::fprintf(stderr, "the charts did not draw within a minute\n");
        return 1;
    }
    // A stretch inside one minute: no candle opens while it is measured.
    const auto second = [] { return QDateTime::currentDateTimeUtc().time().second(); };
    waitFor([&] { return second() >= 3 && second() + seconds <= 58; }, 70000);
    const auto stamps = [&] {
        quint64 sum = 0;
        for (const DbCandle& list : data.candlesSpot)
            sum += list.updated > 0 ? 1 : 0;
        return sum;
    };
    int events = 0;
    std::vector<quint64> last(size_t(data.candlesSpot.size()), 0);
    const auto countEvents = [&] {
        for (int i = 0; i < data.candlesSpot.size() && size_t(i) < last.size(); ++i) {
            if (data.candlesSpot[i].updated != last[size_t(i)]) {
                last[size_t(i)] = data.candlesSpot[i].updated;
                ++events;
            }
        }
    };
    countEvents();
    events = 0;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // Ten looks a second: each list's stamp changes once a second.
    waitFor([&] {
        countEvents();
        return wall.elapsed() >= seconds * 1000;
    }, seconds * 1000 + 1000);
    const double cpu = cpuSeconds() - cpuBefore;
    const double share = 100.0 * cpu / (double(wall.elapsed()) / 1000);
    std::printf("8 charts, 1m streams, %.1f s between candles: %.3f s CPU = %.2f %% of one core; "
                "%d kline updates seen (%llu lists live)\n",
                double(wall.elapsed()) / 1000, cpu, share, events, static_cast<unsigned long long>(stamps()));
    return 0;
}
