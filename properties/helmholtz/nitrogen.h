// Nitrogen: the equation of state of Jacobsen, Stewart and Jahangiri (1986)
// (data file nitrogen_jacobsen_stewart_jahangiri_1986.tsv) with its own
// ancillary equations and the family's default transport.
#pragma once

#include "properties/helmholtz/helmholtz_fluid.h"

namespace kav {

class THelmholtzNitrogen : public THelmholtzEquationFluid {
public:
    THelmholtzNitrogen();

    real SatPressure(real T) override;
    real SatLiquidDensity(real T) override;
    real SatVaporDensity(real T) override;
};

} // namespace kav
