// Nitrogen: the equation of state of Jacobsen, Stewart and Jahangiri (1986)
// (data file nitrogen_jacobsen_stewart_jahangiri_1986.tsv) with its own
// ancillary equations and the family's default transport.
#pragma once

#include "properties/helmholtz/helmholtz_fluid.h"
#include "properties/helmholtz/helmholtz_transport.h"

namespace kav {

class THelmholtzNitrogen : public THelmholtzEquationFluid {
public:
    THelmholtzNitrogen();

    THelmholtzTransportCoefs Transport;  // the default transport's fits

    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;

    real SatPressure(real T) override;
    real SatLiquidDensity(real T) override;
    real SatVaporDensity(real T) override;

private:
    AncillaryMemo satPressure_, satLiquid_, satVapour_;
};

} // namespace kav
