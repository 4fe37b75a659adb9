// The closed-form correlations behind the substance Water, in English working
// units: T in F, P in psia, h and u in Btu/lbm, s in Btu/lbm-R, v in ft^3/lbm.
//
// Two published formulations and a set of polynomial fits:
// - Keenan and Keyes: the vapour-pressure equation (critical point 647.27 K,
//   3206.182232 psia) and the equation of state of superheated steam, from
//   32 F up;
// - Hyland and Wexler (the formulation used for psychrometrics): ice, and
//   water vapour over ice, from 100 K to 273.15 K, with the second and third
//   virial coefficients B and C;
// - fits in T of the saturated-liquid h, s, v and the saturated-vapour h,
//   fits in log10 P of the saturation temperature and of an explicit h(P, s).
//
// Every routine is a pure function of its arguments apart from ErrorState:
// errors 137 (below 100 K), 6 (logarithm of a non-positive number) and 210
// (an iteration that did not converge, a vapour volume out of range) are set
// and left for the caller, never cleared.
#pragma once

#include "runtime/arithmetic.h"

namespace kav {

// Hyland-Wexler virial coefficients of water vapour and their temperature
// derivatives, TK in kelvin, pressure in Pa.
real VaporVirialB(real TK);
real VaporVirialBSlope(real TK);
real VaporVirialC(real TK);
real VaporVirialCSlope(real TK);

// Saturation pressure over liquid (Keenan-Keyes) or, below 32 F, over ice
// (Hyland-Wexler). Below 100 K: error 137 and -999.
real WaterSatPressure(real T);
// The inverse, by a secant iteration of at most 26 steps (error 210 at the
// 26th, the last iterate returned). Beyond WaterCriticalPressure() the start
// value, above 705.44 F, is returned as it stands; below it the iteration
// starts from 705.44 F at most.
real WaterSatTemperature(real P);
// The vapour-pressure curve's pressure at the critical temperature 705.44 F,
// psia: above it no saturation temperature exists.
real WaterCriticalPressure();

// Saturated liquid (ice below 32 F).
real WaterSatLiquidEnthalpy(real T);
real WaterSatLiquidEntropy(real T);
real WaterSatLiquidVolume(real T);
real WaterSatLiquidIntEnergy(real T);
real IceEnthalpy(real T);
real IceEntropy(real T);

// Saturated vapour.
real WaterSatVaporEnthalpy(real T);
real WaterSatVaporEnthalpyAtP(real P);
real WaterSatVaporEntropy(real T);
real WaterSatVaporEntropyAtP(real P);
real WaterSatVaporIntEnergy(real T);

// Vapour at T and P.
real WaterVaporEnthalpy(real T, real P);
real WaterVaporEntropy(real T, real P);
// Error 210 and 1.0 above 10000 F, at P <= 0 or above 14700 psia.
real WaterVaporVolume(real T, real P);
real WaterVaporIntEnergy(real T, real P);
// Vapour entropy below 32 F (Hyland-Wexler).
real LowTempVaporEntropy(real T, real P);

// T of superheated vapour from h and P; error 210 and 1.0 at the 26th step.
real WaterVaporTemperatureFromEnthalpy(real h, real P);
// The explicit fit h(P, s): a line in s in the wet region, a quartic above it.
real EstimateWaterEnthalpyFromEntropy(real P, real s);
// h of vapour from P and s by iteration; error 210 and 1.0 at the 26th step.
real WaterEnthalpyFromEntropy(real P, real s);

} // namespace kav
