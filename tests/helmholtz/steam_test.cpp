// IAPWS-95 steam against the release's verification tables, and its saturation
// ancillaries and saturation temperature.
#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/steam_iapws.h"
#include "runtime/error_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

void ExpectRelative(real got, real expected, double tolerance, const std::string& what)
{
    EXPECT_NEAR(static_cast<double>(got / expected), 1.0, tolerance)
        << what << ": " << static_cast<double>(got) << " against " << static_cast<double>(expected);
}

TEST(SteamIapws, EveryStateOfIapws95Table7)
{
    // T K, rho kg/m3, p MPa, cv kJ/kg-K, w m/s, s kJ/kg-K (IAPWS R6-95(2018) Table 7).
    struct Row { real T, rho, p, cv, w, s; };
    const Row rows[] = {
        {300, 0.9965560e3L, 0.992418352e-1L, 0.413018112e1L, 0.150151914e4L, 0.393062643L},
        {300, 0.1005308e4L, 0.200022515e2L, 0.406798347e1L, 0.153492501e4L, 0.387405401L},
        {300, 0.1188202e4L, 0.700004704e3L, 0.346135580e1L, 0.244357992e4L, 0.132609616L},
        {500, 0.4350000L, 0.999679423e-1L, 0.150817541e1L, 0.548314253e3L, 0.794488271e1L},
        {500, 0.4532000e1L, 0.999938125L, 0.166991025e1L, 0.535739001e3L, 0.682502725e1L},
        {500, 0.8380250e3L, 0.100003858e2L, 0.322106219e1L, 0.127128441e4L, 0.256690919e1L},
        {500, 0.1084564e4L, 0.700000405e3L, 0.307437693e1L, 0.241200877e4L, 0.203237509e1L},
        {647, 0.3580000e3L, 0.220384756e2L, 0.618315728e1L, 0.252145078e3L, 0.432092307e1L},
        {900, 0.2410000L, 0.100062559L, 0.175890657e1L, 0.724027147e3L, 0.916653194e1L},
        {900, 0.5261500e2L, 0.200000690e2L, 0.193510526e1L, 0.698445674e3L, 0.659070225e1L},
        {900, 0.8707690e3L, 0.700000006e3L, 0.266422350e1L, 0.201933608e4L, 0.417223802e1L},
    };
    THelmholtzSteam steam;
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(steam, w);
    const real Rs = steam.GasConstant();
    for (const Row& r : rows) {
        const std::string at = "T " + std::to_string(static_cast<double>(r.T)) + " rho " +
                               std::to_string(static_cast<double>(r.rho));
        const real tau = steam.Tc / r.T, delta = r.rho * steam.vc;
        solver.StateTV(tau, delta);
        ExpectRelative(w.P, r.p * 1000, 2e-5, at + " p");
        ExpectRelative(w.s, r.s, 2e-5, at + " s");
        const HelmholtzDerivatives a0 = steam.IdealTerms(tau, delta, kAlphaAll);
        const HelmholtzDerivatives ar = steam.ResidualTerms(tau, delta, kAlphaAll);
        const real cv = -tau * tau * (a0.tauTau + ar.tauTau) * Rs;
        const real dp = 1 + delta * ar.delta - delta * tau * ar.deltaTau;
        const real w2 = Rs * 1000 * r.T *
                        (1 + 2 * delta * ar.delta + delta * delta * ar.deltaDelta - dp * dp / (tau * tau * (a0.tauTau + ar.tauTau)));
        ExpectRelative(cv, r.cv, 2e-5, at + " cv");
        ExpectRelative(std::sqrt(w2), r.w, 2e-5, at + " w");
    }
}

// The family takes saturated states from the 1992 saturation equations: the
// pressure agrees with IAPWS-95's phase equilibrium to 3e-5, the densities (and
// with them h and s) to the accuracy of those equations, which is poorest near
// the critical point (4e-4 in rho' at 625 K).
TEST(SteamIapws, SaturatedStatesOfIapws95Table8)
{
    // T K, ps MPa, rho' rho'' kg/m3, h' h'' kJ/kg, s' s'' kJ/kg-K (Table 8).
    struct Row { real T, p, rhoL, rhoV, hL, hV, sL, sV; };
    const Row rows[] = {
        {275, 0.698451167e-3L, 0.999887406e3L, 0.550664919e-2L, 0.775972202e1L, 0.250428995e4L, 0.283094670e-1L, 0.910660121e1L},
        {450, 0.932203564L, 0.890341250e3L, 0.481200360e1L, 0.749161585e3L, 0.277441078e4L, 0.210865845e1L, 0.660921221e1L},
        {625, 0.169082693e2L, 0.567090385e3L, 0.118290280e3L, 0.168626976e4L, 0.255071625e4L, 0.380194683e1L, 0.518506121e1L},
    };
    THelmholtzSteam steam;
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(steam, w);
    for (const Row& r : rows) {
        const std::string at = "T " + std::to_string(static_cast<double>(r.T));
        ErrorNumber = 0;
        solver.Run(hiT, hiX, r.T, 0);
        ASSERT_EQ(ErrorNumber, 0);
        ExpectRelative(w.P, r.p * 1000, 3e-5, at + " ps");
        ExpectRelative(1 / w.v, r.rhoL, 5e-4, at + " rho'");
        ExpectRelative(w.h, r.hL, 2e-4, at + " h'");
        ExpectRelative(w.s, r.sL, 2e-4, at + " s'");
        solver.Run(hiT, hiX, r.T, 1);
        ExpectRelative(w.P, r.p * 1000, 3e-5, at + " ps");
        ExpectRelative(1 / w.v, r.rhoV, 5e-4, at + " rho''");
        ExpectRelative(w.h, r.hV, 2e-4, at + " h''");
        ExpectRelative(w.s, r.sV, 2e-4, at + " s''");
    }
}

} // namespace
} // namespace kav
