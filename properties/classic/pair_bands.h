// The qualities refused to a saturated or wet state found from a pair other
// than (T, x) and (P, x), for a family judged against IAPWS-95 by rows of
// temperature (Water's correlations in data/water_range.tsv, NBS steam in
// data/nbs_steam_range.tsv): where the pair fixes the state poorly (h and s
// next to the saturated liquid, a property near its extremum along a line of
// constant quality, the saturated phases next to Tc) the family's small
// errors move the state it finds by kelvins from IAPWS-95's of the same two
// values. Rows "<pair>_<n>_xlo" and "<pair>_<n>_xhi" (the pair's letters, T P
// h u s v x, in this order; n the band): the lowest and highest quality a
// band refuses at T, lines between rows.
#pragma once

#include "runtime/arithmetic.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kav {

class PairBands {
public:
    // A row of the table: false when its name is no pair band's.
    bool Take(const std::string& name, real T, real value);
    // After the last row: the bands the rows make.
    void Finish();

    // Whether a wet state of quality x at TK (K) found from the pair of
    // indicators i < j (code i * 10 + j) lies outside every band of the pair.
    bool Holds(std::int32_t code, real TK, real x) const;
    // The temperatures (K) of held, rising intervals, at which quality x is
    // outside every band of the pair.
    std::vector<std::pair<real, real>> HeldTemperatures(std::int32_t code, real x,
                                                        std::vector<std::pair<real, real>> held) const;

private:
    struct Band {
        std::vector<real> T, low, high;
    };
    struct Rows {
        std::int32_t code = 0;
        std::vector<real> lowT, low, highT, high;
    };
    std::map<std::string, Rows> pending_;
    std::array<std::vector<Band>, 68> bands_;  // codes up to 67 ("vx")
};

// A range table's rows (data/water_range.tsv, data/nbs_steam_range.tsv),
// each "name T value": with no temperature ("-") a single value, with one a
// line of values by rising temperature; the pairs' bands apart.
struct RangeRows {
    std::map<std::string, real> values;
    std::map<std::string, std::pair<std::vector<real>, std::vector<real>>> lines;
    PairBands pairBands;

    // The single value of name; 0 where the table has none.
    real Value(const std::string& name) const;
    // The line of name, moved into T and y (left empty where there is none).
    void MoveLine(const std::string& name, std::vector<real>& T, std::vector<real>& y);
};

// The rows of an embedded range table, its bands finished.
RangeRows ReadRangeRows(const unsigned char* data, std::size_t size);

} // namespace kav
