#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The colours one open chart window draws with, and which window that is.
// The chart painters read the record of their window on every redraw.
struct ObjChart
{
    QColor bgColor;
    QColor gridColor;
    QColor borderColor;
    QColor textColor;
    QColor bodyColorUp;
    QColor bodyColorDown;
    QColor borderColorUp;
    QColor borderColorDown;
    QColor lineColorUp;
    QColor lineColorDown;
    QStringList coin;     // [pair, market letter]
    quint32 index = 0;    // the window's position in the layout lists
    QString templateName; // the template the colours came from
};
