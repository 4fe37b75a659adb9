// Internal to the refrigerant state solver: the shorthand of the pair
// routines and the searches of the pairs without T, P or x ((h, s), (u, s),
// (h, v), (u, v), (s, v)). Everything works in English units on
// RefrigerantState, whose two given values the caller has written first.
#pragma once

#include "properties/classic/refrigerant_kernels.h"

#include <cstdint>

namespace kav::refrigerant_pairs {

// The call being solved: the blend flag of its object and its substance row.
inline bool IsBlend = false;
inline std::int32_t SubstanceNo = 0;

real Pb(real T);             // bubble pressure
real Pd(real T);             // dew pressure of a blend, the bubble pressure otherwise
real Vf(real T);             // saturated-liquid volume
real Pmix(real T, real x);   // two-phase pressure at T and x

// The two-phase state at T and x with pressure P (the state's T, P, v, h,
// s, u and x).
void TwoPhaseState(real T, real x, real P);

// Error 209 with the substance's help context.
void AboveCritical();

// The family's range. Its records hold the vapour to about 1.3 Tc (where
// they were fitted, or published for), with ideal-gas heat capacities that
// are polynomials of T: at 1.5 Tc and beyond, h and s come from those
// polynomials far outside their data (R134a's cv turns down at 2.7 Tc and
// below zero at 5.4 Tc). Their saturation equations start at 0.44 to 0.50 Tc
// (the fitted records' data, the printed tables of R12, R13 and R22); far
// below, they give wet states at a fifth of a fluid's triple-point
// temperature (Ammonia at 36.8 K). The family refuses states above 1.5 Tc
// and below 0.4 Tc.
real RefrigerantTmax();
real RefrigerantTmin();
// Error 137 naming the range: with the temperature given, or a state found
// above it.
void TemperatureOutOfRange(real T, bool given);
// Error 140: the vapour at T holds up to the limit (psia).
void PressureOutOfRange(real T, real limit);
// The highest pressure of a vapour at T where the formulas hold: the dew
// pressure below Tc, the gas branch's limit above.
real VapourLimit(real T);
// Whether the solved state lies where the formulas hold: T within the
// range, a quality of -100, 0..1 or 100, a wet state or a liquid only up to
// Tc, and a vapour a root of the equation of state at its pressure, below
// Tc at or below its dew pressure, and a possible fluid (dP/dv < 0 and
// cv > 0 out to the dilute gas). Otherwise the error (137, 211, 209, 140,
// 210). A quality within 1e-9 of 0 or 1 becomes that value. The record's
// quality rows hold a saturated or two-phase state only at the state a call
// ends on (answer), not at a search's trials.
void CheckStateRange(bool temperatureGiven, bool answer = false);
// The vapour part of that check, without an error: whether a vapour at
// (T, P) of volume v lies within the range where the formulas hold; with
// atOrBelowDew false a vapour below Tc may lie above its dew pressure (the
// metastable vapour that a search refines into the wet state).
bool VapourHolds(real T, real P, real v, bool atOrBelowDew);

// Start values: scan A (T down from 0.95 Tc in steps of 0.05 Tc, at most 16).
real ScanA(RefrigerantResidual residual, real target, real extra);

// (s, x) and (v, x) of the state: the saturated state with that entropy
// (volume) and quality.
void SolveSX();
void SolveVX();

// (P, s) and (T, v) of the state, as the pair routines solve them.
void SolvePressureEntropy();
void SolveTemperatureVolume();

// A blend's two-phase state refined by Newton steps on T and x until it has
// the two given values (state indices a and b) as (T, x) gives them, from
// the state's T and quality (within 0..1); false, with the state as it was,
// where the steps do not settle on a quality within 0..1 below Tc.
bool RefineBlendTwoPhase(int a, real ya, int b, real yb);

// The searches of the pairs without T, P or x.
void SearchHS(bool internalEnergy);  // (h, s) and (u, s)
void SearchHV(bool internalEnergy);  // (h, v) and (u, v)
void SearchSV();                     // (s, v)

} // namespace kav::refrigerant_pairs
