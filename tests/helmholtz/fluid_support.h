// Helpers of the fluid-type tests: the types made by the substance factory,
// pressure and derived properties straight from the Helmholtz energy, and the
// phase equilibrium of an equation of state.
#pragma once

#include "properties/helmholtz/helmholtz_fluid.h"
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
// densities given. False when it does not converge to two phases.
inline bool EquationSaturation(THelmholtzFluid& f, real T, real& P, real& rhoL, real& rhoV)
{
    const real tau = f.Tc / T, Rs = f.GasConstant();
    auto pg = [&](real lnRho, real& p, real& g) {
        const real rho = std::exp(lnRho), delta = rho * f.vc;
        const real ad = f.ResidualAlphaDelta(tau, delta);
        p = rho * Rs * T * (1 + delta * ad);
        g = f.ResidualAlpha(tau, delta) + delta * ad + lnRho;
    };
    real x[2] = {std::log(rhoL), std::log(rhoV)};
    for (int iteration = 0; iteration < 200; ++iteration) {
        real pl, gl, pv, gv;
        pg(x[0], pl, gl);
        pg(x[1], pv, gv);
        const real F0 = (pl - pv) / pv, F1 = gl - gv;
        real J[2][2];
        for (int k = 0; k < 2; ++k) {
            real y[2] = {x[0], x[1]};
            const real h = 1e-9L;
            y[k] += h;
            real pl2, gl2, pv2, gv2;
            pg(y[0], pl2, gl2);
            pg(y[1], pv2, gv2);
            J[0][k] = ((pl2 - pv2) / pv - F0) / h;
            J[1][k] = ((gl2 - gv2) - F1) / h;
        }
        const real det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
        const real d0 = (F0 * J[1][1] - F1 * J[0][1]) / det, d1 = (J[0][0] * F1 - J[1][0] * F0) / det;
        real scale = 1;
        while (std::fabs(d0 * scale) > 0.3L || std::fabs(d1 * scale) > 0.3L)
            scale /= 2;
        x[0] -= d0 * scale;
        x[1] -= d1 * scale;
        if (std::fabs(d0) < 1e-14L && std::fabs(d1) < 1e-14L) {
            rhoL = std::exp(x[0]);
            rhoV = std::exp(x[1]);
            // The vapour's pressure: the liquid's is a small difference of
            // large terms at low temperatures.
            pg(x[1], P, gv);
            return rhoL > 1.05L * rhoV;
        }
    }
    return false;
}

} // namespace kav
