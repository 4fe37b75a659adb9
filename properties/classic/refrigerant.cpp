#include "properties/classic/refrigerant.h"

#include "properties/classic/refrigerant_kernels.h"
#include "properties/classic/refrigerant_solver.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"
#include "runtime/embedded_files.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <new>
#include <sstream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

extern const kav::EmbeddedFile kav_refrigerant_data[];

namespace kav {

namespace {

constexpr std::array<real, 4> kNoSigma{-999, -999, -999, -999};

std::string Auto(real x, int digits)
{
    return FormatValueText(NumberFormat{nfAutomatic, static_cast<std::int16_t>(digits), 0}, x);
}

// A range of temperatures (K) as message 137 shows it (a transport
// correlation's, a saturated liquid's).
std::string RangeText(real low, real high) { return UserTemperatureLimitsText(low, high); }

// A temperature limit (K) found by a search, as a message names it: to
// 0.001 K, inward (an upper limit down, a lower one up), so that the limit
// named answers and the states beyond it within 0.001 K are few.
std::string FoundLimitText(real K, RangeLimit side)
{
    const real m = K * 1000, nearest = std::round(m);
    if (std::fabs(m - nearest) <= 1e-6L * std::max<real>(1, std::fabs(K)))
        return ThousandthsText(nearest / 1000);
    return ThousandthsText((side == RangeLimit::Upper ? std::floor(m) : std::ceil(m)) / 1000);
}

// A range found by a search (its limits in K), named in the user's unit to
// 0.001 of it, inward.
std::string FoundRangeText(real lowK, real highK)
{
    return FoundLimitText(SIToUserUnits(pkTemperature, lowK), RangeLimit::Lower) + " < " +
           UserQuantityName(pkTemperature) + " < " +
           FoundLimitText(SIToUserUnits(pkTemperature, highK), RangeLimit::Upper);
}

// Between a temperature (R) that holds and one that does not, to a part in
// 1e10 of the one that does not.
template <class Holds> void Narrow(real& good, real& bad, Holds holds)
{
    while (std::fabs(bad - good) > 1e-10L * std::fabs(bad)) {
        const real mid = (good + bad) / 2;
        (holds(mid) ? good : bad) = mid;
    }
}

// From a temperature that does not hold outward, in steps doubling from
// step (40 at most): whether one that holds comes before limit. good is
// that temperature, limit where the limit comes first, or the last tried;
// bad the last that did not hold before it.
template <class Holds> bool StepOutward(real& bad, real& good, real step, real limit, Holds holds)
{
    good = bad;
    for (int i = 0; i < 40; ++i) {
        good = bad + step;
        if (step < 0 ? good <= limit : good >= limit) {
            good = limit;
            return false;
        }
        if (holds(good))
            return true;
        bad = good;
        step *= 2;
    }
    return false;
}

real& Last(int entry) { return RefrigerantLastState[static_cast<std::size_t>(entry - 1)]; }

// The call node's indicators and arguments, put back when the saver ends.
class CallSaver {
public:
    CallSaver(TPropertyCallNode& node, TPropertyArgs& args)
        : node_(node), args_(args), indicators_(node.Indicators), saved_(args)
    {
    }
    ~CallSaver()
    {
        node_.Indicators = indicators_;
        args_ = saved_;
    }
    CallSaver(const CallSaver&) = delete;
    CallSaver& operator=(const CallSaver&) = delete;

private:
    TPropertyCallNode& node_;
    TPropertyArgs& args_;
    std::array<std::int32_t, 3> indicators_;
    TPropertyArgs saved_;
};

class LastStateSaver {
public:
    LastStateSaver() : saved_(RefrigerantLastState), fluid_(RefrigerantLastFluid) {}
    ~LastStateSaver()
    {
        RefrigerantLastState = saved_;
        RefrigerantLastFluid = fluid_;
    }
    LastStateSaver(const LastStateSaver&) = delete;
    LastStateSaver& operator=(const LastStateSaver&) = delete;

private:
    PropertyStateBlock saved_;
    std::int32_t fluid_;
};

// Whether the backward step of a difference was refused where the state
// itself was not: it landed on the saturation line (204: at low pressures
// the saturation pressure falls over 0.001 degree by about the 1e-4 that the
// saturated vapour's pressure is moved), beyond the range (137, 140: the
// lowest temperatures, the gas branch's end next to Tc), or on no state of
// the equation (210: R500's dense fluid at Tc, whose volume below Tc lies
// inside the dome). The step is then taken forward, as where it crosses a
// phase boundary, and the refusal forgotten.
bool StepRefused()
{
    if (ErrorNumber != 204 && ErrorNumber != 137 && ErrorNumber != 140 && ErrorNumber != 210)
        return false;
    ErrorNumber = 0;
    PendingHelpContext = 0;
    return true;
}

// The compiler's trial call solves the state at arguments of 1 in the
// user's units (1 K, 1 R, 1 kPa ...), where the family's range can refuse
// it: that says nothing of the equation, which compiles. Nor does a trial
// above the critical point with a quality: 1 C and 1 F lie above R14's Tc
// (227.5 K), where SpecHeat(R14, T=..., x=...) failed to compile (209).
bool ForgiveTrialRange()
{
    if (ErrorNumber != 137 && ErrorNumber != 140 && ErrorNumber != 209)
        return false;
    ErrorNumber = 0;
    PendingHelpContext = 0;
    return true;
}

} // namespace

real StielThodosViscosityTerm(real rhoR, bool& inRange)
{
    inRange = true;
    if (rhoR <= 0.1L)
        return 1.656L * CalcPower(rhoR, 1.111L);
    if (rhoR <= 0.9L)
        return 0.0607L * CalcPower(9.045L * rhoR + 0.63L, 1.739L);
    if (rhoR <= 2.2L)
        return std::pow(10.0L, 4 - std::pow(10.0L, 0.6439L - 0.1005L * rhoR));
    if (rhoR < 2.6L) {
        const real c = rhoR * rhoR * rhoR - 10.65L;
        return std::pow(10.0L, 4 - std::pow(10.0L, 0.6439L - 0.1005L * rhoR - 0.000475L * c * c));
    }
    inRange = false;
    return 0;
}

real StielThodosConductivityTerm(real rhoR, bool& inRange)
{
    inRange = true;
    if (rhoR <= 0.5L)
        return 5.8576e-5L * (std::exp(0.535L * rhoR) - 1);
    if (rhoR <= 2)
        return 5.48104e-5L * (std::exp(0.67L * rhoR) - 1.069L);
    if (rhoR <= 2.8L)
        return 1.2451584e-5L * (std::exp(1.155L * rhoR) + 2.016L);
    inRange = false;
    return 0;
}

// ---- TRefrigerant ---------------------------------------------------------------

TRefrigerant::TRefrigerant(std::int32_t fluidNumber, real molarMass, bool isBlend, const std::array<real, 4>& sigma)
{
    FluidNumber = fluidNumber;
    Coefs = GetRefrigerantCoefs(fluidNumber);
    M = molarMass;
    IsBlend = isBlend ? 1 : 0;
    if (fluidNumber == 10) {
        PlotTLow = 360;
        PlotTHigh = 1260;
    }
    SigmaTMin = sigma[0];
    SigmaTMax = sigma[1];
    Sigma0 = sigma[2];
    SigmaExponent = sigma[3];
}

bool TRefrigerant::Load()
{
    if (!Coefs) {
        SetError(215, "Thermodynamic");
        PendingHelpContext = HelpId;
        return false;
    }
    if (!Coefs->complete) {
        // Entries of the equation of state that were never published: no
        // value is made up for them.
        SetError(215, "Thermodynamic");
        PendingHelpContext = HelpId;
        return false;
    }
    LoadRefrigerantCoefs(FluidNumber, *Coefs);
    return true;
}

real TRefrigerant::isIdealGas() { return 0; }

real TRefrigerant::MolarMass() { return M; }

real TRefrigerant::T_crit()
{
    if (!Coefs)
        return Load() ? 0 : -999;
    real x = Coefs->e[rcTc];
    ConvertOldFluidOutput(1, x, M);
    return x;
}

real TRefrigerant::P_crit()
{
    if (!Coefs)
        return Load() ? 0 : -999;
    real x = Coefs->e[rcPc];
    ConvertOldFluidOutput(2, x, M);
    return x;
}

real TRefrigerant::v_crit()
{
    if (!Coefs)
        return Load() ? 0 : -999;
    real x = Coefs->e[rcVc];
    ConvertOldFluidOutput(6, x, M);
    return x;
}

real TRefrigerant::StateProperty(TPropertyArgs& a, std::int32_t k)
{
    if (!Load())
        return -999;
    SolveRefrigerantState(SubstanceNo, ValidateOnly != 0, IsBlend != 0, a[0], a[1], Indicators[0], Indicators[1], k,
                          ArgCount, M, innerDepth_ == 0);
    return Last(k);
}

bool TRefrigerant::AnswerTemperatureRange(real& lowK, real& highK)
{
    if (!Coefs || RefrigerantFluidNumber != FluidNumber)
        return false;
    lowK = RefrigerantRangeTmin() / 1.8L;
    highK = RefrigerantRangeTmax() / 1.8L;
    return true;
}

// The last state is the call's own unless a transport request replaced it
// (the fluid number is then -99).
real TRefrigerant::AnswerStateTemperature()
{
    if (RefrigerantLastFluid != FluidNumber)
        return std::numeric_limits<real>::quiet_NaN();
    real T = Last(1);
    ConvertPropertyToSI(pkTemperature, T);
    return T;
}

bool TRefrigerant::AnswerSaturatedPhasesHold()
{
    if (RefrigerantLastFluid != FluidNumber || RefrigerantFluidNumber != FluidNumber || !Coefs)
        return true;
    const real x = Last(7);
    if (!(x >= 0 && x <= 1))
        return true;
    real T = AnswerStateTemperature() * 1.8L;
    return RefrigerantSaturatedPhasesOrdered(T);
}

namespace {

// Between the family's working units (R, psia, Btu/lb_m, Btu/lb_m-R,
// ft^3/lb_m) and SI per unit mass, by the factors of its unit conversions.
real RefrigerantWorkingToSI(std::int32_t k, real x) { return OldFluidWorkingToSI(k, x, 1); }

real RefrigerantSIToWorking(std::int32_t k, real x) { return SIToOldFluidWorking(k, x, 1); }

} // namespace

PropertyStateBlock* TRefrigerant::AnswerStateBlock() { return &RefrigerantLastState; }

bool TRefrigerant::AnswerSolvedState(SolvedState& state, std::int32_t& indicator1, real& input1,
                                     std::int32_t& indicator2, real& input2)
{
    if (RefrigerantLastFluid != FluidNumber || RefrigerantFluidNumber != FluidNumber || !Coefs)
        return false;
    const PropertyStateBlock& block = RefrigerantLastState;
    const std::int32_t error = ErrorNumber;
    // The block holds the user's units, as ConvertOldFluidOutput gave them.
    auto toSI = [&](std::int32_t k, real value) {
        if (k < piT || k > piV)
            return value;
        ConvertOldFluidInput(k, value, M);
        return RefrigerantWorkingToSI(k, value);
    };
    ReadBlockState(block, FluidNumber, toSI, state, indicator1, input1, indicator2, input2);
    ErrorNumber = error;
    return true;
}

real TRefrigerant::AnswerSaturationPressure(real TK, bool liquidSide, real)
{
    if (!Coefs || RefrigerantFluidNumber != FluidNumber)
        return std::numeric_limits<real>::quiet_NaN();
    const real T = RefrigerantSIToWorking(piT, TK);
    if (!(T < RefrigerantCoefs[rcTc]))
        return std::numeric_limits<real>::quiet_NaN();
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    const real P = liquidSide || !IsBlend ? RefrigerantSatPressure(T) : RefrigerantDewPressure(T);
    const bool found = ErrorNumber <= 0;
    ErrorNumber = error;
    return found ? RefrigerantWorkingToSI(piP, P) : std::numeric_limits<real>::quiet_NaN();
}

real TRefrigerant::AnswerCriticalTemperature()
{
    if (!Coefs)
        return std::numeric_limits<real>::quiet_NaN();
    return RefrigerantWorkingToSI(piT, Coefs->e[rcTc]);
}

bool TRefrigerant::AnswerDirectState(SolvedState& state)
{
    if (!Coefs || RefrigerantFluidNumber != FluidNumber)
        return false;
    std::array<real, 9> own{};
    if (!RefrigerantDirectState(RefrigerantSIToWorking(piT, state.T), RefrigerantSIToWorking(piP, state.P), state.x,
                                own))
        return false;
    state.P = RefrigerantWorkingToSI(piP, own[rsP]);
    state.h = RefrigerantWorkingToSI(piH, own[rsH]);
    state.u = RefrigerantWorkingToSI(piU, own[rsU]);
    state.s = RefrigerantWorkingToSI(piS, own[rsS]);
    state.v = RefrigerantWorkingToSI(piV, own[rsV]);
    return true;
}

real TRefrigerant::Temperature(TPropertyArgs& a) { return StateProperty(a, 1); }
real TRefrigerant::Pressure(TPropertyArgs& a) { return StateProperty(a, 2); }
real TRefrigerant::Enthalpy(TPropertyArgs& a) { return StateProperty(a, 3); }
real TRefrigerant::IntEnergy(TPropertyArgs& a) { return StateProperty(a, 4); }
real TRefrigerant::Entropy(TPropertyArgs& a) { return StateProperty(a, 5); }
real TRefrigerant::Volume(TPropertyArgs& a) { return StateProperty(a, 6); }
real TRefrigerant::Quality(TPropertyArgs& a) { return StateProperty(a, 7); }

real TRefrigerant::InnerState(std::int32_t k, real v1, std::int32_t i1, real v2, std::int32_t i2)
{
    TPropertyArgs b{v1, v2, 0};
    CallSaver saver(*this, b);
    Indicators = {i1, i2, 0};
    ++innerDepth_;
    const real value = StateProperty(b, k);
    --innerDepth_;
    return value;
}

void TRefrigerant::SolveCallState(TPropertyArgs& a, bool validateOnly)
{
    const std::int32_t asked = Indicators[0] == piU || Indicators[1] == piU ? 3 : 4;
    SolveRefrigerantState(SubstanceNo, validateOnly, IsBlend != 0, a[0], a[1], Indicators[0], Indicators[1], asked,
                          ArgCount, M, innerDepth_ == 0);
}

bool TRefrigerant::TwoPhaseRefusal(const char* name, std::int32_t help)
{
    const real x = Last(7);
    if (x > 0.001L && x < 0.999L) {
        SetError(214, name, Auto(x, 4));
        if (help > 0)
            PendingHelpContext = help;
        return true;
    }
    return false;
}

real TRefrigerant::InEveryUnit(TPropertyArgs& a, real (TRefrigerant::*steps)(TPropertyArgs&), int kind)
{
    // Only the English units step by other than a kelvin (C and K alike),
    // and only the saturated liquid's steps meet the range's edges, the
    // liquid's limit or the vapour within a step of 0.001 K.
    if (unitSteps_ || ValidateOnly || !UnitSystem.EnglishUnits())
        return (this->*steps)(a);
    struct Flag {
        bool& on;
        explicit Flag(bool& f) : on(f) { on = true; }
        ~Flag() { on = false; }
        Flag(const Flag&) = delete;
        Flag& operator=(const Flag&) = delete;
    } flag(unitSteps_);
    if (!Load())
        return -999;
    const std::int32_t error = ErrorNumber;
    const auto params = MessageParams;
    const std::int32_t help = PendingHelpContext;
    const bool quiet = RefrigerantWarningsQuiet();
    real TR = 0, x = -100;
    {
        LastStateSaver lastState;
        SetRefrigerantWarningsQuiet(true);
        SolveCallState(a, false);
        SetRefrigerantWarningsQuiet(quiet);
        if (ErrorNumber == 0) {
            TR = Last(1);
            x = Last(7);
            ConvertOldFluidInput(1, TR, M);
        }
        ErrorNumber = error;
        MessageParams = params;
        PendingHelpContext = help;
    }
    if (!(x >= 0 && x <= 0.001L) || error > 0)
        return (this->*steps)(a);
    // The same saturated liquid in kelvin steps (SI, the user's basis).
    real kelvin = 0;
    std::int32_t kelvinError = 0;
    auto kelvinParams = MessageParams;
    std::int32_t kelvinHelp = 0;
    {
        LastStateSaver lastState;
        const TUnitSystemRec user = UnitSystem;
        TUnitSystemRec si = user;
        si.SetEnglishUnits(false);
        si.SetAbsoluteTemperature(true);
        const auto sink = PropertyWarningSink;
        PropertyWarningSink = nullptr;
        UnitSystem = si;
        TPropertyArgs b{TR / 1.8L, x, 0};
        {
            CallSaver saver(*this, b);
            const std::int32_t args = ArgCount;
            Indicators = {piT, piX, 0};
            ArgCount = 2;
            kelvin = (this->*steps)(b);
            ArgCount = args;
        }
        kelvinError = ErrorNumber;
        kelvinParams = MessageParams;
        kelvinHelp = PendingHelpContext;
        if (kelvinError == 0 && kind == 5)
            ConvertOldFluidInput(5, kelvin, M);
        UnitSystem = user;
        PropertyWarningSink = sink;
        SetRefrigerantWarningsQuiet(quiet);
        ErrorNumber = error;
        MessageParams = params;
        PendingHelpContext = help;
    }
    if (kelvinError > 0) {
        // Refused in kelvin steps: refused alike, with that message (its
        // temperatures are in K in every unit system).
        ErrorNumber = kelvinError;
        MessageParams = kelvinParams;
        PendingHelpContext = kelvinHelp;
        return -999;
    }
    const real value = (this->*steps)(a);
    if (ErrorNumber == 0)
        return value;
    // The kelvin steps hold where the user's smaller ones meet an edge: the
    // kelvin steps' value, in the user's units.
    ErrorNumber = error;
    MessageParams = params;
    PendingHelpContext = help;
    stepRefused_ = false;
    if (kind == 5)
        ConvertOldFluidOutput(5, kelvin, M);
    else if (kind == -1)
        kelvin = kelvin / 1.8L;
    return kelvin;
}

real TRefrigerant::SpecHeat(TPropertyArgs& a) { return InEveryUnit(a, &TRefrigerant::SpecHeatSteps, 5); }

real TRefrigerant::SpecHeatSteps(TPropertyArgs& a)
{
    stepRefused_ = false;
    if (!Load())
        return -999;
    // The state is solved even in the compiler's trial call, so that a pair
    // the solver refuses is a compile error; that trial gives no warning.
    SetRefrigerantWarningsQuiet(ValidateOnly != 0);
    SolveCallState(a, false);
    SetRefrigerantWarningsQuiet(false);
    if (ValidateOnly && ForgiveTrialRange())
        return -999;
    if (ErrorNumber > 0)
        return -999;
    if (TwoPhaseRefusal("SpecHeat", 139))
        return -999;
    LastStateSaver lastState;
    const real T0 = Last(1), P0 = Last(2), x = Last(7);
    real P1 = P0;
    if (x >= 0 && x <= 0.01L)
        P1 = 1.0001L * P0;
    else if (x >= 0.999L && x <= 1)
        P1 = 0.9999L * P0;
    if (ValidateOnly || ErrorNumber > 0)
        return -999;
    // A saturated liquid's steps lie on the compressed side by design: the
    // state asked for is not subcooled, and no subcooled warning is given.
    SetRefrigerantWarningsQuiet(x >= 0);
    const real h1 = InnerState(3, T0, piT, P1, piP);
    // (The flag is the first solve's: the second sees the error and ends.)
    bool liquidLimit = RefrigerantLiquidLimitRefused();
    const real x1 = InnerState(7, T0, piT, P1, piP);
    // Next to Tc the liquid beside a saturated liquid can lie beyond the
    // liquid's pressure limit, a pressure the user never gave: the refusal
    // names the saturated liquids whose SpecHeat answers instead.
    const auto stepRefusal = [&]() -> real {
        SetRefrigerantWarningsQuiet(false);
        if (x >= 0 && liquidLimit) {
            stepRefused_ = true;
            if (stepProbe_ == 0)
                RefuseSaturatedLiquidStep(T0, false, RefrigerantRangeTmin(), std::numeric_limits<real>::infinity(), a,
                                          stepCaller_ != nullptr ? stepCaller_ : "SpecHeat");
        }
        return -999;
    };
    if (ErrorNumber > 0)
        return stepRefusal();
    real h2 = InnerState(3, T0 - 0.001L, piT, P1, piP);
    const real x2 = InnerState(7, T0 - 0.001L, piT, P1, piP);
    real cp = 0;
    const bool refused = StepRefused();
    if (x1 == x2 && !refused) {
        cp = (h1 - h2) / 0.001L;
    } else {
        h2 = InnerState(3, T0 + 0.001L, piT, P1, piP);
        cp = (h2 - h1) / 0.001L;
        liquidLimit = RefrigerantLiquidLimitRefused();
        // At the bottom of the range, where the backward step is refused,
        // the saturated liquid's forward step can leave the liquid too: the
        // saturation pressure rises past 1.0001 Psat within 0.001 K (R134a
        // at 149.7 K gave the latent heat over 0.001 K, 252147 kJ/kg-K, or
        // error 204 naming a pressure the user never gave), and so can a
        // liquid's just above its saturation pressure (R13's at 120.80457 K
        // and 1.00001 Psat gave 177202 kJ/kg-K). Both points are then taken
        // at 1.0001 times the saturation pressure of the forward one (or the
        // liquid's own pressure, above it), where both are liquid (the
        // liquid's h moves with P by v dP alone: some 1e-8 kJ/kg there);
        // where that fails too, a saturated liquid has no slope of the
        // liquid: refused below as an interval where cp is not positive.
        const bool saturatedLiquid = x >= 0 && x < 1e-6L;
        if ((saturatedLiquid || x == -100) && (ErrorNumber == 204 || (ErrorNumber == 0 && Last(7) != x1))) {
            ErrorNumber = 0;
            PendingHelpContext = 0;
            cp = 0;
            const real Pf = MaxExtended(P1, 1.0001L * InnerState(2, T0 + 0.001L, piT, 0, piX));
            const real hf0 = InnerState(3, T0, piT, Pf, piP);
            const real xf0 = InnerState(7, T0, piT, Pf, piP);
            const real hf1 = InnerState(3, T0 + 0.001L, piT, Pf, piP);
            const real xf1 = InnerState(7, T0 + 0.001L, piT, Pf, piP);
            if (ErrorNumber == 0 && xf0 == -100 && xf1 == -100)
                cp = (hf1 - hf0) / 0.001L;
            ErrorNumber = 0;
            PendingHelpContext = 0;
            // (A liquid without that slope has no cp to give.)
            if (x == -100 && !(cp > 0))
                ErrorNumber = 210;
        }
        if (ErrorNumber > 0)
            return stepRefusal();
    }
    SetRefrigerantWarningsQuiet(false);
    if (ErrorNumber == 0 && !(cp > 0) && x >= 0 && x < 1e-6L && !refusingInterval_) {
        // The saturated liquid's h steps where the volume kernel's
        // tolerance changes (Ammonia at 194.6094 K): the interval of T
        // whose step of 0.001 meets it is refused and named.
        real TR = T0;
        ConvertOldFluidInput(1, TR, M);
        const real Tc = Coefs->e[rcTc];
        refusingInterval_ = true;
        RefuseSaturatedLiquidInterval(TR, RefrigerantRangeTmin(), MinExtended(Tc, RefrigerantRangeTmax()), true);
        refusingInterval_ = false;
        return -999;
    }
    return cp;
}

real TRefrigerant::Cv(TPropertyArgs&)
{
    LastStateSaver lastState;
    const real T0 = Last(1);
    if (ValidateOnly || ErrorNumber > 0)
        return -999;
    const real u0 = Last(4), v0 = Last(6);
    real x0 = Last(7);
    if (x0 < 1e-6L)
        x0 = -100;
    const real dT = 0.01L;
    const bool byQuality = std::fabs(x0) < 0.001L;
    const real second = byQuality ? 0 : v0;
    const std::int32_t secondIndicator = byQuality ? piX : piV;
    // A saturated vapour's cv is its own phase's, from the superheated side:
    // at its volume a lower temperature lies inside the dome, where a
    // blend's (T, v) takes a volume beside the dew line for the saturated
    // vapour of that temperature (R407C's cp/cv was negative from 144 to
    // 186 K). A pure fluid's backward step is a wet state there and went
    // forward anyway.
    if (x0 != 1) {
        const real u1 = InnerState(4, T0 - dT, piT, second, secondIndicator);
        real x1 = Last(7);
        if (x1 < 1e-6L)
            x1 = -100;
        if (!StepRefused() && x1 == x0)
            return (u0 - u1) / dT;
    }
    const real u1 = InnerState(4, T0 + dT, piT, second, secondIndicator);
    return (u1 - u0) / dT;
}

void TRefrigerant::AtSaturatedLiquid(real TR, const std::function<void(TPropertyArgs&)>& body)
{
    const std::int32_t error = ErrorNumber;
    const auto params = MessageParams;
    const std::int32_t help = PendingHelpContext;
    const auto sink = PropertyWarningSink;
    PropertyWarningSink = nullptr;
    LastStateSaver lastState;
    real T = TR;
    ConvertOldFluidOutput(1, T, M);
    TPropertyArgs b{T, 0, 0};
    {
        CallSaver saver(*this, b);
        const std::int32_t args = ArgCount;
        Indicators = {piT, piX, 0};
        ArgCount = 2;
        ErrorNumber = 0;
        ++innerDepth_;
        body(b);
        --innerDepth_;
        ArgCount = args;
    }
    PropertyWarningSink = sink;
    ErrorNumber = error;
    MessageParams = params;
    PendingHelpContext = help;
}

real TRefrigerant::SaturatedLiquidIndexAt(real TR, bool specHeatOnly)
{
    real k = std::numeric_limits<real>::quiet_NaN();
    AtSaturatedLiquid(TR, [&](TPropertyArgs& b) {
        const real cp = SpecHeat(b);
        if (ErrorNumber == 0 && specHeatOnly) {
            k = cp;
        } else if (ErrorNumber == 0) {
            CallSaver inner(*this, b);
            const real cv = Cv(b);
            if (ErrorNumber == 0)
                k = cp / cv;
        }
    });
    return k;
}

void TRefrigerant::RefuseSaturatedLiquidInterval(real TR, real low, real high, bool specHeatOnly)
{
    auto holds = [&](real t) { return SaturatedLiquidIndexAt(t, specHeatOnly) > (specHeatOnly ? 0 : 1); };
    // From T outward in steps doubling from 1e-4 R to the first temperature
    // that holds (or the limit), then narrowed to a part in 1e10.
    // A side where nothing holds before the limit is not named (R502 at
    // 0.4 Tc + 0.005 K named "142.124 < T [K] < 142.1").
    auto edge = [&](real bad, real step, real limit, real& good) {
        if (!StepOutward(bad, good, step, limit, holds))
            return false;
        Narrow(good, bad, holds);
        return true;
    };
    real below = low, above = high;
    const bool hasBelow = edge(TR, -1e-4L, low, below), hasAbove = edge(TR, 1e-4L, high, above);
    // The interval below starts where the liquid's slope first holds (not
    // within 0.001 of the range's bottom, where its steps leave the liquid).
    if (hasBelow && !holds(low)) {
        real bad = low, good = low;
        if (StepOutward(bad, good, 1e-4L, below, holds)) {
            Narrow(good, bad, holds);
            low = good;
        }
    }
    // Found limits to 0.001 K, inward, as the step ranges name theirs.
    auto text = [](real a, real b) {
        return FoundRangeText(a / 1.8L, b / 1.8L);
    };
    const std::string lower = text(low, below), upper = text(above, high);
    const std::string range = hasBelow && hasAbove ? lower + " or " + upper
                              : hasBelow           ? lower
                              : hasAbove           ? upper
                                                   : text(low, high);
    SetError(137, range + " for a saturated liquid", RefrigerantUserTemperatureText(TR / 1.8L));
    PendingHelpContext = HelpId;
}

TRefrigerant::IndexRange TRefrigerant::SaturatedLiquidIndexRange()
{
    // The differences are taken in steps of the user's temperature unit, so
    // the range differs between the English and the SI units; each is found
    // once per record.
    struct Entry {
        std::weak_ptr<const TRefrigerantCoefRec> record;
        const TRefrigerantCoefRec* raw;
        std::int32_t fluid;
        bool english;
        IndexRange range;
    };
    static std::vector<Entry> cache;
    const bool english = UnitSystem.EnglishUnits();
    for (const Entry& e : cache)
        if (e.raw == Coefs.get() && !e.record.expired() && e.fluid == FluidNumber && e.english == english)
            return e.range;

    auto index = [&](real TR) { return SaturatedLiquidIndexAt(TR); };
    // Between a temperature where the index is above 1 and one where it is
    // not, to a part in 1e10: the first of those where it is not.
    auto boundary = [&](real good, real bad) {
        Narrow(good, bad, [&](real t) { return index(t) > 1; });
        return bad;
    };
    // Up the record's range in steps of 0.005 Tc: the interval where the
    // index first lies above 1. Near the bottom of the range a fluid whose
    // liquid cp falls with T can give a ratio a part in 1e7 below 1; from
    // about 0.8 Tc, where Cv's step of 0.01 below T leaves the liquid (its
    // quality there reaches 1e-6) and it steps up instead, the ratio is 1 or
    // less to Tc.
    const real Tc = Coefs->e[rcTc];
    const real top = MinExtended(Tc, RefrigerantRangeTmax());
    IndexRange range{RefrigerantRangeTmin(), top};
    real lastGood = 0, lastBad = 0;
    // Finely over the first 0.005 Tc, where the ratio lies closest to 1.
    const real bottom = range.low;
    // (The bottom itself is passed over: its differences step up from it,
    // and a ratio above 1 there alone would end the range at once.)
    for (real T = bottom + 0.0001L * Tc; T < top; T += (T < bottom + 0.005L * Tc ? 0.0001L : 0.005L) * Tc) {
        const real k = index(T);
        if (std::isnan(k))
            continue;
        if (k > 1) {
            if (lastGood == 0 && lastBad > 0)
                range.low = boundary(T, lastBad);
            lastGood = T;
        } else if (lastGood > 0) {
            // A narrow interval below 1 (see IsentropicIndex) is stepped
            // over: the top of the range is where the ratio stays at 1 or
            // below.
            if (index(T + 0.005L * Tc) > 1)
                continue;
            range.high = boundary(lastGood, T);
            break;
        } else {
            lastBad = T;
        }
    }
    if (lastGood == 0)
        range.low = range.high;
    cache.push_back({Coefs, Coefs.get(), FluidNumber, english, range});
    return range;
}

bool TRefrigerant::SaturatedLiquidStepHolds(real TR, bool volExp)
{
    // The warnings are kept too; the probe's refusals build no message (nor
    // look for an interval of SpecHeat at or below 0).
    const bool quiet = RefrigerantWarningsQuiet(), interval = refusingInterval_, refused = stepRefused_;
    refusingInterval_ = true;
    ++stepProbe_;
    bool holds = true;
    AtSaturatedLiquid(TR, [&](TPropertyArgs& b) {
        if (volExp)
            VolExpCoef(b);
        else
            SpecHeat(b);
        holds = !stepRefused_;
    });
    --stepProbe_;
    stepRefused_ = refused;
    refusingInterval_ = interval;
    SetRefrigerantWarningsQuiet(quiet);
    return holds;
}

TRefrigerant::IndexRange TRefrigerant::SaturatedLiquidStepRange(bool volExp)
{
    struct Entry {
        std::weak_ptr<const TRefrigerantCoefRec> record;
        const TRefrigerantCoefRec* raw;
        std::int32_t fluid;
        bool volExp, english;
        IndexRange range;
    };
    // (The steps are taken in the user's temperature unit, as the index's.)
    static std::vector<Entry> cache;
    const bool english = UnitSystem.EnglishUnits();
    for (const Entry& e : cache)
        if (e.raw == Coefs.get() && !e.record.expired() && e.fluid == FluidNumber && e.volExp == volExp &&
            e.english == english)
            return e.range;
    auto holds = [&](real TR) { return SaturatedLiquidStepHolds(TR, volExp); };
    // Between a temperature that holds and one that does not, to a part in
    // 1e10: the last that holds.
    auto edge = [&](real good, real bad) {
        Narrow(good, bad, holds);
        return good;
    };
    // Up the saturated range, finely over its first 0.005 Tc (a record's
    // measured liquid limit can fall to 0.0001 Pc at the bottom of its
    // range, as R407C's to 0.4014 Tc), then in steps of 0.005 Tc, and over
    // the last 0.005 Tc in steps halving towards its top (R11's SpecHeat
    // holds to 0.99998 Tc):
    // the interval from the first temperature that holds to the first after
    // it that does not.
    const real Tc = Coefs->e[rcTc];
    const real bottom = RefrigerantRangeTmin();
    const real top = MinExtended(RefrigerantSaturationTop(), RefrigerantRangeTmax());
    IndexRange range{top, top};
    bool found = false;
    real last = bottom;
    auto next = [&](real T) {
        if (T < top - 0.005L * Tc)
            return MinExtended(T + (T < bottom + 0.005L * Tc ? 0.0001L : 0.005L) * Tc, top - 0.005L * Tc);
        const real rest = (top - T) / 2;
        return rest < 1e-9L * Tc ? top : T + rest;
    };
    for (real T = bottom;; T = next(T)) {
        const bool ok = holds(T);
        if (!found && ok) {
            range.low = T == bottom ? T : edge(T, last);
            found = true;
        } else if (found && !ok) {
            range.high = edge(last, T);
            break;
        }
        last = T;
        if (T >= top)
            break;
    }
    cache.push_back({Coefs, Coefs.get(), FluidNumber, volExp, english, range});
    return range;
}

void TRefrigerant::RefuseSaturatedLiquidStep(real T, bool volExp, real low, real high, const TPropertyArgs& a,
                                             const char* name)
{
    real TR = T, TK = T;
    ConvertOldFluidInput(1, TR, M);
    ConvertPropertyToSI(pkTemperature, TK);
    const IndexRange steps = SaturatedLiquidStepRange(volExp);
    low = MaxExtended(low, steps.low);
    high = MinExtended(high, steps.high);
    std::string range = FoundRangeText(low / 1.8L, high / 1.8L);
    if (TR > low && TR < high) {
        // A narrow interval inside the range that its search stepped over:
        // the temperatures that hold on either side of T are named.
        // (A side with no such temperature before the range's end is not
        // named.)
        auto holds = [&](real t) { return SaturatedLiquidStepHolds(t, volExp); };
        auto nearest = [&](real step, real limit, real& edge) {
            real bad = TR, good;
            if (!StepOutward(bad, good, step, limit, holds))
                return false;
            Narrow(good, bad, holds);
            edge = good;
            return true;
        };
        real below = low, above = high;
        const bool hasBelow = nearest(-1e-4L, low, below), hasAbove = nearest(1e-4L, high, above);
        const std::string lower = FoundRangeText(low / 1.8L, below / 1.8L);
        const std::string upper = FoundRangeText(above / 1.8L, high / 1.8L);
        if (hasBelow && hasAbove)
            range = lower + " or " + upper;
        else if (hasBelow)
            range = lower;
        else if (hasAbove)
            range = upper;
    }
    std::string provided = RefrigerantUserTemperatureText(TK);
    for (int i = 0; i < 2; ++i)
        if (Indicators[static_cast<std::size_t>(i)] == piP)
            provided += ", saturated at " + FormatValueText(NumberFormat{}, a[static_cast<std::size_t>(i)]) + " " +
                        GetPropertyUnitText(2);
    SetError(137, range + " for the saturated liquid's " + name, provided);
    PendingHelpContext = HelpId;
}

real TRefrigerant::IsentropicIndex(TPropertyArgs& a)
{
    return InEveryUnit(a, &TRefrigerant::IsentropicIndexSteps, 0);
}

real TRefrigerant::IsentropicIndexSteps(TPropertyArgs& a)
{
    stepCaller_ = "IsentropicIndex";
    const real cp = SpecHeat(a);
    stepCaller_ = nullptr;
    // The two-phase refusal names the function asked; any other refusal of
    // SpecHeat keeps its own parameters (a range, for one).
    if (ErrorNumber == 214)
        SetMessageParam(1, "IsentropicIndex");
    if (ErrorNumber > 0 && stepRefused_) {
        // SpecHeat's step left the liquid's limit: outside the temperatures
        // where the ratio lies above 1 the index's own range is named (as
        // below), inside them the part of it where that step holds.
        const real T = Last(1);
        real TR = T, TK = T;
        ConvertOldFluidInput(1, TR, M);
        ConvertPropertyToSI(pkTemperature, TK);
        ErrorNumber = 0;
        const IndexRange range = SaturatedLiquidIndexRange();
        if (TR >= range.low && TR < range.high) {
            RefuseSaturatedLiquidStep(T, false, range.low, range.high, a, "IsentropicIndex");
        } else {
            SetError(137, RangeText(range.low / 1.8L, range.high / 1.8L) + " for a saturated liquid",
                     RefrigerantUserTemperatureText(TK));
            PendingHelpContext = HelpId;
        }
        return -999;
    }
    if (ErrorNumber > 0)
        return -999;
    const real x = Last(7);
    if (!ValidateOnly && x >= 1e-6L && x < 1) {
        // Cv takes such a state as two-phase (its change of u at constant v
        // holds the latent heat) while SpecHeat moved it off the line: the
        // ratio comes out below 1, or negative.
        SetError(214, "IsentropicIndex", Auto(x, 4));
        PendingHelpContext = 139;
        return -999;
    }
    const bool saturatedLiquid = !ValidateOnly && x >= 0 && x < 1e-6L;
    IndexRange range{0, 0};
    real TR = Last(1), TK = Last(1);
    if (saturatedLiquid) {
        // The saturated liquid: SpecHeat's backward step of 0.001 and Cv's
        // forward step of 0.01 along the liquid line part from about 0.8 Tc,
        // where the ratio falls to 1 and below.
        ConvertOldFluidInput(1, TR, M);
        ConvertPropertyToSI(pkTemperature, TK);
        range = SaturatedLiquidIndexRange();
        if (!(TR >= range.low && TR < range.high)) {
            SetError(137,
                     RangeText(range.low / 1.8L, range.high / 1.8L) + " for a saturated liquid",
                     RefrigerantUserTemperatureText(TK));
            PendingHelpContext = HelpId;
            return -999;
        }
    }
    real cv = 0;
    {
        CallSaver saver(*this, a);
        cv = Cv(a);
    }
    if (saturatedLiquid && ErrorNumber == 0 && !(cp / cv > 1)) {
        // Inside that range a few intervals of some thousandths of a kelvin
        // remain where the differences meet a kink of the saturation
        // properties (the volume kernel's tolerance changes at 1 psia): the
        // interval around T is found and named.
        RefuseSaturatedLiquidInterval(TR, range.low, range.high, false);
        return -999;
    }
    IsentropicIndexParts = {true, cp, cv};
    if (cp / cv > 1 || ErrorNumber > 0 || Last(7) != -100)
        return cp / cv;
    // A liquid beside its saturation line: cp's step of 0.001 stays in the
    // liquid while cv's step of 0.01 at constant volume leaves it and is
    // taken the other way, and near Tc the two slopes so far apart give a
    // ratio at or below 1. The liquid's u is the saturated liquid's at its
    // temperature and its h that u plus J2 P v, so both over the same step
    // of 0.001 give cp - cv = J2 P dv > 0.
    CallSaver saver(*this, a);
    LastStateSaver lastState;
    const real T0 = Last(1), P0 = Last(2);
    real dh = InnerState(3, T0, piT, P0, piP) - InnerState(3, T0 - 0.001L, piT, P0, piP);
    real du = InnerState(4, T0, piT, 0, piX) - InnerState(4, T0 - 0.001L, piT, 0, piX);
    if (StepRefused()) {
        // Within 0.001 of the bottom of the range the step is taken forward,
        // as SpecHeat's and Cv's are.
        dh = InnerState(3, T0 + 0.001L, piT, P0, piP) - InnerState(3, T0, piT, P0, piP);
        du = InnerState(4, T0 + 0.001L, piT, 0, piX) - InnerState(4, T0, piT, 0, piX);
    }
    if (ErrorNumber > 0)
        return -999;
    IsentropicIndexParts = {true, dh, du};
    return dh / du;
}

real TRefrigerant::VaporViscosity(real TK)
{
    const auto& e = Coefs->e;
    if (e[67] < 0) {
        SetError(215, "Viscosity");
        PendingHelpContext = HelpId;
    } else if (TK < e[67] || TK > e[68]) {
        SetError(137, RangeText(e[67], e[68]), RefrigerantUserTemperatureText(TK));
        PendingHelpContext = HelpId;
    }
    if (ErrorNumber > 0)
        return 1;
    const real a0 = e[69], a1 = e[70], a2 = e[71], a3 = e[72];
    switch (static_cast<int>(RoundHalfEven(e[66]))) {
    case 1: return 1e-12L * CalcSqrt(TK) / (a0 + a1 / TK + a2 / (TK * TK));
    case 2: return 1e-12L * (a0 + a1 * TK + a2 * TK * TK + a3 * TK * TK * TK);
    default: return 1;
    }
}

real TRefrigerant::LiquidViscosity(real TK)
{
    const auto& e = Coefs->e;
    if (TK < e[73] || TK > e[74]) {
        if (e[73] >= 0)
            SetError(137, RangeText(e[73], e[74]), RefrigerantUserTemperatureText(TK));
        else
            SetError(215, "Viscosity");
        PendingHelpContext = HelpId;
        return 1;
    }
    return 1e-6L * (e[75] + e[76] * TK + e[77] * TK * TK + e[78] * TK * TK * TK);
}

real TRefrigerant::ViscosityAtState(real T, real P, real v, real Psat)
{
    const auto& e = Coefs->e;
    real eta = 0;
    if (Psat >= 0 && P >= Psat) {
        eta = LiquidViscosity(T / 1.8L);
    } else {
        const real eta0 = 1e7L * VaporViscosity(T / 1.8L);  // micropoise
        const real rhoR = e[rcVc] / v;
        const real TcK = e[rcTc] / 1.8L, PcAtm = e[rcPc] / 14.697L;
        const real xi = CalcPower(TcK, 1.0L / 6.0L) / (CalcSqrt(M) * CalcPower(PcAtm, 2.0L / 3.0L));
        bool add = true;
        const real Y = StielThodosViscosityTerm(rhoR, add);
        if (!add) {
            SetError(140, "reduced density < 2.6");
            PendingHelpContext = HelpId;
        }
        eta = add ? eta0 + Y / xi : eta0;
        eta = eta / 1e7L;
    }
    ConvertOldFluidOutput(9, eta, M);
    return eta;
}

real TRefrigerant::VaporConductivity(real TK)
{
    const auto& e = Coefs->e;
    if (e[83] < 0) {
        SetError(215, "Conductivity");
        PendingHelpContext = HelpId;
    } else if (TK < e[83] || TK > e[84]) {
        SetError(137, RangeText(e[83], e[84]), RefrigerantUserTemperatureText(TK));
        PendingHelpContext = HelpId;
    }
    if (ErrorNumber > 0)
        return 1;
    const real a0 = e[85], a1 = e[86], a2 = e[87], a3 = e[88];
    switch (static_cast<int>(RoundHalfEven(e[82]))) {
    case 1: return CalcSqrt(TK) / (a0 + a1 / TK + a2 / (TK * TK));
    case 2: return a0 + a1 * TK + a2 * TK * TK + a3 * TK * TK * TK;
    default: return 1;
    }
}

real TRefrigerant::LiquidConductivity(real TK)
{
    const auto& e = Coefs->e;
    if (TK < e[89] || TK > e[90]) {
        if (e[89] >= 0)
            SetError(137, RangeText(e[89], e[90]), RefrigerantUserTemperatureText(TK));
        else
            SetError(215, "Conductivity");
        PendingHelpContext = HelpId;
        return 1;
    }
    return e[91] + e[92] * TK + e[93] * TK * TK + e[94] * TK * TK * TK;
}

real TRefrigerant::ConductivityAtState(real T, real P, real v, real Psat)
{
    const auto& e = Coefs->e;
    real lambda = 0;
    if (Psat >= 0 && P > Psat) {
        lambda = LiquidConductivity(T / 1.8L);
    } else {
        const real lambda0 = VaporConductivity(T / 1.8L);
        const real rhoR = e[rcVc] / v;
        const real Zc = e[rcPc] * e[rcVc] / (e[rcR] * e[rcTc]);
        const real TcK = e[rcTc] / 1.8L, PcAtm = e[rcPc] / 14.697L;
        const real G = CalcIntPower(5, Zc) * CalcPower(TcK, 1.0L / 6.0L) * CalcSqrt(M) / CalcPower(PcAtm, 2.0L / 3.0L);
        bool inRange = true;
        const real Z = StielThodosConductivityTerm(rhoR, inRange);
        if (!inRange) {
            ErrorNumber = 141;
            PendingHelpContext = HelpId;
            return -999;
        }
        lambda = lambda0 + Z / G;
    }
    ConvertOldFluidOutput(10, lambda, M);
    return lambda;
}

real TRefrigerant::Transport(TPropertyArgs& a, bool viscosity)
{
    const char* name = viscosity ? "Viscosity" : "Conductivity";
    if (!Load())
        return -999;
    if (ValidateOnly)
        return -999;
    SolveCallState(a, false);
    if (ErrorNumber > 0)
        return -999;
    if (TwoPhaseRefusal(name, viscosity ? 144 : 0))
        return -999;
    const real x = Last(7);
    real T = Last(1), P = Last(2), v = Last(6);
    if (x <= 0.001L)
        P = P + 0.001L;
    else if (x >= 0.999L)
        P = P - 0.001L;
    ConvertOldFluidInput(1, T, M);
    ConvertOldFluidInput(2, P, M);
    ConvertOldFluidInput(6, v, M);
    if (ErrorNumber > 0)
        return -999;
    SolveRefrigerantState(SubstanceNo, false, IsBlend != 0, T, P, piT, piP, viscosity ? 9 : 10, 2, M);
    const real Psat = T >= RefrigerantCoefs[rcTc] ? -1 : RefrigerantSatPressure(T);
    if (IsBlend == 1 && P < Psat && P > RefrigerantDewPressure(T)) {
        ErrorNumber = 207;
        PendingHelpContext = HelpId;
        return -999;
    }
    return viscosity ? ViscosityAtState(T, P, v, Psat) : ConductivityAtState(T, P, v, Psat);
}

real TRefrigerant::Viscosity(TPropertyArgs& a) { return Transport(a, true); }

real TRefrigerant::Conductivity(TPropertyArgs& a) { return Transport(a, false); }

real TRefrigerant::Prandtl(TPropertyArgs& a)
{
    SetMessageParam(1, "Prandtl");
    if (ValidateOnly)
        return -999;
    const real mu = Viscosity(a);
    if (ErrorNumber > 0)
        return -999;
    stepCaller_ = "Prandtl";
    real cp = SpecHeat(a);
    stepCaller_ = nullptr;
    if (ErrorNumber > 0)
        return -999;
    real k = Conductivity(a);
    if (ErrorNumber > 0)
        return -999;
    if (!UnitSystem.EnglishUnits())
        k = k / 1000;
    if (UnitSystem.MolarBasis())
        cp = cp / M;
    return mu * cp / k;
}

real TRefrigerant::SurfaceTension(TPropertyArgs& a)
{
    if (SigmaTMin < 0) {
        SetError(215, "Surface tension");
        PendingHelpContext = HelpId;
        return -999;
    }
    if (ArgCount != 1 || Indicators[0] != piT) {
        SetError(136, "SurfaceTension");
        PendingHelpContext = HelpId;
        return -999;
    }
    real T = a[0];
    ConvertPropertyToSI(pkTemperature, T);
    if (T >= SigmaTMin && T <= SigmaTMax) {
        const real TcK = Coefs->e[rcTc] / 1.8L;
        real sigma = Sigma0 * CalcPower(1 - T / TcK, SigmaExponent);
        ConvertPropertyFromSI(pkSurfaceTension, sigma);
        return sigma;
    }
    SetError(137,
             ExactLimitText(SIToUserUnits(pkTemperature, SigmaTMin), RangeLimit::Lower) + " " +
                 GetPropertyUnitText(pkTemperature) + " < T < " +
                 ExactLimitText(SIToUserUnits(pkTemperature, SigmaTMax), RangeLimit::Upper) + " " +
                 GetPropertyUnitText(pkTemperature),
             RefrigerantUserTemperatureText(T));
    PendingHelpContext = HelpId;
    return -999;
}

real TRefrigerant::VolExpCoef(TPropertyArgs& a) { return InEveryUnit(a, &TRefrigerant::VolExpCoefSteps, -1); }

real TRefrigerant::VolExpCoefSteps(TPropertyArgs& a)
{
    stepRefused_ = false;
    if (!Load())
        return -999;
    const std::uint8_t validate = ValidateOnly;
    ValidateOnly = 0;
    SetRefrigerantWarningsQuiet(validate != 0);
    SolveCallState(a, false);
    SetRefrigerantWarningsQuiet(false);
    ValidateOnly = validate;
    if (ValidateOnly && ForgiveTrialRange())
        return -999;
    LastStateSaver lastState;
    if (ErrorNumber > 0)
        return -999;
    if (TwoPhaseRefusal("VolExpCoef", 347))
        return -999;
    const real T0 = Last(1), P0 = Last(2), x = Last(7);
    real P1 = P0;
    if (x >= 0 && x <= 0.001L)
        P1 = 1.01L * P0;
    else if (x >= 0.99L && x <= 1)
        P1 = 0.99L * P0;
    if (ValidateOnly || ErrorNumber > 0)
        return -999;
    const real rho1 = 1 / InnerState(6, T0, piT, P1, piP);
    const real x1 = Last(7);
    // As SpecHeat's steps (see there), at 1.01 times the pressure.
    const auto stepRefusal = [&]() -> real {
        if (x >= 0 && RefrigerantLiquidLimitRefused()) {
            stepRefused_ = true;
            if (stepProbe_ == 0)
                RefuseSaturatedLiquidStep(T0, true, RefrigerantRangeTmin(), std::numeric_limits<real>::infinity(), a,
                                          "VolExpCoef");
        }
        return -999;
    };
    if (ErrorNumber > 0)
        return stepRefusal();
    real rho2 = 1 / InnerState(6, T0 - 0.001L, piT, P1, piP);
    const real x2 = Last(7);
    if (x1 == x2)
        return -(rho1 - rho2) / (0.001L * rho1);
    rho2 = 1 / InnerState(6, T0 + 0.001L, piT, P1, piP);
    if (ErrorNumber > 0)
        return stepRefusal();
    return (rho1 - rho2) / (0.001L * rho1);
}

// ---- Blends -----------------------------------------------------------------------

TRefrigerantBlend::TRefrigerantBlend(std::int32_t fluidNumber, real molarMass, bool isBlend)
    : TRefrigerant(fluidNumber, molarMass, isBlend, kNoSigma)
{
}

real TRefrigerantBlend::BlendTransport(TPropertyArgs& a, bool viscosity)
{
    if (!Load())
        return -999;
    if (ValidateOnly)
        return -999;
    SolveCallState(a, false);
    if (ErrorNumber > 0)
        return -999;
    if (TwoPhaseRefusal(viscosity ? "Viscosity" : "Conductivity", viscosity ? 144 : 0))
        return -999;
    real T = Last(1);
    ConvertPropertyToSI(pkTemperature, T);
    real rho = 1 / Last(6);
    ConvertPropertyToSI(pkDensity, rho);
    if (UnitSystem.MolarBasis())
        rho = rho * M;
    if (viscosity) {
        real sum = ViscDilute[0] + ViscDilute[1] * T + ViscDilute[2] * T * T;
        for (int i = 1; i <= 6; ++i)
            sum += ViscDensity[static_cast<std::size_t>(i - 1)] * CalcIntPower(i, rho);
        real eta = sum / 1e6L;
        ConvertPropertyFromSI(pkViscosity, eta);
        return eta;
    }
    const real rhoR = rho / CritDensity;
    real sum = CondDilute[0] + CondDilute[1] * T;
    for (int i = 1; i <= 4; ++i)
        sum += CondDensity[static_cast<std::size_t>(i - 1)] * CalcIntPower(i, rhoR);
    real lambda = sum / 1000;
    ConvertPropertyFromSI(pkConductivity, lambda);
    return lambda;
}

real TRefrigerantBlend::Viscosity(TPropertyArgs& a) { return BlendTransport(a, true); }

real TRefrigerantBlend::Conductivity(TPropertyArgs& a) { return BlendTransport(a, false); }

// ---- User real fluids ------------------------------------------------------------

namespace {

// The number reader of .MHE files: blanks, tabs and line ends before a number
// are skipped, the following run of non-blank characters (at most 64) is the
// number, and the rest of its line is passed over.
class FluidFileReader {
public:
    explicit FluidFileReader(std::string text) : text_(std::move(text)) {}
    enum class Read { Ok, End, Bad };

    std::string FirstLine()
    {
        const std::size_t nl = text_.find('\n');
        std::string line = text_.substr(0, nl);
        pos_ = nl == std::string::npos ? text_.size() : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line.substr(0, kMaxShortString);
    }
    // The next number; the rest of its line is left for SkipLine. sameLine:
    // the number must stand on the line being read (Bad otherwise).
    Read Number(std::string& token, bool sameLine = false)
    {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) {
            if (sameLine && text_[pos_] == '\n')
                return Read::Bad;
            ++pos_;
        }
        if (pos_ >= text_.size())
            return sameLine ? Read::Bad : Read::End;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsSpace(text_[pos_]))
            ++pos_;
        token = text_.substr(start, pos_ - start);
        return token.size() <= 64 ? Read::Ok : Read::Bad;
    }
    void SkipLine()
    {
        const std::size_t nl = text_.find('\n', pos_);
        pos_ = nl == std::string::npos ? text_.size() : nl + 1;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    std::string text_;
    std::size_t pos_ = 0;
};

bool DecimalNumber(const std::string& token, real& value)
{
    if (token.find(',') != std::string::npos)
        return false;
    return TryTextToExtended(token, value);
}

} // namespace

TUserRefrigerant::TUserRefrigerant(std::int32_t row)
{
    FluidNumber = row;
    HelpId = 0;
    const std::string path =
        row >= 0 && row < static_cast<std::int32_t>(SubstanceTable.size()) ? SubstanceTable[static_cast<std::size_t>(row)].FilePath
                                                                            : std::string();
    ReadUserFluidFile(path, row);
    if (ErrorNumber > 0) {
        fileError_ = ErrorNumber;
        fileErrorParams_ = MessageParams;
        fileErrorText_ = ErrorText;
    } else {
        Coefs = RefrigerantCoefCache[static_cast<std::size_t>(row - 1)];
    }
    SigmaTMin = SigmaTMax = Sigma0 = SigmaExponent = -999;
}

bool TUserRefrigerant::Load()
{
    if (!Coefs) {
        // An object made although its file could not be read (a substance
        // named at run time) reports the reading's error from every property.
        ErrorNumber = fileError_ > 0 ? fileError_ : 355;
        MessageParams = fileErrorParams_;
        if (!fileErrorText_.empty())
            SetErrorText(fileErrorText_);
        PendingHelpContext = 0;
        return false;
    }
    return TRefrigerant::Load();
}

void TUserRefrigerant::ReadUserFluidFile(const std::string& path, std::int32_t row)
{
    if (row < 65 || row > kRefrigerantCacheSize) {
        SetError(355, "0", path);
        SetErrorText(LoadMessageText(355));
        return;
    }
    const std::shared_ptr<const TRefrigerantCoefRec>& cached = RefrigerantCoefCache[static_cast<std::size_t>(row - 1)];
    if (cached) {
        M = cached->e[rcUserMolarMass];
        IsBlend = cached->e[rcBlendFlag] > 0 ? 1 : 0;
        return;
    }
    std::string contents;
    FileError error;
    if (!ReadRegularFile(path, kTextFileLimit, contents, error)) {
        SetError(355, std::to_string(error.IoCode()), path);
        SetErrorText(LoadMessageText(355));
        return;
    }
    FluidFileReader reader(contents);
    const std::string name = reader.FirstLine();

    auto record = std::make_shared<TRefrigerantCoefRec>();
    auto& e = record->e;
    int line = 1;          // the line being read, counted as the format lists them
    int lastPresent = 1;   // the last line of which something was read
    auto fail = [&](int at) {
        SetError(336, name, std::to_string(at));
        return false;
    };
    // The numbers of one value line into the entries given (two on the blend
    // lines 11 to 16, both on that line); a file that ends before them
    // reports its last line.
    auto values = [&](std::initializer_list<int> entries) {
        ++line;
        bool first = true;
        for (int entry : entries) {
            std::string token;
            const auto r = reader.Number(token, !first);
            if (r == FluidFileReader::Read::End)
                return fail(first ? lastPresent : line);
            lastPresent = line;
            real x = 0;
            if (r == FluidFileReader::Read::Bad || !DecimalNumber(token, x))
                return fail(line);
            if (entry >= 0)
                e[static_cast<std::size_t>(entry)] = static_cast<double>(x);
            else
                M = x;
            first = false;
        }
        reader.SkipLine();
        return true;
    };

    if (!values({-1}))  // line 2: the molar mass
        return;
    if (!(M > 0)) {
        fail(2);
        return;
    }
    if (!values({0}))  // line 3: the layout marker
        return;
    const bool blend = std::fabs(e[0] - 400) < 0.001;
    IsBlend = blend ? 1 : 0;
    // The critical pressure, temperature and volume (lines 44 to 46 in both
    // layouts) scale every search of the fluid: none of them may be zero,
    // negative or no number.
    auto critical = [&](int entry) {
        if (entry >= rcPc && entry <= rcVc && !(e[static_cast<std::size_t>(entry)] > 0))
            return fail(entry + 3);
        return true;
    };
    if (!blend) {
        for (int entry = 1; entry <= 45; ++entry)
            if (!values({entry}) || !critical(entry))
                return;
        // A pure fluid's blend flag must be 0: the kernels would otherwise
        // take dew-pressure and latent-heat entries this layout never sets.
        if (e[rcBlendFlag] != 0) {
            fail(48);
            return;
        }
    } else {
        for (int entry = 1; entry <= 7; ++entry)
            if (!values({entry}))
                return;
        for (int entry = 8; entry <= 13; ++entry)
            if (!values({entry, entry + 40}))
                return;
        for (int entry = 14; entry <= 44; ++entry)
            if (!values({entry}) || !critical(entry))
                return;
        e[rcBlendFlag] = 1;
        e[46] = 0;
        e[47] = 0;
        // Line 48: the count of latent-heat values, a whole number the record
        // has room for (entries 55..65).
        ++line;
        std::string token;
        const auto r = reader.Number(token);
        if (r == FluidFileReader::Read::End) {
            fail(lastPresent);
            return;
        }
        lastPresent = line;
        bool ok = r == FluidFileReader::Read::Ok && !token.empty() &&
                  token.find_first_not_of("0123456789") == std::string::npos && token.size() <= 2;
        const std::int32_t n = ok ? std::stoi(token) : 0;
        if (!ok || n > 11) {
            fail(line);
            return;
        }
        reader.SkipLine();
        for (int k = 0; k < n; ++k)
            if (!values({55 + k}))
                return;
    }
    e[rcUserMolarMass] = static_cast<double>(M);
    for (int entry = 66; entry <= 78; ++entry)
        if (!values({entry}))
            return;
    for (int entry = 82; entry <= 94; ++entry)
        if (!values({entry}))
            return;
    RefrigerantCoefCache[static_cast<std::size_t>(row - 1)] = record;
}

// ---- Registration ----------------------------------------------------------------

namespace {

struct BuiltinType {
    const char* className;
    std::int32_t fluidNumber;
    real M;
    bool isBlend;
    std::array<real, 4> sigma;
};

constexpr BuiltinType kTypes[] = {
    {"TRefrigerantR11", 1, 137.38L, false, kNoSigma},
    {"TRefrigerantR12", 2, 120.91L, false, {173.1L, 383.15L, 0.0564527L, 1.27005L}},
    {"TRefrigerantR13", 3, 104.47L, false, kNoSigma},
    {"TRefrigerantR14", 4, 88.01L, false, {145.2L, 223.15L, 0.046313L, 1.361L}},
    {"TRefrigerantR22", 5, 86.476L, false, {123.15L, 363.15L, 0.061918L, 1.2348L}},
    {"TRefrigerantR114", 6, 170.94L, false, kNoSigma},
    {"TRefrigerantR500", 7, 99.31L, false, kNoSigma},
    {"TRefrigerantR502", 8, 111.64L, false, kNoSigma},
    {"TRefrigerantR134a", 9, 102.03L, false, {170, 374.1L, 0.06015L, 1.2596L}},
    {"TRefrigerantAmmonia", 10, 17.031L, false, kNoSigma},
    {"TRefrigerantR123", 11, 152.93L, false, kNoSigma},
    {"TRefrigerantPropane", 15, 44.097L, false, {86, 369.8L, 0.05326L, 1.2453L}},
    {"TRefrigerantR141b", 20, 116.95L, false, kNoSigma},
};

struct BlendType {
    const char* className;
    std::int32_t fluidNumber;
    real M;
    bool isBlend;
};

constexpr BlendType kBlends[] = {
    {"TRefrigerantR407C", 21, 86.202L, true},
    {"TRefrigerantR410A", 22, 72.584L, true},
    {"TRefrigerantR404A", 23, 97.6L, true},
    {"TRefrigerantR507A", 24, 98.86L, false},
};

// The blends' transport fields, by blend (columns R407C, R410A, R404A, R507A
// of data/refrigerants/blend_transport.tsv): CritDensity, c0..c2, b1..b6,
// e0, e1, d1..d4.
std::vector<std::array<real, 4>> BlendTransportTable()
{
    static const std::vector<std::array<real, 4>> table = [] {
        const EmbeddedFile* file = FindEmbeddedFile(kav_refrigerant_data, "blend_transport.tsv");
        if (file == nullptr)
            throw std::logic_error("data/refrigerants/blend_transport.tsv is missing");
        std::vector<std::array<real, 4>> rows;
        std::istringstream text{std::string(EmbeddedText(*file))};
        std::string line;
        bool header = false;
        while (std::getline(text, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line[0] == '#')
                continue;
            if (!header) {
                header = true;
                continue;
            }
            std::istringstream cells(line);
            std::string field;
            std::getline(cells, field, '\t');
            std::array<real, 4> row{};
            for (real& value : row) {
                std::string cell;
                std::getline(cells, cell, '\t');
                if (!TryTextToExtended(cell, value))
                    throw std::logic_error("data/refrigerants/blend_transport.tsv: " + field + " is not a number");
            }
            rows.push_back(row);
        }
        if (rows.size() != 16)
            throw std::logic_error("data/refrigerants/blend_transport.tsv needs 16 rows");
        return rows;
    }();
    return table;
}

template <std::size_t K>
TSubstance* MakeBuiltin(std::int32_t)
{
    const BuiltinType& t = kTypes[K];
    return new (std::nothrow) TRefrigerant(t.fluidNumber, t.M, t.isBlend, t.sigma);
}

template <std::size_t K>
TSubstance* MakeBlend(std::int32_t)
{
    const BlendType& t = kBlends[K];
    auto* s = new (std::nothrow) TRefrigerantBlend(t.fluidNumber, t.M, t.isBlend);
    if (!s)
        return nullptr;
    const auto table = BlendTransportTable();
    auto at = [&](std::size_t row) { return table[row][K]; };
    s->CritDensity = at(0);
    for (std::size_t i = 0; i < 3; ++i)
        s->ViscDilute[i] = at(1 + i);
    for (std::size_t i = 0; i < 6; ++i)
        s->ViscDensity[i] = at(4 + i);
    for (std::size_t i = 0; i < 2; ++i)
        s->CondDilute[i] = at(10 + i);
    for (std::size_t i = 0; i < 4; ++i)
        s->CondDensity[i] = at(12 + i);
    return s;
}

TSubstance* MakeUser(std::int32_t row) { return new (std::nothrow) TUserRefrigerant(row); }

template <std::size_t... I>
void RegisterBuiltins(std::index_sequence<I...>)
{
    (RegisterSubstanceClass(kTypes[I].className, MakeBuiltin<I>), ...);
}

template <std::size_t... I>
void RegisterBlends(std::index_sequence<I...>)
{
    (RegisterSubstanceClass(kBlends[I].className, MakeBlend<I>), ...);
}

} // namespace

void InstallRefrigerantFamily()
{
    RegisterBuiltins(std::make_index_sequence<std::size(kTypes)>{});
    RegisterBlends(std::make_index_sequence<std::size(kBlends)>{});
    RegisterSubstanceClass("TUserRefrigerant", MakeUser);
    RegisterSubstanceRowReset(ForgetUserRefrigerantRecord);
}

} // namespace kav
