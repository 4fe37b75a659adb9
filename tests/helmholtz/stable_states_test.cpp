// The state a search ends on is the stable one of the fluid's own equation,
// and every output of a call comes from it. The expected values are each
// equation's own phase equilibrium, solved apart from the program by
// tools/helmholtz_reference.py (EquilibriumLine: equal pressure and Gibbs
// energy of the two phases), and IAPWS-95 by tools/water_reference.py; the
// inputs are the equation's own saturated phases, taken through the direct
// pair (T, v) at the equilibrium's densities.
#include "runtime/error_state.h"
#include "tests/helmholtz/slot_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace kav {
namespace {

using namespace kav::testing;

double D(real x)
{
    return static_cast<double>(x);
}

class HelmholtzStableStates : public HelmholtzSlotTest {
protected:
    struct Answer {
        real value;
        std::int32_t error;
    };
    static Answer Get(THelmholtzFluid& f, std::int32_t slot, std::initializer_list<Arg> args)
    {
        const real value = CallSlot(f, slot, args);
        Answer a{value, ErrorNumber};
        ErrorNumber = 0;
        return a;
    }
};

// The equations' own phase equilibria (tools/helmholtz_reference.py).
struct Equilibrium {
    const char* name;
    std::int32_t row;
    real T, P, rhoL, rhoV;  // K, kPa, kg/m3
};

// (T, h) and (T, s) of each equation's own saturated liquid and vapour come
// back as that phase: next to Tc the searches ended on a liquid compressed
// to 14-44 times Pc (Argon's saturated vapour at 149.93 K gave 144 MPa,
// Nitrogen's liquid 70 MPa, Helium's 1336 kPa at 5.15 K), and near the
// triple point they found no state (210: Argon at 85.806 K, R32 at 316.13 K,
// Isopentane at 322.27 K, Oxygen at 146.85 K). Within the criterion: v
// within 10 % of the phase's, P within 0.5 % of the equilibrium's.
TEST_F(HelmholtzStableStates, SaturatedPhasesOfTheEquationComeBackFromTAndHOrS)
{
    const Equilibrium cases[] = {
        {"Argon", 59, 149.933565L, 4722.43409L, 685.370809L, 389.909974L},
        {"Nitrogen", 28, 126.066807L, 3376.97879L, 363.174965L, 263.680662L},
        {"Helium", 33, 5.15L, 218.529534L, 87.7103071L, 51.1728926L},
        {"Steam_IAPWS", 56, 643.86L, 21223.3178L, 442.624293L, 209.367288L},
        {"Argon", 59, 85.806L, 86.2606379L, 1404.5862L, 4.98174779L},
        {"R32", 37, 316.1295L, 2663.38009L, 877.918505L, 79.9500406L},
        {"Isopentane", 60, 322.273L, 199.959617L, 589.328019L, 5.80755739L},
        {"Oxygen", 31, 146.85195L, 3719.42503L, 729.262825L, 173.452663L},
    };
    for (const Equilibrium& c : cases) {
        auto f = MakeFluid(c.row);
        ASSERT_TRUE(f) << c.name;
        for (bool liquid : {true, false}) {
            const real v = 1 / (liquid ? c.rhoL : c.rhoV);
            for (auto [letter, slot] : {std::pair{'H', sEnthalpy}, std::pair{'S', sEntropy}}) {
                const std::string what = std::string(c.name) + " " + std::to_string(D(c.T)) + (liquid ? " liquid " : " vapour ") + letter;
                const Answer y = Get(*f, slot, {{'T', c.T}, {'V', v}});
                ASSERT_EQ(y.error, 0) << what;
                const Answer vBack = Get(*f, sVolume, {{'T', c.T}, {letter, y.value}});
                ASSERT_EQ(vBack.error, 0) << what;
                EXPECT_NEAR(D(vBack.value / v), 1, 0.1) << what;
                const Answer P = Get(*f, sPressure, {{'T', c.T}, {letter, y.value}});
                EXPECT_EQ(P.error, 0) << what;
                EXPECT_NEAR(D(P.value / c.P), 1, 5e-3) << what;
                const Answer x = Get(*f, sQuality, {{'T', c.T}, {letter, y.value}});
                EXPECT_TRUE(liquid ? x.value == -100 || x.value <= 0.05L : x.value == 100 || x.value >= 0.95L)
                    << what << " x " << D(x.value);
            }
        }
    }
}

// (T, s) of a liquid just beside its saturation line near the triple point
// (its density 1e-4 above the equilibrium's liquid) came back two-phase,
// with 16 to 900 times the liquid's volume: a liquid's entropy falls with
// its pressure, and the pair fixes one state, the liquid.
TEST_F(HelmholtzStableStates, ALiquidBesideItsLineNearTheTriplePointIsThatLiquid)
{
    const Equilibrium cases[] = {
        {"Ethane", 48, 92.338L, 0.00188798008L, 649.420254L, 7.39459238e-05L},
        {"Oxygen", 31, 54.55L, 0.155250356L, 1305.30424L, 0.0109555247L},
        {"n-Butane", 54, 136.85L, 0.000977684383L, 733.403062L, 4.99448881e-05L},
        {"R134a_ha", 47, 171, 0.442751137L, 1588.07349L, 0.0318062298L},
    };
    for (const Equilibrium& c : cases) {
        auto f = MakeFluid(c.row);
        ASSERT_TRUE(f) << c.name;
        const real v = 1 / (c.rhoL * (1 + 1e-4L));
        const Answer s = Get(*f, sEntropy, {{'T', c.T}, {'V', v}});
        ASSERT_EQ(s.error, 0) << c.name;
        const Answer back = Get(*f, sVolume, {{'T', c.T}, {'S', s.value}});
        ASSERT_EQ(back.error, 0) << c.name;
        EXPECT_NEAR(D(back.value / v), 1, 1e-3) << c.name;
        EXPECT_EQ(Get(*f, sQuality, {{'T', c.T}, {'S', s.value}}).value, -100) << c.name;
        EXPECT_GT(D(Get(*f, sPressure, {{'T', c.T}, {'S', s.value}}).value), D(c.P)) << c.name;
        // A liquid 0.01 to 0.15 K colder than the line at the line's
        // pressure (the findings' cases; Oxygen's triple point, 54.361 K,
        // is 0.19 K below its row) is that liquid, not a wet state. The
        // line's pressure is the higher of the equilibrium's and the one
        // the program's saturated states take (R134a_ha's lies 1.5 % above).
        const real line = std::max(c.P, Get(*f, sPressure, {{'T', c.T}, {'X', 0}}).value);
        for (real cooler : {0.01L, 0.05L, 0.15L}) {
            const real T = c.T - cooler;
            const std::string what = std::string(c.name) + " " + std::to_string(D(cooler)) + " K below";
            const Answer vLiquid = Get(*f, sVolume, {{'T', T}, {'P', line}});
            ASSERT_EQ(vLiquid.error, 0) << what;
            EXPECT_LT(D(vLiquid.value * c.rhoL), 1) << what;  // denser than the saturated liquid
            const Answer sLiquid = Get(*f, sEntropy, {{'T', T}, {'V', vLiquid.value}});
            ASSERT_EQ(sLiquid.error, 0) << what;
            const Answer vBack = Get(*f, sVolume, {{'T', T}, {'S', sLiquid.value}});
            ASSERT_EQ(vBack.error, 0) << what;
            EXPECT_NEAR(D(vBack.value / vLiquid.value), 1, 1e-4) << what;
            EXPECT_EQ(Get(*f, sQuality, {{'T', T}, {'S', sLiquid.value}}).value, -100) << what;
        }
    }
}

// Neon from its saturated liquid's own (h, s) and (u, s) (42.2655 K): the
// search ended at 18.195 K, below the range, and only Temperature was
// refused while Pressure gave 2.05 kPa and Volume 2.816. Now the state
// itself: T back
// within 0.01 K, P within 0.5 % of its equation's equilibrium pressure
// (2006.48 kPa; the ancillary saturation pressure the program's saturated
// liquid takes lies 0.39 % below it).
TEST_F(HelmholtzStableStates, NeonFromItsSaturatedLiquidsHAndS)
{
    auto neon = MakeFluid(55);
    const real h = Get(*neon, sEnthalpy, {{'T', 42.2655L}, {'X', 0}}).value;
    const real s = Get(*neon, sEntropy, {{'T', 42.2655L}, {'X', 0}}).value;
    EXPECT_NEAR(D(h), -327.876977838, 1e-6);  // the values of the finding
    EXPECT_NEAR(D(s), -4.62515710805, 1e-8);
    const real u = Get(*neon, sIntEnergy, {{'T', 42.2655L}, {'X', 0}}).value;
    for (const Arg& y : {Arg{'H', h}, Arg{'U', u}}) {
        for (auto [slot, expected, tolerance] : {std::tuple{sTemperature, 42.2655L, 0.01L},
                                                  std::tuple{sPressure, 2006.47647L, 0.005L * 2006.47647L},
                                                  std::tuple{sVolume, 1 / 791.773523L, 0.1L / 791.773523L}}) {
            const Answer a = Get(*neon, slot, {y, {'S', s}});
            EXPECT_EQ(a.error, 0) << y.letter << " " << slot;
            EXPECT_NEAR(D(a.value), D(expected), D(tolerance)) << y.letter << " " << slot;
        }
        EXPECT_LE(D(Get(*neon, sQuality, {y, {'S', s}}).value), 0.05) << y.letter;
    }
}

// A saturated phase's volume as the program shows it, to ten digits, is
// that saturated phase: R134a_ha's saturated vapour at 173.4 K
// (23.77488306 m3/kg) came back a vapour 1.8 % above its saturation
// pressure, refused (140), from (T, v) and (P, v). Its equation's own
// equilibrium (tools/helmholtz_reference.py) is 0.574561466 kPa; the
// ancillary pressure of the program's saturated states lies 1.5 % above.
TEST_F(HelmholtzStableStates, ASaturatedVolumeToTenDigitsIsThatPhase)
{
    auto r134a = MakeFluid(47);
    const real v = 23.77488306L;
    for (const Arg& a : {Arg{'T', 173.4L}, Arg{'P', 0.583297859493L}}) {
        const Answer x = Get(*r134a, sQuality, {a, {'V', v}});
        EXPECT_EQ(x.error, 0) << a.letter;
        EXPECT_NEAR(D(x.value), 1, 1e-6) << a.letter;
        const Answer T = Get(*r134a, sTemperature, {a, {'V', v}});
        EXPECT_NEAR(D(T.value), 173.4, 1e-3) << a.letter;
        if (a.letter == 'T') {
            const Answer P = Get(*r134a, sPressure, {a, {'V', v}});
            EXPECT_EQ(P.error, 0);
            EXPECT_NEAR(D(P.value / 0.574561466L), 1, 0.02);
        }
    }
}

// Steam_IAPWS at its triple point from (P, v) of IAPWS-95's saturated
// liquid (0.6116547710 kPa, 0.0010002075230 m3/kg): 281.31 K, a liquid below
// its saturation pressure beyond water's density maximum. The stable state
// is 273.16 K.
TEST_F(HelmholtzStableStates, SteamAtItsTriplePointFromPressureAndVolume)
{
    auto steam = MakeFluid(56);
    const Answer T = Get(*steam, sTemperature, {{'P', 0.6116547710L}, {'V', 0.0010002075230L}});
    EXPECT_EQ(T.error, 0);
    EXPECT_NEAR(D(T.value), 273.16, 0.01);
    const Answer x = Get(*steam, sQuality, {{'P', 0.6116547710L}, {'V', 0.0010002075230L}});
    EXPECT_TRUE(x.value == -100 || (x.value >= 0 && x.value <= 0.05L)) << D(x.value);
}

// A volume below the least the liquid has at P is no state: at 0.99141588
// kPa IAPWS-95's liquid is densest at 277.14 K, 0.0010000748 m3/kg
// (tools/water_reference.py), and 0.00099651572 (Water's saturated liquid of
// 280 K) gave 210 "did not converge". Refused (148) naming that least volume
// and where; a volume just above it is the liquid there.
TEST_F(HelmholtzStableStates, AVolumeBelowTheLiquidsLeastIsNoState)
{
    auto steam = MakeFluid(56);
    const real P = 0.99141588L;
    const Answer T = Get(*steam, sTemperature, {{'P', P}, {'V', 0.00099651572L}});
    EXPECT_EQ(T.error, 148);
    const std::string text = MessageParams[2];
    const std::size_t at = text.find("has v >= ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NEAR(std::stod(text.substr(at + 9)), 0.0010000748, 2e-9) << text;
    const std::size_t where = text.find("(at ");
    ASSERT_NE(where, std::string::npos) << text;
    EXPECT_NEAR(std::stod(text.substr(where + 4)), 277.14, 0.1) << text;
    const Answer near = Get(*steam, sTemperature, {{'P', P}, {'V', 0.0010000760L}});
    EXPECT_EQ(near.error, 0);
    EXPECT_NEAR(D(near.value), 277.14, 1.0);
}

// IAPWS-95's saturated vapour (tools/water_reference.py) from (P, h),
// (P, s), (T, s) and (T, h) at 570-600 K: 210 "did not converge" (its values
// lie 0.03 kJ/kg above Steam_IAPWS's ancillary saturated vapour, whose gas
// constant R/M parts from IAPWS-95's by 4e-6). The saturated vapour: T
// within 2 K, the quality within 0.05, v within 10 %.
TEST_F(HelmholtzStableStates, IapwsSaturatedVapourFromEveryPairWithTOrP)
{
    struct Vapour {
        real T, P, h, s, v;
    } const cases[] = {
        {570, 8213.233912L, 2755.472915L, 5.730667626L, 0.02281977786L},
        {580, 9447.966413L, 2735.334185L, 5.650561957L, 0.01932775336L},
        {590, 10821.18059L, 2709.895266L, 5.565383577L, 0.01632879203L},
        {600, 12344.82436L, 2677.814601L, 5.473127045L, 0.01372828376L},
    };
    auto steam = MakeFluid(56);
    for (const Vapour& c : cases) {
        for (const auto& [a, b] : {std::pair{Arg{'P', c.P}, Arg{'H', c.h}}, std::pair{Arg{'P', c.P}, Arg{'S', c.s}},
                                   std::pair{Arg{'T', c.T}, Arg{'S', c.s}}, std::pair{Arg{'T', c.T}, Arg{'H', c.h}}}) {
            const std::string what = std::to_string(D(c.T)) + " " + a.letter + b.letter;
            const Answer x = Get(*steam, sQuality, {a, b});
            ASSERT_EQ(x.error, 0) << what;
            EXPECT_TRUE(x.value == 100 || std::fabs(x.value - 1) <= 0.05L) << what << " x " << D(x.value);
            if (a.letter == 'P') {
                EXPECT_NEAR(D(Get(*steam, sTemperature, {a, b}).value), D(c.T), 2) << what;
            }
            EXPECT_NEAR(D(Get(*steam, sVolume, {a, b}).value / c.v), 1, 0.1) << what;
        }
    }
}

// IAPWS-95's saturated vapour of 305-330 K (tools/water_reference.py; the
// values as python3-iapws prints them) from (P, v): at 310 K (6.23112 kPa,
// 22.9028 m3/kg) it was refused with 210, the isochore's pressure jumping
// across P where the ancillary saturated vapour's volume lies beside the
// equation's. The saturated vapour, or the vapour beside it: T within
// 0.01 K, quality 1 or the vapour mark.
TEST_F(HelmholtzStableStates, IapwsSaturatedVapourFromPressureAndVolume)
{
    struct Vapour {
        real T, P, v;
    } const cases[] = {
        {305, 4.71935L, 29.7638L},  {310, 6.23112L, 22.9028L},  {315, 8.14508L, 17.7952L},
        {320, 10.546L, 13.9545L},   {325, 13.5315L, 11.0388L},  {330, 17.2132L, 8.80501L},
    };
    auto steam = MakeFluid(56);
    for (const Vapour& c : cases) {
        const Answer T = Get(*steam, sTemperature, {{'P', c.P}, {'V', c.v}});
        ASSERT_EQ(T.error, 0) << D(c.T) << ": " << MessageParams[1] << MessageParams[2];
        EXPECT_NEAR(D(T.value), D(c.T), 0.01) << D(c.T);
        const Answer x = Get(*steam, sQuality, {{'P', c.P}, {'V', c.v}});
        EXPECT_TRUE(x.value == 100 || std::fabs(x.value - 1) <= 1e-4L) << D(c.T) << " x " << D(x.value);
    }
}

// A saturated liquid from its own h and v (to twelve digits, as the
// program gives them): where the ancillary saturated liquid's volume lies
// off the equation's, the equation's liquid a few hundredths of a kelvin
// colder has the same h and v, and R134a_ha's of -30 C came back at
// 123.17 kPa against its 84.43 (+46 %; +23 % at -10 C, +3.4 % at 20 C),
// while (u, v) gave the right P. Both pairs are the saturated liquid: T
// within 1e-4 K and P within 1e-4 of the direct pair's, and within 0.2 %
// of Tillner-Roth and Baehr's saturation pressure (J. Phys. Chem. Ref. Data
// 23 (1994) 657: 84.38, 200.60, 292.80 and 571.71 kPa).
TEST_F(HelmholtzStableStates, ASaturatedLiquidFromItsOwnHAndV)
{
    struct Liquid {
        std::int32_t row;
        real T, published;
    } const cases[] = {
        {47, 243.15L, 84.38L}, {47, 263.15L, 200.60L}, {47, 273.15L, 292.80L}, {47, 293.15L, 571.71L},
        {52, 250, std::numeric_limits<real>::quiet_NaN()}, {57, 250, std::numeric_limits<real>::quiet_NaN()},
        {56, 400, std::numeric_limits<real>::quiet_NaN()},
    };
    auto twelve = [](real value) {
        const real scale = std::pow(10.0L, std::floor(std::log10(std::fabs(value))) - 11);
        return std::round(value / scale) * scale;
    };
    for (const Liquid& c : cases) {
        auto fluid = MakeFluid(c.row);
        const real P = Get(*fluid, sPressure, {{'T', c.T}, {'X', 0}}).value;
        const real v = twelve(Get(*fluid, sVolume, {{'T', c.T}, {'X', 0}}).value);
        for (const char letter : {'H', 'U'}) {
            const real y = twelve(Get(*fluid, letter == 'H' ? sEnthalpy : sIntEnergy, {{'T', c.T}, {'X', 0}}).value);
            const std::string what = std::to_string(c.row) + " at " + std::to_string(D(c.T)) + " K from " + letter;
            const Answer back = Get(*fluid, sPressure, {{letter, y}, {'V', v}});
            ASSERT_EQ(back.error, 0) << what << ": " << MessageParams[2];
            EXPECT_NEAR(D(back.value / P), 1, 1e-4) << what;
            EXPECT_NEAR(D(Get(*fluid, sTemperature, {{letter, y}, {'V', v}}).value), D(c.T), 1e-4) << what;
            if (!std::isnan(c.published)) {
                EXPECT_NEAR(D(back.value / c.published), 1, 2e-3) << what;
            }
        }
    }
}

// SpecHeat at quality exactly 0.001 is computed as single-phase: as the
// saturated liquid, at its density (IAPWS-95's cp' at 300 K, 4.180912
// kJ/kg-K); it gave 2.06E+11, the equation evaluated inside the dome at the
// mixture's volume. Likewise 0.999 as the saturated vapour (1.914079).
TEST_F(HelmholtzStableStates, SpecHeatOfASaturatedStateIsItsPhases)
{
    auto steam = MakeFluid(56);
    for (const auto& [x, cp] : {std::pair{0.001L, 4.180912L}, std::pair{0.0L, 4.180912L},
                                std::pair{0.999L, 1.914079L}, std::pair{1.0L, 1.914079L}}) {
        const Answer a = Get(*steam, sSpecHeat, {{'T', 300}, {'X', x}});
        EXPECT_EQ(a.error, 0) << D(x);
        EXPECT_NEAR(D(a.value), D(cp), 1e-3 * D(cp)) << D(x);
    }
    EXPECT_EQ(Get(*steam, sSpecHeat, {{'T', 300}, {'X', 0.5L}}).error, 214);
}

// IAPWS-95's saturated liquid of 7 to 100 C (tools/water_reference.py:
// equal pressure and Gibbs energy of the phases) from (u, v) and (h, v):
// Temperature(Steam_IAPWS, u=419.060337153533, v=0.0010434611463592824)
// was refused (140: a liquid 0.6 kPa below its saturation pressure, 0.4 mK
// warmer), the pair fixing a liquid's pressure only to kilopascals. The
// saturated liquid: T within 0.01 K, P within 0.05 %, quality 0.
TEST_F(HelmholtzStableStates, IapwsSaturatedLiquidFromUAndVAndFromHAndV)
{
    struct Liquid {
        real T, P, u, h, v;
    } const cases[] = {
        {280.15L, 1.00209118L, 29.4254766076153L, 29.4264788436017L, 0.0010001445047198281L},
        {300, 3.536806763L, 112.561310670893L, 112.564859853559L, 0.0010034991740556841L},
        {330, 17.21315167L, 237.979471455713L, 237.996951172588L, 0.0010154861359836344L},
        {350, 41.68172974L, 321.748444348916L, 321.791251836851L, 0.0010270084327912014L},
        {373.15L, 101.4179967L, 419.060337153533L, 419.166162892909L, 0.0010434611463592824L},
    };
    auto steam = MakeFluid(56);
    for (const Liquid& c : cases) {
        for (const Arg& y : {Arg{'U', c.u}, Arg{'H', c.h}}) {
            const std::string what = std::to_string(D(c.T)) + " " + y.letter;
            const Answer T = Get(*steam, sTemperature, {y, {'V', c.v}});
            ASSERT_EQ(T.error, 0) << what << ": " << MessageParams[1];
            EXPECT_NEAR(D(T.value), D(c.T), 0.01) << what;
            EXPECT_NEAR(D(Get(*steam, sPressure, {y, {'V', c.v}}).value / c.P), 1, 5e-4) << what;
            EXPECT_EQ(Get(*steam, sQuality, {y, {'V', c.v}}).value, 0) << what;
        }
    }
}

// (T, h) of a saturated liquid next to Tc, where a liquid's h falls with P
// and turns far above: the value a rounding below the saturated liquid's
// found that far root (Volume(Oxygen, T=146.8519, h=-288.8540616) =
// 0.000980113 at 48,502 kPa, its v' 0.00137137; Steam_IAPWS at 643.86052 K
// 0.00100665 at 648 MPa, IAPWS-95's saturated liquid 0.0022593; R134a_ha
// and Propane_ha alike). The saturated liquid: v and P within 0.5 % of the
// equation's own by the direct pair (T, x), and of IAPWS-95's (tools/
// water_reference.py: 0.00225928771519597 m3/kg, 21223.37693 kPa).
TEST_F(HelmholtzStableStates, TheSaturatedLiquidsHNextToTcIsThatLiquidNotAFarRoot)
{
    struct Case {
        const char* name;
        std::int32_t row;
        real T, h;  // h: the issue's, or NaN for the equation's own to ten digits
    } const cases[] = {
        {"Oxygen", 31, 146.8519L, -288.8540616L},
        {"Steam_IAPWS", 56, 643.86052L, 1905.13499761L},
        {"R134a_ha", 47, 355.4709L, std::numeric_limits<real>::quiet_NaN()},
        {"Propane_ha", 52, 366.1515L, std::numeric_limits<real>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        auto fluid = MakeFluid(c.row);
        const real vf = Get(*fluid, sVolume, {{'T', c.T}, {'X', 0}}).value;
        const real Psat = Get(*fluid, sPressure, {{'T', c.T}, {'X', 0}}).value;
        real h = c.h;
        if (std::isnan(h)) {
            const real own = Get(*fluid, sEnthalpy, {{'T', c.T}, {'X', 0}}).value;
            const real scale = std::pow(10.0L, std::floor(std::log10(std::fabs(own))) - 9);
            h = std::floor(own / scale) * scale;  // ten digits, rounded down
        }
        const Answer v = Get(*fluid, sVolume, {{'T', c.T}, {'H', h}});
        ASSERT_EQ(v.error, 0) << c.name;
        EXPECT_NEAR(D(v.value / vf), 1, 0.005) << c.name;
        EXPECT_NEAR(D(Get(*fluid, sPressure, {{'T', c.T}, {'H', h}}).value / Psat), 1, 0.005) << c.name;
        if (std::string(c.name) == "Steam_IAPWS") {
            EXPECT_NEAR(D(v.value / 0.00225928771519597L), 1, 0.005);
            EXPECT_NEAR(D(Psat / 21223.37693L), 1, 0.005);
        }
    }
}

} // namespace
} // namespace kav
