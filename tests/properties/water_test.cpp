// Water: the classic correlations, the state solver and the object's slots.
#include "properties/classic/water.h"
#include "properties/classic/water_correlations.h"
#include "properties/classic/steam_nbs.h"

#include "classic_families_fixture.h"
#include "platform/testing/fakes.h"
#include "property_call_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kav {
namespace {

using namespace kav::testing;

constexpr std::int32_t kWaterRow = 30, kSteamRow = 26;

class WaterTest : public ClassicFamiliesTest {
protected:
    WaterTest() : ClassicFamiliesTest(Units(true, false, false)) {}  // English, F, psia: the working units

    void SetUp() override
    {
        ClassicFamiliesTest::SetUp();
        WaterLastState.fill(0);
    }

    // Solves a state and returns the block's entry of the asked property.
    static real Solve(std::int32_t asked, std::int32_t i1, real v1, std::int32_t i2, real v2)
    {
        ErrorNumber = 0;
        SolveWaterState(false, 2, asked, i1, i2, v1, v2);
        return WaterLastState[static_cast<std::size_t>(asked - 1)];
    }
};

TEST_F(WaterTest, CorrelationsAgainstTheirPublishedValues)
{
    struct Case {
        const char* what;
        std::function<real()> f;
        real expected, tolerance;
    };
    const Case cases[] = {
        {"Psat(212)", [] { return WaterSatPressure(212); }, 14.6906L, 1e-5L},
        {"Tsat(Psat(212))", [] { return WaterSatTemperature(WaterSatPressure(212)); }, 212, 1e-8L},
        {"hf(212)", [] { return WaterSatLiquidEnthalpy(212); }, 180.07L, 1e-4L},
        {"sf(212)", [] { return WaterSatLiquidEntropy(212); }, 0.3120L, 2e-4L},
        {"sg(212)", [] { return WaterSatVaporEntropy(212); }, 1.7572L, 1e-4L},
        {"vf(212)", [] { return WaterSatLiquidVolume(212); }, 0.016712L, 1e-4L},
        {"vg(212)", [] { return WaterVaporVolume(212, WaterSatPressure(212)); }, 26.81L, 1e-3L},
        {"s(500 F, 100 psia)", [] { return WaterVaporEntropy(500, 100); }, 1.70853L, 1e-5L},
        {"v(500 F, 100 psia)", [] { return WaterVaporVolume(500, 100); }, 5.589L, 1e-4L},
        {"Psat(31.9), over ice", [] { return WaterSatPressure(31.9L); }, 0.08824L, 1e-4L},
        {"Psat(0)", [] { return WaterSatPressure(0); }, 0.018503L, 1e-4L},
        {"ice h(0)", [] { return WaterSatLiquidEnthalpy(0); }, -158.94L, 1e-4L},
        {"ice s(0)", [] { return WaterSatLiquidEntropy(0); }, -0.32426L, 1e-4L},
        {"ice v(0)", [] { return WaterSatLiquidVolume(0); }, 0.017426L, 1e-4L},
        {"sg(0), over ice", [] { return WaterSatVaporEntropy(0); }, 2.3298L, 1e-4L},
        {"Tsat(0.05), ice branch", [] { return WaterSatTemperature(0.05L); }, 19.80L, 1e-3L},
        {"Tsat(3300), start value", [] { return WaterSatTemperature(3300); }, 712.60L, 1e-5L},
        {"T(h(500, 100), 100)", [] { return WaterVaporTemperatureFromEnthalpy(WaterVaporEnthalpy(500, 100), 100); },
         500, 1e-9L},
        {"h(P, s) by iteration", [] { return WaterEnthalpyFromEntropy(100, WaterVaporEntropy(500, 100)); },
         WaterVaporEnthalpy(500, 100), 1e-9L},
    };
    for (const Case& c : cases) {
        ErrorNumber = 0;
        const real x = c.f();
        EXPECT_NEAR(x, c.expected, c.tolerance * std::fabs(c.expected)) << c.what;
        EXPECT_EQ(ErrorNumber, 0) << c.what;
    }
    // The pressure over ice switches at 32 F exactly; the vapour enthalpy's
    // own kelvin scale switches at 31.986 F.
    EXPECT_NEAR(WaterSatPressure(32), 0.0886L, 1e-4L);
    EXPECT_NE(WaterVaporEnthalpy(31.99L, 0.05L), WaterSatVaporEnthalpy(31.99L));
    EXPECT_EQ(WaterVaporEnthalpy(31.98L, 0.05L), WaterSatVaporEnthalpy(31.98L));
}

TEST_F(WaterTest, CorrelationsRefuseWhatTheyCannotCompute)
{
    EXPECT_EQ(WaterSatPressure(-280), -999);
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "100 K to 273.15 K for ice");
    EXPECT_EQ(MessageParams[2], "99.82 K");
    ErrorNumber = 0;
    EXPECT_EQ(WaterVaporVolume(400, 15000), 1.0L);
    EXPECT_EQ(ErrorNumber, 210);
    ErrorNumber = 0;
    EXPECT_EQ(WaterVaporVolume(400, 0), 1.0L);
    EXPECT_EQ(ErrorNumber, 210);
    // Above the critical temperature the centred difference keeps its width.
    ErrorNumber = 0;
    EXPECT_TRUE(std::isfinite(WaterSatVaporEntropy(706)));
    EXPECT_TRUE(std::isfinite(WaterSatVaporEntropy(705.54L)));
}

TEST_F(WaterTest, IndicatorPairsThatAreRefused)
{
    struct Case {
        std::int32_t count, asked, i1, i2, error;
    };
    const Case cases[] = {
        {1, piH, piT, 0, 201},       {2, piH, piT, piT, 202},   {2, piH, piH, piP, 203},
        {2, piT, piH, piU, 212},     {2, piT, piU, piH, 212},   {2, piH, piT, piR, 205},
    };
    for (const Case& c : cases) {
        WaterLastState.fill(7);
        ErrorNumber = 0;
        SolveWaterState(false, c.count, c.asked, c.i1, c.i2, 100, 200);
        EXPECT_EQ(ErrorNumber, c.error) << c.i1 << "," << c.i2;
        EXPECT_EQ(WaterLastState[0], 7) << "a refusal leaves the state";
        // The compiler's trial sees the same refusals, except the pair h-u,
        // which needs the values' routine.
        ErrorNumber = 0;
        SolveWaterState(true, c.count, c.asked, c.i1, c.i2, 1, 1);
        EXPECT_EQ(ErrorNumber, c.error == 212 ? 0 : c.error);
    }
}

TEST_F(WaterTest, StatesOnAndAroundTheSaturationLine)
{
    const real Psat = WaterSatPressure(212);
    const real hf = WaterSatLiquidEnthalpy(212), hg = WaterSatVaporEnthalpy(212);

    EXPECT_NEAR(Solve(piH, piT, 212, piX, 0.5L), (hf + hg) / 2, 1e-9L);
    EXPECT_NEAR(WaterLastState[1], Psat, 1e-9L);
    Solve(piH, piT, 212, piX, 1.2L);
    EXPECT_EQ(ErrorNumber, 211);
    Solve(piH, piT, 710, piX, 0.5L);
    EXPECT_EQ(ErrorNumber, 209);
    // Above the critical pressure no wet state exists (its temperature, the
    // start polynomial's, would lie above Tc).
    Solve(piH, piP, 4000, piX, 0.5L);
    EXPECT_EQ(ErrorNumber, 209);
    Solve(piH, piT, 212, piP, Psat);
    EXPECT_EQ(ErrorNumber, 204);

    // Below the saturated liquid at T: saturated liquid, the given h.
    EXPECT_NEAR(Solve(piP, piT, 212, piH, 150), Psat, 1e-9L);
    EXPECT_EQ(WaterLastState[2], 150);
    EXPECT_EQ(WaterLastState[6], -100);

    // T and P on either side of the line.
    EXPECT_NEAR(Solve(piH, piT, 500, piP, 100), WaterVaporEnthalpy(500, 100), 1e-9L);
    EXPECT_EQ(WaterLastState[6], 100);
    const real uf = WaterSatLiquidIntEnergy(100), vf = WaterSatLiquidVolume(100);
    EXPECT_NEAR(Solve(piH, piT, 100, piP, 100), uf + 0.18509L * 100 * vf, 1e-9L);
    EXPECT_EQ(WaterLastState[6], -100);
}

TEST_F(WaterTest, PressureLimitAndRepeatedCalls)
{
    // 5200 psia is 353.7 atm: stored, then refused.
    Solve(piH, piT, 500, piP, 5200);
    EXPECT_EQ(ErrorNumber, 151);
    EXPECT_EQ(WaterLastState[1], 5200);
    EXPECT_EQ(WaterLastState[9], 1);
    // With the pressure in bar the limit applies to the value in bar.
    UnitSystem = Units(false, false, false, true);
    Solve(piH, piT, 260, piP, 349);
    EXPECT_EQ(ErrorNumber, 0);
    Solve(piH, piT, 260, piP, 351);
    EXPECT_EQ(ErrorNumber, 151);
    EXPECT_EQ(MessageParams[1], "350 bar") << "the limit in the units it is enforced in";
    UnitSystem = Units(true, false, false);
    Solve(piH, piT, 500, piP, 5200);
    EXPECT_EQ(MessageParams[1], "350 atm");

    // With an error pending, the same inputs of a pair other than T-P are
    // not solved again: the error stays and the state stands.
    UnitSystem = Units(true, false, false);
    const real h = Solve(piH, piT, 500, piP, 100);
    Solve(piS, piT, 500, piH, h);
    const real s = WaterLastState[4];
    WaterLastState[4] = 99;
    ErrorNumber = 58;
    SolveWaterState(false, 2, piS, piT, piH, 500, h);
    EXPECT_EQ(ErrorNumber, 58);
    EXPECT_EQ(WaterLastState[4], 99);
    ErrorNumber = 0;
    SolveWaterState(false, 2, piS, piT, piH, 500, h);
    EXPECT_NEAR(WaterLastState[4], s, 1e-12L) << "without an error it is solved again";
}

TEST_F(WaterTest, SiPressuresUseTheSamePsiaFactorAsEveryConversion)
{
    UnitSystem = Units(false, false, false);  // C, kPa
    EXPECT_NEAR(Solve(piP, piT, 100, piX, 0), WaterSatPressure(212) * 6.894758L, 1e-9L);
    UnitSystem = Units(false, false, false, true);  // C, bar
    EXPECT_NEAR(Solve(piP, piT, 100, piX, 0), WaterSatPressure(212) * 6.894758L / 100, 1e-11L);
}

TEST_F(WaterTest, ConstantsInEveryUnitSystem)
{
    auto water = MakeSubstance(kWaterRow);
    UnitSystem = Units(false, false, true);
    EXPECT_NEAR(CallSlot(*water, sTcrit, {}), 647.2833L, 1e-4L);
    UnitSystem = Units(true, false, false);
    EXPECT_NEAR(CallSlot(*water, sTcrit, {}), 705.44L, 1e-12L);
    EXPECT_NEAR(CallSlot(*water, sPcrit, {}), 3200, 1e-12L);
    EXPECT_NEAR(CallSlot(*water, sVcrit, {}), 0.05055L, 1e-15L);
    UnitSystem = Units(false, true, true);
    EXPECT_EQ(CallSlot(*water, sMolarMass, {}), 18.016L);
}

TEST_F(WaterTest, SpecificHeatsAndTheirRefusals)
{
    auto water = MakeSubstance(kWaterRow);
    // Vapour at 213 F: a backward difference at 0.999 P.
    const real cp = CallSlot(*water, sSpecHeat, {{'T', 213}, {'P', 14.7L}});
    EXPECT_EQ(ErrorNumber, 0);
    const real P1 = 0.999L * 14.7L;
    EXPECT_NEAR(cp, (WaterVaporEnthalpy(213, P1) - WaterVaporEnthalpy(213 - 0.001L, P1)) / 0.001L, 1e-6L);
    // Compressed liquid at 212 F (Tsat(14.7) is about 212.03 F): 1.0001 P.
    const real cpLiquid = CallSlot(*water, sSpecHeat, {{'T', 212}, {'P', 14.7L}});
    EXPECT_NEAR(cpLiquid, 1.007L, 2e-3L);
    // T and u: solved through the enthalpy.
    const real u = CallSlot(*water, sIntEnergy, {{'T', 213}, {'P', 14.7L}});
    EXPECT_NEAR(CallSlot(*water, sSpecHeat, {{'T', 213}, {'u', u}}), cp, 1e-3L);
    EXPECT_EQ(ErrorNumber, 0);
    CallSlot(*water, sIntEnergy, {{'T', 213}, {'u', u}});
    EXPECT_EQ(ErrorNumber, 203);

    // Two-phase states: the property and the quality in the message.
    struct Case {
        std::int32_t slot;
        const char* name;
        std::int32_t help;
    };
    const Case cases[] = {{sSpecHeat, "SpecHeat", 139},
                          {sViscosity, "Viscosity", 144},
                          {sConductivity, "Conductivity", 0},
                          {sVolExpCoef, "VolExpCoef", 0},
                          {sIsentropicIndex, "IsentropicIndex", 139}};
    for (const Case& c : cases) {
        PendingHelpContext = 0;
        EXPECT_EQ(CallSlot(*water, c.slot, {{'T', 212}, {'x', 0.5L}}), -999) << c.name;
        EXPECT_EQ(ErrorNumber, 214) << c.name;
        EXPECT_EQ(MessageParams[1], c.name);
        EXPECT_EQ(MessageParams[2], "0.5");
        EXPECT_EQ(PendingHelpContext, c.help) << c.name;
    }
    // Almost saturated vapour is computed on the vapour side.
    CallSlot(*water, sSpecHeat, {{'T', 212}, {'x', 0.9995L}});
    EXPECT_EQ(ErrorNumber, 0);

    // cp / cv of vapour at 500 F and 100 psia.
    const real k = CallSlot(*water, sIsentropicIndex, {{'T', 500}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(k, 1.33L, 0.01L);
}

TEST_F(WaterTest, TransportPropertiesAndSurfaceTension)
{
    auto water = MakeSubstance(kWaterRow);
    UnitSystem = Units(false, false, true);  // K, kPa
    // IAPS 1985 without the critical enhancement: about 890 uPa-s at 25 C.
    const real mu = CallSlot(*water, sViscosity, {{'T', 298.15L}, {'P', 101.325L}});
    EXPECT_NEAR(mu, 890.08e-6L, 0.005L * 890.08e-6L);
    const real k = CallSlot(*water, sConductivity, {{'T', 298.15L}, {'P', 101.325L}});
    EXPECT_NEAR(k, 0.6071L, 0.01L * 0.6071L);
    UnitSystem = Units(false, false, false);  // C
    EXPECT_NEAR(CallSlot(*water, sViscosity, {{'T', 20}, {'P', 101.3L}}), 1.0e-3L, 0.02e-3L);
    const real Pr = CallSlot(*water, sPrandtl, {{'T', 25}, {'P', 101.325L}});
    EXPECT_NEAR(Pr, 6.1L, 0.1L);

    CallSlot(*water, sPrandtl, {{'T', 25}, {'h', 100}});
    EXPECT_EQ(ErrorNumber, 117);
    EXPECT_EQ(MessageParams[1], "Prandtl");

    UnitSystem = Units(false, false, true);
    EXPECT_NEAR(CallSlot(*water, sSurfaceTension, {{'T', 300}}), 0.0717L, 1e-4L);
    EXPECT_EQ(CallSlot(*water, sSurfaceTension, {{'T', 647.08L}}), 0) << "between tau = 0 and 647.1 K";
    for (real T : {647.2L, 270.0L}) {
        EXPECT_EQ(CallSlot(*water, sSurfaceTension, {{'T', T}}), -999);
        EXPECT_EQ(ErrorNumber, 137);
        EXPECT_EQ(MessageParams[1], "273.15 K < T < 647.09 K");
    }
    CallSlot(*water, sSurfaceTension, {{'T', 300}, {'P', 100}});
    EXPECT_EQ(ErrorNumber, 136);
    EXPECT_EQ(MessageParams[1], "SurfaceTension");

    // The slope of the saturated-liquid volume fit: 3.4E-4 per K at 25 C
    // (the measured value is 2.6E-4).
    EXPECT_NEAR(CallSlot(*water, sVolExpCoef, {{'T', 298.15L}, {'P', 101.325L}}), 3.38e-4L, 0.01e-4L);
    EXPECT_EQ(ErrorNumber, 0);

    // Steam takes the same correlations at its own state: a compressed
    // liquid's density, where Water has the saturated liquid's; no limit at
    // 350 bar, which is Water's alone (151).
    UnitSystem = Units(false, false, true);  // K, kPa
    auto steam = MakeSubstance(kSteamRow);
    const real muSteam = CallSlot(*steam, sViscosity, {{'T', 550}, {'P', 20000}});
    const real muWater = CallSlot(*water, sViscosity, {{'T', 550}, {'P', 20000}});
    EXPECT_GT(muSteam, 1.04L * muWater);
    CallSlot(*steam, sConductivity, {{'T', 550}, {'P', 40000}});
    EXPECT_EQ(ErrorNumber, 0);
    CallSlot(*water, sConductivity, {{'T', 550}, {'P', 40000}});
    EXPECT_EQ(ErrorNumber, 151);
}

TEST_F(WaterTest, TheCompilersTrialOnlyChecksTheLetters)
{
    auto water = MakeSubstance(kWaterRow);
    // Quality of T and P passes the check: it gives the single-phase marks
    // when the equation runs.
    CallSlot(*water, sQuality, {{'P', 1}, {'T', 1}}, true);
    EXPECT_EQ(ErrorNumber, 0);
    // No state is solved for the letters of an expansion coefficient: h = 1
    // and s = 1 belong to no state, yet the call itself is valid.
    WaterLastState.fill(5);
    CallSlot(*water, sVolExpCoef, {{'h', 1}, {'s', 1}}, true);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(WaterLastState[0], 5);
    CallSlot(*water, sVolExpCoef, {{'h', 1}, {'u', 1}}, true);
    EXPECT_EQ(ErrorNumber, 203) << "with u given the transport state asks h";
    CallSlot(*water, sVolExpCoef, {{'h', 1}}, true);
    EXPECT_EQ(ErrorNumber, 201);
    CallSlot(*water, sVolExpCoef, {{'h', 1}, {'s', 1}});
    EXPECT_GT(ErrorNumber, 0) << "when the equation runs, the state is solved";
}

TEST_F(WaterTest, LiquidFromEnthalpyAndEntropyIsNeverANegativeQuality)
{
    // Compressed liquid at 100 F and 1000 psia, and two states close to the
    // saturated liquid where the difference of the two qualities does cross
    // zero at a negative mean.
    struct Case {
        real T, P;
    };
    for (const Case c : {Case{100, 1000}, Case{300, 80}, Case{400, 260}}) {
        const real h = Solve(piH, piT, c.T, piP, c.P);
        const real s = WaterLastState[4];
        ASSERT_EQ(WaterLastState[6], -100);
        EXPECT_NEAR(Solve(piT, piH, h, piS, s), c.T, 1e-6L * c.T) << c.T;
        EXPECT_NEAR(WaterLastState[1], c.P, 1e-6L * c.P);
        EXPECT_EQ(WaterLastState[6], -100);
        // u and s of the liquid are those of the saturated liquid at T and
        // leave the pressure open: the saturated liquid, or error 213.
        const real u = Solve(piU, piT, c.T, piP, c.P);
        Solve(piT, piU, u, piS, s);
        if (ErrorNumber == 0)
            EXPECT_GE(WaterLastState[6], 0) << c.T;
        else
            EXPECT_EQ(ErrorNumber, 213) << c.T;
    }
}

// Near the critical point, in SI (K, kPa): the states Water's correlations
// give reproduce their inputs, and the ones they do not reach are refused.
TEST_F(WaterTest, StatesNearTheCriticalPoint)
{
    UnitSystem = Units(false, false, true);
    auto call = [](std::int32_t slot, Arg a, Arg b) {
        auto water = MakeSubstance(kWaterRow);
        return CallSlot(*water, slot, {a, b});
    };
    constexpr std::int32_t kT = 6, kP = 7, kH = 8, kS = 10, kV = 11, kX = 12, kK = 21;
    // The saturation temperature of a pressure near Pc lies below Tc: the
    // start polynomial gave 647.36 K for the pressure of 646 K.
    for (real T : {644.0L, 646.0L, 647.2L}) {
        const real P = call(kP, {'T', T}, {'X', 0.5L});
        EXPECT_NEAR(call(kT, {'P', P}, {'X', 0.5L}), T, 1e-6L) << T;
        EXPECT_EQ(ErrorNumber, 0);
        // (s, x) gave -159.3 K at 644 K and 45.2 K at 645 K. Along x = 0.5
        // s falls and rises again, and the vapour over ice has the same s
        // at some 229 K: the state found gives s back.
        const real s = call(kS, {'T', T}, {'X', 0.5L});
        const real found = call(kT, {'S', s}, {'X', 0.5L});
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_GE(found, 100) << T;
        EXPECT_LE(found, 647.2834L) << T;
        EXPECT_NEAR(call(kS, {'T', found}, {'X', 0.5L}), s, 5e-7L) << T;  // 1e-7 Btu/lbm-R
    }
    // No wet state above the critical pressure.
    call(kT, {'P', 24000}, {'X', 0.5L});
    EXPECT_EQ(ErrorNumber, 209);
    // Above Tc the fluid is the superheated steam's (x = 100), where its
    // volume is at least the critical one; cp/cv is given (it was refused
    // with 210, the state taken as a liquid above Tc).
    for (real T : {647.931L, 660.0L, 680.0L}) {
        EXPECT_EQ(call(kX, {'T', T}, {'P', 22085.29L}), 100) << T;
        EXPECT_GT(call(kK, {'T', T}, {'P', 22085.29L}), 1) << T;
        EXPECT_EQ(ErrorNumber, 0) << T;
    }
    call(kH, {'T', 648}, {'P', 30000});
    EXPECT_EQ(ErrorNumber, 151);
    EXPECT_NE(MessageParams[1].find("near the critical point"), std::string::npos);
    // Between the liquid at Tc and that fluid, above Pc, no state.
    call(kT, {'P', 24000}, {'H', 2100});
    EXPECT_EQ(ErrorNumber, 151);
    // (h, s), (s, v) of the supercritical fluid: the state, not a wet state
    // of the same h and s at 639 K (nor error 210 or 213).
    for (const auto& [T, P] : {std::pair{700.0L, 30000.0L}, {647.93062L, 24269.548L}, {679.6475L, 24269.548L}}) {
        const real h = call(kH, {'T', T}, {'P', P}), s = call(kS, {'T', T}, {'P', P}), v = call(kV, {'T', T}, {'P', P});
        EXPECT_NEAR(call(kT, {'H', h}, {'S', s}), T, 1e-6L * T) << T;
        EXPECT_EQ(call(kX, {'H', h}, {'S', s}), 100) << T;
        EXPECT_NEAR(call(kT, {'S', s}, {'V', v}), T, 1e-6L * T) << T;
        EXPECT_EQ(ErrorNumber, 0) << T;
    }
}

// The ice correlations hold down to 100 K, the limit the message names: 100 K
// itself, given in K, is a state; below it the refusal shows the temperature
// with the digits that keep it below the limit.
TEST_F(WaterTest, TheLowestTemperatureIsTheOneTheMessageNames)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    EXPECT_GT(CallSlot(*water, 7, {{'T', 100}, {'X', 1}}), 0);
    EXPECT_EQ(ErrorNumber, 0);
    CallSlot(*water, 8, {{'T', 100}, {'P', 1e-4L}});
    EXPECT_EQ(ErrorNumber, 0);
    CallSlot(*water, 8, {{'T', 99.99L}, {'P', 1e-4L}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_EQ(MessageParams[1], "100 K to 273.15 K for ice");
    EXPECT_EQ(MessageParams[2], "99.99 K");
}

} // namespace
} // namespace kav
