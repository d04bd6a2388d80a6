#pragma once

#include <QColor>
#include <QString>

// One tag on the price axis: the current price or a density level.
struct DataLabel
{
    double price = 0;
    qint32 y = 0; // top edge in scene pixels; the 14-pixel tag is centred on the price
    QColor background;
    QColor foreground;
    QString text;
    QString type; // "price" for the current price, "dens" for density levels
    // Which tags go first when not all fit: the heavier (a wall's dollars).
    double weight = 0;
};
