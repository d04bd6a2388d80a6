#pragma once

#include <QColor>

// The ten colours a chart draws with, in the layout file's order. Templates
// and the colour records of open windows both carry them, so copying a
// template onto a window (or back) is one assignment of this part.
struct ChartColours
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
};
