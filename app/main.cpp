#include "Endpoints.h"
#include "Log.h"
#include "MainWindow.h"
#include "Setting.h"

#include <QApplication>

#include <sys/resource.h>

namespace {
// Every watched pair holds a stream connection of its own: with whole
// markets watched that is about a thousand sockets, past the usual soft
// limit of open files.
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
    // The settings are read before the application exists; the window's
    // size and state are restored from them once it is built.
    const QJsonObject settings = Setting().ReadSetting();

    QApplication app(argc, argv);
    Endpoints::current(); // read the endpoint file once, so its problems are logged at start
    MainWindow window;
    window.setApp(&app);
    window.showSaved(settings);
    return app.exec();
}
