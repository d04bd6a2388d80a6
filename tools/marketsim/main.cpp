// marketsim: a stand-in for Binance's public market data (spot and USD-M
// futures) on loopback, for end-to-end tests and the demo. See README.md.

#include "SimLog.h"
#include "SimOptions.h"
#include "Simulator.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// A thousand stream connections plus REST need more descriptors than the
// usual soft limit of 1024.
void raiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            qCWarning(lcSim) << "cannot raise the open-file limit; it stays at" << quint64(limit.rlim_cur);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marketsim"));
    qSetMessagePattern(QStringLiteral("%{category}: %{message}"));

    SimOptions options;
    QString error;
    if (!SimOptions::parse(app, &options, &error)) {
        std::fprintf(stderr, "marketsim: %s (see --help)\n", qPrintable(error));
        return 2;
    }
    raiseFileLimit();

    // SIGTERM / SIGINT end the event loop so the servers close cleanly.
    if (::pipe(signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    std::signal(SIGPIPE, SIG_IGN);

    Simulator simulator(options);
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "marketsim: %s\n", qPrintable(error));
        return 1;
    }
    const QByteArray line = simulator.readyLine();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);

    const int rc = app.exec();
    simulator.stop();
    return rc;
}
