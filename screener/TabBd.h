#pragma once

#include <QBrush>
#include <QString>

// One row of the density table, built afresh from a density record on every
// refresh. Plain value: the sorts move rows by copy.
struct TabBd
{
    QBrush background;   // band colour; empty when the row is in no band
    QBrush foreground;   // black on a banded row, empty otherwise
    QString name;        // pair name
    int ageMs = -1;      // age in whole seconds × 1000
    double dollars = 0;  // dollar value of the level
    double price = 0;    // price of the level
    double quantity = 0; // coins resting at the level
    double distance = 0; // distance from the reference price, percent
    double timesTypical = 0; // dollars over the median level of its side; 0 unknown
    int countdown = 0;   // Telegram repeat countdown (carried, not shown)
    int side = 0;        // 0 bid, 1 ask
    // False while the pair's book is not synchronised: the wall may no longer
    // be there, so the row is shown greyed with the age it had when it was
    // last confirmed.
    bool live = true;
};
