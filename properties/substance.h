// The substance object and the property-call contract.
//
// Every property function call in an equation (Enthalpy(Air, T=T1),
// MolarMass(R134a), ...) owns one substance object, made when the equation is
// compiled and kept in the equation's property-call list. The object is at
// once the record of the call site (its head, TPropertyCallNode: which
// property, which substance, how many arguments and which indicator letter
// stands before each) and the implementation of the substance's property
// operations, reached only through the virtual slots of TSubstance.
//
// The conventions every family follows:
// - Slots 6..23 take the call's argument block in the user's units (UnitSystem)
//   and return the result in the user's units. A family that computes in SI
//   converts each argument with ConvertPropertyToSI by its indicator code and
//   the result with ConvertPropertyFromSI by the slot's result kind; both act
//   only while PropertyConversionOn is set (the interpreter sets it). A slot
//   that calls the object's own slots internally passes SI values: it saves
//   PropertyConversionOn, clears it, makes the inner calls and restores it, and
//   changes ArgCount/Indicators only for the duration of such a call.
// - Arguments are read through Indicators, never by position alone:
//   T=300, P=100 and P=100, T=300 are the same call.
// - While ValidateOnly is set (the compiler's trial call with every argument
//   1) a slot checks the combination of indicator codes, sets the error when
//   it is not accepted, and need not compute; it converts no result and gives
//   no warning.
// - Failures go to ErrorState only (ErrorNumber and MessageParams); a slot
//   never shows anything. A negative ErrorNumber is a warning that lets the
//   evaluation finish. Range errors take the object's HelpId as the help
//   context. Correlation-range warnings go to AddPropertyWarning.
// - Iterations call CheckForUserBreak (directly or through TakeSecantStep)
//   once per step and stop as soon as ErrorNumber is positive.
#pragma once

#include "runtime/arithmetic.h"
#include "variables/unit_system.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

// The indicator letters of property arguments; a letter's code is its
// 1-based position (V is found at 6). C and K (8, 9) are refused by the
// compiler; B, D, W and R (11..14) serve moist air and string-variable substances.
constexpr std::string_view kPropertyIndicators = "TPHUSVXCKVBDWR";
enum PropertyIndicator : std::int32_t {
    piT = 1,
    piP = 2,
    piH = 3,
    piU = 4,
    piS = 5,
    piV = 6,
    piX = 7,
    piB = 11,  // wet-bulb temperature
    piD = 12,  // dew-point temperature
    piW = 13,  // humidity ratio
    piR = 14,  // relative humidity
};

// Property opcodes of the compiled code.
enum PropertyOpcode : std::int32_t {
    opTemperature = 209,
    opPressure = 210,
    opEnthalpy = 211,
    opIntEnergy = 212,
    opEntropy = 213,
    opVolume = 214,
    opQuality = 215,
    opTransport = 216,  // by sub-code: 1 SpecHeat, 2 Viscosity, 3 Conductivity, 4 Prandtl,
                        // 5 IsentropicIndex, 6 SurfaceTension, 7 VolExpCoef
    opConstant = 217,   // by sub-code: 1 MolarMass, 2 T_crit, 3 P_crit, 4 v_crit, 5 isIdealGas
    opPropertyUnused = 218,
    opWetBulb = 219,
    opDewPoint = 220,
    opHumRat = 221,
    opRelHum = 222,
    opDensity = 223,
};

// The head of every substance object, and the whole record of a call site.
// Fields in the order the system defines them.
struct TPropertyCallNode {
    std::int32_t Opcode = 0;       // the call's property opcode, 209..223 (written by the compiler)
    std::int32_t SubstanceNo = 0;  // SubstanceTable row; 0 the placeholder DEFER
    std::int32_t HelpId = 0;       // help context of the family's errors: the row's for rows 1..64, else 0
    std::int32_t NameIndex = 0;    // StringValueList index of the substance name; 0 for a string variable
    std::uint8_t ValidateOnly = 0; // set during the compiler's trial call
    std::int32_t ArgCount = 0;     // 0..3 indicated arguments
    std::array<std::int32_t, 3> Indicators{};  // indicator codes in the order written; 0 beyond ArgCount
    TPropertyCallNode* Next = nullptr;         // next node of the equation's property-call list
    // The index of the call's opcode word in its equation's code, so that
    // every call finds its own node, nested calls of one opcode included;
    // -1 until the compiler emits the opcode.
    std::int32_t CodePosition = -1;
};

// The argument block of a call: entry k - 1 is the k-th argument as written.
using TPropertyArgs = std::array<real, 3>;

// The values array of a plot-curve request (entries 1..10 used; 0 unused).
using PlotCurveValues = std::array<real, 11>;

// The base substance type. Every family derives from it, keeps slots 0..24
// in this order and adds its own operations after them. The base behaviour is
// that of the placeholder DEFER: isIdealGas 1, slots 2..15, 20 and 21 no
// error and no defined value (0), the psychrometric slots 16..19 errors 118,
// 119, 121 and 215 (only moist air has them), SurfaceTension and VolExpCoef
// error 215.
// A state as the door judges it: SI per unit mass (K, kPa, kJ/kg, kJ/kg-K,
// m^3/kg) and the quality (-100, 0..1, 100).
struct SolvedState {
    real T = 0, P = 0, h = 0, u = 0, s = 0, v = 0, x = 0;
    // The values a direct state must give (bit k for indicator k; all when
    // 0): a family may leave the others out (the property calls are the hot
    // path).
    std::uint32_t wanted = 0;
    bool Wants(std::int32_t k) const { return wanted == 0 || (wanted & (1u << k)) != 0; }
    // The value of indicator k (1 T .. 7 x).
    real Value(std::int32_t k) const;
};

struct PropertyStateBlock;

class TSubstance : public TPropertyCallNode {
public:
    TSubstance() = default;
    TSubstance(const TSubstance&) = delete;
    TSubstance& operator=(const TSubstance&) = delete;

    // Slot 0, Done: the destructor. Families release nothing here (their
    // coefficient records are shared caches that live as long as the program).
    virtual ~TSubstance() = default;

    // Slots 1..5: constants of the substance, in the user's units.
    virtual real isIdealGas();   // 1
    virtual real MolarMass();    // 2
    virtual real T_crit();       // 3
    virtual real P_crit();       // 4
    virtual real v_crit();       // 5

    // Slots 6..23: state and transport properties.
    virtual real Temperature(TPropertyArgs& a);      // 6
    virtual real Pressure(TPropertyArgs& a);         // 7
    virtual real Enthalpy(TPropertyArgs& a);         // 8
    virtual real IntEnergy(TPropertyArgs& a);        // 9
    virtual real Entropy(TPropertyArgs& a);          // 10
    virtual real Volume(TPropertyArgs& a);           // 11 (Density is 1 / Volume)
    virtual real Quality(TPropertyArgs& a);          // 12
    virtual real SpecHeat(TPropertyArgs& a);         // 13
    virtual real Viscosity(TPropertyArgs& a);        // 14
    virtual real Conductivity(TPropertyArgs& a);     // 15
    virtual real WetBulb(TPropertyArgs& a);          // 16
    virtual real DewPoint(TPropertyArgs& a);         // 17
    virtual real HumRat(TPropertyArgs& a);           // 18
    virtual real RelHum(TPropertyArgs& a);           // 19
    virtual real Prandtl(TPropertyArgs& a);          // 20
    virtual real IsentropicIndex(TPropertyArgs& a);  // 21
    virtual real SurfaceTension(TPropertyArgs& a);   // 22
    virtual real VolExpCoef(TPropertyArgs& a);       // 23

    // Slot 24: one line of a property plot. code says which line (or which
    // suggestions) is wanted; index and values carry the line number and the
    // constant values (entries 1..10); the line's points come back in x and
    // y (entries 0..nPoints-1, in the user's units). The base sets values
    // 1..10 to 0 and nothing else.
    virtual void MakePlotCurve(std::int32_t code, std::int32_t& index, PlotCurveValues& values,
                               std::int32_t& nPoints, std::vector<real>& x, std::vector<real>& y);

    // What the door (CallPropertySlot) asks of the family about the answer
    // it has just given; none of these is a slot, and none changes the
    // family's state, the error or the call node.
    //
    // The temperatures (K) the family holds its states to; false when it
    // names none.
    virtual bool AnswerTemperatureRange(real& lowK, real& highK);
    // The temperature (K) of the state the last call solved; not a number
    // when the family keeps none.
    virtual real AnswerStateTemperature();
    // Whether a saturated or two-phase state that the last call solved below
    // Tc has its phases in order: the saturated vapour less dense than the
    // liquid and its enthalpy above the liquid's. True for a single-phase
    // state and for a family without one.
    virtual bool AnswerSaturatedPhasesHold();
    // Refuses the answer of slot that failed the check: the family's range
    // message naming the limit (137 with its temperature range and the
    // bound that failed), or 142 where it names no range.
    // stateK is the temperature (K) of the state refused (the answer itself
    // for a temperature found out of range), not a number when unknown.
    virtual void RefuseAnswer(std::int32_t slot, std::int32_t fault, real stateK);

    // What the door asks to judge the state a call solved, once, before any
    // output leaves it (JudgeSolvedState). Everything in SI per unit mass.
    //
    // The family's block of last states; nullptr where it keeps none (the
    // ideal gases and moist air answer from their inputs alone).
    virtual PropertyStateBlock* AnswerStateBlock();
    // The state in that block and the inputs it was solved from (the
    // ordered pair, indicators 1..7); false where the block holds no state
    // of a call of this object's substance.
    virtual bool AnswerSolvedState(SolvedState& state, std::int32_t& indicator1, real& input1,
                                   std::int32_t& indicator2, real& input2);
    // The family's own saturation pressure (kPa) at TK: where its liquid
    // (liquidSide) or its vapour meets the two-phase states (a blend's
    // bubble and dew pressures); not a number at or above its critical
    // temperature or where it has none. P is the pressure of the state
    // judged: a family whose quick saturation pressure stands off its
    // equation's own may look further where P lies beyond the quick one.
    virtual real AnswerSaturationPressure(real TK, bool liquidSide, real P);
    // The family's critical temperature (K); not a number where it has none.
    virtual real AnswerCriticalTemperature();
    // The family's own state at state.T and state.P in state's phase (x
    // -100 or 100), or at state.T and state.x for a saturated or two-phase
    // state: fills P (two-phase), h, u, s and v. False where its formulas
    // have none. The error, the fault flags and the family's state block
    // are kept.
    virtual bool AnswerDirectState(SolvedState& state);

    // The head as one block (a duplicated equation's objects copy it); the
    // object's type is not part of it.
    TPropertyCallNode& Head() { return *this; }
    const TPropertyCallNode& Head() const { return *this; }
};

// Every node of a property-call list is a substance object.
inline TSubstance* AsSubstance(TPropertyCallNode* node) { return static_cast<TSubstance*>(node); }

// What a refused answer failed (the fault argument of RefuseAnswer).
enum AnswerFault : std::int32_t {
    afNone = 0,
    afArithmetic,        // a division by zero, an invalid operation or an overflow inside the call
    afNotFinite,         // not a number, or infinite
    afNotPositive,       // T, P, v, cp, transport or Prandtl at or below 0 (surface tension below 0)
    afRatioBelowOne,     // cp/cv below 1
    afHeatCapacities,    // cp or cv of an IsentropicIndex at or below 0
    afQuality,           // a quality other than -100, 100 or 0..1
    afTemperatureRange,  // a temperature found outside the family's range
    afSaturatedPhases,   // saturated phases inverted or collapsed below Tc
    // Faults of the state a call solved (JudgeSolvedState):
    afWetAboveCritical,  // a saturated or two-phase state at or above the critical temperature
    afUnstable,          // a liquid below its saturation pressure, a vapour above it
    afNotGivenBack,      // the family's own state there does not give the inputs back
};

// The heat capacities an IsentropicIndex answer is the ratio of, as the
// family computed them: a family that sets them has both held above 0 by
// the door, which clears them before every IsentropicIndex call.
struct IndexHeatCapacities {
    bool set = false;
    real cp = 0, cv = 0;
};
inline IndexHeatCapacities IsentropicIndexParts;

// The slot of an opcode and sub-code: 6..15 and 16..19 for the state
// properties, 13, 14, 15, 20..23 by the sub-code of 216, 2..5 and 1 by the
// sub-code of 217, 11 for Density; 0 for 218 and unknown sub-codes.
std::int32_t PropertySlotOf(std::int32_t opcode, std::int32_t subCode);
// Calls slot 1..23 of the object; the constant slots ignore the block. 0 for other slots.
// This is the door every property call of an equation goes through: unless
// the call is the compiler's trial (ValidateOnly) or the placeholder's, an
// answer given without an error must be a finite number reached without an
// arithmetic fault; T, P, v, cp, viscosity, conductivity and Prandtl above 0,
// surface tension not below it (HumRat and RelHum keep moist air's own
// messages), cp/cv at least 1 (with cp and cv above 0
// where the family reports them); a quality -100, 100 or within 0..1; a
// temperature within the family's range; a saturated or two-phase state's
// phases in order below Tc. An answer that fails is refused by the family
// (RefuseAnswer) and -999 returned. The caller's fault flags are kept, and
// those raised inside the call are cleared: a fault there is the refusal.
real CallPropertySlot(TSubstance& s, std::int32_t slot, TPropertyArgs& a);
// The check of an answer of slot without calling it: afNone when it holds.
std::int32_t CheckPropertyAnswer(TSubstance& s, std::int32_t slot, real value);
// Whether slot answers from the state the call solves (the state
// properties, the specific heats, transport, Prandtl, the index and the
// expansion coefficient).
bool SlotAnswersFromState(std::int32_t slot);
// The judgement of the state the last call of s solved, made once per state
// (the family's block remembers it): its temperature within the family's
// range, its quality -100, 100 or 0..1 (two-phase only below the critical
// temperature, its saturated phases in order), stable by the family's own
// equation (a liquid not below its saturation pressure, a vapour not above
// it), and, where the pair was searched, the family's own state at its T and
// P (at its T and quality when two-phase) giving both inputs back. afNone
// when it holds or the family keeps no state; otherwise the refusal is set
// (the family's range message, 140 naming the saturation pressure, 148
// naming the values the state gives) and the fault returned.
std::int32_t JudgeSolvedState(TSubstance& s);
// How closely the family's own state must give back an input of indicator k
// (SI per unit mass) for the state to stand: T and P to a part in 1e4 (a
// saturated state's T from P is found to 0.001 K), h
// and u to 1e-3 of |y| + 100 kJ/kg, s to 1e-3 of |s| + 1 kJ/kg-K, v to a
// part in 1e3, x to 1e-3 - well inside the criterion the states are held to
// against their references (v 10 %, h 5 % of the latent heat). The door
// holds a state that misses these to that criterion itself.
bool GivesBack(std::int32_t k, real given, real own);
// The unit of the last significant digit of a value as it was written, its
// shortest decimal form of up to 12 significant digits (0.001043: 1e-6);
// 0 where it has more. A table's printed value lies within one such unit of
// the value it rounds (or truncates), and no further: a family that takes a
// table's rounded saturated liquid holds the value given to it.
real WrittenDigitUnit(real value);
// The name of slot 1..23 as the property function's ("SpecHeat").
std::string PropertySlotName(std::int32_t slot);
// The door's refusal text of a fault: the bound that failed, for %%1 of 137
// after the range ("SpecHeat > 0"); empty for a temperature out of range.
std::string AnswerFaultText(std::int32_t slot, std::int32_t fault);

// The result kind (PropertyUnitKind) of slots 1..23; 0 for dimensionless
// results and for VolExpCoef (inverse temperature).
std::int32_t PropertySlotResultKind(std::int32_t slot);

// Error 215 ("%%1 data are not available for this substance.") with the property's name.
void PropertyNotAvailable(std::string_view property);

// A range limit as range messages (137, 140) show it: the automatic format,
// with more digits where its rounded text would lie outside the range (a
// lower limit shown below its value, an upper one above it), so that every
// value the message allows is accepted.
enum class RangeLimit { Lower, Upper };
std::string RangeLimitText(real limit, RangeLimit side);
// A limit as the sources give it, to 0.001 and without trailing zeros: the
// automatic format shows 423.15 K as 423.1 K.
std::string ThousandthsText(real limit);
// What a range message says a saturated or wet state of quality x is: "the
// saturated liquid", "the saturated vapour" or "a two-phase state of
// quality 0.5".
std::string QualityStateText(real x);
// A value to digits significant digits in the automatic format, without
// trailing zeros after the decimal separator.
std::string SignificantDigitsText(real x, int digits);
// Reads back a number as the texts above show it (the locale's decimal
// separator); false when it is no number.
bool ReadShownNumber(std::string text, real& value);
// A range limit as a message names it: exactly, to 0.001, where it is a
// whole number of thousandths (a family that holds its states to such a
// limit: 162.171 K, not the automatic 162.2 that 162.18 K lies below);
// otherwise as RangeLimitText gives it.
std::string ExactLimitText(real limit, RangeLimit side);

// Refusals name their limits in the unit system the call was made in. Each
// of these takes a value in SI per unit mass (K, kPa, kJ/kg, kJ/kg-K,
// m^3/kg; kind a PropertyUnitKind), and molarMass for the molar basis.
// The value in the user's units.
real SIToUserUnits(std::int32_t kind, real si, real molarMass = 0);
// And back.
real UserToSIUnits(std::int32_t kind, real user, real molarMass = 0);
// The value to digits significant digits, with its unit ("0.611407 kPa").
std::string UserValueText(std::int32_t kind, real si, real molarMass = 0, int digits = 6);
// A limit as range messages name it (ExactLimitText), with its unit, and
// without it.
std::string UserLimitText(std::int32_t kind, real si, RangeLimit side, real molarMass = 0);
std::string UserNumberText(std::int32_t kind, real si, RangeLimit side, real molarMass = 0);
// The letter messages name a property indicator by ("T", ..., "x"); empty
// for none.
const char* PropertyLetter(std::int32_t indicator);
// A state's temperature to 0.001 of the user's unit, with it ("99.85 C").
std::string UserTemperatureText(real K);
// The quantity's letter with the user's unit, as a range names it: "T [C]".
std::string UserQuantityName(std::int32_t kind);
// "low < T [C] < high", the limits in kelvin.
std::string UserTemperatureRangeText(real lowK, real highK);
// The same with each limit as a stated range names it (ExactLimitText): to
// its thousandth where it is one, else by the fewest digits that keep it
// inside ("162.2 < T [K]" for 162.1806 K).
std::string UserTemperatureLimitsText(real lowK, real highK);

// Where a transport fit holds: from lowestT (K) up, in bands of temperature,
// band k up to topT[k] (K) and to highestP[k] (kPa), each beginning where the
// one before ends. TransportWithinBands holds T (K) and P (kPa) to them, or
// sets 137 (below lowestT or above the last band) or 140 (above the band's
// pressure) naming the limit, as the bands give it, and returns false.
struct TransportBands {
    real lowestT = 0;
    std::vector<real> topT, highestP;
};
bool TransportWithinBands(const TransportBands& bands, real T, real P);

// The substance's name for messages and warnings: the name of its
// SubstanceTable row, or fallback for an object made outside the factory.
std::string SubstanceDisplayName(const TPropertyCallNode& node, std::string_view fallback = {});

// Collects a correlation-range warning (kept only while the Display Warning
// Messages preference is on); installed by the program's parts.
inline void (*PropertyWarningSink)(const std::string& text) = nullptr;
void AddPropertyWarning(const std::string& text);
// The usual range warning: the substance's name, message 146 and the range
// text, joined without separators. Nothing while ValidateOnly is set or an
// error is pending.
void WarnPropertyRange(const TPropertyCallNode& node, std::string_view rangeText, std::string_view fallbackName = {});

// The Escape poll of the inner search loops, cheap enough for every step:
// the clock is read only on every 32nd call (UserBreakPollDue). Escape sets
// ErrorNumber 58, on which every search loop ends.
inline void PollUserBreak()
{
    if (UserBreakPollDue())
        CheckForUserBreak();
}

// The inputs a family's last state was solved from. A call is answered from
// that state only when its inputs are these exactly: the same substance, the
// same indicator pair, the same bits of both values, the same unit system
// and conversion switch. An input moved by the solver's derivative step,
// however little, is solved anew, or the derivative would come out 0.
struct PropertyInputKey {
    bool valid = false;
    // The door has judged the state of these inputs and let it stand
    // (JudgeSolvedState); cleared whenever a state is stored.
    bool judged = false;
    std::int32_t substance = 0;
    std::int32_t indicator1 = 0, indicator2 = 0;
    real value1 = 0, value2 = 0;
    bool conversion = false;
    TUnitSystemRec units{};
};

// The 80 bits of two extended values are the same (+0 and -0 differ).
bool SameBits(real a, real b);

// A family's last solved state: ten values (which entry holds what is the
// family's), and the inputs they were solved from. Filling the values
// forgets the inputs; savers that put a block back put both back.
struct PropertyStateBlock {
    std::array<real, 10> values{};
    PropertyInputKey key;

    real& operator[](std::size_t i) { return values[i]; }
    const real& operator[](std::size_t i) const { return values[i]; }
    static constexpr std::size_t size() { return 10; }
    real* begin() { return values.data(); }
    real* end() { return values.data() + 10; }
    const real* begin() const { return values.data(); }
    const real* end() const { return values.data() + 10; }
    void fill(real v)
    {
        values.fill(v);
        key.valid = false;
    }

    // Whether the values are the state of exactly these inputs (ordered
    // pair, user's units as the call gave them) under the present unit
    // system and conversion switch.
    bool Holds(std::int32_t substance, std::int32_t indicator1, std::int32_t indicator2, real value1,
               real value2) const;
    // Records the inputs of the state just stored.
    void Remember(std::int32_t substance, std::int32_t indicator1, std::int32_t indicator2, real value1,
                  real value2);
};

// The state a family's block holds, in SI by toSI(k, value) (indicator k's
// value from the block's units), and where the block's key is the family's
// (key) the two inputs of the call that solved it; 0 indicators otherwise.
template <class ToSI>
void ReadBlockState(const PropertyStateBlock& block, std::int32_t key, ToSI&& toSI, SolvedState& state,
                    std::int32_t& indicator1, real& input1, std::int32_t& indicator2, real& input2)
{
    state.T = toSI(piT, block[0]);
    state.P = toSI(piP, block[1]);
    state.h = toSI(piH, block[2]);
    state.u = toSI(piU, block[3]);
    state.s = toSI(piS, block[4]);
    state.v = toSI(piV, block[5]);
    state.x = block[6];
    indicator1 = indicator2 = 0;
    if (block.key.valid && block.key.substance == key) {
        indicator1 = block.key.indicator1;
        indicator2 = block.key.indicator2;
        input1 = toSI(indicator1, block.key.value1);
        input2 = toSI(indicator2, block.key.value2);
    }
}

// A value of indicator k from a block that holds the user's units (converted
// while the call converts) and, on the molar basis, h, u, s and v per kmol:
// in SI per unit mass (molarMass in kg/kmol).
real UserBlockValueToSI(std::int32_t k, real value, real molarMass);

// Between an older family's working units and SI per unit mass in kelvin
// and kPa, the units the door judges states in: the value of indicator
// |kind| (1 T .. 6 v) by the family's own factors, ConvertOldFluidOutput and
// ConvertOldFluidInput with kind and molarMass while the unit system is SI.
// Other indicators pass unchanged.
real OldFluidWorkingToSI(std::int32_t kind, real x, real molarMass);
real SIToOldFluidWorking(std::int32_t kind, real x, real molarMass);

// The families' last solved states: [0] Water, [1] the refrigerants, [2] the
// Helmholtz-energy fluids, [3] NBS steam. Reset for a new problem, a
// forgotten solution and a change of unit system.
inline std::array<PropertyStateBlock, 4> PropertyStateBlocks{};
// Marks every entry not set, then puts -999 in the first six of each block.
void ResetPropertyStateBlocks();

} // namespace kav
