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

// Start values: scan A (T down from 0.95 Tc in steps of 0.05 Tc, at most 16).
real ScanA(RefrigerantResidual residual, real target, real extra);

// (s, x) of the state: the saturated state with that entropy and quality.
void SolveSX();

// The searches of the pairs without T, P or x.
void SearchHS(bool internalEnergy);  // (h, s) and (u, s)
void SearchHV(bool internalEnergy);  // (h, v) and (u, v)
void SearchSV();                     // (s, v)

} // namespace kav::refrigerant_pairs
