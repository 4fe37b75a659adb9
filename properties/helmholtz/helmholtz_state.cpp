#include "properties/helmholtz/helmholtz_state.h"

#include "properties/helmholtz/helmholtz_pairs.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kav {

namespace {

void SetRangeHelpContext(const THelmholtzFluid& fluid)
{
    if (fluid.HelpId >= 1)
        PendingHelpContext = fluid.HelpId;
}

std::string TemperatureRangeText(const THelmholtzFluid& fluid)
{
    return HelmholtzTemperatureRangeText(fluid.Tmin, fluid.Tmax);
}

// The least and greatest h, u, s and v (SI per unit mass) of the fluid's
// states within its range, Tmin..Tmax and 1e-6 kPa..Pmax, widened by a
// margin. At a fixed pressure h, u, s and v rise with T; at a fixed
// temperature s falls with P, the liquid's h rises with it. So the least
// values lie at Tmin, on the saturated liquid or at Pmax, the greatest at
// Tmax, at 1e-6 kPa or at Pmax.
struct CaloricBounds {
    bool known = false;
    real low[4]{}, high[4]{};  // by indicator - hiH: h, u, s, v
};

CaloricBounds ComputeBounds(THelmholtzFluid& fluid)
{
    CaloricBounds b;
    bool any[2] = {false, false};
    auto take = [&](bool high, std::int32_t i1, std::int32_t i2, real v1, real v2) {
        ErrorNumber = 0;
        HelmholtzWorkingState w;
        HelmholtzPairSolver solver(fluid, w);
        solver.Run(i1, i2, v1, v2);
        const real values[4] = {w.h, w.u, w.s, w.v};
        if (ErrorNumber > 0)
            return false;
        for (real x : values)
            if (!std::isfinite(x))
                return false;
        for (int k = 0; k < 4; ++k) {
            real& bound = high ? b.high[k] : b.low[k];
            if (!any[high] || (high ? values[k] > bound : values[k] < bound))
                bound = values[k];
        }
        any[high] = true;
        return true;
    };
    // The least values at the range's highest pressure, at temperatures
    // from Tmin on: where an isotherm of the equation of state does not
    // reach Pmax (helium's below some 10 K), at the highest pressure it
    // reaches, whose states are then the densest of that temperature.
    const real Thigh = std::min(fluid.Tmax, 3 * fluid.Tc);
    for (int k = 0; k <= 8; ++k) {
        const real T = fluid.Tmin + (Thigh - fluid.Tmin) * k / 8;
        for (real P = fluid.Pmax; P > 1e-3L * fluid.Pmax; P /= 1.25L) {
            if (take(false, hiT, hiP, T, P) || ErrorNumber == 58)
                break;
        }
    }
    if (fluid.Tmin < fluid.Tc)
        take(false, hiT, hiX, fluid.Tmin, 0);
    take(true, hiT, hiP, fluid.Tmax, 1e-6L);
    take(true, hiT, hiP, fluid.Tmax, fluid.Pmax);
    b.known = any[0] && any[1];
    if (!b.known)
        return b;
    for (int k = 0; k < 3; ++k) {
        const real margin = 0.05L * (b.high[k] - b.low[k]);
        b.low[k] -= margin;
        b.high[k] += margin;
    }
    b.low[3] *= 0.95L;
    b.high[3] *= 1.05L;
    return b;
}

const CaloricBounds& BoundsOf(THelmholtzFluid& fluid)
{
    static std::map<std::int32_t, CaloricBounds> bounds;
    const auto found = bounds.find(fluid.FluidId);
    if (found != bounds.end())
        return found->second;
    // The extreme states may raise arithmetic flags that the caller's
    // evaluation would take for its own faults.
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    const CaloricBounds b = ComputeBounds(fluid);
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    const bool stopped = ErrorNumber == 58;
    ErrorNumber = stopped ? 58 : 0;
    if (stopped) {
        static const CaloricBounds unknown;
        return unknown;
    }
    return bounds.emplace(fluid.FluidId, b).first->second;
}

// An input h, u, s or v of a pair that is found by searching, beyond what
// any state within the fluid's range has: refused at once with the range
// message (137 naming the temperature the value would need, 140 for a
// volume), instead of a long search that ends without a state.
bool OutsideCaloricRange(THelmholtzFluid& fluid, std::int32_t indicator, real value)
{
    if (indicator < hiH || indicator > hiV)
        return false;
    const CaloricBounds& b = BoundsOf(fluid);
    if (ErrorNumber > 0 || !b.known)
        return ErrorNumber > 0;
    const int k = indicator - hiH;
    const bool below = value < b.low[k];
    if (!below && !(value > b.high[k]))
        return false;
    SetRangeHelpContext(fluid);
    if (indicator == hiV)
        SetError(140, HelmholtzPressureRangeText(fluid));
    else
        SetError(137, TemperatureRangeText(fluid),
                 below ? "below " + HelmholtzUserLimitWithUnit(pkTemperature, fluid.Tmin, RangeLimit::Lower)
                       : "above " + HelmholtzUserLimitWithUnit(pkTemperature, fluid.Tmax, RangeLimit::Upper));
    return true;
}

// The pairs found by a search; (T, v), (T, x) and (P, x) are direct.
bool SearchedPair(std::int32_t indicator1, std::int32_t indicator2)
{
    return !(indicator1 == hiT && (indicator2 == hiV || indicator2 == hiX)) &&
           !(indicator1 == hiP && indicator2 == hiX) && !(indicator1 == hiT && indicator2 == hiP);
}

// A dense single-phase state of negative cv (where the type's equation has
// them): error 140, naming the pressure at T up to which cv stays positive
// along the isotherm (by bisection from the saturation pressure, or Pc).
void RefuseUnstableLiquid(THelmholtzFluid& fluid, const HelmholtzWorkingState& state)
{
    if ((state.x >= 0 && state.x <= 1) || !(state.v < fluid.vc))
        return;
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(fluid, w);
    auto stable = [&](real rho) { return solver.SlopesAt(state.T, rho).cv > 0; };
    if (stable(1 / state.v))
        return;
    auto stableAt = [&](real P) {
        ErrorNumber = 0;
        solver.Run(hiT, hiP, state.T, P);
        const bool found = ErrorNumber <= 0;
        ErrorNumber = 0;
        return found && stable(1 / w.v);
    };
    real lo = state.T < fluid.Tc ? fluid.SatPressure(state.T) * (1 + 1e-3L) : fluid.Pc, hi = state.P;
    if (stableAt(lo))
        for (int k = 0; k < 50 && hi - lo > 1e-7L * hi; ++k) {
            const real mid = (lo + hi) / 2;
            (stableAt(mid) ? lo : hi) = mid;
        }
    SetRangeHelpContext(fluid);
    SetError(140, HelmholtzPressureRangeText(lo) + HelmholtzAtTemperatureText(state.T));
}

// The temperatures at which a saturated or two-phase state of quality x
// holds, as a range message names them: each end inward to 0.001 K (the
// range's own lowest temperature as stated), with the pressures of the
// saturation line when there is room for them (a state may have been asked
// by its pressure).
std::string SaturatedRangeText(THelmholtzFluid& fluid, real x)
{
    const std::vector<std::pair<real, real>> held = fluid.SaturationRange->Temperatures(x, fluid.Tmin);
    auto inward = [](real T, RangeLimit side) {
        const real thousandths = side == RangeLimit::Upper ? std::floor(T * 1000 + 1e-9L) : std::ceil(T * 1000 - 1e-9L);
        return thousandths / 1000;
    };
    // (Inward to the millikelvin, then shown in the user's units.)
    auto pressureText = [](real P, RangeLimit side) {
        return HelmholtzLimitText(SIToUserUnits(pkPressure, P), side, 6);
    };
    std::string temperatures, pressures;
    int shown = 0;
    for (const auto& [low, high] : held) {
        const real lowShown = low <= fluid.Tmin ? fluid.Tmin : inward(low, RangeLimit::Lower);
        const real highShown = inward(high, RangeLimit::Upper);
        if (!(lowShown < highShown))
            continue;
        const std::string join = shown++ > 0 ? " or " : "";
        temperatures += join + HelmholtzTemperatureRangeText(lowShown, highShown);
        pressures += join + (low <= fluid.Tmin ? std::string() : pressureText(fluid.SatPressure(lowShown), RangeLimit::Lower) + " < ") +
                     UserQuantityName(pkPressure) + " < " + pressureText(fluid.SatPressure(highShown), RangeLimit::Upper);
    }
    const std::string what = x == 0   ? "the saturated liquid"
                             : x == 1 ? "the saturated vapour"
                                      : "a two-phase state of quality " + HelmholtzDigitsText(x, 6);
    if (shown == 0)
        return "no temperature for " + what;
    const std::string text = temperatures + " for " + what;
    // The message's parameter holds 120 characters.
    const std::string withPressures = text + " (" + pressures + ")";
    return withPressures.size() <= 120 ? withPressures : text;
}

// A saturated or two-phase state where the type's saturated states do not
// hold against its equation's own phase equilibrium (its data file's
// measured saturation_range): refused with 137 naming the temperatures at
// which its quality holds (the critical point itself, from T = Tc, stands).
void RefuseSaturatedStateBeyondItsRange(THelmholtzFluid& fluid, const HelmholtzWorkingState& state)
{
    if (!fluid.SaturatedStateRefused(state.T, state.x))
        return;
    SetRangeHelpContext(fluid);
    SetError(137, SaturatedRangeText(fluid, state.x), HelmholtzUserValueText(pkTemperature, state.T, 9));
}

} // namespace

std::string HelmholtzDigitsText(real x, int digits) { return SignificantDigitsText(x, digits); }

std::string HelmholtzLimitText(real limit, RangeLimit side)
{
    // A limit the type states (195.495 K) as it is stated.
    for (int n = 1; n <= 10; ++n) {
        const std::string t = HelmholtzDigitsText(limit, n);
        real shown = 0;
        if (!ReadShownNumber(t, shown))
            shown = limit;
        if (static_cast<double>(shown) == static_cast<double>(limit))
            return t;
    }
    // A computed one (the pressure a branch reaches) rounded into the range.
    return RangeLimitText(limit, side);
}

std::string HelmholtzLimitText(real limit, RangeLimit side, int digits)
{
    if (!(limit != 0) || !std::isfinite(limit))
        return HelmholtzDigitsText(limit, digits);
    // Rounded up (a lower limit) or down (an upper one) in the last digit.
    const real unit = std::pow(10.0L, std::floor(std::log10(std::fabs(limit))) - digits + 1);
    const real inside = (side == RangeLimit::Lower ? std::ceil(limit / unit) : std::floor(limit / unit)) * unit;
    return HelmholtzDigitsText(inside, digits);
}

std::string HelmholtzValueText(real x, int digits)
{
    return FormatValueText(NumberFormat{nfAutomatic, static_cast<std::int16_t>(digits), 0}, x);
}

std::string HelmholtzUserLimitText(std::int32_t kind, real si, RangeLimit side)
{
    return HelmholtzLimitText(SIToUserUnits(kind, si), side);
}

std::string HelmholtzUserLimitWithUnit(std::int32_t kind, real si, RangeLimit side)
{
    return HelmholtzUserLimitText(kind, si, side) + " " + GetPropertyUnitText(kind);
}

std::string HelmholtzTemperatureRangeText(real lowK, real highK)
{
    return HelmholtzUserLimitText(pkTemperature, lowK, RangeLimit::Lower) + " < " + UserQuantityName(pkTemperature) +
           " < " + HelmholtzUserLimitText(pkTemperature, highK, RangeLimit::Upper);
}

std::string HelmholtzUserValueText(std::int32_t kind, real si, int digits)
{
    return HelmholtzDigitsText(SIToUserUnits(kind, si), digits) + " " + GetPropertyUnitText(kind);
}

std::string HelmholtzAtTemperatureText(real TK)
{
    const real T = SIToUserUnits(pkTemperature, TK);
    std::string text = FormatNumberText(NumberFormat{nfFixed, 3, 0}, T);
    const std::size_t point = text.find_first_of(".,");
    if (point != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.size() == point + 1)
            text.pop_back();
    }
    return " at " + text + " " + GetPropertyUnitText(pkTemperature);
}

std::string HelmholtzPressureRangeText(real upper)
{
    return HelmholtzUserLimitText(pkPressure, 1e-6L, RangeLimit::Lower) + " < " + UserQuantityName(pkPressure) + " < " +
           HelmholtzUserLimitText(pkPressure, upper, RangeLimit::Upper);
}

std::string HelmholtzPressureRangeText(const THelmholtzFluid& fluid)
{
    return HelmholtzPressureRangeText(fluid.Pmax);
}

void CheckHelmholtzRange(THelmholtzFluid& fluid, std::int32_t indicator, real value)
{
    if (indicator == hiT) {
        if (value < fluid.Tmin || value > fluid.Tmax) {
            SetRangeHelpContext(fluid);
            SetError(137, TemperatureRangeText(fluid), HelmholtzUserValueText(pkTemperature, value, 9));
        }
    } else if (indicator == hiP) {
        // A pressure at or below zero is no state at all, whatever the range.
        if (value <= 0) {
            ErrorNumber = 144;
        } else if (value < 1e-6L || value > fluid.Pmax) {
            SetRangeHelpContext(fluid);
            SetError(140, HelmholtzPressureRangeText(fluid));
        }
    }
}

void SolveHelmholtzState(THelmholtzFluid& fluid, std::int32_t argCount, std::int32_t wanted,
                         std::int32_t indicator1, std::int32_t indicator2, real value1, real value2)
{
    const std::int32_t savedError = ErrorNumber;
    ErrorNumber = 0;
    if (argCount != 2) {
        ErrorNumber = 201;
        return;
    }
    if (indicator1 == indicator2) {
        ErrorNumber = 202;
        return;
    }
    if (wanted == indicator1 || wanted == indicator2) {
        ErrorNumber = 203;
        return;
    }
    // Only T, P, h, u, s, v and x describe a state of these fluids (the
    // moist-air indicators do not), refused already when the call is checked.
    auto known = [](std::int32_t k) { return k >= hiT && k <= hiX; };
    if (!known(indicator1) || !known(indicator2)) {
        ErrorNumber = 28;
        return;
    }
    if (fluid.ValidateOnly)
        return;
    if (indicator2 < indicator1) {
        std::swap(indicator1, indicator2);
        std::swap(value1, value2);
    }
    // A call of this fluid with exactly the inputs of the last state is
    // answered from it; (T, P) is always solved afresh.
    PropertyStateBlock& block = HelmholtzStateBlock;
    const real given1 = value1, given2 = value2;
    if (block.Holds(fluid.FluidId, indicator1, indicator2, value1, value2) &&
        !(indicator1 == hiT && indicator2 == hiP)) {
        ErrorNumber = savedError;
        return;
    }
    ConvertPropertyToSI(indicator1, value1);
    ConvertPropertyToSI(indicator2, value2);
    if (!fluid.RangeCheckOff) {
        CheckHelmholtzRange(fluid, indicator1, value1);
        if (ErrorNumber <= 0)
            CheckHelmholtzRange(fluid, indicator2, value2);
        if (ErrorNumber > 0)
            return;
    }
    // The pair routines work per unit mass.
    const bool molar = UnitSystem.MolarBasis();
    auto perMass = [&](std::int32_t indicator, real& value) {
        if (molar && indicator >= hiH && indicator <= hiV)
            value /= fluid.M;
    };
    perMass(indicator1, value1);
    perMass(indicator2, value2);
    if (!fluid.RangeCheckOff && SearchedPair(indicator1, indicator2) &&
        (OutsideCaloricRange(fluid, indicator1, value1) || OutsideCaloricRange(fluid, indicator2, value2))) {
        block.fill(999);
        return;
    }
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(fluid, w);
    // The searches try points where the equation or the ancillary equations
    // overflow or have no value; such a point raises arithmetic flags that
    // belong to no state. They are dropped: the state found is checked to
    // be a number instead.
    const int before = std::fetestexcept(FE_ALL_EXCEPT);
    solver.Run(indicator1, indicator2, value1, value2);
    if (const int raised = std::fetestexcept(FE_ALL_EXCEPT) & ~before)
        std::feclearexcept(raised);
    if (ErrorNumber <= 0) {
        for (real value : {w.T, w.P, w.h, w.u, w.s, w.v, w.x})
            if (!std::isfinite(value))
                ErrorNumber = 210;
        // A search that found only a state of negative pressure (a stretched
        // liquid of the equation of state) found no state of the fluid.
        if (ErrorNumber <= 0 && !(w.P > 0))
            ErrorNumber = 144;
        if (ErrorNumber <= 0 && !fluid.RangeCheckOff && fluid.UnstableDenseLiquids)
            RefuseUnstableLiquid(fluid, w);
        if (ErrorNumber <= 0)
            RefuseSaturatedStateBeyondItsRange(fluid, w);
    }
    if (ErrorNumber > 0) {
        block.fill(999);
        return;
    }
    real T = w.T, P = w.P, h = w.h, u = w.u, s = w.s, v = w.v;
    ConvertPropertyFromSI(hiT, T);
    ConvertPropertyFromSI(hiP, P);
    ConvertPropertyFromSI(hiH, h);
    ConvertPropertyFromSI(hiU, u);
    ConvertPropertyFromSI(hiS, s);
    ConvertPropertyFromSI(hiV, v);
    if (molar) {
        h *= fluid.M;
        u *= fluid.M;
        s *= fluid.M;
        v *= fluid.M;
    }
    block[0] = T;
    block[1] = P;
    block[2] = h;
    block[3] = u;
    block[4] = s;
    block[5] = v;
    block[6] = w.x;
    block[9] = fluid.FluidId;
    // A state solved outside the range check (the plot curves) answers no
    // later call, which must meet the check.
    if (fluid.RangeCheckOff)
        block.key.valid = false;
    else
        block.Remember(fluid.FluidId, indicator1, indicator2, given1, given2);
}

} // namespace kav
