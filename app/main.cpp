#include "Endpoints.h"
#include "Log.h"
#include "MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    Log::install();
    QApplication app(argc, argv);
    Endpoints::current(); // read the endpoint file once, so its problems are logged at start
    MainWindow window;
    window.show();
    return app.exec();
}
