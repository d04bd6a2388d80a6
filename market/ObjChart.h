#pragma once

#include "ChartColours.h"

#include <QString>
#include <QStringList>

// The colours one open chart window draws with, and which window that is.
// The chart painters read the record of their window on every redraw.
struct ObjChart : ChartColours
{
    QStringList coin;     // [pair, market letter]
    quint32 index = 0;    // the window's position in the layout lists
    QString templateName; // the template the colours came from
};
