#include "Endpoints.h"
#include "InstallPlan.h"
#include "Log.h"
#include "MainWindow.h"
#include "Setting.h"

#include <QApplication>
#include <QDir>

#include <sys/resource.h>

namespace {
// Watching whole markets still takes many descriptors: a stream connection
// carries up to a hundred pairs, but the REST clients' connection pools, the
// chart windows' kline streams and Telegram add theirs, and the usual soft
// limit of open files is low. Raising it costs nothing.
void raiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0)
        qCInfo(lcApp) << "open-file limit raised from" << before << "to" << limit.rlim_cur;
    else
        qCWarning(lcApp) << "open-file limit stays at" << before << "- watching many pairs may fail";
}
} // namespace

int main(int argc, char* argv[])
{
    Log::install();
    raiseOpenFileLimit();
    // An update cut short (a power cut during the install) is finished or
    // undone before anything of the program is read.
    InstallPlan::recover(QDir::currentPath());
    // The settings are read before the application exists; the window's
    // size and state are restored from them once it is built.
    const QJsonObject settings = Setting().ReadSetting();

    QApplication app(argc, argv);
    // The endpoint file is read once, here, so its problems are logged at
    // start; the window builds the services on it.
    MainWindow window(Endpoints::fromFile(Endpoints::defaultPath()));
    window.setApp(&app);
    window.showSaved(settings);
    return app.exec();
}
