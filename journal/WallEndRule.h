#pragma once

// How a wall's life ended, judged from what traded at its price. The depth
// stream alone cannot tell a fill from a cancel: a bid wall trades only while
// it is the best bid, and an uncrossed book never shows the best ask at or
// below it, so every fill before the last event looks like a cancel. What
// traded at the wall's price (on the side that takes it) during its life is
// its filled part; what else left the level was cancelled.
class WallEndRule
{
public:
    // The numbers are what the journal's database stores.
    enum End { Standing = 0, Eaten = 1, Pulled = 2, Unknown = 3 };

    // A wall is eaten when this share of its largest size traded at its
    // price. Most rather than all: part of a wall is often cancelled while
    // the rest is being hit (the owner gives up), and a small remainder of
    // other orders at the level trades too; a fifth left over still reads
    // as "the price took it" to a trader, while a wall hit for half and then
    // withdrawn was defended, then pulled.
    static constexpr double kEatenShare = 0.8;
    // A wall whose level holds less than this share of its largest is gone:
    // what is left are other, small orders at the price. Between this and
    // its largest it is the same wall, shrunk, however often it grows again.
    static constexpr double kGoneShare = 0.1;

    // Whether a level holding `quantity` still carries a wall whose largest
    // was `largest`.
    static bool stands(double quantity, double largest) { return quantity > 0 && quantity >= largest * kGoneShare; }

    // The share of `largest` filled, 0..1; -1 when `largest` is not positive.
    static double filledShare(double filled, double largest);

    // How a wall that is gone ended: eaten when most of it traded, pulled
    // otherwise, unknown when part of it left while its trades could not be
    // followed (its trade stream was not flowing) and what did trade is not
    // already most of it.
    static End classify(double filled, double largest, bool fillsKnown);

    // The price has reached a wall when it is the best level of its side or
    // the book has gone past it (0: that side is empty).
    static bool reached(int side, double price, double bestBid, double bestAsk);

    // Distance from the reference price (the best bid) to the wall, in percent.
    static double distancePercent(double price, double bestBid);
};
