#include "properties/classic/steam_nbs.h"

#include "properties/classic/bracketed_root.h"
#include "properties/classic/pair_bands.h"
#include "properties/classic/steam_nbs_formulation.h"
#include "properties/quality_rows.h"
#include "properties/classic/water_saturation_roots.h"
#include "properties/substance_factory.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

extern const unsigned char kav_nbs_steam_range_tsv[];
extern const std::size_t kav_nbs_steam_range_tsv_size;

namespace kav {

namespace {

constexpr real kCriticalT = 647.134L;
// Below it the saturated "liquid" of the formulation is ice.
constexpr real kTriplePointT = 273.15L;
constexpr real kSwitchT = kSteamNBSSwitchT;
constexpr real kSaturationTop = kSteamNBSSaturationTop;
// The range of the formulation in T: from the lowest temperature of the ice
// correlations it takes below 273.15 K (Hyland and Wexler's, from -100 C) to
// 3000 K, up to which its ideal-gas function follows the ideal gas's heat
// capacity within 0.2 % (JANAF); beyond, it departs by 3 % at 3300 K and
// without bound from 3500 K (5000 K gave h = 572605 kJ/kg).
constexpr real kLowestT = 173.15L;
constexpr real kHighestT = 3000;
// The highest pressure of the formulation's range as its authors give it,
// 3000 MPa (kPa). Below it, dense cold states where the real fluid is ice
// (some 800 MPa at 273 K) have cv <= 0 in the formulation; they are refused
// by the pressure up to which cv stays positive along their isotherm.
constexpr real kHighestP = 3e6L;
// Denser than this (g/cm3) a single-phase state's cv is checked; cv turns
// negative only above 1.19 g/cm3.
constexpr real kDenseRho = 1.1L;
// The properties differenced over neighbouring states (cp and cv, and the
// isentropic index, Prandtl number and expansion coefficient built on them)
// step up to 0.1 K and 0.01 % of P from the state asked: at the ends of the
// range the neighbours lie just beyond it. Within such a property's call the
// first state solved is the one asked, held to the range; the neighbours
// after it are taken within these margins beyond it.
constexpr real kStepMarginT = 0.2L;
constexpr real kStepMarginP = 1e-3L;
struct DerivativeSteps {
    int depth = 0;   // nested property calls under way
    int solves = 0;  // states solved within the outermost
};
DerivativeSteps derivativeSteps;

class DerivativeScope {
public:
    DerivativeScope()
    {
        if (derivativeSteps.depth++ == 0)
            derivativeSteps.solves = 0;
    }
    ~DerivativeScope() { --derivativeSteps.depth; }
    DerivativeScope(const DerivativeScope&) = delete;
    DerivativeScope& operator=(const DerivativeScope&) = delete;
};

// The substance of the state key: Steam, Steam_NBS and R718 are one fluid.
constexpr std::int32_t kSteamNBSStateKey = 36;
constexpr int kMaxPasses = 20;

// The working state of one solve, in SI.
struct NBSState {
    real T = 0, P = 0, h = 0, u = 0, s = 0, v = 0, x = 0;
};

enum class Target { h, u, s, v };

real& FieldOf(NBSState& st, Target t)
{
    switch (t) {
    case Target::h: return st.h;
    case Target::u: return st.u;
    case Target::s: return st.s;
    default: return st.v;
    }
}

real ValueOf(const SteamNBSSinglePhase& p, Target t)
{
    switch (t) {
    case Target::h: return p.h;
    case Target::u: return p.u;
    case Target::s: return p.s;
    default: return p.v;
    }
}

// The two-phase state of quality st.x from the saturated values; the given
// property (target) keeps its value, u or h follows from the other.
void Interpolate(NBSState& st, const SteamNBSSaturated& sat, Target given)
{
    const real x = st.x;
    if (given != Target::h)
        st.h = sat.hf + x * (sat.hg - sat.hf);
    if (given != Target::s)
        st.s = sat.sf + x * (sat.sg - sat.sf);
    if (given != Target::v)
        st.v = sat.vf + x * (sat.vg - sat.vf);
    if (given == Target::u)
        st.h = st.u + st.P * st.v;
    else
        st.u = st.h - st.P * st.v;
}

real SaturatedValue(const SteamNBSSaturated& sat, Target t, bool vapour)
{
    switch (t) {
    case Target::h: return vapour ? sat.hg : sat.hf;
    case Target::u: return vapour ? sat.ug : sat.uf;
    case Target::s: return vapour ? sat.sg : sat.sf;
    default: return vapour ? sat.vg : sat.vf;
    }
}

// The secant search of the single-phase states: evaluate(x) gives the
// residual at a trial value, the search starts at start and 1.01 start, each
// step halves back toward the point left behind at most 19 times while the
// residual grew, and it ends at |residual| < 1e-7, after 20 passes or on an
// error. The last trial value comes back in x1; false (error 210) when the
// passes ran out. SecantSearchFrom takes both start points.
template <class Evaluate>
bool SecantSearchFrom(real x0, real second, real& x1, Evaluate&& evaluate)
{
    real f0 = evaluate(x0);
    x1 = second;
    real f1 = evaluate(x1);
    SecantState bracket;
    bracket.xOld = x0;
    bracket.fOld = f0;
    int n = 0;
    do {
        ++n;
        TakeSecantStep(n, x1, f1, bracket);
        x0 = bracket.xOld;
        f0 = bracket.fOld;
        f1 = evaluate(x1);
        for (int halving = 0; halving < 19 && std::fabs(f1) > std::fabs(f0); ++halving) {
            x1 = (x1 + x0) / 2;
            f1 = evaluate(x1);
        }
    } while (!(std::fabs(f1) < 1e-7L || n > kMaxPasses || ErrorNumber != 0));
    if (n >= kMaxPasses) {
        ErrorNumber = 210;
        return false;
    }
    return true;
}

template <class Evaluate>
bool SecantSearch(real start, real& x1, Evaluate&& evaluate)
{
    return SecantSearchFrom(start, 1.01L * start, x1, evaluate);
}

// The single-phase search on P (T fixed) or on T (P fixed) for the given
// value of one of h, u, s, v. False (error 210) after 20 passes.
bool SinglePhaseSearch(NBSState& st, bool onPressure, real start, Target target)
{
    const real wanted = FieldOf(st, target);
    SteamNBSSinglePhase p{};
    auto evaluate = [&](real unknown) {
        if (onPressure)
            SteamNBSSinglePhaseState(unknown, st.T, p);
        else
            SteamNBSSinglePhaseState(st.P, unknown, p);
        st.u = p.u;
        st.s = p.s;
        st.v = p.v;
        st.x = p.x;
        if (target != Target::h)
            st.h = p.h;
        return wanted - ValueOf(p, target);
    };
    real x1 = 0;
    if (!SecantSearch(start, x1, evaluate)) {
        // Across decades of pressure (a vapour far below its saturation
        // pressure, a liquid compressed to a hundred megapascals) the
        // property changes with ln P rather than P, and the secant on P runs
        // out of passes: the search is made again on ln P.
        if (!onPressure || ErrorNumber != 210 || !(start > 0))
            return false;
        ErrorNumber = 0;
        real lnP = 0;
        // Trials beyond 1e-22 .. 1e7 kPa are not evaluated (their residual
        // counts as larger than any other, and the step halves back).
        auto onLogarithm = [&](real trial) {
            return trial < -50 || trial > 16 ? static_cast<real>(1e30L) : evaluate(std::exp(trial));
        };
        if (!SecantSearchFrom(std::log(start), std::log(start) + 0.01L, lnP, onLogarithm) || ErrorNumber > 0) {
            // Where neither finds the state, the first search's error stands.
            if (ErrorNumber != 58)
                ErrorNumber = 210;
            return false;
        }
        x1 = std::exp(lnP);
    }
    (onPressure ? st.P : st.T) = x1;
    // The given value stands: the state found matches it within the
    // tolerance.
    FieldOf(st, target) = wanted;
    return true;
}

// (T, v) off the saturation line, its phase known: the formulation gives the
// state at that density directly, to its own precision. A search on P
// through the single-phase routine stops within 1e-7 m^3/kg of v, which for
// a compressed liquid leaves P kilopascals off.
void SinglePhaseAtVolume(NBSState& st, real mark)
{
    SteamNBSSinglePhase p{};
    const real P = SteamNBSStateAtVolume(st.v, st.T, p);
    if (!std::isfinite(P) || !(P > 0) || !std::isfinite(p.u) || !std::isfinite(p.h) || !std::isfinite(p.s)) {
        ErrorNumber = 210;
        return;
    }
    st.P = P;
    st.u = p.u;
    st.h = p.h;
    st.s = p.s;
    st.x = mark;
}

// Error 140 naming the pressures of the range, at T when given.
void PressureRangeError(real highest, real T = 0)
{
    // In the user's units; the temperature to the thousandth, without
    // trailing zeros.
    std::string range = "0 < " + UserQuantityName(pkPressure) + " < " +
                        UserNumberText(pkPressure, highest, RangeLimit::Upper, kWaterMolarMass);
    if (T > 0)
        range += " at " + UserTemperatureText(T);
    SetError(140, range);
}

void StateTP(NBSState& st)
{
    SteamNBSSinglePhase p{};
    SteamNBSSinglePhaseState(st.P, st.T, p);
    st.u = p.u;
    st.h = p.h;
    st.s = p.s;
    st.v = p.v;
    st.x = p.x;
    // Below about 244.4 K the saturated vapour over the supercooled liquid
    // would be thinner than the formulation's least vapour density (5e-7
    // g/cm3) and the phase equilibrium is not found: there the formulation
    // holds only the vapour, up to the sublimation pressure (the solid
    // beyond it is none of its states).
    if (ErrorNumber == 210 && st.T < kTriplePointT) {
        const real Psub = 1000 * SteamNBSSatPressure(st.T);
        if (st.P > Psub) {
            ErrorNumber = 0;
            PressureRangeError(Psub, st.T);
        }
    }
}

// The compressed liquid at st.T whose h, u or s (target) is wanted, which
// lies below the saturated liquid's: a bracket on P, widened by factors of 2
// from just above the saturation pressure Psat (by the relative step above)
// to the range's highest pressure, then narrowed. The first pressure of the bracket that gives
// the value is taken.
bool CompressedLiquidBracketed(NBSState& st, Target target, real wanted, real Psat, real above = 1e-6L)
{
    SteamNBSSinglePhase p{};
    auto evaluate = [&](real P) {
        SteamNBSSinglePhaseState(P, st.T, p);
        return wanted - ValueOf(p, target);
    };
    if (!(Psat > 0))
        return false;
    constexpr real kTop = kHighestP;
    real a = Psat * (1 + above), fa = evaluate(a);
    real b = a, fb = fa;
    while (ErrorNumber == 0 && !(fb > 0) && b < kTop) {
        PollUserBreak();
        a = b;
        fa = fb;
        b = MinExtended(2 * b, kTop);
        fb = evaluate(b);
    }
    real P = 0;
    if (ErrorNumber > 0 || !(fb > 0) || !BracketedRoot(evaluate, a, fa, b, fb, 1e-7L, 1e-13L, P))
        return false;
    const real f = evaluate(P);
    if (ErrorNumber > 0 || !(std::fabs(f) <= 1e-6L * (1 + std::fabs(wanted))) || p.x != -100)
        return false;
    st.P = P;
    st.u = p.u;
    st.h = p.h;
    st.s = p.s;
    st.v = p.v;
    st.x = p.x;
    FieldOf(st, target) = wanted;
    return true;
}

// The saturated liquid's or vapour's value as the two-phase state gives it:
// u as h - P v, which departs from the saturated states' own u by their
// density iteration's tolerance, and from 646.3 K, where the densities come
// from fits, by up to 0.02 kJ/kg.
real LineValue(const SteamNBSSaturated& sat, Target t, bool vapour)
{
    if (t == Target::u)
        return vapour ? sat.hg - sat.P * sat.vg : sat.hf - sat.P * sat.vf;
    return SaturatedValue(sat, t, vapour);
}

// How far a value may lie beyond the saturated state's and still be taken
// for it: the states of the line (u = h - P v) and the single-phase states
// beside it differ by their density iterations' tolerance, and a value
// passed on rounds.
real LineTolerance(Target t, real y)
{
    switch (t) {
    case Target::v: return 1e-9L * std::fabs(y);
    case Target::s: return 1e-9L * (std::fabs(y) + 1);
    default: return 1e-9L * (std::fabs(y) + 100);
    }
}

// How far a volume may lie from a saturated one at T and be taken for it:
// where the saturated volumes do not come from the formulation's phase
// equilibrium (from 646.3 K their fits, below 273.15 K ice's correlation),
// what a value passed on in double precision rounds off; elsewhere none (the
// volume of a liquid beside the line tells its pressure: it lies within 1e-9
// of the saturated one for a liquid 1e-5 above the saturation pressure).
real FittedVolumeTolerance(real T, real v)
{
    return T > kSwitchT || T < kTriplePointT ? 1e-12L * std::fabs(v) : -1;
}

// The vapour at st.T whose h, u or s (target) is wanted, above the
// saturated vapour's: h, u and s rise as P falls, so a bracket on ln P,
// widened downward by factors of 2 from just below the saturation pressure
// to 1e-9 kPa, then narrowed.
bool VapourBracketed(NBSState& st, Target target, real wanted, real Psat)
{
    SteamNBSSinglePhase p{};
    auto evaluate = [&](real lnP) {
        SteamNBSSinglePhaseState(std::exp(lnP), st.T, p);
        return ErrorNumber > 0 || p.x != 100 ? std::numeric_limits<real>::quiet_NaN() : wanted - ValueOf(p, target);
    };
    if (!(Psat > 0))
        return false;
    const real bottom = std::log(1e-9L);
    real a = std::log(Psat * (1 - 1e-9L)), fa = evaluate(a);
    if (!(fa >= 0))
        return false;
    real b = a, fb = fa;
    while (ErrorNumber == 0 && fb > 0 && b > bottom) {
        PollUserBreak();
        a = b;
        fa = fb;
        b = MaxExtended(b - std::log(2.0L), bottom);
        fb = evaluate(b);
    }
    real lnP = 0;
    if (ErrorNumber > 0 || !(fb <= 0) || !BracketedRoot(evaluate, a, fa, b, fb, 1e-7L, 1e-15L, lnP))
        return false;
    const real f = evaluate(lnP);
    if (ErrorNumber > 0 || !(std::fabs(f) <= 1e-6L * (1 + std::fabs(wanted))))
        return false;
    st.P = std::exp(lnP);
    st.u = p.u;
    st.h = p.h;
    st.s = p.s;
    st.v = p.v;
    st.x = p.x;
    FieldOf(st, target) = wanted;
    return true;
}

// (T, y) of h, u or s whose searches found no state, the value lying beyond
// the saturated liquid's (liquid) or vapour's: a value the saturated state's
// own within LineTolerance is that state; otherwise the single-phase state
// is bracketed on P outward from the saturation pressure, where the secant
// cannot settle (the phase changes at the line, and the liquid's density
// iteration stands still within a millionth of the saturation pressure).
// From 646.3 K the saturated states come from fits, and the single-phase
// states next to the line lie apart from them: a value between is no state.
bool BesideLineAtTemperature(NBSState& st, Target target, real wanted, const SteamNBSSaturated& sat, bool liquid)
{
    if (std::fabs(wanted - LineValue(sat, target, !liquid)) <= LineTolerance(target, wanted)) {
        st.P = sat.P;
        st.x = liquid ? 0 : 1;
        FieldOf(st, target) = wanted;
        Interpolate(st, sat, target);
        return true;
    }
    return liquid ? CompressedLiquidBracketed(st, target, wanted, sat.P, 1e-9L)
                  : VapourBracketed(st, target, wanted, sat.P);
}

// The temperature whose saturated state has the pressure P (kPa): near Ts,
// the saturation-pressure correlation's, from which it lies up to 0.03 K
// apart below 646.3 K (there the saturated states take the pressure of
// equal Gibbs energies).
bool SaturatedStateOfPressure(real P, real Ts, real& T)
{
    auto evaluate = [&](real trial) {
        const SteamNBSSaturated sat = SteamNBSSaturationState(trial);
        return ErrorNumber > 0 ? std::numeric_limits<real>::quiet_NaN() : sat.P - P;
    };
    real d = 0.01L;
    real a = 0, fa = 0, b = 0, fb = 0;
    for (;;) {
        PollUserBreak();
        a = MaxExtended(Ts - d, kLowestT);
        b = MinExtended(Ts + d, kSaturationTop);
        fa = evaluate(a);
        fb = evaluate(b);
        if (ErrorNumber > 0 || !std::isfinite(fa) || !std::isfinite(fb))
            return false;
        if (fa <= 0 && fb >= 0)
            break;
        if (d > 10)
            return false;
        d *= 4;
    }
    if (fa == 0 || fb == 0) {
        T = fa == 0 ? a : b;
        return true;
    }
    return BracketedRoot(evaluate, a, fa, b, fb, 1e-13L * P, 1e-15L, T) && ErrorNumber <= 0;
}

// The single-phase state at st.P whose h, u or s (target) is wanted, on the
// side of the saturation temperature Tsat the phase gives: h, u and s rise
// with T along the isobar, so a bracket on T, widened outward by steps
// doubling from 1 K, from just beside Tsat to the ends of the range.
bool IsobarBracketed(NBSState& st, Target target, real wanted, real Tsat, bool liquid)
{
    SteamNBSSinglePhase p{};
    const real mark = liquid ? -100 : 100;
    auto evaluate = [&](real T) {
        SteamNBSSinglePhaseState(st.P, T, p);
        return ErrorNumber > 0 || p.x != mark ? std::numeric_limits<real>::quiet_NaN() : wanted - ValueOf(p, target);
    };
    const real end = liquid ? kLowestT : kHighestT;
    real a = Tsat * (liquid ? 1 - 1e-9L : 1 + 1e-9L), fa = evaluate(a);
    if (liquid ? !(fa <= 0) : !(fa >= 0))
        return false;
    real b = a, fb = fa, step = 1;
    while (ErrorNumber == 0 && (liquid ? fb < 0 : fb > 0) && b != end) {
        PollUserBreak();
        a = b;
        fa = fb;
        b = liquid ? MaxExtended(b - step, end) : MinExtended(b + step, end);
        step *= 2;
        fb = evaluate(b);
        // Below about 242 K the supercooled liquid has no saturation state:
        // a step that lands there is halved back toward the last point that
        // has one (5 MPa and s = 0.01 kJ/kg-K, a liquid of 275.6 K, stepped
        // from 282 K to 173 K and was given up).
        for (int halving = 0; !std::isfinite(fb) && ErrorNumber != 58 && halving < 40; ++halving) {
            ErrorNumber = 0;
            b = (a + b) / 2;
            step = std::fabs(b - a);
            fb = evaluate(b);
        }
        if (!std::isfinite(fb) || (step < 1e-9L * b && (liquid ? fb < 0 : fb > 0))) {
            // No state beyond the last point that has one holds the value.
            if (ErrorNumber != 58)
                ErrorNumber = 0;
            return false;
        }
    }
    real T = 0;
    if (ErrorNumber > 0 || !(liquid ? fb >= 0 : fb <= 0) || !BracketedRoot(evaluate, a, fa, b, fb, 1e-7L, 1e-15L, T))
        return false;
    const real f = evaluate(T);
    if (ErrorNumber > 0 || !(std::fabs(f) <= 1e-6L * (1 + std::fabs(wanted))))
        return false;
    st.T = T;
    st.u = p.u;
    st.h = p.h;
    st.s = p.s;
    st.v = p.v;
    st.x = p.x;
    FieldOf(st, target) = wanted;
    return true;
}

// (P, y) of h, u or s whose search found no state: the saturated state of
// that pressure is found by the equality of Gibbs energies rather than the
// correlation; a value within its two-phase range (by LineTolerance) is the
// two-phase state there, any other the single-phase state bracketed along
// the isobar from that temperature outward.
bool BesideLineAtPressure(NBSState& st, Target target, real wanted, real Ts, bool atSaturation)
{
    real T = 0;
    if (!SaturatedStateOfPressure(st.P, Ts, T))
        return false;
    const SteamNBSSaturated sat = SteamNBSSaturationState(T);
    if (ErrorNumber > 0)
        return false;
    const real yf = LineValue(sat, target, false);
    const real yg = LineValue(sat, target, true);
    const real tolerance = LineTolerance(target, wanted);
    if (yf - tolerance <= wanted && wanted <= yg + tolerance) {
        st.T = T;
        st.x = MinExtended(MaxExtended((wanted - yf) / (yg - yf), 0), 1);
        if (atSaturation)
            st.P = sat.P;
        FieldOf(st, target) = wanted;
        Interpolate(st, sat, target);
        return true;
    }
    return IsobarBracketed(st, target, wanted, T, wanted < yf);
}

void StateTY(NBSState& st, Target target)
{
    if (st.T > kCriticalT) {
        if (target == Target::v)
            SinglePhaseAtVolume(st, 100);
        else
            SinglePhaseSearch(st, true, 500, target);
        return;
    }
    const SteamNBSSaturated sat = SteamNBSSaturationState(st.T);
    if (ErrorNumber > 0)
        return;
    const real y = FieldOf(st, target);
    const real yf = SaturatedValue(sat, target, false);
    const real yg = SaturatedValue(sat, target, true);
    if (yf <= y && y <= yg) {
        st.P = sat.P;
        st.x = (y - yf) / (yg - yf);
        Interpolate(st, sat, target);
        return;
    }
    if (target == Target::v) {
        // From 646.3 K the saturated volumes come from fits, and the
        // single-phase state of such a volume lies far from the line: a
        // saturated volume passed on (and rounded) is that saturated state.
        const real tolerance = FittedVolumeTolerance(st.T, y);
        if (std::fabs(y - yf) <= tolerance || std::fabs(y - yg) <= tolerance) {
            st.P = sat.P;
            st.x = std::fabs(y - yf) <= tolerance ? 0 : 1;
            Interpolate(st, sat, target);
            return;
        }
        SinglePhaseAtVolume(st, y < yf ? -100 : 100);
        return;
    }
    if (y < yf) {
        // Compressed liquid: at high temperatures its enthalpy lies below the
        // saturated liquid's, as its u, s and v do. Where no pressure gives
        // the enthalpy, the state does not exist.
        const NBSState given = st;
        const bool found = SinglePhaseSearch(st, true, 5 * sat.P, target);
        if (ErrorNumber == 58 || (found && ErrorNumber <= 0))
            return;
        // Near 0 C the liquid's u and s first rise with P (water's density
        // maximum) and fall below the saturated liquid's only at tens of
        // megapascals, where the secant from 5 Psat does not reach: the
        // pressure is bracketed upward from saturation. (Below 273.15 K the
        // saturated "liquid" is ice, which is not compressed: only its own
        // state is found.)
        ErrorNumber = 0;
        st = given;
        if (CompressedLiquidBracketed(st, target, y, sat.P) || ErrorNumber == 58)
            return;
        ErrorNumber = 0;
        st = given;
        if (BesideLineAtTemperature(st, target, y, sat, true) || ErrorNumber == 58)
            return;
        // No liquid has the value, which lies below the saturated liquid's
        // within what the door holds a value given back to (a table's h' of
        // IAPWS-95, 0.13 kJ/kg below this formulation's at 422.7 K): that
        // saturated liquid, the state every table lists.
        const std::int32_t k = target == Target::h ? piH : target == Target::u ? piU : piS;
        if (GivesBack(k, y, yf)) {
            ErrorNumber = 0;
            st = given;
            st.P = sat.P;
            st.x = 0;
            Interpolate(st, sat, target);
            return;
        }
        ErrorNumber = target == Target::h ? 206 : 210;
        return;
    }
    const NBSState given = st;
    if (!SinglePhaseSearch(st, true, 0.9L * sat.P, target) || (ErrorNumber > 0 && ErrorNumber != 58)) {
        if (ErrorNumber == 58)
            return;
        const std::int32_t failed = ErrorNumber;
        ErrorNumber = 0;
        st = given;
        if (!BesideLineAtTemperature(st, target, y, sat, false) && ErrorNumber != 58)
            ErrorNumber = failed;
    }
}

// Whether (T, v) is a state of one phase: its isotherm falls with volume
// there, and below the critical temperature the volume lies outside the
// saturated liquid's and vapour's.
bool StableSinglePhase(real v, real T)
{
    if (!(T > 0) || !std::isfinite(T))
        return false;
    SteamNBSSinglePhase p{};
    const std::int32_t saved = ErrorNumber;
    const real P1 = SteamNBSStateAtVolume(v, T, p);
    const real P2 = SteamNBSStateAtVolume(v * (1 - 1e-6L), T, p);
    bool stable = std::isfinite(P1) && std::isfinite(P2) && P2 > P1;
    if (stable && T < kSaturationTop) {
        const SteamNBSSaturated sat = SteamNBSSaturationState(T);
        stable = ErrorNumber <= 0 && (v < sat.vf || v > sat.vg);
    }
    if (ErrorNumber != 58)
        ErrorNumber = saved;
    return stable;
}

// The temperature of the state of volume v at a pressure P above the
// two-phase pressures: along the isochore, from 1300 K (higher when needed,
// up to the formulation's highest) downward, the first temperature where
// the formulation's pressure falls below P; the isochore reaches the dome
// only at a saturation pressure below P, so the crossing lies in one phase.
bool IsochoreAbovePressure(real v, real P, real& T)
{
    SteamNBSSinglePhase p{};
    auto f = [&](real trial) { return SteamNBSStateAtVolume(v, trial, p) - P; };
    real high = 1300, fHigh = f(high);
    while (ErrorNumber <= 0 && fHigh < 0 && high < kHighestT) {
        high = MinExtended(high + 500, kHighestT);
        fHigh = f(high);
    }
    if (ErrorNumber > 0 || !(fHigh >= 0))
        return false;
    for (real b = high, fb = fHigh; b > kTriplePointT && ErrorNumber <= 0;) {
        PollUserBreak();
        const real a = MaxExtended(b - (b > 700 ? 10 : 1), kTriplePointT);
        const real fa = f(a);
        if (!std::isfinite(fa))
            return false;
        if (fa < 0) {
            if (!BracketedRoot(f, a, fa, b, fb, 1e-10L * P, 1e-15L, T))
                return false;
            return std::isfinite(T);
        }
        b = a;
        fb = fa;
    }
    return false;
}

// (P, v) off the saturation line: a search on T for the pressure the
// formulation gives at the given density, then the state there. The
// single-phase routine's v, searched for instead, carries its density
// iteration's tolerance, which leaves a liquid's T millikelvins off and can
// stall far from the state. mark: the side of the saturation line the
// volume lies on at P (-100 below the saturated liquid's, 100 beyond the
// saturated vapour's), 0 above the two-phase pressures.
void SinglePhaseAtPressureAndVolume(NBSState& st, real start, real mark)
{
    SteamNBSSinglePhase p{};
    real T = 0;
    bool found = SecantSearch(start, T, [&](real trial) {
        return st.P - SteamNBSStateAtVolume(st.v, trial, p);
    });
    // Above the two-phase pressures the secant from 400 K can end inside the
    // dome, on the formulation's unstable isotherm there (25 MPa and the
    // volume of 660 K gave 377 K), or meet a logarithm of a trial beyond it
    // (100 MPa, 640 to 650 K): the state is then bracketed along the
    // isochore.
    if (mark == 0 && ErrorNumber != 58 && (!found || ErrorNumber > 0 || !StableSinglePhase(st.v, T))) {
        ErrorNumber = 0;
        found = IsochoreAbovePressure(st.v, st.P, T);
        if (!found && ErrorNumber != 58)
            ErrorNumber = 210;
    }
    if (!found || ErrorNumber > 0)
        return;
    SteamNBSStateAtVolume(st.v, T, p);
    if (!std::isfinite(p.u) || !std::isfinite(p.h) || !std::isfinite(p.s)) {
        ErrorNumber = 210;
        return;
    }
    st.T = T;
    st.u = p.u;
    st.h = p.h;
    st.s = p.s;
    // Beside the saturation line the volume tells the phase: a liquid found
    // a few pascals below the saturation pressure that the correlation
    // gives at its temperature (the searches of (s, v) end there, where the
    // liquid's s and v hardly depend on P) is still a liquid. Above the
    // two-phase pressures, the phase mark of the single-phase routine.
    if (mark != 0)
        st.x = mark;
    else
        st.x = T < kCriticalT && st.P / 1000 > SteamNBSSatPressure(T) ? -100 : 100;
}

// atSaturation: a two-phase state takes the saturation pressure of its
// temperature (as (T, x) gives it) in place of the given pressure, from which
// the correlation's saturation temperature departs by up to 0.15 %.
void StatePY(NBSState& st, Target target, bool atSaturation = false)
{
    if (st.P >= 22050) {
        if (target == Target::v) {
            SinglePhaseAtPressureAndVolume(st, 400, 0);
            return;
        }
        const NBSState given = st;
        if (SinglePhaseSearch(st, false, 400, target) && ErrorNumber <= 0)
            return;
        // Up to 22064 kPa the saturation line goes on (to 647.1421 K): a
        // saturated state there is no single-phase state.
        if (ErrorNumber == 58 || st.P > 1000 * 22.064L)
            return;
        const std::int32_t failed = ErrorNumber;
        ErrorNumber = 0;
        st = given;
        const real Ts = SteamNBSSatTemperature(st.P);
        if (ErrorNumber > 0 || !BesideLineAtPressure(st, target, FieldOf(st, target), Ts, atSaturation)) {
            if (ErrorNumber != 58)
                ErrorNumber = failed;
        }
        return;
    }
    const real Ts = SteamNBSSatTemperature(st.P);
    if (ErrorNumber > 0)
        return;
    const SteamNBSSaturated sat = SteamNBSSaturationState(Ts);
    if (ErrorNumber > 0)
        return;
    const real y = FieldOf(st, target);
    const real yf = SaturatedValue(sat, target, false);
    const real yg = SaturatedValue(sat, target, true);
    if (yf <= y && y <= yg) {
        st.T = Ts;
        st.x = (y - yf) / (yg - yf);
        if (atSaturation)
            st.P = sat.P;
        Interpolate(st, sat, target);
        return;
    }
    if (target == Target::v) {
        const real tolerance = FittedVolumeTolerance(Ts, y);
        if (std::fabs(y - yf) <= tolerance || std::fabs(y - yg) <= tolerance) {
            st.T = Ts;
            st.x = std::fabs(y - yf) <= tolerance ? 0 : 1;
            if (atSaturation)
                st.P = sat.P;
            Interpolate(st, sat, target);
            return;
        }
        SinglePhaseAtPressureAndVolume(st, y < yf ? 0.95L * Ts : 1.1L * Ts, y < yf ? -100 : 100);
        return;
    }
    const NBSState given = st;
    if (!SinglePhaseSearch(st, false, y < yf ? 0.95L * Ts : 1.1L * Ts, target) ||
        (ErrorNumber > 0 && ErrorNumber != 58)) {
        // Beside the saturation line the secant on T cannot settle: the
        // phase changes at the line, which lies up to 0.03 K from the
        // correlation's temperature.
        if (ErrorNumber == 58)
            return;
        const std::int32_t failed = ErrorNumber;
        ErrorNumber = 0;
        st = given;
        if (!BesideLineAtPressure(st, target, y, Ts, atSaturation) && ErrorNumber != 58)
            ErrorNumber = failed;
    }
}

bool QualityInRange(real x)
{
    if (x < 0 || x > 1) {
        ErrorNumber = 211;
        return false;
    }
    return true;
}

void StateTX(NBSState& st)
{
    if (st.T > 647.134001L) {
        ErrorNumber = 209;
        return;
    }
    if (!QualityInRange(st.x))
        return;
    const SteamNBSSaturated sat = SteamNBSSaturationState(st.T);
    if (ErrorNumber > 0)
        return;
    st.P = sat.P;
    st.h = sat.hf + st.x * (sat.hg - sat.hf);
    st.s = sat.sf + st.x * (sat.sg - sat.sf);
    st.v = sat.vf + st.x * (sat.vg - sat.vf);
    st.u = st.h - st.P * st.v;
}

void StatePX(NBSState& st)
{
    if (st.P > 22064) {
        ErrorNumber = 209;
        return;
    }
    if (!QualityInRange(st.x))
        return;
    st.T = SteamNBSSatTemperature(st.P);
    if (ErrorNumber == 209) {
        st.T = kCriticalT;
        ErrorNumber = 0;
    }
    if (ErrorNumber > 0)
        return;
    const SteamNBSSaturated sat = SteamNBSSaturationState(st.T);
    if (ErrorNumber > 0)
        return;
    st.h = sat.hf + st.x * (sat.hg - sat.hf);
    st.s = sat.sf + st.x * (sat.sg - sat.sf);
    st.v = sat.vf + st.x * (sat.vg - sat.vf);
    st.u = st.h - st.P * st.v;
}

void StateQuality(NBSState& st, Target given);

// The state of volume v whose h, u or s (target) is wanted, by a search on T
// along the isochore through the (T, v) routine, from the triple point up:
// on an isochore h, u and s rise with T in either phase and between them.
bool AlongIsochore(NBSState& st, real v, Target target, real wanted)
{
    NBSState trial;
    auto evaluate = [&](real T) {
        trial = NBSState{};
        trial.T = T;
        trial.v = v;
        StateTY(trial, Target::v);
        return FieldOf(trial, target) - wanted;
    };
    const real low = kTriplePointT;
    const real flow = evaluate(low);
    if (ErrorNumber > 0 || !(flow <= 0))
        return false;
    real high = 1273.15L, fhigh = evaluate(high);
    for (int k = 0; k < 2 && ErrorNumber == 0 && fhigh < 0; ++k) {
        high += 1000;
        fhigh = evaluate(high);
    }
    if (ErrorNumber > 0 || !(fhigh >= 0))
        return false;
    real T = 0;
    if (!BracketedRoot(evaluate, low, flow, high, fhigh, 1e-7L, 1e-12L, T))
        return false;
    evaluate(T);
    if (ErrorNumber > 0 || !(std::fabs(FieldOf(trial, target) - wanted) <= 1e-6L * (1 + std::fabs(wanted))))
        return false;
    st = trial;
    return true;
}

// The pairs without T and P where the secant on P ends without a state
// (a liquid's (u, s), whose u and s change little with P): the pressure is
// bracketed on a logarithmic scan from 1e-6 kPa (the sublimation pressure
// at the lowest temperature of the range is 1.4e-6 kPa) to the range's
// highest pressure through the inner (P, inner) routine. Along the isentrope (inner s) h and u rise with
// P, along the isochore (inner v) h, u and s do, through the dome too.
bool OuterBracketed(NBSState& st, Target inner, real innerValue, Target target, real targetValue)
{
    NBSState trial;
    auto evaluate = [&](real lnP) -> real {
        trial = NBSState{};
        trial.P = std::exp(lnP);
        FieldOf(trial, inner) = innerValue;
        StatePY(trial, inner, true);
        if (ErrorNumber > 0) {
            if (ErrorNumber != 58)
                ErrorNumber = 0;
            return std::numeric_limits<real>::quiet_NaN();
        }
        return targetValue - FieldOf(trial, target);
    };
    constexpr int kSteps = 90;
    const real low = std::log(1e-6L), high = std::log(kHighestP);
    real a = low, fa = evaluate(a);
    for (int k = 1; k <= kSteps && ErrorNumber != 58; ++k) {
        PollUserBreak();
        const real b = low + (high - low) * k / kSteps;
        const real fb = evaluate(b);
        if (ErrorNumber == 58)
            return false;
        if (std::isfinite(fa) && std::isfinite(fb) && SignOfExtended(fa) != SignOfExtended(fb)) {
            real lnP = 0;
            if (!BracketedRoot(evaluate, a, fa, b, fb, 1e-9L * std::max<real>(1, std::fabs(targetValue)), 1e-16L,
                               lnP))
                return false;
            const real f = evaluate(lnP);
            if (!std::isfinite(f) || !(std::fabs(f) <= 1e-6L * (1 + std::fabs(targetValue))))
                return false;
            st = trial;
            FieldOf(st, target) = targetValue;
            return true;
        }
        a = b;
        fa = fb;
    }
    return false;
}

// The pairs without T and P: an outer secant search on P over the inner
// (P, inner) routine for the residual of the other given property.
void StateOuter(NBSState& st, Target inner, Target target)
{
    const real innerValue = FieldOf(st, inner);
    const real targetValue = FieldOf(st, target);
    // A trial pressure at which the inner routine finds no state (below the
    // sublimation line, where its search on T fails) counts as a residual
    // larger than any other once the search is under way: the step halves
    // back toward the last point instead of ending the search on that error.
    bool started = false;
    auto evaluate = [&](real P) {
        NBSState trial;
        trial.P = P;
        FieldOf(trial, inner) = innerValue;
        // A two-phase trial lies at the saturation pressure of its
        // temperature: the trial pressure only picks that temperature. The
        // state found is then the one (T, x) gives, and u = h - P v holds
        // with the pressure it reports.
        StatePY(trial, inner, true);
        if (started && ErrorNumber > 0 && ErrorNumber != 58) {
            ErrorNumber = 0;
            return static_cast<real>(1e30L);
        }
        st = trial;
        return targetValue - FieldOf(trial, target);
    };
    auto search = [&](real P0) {
        started = false;
        real f0 = evaluate(P0);
        real P1 = 1.05L * P0;
        real f1 = evaluate(P1);
        started = true;
        SecantState bracket;
        bracket.xOld = P0;
        bracket.fOld = f0;
        int n = 0;
        do {
            ++n;
            TakeSecantStep(n, P1, f1, bracket);
            P0 = bracket.xOld;
            f0 = bracket.fOld;
            if (P1 < 0.001L)
                P1 = 0.001L;
            f1 = evaluate(P1);
            for (int halving = 0; halving < 19 && std::fabs(f1) > std::fabs(f0); ++halving) {
                P1 = (P1 + P0) / 2;
                f1 = evaluate(P1);
            }
        } while (!(std::fabs(f1) < 1e-7L || n > kMaxPasses || ErrorNumber >= 1));
        if ((ErrorNumber > 0 && ErrorNumber != 58) || n > kMaxPasses)
            ErrorNumber = 213;
    };
    search(100);
    if (ErrorNumber == 213 && inner == Target::v) {
        // A vapour of large volume has, at 100 kPa, a temperature of
        // thousands of kelvins, far outside the formulation, and the search
        // from there does not come back. It starts again from the saturated
        // vapour of that volume, whose pressure separates the vapour states
        // of that volume (above it) from the two-phase ones (below).
        NBSState saturated;
        saturated.v = innerValue;
        saturated.x = 1;
        ErrorNumber = 0;
        StateQuality(saturated, Target::v);
        if (ErrorNumber == 0 && saturated.P > 0)
            search(saturated.P);
        else if (ErrorNumber != 58)
            ErrorNumber = 213;
        // A liquid of that volume: near 4 C the same volume belongs to two
        // liquid temperatures at one pressure, and below the saturated
        // liquid's volume at the saturation temperature of a pressure lie
        // others whose states (P, v) takes as two-phase, so that the inner
        // routine never gives some liquids of that volume. Along the isochore
        // the formulation gives each state directly, and h, u and s rise with
        // T there.
        if (ErrorNumber == 213) {
            ErrorNumber = 0;
            if (!AlongIsochore(st, innerValue, target, targetValue) && ErrorNumber != 58)
                ErrorNumber = 213;
        }
    }
    if (ErrorNumber == 213) {
        // Bracketed, along the isentrope for h or u with s (inner s), else
        // along the isochore.
        ErrorNumber = 0;
        const bool isentrope = target == Target::s;
        const bool found = isentrope ? OuterBracketed(st, Target::s, targetValue, inner, innerValue)
                                     : OuterBracketed(st, inner, innerValue, target, targetValue);
        if (!found && ErrorNumber != 58)
            ErrorNumber = 213;
        if (found)
            return;
    }
    FieldOf(st, target) = targetValue;
}

// The start temperature of the (v, x) search from the ideal-gas relation
// of the saturated vapour.
real QualityVolumeStart(real v, real x)
{
    if (x <= 0)
        return 350;
    const real vg = v / x;
    auto phi = [&](real T) { return 1 - SteamNBSSatPressure(T) * vg / (0.000461888888888889L * T); };
    real Ta = 350, Tb = 355;
    real fa = phi(Ta);
    for (int pass = 1; pass <= 16; ++pass) {
        const real fb = phi(Tb);
        if (std::fabs(fb) < 1e-4L || fb == fa)
            break;
        real Tn = Tb - fb * (Tb - Ta) / (fb - fa);
        if (Tn < 273.15L)
            Tn = 273.15L + 0.1L * pass;
        if (Tn > kCriticalT)
            Tn = kCriticalT - 0.1L * pass;
        Ta = Tb;
        fa = fb;
        Tb = Tn;
    }
    return Tb;
}

// Quality with h, u, s or v: a search on T along the saturation line.
void StateQualitySearch(NBSState& st, Target given);

// The start temperature of the search (500 K, or (v, x)'s ideal-gas start).
real QualityStart(const NBSState& st, Target given)
{
    return given == Target::v ? QualityVolumeStart(st.v, st.x) : 500;
}

// Along the saturation line h, u, s and v at a given quality need not be
// monotonic (hg and ug have a maximum near 505 K, s at x = 0.5 a minimum
// near 387 K, the saturated states near Tc turn), so the inputs can name
// two saturation temperatures, and the secant from its start can run past a
// maximum and off the line. Where the search finds no state, the line over
// liquid water (from the triple point to Tc) is scanned for the root nearest
// the search's start: the state the search would have found. Below the
// triple point the line's "liquid" is ice, whose states join the liquid's
// with a jump: a state over ice is taken only where the line over liquid
// water holds none (the search's own answer there, or the root nearest the
// triple point down to the range's lowest temperature).
constexpr SaturationLineScan kLiquidLine{kTriplePointT, kCriticalT, 5, kCriticalT - 2, 0.05L};
constexpr SaturationLineScan kIceLine{kLowestT, kTriplePointT - 1e-9L, 5, kTriplePointT, 5};

bool QualityScanned(NBSState& st, Target given, const SaturationLineScan& line, real preferred)
{
    const real wanted = FieldOf(st, given);
    SteamNBSSaturated sat{};
    // The value the state (T, x) has: for u, h - P v of the interpolated h
    // and v (LineValue), which near Tc parts from the interpolated saturated
    // u (by 1e-9 of it at 639 K, where u at x = 0.5 has its maximum, by 1e-5
    // from 646.3 K), so that the state found gives the inputs back.
    auto evaluate = [&](real T) {
        sat = SteamNBSSaturationState(T);
        const real yf = LineValue(sat, given, false);
        return wanted - (yf + st.x * (LineValue(sat, given, true) - yf));
    };
    real T = 0;
    // The search's own test, or what the saturation iteration holds of a
    // large value (the vapour's volume over ice).
    const real accept = std::max(1e-7L, 1e-10L * std::fabs(wanted));
    if (!NearestRootOnLine(evaluate, line, preferred, accept, T))
        return false;
    evaluate(T);
    if (ErrorNumber > 0)
        return false;
    st.T = T;
    st.P = sat.P;
    Interpolate(st, sat, given);
    return true;
}

// Error 137 for a value of h, u, s or v that no saturated or two-phase state
// of the quality given has (the line scanned from the range's lowest
// temperature to Tc, finer next to Tc); the error stands otherwise.
void RefuseBeyondQualityLine(const NBSState& st, Target given)
{
    const real wanted = given == Target::h   ? st.h
                        : given == Target::u ? st.u
                        : given == Target::s ? st.s
                                             : st.v;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    real low = std::numeric_limits<real>::infinity(), high = -low;
    for (int i = 0; i <= 400 && ErrorNumber <= 0; ++i) {
        const real T = kCriticalT - (kCriticalT - kLowestT) * (static_cast<real>(i) * i / 160000);
        const SteamNBSSaturated sat = SteamNBSSaturationState(T);
        const real yf = LineValue(sat, given, false);
        const real y = yf + st.x * (LineValue(sat, given, true) - yf);
        if (ErrorNumber > 0 || !std::isfinite(y))
            break;
        low = std::min(low, y);
        high = std::max(high, y);
    }
    const bool scanned = ErrorNumber <= 0 && low < high;
    ErrorNumber = error;
    // (Between the scan's temperatures the line's values can pass its
    // extremes by a little: only a value clearly beyond them is refused.)
    if (!scanned || (wanted >= low - 1e-3L * (high - low) && wanted <= high + 1e-3L * (high - low)))
        return;
    const std::int32_t k = given == Target::h ? piH : given == Target::u ? piU : given == Target::s ? piS : piV;
    auto user = [&](real value) {
        ConvertPropertyFromSI(k, value);
        return UnitSystem.MolarBasis() ? value * kWaterMolarMass : value;
    };
    const char* name = given == Target::h ? "h" : given == Target::u ? "u" : given == Target::s ? "s" : "v";
    const std::string units = GetPropertyUnitText(k);
    const std::string quality = "x = " + FormatValueText(NumberFormat{}, st.x);
    SetError(137,
             UserTemperatureRangeText(kLowestT, kCriticalT) + " for a saturated or two-phase state (" + name +
                 " [" + units + "] from " + RangeLimitText(user(low), RangeLimit::Lower) + " to " +
                 RangeLimitText(user(high), RangeLimit::Upper) + " at " + quality + ")",
             "that of " + std::string(name) + " = " + FormatValueText(NumberFormat{}, user(wanted)) + " " + units +
                 " at " + quality);
}

void StateQuality(NBSState& st, Target given)
{
    const NBSState start = st;
    StateQualitySearch(st, given);
    if (ErrorNumber == 58 || ErrorNumber == 211)
        return;
    // The search's answer on the line over liquid water stands.
    if (ErrorNumber <= 0 && st.T >= kTriplePointT)
        return;
    const NBSState overIce = st;
    const bool onIce = ErrorNumber <= 0 && st.T >= kLowestT;
    ErrorNumber = 0;
    st = start;
    if (QualityScanned(st, given, kLiquidLine, QualityStart(start, given)) || ErrorNumber == 58)
        return;
    ErrorNumber = 0;
    if (onIce) {
        st = overIce;
        return;
    }
    st = start;
    if (QualityScanned(st, given, kIceLine, kTriplePointT) || ErrorNumber == 58)
        return;
    // No state on the line: the search's failure, whatever error ended its
    // last trial (a logarithm of its run below 0 K), is 210; where the value
    // lies beyond every state of that quality from the range's bottom to Tc,
    // 137 naming the values the line has (h = 870 kJ/kg at x = 0.5 said only
    // "did not converge").
    ErrorNumber = 210;
    RefuseBeyondQualityLine(start, given);
}

void StateQualitySearch(NBSState& st, Target given)
{
    if (!QualityInRange(st.x))
        return;
    const real wanted = FieldOf(st, given);
    SteamNBSSaturated sat{};
    auto evaluate = [&](real T) {
        sat = SteamNBSSaturationState(T);
        st.P = sat.P;
        const real yf = SaturatedValue(sat, given, false);
        const real yg = SaturatedValue(sat, given, true);
        return wanted - (yf + st.x * (yg - yf));
    };
    real T0 = 500, T1 = 505;
    int halvings = 19;
    if (given == Target::v) {
        T0 = QualityVolumeStart(wanted, st.x);
        T1 = MinExtended(1.01L * T0, 647.133L);
        halvings = 9;
    }
    real f0 = evaluate(T0);
    real f1 = evaluate(T1);
    if (given == Target::s && std::fabs(f1) > std::fabs(f0)) {
        T1 = 495;
        f1 = evaluate(T1);
    }
    if (given == Target::s && ErrorNumber > 0)
        return;
    SecantState bracket;
    bracket.xOld = T0;
    bracket.fOld = f0;
    int n = 0;
    do {
        ++n;
        TakeSecantStep(n, T1, f1, bracket);
        T0 = bracket.xOld;
        f0 = bracket.fOld;
        switch (given) {
        case Target::h:
            if (T1 < 100)
                T1 = T0 / 2;
            else if (T1 > kCriticalT)
                T1 = T0 + (kCriticalT - T0) / (n + 1);
            break;
        case Target::v:
            if (T1 > kCriticalT)
                T1 = kCriticalT - 0.001L / n;
            break;
        default:
            if (T1 > kCriticalT)
                T1 = kCriticalT;
            break;
        }
        if (given == Target::s) {
            // Each evaluation starts clear; one that fails ends the search
            // with its error (the user's stop included).
            if (ErrorNumber == 58)
                return;
            ErrorNumber = 0;
        }
        f1 = evaluate(T1);
        if (given == Target::s && ErrorNumber > 0)
            return;
        for (int k = 0; k < halvings; ++k) {
            const bool worse = given == Target::s ? std::fabs(f1) >= std::fabs(f0) : std::fabs(f1) > std::fabs(f0);
            if (!worse)
                break;
            T1 = T0 + (T1 - T0) / 2;
            if (given == Target::s && ErrorNumber != 58)
                ErrorNumber = 0;
            f1 = evaluate(T1);
            if (given == Target::s && ErrorNumber > 0)
                return;
        }
    } while (!(std::fabs(f1) < 1e-7L || n > kMaxPasses || ErrorNumber > 0));
    const bool within = given == Target::u || given == Target::v ? T1 <= kCriticalT : T1 < kCriticalT;
    // Only a converged search has found the state: (h, x) took its last
    // point also where an error ended the search, which then is no state
    // (438 K at x = 1 gave 505 K and an h 40 kJ/kg off; below the
    // sublimation line, past the critical temperature).
    if (n < kMaxPasses && within && std::fabs(f1) < 1e-7L) {
        if (given == Target::h && ErrorNumber != 58)
            ErrorNumber = 0;
        st.T = T1;
        Interpolate(st, sat, given);
        return;
    }
    if (ErrorNumber != 58)
        ErrorNumber = 210;
}

// cv (kJ/kg-K) at (T, v) by a central difference of u along the isochore.
real IsochoricHeat(real T, real v)
{
    SteamNBSSinglePhase a{}, b{};
    const real dT = 1e-4L * T;
    SteamNBSStateAtVolume(v, T + dT, a);
    SteamNBSStateAtVolume(v, T - dT, b);
    return (a.u - b.u) / (2 * dT);
}

// A dense single-phase state whose cv is not positive (the formulation's, in
// cold states compressed to hundreds of megapascals, where the real fluid
// is ice): error 140 naming the pressure along the isotherm up to which cv
// stays positive, by bisection from 100 kPa. False when the state stands.
bool RefusedUnstable(const NBSState& st)
{
    if (!(std::fabs(st.x) == 100 && st.v < 0.001L / kDenseRho && st.T < kHighestT))
        return false;
    const std::int32_t saved = ErrorNumber;
    if (IsochoricHeat(st.T, st.v) > 0) {
        ErrorNumber = saved;
        return false;
    }
    auto stable = [&](real P) {
        SteamNBSSinglePhase p{};
        ErrorNumber = 0;
        SteamNBSSinglePhaseState(P, st.T, p);
        const bool ok = ErrorNumber <= 0 && (p.v >= 0.001L / kDenseRho || IsochoricHeat(st.T, p.v) > 0);
        ErrorNumber = 0;
        return ok;
    };
    real low = 100, high = st.P;
    if (stable(low))
        for (int k = 0; k < 80 && high - low > 1e-12L * high; ++k) {
            PollUserBreak();
            if (ErrorNumber == 58)
                return true;
            const real middle = (low + high) / 2;
            (stable(middle) ? low : high) = middle;
        }
    ErrorNumber = 0;
    PressureRangeError(low, st.T);
    return true;
}

// A supercooled liquid found where the formulation has no phase
// equilibrium of liquid and vapour (below about 244.4 K): refused as (T, P)
// refuses it. (A vapour found there lies on the sublimation line within the
// searches' tolerance.)
void RefusedBeyondIce(NBSState& st)
{
    if (!(st.T < kTriplePointT && st.x == -100 && st.P > 1000 * SteamNBSSatPressure(st.T)))
        return;
    NBSState check = st;
    StateTP(check);
    if (ErrorNumber == 140)
        return;
    ErrorNumber = 0;
}

// Error 137 naming the formulation's range in T.
void TemperatureRangeError(real T)
{
    SetError(137, UserTemperatureRangeText(kLowestT, kHighestT), UserValueText(pkTemperature, T, 0, 7));
}

real& Field(NBSState& st, std::int32_t indicator)
{
    switch (indicator) {
    case piT: return st.T;
    case piP: return st.P;
    case piH: return st.h;
    case piU: return st.u;
    case piS: return st.s;
    case piV: return st.v;
    default: return st.x;
    }
}

Target TargetOf(std::int32_t indicator)
{
    switch (indicator) {
    case piH: return Target::h;
    case piU: return Target::u;
    case piS: return Target::s;
    default: return Target::v;
    }
}

// The name Steam's messages give the substance (Steam, Steam_NBS or R718),
// set by the object before it solves.
std::string steamName = "Steam";

// The single-phase value of target at (P kPa, T K); false where the
// formulation gives none.
bool SinglePhaseValue(real P, real T, Target target, real& value, real* mark = nullptr)
{
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    SteamNBSSinglePhase p{};
    SteamNBSSinglePhaseState(P, T, p);
    value = ValueOf(p, target);
    const bool ok = ErrorNumber <= 0 && std::isfinite(value) && p.x != 0;
    if (mark)
        *mark = p.x;
    ErrorNumber = ErrorNumber == 58 ? 58 : error;
    return ok;
}

// The least (or greatest) single-phase value of target along the isotherm
// T from P0 to P1 (kPa), on a logarithmic scan narrowed about its extreme.
bool ExtremeAlongIsotherm(real T, real P0, real P1, Target target, bool least, real& extreme, real& at)
{
    bool found = false;
    constexpr int kPoints = 60;
    for (int i = 0; i <= kPoints && ErrorNumber != 58; ++i) {
        const real P = P0 * std::pow(P1 / P0, static_cast<real>(i) / kPoints);
        real value = 0;
        if (SinglePhaseValue(P, T, target, value) && (!found || (least ? value < extreme : value > extreme))) {
            extreme = value;
            at = P;
            found = true;
        }
    }
    return found;
}

// The same along the isobar P from T0 to T1 (K), scanned and then narrowed
// by golden sections about the extreme (a liquid's least volume lies at its
// density maximum, some 0 to 4 C).
bool ExtremeAlongIsobar(real P, real T0, real T1, Target target, bool least, real& extreme, real& at)
{
    bool found = false;
    constexpr int kPoints = 200;
    const real step = (T1 - T0) / kPoints;
    for (int i = 0; i <= kPoints && ErrorNumber != 58; ++i) {
        const real T = T0 + i * step;
        real value = 0;
        if (SinglePhaseValue(P, T, target, value) && (!found || (least ? value < extreme : value > extreme))) {
            extreme = value;
            at = T;
            found = true;
        }
    }
    if (!found)
        return false;
    real a = MaxExtended(at - step, T0), b = MinExtended(at + step, T1);
    const real g = 0.6180339887498948482L;
    for (int n = 0; n < 80 && b - a > 1e-9L * b && ErrorNumber != 58; ++n) {
        const real c = b - g * (b - a), d = a + g * (b - a);
        real fc = 0, fd = 0;
        if (!SinglePhaseValue(P, c, target, fc) || !SinglePhaseValue(P, d, target, fd))
            break;
        if (least ? fc < fd : fc > fd)
            b = d;
        else
            a = c;
        const real mid = (a + b) / 2;
        real fm = 0;
        if (SinglePhaseValue(P, mid, target, fm) && (least ? fm < extreme : fm > extreme)) {
            extreme = fm;
            at = mid;
        }
    }
    return true;
}

// A search that found no state ("did not converge", 206, or an arithmetic
// fault of a trial point such as CalcLn's 6: 16 ordinary (T, h) calls of
// the vapour gave 210, (P, v) of IAPWS-95's liquid of 0 C at 20 MPa gave
// 6) names the limit the values lie beyond (148), in the user's units: a
// vapour's h and u at T below their values as its pressure goes to zero,
// a liquid's (or a fluid's above Tc) h, u and s at T above their least up
// to the range's highest pressure, a liquid's v at P above its least (at
// its density maximum), h, u and s at P within their values at the ends of
// the isobar; any other, the range the searches covered.
void NameFailedSteamSearch(const NBSState& given, std::int32_t ind1, std::int32_t ind2)
{
    ErrorNumber = 0;
    const real M = kWaterMolarMass;
    NBSState values = given;
    const real y = Field(values, ind2);
    const Target target = TargetOf(ind2);
    const std::string letter = PropertyLetter(ind2);
    std::string what;
    if (ind1 == piT && ind2 >= piH && ind2 <= piS) {
        const real T = given.T;
        const std::string at = " at " + UserTemperatureText(T);
        real top = 0;
        if (target != Target::s && SinglePhaseValue(1e-9L, T, target, top) && y > top)
            what = "its vapour" + at + " has " + letter + " <= " + UserLimitText(ind2, top, RangeLimit::Upper, M) +
                   " (as its pressure goes to zero)";
        if (what.empty() && ErrorNumber != 58) {
            real from = 1e-9L;
            bool liquid = false;
            if (T < kCriticalT) {
                const SteamNBSSaturated sat = SteamNBSSaturationState(T);
                if (ErrorNumber > 0) {
                    ErrorNumber = ErrorNumber == 58 ? 58 : 0;
                } else if (y < SaturatedValue(sat, target, false)) {
                    from = sat.P * (1 + 1e-6L);
                    liquid = true;
                }
            }
            real least = 0, atP = 0;
            if ((liquid || !(T < kCriticalT)) && ExtremeAlongIsotherm(T, from, kHighestP, target, true, least, atP) &&
                y < least)
                what = std::string(liquid ? "its liquid" : "its fluid") + at + " has " + letter + " >= " +
                       UserLimitText(ind2, least, RangeLimit::Lower, M) + " (its least, at " +
                       UserValueText(pkPressure, atP, M, 4) + ")";
        }
    } else if (ind1 == piP && ind2 >= piH && ind2 <= piV) {
        const real P = given.P;
        const std::string at = " at " + UserValueText(pkPressure, P, M, 6);
        real Ts = kHighestT;
        if (P < 22064) {
            Ts = SteamNBSSatTemperature(P);
            if (ErrorNumber > 0) {
                ErrorNumber = ErrorNumber == 58 ? 58 : 0;
                Ts = kHighestT;
            }
        }
        // The liquid of the isobar from where the formulation first has it
        // (some 242 K), the fluid beyond to the range's highest temperature.
        real least = 0, atT = 0, most = 0, atTop = 0;
        const bool low = ExtremeAlongIsobar(P, 240, MinExtended(Ts, kHighestT), target, true, least, atT);
        const bool high = target != Target::v && SinglePhaseValue(P, kHighestT, target, most);
        atTop = kHighestT;
        if (low && y < least)
            what = std::string(Ts < kHighestT ? "its liquid" : "its fluid") + at + " has " + letter + " >= " +
                   UserLimitText(ind2, least, RangeLimit::Lower, M) + " (its least, at " + UserTemperatureText(atT) +
                   ")";
        else if (high && y > most)
            what = "its vapour" + at + " has " + letter + " <= " + UserLimitText(ind2, most, RangeLimit::Upper, M) +
                   " (at " + UserTemperatureText(atTop) + ")";
    }
    if (ErrorNumber == 58)
        return;
    ErrorNumber = 0;
    if (what.empty())
        what = "no state of " + UserTemperatureRangeText(kLowestT, kHighestT) + " up to " +
               UserLimitText(pkPressure, kHighestP, RangeLimit::Upper, M) + " has " + PropertyLetter(ind1) + " = " +
               UserValueText(ind1, Field(values, ind1), M, 7) + " and " + letter + " = " +
               UserValueText(ind2, y, M, 7);
    SetError(148, steamName, what);
}

// A pair without T and P taken from the saturation line is the saturated
// state there (x = 0, ice below the triple point, or x = 1, as (T, x) gives
// it). Next to the line the pair's properties change nearly alike (h by
// T ds across the dome and along the line, u and s of the liquid hardly with
// P), so the outer search can end within its residual on a state beside the
// line: a wet state 0.03 K below it, or the liquid at 80 times its pressure.
// Only where the search found no state, or where the state it found lies at
// a temperature whose saturated state has both values within a thousandth,
// is the line scanned for the temperature
// where one of them is the saturated state's, and the state taken where the
// other agrees within LineTolerance.
bool SaturatedStateOfPair(const NBSState& given, const NBSState& answer, bool refused, std::int32_t ind1,
                          std::int32_t ind2, NBSState& found)
{
    NBSState g = given;
    const real y1 = Field(g, ind1), y2 = Field(g, ind2);
    if (!refused && !(answer.T >= kLowestT && answer.T < kCriticalT))
        return false;
    if (!refused) {
        NBSState near[2];
        bool close = false;
        for (int side = 0; side < 2; ++side) {
            near[side].T = answer.T;
            near[side].x = side;
            StateTX(near[side]);
            if (ErrorNumber > 0) {
                if (ErrorNumber != 58)
                    ErrorNumber = 0;
                return false;
            }
            auto within = [](real a, real b, std::int32_t ind) {
                const real unit = ind == piH || ind == piU ? 100 : ind == piS ? 1 : 0;
                return std::fabs(a - b) <= 1e-3L * (std::fabs(b) + unit);
            };
            close = close || (within(Field(near[side], ind1), y1, ind1) && within(Field(near[side], ind2), y2, ind2));
        }
        if (!close)
            return false;
    }
    for (const SaturationLineScan& line : {kLiquidLine, kIceLine}) {
        for (real x : {0.0L, 1.0L}) {
            for (int k = 0; k < 2; ++k) {
                const std::int32_t scanned = k == 0 ? ind1 : ind2, other = k == 0 ? ind2 : ind1;
                const real wanted = k == 0 ? y1 : y2, check = k == 0 ? y2 : y1;
                NBSState trial;
                auto residual = [&](real T) {
                    trial = NBSState{};
                    trial.T = T;
                    trial.x = x;
                    StateTX(trial);
                    return wanted - Field(trial, scanned);
                };
                real T = 0;
                const bool onLine = NearestRootOnLine(residual, line, refused ? line.lo : answer.T,
                                                      LineTolerance(TargetOf(scanned), wanted), T);
                if (ErrorNumber == 58)
                    return false;
                ErrorNumber = 0;
                if (!onLine)
                    continue;
                residual(T);
                if (ErrorNumber > 0) {
                    if (ErrorNumber != 58)
                        ErrorNumber = 0;
                    continue;
                }
                if (std::fabs(Field(trial, other) - check) <= LineTolerance(TargetOf(other), check)) {
                    found = trial;
                    return true;
                }
            }
        }
    }
    return false;
}

// After a pair's outer search: the saturated state of its values where they
// are one's (see SaturatedStateOfPair), unless the search gave it already,
// or a liquid or vapour beside it at its temperature within a hundredth of
// its pressure, which the pair does not tell from it (the liquid 0.1 %
// above the saturation pressure at 273.16 K has the saturated liquid's h and
// v within 1e-9).
void OnTheLine(NBSState& st, const NBSState& given, std::int32_t ind1, std::int32_t ind2)
{
    if (ErrorNumber == 58)
        return;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    NBSState line;
    const bool found = SaturatedStateOfPair(given, st, error > 0, ind1, ind2, line);
    if (ErrorNumber == 58)
        return;
    ErrorNumber = error;
    if (!found)
        return;
    const bool sameSide = std::fabs(st.x - line.x) <= 1e-6L || (line.x == 0 && st.x == -100) ||
                          (line.x == 1 && st.x == 100);
    const bool beside = (line.x == 0 && st.x == -100) || (line.x == 1 && st.x == 100);
    if (error <= 0 && std::fabs(st.T - line.T) <= 1e-6L * line.T && sameSide &&
        std::fabs(st.P - line.P) <= (beside ? 1e-2L : 1e-6L) * line.P)
        return;
    st = line;
    ErrorNumber = 0;
}

} // namespace

// ---- where the formulation holds against IAPWS-95 -------------------------

namespace {

// Where a property derived from the state holds (SpecHeat, Conductivity):
// the highest temperatures of the saturated liquid's and vapour's (K), the
// lowest pressure of the liquid and the highest of the vapour by T (kPa),
// and above the last of those rows the pressures refused to the fluid by T.
struct DerivedRows {
    real satLiquidTmax = 0, satVapourTmax = 0;
    std::vector<real> liquidT, liquidP, vapourT, vapourP;
    std::vector<real> fluidT, fluidLow, fluidHighT, fluidHigh;
};

// The rows of data/nbs_steam_range.tsv (tools/nbs_steam_range.py), measured
// as Water's correlations are: the band between the two vapour-pressure
// curves, the qualities of the saturated and wet states that hold next to
// Tc, the qualities refused to a wet state found from another pair, and
// where SpecHeat and Conductivity hold.
struct SteamRange {
    std::vector<real> bandT, bandRatio;
    std::vector<real> wetLowT, wetLow, wetHighT, wetHigh;
    DerivedRows cp, conductivity;
    // Where Steam_IAPWS's conductivity holds by the same measure.
    DerivedRows iapwsConductivity;
    PairBands pairBands;
};

void ReadDerivedRows(RangeRows& rows, const std::string& prefix, DerivedRows& r)
{
    r.satLiquidTmax = rows.Value(prefix + "SatLiqTmax_K");
    r.satVapourTmax = rows.Value(prefix + "SatVapTmax_K");
    rows.MoveLine(prefix + "LiqPmin_kPa", r.liquidT, r.liquidP);
    rows.MoveLine(prefix + "VapPmax_kPa", r.vapourT, r.vapourP);
    rows.MoveLine(prefix + "FluidPlo_kPa", r.fluidT, r.fluidLow);
    rows.MoveLine(prefix + "FluidPhi_kPa", r.fluidHighT, r.fluidHigh);
}

const SteamRange& SteamRangeTable()
{
    static const SteamRange table = [] {
        RangeRows rows = ReadRangeRows(kav_nbs_steam_range_tsv, kav_nbs_steam_range_tsv_size);
        SteamRange r;
        rows.MoveLine("PsatIAPWS_rel", r.bandT, r.bandRatio);
        rows.MoveLine("WetXmin", r.wetLowT, r.wetLow);
        rows.MoveLine("WetXmax", r.wetHighT, r.wetHigh);
        ReadDerivedRows(rows, "Cp", r.cp);
        ReadDerivedRows(rows, "Cond", r.conductivity);
        ReadDerivedRows(rows, "IapwsCond", r.iapwsConductivity);
        r.pairBands = std::move(rows.pairBands);
        return r;
    }();
    return table;
}

// Where a refused state of Steam is answered: for the conductivity (and
// Prandtl) only where Steam_IAPWS's conductivity holds.
constexpr const char* kTurnToIapws = "; use Steam_IAPWS there";
std::string TurnToIapws(real T, real P, real x)
{
    if (ConductivityAdviceDepth == 0)
        return kTurnToIapws;
    return WaterConductivityAdvice(false, T, P, x);
}

// Whether a saturated or wet state of quality x at T (K) holds: below the
// first row every quality does, beyond the last (IAPWS-95's critical
// temperature, below the formulation's) none.
bool SteamWetHolds(real T, real x)
{
    const SteamRange& r = SteamRangeTable();
    if (r.wetLowT.size() < 2 || r.wetHighT.size() < 2)
        return true;
    if (T <= std::min(r.wetLowT.front(), r.wetHighT.front()))
        return true;
    if (T > r.wetLowT.back() || T > r.wetHighT.back())
        return false;
    return x >= RowsAt(r.wetLowT, r.wetLow, T) && x <= RowsAt(r.wetHighT, r.wetHigh, T);
}

// Whether a saturated or wet state of quality x at T (K) found from the pair
// of indicators i < j (code i * 10 + j; 0 for (T, x) and (P, x)) holds: its
// quality where the wet rows hold it, outside the pair's bands (its state
// within 2 K, 0.05 in quality and 5 % of the latent heat of IAPWS-95's of
// the same two values).
bool SteamPairHolds(std::int32_t code, real T, real x)
{
    return SteamWetHolds(T, x) && SteamRangeTable().pairBands.Holds(code, T, x);
}

// The temperatures (K) at which a wet state of quality x holds, found from
// the pair (code 0: the wet rows alone), as a range message names them.
std::string SteamHeldTemperaturesText(real x, std::int32_t code)
{
    const SteamRange& r = SteamRangeTable();
    std::vector<real> Ts = r.wetLowT;
    Ts.insert(Ts.end(), r.wetHighT.begin(), r.wetHighT.end());
    std::sort(Ts.begin(), Ts.end());
    Ts.erase(std::unique(Ts.begin(), Ts.end()), Ts.end());
    auto held = QualityTemperatures(
        Ts, [&](real a) { return RowsAt(r.wetLowT, r.wetLow, a); }, [&](real a) { return RowsAt(r.wetHighT, r.wetHigh, a); },
        x, kLowestT, true);
    held = r.pairBands.HeldTemperatures(code, x, std::move(held));
    std::string range;
    for (const auto& [low, high] : held) {
        if (!range.empty())
            range += " or ";
        range += UserTemperatureRangeText(low <= kLowestT ? kLowestT : std::ceil(low * 1000 - 1e-6L) / 1000,
                                          std::floor(high * 1000 + 1e-6L) / 1000);
    }
    return range.empty() ? std::string("no temperature") : range;
}

// Error 137 for a saturated or wet state of quality x at T that its rows do
// not hold: the temperatures at which that quality does.
void RefuseSteamWetState(real T, real x)
{
    SetError(137, SteamHeldTemperaturesText(x, 0) + " for " + QualityStateText(x),
             UserTemperatureText(T) + TurnToIapws(T, 0, x));
}

// Error 137 for a wet state found from a pair where the pair's bands refuse
// it: the temperatures at which that quality holds from the pair.
void RefuseSteamPairState(real T, real x, std::int32_t ind1, std::int32_t ind2)
{
    static const char* const kLetters = " TPhusvx";
    const std::string from = std::string(" from ") + kLetters[ind1] + " and " + kLetters[ind2];
    SetError(137, SteamHeldTemperaturesText(x, ind1 * 10 + ind2) + " for " + QualityStateText(x) + from,
             UserTemperatureText(T) + TurnToIapws(T, 0, x));
}

// The roots of f along the saturation line from the triple point to top,
// the points closer next to top (160 of them, each bracket halved 60 times),
// handed to take in turn; Escape (58) ends the scan.
template <class F, class Take>
void RootsAlongTheLine(real top, F&& f, Take&& take)
{
    constexpr int kPoints = 160;
    const real span = top - kTriplePointT;
    real a = kTriplePointT, fa = f(a);
    for (int k = 1; k <= kPoints && ErrorNumber != 58; ++k) {
        const real b = top - span * std::pow(1e-6L, static_cast<real>(k) / kPoints);
        const real fb = f(b);
        if (std::isfinite(fa) && std::isfinite(fb) && (fa > 0) != (fb > 0)) {
            real lo = a, hi = b, flo = fa;
            for (int n = 0; n < 60; ++n) {
                const real mid = (lo + hi) / 2, fm = f(mid);
                if (!std::isfinite(fm))
                    break;
                if ((fm > 0) == (flo > 0)) {
                    lo = mid;
                    flo = fm;
                } else {
                    hi = mid;
                }
            }
            take((lo + hi) / 2);
        }
        a = b;
        fa = fb;
    }
}

// The wet state of T and x that a search along the line found, in found;
// false, with the search's own error again, where it found none, Escape
// stopped it or the state fails.
bool FoundWetState(real T, real x, std::int32_t error, NBSState& found)
{
    ErrorNumber = ErrorNumber == 58 ? 58 : error;
    if (!std::isfinite(T) || ErrorNumber == 58)
        return false;
    found = NBSState{};
    found.T = T;
    found.x = x;
    StateTX(found);
    if (ErrorNumber > 0) {
        ErrorNumber = error;
        return false;
    }
    return true;
}

// A pair of two of h, u, s and v whose search ended on a wet state its rows
// or bands refuse: the wet states of the same two values along the line
// (where the qualities the two give at T agree), and of those that hold the
// one nearest the state found. False, with the state as it was, where none
// holds.
bool HeldWetStateOfPair(NBSState& st, std::int32_t ind1, std::int32_t ind2, real y1, real y2)
{
    const SteamRange& r = SteamRangeTable();
    if (r.wetLowT.size() < 2 || r.wetHighT.size() < 2)
        return false;
    const std::int32_t code = ind1 * 10 + ind2;
    const real top = std::min(r.wetLowT.back(), r.wetHighT.back());
    const std::int32_t error = ErrorNumber;
    auto ends = [](const SteamNBSSaturated& sat, std::int32_t k) {
        switch (k) {
        case piH: return std::pair{sat.hf, sat.hg};
        case piU: return std::pair{sat.uf, sat.ug};
        case piS: return std::pair{sat.sf, sat.sg};
        default: return std::pair{sat.vf, sat.vg};
        }
    };
    // The quality y1 gives at T, and its difference from y2's.
    auto qualities = [&](real T, real& x) {
        ErrorNumber = 0;
        const SteamNBSSaturated sat = SteamNBSSaturationState(T);
        if (ErrorNumber > 0)
            return std::numeric_limits<real>::quiet_NaN();
        const auto [a1, b1] = ends(sat, ind1);
        const auto [a2, b2] = ends(sat, ind2);
        x = (y1 - a1) / (b1 - a1);
        return x - (y2 - a2) / (b2 - a2);
    };
    real best = std::numeric_limits<real>::quiet_NaN(), bestX = 0, x = 0;
    RootsAlongTheLine(
        top, [&](real T) { return qualities(T, x); },
        [&](real root) {
            qualities(root, x);
            if (x >= 0 && x <= 1 && SteamPairHolds(code, root, x) &&
                (!std::isfinite(best) || std::fabs(root - st.T) < std::fabs(best - st.T))) {
                best = root;
                bestX = x;
            }
        });
    NBSState found;
    if (!FoundWetState(best, bestX, error, found))
        return false;
    st = found;
    return true;
}

// A pair of a quality with h, u, s or v whose search ended on a wet state
// its rows refuse, where another wet state of the same pair holds (next to
// Tc the line of v at a quality bends back: v of x = 0.25 at 637.134 K came
// back at 647.119 K): that one, the nearest along the line. False, with the
// state as it was, where none does.
bool HeldQualityState(NBSState& st, std::int32_t given, real value, std::int32_t code)
{
    const SteamRange& r = SteamRangeTable();
    if (r.wetLowT.size() < 2 || r.wetHighT.size() < 2)
        return false;
    const real top = std::min(r.wetLowT.back(), r.wetHighT.back());
    const real x = st.x;
    const std::int32_t error = ErrorNumber;
    auto residual = [&](real T) {
        NBSState trial;
        trial.T = T;
        trial.x = x;
        ErrorNumber = 0;
        StateTX(trial);
        return ErrorNumber > 0 ? std::numeric_limits<real>::quiet_NaN() : Field(trial, given) - value;
    };
    real best = std::numeric_limits<real>::quiet_NaN();
    RootsAlongTheLine(top, residual, [&](real root) {
        if (SteamPairHolds(code, root, x) && (!std::isfinite(best) || std::fabs(root - st.T) < std::fabs(best - st.T)))
            best = root;
    });
    NBSState found;
    if (!FoundWetState(best, x, error, found))
        return false;
    Field(found, given) = value;
    st = found;
    return true;
}

// Error 140 for a single phase given by T and P between the formulation's
// vapour-pressure curve and IAPWS-95's (0.03 to 0.1 % apart): there Steam
// gives the other phase, its liquid where water is vapour
// (Volume(Steam, T=373.16, P=101.417997) 0.0010434 m3/kg, the vapour's
// 1.6718). The saturated state itself answers.
bool RefuseSteamOtherPhase(const NBSState& st, real Psat)
{
    const SteamRange& r = SteamRangeTable();
    if (r.bandT.size() < 2 || st.T < r.bandT.front() || st.T > r.bandT.back() || !(st.T < kCriticalT))
        return false;
    const real Pr = Psat * (1 + RowsAt(r.bandT, r.bandRatio, st.T));
    const bool vapour = st.x == 100;
    if (vapour ? !(Pr < Psat && st.P > Pr && st.P < Psat * (1 - 1e-9L))
               : !(Pr > Psat && st.P > Psat * (1 + 1e-9L) && st.P < Pr))
        return false;
    const std::string limit = SignificantDigitsText(SIToUserUnits(pkPressure, Pr, kWaterMolarMass), 8);
    SetError(140, UserQuantityName(pkPressure) + (vapour ? " <= " : " >= ") + limit +
                      " (IAPWS-95's saturation pressure) for the " + (vapour ? "vapour" : "liquid") + " at " +
                      UserTemperatureText(st.T) + "; give the quality, or use Steam_IAPWS");
    return true;
}

// Whether property (SpecHeat within 2 % of IAPWS-95's cp, Conductivity
// within 5 % of IAPWS 2011's) of the state (T K, P kPa, quality or phase
// mark x) holds by its rows; otherwise the error naming where it does, in
// the user's units. The formulation's own cp of the vapour near saturation
// is 6.5 % low at 473.15 K; without the critical enhancement of the IAPS
// 1985 conductivity the saturated vapour's was 62 % low at 643.15 K.
// Whether the rows r hold the state (T K, P kPa, quality or phase mark x):
// the saturated liquid and vapour up to their tops, the liquid and vapour
// beside their saturation pressures by their pressure rows, the fluid about
// the critical pressure outside its band.
bool DerivedRowsHold(const DerivedRows& r, real T, real P, real x)
{
    if (x >= 0 && x <= 1) {
        const real top = x <= 0.001L ? r.satLiquidTmax : r.satVapourTmax;
        return top <= 0 || T <= top * (1 + 1e-12L);
    }
    if (r.fluidT.size() >= 2 && r.fluidHighT.size() >= 2 && T >= r.fluidT.front() && T <= r.fluidT.back())
        return !(P > RowsAt(r.fluidT, r.fluidLow, T) && P < RowsAt(r.fluidHighT, r.fluidHigh, T));
    const bool liquid = x == -100;
    const std::vector<real>& Ts = liquid ? r.liquidT : r.vapourT;
    const std::vector<real>& Ps = liquid ? r.liquidP : r.vapourP;
    if (Ts.size() < 2 || T < Ts.front() || T > Ts.back() || (!liquid && !(T < kCriticalT)))
        return true;
    const real limit = RowsAt(Ts, Ps, T);
    return liquid ? P >= limit : P <= limit;
}

// Whether property (SpecHeat within 2 % of IAPWS-95's cp, Conductivity
// within 5 % of IAPWS 2011's) of the state (T K, P kPa, quality or phase
// mark x) holds by its rows; otherwise the error naming where it does, in
// the user's units. The formulation's own cp of the vapour near saturation
// is 6.5 % low at 473.15 K; without the critical enhancement of the IAPS
// 1985 conductivity the saturated vapour's was 62 % low at 643.15 K.
bool SteamDerivedHolds(const DerivedRows& r, const char* property, real T, real P, real x)
{
    if (DerivedRowsHold(r, T, P, x))
        return true;
    const std::string at = " for " + std::string(property);
    const std::string advice = TurnToIapws(T, P, x);
    if (x >= 0 && x <= 1) {
        const bool liquid = x <= 0.001L;
        const real top = liquid ? r.satLiquidTmax : r.satVapourTmax;
        SetError(137,
                 UserTemperatureRangeText(kLowestT, top) + at + " of the saturated " +
                     (liquid ? "liquid" : "vapour"),
                 UserTemperatureText(T) + advice);
        return false;
    }
    const std::string Punit = UserQuantityName(pkPressure);
    // Above the rows of the liquid and vapour, the fluid about the critical
    // pressures (the formulation's cp peaks at other pressures than
    // IAPWS-95's).
    if (r.fluidT.size() >= 2 && r.fluidHighT.size() >= 2 && T >= r.fluidT.front() && T <= r.fluidT.back()) {
        const real low = RowsAt(r.fluidT, r.fluidLow, T), high = RowsAt(r.fluidHighT, r.fluidHigh, T);
        SetError(140, Punit + " <= " + UserNumberText(pkPressure, low, RangeLimit::Upper) + " or " + Punit +
                          " >= " + UserNumberText(pkPressure, high, RangeLimit::Lower) + at + " at " +
                          UserTemperatureText(T) + advice);
        return false;
    }
    const bool liquid = x == -100;
    const real limit = RowsAt(liquid ? r.liquidT : r.vapourT, liquid ? r.liquidP : r.vapourP, T);
    SetError(140, Punit + (liquid ? " >= " : " <= ") +
                      UserNumberText(pkPressure, limit, liquid ? RangeLimit::Lower : RangeLimit::Upper) + at +
                      " of the " + (liquid ? "liquid" : "vapour") + " at " + UserTemperatureText(T) + advice);
    return false;
}

} // namespace

std::string WaterConductivityAdvice(bool steamOffered, real TK, real PkPa, real x)
{
    const SteamRange& r = SteamRangeTable();
    const bool wet = x >= 0 && x <= 1;
    const bool steam = steamOffered && (!wet || SteamWetHolds(TK, x)) && DerivedRowsHold(r.conductivity, TK, PkPa, x);
    const bool iapws = DerivedRowsHold(r.iapwsConductivity, TK, PkPa, x);
    if (steam && iapws)
        return "; use Steam or Steam_IAPWS there";
    if (steam)
        return "; use Steam there";
    if (iapws)
        return "; use Steam_IAPWS there";
    return "; no KAV fluid's conductivity is within 5 % there";
}

void SolveSteamNBSState(bool validateOnly, std::int32_t argCount, std::int32_t dependent, std::int32_t ind1,
                        std::int32_t ind2, real val1, real val2, bool holdMeasuredRange)
{
    const std::int32_t saved = ErrorNumber;
    // A neighbour of the state a derivative was asked at.
    const bool neighbour = derivativeSteps.depth > 0 && derivativeSteps.solves++ > 0;
    const real lowestT = neighbour ? kLowestT - kStepMarginT : kLowestT;
    const real highestT = neighbour ? kHighestT + kStepMarginT : kHighestT;
    const real highestP = neighbour ? kHighestP * (1 + kStepMarginP) : kHighestP;
    if (!WaterStateArguments(validateOnly, argCount, dependent, ind1, ind2, val1, val2))
        return;
    // Exactly the inputs of the last state (not (T, P)): the block already
    // holds the answer.
    PropertyStateBlock& last = SteamNBSLastState;
    if (last[9] < 0 && last.Holds(kSteamNBSStateKey, ind1, ind2, val1, val2) && !(ind1 == piT && ind2 == piP)) {
        ErrorNumber = saved;
        return;
    }
    const real given1 = val1, given2 = val2;
    if (!NBSSteamCoefficientHandle) {
        EnsureNBSSteamCoefficients();
        if (!NBSSteamCoefficientHandle) {
            last.fill(999);
            return;
        }
    }
    ConvertPropertyToSI(ind1, val1);
    ConvertPropertyToSI(ind2, val2);
    // A negative absolute temperature or pressure is no state, as in Water:
    // the density iteration would floor it and report a vapour of 1e5 m3/kg.
    for (const auto& [indicator, value] : {std::pair{ind1, val1}, std::pair{ind2, val2}}) {
        if ((indicator == piT || indicator == piP) && value < 0) {
            ErrorNumber = indicator == piT ? 143 : 144;
            last.fill(999);
            return;
        }
        if (indicator == piT && !(value >= lowestT && value <= highestT)) {
            TemperatureRangeError(value);
            last.fill(999);
            return;
        }
        if (indicator == piP && value > highestP) {
            PressureRangeError(kHighestP);
            last.fill(999);
            return;
        }
    }
    const bool molar = UnitSystem.MolarBasis();
    if (molar) {
        if (ind1 >= piH && ind1 <= piV)
            val1 = val1 / kWaterMolarMass;
        if (ind2 >= piH && ind2 <= piV)
            val2 = val2 / kWaterMolarMass;
    }
    NBSState st;
    Field(st, ind1) = val1;
    Field(st, ind2) = val2;
    const NBSState given = st;
    constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
    const int flagsBefore = std::fetestexcept(kFaults);
    switch (ind1 * 10 + ind2) {
    case 12: StateTP(st); break;
    case 13: StateTY(st, Target::h); break;
    case 14: StateTY(st, Target::u); break;
    case 15: StateTY(st, Target::s); break;
    case 16: StateTY(st, Target::v); break;
    case 17: StateTX(st); break;
    case 23: StatePY(st, Target::h); break;
    case 24: StatePY(st, Target::u); break;
    case 25: StatePY(st, Target::s); break;
    case 26: StatePY(st, Target::v); break;
    case 27: StatePX(st); break;
    case 34: ErrorNumber = 212; break;
    case 35: StateOuter(st, Target::h, Target::s); OnTheLine(st, given, piH, piS); break;
    case 36: StateOuter(st, Target::v, Target::h); OnTheLine(st, given, piH, piV); break;
    case 37: StateQuality(st, Target::h); break;
    case 45: StateOuter(st, Target::u, Target::s); OnTheLine(st, given, piU, piS); break;
    case 46: StateOuter(st, Target::v, Target::u); OnTheLine(st, given, piU, piV); break;
    case 47: StateQuality(st, Target::u); break;
    case 56: StateOuter(st, Target::v, Target::s); OnTheLine(st, given, piS, piV); break;
    case 57: StateQuality(st, Target::s); break;
    case 67: StateQuality(st, Target::v); break;
    default: ErrorNumber = 205; break;
    }
    for (real value : {st.T, st.P, st.h, st.u, st.s, st.v, st.x})
        if (ErrorNumber <= 0 && !std::isfinite(value))
            ErrorNumber = 210;
    // A refusal names its limit, never only "did not converge", nor an
    // arithmetic fault of a trial point the searches took.
    if (ErrorNumber == 210 || ErrorNumber == 213 || ErrorNumber == 206 || ErrorNumber == 4 || ErrorNumber == 5 ||
        ErrorNumber == 6 || ErrorNumber == 8 || ErrorNumber == 11)
        NameFailedSteamSearch(given, ind1, ind2);
    // A state found beyond the range (a (P, h) of a few thousand kelvins).
    if (ErrorNumber <= 0 && !(st.T >= lowestT && st.T <= highestT))
        TemperatureRangeError(st.T);
    // A state found beyond the range's pressures ((T, v) of a volume that
    // only some 17 GPa gives), or one of cv <= 0.
    if (ErrorNumber <= 0 && st.P > highestP)
        PressureRangeError(kHighestP);
    if (ErrorNumber <= 0)
        RefusedUnstable(st);
    if (ErrorNumber <= 0)
        RefusedBeyondIce(st);
    // Where the formulation leaves IAPWS-95 (data/nbs_steam_range.tsv): a
    // saturated or wet state whose quality does not hold next to Tc (the
    // line itself, P from (T, x) and T from (P, x), still answers), and a
    // single phase given by T and P between the two vapour-pressure curves.
    // A neighbour a derivative steps to has passed with the state asked.
    // A state the rows were not applied to (a plot's, or the line's own
    // pressure or temperature of a wet state they refuse) is not kept for
    // the next call of the same inputs, which may ask for more of it.
    bool keep = holdMeasuredRange;
    if (ErrorNumber <= 0 && holdMeasuredRange && !neighbour) {
        const bool lineOnly =
            ind2 == piX && ((ind1 == piT && dependent == piP) || (ind1 == piP && dependent == piT));
        // A state found from another pair than (T, x) and (P, x) is judged
        // against IAPWS-95's of the same pair too (the pair's bands).
        const bool direct = ind2 == piX && (ind1 == piT || ind1 == piP);
        const std::int32_t code = direct ? 0 : ind1 * 10 + ind2;
        const bool wet = st.x >= 0 && st.x <= 1;
        if (lineOnly && wet && !SteamWetHolds(st.T, st.x))
            keep = false;
        if (wet && !lineOnly && !SteamPairHolds(code, st.T, st.x)) {
            NBSState asked = given;
            const bool held =
                (ind2 == piX && ind1 >= piH && ind1 <= piV && HeldQualityState(st, ind1, Field(asked, ind1), code)) ||
                (ErrorNumber != 58 && ind1 >= piH && ind2 <= piV &&
                 HeldWetStateOfPair(st, ind1, ind2, Field(asked, ind1), Field(asked, ind2)));
            if (!held && ErrorNumber != 58) {
                if (!SteamWetHolds(st.T, st.x))
                    RefuseSteamWetState(st.T, st.x);
                else
                    RefuseSteamPairState(st.T, st.x, ind1, ind2);
            }
        } else if (ind1 == piT && ind2 == piP && (st.x == 100 || st.x == -100) && st.T < kCriticalT &&
                   std::fabs(st.P / (1000 * SteamNBSSatPressure(st.T)) - 1) < 0.01L) {
            // (The band lies within 0.1 % of the saturation pressure, and the
            // correlation within 0.15 % of the equilibrium's.)
            const SteamNBSSaturated sat = SteamNBSSaturationState(st.T);
            if (ErrorNumber <= 0)
                RefuseSteamOtherPhase(st, sat.P);
        }
    }
    if (ErrorNumber > 0) {
        last.fill(999);
        return;
    }
    // A search's trial points (a failed first search, a step beyond the
    // formulation) can raise arithmetic flags that belong to no state: a
    // state found, every value of it a number, stands without them (the
    // evaluator would take them for a fault of the equation).
    if (const int raised = std::fetestexcept(kFaults) & ~flagsBefore)
        std::feclearexcept(raised);
    real values[6] = {st.T, st.P, st.h, st.u, st.s, st.v};
    for (std::int32_t k = 1; k <= 6; ++k) {
        real x = values[k - 1];
        ConvertPropertyFromSI(k, x);
        if (molar && k >= piH)
            x = x * kWaterMolarMass;
        last[static_cast<std::size_t>(k - 1)] = x;
    }
    last[6] = st.x;
    last[9] = -1;
    // A neighbour beyond the range is never given back for the same inputs.
    if (!keep || (neighbour && (st.T < kLowestT || st.T > kHighestT || st.P > kHighestP)))
        last.key.valid = false;
    else
        last.Remember(kSteamNBSStateKey, ind1, ind2, given1, given2);
    ErrorNumber = 0;
}

// ---- TSteamNBS -------------------------------------------------------------

TSteamNBS::TSteamNBS() { EnsureNBSSteamCoefficients(); }

real TSteamNBS::isIdealGas() { return 0; }
real TSteamNBS::MolarMass() { return kWaterMolarMass; }

real TSteamNBS::T_crit()
{
    const bool conversion = PropertyConversionOn;
    PropertyConversionOn = true;
    real T = kCriticalT;
    ConvertPropertyFromSI(pkTemperature, T);
    PropertyConversionOn = conversion;
    return T;
}

PropertyStateBlock& TSteamNBS::StateBlock() { return SteamNBSLastState; }

void TSteamNBS::SolveState(std::int32_t dependent, TPropertyArgs& a)
{
    steamName = SubstanceDisplayName(*this, "Steam");
    SolveSteamNBSState(ValidateOnly != 0, ArgCount, dependent, Indicators[0], Indicators[1], a[0], a[1],
                       nestedSteps_ == 0);
}

bool TSteamNBS::SpecHeatStateHolds(real T, real P, real x, bool, bool)
{
    ConvertPropertyToSI(piT, T);
    ConvertPropertyToSI(piP, P);
    return SteamDerivedHolds(SteamRangeTable().cp, "SpecHeat", T, P, x);
}

real TSteamNBS::NBSGetter(std::int32_t property, TPropertyArgs& a)
{
    SolveState(property, a);
    if (property == piH && ErrorNumber > 0)
        return 999;
    return SteamNBSLastState[static_cast<std::size_t>(property - 1)];
}

real TSteamNBS::Temperature(TPropertyArgs& a) { return NBSGetter(piT, a); }
real TSteamNBS::Pressure(TPropertyArgs& a) { return NBSGetter(piP, a); }
real TSteamNBS::Enthalpy(TPropertyArgs& a) { return NBSGetter(piH, a); }
real TSteamNBS::IntEnergy(TPropertyArgs& a) { return NBSGetter(piU, a); }
real TSteamNBS::Entropy(TPropertyArgs& a) { return NBSGetter(piS, a); }
real TSteamNBS::Volume(TPropertyArgs& a) { return NBSGetter(piV, a); }
real TSteamNBS::Quality(TPropertyArgs& a) { return NBSGetter(piX, a); }

bool TSteamNBS::AnswerTemperatureRange(real& lowK, real& highK)
{
    lowK = kLowestT;
    highK = kHighestT;
    return true;
}

bool TSteamNBS::AnswerSolvedState(SolvedState& state, std::int32_t& indicator1, real& input1,
                                  std::int32_t& indicator2, real& input2)
{
    const PropertyStateBlock& block = SteamNBSLastState;
    const real x = block[6];
    if (!(block[9] < 0) || !(x == 100 || x == -100 || (x >= 0 && x <= 1)))
        return false;
    auto toSI = [](std::int32_t k, real value) { return UserBlockValueToSI(k, value, kWaterMolarMass); };
    ReadBlockState(block, kSteamNBSStateKey, toSI, state, indicator1, input1, indicator2, input2);
    return true;
}

real TSteamNBS::AnswerSaturationPressure(real TK, bool liquid, real P)
{
    if (!(TK < kSaturationTop) || !(TK >= kLowestT))
        return std::numeric_limits<real>::quiet_NaN();
    // The saturation-pressure correlation lies within 0.15 % of the phase
    // equilibrium's pressure: a state more than 1 % from it on its phase's
    // side is stable without the equilibrium (solved again at every T).
    const real correlation = 1000 * SteamNBSSatPressure(TK);
    if (liquid ? P >= 1.01L * correlation : P <= 0.99L * correlation)
        return correlation;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    const SteamNBSSaturated sat = SteamNBSSaturationState(TK);
    const bool found = ErrorNumber <= 0;
    ErrorNumber = error;
    return found ? sat.P : std::numeric_limits<real>::quiet_NaN();
}

real TSteamNBS::AnswerCriticalTemperature() { return kCriticalT; }

bool TSteamNBS::AnswerDirectState(SolvedState& state)
{
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    bool found = false;
    if (state.x >= 0 && state.x <= 1) {
        const SteamNBSSaturated sat = SteamNBSSaturationState(state.T);
        found = ErrorNumber <= 0;
        const real q = state.x;
        state.P = sat.P;
        state.h = sat.hf + q * (sat.hg - sat.hf);
        state.s = sat.sf + q * (sat.sg - sat.sf);
        state.v = sat.vf + q * (sat.vg - sat.vf);
        state.u = state.h - state.P * state.v;
    } else {
        // The formulation is explicit in T and density: the state at its own
        // T and v, one evaluation (its stability is judged apart).
        SteamNBSSinglePhase one{};
        const real P = SteamNBSStateAtVolume(state.v, state.T, one);
        found = ErrorNumber <= 0 && std::isfinite(P);
        state.P = P;
        state.h = one.h;
        state.s = one.s;
        state.u = one.u;
    }
    ErrorNumber = error;
    return found;
}

bool TSteamNBS::SaturatedPhasesOrderedAt(real TK)
{
    if (!(TK < kSteamNBSSaturationTop))
        return true;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    const SteamNBSSaturated sat = SteamNBSSaturationState(TK);
    const bool ordered = ErrorNumber <= 0 && sat.vg > sat.vf && sat.hg > sat.hf;
    ErrorNumber = error;
    return ordered;
}

// A saturated state of quality 0 below the triple point is ice on its
// sublimation line, whose h, s and v the formulation takes from the ice
// correlation along that line only: it has no cp or cv of its own (SpecHeat
// and VolExpCoef gave the vapour's beside the line, IsentropicIndex only
// "did not converge"). Error 137 naming where a saturated liquid is.
bool TSteamNBS::RefuseSaturatedIce(const char* property)
{
    if (ValidateOnly || ErrorNumber > 0)
        return false;
    const PropertyStateBlock& block = StateBlock();
    const real x = block[6];
    real T = block[0];
    ConvertPropertyToSI(pkTemperature, T);
    if (!(x >= 0 && x <= 0.01L) || !(T < kTriplePointT))
        return false;
    SetError(137, UserTemperatureRangeText(kTriplePointT, kSaturationTop) + " for the " +
                      (insideIndex_ ? "IsentropicIndex" : property) + " of a saturated liquid (ice below)",
             UserTemperatureText(T));
    if (HelpId >= 1)
        PendingHelpContext = HelpId;
    return true;
}

real TSteamNBS::SpecHeat(TPropertyArgs& a)
{
    DerivativeScope scope;
    const real cp = TWater::SpecHeat(a);
    if (RefuseSaturatedIce("SpecHeat"))
        return -999;
    return cp;
}

real TSteamNBS::Prandtl(TPropertyArgs& a)
{
    DerivativeScope scope;
    return TWater::Prandtl(a);
}

real TSteamNBS::IsentropicIndex(TPropertyArgs& a)
{
    DerivativeScope scope;
    insideIndex_ = true;
    const real k = TWater::IsentropicIndex(a);
    insideIndex_ = false;
    // The error of the ice's cv steps ("did not converge") gives way to the
    // range the ratio has.
    if (ErrorNumber == 210) {
        ErrorNumber = 0;
        if (RefuseSaturatedIce("IsentropicIndex"))
            return -999;
        ErrorNumber = 210;
    }
    return k;
}

// The liquid's cp/cv from the formulation's own derivatives at its density:
// cp - cv = T (dP/dT)^2 / (rho^2 dP/drho), so the ratio is 1 plus that over
// cv, never below 1 where the liquid is stable. Next to the liquid's density
// maximum (277.13 K at 101.325 kPa), where (dP/dT) at constant density is
// nil, cp and cv part by less than the error of their differences over
// 0.001 and 0.1 degree (some 1e-4 of cv), whose ratio fell below 1 (142 at
// 277.16 K): the differences here are central ones of one small step, at
// the liquid's own density. The saturated liquid is taken at the density of
// its line.
real TSteamNBS::LiquidIndexBesideOne(TPropertyArgs&, bool saturatedLiquid)
{
    const PropertyStateBlock& block = StateBlock();
    real T = block[0], P = block[1];
    ConvertPropertyToSI(pkTemperature, T);
    ConvertPropertyToSI(pkPressure, P);
    real v = 0;
    if (saturatedLiquid) {
        v = SteamNBSSaturationState(T).vf;
    } else {
        SteamNBSSinglePhase st{};
        SteamNBSSinglePhaseState(P, T, st);
        v = st.v;
    }
    if (ErrorNumber > 0)
        return -999;
    const real rho = 0.001L / v;  // g/cm^3
    const real dT = 1e-3L, dRho = 1e-6L * rho;
    ResetSteamNBSCaches();
    const real dPdT = (SteamNBSPressure(rho, T + dT) - SteamNBSPressure(rho, T - dT)) / (2 * dT);
    const real dPdRho = (SteamNBSPressure(rho + dRho, T) - SteamNBSPressure(rho - dRho, T)) / (2 * dRho);
    auto u = [&](real TK) {
        real U = 0, H = 0, S = 0;
        SteamNBSThermoFunctions(rho, TK, U, H, S);
        return U * kSteamNBSGasConstant * TK;
    };
    const real cv = (u(T + dT) - u(T - dT)) / (2 * dT);
    ResetSteamNBSCaches();
    if (!(cv > 0) || !(dPdRho > 0)) {
        SetError(142, "IsentropicIndex");
        return -999;
    }
    const real cp = cv + T * dPdT * dPdT / (rho * rho * dPdRho);  // MPa cm^3/g = J/g
    IsentropicIndexParts = {true, cp, cv};
    return cp / cv;
}

real TSteamNBS::VolExpCoef(TPropertyArgs& a)
{
    DerivativeScope scope;
    const real beta = TWater::VolExpCoef(a);
    // Saturated ice's differences were the vapour's beside the line (0.0040
    // per K at 250 K, about 1/T, where ice's is 1.5e-4).
    if (RefuseSaturatedIce("VolExpCoef"))
        return -999;
    return beta;
}

// The critical enhancement of the IAPS 1985 conductivity (Sengers and
// Watson 1986; reduced by 647.27 K, 317.763 kg/m3 and 22.115 MPa), which
// the NBS/NRC steam tables give with it: lambda2 = 0.0013848 / muBar
// (T/rho)^2 (dP/dT at rho)^2 chi^0.4678 rho^0.5 exp(-18.66 (T - 1)^2 -
// (rho - 1)^4), chi = rho (d rho/dP at T), all reduced, the derivatives of
// the formulation's own pressure at the state. Without it the saturated
// vapour's conductivity was 8 % low at 573.15 K and 62 % at 643.15 K.
real TSteamNBS::ConductivityEnhancement(real TK, real rhoBar, real muBar)
{
    const real rho = 0.317763L * rhoBar;  // g/cm^3
    if (!(rho > 0) || !(muBar > 0) || !(TK > 0))
        return 0;
    const real dT = 1e-3L, dRho = 1e-6L * rho;
    ResetSteamNBSCaches();
    const real dPdT = (SteamNBSPressure(rho, TK + dT) - SteamNBSPressure(rho, TK - dT)) / (2 * dT);
    const real dPdRho = (SteamNBSPressure(rho + dRho, TK) - SteamNBSPressure(rho - dRho, TK)) / (2 * dRho);
    ResetSteamNBSCaches();
    // No compressibility where the formulation's isotherm does not rise
    // (its fitted saturated densities next to Tc): the rows refuse those.
    if (!(dPdRho > 0) || !std::isfinite(dPdT))
        return 0;
    const real Tb = TK / 647.27L;
    const real chi = rhoBar * rhoBar * 22.115L / (rho * dPdRho);
    const real dPdTb = dPdT * 647.27L / 22.115L;
    const real exponent = -18.66L * (Tb - 1) * (Tb - 1) - CalcIntPower(4, rhoBar - 1);
    return 0.0013848L / muBar * (Tb / rhoBar) * (Tb / rhoBar) * dPdTb * dPdTb * std::pow(chi, 0.4678L) *
           std::sqrt(rhoBar) * std::exp(exponent);
}

real TSteamNBS::Conductivity(TPropertyArgs& a)
{
    const ConductivityAdviceScope advice;
    const real k = TWater::Conductivity(a);
    if (ValidateOnly || ErrorNumber > 0)
        return k;
    const PropertyStateBlock& block = StateBlock();
    real T = block[0], P = block[1];
    ConvertPropertyToSI(pkTemperature, T);
    ConvertPropertyToSI(pkPressure, P);
    if (!SteamDerivedHolds(SteamRangeTable().conductivity, "Conductivity", T, P, block[6]))
        return -999;
    return k;
}

namespace {

TSubstance* MakeSteamNBS(std::int32_t) { return new (std::nothrow) TSteamNBS(); }

} // namespace

void InstallSteamNBSFamily() { RegisterSubstanceClass("TSteamNBS", MakeSteamNBS); }

} // namespace kav
