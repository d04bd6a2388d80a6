#pragma once

#include <QString>

// The two markets the program watches. In text (chart identities, settings)
// they are the letters "S" and "F".
enum class Market { Spot, Futures };

inline QString marketLetter(Market m)
{
    return m == Market::Spot ? QStringLiteral("S") : QStringLiteral("F");
}
