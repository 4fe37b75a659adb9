// The NBS/NRC formulation for ordinary water substance (Haar, Gallagher and
// Kell, 1984) behind the substances Steam, Steam_NBS and R718.
//
// The Helmholtz energy is the sum of a base function (a repulsive term in a
// covolume b(T) with a second-virial-like B(T)), a residual function of 36
// polynomial terms in (1 - exp(-rho)) and T0/T plus four Gaussian-type terms
// about the critical point, and an ideal-gas function of 18 terms in T/100 K.
//
// Inside the formulation: T in K, density in g/cm^3, pressure in MPa,
// energies in J/g (= kJ/kg), R = 0.461522 J/g-K. The two state routines take
// and give pressure in kPa, v in m^3/kg, u and h in kJ/kg, s in kJ/kg-K.
//
// The base coefficients, the residual function and the ideal part keep the
// results of their last argument in program-wide caches keyed by the exact
// argument; both state routines invalidate the caches at their start, so a
// state never depends on an earlier call.
#pragma once

#include "runtime/arithmetic.h"

#include <array>
#include <cstdint>

namespace kav {

// The coefficient block, filled once per run from data/nbs_steam.tsv.
struct NBSSteamCoefficients {
    std::array<real, 4> GaussT{}, GaussRho{}, GaussBeta{}, GaussAlpha{};
    std::array<real, 10> BaseP{}, BaseQ{};
    std::array<real, 40> ResidualG{};
    std::array<std::int32_t, 40> ResidualK{}, ResidualL{};
    std::array<real, 18> IdealC{};
    std::array<real, 8> VaporPressureA{};
};

// Nil until the first Steam object of the run fills the block.
inline const NBSSteamCoefficients* NBSSteamCoefficientHandle = nullptr;
// How many times the block has been filled in this run (1 after the first
// Steam object, whatever follows).
inline int NBSSteamCoefficientFills = 0;

// Makes and fills the block when it is not there yet. Errors 75 (no memory)
// and 100 (the program's data cannot be read) leave the handle nil.
void EnsureNBSSteamCoefficients();
// Writes the block's values and sets the base-coefficient cache key to 0.
void FillNBSSteamCoefs(NBSSteamCoefficients& block);

// The gas constant of the formulation, J/g-K.
constexpr real kSteamNBSGasConstant = 0.461522L;

// From above this temperature (K) the saturated densities come from their
// fits.
constexpr real kSteamNBSSwitchT = 646.3L;
// The highest temperature of the saturated states, K.
constexpr real kSteamNBSSaturationTop = 647.1421L;

// Saturation-pressure correlation (MPa) and T dP/dT of its upper branch.
real SteamNBSSatPressure(real T);
real SteamNBSSatPressureSlope(real T);
// The inverse of the ice branch (P in MPa); error 210 after 21 passes.
real SteamNBSSublimationTemperature(real P);
// Saturation temperature from P in kPa; errors 208 (negative), 209 (above
// 22.064 MPa), result 999 on an error.
real SteamNBSSatTemperature(real P);

// The density at P (MPa) and T from a starting density; never fails.
real SteamNBSDensity(real P, real start, real T, real& dPdRho);
// Saturation pressure (MPa) and densities by equal Gibbs energies; the
// densities go in as starting values (0: the default starts).
void SteamNBSSaturationIteration(real T, real& P, real& rhoL, real& rhoV);
// u/(RT), h/(RT), s/R at (rho, T).
void SteamNBSThermoFunctions(real rho, real T, real& U, real& H, real& S);
// Pressure (MPa) at (rho, T).
real SteamNBSPressure(real rho, real T);

// Ice on the sublimation line at T (K): P in MPa, v, u, h, s.
void SteamNBSIceState(real T, real& P, real& v, real& u, real& h, real& s);

struct SteamNBSSaturated {
    real P, vf, vg, uf, ug, hf, hg, sf, sg;
};
// Saturated liquid (ice below 273.15 K) and vapour at T; error 209 and 999
// everywhere above 647.1421 K or on a fault.
SteamNBSSaturated SteamNBSSaturationState(real T);

struct SteamNBSSinglePhase {
    real u, h, s, v, x;  // x: -100 compressed liquid, +100 vapour or above critical
};
// The single-phase state at P (kPa) and T (K); on an error u, h, s and x are 0.
void SteamNBSSinglePhaseState(real P, real T, SteamNBSSinglePhase& out);

// The state at a specific volume v (m^3/kg) and T (K), which this formulation
// gives directly: the pressure in kPa is the result, u, h, s and v go to out
// (x 0, for the caller to mark). Invalidates the caches first.
real SteamNBSStateAtVolume(real v, real T, SteamNBSSinglePhase& out);

// Invalidates the three caches (keys -999).
void ResetSteamNBSCaches();

} // namespace kav
