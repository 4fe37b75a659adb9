// CarbonDioxide and R744: the equation of state of Span and Wagner (1996)
// (co2_span_wagner_1996.tsv) with its ancillary equations, the viscosity of
// Fenghour, Wakeham and Vesovic (1998) blended with a liquid correlation, and
// the thermal conductivity of Vesovic et al. (1990) with its critical
// enhancement, whose heat capacities and compressibility come from states
// solved by finite differences.
#pragma once

#include "properties/helmholtz/table_fluid.h"

namespace kav {

class THelmholtzCO2 : public THelmholtzTableFluid {
public:
    THelmholtzCO2();

    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;

    // One residual output by kind: 0 alphar, 1 its tau derivative, 2 its
    // delta derivative, any other kind 0.
    real ResidualTerm(int kind, real tau, real delta);

    // The correlations, SI (T K, rho kg/m^3, P kPa): Pa s and W/m-K, -999 with
    // the error set outside their ranges. The conductivity solves further
    // states of the fluid, which overwrite the shared state block.
    real CO2Viscosity(real T, real rho);
    real CO2Conductivity(real rho, real P, real T);

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;

private:
    // States of the critical enhancement: cp at (T, P), cv at (T, rho) in
    // kJ/kg-K and the density at (T, P) in kg/m^3, each solved from two
    // arguments in the user's units.
    // Each false (with the error of the state that failed) where a state of
    // its difference has no value.
    bool StateAt(std::int32_t wanted, std::int32_t i1, real v1, std::int32_t i2, real v2, real& value, real& x);
    bool Cp(real T, real P, real rho, real& cp);
    bool CvAt(real T, real rho, real& cv);
    bool Compressibility(real T, real P, real& K);
    void RangeError(real lower, real upper, real T);
};

} // namespace kav
