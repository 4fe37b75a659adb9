// The pairs of the refrigerant solver that give neither T, nor P, nor the
// quality: (h, s), (u, s), (h, v), (u, v) and (s, v). None can test the phase
// directly, so each first searches the temperature at which two estimates of
// the quality agree (a two-phase state), and when that fails or gives a
// quality above 1 it searches the vapour state.
#include "properties/classic/bracketed_root.h"
#include "properties/classic/refrigerant_pairs.h"
#include "properties/classic/refrigerant_solver.h"
#include "properties/substance.h"

#include "runtime/error_state.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace kav::refrigerant_pairs {

namespace {

constexpr real J2 = kRefrigerantJ2;
constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
// A mean quality this little below 0 at the end of the (h, s) search is the
// saturated liquid (the search stops at a quality difference of 1e-5).
constexpr real kLiquidTolerance = 1e-4L;
// The secant searches also run until their temperature step is below this
// fraction of T. Near the liquid line the two quality estimates of the (h, s)
// search hardly depend on T (the lines of constant T in the h-s plane leave
// the liquid line almost along it), so a residual below 1e-5 alone leaves T
// uncertain by tenths of a degree there (the damped secant's error after a
// step is about a quarter of the step); near the critical point the same
// holds for all three searches, and a mean quality within the residual's
// tolerance of 1 cannot tell a saturated vapour from a superheated one.
constexpr real kStepTolerance = 1e-7L;
// A mean quality above 1 by no more than the searches' tolerance on their
// quality estimates is the saturated vapour.
constexpr real kVapourTolerance = 1e-5L;

real& S(int k) { return RefrigerantState[static_cast<std::size_t>(k)]; }
real Tc() { return RefrigerantCoefs[rcTc]; }
real Pc() { return RefrigerantCoefs[rcPc]; }
bool Failed() { return ErrorNumber > 0; }

// What the last two-phase residual computed at its temperature.
struct Trial {
    real P = 0, vg = 0, vf = 0, L = 0, sg = 0, hg = 0;
};
Trial last;

// The given values of the call, kept while the searches overwrite the state.
real givenH = 0, givenU = 0, givenS = 0, givenV = 0;

// The saturated vapour at T with the bubble pressure (also for a blend);
// false when the pressure failed.
bool SaturationAt(real T, bool entropy, bool enthalpy)
{
    const real P = Pb(T);
    if (Failed())
        return false;
    S(rsP) = P;
    last.P = P;
    last.vg = RefrigerantVolume(T, P);
    last.vf = Vf(T);
    last.L = RefrigerantLatentHeat(T, last.vf, last.vg, P);
    if (entropy)
        last.sg = RefrigerantEntropy(T, last.vg);
    if (enthalpy)
        last.hg = RefrigerantEnthalpy(T, last.vg, P);
    return true;
}

real SVResidual(real T, real, real)
{
    if (!SaturationAt(T, true, false))
        return 1.0L;
    const real s = S(rsS), v = S(rsV);
    const real xs = (s - (last.sg - last.L / T)) / (last.L / T);
    const real xv = (v - last.vf) / (last.vg - last.vf);
    S(rsX) = (xs + xv) / 2;
    return xs - xv;
}

real HSResidual(real T, bool internalEnergy)
{
    if (!SaturationAt(T, true, true))
        return 1.0L;
    const real P = last.P, vg = last.vg, vf = last.vf, L = last.L;
    const real xs = (S(rsS) - (last.sg - L / T)) / (L / T);
    if (internalEnergy) {
        S(rsV) = xs > 1 ? vg : (1 - xs) * vf + xs * vg;
        S(rsH) = S(rsU) + J2 * P * S(rsV);
    }
    const real xh = (S(rsH) - (last.hg - L)) / L;
    const real x = (xs + xh) / 2;
    S(rsX) = x;
    S(rsV) = (1 - x) * vf + x * vg;
    return xh - xs;
}
real HSResidualH(real T, real, real) { return HSResidual(T, false); }
real HSResidualU(real T, real, real) { return HSResidual(T, true); }

real HVResidual(real T, bool internalEnergy)
{
    if (!SaturationAt(T, false, true))
        return -999;
    const real v = S(rsV);
    if (internalEnergy)
        S(rsH) = S(rsU) + J2 * last.P * v;
    const real xv = (v - last.vf) / (last.vg - last.vf);
    const real xh = (S(rsH) - (last.hg - last.L)) / last.L;
    S(rsX) = (xv + xh) / 2;
    return xh - xv;
}
real HVResidualH(real T, real, real) { return HVResidual(T, false); }
real HVResidualU(real T, real, real) { return HVResidual(T, true); }

// Evaluates f with the arithmetic faults it raises caught: a fault gives
// error 210 and the value -999, and the fault flags are left as they were.
template <class F>
real Guarded(F&& f, bool* faulted = nullptr)
{
    std::fexcept_t saved;
    std::fegetexceptflag(&saved, kFaults);
    std::feclearexcept(kFaults);
    real r = f();
    const bool fault = std::fetestexcept(kFaults) != 0;
    std::fesetexceptflag(&saved, kFaults);
    if (fault) {
        ErrorNumber = 210;
        r = -999;
    }
    if (faulted)
        *faulted = fault;
    return r;
}

// Far below any fluid's triple point the saturation pressure falls to
// 1e-19 psia and less, and the two quality estimates, carried on there, can
// agree again: a trial whose bubble pressure is below this fraction of the
// critical one is no start for a two-phase state.
constexpr real kLeastSaturationPressure = 1e-8L;

// Scan D: the best start below 0.95 Tc among the trials whose mean quality is
// not negative (and the candidate, when positive). Steps of 0.05 Tc reach
// 0.1 Tc in 18 trials; the count bounds the scan whatever Tc holds.
real ScanD(RefrigerantResidual residual, real candidate)
{
    real best = 0.95L * Tc();
    real rbest = residual(best, 0, 0);
    auto meaningful = [] { return last.P >= kLeastSaturationPressure * Pc(); };
    // The saturated-liquid temperature of the given entropy, when known, is
    // tried first: near the liquid line the quality estimates hardly depend
    // on T, so a coarse scan finds a small residual anywhere below it, down
    // to a spurious root at a small fraction of Tc.
    if (candidate > 0) {
        const real r = residual(candidate, 0, 0);
        if (std::fabs(r) < std::fabs(rbest) && S(rsX) >= -kLiquidTolerance) {
            best = candidate;
            rbest = r;
        }
    }
    real T = best;
    int trials = 0;
    do {
        CheckForUserBreak();
        if (ErrorNumber == 58)
            break;
        T = T - 0.05L * Tc();
        const real r = residual(T, 0, 0);
        if (std::fabs(r) < std::fabs(rbest) && S(rsX) >= 0 && meaningful()) {
            best = T;
            rbest = r;
        }
    } while (!(T < 0.1L * Tc()) && ++trials < 20);
    return best;
}

// Scan E: scan A with the faults of each trial caught (start -999 after one).
real ScanE(RefrigerantResidual residual)
{
    bool faulted = false;
    auto trial = [&](real T) { return Guarded([&] { return residual(T, 0, 0); }, &faulted); };
    real T0 = 0.95L * Tc();
    real r0 = trial(T0);
    for (int k = 0; k < 16 && !faulted; ++k) {
        const real T1 = T0 - 0.05L * Tc();
        const real r1 = trial(T1);
        if (faulted || std::fabs(r1) >= std::fabs(r0))
            break;
        T0 = T1;
        r0 = r1;
    }
    if (faulted) {
        ErrorNumber = 210;
        return -999;
    }
    return T0;
}

// The secant search on T from the start T0 (damping 0.8 or 1) until the
// residual is below 1e-5 and, when stepTolerance is positive, the last step
// below stepTolerance T; the number of steps comes back in count.
template <class Evaluate>
void Secant(real T0, real damping, bool lowerRetry, real stepTolerance, Evaluate&& evaluate, int& count)
{
    real r0 = evaluate(T0);
    real T1 = 1.05L * T0;
    real r1 = evaluate(T1);
    if (lowerRetry && S(rsX) < 0) {
        T1 = 0.96L * T0;
        r1 = evaluate(T1);
    }
    count = 0;
    do {
        CheckForUserBreak();
        if (ErrorNumber == 58)
            break;
        const real T2 = T1 - damping * r1 * (T1 - T0) / (r1 - r0);
        T0 = T1;
        r0 = r1;
        const real step = T2 - T1;
        T1 = T2;
        S(rsT) = T2;
        r1 = evaluate(T2);
        ++count;
        if (count > 50 || Failed())
            break;
        if (std::fabs(r1) < 1e-5L && !(stepTolerance > 0 && std::fabs(step) >= stepTolerance * std::fabs(T2)))
            break;
    } while (true);
}

// The two-dimensional Newton search on T and P of a vapour. residuals(T, P,
// r1, r2) evaluates the two residuals there.
struct NewtonSettings {
    real relativeStep, smallestStep;  // forward-difference perturbations
    real limitT, limitP;              // largest |DT|, |DP|; 0 for none
    real lowestP;                     // lower bound of P; 0 for none
    bool stopFlagBetweenIterations;
    bool skipTrialOnStopOrError;
    // The largest |DP| is at least this fraction of P (0 for none).
    real limitPRelative = 0;
    // The pressure difference is taken below P where above P it would cross
    // the saturation pressure at T.
    bool vapourSideDifference = false;
};

template <class Residuals>
void Newton(real& T, real& P, const NewtonSettings& k, Residuals&& residuals)
{
    real r1 = 0, r2 = 0;
    residuals(T, P, r1, r2);
    if (Failed())
        return;
    real norm = r1 * r1 + r2 * r2;
    int count = 0;
    real T0 = T, P0 = P;
    do {
        CheckForUserBreak();
        T0 = T;
        P0 = P;
        const real a0 = r1, b0 = r2;
        const real dT = MaxExtended(k.relativeStep * T0, k.smallestStep);
        const real dP = MaxExtended(k.relativeStep * P0, k.smallestStep);
        real aT = 0, bT = 0, aP = 0, bP = 0;
        residuals(T0 + dT, P0, aT, bT);
        real dPSigned = dP;
        if (k.vapourSideDifference && T0 > 0 && T0 < Tc() && P0 - dP > 0) {
            // A vapour's volume jumps to the liquid's across the saturation
            // pressure, and the difference would then measure that jump.
            const real ps = Pb(T0);
            if (Failed())
                return;
            if (P0 <= ps && P0 + dP > ps)
                dPSigned = -dP;
        }
        residuals(T0, P0 + dPSigned, aP, bP);
        const real dadT = (aT - a0) / dT, dbdT = (bT - b0) / dT;
        const real dadP = (aP - a0) / dPSigned, dbdP = (bP - b0) / dPSigned;
        const real W = dadT * dbdP - dbdT * dadP;
        real DP = 2 * (a0 * dbdT - b0 * dadT) / W;
        real DT = 2 * (b0 * dadP - a0 * dbdP) / W;
        if (k.limitT > 0 && std::fabs(DT) > k.limitT)
            DT = k.limitT * SignAsExtended(DT);
        const real limitP = MaxExtended(k.limitP, k.limitPRelative * P0);
        if (limitP > 0 && std::fabs(DP) > limitP)
            DP = limitP * SignAsExtended(DP);
        const real before = norm;
        for (int trial = 0; trial < 2; ++trial) {
            if (trial == 1 && (norm < before || (k.skipTrialOnStopOrError && (UserStopFlag || Failed()))))
                break;
            DT = DT / 2;
            DP = DP / 2;
            P = P0 + DP;
            if (k.lowestP > 0 && P < k.lowestP)
                P = k.lowestP;
            T = T0 + DT;
            residuals(T, P, r1, r2);
            norm = r1 * r1 + r2 * r2;
        }
        ++count;
        if (count > 50) {
            ErrorNumber = 210;
            return;
        }
    } while (!((std::fabs(P - P0) < 1e-5L && std::fabs(T - T0) < 1e-5L) ||
               (k.stopFlagBetweenIterations && UserStopFlag) || Failed()));
}

// The enthalpy (internal energy in the u mode) that the vapour of volume v
// at T misses the given one by, at the pressure the equation of state gives
// there.
real IsochoreResidual(real T, real v, bool internalEnergy, real& P)
{
    P = RefrigerantPressure(T, v);
    const real h = RefrigerantEnthalpy(T, v, P);
    return internalEnergy ? h - J2 * P * v - givenU : h - givenH;
}

// Whether the vapour at (T, P) has the given volume and enthalpy (internal
// energy): a positive pressure whose vapour root is v, not a trial whose
// pressure the volume routine replaced or whose root is another one.
bool VapourReproduces(real T, real P, bool internalEnergy)
{
    if (!(T > 0) || !(P > 0))
        return false;
    const real v = givenV;
    const real vv = RefrigerantVolume(T, P);
    if (Failed() || !(std::fabs(vv - v) <= 1e-5L * v))
        return false;
    const real H = internalEnergy ? givenU + J2 * P * v : givenH;
    const real h = RefrigerantEnthalpy(T, v, P);
    return !Failed() && std::fabs(h - H) <= 1e-3L * MaxExtended(1, std::fabs(H));
}

// The temperature where residual (rising with T) is zero: bracketed between
// the critical temperature and the first of its multiples by 1.25 (upward)
// or 0.95 (downward, to 0.05 Tc at the least) where the residual changes
// sign, each step's trial passing stepValid; then narrowed by false position
// to a bracket of 1e-12 T. A failed evaluation (ErrorNumber set) ends it
// with false; the last point evaluated is T.
template <class Residual, class Valid>
bool BracketedFromCritical(Residual&& residual, Valid&& stepValid, real& T)
{
    const real Ta = Tc();
    const real ga = residual(Ta);
    if (Failed())
        return false;
    real Tb = Ta, gb = ga;
    const real factor = ga < 0 ? 1.25L : 0.95L;
    for (int k = 0; k < 80 && SignAsExtended(gb) == SignAsExtended(ga); ++k) {
        PollUserBreak();
        if (Failed())
            return false;
        Tb = Tb * factor;
        gb = residual(Tb);
        if (Failed() || !stepValid() || Tb < 0.05L * Tc())
            return false;
    }
    return SignAsExtended(gb) != SignAsExtended(ga) && BracketedRoot(residual, Ta, ga, Tb, gb, 0, 1e-12L, T);
}

// The vapour of the given volume and enthalpy (internal energy) by a search
// on T along its isochore, where the equation of state gives P directly and
// the enthalpy rises with T: bracketed from the critical temperature, then
// narrowed by false position. False when no vapour of that volume has the
// value (the bracket reaches no positive pressure) or the search fails.
bool VapourAlongIsochore(real& T, real& P, bool internalEnergy)
{
    const real v = givenV;
    auto residual = [&](real t) { return IsochoreResidual(t, v, internalEnergy, P); };
    // The bracket reaches no vapour of that volume where its pressure is 0 or less.
    if (!BracketedFromCritical(residual, [&] { return P > 0; }, T))
        return false;
    return VapourReproduces(T, P, internalEnergy);
}

// The volume at T whose entropy is s: at constant T the entropy rises with
// v (as the pressure with T at constant v) on the equation of state's
// physical branch, bracketed on ln(v - b) downward from the critical volume
// by factors of 1.25 (the terms in 1/(v - b)^n turn it up again close to
// the co-volume: a bracket that meets a rise going down fails) and upward to
// the kernels' largest v - b, 1e5.
bool VolumeOfEntropy(real T, real s, real& v)
{
    const real b = RefrigerantCoefs[rcB];
    auto evaluate = [&](real lnd) { return RefrigerantEntropy(T, b + std::exp(lnd)) - s; };
    const real least = std::log(1e-5L), step = std::log(1.25L);
    real hi = std::log(MaxExtended(RefrigerantCoefs[rcVc] - b, 1e-5L)), fhi = evaluate(hi);
    real lo = hi, flo = fhi;
    while (flo > 0 && !Failed()) {
        hi = lo;
        fhi = flo;
        lo = lo - step;
        flo = evaluate(lo);
        if (lo < least || flo >= fhi)
            return false;
    }
    if (!(fhi > 0)) {
        hi = std::log(1e5L);
        fhi = evaluate(hi);
    }
    real lnd = 0;
    if (Failed() || !(flo < 0) || !(fhi > 0) || !BracketedRoot(evaluate, lo, flo, hi, fhi, 1e-12L, 1e-14L, lnd))
        return false;
    v = b + std::exp(lnd);
    return std::fabs(evaluate(lnd)) <= 1e-9L * (1 + std::fabs(s)) && !Failed();
}

// The vapour of the given entropy and enthalpy (internal energy) by a
// search on T along its isentrope, where each T has its volume of that
// entropy and the equation of state gives P there; h and u rise with T
// along an isentrope. Bracketed from the critical temperature by factors of
// 1.25 upward or 0.95 downward, then narrowed by false position. It needs no
// volume at (T, P), which at dense supercritical states the kernel can miss
// on its trials, where the Newton search on T and P then ran off. False
// when no bracket or no state of these values is found.
bool VapourAlongIsentrope(real& T, real& P, real& v, bool internalEnergy)
{
    auto evaluate = [&](real t) {
        if (!VolumeOfEntropy(t, givenS, v)) {
            if (!Failed())
                ErrorNumber = 210;
            return static_cast<real>(0);
        }
        P = RefrigerantPressure(t, v);
        const real h = RefrigerantEnthalpy(t, v, P);
        return internalEnergy ? h - J2 * P * v - givenU : h - givenH;
    };
    if (!BracketedFromCritical(evaluate, [] { return true; }, T))
        return false;
    const real g = evaluate(T);
    if (Failed() || !(std::fabs(g) <= 1e-6L * MaxExtended(1, std::fabs(internalEnergy ? givenU : givenH))))
        return false;
    // A state: a positive pressure whose vapour root is this volume.
    if (!(P > 0))
        return false;
    const real vv = RefrigerantVolume(T, P);
    return !Failed() && std::fabs(vv - v) <= 1e-5L * v;
}

// The two-phase state of the given h (u) and s where the secant search from
// its start ended elsewhere: it can settle on a crossing of the two quality
// estimates outside 0..1, or run off near Tc where the latent heat vanishes.
// The saturation line is scanned down from Tc (finely next to it) for the
// highest interval where the estimates cross with a mean quality within
// 0..1, and the crossing is narrowed by false position. False when there is
// none; the state is then left to the caller.
bool DomeScanned(RefrigerantResidual residual, int a, int b, real ya, real yb);
bool BlendDomeApproached(RefrigerantResidual residual, int a, int b, real ya, real yb);

bool TwoPhaseScanned(bool internalEnergy)
{
    return DomeScanned(internalEnergy ? HSResidualU : HSResidualH, internalEnergy ? rsU : rsH, rsS,
                       internalEnergy ? givenU : givenH, givenS);
}

// The scan itself, for the residual of either search with its two given
// values (state indices a and b).
bool DomeScanned(RefrigerantResidual residual, int ia, int ib, real ya, real yb)
{
    auto evaluate = [&](real T) {
        S(ia) = ya;
        S(ib) = yb;
        return residual(T, 0, 0);
    };
    auto inside = [] { return S(rsX) >= -kLiquidTolerance && S(rsX) <= 1 + kVapourTolerance; };
    auto fraction = [](int k) {
        constexpr real kNear[] = {1e-5L, 1e-4L, 3e-4L, 1e-3L, 3e-3L, 1e-2L};
        return k < 6 ? kNear[k] : 0.01L * (k - 4);
    };
    real b = Tc() * (1 - fraction(0)), fb = evaluate(b);
    for (int k = 1; k < 96 && !Failed(); ++k) {
        PollUserBreak();
        const real a = Tc() * (1 - fraction(k)), fa = evaluate(a);
        if (Failed() || last.P < kLeastSaturationPressure * Pc())
            break;
        real T = 0;
        if (SignAsExtended(fa) != SignAsExtended(fb) && BracketedRoot(evaluate, a, fa, b, fb, 0, 1e-13L, T)) {
            const real r = evaluate(T);
            if (!Failed() && std::fabs(r) < 1e-6L && inside()) {
                S(rsT) = T;
                if (S(rsX) < 0 || S(rsX) > 1) {
                    S(rsX) = MinExtended(MaxExtended(S(rsX), 0), 1);
                    S(rsV) = S(rsX) == 0 ? last.vf : last.vg;
                }
                S(ia) = ya;
                S(ib) = yb;
                return true;
            }
        }
        if (ErrorNumber == 58)
            return false;
        ErrorNumber = 0;
        b = a;
        fb = fa;
    }
    if (ErrorNumber != 58)
        ErrorNumber = 0;
    return false;
}

// A blend's two-phase state where the scan above met no crossing: its two
// quality estimates, both at the bubble pressure, need not cross next to Tc
// at all (R404A at 0.999 Tc, x = 0.5, through (u, s)). The same scan keeps
// the temperature where they came closest with a mean quality within 0..1,
// and the state is refined from there as (T, x) gives it. False when there
// is none; the state is then left to the caller.
bool BlendDomeApproached(RefrigerantResidual residual, int ia, int ib, real ya, real yb)
{
    if (!IsBlend || ErrorNumber == 58)
        return false;
    ErrorNumber = 0;
    auto evaluate = [&](real T) {
        S(ia) = ya;
        S(ib) = yb;
        return residual(T, 0, 0);
    };
    auto fraction = [](int k) {
        constexpr real kNear[] = {1e-5L, 1e-4L, 3e-4L, 1e-3L, 3e-3L, 1e-2L};
        return k < 6 ? kNear[k] : 0.01L * (k - 4);
    };
    real closest = 0, closestResidual = std::numeric_limits<real>::infinity();
    for (int k = 0; k < 96; ++k) {
        PollUserBreak();
        const real T = Tc() * (1 - fraction(k)), f = evaluate(T);
        if (Failed() || last.P < kLeastSaturationPressure * Pc())
            break;
        if (S(rsX) >= -kLiquidTolerance && S(rsX) <= 1 + kVapourTolerance && std::fabs(f) < closestResidual) {
            closest = T;
            closestResidual = std::fabs(f);
        }
    }
    if (ErrorNumber == 58)
        return false;
    ErrorNumber = 0;
    if (closest > 0) {
        evaluate(closest);
        if (!Failed()) {
            S(rsT) = closest;
            S(rsX) = MinExtended(MaxExtended(S(rsX), 0), 1);
            S(ia) = ya;
            S(ib) = yb;
            if (RefineBlendTwoPhase(ia, ya, ib, yb))
                return true;
        }
    }
    if (ErrorNumber != 58)
        ErrorNumber = 0;
    return false;
}

bool TwoPhaseInstead(std::int32_t failed, bool internalEnergy)
{
    ErrorNumber = 0;
    if (TwoPhaseScanned(internalEnergy) ||
        BlendDomeApproached(internalEnergy ? HSResidualU : HSResidualH, internalEnergy ? rsU : rsH, rsS,
                            internalEnergy ? givenU : givenH, givenS))
        return true;
    if (ErrorNumber != 58)
        ErrorNumber = failed;
    return false;
}

// A vapour found below Tc above its dew pressure lies inside the dome: the
// equation of state's metastable branch, which the Newton search reaches
// from a start just past the saturated vapour. Where the saturation line
// has a two-phase state of the given values, that is the state.
void VapourInsideTheDome(bool internalEnergy)
{
    const real T = S(rsT), P = S(rsP);
    if (Failed() || !(T < Tc()))
        return;
    const real Pdew = Pd(T);
    if (Failed() || !(P > Pdew * (1 + 1e-6L))) {
        ErrorNumber = 0;
        return;
    }
    const auto vapour = RefrigerantState;
    if (TwoPhaseScanned(internalEnergy) || ErrorNumber == 58)
        return;
    RefrigerantState = vapour;
    if (IsBlend) {
        // A blend's quality estimates at the bubble pressure need not cross
        // within 0..1 next to the dew line: its two-phase state there is
        // refined from the saturated vapour at the found T.
        S(rsX) = 1;
        if (RefineBlendTwoPhase(internalEnergy ? rsU : rsH, internalEnergy ? givenU : givenH, rsS, givenS) ||
            ErrorNumber == 58)
            return;
        RefrigerantState = vapour;
    }
}

// A vapour found below Tc above its dew pressure (within the range check's
// allowance) is no stable state: its (T, P) is a wet state of other values
// (R404A at 0.999 Tc, x = 0.99, came back through (h, v) as such a vapour
// 0.05 K lower). The wet state of the pair is taken instead: the highest
// crossing of the quality estimates below Tc, scanned as the searches'
// fallbacks scan it; a blend's wet state next to its dew line is refined
// from the saturated vapour at the found T, or from the scan's closest
// approach where the scan at the bubble pressure has no crossing. A fluid
// above Tc stands: next to Tc the saturation equations and the equation of
// state are separate fits, so a pair can name a fluid above Tc and a wet
// state below it, each giving the pair back (R407C's saturated liquid at
// 0.999 Tc through (u, s), and a dense fluid of R407C at 1.1 Tc and 3 Pc
// through (u, v)); the search's own state is kept. False, with the state
// and error as they were, where the vapour is not inside the dome or the
// dome has no such state.
bool DomeBeforeFluid(RefrigerantResidual residual, int a, real ya, int b, real yb)
{
    if (Failed() || S(rsX) != 100)
        return false;
    const real T = S(rsT);
    if (T > Tc())
        return false;
    const real Pdew = Pd(T);
    if (Failed()) {
        ErrorNumber = 0;
        return false;
    }
    if (!(S(rsP) > Pdew * (1 + 1e-6L)))
        return false;
    const auto fluid = RefrigerantState;
    if (DomeScanned(residual, a, b, ya, yb))
        return true;
    if (ErrorNumber == 58)
        return false;
    ErrorNumber = 0;
    RefrigerantState = fluid;
    if (IsBlend) {
        S(rsX) = 1;
        if (RefineBlendTwoPhase(a, ya, b, yb))
            return true;
        if (ErrorNumber == 58)
            return false;
        RefrigerantState = fluid;
    }
    if (BlendDomeApproached(residual, a, b, ya, yb))
        return true;
    if (ErrorNumber != 58) {
        ErrorNumber = 0;
        RefrigerantState = fluid;
    }
    return false;
}

// The state of the given entropy and h, u or v (state property k) as the
// (P, s) states give it, by a search on ln P: along an isentrope h and u
// rise with P and v falls. Where the searches of the dome and of the vapour
// ended without a state (next to Tc, and at dense supercritical states
// where their trials left the equation of state's gas branch). The state is
// left as it was when there is none. With aboveCritical, only the states
// above Tc count (the liquid's figures below Tc do not rise on with those
// of the dense fluid beyond: a search across both can end on the step
// between them), in steps of a quarter of the factor.
bool AlongIsentropeByPressure(int k, real wanted, bool aboveCritical = false)
{
    const auto before = RefrigerantState;
    const std::int32_t error = ErrorNumber;
    const real sign = k == rsV ? -1 : 1;
    auto g = [&](real lnP) {
        if (ErrorNumber == 58)
            return std::numeric_limits<real>::quiet_NaN();
        ErrorNumber = 0;
        S(rsP) = std::exp(lnP);
        S(rsS) = givenS;
        SolvePressureEntropy();
        if (Failed() || !std::isfinite(S(k)) || (aboveCritical && !(S(rsX) == 100 && S(rsT) > Tc())))
            return std::numeric_limits<real>::quiet_NaN();
        return sign * (S(k) - wanted);
    };
    auto restore = [&] {
        if (ErrorNumber != 58) {
            RefrigerantState = before;
            ErrorNumber = error;
        }
        return false;
    };
    // Outward from Pc (or the first of its multiples by 2 and 1/2 where
    // (P, s) has a state) by factors of 2, to 1e-6 psia and to 100 Pc,
    // stepping over pressures without a state.
    const real step = std::log(2.0L) / (aboveCritical ? 4 : 1), least = std::log(1e-6L),
               most = std::log(100 * Pc());
    const int trials = aboveCritical ? 240 : 60;
    real a = std::log(Pc()), fa = g(a);
    for (int i = 1; i < (aboveCritical ? 48 : 12) && !std::isfinite(fa); ++i) {
        a = std::log(Pc()) + (i % 2 ? 1 : -1) * ((i + 1) / 2) * step;
        fa = g(a);
    }
    if (!std::isfinite(fa))
        return restore();
    const real direction = fa > 0 ? -1 : 1;
    real b = a, fb = fa;
    for (int i = 0; i < trials; ++i) {
        PollUserBreak();
        b += direction * step;
        if (b < least || b > most)
            return restore();
        fb = g(b);
        if (!std::isfinite(fb))
            continue;
        if (SignOfExtended(fb) != SignOfExtended(fa))
            break;
        a = b;
        fa = fb;
    }
    real lnP = 0;
    if (!std::isfinite(fb) || SignOfExtended(fa) == SignOfExtended(fb) ||
        !BracketedRoot(g, a, fa, b, fb, 1e-10L * (std::fabs(wanted) + (k == rsV ? 1e-3L : 1)), 1e-14L, lnP))
        return restore();
    const real r = g(lnP);
    if (Failed() || !(std::fabs(r) <= 1e-7L * (std::fabs(wanted) + (k == rsV ? 1e-3L : 1))))
        return restore();
    S(k) = wanted;
    return true;
}

// The same for the given volume and h or u (state property k) as the (T, v)
// states give it, by a search on T: along an isochore h and u rise with T.
bool AlongIsochoreByTemperature(int k, real wanted, bool aboveCritical = false)
{
    const auto before = RefrigerantState;
    const std::int32_t error = ErrorNumber;
    auto g = [&](real T) {
        if (ErrorNumber == 58)
            return std::numeric_limits<real>::quiet_NaN();
        ErrorNumber = 0;
        S(rsT) = T;
        S(rsV) = givenV;
        SolveTemperatureVolume();
        if (Failed() || !std::isfinite(S(k)))
            return std::numeric_limits<real>::quiet_NaN();
        return S(k) - wanted;
    };
    const real lowest = aboveCritical ? Tc() * (1 + 1e-9L) : 0.1L * Tc();
    auto restore = [&] {
        if (ErrorNumber != 58) {
            RefrigerantState = before;
            ErrorNumber = error;
        }
        return false;
    };
    real b = RefrigerantTmax(), fb = g(b);
    if (!std::isfinite(fb) || fb < 0)
        return restore();
    real a = b, fa = fb;
    while (fa >= 0) {
        PollUserBreak();
        if (a <= lowest)
            return restore();
        a = MaxExtended(0.9L * a, lowest);
        fa = g(a);
        if (!std::isfinite(fa))
            return restore();
        if (fa >= 0) {
            b = a;
            fb = fa;
        }
    }
    real T = 0;
    if (!BracketedRoot(g, a, fa, b, fb, 1e-10L * (std::fabs(wanted) + 1), 1e-14L, T))
        return restore();
    const real r = g(T);
    if (Failed() || !(std::fabs(r) <= 1e-7L * (std::fabs(wanted) + 1)))
        return restore();
    S(k) = wanted;
    return true;
}

// The state of the given s and h (u) through the (P, s) states, with the
// given values put back for the search (the error of the search stands
// where there is none).
bool AlongIsentropeOfGiven(bool internalEnergy)
{
    return AlongIsentropeByPressure(internalEnergy ? rsU : rsH, internalEnergy ? givenU : givenH);
}

// Where the search of the dome of (h, s) or (u, s) ended below the
// saturated liquid with values that no liquid has (a dense fluid above Pc
// just beyond Tc): the supercritical fluid of the equation of state,
// searched along its isentrope, above Tc and where the formulas hold. The
// state is left as it was when there is none.
bool SupercriticalInstead(bool internalEnergy)
{
    const auto before = RefrigerantState;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    real T = 0, P = 0, v = 0;
    const bool found = VapourAlongIsentrope(T, P, v, internalEnergy);
    if (ErrorNumber == 58)
        return false;
    if (found && !Failed() && T > Tc() && VapourHolds(T, P, v, true)) {
        S(rsT) = T;
        S(rsP) = P;
        S(rsV) = v;
        S(rsS) = givenS;
        S(rsX) = 100;
        return true;
    }
    RefrigerantState = before;
    ErrorNumber = error;
    return false;
}

// The fluid above Tc of the given entropy (or volume) and h (u) where the
// formulas hold, on a grid of T from just above Tc upward: the first step
// where h (u) passes the given value, narrowed by false position. Each trial
// takes the volume of that entropy at T (or the given volume) and the
// pressure the equation of state gives there; a trial outside the range
// where the formulas hold does not count. Next to Tc that range is a band
// of a few tenths of a kelvin at high densities (R123 at 2.4 Pc from
// 1.001 Tc), which the searches bracketing from Tc by factors step over.
bool FluidAboveCriticalScanned(bool entropy, bool internalEnergy, real& T, real& P, real& v)
{
    auto evaluate = [&](real t) {
        if (ErrorNumber == 58)
            return std::numeric_limits<real>::quiet_NaN();
        ErrorNumber = 0;
        real vv = givenV;
        if (entropy && !VolumeOfEntropy(t, givenS, vv))
            return std::numeric_limits<real>::quiet_NaN();
        const real p = RefrigerantPressure(t, vv);
        if (Failed() || !(p > 0) || !VapourHolds(t, p, vv, true))
            return std::numeric_limits<real>::quiet_NaN();
        const real h = RefrigerantEnthalpy(t, vv, p);
        if (Failed())
            return std::numeric_limits<real>::quiet_NaN();
        v = vv;
        P = p;
        return internalEnergy ? h - J2 * p * vv - givenU : h - givenH;
    };
    constexpr real kAbove[] = {1e-7L, 1e-6L, 1e-5L, 3e-5L, 1e-4L, 2e-4L, 5e-4L, 1e-3L, 2e-3L, 5e-3L,
                               1e-2L, 2e-2L, 5e-2L, 0.1L,  0.2L,  0.3L,  0.5L,  0.8L};
    real a = 0, fa = std::numeric_limits<real>::quiet_NaN();
    for (real fraction : kAbove) {
        PollUserBreak();
        const real b = Tc() * (1 + fraction);
        if (b > RefrigerantTmax())
            break;
        const real fb = evaluate(b);
        if (ErrorNumber == 58)
            return false;
        if (!std::isfinite(fb))
            continue;
        if (std::isfinite(fa) && SignOfExtended(fa) != SignOfExtended(fb)) {
            real root = 0;
            const real scale = internalEnergy ? givenU : givenH;
            if (!BracketedRoot(evaluate, a, fa, b, fb, 1e-11L * (1 + std::fabs(scale)), 1e-14L, root))
                return false;
            const real r = evaluate(root);
            T = root;
            return std::isfinite(r) && std::fabs(r) <= 1e-7L * (1 + std::fabs(scale)) && !Failed();
        }
        a = b;
        fa = fb;
    }
    return false;
}

// A dense fluid above Tc with the given (h, s) or (u, s) (entropy set), or
// (h, v) or (u, v), where the formulas hold: the state that a liquid found
// below Tc with the same pair stands for. The family's liquid is the
// saturated liquid of its temperature moved by J2 (P - Psat) v: its entropy
// and volume do not change with pressure, where a real liquid's fall, so a
// dense fluid just above Tc has the (h, s) and (h, v) of such a liquid
// compressed far beyond its saturation pressure a few kelvin lower. The
// state is left as it was when there is none.
bool DenseFluidAboveCritical(bool entropy, bool internalEnergy, bool thorough = true)
{
    if (ErrorNumber == 58)
        return false;
    const auto before = RefrigerantState;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    real T = 0, P = 0, v = entropy ? 0 : givenV;
    bool found = entropy ? VapourAlongIsentrope(T, P, v, internalEnergy) : VapourAlongIsochore(T, P, internalEnergy);
    if (ErrorNumber == 58)
        return false;
    if (!(found && !Failed() && T > Tc() && VapourHolds(T, P, v, true))) {
        // Dense states where the equation of state's volume of an entropy,
        // or its pressure along an isochore, leaves the branch the formulas
        // hold: on a grid of T next to Tc, then (thorough) through the
        // states (P, s) or (T, v) give.
        ErrorNumber = 0;
        RefrigerantState = before;
        found = FluidAboveCriticalScanned(entropy, internalEnergy, T, P, v);
        if (ErrorNumber == 58)
            return false;
        if (!found && thorough) {
            RefrigerantState = before;
            ErrorNumber = 0;
            const int k = internalEnergy ? rsU : rsH;
            const real wanted = internalEnergy ? givenU : givenH;
            found = entropy ? AlongIsentropeByPressure(k, wanted, true) : AlongIsochoreByTemperature(k, wanted, true);
            if (ErrorNumber == 58)
                return false;
            T = S(rsT);
            P = S(rsP);
            v = S(rsV);
            found = found && !Failed() && S(rsX) == 100 && T > Tc();
        }
        if (!found) {
            RefrigerantState = before;
            ErrorNumber = error;
            return false;
        }
    }
    if (found && !Failed() && T > Tc() && VapourHolds(T, P, v, true)) {
        S(rsT) = T;
        S(rsP) = P;
        S(rsV) = v;
        S(rsS) = entropy ? givenS : RefrigerantEntropy(T, v);
        S(rsX) = 100;
        if (internalEnergy) {
            S(rsU) = givenU;
            S(rsH) = givenU + J2 * P * v;
        } else {
            S(rsH) = givenH;
            S(rsU) = RefrigerantStateIntEnergy();
        }
        if (!Failed())
            return true;
    }
    RefrigerantState = before;
    ErrorNumber = error;
    return false;
}

} // namespace

// A blend's two-phase state as (T, x) gives it, where the searches above
// take both the pressure and the vapour end at the bubble pressure of T:
// refined from the search's state by Newton steps on T and x until it has
// the two given values (state indices a and b), so that the state found
// gives them back through (T, x) (near Tc the bubble-point state lay up to
// 5 % off in x). The state is left as found when the steps do not settle
// on a quality within 0..1 below the critical temperature.
bool RefineBlendTwoPhase(int a, real ya, int b, real yb)
{
    if (!IsBlend || !(S(rsX) >= 0 && S(rsX) <= 1) || Failed())
        return false;
    const auto found = RefrigerantState;
    auto residuals = [&](real T, real x, real& ra, real& rb) {
        const real P = Pmix(T, x);
        if (Failed())
            return false;
        TwoPhaseState(T, x, P);
        ra = S(a) - ya;
        rb = S(b) - yb;
        return !Failed() && std::isfinite(ra) && std::isfinite(rb);
    };
    real T = S(rsT), x = S(rsX);
    bool settled = false;
    for (int k = 0; k < 30 && !settled; ++k) {
        PollUserBreak();
        real ra = 0, rb = 0, raT = 0, rbT = 0, rax = 0, rbx = 0;
        const real dT = 1e-6L * T, dx = x > 0.5L ? -1e-6L : 1e-6L;
        if (!residuals(T, x, ra, rb) || !residuals(T + dT, x, raT, rbT) || !residuals(T, x + dx, rax, rbx))
            break;
        const real jTa = (raT - ra) / dT, jTb = (rbT - rb) / dT, jxa = (rax - ra) / dx, jxb = (rbx - rb) / dx;
        const real det = jTa * jxb - jxa * jTb;
        if (!(std::fabs(det) > 0))
            break;
        real DT = (-ra * jxb + rb * jxa) / det;
        real Dx = (-rb * jTa + ra * jTb) / det;
        DT = MaxExtended(MinExtended(DT, 0.02L * T), -0.02L * T);
        Dx = MaxExtended(MinExtended(Dx, 0.1L), -0.1L);
        T += DT;
        x += Dx;
        settled = std::fabs(DT) <= 1e-11L * T && std::fabs(Dx) <= 1e-12L;
    }
    if (ErrorNumber == 58)
        return false;
    real ra = 0, rb = 0;
    if (settled && x >= -1e-9L && x <= 1 + 1e-9L && T <= Tc()) {
        x = MinExtended(MaxExtended(x, 0), 1);
        if (residuals(T, x, ra, rb) && std::fabs(ra) <= 1e-8L * (1 + std::fabs(ya)) &&
            std::fabs(rb) <= 1e-8L * (1 + std::fabs(yb))) {
            S(a) = ya;
            S(b) = yb;
            return true;
        }
    }
    ErrorNumber = 0;
    RefrigerantState = found;
    return false;
}

namespace {

void SearchHSOnce(bool internalEnergy);
void SearchHVOnce(bool internalEnergy);

} // namespace

// Where a search ends without a state, the dense fluid above Tc with the
// pair, if any, where the formulas hold (its searches of the dome and of
// the vapour left the equation of state's branch first).
void SearchHS(bool internalEnergy)
{
    SearchHSOnce(internalEnergy);
    if (Failed() && ErrorNumber != 58)
        DenseFluidAboveCritical(true, internalEnergy);
}

void SearchHV(bool internalEnergy)
{
    SearchHVOnce(internalEnergy);
    if (Failed() && ErrorNumber != 58)
        DenseFluidAboveCritical(false, internalEnergy);
}

namespace {

void SearchHSOnce(bool internalEnergy)
{
    givenH = S(rsH);
    givenU = S(rsU);
    givenS = S(rsS);
    // A compressed liquid: the saturated liquid with that entropy, at the
    // pressure its enthalpy gives.
    S(rsX) = 0;
    SolveSX();
    if (ErrorNumber == 58)
        return;
    const real liquidT = Failed() ? 0 : S(rsT);
    // A liquid beyond the liquid's pressure limit at its temperature is no
    // state the family gives ((T, P) refuses it): the search goes on, for a
    // dense fluid above Tc with the same (h, s), and that liquid's range
    // names the limit where it finds none.
    bool liquidBeyondLimit = false;
    auto liquidBeyond = RefrigerantState;
    if (!internalEnergy && !Failed()) {
        const real Pest = (givenH - S(rsU)) / (J2 * S(rsV));
        if (Pest > S(rsP)) {
            S(rsP) = Pest;
            if (!(Pest > RefrigerantLiquidPressureLimit(S(rsT)) * (1 + 1e-9L))) {
                // (The search through the (P, s) states only for a liquid
                // within 0.1 Tc of Tc: the densest fluids the records hold
                // above Tc, about twice the critical density, have the
                // density of saturated liquids from about 0.9 Tc up.)
                if (DenseFluidAboveCritical(true, false, S(rsT) >= 0.9L * Tc()) || ErrorNumber == 58)
                    return;
                // The liquid, which gives back the enthalpy it was found from
                // (h = u + J2 P v at the raised pressure), with the saturated
                // liquid's quality 0.
                S(rsH) = givenH;
                return;
            }
            liquidBeyondLimit = true;
            liquidBeyond = RefrigerantState;
        }
    }
    // The liquid beyond its limit, where the search found nothing else: its
    // range refuses it (as a compressed liquid, so that the limit is named).
    auto refuseLiquid = [&] {
        if (!liquidBeyondLimit || ErrorNumber == 58 || !Failed())
            return;
        if (DenseFluidAboveCritical(true, false) || ErrorNumber == 58)
            return;
        ErrorNumber = 0;
        RefrigerantState = liquidBeyond;
        S(rsH) = givenH;
        S(rsX) = -100;
    };
    ErrorNumber = 0;
    S(rsS) = givenS;
    if (internalEnergy)
        S(rsU) = givenU;
    else
        S(rsH) = givenH;

    const RefrigerantResidual residual = internalEnergy ? HSResidualU : HSResidualH;
    int count = 0;
    Secant(ScanD(residual, liquidT), 0.8L, true, kStepTolerance, [&](real T) { return residual(T, 0, 0); }, count);
    const real x = S(rsX);
    // A secant that settled where the bubble pressure has fallen below the
    // floor (far below the triple point, where the quality estimates agree
    // again) found no two-phase state: R14's dense fluid at 1.001 Tc and
    // 3 Pc ended at 8.4 K with quality 0.96 and was refused as below Tmin,
    // where the searches that follow find the fluid.
    const bool converged = count <= 50 && !Failed() && last.P >= kLeastSaturationPressure * Pc();
    // Above the critical temperature the two quality estimates are those of
    // an extrapolated dome: no two-phase state, whatever their mean; nor is
    // there one where the secant ran off below 0 R. Either way the vapour
    // search follows.
    const bool supercritical = !(S(rsT) > 0 && S(rsT) <= Tc());
    if (converged && !supercritical && x < 0 && x >= -kLiquidTolerance) {
        // The saturated liquid, within the tolerance of the search.
        S(rsX) = 0;
        S(rsV) = last.vf;
    } else if (converged && !supercritical && x > 1 && x <= 1 + kVapourTolerance) {
        // The saturated vapour, within the tolerance of the search.
        S(rsX) = 1;
        S(rsV) = last.vg;
    } else if (!(converged && !supercritical && x >= 0 && x <= 1)) {
        if (x < 1 && !supercritical) {
            // Neither a two-phase state nor a vapour: the search ended below
            // the saturated liquid (a liquid these two properties do not
            // determine: its u and s are those of the saturated liquid at its
            // temperature) or did not converge. That is no state to report,
            // unless the two-phase state lies on another crossing of the
            // quality estimates than the one the search settled on, or the
            // values are those of a dense supercritical fluid.
            if (ErrorNumber == 58 || (!TwoPhaseInstead(Failed() ? ErrorNumber : 213, internalEnergy) &&
                                      (ErrorNumber == 58 || !SupercriticalInstead(internalEnergy)) &&
                                      (ErrorNumber == 58 || !AlongIsentropeOfGiven(internalEnergy)))) {
                refuseLiquid();
                return;
            }
        } else {
            ErrorNumber = 0;
            if (internalEnergy)
                S(rsU) = givenU;
            else
                S(rsH) = givenH;
            real T = S(rsT), P = S(rsP);
            if (!converged || !(T > 0) || !(P > 0)) {
                // A search that failed leaves no usable start: the critical point.
                T = Tc();
                P = Pc();
            }
            NewtonSettings k{0.005L, 0.05L, 100, 20, 0.01L, true, false};
            k.limitPRelative = 0.25L;
            k.vapourSideDifference = true;
            Newton(T, P, k, [&](real t, real p, real& rs, real& rh) {
                const real vv = RefrigerantVolume(t, p);
                S(rsV) = vv;
                real H = givenH;
                if (internalEnergy) {
                    H = givenU + J2 * p * vv;
                    S(rsH) = H;
                }
                rs = RefrigerantEntropy(t, vv) - givenS;
                rh = RefrigerantEnthalpy(t, vv, p) - H;
            });
            if (ErrorNumber == 58)
                return;
            real v = 0;
            bool vapour = true;
            bool ranOff = Failed() || !std::isfinite(T) || !std::isfinite(P);
            if (!ranOff) {
                // A state found beyond the range where the formulas hold (the
                // Newton search can follow their extrapolation to thousands
                // of kelvin) is no state either; nor one that does not give
                // the pair back (at a few hundredths of a psia the pressure
                // difference's floor of 0.05 psia crosses the saturation
                // pressure and the search stalls: Propane's vapour at 150 K
                // and 0.113 kPa came back 0.38 K off, h 0.8 kJ/kg).
                v = RefrigerantVolume(T, P);
                ranOff = Failed() || !VapourHolds(T, P, v, false);
                if (!ranOff) {
                    const real H = internalEnergy ? givenU + J2 * P * v : givenH;
                    ranOff = !(std::fabs(RefrigerantEnthalpy(T, v, P) - H) <= 1e-4L * MaxExtended(1, std::fabs(H)) &&
                               std::fabs(RefrigerantEntropy(T, v) - givenS) <= 1e-4L * MaxExtended(1, std::fabs(givenS)));
                }
            }
            if (ranOff) {
                // The Newton search ran off (at dense supercritical states its
                // trials meet pressures with no vapour root, or no number):
                // the state is searched along its isentrope instead.
                const std::int32_t failed = ErrorNumber > 0 ? ErrorNumber : 210;
                ErrorNumber = 0;
                if (!VapourAlongIsentrope(T, P, v, internalEnergy)) {
                    // Near Tc the secant can leave the dome and the vapour
                    // search then finds nothing: the two-phase state is
                    // searched along the saturation line.
                    if (ErrorNumber == 58 ||
                        (!TwoPhaseInstead(failed, internalEnergy) &&
                         (ErrorNumber == 58 || !AlongIsentropeOfGiven(internalEnergy)))) {
                        refuseLiquid();
                        return;
                    }
                    vapour = false;
                }
            }
            if (vapour) {
                S(rsT) = T;
                S(rsP) = P;
                S(rsV) = v;
                S(rsS) = givenS;
                S(rsX) = 100;
                VapourInsideTheDome(internalEnergy);
                DomeBeforeFluid(residual, internalEnergy ? rsU : rsH, internalEnergy ? givenU : givenH, rsS, givenS);
                if (ErrorNumber == 58)
                    return;
            }
        }
    }
    if (liquidBeyondLimit && Failed() && ErrorNumber != 58) {
        refuseLiquid();
        return;
    }
    RefineBlendTwoPhase(internalEnergy ? rsU : rsH, internalEnergy ? givenU : givenH, rsS, givenS);
    if (internalEnergy)
        S(rsH) = givenU + J2 * S(rsP) * S(rsV);
    else
        S(rsU) = RefrigerantStateIntEnergy();
}

void SearchHVOnce(bool internalEnergy)
{
    givenH = S(rsH);
    givenU = S(rsU);
    givenV = S(rsV);
    // (h, v) of a compressed liquid, as (T, P) has it: the saturated liquid
    // of that volume (its temperature), at the pressure its enthalpy gives
    // (h = u + J2 P v). The searches of the dome have no liquid branch: they
    // ended below the liquid line with a negative mean quality, a kelvin and
    // more off. False, with the given values put back, for none.
    // A liquid beyond the liquid's pressure limit at its temperature is no
    // state the family gives ((T, P) refuses it): the first look takes it
    // only within the limit, so that the search goes on for a dense fluid
    // above Tc with the same (h, v); the last look, where nothing else was
    // found, takes it for its range to name the limit.
    auto compressedLiquid = [&](bool saturatedOnly, bool withinLimit = false) {
        if (ErrorNumber == 58)
            return false;
        ErrorNumber = 0;
        S(rsV) = givenV;
        S(rsX) = 0;
        SolveVX();
        if (!Failed()) {
            // Beyond the saturation pressure by more than the volume
            // kernel's liquid margin: a saturated liquid's h and v come back
            // to a pressure within rounding of it. Within a part in 1e6
            // below it, the saturated liquid itself (next to Tc the dome's
            // searches miss it).
            const real Psat = S(rsP);
            const real Pest = internalEnergy ? Psat + (givenU - S(rsU)) / (J2 * givenV)
                                             : (givenH - S(rsU)) / (J2 * givenV);
            if (!internalEnergy && !saturatedOnly && Pest > Psat + 1e-5L &&
                !(withinLimit && Pest > RefrigerantLiquidPressureLimit(S(rsT)) * (1 + 1e-9L))) {
                S(rsP) = Pest;
                S(rsH) = givenH;
                S(rsV) = givenV;
                S(rsX) = -100;
                return true;
            }
            if (Pest >= Psat * (1 - 1e-6L) && Pest <= Psat * (1 + 1e-6L) + 1e-5L) {
                S(rsV) = givenV;
                if (internalEnergy) {
                    S(rsU) = givenU;
                    S(rsH) = givenU + J2 * Psat * givenV;
                } else {
                    S(rsH) = givenH;
                    S(rsU) = RefrigerantStateIntEnergy();
                }
                return true;
            }
        }
        if (ErrorNumber != 58)
            ErrorNumber = 0;
        S(rsH) = givenH;
        S(rsU) = givenU;
        S(rsV) = givenV;
        return false;
    };
    const RefrigerantResidual residual = internalEnergy ? HVResidualU : HVResidualH;
    // The two-phase state the last residual left.
    auto twoPhase = [&] {
        // A mean quality a little below 0 (within the search's tolerance on
        // its two estimates) is the saturated liquid the values came from.
        const real T = S(rsT), x = MaxExtended(MinExtended(S(rsX), 1), 0);
        S(rsX) = x;
        const real L = RefrigerantLatentHeat(T, last.vf, last.vg, last.P);
        const real sg = RefrigerantEntropy(T, last.vg);
        S(rsS) = (1 - x) * (sg - L / T) + x * sg;
        RefineBlendTwoPhase(internalEnergy ? rsU : rsH, internalEnergy ? givenU : givenH, rsV, givenV);
        if (internalEnergy)
            S(rsH) = givenU + J2 * S(rsP) * givenV;
        else
            S(rsU) = RefrigerantStateIntEnergy();
    };
    int count = 0;
    const real start = ScanE(residual);
    Secant(start, 1.0L, false, kStepTolerance, [&](real T) { return Guarded([&] { return residual(T, 0, 0); }); }, count);
    if (ErrorNumber == 58)
        return;
    if (count <= 50 && ErrorNumber == 0 && S(rsT) <= Tc() && S(rsX) < 0) {
        const auto dome = RefrigerantState;
        if (compressedLiquid(false, true)) {
            if (S(rsX) == -100) {
                const auto liquid = RefrigerantState;
                if (DenseFluidAboveCritical(false, internalEnergy, S(rsT) >= 0.9L * Tc()) || ErrorNumber == 58)
                    return;
                RefrigerantState = liquid;
            }
            return;
        }
        if (ErrorNumber == 58)
            return;
        RefrigerantState = dome;
    }
    // Below the saturated liquid (whose u and v those of a liquid are, at its
    // temperature) no state of the dome has these values: the fluid's, as
    // beyond the dome.
    if (count > 50 || S(rsT) > Tc() || S(rsX) > 1 + kVapourTolerance || S(rsX) < -kLiquidTolerance ||
        ErrorNumber != 0) {
        // Next to Tc the secant can miss the dome; values that are a
        // saturated liquid's are that liquid (the searches' order: the dome
        // before the vapour), not a supercritical fluid of the same h and v.
        if (count > 50 || S(rsT) > Tc() || ErrorNumber != 0) {
            const auto dome = RefrigerantState;
            const std::int32_t error = ErrorNumber;
            if (compressedLiquid(true))
                return;
            if (ErrorNumber == 58)
                return;
            RefrigerantState = dome;
            ErrorNumber = error;
        }
        ErrorNumber = 0;
        real T = 460, P = 10;
        if (T < Tc()) {
            // A fluid that boils above 460 R at 10 psia (R11, R123, R141b)
            // would start the vapour search on its liquid, where the volume
            // is the saturated liquid's whatever the pressure: the search
            // starts just above that boiling point instead.
            const real ps = Pb(T);
            if (Failed())
                return;
            if (P > ps) {
                real Tbub = 0, Tdew = 0;
                RefrigerantSatTemperatures(P, Tbub, Tdew);
                if (Failed())
                    return;
                T = Tdew + 10;
            }
        }
        const NewtonSettings k{1e-5L, 1e-5L, 0, 0, 0, false, true};
        Newton(T, P, k, [&](real t, real p, real& rv, real& rh) {
            bool faulted = false;
            Guarded(
                [&] {
                    real H = givenH;
                    if (internalEnergy) {
                        H = givenU + J2 * p * givenV;
                        S(rsH) = H;
                    }
                    rv = RefrigerantVolume(t, p) - givenV;
                    rh = RefrigerantEnthalpy(t, givenV, p) - H;
                    return rv;
                },
                &faulted);
            if (faulted) {
                rv = -999;
                rh = -999;
            }
        });
        if (ErrorNumber == 58)
            return;
        // The Newton search can end at a trial the volume routine took at
        // another pressure (a negative one runs at 1 psia), or beyond the
        // range where the formulas hold: that is no state of these values,
        // nor is a failed search the last word.
        if (Failed() || !VapourReproduces(T, P, internalEnergy) || !VapourHolds(T, P, givenV, true)) {
            ErrorNumber = 0;
            if (!VapourAlongIsochore(T, P, internalEnergy)) {
                if (ErrorNumber != 58 && !compressedLiquid(false, true) && ErrorNumber != 58) {
                    // A liquid beyond its limit, which the range refuses, is
                    // taken only where no wet state has the values: next to
                    // the top of a blend's dome one can (R404A at 0.999 Tc,
                    // x = 0.01, was refused naming a liquid at 344.991 K).
                    const auto given = RefrigerantState;
                    std::optional<std::remove_cvref_t<decltype(RefrigerantState)>> beyond;
                    if (compressedLiquid(false)) {
                        beyond = RefrigerantState;
                        RefrigerantState = given;
                    }
                    if (ErrorNumber == 58)
                        return;
                    // Next to Tc, where the searches above leave the dome and
                    // meet no vapour: the two-phase state along the
                    // saturation line, else the state through the (T, v)
                    // states, else a blend's refined from the scan's closest
                    // approach.
                    if (DomeScanned(residual, internalEnergy ? rsU : rsH, rsV, internalEnergy ? givenU : givenH,
                                    givenV)) {
                        twoPhase();
                        return;
                    }
                    if (ErrorNumber == 58)
                        return;
                    ErrorNumber = 210;
                    const auto before = RefrigerantState;
                    if (AlongIsochoreByTemperature(internalEnergy ? rsU : rsH, internalEnergy ? givenU : givenH) ||
                        ErrorNumber == 58) {
                        // (Beside that liquid only a wet state is taken.)
                        if (ErrorNumber == 58 || !beyond || (S(rsX) >= 0 && S(rsX) <= 1))
                            return;
                        RefrigerantState = before;
                        ErrorNumber = 210;
                    }
                    const auto none = RefrigerantState;
                    if (BlendDomeApproached(residual, internalEnergy ? rsU : rsH, rsV,
                                            internalEnergy ? givenU : givenH, givenV)) {
                        twoPhase();
                        return;
                    }
                    if (ErrorNumber != 58) {
                        RefrigerantState = beyond ? *beyond : none;
                        ErrorNumber = beyond ? 0 : 210;
                    }
                }
                return;
            }
        }
        S(rsT) = T;
        S(rsP) = P;
        S(rsV) = givenV;
        S(rsS) = RefrigerantEntropy(T, givenV);
        S(rsX) = 100;
        if (internalEnergy)
            S(rsH) = givenU + J2 * S(rsP) * givenV;
        else
            S(rsU) = RefrigerantStateIntEnergy();
        if (DomeBeforeFluid(residual, internalEnergy ? rsU : rsH, internalEnergy ? givenU : givenH, rsV, givenV))
            twoPhase();
    } else {
        twoPhase();
    }
}

} // namespace

// (s, v) below the saturated-liquid line, as (T, v) gives a liquid: the
// saturated liquid of that entropy (its temperature, pressure and enthalpy)
// with the given volume, quality 0 where that is its own volume and -100
// where the volume is smaller. The dome's search ends there with a mean
// quality a little below 0 at another temperature (the two estimates cross
// below the liquid line). False, with the state as it was, where there is
// no such liquid.
bool LiquidOfEntropy(bool saturatedOnly)
{
    const auto dome = RefrigerantState;
    S(rsS) = givenS;
    S(rsX) = 0;
    SolveSX();
    if (ErrorNumber == 58)
        return true;
    auto fail = [&] {
        ErrorNumber = 0;
        RefrigerantState = dome;
        return false;
    };
    if (Failed())
        return fail();
    // The root finder stops at a relative step of 1e-5: next to Tc the
    // liquid's volume then lies parts in 1e7 off. A few secant steps on the
    // saturated liquid's entropy take T to rounding.
    real T0 = S(rsT), T1 = T0 * (1 + 1e-9L);
    real f0 = RefrigerantEntropyQualityResidual(T0, givenS, 0);
    for (int k = 0; k < 8 && !Failed(); ++k) {
        const real f1 = RefrigerantEntropyQualityResidual(T1, givenS, 0);
        if (Failed() || f1 == f0)
            break;
        const real T2 = T1 - f1 * (T1 - T0) / (f1 - f0);
        T0 = T1;
        f0 = f1;
        T1 = T2;
        if (std::fabs(T1 - T0) <= 1e-14L * T1)
            break;
    }
    if (Failed() || !(T1 > 0) || !(T1 <= Tc()) || !(std::fabs(T1 - S(rsT)) <= 1e-4L * S(rsT)))
        return fail();
    const real P = Pb(T1);
    if (Failed())
        return fail();
    TwoPhaseState(T1, 0, P);
    const real vf = S(rsV);
    if (Failed() || !(givenV <= vf * (1 + 1e-9L)) || (saturatedOnly && givenV < vf * (1 - 1e-9L)))
        return fail();
    if (givenV < vf * (1 - 1e-9L))
        S(rsX) = -100;
    S(rsV) = givenV;
    S(rsS) = givenS;
    S(rsU) = RefrigerantStateIntEnergy();
    return true;
}

void SearchSV()
{
    givenS = S(rsS);
    givenV = S(rsV);
    // The two-phase state the last residual left.
    auto twoPhase = [] {
        const real T = S(rsT), x = MaxExtended(MinExtended(S(rsX), 1), 0);
        S(rsX) = x;
        S(rsV) = givenV;
        S(rsH) = RefrigerantEnthalpy(T, last.vg, last.P) - (1 - x) * last.L;
        RefineBlendTwoPhase(rsS, givenS, rsV, givenV);
        S(rsU) = RefrigerantStateIntEnergy();
    };
    int count = 0;
    Secant(ScanA(SVResidual, 0, 0), 1.0L, false, kStepTolerance, [&](real T) { return SVResidual(T, 0, 0); }, count);
    if (ErrorNumber == 58)
        return;
    // As in (h, v): above the critical temperature the two quality
    // estimates are those of an extrapolated dome, and a dense supercritical
    // fluid met there ended as a "liquid" of negative quality at another
    // temperature and pressure.
    if (count > 50 || S(rsT) > Tc() || S(rsX) > 1 + kVapourTolerance || S(rsX) < -kLiquidTolerance ||
        ErrorNumber != 0) {
        // As in (h, v): a saturated liquid's values are that liquid.
        if ((count > 50 || S(rsT) > Tc() || ErrorNumber != 0) && LiquidOfEntropy(true))
            return;
        ErrorNumber = 0;
        S(rsT) = 0.8L * Tc();
        RefrigerantRootFinder(S(rsT), RefrigerantEntropyVolumeResidual, 1e-5L, givenS, givenV);
        if (ErrorNumber == 58)
            return;
        const real T = S(rsT);
        S(rsV) = givenV;
        S(rsP) = RefrigerantPressure(T, givenV);
        // The entropy of volume v is met at any T the equation of state
        // reaches, also where its pressure is negative or its vapour root is
        // another volume, or beyond the gas branch: that is no state. Next
        // to Tc, and at dense supercritical states, the state is then found
        // through the (P, s) states.
        const real P = S(rsP);
        if (Failed() || !(T > 0) || !(P > 0) || !(std::fabs(RefrigerantVolume(T, P) - givenV) <= 1e-5L * givenV) ||
            !VapourHolds(T, P, givenV, true)) {
            if (ErrorNumber == 58)
                return;
            if (!Failed())
                ErrorNumber = 210;
            // Next to Tc the secant leaves the dome: the two-phase state
            // along the saturation line first.
            const std::int32_t failed = ErrorNumber;
            ErrorNumber = 0;
            if (DomeScanned(SVResidual, rsS, rsV, givenS, givenV) ||
                BlendDomeApproached(SVResidual, rsS, rsV, givenS, givenV)) {
                twoPhase();
                return;
            }
            if (ErrorNumber == 58)
                return;
            ErrorNumber = failed;
            if (AlongIsentropeByPressure(rsV, givenV))
                S(rsU) = RefrigerantStateIntEnergy();
            return;
        }
        S(rsH) = RefrigerantEnthalpy(T, givenV, S(rsP));
        S(rsX) = 100;
        if (DomeBeforeFluid(SVResidual, rsS, givenS, rsV, givenV)) {
            twoPhase();
            return;
        }
        if (ErrorNumber == 58)
            return;
    } else if (S(rsX) < 0 && LiquidOfEntropy(false)) {
        return;
    } else {
        twoPhase();
        return;
    }
    S(rsU) = RefrigerantStateIntEnergy();
}

} // namespace kav::refrigerant_pairs
