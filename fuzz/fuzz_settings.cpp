// The settings file as found on disk, read the way the program reads it at
// start-up, then (for some inputs) written
// once, which keeps an unreadable file aside.
#include "BotFilter.h"
#include "Filter.h"
#include "FuzzSupport.h"
#include "Setting.h"

#include <QColor>
#include <QFile>

TM_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = QStringLiteral("data/setting.set");
    QFile::remove(path + QStringLiteral(".bad"));
    FuzzSupport::writeFile(path, data, size);

    Setting setting(path, nullptr);
    const QJsonObject object = setting.ReadSetting();
    Filter filter;
    Setting::readFilter(object, filter);
    BotFilter botFilter;
    Setting::readBotFilter(object, botFilter);
    Setting::readList(object, QStringLiteral("listSpot"));
    Setting::readList(object, QStringLiteral("listFutures"));
    QColor colour;
    Setting::readColor(object, QStringLiteral("depthGlass"), colour);
    for (auto it = object.begin(); it != object.end(); ++it) {
        qint32 number = 0;
        Setting::readInt(object, it.key(), number);
        double real = 0;
        Setting::readDouble(object, it.key(), real);
        Setting::readColor(object, it.key(), colour);
    }
    if (FuzzSupport::writeBack(size))
        setting.WriteSetting(QStringLiteral("language"), QStringLiteral("en"));
    return 0;
}
