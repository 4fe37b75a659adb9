// Where a Helmholtz type's saturated and two-phase states hold: its
// saturated states come from ancillary equations, which leave the phase
// equilibrium of the type's own equation of state near Tc (and, where the
// vapour density is iterated to an ancillary pressure, at the lowest
// temperatures). A state of quality x at T holds while its v lies within
// 10 % of the equilibrium's mixture of the same T and x and its h within
// 5 % of the equilibrium's latent heat. Measured by
// tools/helmholtz_reference.py saturation-rows into the section
// saturation_range of the type's data file: rows of T (K, rising) and the
// lowest and highest quality that hold there, read as lines between rows.
// Below the first row every quality holds, beyond the last none.
#pragma once

#include "properties/helmholtz/helmholtz_data.h"
#include "runtime/arithmetic.h"

#include <utility>
#include <vector>

namespace kav {

class HelmholtzSaturationRange {
public:
    // The rows of a saturation_range section (columns T, x_low, x_high);
    // none (every quality up to Tc) without the section.
    static HelmholtzSaturationRange FromTable(const CoefficientTable* table);

    bool Empty() const { return T_.empty(); }
    // Whether the saturated or two-phase state of quality x at T (K) holds.
    bool Holds(real T, real x) const;
    // The highest temperature (K) at which any quality holds; 0 without rows.
    real Top() const;
    // The temperatures (K) at which quality x holds, from bottom up: the
    // intervals, rising.
    std::vector<std::pair<real, real>> Temperatures(real x, real bottom) const;

private:
    // The rows: T (K, rising) and the lowest and highest quality that hold.
    std::vector<real> T_, low_, high_;
};

} // namespace kav
