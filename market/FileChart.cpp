/*
 * Exposes a Setting bound to the chart layout path as a QObject, forwarding reads, single-key
 * writes and keep-aside calls to it unchanged.
 */
#include "FileChart.h"

FileChart::FileChart(QObject* parent)
    : FileChart(defaultPath(), parent)
{
}

FileChart::FileChart(const QString& path, QObject* parent)
    : QObject(parent)
    , file(path, nullptr)
{
}

QString FileChart::defaultPath()
{
    return QStringLiteral("./data/chart.dat");
}

QJsonObject FileChart::ReadSetting()
{
    return file.ReadSetting();
}

bool FileChart::WriteSetting(QString* key, QString* value)
{
    return file.WriteSetting(*key, *value);
}

bool FileChart::keepAside(const QString& reason)
{
    return file.keepAside(reason);
}
