#include "properties/helmholtz/helmholtz_fluid.h"

#include "runtime/error_state.h"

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
        if (std::fabs(Fn) < 1e-6L || std::fabs(T1 - T2) < 0.001L || count > 100)
            break;
    }
    if (count > 100)
        ErrorNumber = 210;
    return Tn;
}

real THelmholtzFluid::SatDensityAtT(real T, real rho0)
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
    return count > 15 ? rho0 : next;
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
    const Equation& result = *equation;
    loaded.emplace(fileName, std::move(equation));
    return result;
}

} // namespace kav
