#include "properties/helmholtz/helmholtz_pairs.h"

#include "properties/helmholtz/helmholtz_state.h"

#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

namespace kav {

namespace {

constexpr real kVapour = 100;
constexpr real kLiquid = -100;

// The bracketed secant of the property iterations: F at the start and at
// start times factor, then safeguarded secant steps (TakeSecantStep, which
// also polls Escape); after each proposal guard(z, zPrevious, count) may move
// it and says whether to evaluate it; at most 19 halvings back toward the
// previous point while |F| grew or halveAlso(z). Stops at |F| < 1e-7, after
// 50 steps or on any error; returns the step count, the last point in z.
//
// A proposal can land where the ancillary equations no longer hold (a
// negative saturated-liquid density far below the triple point, say) and the
// residual is no number: such a point counts as worse than any other, so the
// halving brings the search back, and the arithmetic faults it raised are
// dropped with it. When no halving finds a number the search gives up with a
// count above 50.
template <class Eval, class Guard, class HalveAlso>
int BracketedSecant(real start, real factor, Eval&& eval, Guard&& guard, HalveAlso&& halveAlso, real& z)
{
    constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
    constexpr int kGaveUp = 99;
    bool valid = true;
    auto evaluate = [&](real at) {
        const int before = std::fetestexcept(kFaults);
        const real F = eval(at);
        valid = std::isfinite(F);
        if (!valid)
            std::feclearexcept(kFaults & ~before);
        return F;
    };
    const real F1 = evaluate(start);
    if (!valid)
        return kGaveUp;
    z = start * factor;
    real F = evaluate(z);
    if (!valid)
        return kGaveUp;
    SecantState s;
    s.xOld = start;
    s.fOld = F1;
    int count = 0;
    while (true) {
        ++count;
        TakeSecantStep(count, z, F, s);
        if (ErrorNumber != 0) {
            // Escape: the search ends at its last evaluated point, before a
            // (T, P) solve inside the evaluation could turn the cancel into
            // a failure of its own.
            z = s.xOld;
            break;
        }
        if (guard(z, s.xOld, count))
            F = evaluate(z);
        for (int k = 0; k < 19 && (!valid || std::fabs(F) > std::fabs(s.fOld) || halveAlso(z)); ++k) {
            z = (z + s.xOld) / 2;
            F = evaluate(z);
        }
        if (!valid)
            return kGaveUp;
        if (std::fabs(F) < 1e-7L || count > 50 || ErrorNumber != 0)
            break;
    }
    return count;
}

// The second search of a pair whose own iteration did not finish: F at
// points spread over [lo, hi] (geometrically when asked), and at each change
// of sign in turn regula falsi with the Illinois correction, to |F| < 1e-7.
// A point whose F is no number, or whose evaluation sets an error, carries no
// sign and is passed over. True with the root in z, the working state being
// that of its evaluation; false with ErrorNumber 0 (58 on Escape) when no
// root was found. When F changes sign across a step of its own (a bracket
// closes on a point where F jumps), the first such point goes to *step.
template <class Eval>
bool ScanForRoot(real lo, real hi, int points, bool geometric, Eval&& eval, real& z, real* step = nullptr)
{
    // A search the user stopped is not searched again.
    if (UserStopFlag) {
        ErrorNumber = 58;
        return false;
    }
    auto at = [&](real t, real& F) {
        ErrorNumber = 0;
        F = eval(t);
        const bool ok = std::isfinite(F) && ErrorNumber == 0;
        ErrorNumber = 0;
        return ok;
    };
    auto point = [&](int i) {
        const real q = static_cast<real>(i) / points;
        return geometric ? lo * std::pow(hi / lo, q) : lo + (hi - lo) * q;
    };
    // Regula falsi within [a, b]; true at a root, false when the bracket
    // closes on a step of F (whose place goes to *step, the first one met).
    // Where the bracket closes on a step of F with roots on either side of
    // it (a residual that jumps back across zero, as a state's value does
    // where a search along an isochore crosses into the ancillary dome), the
    // two parts beside the step are narrowed in turn, the lower first.
    auto narrow = [&](auto& self, real a, real Fa, real b, real Fb, int depth) -> bool {
        const real a0 = a, Fa0 = Fa, b0 = b, Fb0 = Fb;
        int side = 0;
        for (int count = 0; count < 200; ++count) {
            PollUserBreak();
            if (ErrorNumber == 58)
                return false;
            // Regula falsi first; halving once it has had its chance (a
            // residual that jumps across the root's place would hold it to
            // one end).
            real c = count < 40 ? b - Fb * (b - a) / (Fb - Fa) : (a + b) / 2;
            if (!(c > std::min(a, b) && c < std::max(a, b)))
                c = (a + b) / 2;
            real Fc = 0;
            if (!at(c, Fc)) {
                // No number inside the bracket: halve toward its better end.
                c = std::fabs(Fa) < std::fabs(Fb) ? (a + c) / 2 : (b + c) / 2;
                if (!at(c, Fc))
                    return false;
            }
            if (std::fabs(Fc) < 1e-7L) {
                z = c;
                return true;
            }
            IllinoisStep(a, b, Fa, Fb, side, c, Fc);
            if (std::fabs(b - a) <= 1e-17L * std::max(std::fabs(a), std::fabs(b))) {
                if (step && *step == 0)
                    *step = std::fabs(Fa) < std::fabs(Fb) ? a : b;
                real Fl = 0, Fr = 0;
                const real left = std::min(a, b), right = std::max(a, b);
                const real Fleft0 = a0 < b0 ? Fa0 : Fb0, Fright0 = a0 < b0 ? Fb0 : Fa0;
                if (depth < 3 && at(left, Fl) && at(right, Fr)) {
                    const real low = std::min(a0, b0), high = std::max(a0, b0);
                    if (left > low && (Fl > 0) != (Fleft0 > 0) && self(self, low, Fleft0, left, Fl, depth + 1))
                        return true;
                    if (ErrorNumber == 58)
                        return false;
                    if (right < high && (Fr > 0) != (Fright0 > 0) && self(self, right, Fr, high, Fright0, depth + 1))
                        return true;
                }
                return false;
            }
        }
        return false;
    };
    if (step)
        *step = 0;
    real a = 0, Fa = 0;
    bool have = false;
    int best = -1;
    real bestF = 0;
    for (int i = 0; i <= points; ++i) {
        PollUserBreak();
        if (ErrorNumber == 58)
            return false;
        const real t = point(i);
        real F = 0;
        if (!at(t, F))
            continue;
        if (std::fabs(F) < 1e-7L) {
            z = t;
            return true;
        }
        if (best < 0 || std::fabs(F) < bestF) {
            best = i;
            bestF = std::fabs(F);
        }
        if (have && (F > 0) != (Fa > 0)) {
            if (narrow(narrow, a, Fa, t, F, 0))
                return true;
            if (ErrorNumber == 58)
                return false;
        }
        a = t;
        Fa = F;
        have = true;
    }
    // No change of sign holds a root. Where F comes to its least size between
    // two points, and the step of the formulation (the lever rule's dome
    // beside the equation's liquid, a few parts in 10^4 apart) hides the sign
    // change, the least |F| there may still meet the tolerance: a golden
    // section on |F| around the best point.
    if (best < 0)
        return false;
    real left = point(std::max(0, best - 1)), right = point(std::min(points, best + 1));
    constexpr real g = 0.6180339887498948482L;
    real c = right - g * (right - left), d = left + g * (right - left), Fc = 0, Fd = 0;
    bool okC = at(c, Fc), okD = at(d, Fd);
    for (int k = 0; k < 80 && (okC || okD); ++k) {
        if (okC && std::fabs(Fc) < 1e-7L) {
            z = c;
            at(c, Fc);
            return true;
        }
        if (okD && std::fabs(Fd) < 1e-7L) {
            z = d;
            at(d, Fd);
            return true;
        }
        if (!okD || (okC && std::fabs(Fc) < std::fabs(Fd))) {
            right = d;
            d = c;
            Fd = Fc;
            okD = okC;
            c = right - g * (right - left);
            okC = at(c, Fc);
        } else {
            left = c;
            c = d;
            Fc = Fd;
            okC = okD;
            d = left + g * (right - left);
            okD = at(d, Fd);
        }
    }
    return false;
}

// The points of a second search's scan: fine enough to part two roots that
// lie close together beside an extremum of the residual (h or u along an
// isotherm near the range's highest pressure).
constexpr int kScanPoints = 150;

const auto kNoGuard = [](real&, real, int) { return true; };
const auto kNoExtraHalving = [](real) { return false; };

} // namespace

real HelmholtzWorkingState::Value(std::int32_t k) const
{
    switch (k) {
    case hiT: return T;
    case hiP: return P;
    case hiH: return h;
    case hiU: return u;
    case hiS: return s;
    case hiV: return v;
    case hiX: return x;
    default: return 0;
    }
}

real HelmholtzPairSolver::Saturated::Value(std::int32_t k) const
{
    switch (k) {
    case hiH: return h;
    case hiU: return u;
    case hiS: return s;
    case hiV: return v;
    default: return 0;
    }
}

HelmholtzPairSolver::HelmholtzPairSolver(THelmholtzFluid& fluid, HelmholtzWorkingState& state)
    : f_(fluid), w_(state), Rs_(fluid.GasConstant())
{
}

void HelmholtzPairSolver::UHS(real tau, real delta, real& u, real& h, real& s)
{
    f_.AnticipateHelmholtz(tau, delta, kAlpha | kAlphaTau);
    const real v = f_.vc / delta;
    u = Rs_ * w_.T * tau * (f_.IdealAlphaTau(tau, delta) + f_.ResidualAlphaTau(tau, delta));
    h = u + w_.P * v;
    s = u / w_.T - Rs_ * (f_.IdealAlpha(tau, delta) + f_.ResidualAlpha(tau, delta));
}

bool HelmholtzPairSolver::SinglePhaseInsideDome(real T, real v, real vL, real vV, real Psat)
{
    const bool nearLiquid = v < f_.vc && v <= 1.05L * vL;
    const bool nearVapour = v > f_.vc && v >= vV / 1.1L;
    if (!nearLiquid && !nearVapour)
        return false;
    const real tau = f_.Tc / T, delta = f_.vc / v, RsT = Rs_ * T;
    auto pressure = [&](real d) { return d / f_.vc * RsT * (1 + d * f_.ResidualAlphaDelta(tau, d)); };
    const real P = pressure(delta);
    if (!(pressure(delta * (1 + 1e-6L)) > P))
        return false;
    return nearLiquid ? P > Psat : P < Psat;
}

bool HelmholtzPairSolver::AtSaturatedVolume(real T, real v)
{
    if (!(T > 0 && T < f_.Tc))
        return false;
    const real vL = 1 / f_.SatLiquidDensity(T), vV = 1 / f_.SatVaporDensity(T);
    if (!(std::fabs(v - vL) < 2e-9L || std::fabs(v - vV) < 2e-9L))
        return false;
    SinglePhase(f_.Tc / T, f_.vc / v);
    return std::isfinite(w_.P);
}

// A saturated phase's own volume, to the rounding of the user's units: 1e-9,
// relative above 1 m3/kg (a vapour's is up to 1e5 m3/kg: R134a_ha's
// saturated vapour at 173.4 K given to ten digits came back a vapour at 1.8 %
// above its pressure).
namespace {
real SaturatedVolumeRounding(real vEnd) { return 1e-9L * std::max<real>(1, vEnd); }
} // namespace

real HelmholtzPairSolver::QualityAt(real T, real v, real vL, real vV, real Psat)
{
    if (singlePhaseOnly_)
        return v < f_.vc ? kLiquid : kVapour;
    // A saturated phase's own volume, to a part in 1e9 (a liquid 0.1 %
    // above its saturation pressure at the lowest temperature lies a part
    // in 1e9 off the saturated liquid's volume and stays a liquid).
    if (std::fabs(v - vL) < 1e-9L * vL)
        return 0;
    if (std::fabs(v - vV) < 1e-9L * vV)
        return 1;
    if (v < vL)
        return kLiquid;
    if (v > vV)
        return kVapour;
    if (SinglePhaseInsideDome(T, v, vL, vV, Psat))
        return v < f_.vc ? kLiquid : kVapour;
    return (v - vL) / (vV - vL);
}

void HelmholtzPairSolver::StateTV(real tau, real delta)
{
    w_.P = w_.u = w_.h = w_.s = -999;
    w_.T = f_.Tc / tau;
    w_.v = f_.vc / delta;
    const real T = w_.T, v = w_.v;
    if (T < f_.Tc && !singlePhaseOnly_) {
        const real vL = 1 / f_.SatLiquidDensity(T);
        if (std::fabs(v - vL) < SaturatedVolumeRounding(vL)) {
            w_.P = f_.SatPressure(T);
            UHS(tau, f_.vc / v, w_.u, w_.h, w_.s);
            return;
        }
        const real vV = 1 / f_.SatVaporDensity(T);
        if (std::fabs(v - vV) < SaturatedVolumeRounding(vV)) {
            w_.P = f_.SatPressure(T);
            UHS(tau, f_.vc / v, w_.u, w_.h, w_.s);
            return;
        }
        if (vL <= v && v <= vV && !SinglePhaseInsideDome(T, v, vL, vV, f_.SatPressure(T))) {
            w_.P = f_.SatPressure(T);
            real uL, hL, sL, uV, hV, sV;
            UHS(tau, f_.vc / vL, uL, hL, sL);
            UHS(tau, f_.vc / vV, uV, hV, sV);
            const real q = vV > vL ? (v - vL) / (vV - vL) : 1;
            w_.u = (1 - q) * uL + q * uV;
            w_.s = (1 - q) * sL + q * sV;
            w_.h = w_.P * v + w_.u;
            return;
        }
    }
    f_.AnticipateHelmholtz(tau, delta, kAlpha | kAlphaDelta | kAlphaTau);
    w_.P = (1 + delta * f_.ResidualAlphaDelta(tau, delta)) * Rs_ * T / v;
    UHS(tau, delta, w_.u, w_.h, w_.s);
}

void HelmholtzPairSolver::SinglePhase(real tau, real delta)
{
    w_.T = f_.Tc / tau;
    w_.v = f_.vc / delta;
    f_.AnticipateHelmholtz(tau, delta, kAlpha | kAlphaDelta | kAlphaTau);
    w_.P = (1 + delta * f_.ResidualAlphaDelta(tau, delta)) * Rs_ * w_.T / w_.v;
    UHS(tau, delta, w_.u, w_.h, w_.s);
}

HelmholtzPairSolver::PhaseSlopes HelmholtzPairSolver::SlopesAt(real T, real rho)
{
    // Central differences of P, u and h in T at constant density and in the
    // density at constant T; along the isobar d rho/dT = -P_T/P_rho.
    struct Point {
        real P, u, h;
    };
    auto at = [&](real t, real r) {
        SinglePhase(f_.Tc / t, r * f_.vc);
        return Point{w_.P, w_.u, w_.h};
    };
    const real dT = 1e-5L * T, dRho = 1e-5L * rho;
    const Point hot = at(T + dT, rho), cold = at(T - dT, rho);
    const Point dense = at(T, rho + dRho), thin = at(T, rho - dRho);
    at(T, rho);
    const real PT = (hot.P - cold.P) / (2 * dT), hT = (hot.h - cold.h) / (2 * dT);
    const real PRho = (dense.P - thin.P) / (2 * dRho), hRho = (dense.h - thin.h) / (2 * dRho);
    PhaseSlopes slopes;
    slopes.cp = hT - hRho * PT / PRho;
    slopes.cv = (hot.u - cold.u) / (2 * dT);
    slopes.beta = PT / (rho * PRho);
    slopes.pRho = PRho;
    return slopes;
}

bool HelmholtzPairSolver::EquilibriumDensities(real T, real& rhoL, real& rhoV, real* P)
{
    if (NewtonEquilibrium(T, rhoL, rhoV, P))
        return true;
    // Near Tc the densities given (the ancillary ones) can lie too far from
    // the equation's phases for Newton's method, which then ends on no pair.
    return EquilibriumByContinuation(T, rhoL, rhoV, P);
}

bool HelmholtzPairSolver::EquilibriumByContinuation(real T, real& rhoL, real& rhoV, real* P)
{
    if (!(T < f_.Tc) || !(T > 0))
        return false;
    const real e = 1 - T / f_.Tc;
    // A lower temperature where the ancillary densities start Newton's method
    // on the equation's own phases (within 10 % of them), then steps toward T
    // in 1 - T/Tc, each from the pair before.
    auto trusted = [&](real t, real& L, real& V) {
        const real aL = f_.SatLiquidDensity(t), aV = f_.SatVaporDensity(t);
        L = aL;
        V = aV;
        return NewtonEquilibrium(t, L, V, nullptr) && std::fabs(L / aL - 1) <= 0.1L && std::fabs(V / aV - 1) <= 0.1L;
    };
    real L = 0, V = 0, e0 = 0;
    for (real candidate = 2 * e; candidate < 0.3L; candidate *= 2) {
        if (f_.Tc * (1 - candidate) < f_.Tmin)
            break;
        if (trusted(f_.Tc * (1 - candidate), L, V)) {
            e0 = candidate;
            break;
        }
    }
    if (!(e0 > 0))
        return false;
    real ratio = 0.5L;
    while (e0 > e) {
        const real next = std::max(e, e0 * ratio);
        real nL = L, nV = V;
        if (NewtonEquilibrium(f_.Tc * (1 - next), nL, nV, nullptr)) {
            L = nL;
            V = nV;
            e0 = next;
            ratio = std::min<real>(0.5L, ratio * ratio);
        } else if (ratio > 0.99L) {
            return false;
        } else {
            ratio = std::sqrt(ratio);
        }
    }
    if (!NewtonEquilibrium(T, L, V, P))
        return false;
    rhoL = L;
    rhoV = V;
    return true;
}

bool HelmholtzPairSolver::NewtonEquilibrium(real T, real& rhoL, real& rhoV, real* P)
{
    if (!(T < f_.Tc) || !(rhoL > rhoV) || !(rhoV > 0))
        return false;
    const real tau = f_.Tc / T, RsT = Rs_ * T;
    // Pressure and Gibbs energy / RT of the phase of density e^z, less the
    // ideal part's terms in T alone, which the two phases share.
    auto pg = [&](real z, real& p, real& g) {
        const real rho = std::exp(z), delta = rho * f_.vc;
        const real ad = f_.ResidualAlphaDelta(tau, delta);
        p = rho * RsT * (1 + delta * ad);
        g = f_.ResidualAlpha(tau, delta) + delta * ad + z;
    };
    real z[2] = {std::log(rhoL), std::log(rhoV)};
    for (int iteration = 0; iteration < 200; ++iteration) {
        real pl, gl, pv, gv;
        pg(z[0], pl, gl);
        pg(z[1], pv, gv);
        const real F0 = (pl - pv) / pv, F1 = gl - gv;
        real J[2][2];
        for (int k = 0; k < 2; ++k) {
            real y[2] = {z[0], z[1]};
            constexpr real h = 1e-9L;
            y[k] += h;
            real pl2, gl2, pv2, gv2;
            pg(y[0], pl2, gl2);
            pg(y[1], pv2, gv2);
            J[0][k] = ((pl2 - pv2) / pv - F0) / h;
            J[1][k] = ((gl2 - gv2) - F1) / h;
        }
        const real det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
        if (!std::isfinite(det) || det == 0)
            return false;
        const real d0 = (F0 * J[1][1] - F1 * J[0][1]) / det, d1 = (J[0][0] * F1 - J[1][0] * F0) / det;
        real scale = 1;
        while (std::fabs(d0 * scale) > 0.3L || std::fabs(d1 * scale) > 0.3L)
            scale /= 2;
        z[0] -= d0 * scale;
        z[1] -= d1 * scale;
        if (!std::isfinite(z[0]) || !std::isfinite(z[1]))
            return false;
        if (std::fabs(d0) < 1e-14L && std::fabs(d1) < 1e-14L) {
            const real L = std::exp(z[0]), V = std::exp(z[1]);
            // Two phases, not one density twice.
            if (!(L > 1.05L * V))
                return false;
            rhoL = L;
            rhoV = V;
            // The vapour's pressure: the liquid's is a small difference of
            // large terms at low temperatures.
            if (P)
                pg(z[1], *P, gv);
            return true;
        }
    }
    return false;
}

namespace {

std::array<real, 7> Kept(const HelmholtzWorkingState& w) { return {w.T, w.P, w.v, w.u, w.h, w.s, w.x}; }

HelmholtzWorkingState Taken(const std::array<real, 7>& a)
{
    HelmholtzWorkingState w;
    w.T = a[0];
    w.P = a[1];
    w.v = a[2];
    w.u = a[3];
    w.h = a[4];
    w.s = a[5];
    w.x = a[6];
    return w;
}

} // namespace

void HelmholtzPairSolver::OwnSaturationPhases(OwnSaturation& own)
{
    const HelmholtzWorkingState saved = w_;
    SinglePhase(f_.Tc / own.T, own.rhoL * f_.vc);
    own.liquid = w_;
    SinglePhase(f_.Tc / own.T, own.rhoV * f_.vc);
    own.vapour = w_;
    w_ = saved;
}

bool HelmholtzPairSolver::OwnFromMemo(const THelmholtzFluid::OwnEquilibriumMemo& memo, OwnSaturation& own)
{
    own.T = memo.T;
    own.P = memo.P;
    own.rhoL = memo.rhoL;
    own.rhoV = memo.rhoV;
    own.liquid = Taken(memo.liquid);
    own.vapour = Taken(memo.vapour);
    return true;
}

void HelmholtzPairSolver::KeepOwn(THelmholtzFluid::OwnEquilibriumMemo& memo, real key, const OwnSaturation& own)
{
    memo = {true, key, own.T, own.P, own.rhoL, own.rhoV, Kept(own.liquid), Kept(own.vapour)};
}

bool HelmholtzPairSolver::OwnSaturationAt(real T, OwnSaturation& own)
{
    if (!(T < f_.Tc) || !(T >= f_.Tmin))
        return false;
    if (f_.ownAtT.valid && f_.ownAtT.key == T)
        return OwnFromMemo(f_.ownAtT, own);
    const HelmholtzWorkingState saved = w_;
    const real aL = f_.SatLiquidDensity(T), aV = f_.SatVaporDensity(T);
    real rhoL = aL, rhoV = aV, P = 0;
    // A pair Newton's method finds within 10 % of the ancillary densities is
    // the equation's own; near Tc, where they lie further off (helium's
    // vapour 15 % at 5.15 K), the pair followed from a lower temperature
    // where they are that near, each phase's pressure rising with density
    // (as SaturatedPhaseDensity takes them).
    bool found = EquilibriumDensities(T, rhoL, rhoV, &P);
    if (found && (std::fabs(rhoL / aL - 1) > 0.1L || std::fabs(rhoV / aV - 1) > 0.1L)) {
        rhoL = aL;
        rhoV = aV;
        found = EquilibriumByContinuation(T, rhoL, rhoV, &P) && SlopesAt(T, rhoL).pRho > 0 &&
                SlopesAt(T, rhoV).pRho > 0;
    }
    found = found && std::isfinite(P) && P > 0 && ErrorNumber != 58;
    w_ = saved;
    if (found) {
        own.T = T;
        own.P = P;
        own.rhoL = rhoL;
        own.rhoV = rhoV;
        OwnSaturationPhases(own);
        KeepOwn(f_.ownAtT, T, own);
    }
    return found;
}

bool HelmholtzPairSolver::OwnSaturationAtPressure(real P, real T0, OwnSaturation& own)
{
    if (f_.ownAtP.valid && f_.ownAtP.key == P)
        return OwnFromMemo(f_.ownAtP, own);
    auto keep = [&] {
        KeepOwn(f_.ownAtP, P, own);
        return true;
    };
    real T = T0;
    for (int step = 0; step < 12; ++step) {
        if (!OwnSaturationAt(T, own))
            return false;
        if (std::fabs(own.P - P) <= 1e-12L * P)
            return keep();
        // Clapeyron: dP/dT = (h'' - h') / (T (v'' - v')).
        const real slope = (own.vapour.h - own.liquid.h) / (T * (own.vapour.v - own.liquid.v));
        if (!(slope > 0))
            return false;
        T += (P - own.P) / slope;
        if (!(T < f_.Tc))
            return false;
    }
    return std::fabs(own.P - P) <= 1e-9L * P && keep();
}

namespace {

// Regula falsi (Illinois) on F within [a, b] whose ends differ in sign, to
// |F| < 1e-7; true with the last evaluation at the root.
template <class Eval>
bool Falsi(real a, real Fa, real b, real Fb, Eval&& F)
{
    int side = 0;
    for (int count = 0; count < 200; ++count) {
        real c = b - Fb * (b - a) / (Fb - Fa);
        if (!(c > std::min(a, b) && c < std::max(a, b)))
            c = (a + b) / 2;
        const real Fc = F(c);
        if (!std::isfinite(Fc))
            return false;
        // To the rounding of F, not only below its usual 1e-7: a liquid's s
        // changes by 1e-7 kJ/kg-K over some 0.4 MPa.
        if (std::fabs(Fc) < 1e-15L || (std::fabs(Fc) < 1e-7L && std::fabs(b - a) <= 1e-12L * std::fabs(c)))
            return true;
        IllinoisStep(a, b, Fa, Fb, side, c, Fc);
        if (std::fabs(b - a) <= 1e-15L * std::max(std::fabs(a), std::fabs(b)))
            return std::fabs(Fc) < 1e-6L;
    }
    return false;
}

} // namespace

bool HelmholtzPairSolver::BranchRootAtT(real T, real y, std::int32_t k, real rhoStart, bool liquid)
{
    const real tau = f_.Tc / T;
    auto F = [&](real rho) {
        SinglePhase(tau, rho * f_.vc);
        return y - w_.Value(k);
    };
    real a = rhoStart, Fa = F(a);
    if (!std::isfinite(Fa))
        return false;
    if (std::fabs(Fa) < 1e-7L)
        return true;
    real d = 1e-7L;
    for (int n = 0; n < 120; ++n) {
        PollUserBreak();
        if (ErrorNumber == 58)
            return false;
        const real b = liquid ? rhoStart * (1 + d) : (d < 0.5L ? rhoStart * (1 - d) : a / 2);
        if (!liquid && b < rhoStart * 1e-15L)
            return false;
        const real Fb = F(b);
        if (!std::isfinite(Fb) || !(w_.P > 0))
            return false;
        if ((Fb > 0) != (Fa > 0))
            return Falsi(a, Fa, b, Fb, F);
        // The liquid's branch ends at the range's highest pressure.
        if (liquid && w_.P > f_.Pmax)
            return false;
        // Only the root the branch reaches from the line while y nears it:
        // where y moves away, the state beside the line is not of this
        // branch (next to Tc a liquid's h falls with P, and the root beyond
        // its least, Argon's at 17 times its saturation pressure at 149.93
        // K, is no state of the saturated liquid's h).
        if (std::fabs(Fb) > std::fabs(Fa))
            return false;
        a = b;
        Fa = Fb;
        d *= 2;
    }
    return false;
}

bool HelmholtzPairSolver::BranchRootAtP(real P, real y, std::int32_t k, real Tstart, bool liquid)
{
    auto F = [&](real T) {
        real delta = 0, reach = 0;
        const std::int32_t error = ErrorNumber;
        if (!PhaseDensity(T, P, liquid, delta, reach) || ErrorNumber > 0) {
            ErrorNumber = error == 58 || ErrorNumber == 58 ? 58 : error;
            return std::numeric_limits<real>::quiet_NaN();
        }
        SinglePhase(f_.Tc / T, delta);
        w_.P = P;
        return y - w_.Value(k);
    };
    real a = Tstart, Fa = F(a);
    if (!std::isfinite(Fa))
        return false;
    if (std::fabs(Fa) < 1e-7L)
        return true;
    real d = 1e-7L;
    for (int n = 0; n < 80; ++n) {
        PollUserBreak();
        if (ErrorNumber == 58)
            return false;
        const real b = liquid ? Tstart * (1 - d) : Tstart * (1 + d);
        if (b < f_.Tmin || b > f_.Tmax)
            return false;
        const real Fb = F(b);
        if (!std::isfinite(Fb))
            return false;
        if ((Fb > 0) != (Fa > 0))
            return Falsi(a, Fa, b, Fb, F);
        a = b;
        Fa = Fb;
        d *= 2;
    }
    return false;
}

namespace {

// A value inside the ancillary dome within a tenth of its span of either end
// (the saturated states hold within 5 % of the latent heat of the
// equation's own, which may lie inside it), or below the liquid's end by as
// much, where the lever rule would answer a wet state the equation itself
// holds a single phase; beyond the dome's vapour end the searches of the
// phase find the vapour, and where they end elsewhere look beside the end
// afterwards (a vapour 127 K superheated at 100 kPa lies at 1.09 of the span
// in s, which the equation's phase equilibrium need not be solved for).
bool NextToAnEnd(real q)
{
    return (q > -0.1L && q < 0.1L) || (q > 0.9L && q <= 1);
}

// How far beyond a saturated state's value, yL or yV at T, a value given is
// still that saturated state's.
real SaturatedValueRounding(real yL, real yV) { return 1e-9L * std::max({std::fabs(yL), std::fabs(yV), yV - yL}); }

} // namespace

bool HelmholtzPairSolver::BesideTheDomeAtT(real T, real y, std::int32_t k, real yL, real yV, real& saturated)
{
    saturated = -1;
    const real q = (y - yL) / (yV - yL);
    if (singlePhaseOnly_ || !NextToAnEnd(q))
        return false;
    // A saturated state's own value (what its round trip through (T, x)
    // and back leaves) is that saturated state.
    const real rounding = SaturatedValueRounding(yL, yV);
    if (std::fabs(y - yL) <= rounding || std::fabs(y - yV) <= rounding)
        return false;
    OwnSaturation own;
    const std::int32_t error = ErrorNumber;
    if (!OwnSaturationAt(T, own)) {
        ErrorNumber = ErrorNumber == 58 ? 58 : error;
        return false;
    }
    const real ownL = own.liquid.Value(k), ownV = own.vapour.Value(k);
    const bool liquid = q < 0.5L;
    const HelmholtzWorkingState saved = w_;
    // (The equation's own saturated phase's value itself, to its rounding,
    // is that phase: a single phase at the equation's saturation pressure.)
    // A liquid's h, and its u and s, may rise or fall with P (h rises where
    // T times the expansivity is below 1: helium's liquid at 2.18 K and 1 %
    // above its saturation pressure has h above the saturated liquid's), so
    // below the ancillary saturated liquid's value the liquid is searched
    // from the equation's own saturated liquid toward higher pressures
    // whatever side of its value y lies on; a vapour from the equation's own
    // saturated vapour toward lower ones, beyond its value (a vapour's h, u
    // and s rise as P falls).
    const real near = 1e-9L * std::max({std::fabs(ownL), std::fabs(ownV), ownV - ownL});
    if (liquid ? (q < 0 || y <= ownL + near) : y >= ownV - near) {
        if (BranchRootAtT(T, y, k, liquid ? own.rhoL : own.rhoV, liquid)) {
            w_.x = liquid ? kLiquid : kVapour;
            return true;
        }
        w_ = saved;
        ErrorNumber = ErrorNumber == 58 ? 58 : error;
        // Between the equation's saturated liquid and the ancillary one
        // (below it), where no liquid beside the line has y: the saturated
        // liquid.
        if (liquid && q < 0 && y > ownL + near && ErrorNumber != 58)
            saturated = 0;
        return false;
    }
    return false;
}

bool HelmholtzPairSolver::BesideTheDomeAtP(real P, real Tsat, real y, std::int32_t k, real yL, real yV,
                                          real& saturated)
{
    saturated = -1;
    const real q = (y - yL) / (yV - yL);
    if (singlePhaseOnly_ || !NextToAnEnd(q))
        return false;
    OwnSaturation own;
    const std::int32_t error = ErrorNumber;
    if (!OwnSaturationAtPressure(P, Tsat, own)) {
        ErrorNumber = ErrorNumber == 58 ? 58 : error;
        return false;
    }
    const real ownL = own.liquid.Value(k), ownV = own.vapour.Value(k);
    const bool liquid = q < 0.5L;
    const real near = 1e-9L * std::max({std::fabs(ownL), std::fabs(ownV), ownV - ownL});
    // Inside the equation's own dome: the lever rule stands.
    if (!(liquid ? y <= ownL + near : y >= ownV - near))
        return false;
    // A saturated state's own value, to what the saturation temperature's
    // 0.001 K moves it, is that saturated state (its (P, x) -> (P, y) round
    // trip comes back to it).
    const HelmholtzWorkingState saved = w_;
    {
        Saturated L, V;
        SaturatedStates(std::min(Tsat + 0.001L, f_.Tc * (1 - 1e-9L)), L, V);
        const real movedL = std::fabs(L.Value(k) - yL), movedV = std::fabs(V.Value(k) - yV);
        w_ = saved;
        if (std::fabs(y - yL) <= movedL || std::fabs(y - yV) <= movedV)
            return false;
    }
    if (BranchRootAtP(P, y, k, own.T, liquid)) {
        w_.x = liquid ? kLiquid : kVapour;
        return true;
    }
    w_ = saved;
    ErrorNumber = ErrorNumber == 58 ? 58 : error;
    return false;
}

void HelmholtzPairSolver::SaturatedStates(real T, Saturated& liquid, Saturated& vapour)
{
    const real tau = f_.Tc / T;
    liquid.v = 1 / f_.SatLiquidDensity(T);
    vapour.v = 1 / f_.SatVaporDensity(T);
    if (T < f_.Tc) {
        // What StateTV gives at a saturated volume, without asking the
        // ancillaries again: the pressure is SatPressure(T).
        w_.T = T;
        w_.P = f_.SatPressure(T);
        UHS(tau, f_.vc / vapour.v, vapour.u, vapour.h, vapour.s);
        UHS(tau, f_.vc / liquid.v, liquid.u, liquid.h, liquid.s);
        return;
    }
    StateTV(tau, f_.vc / vapour.v);
    vapour.u = w_.u;
    vapour.h = w_.h;
    vapour.s = w_.s;
    StateTV(tau, f_.vc / liquid.v);
    liquid.u = w_.u;
    liquid.h = w_.h;
    liquid.s = w_.s;
    w_.P = f_.SatPressure(T);
}

void HelmholtzPairSolver::TakeSaturatedEnd(real T, real P, real x, const Saturated& end, real y, std::int32_t k)
{
    w_.T = T;
    w_.P = P;
    w_.x = x;
    w_.v = end.v;
    w_.s = k == hiS ? y : end.s;
    w_.u = k == hiU ? y : k == hiH ? y - P * end.v : end.u;
    w_.h = k == hiH ? y : w_.u + P * end.v;
}

void HelmholtzPairSolver::Run(std::int32_t i1, std::int32_t i2, real v1, real v2)
{
    // h, u, s and v arrive per unit mass. The critical point's own values
    // of a searched pair are that point at once: without T each search is
    // some hundreds of (T, P) runs that end without a state there, and along
    // the critical isotherm h and u come back far from it where the
    // equation's own critical pressure is not Pc (helium's h at 2016 kPa, its
    // u at 23 MPa). (T, v) stays the equation's own.
    if (!(i1 == hiT && (i2 == hiP || i2 == hiV)) && i2 != hiX) {
        const HelmholtzWorkingState before = w_;
        if (IsCriticalPoint(i1, i2, v1, v2))
            return;
        w_ = before;
    }
    auto dispatch = [&] {
        switch (i1 * 10 + i2) {
        case 12: TP(v1, v2); break;
        case 13: TY(v1, v2, hiH); break;
        case 14: TY(v1, v2, hiU); break;
        case 15: TY(v1, v2, hiS); break;
        case 16: TV(v1, v2); break;
        case 17: TX(v1, v2); break;
        case 23: PY(v1, v2, hiH); break;
        case 24: PY(v1, v2, hiU); break;
        case 25: PY(v1, v2, hiS); break;
        case 26: PV(v1, v2); break;
        case 27: PX(v1, v2); break;
        case 34: ErrorNumber = 212; break;
        case 35: YS(v1, v2, hiH); break;
        case 36: YV(v1, v2, hiH); break;
        case 37: YX(v1, v2, hiH); break;
        case 45: YS(v1, v2, hiU); break;
        case 46: YV(v1, v2, hiU); break;
        case 47: YX(v1, v2, hiU); break;
        case 56: YV(v1, v2, hiS); break;
        case 57: YX(v1, v2, hiS); break;
        case 67: YX(v1, v2, hiV); break;
        default: break;
        }
    };
    dispatch();
    // A search that ended on a saturated or two-phase state that the type's
    // rows refuse (where its ancillary equations leave the equation's
    // phases) searches again among the single-phase states: the pair may
    // name one of those too (a vapour next to the saturation line at the
    // lowest temperatures, where the ancillary saturation pressure stands
    // off the equation's). Where none is found the wet state stands, and
    // the state solver refuses it.
    const bool searched = i2 != hiX && !(i1 == hiT && (i2 == hiP || i2 == hiV));
    if (searched && !singlePhaseOnly_ && ErrorNumber <= 0 && f_.SaturatedStateRefused(w_.T, w_.x)) {
        const HelmholtzWorkingState wet = w_;
        const std::int32_t error = ErrorNumber;
        singlePhaseOnly_ = true;
        ErrorNumber = 0;
        dispatch();
        singlePhaseOnly_ = false;
        const bool single = ErrorNumber <= 0 && (w_.x == kLiquid || w_.x == kVapour) && !OutsideRange() &&
                            std::isfinite(w_.v) && StateOfItsTP();
        if (ErrorNumber == 58)
            return;
        if (!single) {
            w_ = wet;
            ErrorNumber = error;
        }
    }
    // The searches find no state at the critical point itself, where the
    // isotherm is flat and the saturation line ends: a pair of the critical
    // point's own values that they refused is that point.
    if (ErrorNumber > 0 && ErrorNumber != 58 && i2 != hiX) {
        const HelmholtzWorkingState refused = w_;
        if (IsCriticalPoint(i1, i2, v1, v2))
            ErrorNumber = 0;
        else
            w_ = refused;
    }
}

bool HelmholtzPairSolver::IsCriticalPoint(std::int32_t i1, std::int32_t i2, real v1, real v2)
{
    CriticalPoint(kVapour);
    auto near = [&](std::int32_t k, real value) {
        const real c = w_.Value(k);
        return std::fabs(value - c) <= 1e-9L * std::max<real>(std::fabs(c), k >= hiH && k <= hiS ? 1 : 0);
    };
    return near(i1, v1) && near(i2, v2);
}

// (T, P): a secant on the density from the liquid or an ideal-gas start.
void HelmholtzPairSolver::TP(real T, real P)
{
    if (T <= 0) {
        ErrorNumber = 143;
        return;
    }
    if (P <= 0) {
        ErrorNumber = 144;
        return;
    }
    // Tc converted from the user's units is Tc, as in SI: the same state
    // (a rounding below Tc took the saturation pressure's phase and the
    // critical isotherm itself, 1e-6 off the SI state's).
    if (AtCriticalTemperature(T))
        T = f_.Tc;
    bool liquidStart = false;
    if (T < f_.Tc) {
        const real Psat = f_.SatPressure(T);
        // Within 1e-7 kPa of the saturation pressure, or within 1e-7 of it
        // where it is below 1 kPa: a fixed window would take a state 1e-4
        // away from a tiny saturation pressure for saturation.
        if (std::fabs(P - Psat) < 1e-7L * std::min<real>(1, Psat)) {
            ErrorNumber = 204;
            return;
        }
        if (P > Psat)
            liquidStart = true;
    }
    real delta = 0, reach = 0;
    if (!PhaseDensity(T, P, liquidStart, delta, reach)) {
        if (ErrorNumber != 58)
            RefuseUnreachablePressure(T, P, liquidStart, reach);
        return;
    }
    real tau = f_.Tc / T;
    if (tau == 1)
        tau = 0.999999L;
    // The density found is one phase's: a compressed liquid whose density
    // lies below the ancillary saturated liquid's is still a liquid, and a
    // vapour just below the saturation pressure whose density lies above the
    // ancillary saturated vapour's is still a vapour. Below Tc a liquid's
    // density is above the critical one and a vapour's below it.
    SinglePhase(tau, delta);
    w_.P = P;
    w_.x = T < f_.Tc && delta > 1 ? kLiquid : kVapour;
}

bool HelmholtzPairSolver::PhaseDensity(real T, real P, bool liquidStart, real& delta, real& reach)
{
    real factor = 0.9L;
    if (P / f_.Pc > 10)
        factor = 1 + 0.1L * (P / f_.Pc - 10) * std::exp(-0.36L * T / f_.Tc);
    real v0 = liquidStart ? 1 / f_.SatLiquidDensity(T) : factor * Rs_ * T / P;
    int count = 0;
    bool rising = false;
    delta = DensityIteration(T, P, v0, count, &rising);
    if (ErrorNumber == 58)
        return false;
    bool found = true;
    if (count >= 50 || ErrorNumber > 0) {
        v0 = (liquidStart ? 0.9L : 0.6L) * Rs_ * T / P;
        delta = DensityIteration(T, P, v0, count, &rising);
        if (ErrorNumber == 58)
            return false;
        found = !(count >= 50 || ErrorNumber > 0);
    }
    // The density found must be a state of the phase the pressure asks for:
    // one where the pressure rises with the density (the iteration can end
    // between the spinodals, or beyond the pressure maximum of an isotherm
    // that the equation of state has far above any liquid's density), and
    // below Tc on the side of the critical density of its phase. Otherwise,
    // or where the iteration did not converge (near the critical point), the
    // density is found by walking that phase's branch of the isotherm.
    // Whether the pressure rises with the density there: the sign of the
    // iteration's last secant (no evaluation of its own; where that is not
    // telling, the walk finds the root again).
    if (found && rising && (!(T < f_.Tc) || (liquidStart ? delta > 1 : delta < 1)))
        return true;
    ErrorNumber = 0;
    real rho = 0;
    const bool walked =
        liquidStart ? f_.BranchDensity(T, P, THelmholtzFluid::IsothermBranch::Through, f_.SatLiquidDensity(T), rho, reach)
                    : f_.BranchDensity(T, P, THelmholtzFluid::IsothermBranch::FromZero, 0, rho, reach);
    if (!walked)
        return false;
    delta = rho * f_.vc;
    return true;
}

void HelmholtzPairSolver::RefuseUnreachablePressure(real T, real P, bool liquid, real reach)
{
    // The pressures at T that have a state: those of the branch walked (up
    // to the greatest pressure of the vapour's branch or of the fluid's
    // above Tc, up to the greatest or from the least of a liquid's), and
    // below Tc those of the other phase, on its side of the saturation
    // pressure.
    const std::string at = HelmholtzAtTemperatureText(T);
    std::string range;
    if (liquid && P < reach)
        range = HelmholtzPressureRangeText(f_.SatPressure(T)) + " or " + UserQuantityName(pkPressure) + " > " +
                HelmholtzUserLimitText(pkPressure, reach, RangeLimit::Lower) + at;
    else if (!liquid && T < f_.Tc)
        range = HelmholtzPressureRangeText(reach) + " or " + UserQuantityName(pkPressure) + " > " +
                HelmholtzUserLimitText(pkPressure, f_.SatPressure(T), RangeLimit::Lower) + at;
    else
        range = HelmholtzPressureRangeText(std::min(reach, f_.Pmax)) + at;
    if (f_.HelpId >= 1)
        PendingHelpContext = f_.HelpId;
    SetError(140, range);
}

real HelmholtzPairSolver::DensityIteration(real T, real P, real v0, int& count, bool* rising)
{
    real tau = f_.Tc / T;
    if (tau == 1)
        tau = 0.999999L;
    const real RsT = Rs_ * T;
    // The residual in kPa; relative to P below 1 kPa where the density is a
    // gas's (a liquid's pressure is a small difference of terms some 10^5 kPa
    // large, which 1e-7 kPa already tells as finely as they allow).
    auto F = [&](real delta) {
        const real rhoRT = delta / f_.vc * RsT;
        const real scale = std::min<real>(1, std::max(P, 1e-3L * rhoRT));
        return (rhoRT * (1 + delta * f_.ResidualAlphaDelta(tau, delta)) - P) / scale;
    };
    real d1 = f_.vc / v0, d2 = 0.98L * d1;
    real F1 = F(d1), F2 = F(d2);
    count = 1;
    while (true) {
        ++count;
        PollUserBreak();
        if (ErrorNumber == 58)
            break;
        real step = F2 * (d2 - d1) / (F2 - F1);
        real next = d2 - step;
        for (int k = 0; k < 20 && next < 0; ++k) {
            step /= 2;
            next = d2 - step;
        }
        if (next < 0)
            next = f_.vc / (0.7L * RsT / P);
        F1 = F2;
        d1 = d2;
        F2 = F(next);
        if (std::fabs(F2) > std::fabs(F1) || next < 0) {
            real scale = 1;
            for (int j = 1; j <= 12; ++j) {
                scale /= 2;
                next = d1 - step * scale;
                if (next > 0)
                    F2 = F(next);
                if (std::fabs(F2) < std::fabs(F1) && next > 0)
                    break;
            }
        }
        d2 = next;
        if (std::fabs(F2) < 1e-7L || count > 50 || ErrorNumber != 0)
            break;
    }
    // The last two points' secant: the sign of dP/drho at the root.
    if (rising)
        *rising = (F2 - F1) * (d2 - d1) > 0;
    return d2;
}

// (T, h), (T, u), (T, s): the lever rule inside the dome, else a secant on the density.
void HelmholtzPairSolver::TY(real T, real y, std::int32_t k)
{
    if (AtCriticalTemperature(T))
        T = f_.Tc;
    const real tau = f_.Tc / T;
    real rho0;
    real x;
    if (T < f_.Tc) {
        Saturated L, V;
        SaturatedStates(T, L, V);
        const real yL = L.Value(k), yV = V.Value(k);
        // A saturated state's own value, to what its round trip through
        // (T, x) and back and the digits a user copies leave (BesideTheDomeAtT
        // takes it so), is that saturated state: next to Tc a liquid's h
        // falls with P and turns far above, and a value a rounding below the
        // saturated liquid's, searched as a liquid, found that far root
        // (Steam_IAPWS's saturated liquid's h at 643.86 K gave a liquid at
        // 648 MPa, Oxygen's at 0.95 Tc one at 48.5 MPa).
        // (Beyond the vapour's end a gas's h hardly moves with P: there a
        // rounding of u from h - Pv only, the search finding the vapour.)
        const real rounding = SaturatedValueRounding(yL, yV);
        const real vapourRounding = 1e-12L * std::max(std::fabs(yL), std::fabs(yV));
        bool inside = yL - rounding <= y && y <= yV + vapourRounding;
        // Beside either end the equation's own saturated states decide: a
        // liquid just below its saturation line is that liquid, not a wet
        // state of the ancillary lever (Ethane's at 92.338 K came back wet
        // with 16 times its volume), and the equation's saturated vapour's h
        // is its vapour, not a liquid compressed to 30 Pc (Argon at 149.93 K).
        real saturated = -1;
        if (BesideTheDomeAtT(T, y, k, yL, yV, saturated))
            return;
        if (ErrorNumber == 58) {
            ErrorNumber = 210;
            return;
        }
        if (saturated >= 0) {
            // The value lies between the ancillary end and the equation's:
            // the saturated state itself (restore its working pressure).
            w_.P = f_.SatPressure(T);
            inside = true;
        }
        if (inside && !singlePhaseOnly_) {
            x = std::clamp((y - yL) / (yV - yL), real(0), real(1));
            w_.T = T;
            w_.x = x;
            w_.v = L.v + x * (V.v - L.v);
            if (k == hiS) {
                w_.s = y;
                w_.u = L.u + x * (V.u - L.u);
                w_.h = w_.u + w_.P * w_.v;
            } else {
                w_.s = L.s + x * (V.s - L.s);
                if (k == hiH) {
                    w_.h = y;
                    w_.u = y - w_.P * w_.v;
                } else {
                    w_.u = y;
                    w_.h = y + w_.P * w_.v;
                }
            }
            return;
        }
        // (Searching a single phase only: the nearer end's.)
        if (inside ? y - yL < yV - y : y < yL) {
            rho0 = 1 / L.v;
            x = kLiquid;
        } else {
            rho0 = 0.9L / V.v;
            x = kVapour;
        }
    } else {
        w_.P = f_.Pc;
        rho0 = w_.P / (Rs_ * T);
        x = kVapour;
    }
    real lastF = 0;
    auto eval = [&](real rho) {
        // (T, s) leaves a density at or below 0 unevaluated.
        if (k == hiS && rho * f_.vc <= 0)
            return lastF;
        // The phase is decided: the search runs over the liquid's or the
        // vapour's densities, never the lever rule between the ancillary
        // saturated states.
        SinglePhase(tau, rho * f_.vc);
        lastF = y - w_.Value(k);
        return lastF;
    };
    auto guard = [&](real& rho, real rhoPrevious, int) {
        if (k != hiS && rho < 0)
            rho = rhoPrevious / 2;
        return true;
    };
    real rho = 0;
    const int count = BracketedSecant(rho0, 1.01L, eval, guard, [](real r) { return r < 0; }, rho);
    // A density where the pressure falls as the density rises is no state of
    // the fluid (the equation's loops far beyond its range of densities).
    auto unstable = [&] {
        const real delta = w_.v > 0 ? f_.vc / w_.v : 0;
        const real d2 = delta * (1 + 1e-6L);
        return !(d2 * (1 + d2 * f_.ResidualAlphaDelta(tau, d2)) > delta * (1 + delta * f_.ResidualAlphaDelta(tau, delta)));
    };
    const bool aboveRange = count <= 50 && ErrorNumber == 0 && w_.P > f_.Pmax;
    // A liquid below the saturation pressure (a vapour above it) is the
    // metastable extension of its phase: near Tc, where h along the
    // isotherm turns, the secant can end there on a second state of the
    // same h.
    auto metastable = [&] {
        if (!(T < f_.Tc) || count > 50 || ErrorNumber != 0)
            return false;
        const real Psat = f_.SatPressure(T);
        return x == kLiquid ? w_.P < Psat * (1 - 1e-6L) : w_.P > Psat * (1 + 1e-6L);
    };
    if (count > 50 || ErrorNumber > 0 || !(w_.P > 0) || aboveRange || unstable() || metastable()) {
        // Searched again along the isotherm, by pressure, in the phase
        // decided above (the density secant can leave it for a state of no
        // use, far from its start at the range's high pressures, end on a
        // stretched liquid of negative pressure or an unstable density, or
        // on a state of the same h, u or s beyond the range's pressures).
        real Plow = 1e-6L, Phigh = f_.Pmax;
        if (T < f_.Tc) {
            const real Psat = f_.SatPressure(T);
            if (x == kLiquid)
                Plow = Psat * (1 + 1e-6L);
            else
                Phigh = Psat * (1 - 1e-6L);
        }
        real P = 0;
        auto alongIsotherm = [&](real p) {
            TP(T, p);
            return y - w_.Value(k);
        };
        const bool negative = count <= 50 && ErrorNumber == 0 && !(w_.P > 0);
        bool found = ErrorNumber != 58 && Plow < Phigh && ScanForRoot(Plow, Phigh, kScanPoints, true, alongIsotherm, P);
        // Beside the end of the dome (within a tenth of its span) no state of
        // the phase found has y: the value lies between the ancillary end
        // and the equation's own saturated phase, and the saturated state is
        // the answer, not a state of the other phase far off (the equation's
        // saturated vapour's h of Argon at 149.93 K came back a liquid at
        // 144 MPa).
        if (!found && ErrorNumber != 58 && T < f_.Tc && !singlePhaseOnly_) {
            Saturated L, V;
            SaturatedStates(T, L, V);
            const real q = (y - L.Value(k)) / (V.Value(k) - L.Value(k));
            if (x == kLiquid ? q > -0.1L && q < 0.1L : q > 0.9L && q < 1.1L) {
                TakeSaturatedEnd(T, w_.P, x == kLiquid ? 0 : 1, x == kLiquid ? L : V, y, k);
                return;
            }
        }
        // The other phase's branch: a liquid compressed far enough has an h
        // (or u) above the saturated vapour's, which the test above took for
        // a vapour's.
        if (!found && ErrorNumber != 58 && T < f_.Tc) {
            const real Psat = f_.SatPressure(T);
            if (x == kLiquid)
                found = ScanForRoot(1e-6L, Psat * (1 - 1e-6L), kScanPoints, true, alongIsotherm, P);
            else
                found = Psat * (1 + 1e-6L) < f_.Pmax &&
                        ScanForRoot(Psat * (1 + 1e-6L), f_.Pmax, kScanPoints, true, alongIsotherm, P);
        }
        if (!found) {
            if (ErrorNumber != 58 && aboveRange) {
                if (f_.HelpId >= 1)
                    PendingHelpContext = f_.HelpId;
                SetError(140, HelmholtzPressureRangeText(f_));
                return;
            }
            ErrorNumber = ErrorNumber != 58 && negative ? 144 : 210;
            return;
        }
        // The phase of the state found.
        x = w_.x;
    }
    w_.x = x;
}

// (T, v): direct.
void HelmholtzPairSolver::TV(real T, real v)
{
    if (AtCriticalTemperature(T))
        T = f_.Tc;
    const real tau = f_.Tc / T;
    if (T < f_.Tc) {
        const real vL = 1 / f_.SatLiquidDensity(T);
        const real vV = 1 / f_.SatVaporDensity(T);
        // A saturated phase's own volume (to its rounding) is that phase.
        const bool atEnd = std::fabs(v - vL) < 1e-9L * vL || std::fabs(v - vV) < 1e-9L * vV;
        if ((vL <= v && v <= vV && !SinglePhaseInsideDome(T, v, vL, vV, f_.SatPressure(T))) || atEnd) {
            Saturated L, V;
            SaturatedStates(T, L, V);
            const real x = std::clamp((v - L.v) / (V.v - L.v), real(0), real(1));
            w_.T = T;
            w_.v = v;
            w_.x = x;
            w_.u = L.u + x * (V.u - L.u);
            w_.s = L.s + x * (V.s - L.s);
            w_.h = w_.P * v + w_.u;
            return;
        }
        StateTV(tau, f_.vc / v);
        w_.x = v <= vV && v < f_.vc ? kLiquid : kVapour;
        return;
    }
    StateTV(tau, f_.vc / v);
    w_.x = kVapour;
}

// (T, x): the lever rule between the saturated states.
void HelmholtzPairSolver::TX(real T, real x)
{
    if (T <= 0) {
        ErrorNumber = 4;
        return;
    }
    if (T > f_.Tc && !AtCriticalTemperature(T)) {
        ErrorNumber = 209;
        return;
    }
    if (x < 0 || x > 1) {
        ErrorNumber = 211;
        return;
    }
    if (AtCriticalTemperature(T)) {
        CriticalPoint(x);
        return;
    }
    Saturated L, V;
    SaturatedStates(T, L, V);
    w_.T = T;
    w_.x = x;
    w_.h = L.h + x * (V.h - L.h);
    w_.s = L.s + x * (V.s - L.s);
    w_.v = L.v + x * (V.v - L.v);
    w_.u = w_.h - w_.P * w_.v;
}

void HelmholtzPairSolver::CriticalPoint(real x)
{
    // Both phases meet at Tc: every quality is the critical point, at the
    // fluid's own Pc and vc (the ancillary equations' ends at Tc lie beside
    // it, some of them a few tenths of a per cent).
    w_.T = f_.Tc;
    w_.P = f_.Pc;
    w_.v = f_.vc;
    w_.x = x;
    UHS(1, 1, w_.u, w_.h, w_.s);
}

// (P, h), (P, u), (P, s): the lever rule inside the dome, else a secant on T
// whose every evaluation is a whole (T, P) solve.
void HelmholtzPairSolver::PY(real P, real y, std::int32_t k)
{
    if (P <= 0) {
        ErrorNumber = 144;
        return;
    }
    real T0;
    real x;
    // Whether the phase below is decided by the saturated states at P.
    bool decided = true;
    if (AboveSaturationLine(P)) {
        // No saturation temperature has P: at T below Tc the fluid is a
        // liquid compressed beyond its saturation pressure, above Tc the
        // fluid; the (T, P) runs tell which.
        T0 = f_.Tc;
        x = kVapour;
        decided = false;
    } else if (P < f_.SatPressure(f_.Tmin)) {
        // Below the saturation pressure of the lowest temperature no state of
        // the range is wet or liquid: the saturated states at a saturation
        // temperature below the range, which the ancillary equations would
        // give there by extrapolation, are no test of the phase.
        T0 = 1.1L * f_.SatTemperature(P);
        x = kVapour;
    } else {
        // At or above the lowest temperature's saturation pressure the
        // saturation temperature is not below the lowest temperature, which
        // the inversion (to 0.001 K) could otherwise give just above it.
        const real Tsat = std::max(f_.Tmin, f_.SatTemperature(P));
        Saturated L, V;
        SaturatedStates(Tsat, L, V);
        const real yL = L.Value(k), yV = V.Value(k);
        bool liquidSide = false;
        bool inside = yL <= y && y <= yV;
        // Beside either end the equation's own saturation at P decides (a
        // saturated vapour of IAPWS-95 at 570 K, 0.03 kJ/kg above the
        // ancillary one, found no state: 210).
        real saturated = -1;
        if (BesideTheDomeAtP(P, Tsat, y, k, yL, yV, saturated))
            return;
        if (ErrorNumber == 58)
            return;
        if (saturated >= 0) {
            SaturatedStates(Tsat, L, V);
            inside = true;
        }
        const bool singlePhase =
            saturated < 0 && inside &&
            (singlePhaseOnly_ ? (liquidSide = y - yL < yV - y, true)
                              : SinglePhaseHasValue(P, y, k, Tsat, yL, yV, liquidSide));
        if (ErrorNumber == 58)
            return;
        if (inside && !singlePhase) {
            x = std::clamp((y - yL) / (yV - yL), real(0), real(1));
            w_.T = Tsat;
            w_.x = x;
            w_.P = P;
            w_.v = L.v + x * (V.v - L.v);
            if (k == hiS) {
                w_.s = y;
                w_.u = L.u + x * (V.u - L.u);
                w_.h = w_.u + P * w_.v;
            } else {
                w_.s = L.s + x * (V.s - L.s);
                if (k == hiH) {
                    w_.h = y;
                    w_.u = y - P * w_.v;
                } else {
                    w_.u = y;
                    w_.h = y + P * w_.v;
                }
            }
            return;
        }
        if (singlePhase) {
            // Just beside the saturation temperature, on the side found.
            T0 = liquidSide ? (1 - 1e-3L) * Tsat : (1 + 1e-3L) * Tsat;
            x = liquidSide ? kLiquid : kVapour;
        } else if (y <= yV) {
            T0 = 0.95L * Tsat;
            x = kLiquid;
        } else {
            T0 = 1.1L * Tsat;
            x = kVapour;
        }
        // Where the type's saturation equations no longer tell the two
        // phases apart, their states decide no phase.
        decided = !(f_.SaturationTmax > 0 && Tsat > f_.SaturationTmax);
    }
    auto eval = [&](real T) {
        TP(T, P);
        return y - w_.Value(k);
    };
    real T = 0;
    const int count = BracketedSecant(T0, 1.01L, eval, kNoGuard, kNoExtraHalving, T);
    const bool failed = (count >= 50 || ErrorNumber > 0) && ErrorNumber != 58;
    if (failed || (ErrorNumber == 0 && OutsideRange())) {
        // Searched again along the isobar over the fluid's range, on the
        // side of the saturation temperature that the phase decided: the
        // secant can run to a temperature below zero, stop on a (T, P) run
        // that failed, or end below the range on a state of the ancillary
        // equations' extrapolation.
        const HelmholtzWorkingState found = w_;
        real Tlow = f_.Tmin, Thigh = f_.Tmax;
        if (decided) {
            const real Tsat = f_.SatTemperature(P);
            if (x == kLiquid)
                Thigh = std::min(Thigh, Tsat);
            else
                Tlow = std::max(Tlow, Tsat);
        }
        if (!(Tlow < Thigh) || !ScanForRoot(Tlow, Thigh, kScanPoints, false, eval, T)) {
            if (ErrorNumber == 58)
                return;
            if (failed && decided && SaturatedAtPressure(P, y, k))
                return;
            if (failed && decided && SaturatedBesideTheEnd(P, y, k, x == kLiquid))
                return;
            if (failed) {
                ErrorNumber = 210;
                return;
            }
            w_ = found;
            ErrorNumber = 0;
        }
    } else if (count >= 50) {
        ErrorNumber = 210;
        return;
    }
    if (ErrorNumber > 0)
        return;
    // Where the saturated states did not decide it (at or above the critical
    // pressure, or above the saturation line's end), the (T, P) run's phase:
    // a state below Tc there is a compressed liquid (-100), not a vapour; and
    // a state found above Tc is the fluid (100) whatever its start.
    if (decided && w_.T < f_.Tc)
        w_.x = x;
    else if (!(w_.T < f_.Tc))
        w_.x = kVapour;
}

bool HelmholtzPairSolver::SinglePhaseHasValue(real P, real y, std::int32_t k, real Tsat, real yL, real yV,
                                              bool& liquid)
{
    // The ancillary saturated states stand off the equation's phases by a
    // few per cent of the span at most where they hold (5 % of the latent
    // heat, 10 % in v): only a value that near either end can be a single
    // phase's too. h and u stay within twice that; s, whose offset follows
    // v's through (dP/dT) at constant density next to Tc, within four
    // times. The band is kept narrow because the look costs a density
    // iteration on every wet (P, y) inside it.
    const real x = (y - yL) / (yV - yL);
    const real band = k == hiS ? 0.2L : 0.1L;
    if (!(x < band || x > 1 - band))
        return false;
    liquid = x < 0.5L;
    const HelmholtzWorkingState saved = w_;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    real delta = 0, reach = 0;
    bool has = false;
    if (PhaseDensity(Tsat, P, liquid, delta, reach) && ErrorNumber <= 0) {
        // The phase's own state at Tsat and P: its value there is the
        // nearest to the dome that a state of that phase at P has (h, u, s
        // and v rise with T along an isobar).
        SinglePhase(f_.Tc / Tsat, delta);
        const real own = w_.Value(k);
        has = (delta > 1) == liquid && std::isfinite(own) && (liquid ? y <= own : y >= own);
    }
    if (has && ErrorNumber <= 0) {
        // A value of the saturated state itself, to what the saturation
        // temperature's 0.001 K moves it, is that state: a saturated state's
        // (T, x) -> (P, y) round trip comes back to it, not to the single
        // phase that the ancillary equation's small offset leaves beside it.
        Saturated L, V;
        SaturatedStates(Tsat + 0.001L, L, V);
        const real end = liquid ? yL : yV;
        const real moved = std::fabs((liquid ? L.Value(k) : V.Value(k)) - end);
        if (ErrorNumber <= 0 && std::isfinite(moved) && std::fabs(y - end) <= moved)
            has = false;
    }
    const bool stopped = ErrorNumber == 58;
    w_ = saved;
    ErrorNumber = stopped ? 58 : error;
    return has;
}

bool HelmholtzPairSolver::SaturatedBesideTheEnd(real P, real y, std::int32_t k, bool liquid)
{
    if (singlePhaseOnly_ || !(P < f_.Pc))
        return false;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    const real Tsat = std::max(f_.Tmin, f_.SatTemperature(P));
    if (ErrorNumber > 0 || !(Tsat < f_.Tc)) {
        ErrorNumber = ErrorNumber == 58 ? 58 : error;
        return false;
    }
    Saturated L, V;
    SaturatedStates(Tsat, L, V);
    const real q = (y - L.Value(k)) / (V.Value(k) - L.Value(k));
    if (!(liquid ? q > -0.1L && q < 0.1L : q > 0.9L && q < 1.1L))
        return false;
    TakeSaturatedEnd(Tsat, P, liquid ? 0 : 1, liquid ? L : V, y, k);
    return true;
}

bool HelmholtzPairSolver::SaturatedAtPressure(real P, real y, std::int32_t k)
{
    // The saturation temperature of P is found to 0.001 K, which next to Tc
    // moves the saturated states' y by more than the window in which a (T, P)
    // run takes P for saturation: a y of the saturated liquid (or vapour)
    // itself then falls just outside the lever rule's interval, and no
    // single-phase state of the isobar has it. The saturated state it is.
    if (!(P < f_.Pc))
        return false;
    const real Tsat = f_.SatTemperature(P);
    if (ErrorNumber > 0)
        return false;
    Saturated L, V, colder, warmer;
    SaturatedStates(std::max(f_.Tmin, Tsat - 0.002L), colder, V);
    const real coldL = colder.Value(k), coldV = V.Value(k);
    SaturatedStates(std::min(Tsat + 0.002L, f_.Tc * (1 - 1e-9L)), warmer, V);
    const real warmL = warmer.Value(k), warmV = V.Value(k);
    auto between = [&](real a, real b) { return std::min(a, b) <= y && y <= std::max(a, b); };
    real x;
    if (between(coldL, warmL))
        x = 0;
    else if (between(coldV, warmV))
        x = 1;
    else
        return false;
    SaturatedStates(Tsat, L, V);
    TakeSaturatedEnd(Tsat, P, x, x == 0 ? L : V, y, k);
    ErrorNumber = 0;
    return true;
}

// (P, v): a secant on tau.
void HelmholtzPairSolver::PV(real P, real v)
{
    if (P <= 0) {
        ErrorNumber = 144;
        return;
    }
    const real delta = f_.vc / v;
    // The residual in kPa; relative to P below 1 kPa where the density is a
    // gas's (a pressure of 2e-6 kPa met within 1e-7 kPa would leave the
    // temperature some per cent off).
    auto eval = [&](real tau) {
        const real scale = std::min<real>(1, std::max(P, 1e-3L * Rs_ * (f_.Tc / tau) / v));
        StateTV(tau, delta);
        const real F = (P - w_.P) / scale;
        w_.P = P;
        return F;
    };
    auto guard = [](real& tau, real tauPrevious, int) {
        for (int k = 0; k < 19 && tau < 0; ++k)
            tau = (tau + tauPrevious) / 2;
        return true;
    };
    real tau = 0;
    const int count = BracketedSecant(1 / 0.9L, 1.01L, eval, guard, [](real t) { return t < 0; }, tau);
    // The quality at T: single phase only where P lies on the phase's side of
    // the saturation pressure. A liquid below it (or a vapour above it) is
    // the metastable extension of a phase, not a state of the fluid: about
    // water's density maximum the isochore of a liquid meets P twice, once
    // beside the superheated liquid's branch.
    auto quality = [&](real T, bool& stable) {
        stable = true;
        if (!(T < f_.Tc))
            return kVapour;
        const real Psat = f_.SatPressure(T);
        const real q = QualityAt(T, v, 1 / f_.SatLiquidDensity(T), 1 / f_.SatVaporDensity(T), Psat);
        stable = !((q == kLiquid && P < Psat * (1 - 1e-6L)) || (q == kVapour && P > Psat * (1 + 1e-6L)));
        return q;
    };
    bool stable = true;
    if (count < 50 && ErrorNumber == 0)
        quality(f_.Tc / tau, stable);
    const bool inRange = f_.Tc / tau >= f_.Tmin && f_.Tc / tau <= f_.Tmax;
    if (count >= 50 || (ErrorNumber == 0 && (!inRange || !stable))) {
        // Searched again over the fluid's temperatures: the secant can stall
        // where the isochore meets the saturated-liquid line, whose slope
        // changes there from the saturation curve's to the liquid's, or end
        // outside the range or on a metastable state.
        const HelmholtzWorkingState found = w_;
        real T = 0, edge = 0;
        auto byT = [&](real t) { return eval(f_.Tc / t); };
        // A liquid's stable state at P lies below the saturation temperature
        // of P, a vapour's above it: searched there first (an isochore that
        // meets P twice within one step of the scan, water's liquid 4 K apart
        // about its density maximum, the second time on the superheated
        // liquid's branch, shows no change of sign over the whole range).
        // A volume between the saturated ones at the saturation temperature
        // is that wet state, found beside it (where StateTV reads it as a
        // single phase, the single phase's side is searched after it).
        real low = f_.Tmin, high = f_.Tmax;
        if (!AboveSaturationLine(P) && P >= f_.SatPressure(f_.Tmin)) {
            ErrorNumber = 0;
            const real Tsat = f_.SatTemperature(P);
            if (ErrorNumber == 0 && Tsat > f_.Tmin && Tsat < f_.Tc) {
                if (v < 1 / f_.SatLiquidDensity(Tsat)) {
                    high = Tsat;
                } else if (v > 1 / f_.SatVaporDensity(Tsat)) {
                    low = Tsat;
                } else if (!singlePhaseOnly_) {
                    low = std::max(f_.Tmin, (1 - 1e-3L) * Tsat);
                    high = std::min(f_.Tc * (1 - 1e-9L), (1 + 1e-3L) * Tsat);
                }
            }
            if (ErrorNumber != 58)
                ErrorNumber = 0;
        }
        const bool narrowed = low > f_.Tmin || high < f_.Tmax;
        if (ErrorNumber != 58 &&
            ((narrowed && ScanForRoot(low, high, kScanPoints, false, byT, T, &edge)) ||
             (ErrorNumber != 58 && ScanForRoot(f_.Tmin, f_.Tmax, kScanPoints, false, byT, T, &edge)))) {
            tau = f_.Tc / T;
        } else if (ErrorNumber != 58 && AtSaturatedVolume(edge, v)) {
            tau = f_.Tc / edge;
            w_.P = P;
        } else if (count >= 50 || ErrorNumber == 58) {
            // The isochore's pressure jumps across P where the volume is
            // the saturated one's: between the ancillary saturation pressure
            // and the equation's pressure at the ancillary volume, which part
            // by parts in 1e5 (IAPWS-95's saturated vapour of 310 K, 6.23112
            // kPa and 22.9028 m3/kg, fell in that gap and was refused with
            // 210). That saturated state.
            if (ErrorNumber != 58 && count >= 50) {
                const HelmholtzWorkingState kept = w_;
                ErrorNumber = 0;
                if (SaturatedAtVolume(P, v))
                    return;
                if (ErrorNumber != 58)
                    ErrorNumber = 0;
                w_ = kept;
            }
            // (No state at all below the liquid's least volume at P: 148.)
            const bool refused = ErrorNumber != 58 && BelowLeastLiquidVolume(P, v);
            if (!refused || ErrorNumber == 58)
                ErrorNumber = 210;
            return;
        } else {
            w_ = found;
            ErrorNumber = 0;
        }
    }
    w_.T = f_.Tc / tau;
    if (ErrorNumber > 0)
        return;
    w_.x = quality(w_.T, stable);
    // No stable single phase of the isochore has P, where the volume is a
    // saturated phase's at the saturation temperature of P: that saturated
    // state (Steam_IAPWS's liquid at its triple point came back at 281.31 K,
    // on the liquid's branch below its saturation pressure beyond water's
    // density maximum).
    if (!stable && ErrorNumber == 0) {
        const HelmholtzWorkingState found = w_;
        if (!SaturatedAtVolume(P, v))
            w_ = found;
    }
    // A stable single phase whose (P, v) are a saturated phase's own to ten
    // digits: that saturated state, the root beside the line (Oxygen's
    // saturated liquid of 77.29 K came back a liquid of 77.08 K, where the
    // equation's liquid has the ancillary saturated volume at that P).
    if (stable && ErrorNumber == 0 && (w_.x == kLiquid || w_.x == kVapour) && w_.T < SaturationTop()) {
        const HelmholtzWorkingState found = w_;
        if (!SaturatedOfVolumeAtPressure(P, v))
            w_ = found;
        ErrorNumber = 0;
    }
}

// The temperature at which the saturated phase (liquid or vapour) has the
// volume v, by halving: its volume is monotonic in T up to the top of the
// saturation line, the liquid's rising, the vapour's falling. False when v
// lies beyond the phase's volumes there.
bool HelmholtzPairSolver::SaturatedTemperatureOfVolume(bool liquid, real v, real& T)
{
    auto end = [&](real t) { return 1 / (liquid ? f_.SatLiquidDensity(t) : f_.SatVaporDensity(t)); };
    real low = f_.Tmin, high = SaturationTop();
    const real vLow = end(low), vHigh = end(high);
    if (!((v - vLow) * (v - vHigh) <= 0))
        return false;
    for (int n = 0; n < 200 && high - low > 1e-15L * high; ++n) {
        const real mid = (low + high) / 2;
        ((end(mid) - v) * (vLow - v) > 0 ? low : high) = mid;
    }
    T = (low + high) / 2;
    return true;
}

bool HelmholtzPairSolver::SaturatedOfVolumeAtPressure(real P, real v)
{
    if (singlePhaseOnly_)
        return false;
    for (const bool liquid : {true, false}) {
        real T;
        if (!SaturatedTemperatureOfVolume(liquid, v, T))
            continue;
        if (!(std::fabs(f_.SatPressure(T) / P - 1) <= 1e-9L))
            continue;
        Saturated L, V;
        SaturatedStates(T, L, V);
        const Saturated& at = liquid ? L : V;
        w_.T = T;
        w_.P = P;
        w_.v = v;
        w_.x = liquid ? 0 : 1;
        w_.u = at.u;
        w_.s = at.s;
        w_.h = at.u + P * v;
        return ErrorNumber == 0;
    }
    return false;
}

// The liquid at P below its saturation temperature (the stable one) is
// densest at the lowest temperature, or for water at 277 K, and a volume
// below that least one is no state: Steam_IAPWS's at 0.99142 kPa is
// 0.0010001 m3/kg (277.14 K), and 0.00099652, Water's saturated liquid of
// 280 K, found no root (210). Refused naming that volume.
bool HelmholtzPairSolver::BelowLeastLiquidVolume(real P, real v)
{
    if (singlePhaseOnly_ || AboveSaturationLine(P) || !(P >= f_.SatPressure(f_.Tmin)))
        return false;
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    const real Tsat = f_.SatTemperature(P);
    if (ErrorNumber > 0 || !(Tsat > f_.Tmin) || !(Tsat < f_.Tc)) {
        ErrorNumber = error == 58 || ErrorNumber == 58 ? 58 : error;
        return false;
    }
    const HelmholtzWorkingState kept = w_;
    auto volume = [&](real T) {
        real delta = 0, reach = 0;
        ErrorNumber = 0;
        return PhaseDensity(T, P, true, delta, reach) && delta > 0 ? f_.vc / delta
                                                                   : std::numeric_limits<real>::infinity();
    };
    constexpr int kPoints = 48;
    const real top = std::max(f_.Tmin, Tsat * (1 - 1e-6L)), step = (top - f_.Tmin) / kPoints;
    int best = 0;
    real least = volume(f_.Tmin);
    for (int k = 1; k <= kPoints && ErrorNumber != 58; ++k) {
        const real vk = volume(f_.Tmin + k * step);
        if (vk < least) {
            least = vk;
            best = k;
        }
    }
    // Narrowed by golden sections between the neighbours of the least.
    real a = f_.Tmin + std::max(0, best - 1) * step, b = f_.Tmin + std::min(kPoints, best + 1) * step;
    real T = f_.Tmin + best * step;
    constexpr real kGolden = 0.6180339887498949L;
    for (int n = 0; n < 60 && ErrorNumber != 58 && b - a > 1e-9L * b; ++n) {
        const real c = b - kGolden * (b - a), d = a + kGolden * (b - a);
        const real vc = volume(c), vd = volume(d);
        if (vc < vd)
            b = d;
        else
            a = c;
        if (std::min(vc, vd) < least) {
            least = std::min(vc, vd);
            T = vc < vd ? c : d;
        }
    }
    w_ = kept;
    if (ErrorNumber == 58)
        return true;
    ErrorNumber = error;
    if (!std::isfinite(least) || !(v < least * (1 - 1e-9L)))
        return false;
    real shown = least;
    ConvertPropertyFromSI(hiV, shown);
    if (UnitSystem.MolarBasis())
        shown *= f_.M;
    if (f_.HelpId >= 1)
        PendingHelpContext = f_.HelpId;
    SetError(148, SubstanceDisplayName(f_),
             "its liquid at P = " + HelmholtzUserValueText(pkPressure, P, 7) + " has v >= " +
                 HelmholtzLimitText(shown, RangeLimit::Lower, 7) + " " + GetPropertyUnitText(hiV) + " (at " +
                 HelmholtzUserValueText(pkTemperature, T, 6) + "), and its vapour more");
    return true;
}

bool HelmholtzPairSolver::SaturatedAtVolume(real P, real v)
{
    if (singlePhaseOnly_ || AboveSaturationLine(P) || !(P >= f_.SatPressure(f_.Tmin)))
        return false;
    const std::int32_t error = ErrorNumber;
    const real Tsat = std::max(f_.Tmin, f_.SatTemperature(P));
    if (ErrorNumber > 0 || !(Tsat < f_.Tc)) {
        ErrorNumber = error == 58 || ErrorNumber == 58 ? 58 : error;
        return false;
    }
    Saturated L, V;
    SaturatedStates(Tsat, L, V);
    // Within what the ancillary saturated volumes leave of the equation's
    // (parts in 1e5 at the triple point), far inside the 10 % that a
    // saturated state is held to.
    real x = -1;
    if (std::fabs(v / L.v - 1) <= 1e-4L)
        x = 0;
    else if (std::fabs(v / V.v - 1) <= 1e-4L)
        x = 1;
    if (x < 0)
        return false;
    const Saturated& end = x == 0 ? L : V;
    w_.T = Tsat;
    w_.P = P;
    w_.v = v;
    w_.x = x;
    w_.u = end.u;
    w_.s = end.s;
    w_.h = end.u + P * v;
    return true;
}

// (P, x): the lever rule at the saturation temperature.
void HelmholtzPairSolver::PX(real P, real x)
{
    if (P <= 0) {
        ErrorNumber = 144;
        return;
    }
    // Above Pc, or above the saturation pressure at Tc where a type's
    // ancillary equation passes Pc below Tc (the hydrocarbons' fits); and
    // where that equation ends below Pc at Tc (neon's, ammonia's), above
    // its end: no saturation temperature has such a pressure. Pc itself is
    // the critical point, as Tc with a quality is.
    const real Ptop = f_.SatPressure(f_.Tc);
    if ((P > f_.Pc && !(P <= Ptop)) || (P > Ptop && P < f_.Pc)) {
        ErrorNumber = 209;
        return;
    }
    if (x < 0 || x > 1) {
        ErrorNumber = 211;
        return;
    }
    if (P == f_.Pc && Ptop < f_.Pc) {
        CriticalPoint(x);
        return;
    }
    const real Tsat = f_.SatTemperature(P);
    if (ErrorNumber > 0)
        return;
    Saturated L, V;
    SaturatedStates(Tsat, L, V);
    w_.T = Tsat;
    w_.x = x;
    w_.P = P;
    w_.h = L.h + x * (V.h - L.h);
    w_.s = L.s + x * (V.s - L.s);
    w_.v = L.v + x * (V.v - L.v);
    w_.u = w_.h - P * w_.v;
}

// (h, v), (u, v), (s, v): a secant on tau at the given density.
void HelmholtzPairSolver::YV(real y, real v, std::int32_t k)
{
    const real delta = f_.vc / v;
    auto eval = [&](real tau) {
        StateTV(tau, delta);
        return k == hiS ? w_.s - y : y - w_.Value(k);
    };
    auto guard = [](real& tau, real tauPrevious, int) {
        if (tau < 0)
            tau = tauPrevious / 2;
        return true;
    };
    real tau = 0;
    const int count = BracketedSecant(1.4L, 1.05L, eval, guard, kNoExtraHalving, tau);
    const bool failed = (ErrorNumber > 0 || count > 50) && ErrorNumber != 58;
    if (scanPoints_ > 0 && (failed || (ErrorNumber == 0 && OutsideRange()))) {
        // Searched again over the fluid's temperatures: the secant can end
        // outside the range, on a state of the ancillary equations'
        // extrapolation below the lowest temperature.
        const HelmholtzWorkingState found = w_;
        real T = 0, edge = 0;
        auto byT = [&](real t) { return eval(f_.Tc / t); };
        if (!ScanForRoot(f_.Tmin, f_.Tmax, scanPoints_, false, byT, T, &edge)) {
            if (ErrorNumber != 58 && WetAtVolume(y, v, k))
                return;
            if (ErrorNumber != 58 && AtSaturatedVolume(edge, v)) {
                // y keeps its input value, as the state's other inputs do.
                if (k == hiH)
                    w_.h = y;
                else if (k == hiU)
                    w_.u = y;
                else
                    w_.s = y;
            } else if (failed || ErrorNumber == 58) {
                ErrorNumber = 213;
                return;
            } else {
                w_ = found;
                ErrorNumber = 0;
            }
        }
    } else if (ErrorNumber > 0 || count > 50) {
        ErrorNumber = 213;
        return;
    }
    if (w_.T > f_.Tc) {
        w_.x = kVapour;
        return;
    }
    const real vL = 1 / f_.SatLiquidDensity(w_.T);
    const real vV = 1 / f_.SatVaporDensity(w_.T);
    w_.x = QualityAt(w_.T, v, vL, vV, f_.SatPressure(w_.T));
    // A single phase beside the saturation line that is not the state its
    // own T and P give (a liquid below its saturation pressure: helium's
    // wet state of quality 0.001 at 0.99 Tc gave such a liquid 3 mK warmer)
    // is no answer where the wet state of the lever rule has y at v.
    if (scanPoints_ > 0 && (w_.x == kLiquid || w_.x == kVapour)) {
        const HelmholtzWorkingState found = w_;
        if (VolumeMayBeWet(v) && !StateOfItsTP() && ErrorNumber != 58 &&
            (WetAtVolume(y, v, k) || (ErrorNumber != 58 && SaturatedOfVolume(y, v, k))))
            return;
        if (ErrorNumber == 58)
            return;
        w_ = found;
        ErrorNumber = 0;
        if (SaturatedBesideSinglePhase(y, v, k))
            return;
        // A liquid's pressure is what y and v fix least (its u and v hardly
        // move with it: IAPWS-95's saturated liquid of 100 C, u and v to ten
        // digits, came out a liquid 0.6 kPa below its saturation pressure,
        // 0.4 mK warmer). Where the state found is not the one its T and P
        // give (beyond its saturation pressure), and its saturated phase at T
        // gives both values back within what the door holds a state to,
        // that saturated state is the answer.
        const bool liquid = w_.x == kLiquid;
        const real Psat = w_.T < f_.Tc ? f_.SatPressure(w_.T) : 0;
        if (w_.T < f_.Tc && !singlePhaseOnly_ &&
            (liquid ? w_.P < Psat * (1 - 1e-6L) : w_.P > Psat * (1 + 1e-6L))) {
            Saturated L, V;
            SaturatedStates(w_.T, L, V);
            const Saturated& end = liquid ? L : V;
            if (ErrorNumber == 0 && GivesBack(k, y, end.Value(k)) && GivesBack(hiV, v, end.v)) {
                TakeSaturatedEnd(found.T, w_.P, liquid ? 0 : 1, end, y, k);
                w_.v = v;
                return;
            }
            w_ = found;
            ErrorNumber = 0;
        }
    }
}

bool HelmholtzPairSolver::VolumeMayBeWet(real v) const
{
    return !singlePhaseOnly_ && f_.Tmin < SaturationTop() && v >= 1 / f_.SatLiquidDensity(f_.Tmin) &&
           v <= 1 / f_.SatVaporDensity(f_.Tmin);
}

bool HelmholtzPairSolver::SaturatedOfVolume(real y, real v, std::int32_t k, real within)
{
    for (const bool liquid : {true, false}) {
        real T;
        if (!SaturatedTemperatureOfVolume(liquid, v, T))
            continue;
        Saturated L, V;
        SaturatedStates(T, L, V);
        const Saturated& at = liquid ? L : V;
        const real unit = k == hiS ? 1 : 100;
        const real tolerance = std::isnan(within) ? 1e-6L * (std::fabs(y) + unit) : within;
        if (!(std::fabs(at.Value(k) - y) <= tolerance))
            continue;
        w_.T = T;
        w_.v = v;
        w_.x = liquid ? 0 : 1;
        w_.u = at.u;
        w_.s = at.s;
        w_.h = at.u + w_.P * v;
        // y keeps its input value, as v does.
        (k == hiH ? w_.h : k == hiU ? w_.u : w_.s) = y;
        return ErrorNumber == 0;
    }
    return false;
}

bool HelmholtzPairSolver::SaturatedBesideSinglePhase(real y, real v, std::int32_t k)
{
    if (singlePhaseOnly_ || !(w_.T < SaturationTop()) || !(w_.x == kLiquid || w_.x == kVapour))
        return false;
    const HelmholtzWorkingState found = w_;
    // y and P along the isochore at the state found.
    const real T1 = found.T, dT = 1e-6L * T1;
    SinglePhase(f_.Tc / (T1 + dT), f_.vc / v);
    const real dy = w_.Value(k) - found.Value(k), dP = w_.P - found.P;
    w_ = found;
    if (!std::isfinite(dy) || !std::isfinite(dP) || !(std::fabs(dP) > 0))
        return false;
    // To the digits the values were given with (ten: a part in 1e9), and no
    // further than a part in 1e4 of the pressure moves y along the isochore:
    // a single phase 1e-4 beside the line given to ten digits stays that
    // single phase.
    const real unit = k == hiS ? 1 : 100;
    const real within = std::min(std::fabs(dy / dP) * 1e-4L * found.P, 1e-9L * (std::fabs(y) + unit));
    const std::int32_t error = ErrorNumber;
    if (SaturatedOfVolume(y, v, k, within))
        return true;
    w_ = found;
    ErrorNumber = error;
    return false;
}

bool HelmholtzPairSolver::WetAtVolume(real y, real v, std::int32_t k)
{
    if (!VolumeMayBeWet(v))
        return false;
    // The temperatures at which v lies between the ancillary saturated
    // volumes: from the lowest up to where the dome, which narrows with T,
    // leaves it.
    const real top = SaturationTop();
    auto inDome = [&](real T) { return v >= 1 / f_.SatLiquidDensity(T) && v <= 1 / f_.SatVaporDensity(T); };
    real low = f_.Tmin, high = top;
    if (!inDome(top))
        for (int n = 0; n < 100 && high - low > 1e-12L * high; ++n)
            (inDome((low + high) / 2) ? low : high) = (low + high) / 2;
    // The lever rule's value of y at T (the working state that state).
    auto lever = [&](real T) {
        Saturated L, V;
        SaturatedStates(T, L, V);
        const real q = (v - L.v) / (V.v - L.v);
        if (!(q >= 0 && q <= 1))
            return std::numeric_limits<real>::quiet_NaN();
        w_.T = T;
        w_.v = v;
        w_.x = q;
        w_.u = L.u + q * (V.u - L.u);
        w_.s = L.s + q * (V.s - L.s);
        w_.h = w_.u + w_.P * v;
        return k == hiS ? w_.s - y : y - w_.Value(k);
    };
    real T = 0;
    if (!ScanForRoot(f_.Tmin, low, kScanPoints, false, lever, T))
        return false;
    lever(T);
    return ErrorNumber == 0;
}

bool HelmholtzPairSolver::LiquidNewton(real y, real s, std::int32_t k)
{
    // The start: the saturated liquid of entropy s, or the lowest
    // temperature's when there is none in the range.
    real T = f_.Tmin;
    Saturated L, V;
    SaturatedStates(f_.Tmin, L, V);
    if (s > L.s) {
        ErrorNumber = 0;
        YX(s, 0, hiS);
        if (ErrorNumber == 58)
            return false;
        if (ErrorNumber == 0 && w_.T >= f_.Tmin && w_.T < f_.Tc)
            T = w_.T;
    }
    ErrorNumber = 0;
    real z = std::log(f_.SatLiquidDensity(T));
    auto residual = [&](real t, real lnRho, real& r1, real& r2) {
        SinglePhase(f_.Tc / t, std::exp(lnRho) * f_.vc);
        r1 = w_.Value(k) - y;
        r2 = w_.s - s;
        return std::isfinite(r1) && std::isfinite(r2);
    };
    for (int iteration = 0; iteration < 40; ++iteration) {
        PollUserBreak();
        if (ErrorNumber == 58)
            return false;
        real r1, r2, a1, a2, b1, b2;
        if (!residual(T, z, r1, r2))
            return false;
        if (std::fabs(r1) < 1e-7L && std::fabs(r2) < 1e-7L)
            break;
        const real dT = 1e-7L * T, dz = 1e-7L;
        if (!residual(T + dT, z, a1, a2) || !residual(T, z + dz, b1, b2))
            return false;
        const real J11 = (a1 - r1) / dT, J12 = (b1 - r1) / dz, J21 = (a2 - r2) / dT, J22 = (b2 - r2) / dz;
        const real det = J11 * J22 - J12 * J21;
        if (!(std::fabs(det) > 0))
            return false;
        real stepT = (r1 * J22 - r2 * J12) / det, stepZ = (J11 * r2 - J21 * r1) / det;
        const real scale = std::min<real>(1, std::min(0.05L * T / std::fabs(stepT), 0.05L / std::fabs(stepZ)));
        T -= scale * stepT;
        z -= scale * stepZ;
        if (iteration == 39)
            return false;
    }
    // A state of the fluid: inside the range, of positive pressure, where the
    // pressure rises with the density, and single-phase.
    real r1, r2;
    residual(T, z, r1, r2);
    const real delta = w_.v > 0 ? f_.vc / w_.v : 0, tau = f_.Tc / T, d2 = delta * (1 + 1e-6L);
    const bool rising = d2 * (1 + d2 * f_.ResidualAlphaDelta(tau, d2)) > delta * (1 + delta * f_.ResidualAlphaDelta(tau, delta));
    // (A state at the lowest temperature may come out a rounding below it.)
    if (T < f_.Tmin && T > f_.Tmin * (1 - 1e-9L)) {
        T = f_.Tmin;
        residual(T, z, r1, r2);
    }
    if (OutsideRange() || !rising)
        return false;
    real x = kVapour;
    if (T < f_.Tc) {
        const real Psat = f_.SatPressure(T);
        x = QualityAt(T, w_.v, 1 / f_.SatLiquidDensity(T), 1 / f_.SatVaporDensity(T), Psat);
        // QualityAt evaluated the equation elsewhere: the state once more.
        residual(T, z, r1, r2);
        if (x >= 0 && x <= 1) {
            // A liquid's pressure is known from y and s only to what their
            // residual (1e-7) leaves of it, 1e-7 over v: 7e-5 kPa for R600's
            // liquid at 136.86 K, whose saturation pressure is 0.00098 kPa
            // (its h and s those of its saturated liquid to 1e-9). A liquid
            // found that close below the saturation pressure is the liquid
            // at it; the state of a little lower temperature and quality
            // 0.00027 with the same h and s (v 5.5 m3/kg) is not taken.
            if (!(w_.v < f_.vc && Psat - w_.P <= 10 * 1e-7L / w_.v))
                return false;
            w_.P = std::max(w_.P, Psat);
            x = kLiquid;
        }
    }
    w_.x = x;
    return true;
}

bool HelmholtzPairSolver::WetStateOfYS(real y, real s, std::int32_t k)
{
    if (singlePhaseOnly_ || !(f_.Tmin < SaturationTop()))
        return false;
    // The two qualities that y and s give at T along the saturation line
    // agree at the wet state (the saturated states among them).
    auto F = [&](real T) {
        Saturated L, V;
        SaturatedStates(T, L, V);
        const real xs = (s - L.s) / (V.s - L.s), xy = (y - L.Value(k)) / (V.Value(k) - L.Value(k));
        return xy - xs;
    };
    real T = 0;
    const HelmholtzWorkingState saved = w_;
    if (!ScanForRoot(f_.Tmin, SaturationTop(), kScanPoints, false, F, T)) {
        w_ = saved;
        return false;
    }
    Saturated L, V;
    SaturatedStates(T, L, V);
    real x = (s - L.s) / (V.s - L.s);
    if (!(x >= -1e-6L && x <= 1 + 1e-6L)) {
        w_ = saved;
        return false;
    }
    x = std::clamp(x, real(0), real(1));
    w_.T = T;
    w_.x = x;
    w_.v = L.v + x * (V.v - L.v);
    w_.s = s;
    if (k == hiH) {
        w_.h = y;
        w_.u = y - w_.P * w_.v;
    } else {
        w_.u = y;
        w_.h = y + w_.P * w_.v;
    }
    return true;
}

// (h, s), (u, s): a secant on the volume, each evaluation a whole (y, v) solve.
void HelmholtzPairSolver::YS(real y, real s, std::int32_t k)
{
    // Each volume the secant tries is a (y, v) search of its own: first as
    // the formulation has it, then (when that fails) with the (y, v)
    // routine's own second search, by a coarser scan.
    bool secondSearch = false;
    auto eval = [&](real v) {
        const int saved = scanPoints_;
        scanPoints_ = secondSearch ? kScanPoints / 5 : 0;
        YV(y, v, k);
        scanPoints_ = saved;
        return s - w_.s;
    };
    auto guard = [](real& v, real vPrevious, int) {
        if (v < 0)
            v = vPrevious / 2;
        return true;
    };
    real v = 0;
    const int count = BracketedSecant(f_.vc / 2, 1.05L, eval, guard, kNoExtraHalving, v);
    if (ErrorNumber == 0 && count <= 50 && !OutsideRange() && StateOfItsTP())
        return;
    // A search the user stopped is not searched again.
    if (ErrorNumber == 58 || UserStopFlag) {
        ErrorNumber = 213;
        return;
    }
    const bool failed = ErrorNumber > 0 || count > 50;
    const HelmholtzWorkingState found = w_;
    // From its start at vc/2 the residual in v is flat across the dome, and
    // the secant does not reach a compressed liquid, whose residual is steep
    // and of one sign there: Newton's method on the equation of state from
    // the saturated liquid of entropy s finds it. (Next to the line a wet
    // state of a little lower temperature has the same h and s too: the
    // liquid, the state of the pair's round trip, is taken first.)
    ErrorNumber = 0;
    if (LiquidNewton(y, s, k) && StateOfItsTP())
        return;
    if (ErrorNumber == 58) {
        ErrorNumber = 213;
        return;
    }
    // A wet or saturated state along the line whose two qualities agree
    // (Neon's saturated liquid at 42.2655 K from its own h and s ended
    // below the range, at 18.195 K, whose pressure and volume were given).
    ErrorNumber = 0;
    if (WetStateOfYS(y, s, k))
        return;
    if (ErrorNumber == 58) {
        ErrorNumber = 213;
        return;
    }
    // The volume secant again, each (y, v) run searched again where it
    // fails (at the lowest temperature, where the saturated states end).
    ErrorNumber = 0;
    secondSearch = true;
    const int again = BracketedSecant(f_.vc / 2, 1.05L, eval, guard, kNoExtraHalving, v);
    if (ErrorNumber == 0 && again <= 50 && !OutsideRange() && StateOfItsTP())
        return;
    if (ErrorNumber == 58) {
        ErrorNumber = 213;
        return;
    }
    ErrorNumber = 0;
    // Searched again by pressure: along a line of constant h (or u) the
    // entropy falls as the pressure rises, so that one change of sign over
    // the fluid's pressures brackets the state, a compressed liquid included
    // (whose residual in v is flat across the dome and steep in the liquid,
    // where the volume secant does not reach).
    real P = 0;
    auto byP = [&](real p) {
        PY(p, y, k);
        return s - w_.s;
    };
    // Below the saturation pressure of the lowest temperature there are only
    // vapours within the range; the liquids begin at it, and a liquid near
    // saturation there has its state just above it (beyond the 1e-7 window
    // in which the (T, P) runs of the (P, y) search take P for saturation).
    const real PsatLow = f_.SatPressure(f_.Tmin);
    const bool split = PsatLow > 1e-6L && PsatLow < f_.Pmax;
    // Each point is a whole (P, y) search: a coarser scan.
    constexpr int points = kScanPoints / 3;
    const bool rooted = split ? ScanForRoot(PsatLow * (1 + 1e-6L), f_.Pmax, points, true, byP, P) ||
                                    (ErrorNumber != 58 && ScanForRoot(1e-6L, PsatLow, points, true, byP, P))
                              : ScanForRoot(1e-6L, f_.Pmax, points, true, byP, P);
    if (!rooted) {
        if (failed || ErrorNumber == 58) {
            ErrorNumber = 213;
            return;
        }
        w_ = found;
        ErrorNumber = 0;
    }
}

bool HelmholtzPairSolver::AtCriticalValue(real y, real x, std::int32_t k)
{
    // The search along the saturation line stops short of Tc, where the
    // critical point ends it: y there (to the rounding of the user's units)
    // is the critical point's.
    const HelmholtzWorkingState found = w_;
    CriticalPoint(x);
    const real yc = w_.Value(k);
    if (std::fabs(y - yc) <= 1e-9L * std::max<real>(std::fabs(yc), k == hiV ? 0 : 1)) {
        ErrorNumber = 0;
        return true;
    }
    w_ = found;
    return false;
}

bool HelmholtzPairSolver::StateOfItsTP()
{
    if (w_.x >= 0 && w_.x <= 1)
        return true;
    const HelmholtzWorkingState found = w_;
    ErrorNumber = 0;
    TP(found.T, found.P);
    // A pressure within the saturation window cannot tell its phase: the
    // state found stands.
    const bool same = ErrorNumber == 204 || (ErrorNumber == 0 && std::fabs(w_.v - found.v) <= 1e-6L * found.v);
    const bool stopped = ErrorNumber == 58;
    w_ = found;
    ErrorNumber = stopped ? 58 : 0;
    return same;
}

void HelmholtzPairSolver::RefuseOffSaturationLine(real y, real x, std::int32_t k, real top)
{
    // The least and greatest y at quality x along the line: its ends, and
    // between them an extremum (a saturated vapour's h has its greatest
    // value below Tc), each sampled and then narrowed by a golden section.
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    auto at = [&](real T) {
        Saturated L, V;
        SaturatedStates(T, L, V);
        return L.Value(k) + x * (V.Value(k) - L.Value(k));
    };
    constexpr int points = 200;
    real low = at(f_.Tmin), high = low;
    int iLow = 0, iHigh = 0;
    auto temperature = [&](int i) { return f_.Tmin + (top - f_.Tmin) * i / points; };
    for (int i = 1; i <= points; ++i) {
        const real value = at(temperature(i));
        if (value < low) {
            low = value;
            iLow = i;
        }
        if (value > high) {
            high = value;
            iHigh = i;
        }
    }
    auto refine = [&](int i, real sign, real& extreme) {
        if (i == 0 || i == points)
            return;
        constexpr real g = 0.6180339887498948482L;
        real a = temperature(i - 1), b = temperature(i + 1);
        for (int n = 0; n < 100 && b - a > 1e-12L * b; ++n) {
            const real c = b - g * (b - a), d = a + g * (b - a);
            if (sign * at(c) > sign * at(d))
                b = d;
            else
                a = c;
        }
        extreme = sign > 0 ? std::max(extreme, at((a + b) / 2)) : std::min(extreme, at((a + b) / 2));
    };
    refine(iLow, -1, low);
    refine(iHigh, 1, high);
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
    // In the user's units, as the value was given.
    auto user = [&](real value) {
        ConvertPropertyFromSI(k, value);
        if (UnitSystem.MolarBasis())
            value *= f_.M;
        return value;
    };
    const char* name = k == hiH ? "h" : k == hiU ? "u" : k == hiS ? "s" : "v";
    const std::string units = GetPropertyUnitText(k);
    const std::string quality = "x = " + HelmholtzDigitsText(x, 6);
    if (f_.HelpId >= 1)
        PendingHelpContext = f_.HelpId;
    SetError(137,
             HelmholtzTemperatureRangeText(f_.Tmin, f_.SaturationTmax > 0 ? f_.SaturationTmax : f_.Tc) +
                 " for a saturated or two-phase state (" + std::string(name) + " [" + units + "] from " +
                 HelmholtzLimitText(user(low), RangeLimit::Lower, 7) + " to " +
                 HelmholtzLimitText(user(high), RangeLimit::Upper, 7) +
                 " at " + quality + ")",
             // (The range already says that no such state has it; the
             // message is cut at 255 characters, which cut this clause.)
             "that of " + std::string(name) + " = " + HelmholtzDigitsText(user(y), 9) + " " + units + " at " + quality);
}

// (h, x), (u, x), (s, x), (v, x): a secant on T along the saturation line.
void HelmholtzPairSolver::YX(real y, real x, std::int32_t k)
{
    if (x < 0 || x > 1) {
        ErrorNumber = 211;
        return;
    }
    auto eval = [&](real T) {
        Saturated L, V;
        SaturatedStates(T, L, V);
        if (k == hiH && L.v < 0)
            ErrorNumber = 210;
        return y - (L.Value(k) + x * (V.Value(k) - L.Value(k)));
    };
    auto guard = [&](real& T, real Tprevious, int count) {
        if (T < 0)
            T = Tprevious / 2;
        if (T > f_.Tc)
            T = Tprevious + (f_.Tc - Tprevious) / (count + 1);
        else if (k == hiV && T < f_.Tmin)
            T = Tprevious + (f_.Tmin - Tprevious) / (count + 1);
        return true;
    };
    real T = 0;
    const int count = BracketedSecant(0.7L * f_.Tc, 1.01L, eval, guard, kNoExtraHalving, T);
    const bool failed = count >= 50 || T >= f_.Tc || (k == hiH && ErrorNumber > 0);
    const real top = SaturationTop();
    if (failed || (ErrorNumber == 0 && (T < f_.Tmin || T > top))) {
        // Searched again along the saturation line, from the lowest
        // temperature (which the (v, x) guard approaches but never reaches)
        // to the top of the line: the secant can end below the range, on
        // the ancillary equations' extrapolation, where no saturated state
        // of the fluid lies.
        const real Tfound = T;
        if (ErrorNumber == 58 || !ScanForRoot(f_.Tmin, top, kScanPoints, false, eval, T)) {
            if (ErrorNumber != 58 && AtCriticalValue(y, x, k))
                return;
            if (ErrorNumber == 58) {
                ErrorNumber = 210;
                return;
            }
            // Beyond the top the state is refused as every saturated state
            // there is; otherwise no saturated state has y at x.
            if (!failed && Tfound > top && Tfound < f_.Tc) {
                T = Tfound;
                ErrorNumber = 0;
            } else {
                RefuseOffSaturationLine(y, x, k, top);
                return;
            }
        }
    }
    // A saturated state its type's rows refuse is no answer where another
    // temperature whose state holds has y at x too (a line of constant
    // quality turns near Tc: n-pentane's v at x = 0.5 has a second root
    // where that quality does not hold), nor where the critical point has it
    // (the ancillary liquid's volume reaches the critical one a little below
    // Tc, beyond where it holds).
    if (!f_.RangeCheckOff && f_.SaturationRange && !f_.SaturationRange->Holds(T, x)) {
        auto held = [&](real t) {
            return f_.SaturationRange->Holds(t, x) ? eval(t) : std::numeric_limits<real>::quiet_NaN();
        };
        real other = 0;
        if (ScanForRoot(f_.Tmin, top, kScanPoints, false, held, other))
            T = other;
        else if (ErrorNumber == 58)
            return;
        else if (AtCriticalValue(y, x, k))
            return;
        ErrorNumber = 0;
    }
    Saturated L, V;
    SaturatedStates(T, L, V);
    w_.T = T;
    w_.x = x;
    w_.v = L.v + x * (V.v - L.v);
    switch (k) {
    case hiH:
        w_.h = y;
        w_.s = L.s + x * (V.s - L.s);
        w_.u = y - w_.P * w_.v;
        break;
    case hiU:
        w_.u = y;
        w_.s = L.s + x * (V.s - L.s);
        w_.h = y + w_.P * w_.v;
        break;
    case hiS:
        w_.s = y;
        w_.u = L.u + x * (V.u - L.u);
        w_.h = w_.u + w_.P * w_.v;
        break;
    default:  // v
        w_.v = y;
        w_.u = L.u + x * (V.u - L.u);
        w_.s = L.s + x * (V.s - L.s);
        w_.h = w_.u + w_.P * w_.v;
        break;
    }
    ErrorNumber = 0;
}

} // namespace kav
