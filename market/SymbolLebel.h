#pragma once

#include <QString>

// One price-level alert set by the user.
struct SymbolLebel
{
    QString symbol;   // pair in upper case
    qint32 below = 0; // 1: the level lay below the price when set (fires on a fall to it)
    double price = 0; // the level
};
