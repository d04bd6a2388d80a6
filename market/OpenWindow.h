#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

// One open chart window as the layout file remembers it.
struct OpenWindow
{
    quint32 index = 0; // the window's position in the layout lists
    QPoint pos;        // on the desktop
    quint32 width = 0; // of the chart view, px
    quint32 height = 0;
    QStringList coin; // [pair, market letter "S" or "F"]
    QString interval;
    QString templateName; // empty until a template is applied
};
