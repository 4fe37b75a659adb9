#include "properties/helmholtz/helmholtz_fluid.h"

#include "runtime/error_state.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace kav {

real THelmholtzFluid::ResidualAlphaDelta(real tau, real delta)
{
    return (ResidualAlpha(tau, 1.001L * delta) - ResidualAlpha(tau, 0.999L * delta)) / (1.001L * delta - 0.999L * delta);
}

real THelmholtzFluid::IdealAlphaTau(real tau, real delta)
{
    return (IdealAlpha(1.0001L * tau, delta) - IdealAlpha(0.9999L * tau, delta)) / (1.0001L * tau - 0.9999L * tau);
}

real THelmholtzFluid::ResidualAlphaTau(real tau, real delta)
{
    return (ResidualAlpha(1.001L * tau, delta) - ResidualAlpha(0.999L * tau, delta)) / (1.001L * tau - 0.999L * tau);
}

real THelmholtzFluid::SatTemperature(real P)
{
    ErrorNumber = 0;
    // F(T) = P - SatPressure(T); a trial above Tc costs a penalty residual and
    // is never passed to SatPressure.
    auto F = [&](real T) { return T > Tc ? 9.99e9L : P - SatPressure(T); };
    real T1 = 0.7L * Tc, T2 = 1.01L * T1;
    real F1 = F(T1), F2 = F(T2);
    real Tn = T2;
    int count = 0;
    while (true) {
        ++count;
        PollUserBreak();
        if (ErrorNumber == 58)
            return Tn;
        real step = (T2 - T1) * F2 / (F2 - F1);
        Tn = T2 - step;
        real Fn = F(Tn);
        for (int k = 0; k < 10 && (std::fabs(Fn) > std::fabs(F2) || Tn > Tc); ++k) {
            step /= 2;
            Tn = T2 - step;
            Fn = F(Tn);
        }
        T1 = T2;
        F1 = F2;
        T2 = Tn;
        F2 = Fn;
        // The residual's tolerance is 1e-6 kPa, relative below 1 kPa: at the
        // lowest temperatures of some fluids 1e-6 kPa is several per cent of
        // the saturation pressure, and would leave T some 0.1 K off.
        if (std::fabs(Fn) < 1e-6L * std::min<real>(1, P) || std::fabs(T1 - T2) < 0.001L || count > 100)
            break;
    }
    if (count > 100)
        ErrorNumber = 210;
    return Tn;
}

real THelmholtzFluid::SatDensityAtT(real T, real rho0, bool liquid)
{
    const real Psat = SatPressure(T);
    const real tau = Tc / T;
    const real RsT = GasConstant() * T;
    auto F = [&](real rho) {
        const real delta = rho * vc;
        return rho * RsT * (1 + delta * ResidualAlphaDelta(tau, delta)) - Psat;
    };
    real rho1 = rho0, rho2 = 1.001L * rho0;
    real F1 = F(rho1);
    real next = rho0;
    int count = 0;
    while (true) {
        ++count;
        PollUserBreak();
        if (ErrorNumber == 58)
            return rho0;
        const real F2 = F(rho2);
        if (F2 == F1)
            return rho0;
        next = rho2 - F2 * (rho2 - rho1) / (F2 - F1);
        // A negative iterate is replaced by half the last one: a fixed rule,
        // so that the same call always gives the same density.
        if (next < 0)
            next = rho2 / 2;
        rho1 = rho2;
        F1 = F2;
        rho2 = next;
        if (count > 15 || std::fabs(F1) < 0.001L)
            break;
    }
    // The secant's density, where it is one of the start's phase. Near Tc a
    // start value some per cent off can stall the secant beside a spinodal,
    // or carry it to the other phase's density or between the two (where a
    // liquid's heat capacity comes out negative).
    const bool converged = count <= 15;
    const bool ownPhase = converged && (liquid ? next * vc > 1 : next * vc < 1) && RisingPressure(T, next);
    if (ownPhase || !(T < Tc) || !(Psat > 0))
        return converged ? next : rho0;
    real rho = 0, reach = 0;
    if (BranchDensity(T, Psat, liquid ? IsothermBranch::Through : IsothermBranch::FromZero,
                      liquid ? std::max(rho0, 1.02L / vc) : 0, rho, reach))
        return rho;
    // The phase has no density at SatPressure(T) (near Tc, where the
    // ancillary pressure of some fluids lies above the greatest pressure of
    // the equation's vapour branch): the start value, not the other phase's
    // density that the secant may have come to.
    return rho0;
}

bool THelmholtzFluid::RisingPressure(real T, real rho)
{
    const real tau = Tc / T;
    const real d1 = rho * vc, d2 = d1 * (1 + 1e-6L);
    return d2 * (1 + d2 * ResidualAlphaDelta(tau, d2)) > d1 * (1 + d1 * ResidualAlphaDelta(tau, d1));
}

bool THelmholtzFluid::BranchDensity(real T, real P, IsothermBranch branch, real from, real& rho, real& reach)
{
    const real tau = Tc / T, RsT = GasConstant() * T;
    auto pressure = [&](real r) {
        const real d = r * vc;
        return r * RsT * (1 + d * ResidualAlphaDelta(tau, d));
    };
    // The residual as the (T, P) density iteration takes it: in kPa, relative
    // to P below 1 kPa where the density is a gas's.
    auto residual = [&](real r, real p) { return (p - P) / std::min<real>(1, std::max(P, 1e-3L * r * RsT)); };
    // No state of any fluid's range lies beyond 12 times its critical density.
    constexpr real kHighest = 12;
    real a = branch == IsothermBranch::FromZero ? std::min(0.5L * P / RsT, 1e-3L / vc) : from;
    if (!(a > 0) || !(a * vc < kHighest))
        return false;
    // A branch through a density is walked from where its pressure rises:
    // a start between the phases' spinodals moves up to the liquid's.
    if (branch == IsothermBranch::Through)
        for (int k = 0; k < 1000 && !RisingPressure(T, a); ++k)
            if (!((a *= 1.01L) * vc < kHighest))
                return false;
    real pa = pressure(a);
    if (!std::isfinite(pa))
        return false;
    // Up the branch while its pressure is below P (down it while above).
    const bool up = branch == IsothermBranch::FromZero || pa < P;
    const real factor = branch == IsothermBranch::FromZero ? 1.05L : up ? 1.01L : 1 / 1.01L;
    auto beyond = [&](real p) { return up ? p >= P : p <= P; };
    reach = pa;
    real before = a;  // the point before a, for the extremum's bracket
    real b = a, pb = pa;
    bool bracketed = beyond(pa);
    bool crossedLoop = false;
    for (int step = 0; !bracketed; ++step) {
        PollUserBreak();
        if (ErrorNumber == 58 || step > 3000)
            return false;
        b = a * factor;
        if (!(b * vc < kHighest) || !(b * vc > 1e-12L))
            return false;
        pb = pressure(b);
        if (!std::isfinite(pb))
            return false;
        if (beyond(pb)) {
            bracketed = true;
            break;
        }
        if (up ? pb < pa : pb > pa) {
            // The branch turns within [before, b]: its extremum, by a golden
            // section, either passes P (the root lies before it) or ends the
            // branch.
            constexpr real g = 0.6180339887498948482L;
            real lo = std::min(before, b), hi = std::max(before, b);
            real c = hi - g * (hi - lo), d = lo + g * (hi - lo);
            real pc = pressure(c), pd = pressure(d);
            auto better = [&](real p1, real p2) { return up ? p1 > p2 : p1 < p2; };
            for (int k = 0; k < 100 && hi - lo > 1e-12L * hi; ++k) {
                if (better(pc, pd)) {
                    hi = d;
                    d = c;
                    pd = pc;
                    c = hi - g * (hi - lo);
                    pc = pressure(c);
                } else {
                    lo = c;
                    c = d;
                    pc = pd;
                    d = lo + g * (hi - lo);
                    pd = pressure(d);
                }
                if (beyond(pc) || beyond(pd))
                    break;
            }
            real xe = better(pc, pd) ? c : d, pe = better(pc, pd) ? pc : pd;
            if (!beyond(pe)) {
                reach = up ? std::max(reach, pe) : std::min(reach, pe);
                // Above Tc the fluid has one phase; an equation whose own
                // critical point lies above the type's Tc still has a loop
                // about the critical density there, and the state beyond it
                // is the fluid's: the walk goes on across the loop, to where
                // the pressure rises again.
                if (!(branch == IsothermBranch::FromZero && !(T < Tc) && !crossedLoop && xe * vc < 2))
                    return false;
                crossedLoop = true;
                real c2 = xe, p2 = pe;
                do {
                    a = c2;
                    pa = p2;
                    c2 = a * 1.01L;
                    p2 = pressure(c2);
                } while (p2 < pa && c2 * vc < kHighest && std::isfinite(p2));
                if (!std::isfinite(p2) || !(c2 * vc < kHighest))
                    return false;
                before = a;
                a = c2;
                pa = p2;
                if (!beyond(pa))
                    continue;
                // P lies between the point before and the one past the loop.
                xe = a;
                pe = pa;
            }
            b = xe;
            pb = pe;
            a = before;
            pa = pressure(a);
            bracketed = true;
            break;
        }
        reach = up ? std::max(reach, pb) : std::min(reach, pb);
        before = a;
        a = b;
        pa = pb;
    }
    // Regula falsi with the Illinois correction within [a, b], where the
    // residual changes sign.
    real Fa = residual(a, pa), Fb = residual(b, pb);
    if (std::fabs(Fb) < 1e-7L) {
        rho = b;
        return true;
    }
    int side = 0;
    for (int count = 0; count < 300; ++count) {
        real c = b - Fb * (b - a) / (Fb - Fa);
        if (!(c > std::min(a, b) && c < std::max(a, b)) || count >= 100)
            c = (a + b) / 2;
        const real Fc = residual(c, pressure(c));
        if (!std::isfinite(Fc))
            return false;
        if (std::fabs(Fc) < 1e-7L) {
            rho = c;
            return true;
        }
        IllinoisStep(a, b, Fa, Fb, side, c, Fc);
        if (std::fabs(b - a) <= 1e-18L * std::max(a, b)) {
            rho = std::fabs(Fa) < std::fabs(Fb) ? a : b;
            return true;
        }
    }
    return false;
}

real THelmholtzEquationFluid::IdealAlpha(real tau, real delta)
{
    return ideal_->Evaluate(tau, delta, kAlpha).alpha;
}

real THelmholtzEquationFluid::ResidualAlpha(real tau, real delta)
{
    return residual_->Evaluate(tau, delta, kAlpha).alpha;
}

real THelmholtzEquationFluid::ResidualAlphaDelta(real tau, real delta)
{
    return residual_->Evaluate(tau, delta, kAlphaDelta).delta;
}

real THelmholtzEquationFluid::IdealAlphaTau(real tau, real delta)
{
    return ideal_->Evaluate(tau, delta, kAlphaTau).tau;
}

real THelmholtzEquationFluid::ResidualAlphaTau(real tau, real delta)
{
    return residual_->Evaluate(tau, delta, kAlphaTau).tau;
}

const THelmholtzEquationFluid::Equation& THelmholtzEquationFluid::LoadEquation(const char* fileName)
{
    static std::map<std::string, std::unique_ptr<Equation>, std::less<>> loaded;
    const auto found = loaded.find(fileName);
    if (found != loaded.end())
        return *found->second;
    auto equation = std::make_unique<Equation>();
    const CoefficientFile& file = CoefficientFile::Shipped(fileName);
    equation->residual.Load(file);
    equation->ideal.Load(file);
    equation->saturation = HelmholtzSaturationRange::FromTable(file.Find("saturation_range"));
    const Equation& result = *equation;
    loaded.emplace(fileName, std::move(equation));
    return result;
}

} // namespace kav
