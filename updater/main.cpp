// The updater: fetches the files the update server lists into the working
// directory and starts the program again. It takes nothing from the command
// line.
#include "Endpoints.h"
#include "Language.h"
#include "Log.h"
#include "Setting.h"
#include "Update.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    Log::install();
    QApplication app(argc, argv);

    // The language the program was last shown in, else the system's; the
    // messages of a failed update must be readable.
    const QString prefix = QStringLiteral(":/i18n/i18n/");
    QTranslator translator;
    const QString saved = Setting::text(Setting().ReadSetting(), QStringLiteral("i18n"));
    if ((!saved.isEmpty() && translator.load(prefix + saved)) || translator.load(prefix + Language::forLocale(QLocale::system())))
        QCoreApplication::installTranslator(&translator);

    Update window(Endpoints::fromFile(Endpoints::defaultPath()), QDir::currentPath());
    window.show();
    return app.exec();
}
