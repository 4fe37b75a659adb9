// Steam_IAPWS: ordinary water by the IAPWS-95 formulation (data file
// steam_iapws95.tsv), with the 1992 saturation equations as ancillaries and
// the IAPS 1985 viscosity and thermal conductivity (steam_iaps85_transport.tsv).
#pragma once

#include "properties/helmholtz/helmholtz_fluid.h"

namespace kav {

class THelmholtzSteam : public THelmholtzEquationFluid {
public:
    THelmholtzSteam();

    // The constant-volume specific heat of the last SpecHeat call, in the
    // user's unit (per kmol on the molar basis); read by IsentropicIndex.
    real LastCv = 0;

    // cp from the analytic derivatives (keeps cv in LastCv), cp/cv, the IAPWS
    // surface tension, and the IAPS 1985 viscosity and conductivity.
    real SpecHeat(TPropertyArgs& a) override;
    real IsentropicIndex(TPropertyArgs& a) override;
    real SurfaceTension(TPropertyArgs& a) override;
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;

    // The IAPS 1985 correlations at T (K) and rho (kg/m^3), SI results; false
    // with error 140 above 10000 MPa (P in kPa).
    bool TransportAt(real T, real rho, real P, real& viscosity, real& conductivity);

    real SatPressure(real T) override;
    real SatTemperature(real P) override;
    real SatLiquidDensity(real T) override;
    real SatVaporDensity(real T) override;

    // p(x) = Psat(x Tc)/Pc and its derivative with respect to x = T/Tc.
    virtual void SatPressureRatio(real x, real& p, real& derivative) const;

    // The specific gas constant of IAPWS-95 (kJ/kg-K); the family's R/M is
    // used everywhere else.
    static constexpr real kIapwsGasConstant = 0.46151805L;

private:
    AncillaryMemo satPressure_, satLiquid_, satVapour_;
};

} // namespace kav
