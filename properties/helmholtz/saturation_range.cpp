#include "properties/helmholtz/saturation_range.h"

#include "properties/quality_rows.h"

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
    return x >= RowsAt(T_, low_, T) && x <= RowsAt(T_, high_, T);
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
    // The edges are read at the rows' own temperatures only.
    auto row = [&](real T) { return static_cast<std::size_t>(std::lower_bound(T_.begin(), T_.end(), T) - T_.begin()); };
    std::vector<std::pair<real, real>> held = QualityTemperatures(
        T_, [&](real T) { return low_[row(T)]; }, [&](real T) { return high_[row(T)]; }, x, bottom,
        !T_.empty() && bottom < T_.front());
    // A single row holds its band at its own temperature only.
    if (T_.size() == 1 && x >= low_[0] && x <= high_[0] && (held.empty() || held.back().second < T_[0]))
        held.emplace_back(T_[0], T_[0]);
    return held;
}

} // namespace kav
