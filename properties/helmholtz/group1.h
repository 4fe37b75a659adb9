// Ammonia_ha, Methane, Helium, Argon and Oxygen: Helmholtz fluid types with
// their equations of state from their coefficient files (Tillner-Roth et al.
// 1993, Setzmann and Wagner 1991, the 37-term form for helium, Tegeler, Span
// and Wagner 1999, Schmidt and Wagner 1985), their ancillary equations and
// transport. Nitrogen, of the same group, is nitrogen.h.
#pragma once

#include "properties/helmholtz/helmholtz_transport.h"
#include "properties/helmholtz/table_fluid.h"

namespace kav {

// Ammonia: saturated densities by the equation of state from start values.
class THelmholtzAmmonia : public THelmholtzTableFluid {
public:
    THelmholtzAmmonia();
    THelmholtzTransportCoefs Transport;
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

// Methane: the hydrocarbon transport (Younglove and Ely 1987).
class THelmholtzMethane : public THelmholtzTableFluid {
public:
    THelmholtzMethane();
    THelmholtzHydrocarbonTransport Transport;
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

class THelmholtzHelium : public THelmholtzTableFluid {
public:
    THelmholtzHelium();
    THelmholtzTransportCoefs Transport;
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

// Argon: the residual derivatives are the family's central differences, the
// transport its own correlations in T and the molar density.
class THelmholtzArgon : public THelmholtzTableFluid {
public:
    THelmholtzArgon();
    real ResidualAlphaDelta(real tau, real delta) override { return NumericResidualAlphaDelta(tau, delta); }
    real ResidualAlphaTau(real tau, real delta) override { return NumericResidualAlphaTau(tau, delta); }
    void AnticipateHelmholtz(real, real, unsigned) override {}
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;

    // The correlations at T (K) and rho (mol/L): micro-Pa s and mW/m-K.
    static real ViscosityAt(real T, real rho);
    static real ConductivityAt(real T, real rho);

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;

private:
    real Transport(TPropertyArgs& a, bool viscosity);
};

class THelmholtzOxygen : public THelmholtzTableFluid {
public:
    THelmholtzOxygen();
    THelmholtzTransportCoefs Transport;
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

// The hydrocarbon transport's fields from a "name value" section.
THelmholtzHydrocarbonTransport HydrocarbonTransportFromTable(const CoefficientTable& table);

} // namespace kav
