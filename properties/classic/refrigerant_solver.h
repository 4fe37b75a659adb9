// The state solver of the refrigerant family: the whole state (T, P, h, u, s,
// v, x) from the two independent properties of one property call, one routine
// per pair of properties, with the family's root finder.
//
// Quality convention of the state: 0..1 two-phase, 100 vapour outside the
// dome (superheated or supercritical), -100 subcooled or compressed liquid,
// whose properties are those of the saturated liquid at the same temperature
// (incompressible liquid) except where a routine adjusts them.
#pragma once

#include "properties/classic/refrigerant_kernels.h"
#include "properties/substance.h"

#include <array>
#include <cstdint>
#include <string>

namespace kav {

// The refrigerant entry of PropertyStateBlocks: entries [0..5] T, P, h, u, s,
// v of the last successful call in the user's units, [6] x, [7] after a
// transport request the saturation pressure at T in psia (9.99E+99 at or
// above Tc).
inline PropertyStateBlock& RefrigerantLastState = PropertyStateBlocks[1];
// The fluid number of the state in RefrigerantLastState: 0 at start-up, -99
// after a transport request.
inline std::int32_t RefrigerantLastFluid = 0;

// Solves the state of a call for the current fluid (RefrigerantFluidNumber and
// RefrigerantCoefs filled by the caller). value1/ind1 and value2/ind2 are the
// call's arguments in the user's units with their indicator codes; dependent
// is the asked property (1..7), 9 or more a transport request whose (T, P) are
// already in working units. The outcome is RefrigerantLastState and
// ErrorNumber; a subcooled state adds warning 147. holdQualityRows false
// answers saturated and two-phase states of every quality up to the record's
// saturation top (the property diagrams draw its whole dome).
void SolveRefrigerantState(std::int32_t substanceNo, bool validateOnly, bool isBlend, real value1, real value2,
                           std::int32_t ind1, std::int32_t ind2, std::int32_t dependent, std::int32_t argCount,
                           real molarMass, bool holdQualityRows = true);

// A temperature in K for a range message, to six significant digits
// (trailing zeros of a fixed-point text dropped).
std::string RefrigerantKelvinText(real K);
// A temperature (K) as a refusal names it: in the user's unit, to six
// significant digits, with the unit ("-10.5 C").
std::string RefrigerantUserTemperatureText(real K);

// Finds X with residual(X, target, extra) = 0 from the X passed in: a Newton
// step on a forward-difference slope with up to ten halvings, at most 50
// iterations (error 210 beyond, or for a slope below 1e-10).
void RefrigerantRootFinder(real& X, RefrigerantResidual residual, real tol, real target, real extra);

// While set, a subcooled state gives no warning 147 (the compiler's trial
// call of an operation that solves its state even then).
void SetRefrigerantWarningsQuiet(bool quiet);
bool RefrigerantWarningsQuiet();

// The family's own state of the current fluid at T (R) and P (psia) in the
// phase of x (-100 the liquid, 100 the vapour), or at T and x (0..1, the
// two-phase state): T, P, h, u, s, v, x in out (working units, indexed as
// RefrigerantState); false where its formulas give none. RefrigerantState
// and the error are kept.
bool RefrigerantDirectState(real T, real P, real x, std::array<real, 9>& out);

// Whether the last state solved was refused (140) for lying beyond the
// liquid's pressure limit at its temperature.
bool RefrigerantLiquidLimitRefused();

// Whether the current fluid's saturated phases at T (R) are in order: below
// Tc the saturated vapour (at the dew pressure) less dense than the saturated
// liquid and the latent heat above 0; true at and above Tc. ErrorNumber and
// the working state are left as they were.
bool RefrigerantSaturatedPhasesOrdered(real T);

// The highest temperature (R) of the current record's liquid, saturated and
// two-phase states below Tc: where its saturated phases are in order up to
// Tc, Tc; otherwise 0.001 K (as the messages name it) below the first
// temperature next to Tc where they part (R13 from 301.9 K: its saturated
// liquid's equation gives a volume above the vapour's, and a latent heat
// below 0). Found once per record.
real RefrigerantSaturationTop();

// The current record's range of temperatures, R, as its messages name it.
real RefrigerantRangeTmin();
real RefrigerantRangeTmax();

// The bubble and dew temperatures at P (equal for a pure fluid).
void RefrigerantSatTemperatures(real P, real& Tbub, real& Tdew);

} // namespace kav
