// The kernels of the refrigerant family: the Martin-Hou equation of state
// P(T, v) with its two derivatives, the vapour (bubble) and dew pressures, the
// saturated-liquid density, enthalpy and entropy from the ideal-gas cv and the
// equation of state, the latent heat, the vapour volume at (T, P), the
// saturation temperature, and the residual functions through which the state
// solver finds an unknown.
//
// Every kernel works in English units and never converts: T in R, P in psia,
// v in ft^3/lbm, density in lbm/ft^3, h and u in Btu/lbm, s in Btu/lbm-R. The
// coefficients of the current fluid come from RefrigerantFluidNumber and
// RefrigerantCoefs, which every operation of the family fills before it calls
// a kernel, so that one set of code serves every fluid. A kernel that fails
// sets error 210 and gives -999.
#pragma once

#include "properties/classic/refrigerant_records.h"
#include "runtime/arithmetic.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace kav {

// Btu per psia ft^3 in enthalpy, entropy and latent heat (J1), and in every
// conversion between h and u (J2). The two differ in the fifth digit; both
// are part of the results.
constexpr real kRefrigerantJ1 = 0.185053L;
constexpr real kRefrigerantJ2 = 0.18509L;

// The current fluid: its number (1..24 built in, the substance row 65..140 of
// a user fluid; 1..8 take the log10 vapour-pressure form) and entries 0..65 of
// its record.
inline std::int32_t RefrigerantFluidNumber = 0;
inline std::array<real, kRefrigerantKernelCoefCount> RefrigerantCoefs{};

// The current fluid's range (its record's; the family's for a user fluid).
inline RefrigerantRange RefrigerantCurrentRange{};

// Fills the current-fluid block from a record.
void LoadRefrigerantCoefs(std::int32_t fluidNumber, const TRefrigerantCoefRec& record);

// The family's working state: entries 1..7 are T, P, h, u, s, v, x (by the
// indicator codes), 8 a spare value; entry 0 is unused.
enum RefrigerantStateEntry : int { rsT = 1, rsP = 2, rsH = 3, rsU = 4, rsS = 5, rsV = 6, rsX = 7, rsSpare = 8 };
inline std::array<real, 9> RefrigerantState{};

real RefrigerantPressure(real T, real v);
real RefrigerantDPDV(real T, real v);
real RefrigerantDPDT(real T, real v);
// Bubble pressure; fails for T <= 0.
real RefrigerantSatPressure(real T);
// Dew pressure of a blend; fails for T <= 0.
real RefrigerantDewPressure(real T);
// The saturation temperature at P by a march and false position. Error 209
// when P is at or above the saturation pressure just below the critical
// temperature (no saturation temperature exists), 210 after 50 steps.
real RefrigerantSatTemperature(real P);
real RefrigerantSatLiquidDensity(real T);
// The vapour root at (T, P); the saturated-liquid volume for a liquid below
// the critical temperature.
real RefrigerantVolume(real T, real P);
real RefrigerantEnthalpy(real T, real v, real P);
real RefrigerantEntropy(real T, real v);
real RefrigerantLatentHeat(real T, real vf, real vg, real P);
// h - J2 P v of RefrigerantState.
real RefrigerantStateIntEnergy();

// cv of the equation of state at (T, v): the ideal-gas cv and the change
// with T, at constant v, of the internal energy's departure from it.
real RefrigerantIsochoricHeat(real T, real v);
// The highest pressure (psia) at T below Tc where the current record's
// compressed liquid holds, from its range's liquid rows; infinite where it
// has none.
real RefrigerantLiquidPressureLimit(real T);
// The highest pressure (psia) at T below Tc where the current record's
// vapour holds, from its range's vapour rows; infinite where it has none
// (below their first temperature, or none at all).
real RefrigerantVapourPressureLimit(real T);
// Whether a saturated or two-phase state of quality x (0..1) at T (R) below
// Tc holds for the current record, from its range's quality rows (every
// quality where it has none; the last row's qualities up to Tc).
bool RefrigerantQualityHolds(real T, real x);
// The temperatures (R) from the first quality row up to top (R) at which a
// state of quality x holds, as the rows' lines give them: intervals,
// rising; empty where the record has no quality rows.
std::vector<std::pair<real, real>> RefrigerantQualityTemperatures(real x, real top);
// The smallest volume at T (from Tc up) where the current record's equation
// of state holds, from its range's density limit; 0 where it has none.
real RefrigerantVolumeLimit(real T);
// The band at T (from Tc up) where the current record fails against its
// reference below its density limit and holds again beyond it: the volumes
// of its light and dense edges (light > dense); false where it has none.
bool RefrigerantVolumeBand(real T, real& light, real& dense);
// Whether v lies in that band at T.
bool RefrigerantInVolumeBand(real T, real v);
// Whether the equation of state gives a possible fluid from v out to the
// dilute gas at T: (dP/dv)_T < 0 and cv > 0 at v and at volumes 5 % apart
// (in v - b) up to three times the critical volume, none of them denser
// than the record's range allows nor in its band (the walk steps over
// the band, which the range refuses anyway). Near and above the critical temperature
// the equations have a loop, or a cv below zero, at densities they were
// never fitted to, and before that they part from the fluid's reference
// equation; a root there is no state.
bool RefrigerantStableFrom(real T, real v);
// The highest pressure at T that the gas branch of the equation of state
// reaches where it gives a possible fluid (as RefrigerantStableFrom): the
// pressure where, coming in from the dilute gas, (dP/dv)_T or cv first
// reaches zero or the record's density limit is reached; the kernels'
// largest pressure where none is.
real RefrigerantGasBranchLimit(real T, real* turn = nullptr);

// Whether the current fluid is a blend as the kernels see it (BlendFlag > 0.001).
bool RefrigerantKernelBlend();

// The residual functions of the root finder: (unknown, target, extra).
using RefrigerantResidual = real (*)(real X, real target, real extra);
real RefrigerantSatPressureResidual(real T, real P, real extra);
real RefrigerantDewPressureResidual(real T, real P, real extra);
real RefrigerantVolumeQualityResidual(real T, real v, real x);
real RefrigerantEnthalpyResidual(real v, real h, real T);
real RefrigerantEntropyResidual(real v, real s, real T);
real RefrigerantEntropyVolumeResidual(real T, real s, real v);
real RefrigerantEntropyQualityResidual(real T, real s, real x);
real RefrigerantEnthalpyQualityResidual(real T, real h, real x);
real RefrigerantIntEnergyQualityResidual(real T, real u, real x);
real RefrigerantEntropyPressureResidual(real T, real s, real P);
real RefrigerantEnthalpyPressureResidual(real T, real h, real P);
real RefrigerantIntEnergyTemperatureResidual(real P, real u, real T);
real RefrigerantIntEnergyPressureResidual(real T, real u, real P);

} // namespace kav
