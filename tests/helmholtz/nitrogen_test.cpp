// Nitrogen by the equation of Jacobsen, Stewart and Jahangiri (1986) against the
// publication's tables.
#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/nitrogen.h"
#include "runtime/error_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

struct Derived {
    real cv, cp, w;
};

Derived DerivedProperties(THelmholtzEquationFluid& f, real T, real v)
{
    const real tau = f.Tc / T, delta = f.vc / v, Rs = f.GasConstant();
    const HelmholtzDerivatives a0 = f.IdealTerms(tau, delta, kAlphaAll);
    const HelmholtzDerivatives ar = f.ResidualTerms(tau, delta, kAlphaAll);
    const real tt = tau * tau * (a0.tauTau + ar.tauTau);
    const real dp = 1 + delta * ar.delta - delta * tau * ar.deltaTau;
    const real dd = 1 + 2 * delta * ar.delta + delta * delta * ar.deltaDelta;
    return {-tt * Rs, -tt * Rs + Rs * dp * dp / dd, std::sqrt(Rs * 1000 * T * (dd - dp * dp / tt))};
}

// Half a unit in the last printed digit.
void ExpectPrinted(real got, real printed, int decimals, const std::string& what)
{
    EXPECT_LE(std::fabs(static_cast<double>(got - printed)), 0.5 * std::pow(10.0, -decimals) + 1e-9)
        << what << ": " << static_cast<double>(got) << " printed " << static_cast<double>(printed);
}

TEST(Nitrogen, SinglePhaseStatesOfTable22)
{
    // T K, P kPa, rho mol/L (with its decimals), h J/mol, s J/mol-K, cv, cp J/mol-K, w m/s.
    struct Row { real T, P, rho; int rhoDecimals; real h, s, cv, cp, w; };
    const Row rows[] = {
        {72, 40, 0.06824L, 5, 2046.1L, 157.48L, 23.32L, 32.87L, 170},
        {2000, 60, 0.00361L, 5, 64809, 256.32L, 27.66L, 35.98L, 879},
        {100, 80, 0.09773L, 5, 2864.8L, 161.43L, 20.92L, 29.71L, 202},
        {76, 100, 29.017L, 3, -3498.9L, 78.34L, 30.04L, 57.02L, 865},
        {300, 101.325L, 0.04063L, 5, 8716.5L, 191.66L, 20.82L, 29.17L, 353},
        {84, 200, 0.30798L, 5, 2285.3L, 147.73L, 26.17L, 38.54L, 177},
        {120, 300, 0.31156L, 5, 3380.9L, 155.42L, 21.10L, 30.62L, 219},
        {90, 400, 26.587L, 3, -2677.0L, 88.13L, 28.64L, 60.16L, 714},
        {64, 500, 30.945L, 3, -4168.7L, 68.56L, 31.25L, 56.43L, 1014},
        {1100, 600, 0.06548L, 5, 33442, 216.41L, 24.93L, 33.26L, 661},
        {102, 800, 1.1399L, 4, 2525.7L, 140.15L, 25.66L, 44.07L, 185},
    };
    THelmholtzNitrogen n2;
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(n2, w);
    const real M = n2.M;
    // h and s are compared as differences from the 300 K, 101.325 kPa state:
    // this program's ideal-part constants put their zero elsewhere.
    ErrorNumber = 0;
    solver.Run(hiT, hiP, 300, 101.325L);
    const real h300 = w.h * M, s300 = w.s * M;
    for (const Row& r : rows) {
        const std::string at = "T " + std::to_string(static_cast<double>(r.T)) + " P " + std::to_string(static_cast<double>(r.P));
        ErrorNumber = 0;
        solver.Run(hiT, hiP, r.T, r.P);
        ASSERT_EQ(ErrorNumber, 0) << at;
        ExpectPrinted(1 / (w.v * M), r.rho, r.rhoDecimals, at + " rho");
        EXPECT_NEAR(static_cast<double>(w.h * M - h300), static_cast<double>(r.h - 8716.5L), r.h > 10000 ? 0.6 : 0.11) << at << " h";
        EXPECT_NEAR(static_cast<double>(w.s * M - s300), static_cast<double>(r.s - 191.66L), 0.011) << at << " s";
        const Derived d = DerivedProperties(n2, r.T, w.v);
        ExpectPrinted(d.cv * M, r.cv, 2, at + " cv");
        ExpectPrinted(d.cp * M, r.cp, 2, at + " cp");
        ExpectPrinted(d.w, r.w, 0, at + " w");
    }
}

TEST(Nitrogen, AncillarySaturationAgainstTable21)
{
    // T K, P MPa, rho' rho'' mol/L (Table 21). The ancillary equations carry
    // the saturated states to about 1e-3.
    struct Row { real T, P, rhoL, rhoV; };
    const Row rows[] = {
        {63.15L, 0.01252L, 31.046L, 0.02410L},
        {80, 0.13698L, 28.351L, 0.21799L},
        {100, 0.77917L, 24.584L, 1.1442L},
        {120, 2.5130L, 18.644L, 4.4655L},
    };
    THelmholtzNitrogen n2;
    for (const Row& r : rows) {
        const std::string at = "T " + std::to_string(static_cast<double>(r.T));
        EXPECT_NEAR(static_cast<double>(n2.SatPressure(r.T) / (r.P * 1000)), 1.0, 1e-3) << at;
        EXPECT_NEAR(static_cast<double>(n2.SatLiquidDensity(r.T) / n2.M / r.rhoL), 1.0, 1e-3) << at;
        EXPECT_NEAR(static_cast<double>(n2.SatVaporDensity(r.T) / n2.M / r.rhoV), 1.0, 1e-3) << at;
    }
    // The normal boiling point, and the critical point of the vapour-pressure
    // equation and of the equation of state.
    EXPECT_NEAR(static_cast<double>(n2.SatPressure(77.355L)), 101.41, 0.005);
    EXPECT_EQ(n2.SatPressure(n2.Tc), n2.Pc);
    const real pc = (1 + n2.ResidualAlphaDelta(1, 1)) * n2.GasConstant() * n2.Tc / n2.vc;
    EXPECT_NEAR(static_cast<double>(pc), static_cast<double>(n2.Pc), 0.1);
}

} // namespace
} // namespace kav
