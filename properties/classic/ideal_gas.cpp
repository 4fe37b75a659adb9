#include "properties/classic/ideal_gas.h"

#include "properties/classic/bracketed_root.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>

namespace kav {

// The quantities that the arguments of a two-argument call give.
struct IdealGasInputs {
    bool hasT = false, hasP = false, hasS = false, hasV = false;
    real T = 0, P = 0, s = 0, v = 0;
    bool duplicate = false;  // one quantity given twice

    void Record(bool& has, real& slot, real value)
    {
        if (has)
            duplicate = true;
        has = true;
        slot = value;
    }
    void SetT(real x) { Record(hasT, T, x); }
    // A negative absolute pressure is refused as in every other family
    // (it gave a negative volume).
    void SetP(real x)
    {
        if (x < 0)
            ErrorNumber = 144;
        Record(hasP, P, x);
    }
    void SetS(real x) { Record(hasS, s, x); }
    void SetV(real x) { Record(hasV, v, x); }
    bool Is(bool t, bool p, bool sGiven, bool vGiven) const
    {
        return !duplicate && hasT == t && hasP == p && hasS == sGiven && hasV == vGiven;
    }
};

namespace {

constexpr real kGasConstant = 8.31434L;  // kJ/kmol-K
constexpr std::int32_t kAirId = 201;
constexpr std::int32_t kSyntaxHelp = 129;
constexpr int kIterationSteps = 26;

void SetErrorWithHelp(std::int32_t number, std::int32_t help)
{
    ErrorNumber = number;
    PendingHelpContext = help;
}

// The span of temperatures about a correlation's stated range in which its
// cp stays above R, so that cv > 0: whole kelvins, found once per gas by
// stepping outward from the range (1 K down to 10 K, below which the
// correlation is not used; 10 K up to 100000 K, beyond which no limit is
// set). CH4's cp, for one, falls below R above some 6000 K and N2's below
// some 160 K: past those points h and s turn back and no state exists. (Only
// a gas without published data, Air, answers beyond its correlation's rows.)
struct CorrelationSpan {
    real low = 0, high = 0;
};

const CorrelationSpan& SpanOf(const IdealGasCorrelation& c)
{
    static std::array<CorrelationSpan, 16> spans{};
    static std::array<bool, 16> known{};
    const std::size_t k = static_cast<std::size_t>(c.gasId - kAirId);
    if (k < spans.size() && known[k])
        return spans[k];
    static CorrelationSpan other;
    CorrelationSpan& span = k < spans.size() ? spans[k] : other;
    const std::int32_t saved = ErrorNumber;
    const real R = c.perKg ? kGasConstant / c.M : kGasConstant;
    auto positive = [&](real T) { return SumOfTerms(c.cp, T / c.scale) - R > 0; };
    span.low = 10;
    for (real T = std::floor(c.low); T >= 10; T -= 1)
        if (!positive(T)) {
            span.low = T + 1;
            break;
        }
    span.high = InfinityValue;
    for (real T = std::ceil(c.high); T <= 100000; T += 10)
        if (!positive(T)) {
            span.high = T - 10;
            break;
        }
    ErrorNumber = saved;
    if (k < spans.size())
        known[k] = true;
    return span;
}

// Where the gas's values are given. With published data: from the lowest
// temperature its correlation and its data reach to the highest (the data
// answer where the correlation leaves JANAF's cp by more than 2 %). Without
// (Air): from where its cp lies within 2 % of JANAF's (data/ideal_gases.tsv,
// cp_range) up to the top of its span, with warning 146 above where it holds.
CorrelationSpan HeldRange(const IdealGasCorrelation& c)
{
    if (c.HasPublishedData())
        return {c.Lowest(), c.Highest()};
    CorrelationSpan span = SpanOf(c);
    span.low = MaxExtended(span.low, c.cpLowest);
    return span;
}

// Where a state of the gas exists: the held range where data give it, else
// the span in which the correlation's cp exceeds R. The state itself
// (P v = R T) stands below the held range of a gas without data.
CorrelationSpan StateRange(const IdealGasCorrelation& c)
{
    return c.HasPublishedData() ? HeldRange(c) : SpanOf(c);
}

// A temperature found at an end of the held range (by the iterations, to
// 1e-7 K, or as P v / R) may lie beyond it by its rounding: it is still there.
constexpr real kFoundSlack = 1e-8L;

// "low < T [unit] < high", or "T [unit] > low" where the span has no upper
// end, in the user's temperature unit.
std::string SpanText(const CorrelationSpan& span)
{
    const std::string T = UserQuantityName(pkTemperature);
    if (span.high == InfinityValue)
        return T + " > " + UserNumberText(pkTemperature, span.low, RangeLimit::Lower);
    return UserNumberText(pkTemperature, span.low, RangeLimit::Lower) + " < " + T + " < " +
           UserNumberText(pkTemperature, span.high, RangeLimit::Upper);
}

// Whether the substance named (a real fluid) gives states at T (K).
bool FluidCovers(const std::string& name, real T)
{
    if (name.empty())
        return false;
    const std::int32_t row = FindSubstanceRow(SubstanceKey(name));
    if (row < 1)
        return false;
    const std::int32_t error = ErrorNumber;
    const std::unique_ptr<TSubstance> fluid(CreateSubstanceObject(row));
    real low = 0, high = 0;
    const bool covers = fluid && fluid->AnswerTemperatureRange(low, high) && T >= low && T <= high;
    ErrorNumber = error;
    return covers;
}

// The secant iteration of the temperature functions: the residual at the
// first point, the first trial 1.01 times it, at most 26 steps, stopping when
// the test is met or an error is set; the result is the last trial point.
enum class Converged { StepBelow1e7, ResidualBelow1e10 };
template <typename Residual>
real IterateTemperature(real x1, Residual f, Converged test, bool floorAt100)
{
    SecantState state;
    const real f1 = f(x1);
    if (ErrorNumber > 0)
        return x1;
    state.xOld = x1;
    state.fOld = f1;
    real x = 1.01L * x1;
    for (int step = 1; step <= kIterationSteps; ++step) {
        const real evaluated = x;
        const real residual = f(x);
        if (ErrorNumber > 0)
            break;
        TakeSecantStep(step == 1 ? 1 : 0, x, residual, state);
        if (ErrorNumber > 0)
            break;
        if (floorAt100 && x < 100)
            x = 100;
        if (test == Converged::StepBelow1e7 ? std::fabs(x - evaluated) < 1e-7L : std::fabs(residual) < 1e-10L)
            break;
    }
    return x;
}

} // namespace

// ---- TIdealGas ----------------------------------------------------------

TIdealGas::TIdealGas()
{
    GasId = kAirId;
    correlation_ = FindIdealGasCorrelation(kAirId);
    if (!correlation_) {
        fileError_ = 100;
        fileErrorParams_[0] = "The ideal-gas data of the program cannot be read.";
        return;
    }
    GasData = FillGasDataRec(kAirId);
    T0 = correlation_->T0;
    P0 = correlation_->P0;
    M = correlation_->M;
    h0 = correlation_->h0;
    s0 = correlation_->s0;
    R = kGasConstant;
    cp0 = correlation_->cp0;
    KeepReferenceAsSet();
    SetReferenceState();
}

std::shared_ptr<const TGasDataRec> TIdealGas::FillGasDataRec(std::int32_t gasId)
{
    if (gasId < 1 || gasId > static_cast<std::int32_t>(kGasDataCacheSize))
        return nullptr;
    std::shared_ptr<const TGasDataRec>& slot = GasDataCache[static_cast<std::size_t>(gasId - 1)];
    if (slot)
        return slot;
    const IdealGasCorrelation* g = FindIdealGasCorrelation(gasId);
    auto record = std::make_shared<TGasDataRec>();
    if (g) {
        for (int i = 0; i < 6; ++i)
            record->e[static_cast<std::size_t>(gdViscosity + i)] = g->viscosity[static_cast<std::size_t>(i)];
        record->e[gdViscosityLow] = g->viscosityLow;
        record->e[gdViscosityHigh] = g->viscosityHigh;
        for (int i = 0; i < 7; ++i)
            record->e[static_cast<std::size_t>(gdConductivity + i)] = g->conductivity[static_cast<std::size_t>(i)];
        record->e[gdConductivityLow] = g->conductivityLow;
        record->e[gdConductivityHigh] = g->conductivityHigh;
    }
    slot = record;
    return slot;
}

void TIdealGas::KeepReferenceAsSet()
{
    h0AsSet_ = h0;
    s0AsSet_ = s0;
    cp0AsSet_ = cp0;
    RAsSet_ = R;
}

std::string TIdealGas::GasName() const
{
    std::string fallback;
    if (correlation_ && correlation_->row < static_cast<std::int32_t>(SubstanceTable.size()))
        fallback = SubstanceTable[static_cast<std::size_t>(correlation_->row)].Name;
    return SubstanceDisplayName(*this, fallback);
}

void TIdealGas::SetReferenceState()
{
    molarAtSetup_ = UnitSystem.MolarBasis();
    h0 = h0AsSet_;
    s0 = s0AsSet_;
    cp0 = cp0AsSet_;
    R = RAsSet_;
    if (!molarAtSetup_) {
        R = R / M;
        cp0 = cp0 / M;
        h0 = h0 / M;
        s0 = s0 / M;
    }
    PropertyConversionOn = false;
    ValidateOnly = 0;
    hOffset = 0;
    hOffset = h0 - EnthalpyOfT(T0);
    ArgCount = 2;
    Indicators = {piT, piP, 0};
    sOffset = 0;
    TPropertyArgs reference{T0, P0, 0};
    sOffset = s0 - Entropy(reference);
    ValidateOnly = 1;
}

bool TIdealGas::Ready()
{
    if (fileError_ != 0) {
        ErrorNumber = fileError_;
        if (fileError_ == 100) {
            SetErrorText(fileErrorParams_[0]);
        } else {
            for (int k = 1; k <= 4; ++k)
                SetMessageParam(k, fileErrorParams_[static_cast<std::size_t>(k)]);
        }
        return false;
    }
    // Objects keep the basis they were made in; an equation compiled before
    // the basis changed (a $UNITS line edited) is not compiled again, so its
    // object rebuilds its reference values for the basis now in force.
    if (UnitSystem.MolarBasis() != molarAtSetup_) {
        const std::int32_t count = ArgCount;
        const auto indicators = Indicators;
        const std::uint8_t validate = ValidateOnly;
        const bool conversion = PropertyConversionOn;
        SetReferenceState();
        ArgCount = count;
        Indicators = indicators;
        ValidateOnly = validate;
        PropertyConversionOn = conversion;
    }
    return true;
}

real TIdealGas::ArgumentSI(const TPropertyArgs& a, int k) const
{
    real x = a[static_cast<std::size_t>(k)];
    ConvertPropertyToSI(Indicators[static_cast<std::size_t>(k)], x);
    return x;
}

real TIdealGas::ResultFromSI(std::int32_t kind, real x) const
{
    if (!ValidateOnly && ErrorNumber <= 0)
        ConvertPropertyFromSI(kind, x);
    return x;
}

void TIdealGas::RangeWarning(real T) const
{
    // Warning 146 only where a value is not known to the 2 % the gases are
    // held to: beyond where the correlation of a gas without published data
    // (Air) holds. Its range in the call's units.
    const IdealGasCorrelation* c = correlation_;
    if (!c || c->HasPublishedData() || (T >= c->cpLowest && T <= c->cpHighest))
        return;
    if (ValidateOnly || ErrorNumber > 0 || quietRange_)
        return;
    AddPropertyWarning(GasName() + LoadMessageText(146) + UserTemperatureLimitsText(c->cpLowest, c->cpHighest));
}

bool TIdealGas::WithinCorrelation(real T)
{
    if (!correlation_ || ValidateOnly)
        return true;
    const CorrelationSpan span = HeldRange(*correlation_);
    if (T >= span.low * (1 - kFoundSlack) && T <= span.high * (1 + kFoundSlack))
        return true;
    RefuseTemperature(T, "");
    return false;
}

void TIdealGas::RefuseTemperature(real T, const std::string& side)
{
    const IdealGasCorrelation& c = *correlation_;
    const CorrelationSpan span = HeldRange(c);
    std::string range = SpanText(span);
    const bool below = side == "below" || (side.empty() && T < span.low);
    // Why the range ends there: the correlation leaves JANAF's cp by more
    // than 2 % (and no data reach lower), or the published data end.
    if (below && span.low == c.cpLowest)
        range += " (below it the cp correlation of " + GasName() + " leaves JANAF's by more than 2 %)";
    else if (c.HasPublishedData())
        range += std::string(" (") + (below ? "below" : "above") + " it no published data of " + GasName() + " reach)";
    const std::string unit = " " + GetPropertyUnitText(pkTemperature);
    std::string given;
    if (side.empty())
        given = UserNumberText(pkTemperature, T, RangeLimit::Lower) + unit;
    else
        given = side + " " + UserNumberText(pkTemperature, T, side == "below" ? RangeLimit::Lower : RangeLimit::Upper) + unit;
    // The real fluid of the gas, where it gives the states refused.
    if (below && FluidCovers(c.realFluid, side.empty() ? T : span.low))
        given += "; use " + c.realFluid + " there";
    SetError(137, range, given);
    PendingHelpContext = HelpId;
}

template <typename Residual>
real TIdealGas::RootInSpan(real T, Residual residual, real target)
{
    if (!correlation_ || ValidateOnly || ErrorNumber == 58)
        return T;
    // The iteration's own answer stands wherever it is one; below the held
    // range (Air's cp limit) it is the temperature refused.
    if (ErrorNumber <= 0 && std::isfinite(T)) {
        const CorrelationSpan span = StateRange(*correlation_);
        quietRange_ = true;
        const real r = residual(T);
        quietRange_ = false;
        if (ErrorNumber <= 0 && T >= span.low * (1 - kFoundSlack) && T <= span.high * (1 + kFoundSlack) &&
            std::fabs(r) <= 1e-7L * std::max<real>(1, std::fabs(target))) {
            if (T < HeldRange(*correlation_).low * (1 - kFoundSlack))
                RefuseTemperature(T, "");
            return T;
        }
    }
    ErrorNumber = 0;
    // h, u and s rise with T across the range (cp > R there): the residual
    // (given minus computed) changes sign at most once. Beyond 100000 K no
    // state is looked for.
    // (The ends widened by the slack of a value found there: the state at
    // the top of the data, given back, lies above it by its rounding.)
    auto rootIn = [&](const CorrelationSpan& span, real& fLow, real& root) {
        const real low = span.low * (1 - kFoundSlack), high = MinExtended(span.high, 100000) * (1 + kFoundSlack);
        fLow = residual(low);
        const real fHigh = residual(high);
        return ErrorNumber <= 0 && BracketedRoot(residual, low, fLow, high, fHigh,
                                                 1e-13L * std::max<real>(1, std::fabs(target)), 1e-16L, root);
    };
    const CorrelationSpan held = HeldRange(*correlation_);
    quietRange_ = true;
    real fLow = 0, root = T;
    const bool found = rootIn(held, fLow, root);
    quietRange_ = false;
    if (ErrorNumber == 58)
        return T;
    if (!found) {
        // No state inside the range: the given value lies beyond what the
        // gas reaches there. Below Air's cp limit, the temperature its
        // correlation would give is named where it has one.
        ErrorNumber = 0;
        real below = T, fBelow = 0;
        quietRange_ = true;
        const real stateLow = StateRange(*correlation_).low;
        const bool named = fLow < 0 && held.low > stateLow && rootIn({stateLow, held.low}, fBelow, below);
        quietRange_ = false;
        if (ErrorNumber == 58)
            return T;
        ErrorNumber = 0;
        if (named)
            RefuseTemperature(below, "");
        else if (fLow < 0)
            RefuseTemperature(held.low, "below");
        else
            RefuseTemperature(MinExtended(held.high, 100000), "above");
        return T;
    }
    // Once more with the range warnings, for the answer itself.
    residual(root);
    return root;
}

real TIdealGas::EnthalpyOfT(real T)
{
    real h = T >= 10 ? SumOfTerms(correlation_->h, T) : 0.001L * std::fabs(T);
    if (UnitSystem.MolarBasis())
        h = h * M;
    h = h + hOffset;
    RangeWarning(T);
    return h;
}

real TIdealGas::EntropyOfT(real T)
{
    real s = T >= 10 ? SumOfTerms(correlation_->s, T) : 0.001L * std::fabs(T);
    if (UnitSystem.MolarBasis())
        s = s * M;
    s = s + sOffset;
    RangeWarning(T);
    return s;
}

real TIdealGas::SOfTP(real T, real P)
{
    const real s0T = EntropyOfT(T);
    return s0T - R * CalcLn(P / P0);
}

real TIdealGas::CheckedTemperature(real T)
{
    if (ErrorNumber <= 0 && !CheckFiniteValue(T))
        SetError(48, "The Temperature");
    return T;
}

real TIdealGas::TemperatureFromH(real h)
{
    const real x1 = (h - h0) / cp0 + T0;
    auto residual = [&](real t) { return h - HOfT(t); };
    const real T = IterateTemperature(x1, residual, Converged::StepBelow1e7, false);
    return CheckedTemperature(RootInSpan(T, residual, h));
}

real TIdealGas::TemperatureFromU(real u)
{
    const real x1 = (u - (h0 - R * T0)) / (cp0 - R) + T0;
    auto residual = [&](real t) { return u - (HOfT(t) - R * t); };
    const real T = IterateTemperature(x1, residual, Converged::ResidualBelow1e10, false);
    return CheckedTemperature(RootInSpan(T, residual, u));
}

real TIdealGas::TemperatureFromPS(real P, real s)
{
    if (P < 0) {
        ErrorNumber = 6;
        return 0;
    }
    const real x1 = T0 * std::exp((s - s0 + R * CalcLn(P / P0)) / cp0);
    if (ErrorNumber > 0)
        return 0;
    auto residual = [&](real t) { return s - SOfTP(t, P); };
    const real T = IterateTemperature(x1, residual, Converged::ResidualBelow1e10, true);
    return CheckedTemperature(RootInSpan(T, residual, s));
}

real TIdealGas::TemperatureFromSV(real s, real v)
{
    const real x1 = T0 * std::exp((s - s0 - R * CalcLn(v * P0 / (R * T0))) / (cp0 - R));
    if (ErrorNumber > 0)
        return 0;
    auto residual = [&](real t) { return s - SOfTP(t, R * t / v); };
    const real T = IterateTemperature(x1, residual, Converged::ResidualBelow1e10, false);
    return CheckedTemperature(RootInSpan(T, residual, s));
}

real TIdealGas::isIdealGas() { return 1; }

real TIdealGas::MolarMass()
{
    if (!Ready())
        return -999;
    return M;
}

real TIdealGas::T_crit()
{
    ErrorNumber = 334;
    return -999;
}
real TIdealGas::P_crit() { return T_crit(); }
real TIdealGas::v_crit() { return T_crit(); }

// T of a (P, s), (P, v) or (s, v) pair; 107 for any other pair.
real TIdealGas::TemperatureFromPair(const IdealGasInputs& in, bool compute)
{
    if (in.Is(false, true, true, false))
        return compute ? TemperatureFromPS(in.P, in.s) : 0;
    if (in.Is(false, true, false, true))
        return compute ? CheckedTemperature(in.P * in.v / R) : 0;
    if (in.Is(false, false, true, true))
        return compute ? TemperatureFromSV(in.s, in.v) : 0;
    ErrorNumber = 107;
    return 0;
}

real TIdealGas::Temperature(TPropertyArgs& a)
{
    if (!Ready())
        return -999;
    real T = 0;
    if (ArgCount == 1) {
        const real x = ArgumentSI(a, 0);
        switch (Indicators[0]) {
        case piT: SetErrorWithHelp(101, kSyntaxHelp); break;
        case piP: ErrorNumber = 104; break;
        case piH: if (!ValidateOnly) T = TemperatureFromH(x); break;
        case piU: if (!ValidateOnly) T = TemperatureFromU(x); break;
        case piS: ErrorNumber = 105; break;
        case piV: ErrorNumber = 106; break;
        case piX: ErrorNumber = 103; break;
        default: ErrorNumber = 28; break;
        }
    } else if (ArgCount >= 3) {
        SetErrorWithHelp(102, kSyntaxHelp);
    } else if (ArgCount == 2) {
        IdealGasInputs in;
        for (int k = 0; k < 2 && ErrorNumber <= 0; ++k) {
            const real x = ArgumentSI(a, k);
            switch (Indicators[static_cast<std::size_t>(k)]) {
            case piT: SetErrorWithHelp(101, kSyntaxHelp); break;
            case piP: in.SetP(x); break;
            case piH:
            case piU: SetErrorWithHelp(102, kSyntaxHelp); break;
            case piS: in.SetS(x); break;
            case piV: in.SetV(x); break;
            case piX: ErrorNumber = 103; break;
            default: ErrorNumber = 28; break;
            }
        }
        if (ErrorNumber <= 0)
            T = TemperatureFromPair(in, !ValidateOnly);
    } else {
        ErrorNumber = 107;
    }
    return ResultFromSI(pkTemperature, T);
}

real TIdealGas::Enthalpy(TPropertyArgs& a)
{
    if (!Ready())
        return -999;
    real h = 0;
    if (ArgCount == 1) {
        const real x = ArgumentSI(a, 0);
        switch (Indicators[0]) {
        case piT:
            if (x < 0)
                ErrorNumber = 143;
            else if (!ValidateOnly && WithinCorrelation(x))
                h = HOfT(x);
            break;
        case piP: ErrorNumber = 109; break;
        case piH: ErrorNumber = 101; break;
        case piU:
            if (!ValidateOnly) {
                const real T = TemperatureFromU(x);
                if (ErrorNumber <= 0)
                    h = HOfT(T);
            }
            break;
        case piS: ErrorNumber = 111; break;
        case piV: ErrorNumber = 112; break;
        case piX: ErrorNumber = 103; break;
        default: ErrorNumber = 28; break;
        }
    } else if (ArgCount >= 3) {
        ErrorNumber = 102;
    } else if (ArgCount == 2) {
        IdealGasInputs in;
        for (int k = 0; k < 2 && ErrorNumber <= 0; ++k) {
            const real x = ArgumentSI(a, k);
            switch (Indicators[static_cast<std::size_t>(k)]) {
            case piT:
            case piU: ErrorNumber = 102; break;
            case piP: in.SetP(x); break;
            case piH: ErrorNumber = 101; break;
            case piS: in.SetS(x); break;
            case piV: in.SetV(x); break;
            case piX: ErrorNumber = 103; break;
            default: ErrorNumber = 28; break;
            }
        }
        if (ErrorNumber <= 0) {
            // Computed while the compiler checks the call, too.
            const real T = TemperatureFromPair(in, true);
            if (ErrorNumber <= 0 && WithinCorrelation(T))
                h = HOfT(T);
        }
    } else {
        ErrorNumber = 107;
    }
    return ResultFromSI(pkEnthalpy, h);
}

real TIdealGas::IntEnergy(TPropertyArgs& a)
{
    if (!Ready())
        return -999;
    real u = 0;
    if (ArgCount == 1) {
        const real x = ArgumentSI(a, 0);
        switch (Indicators[0]) {
        case piT:
            if (x < 0)
                ErrorNumber = 143;
            else if (!ValidateOnly && WithinCorrelation(x))
                u = HOfT(x) - R * x;
            break;
        case piP: ErrorNumber = 113; break;
        case piH:
            if (!ValidateOnly) {
                const real T = TemperatureFromH(x);
                if (ErrorNumber <= 0)
                    u = HOfT(T) - R * T;
            }
            break;
        case piU: ErrorNumber = 101; break;
        case piS: ErrorNumber = 114; break;
        case piV: ErrorNumber = 115; break;
        case piX: ErrorNumber = 103; break;
        default: ErrorNumber = 28; break;
        }
    } else if (ArgCount >= 3) {
        ErrorNumber = 102;
    } else if (ArgCount == 2) {
        IdealGasInputs in;
        for (int k = 0; k < 2 && ErrorNumber <= 0; ++k) {
            const real x = ArgumentSI(a, k);
            switch (Indicators[static_cast<std::size_t>(k)]) {
            case piT:
            case piH: ErrorNumber = 102; break;
            case piP: in.SetP(x); break;
            case piU: ErrorNumber = 101; break;
            case piS: in.SetS(x); break;
            case piV: in.SetV(x); break;
            case piX: ErrorNumber = 103; break;
            default: ErrorNumber = 28; break;
            }
        }
        if (ErrorNumber <= 0) {
            const real T = TemperatureFromPair(in, true);
            if (ErrorNumber <= 0 && WithinCorrelation(T))
                u = HOfT(T) - R * T;
        }
    } else {
        ErrorNumber = 107;
    }
    return ResultFromSI(pkIntEnergy, u);
}

real TIdealGas::Entropy(TPropertyArgs& a)
{
    if (!Ready())
        return -999;
    real s = 0;
    if (ArgCount == 1) {
        ErrorNumber = 107;
    } else if (ArgCount >= 3) {
        ErrorNumber = 102;
    } else if (ArgCount == 2) {
        IdealGasInputs in;
        for (int k = 0; k < 2 && ErrorNumber <= 0; ++k) {
            const real x = ArgumentSI(a, k);
            switch (Indicators[static_cast<std::size_t>(k)]) {
            case piT: in.SetT(x); break;
            case piP: in.SetP(x); break;
            case piH: in.SetT(ValidateOnly ? x : TemperatureFromH(x)); break;
            case piU: in.SetT(ValidateOnly ? x : TemperatureFromU(x)); break;
            case piS: ErrorNumber = 101; break;
            case piV: in.SetV(x); break;
            case piX: ErrorNumber = 103; break;
            default: ErrorNumber = 28; break;
            }
        }
        if (ErrorNumber <= 0) {
            if (in.Is(true, true, false, false)) {
                if (!ValidateOnly && WithinCorrelation(in.T))
                    s = SOfTP(in.T, in.P);
            } else if (in.Is(true, false, false, true)) {
                if (!ValidateOnly && WithinCorrelation(in.T))
                    s = SOfTP(in.T, R * in.T / in.v);
            } else if (in.Is(false, true, false, true)) {
                if (!ValidateOnly && WithinCorrelation(in.P * in.v / R))
                    s = SOfTP(in.P * in.v / R, in.P);
            } else {
                ErrorNumber = 107;
            }
        }
    } else {
        ErrorNumber = 107;
    }
    return ResultFromSI(pkEntropy, s);
}

real TIdealGas::Pressure(TPropertyArgs& a)
{
    if (!Ready())
        return -999;
    real P = 0;
    if (ArgCount != 2) {
        ErrorNumber = 201;
        return P;
    }
    IdealGasInputs in;
    for (int k = 0; k < 2 && ErrorNumber <= 0; ++k) {
        const real x = ArgumentSI(a, k);
        switch (Indicators[static_cast<std::size_t>(k)]) {
        case piT: in.SetT(x); break;
        case piP: ErrorNumber = 101; break;
        case piH: in.SetT(ValidateOnly ? x : TemperatureFromH(x)); break;
        case piU: in.SetT(ValidateOnly ? x : TemperatureFromU(x)); break;
        case piS: in.SetS(x); break;
        case piV: in.SetV(x); break;
        case piX: ErrorNumber = 103; break;
        default: ErrorNumber = 28; break;
        }
    }
    if (ErrorNumber <= 0) {
        if (in.Is(true, false, true, false)) {
            if (!ValidateOnly && WithinCorrelation(in.T)) {
                const real s0T = EntropyOfT(in.T);
                P = P0 * std::exp((s0T - in.s) / R);
            }
        } else if (in.Is(true, false, false, true)) {
            if (!ValidateOnly)
                P = R * in.T / in.v;
        } else if (in.Is(false, false, true, true)) {
            if (!ValidateOnly) {
                const real T = TemperatureFromSV(in.s, in.v);
                P = R * T / in.v;
            }
        } else {
            ErrorNumber = 107;
        }
    }
    return ResultFromSI(pkPressure, P);
}

real TIdealGas::Volume(TPropertyArgs& a)
{
    if (!Ready())
        return -999;
    real v = 0;
    if (ArgCount != 2) {
        ErrorNumber = 201;
        return v;
    }
    IdealGasInputs in;
    for (int k = 0; k < 2 && ErrorNumber <= 0; ++k) {
        const real x = ArgumentSI(a, k);
        switch (Indicators[static_cast<std::size_t>(k)]) {
        case piT: in.SetT(x); break;
        case piP: in.SetP(x); break;
        case piH: in.SetT(ValidateOnly ? x : TemperatureFromH(x)); break;
        case piU: in.SetT(ValidateOnly ? x : TemperatureFromU(x)); break;
        case piS: in.SetS(x); break;
        case piV: ErrorNumber = 101; break;
        case piX: ErrorNumber = 103; break;
        default: ErrorNumber = 28; break;
        }
    }
    if (ErrorNumber <= 0) {
        if (in.Is(true, false, true, false)) {
            if (!ValidateOnly && WithinCorrelation(in.T)) {
                const real s0T = EntropyOfT(in.T);
                const real P = P0 * std::exp((s0T - in.s) / R);
                v = R * in.T / P;
            }
        } else if (in.Is(true, true, false, false)) {
            if (!ValidateOnly)
                v = R * in.T / in.P;
        } else if (in.Is(false, true, true, false)) {
            if (!ValidateOnly) {
                const real T = TemperatureFromPS(in.P, in.s);
                v = R * T / in.P;
            }
        } else {
            ErrorNumber = 107;
        }
    }
    return ResultFromSI(pkVolume, v);
}

real TIdealGas::Quality(TPropertyArgs&)
{
    ErrorNumber = 103;
    return -999;
}

real TIdealGas::SpecHeat(TPropertyArgs& a)
{
    if (!Ready())
        return -999;
    if (ArgCount != 1 || Indicators[0] != piT) {
        SetError(136, "ideal gas SpecHeat");
        PendingHelpContext = 139;
        return -999;
    }
    const real T = ArgumentSI(a, 0);
    if (T < 0) {
        ErrorNumber = 143;
        return -999;
    }
    if (ValidateOnly)
        return 0;
    if (!WithinCorrelation(T))
        return -999;
    // The range warning is the state's, not its difference steps'.
    quietRange_ = true;
    const real cp = (HOfT(T + 1) - HOfT(T - 1)) / 2;
    quietRange_ = false;
    RangeWarning(T);
    return ResultFromSI(pkSpecificHeat, cp);
}

real TIdealGas::Transport(TPropertyArgs& a, bool viscosity)
{
    if (!Ready())
        return -999;
    if (ArgCount != 1 || Indicators[0] != piT) {
        SetError(136, viscosity ? "ideal gas Viscosity" : "ideal gas Conductivity");
        PendingHelpContext = viscosity ? 144 : 130;
        return -999;
    }
    const real T = ArgumentSI(a, 0);
    if (ValidateOnly || !GasData)
        return 0;
    const auto& e = GasData->e;
    const real low = viscosity ? e[gdViscosityLow] : e[gdConductivityLow];
    const real high = viscosity ? e[gdViscosityHigh] : e[gdConductivityHigh];
    if (T < low || T > high) {
        // In the user's unit, as every refusal names its limit.
        SetError(137, UserTemperatureLimitsText(low, high), UserValueText(pkTemperature, T, 0, 7));
        PendingHelpContext = HelpId;
        return -999;
    }
    const int first = viscosity ? gdViscosity : gdConductivity;
    const int last = viscosity ? gdViscosity + 5 : gdConductivity + 6;
    real value = 0;
    for (int i = last; i >= first; --i)
        value = value * T + e[static_cast<std::size_t>(i)];
    return ResultFromSI(viscosity ? pkViscosity : pkConductivity, value);
}

real TIdealGas::Viscosity(TPropertyArgs& a) { return Transport(a, true); }
real TIdealGas::Conductivity(TPropertyArgs& a) { return Transport(a, false); }

real TIdealGas::Prandtl(TPropertyArgs& a)
{
    if (!Ready())
        return -999;
    if (ArgCount != 1 || Indicators[0] != piT) {
        SetError(136, "ideal gas Prandtl");
        PendingHelpContext = 326;
        return -999;
    }
    if (ValidateOnly)
        return -999;
    const real mu = Viscosity(a);
    if (ErrorNumber > 0)
        return -999;
    real k = Conductivity(a);
    if (ErrorNumber > 0)
        return -999;
    real cp = SpecHeat(a);
    if (ErrorNumber > 0)
        return -999;
    if (UnitSystem.MolarBasis())
        cp = cp / M;
    if (!(UnitSystem.EnglishUnits() && PropertyConversionOn))
        k = k / 1000;  // W to kW, as cp is in kJ
    return mu * cp / k;
}

real TIdealGas::IsentropicIndex(TPropertyArgs& a)
{
    if (!Ready())
        return -999;
    if (ArgCount != 1 || Indicators[0] != piT) {
        SetError(136, "ideal gas IsentropicIndex");
        PendingHelpContext = 328;
        return -999;
    }
    if (ValidateOnly)
        return -999;
    const real cp = SpecHeat(a);
    if (ErrorNumber > 0)
        return -999;
    real r = R;  // per kmol or per kg, in kJ; in the units cp is in
    ConvertPropertyFromSI(pkSpecificHeat, r);
    IsentropicIndexParts = {true, cp, cp - r};
    return cp / (cp - r);
}

// Where a state of the gas exists (StateRange); a state given by T, P and
// v alone (Volume(N2, T=150, P=100)) takes nothing from h or s and stands.
bool TIdealGas::AnswerTemperatureRange(real& lowK, real& highK)
{
    if (!correlation_)
        return false;
    const CorrelationSpan span = StateRange(*correlation_);
    lowK = span.low;
    highK = span.high;
    return true;
}

real TIdealGas::SurfaceTension(TPropertyArgs&)
{
    SetError(216, "Surface tension");
    PendingHelpContext = HelpId;
    return -999;
}

real TIdealGas::VolExpCoef(TPropertyArgs& a)
{
    if (!Ready())
        return -999;
    if (ValidateOnly)
        return -999;
    real T = 0;
    if (ArgCount == 1 && Indicators[0] == piT) {
        T = a[0];
    } else {
        T = Temperature(a);
        if (ErrorNumber > 0)
            return -999;
    }
    if (!UnitSystem.AbsoluteTemperature())
        T = UnitSystem.EnglishUnits() ? T + 459.67L : T + 273.15L;
    return 1 / T;
}

// ---- The built-in gases --------------------------------------------------

TBuiltinIdealGas::TBuiltinIdealGas(std::int32_t gasId)
    : TIdealGas(Derived{})
{
    GasId = gasId;
    correlation_ = FindIdealGasCorrelation(gasId);
    if (!correlation_) {
        fileError_ = 100;
        fileErrorParams_[0] = "The ideal-gas data of the program cannot be read.";
        return;
    }
    GasData = FillGasDataRec(gasId);
    // NO2 and NO have no transport data (NO's record holds zeros only).
    hasTransport_ = correlation_->viscosityHigh > 0 || correlation_->conductivityHigh > 0;
    T0 = correlation_->T0;
    P0 = correlation_->P0;
    h0 = correlation_->h0;
    s0 = correlation_->s0;
    M = correlation_->M;
    R = kGasConstant;
    cp0 = correlation_->cp0;
    KeepReferenceAsSet();
    SetReferenceState();
}

real TBuiltinIdealGas::Viscosity(TPropertyArgs& a)
{
    if (!hasTransport_) {
        PropertyNotAvailable("Viscosity");
        return -999;
    }
    return TIdealGas::Viscosity(a);
}

real TBuiltinIdealGas::Conductivity(TPropertyArgs& a)
{
    if (!hasTransport_) {
        PropertyNotAvailable("Conductivity");
        return -999;
    }
    return TIdealGas::Conductivity(a);
}

// The correlation where it holds, the published data beyond, joined so that
// h and s stay continuous (ideal_gas_data.h).
real TBuiltinIdealGas::EnthalpyOfT(real T)
{
    real h = JoinedEnthalpy(*correlation_, T);
    if (!UnitSystem.MolarBasis())
        h = h / M;
    h = h + hOffset;
    RangeWarning(T);
    return h;
}

real TBuiltinIdealGas::EntropyOfT(real T)
{
    real s = JoinedEntropy(*correlation_, T);
    if (!UnitSystem.MolarBasis())
        s = s / M;
    s = s + sOffset;
    RangeWarning(T);
    return s;
}

// ---- User gases ----------------------------------------------------------

namespace {

// Reads the values of a user gas file as the program always has: each value
// after skipping blanks, tabs and line breaks, then the rest of its line.
class GasFileReader {
public:
    explicit GasFileReader(std::string text)
        : text_(std::move(text))
    {
    }
    enum class Read { Ok, End, Bad };

    void SkipLine()
    {
        const std::size_t nl = text_.find('\n', pos_);
        pos_ = nl == std::string::npos ? text_.size() : nl + 1;
    }
    Read Number(real& out)
    {
        while (pos_ < text_.size() && IsSpace(text_[pos_]))
            ++pos_;
        if (pos_ >= text_.size()) {
            out = 0;
            return Read::End;
        }
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsSpace(text_[pos_]))
            ++pos_;
        const std::string token = text_.substr(start, pos_ - start);
        char* end = nullptr;
        out = std::strtold(token.c_str(), &end);
        return end && *end == '\0' ? Read::Ok : Read::Bad;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    std::string text_;
    std::size_t pos_ = 0;
};

// The record entry of each value line from line 2 on (line 6..15: a pair).
constexpr int kLineEntries[] = {
    gdMolarMass, gdScale, gdCpLow, gdCpHigh,                            // lines 2..5
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,                             // lines 6..15
    24, 25, 26, 27, 28, 29,                                             // lines 16..21
    gdViscosityLow, gdViscosityHigh,                                    // lines 22, 23
    31, 32, 33, 34, 35, 36,                                             // lines 24..29
    gdConductivityLow, gdConductivityHigh,                              // lines 30, 31
    41, 42, 43, 44, 45, 46,                                             // lines 32..37
};

} // namespace

TUserIdealGas::TUserIdealGas(std::int32_t row)
    : TIdealGas(Derived{})
{
    GasId = row;
    HelpId = 0;
    GasData = nullptr;
    const std::string path =
        row >= 0 && row < static_cast<std::int32_t>(SubstanceTable.size()) ? SubstanceTable[row].FilePath : "";
    ReadUserGasFile(path, row);
    if (ErrorNumber > 0) {
        fileError_ = ErrorNumber;
        for (int k = 1; k <= 4; ++k)
            fileErrorParams_[static_cast<std::size_t>(k)] = MessageParams[static_cast<std::size_t>(k)];
        return;
    }
    R = kGasConstant;
    cp0 = 30;
    KeepReferenceAsSet();
    SetReferenceState();
}

void TUserIdealGas::ReadUserGasFile(const std::string& path, std::int32_t gasId)
{
    if (gasId < 1 || gasId > static_cast<std::int32_t>(kGasDataCacheSize)) {
        SetError(355, "0", path);
        return;
    }
    std::shared_ptr<const TGasDataRec>& cached = GasDataCache[static_cast<std::size_t>(gasId - 1)];
    auto takeReference = [&](const TGasDataRec& r) {
        M = r.e[gdMolarMass];
        T0 = r.e[24];
        P0 = r.e[25];
        h0 = r.e[26];
        s0 = r.e[27];
        AuxValue1 = r.e[28];
        AuxValue2 = r.e[29];
    };
    if (cached) {
        takeReference(*cached);
        GasData = cached;
        return;
    }

    std::string contents;
    FileError error;
    if (!ReadRegularFile(path, kTextFileLimit, contents, error)) {
        SetError(355, std::to_string(error.IoCode()), path);
        return;
    }
    GasFileReader reader(contents);
    reader.SkipLine();  // the name line, read when the file was registered

    auto record = std::make_shared<TGasDataRec>();
    auto& e = record->e;
    for (int line = 2; line <= 37; ++line) {
        const int entry = kLineEntries[line - 2];
        if (entry < 0) {  // a coefficient and its exponent
            const int i = line - 6;
            real a = 0, b = 0;
            const auto ra = reader.Number(a);
            const auto rb = ra == GasFileReader::Read::Ok ? reader.Number(b) : ra;
            if (ra != GasFileReader::Read::Ok || rb != GasFileReader::Read::Ok) {
                SetError(336, path, std::to_string(line));
                return;
            }
            e[static_cast<std::size_t>(gdCoefficients + i)] = a;
            e[static_cast<std::size_t>(gdExponents + i)] = b;
        } else {
            real x = 0;
            if (reader.Number(x) == GasFileReader::Read::Bad) {
                SetError(336, path, std::to_string(line));
                return;
            }
            e[static_cast<std::size_t>(entry)] = x;  // a file ending early leaves 0
        }
        reader.SkipLine();
    }
    for (int zero : {30, 37, 40, 47, 50, 51})
        e[static_cast<std::size_t>(zero)] = 0;
    cached = record;
    GasData = record;
    takeReference(*record);
}

real TUserIdealGas::EnthalpyOfT(real T)
{
    const auto& e = GasData->e;
    const real Ts = e[gdScale];
    const real theta = T / Ts;
    real H = 0;
    for (int i = 0; i < 10; ++i) {
        const real a = e[static_cast<std::size_t>(gdCoefficients + i)];
        const real b = e[static_cast<std::size_t>(gdExponents + i)];
        if (a == 0)
            continue;
        H += b == -1 ? a * std::log(theta) : a * CalcPower(theta, b + 1) / (b + 1);
    }
    real h = Ts * H;
    if (!UnitSystem.MolarBasis())
        h = h / e[gdMolarMass];
    h = h + hOffset;
    const real low = e[gdCpLow], high = e[gdCpHigh];
    // The file's range in the call's units, as the refusals name theirs.
    if ((T < low || T > high) && !ValidateOnly && ErrorNumber <= 0)
        AddPropertyWarning(GasName() + LoadMessageText(146) + UserTemperatureLimitsText(low, high) + ".  " +
                           LoadMessageText(626));
    return h;
}

real TUserIdealGas::EntropyOfT(real T)
{
    const auto& e = GasData->e;
    const real theta = T / e[gdScale];
    real S = 0;
    for (int i = 0; i < 10; ++i) {
        const real a = e[static_cast<std::size_t>(gdCoefficients + i)];
        const real b = e[static_cast<std::size_t>(gdExponents + i)];
        if (a == 0)
            continue;
        S += b == 0 ? a * std::log(theta) : a * CalcPower(theta, b) / b;
    }
    if (!UnitSystem.MolarBasis())
        S = S / e[gdMolarMass];
    return S + sOffset;
}

// ---- Registration ----------------------------------------------------------

namespace {

template <std::int32_t Id>
TSubstance* MakeBuiltinGas(std::int32_t)
{
    return new (std::nothrow) TBuiltinIdealGas(Id);
}

TSubstance* MakeAir(std::int32_t) { return new (std::nothrow) TIdealGas(); }
TSubstance* MakeUserGas(std::int32_t row) { return new (std::nothrow) TUserIdealGas(row); }

// A user row registered anew (or the table built anew: row 0) reads its
// file again at its first use.
void ForgetUserGasRecord(std::int32_t row)
{
    if (row == 0) {
        for (std::size_t k = kFirstUserSubstance; k <= static_cast<std::size_t>(kMaxSubstances); ++k)
            GasDataCache[k - 1].reset();
        return;
    }
    if (row >= 1 && row <= static_cast<std::int32_t>(kGasDataCacheSize))
        GasDataCache[static_cast<std::size_t>(row - 1)].reset();
}

} // namespace

void InstallIdealGasFamily()
{
    RegisterSubstanceClass("TIdealGas", MakeAir);
    RegisterSubstanceClass("TIdealGasCH4", MakeBuiltinGas<202>);
    RegisterSubstanceClass("TIdealGasC2H6", MakeBuiltinGas<203>);
    RegisterSubstanceClass("TIdealGasC3H8", MakeBuiltinGas<204>);
    RegisterSubstanceClass("TIdealGasC4H10", MakeBuiltinGas<205>);
    RegisterSubstanceClass("TIdealGasN2", MakeBuiltinGas<206>);
    RegisterSubstanceClass("TIdealGasO2", MakeBuiltinGas<207>);
    RegisterSubstanceClass("TIdealGasCO2", MakeBuiltinGas<208>);
    RegisterSubstanceClass("TIdealGasCO", MakeBuiltinGas<209>);
    RegisterSubstanceClass("TIdealGasH2", MakeBuiltinGas<210>);
    RegisterSubstanceClass("TIdealGasH2O", MakeBuiltinGas<211>);
    RegisterSubstanceClass("TIdealGasNO2", MakeBuiltinGas<212>);
    RegisterSubstanceClass("TIdealGasSO2", MakeBuiltinGas<213>);
    RegisterSubstanceClass("TIdealGasNO", MakeBuiltinGas<214>);
    RegisterSubstanceClass("TUserIdealGas", MakeUserGas);
    RegisterSubstanceRowReset(ForgetUserGasRecord);
}

} // namespace kav
