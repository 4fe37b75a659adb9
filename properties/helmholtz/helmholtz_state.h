// The state solver of the Helmholtz fluids: two arguments of a property call,
// in the user's units, to the whole state (T, P, h, u, s, v, x), range-checked,
// solved by the pair routines (helmholtz_pairs.h), converted back and kept in
// HelmholtzStateBlock, which is also a one-entry cache of the last state.
#pragma once

#include "properties/helmholtz/helmholtz_fluid.h"
#include "properties/substance.h"

#include <array>
#include <cstdint>
#include <string>

namespace kav {

// The last state solved by any Helmholtz fluid: entries 0..6 are T, P, h, u,
// s, v (user units, per kmol on the molar basis) and x (the value of
// indicator k is entry k - 1); entry 9 is the fluid's FluidId. All 999 after
// a failed solve; the program empties it when the unit system changes. Its
// key holds the inputs the state was solved from.
inline PropertyStateBlock& HelmholtzStateBlock = PropertyStateBlocks[2];

// Solves the state of a call: argument count, the property wanted (it must
// not be an input) and the two inputs with their indicator codes (1 T, 2 P,
// 3 h, 4 u, 5 s, 6 v, 7 x). Errors: 201, 202, 203 (the block untouched), 137
// and 140 (range; untouched), and the pair routines' (the block all 999). A
// call whose fluid and inputs match the block is answered from it (not the
// (T, P) pair) and leaves ErrorNumber as it was before the call: the same
// fluid, indicators and input bits under the same units, never a near miss.
void SolveHelmholtzState(THelmholtzFluid& fluid, std::int32_t argCount, std::int32_t wanted,
                         std::int32_t indicator1, std::int32_t indicator2, real value1, real value2);

// The range check of one input in SI: T against [Tmin, Tmax] (137), P against
// [1e-6, Pmax] kPa (140); other indicators pass.
void CheckHelmholtzRange(THelmholtzFluid& fluid, std::int32_t indicator, real value);

// The pressures of the range as the messages name them, in the user's unit:
// from 1e-6 kPa, the least the range check accepts, to Pmax (or to upper,
// in kPa).
std::string HelmholtzPressureRangeText(const THelmholtzFluid& fluid);
std::string HelmholtzPressureRangeText(real upper);

// A limit as the range messages name it: a limit the type states (a Tmin of
// 195.495 K, which the automatic format showed as 195.5 while 195.495 K
// answers) exactly as stated; a computed one (RangeLimitText) rounded into
// the range.
std::string HelmholtzLimitText(real limit, RangeLimit side);
// A computed limit to at least digits significant digits, rounded into the
// range (a saturation pressure beside Pc, where four digits say nothing).
std::string HelmholtzLimitText(real limit, RangeLimit side, int digits);
// A value to digits significant digits, without trailing zeros.
std::string HelmholtzDigitsText(real x, int digits);

// A value as the messages name it: the automatic format to digits
// significant digits.
std::string HelmholtzValueText(real x, int digits);

// A temperature (K) named beside a limit that holds at it ("at 373.806 K"):
// three decimals, without trailing zeros.
std::string HelmholtzAtTemperatureText(real T);

// Every refusal names its limits in the unit system the call was made in:
// a limit (SI, kind a PropertyUnitKind) as HelmholtzLimitText names it, in
// the user's unit, without it and with it; a range of temperatures (K),
// "low < T [C] < high"; a value to digits significant digits with its unit.
std::string HelmholtzUserLimitText(std::int32_t kind, real si, RangeLimit side);
std::string HelmholtzUserLimitWithUnit(std::int32_t kind, real si, RangeLimit side);
std::string HelmholtzTemperatureRangeText(real lowK, real highK);
std::string HelmholtzUserValueText(std::int32_t kind, real si, int digits);

} // namespace kav
