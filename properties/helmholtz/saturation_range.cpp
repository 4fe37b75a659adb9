#include "properties/helmholtz/saturation_range.h"

#include <algorithm>
#include <stdexcept>

namespace kav {

HelmholtzSaturationRange HelmholtzSaturationRange::FromTable(const CoefficientTable* table)
{
    HelmholtzSaturationRange r;
    if (!table)
        return r;
    for (std::size_t row = 0; row < table->RowCount(); ++row) {
        const real T = table->Number(row, "T");
        if (!r.T_.empty() && !(T > r.T_.back()))
            throw std::logic_error("saturation_range: temperatures must rise (" + table->Text(row, "T") + ")");
        r.T_.push_back(T);
        r.low_.push_back(table->Number(row, "x_low"));
        r.high_.push_back(table->Number(row, "x_high"));
    }
    return r;
}

bool HelmholtzSaturationRange::Holds(real T, real x) const
{
    if (T_.empty() || T < T_.front())
        return true;
    if (!(T <= T_.back()))
        return false;
    if (T == T_.front() || T_.size() == 1)
        return x >= low_[0] && x <= high_[0];
    std::size_t k = 0;
    while (k + 2 < T_.size() && T > T_[k + 1])
        ++k;
    const real t = (T - T_[k]) / (T_[k + 1] - T_[k]);
    return x >= Low(k, t) && x <= High(k, t);
}

real HelmholtzSaturationRange::Top() const
{
    if (T_.empty())
        return 0;
    real top = T_.front();
    for (std::size_t k = 0; k + 1 < T_.size(); ++k) {
        const real gapA = high_[k] - low_[k], gapB = high_[k + 1] - low_[k + 1];
        if (gapB >= 0)
            top = T_[k + 1];
        else if (gapA >= 0)
            // The band closes within the segment, where its edges cross.
            top = T_[k] + (T_[k + 1] - T_[k]) * gapA / (gapA - gapB);
    }
    return top;
}

std::vector<std::pair<real, real>> HelmholtzSaturationRange::Temperatures(real x, real bottom) const
{
    std::vector<std::pair<real, real>> held;
    auto add = [&](real a, real b) {
        if (!held.empty() && held.back().second >= a)
            held.back().second = std::max(held.back().second, b);
        else
            held.emplace_back(a, b);
    };
    if (T_.empty())
        return held;
    if (bottom < T_.front())
        add(bottom, T_.front());
    // Within a segment each edge is a line: where it keeps x on its side,
    // as a fraction [t0, t1] of the segment.
    auto keep = [&](real a, real b, bool atMost, real& t0, real& t1) {
        const bool inA = atMost ? a <= x : a >= x, inB = atMost ? b <= x : b >= x;
        if (inA && inB)
            return;
        if (!inA && !inB) {
            t0 = 1;
            t1 = 0;
            return;
        }
        const real t = (x - a) / (b - a);
        if (inA)
            t1 = std::min(t1, t);
        else
            t0 = std::max(t0, t);
    };
    for (std::size_t k = 0; k + 1 < T_.size(); ++k) {
        real t0 = 0, t1 = 1;
        keep(low_[k], low_[k + 1], true, t0, t1);
        keep(high_[k], high_[k + 1], false, t0, t1);
        if (t0 <= t1)
            add(T_[k] + (T_[k + 1] - T_[k]) * t0, T_[k] + (T_[k + 1] - T_[k]) * t1);
    }
    // A single row holds its band at its own temperature only.
    if (T_.size() == 1 && x >= low_[0] && x <= high_[0])
        add(T_[0], T_[0]);
    return held;
}

} // namespace kav
