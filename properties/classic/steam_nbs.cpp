#include "properties/classic/steam_nbs.h"

#include "properties/classic/bracketed_root.h"
#include "properties/classic/steam_nbs_formulation.h"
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
#include <utility>

namespace kav {

namespace {

constexpr real kCriticalT = 647.134L;
// Below it the saturated "liquid" of the formulation is ice.
constexpr real kTriplePointT = 273.15L;
// The highest temperature of the saturated states.
constexpr real kSaturationTop = 647.1421L;
// The range of the formulation in T: from the lowest temperature of the ice
// correlations it takes below 273.15 K (Hyland and Wexler's, from -100 C) to
// 3000 K, up to which its ideal-gas function follows the ideal gas's heat
// capacity within 0.2 % (JANAF); beyond, it departs by 3 % at 3300 K and
// without bound from 3500 K (5000 K gave h = 572605 kJ/kg).
constexpr real kLowestT = 173.15L;
constexpr real kHighestT = 3000;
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

void StateTP(NBSState& st)
{
    SteamNBSSinglePhase p{};
    SteamNBSSinglePhaseState(st.P, st.T, p);
    st.u = p.u;
    st.h = p.h;
    st.s = p.s;
    st.v = p.v;
    st.x = p.x;
}

// The compressed liquid at st.T whose h, u or s (target) is wanted, which
// lies below the saturated liquid's: a bracket on P, widened by factors of 2
// from just above the saturation pressure Psat to 1000 MPa, then narrowed.
// The first pressure of the bracket that gives the value is taken.
bool CompressedLiquidBracketed(NBSState& st, Target target, real wanted, real Psat)
{
    SteamNBSSinglePhase p{};
    auto evaluate = [&](real P) {
        SteamNBSSinglePhaseState(P, st.T, p);
        return wanted - ValueOf(p, target);
    };
    if (!(Psat > 0))
        return false;
    constexpr real kTop = 1e6L;
    real a = Psat * (1 + 1e-6L), fa = evaluate(a);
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
        SinglePhaseAtVolume(st, y < yf ? -100 : 100);
        return;
    }
    if (y < yf) {
        // Compressed liquid: at high temperatures its enthalpy lies below the
        // saturated liquid's, as its u, s and v do. Where no pressure gives
        // the enthalpy, the state does not exist.
        if (!SinglePhaseSearch(st, true, 5 * sat.P, target) && ErrorNumber == 210) {
            // Near 0 C the liquid's u and s first rise with P (water's
            // density maximum) and fall below the saturated liquid's only at
            // tens of megapascals, where the secant from 5 Psat does not
            // reach: the pressure is bracketed upward from saturation.
            ErrorNumber = 0;
            if (!CompressedLiquidBracketed(st, target, y, sat.P) && ErrorNumber != 58)
                ErrorNumber = target == Target::h ? 206 : 210;
        }
        return;
    }
    SinglePhaseSearch(st, true, 0.9L * sat.P, target);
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
        if (target == Target::v)
            SinglePhaseAtPressureAndVolume(st, 400, 0);
        else
            SinglePhaseSearch(st, false, 400, target);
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
    if (target == Target::v)
        SinglePhaseAtPressureAndVolume(st, y < yf ? 0.95L * Ts : 1.1L * Ts, y < yf ? -100 : 100);
    else
        SinglePhaseSearch(st, false, y < yf ? 0.95L * Ts : 1.1L * Ts, target);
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
// bracketed on a logarithmic scan from 0.001 kPa to 1000 MPa through the
// inner (P, inner) routine. Along the isentrope (inner s) h and u rise with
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
    constexpr int kSteps = 60;
    const real low = std::log(0.001L), high = std::log(1e6L);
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

// s of a two-phase state with quality x: along the saturation line it need
// not be monotonic (at x = 0.5 it falls from the triple point to about 387 K
// and rises again), and the secant from 500 K can run past the minimum. The
// line is scanned from the triple point up for the first interval where the
// entropy crosses the given one.
bool QualityEntropyScanned(NBSState& st)
{
    const real wanted = st.s;
    SteamNBSSaturated sat{};
    auto evaluate = [&](real T) {
        sat = SteamNBSSaturationState(T);
        return wanted - (sat.sf + st.x * (sat.sg - sat.sf));
    };
    constexpr int kSteps = 64;
    real a = kTriplePointT, fa = evaluate(a);
    for (int k = 1; k <= kSteps && ErrorNumber == 0; ++k) {
        PollUserBreak();
        const real b = kTriplePointT + (kCriticalT - kTriplePointT) * k / kSteps;
        const real fb = evaluate(b);
        if (ErrorNumber > 0)
            return false;
        if (SignOfExtended(fa) != SignOfExtended(fb)) {
            real T = 0;
            if (!BracketedRoot(evaluate, a, fa, b, fb, 1e-7L, 1e-12L, T))
                return false;
            const real f = evaluate(T);
            if (ErrorNumber > 0 || !(std::fabs(f) <= 1e-6L))
                return false;
            st.T = T;
            st.P = sat.P;
            Interpolate(st, sat, Target::s);
            return true;
        }
        a = b;
        fa = fb;
    }
    return false;
}

void StateQuality(NBSState& st, Target given)
{
    const NBSState start = st;
    StateQualitySearch(st, given);
    if (given != Target::s || ErrorNumber <= 0 || ErrorNumber == 58 || ErrorNumber == 211)
        return;
    const std::int32_t failed = ErrorNumber;
    ErrorNumber = 0;
    st = start;
    if (!QualityEntropyScanned(st) && ErrorNumber != 58)
        ErrorNumber = failed;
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
    if (n < kMaxPasses && within) {
        if (given == Target::h && ErrorNumber != 58)
            ErrorNumber = 0;
        st.T = T1;
        Interpolate(st, sat, given);
        return;
    }
    if (ErrorNumber != 58)
        ErrorNumber = 210;
}

// Error 137 naming the formulation's range in T.
void TemperatureRangeError(real T)
{
    SetError(137,
             RangeLimitText(kLowestT, RangeLimit::Lower) + " K < T < " + RangeLimitText(kHighestT, RangeLimit::Upper) +
                 " K",
             FormatValueText(NumberFormat{}, T) + " K");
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

} // namespace

void SolveSteamNBSState(bool validateOnly, std::int32_t argCount, std::int32_t dependent, std::int32_t ind1,
                        std::int32_t ind2, real val1, real val2)
{
    const std::int32_t saved = ErrorNumber;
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
        if (indicator == piT && !(value >= kLowestT && value <= kHighestT)) {
            TemperatureRangeError(value);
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
    case 35: StateOuter(st, Target::h, Target::s); break;
    case 36: StateOuter(st, Target::v, Target::h); break;
    case 37: StateQuality(st, Target::h); break;
    case 45: StateOuter(st, Target::u, Target::s); break;
    case 46: StateOuter(st, Target::v, Target::u); break;
    case 47: StateQuality(st, Target::u); break;
    case 56: StateOuter(st, Target::v, Target::s); break;
    case 57: StateQuality(st, Target::s); break;
    case 67: StateQuality(st, Target::v); break;
    default: ErrorNumber = 205; break;
    }
    for (real value : {st.T, st.P, st.h, st.u, st.s, st.v, st.x})
        if (ErrorNumber <= 0 && !std::isfinite(value))
            ErrorNumber = 210;
    // A state found beyond the range (a (P, h) of a few thousand kelvins).
    if (ErrorNumber <= 0 && !(st.T >= kLowestT && st.T <= kHighestT))
        TemperatureRangeError(st.T);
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
    SolveSteamNBSState(ValidateOnly != 0, ArgCount, dependent, Indicators[0], Indicators[1], a[0], a[1]);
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

namespace {

TSubstance* MakeSteamNBS(std::int32_t) { return new (std::nothrow) TSteamNBS(); }

} // namespace

void InstallSteamNBSFamily() { RegisterSubstanceClass("TSteamNBS", MakeSteamNBS); }

} // namespace kav
