#include "Endpoints.h"
#include "Log.h"
#include "MainWindow.h"
#include "Setting.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    Log::install();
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
