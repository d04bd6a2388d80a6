#pragma once

// How a wall's life ended, judged from two looks at its book: the last one in
// which it stood and the present one. Kept apart from the tracking so that
// the rule can be sharpened (with trades, say) without touching the rest.
class WallEndRule
{
public:
    // The numbers are what the journal's database stores.
    enum End { Standing = 0, Eaten = 1, Pulled = 2, Unknown = 3 };

    // One look at the wall's book.
    struct Look
    {
        bool live = false;   // the book was exact (synchronised, not interrupted since the last look)
        double bestBid = 0;
        double bestAsk = 0;  // 0: the ask side is empty
        double quantity = 0; // what rests at the wall's price; 0 when the level is gone
    };

    // side 0 is a bid wall, 1 an ask wall; `largest` is the most it ever held.
    // A wall ends when its level is gone or holds less than half its largest.
    // It was eaten when the price reached it in either look (a bid wall: the
    // best bid came down to it; an ask wall: the best ask came up to it),
    // pulled when the price stayed away, and its end is unknown when its book
    // stopped being exact.
    static End classify(int side, double price, double largest, const Look& before, const Look& after);

    // Whether the price has reached a wall's price in one look.
    static bool reached(int side, double price, const Look& look);

    // Distance from the reference price (the best bid) to the wall, in percent.
    static double distancePercent(double price, const Look& look);
};
