// THelmholtzTableFluid: the base of the fluid types whose Helmholtz energy is
// wholly their coefficient file's (THelmholtzEquationFluid) and whose
// ancillary equations are the type's forms over the file's sums. A type
// supplies the three Compute... forms; the base keeps each one's last value,
// since the state routines ask for them at one T several times over.
#pragma once

#include "properties/helmholtz/ancillary.h"
#include "properties/helmholtz/helmholtz_fluid.h"

namespace kav {

class THelmholtzTableFluid : public THelmholtzEquationFluid {
public:
    real SatPressure(real T) override
    {
        return satPressure_.At(T, [this](real t) { return ComputeSatPressure(t); });
    }
    real SatLiquidDensity(real T) final
    {
        return satLiquid_.At(T, [this](real t) { return ComputeSatLiquidDensity(t); });
    }
    real SatVaporDensity(real T) final
    {
        return satVapour_.At(T, [this](real t) { return ComputeSatVaporDensity(t); });
    }

protected:
    virtual real ComputeSatPressure(real T) = 0;       // kPa
    virtual real ComputeSatLiquidDensity(real T) = 0;  // kg/m^3
    virtual real ComputeSatVaporDensity(real T) = 0;   // kg/m^3

    // The family's central differences in place of the equation's exact
    // derivatives, for the types whose formulation takes them so.
    real NumericResidualAlphaDelta(real tau, real delta) { return THelmholtzFluid::ResidualAlphaDelta(tau, delta); }
    real NumericResidualAlphaTau(real tau, real delta) { return THelmholtzFluid::ResidualAlphaTau(tau, delta); }
    real NumericIdealAlphaTau(real tau, real delta) { return THelmholtzFluid::IdealAlphaTau(tau, delta); }

private:
    AncillaryMemo satPressure_, satLiquid_, satVapour_;
};

} // namespace kav
