#pragma once

#include <vector>

// How large a level is against the coin's own usual size: its dollars over
// the median dollar value of the levels of its side of the book (the
// window the book presents). A wall of $2M in a book whose levels are
// worth $700k each is ×3, ordinary for that coin; $300k among levels of
// $7.5k is ×40, a wall a trader looks at.
class TypicalSize
{
public:
    // The median of `values` (0 for none), the mean of the two middle ones
    // for an even count. Reorders `values`: partial selection, no sort.
    static double median(std::vector<double>& values);

    // The median dollar value of a side's levels; `scratch` is reused so a
    // scan of many books allocates once.
    template <class Level>
    static double ofSide(const std::vector<Level>& side, std::vector<double>& scratch)
    {
        scratch.clear();
        scratch.reserve(side.size());
        for (const Level& l : side)
            scratch.push_back(l.price * l.quantity);
        return median(scratch);
    }

    // `dollars` over `typical`; 0 (unknown) without a typical size.
    static double times(double dollars, double typical) { return typical > 0 ? dollars / typical : 0; }
    // Whether `times` reaches a minimum; a minimum of 0 (or less) is off and
    // passes everything, an unknown size (0) reaches no minimum that is on.
    static bool reaches(double times, double minimum) { return !(minimum > 0) || times >= minimum; }
};
