// NBS steam: the formulation's routines, the state solver and the object.
#include "properties/classic/steam_nbs.h"
#include "properties/classic/steam_nbs_formulation.h"

#include "classic_families_fixture.h"
#include "platform/testing/fakes.h"
#include "property_call_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kav {
namespace {

using namespace kav::testing;

constexpr std::int32_t kSteamRow = 26, kWaterRow = 30, kSteamNBSRow = 36, kR718Row = 42;

class SteamNBSTest : public ClassicFamiliesTest {
protected:
    SteamNBSTest() : ClassicFamiliesTest(Units(false, false, true)) {}  // K, kPa, per kg

    void SetUp() override
    {
        ClassicFamiliesTest::SetUp();
        PropertyConversionOn = true;
        EnsureNBSSteamCoefficients();
    }

    // Whether the solves are held to IAPWS-95 by data/nbs_steam_range.tsv;
    // the tests of the searches themselves run over the formulation's whole
    // line, as the property diagrams draw it.
    static inline bool hold = true;
    void TearDown() override
    {
        hold = true;
        ClassicFamiliesTest::TearDown();
    }
    static real Solve(std::int32_t asked, std::int32_t i1, real v1, std::int32_t i2, real v2)
    {
        ErrorNumber = 0;
        PropertyConversionOn = true;
        SolveSteamNBSState(false, 2, asked, i1, i2, v1, v2, hold);
        return SteamNBSLastState[static_cast<std::size_t>(asked - 1)];
    }
};

TEST_F(SteamNBSTest, SaturationRoutines)
{
    // The correlation's three branches.
    EXPECT_NEAR(SteamNBSSatPressure(273.15L), 0.1L * std::exp(6.3573118L - 8858.843L / 273.15L +
                                                               607.56335L * std::pow(273.15L, -0.6L)),
                1e-15L);
    EXPECT_NEAR(SteamNBSSatPressure(273.1499L), 0.00061115L, 1e-8L);  // over ice
    EXPECT_NEAR(SteamNBSSatPressure(314), 0.1L * std::exp(6.3573118L - 8858.843L / 314 + 607.56335L * std::pow(314.0L, -0.6L)),
                1e-15L);

    struct Case {
        real P, T;
        std::int32_t error;
        real tolerance;
    };
    const Case cases[] = {
        {101.325L, 373.12L, 0, 1e-2L},
        {0.6108L, 273.143L, 0, 1e-3L},      // the sublimation branch
        {0.6109L, 273.143L, 0, 1e-3L},      // Newton, held at 273.15 K, all passes used
        {22064, 647.1421L, 0, 1e-9L},
        {22065, 999, 209, 0},
        {-1, 999, 208, 0},
    };
    for (const Case& c : cases) {
        ErrorNumber = 0;
        EXPECT_NEAR(SteamNBSSatTemperature(c.P), c.T, c.tolerance) << static_cast<double>(c.P);
        EXPECT_EQ(ErrorNumber, c.error) << static_cast<double>(c.P);
    }

    // Saturated states: the NBS/NRC tables at 25 C and 200 C, ice below.
    ErrorNumber = 0;
    SteamNBSSaturated s = SteamNBSSaturationState(298.15L);
    EXPECT_NEAR(s.P, 3.169L, 1e-3L);
    EXPECT_NEAR(s.hf, 104.75L, 1e-2L);
    s = SteamNBSSaturationState(473.15L);
    EXPECT_NEAR(s.hf, 852.38L, 1e-2L);
    s = SteamNBSSaturationState(260);
    EXPECT_NEAR(s.hf, -360.5L, 0.05L);
    EXPECT_NEAR(s.P, 0.1958L, 1e-4L);
    s = SteamNBSSaturationState(647.1421L);
    EXPECT_NEAR(1 / (1000 * s.vf), 0.32L, 0.01L);
    EXPECT_NEAR(1 / (1000 * s.vg), 0.32L, 0.01L);
    EXPECT_EQ(ErrorNumber, 0);
    s = SteamNBSSaturationState(650);
    EXPECT_EQ(ErrorNumber, 209);
    EXPECT_EQ(s.hg, 999);
    EXPECT_EQ(s.P, 999);

    // A density iteration started above 1.9 g/cm^3 starts from 1.9.
    ErrorNumber = 0;
    real slope = 0;
    EXPECT_NEAR(SteamNBSDensity(0.1L, 5, 300, slope), SteamNBSDensity(0.1L, 1.9L, 300, slope), 1e-15L);
}

// Steam is judged against IAPWS-95 as Water is (data/nbs_steam_range.tsv;
// the values of tools/nbs_steam_range.py, which sums both formulations apart
// from the program). Between the two vapour-pressure curves Steam gave its
// liquid where water is vapour: Volume(Steam, T=373.16, P=101.417997) =
// 0.00104342 (IAPWS-95's saturation pressure 101.45420 kPa, Steam's
// 101.35816); its saturated vapour's cp at 645 K 115.721 against IAPWS-95's
// 191.319 kJ/kg-K; its wet states next to Tc off by more than 5 % of the
// latent heat (x = 0.1 at 647.08 K: -6.1 %).
TEST_F(SteamNBSTest, HeldToIapws95LikeWater)
{
    auto steam = MakeSubstance(26);
    // The band: a single phase given by T and P refused, naming IAPWS-95's
    // pressure; either side of it the phases answer.
    CallSlot(*steam, sVolume, {{'T', 373.16L}, {'P', 101.417997L}});
    EXPECT_EQ(ErrorNumber, 140);
    const std::string named = MessageParams[1];
    EXPECT_EQ(named.rfind("P [kPa] >= ", 0), 0u) << named;
    EXPECT_NEAR(std::stold(named.substr(11)), 101.45420L, 1e-4L * 101.45420L) << named;
    EXPECT_NE(named.find("for the liquid at 373.16 K; give the quality, or use Steam_IAPWS"), std::string::npos)
        << named;
    EXPECT_NEAR(CallSlot(*steam, sVolume, {{'T', 373.16L}, {'P', 101.5L}}), 0.0010434L, 1e-6L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(CallSlot(*steam, sVolume, {{'T', 373.16L}, {'P', 101.3L}}), 1.674L, 1e-3L);
    EXPECT_EQ(ErrorNumber, 0);
    // The saturated line itself answers.
    EXPECT_NEAR(CallSlot(*steam, sPressure, {{'T', 373.16L}, {'X', 0}}), 101.35816L, 1e-3L);
    EXPECT_EQ(ErrorNumber, 0);
    // SpecHeat of the saturated vapour: refused from 382.94 K; at 378.15 K
    // within 2 % of IAPWS-95's 2.10123 kJ/kg-K.
    CallSlot(*steam, sSpecHeat, {{'T', 645}, {'X', 1}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "173.15 < T [K] < 382.94 for SpecHeat of the saturated vapour");
    EXPECT_NEAR(CallSlot(*steam, sSpecHeat, {{'T', 378.15L}, {'X', 1}}), 2.10123L, 0.02L * 2.10123L);
    EXPECT_EQ(ErrorNumber, 0);
    // Wet states next to Tc: x = 0.1 at 647.08 K refused (137 naming where it
    // holds), 0.5 answers with IAPWS-95's mixture's volume 0.00311658 within
    // 10 %; P from (T, x), the line, answers.
    CallSlot(*steam, sVolume, {{'T', 647.08L}, {'X', 0.1L}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "173.15 < T [K] < 647.078 for a two-phase state of quality 0.1");
    EXPECT_EQ(MessageParams[2], "647.08 K; use Steam_IAPWS there");
    EXPECT_NEAR(CallSlot(*steam, sVolume, {{'T', 647.08L}, {'X', 0.5L}}), 0.0031165778L, 0.1L * 0.0031165778L);
    EXPECT_EQ(ErrorNumber, 0);
    CallSlot(*steam, sPressure, {{'T', 647.08L}, {'X', 0.1L}});
    EXPECT_EQ(ErrorNumber, 0);
    // The state the line's pressure came from is not kept for the next call
    // of the same inputs: the volume after it is refused as before (it came
    // back from the kept state, with no error).
    CallSlot(*steam, sVolume, {{'T', 647.08L}, {'X', 0.1L}});
    EXPECT_EQ(ErrorNumber, 137);
    // The saturated vapour of the phase equilibrium at 646.2 K: h +5.2 % of
    // the latent heat.
    CallSlot(*steam, sEnthalpy, {{'T', 646.2L}, {'X', 1}});
    EXPECT_EQ(ErrorNumber, 137);
    // Above IAPWS-95's critical temperature no saturated state has one.
    CallSlot(*steam, sVolume, {{'T', 647.12L}, {'X', 0.5L}});
    EXPECT_EQ(ErrorNumber, 137);
}

TEST_F(SteamNBSTest, PairsAndTheirRefusals)
{
    hold = false;  // the searches over the whole line (its limits: HeldToIapws95LikeWater)
    // (T, P) either way round, always solved again.
    const real s1 = Solve(piS, piT, 500, piP, 100);
    EXPECT_EQ(SteamNBSLastState[6], 100);
    EXPECT_EQ(Solve(piS, piP, 100, piT, 500), s1);
    Solve(piX, piT, 300, piP, 100);
    EXPECT_EQ(SteamNBSLastState[6], -100);
    EXPECT_EQ(SteamNBSLastState[9], -1);

    struct Case {
        std::int32_t i1;
        real v1;
        std::int32_t i2;
        real v2;
        std::int32_t error;
    };
    const Case cases[] = {
        {piT, 400, piH, 100, 148},              // below h_f at 400 K: no state at all, its limit named
        {piT, 400, piX, 1.0000001L, 211},       {piT, 647.134L, piX, 0.5L, 0},
        {piT, 647.135L, piX, 0.5L, 209},        {piP, 22064, piX, 0.5L, 0},
        {piP, 22064.1L, piX, 0.5L, 209},        {piH, 100, piU, 90, 212},
        {piU, 90, piH, 100, 212},
    };
    for (const Case& c : cases) {
        Solve(piV, c.i1, c.v1, c.i2, c.v2);
        EXPECT_EQ(ErrorNumber, c.error) << c.i1 << " " << static_cast<double>(c.v1);
        if (c.error != 0 && c.error != 212) {
            EXPECT_EQ(SteamNBSLastState[9], 999) << "a failed solve fills the block with 999";
        }
    }
    // (T, u) below u_f: compressed liquid, searched from 5 Psat.
    const real u = Solve(piU, piT, 400, piP, 5000);
    EXPECT_NEAR(Solve(piP, piT, 400, piU, u), 5000, 1e-3L);
    EXPECT_EQ(SteamNBSLastState[6], -100);
}

TEST_F(SteamNBSTest, CompressedLiquidFromTAndEnthalpyBelowTheSaturatedLiquids)
{
    // Hot compressed liquid has an enthalpy below the saturated liquid's.
    const real h = Solve(piH, piT, 600, piP, 20000);
    const SteamNBSSaturated sat = SteamNBSSaturationState(600);
    ASSERT_LT(h, sat.hf);
    EXPECT_NEAR(Solve(piP, piT, 600, piH, h), 20000, 20000 * 1e-7L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(SteamNBSLastState[6], -100);
}

TEST_F(SteamNBSTest, RepeatedInputsAreReusedAndFailuresAreNot)
{
    const real h = Solve(piH, piT, 500, piP, 100);
    const real s = Solve(piS, piT, 500, piP, 100);
    Solve(piT, piH, h, piS, s);
    EXPECT_NEAR(SteamNBSLastState[0], 500, 1e-6L);
    // The same inputs again, in either order: the block answers; a changed
    // block shows it.
    SteamNBSLastState[0] = 1234;
    EXPECT_EQ(Solve(piT, piS, s, piH, h), 1234);
    // An input moved by the least amount (a solver's derivative step of a
    // small value) is solved again, and Water's state is not NBS steam's.
    EXPECT_NEAR(Solve(piT, piS, std::nextafter(s, 10.0L), piH, h), 500, 1e-6L);
    Solve(piT, piH, h, piS, s);
    SteamNBSLastState[0] = 1234;
    SolveWaterState(false, 2, piT, piH, piS, h, s);
    EXPECT_EQ(SteamNBSLastState[0], 1234);
    EXPECT_EQ(Solve(piT, piH, h, piS, s), 1234);
    // A failed solve leaves 999 and the next call solves afresh.
    Solve(piH, piT, 647.135L, piX, 0.5L);
    EXPECT_EQ(ErrorNumber, 209);
    EXPECT_EQ(SteamNBSLastState[2], 999);
    Solve(piH, piT, 500, piP, 100);
    EXPECT_NEAR(SteamNBSLastState[2], h, 1e-9L);
}

TEST_F(SteamNBSTest, MolarBasisAndUnitSystems)
{
    const real h = Solve(piH, piT, 500, piP, 100);
    const real u = SteamNBSLastState[3], s = SteamNBSLastState[4], v = SteamNBSLastState[5];
    UnitSystem = Units(false, true, true);
    Solve(piH, piT, 500, piP, 100);
    EXPECT_NEAR(SteamNBSLastState[2], 18.016L * h, 1e-9L);
    EXPECT_NEAR(SteamNBSLastState[3], 18.016L * u, 1e-9L);
    EXPECT_NEAR(SteamNBSLastState[4], 18.016L * s, 1e-12L);
    EXPECT_NEAR(SteamNBSLastState[5], 18.016L * v, 1e-12L);
    EXPECT_EQ(SteamNBSLastState[0], 500);
    // A molar input is divided once.
    EXPECT_NEAR(Solve(piT, piP, 100, piH, 18.016L * h), 500, 1e-6L);

    auto steam = MakeSubstance(kSteamNBSRow);
    for (const auto& [units, expected] :
         {std::pair{Units(false, false, true), 647.134L}, std::pair{Units(false, false, false), 373.984L},
          std::pair{Units(true, false, true), 1164.8412L}, std::pair{Units(true, false, false), 705.1712L}}) {
        UnitSystem = units;
        EXPECT_NEAR(CallSlot(*steam, sTcrit, {}), expected, 1e-9L);
        EXPECT_EQ(CallSlot(*steam, sMolarMass, {}), 18.016L);
    }
    UnitSystem = Units(false, true, true);
    EXPECT_EQ(CallSlot(*steam, sMolarMass, {}), 18.016L);
    auto water = MakeSubstance(kWaterRow);
    EXPECT_EQ(CallSlot(*steam, sPcrit, {}), CallSlot(*water, sPcrit, {}));
    EXPECT_EQ(CallSlot(*steam, sVcrit, {}), CallSlot(*water, sVcrit, {}));
}

TEST_F(SteamNBSTest, ThreeNamesOneSubstanceAndOneCoefficientBlock)
{
    const int fills = NBSSteamCoefficientFills;
    const NBSSteamCoefficients* block = NBSSteamCoefficientHandle;
    real values[3]{};
    int k = 0;
    for (std::int32_t row : {kSteamRow, kSteamNBSRow, kR718Row}) {
        auto s = MakeSubstance(row);
        values[k++] = CallSlot(*s, sEnthalpy, {{'T', 500}, {'P', 100}});
    }
    EXPECT_EQ(values[0], values[1]);
    EXPECT_EQ(values[1], values[2]);
    EXPECT_EQ(NBSSteamCoefficientFills, fills);
    EXPECT_EQ(NBSSteamCoefficientHandle, block);
    EXPECT_EQ(NBSSteamCoefficientFills, 1);

    // Quality of T and P gives the phase mark; a failed Enthalpy reads 999.
    auto steam = MakeSubstance(kSteamRow);
    EXPECT_EQ(CallSlot(*steam, sQuality, {{'T', 500}, {'P', 100}}), 100);
    EXPECT_EQ(CallSlot(*steam, sEnthalpy, {{'T', 500}}), 999);
    EXPECT_EQ(ErrorNumber, 201);

    // Specific heats through the object's own state: cp of vapour at
    // 500 K and 100 kPa is about 1.98 kJ/kg-K (IAPWS-95: 1.9816).
    EXPECT_NEAR(CallSlot(*steam, sSpecHeat, {{'T', 500}, {'P', 100}}), 1.98L, 0.01L);
    EXPECT_NEAR(CallSlot(*steam, sIsentropicIndex, {{'T', 500}, {'P', 100}}), 1.32L, 0.01L);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(SteamNBSTest, ATemperatureBelowZeroKelvinEndsWithAnError)
{
    // No density has a rising pressure there; the search is bounded.
    const auto start = std::chrono::steady_clock::now();
    Solve(piH, piT, -5, piP, 100);
    EXPECT_GT(ErrorNumber, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// (P, v) above the two-phase pressures: the secant from 400 K ended inside
// the dome on the formulation's unstable isotherm (377 K for the volume of
// 660 K at 25 MPa) or on a logarithm of a trial beyond it (100 MPa, 640 to
// 650 K); the state is the one of one phase along the isochore.
TEST_F(SteamNBSTest, PressureAndVolumeAboveTheTwoPhasePressures)
{
    // The volume of 660 K in IAPWS-95; NBS steam's own at 660 K is
    // 0.0038239, and this one is its state at 660.18468 K (the formulation
    // evaluated on its own by tools/nbs_steam_reference.py: 660.1846764 K).
    EXPECT_NEAR(Solve(piT, piP, 25000, piV, 0.003881088L), 660.1847L, 1e-4L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(SteamNBSLastState[6], 100);
    for (real T : {640.0L, 645.0L, 650.0L, 970.7L}) {
        const real P = T > 900 ? 99000 : 100000;
        const real v = Solve(piV, piT, T, piP, P);
        EXPECT_NEAR(Solve(piT, piP, P, piV, v), T, 1e-6L * T) << T;
        EXPECT_EQ(ErrorNumber, 0) << T;
    }
}

// The formulation's range in T, 173.15 K to 3000 K: beyond it a state is
// refused with 137 naming it (0.5 K gave 210 with an arithmetic fault,
// 5000 K h = 572605 kJ/kg), also when a search finds it there.
TEST_F(SteamNBSTest, TemperaturesBeyondTheRangeAreRefused)
{
    for (real T : {0.5L, 173.0L, 3001.0L, 5000.0L}) {
        Solve(piH, piT, T, piP, 100);
        EXPECT_EQ(ErrorNumber, 137) << T;
        EXPECT_EQ(MessageParams[1], "173.15 < T [K] < 3000");
    }
    EXPECT_GT(Solve(piH, piT, 173.15L, piX, 1), 0);
    EXPECT_EQ(ErrorNumber, 0);
    const real h = Solve(piH, piT, 3000, piP, 100);
    EXPECT_EQ(ErrorNumber, 0);
    Solve(piT, piP, 100, piH, h + 1000);
    EXPECT_EQ(ErrorNumber, 137);
}

// Wet states from h, u, s or v with x. Along the saturation line hg and ug
// have a maximum near 505 K and s at x = 0.5 a minimum, so the inputs can
// name two temperatures; where the search from 500 K finds no state (its
// secant runs past the maximum: error 6 for every saturated vapour's u; it
// leaves the line next to Tc: 210 and 137), or ends on an error and took its
// last point (438 K gave 505 K, h 40 kJ/kg off, without an error), the line
// over liquid water is scanned for the root nearest 500 K. The state found
// gives the value back and lies on that line; where the root is the only
// one, it is the temperature given.
TEST_F(SteamNBSTest, WetStatesFromAPropertyAndQuality)
{
    hold = false;  // the searches over the whole line (its limits: HeldToIapws95LikeWater)
    struct Case {
        const char* what;
        std::int32_t given;
        real T, x;
        bool only;  // the one root on the line
    };
    const Case cases[] = {
        {"ug of 400 K (error 6)", piU, 400, 1, false},
        {"ug at Tc (error 6)", piU, 647.134L, 1, true},
        {"u at its maximum along x = 0.5 (210)", piU, 639.134L, 0.5L, false},
        {"hf next to Tc (210)", piH, 646, 0, true},
        {"h at x = 0.25 next to Tc (210)", piH, 646.5L, 0.25L, true},
        {"hg next to Tc (252.5 K, h 195 kJ/kg off)", piH, 645.634L, 1, true},
        {"hg of 438 K (505 K, h 40 kJ/kg off)", piH, 438.16L, 1, false},
        {"hg over ice: the liquid's root", piH, 250, 1, false},
    };
    for (const Case& c : cases) {
        const real y = Solve(c.given, piT, c.T, piX, c.x);
        ASSERT_EQ(ErrorNumber, 0) << c.what;
        const real T = Solve(piT, c.given, y, piX, c.x);
        EXPECT_EQ(ErrorNumber, 0) << c.what;
        EXPECT_GE(T, 273.15L) << c.what;
        EXPECT_LE(T, 647.134L) << c.what;
        if (c.only) {
            EXPECT_NEAR(T, c.T, 1e-6L) << c.what;
        }
        EXPECT_NEAR(Solve(c.given, piT, T, piX, c.x), y, 1e-8L * std::fabs(y)) << c.what;
    }
    // No saturation temperature has these: refused, naming the range of the
    // value at that quality (it was 210, "did not converge").
    Solve(piT, piH, 1000, piX, 1);
    EXPECT_EQ(ErrorNumber, 137);
    Solve(piT, piU, 1000, piX, 1);
    EXPECT_EQ(ErrorNumber, 137);
}

// The audit's quality pairs with u or h. ug and hg have a maximum near
// 505 K, so the secant from 500 K ran off the line for nearly every
// x >= 0.9 (a logarithm error at u = ug(373.15 K), 209 at 427 K) and, near
// Tc, ended on a root of ice and vapour below the range (137 naming 152.6 K
// for h at 645.47 K, x = 0.998). Each state now gives its inputs back
// through (T, x); where the value names two saturation temperatures the one
// taken is the secant's own, or where it fails the one nearest its start,
// 500 K, over liquid water. A value of ice and vapour that the line over
// liquid water does not hold stays over ice.
TEST_F(SteamNBSTest, QualityPairsOverTheWholeSaturationLine)
{
    hold = false;  // the searches over the whole line (its limits: HeldToIapws95LikeWater)
    struct Case {
        real T, x;
        std::int32_t given;  // piU or piH
        bool itsOwn;         // the temperature the value came from is the one given back
    };
    const Case cases[] = {
        {373.15L, 1, piU, false},  {427, 1, piU, true},         {275, 0.9L, piU, false},
        {600, 1, piU, true},       {643, 0.9L, piU, true},      {646.3L, 0.99L, piU, true},
        {646.8L, 1, piU, true},    {647.1L, 0, piU, true},      {645.472L, 0.998452L, piH, true},
        {647.1L, 1, piH, true},    {645, 0, piH, true},         {647.1L, 0, piH, true},
        {552.7L, 1, piH, false},   {200, 0.5L, piH, true},
    };
    for (const Case& c : cases) {
        const std::string where = std::to_string(static_cast<double>(c.T)) + " K, x " +
                                  std::to_string(static_cast<double>(c.x)) + (c.given == piU ? " u" : " h");
        const real y = Solve(c.given, piT, c.T, piX, c.x);
        ASSERT_EQ(ErrorNumber, 0) << where;
        const real T = Solve(piT, c.given, y, piX, c.x);
        ASSERT_EQ(ErrorNumber, 0) << where;
        EXPECT_NEAR(Solve(c.given, piT, T, piX, c.x), y, 2e-5L * (std::fabs(y) + 100)) << where;
        if (c.itsOwn) {
            EXPECT_NEAR(T, c.T, 2e-4L) << where;
        } else {
            EXPECT_GT(std::fabs(T - c.T), 10) << where;
            EXPECT_GE(T, 273.15L) << where;
        }
    }
    // A value the line does not hold at that quality: 137 with the line's
    // range (was 210).
    Solve(piT, piU, 2700, piX, 1);
    EXPECT_EQ(ErrorNumber, 137);
}

// Saturated states given back through the pairs with T or P. The secants
// cannot settle on the line (the phase changes there, a liquid's density
// iteration stands still within a millionth of the saturation pressure, and
// the correlation's saturation temperature of a pressure lies up to 0.03 K
// from the phase equilibrium's): each of these was 210.
TEST_F(SteamNBSTest, SaturatedStatesThroughThePairsWithTOrP)
{
    hold = false;  // the searches over the whole line (its limits: HeldToIapws95LikeWater)
    struct Case {
        real T, x;
        std::int32_t fixed, given;  // piT or piP; piH, piU or piS
        real scale;                 // the given value times this
    };
    const Case cases[] = {
        {582.4206L, 1, piP, piH, 1},   {582.4206L, 0, piT, piU, 1},         {582.4206L, 1, piT, piU, 1},
        {614.7773L, 1, piT, piS, 1},   {634.19132L, 1, piT, piH, 1},        {646.486866L, 0, piP, piS, 1},
        {646.486866L, 0, piP, piS, 1 - 3e-3L}, {646.486866L, 0, piT, piS, 1}, {323.567L, 1, piP, piU, 1},
        {323.567L, 1, piP, piU, 1 - 1e-5L},    {646.486866L, 1, piP, piU, 1}, {647.1L, 1, piP, piH, 1},
        {200, 0, piT, piU, 1},
    };
    for (const Case& c : cases) {
        const std::string where = std::to_string(static_cast<double>(c.T)) + " K, x " +
                                  std::to_string(static_cast<double>(c.x)) + " " + std::to_string(c.given) + " x" +
                                  std::to_string(static_cast<double>(c.scale));
        const real P = Solve(piP, piT, c.T, piX, c.x);
        const real y = c.scale * Solve(c.given, piT, c.T, piX, c.x);
        ASSERT_EQ(ErrorNumber, 0) << where;
        const real fixedValue = c.fixed == piT ? c.T : P;
        Solve(c.fixed == piT ? piP : piT, c.fixed, fixedValue, c.given, y);
        ASSERT_EQ(ErrorNumber, 0) << where;
        const real T = SteamNBSLastState[0], Pback = SteamNBSLastState[1], x = SteamNBSLastState[6];
        // The state gives its inputs back: through (T, x) when wet, else
        // through (T, P).
        const real again = x >= 0 && x <= 1 ? Solve(c.given, piT, T, piX, x) : Solve(c.given, piT, T, piP, Pback);
        EXPECT_NEAR(again, y, 1e-6L * (std::fabs(y) + 100)) << where;
        if (c.scale == 1) {
            // A pressure's saturation temperature is its correlation's.
            EXPECT_NEAR(T, c.T, c.fixed == piP ? 0.05L : 1e-6L) << where;
        }
    }
    // From 646.3 K the saturated states come from fits: the formulation's
    // liquid next to the line at that pressure has an entropy some 0.007
    // below the fitted sf, and a value between is no state.
    const real P = Solve(piP, piT, 646.486866L, piX, 0);
    const real sf = Solve(piS, piT, 646.486866L, piX, 0);
    Solve(piT, piP, P, piS, (1 - 1e-3L) * sf);
    EXPECT_EQ(ErrorNumber, 148);
}

// The formulation's range in P: to 3000 MPa, its authors' limit (a volume
// of 0.0005 m3/kg at 776.56 K and 1E8 kPa was the density iteration's
// bound, and gave 17 GPa back). Below it the formulation's dense cold states
// where the fluid is ice have cv <= 0 (cp < 0 at 273.16 K from some
// 800 MPa): refused with 140 naming the pressure up to which cv stays
// positive at that T. Below 244.4 K, where the formulation has no liquid,
// a pressure above the sublimation pressure is refused with 140 naming it
// (210 before).
TEST_F(SteamNBSTest, PressuresBeyondTheRangeAreRefusedNamingTheLimit)
{
    struct Case {
        std::int32_t asked, i1;
        real v1;
        std::int32_t i2;
        real v2;
        std::int32_t error;
        const char* range;  // the start of MessageParams[1]
    };
    const Case cases[] = {
        {piV, piT, 776.56L, piP, 1e8L, 140, "0 < P [kPa] < 3000000"},
        {piH, piT, 600, piP, 3000001, 140, "0 < P [kPa] < 3000000"},
        {piP, piT, 776.56L, piV, 0.0005L, 140, "0 < P [kPa] < 3000000"},
        {piH, piT, 600, piP, 3e6L, 0, ""},
        {piH, piT, 3000, piP, 3e6L, 0, ""},
        {piH, piT, 600, piP, 1000001, 0, ""},
        {piV, piT, 273.16L, piP, 1e6L, 140, "0 < P [kPa] < 7"},
        {piV, piT, 273.16L, piP, 5e5L, 0, ""},
        {piH, piT, 200, piP, 1e-3L, 140, "0 < P [kPa] < 0.000162642 at 200 K"},
        {piH, piT, 173.16L, piP, 1e-4L, 140, "0 < P [kPa] < 0.00000140797 at 173.16 K"},
        {piH, piT, 200, piP, 1e-4L, 0, ""},
        {piH, piT, 200, piP, 1000 * SteamNBSSatPressure(200), 0, ""},
        {piH, piT, 250, piP, 100, 0, ""},  // supercooled liquid, with its phase equilibrium
    };
    for (const Case& c : cases) {
        const std::string where = std::to_string(static_cast<double>(c.v1)) + ", " + std::to_string(static_cast<double>(c.v2));
        MessageParams = {};
        Solve(c.asked, c.i1, c.v1, c.i2, c.v2);
        EXPECT_EQ(ErrorNumber, c.error) << where;
        EXPECT_EQ(MessageParams[1].substr(0, std::string(c.range).size()), c.range) << where;
    }
    // The dense cold limit: named at its temperature, states up to it stand
    // with cp > cv > 0, the state beyond it is refused as its message says.
    Solve(piV, piT, 273.16L, piP, 1e6L);
    ASSERT_EQ(ErrorNumber, 140);
    const std::string range = MessageParams[1];
    EXPECT_NE(range.find(" at 273.16 K"), std::string::npos) << range;
    const real limit = std::stold(range.substr(std::string("0 < P [kPa] < ").size()));
    EXPECT_GT(limit, 7e5L);
    EXPECT_LT(limit, 8e5L);
    auto steam = MakeSubstance(kSteamNBSRow);
    const real cp = CallSlot(*steam, sSpecHeat, {{'T', 273.16L}, {'P', 0.999L * limit}});
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_GT(cp, 0);
    EXPECT_GT(CallSlot(*steam, sIsentropicIndex, {{'T', 273.16L}, {'P', 0.999L * limit}}), 1);
    CallSlot(*steam, sVolume, {{'T', 273.16L}, {'P', 1.001L * limit}});
    EXPECT_EQ(ErrorNumber, 140);
    // A state found there by another pair is refused too.
    const real v = Solve(piV, piT, 273.16L, piP, 0.999L * limit);
    Solve(piP, piT, 273.16L, piV, 0.99L * v);
    EXPECT_EQ(ErrorNumber, 140);
}

// cp, cv and the properties built on them difference the state asked with
// neighbours 0.001-0.1 K and 0.01 % of P away, which at the ends of the
// range lie beyond it: each was refused (137, 140) at a state that Enthalpy
// answers. They answer there now, continuous with the states just inside,
// and a state beyond the range is still refused.
TEST_F(SteamNBSTest, DerivedPropertiesAtTheEndsOfTheRange)
{
    // Prandtl is left out: the transport fits it takes hold in a narrower
    // range (TransportHeldToTheRangeOfItsCorrelations).
    struct Case {
        real T, P;          // at an end of the range
        real Tin, Pin;      // just inside it
    };
    const Case cases[] = {
        {173.15L, 1e-6L, 173.25L, 1e-6L},
        {3000, 100, 2999.5L, 100},
        {350, 3e6L, 350, 2.9999e6L},
        {1000, 3e6L, 1000, 2.9999e6L},
    };
    auto steam = MakeSubstance(kSteamNBSRow);
    for (const Case& c : cases) {
        const std::string where = std::to_string(static_cast<double>(c.T)) + " K, " +
                                  std::to_string(static_cast<double>(c.P)) + " kPa";
        for (std::int32_t slot : {sSpecHeat, sIsentropicIndex, sVolExpCoef}) {
            const real inside = CallSlot(*steam, slot, {{'T', c.Tin}, {'P', c.Pin}});
            ASSERT_EQ(ErrorNumber, 0) << where << " slot " << slot;
            const real atEnd = CallSlot(*steam, slot, {{'T', c.T}, {'P', c.P}});
            EXPECT_EQ(ErrorNumber, 0) << where << " slot " << slot;
            EXPECT_NEAR(atEnd, inside, 2e-3L * std::fabs(inside)) << where << " slot " << slot;
        }
    }
    CallSlot(*steam, sSpecHeat, {{'T', 350}, {'P', 3000001}});
    EXPECT_EQ(ErrorNumber, 140);
    CallSlot(*steam, sIsentropicIndex, {{'T', 173.14L}, {'P', 1e-6L}});
    EXPECT_EQ(ErrorNumber, 137);
}

// A saturated state of quality 0 below the triple point is ice on its
// sublimation line, which has no heat capacities of its own in the
// formulation: IsentropicIndex said only "did not converge" (210), SpecHeat
// and VolExpCoef gave the vapour's beside the line (VolExpCoef 0.0040 per K
// at 250 K, ice's some 1.5e-4). All name where a saturated liquid is; the
// saturated vapour over ice answers as a gas (cp/cv above 1).
TEST_F(SteamNBSTest, SaturatedIceHasNoHeatCapacitiesOfItsOwn)
{
    auto steam = MakeSubstance(kSteamNBSRow);
    for (real T : {252.0L, 260.0L, 272.0L}) {
        for (const auto& [slot, name] : {std::pair{sIsentropicIndex, "IsentropicIndex"}, {sSpecHeat, "SpecHeat"},
                                         {sVolExpCoef, "VolExpCoef"}}) {
            CallSlot(*steam, slot, {{'T', T}, {'x', 0}});
            EXPECT_EQ(ErrorNumber, 137) << static_cast<double>(T) << name;
            EXPECT_EQ(MessageParams[1],
                      std::string("273.15 < T [K] < 647.142 for the ") + name + " of a saturated liquid (ice below)");
            EXPECT_EQ(MessageParams[2], ThousandthsText(T) + " K");
        }
        EXPECT_GT(CallSlot(*steam, sIsentropicIndex, {{'T', T}, {'x', 1}}), 1);
        EXPECT_EQ(ErrorNumber, 0);
    }
    EXPECT_GT(CallSlot(*steam, sIsentropicIndex, {{'T', 273.2L}, {'x', 0}}), 1);
    EXPECT_EQ(ErrorNumber, 0);
}

// Next to the liquid's density maximum cp and cv part by less than the error
// of their differences over 0.001 and 0.1 K (some 1e-4 of cv): their ratio
// came out below 1 and IsentropicIndex was refused with 142 (277.16 K at
// x = 0, 277.13 K at 101.325 kPa). Expected: the NBS/NRC formulation's own
// cp/cv, from the derivatives of its Helmholtz energy at the liquid's density
// (tools/nbs_steam_reference.py), within what the differences part from it.
TEST_F(SteamNBSTest, LiquidIsentropicIndexNextToItsDensityMaximum)
{
    auto steam = MakeSubstance(kSteamNBSRow);
    struct Case {
        real T;
        Arg second;
        real k;
    };
    const Case cases[] = {{277.16L, {'x', 0}, 1.0000043377L},    {277.13L, {'P', 101.325L}, 1.0000046132L},
                          {276, {'P', 101.325L}, 1.0000874476L},  {278, {'P', 101.325L}, 1.0000105744L},
                          {273.2L, {'P', 101.325L}, 1.0007960163L}, {275, {'P', 50000}, 1.0020668379L}};
    for (const Case& c : cases) {
        const real k = CallSlot(*steam, sIsentropicIndex, {{'T', c.T}, c.second});
        EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(c.T);
        EXPECT_GE(k, 1) << static_cast<double>(c.T);
        EXPECT_NEAR(k, c.k, 1e-4L) << static_cast<double>(c.T);
    }
}

// The IAPS 1985 viscosity and conductivity hold from 273.15 K in bands of
// temperature, each with its highest pressure. Beyond them the fits ran away
// without an error (2.6e14 W/m-K at 1000 K and 3000 MPa, 6416 at 700 K and
// 2000 MPa; ice at 260 K given a liquid's viscosity): such a state is refused
// naming the limit. Above the releases' own ranges (1173.15 K, 1073.15 K) the
// bands go on where the fits stay within 5 % of today's formulations (IAPWS
// 2008 and 2011), to 3000 K and 2750 K at the pressures measured there.
// Values inside: the IAPS 1985 formulation evaluated on its own at IAPWS-95
// densities (tools/water_reference.py; reducing T* 647.27 K as Water's
// correlations take it), within what the NBS 1984 density gives apart from IAPWS-95's (some
// 0.1 % at 500 MPa: 2e-3) or, for the dilute gas, the program's mu* of
// 0.13322721249 lbm/ft-hr against the release's 55.071 uPa-s (1e-4); Water's
// viscosity at 298.15 K the release's check value.
// SpecHeat within 2 % of IAPWS-95's cp and Conductivity within 5 % of IAPWS
// 2011's (with its critical enhancement), or refused naming where they hold
// in the units of the call (tools/nbs_steam_range.py values). The
// formulation's own cp of the vapour near saturation is 6.5 % low at 200 C
// (SpecHeat gave 2.7958 with no error); its conductivity came without the
// critical enhancement of the IAPS 1985 formulation (the saturated vapour's
// 8.4 % low at 300 C, 33 % at 350 C, 62 % at 370 C).
TEST_F(SteamNBSTest, SpecHeatAndConductivityHeldToIapwsNearSaturation)
{
    UnitSystem = Units(false, false, false);  // C, kPa, per kg
    auto steam = MakeSubstance(kSteamRow);
    CallSlot(*steam, sSpecHeat, {{'T', 200}, {'X', 1}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "-100 < T [C] < 109.79 for SpecHeat of the saturated vapour");
    EXPECT_EQ(MessageParams[2], "200 C; use Steam_IAPWS there");
    CallSlot(*steam, sSpecHeat, {{'T', 201}, {'P', 1554.9L}});
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_EQ(MessageParams[1].rfind("P [kPa] <= ", 0), 0u) << MessageParams[1];
    EXPECT_NE(MessageParams[1].find(" for SpecHeat of the vapour at 201 C; use Steam_IAPWS there"), std::string::npos)
        << MessageParams[1];
    const struct {
        std::int32_t slot;
        real T, P, x;  // C, kPa (0: the quality x)
        real reference, share;
    } held[] = {
        {sSpecHeat, 220, 1554.9L, 0, 2.60672L, 0.02L},      // 2.5770, 1.1 % low
        {sSpecHeat, 105, 0, 1, 2.10123L, 0.02L},            // the saturated vapour, 1.9 % low
        {sSpecHeat, 300, 7000, 0, 4.28985L, 0.02L},         // 0.5 % low (at 8000 kPa 2.0 %: refused)
        {sConductivity, 200, 0, 1, 0.0384264L, 0.05L},
        {sConductivity, 300, 0, 1, 0.0708997L, 0.05L},      // 8.4 % low before
        {sConductivity, 350, 0, 1, 0.14127L, 0.05L},        // 33 % low before
        {sConductivity, 370, 0, 0, 0.445421L, 0.05L},       // the saturated liquid
    };
    for (const auto& c : held) {
        const real value = c.P > 0 ? CallSlot(*steam, c.slot, {{'T', c.T}, {'P', c.P}})
                                   : CallSlot(*steam, c.slot, {{'T', c.T}, {'X', c.x}});
        EXPECT_EQ(ErrorNumber, 0) << c.slot << " at " << static_cast<double>(c.T);
        EXPECT_NEAR(value, c.reference, c.share * c.reference) << c.slot << " at " << static_cast<double>(c.T);
    }
    CallSlot(*steam, sConductivity, {{'T', 370}, {'X', 1}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "-100 < T [C] < 352.06 for Conductivity of the saturated vapour");
    // Prandtl takes both.
    CallSlot(*steam, sPrandtl, {{'T', 201}, {'P', 1554.9L}});
    EXPECT_EQ(ErrorNumber, 140);
    // Above the critical temperature, the fluid about the critical pressure:
    // the formulation's cp peaks where IAPWS-95's does not (13 % high at 650 K
    // and 23 MPa).
    UnitSystem = Units(false, false, true);  // K
    CallSlot(*steam, sSpecHeat, {{'T', 650}, {'P', 23000}});
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_NE(MessageParams[1].find(" for SpecHeat at 650 K; use Steam_IAPWS there"), std::string::npos)
        << MessageParams[1];
    CallSlot(*steam, sConductivity, {{'T', 650}, {'P', 22850}});  // 5.2 % low
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_NEAR(CallSlot(*steam, sConductivity, {{'T', 650}, {'P', 22500}}), 0.317417L, 0.05L * 0.317417L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(CallSlot(*steam, sSpecHeat, {{'T', 700}, {'P', 25000}}), 6.62438L, 0.02L * 6.62438L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(CallSlot(*steam, sConductivity, {{'T', 700}, {'P', 25000}}), 0.118551L, 0.05L * 0.118551L);
    EXPECT_EQ(ErrorNumber, 0);
    // English units: F and psia.
    UnitSystem = Units(true, false, false);
    CallSlot(*steam, sSpecHeat, {{'T', 392}, {'X', 1}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "-148 < T [F] < 229.622 for SpecHeat of the saturated vapour");
    EXPECT_EQ(MessageParams[2], "392 F; use Steam_IAPWS there");
    CallSlot(*steam, sSpecHeat, {{'T', 393.8L}, {'P', 1554.9L / 6.894758L}});
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_EQ(MessageParams[1].rfind("P [psia] <= ", 0), 0u) << MessageParams[1];
}

TEST_F(SteamNBSTest, TransportHeldToTheRangeOfItsCorrelations)
{
    struct Case {
        std::int32_t row, slot;
        real T, P;            // K, kPa
        real value;           // inside: the formulation's value
        real tolerance;       // relative
        std::int32_t error;   // beyond: 137 or 140
        const char* range;    // and the range it names
    };
    const char* viscosityT = "273.15 K <= T <= 3000 K";
    const char* conductivityT = "273.15 K <= T <= 2750 K";
    constexpr real dense = 2e-3L, gas = 1e-4L;
    const Case cases[] = {
        {kSteamNBSRow, sViscosity, 273.15L, 101.325L, 0.00179268592019L, gas, 0, ""},
        {kSteamNBSRow, sViscosity, 273.14L, 101.325L, 0, 0, 137, viscosityT},
        {kSteamNBSRow, sViscosity, 423.15L, 500000, 0.000273645014337L, dense, 0, ""},
        {kSteamNBSRow, sViscosity, 423.15L, 500100, 0, 0, 140, "P <= 500000 kPa for 273.15 K <= T <= 423.15 K"},
        {kSteamNBSRow, sViscosity, 423.16L, 350000, 0.000253687731773L, dense, 0, ""},
        {kSteamNBSRow, sViscosity, 873.15L, 350100, 0, 0, 140, "P <= 350000 kPa for 423.15 K < T <= 873.15 K"},
        {kSteamNBSRow, sViscosity, 873.16L, 300000, 8.87222305536e-05L, dense, 0, ""},
        {kSteamNBSRow, sViscosity, 1173.15L, 300100, 0, 0, 140, "P <= 300000 kPa for 873.15 K < T <= 1173.15 K"},
        {kSteamNBSRow, sViscosity, 1173.15L, 100, 4.40767879293e-05L, gas, 0, ""},
        {kSteamNBSRow, sViscosity, 2000, 100, 7.06348650889e-05L, gas, 0, ""},
        {kSteamNBSRow, sViscosity, 2700, 100000, 8.75580668996e-05L, dense, 0, ""},
        {kSteamNBSRow, sViscosity, 2700, 100100, 0, 0, 140, "P <= 100000 kPa for 1173.15 K < T <= 2700 K"},
        {kSteamNBSRow, sViscosity, 3000.01L, 100, 0, 0, 137, "173.15 < T [K] < 3000"},  // its own range first
        {kSteamNBSRow, sConductivity, 398.15L, 400000, 0.884012645739L, dense, 0, ""},
        {kSteamNBSRow, sConductivity, 398.15L, 400100, 0, 0, 140, "P <= 400000 kPa for 273.15 K <= T <= 398.15 K"},
        {kSteamNBSRow, sConductivity, 523.15L, 200000, 0.800017041808L, dense, 0, ""},
        {kSteamNBSRow, sConductivity, 523.15L, 200100, 0, 0, 140, "P <= 200000 kPa for 398.15 K < T <= 523.15 K"},
        // With the critical enhancement (tools/nbs_steam_range.py; IAPWS 2011 0.609396).
        {kSteamNBSRow, sConductivity, 673.15L, 150000, 0.609356211572L, dense, 0, ""},
        {kSteamNBSRow, sConductivity, 700, 2e6L, 0, 0, 140, "P <= 100000 kPa for 673.15 K < T <= 1073.15 K"},
        {kSteamNBSRow, sConductivity, 1073.15L, 100000, 0.225342875119L, dense, 0, ""},
        {kSteamNBSRow, sConductivity, 1000, 3e6L, 0, 0, 140, "P <= 100000 kPa for 673.15 K < T <= 1073.15 K"},
        {kSteamNBSRow, sConductivity, 1200, 28000, 0.142783201806L, dense, 0, ""},
        {kSteamNBSRow, sConductivity, 1200, 28100, 0, 0, 140, "P <= 28000 kPa for 1073.15 K < T <= 1200 K"},
        {kSteamNBSRow, sConductivity, 2750, 8900, 0.343768271251L, dense, 0, ""},
        {kSteamNBSRow, sConductivity, 2000, 20000, 0, 0, 140, "P <= 8900 kPa for 1500 K < T <= 2750 K"},
        {kSteamNBSRow, sConductivity, 2750.01L, 100, 0, 0, 137, conductivityT},
        {kSteamNBSRow, sPrandtl, 1073.15L, 100, 0.881572031038L, 1e-3L, 0, ""},
        {kSteamNBSRow, sPrandtl, 2800, 100, 0, 0, 137, conductivityT},
        {kSteamNBSRow, sPrandtl, 300, 450000, 0, 0, 140, "P <= 400000 kPa for 273.15 K <= T <= 398.15 K"},
        {kWaterRow, sViscosity, 298.15L, 101.325L, 890.08e-6L, 1e-5L, 0, ""},
        {kWaterRow, sViscosity, 260, 101.325L, 0, 0, 137, viscosityT},
        {kWaterRow, sConductivity, 200, 0.1L, 0, 0, 137, conductivityT},
        {kWaterRow, sConductivity, 1073.15L, 100, 0.107323408908L, gas, 0, ""},
        {kWaterRow, sConductivity, 1500, 100, 0.170489480349L, gas, 0, ""},
        {kWaterRow, sConductivity, 1500, 20000, 0, 0, 140, "P <= 11000 kPa for 1300 K < T <= 1500 K"},
    };
    for (const Case& c : cases) {
        auto s = MakeSubstance(c.row);
        const std::string where = std::to_string(c.row) + " slot " + std::to_string(c.slot) + " at " +
                                  std::to_string(static_cast<double>(c.T)) + " K, " +
                                  std::to_string(static_cast<double>(c.P)) + " kPa";
        MessageParams = {};
        const real value = CallSlot(*s, c.slot, {{'T', c.T}, {'P', c.P}});
        EXPECT_EQ(ErrorNumber, c.error) << where;
        if (c.error == 0)
            EXPECT_NEAR(value, c.value, c.tolerance * c.value) << where;
        else
            EXPECT_EQ(MessageParams[1], c.range) << where;
    }
    // A limit given in C and bar comes back through the working units a few
    // ulps off: it is still inside.
    UnitSystem = Units(false, false, false, true);
    for (std::int32_t row : {kSteamNBSRow, kWaterRow}) {
        auto s = MakeSubstance(row);
        const real mu = CallSlot(*s, sViscosity, {{'T', 150}, {'P', row == kWaterRow ? 300.0L : 5000.0L}});
        EXPECT_EQ(ErrorNumber, 0) << row;
        EXPECT_GT(mu, 0) << row;
        CallSlot(*s, sConductivity, {{'T', 800}, {'P', row == kWaterRow ? 300.0L : 1000.0L}});
        EXPECT_EQ(ErrorNumber, 0) << row;
    }
}

} // namespace
} // namespace kav

namespace kav {
namespace {

// Saturated states, ice below the triple point, back through the pairs
// without T and P: next to the line h changes as T ds across the dome and
// along it, and the liquid's u and s hardly with P, so the outer search
// could end within its residual on a wet state beside the line or on the
// liquid at many times its pressure, or on none.
TEST_F(SteamNBSTest, SaturatedStatesBackThroughThePairsWithoutTOrP)
{
    struct Case {
        const char* what;
        real T, x;
        std::int32_t a, b;
    };
    const Case cases[] = {
        {"saturated liquid (u, s) at the triple point (the liquid at 51 kPa)", 273.16L, 0, piU, piS},
        {"saturated liquid (h, s) at 330 K (a wet state 0.027 K below)", 330, 0, piH, piS},
        {"saturated liquid (h, s) at 360 K (a wet state 0.012 K below)", 360, 0, piH, piS},
        {"ice (h, s) at 200 K (213)", 200, 0, piH, piS},
        {"ice (u, s) at 200 K (213)", 200, 0, piU, piS},
        {"ice (s, v) at 200 K (213)", 200, 0, piS, piV},
        {"ice (h, s) at 240 K (a wet state 0.1 K below)", 240, 0, piH, piS},
    };
    for (const Case& c : cases) {
        const real P = Solve(piP, piT, c.T, piX, c.x);
        ASSERT_EQ(ErrorNumber, 0) << c.what;
        const PropertyStateBlock given = SteamNBSLastState;
        const real T = Solve(piT, c.a, given[static_cast<std::size_t>(c.a - 1)], c.b,
                             given[static_cast<std::size_t>(c.b - 1)]);
        EXPECT_EQ(ErrorNumber, 0) << c.what;
        if (ErrorNumber != 0)
            continue;
        EXPECT_NEAR(T, c.T, 1e-6L * c.T) << c.what;
        EXPECT_NEAR(SteamNBSLastState[1], P, 1e-3L * P) << c.what;
        if (!(c.x == 0 && SteamNBSLastState[6] == -100)) {
            EXPECT_NEAR(SteamNBSLastState[6], c.x, 1e-6L) << c.what;
        }
    }
}

// Ordinary states of IAPWS-95 (tools/water_reference.py) given to Steam
// through the object, as an equation calls it. Temperature(Steam, P=5000,
// s=0.0002918959), IAPWS-95's liquid of 273.16 K: 210 "did not converge"
// (the bracket along the isobar stepped to 173 K, where the supercooled
// liquid has no state, and gave up). The liquid: T within 0.1 K, s back by
// (T, P). Pressure(Steam, T=200 [C], h=2879.599), IAPWS-95's vapour of
// 10 kPa: 210, the formulation's gas at 200 C having h below it at every
// pressure; Temperature(Steam, P=20000, v=0.0009903580627), IAPWS-95's
// liquid of 0.0017 C: error 6 (a logarithm of a trial point), the
// formulation's liquid at 20 MPa being nowhere that dense. Each refused
// with 148 naming its limit in the user's units, the limit lying between
// the value given and the formulation's own state beside it (another call).
TEST_F(SteamNBSTest, OrdinaryStatesAnswerOrNameTheirLimit)
{
    auto steam = MakeSubstance(kSteamRow);
    const real T = CallSlot(*steam, sTemperature, {{'P', 5000}, {'S', 0.0002918959L}});
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(T, 273.16L, 0.1L);
    EXPECT_NEAR(CallSlot(*steam, sEntropy, {{'T', T}, {'P', 5000}}), 0.0002918959L, 1e-8L);
    const real T2 = CallSlot(*steam, sTemperature, {{'P', 5000}, {'S', 0.01L}});
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(CallSlot(*steam, sEntropy, {{'T', T2}, {'P', 5000}}), 0.01L, 1e-8L);

    // The limit named: the number after the text before it, in the units
    // named after it.
    auto named = [](const std::string& text, const std::string& before, const std::string& unit) {
        const std::size_t at = text.find(before);
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_NE(text.find(unit, at), std::string::npos) << text;
        return at == std::string::npos ? std::numeric_limits<real>::quiet_NaN()
                                       : static_cast<real>(std::stold(text.substr(at + before.size())));
    };
    UnitSystem = Units(false, false, false);  // SI, C, kPa
    CallSlot(*steam, sPressure, {{'T', 200}, {'H', 2879.599L}});
    EXPECT_EQ(ErrorNumber, 148);
    const std::string gas = MessageParams[2];
    EXPECT_NE(gas.find("at 200 C"), std::string::npos) << gas;
    const real hTop = named(gas, "h <= ", " kJ/kg");
    EXPECT_LT(hTop, 2879.599L);
    EXPECT_GE(hTop, CallSlot(*steam, sEnthalpy, {{'T', 200}, {'P', 1e-3L}}) - 0.01L);  // shown to six digits

    CallSlot(*steam, sTemperature, {{'P', 20000}, {'V', 0.0009903580627L}});
    EXPECT_EQ(ErrorNumber, 148);
    const std::string liquid = MessageParams[2];
    EXPECT_NE(liquid.find("at 20000 kPa"), std::string::npos) << liquid;
    const real vLeast = named(liquid, "v >= ", " m^3/kg");
    EXPECT_GT(vLeast, 0.0009903580627L);
    EXPECT_LE(vLeast, CallSlot(*steam, sVolume, {{'T', 0.5L}, {'P', 20000}}));

    // In English units, F and psia: 392 F and 1238 Btu/lb_m.
    UnitSystem = Units(true, false, false);
    CallSlot(*steam, sPressure, {{'T', 392}, {'H', 1238}});
    EXPECT_EQ(ErrorNumber, 148);
    EXPECT_NE(MessageParams[2].find("at 392 F"), std::string::npos) << MessageParams[2];
    EXPECT_LT(named(MessageParams[2], "h <= ", " Btu/lb_m"), 1238);
}

} // namespace
} // namespace kav
