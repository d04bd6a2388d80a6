// A test's updater: the real Update window in a folder, against an update
// server, until it has failed or closed. With a step number it kills itself
// (SIGKILL, as a power cut or a logout would: no chance to tidy up) right
// after that step of the install, through the install's step hook.
//
//   update_runner WORKDIR UPDATE_URL [DIE_AT_STEP]
//
// Prints one line per step ("step N: what"), then "done" or "failed: ...".
#include "Endpoints.h"
#include "InstallPlan.h"
#include "Update.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 3) {
        std::fprintf(stderr, "usage: update_runner WORKDIR UPDATE_URL [DIE_AT_STEP]\n");
        return 2;
    }
    const QString workDir = QString::fromLocal8Bit(argv[1]);
    const QByteArray url = argv[2];
    const int dieAt = argc > 3 ? QByteArray(argv[3]).toInt() : 0;

    int steps = 0;
    InstallPlan::setStepHook([&steps, dieAt](const QString& what) {
        ++steps;
        std::printf("step %d: %s\n", steps, qPrintable(what));
        std::fflush(stdout);
        if (steps == dieAt)
            std::raise(SIGKILL);
    });

    Update window(Endpoints::fromJson("{\"update\":\"" + url + "\"}"), workDir);
    window.setStallTimeout(10000);
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (window.hasFailed() || !window.isVisible())
            app.quit();
    });
    poll.start(20);
    app.exec();
    if (window.hasFailed())
        std::printf("failed: %s\n", qPrintable(window.message().replace(QLatin1Char('\n'), QLatin1Char(' '))));
    else
        std::printf("done\n");
    return window.hasFailed() ? 1 : 0;
}
