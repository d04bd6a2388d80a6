#pragma once

#include <QString>

// The two markets the simulator stands in for.
enum class MarketKind { Spot, Futures };

inline QString marketName(MarketKind kind)
{
    return kind == MarketKind::Spot ? QStringLiteral("spot") : QStringLiteral("futures");
}
