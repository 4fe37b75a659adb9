// Where a saturated or two-phase state of a given quality holds, for a
// family whose lowest and highest quality that hold are lines between rows
// of temperature (Water's correlations, the refrigerant records, the
// Helmholtz fluids' saturation rows): the temperatures its range message
// names.
#pragma once

#include "runtime/arithmetic.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kav {

// Linear between the rows of y by x (x rising, two rows at least) at a;
// beyond the first or last row, on the line of the nearest two.
inline real RowsAt(const std::vector<real>& x, const std::vector<real>& y, real a)
{
    // The segment [x[k], x[k+1]] holding a: k counts the inner rows below a
    // (searched by halves: the property calls read the rows at every state).
    const std::size_t k =
        x.size() > 2 ? static_cast<std::size_t>(std::lower_bound(x.begin() + 1, x.end() - 1, a) - x.begin() - 1) : 0;
    return y[k] + (y[k + 1] - y[k]) * (a - x[k]) / (x[k + 1] - x[k]);
}

// The temperatures at which quality x lies between low(T) and high(T), each
// a line between the breakpoints T (rising; the last is the top of what the
// rows cover): intervals, rising. Below T.front() every quality holds from
// bottom where belowFirstHolds.
template <class Low, class High>
std::vector<std::pair<real, real>> QualityTemperatures(const std::vector<real>& T, Low low, High high, real x,
                                                       real bottom, bool belowFirstHolds)
{
    std::vector<std::pair<real, real>> held;
    auto add = [&](real a, real b) {
        if (!held.empty() && held.back().second >= a)
            held.back().second = std::max(held.back().second, b);
        else
            held.emplace_back(a, b);
    };
    if (T.empty())
        return held;
    if (belowFirstHolds)
        add(bottom, T.front());
    // Between two breakpoints both edges are lines: where each keeps x on
    // its side, as a fraction t of the step.
    auto keeps = [&](real fa, real fb, bool atMost, real& t0, real& t1) {
        const bool inA = atMost ? fa <= x : fa >= x, inB = atMost ? fb <= x : fb >= x;
        if (inA && inB)
            return;
        if (!inA && !inB) {
            t0 = 1;
            t1 = 0;
            return;
        }
        const real t = (x - fa) / (fb - fa);
        if (inA)
            t1 = std::min(t1, t);
        else
            t0 = std::max(t0, t);
    };
    for (std::size_t k = 0; k + 1 < T.size(); ++k) {
        const real a = T[k], b = T[k + 1];
        real t0 = 0, t1 = 1;
        keeps(low(a), low(b), true, t0, t1);
        keeps(high(a), high(b), false, t0, t1);
        if (t0 <= t1)
            add(a + (b - a) * t0, t0 == t1 ? a + (b - a) * t0 : a + (b - a) * t1);
    }
    return held;
}

} // namespace kav
