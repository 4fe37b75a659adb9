// NBS steam: the formulation's routines, the state solver and the object.
#include "properties/classic/steam_nbs.h"
#include "properties/classic/steam_nbs_formulation.h"

#include "classic_families_fixture.h"
#include "platform/testing/fakes.h"
#include "property_call_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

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

    static real Solve(std::int32_t asked, std::int32_t i1, real v1, std::int32_t i2, real v2)
    {
        ErrorNumber = 0;
        PropertyConversionOn = true;
        SolveSteamNBSState(false, 2, asked, i1, i2, v1, v2);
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

TEST_F(SteamNBSTest, PairsAndTheirRefusals)
{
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
        {piT, 400, piH, 100, 206},              // below h_f at 400 K: no state at all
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
    // 0.0038239, and this one is its state at 660.18 K.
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
        EXPECT_EQ(MessageParams[1], "173.15 K < T < 3000 K");
    }
    EXPECT_GT(Solve(piH, piT, 173.15L, piX, 1), 0);
    EXPECT_EQ(ErrorNumber, 0);
    const real h = Solve(piH, piT, 3000, piP, 100);
    EXPECT_EQ(ErrorNumber, 0);
    Solve(piT, piP, 100, piH, h + 1000);
    EXPECT_EQ(ErrorNumber, 137);
}

} // namespace
} // namespace kav
