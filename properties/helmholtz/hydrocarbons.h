// Propane_ha, Isobutane and n-Butane (also R600): the 32-term modified
// Benedict-Webb-Rubin equations of Younglove and Ely (1987) in their 37-term
// reduced Helmholtz form, one set of routines for the three types, which
// differ only in their values. The hydrocarbon block holds the triple point,
// the ancillary coefficients and the transport fields; methane and ethane
// fill only its transport part.
#pragma once

#include "properties/helmholtz/helmholtz_transport.h"
#include "properties/helmholtz/table_fluid.h"

namespace kav {

// The hydrocarbon block (triple point: T K, P MPa, densities mol/L). The
// Helmholtz coefficients of the three types are their coefficient file's,
// evaluated by the equation the type loads from it.
struct THelmholtzHydrocarbon {
    real TripleTemperature = 0;
    real TriplePressure = 0;
    real TripleLiquidDensity = 0;
    real TripleVaporDensity = 0;
    THelmholtzHydrocarbonTransport Transport;
    real VaporDensityExponent = 0;         // e
    real VaporPressureCoefs[5] = {};       // E1..E5
    real VaporPressureExponent = 0;        // epsilon
    real VaporDensityCoefs[6] = {};        // V1..V6
    real LiquidDensityCoefs[7] = {};       // L1..L7

    // From a file's sections "hydrocarbon" and "ancillary".
    static THelmholtzHydrocarbon FromFile(const CoefficientFile& file);
};

class THelmholtzHydrocarbonFluid : public THelmholtzTableFluid {
public:
    THelmholtzHydrocarbon Hydrocarbon;

    // T = 0 is refused with error 4 (-999).
    real SatPressure(real T) override;
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;

protected:
    void Load(const char* fileName);
    real ComputeSatPressure(real T) override;
    real ComputeSatLiquidDensity(real T) override;
    real ComputeSatVaporDensity(real T) override;
};

class THelmholtzButane : public THelmholtzHydrocarbonFluid {
public:
    THelmholtzButane();
};

class THelmholtzIsobutane : public THelmholtzHydrocarbonFluid {
public:
    THelmholtzIsobutane();
};

class THelmholtzPropane : public THelmholtzHydrocarbonFluid {
public:
    THelmholtzPropane();
};

} // namespace kav
