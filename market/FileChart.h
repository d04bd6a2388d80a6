#pragma once

#include "Setting.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

// The chart layout file "./data/chart.dat": one JSON object of string values,
// kept by the same rules as the settings file (whole-object rewrite so other
// keys survive, atomic replacement, an unparsable file kept aside as
// "chart.dat.bad" before a new one is written, UTF-8 text).
class FileChart : public QObject
{
    Q_OBJECT

public:
    explicit FileChart(QObject* parent = nullptr);
    FileChart(const QString& path, QObject* parent);

    static QString defaultPath(); // "./data/chart.dat"

    // The file's object; empty when it is missing or does not parse.
    QJsonObject ReadSetting();
    // Sets one key to a string value. False (and one log line) when the file
    // could not be written; it then keeps its previous content.
    bool WriteSetting(QString* key, QString* value);
    // Keeps the whole file as "chart.dat.bad" (see Setting::keepAside).
    bool keepAside(const QString& reason);

private:
    Setting file;
};
