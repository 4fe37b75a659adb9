#include "properties/helmholtz/helmholtz_pairs.h"

#include "runtime/error_state.h"

#include <cfenv>
#include <cmath>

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

void HelmholtzPairSolver::StateTV(real tau, real delta)
{
    w_.P = w_.u = w_.h = w_.s = -999;
    w_.T = f_.Tc / tau;
    w_.v = f_.vc / delta;
    const real T = w_.T, v = w_.v;
    if (T < f_.Tc) {
        const real vL = 1 / f_.SatLiquidDensity(T);
        if (std::fabs(v - vL) < 1e-9L) {
            w_.P = f_.SatPressure(T);
            UHS(tau, f_.vc / v, w_.u, w_.h, w_.s);
            return;
        }
        const real vV = 1 / f_.SatVaporDensity(T);
        if (std::fabs(v - vV) < 1e-9L) {
            w_.P = f_.SatPressure(T);
            UHS(tau, f_.vc / v, w_.u, w_.h, w_.s);
            return;
        }
        if (vL <= v && v <= vV) {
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

void HelmholtzPairSolver::Run(std::int32_t i1, std::int32_t i2, real v1, real v2)
{
    // h, u, s and v arrive per unit mass.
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
    real factor = 0.9L;
    if (P / f_.Pc > 10)
        factor = 1 + 0.1L * (P / f_.Pc - 10) * std::exp(-0.36L * T / f_.Tc);
    bool liquidStart = false;
    real v0 = 0;
    if (T < f_.Tc) {
        const real Psat = f_.SatPressure(T);
        if (std::fabs(P - Psat) < 1e-7L) {
            ErrorNumber = 204;
            return;
        }
        if (P > Psat) {
            liquidStart = true;
            v0 = 1 / f_.SatLiquidDensity(T);
        }
    }
    if (!liquidStart)
        v0 = factor * Rs_ * T / P;
    int count = 0;
    real delta = DensityIteration(T, P, v0, count);
    if (ErrorNumber == 58)
        return;
    if (count >= 50 || ErrorNumber > 0) {
        v0 = (liquidStart ? 0.9L : 0.6L) * Rs_ * T / P;
        delta = DensityIteration(T, P, v0, count);
        if (count >= 50 || ErrorNumber > 0) {
            ErrorNumber = 210;
            return;
        }
    }
    real tau = f_.Tc / T;
    if (tau == 1)
        tau = 0.999999L;
    // The density found is one phase's: a compressed liquid whose density
    // lies below the ancillary saturated liquid's is still a liquid.
    SinglePhase(tau, delta);
    w_.P = P;
    w_.x = kVapour;
    if (T < f_.Tc && w_.v < 1 / f_.SatVaporDensity(T))
        w_.x = kLiquid;
}

real HelmholtzPairSolver::DensityIteration(real T, real P, real v0, int& count)
{
    real tau = f_.Tc / T;
    if (tau == 1)
        tau = 0.999999L;
    const real RsT = Rs_ * T;
    auto F = [&](real delta) { return delta / f_.vc * RsT * (1 + delta * f_.ResidualAlphaDelta(tau, delta)) - P; };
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
    return d2;
}

// (T, h), (T, u), (T, s): the lever rule inside the dome, else a secant on the density.
void HelmholtzPairSolver::TY(real T, real y, std::int32_t k)
{
    const real tau = f_.Tc / T;
    real rho0;
    real x;
    if (T <= f_.Tc) {
        Saturated L, V;
        SaturatedStates(T, L, V);
        const real yL = L.Value(k), yV = V.Value(k);
        if (yL <= y && y <= yV) {
            x = (y - yL) / (yV - yL);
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
        if (y < yL) {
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
    if (count > 50 || ErrorNumber > 0) {
        ErrorNumber = 210;
        return;
    }
    w_.x = x;
}

// (T, v): direct.
void HelmholtzPairSolver::TV(real T, real v)
{
    const real tau = f_.Tc / T;
    if (T <= f_.Tc) {
        const real vL = 1 / f_.SatLiquidDensity(T);
        const real vV = 1 / f_.SatVaporDensity(T);
        if (vL <= v && v <= vV) {
            Saturated L, V;
            SaturatedStates(T, L, V);
            const real x = (v - L.v) / (V.v - L.v);
            w_.T = T;
            w_.v = v;
            w_.x = x;
            w_.u = L.u + x * (V.u - L.u);
            w_.s = L.s + x * (V.s - L.s);
            w_.h = w_.P * v + w_.u;
            return;
        }
        StateTV(tau, f_.vc / v);
        w_.x = v <= vV ? kLiquid : kVapour;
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
    if (T > f_.Tc) {
        ErrorNumber = 209;
        return;
    }
    if (x < 0 || x > 1) {
        ErrorNumber = 211;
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

// (P, h), (P, u), (P, s): the lever rule inside the dome, else a secant on T
// whose every evaluation is a whole (T, P) solve.
void HelmholtzPairSolver::PY(real P, real y, std::int32_t k)
{
    real T0;
    real x;
    if (P < f_.Pc) {
        const real Tsat = f_.SatTemperature(P);
        Saturated L, V;
        SaturatedStates(Tsat, L, V);
        const real yL = L.Value(k), yV = V.Value(k);
        if (yL <= y && y <= yV) {
            x = (y - yL) / (yV - yL);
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
        if (y <= yV) {
            T0 = 0.95L * Tsat;
            x = kLiquid;
        } else {
            T0 = 1.1L * Tsat;
            x = kVapour;
        }
    } else {
        T0 = f_.Tc;
        x = kVapour;
    }
    auto eval = [&](real T) {
        TP(T, P);
        return y - w_.Value(k);
    };
    real T = 0;
    const int count = BracketedSecant(T0, 1.01L, eval, kNoGuard, kNoExtraHalving, T);
    if (count >= 50) {
        ErrorNumber = 210;
        return;
    }
    w_.x = x;
}

// (P, v): a secant on tau.
void HelmholtzPairSolver::PV(real P, real v)
{
    const real delta = f_.vc / v;
    auto eval = [&](real tau) {
        StateTV(tau, delta);
        const real F = P - w_.P;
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
    if (count >= 50) {
        ErrorNumber = 210;
        return;
    }
    w_.T = f_.Tc / tau;
    if (ErrorNumber > 0)
        return;
    w_.x = kVapour;
    if (w_.T < f_.Tc) {
        const real vL = 1 / f_.SatLiquidDensity(w_.T);
        const real vV = 1 / f_.SatVaporDensity(w_.T);
        if (vL <= v && v <= vV)
            w_.x = (v - vL) / (vV - vL);
        else
            w_.x = v <= vV ? kLiquid : kVapour;
    }
}

// (P, x): the lever rule at the saturation temperature.
void HelmholtzPairSolver::PX(real P, real x)
{
    if (P > f_.Pc) {
        ErrorNumber = 209;
        return;
    }
    if (x < 0 || x > 1) {
        ErrorNumber = 211;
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
    if (ErrorNumber > 0 || count > 50) {
        ErrorNumber = 213;
        return;
    }
    if (w_.T > f_.Tc) {
        w_.x = kVapour;
        return;
    }
    const real vL = 1 / f_.SatLiquidDensity(w_.T);
    const real vV = 1 / f_.SatVaporDensity(w_.T);
    if (v < vL)
        w_.x = kLiquid;
    else if (v > vV)
        w_.x = kVapour;
    else
        w_.x = (v - vL) / (vV - vL);
}

// (h, s), (u, s): a secant on the volume, each evaluation a whole (y, v) solve.
void HelmholtzPairSolver::YS(real y, real s, std::int32_t k)
{
    auto eval = [&](real v) {
        YV(y, v, k);
        return s - w_.s;
    };
    auto guard = [](real& v, real vPrevious, int) {
        if (v < 0)
            v = vPrevious / 2;
        return true;
    };
    real v = 0;
    const int count = BracketedSecant(f_.vc / 2, 1.05L, eval, guard, kNoExtraHalving, v);
    if (ErrorNumber > 0 || count > 50)
        ErrorNumber = 213;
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
    if (count >= 50 || T >= f_.Tc || (k == hiH && ErrorNumber > 0)) {
        ErrorNumber = 210;
        return;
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
