// The thirteen Helmholtz fluid types of the second group: ethane, R134a_ha,
// R22_ha, R32, R152a, neon, isopentane, ethylene, propylene, RC318, methanol,
// n-pentane and R23. Each takes its equation of state from its coefficient
// file, adds its own ancillary equations and one of the family's transport
// pairs (methanol and R23 their own). The types whose formulation uses the
// family's central differences for some derivatives say so below.
#pragma once

#include "properties/helmholtz/helmholtz_transport.h"
#include "properties/helmholtz/ideal_cp_polynomial.h"
#include "properties/helmholtz/table_fluid.h"

namespace kav {

// Ethane: Friend, Ingham and Ely (1991), the hydrocarbon transport.
class THelmholtzEthane : public THelmholtzTableFluid {
public:
    THelmholtzEthane();
    THelmholtzHydrocarbonTransport Transport;
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

// The four refrigerants with the hard-sphere transport.
class THelmholtzHardSphereFluid : public THelmholtzTableFluid {
public:
    THelmholtzTransportCoefs Transport;
    THardSphereCoefs HardSphere;
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;

protected:
    void LoadTransport(const char* fileName);
};

class THelmholtzR134a : public THelmholtzHardSphereFluid {
public:
    THelmholtzR134a();

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

class THelmholtzR22 : public THelmholtzHardSphereFluid {
public:
    THelmholtzR22();

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

class THelmholtzR32 : public THelmholtzHardSphereFluid {
public:
    THelmholtzR32();

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

class THelmholtzR152a : public THelmholtzHardSphereFluid {
public:
    THelmholtzR152a();

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

// The types with the family's default transport.
class THelmholtzDefaultTransportFluid : public THelmholtzTableFluid {
public:
    THelmholtzTransportCoefs Transport;
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;
};

// Neon: ln delta is taken at 1e-6 for a delta that is not positive.
class THelmholtzNeon : public THelmholtzDefaultTransportFluid {
public:
    THelmholtzNeon();
    real IdealAlpha(real tau, real delta) override;

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

// The types whose three derivative operations are the family's central
// differences (isopentane, propylene, RC318, methanol, n-pentane).
class THelmholtzNumericFluid : public THelmholtzDefaultTransportFluid {
public:
    real ResidualAlphaDelta(real tau, real delta) override { return NumericResidualAlphaDelta(tau, delta); }
    real IdealAlphaTau(real tau, real delta) override { return NumericIdealAlphaTau(tau, delta); }
    real ResidualAlphaTau(real tau, real delta) override { return NumericResidualAlphaTau(tau, delta); }
    void AnticipateHelmholtz(real, real, unsigned) override {}
};

class THelmholtzIsopentane : public THelmholtzNumericFluid {
public:
    THelmholtzIsopentane();
    real IdealAlpha(real tau, real delta) override;

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

// Ethylene: its liquid start value is rhoc at and above Tc, where the
// equation's term in 1/(Tc/T - 1)^(1/3) has no value.
class THelmholtzEthylene : public THelmholtzDefaultTransportFluid {
public:
    THelmholtzEthylene();

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

class THelmholtzPropylene : public THelmholtzNumericFluid {
public:
    THelmholtzPropylene();

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

class THelmholtzRC318 : public THelmholtzNumericFluid {
public:
    THelmholtzRC318();
    real IdealAlpha(real tau, real delta) override;

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

// Methanol: terms 37-44 of its residual part are a family of their own; its
// viscosity is its own liquid correlation, its conductivity the default's.
class THelmholtzMethanol : public THelmholtzNumericFluid {
public:
    THelmholtzMethanol();
    real ResidualAlpha(real tau, real delta) override;
    real Viscosity(TPropertyArgs& a) override;
    // The terms n delta^d exp(0.998480657603 a tau - b - (1.00863030999 m delta)^c).
    real SpecialTerms(real tau, real delta) const;

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

// n-pentane: Span and Wagner's equation with its own reducing constants.
class THelmholtzPentane : public THelmholtzNumericFluid {
public:
    THelmholtzPentane();
    real IdealAlpha(real tau, real delta) override;

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

// R23: exact residual derivatives, the ideal tau derivative by central
// differences, its own viscosity and conductivity.
class THelmholtzR23 : public THelmholtzTableFluid {
public:
    THelmholtzR23();
    real IdealAlpha(real tau, real delta) override;
    real IdealAlphaTau(real tau, real delta) override { return NumericIdealAlphaTau(tau, delta); }
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;
    // The correlations at T (K) and the molar density (mol/L): Pa s, W/m-K.
    real ViscosityAt(real T, real rhoMolar) const;
    real ConductivityAt(real T, real rhoMolar) const;

protected:
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

} // namespace kav
