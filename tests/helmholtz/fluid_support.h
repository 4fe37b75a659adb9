// Helpers of the fluid-type tests: the types made by the substance factory,
// pressure and derived properties straight from the Helmholtz energy, and the
// phase equilibrium of an equation of state.
#pragma once

#include "properties/helmholtz/helmholtz_fluid.h"
#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/helmholtz_fluids.h"
#include "properties/substance_factory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kav {

// The object the factory makes for a substance row, as a Helmholtz fluid.
inline std::unique_ptr<THelmholtzFluid> MakeFluid(std::int32_t row)
{
    RegisterHelmholtzFluids();
    TSubstance* s = CreateSubstanceObject(row);
    auto* fluid = dynamic_cast<THelmholtzFluid*>(s);
    if (!fluid)
        delete s;
    return std::unique_ptr<THelmholtzFluid>(fluid);
}

// p (kPa) at T (K) and rho (kg/m3) through the type's own operations.
inline real PressureAt(THelmholtzFluid& f, real T, real rho)
{
    const real delta = rho * f.vc;
    return rho * f.GasConstant() * T * (1 + delta * f.ResidualAlphaDelta(f.Tc / T, delta));
}

// cv, cp (kJ/kg-K) and the speed of sound (m/s) from the exact derivatives of
// a type's coefficient file.
struct DerivedProperties {
    real cv = 0, cp = 0, w = 0;
};

inline DerivedProperties DerivedAt(THelmholtzEquationFluid& f, real T, real rho)
{
    const real tau = f.Tc / T, delta = rho * f.vc, Rs = f.GasConstant();
    const HelmholtzDerivatives a0 = f.IdealTerms(tau, delta, kAlphaAll);
    const HelmholtzDerivatives ar = f.ResidualTerms(tau, delta, kAlphaAll);
    const real tt = tau * tau * (a0.tauTau + ar.tauTau);
    const real dp = 1 + delta * ar.delta - delta * tau * ar.deltaTau;
    const real dd = 1 + 2 * delta * ar.delta + delta * delta * ar.deltaDelta;
    return {-tt * Rs, -tt * Rs + Rs * dp * dp / dd, std::sqrt(Rs * 1000 * T * (dd - dp * dp / tt))};
}

// The saturated states of the equation of state at T: equal pressure and
// Gibbs energy of the two phases, by Newton's method on ln rho from the
// densities given (the engine's own, HelmholtzPairSolver). False when it
// does not converge to two phases.
inline bool EquationSaturation(THelmholtzFluid& f, real T, real& P, real& rhoL, real& rhoV)
{
    HelmholtzWorkingState w;
    return HelmholtzPairSolver(f, w).EquilibriumDensities(T, rhoL, rhoV, &P);
}

} // namespace kav
