// Viscosity and thermal conductivity of the Helmholtz fluids: the three
// shared pairs of routines that the fluid types take as their Viscosity and
// Conductivity operations.
//
// - default: a dilute-gas fit in T plus the Stiel-Thodos dense-gas term on the
//   vapour side, a liquid fit in T on the liquid side;
// - hard-sphere: the same vapour side, the Dymond-Assael hard-sphere scheme
//   on the liquid side;
// - hydrocarbon: the Younglove-Ely (1987) viscosity and a rational dense-fluid
//   conductivity on an Eucken-type dilute-gas term, one expression for every
//   single-phase state.
// Each solves the call's state, refuses a two-phase one (214), and returns
// its value in the user's units (kg/m-s, W/m-K or their English units). None
// has a critical enhancement and none warns: every failure is an error.
#pragma once

#include "properties/helmholtz/helmholtz_data.h"
#include "properties/helmholtz/helmholtz_fluid.h"

namespace kav {

// The fits of the default and hard-sphere pairs, K and SI (the models are
// stored as reals, as the fluid tables give them).
struct THelmholtzTransportCoefs {
    real GasConductivityModel = 0;   // 1 sqrt(T) / (A + B/T + C/T^2), 2 A + B T + C T^2 + D T^3
    real GasConductivityTMin = 0;    // negative: no dilute-gas conductivity
    real GasConductivityTMax = 0;
    real GasConductivityCoefs[4] = {0, 0, 0, 0};
    real LiquidConductivityTMin = 0; // negative: no liquid conductivity
    real LiquidConductivityTMax = 0;
    real LiquidConductivityCoefs[4] = {0, 0, 0, 0};
    real ViscosityModel = 0;         // tens: gas form (1 or 2); units: liquid form (2 inverse powers)
    real GasViscosityTMin = 0;       // negative: no dilute-gas viscosity
    real GasViscosityTMax = 0;
    real GasViscosityCoefs[4] = {0, 0, 0, 0};
    real LiquidViscosityTMin = 0;    // negative: no liquid viscosity
    real LiquidViscosityTMax = 0;
    real LiquidViscosityCoefs[4] = {0, 0, 0, 0};

    // From a section with columns fit, model, Tmin, Tmax, A, B, C, D and the
    // rows gas_conductivity, liquid_conductivity, gas_viscosity,
    // liquid_viscosity (a missing row leaves its fit absent).
    static THelmholtzTransportCoefs FromTable(const CoefficientTable& table);
};

struct THardSphereCoefs {
    real HardSphereVolumeCoefs[3] = {0, 0, 0};  // V0 = B0 + B1 Tr + B2 Tr^2, cm^3/mol
    real ConductivityRoughness = 0;             // at Tr = 1; -999: no liquid conductivity
    real ConductivityRoughnessSlope = 0;        // per unit of Tr
};

// The fields of the hydrocarbon layout that its transport reads.
struct THelmholtzHydrocarbonTransport {
    real CollisionDiameter = 0;        // nm
    real WellDepth = 0;                // K
    real DiluteViscosityFactor = 0;
    real ViscosityDensityCoefs[4] = {0, 0, 0, 0};
    real ExcessViscosityCoefs[7] = {0, 0, 0, 0, 0, 0, 0};
    real ConductivityCoefs[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    real EuckenCoefs[2] = {0, 0};
    real IdealCpCoefs[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

real DefaultHelmholtzViscosity(THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c, TPropertyArgs& a);
real DefaultHelmholtzConductivity(THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c, TPropertyArgs& a);
real HardSphereHelmholtzViscosity(THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c,
                                  const THardSphereCoefs& h, TPropertyArgs& a);
real HardSphereHelmholtzConductivity(THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c,
                                     const THardSphereCoefs& h, TPropertyArgs& a);
real HydrocarbonViscosity(THelmholtzFluid& fluid, const THelmholtzHydrocarbonTransport& c, TPropertyArgs& a);
real HydrocarbonConductivity(THelmholtzFluid& fluid, const THelmholtzHydrocarbonTransport& c, TPropertyArgs& a);

// The correlations at a state, SI (T in K; rhoMolar in mol/L; v in m^3/kg).
// Errors as the routines report them; on an error the value is meaningless.
real HydrocarbonViscosityAt(const THelmholtzFluid& fluid, const THelmholtzHydrocarbonTransport& c, real T,
                            real rhoMolar);  // Pa s
real HydrocarbonConductivityAt(const THelmholtzFluid& fluid, const THelmholtzHydrocarbonTransport& c, real T,
                               real rhoMolar);  // W/m-K
real HardSphereViscosityAt(const THelmholtzFluid& fluid, const THardSphereCoefs& h, real T, real v);
real HardSphereConductivityAt(const THelmholtzFluid& fluid, const THardSphereCoefs& h, real T, real v);
real DefaultVapourViscosityAt(const THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c, real T, real v);
real DefaultVapourConductivityAt(const THelmholtzFluid& fluid, const THelmholtzTransportCoefs& c, real T, real v,
                                 bool hardSphere);

} // namespace kav
