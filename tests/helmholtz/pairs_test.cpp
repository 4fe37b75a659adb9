// Every input pair of the state solver gives back the state it was taken from:
// liquid, vapour, supercritical, near-critical and two-phase states of steam
// and nitrogen.
#include "properties/helmholtz/helmholtz_pairs.h"
#include "properties/helmholtz/nitrogen.h"
#include "properties/helmholtz/steam_iapws.h"
#include "platform/testing/fakes.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "tests/helmholtz/round_trip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kav {
namespace {

TEST(HelmholtzPairs, SteamStatesRoundTrip)
{
    THelmholtzSteam steam;
    const Reference refs[] = {
        {"liquid 300 K 1 MPa", false, 300, 1000, 2e-6},
        {"vapour 500 K 100 kPa", false, 500, 100, 2e-6},
        {"supercritical 900 K 30 MPa", false, 900, 30000, 2e-6},
        {"near-critical 650 K 23 MPa", false, 650, 23000, 2e-6},
        {"near-critical liquid 640 K 22 MPa", false, 640, 22000, 2e-6},
        {"two-phase 400 K x 0.4", true, 400, 0.4L, 2e-6},
        {"two-phase near critical 640 K x 0.2", true, 640, 0.2L, 2e-5},
    };
    for (const Reference& r : refs)
        ExpectRoundTrips(steam, r);
}

TEST(HelmholtzPairs, NitrogenStatesRoundTrip)
{
    THelmholtzNitrogen nitrogen;
    const Reference refs[] = {
        {"liquid 80 K 1 MPa", false, 80, 1000, 2e-6},
        {"gas 300 K 101.325 kPa", false, 300, 101.325L, 2e-6},
        {"dense gas 200 K 20 MPa", false, 200, 20000, 2e-6},
        {"two-phase 100 K x 0.3", true, 100, 0.3L, 2e-6},
        {"two-phase near critical 125 K x 0.3", true, 125, 0.3L, 2e-5},
    };
    for (const Reference& r : refs)
        ExpectRoundTrips(nitrogen, r);
}

TEST(HelmholtzPairs, EdgesOfThePairRoutines)
{
    THelmholtzSteam steam;
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(steam, w);
    struct Case {
        const char* what;
        std::int32_t i1, i2;
        real v1, v2;
        std::int32_t error;
    };
    const real Psat = steam.SatPressure(400);
    const Case cases[] = {
        {"(T, x) at Tc", hiT, hiX, 647.096L, 0.3L, 0},
        {"(T, x) just above Tc", hiT, hiX, 647.097L, 0.3L, 209},
        {"(T, x) at 0 K", hiT, hiX, 0, 0.3L, 4},
        {"(T, x) below 0", hiT, hiX, 400, -0.1L, 211},
        {"(P, x) at Pc", hiP, hiX, 22064, 0.3L, 0},
        {"(P, x) above Pc", hiP, hiX, 22065, 0.3L, 209},
        {"(T, P) negative T", hiT, hiP, -1, 100, 143},
        {"(T, P) negative P", hiT, hiP, 400, -1, 144},
        {"(T, P) at the ancillary saturation pressure", hiT, hiP, 400, Psat, 204},
        {"(T, P) 1e-7 kPa above it", hiT, hiP, 400, Psat + 1.0000001e-7L, 0},
        {"(T, P) 1e-7 kPa below it", hiT, hiP, 400, Psat - 1.0000001e-7L, 0},
        {"(P, h) at Pc", hiP, hiH, 22064, 2000, 0},
        {"(h, u)", hiH, hiU, 2000, 1800, 212},
        {"(u, x) above 1", hiU, hiX, 2000, 1.1L, 211},
    };
    for (const Case& c : cases) {
        ErrorNumber = 0;
        w = HelmholtzWorkingState{};
        solver.Run(c.i1, c.i2, c.v1, c.v2);
        EXPECT_EQ(ErrorNumber, c.error) << c.what;
        if (c.error == 0 && c.i2 == hiX) {
            EXPECT_EQ(w.x, c.v2) << c.what << ": the quality is the input";
        }
    }
    // Below and above the saturation pressure: vapour, then liquid. (Within
    // about 1e-4 of it the vapour's volume can fall below the ancillary
    // saturated vapour's, and the state is then marked as liquid.)
    ErrorNumber = 0;
    solver.Run(hiT, hiP, 400, Psat * (1 - 1e-3L));
    EXPECT_EQ(w.x, 100);
    solver.Run(hiT, hiP, 400, Psat + 1e-6L);
    EXPECT_EQ(w.x, -100);
    // (T, P) at Tc reports Tc/0.999999.
    solver.Run(hiT, hiP, steam.Tc, 30000);
    EXPECT_EQ(w.T, steam.Tc / 0.999999L);
    // A volume within 1e-9 of the saturated liquid's has the ancillary pressure.
    const real vL = 1 / steam.SatLiquidDensity(400);
    solver.StateTV(steam.Tc / 400, steam.vc / (vL + 5e-10L));
    EXPECT_EQ(w.P, Psat);
    // Above 10 Pc the (T, P) routine starts from a larger volume, and solves.
    ErrorNumber = 0;
    solver.Run(hiT, hiP, 1000, 500000);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(w.P, 500000);
}

TEST(HelmholtzPairs, EscapeDuringAnIteration)
{
    // Escape makes TakeSecantStep set 58; each routine then reports as it says.
    platform::testing::FakeServices fakes;
    THelmholtzSteam steam;
    HelmholtzWorkingState w;
    HelmholtzPairSolver solver(steam, w);
    struct Case {
        const char* what;
        std::int32_t i1, i2;
        real v1, v2;
        std::int32_t error;
    };
    const Case cases[] = {
        {"(T, h) reports its failure", hiT, hiH, 300, 100, 210},
        {"(P, h) reports the cancel", hiP, hiH, 100, 3000, 58},
        {"(P, v) reports the cancel", hiP, hiV, 100, 2, 58},
        {"(h, v) reports its failure", hiH, hiV, 3000, 2, 213},
        {"(h, s) reports its failure", hiH, hiS, 3000, 7, 213},
        {"(h, x) reports its failure", hiH, hiX, 2000, 0.5L, 210},
        {"(u, x) clears it", hiU, hiX, 2000, 0.5L, 0},
    };
    for (const Case& c : cases) {
        ErrorNumber = 0;
        ResetUserBreakPoll();
        fakes.clock.Advance(1000);
        UserStopFlag = true;
        solver.Run(c.i1, c.i2, c.v1, c.v2);
        EXPECT_EQ(ErrorNumber, c.error) << c.what;
        UserStopFlag = false;
    }
}

} // namespace
} // namespace kav
