#include "properties/substance.h"

#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/fault_flags.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kav {

real TSubstance::isIdealGas() { return 1; }
real TSubstance::MolarMass() { return 0; }
real TSubstance::T_crit() { return 0; }
real TSubstance::P_crit() { return 0; }
real TSubstance::v_crit() { return 0; }
real TSubstance::Temperature(TPropertyArgs&) { return 0; }
real TSubstance::Pressure(TPropertyArgs&) { return 0; }
real TSubstance::Enthalpy(TPropertyArgs&) { return 0; }
real TSubstance::IntEnergy(TPropertyArgs&) { return 0; }
real TSubstance::Entropy(TPropertyArgs&) { return 0; }
real TSubstance::Volume(TPropertyArgs&) { return 0; }
real TSubstance::Quality(TPropertyArgs&) { return 0; }
real TSubstance::SpecHeat(TPropertyArgs&) { return 0; }
real TSubstance::Viscosity(TPropertyArgs&) { return 0; }
real TSubstance::Conductivity(TPropertyArgs&) { return 0; }
// The psychrometric functions belong to moist air; every other substance
// says so rather than giving a value that means nothing.
real TSubstance::WetBulb(TPropertyArgs&)
{
    ErrorNumber = 118;
    return -999;
}
real TSubstance::DewPoint(TPropertyArgs&)
{
    ErrorNumber = 119;
    return -999;
}
real TSubstance::HumRat(TPropertyArgs&)
{
    ErrorNumber = 121;
    return -999;
}
real TSubstance::RelHum(TPropertyArgs&)
{
    PropertyNotAvailable("RelHum");
    return -999;
}
real TSubstance::Prandtl(TPropertyArgs&) { return 0; }
real TSubstance::IsentropicIndex(TPropertyArgs&) { return 0; }

real TSubstance::SurfaceTension(TPropertyArgs&)
{
    PropertyNotAvailable("Surface tension");
    return 0;
}

real TSubstance::VolExpCoef(TPropertyArgs&)
{
    PropertyNotAvailable("VolExpCoef");
    return 0;
}

void TSubstance::MakePlotCurve(std::int32_t, std::int32_t&, PlotCurveValues& values, std::int32_t&,
                               std::vector<real>&, std::vector<real>&)
{
    for (int k = 1; k <= 10; ++k)
        values[k] = 0;
}

bool TSubstance::AnswerTemperatureRange(real&, real&) { return false; }

real TSubstance::AnswerStateTemperature() { return std::numeric_limits<real>::quiet_NaN(); }

bool TSubstance::AnswerSaturatedPhasesHold() { return true; }

PropertyStateBlock* TSubstance::AnswerStateBlock() { return nullptr; }

bool TSubstance::AnswerSolvedState(SolvedState&, std::int32_t&, real&, std::int32_t&, real&) { return false; }

real TSubstance::AnswerSaturationPressure(real, bool, real) { return std::numeric_limits<real>::quiet_NaN(); }

real TSubstance::AnswerCriticalTemperature() { return std::numeric_limits<real>::quiet_NaN(); }

bool TSubstance::AnswerDirectState(SolvedState&) { return false; }

real SolvedState::Value(std::int32_t k) const
{
    switch (k) {
    case piT: return T;
    case piP: return P;
    case piH: return h;
    case piU: return u;
    case piS: return s;
    case piV: return v;
    case piX: return x;
    default: return std::numeric_limits<real>::quiet_NaN();
    }
}

void TSubstance::RefuseAnswer(std::int32_t slot, std::int32_t fault, real stateK)
{
    real low = 0, high = 0;
    const std::string bound = AnswerFaultText(slot, fault);
    if (AnswerTemperatureRange(low, high) && std::isfinite(stateK)) {
        const std::string range = std::isfinite(high) ? UserTemperatureRangeText(low, high)
                                                      : UserQuantityName(pkTemperature) + " > " +
                                                            UserNumberText(pkTemperature, low, RangeLimit::Lower);
        SetError(137, range + (bound.empty() ? "" : " where " + bound), UserTemperatureText(stateK));
    } else {
        SetError(142, PropertySlotName(slot));
    }
    if (HelpId >= 1)
        PendingHelpContext = HelpId;
}

std::string PropertySlotName(std::int32_t slot)
{
    static constexpr const char* names[] = {
        "",          "isIdealGas", "MolarMass", "T_crit",   "P_crit",       "v_crit",          "Temperature",
        "Pressure",  "Enthalpy",   "IntEnergy", "Entropy",  "Volume",       "Quality",         "SpecHeat",
        "Viscosity", "Conductivity", "WetBulb", "DewPoint", "HumRat",       "RelHum",          "Prandtl",
        "IsentropicIndex", "SurfaceTension", "VolExpCoef",
    };
    return slot >= 1 && slot <= 23 ? names[slot] : "";
}

std::string AnswerFaultText(std::int32_t slot, std::int32_t fault)
{
    switch (fault) {
    case afArithmetic:
    case afNotFinite: return "its formulas give a number";
    case afNotPositive: return PropertySlotName(slot) + (slot == 22 ? " >= 0" : " > 0");
    case afRatioBelowOne: return "cp/cv >= 1";
    case afHeatCapacities: return "cp > 0 and cv > 0";
    case afQuality: return "its quality lies within 0 to 1";
    case afSaturatedPhases: return "its saturated vapour is lighter than its liquid, with h'' > h'";
    default: return "";
    }
}

namespace {

real DispatchSlot(TSubstance& s, std::int32_t slot, TPropertyArgs& a)
{
    switch (slot) {
    case 1: return s.isIdealGas();
    case 2: return s.MolarMass();
    case 3: return s.T_crit();
    case 4: return s.P_crit();
    case 5: return s.v_crit();
    case 6: return s.Temperature(a);
    case 7: return s.Pressure(a);
    case 8: return s.Enthalpy(a);
    case 9: return s.IntEnergy(a);
    case 10: return s.Entropy(a);
    case 11: return s.Volume(a);
    case 12: return s.Quality(a);
    case 13: return s.SpecHeat(a);
    case 14: return s.Viscosity(a);
    case 15: return s.Conductivity(a);
    case 16: return s.WetBulb(a);
    case 17: return s.DewPoint(a);
    case 18: return s.HumRat(a);
    case 19: return s.RelHum(a);
    case 20: return s.Prandtl(a);
    case 21: return s.IsentropicIndex(a);
    case 22: return s.SurfaceTension(a);
    case 23: return s.VolExpCoef(a);
    default: return 0;
    }
}

// A temperature answer (slot 6, 16, 17) in K: the user's unit while the call
// converts (the interpreter's calls do).
real AnswerKelvin(real T)
{
    ConvertPropertyToSI(pkTemperature, T);
    return T;
}

// A temperature found by a search may lie beyond the range by what the
// searches leave: a part in 1e8 at the top of a refrigerant's range, and
// where the pair fixes T only loosely (u and s of a liquid, which change
// nearly alike) some parts in 1e5 (R152a's liquid at its lowest 213 K came
// back at 212.998 K).
constexpr real kFoundTemperatureSlack = 1e-4L;

} // namespace

std::int32_t CheckPropertyAnswer(TSubstance& s, std::int32_t slot, real value)
{
    if (!std::isfinite(value))
        return afNotFinite;
    switch (slot) {
    case 6: {
        const real K = AnswerKelvin(value);
        if (!(K > 0))
            return afNotPositive;
        real low = 0, high = 0;
        if (s.AnswerTemperatureRange(low, high) &&
            !(K >= low * (1 - kFoundTemperatureSlack) && K <= high * (1 + kFoundTemperatureSlack)))
            return afTemperatureRange;
        break;
    }
    case 16:
    case 17:
        if (!(AnswerKelvin(value) > 0))
            return afNotPositive;
        break;
    case 7:
    case 11:
    case 13:
    case 14:
    case 15:
    case 20:
        if (!(value > 0))
            return afNotPositive;
        break;
    case 22:
        if (!(value >= 0))
            return afNotPositive;
        break;
    case 12:
        if (!(value == 100 || value == -100 || (value >= 0 && value <= 1)))
            return afQuality;
        break;
    case 21:
        if (IsentropicIndexParts.set && !(IsentropicIndexParts.cp > 0 && IsentropicIndexParts.cv > 0))
            return afHeatCapacities;
        if (!(value >= 1))
            return afRatioBelowOne;
        break;
    default: break;
    }
    // Every property of a saturated or two-phase state stands on both
    // phases (judged with the state where the family keeps one).
    if (slot >= 6 && slot <= 23 && !s.AnswerStateBlock() && !s.AnswerSaturatedPhasesHold())
        return afSaturatedPhases;
    return afNone;
}

bool SlotAnswersFromState(std::int32_t slot)
{
    return (slot >= 6 && slot <= 15) || slot == 20 || slot == 21 || slot == 23;
}

real WrittenDigitUnit(real value)
{
    if (!std::isfinite(value) || value == 0)
        return 0;
    const real magnitude = std::floor(std::log10(std::fabs(value)));
    for (int n = 1; n <= 12; ++n) {
        const real unit = std::pow(10.0L, magnitude - (n - 1));
        if (std::fabs(std::round(value / unit) * unit - value) <= 1e-13L * std::fabs(value))
            return unit;
    }
    return 0;
}

bool GivesBack(std::int32_t k, real given, real own)
{
    if (!std::isfinite(given) || !std::isfinite(own))
        return false;
    const real d = std::fabs(given - own);
    switch (k) {
    case piT:
    case piP: return d <= 1e-4L * std::fabs(given);
    case piH:
    case piU: return d <= 1e-3L * (std::fabs(given) + 100);
    case piS: return d <= 1e-3L * (std::fabs(given) + 1);
    case piV: return d <= 1e-3L * std::fabs(given);
    case piX: return d <= 1e-3L;
    default: return true;
    }
}

namespace {

// A value of the judged state in the user's units, with its unit.
std::string UserQuantityText(std::int32_t kind, real value, real molarMass, int digits)
{
    return UserValueText(kind, value, molarMass, digits);
}


// Pairs whose state the family finds directly from the two values: the
// state is its own direct state.
bool DirectPair(std::int32_t i1, std::int32_t i2)
{
    return (i1 == piT && (i2 == piP || i2 == piX)) || (i1 == piP && i2 == piX);
}

// The judgement itself (JudgeSolvedState without the memory of the block).
std::int32_t JudgeState(TSubstance& s, const SolvedState& st, std::int32_t i1, real v1, std::int32_t i2, real v2)
{
    for (real value : {st.T, st.P, st.h, st.u, st.s, st.v, st.x})
        if (!std::isfinite(value))
            return afNotFinite;
    real low = 0, high = 0;
    if (s.AnswerTemperatureRange(low, high) &&
        !(st.T >= low * (1 - kFoundTemperatureSlack) && st.T <= high * (1 + kFoundTemperatureSlack))) {
        s.RefuseAnswer(6, afTemperatureRange, st.T);
        return afTemperatureRange;
    }
    const bool wet = st.x >= 0 && st.x <= 1;
    if (!(wet || st.x == 100 || st.x == -100)) {
        s.RefuseAnswer(12, afQuality, st.T);
        return afQuality;
    }
    if (!(st.T > 0) || !(st.P > 0)) {
        s.RefuseAnswer(st.T > 0 ? 7 : 6, afNotPositive, st.T);
        return afNotPositive;
    }
    const real Tc = s.AnswerCriticalTemperature();
    const real M = s.MolarMass();
    // (Text only for a refusal: the property calls are the hot path.)
    auto at = [&] { return " at " + UserQuantityText(pkTemperature, st.T, M, 9); };
    if (wet) {
        // A quality given at Tc itself (the critical point) stands.
        if (std::isfinite(Tc) && st.T > Tc * (1 + 1e-9L)) {
            SetError(209);
            return afWetAboveCritical;
        }
        if (!s.AnswerSaturatedPhasesHold()) {
            s.RefuseAnswer(12, afSaturatedPhases, st.T);
            return afSaturatedPhases;
        }
    } else if (std::isfinite(Tc) && st.T < Tc) {
        // Stable by the family's own equation: a liquid not below the
        // pressure at which it boils, a vapour not above the one at which it
        // condenses (to a part in 1e4, what the saturation temperature's
        // inverse and the searches' ends leave beside the line, or 0.01 K
        // in temperature).
        const bool liquid = st.x == -100;
        const real Ps = s.AnswerSaturationPressure(st.T, liquid, st.P);
        // A stiff liquid found from a pair without P (v with s or u) has its
        // temperature to some millikelvins and its pressure only to
        // kilopascals: beside its saturation pressure it is judged by how
        // far its temperature lies beyond the saturation temperature of its
        // pressure, 0.01 K at most.
        auto beyond = [&] {
            if (!(liquid ? st.P < Ps * (1 - 1e-4L) : st.P > Ps * (1 + 1e-4L)))
                return false;
            const real T2 = liquid ? st.T - 0.01L : st.T + 0.01L;
            const real Ps2 = s.AnswerSaturationPressure(T2, liquid, st.P);
            return !std::isfinite(Ps2) || (liquid ? st.P < Ps2 : st.P > Ps2);
        };
        if (std::isfinite(Ps) && Ps > 0 && beyond()) {
            SetError(140, std::string(liquid ? "P >= " : "P <= ") + UserQuantityText(pkPressure, Ps, M, 6) +
                              (liquid ? " (where it boils) for the liquid" : " (where it condenses) for the vapour") +
                              at() + "; a search ended on a " + (liquid ? "liquid" : "vapour") + " at " +
                              UserQuantityText(pkPressure, st.P, M, 6));
            if (s.HelpId >= 1)
                PendingHelpContext = s.HelpId;
            return afUnstable;
        }
    }
    if (i1 == 0 || DirectPair(i1, i2))
        return afNone;
    // The family's own state at the T and P (or T and quality) found gives
    // both inputs back. A saturated liquid raised above its saturation
    // pressure (the refrigerants' compressed liquid found from h and s keeps
    // the quality 0) is judged as the liquid it is.
    SolvedState own = st;
    if (st.x == 0 && std::isfinite(Tc) && st.T < Tc) {
        const real Ps = s.AnswerSaturationPressure(st.T, true, st.P);
        if (std::isfinite(Ps) && st.P > Ps * (1 + 1e-4L))
            own.x = -100;
    }
    const std::int32_t error = ErrorNumber;
    own.wanted = (1u << i1) | (1u << i2);
    const bool found = s.AnswerDirectState(own);
    ErrorNumber = error;
    if (!found)
        return afNone;
    bool first = GivesBack(i1, v1, own.Value(i1)), second = GivesBack(i2, v2, own.Value(i2));
    if (!(first && second)) {
        // Beyond the searches' own ends: still within the criterion the
        // states are held to against their references (h within 5 % of the
        // latent heat at T, s within that over T, v within 10 %, the
        // quality within 0.05, T within 2 K; 25 kJ/kg in h without a latent
        // heat), the
        // fits of a saturated state and of the phase beside it parting by
        // that much (Water's saturated vapour's s and its superheated
        // equation's, 0.014 kJ/kg-K apart at its triple point).
        real latent = 0;
        if (std::isfinite(Tc) && st.T < Tc) {
            SolvedState liquid = st, vapour = st;
            liquid.x = 0;
            vapour.x = 1;
            const std::int32_t kept = ErrorNumber;
            if (s.AnswerDirectState(liquid) && s.AnswerDirectState(vapour))
                latent = vapour.h - liquid.h;
            ErrorNumber = kept;
        }
        const real dh = latent > 0 ? 0.05L * latent : 25;
        auto within = [&](std::int32_t k, real given, real ownValue) {
            const real d = std::fabs(given - ownValue);
            switch (k) {
            case piH:
            case piU: return d <= dh;
            case piS: return d <= dh / st.T;
            case piV: return d <= 0.1L * std::fabs(ownValue);
            case piX: return d <= 0.05L;
            case piT: return d <= 2;
            // A stiff liquid's pressure at its T and v moves by kilopascals
            // for a part in 1e10 of v (its T by 1e-4 K): a liquid is judged
            // by its other value, which its search held at P.
            case piP: return st.x == -100 || d <= 1e-2L * std::fabs(given);
            default: return GivesBack(k, given, ownValue);
            }
        };
        first = first || within(i1, v1, own.Value(i1));
        second = second || within(i2, v2, own.Value(i2));
    }
    if (first && second)
        return afNone;
    auto kindOf = [](std::int32_t k) { return k == piX ? 0 : k; };
    std::string values;
    for (std::int32_t k : {i1, i2}) {
        if (!values.empty())
            values += " and ";
        values += std::string(PropertyLetter(k)) + " = " +
                  (k == piX ? SignificantDigitsText(own.Value(k), 6) : UserQuantityText(kindOf(k), own.Value(k), M, 6));
    }
    SetError(148, SubstanceDisplayName(s),
             "its state found" + at() + " and " + UserQuantityText(pkPressure, st.P, M, 6) + " has " + values);
    if (s.HelpId >= 1)
        PendingHelpContext = s.HelpId;
    return afNotGivenBack;
}

} // namespace

std::int32_t JudgeSolvedState(TSubstance& s)
{
    PropertyStateBlock* block = s.AnswerStateBlock();
    if (!block)
        return afNone;
    if (block->key.valid && block->key.judged)
        return afNone;
    SolvedState st;
    std::int32_t i1 = 0, i2 = 0;
    real v1 = 0, v2 = 0;
    if (!s.AnswerSolvedState(st, i1, v1, i2, v2))
        return afNone;
    // What the judgement computes may raise arithmetic flags of its own;
    // they belong to no answer.
    std::fexcept_t flags{};
    std::fegetexceptflag(&flags, kFaultFlagMask);
    const std::int32_t fault = JudgeState(s, st, i1, v1, i2, v2);
    std::fesetexceptflag(&flags, kFaultFlagMask);
    if (fault == afNone)
        block->key.judged = block->key.valid;
    else
        block->fill(999);
    return fault;
}

real CallPropertySlot(TSubstance& s, std::int32_t slot, TPropertyArgs& a)
{
    // The compiler's trial at arguments of 1 only checks the letters, and
    // the placeholder has no substance to answer for.
    if (s.ValidateOnly || s.SubstanceNo == 0 || slot < 1 || slot > 23)
        return DispatchSlot(s, slot, a);
    const int callers = RaisedFaultFlags();
    std::fexcept_t saved{};
    if (callers != 0) {
        std::fegetexceptflag(&saved, kFaultFlagMask);
        std::feclearexcept(kFaultFlagMask);
    }
    if (slot == 21)
        IsentropicIndexParts = {};
    real value = DispatchSlot(s, slot, a);
    asm volatile("" : "+m"(value));  // computed before the flags are read
    const int raised = RaisedFaultFlags();
    if (raised != 0)
        std::feclearexcept(kFaultFlagMask);
    if (callers != 0)
        std::fesetexceptflag(&saved, kFaultFlagMask);
    // An arithmetic error a formula inside the call reported through the
    // error state (a logarithm or root of a trial point's value) is the
    // call's refusal, never the equation's error.
    if (ErrorNumber == 4 || ErrorNumber == 5 || ErrorNumber == 6 || ErrorNumber == 8 || ErrorNumber == 11) {
        ErrorNumber = 0;
        s.RefuseAnswer(slot, afArithmetic, s.AnswerStateTemperature());
        return -999;
    }
    if (ErrorNumber > 0)
        return value;
    // The state the answer comes from is judged before the answer leaves.
    if (raised == 0 && SlotAnswersFromState(slot) && JudgeSolvedState(s) != afNone)
        return -999;
    const std::int32_t fault = raised != 0 ? static_cast<std::int32_t>(afArithmetic) : CheckPropertyAnswer(s, slot, value);
    if (fault == afNone)
        return value;
    const real stateK = fault == afTemperatureRange || (slot == 6 && std::isfinite(value)) ? AnswerKelvin(value)
                                                                                           : s.AnswerStateTemperature();
    s.RefuseAnswer(slot, fault, stateK);
    return -999;
}

std::int32_t PropertySlotOf(std::int32_t opcode, std::int32_t subCode)
{
    switch (opcode) {
    case opTemperature: return 6;
    case opPressure: return 7;
    case opEnthalpy: return 8;
    case opIntEnergy: return 9;
    case opEntropy: return 10;
    case opVolume:
    case opDensity: return 11;
    case opQuality: return 12;
    case opWetBulb: return 16;
    case opDewPoint: return 17;
    case opHumRat: return 18;
    case opRelHum: return 19;
    case opTransport: {
        static constexpr std::int32_t slots[] = {0, 13, 14, 15, 20, 21, 22, 23};
        return subCode >= 1 && subCode <= 7 ? slots[subCode] : 0;
    }
    case opConstant: {
        static constexpr std::int32_t slots[] = {0, 2, 3, 4, 5, 1};
        return subCode >= 1 && subCode <= 5 ? slots[subCode] : 0;
    }
    default: return 0;
    }
}

std::int32_t PropertySlotResultKind(std::int32_t slot)
{
    static constexpr std::int32_t kinds[] = {
        0,                                // unused
        0, pkMolarMass, pkTemperature, pkPressure, pkVolume,                  // 1..5
        pkTemperature, pkPressure, pkEnthalpy, pkIntEnergy, pkEntropy,         // 6..10
        pkVolume, pkQuality, pkSpecificHeat, pkViscosity, pkConductivity,      // 11..15
        pkWetBulb, pkDewPoint, pkHumidityRatio, pkRelativeHumidity,            // 16..19
        0, 0, pkSurfaceTension, 0,                                             // 20..23
    };
    return slot >= 1 && slot <= 23 ? kinds[slot] : 0;
}

void PropertyNotAvailable(std::string_view property)
{
    SetError(215, property);
}

real SIToUserUnits(std::int32_t kind, real si, real molarMass)
{
    const bool conversion = PropertyConversionOn;
    PropertyConversionOn = true;
    ConvertPropertyFromSI(kind, si);
    PropertyConversionOn = conversion;
    if (UnitSystem.MolarBasis() && kind >= pkEnthalpy && kind <= pkVolume && molarMass > 0)
        si *= molarMass;
    return si;
}

real UserToSIUnits(std::int32_t kind, real user, real molarMass)
{
    if (UnitSystem.MolarBasis() && kind >= pkEnthalpy && kind <= pkVolume && molarMass > 0)
        user /= molarMass;
    const bool conversion = PropertyConversionOn;
    PropertyConversionOn = true;
    ConvertPropertyToSI(kind, user);
    PropertyConversionOn = conversion;
    return user;
}

namespace {

std::string WithUnit(std::string text, std::int32_t kind)
{
    const std::string unit = GetPropertyUnitText(kind);
    return unit.empty() ? text : text + " " + unit;
}

} // namespace

std::string UserValueText(std::int32_t kind, real si, real molarMass, int digits)
{
    return WithUnit(SignificantDigitsText(SIToUserUnits(kind, si, molarMass), digits), kind);
}

std::string UserLimitText(std::int32_t kind, real si, RangeLimit side, real molarMass)
{
    return WithUnit(UserNumberText(kind, si, side, molarMass), kind);
}

std::string UserNumberText(std::int32_t kind, real si, RangeLimit side, real molarMass)
{
    // Six digits at least: a limit a user's value lies just beyond is shown
    // with the digits that tell them apart (2879.514 kJ/kg, not 2879.5).
    const real value = SIToUserUnits(kind, si, molarMass);
    auto accepted = [&](const std::string& text) {
        real shown = 0;
        return !ReadShownNumber(text, shown) || (side == RangeLimit::Lower ? shown >= value : shown <= value);
    };
    // A limit stated to the thousandth (a range's end, 0 C) as it is
    // stated, where that allows nothing the limit refuses.
    const real thousandths = std::round(value * 1000);
    if (std::fabs(thousandths - value * 1000) <= 1e-6L * std::max<real>(1, std::fabs(value))) {
        const std::string text = ThousandthsText(value);
        real shown = 0;
        if (accepted(text) || (ReadShownNumber(text, shown) && std::fabs(shown - value) <= 1e-15L * std::fabs(value)))
            return text;
    }
    // Rounded outward at the sixth digit, so that the limit shown allows
    // every value the limit allows.
    real shownValue = value;
    if (value != 0 && std::isfinite(value)) {
        const real scale = std::pow(10.0L, std::floor(std::log10(std::fabs(value))) - 5);
        shownValue = (side == RangeLimit::Lower ? std::ceil(value / scale) : std::floor(value / scale)) * scale;
    }
    std::string text = SignificantDigitsText(shownValue, 6);
    for (int n = 7; n <= 20 && !accepted(text); ++n)
        text = SignificantDigitsText(value, n);
    return text;
}

std::string UserTemperatureText(real K) { return WithUnit(ThousandthsText(SIToUserUnits(pkTemperature, K, 0)), pkTemperature); }

const char* PropertyLetter(std::int32_t indicator)
{
    static constexpr const char* letters[] = {"", "T", "P", "h", "u", "s", "v", "x"};
    return indicator >= piT && indicator <= piX ? letters[indicator] : "";
}

std::string UserQuantityName(std::int32_t kind)
{
    const char* letter = kind == pkTemperature ? "T" : kind == pkPressure ? "P" : kind == pkEnthalpy ? "h"
                         : kind == pkIntEnergy ? "u" : kind == pkEntropy ? "s" : kind == pkVolume ? "v" : "";
    const std::string unit = GetPropertyUnitText(kind);
    return std::string(letter) + (unit.empty() ? "" : " [" + unit + "]");
}

std::string UserTemperatureRangeText(real lowK, real highK)
{
    return UserNumberText(pkTemperature, lowK, RangeLimit::Lower) + " < " + UserQuantityName(pkTemperature) + " < " +
           UserNumberText(pkTemperature, highK, RangeLimit::Upper);
}

std::string UserTemperatureLimitsText(real lowK, real highK)
{
    return ExactLimitText(SIToUserUnits(pkTemperature, lowK), RangeLimit::Lower) + " < " +
           UserQuantityName(pkTemperature) + " < " +
           ExactLimitText(SIToUserUnits(pkTemperature, highK), RangeLimit::Upper);
}

std::string RangeLimitText(real limit, RangeLimit side)
{
    auto accepted = [&](const std::string& text) {
        real shown = 0;
        if (!ReadShownNumber(text, shown))
            return true;
        // A limit held in double precision is shown by its shortest text.
        if (static_cast<double>(shown) == static_cast<double>(limit))
            return true;
        return side == RangeLimit::Lower ? shown >= limit : shown <= limit;
    };
    std::string text = FormatValueText(NumberFormat{}, limit);
    for (int n = AutoFormatDigits + 1; n <= 20 && !accepted(text); ++n)
        text = SignificantDigitsText(limit, n);
    return text;
}

std::string SignificantDigitsText(real x, int digits)
{
    const NumberFormat format = ChooseAutoFormat(digits, x);
    std::string text = FormatNumberText(format, x);
    if (format.kind == nfFixed && text.find(LocaleDecimalSeparator) != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == LocaleDecimalSeparator)
            text.pop_back();
    }
    return text;
}

bool ReadShownNumber(std::string text, real& value)
{
    if (LocaleDecimalSeparator != '.')
        std::replace(text.begin(), text.end(), LocaleDecimalSeparator, '.');
    return TryTextToExtended(text, value);
}

std::string QualityStateText(real x)
{
    if (x == 0)
        return "the saturated liquid";
    if (x == 1)
        return "the saturated vapour";
    return "a two-phase state of quality " + FormatValueText(NumberFormat{}, x);
}

std::string ThousandthsText(real limit)
{
    std::string text = FormatNumberText(NumberFormat{nfFixed, 3, 0}, limit);
    if (text.find(LocaleDecimalSeparator) != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == LocaleDecimalSeparator)
            text.pop_back();
    }
    return text;
}

std::string ExactLimitText(real limit, RangeLimit side)
{
    const real thousandths = std::round(limit * 1000);
    if (std::fabs(thousandths - limit * 1000) <= 1e-6L * std::max<real>(1, std::fabs(limit)))
        return ThousandthsText(limit);
    return RangeLimitText(limit, side);
}

bool TransportWithinBands(const TransportBands& bands, real T, real P)
{
    const std::vector<real>& top = bands.topT;
    // In the user's unit system, as every refusal names its limit.
    auto kelvin = [](real limit) { return UserTemperatureText(limit); };
    // A limit given in another unit comes back through the working units a
    // few ulps off: the slack keeps it inside.
    const real slackT = 1e-9L;
    if (top.empty() || T < bands.lowestT - slackT || T > top.back() + slackT) {
        SetError(137, kelvin(bands.lowestT) + " <= T <= " + kelvin(top.empty() ? bands.lowestT : top.back()),
                 UserValueText(pkTemperature, T, 0, 7));
        return false;
    }
    std::size_t k = 0;
    while (k + 1 < top.size() && T > top[k] + slackT)
        ++k;
    if (P <= bands.highestP[k] * (1 + 1e-12L))
        return true;
    const std::string band =
        k == 0 ? kelvin(bands.lowestT) + " <= T <= " : kelvin(top[k - 1]) + " < T <= ";
    SetError(140, "P <= " + UserLimitText(pkPressure, bands.highestP[k], RangeLimit::Upper) + " for " + band +
                      kelvin(top[k]));
    return false;
}

std::string SubstanceDisplayName(const TPropertyCallNode& node, std::string_view fallback)
{
    const std::int32_t row = node.SubstanceNo;
    if (row >= 1 && row <= SubstanceCount && row < static_cast<std::int32_t>(SubstanceTable.size()))
        return SubstanceTable[row].Name;
    return std::string(fallback);
}

void AddPropertyWarning(const std::string& text)
{
    if (PropertyWarningSink)
        PropertyWarningSink(text);
}

void WarnPropertyRange(const TPropertyCallNode& node, std::string_view rangeText, std::string_view fallbackName)
{
    if (node.ValidateOnly || ErrorNumber > 0)
        return;
    AddPropertyWarning(SubstanceDisplayName(node, fallbackName) + LoadMessageText(146) + std::string(rangeText));
}

bool SameBits(real a, real b)
{
    return std::memcmp(&a, &b, 10) == 0;  // x86-64 keeps the 80 bits in the first 10 bytes
}

bool PropertyStateBlock::Holds(std::int32_t substance, std::int32_t indicator1, std::int32_t indicator2,
                               real value1, real value2) const
{
    return key.valid && key.substance == substance && key.indicator1 == indicator1 &&
           key.indicator2 == indicator2 && SameBits(key.value1, value1) && SameBits(key.value2, value2) &&
           key.conversion == PropertyConversionOn && key.units == UnitSystem;
}

void PropertyStateBlock::Remember(std::int32_t substance, std::int32_t indicator1, std::int32_t indicator2,
                                  real value1, real value2)
{
    key.valid = true;
    key.judged = false;
    key.substance = substance;
    key.indicator1 = indicator1;
    key.indicator2 = indicator2;
    key.value1 = value1;
    key.value2 = value2;
    key.conversion = PropertyConversionOn;
    key.units = UnitSystem;
}

real UserBlockValueToSI(std::int32_t k, real value, real molarMass)
{
    if (k >= piT && k <= piV)
        ConvertPropertyToSI(k, value);
    if (k >= piH && k <= piV && UnitSystem.MolarBasis())
        value /= molarMass;
    return value;
}

namespace {

// While it lives, UnitSystem is SI per unit mass in kelvin and kPa; the
// user's comes back after.
class SIUnitsScope {
public:
    SIUnitsScope() : saved_(UnitSystem)
    {
        static const TUnitSystemRec si = [] {
            TUnitSystemRec u = FactoryUnitSystem();
            u.SetEnglishUnits(false);
            u.SetMolarBasis(false);
            u.SetAbsoluteTemperature(true);
            u.SetBarOrAtm(false);
            return u;
        }();
        UnitSystem = si;
    }
    ~SIUnitsScope() { UnitSystem = saved_; }
    SIUnitsScope(const SIUnitsScope&) = delete;
    SIUnitsScope& operator=(const SIUnitsScope&) = delete;

private:
    TUnitSystemRec saved_;
};

bool StateIndicator(std::int32_t kind) { return (kind >= piT && kind <= piV) || (kind >= -piV && kind <= -piT); }

} // namespace

real OldFluidWorkingToSI(std::int32_t kind, real x, real molarMass)
{
    if (!StateIndicator(kind))
        return x;
    SIUnitsScope si;
    ConvertOldFluidOutput(kind, x, molarMass);
    return x;
}

real SIToOldFluidWorking(std::int32_t kind, real x, real molarMass)
{
    if (!StateIndicator(kind))
        return x;
    SIUnitsScope si;
    ConvertOldFluidInput(kind, x, molarMass);
    return x;
}

void ResetPropertyStateBlocks()
{
    for (auto& block : PropertyStateBlocks) {
        block.fill(NotSetValue);
        for (int k = 0; k < 6; ++k)
            block[k] = -999;
    }
}

} // namespace kav
