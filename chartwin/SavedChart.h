#pragma once

#include <QJsonObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

// One chart window as the layout file saved it, read back and checked: a
// record that would open a chart on nothing is skipped with a log line.
struct SavedChart
{
    QStringList coin; // [pair, market letter]
    QString interval;
    QPoint pos;
    QSize viewSize; // of the chart view; 0 where the file had no usable number
    QString templateName;

    // The 15 intervals a chart offers, in menu order.
    static const QStringList& timeFrames();
    // False, with the reason, for a record whose "coin" has no ";" or whose
    // interval is not one of the 15.
    static bool read(const QJsonObject& object, SavedChart& out, QString* why = nullptr);
};
