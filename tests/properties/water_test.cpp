// Water: the classic correlations, the state solver and the object's slots.
#include "properties/classic/water.h"
#include "properties/classic/water_correlations.h"
#include "properties/classic/steam_nbs.h"

#include "classic_families_fixture.h"
#include "platform/testing/fakes.h"
#include "property_call_helpers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace kav {
namespace {

using namespace kav::testing;

constexpr std::int32_t kWaterRow = 30, kSteamRow = 26;
// Where Water's saturated phases hold against IAPWS-95 (tools/water_reference.py
// wet: a saturated or wet state's h within 5 % of the reference's latent heat
// and its v within 10 %): the saturated vapour's h'' leaves at 600.684 K, the
// saturated liquid's v' at 637.143 K; the rows give 600.68 and 637.14.
constexpr real kSaturatedVapourTopK = 600.68L, kSaturatedLiquidTopK = 637.14L;
// Where the saturated liquid's cp, as SpecHeat takes it, leaves 25 % of
// IAPWS-95's cp' (tools/water_reference.py cp: 620.6912 K).
constexpr real kSaturatedLiquidCpTopK = 620.69L;

// The temperature a refusal of a saturated or wet state names ("629.3 K;
// use Steam or Steam_IAPWS there"), or NaN where the text is not of that form.
real NamedTemperature(const std::string& shown)
{
    const std::string hint = " K; use Steam or Steam_IAPWS there";
    real named = 0;
    if (shown.size() <= hint.size() || shown.substr(shown.size() - hint.size()) != hint ||
        !ReadShownNumber(shown.substr(0, shown.size() - hint.size()), named))
        return std::numeric_limits<real>::quiet_NaN();
    return named;
}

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
    // In the call's unit (F here), as every refusal names its limit.
    EXPECT_EQ(MessageParams[1], "-279.67 F to 32 F for ice");
    EXPECT_EQ(MessageParams[2], "-280 F");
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

    // Below the saturated liquid at T: no state (the liquid's h rises with
    // P from the saturated liquid's), refused naming hf (148).
    Solve(piP, piT, 212, piH, 150);
    EXPECT_EQ(ErrorNumber, 148);
    EXPECT_EQ(MessageParams[2].rfind("its liquid's h rises with P from the saturated liquid's: h >= ", 0), 0u)
        << MessageParams[2];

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
    // The limit is 350 bar or 350 atm of 14.7 psia, named in the user's
    // pressure unit: just below it a state is accepted, just above refused.
    // The liquid at 200 C (392 F): from 480 K its own limit lies below that
    // pressure (data/water_range.tsv, Pliq).
    struct Limit {
        bool english, barOrAtm;
        real T, limit;
        const char* text;
    };
    const Limit limits[] = {
        {false, false, 200, 35000, "35000 kPa"},
        {false, true, 200, 350, "350 bar"},
        {true, false, 392, 5145, "5145 psia"},
        {true, true, 392, 350, "350 atm"},
    };
    for (const Limit& l : limits) {
        UnitSystem = Units(l.english, false, false, l.barOrAtm);
        Solve(piH, piT, l.T, piP, l.limit * (1 - 1e-6L));
        EXPECT_EQ(ErrorNumber, 0) << l.text;
        Solve(piH, piT, l.T, piP, l.limit * (1 + 1e-6L));
        EXPECT_EQ(ErrorNumber, 151) << l.text;
        EXPECT_EQ(MessageParams[1], l.text);
    }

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
    // Compressed liquid at 211 F (Tsat(14.7) is about 212.03 F): 1.0001 P.
    const real cpLiquid = CallSlot(*water, sSpecHeat, {{'T', 211}, {'P', 14.7L}});
    EXPECT_NEAR(cpLiquid, 1.007L, 2e-3L);
    EXPECT_EQ(ErrorNumber, 0);
    // At 212 F, 14.7 psia lies between Water's saturation pressure (14.691
    // psia) and IAPWS-95's (14.7095, tools/water_reference.py band), where
    // water is vapour: the liquid there is refused.
    CallSlot(*water, sSpecHeat, {{'T', 212}, {'P', 14.7L}});
    EXPECT_EQ(ErrorNumber, 140);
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

TEST_F(WaterTest, SaturatedVapourIsentropicIndexIsItsPhasesOwn)
{
    // cv of the saturated vapour stepped into the dome and onto the
    // superheated correlation, which does not meet the saturated vapour's
    // fit: 0.604 at 400 K, negative from 517 K, below 1 at most
    // temperatures. The phase's own ratio, beside the line where cp is
    // taken, against IAPWS-95's saturated vapour (its cp/cv at the vapour's
    // density of the phase equilibrium, tools/water_reference.py); Water's
    // correlations hold it within 1 %.
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    const std::pair<real, real> published[] = {{300, 1.32716L},    {373.15L, 1.33693L}, {400, 1.34975L},
                                               {450, 1.40205L},    {500, 1.52463L},     {550, 1.81492L}};
    for (const auto& [T, k] : published) {
        EXPECT_NEAR(CallSlot(*water, sIsentropicIndex, {{'T', T}, {'x', 1}}), k, 0.01L * k) << static_cast<double>(T);
        EXPECT_EQ(ErrorNumber, 0);
    }
    // Above 1 at every saturated temperature, and up to 600 K within 1 % of
    // the vapour beside the line (whose cp is taken 0.1 % further off). From
    // 606.25 K the vapour beside the line lies beyond the pressure where the
    // superheated-steam equation holds (data/water_range.tsv: +39 kJ/kg in h
    // against IAPWS-95 at 614.9 K and 0.999 of the saturation pressure), and
    // so does the ratio: refused with 151. From 600.68 K the saturated
    // vapour itself is refused (137, data/water_range.tsv).
    for (real T = 275; T < 645; T += 3) {
        const real k = CallSlot(*water, sIsentropicIndex, {{'T', T}, {'x', 1}});
        if (T > kSaturatedVapourTopK) {
            EXPECT_EQ(ErrorNumber, 137) << static_cast<double>(T);
            continue;
        }
        EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(T);
        EXPECT_GT(k, 1) << static_cast<double>(T);
        const real P = CallSlot(*water, sPressure, {{'T', T}, {'x', 1}});
        // From 562.44 K 0.999 of Water's saturation pressure lies below
        // IAPWS-95's (tools/water_reference.py band), where water is liquid:
        // that vapour is refused (140), while the saturated vapour, whose
        // differences are its own steps, answers.
        if (T > 562.44L && T <= 600) {
            CallSlot(*water, sIsentropicIndex, {{'T', T}, {'P', 0.999L * P}});
            EXPECT_EQ(ErrorNumber, 140) << static_cast<double>(T);
        } else if (T <= 600) {
            EXPECT_NEAR(CallSlot(*water, sIsentropicIndex, {{'T', T}, {'P', 0.999L * P}}), k, 0.01L * k);
        }
    }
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
        // leave the pressure open: the saturated liquid, or refused naming
        // where the saturated liquid holds from u and s (137; at 400 F
        // IAPWS-95's state of those values lies beyond the criterion).
        const real u = Solve(piU, piT, c.T, piP, c.P);
        Solve(piT, piU, u, piS, s);
        if (ErrorNumber == 0) {
            EXPECT_GE(WaterLastState[6], 0) << c.T;
        } else {
            EXPECT_EQ(ErrorNumber, 137) << c.T;
        }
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
        // (s, x) gave -159.3 K at 644 K, 45.2 K at 645 K and, from 645.8 K
        // up, the vapour over ice of the same s at some 229 K: the state
        // near Tc is the one on the line over liquid water.
        // The wet state of quality 0.5 holds up to 616.054 K (h 5 % of the
        // latent heat above IAPWS-95's there, tools/water_reference.py wet):
        // refused (137) and no longer the vapour over ice, naming the
        // temperature the search found: s from the correlations, Btu/lbm-R
        // to kJ/kg-K.
        call(kS, {'T', T}, {'X', 0.5L});
        EXPECT_EQ(ErrorNumber, 137) << T;
        const real TF = (T - 273.15L) * 1.8L + 32;
        const real s = 4.1868L * (WaterSatLiquidEntropy(TF) + WaterSatVaporEntropy(TF)) / 2;
        call(kT, {'S', s}, {'X', 0.5L});
        EXPECT_EQ(ErrorNumber, 137) << T;
        EXPECT_EQ(MessageParams[1], "100 < T [K] < 616.04 for a two-phase state of quality 0.5") << T;
        EXPECT_NEAR(NamedTemperature(MessageParams[2]), T, 0.01L) << MessageParams[2];
    }
    // No wet state above the critical pressure.
    call(kT, {'P', 24000}, {'X', 0.5L});
    EXPECT_EQ(ErrorNumber, 209);
    // Above Tc the fluid is the superheated steam's (x = 100) up to the
    // pressure where that equation holds at T (within 10 % in v and 25 kJ/kg
    // in h of IAPWS-95, measured by tools/water_reference.py into
    // data/water_range.tsv): 19188 kPa at Tc, 21417 kPa at 660 K, 25697 kPa
    // at 680 K, beyond 350 bar from 699.3 K. cp/cv is given there (it was
    // refused with 210, the state taken as a liquid above Tc).
    for (real T : {647.931L, 660.0L, 680.0L}) {
        EXPECT_EQ(call(kX, {'T', T}, {'P', 19000}), 100) << T;
        EXPECT_GT(call(kK, {'T', T}, {'P', 19000}), 1) << T;
        EXPECT_EQ(ErrorNumber, 0) << T;
    }
    EXPECT_GT(call(kK, {'T', 680}, {'P', 22085.29L}), 1);
    EXPECT_EQ(ErrorNumber, 0);
    // Beyond it the equation gives the dense fluid a gas-like volume and too
    // high an enthalpy (it gave 0.0042388 m3/kg at 647.743 K and 24270.4 kPa,
    // where IAPWS-95 has 0.0020172; +29 % at 660.038 K and 25000 kPa; +8.5 %
    // at 679.451 K and 30000 kPa), and from 1275 K to 1510 K an enthalpy more
    // than 25 kJ/kg below the reference's at the highest pressures (-25.4
    // kJ/kg at 1400 K and 34000 kPa): refused, naming the limit at T (the
    // measured rows, linear between them), by every pair.
    struct Beyond {
        real T, P;
        const char* limit;
    };
    for (const Beyond& b : {Beyond{647.743L, 24270.4L, "19263.85 kPa at 647.743 K"},
                            Beyond{647.931L, 22085.29L, "19294.685978 kPa at 647.931 K"},
                            Beyond{660.038L, 25000, "21424 kPa at 660.038 K"},
                            Beyond{679.451L, 30000, "25566 kPa at 679.451 K"}, Beyond{699, 34000, "32964 kPa at 699 K"},
                            Beyond{1400, 34000, "33183 kPa at 1400 K"}}) {
        for (std::int32_t slot : {kV, kH, kX, kK}) {
            call(slot, {'T', b.T}, {'P', b.P});
            EXPECT_EQ(ErrorNumber, 151) << b.T << " slot " << slot;
            EXPECT_EQ(MessageParams[1], b.limit) << b.T << " slot " << slot;
        }
    }
    // Just within it, answered; the same state from (T, v) and (P, h).
    {
        const real P = 21417 * (1 - 1e-6L);
        const real v = call(kV, {'T', 660}, {'P', P}), h = call(kH, {'T', 660}, {'P', P});
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(call(kP, {'T', 660}, {'V', v}), P, 1e-6L * P);
        EXPECT_NEAR(call(kT, {'P', P}, {'H', h}), 660, 1e-6L * 660);
        EXPECT_EQ(ErrorNumber, 0);
        // A volume below the one at the limit: refused at T.
        call(kP, {'T', 660}, {'V', 0.9L * v});
        EXPECT_EQ(ErrorNumber, 151);
        EXPECT_EQ(MessageParams[1], "21417 kPa at 660 K");
    }
    call(kH, {'T', 648}, {'P', 30000});
    EXPECT_EQ(ErrorNumber, 151);
    // Between the liquid at Tc and that fluid, above Pc, no state: the
    // message names the limit at Tc and the lowest temperature P reaches.
    call(kT, {'P', 24000}, {'H', 2100});
    EXPECT_EQ(ErrorNumber, 151);
    EXPECT_EQ(MessageParams[1], "19188 kPa near the critical point (at 24000 kPa, below 672.707 K)");
    // Within 10 % in v and 25 kJ/kg in h where the limit was 3 % in v (it
    // refused 700 K and 34000 kPa naming 33909 kPa): IAPWS-95 has v =
    // 0.00386892 m3/kg and h = 2448.08 kJ/kg there (tools/water_reference.py),
    // the equation -3.2 % and +23.1 kJ/kg.
    EXPECT_NEAR(call(kV, {'T', 700}, {'P', 34000}), 0.00386892L, 0.1L * 0.00386892L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(call(kH, {'T', 700}, {'P', 34000}), 2448.08L, 25);
    EXPECT_EQ(ErrorNumber, 0);
    // (h, s), (s, v) of the supercritical fluid: the state, not a wet state
    // of the same h and s at 639 K (nor error 210 or 213).
    for (const auto& [T, P] : {std::pair{700.0L, 30000.0L}, {647.93062L, 19000.0L}, {679.6475L, 24269.548L}}) {
        const real h = call(kH, {'T', T}, {'P', P}), s = call(kS, {'T', T}, {'P', P}), v = call(kV, {'T', T}, {'P', P});
        EXPECT_NEAR(call(kT, {'H', h}, {'S', s}), T, 1e-6L * T) << T;
        EXPECT_EQ(call(kX, {'H', h}, {'S', s}), 100) << T;
        EXPECT_NEAR(call(kT, {'S', s}, {'V', v}), T, 1e-6L * T) << T;
        EXPECT_EQ(ErrorNumber, 0) << T;
    }
}

// Wet states from h, u, s or v with x, in K. Along the saturation line these
// need not be monotonic (hg has a maximum, s at x = 0.5 a minimum, vf one at
// 39 F), so the inputs can name two temperatures: the search from 100 F gives
// the one nearest its start on the line over liquid water; where it fails or
// runs onto the ice correlations below 32 F, whose states join the liquid's
// with a jump, the line is scanned for that root, and a state over ice is
// taken only where that line holds none. Each case's state, from (T, x),
// comes back at the temperature given.
TEST_F(WaterTest, WetStatesFromAPropertyAndQuality)
{
    UnitSystem = Units(false, false, true);
    struct Case {
        const char* what;
        std::int32_t given;
        real T, x, expected, tolerance;
    };
    const Case cases[] = {
        {"s at the triple point (260 K over ice)", piS, 273.16L, 0.75L, 273.16L, 1e-6L},
        {"hg at the triple point (272.79 K over ice)", piH, 273.16L, 1, 273.16L, 1e-6L},
        {"ug at the triple point (272.67 K over ice)", piU, 273.16L, 1, 273.16L, 1e-6L},
        {"s at 513 K: the search's root, nearest 100 F", piS, 513.16L, 0.5L, 310.0949L, 1e-4L},
        // Over ice, where the line over liquid water holds no such state:
        // the scan took the jump at 32 F for a root (273.15 K), or missed the
        // state next to it (210).
        {"s over ice at 164.5 K", piS, 164.5L, 0.25L, 164.5L, 1e-5L},
        {"s over ice at 272.5 K", piS, 272.5L, 0.5L, 272.5L, 1e-5L},
        {"v over ice at 104.5 K (1e17 m3/kg)", piV, 104.5L, 0.25L, 104.5L, 1e-5L},
        // Below the saturated vapour's limit (600.68 K) the fit of hg, which
        // peaks near 500 K, has the value of 600 K again at 414.644 K (the
        // published fit, tools/water_reference.py): the search's root,
        // nearest 100 F.
        {"hg at 600 K", piH, 600, 1, 414.644132L, 1e-5L},
    };
    for (const Case& c : cases) {
        const real y = Solve(c.given, piT, c.T, piX, c.x);
        ASSERT_EQ(ErrorNumber, 0) << c.what;
        EXPECT_NEAR(Solve(piT, c.given, y, piX, c.x), c.expected, c.tolerance) << c.what;
        EXPECT_EQ(ErrorNumber, 0) << c.what;
    }
    // Beyond their qualities' limits the saturated and wet states are
    // refused (137): s at Tc (whose search once found 229 K over ice), vf at
    // 646 K (whose search failed), hg at 610 K.
    for (const Case& c : {Case{"s at Tc", piS, 647.28333333333L, 0.5L, 0, 0}, Case{"vf at 646 K", piV, 646, 0, 0, 0},
                          Case{"hg at 610 K", piH, 610, 1, 0, 0}}) {
        Solve(c.given, piT, c.T, piX, c.x);
        EXPECT_EQ(ErrorNumber, 137) << c.what;
    }
    // No saturated or wet state has these at their quality: refused with
    // 137 naming the values the line has (they ended with 210 "did not
    // converge", naming neither). The range named holds the line's own value
    // at 450 K and leaves the given one out, in SI and English units.
    struct Beyond {
        std::int32_t given;
        real x, value;  // SI: kJ/kg, kJ/kg-K, m^3/kg
    };
    for (bool english : {false, true}) {
        UnitSystem = Units(english, false, true);
        for (const Beyond& c : {Beyond{piH, 1, 1000}, Beyond{piS, 0.5L, 100}, Beyond{piH, 0.5L, 4000},
                                Beyond{piU, 1, 5000}, Beyond{piV, 0, 1e-4L}, Beyond{piS, 1, -5}}) {
            const real factor = !english              ? 1
                                : c.given == piS      ? 1 / 4.1868L
                                : c.given == piV      ? 16.018463L
                                                      : 1 / 2.326L;
            const real given = c.value * factor;
            SCOPED_TRACE(::testing::Message() << (english ? "English " : "SI ") << c.given << " x "
                                              << static_cast<double>(c.x) << " value " << static_cast<double>(given));
            const real onLine = Solve(c.given, piT, english ? 450 * 1.8L : 450, piX, c.x);
            ASSERT_EQ(ErrorNumber, 0);
            Solve(piT, c.given, given, piX, c.x);
            ASSERT_EQ(ErrorNumber, 137);
            ExpectLineRangeHolds(MessageParams[1], onLine, given);
        }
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
    // With the other properties: it went on from the refused saturation
    // pressure to a logarithm (error 6, h) or the vapour's volume (210, x
    // and v).
    for (const Arg second : {Arg{'X', 1}, Arg{'H', 2000}, Arg{'V', 1e10L}, Arg{'S', 10}, Arg{'U', 2000}}) {
        CallSlot(*water, 7, {{'T', 99.99L}, second});
        EXPECT_EQ(ErrorNumber, 137) << second.letter;
        EXPECT_EQ(MessageParams[1], "100 K to 273.15 K for ice") << second.letter;
    }
    // A saturated state below the sublimation pressure of 100 K (1.10232E-17
    // kPa by the Hyland-Wexler equation evaluated on its own) would lie below
    // 100 K: (P, x) at 1e-20 kPa gave 163.62 K. The vapour at that pressure
    // is a state.
    for (const Arg second : {Arg{'X', 0.5L}, Arg{'H', 2000}}) {
        CallSlot(*water, 6, {{'P', 1e-20L}, second});
        EXPECT_EQ(ErrorNumber, 140) << second.letter;
        EXPECT_EQ(MessageParams[1], "P >= 1.10233E-17 kPa for a saturated state or ice (100 K)");
    }
    EXPECT_NEAR(CallSlot(*water, 7, {{'T', 100}, {'X', 0.5L}}), 1.10232e-17L, 1e-4L * 1.10232e-17L);
    EXPECT_GT(CallSlot(*water, 6, {{'P', 1e-20L}, {'H', 2600}}), 273.15L);
    EXPECT_EQ(ErrorNumber, 0);
}

// The vapour next to its saturation pressure, in K and kPa, held to where
// the superheated-steam equation agrees with IAPWS-95 by 10 % in v and
// 25 kJ/kg in h (data/water_range.tsv). IAPWS-95's vapour at the same T and
// P (tools/water_reference.py): 2658.57 kJ/kg at 614.9 K and 14400 kPa
// (+22.6); at 614.9 K and 0.999 of the saturation pressure the equation
// gives 2647.28 against 2608.27 (+39.0): refused, naming the limit at T.
// Between Water's saturation pressure and IAPWS-95's, which lies 0.3 to
// 0.4 % below it here, water is liquid: the vapour there (606 K and 0.999 of
// the saturation pressure, within 25 kJ/kg of IAPWS-95's metastable vapour)
// is refused as the other phase.
TEST_F(WaterTest, VapourNextToSaturationHeldToTheMeasuredLimit)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    // 0.999 of Water's saturation pressure at 606 K lies below IAPWS-95's
    // (0.38 % below Water's there: tools/water_reference.py band), where
    // water is liquid: that vapour is refused as the other phase (140).
    const real P606 = 0.999L * CallSlot(*water, sPressure, {{'T', 606}, {'x', 1}});
    CallSlot(*water, sEnthalpy, {{'T', 606}, {'P', P606}});
    EXPECT_EQ(ErrorNumber, 140);
    // Its saturated state lies above 600.68 K, where the saturated vapour's
    // fit leaves IAPWS-95: refused.
    CallSlot(*water, sSpecHeat, {{'T', 606}, {'x', 1}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_NEAR(CallSlot(*water, sEnthalpy, {{'T', 614.9L}, {'P', 14400}}), 2658.57L, 25);
    EXPECT_EQ(ErrorNumber, 0);
    const real P615 = 0.999L * CallSlot(*water, sPressure, {{'T', 614.9L}, {'x', 1}});
    for (std::int32_t slot : {sEnthalpy, sVolume}) {
        CallSlot(*water, slot, {{'T', 614.9L}, {'P', P615}});
        EXPECT_EQ(ErrorNumber, 151);
        EXPECT_EQ(MessageParams[1], "14506 kPa for the vapour at 614.9 K");
    }
    // Its saturated vapour: refused as a saturated state.
    CallSlot(*water, sSpecHeat, {{'T', 614.9L}, {'x', 1}});
    EXPECT_EQ(ErrorNumber, 137);
}

// The saturated and wet states hold where Water's mixture of its saturated
// phases lies within what a user computes from it of IAPWS-95's at the same T
// and quality (data/water_range.tsv, measured by tools/water_reference.py
// wet): h within 5 % of the latent heat, so that a quality found from h is
// within 0.05, and v within 10 %. The saturated vapour holds up to 600.68 K,
// where its enthalpy fit leaves 5 % of the latent heat, the saturated liquid
// up to 637.14 K, where its volume leaves 10 %, a wet state up to a
// temperature that falls with its quality. Below them the saturated phases
// hold against IAPWS-95 (the same tool, enthalpies from the triple-point
// liquid); a state beyond its quality's limit is refused however it is
// reached, naming the temperatures that quality holds at, the state's own
// temperature and the formulations that hold there, while the saturation
// pressure and temperature themselves (within 0.42 % of IAPWS-95's pressure
// up to Tc) and the single-phase states beside the line still answer.
TEST_F(WaterTest, SaturatedStatesEndWhereTheirFitsLeaveTheReference)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    // IAPWS-95 at T, or at its own saturation temperature of P (10 MPa and
    // 12 MPa: a boiler's exit, 584.147 K and 597.825 K): h' v' h'' v''; the
    // criterion 5 % of its latent heat h'' - h' in h, 10 % in v. Water's
    // h'' runs high: +11.3 kJ/kg at 560 K, +31.7 (2.4 %) at 10 MPa, +52.6
    // (4.4 %) at 12 MPa, +56.9 (4.85 %) at 600 K.
    struct Below {
        Arg at;
        real hf, vf, hg, vg;
    };
    for (const Below& b : {Below{{'T', 560}, 1273.11L, 0.00135532L, 2771.24L, 0.0269201L},
                           Below{{'T', 578}, 1372.45L, 0.00142458L, 2739.75L, 0.0199834L},
                           Below{{'P', 10000}, 1408.06L, 0.00145259L, 2725.49L, 0.01803L},
                           Below{{'T', 590}, 1442.98L, 0.00148196L, 2709.90L, 0.0163288L},
                           Below{{'P', 12000}, 1491.46L, 0.0015263L, 2685.45L, 0.0142642L},
                           Below{{'T', 600}, 1505.36L, 0.00153986L, 2677.81L, 0.0137283L}}) {
        const std::string at = std::string(1, b.at.letter) + "=" + std::to_string(static_cast<double>(b.at.value));
        const real dh = 0.05L * (b.hg - b.hf);
        EXPECT_NEAR(CallSlot(*water, sEnthalpy, {b.at, {'x', 0}}), b.hf, dh) << at;
        EXPECT_NEAR(CallSlot(*water, sVolume, {b.at, {'x', 0}}), b.vf, 0.1L * b.vf) << at;
        EXPECT_NEAR(CallSlot(*water, sEnthalpy, {b.at, {'x', 1}}), b.hg, dh) << at;
        EXPECT_NEAR(CallSlot(*water, sVolume, {b.at, {'x', 1}}), b.vg, 0.1L * b.vg) << at;
        EXPECT_NEAR(CallSlot(*water, sEnthalpy, {b.at, {'x', 0.5L}}), (b.hf + b.hg) / 2, dh) << at;
        EXPECT_EQ(ErrorNumber, 0) << at << ": " << MessageParams[1];
        // A quality found from IAPWS-95's h within 0.05 of the reference's.
        const real hq = b.hf + 0.7L * (b.hg - b.hf);
        EXPECT_NEAR(CallSlot(*water, sQuality, {b.at, {'h', hq}}), 0.7L, 0.05L) << at;
    }

    // Refused, however reached. The limit named is the highest temperature
    // at which the state's quality holds (tools/water_reference.py wet,
    // bisected: the saturated vapour 600.684 K, the saturated liquid
    // 637.143 K, quality 0.5 616.054 K, 0.5271 614.895 K, 0.2923 628.459 K,
    // 0.4495 618.401 K, 0.4991 616.094 K; the message gives the rows' line
    // to 0.01 K below it), and the temperature is the user's, or with P
    // given its saturation temperature (Water's 614.98 K at 15 MPa, 629.83 K
    // at 18 MPa: the published vapour-pressure equation,
    // tools/water_reference.py; IAPWS-95 has 615.31 K and 630.12 K).
    struct Above {
        const char* what;
        std::int32_t slot;
        Arg first, second;
        real limitK;
        const char* state;  // the end of the range text after the limit
        const char* named;
    };
    const Above above[] = {
        {"h'' just above", sEnthalpy, {'T', 600.7L}, {'x', 1}, 600.684L, " for the saturated vapour", "600.7 K"},
        {"h'' at 610 K", sEnthalpy, {'T', 610}, {'x', 1}, 600.684L, " for the saturated vapour", "610 K"},
        {"v' at 640 K", sVolume, {'T', 640}, {'x', 0}, 637.143L, " for the saturated liquid", "640 K"},
        {"v' just above", sVolume, {'T', 637.15L}, {'x', 0}, 637.143L, " for the saturated liquid", "637.15 K"},
        {"s at 640 K", sEntropy, {'T', 640}, {'x', 0.5L}, 616.054L, " for a two-phase state of quality 0.5", "640 K"},
        {"h at 620 K", sEnthalpy, {'T', 620}, {'x', 0.5L}, 616.054L, " for a two-phase state of quality 0.5", "620 K"},
        {"h'' at 15 MPa", sEnthalpy, {'P', 15000}, {'x', 1}, 600.684L, " for the saturated vapour",
         "614.98 K, saturated at 15000 kPa"},
        {"x from T, h in the dome", sQuality, {'T', 620}, {'h', 2200}, 614.895L,
         " for a two-phase state of quality 0.5271", "620 K"},
        {"T from P, h in the dome", sTemperature, {'P', 18000}, {'h', 2000}, 628.459L,
         " for a two-phase state of quality 0.2923", "629.83 K, saturated at 18000 kPa"},
        {"T from P, s in the dome", sTemperature, {'P', 18000}, {'s', 4.5L}, 618.401L,
         " for a two-phase state of quality 0.4495", "629.83 K, saturated at 18000 kPa"},
        {"x from P, v in the dome", sQuality, {'P', 18000}, {'v', 0.005L}, 616.094L,
         " for a two-phase state of quality 0.4991", "629.83 K, saturated at 18000 kPa"},
    };
    const std::string rangeStart = "100 < T [K] < ", hint = "; use Steam or Steam_IAPWS there";
    for (const Above& a : above) {
        CallSlot(*water, a.slot, {a.first, a.second});
        EXPECT_EQ(ErrorNumber, 137) << a.what;
        const std::string range = MessageParams[1], state = a.state;
        ASSERT_GT(range.size(), rangeStart.size() + state.size()) << a.what << ": " << range;
        EXPECT_EQ(range.substr(0, rangeStart.size()), rangeStart) << a.what << ": " << range;
        EXPECT_EQ(range.substr(range.size() - state.size()), state) << a.what << ": " << range;
        real limit = 0;
        ASSERT_TRUE(ReadShownNumber(range.substr(rangeStart.size(), range.size() - rangeStart.size() - state.size()), limit))
            << a.what << ": " << range;
        EXPECT_LE(limit, a.limitK) << a.what << ": " << range;
        EXPECT_GT(limit, a.limitK - 0.03L) << a.what << ": " << range;
        EXPECT_EQ(MessageParams[2], a.named + hint) << a.what;
    }
    // Found with neither T nor P given, the state names its own temperature
    // (a number above the limit): (h, s) in the dome at some 629 K, quality
    // 0.45, which holds up to 618.3 K.
    CallSlot(*water, sQuality, {{'h', 2150}, {'s', 4.5L}});
    EXPECT_EQ(ErrorNumber, 137);
    const real found = NamedTemperature(MessageParams[2]);
    EXPECT_GT(found, 620) << MessageParams[2];
    EXPECT_LT(found, 640) << MessageParams[2];
    // The saturation line itself: IAPWS-95 12344.8 kPa at 600 K and
    // 615.305 K at 15 MPa.
    EXPECT_NEAR(CallSlot(*water, sPressure, {{'T', 600}, {'x', 1}}), 12344.8L, 0.005L * 12344.8L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(CallSlot(*water, sTemperature, {{'P', 15000}, {'x', 0}}), 615.305L, 0.5L);
    EXPECT_EQ(ErrorNumber, 0);
    // Beside the line: the compressed liquid at 600 K and 15 MPa (IAPWS-95
    // 1497.65 kJ/kg, 0.00151651 m3/kg) and the vapour at 600 K and 10 MPa
    // (2819.96 kJ/kg, 0.0200914 m3/kg).
    EXPECT_NEAR(CallSlot(*water, sEnthalpy, {{'T', 600}, {'P', 15000}}), 1497.65L, 25);
    EXPECT_NEAR(CallSlot(*water, sVolume, {{'T', 600}, {'P', 15000}}), 0.00151651L, 0.1L * 0.00151651L);
    EXPECT_NEAR(CallSlot(*water, sEnthalpy, {{'T', 600}, {'P', 10000}}), 2819.96L, 25);
    EXPECT_NEAR(CallSlot(*water, sVolume, {{'T', 600}, {'P', 10000}}), 0.0200914L, 0.1L * 0.0200914L);
    EXPECT_EQ(ErrorNumber, 0);
    // The liquid (the saturated liquid's correlations moved by P) at its
    // saturation pressure leaves IAPWS-95 at 637.04 K: at 636 K and 20 MPa
    // IAPWS-95 has 1776.31 kJ/kg and 0.00190392 m3/kg. Above it the liquid
    // next to the line runs low in h (-33 kJ/kg at 640 K and 1.001 of the
    // saturation pressure) but holds from a pressure that rises with T: at
    // 640 K and 21 MPa IAPWS-95 has 1815.62 kJ/kg and 0.00198061 m3/kg
    // (Water's 1806.50); at 20.4 MPa 1835.52 (Water's 1805.42), and the
    // liquid at 20.4 MPa holds up to 639.30 K (bisected with the tool).
    EXPECT_NEAR(CallSlot(*water, sEnthalpy, {{'T', 636}, {'P', 20000}}), 1776.31L, 25);
    EXPECT_NEAR(CallSlot(*water, sVolume, {{'T', 636}, {'P', 20000}}), 0.00190392L, 0.1L * 0.00190392L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(CallSlot(*water, sEnthalpy, {{'T', 640}, {'P', 21000}}), 1815.62L, 25);
    EXPECT_NEAR(CallSlot(*water, sVolume, {{'T', 640}, {'P', 21000}}), 0.00198061L, 0.1L * 0.00198061L);
    EXPECT_EQ(ErrorNumber, 0);
    CallSlot(*water, sEnthalpy, {{'T', 640}, {'P', 20400}});
    EXPECT_EQ(ErrorNumber, 137);
    const std::string named = MessageParams[1];
    const std::string prefix = "100 < T [K] < ", suffix = " for the liquid at 20400 kPa";
    ASSERT_GT(named.size(), prefix.size() + suffix.size()) << named;
    EXPECT_EQ(named.substr(0, prefix.size()), prefix) << named;
    EXPECT_EQ(named.substr(named.size() - suffix.size()), suffix) << named;
    const real top = std::stold(named.substr(prefix.size(), named.size() - prefix.size() - suffix.size()));
    EXPECT_NEAR(top, 639.30L, 0.05L) << named;
    EXPECT_EQ(MessageParams[2], "640 K");
    // Just above 637.04 K the liquid next to the line still holds: IAPWS-95
    // 1805.49 kJ/kg at 637.5 K and 19.8 MPa (Water's 1783.48).
    EXPECT_NEAR(CallSlot(*water, sEnthalpy, {{'T', 637.5L}, {'P', 19800}}), 1805.49L, 25);
    EXPECT_EQ(ErrorNumber, 0);
}

// Each saturated or wet state by its own quality against IAPWS-95's state of
// the same T and quality (tools/water_reference.py: its phase equilibrium,
// which gives the release's Table 8; h from the triple-point liquid): the
// ones that hold answer within the criterion, 5 % of the latent heat in h and
// 10 % in v; the ones that do not are refused naming the temperatures their
// quality holds at (the tool's edges, bisected: quality 0.02 up to 639.134 K,
// 0.2 up to 646.514 K, 0.25 up to 633.0 K and from 646.9 K, where the
// liquid's low h and the vapour's high h cancel about the critical density;
// the rows' lines lie up to 0.05 K inside).
TEST_F(WaterTest, SaturatedAndWetStatesAnswerWhereTheirQualityHolds)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    struct Holds {
        real T, x;
        real h, v, L;  // IAPWS-95, with its latent heat; Water's differences in the tool's figures
    };
    const Holds holds[] = {
        {600, 0, 1505.36L, 0.00153986L, 1172.5L},        // +0.04 kJ/kg, -0.51 %
        {630, 0, 1730.74L, 0.0018374L, 780.34L},         // -10.10, -5.79 %
        {637.1L, 0, 1805.07L, 0.00198759L, 631.75L},     // -25.19 (4.0 % of L), -9.97 %
        {600, 0.3L, 1857.10L, 0.00519638L, 1172.5L},     // +17.09, +0.84 %
        {600, 0.6L, 2208.83L, 0.00885291L, 1172.5L},     // +34.14 (2.9 %), +1.08 %
        {610, 0.5L, 2104.62L, 0.00652844L, 1064.8L},     // +40.34 (3.8 %), +2.00 %
        {620, 0.4L, 2021.00L, 0.00478504L, 938.16L},     // +44.75 (4.8 %), +3.23 %
        {630, 0.25L, 1925.83L, 0.00326002L, 780.34L},    // +34.38 (4.4 %), +3.15 %
        {640, 0.1L, 1897.15L, 0.00243357L, 553.73L},     // -6.78, -4.66 %
        {640, 0.2L, 1952.52L, 0.0027904L, 553.73L},      // +22.96 (4.1 %), +1.26 %
        {646, 0.2L, 2018.40L, 0.0028068L, 274.57L},      // -1.90, -3.03 %
        {647.09L, 0.265L, 2075.49L, 0.00305597L, 40.18L},  // -1.29 (3.2 %), -2.73 %
    };
    for (const Holds& c : holds) {
        const std::string at = "T=" + std::to_string(static_cast<double>(c.T)) + " x=" + std::to_string(static_cast<double>(c.x));
        EXPECT_NEAR(CallSlot(*water, sEnthalpy, {{'T', c.T}, {'x', c.x}}), c.h, 0.05L * c.L) << at;
        EXPECT_EQ(ErrorNumber, 0) << at << ": " << MessageParams[1];
        EXPECT_NEAR(CallSlot(*water, sVolume, {{'T', c.T}, {'x', c.x}}), c.v, 0.1L * c.v) << at;
        EXPECT_EQ(ErrorNumber, 0) << at;
    }
    // The saturated liquid at 15 MPa (Water's saturation temperature
    // 614.975 K): IAPWS-95 1607.78 kJ/kg and 0.00165390 m3/kg there (Water
    // -1.03 kJ/kg, -1.90 %); and back through its h.
    const real h15 = CallSlot(*water, sEnthalpy, {{'P', 15000}, {'x', 0}});
    EXPECT_NEAR(h15, 1607.78L, 25);
    EXPECT_NEAR(CallSlot(*water, sVolume, {{'P', 15000}, {'x', 0}}), 0.0016539L, 0.1L * 0.0016539L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(CallSlot(*water, sTemperature, {{'h', h15}, {'x', 0}}), 614.975L, 0.01L);
    EXPECT_EQ(ErrorNumber, 0);

    // Back through (h, s) and (u, s): next to Tc two wet states of Water's
    // fits share them (the wet state of 640 K and quality 0.18 and one of
    // 624.8 K and 0.276). Where the one the search ends on does not hold,
    // the one that does is taken (at 645 K and 0.18 (u, s) ended on one
    // beyond its quality's limit); where both hold the pair may name either,
    // as (h, x) names another state of the same values below 505 K: it
    // gives both values back. Each is judged against IAPWS-95's state of
    // the same pair, Water's values as the program gives them
    // (tools/water_reference.py pair_errors): the state of 645 K and 0.18
    // through h and s lies 3.31 K and 0.075 in quality from it, and through
    // u and s the one of 640 K 2.55 K: refused.
    for (const auto& [T, x] : {std::pair<real, real>{640, 0.18L}, {645, 0.18L}}) {
        const std::string at = "T=" + std::to_string(static_cast<double>(T)) + " x=" + std::to_string(static_cast<double>(x));
        const real h = CallSlot(*water, sEnthalpy, {{'T', T}, {'x', x}});
        const real u = CallSlot(*water, sIntEnergy, {{'T', T}, {'x', x}});
        const real s = CallSlot(*water, sEntropy, {{'T', T}, {'x', x}});
        ASSERT_EQ(ErrorNumber, 0) << at;
        for (const auto& [given, value] : {std::pair<char, real>{'h', h}, {'u', u}}) {
            if ((T == 645 && given == 'h') || (T == 640 && given == 'u')) {
                CallSlot(*water, sTemperature, {{given, value}, {'s', s}});
                EXPECT_EQ(ErrorNumber, 137) << at;
                EXPECT_NE(MessageParams[1].find(std::string(" from ") + given + " and s"), std::string::npos)
                    << at << ": " << MessageParams[1];
                continue;
            }
            const real Tw = CallSlot(*water, sTemperature, {{given, value}, {'s', s}});
            EXPECT_EQ(ErrorNumber, 0) << at << " " << given << ": " << MessageParams[1];
            const real xw = CallSlot(*water, sQuality, {{given, value}, {'s', s}});
            EXPECT_EQ(ErrorNumber, 0) << at << " " << given;
            EXPECT_NEAR(CallSlot(*water, given == 'h' ? sEnthalpy : sIntEnergy, {{'T', Tw}, {'x', xw}}), value,
                        1e-6L * std::fabs(value))
                << at << " " << given << ": " << static_cast<double>(Tw);
            EXPECT_NEAR(CallSlot(*water, sEntropy, {{'T', Tw}, {'x', xw}}), s, 1e-6L * std::fabs(s))
                << at << " " << given << ": " << static_cast<double>(Tw);
            EXPECT_EQ(ErrorNumber, 0) << at << " " << given;
        }
    }

    struct Refused {
        real T, x;
        const char* range;  // IAPWS-95 against Water, the tool's figures
    };
    const Refused refused[] = {
        {600.7L, 1, "100 < T [K] < 600.68 for the saturated vapour"},    // h +58.31 (5.00 % of L)
        {637.15L, 0, "100 < T [K] < 637.14 for the saturated liquid"},   // v -10.01 %
        {620, 0.5L, "100 < T [K] < 616.04 for a two-phase state of quality 0.5"},  // h +56.55 (6.0 %)
        {640, 0.02L, "100 < T [K] < 639.12 for a two-phase state of quality 0.02"},  // h -5.5 %, v -10.81 %
        {643, 0.25L, "100 < T [K] < 632.98 or 646.92 < T [K] < 647.05 for a two-phase state of quality 0.25"},  // +8.0 %
        // Near the top the latent heat is small: a quality found from h
        // would be 0.065 off at 645 K and 0.13 (h -22.66 kJ/kg, 6.5 % of L),
        // 0.082 off at 646.7 K and 0.2 (-15.68, 8.2 %).
        {645, 0.13L, "100 < T [K] < 644.59 for a two-phase state of quality 0.13"},
        {646.7L, 0.2L, "100 < T [K] < 646.49 for a two-phase state of quality 0.2"},
        // Above IAPWS-95's critical temperature (647.096 K), below Water's.
        {647.2L, 0.25L, "100 < T [K] < 632.98 or 646.92 < T [K] < 647.05 for a two-phase state of quality 0.25"},
    };
    for (const Refused& c : refused) {
        const std::string at = "T=" + std::to_string(static_cast<double>(c.T)) + " x=" + std::to_string(static_cast<double>(c.x));
        for (std::int32_t slot : {sEnthalpy, sVolume, sEntropy, sIntEnergy}) {
            CallSlot(*water, slot, {{'T', c.T}, {'x', c.x}});
            EXPECT_EQ(ErrorNumber, 137) << at << " slot " << slot;
            EXPECT_EQ(MessageParams[1], c.range) << at << " slot " << slot;
        }
        // The saturation line itself still answers.
        EXPECT_GT(CallSlot(*water, sPressure, {{'T', c.T}, {'x', c.x}}), 0) << at;
        EXPECT_EQ(ErrorNumber, 0) << at;
    }
}

// The liquid's derived properties from 578 K up to its own limit (637.04 K)
// and beyond it: their difference steps pass through the saturated liquid
// beside the state (Cv's step at constant volume, the index's steps at
// x = 0), which a state asked for may be refused as, and were refused with
// it (137 naming the step's 599.9 K for the liquid at 600 K). Expected: the derivatives of Water's correlations as published
// (tools/water_reference.py: h = hf + P vf moved from Psat, u = hf - Psat vf),
// and the physical bounds; IAPWS-95 (same tool) bounds the ratio from above,
// the record's liquid, of one volume at every pressure, giving a ratio little
// above 1 (IAPWS-95: cp 5.933 and cp/cv 1.949 at 580 K, 14.29 and 4.380 at
// 636 K and 20 MPa; Water's cp 5.598 and 8.132).
TEST_F(WaterTest, LiquidDerivedPropertiesBetweenTheSaturatedStatesAndTheLiquidsLimit)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    struct Case {
        real T, P;             // K, kPa
        real cp, beta;         // the correlations' dh/dT and dv/dT / v at P
        real indexIapws95;     // IAPWS-95's cp/cv
        bool cpHolds;          // within 25 % of IAPWS-95's cp (data/water_range.tsv, CpLiqPmin_kPa)
    };
    const Case cases[] = {
        {580, 10000, 5.59798L, 0.00303893L, 1.9489L, true}, {590, 12000, 5.86738L, 0.0033123L, 2.0638L, true},
        {600, 14000, 6.1986L, 0.00360351L, 2.2105L, true},  {610, 15500, 6.60246L, 0.0039102L, 2.4395L, true},
        {620, 17500, 7.10104L, 0.0042294L, 2.7528L, true},
        // From 621.04 K the liquid next to its saturation pressure has a cp
        // more than 25 % below IAPWS-95's (10.9 against 7.7 at 630 K and
        // 19 MPa): SpecHeat, and the index with it, are refused below the
        // pressure where it comes within 25 %.
        {630, 19500, 7.71038L, 0.00455764L, 3.2998L, false},
        {636, 20000, 8.13207L, 0.00475732L, 4.3803L, false},
        // Above 637.04 K, where the liquid holds from a pressure above its
        // saturation pressure.
        {640, 21500, 8.45207L, 0.00489103L, 4.4907L, false},
    };
    for (const Case& c : cases) {
        const real cp = CallSlot(*water, sSpecHeat, {{'T', c.T}, {'P', c.P}});
        if (!c.cpHolds) {
            EXPECT_EQ(ErrorNumber, 140) << static_cast<double>(c.T);
            CallSlot(*water, sIsentropicIndex, {{'T', c.T}, {'P', c.P}});
            EXPECT_EQ(ErrorNumber, 140) << static_cast<double>(c.T);
        } else {
            EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(c.T);
            EXPECT_NEAR(cp, c.cp, 1e-4L * c.cp) << static_cast<double>(c.T);
            const real k = CallSlot(*water, sIsentropicIndex, {{'T', c.T}, {'P', c.P}});
            EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(c.T) << " " << MessageParams[1] << " " << MessageParams[2];
            EXPECT_GT(k, 1) << static_cast<double>(c.T);
            EXPECT_LT(k, c.indexIapws95) << static_cast<double>(c.T);
        }
        EXPECT_NEAR(CallSlot(*water, sVolExpCoef, {{'T', c.T}, {'P', c.P}}), c.beta, 1e-4L * c.beta)
            << static_cast<double>(c.T);
        EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(c.T);
    }
    // The saturated liquid itself, which holds up to 637.14 K: its cp is its
    // correlations' (the liquid 1e-4 above the line, by
    // tools/water_reference.py: h = hf + (P - Psat) vf), its ratio above 1
    // and below IAPWS-95's saturated liquid's (the same tool; the record's
    // liquid has one volume at every pressure, so its ratio stays about
    // 1.01-1.02 where IAPWS-95 gives 1.96-5.31, and its cp runs 6-55 % low).
    // Its cp is held within 25 % of IAPWS-95's cp' up to 620.69 K (40 % low
    // at 630 K): beyond, SpecHeat and the index are refused (137), and above
    // 637.14 K the state itself.
    struct Saturated {
        real T, cp, indexIapws95;
    };
    for (const Saturated& c : {Saturated{630, 7.69884L, 3.9737L}, Saturated{636, 8.12681L, 5.3125L}}) {
        CallSlot(*water, sSpecHeat, {{'T', c.T}, {'x', 0}});
        EXPECT_EQ(ErrorNumber, 137) << static_cast<double>(c.T);
        CallSlot(*water, sIsentropicIndex, {{'T', c.T}, {'x', 0}});
        EXPECT_EQ(ErrorNumber, 137) << static_cast<double>(c.T);
        EXPECT_GT(CallSlot(*water, sVolExpCoef, {{'T', c.T}, {'x', 0}}), 0) << static_cast<double>(c.T);
        EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(c.T);
    }
    for (const Saturated& c : {Saturated{580, 5.59567L, 1.9594L}, Saturated{590, 5.86176L, 2.0966L},
                               Saturated{600, 6.18970L, 2.2816L}, Saturated{610, 6.59369L, 2.5517L},
                               Saturated{620, 7.09030L, 3.0039L}}) {
        EXPECT_NEAR(CallSlot(*water, sSpecHeat, {{'T', c.T}, {'x', 0}}), c.cp, 1e-4L * c.cp) << static_cast<double>(c.T);
        EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(c.T);
        const real k = CallSlot(*water, sIsentropicIndex, {{'T', c.T}, {'x', 0}});
        EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(c.T);
        EXPECT_GT(k, 1) << static_cast<double>(c.T);
        EXPECT_LT(k, c.indexIapws95) << static_cast<double>(c.T);
        EXPECT_GT(CallSlot(*water, sVolExpCoef, {{'T', c.T}, {'x', 0}}), 0) << static_cast<double>(c.T);
        EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(c.T);
    }
    CallSlot(*water, sIsentropicIndex, {{'T', 640}, {'x', 0}});
    EXPECT_EQ(ErrorNumber, 137);
    // The saturated liquid and vapour just below their limits, whose steps of
    // 0.1 K go above them: IAPWS-95's ratios are 5.703 at 637.1 K and 2.785
    // at 600.65 K (the record's liquid again little above 1). The liquid's
    // cp there is refused; the saturated liquid just below cp's own limit
    // (620.69 K), whose steps go above that, answers.
    CallSlot(*water, sIsentropicIndex, {{'T', 637.1L}, {'x', 0}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_GT(CallSlot(*water, sIsentropicIndex, {{'T', 620.68L}, {'x', 0}}), 1);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_GT(CallSlot(*water, sIsentropicIndex, {{'T', 600.65L}, {'x', 1}}), 1);
    EXPECT_EQ(ErrorNumber, 0);
}

// The liquid's highest pressure by temperature (data/water_range.tsv, Pliq):
// where its enthalpy leaves IAPWS-95's liquid by 25 kJ/kg (tools/
// water_reference.py). Beside the limit: IAPWS-95 has 1490.50 kJ/kg at 600 K
// and 18 MPa (Water's +23.5), 853.327 at 470 K and 34 MPa (+22.0), 1626.14 at
// 620 K and 19 MPa (+22.2); beyond it +27.1 at 600 K and 19 MPa, +25.5 at
// 500 K and 31 MPa, +28.7 at 620 K and 20 MPa: refused (151).
TEST_F(WaterTest, CompressedLiquidHeldToTheMeasuredPressure)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    struct Holds {
        real T, P, h;
    };
    for (const Holds& c : {Holds{600, 18000, 1490.50L}, Holds{470, 34000, 853.327L}, Holds{620, 19000, 1626.14L}}) {
        EXPECT_NEAR(CallSlot(*water, sEnthalpy, {{'T', c.T}, {'P', c.P}}), c.h, 25) << static_cast<double>(c.T);
        EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(c.T);
    }
    struct Fails {
        std::int32_t slot;
        real T, P;
        const char* named;
    };
    for (const Fails& c : {Fails{sEnthalpy, 600, 19000, "18408 kPa for the liquid at 600 K"},
                           Fails{sVolume, 500, 31000, "30363 kPa for the liquid at 500 K"},
                           Fails{sSpecHeat, 620, 20000, "19420 kPa for the liquid at 620 K"}}) {
        CallSlot(*water, c.slot, {{'T', c.T}, {'P', c.P}});
        EXPECT_EQ(ErrorNumber, 151) << static_cast<double>(c.T);
        EXPECT_EQ(MessageParams[1], c.named) << static_cast<double>(c.T);
    }
    // Reached through (P, h): the liquid of 1515.54 kJ/kg at 19 MPa lies at
    // 600 K, beyond the limit there.
    CallSlot(*water, sTemperature, {{'P', 19000}, {'h', 1515.54L}});
    EXPECT_EQ(ErrorNumber, 151);
    // The same states in English units (600 K = 620.33 F; 19000 kPa =
    // 2755.71 psia, 18000 kPa = 2610.68 psia): refused and answered alike.
    UnitSystem = Units(true, false, false);
    CallSlot(*water, sEnthalpy, {{'T', 620.33L}, {'P', 2755.71L}});
    EXPECT_EQ(ErrorNumber, 151);
    CallSlot(*water, sEnthalpy, {{'T', 620.33L}, {'P', 2610.68L}});
    EXPECT_EQ(ErrorNumber, 0);
}

// The saturated vapour within 0.1 K below 31.986 F (273.1422 K), where the
// superheated-steam equation begins: cv's step of 0.1 degree up at the
// vapour's volume reached that equation from the vapour over ice, and cp/cv
// came out 0.6-0.99 from 273.04 K to 273.149 K (refused). IAPWS-95's vapour
// there (0.1 % below the sublimation pressure): 1.3285
// (tools/water_reference.py).
TEST_F(WaterTest, SaturatedVapourIsentropicIndexBesideTheIceLine)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    for (real T : {273.0L, 273.05L, 273.1L, 273.14L, 273.142L, 273.16L}) {
        EXPECT_NEAR(CallSlot(*water, sIsentropicIndex, {{'T', T}, {'x', 1}}), 1.3285L, 0.01L * 1.3285L)
            << static_cast<double>(T);
        EXPECT_EQ(ErrorNumber, 0) << static_cast<double>(T);
    }
}

} // namespace
} // namespace kav

namespace kav {
namespace {

// Saturated and wet states, in K and kPa, back through the pairs without T
// and with one of T or P: each comes back at its T, P and quality. The
// correlations of the saturated states do not meet the compressed liquid's
// and the superheated steam's, so a pair's own search could end beside the
// line on another state of the same values, or on none.
TEST_F(WaterTest, SaturatedAndWetStatesBackThroughTheirPairs)
{
    UnitSystem = Units(false, false, true);
    struct Case {
        const char* what;
        real T, x;
        std::int32_t a, b;
        // Refused where IAPWS-95's state of the pair's values lies beyond
        // the criterion (tools/water_reference.py pair-values).
        bool pairRefused = false;
    };
    const Case cases[] = {
        {"saturated liquid (h, s) at the triple point (213)", 273.16L, 0, piH, piS},
        {"saturated liquid (u, s) at the triple point (213)", 273.16L, 0, piU, piS},
        {"saturated liquid (h, v) at the triple point (210)", 273.16L, 0, piH, piV},
        {"saturated vapour (u, s) at the triple point (272.67 K)", 273.16L, 1, piU, piS},
        {"saturated liquid (h, s) near Tc (a wet state at 602 K)", 646.63605L, 0, piH, piS},
        {"saturated vapour (h, s) near Tc (the fluid at 714.7 K)", 646.63605L, 1, piH, piS},
        {"saturated vapour (h, v) (666.9 K)", 637.299149L, 1, piH, piV},
        {"saturated vapour (h, v) at the triple point (272.79 K)", 273.16L, 1, piH, piV},
        {"ice (h, s) at 200 K (213)", 200, 0, piH, piS},
        {"vapour over ice (s, v) at 150 K (210)", 150, 1, piS, piV},
        {"wet over ice (u, v) at 200 K (210)", 200, 0.5L, piU, piV},
        // IAPWS-95's state of its h and s lies 7.3 K above it.
        {"wet next to the liquid (h, s), two zeros a kelvin apart (213)", 302.208137L, 0.001L, piH, piS, true},
        {"wet near Tc (u, s), the fluid beyond the pressure limit (151)", 638.336582L, 0.999L, piU, piS},
        {"wet near Tc (u, v), a vapour above the saturation pressure at 608.5 K", 646.983333L, 0.5L, piU, piV},
        {"saturated vapour (P, h) (282.41 K)", 282.496901L, 1, piP, piH},
        // IAPWS-95's vapour of its P and u lies 9.1 K below it.
        {"saturated vapour (P, u) (608.16 K)", 599.951544L, 1, piP, piU, true},
        {"saturated vapour (P, s) (271.23 K)", 273.16L, 1, piP, piS},
        {"wet over ice (P, h) at 150 K (163.71 K)", 150, 0.5L, piP, piH},
        {"saturated ice (P, v) at 159.5 K (159.475 K)", 159.472308L, 0, piP, piV},
        {"saturated vapour (T, s) near Tc (a vapour 4 % below the pressure)", 646.98333333333333L, 1, piT, piS},
    };
    for (const Case& c : cases) {
        Solve(piP, piT, c.T, piX, c.x);
        ASSERT_EQ(ErrorNumber, 0) << c.what;
        const PropertyStateBlock given = WaterLastState;
        const real va = given[static_cast<std::size_t>(c.a - 1)], vb = given[static_cast<std::size_t>(c.b - 1)];
        const real T = Solve(piT == c.a ? piP : piT, c.a, va, c.b, vb);
        if (c.pairRefused) {
            EXPECT_EQ(ErrorNumber, 137) << c.what;
            EXPECT_NE(MessageParams[1].find(" from "), std::string::npos) << c.what << ": " << MessageParams[1];
            continue;
        }
        // Above their limits (the saturated vapour from 600.68 K, the
        // saturated liquid from 637.14 K) the saturated states are refused:
        // the pair finds the state and refuses it (137), not ending on
        // another one, unless another wet state of the same values holds
        // (next to Tc two wet states of Water's fits share h and s): then
        // that one, which gives both values back and answers through its own
        // T and x.
        if (c.T > (c.x == 1 ? kSaturatedVapourTopK : kSaturatedLiquidTopK)) {
            if (ErrorNumber == 0 && c.a >= piH && c.b <= piV && WaterLastState[6] >= 0 && WaterLastState[6] <= 1) {
                const real Tw = WaterLastState[0], xw = WaterLastState[6];
                EXPECT_NEAR(Solve(c.a, piT, Tw, piX, xw), va, 1e-6L * (std::fabs(va) + 1)) << c.what;
                EXPECT_EQ(ErrorNumber, 0) << c.what;
                EXPECT_NEAR(Solve(c.b, piT, Tw, piX, xw), vb, 1e-6L * (std::fabs(vb) + 1)) << c.what;
                EXPECT_EQ(ErrorNumber, 0) << c.what;
                continue;
            }
            EXPECT_EQ(ErrorNumber, 137) << c.what;
            continue;
        }
        EXPECT_EQ(ErrorNumber, 0) << c.what;
        if (ErrorNumber != 0)
            continue;
        if (c.a != piT) {
            EXPECT_NEAR(T, c.T, 1e-6L * c.T) << c.what;
        }
        EXPECT_NEAR(WaterLastState[1], given[1], 1e-6L * given[1]) << c.what;
        // The saturated liquid may come back marked as the liquid at its
        // saturation pressure.
        if (!(c.x == 0 && WaterLastState[6] == -100)) {
            EXPECT_NEAR(WaterLastState[6], c.x, 1e-6L) << c.what;
        }
    }
}

// Inputs far beyond the correlations are refused with the family's range
// message naming the limit, not with the 210 of a failed evaluation.
TEST_F(WaterTest, InputsFarBeyondTheRangeNameItsLimit)
{
    UnitSystem = Units(false, false, true);
    struct Case {
        std::int32_t a;
        real va;
        std::int32_t b;
        real vb;
        std::int32_t error;
        const char* limit;
    };
    const Case cases[] = {
        {piT, 100000, piP, 100, 137, "100 < T [K] < 1932.7"},
        {piT, 100000, piX, 1, 137, "100 < T [K] < 1932.7"},
        {piT, 100000, piV, 10, 137, "100 < T [K] < 1932.7"},
        {piT, 776.74L, piP, 1e8L, 151, "35000 kPa"},
        {piT, 300, piP, 1e8L, 151, "35000 kPa"},
        {piP, 1e8L, piH, 3000, 151, "35000 kPa"},
        {piP, 1e8L, piV, 0.001L, 151, "35000 kPa"},
        // Between 699.3 K and 1270 K the fluid holds beyond 350 bar: the
        // limit named is that one.
        {piT, 1000, piV, 0.002L, 151, "35000 kPa"},
    };
    for (const Case& c : cases)
        for (std::int32_t asked : {piH, piV, piX}) {
            if (asked == c.a || asked == c.b)
                continue;
            Solve(asked, c.a, c.va, c.b, c.vb);
            EXPECT_EQ(ErrorNumber, c.error) << c.va << " " << c.vb << " asked " << asked;
            EXPECT_EQ(MessageParams[1], c.limit) << c.va << " " << c.vb << " asked " << asked;
        }
    // The highest temperature is where the enthalpy of the gas leaves
    // IAPWS-95's by 25 kJ/kg (6396.04 kJ/kg at 1932 K and 100 kPa by
    // tools/water_reference.py, the correlations 6420.9; +70.6 at 2175 K,
    // the limit of 1 % before): 1932 K answers, 1933 K is refused.
    EXPECT_NEAR(Solve(piH, piT, 1932, piP, 100), 6396.04L, 25);
    EXPECT_EQ(ErrorNumber, 0);
    Solve(piH, piT, 1933, piP, 100);
    EXPECT_EQ(ErrorNumber, 137);
    // A pressure given beyond 350 bar names that limit, also where the state
    // its search finds lies beyond the highest temperature.
    Solve(piT, piP, 1e8L, piV, 0.001L);
    EXPECT_EQ(ErrorNumber, 151);
}

} // namespace
} // namespace kav

namespace kav {
namespace {

// Within half a kelvin of Tc, in K and kPa: each pair of a saturated or wet
// state's properties answers a state that gives both back (from its T and x
// when wet, its T and P otherwise). The saturated states' fits
// part from the superheated steam's there, and a pair's search could end on
// a vapour that lies above the saturation pressure of its temperature.
TEST_F(WaterTest, PairsWithinHalfAKelvinOfTcGiveTheirValuesBack)
{
    UnitSystem = Units(false, false, true);
    const real Tc = (705.44L - 32) / 1.8L + 273.15L;
    const std::int32_t pairs[][2] = {{piP, piX}, {piT, piX}, {piH, piX}, {piU, piX}, {piS, piX}, {piV, piX},
                                     {piT, piH}, {piT, piU}, {piT, piS}, {piT, piV}, {piP, piH}, {piP, piU},
                                     {piP, piS}, {piP, piV}, {piH, piS}, {piU, piS}, {piH, piV}, {piU, piV},
                                     {piS, piV}};
    auto value = [](std::int32_t indicator, const PropertyStateBlock& state) {
        const real T = state[0], x = state[6];
        const bool wet = x >= 0 && x <= 1;
        if (indicator == piX)
            return x;
        if (indicator == piT)
            return T;
        if (indicator == piP)
            return state[1];
        if (wet)
            return Solve(indicator, piT, T, piX, x);
        // A liquid or vapour at its saturation pressure is the saturated
        // state (T, P there is error 204).
        const real y = Solve(indicator, piT, T, piP, state[1]);
        return ErrorNumber == 204 ? Solve(indicator, piT, T, piX, x < 0 ? 0 : 1) : y;
    };
    for (real below : {0.5L, 0.3L, 0.05L, 0.001L})
        for (real x : {0.0L, 0.5L, 1.0L}) {
            const real T = Tc - below;
            Solve(piP, piT, T, piX, x);
            ASSERT_EQ(ErrorNumber, 0);
            const PropertyStateBlock given = WaterLastState;
            for (const auto& p : pairs) {
                const std::string what = "T=" + std::to_string(static_cast<double>(T)) + " x=" +
                                         std::to_string(static_cast<double>(x)) + " pair " + std::to_string(p[0]) +
                                         std::to_string(p[1]);
                const real va = given[static_cast<std::size_t>(p[0] - 1)], vb = given[static_cast<std::size_t>(p[1] - 1)];
                Solve(p[0] == piT ? piP : piT, p[0], va, p[1], vb);
                // The saturated and wet states here (qualities 0, 0.5, 1) lie
                // where their qualities do not hold against IAPWS-95: every
                // pair finds its state and refuses it (137; not 151, 209, 210
                // or 213, nor another state of the same values unless that
                // one holds, below). Only T from (P, x) and P from (T, x), the
                // saturation line itself, answer.
                const bool lineOnly = p[1] == piX && (p[0] == piP || p[0] == piT);
                // The saturated liquid may be taken for the liquid at its
                // saturation pressure, refused above 637.04 K alike. An h or
                // u of the saturated vapour here (its fit +490 kJ/kg high)
                // is also the saturated vapour's below the limit: that state
                // answers and gives them back.
                if (!lineOnly && ErrorNumber == 0 && p[1] == piX && x == 1 && WaterLastState[0] < kSaturatedVapourTopK) {
                    EXPECT_NEAR(Solve(p[0], piT, WaterLastState[0], piX, 1), va, 1e-6L * (std::fabs(va) + 100))
                        << what;
                    continue;
                }
                // A pair of h, u, s, v may name another wet state of the same
                // values whose quality holds (next to Tc two wet states of
                // Water's fits share them): it gives both back and answers
                // through its own T and x.
                if (!lineOnly && ErrorNumber == 0 && p[0] >= piH && p[1] <= piV && WaterLastState[6] >= 0 &&
                    WaterLastState[6] <= 1) {
                    const real Tw = WaterLastState[0], xw = WaterLastState[6];
                    EXPECT_NEAR(Solve(p[0], piT, Tw, piX, xw), va, 1e-6L * (std::fabs(va) + 1)) << what;
                    EXPECT_EQ(ErrorNumber, 0) << what;
                    EXPECT_NEAR(Solve(p[1], piT, Tw, piX, xw), vb, 1e-6L * (std::fabs(vb) + 1)) << what;
                    EXPECT_EQ(ErrorNumber, 0) << what;
                    continue;
                }
                if (!lineOnly) {
                    EXPECT_EQ(ErrorNumber, 137) << what << " " << MessageParams[1];
                    continue;
                }
                EXPECT_EQ(ErrorNumber, 0) << what << " " << MessageParams[1];
                if (ErrorNumber != 0)
                    continue;
                const PropertyStateBlock answered = WaterLastState;
                for (const auto& [indicator, wanted] : {std::pair{p[0], va}, std::pair{p[1], vb}}) {
                    const real back = value(indicator, answered);
                    ASSERT_EQ(ErrorNumber, 0) << what;
                    const real scale = indicator == piH || indicator == piU ? std::fabs(wanted) + 100
                                       : indicator == piS                   ? std::fabs(wanted) + 1
                                       : indicator == piX                   ? 1
                                                                            : std::fabs(wanted);
                    EXPECT_NEAR(back, wanted, 1e-6L * scale) << what << " property " << indicator;
                }
            }
        }
}

} // namespace
} // namespace kav

namespace kav {
namespace {

// Along the whole saturation line, every kelvin from the triple point to
// 0.999 Tc and at Tc, in K and kPa: the saturated liquid's and vapour's cp,
// cp/cv, viscosity and conductivity of Water and NBS steam answer within the
// physical bounds (cp > 0, cp/cv >= 1, transport > 0, v'' > v' and h'' > h'
// below Tc) or are refused with the range message of a state the record does
// not hold (Water's saturated vapour above 600.68 K and its saturated liquid
// above 637.14 K, 137). Against IAPWS-95 with the IAPWS 2008
// viscosity and 2011 conductivity (tools/water_reference.py), within each
// record's accuracy: Water's cp within 4 % up to 500 K and its vapour's
// cp/cv within 1 % there; the IAPS 1985 transport both take within 4 % up to
// 500 K (it has no critical enhancement: -18 % in the vapour's conductivity
// at 600 K); NBS steam within 0.5 % of its own formulation evaluated apart
// (tools/nbs_steam_reference.py; cp is taken 0.1 % off the line) and that
// within 7 % of IAPWS-95 (its saturated vapour's cp lies 6.5 % below at
// 500 K). Water's liquid cp/cv is its correlations' own (the liquid's u and
// v depend on T alone): 1.0001 at 400 K against IAPWS-95's 1.1716, above 1
// but no liquid's ratio; it is held to the bound only.
// Where Steam's saturated states leave IAPWS-95 (data/nbs_steam_range.tsv,
// tools/nbs_steam_range.py wet): some quality from 646.12 K, none beyond
// 647.095 K (IAPWS-95's critical temperature lies below Steam's).
constexpr real kSteamWetFirstK = 646.1227L;
constexpr real kSteamWetLastK = 647.095L;

TEST_F(WaterTest, SaturatedDerivedPropertiesAlongTheWholeLine)
{
    UnitSystem = Units(false, false, true);
    for (std::int32_t row : {kWaterRow, kSteamRow}) {
        auto s = MakeSubstance(row);
        const real Tc = CallSlot(*s, sTcrit, {});
        std::vector<real> temperatures;
        for (real T = 273.16L; T <= 0.999L * Tc; T += 1)
            temperatures.push_back(T);
        temperatures.push_back(0.999L * Tc);
        temperatures.push_back(Tc);
        for (real T : temperatures) {
            real v[2] = {}, h[2] = {};
            for (int x : {0, 1}) {
                const std::string where = std::to_string(row) + " T=" + std::to_string(static_cast<double>(T)) +
                                          " x=" + std::to_string(x);
                v[x] = CallSlot(*s, sVolume, {{'T', T}, {'x', static_cast<real>(x)}});
                h[x] = CallSlot(*s, sEnthalpy, {{'T', T}, {'x', static_cast<real>(x)}});
                // Water's saturated vapour ends at 600.68 K, its saturated
                // liquid at 637.14 K; Steam's saturated states leave
                // IAPWS-95 from 646.12 K (data/nbs_steam_range.tsv, its
                // vapour again above 646.31 K, up to 647.06 K).
                const bool steamRefused = row == kSteamRow && T > kSteamWetFirstK &&
                                          (x == 0 ? T > kSteamWetLastK : T < 646.31L || T > 647.062L);
                if (steamRefused) {
                    EXPECT_EQ(ErrorNumber, 137) << where;
                    continue;
                }
                if (row == kWaterRow && T > (x == 1 ? kSaturatedVapourTopK : kSaturatedLiquidTopK)) {
                    EXPECT_EQ(ErrorNumber, 137) << where;
                    for (std::int32_t slot : {sSpecHeat, sIsentropicIndex, sViscosity, sConductivity}) {
                        CallSlot(*s, slot, {{'T', T}, {'x', static_cast<real>(x)}});
                        EXPECT_EQ(ErrorNumber, 137) << where << " slot " << slot;
                    }
                    continue;
                }
                ASSERT_EQ(ErrorNumber, 0) << where;
                for (std::int32_t slot : {sSpecHeat, sIsentropicIndex, sViscosity, sConductivity}) {
                    const real value = CallSlot(*s, slot, {{'T', T}, {'x', static_cast<real>(x)}});
                    // Water's saturated liquid's cp beyond 25 % of IAPWS-95's,
                    // Steam's saturated phases' beyond 2 % (data/nbs_steam_range.tsv:
                    // the vapour's from 382.94 K, the liquid's from 632.68 K) and
                    // their conductivity beyond 5 % of IAPWS 2011's (the vapour's
                    // from 625.21 K, the liquid's from 644.79 K).
                    const bool steamCp = row == kSteamRow && T > (x == 1 ? 382.94L : 632.68L);
                    const bool steamK = row == kSteamRow && T > (x == 1 ? 625.21L : 644.79L);
                    if ((((row == kWaterRow && x == 0 && T > kSaturatedLiquidCpTopK) || steamCp) &&
                         (slot == sSpecHeat || slot == sIsentropicIndex)) ||
                        (steamK && slot == sConductivity)) {
                        EXPECT_EQ(ErrorNumber, 137) << where << " slot " << slot;
                        continue;
                    }
                    EXPECT_EQ(ErrorNumber, 0) << where << " slot " << slot;
                    EXPECT_TRUE(std::isfinite(value)) << where << " slot " << slot;
                    if (slot == sIsentropicIndex) {
                        EXPECT_GE(value, 1) << where;
                    } else {
                        EXPECT_GT(value, 0) << where << " slot " << slot;
                    }
                }
            }
            if (T < Tc && !(row == kWaterRow && T > kSaturatedVapourTopK) &&
                !(row == kSteamRow && T > kSteamWetFirstK)) {  // both phases answer
                EXPECT_GT(v[1], v[0]) << row << " T=" << static_cast<double>(T);
                EXPECT_GT(h[1], h[0]) << row << " T=" << static_cast<double>(T);
            }
        }
    }

    // IAPWS-95 (cp, cp/cv) with IAPWS 2008 and 2011 (viscosity, conductivity)
    // at the phase equilibrium of each temperature, tools/water_reference.py;
    // the NBS/NRC formulation's own cp and cp/cv at its phase equilibrium,
    // tools/nbs_steam_reference.py.
    struct Published {
        real T;
        real cp[2], k[2], mu[2], lambda[2];
        real nbsCp[2], nbsK[2];
    };
    const Published published[] = {
        {300, {4.1809L, 1.9141L}, {1.0122L, 1.3272L}, {853.75e-6L, 9.7596e-6L}, {0.60944L, 0.018563L},
         {4.1834L, 1.8887L}, {1.0124L, 1.3299L}},
        {400, {4.2555L, 2.2183L}, {1.1716L, 1.3498L}, {218.62e-6L, 13.164e-6L}, {0.68285L, 0.027427L},
         {4.2613L, 2.1591L}, {1.171L, 1.3531L}},
        {500, {4.6635L, 3.4631L}, {1.4458L, 1.5246L}, {117.90e-6L, 16.594e-6L}, {0.63944L, 0.044197L},
         {4.6514L, 3.2366L}, {1.4435L, 1.5338L}},
        {600, {6.9532L, 9.1809L}, {2.2816L, 2.7594L}, {75.667e-6L, 21.276e-6L}, {0.50767L, 0.093664L},
         {6.9642L, 8.8997L}, {2.2735L, 2.757L}},
    };
    for (std::int32_t row : {kWaterRow, kSteamRow}) {
        auto s = MakeSubstance(row);
        for (const Published& p : published)
            for (int x : {0, 1}) {
                const std::string where = std::to_string(row) + " T=" + std::to_string(static_cast<double>(p.T)) +
                                          " x=" + std::to_string(x);
                const Arg line[2] = {{'T', p.T}, {'x', static_cast<real>(x)}};
                auto call = [&](std::int32_t slot) { return CallSlot(*s, slot, {line[0], line[1]}); };
                const real cp = call(sSpecHeat), k = call(sIsentropicIndex);
                if (row == kSteamRow) {
                    // The formulation's own cp of the saturated vapour lies
                    // more than 2 % below IAPWS-95's from 382.94 K: refused
                    // there (data/nbs_steam_range.tsv).
                    if (x == 1 && p.T > 382.94L) {
                        EXPECT_EQ(cp, -999) << where;
                        EXPECT_EQ(k, -999) << where;
                        EXPECT_GT(std::fabs(p.nbsCp[x] / p.cp[x] - 1), 0.02L) << where;
                    } else {
                        EXPECT_NEAR(cp, p.nbsCp[x], 0.005L * p.nbsCp[x]) << where;
                        EXPECT_NEAR(k, p.nbsK[x], 0.005L * p.nbsK[x]) << where;
                    }
                    EXPECT_NEAR(p.nbsCp[x], p.cp[x], 0.07L * p.cp[x]) << where;
                    EXPECT_NEAR(p.nbsK[x], p.k[x], 0.07L * p.k[x]) << where;
                } else if (p.T <= 500) {
                    EXPECT_NEAR(cp, p.cp[x], 0.04L * p.cp[x]) << where;
                    if (x == 1) {
                        EXPECT_NEAR(k, p.k[x], 0.01L * p.k[x]) << where;
                    }
                }
                if (p.T <= 500) {
                    EXPECT_NEAR(call(sViscosity), p.mu[x], 0.04L * p.mu[x]) << where;
                    EXPECT_NEAR(call(sConductivity), p.lambda[x], 0.04L * p.lambda[x]) << where;
                }
            }
    }
}

// Whether a range message's %%2 names where to turn.
bool NamesTheReference(const std::string& shown)
{
    const std::string hint = "; use Steam or Steam_IAPWS there";
    return shown.size() > hint.size() && shown.substr(shown.size() - hint.size()) == hint;
}

// A state found from another pair than (T, x) and (P, x) is judged as the
// direct state is, against IAPWS-95's state of the same pair: its T within
// 2 K, its quality within 0.05, its h within 5 % of the latent heat (the
// pairs' bands of data/water_range.tsv). Expected values: IAPWS-95's states
// (tools/water_reference.py pair-values), given as its values.
TEST_F(WaterTest, StatesFromOtherPairsJudgedAsTheDirectStates)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    struct Refused {
        const char* what;
        Arg a, b;
        const char* from;
    };
    const Refused refused[] = {
        // Water's state of them lay 9.8 K below (590.24 K, 10887.5 kPa).
        {"IAPWS-95's 600 K at x = 0.5", {'h', 2091.5871L}, {'s', 4.4960812L}, " from h and s"},
        // Water's saturated vapour at 580 K against IAPWS-95's vapour of the
        // same h and s, 12.1 K below it.
        {"IAPWS-95's saturated vapour at 580 K", {'h', 2735.3342L}, {'s', 5.650562L}, " from h and s"},
        // x = 0.2218 against IAPWS-95's 0.1 and h 7.4 % of the latent heat
        // high (Water's 646.2 K, 0.22: +0.032 and +5.1 %).
        {"22000 kPa and 0.0027986785 m3/kg", {'P', 22000}, {'v', 0.0027986785L}, " from P and v"},
    };
    for (const Refused& c : refused) {
        CallSlot(*water, sTemperature, {c.a, c.b});
        EXPECT_EQ(ErrorNumber, 137) << c.what;
        EXPECT_NE(MessageParams[1].find(c.from), std::string::npos) << c.what << ": " << MessageParams[1];
        EXPECT_TRUE(NamesTheReference(MessageParams[2])) << c.what << ": " << MessageParams[2];
        CallSlot(*water, sQuality, {c.a, c.b});
        EXPECT_EQ(ErrorNumber, 137) << c.what;
    }
    // Within the criterion: IAPWS-95's 480 K at x = 0.5 (Water's state of
    // these h and s 0.30 K above it), and its saturated vapour at 400 K
    // through (P, h).
    const real T = CallSlot(*water, sTemperature, {{'h', 1839.5298L}, {'s', 4.3872129L}});
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(T, 480, 2);
    EXPECT_NEAR(CallSlot(*water, sQuality, {{'h', 1839.5298L}, {'s', 4.3872129L}}), 0.5L, 0.05L);
    EXPECT_EQ(ErrorNumber, 0);
}

// (h, s) of the wet states of low quality from 280 K to 420 K answer: the
// pressure search from 100 psia ended beside them and the vapour search on
// no state, refused with a range of T that held the temperature it named
// (137, "100 < T [K] < 1932.7", 299.785 K), while (u, s), (h, v) and (u, v)
// answered. IAPWS-95's state of 300 K and quality 0.1 (tools/water_reference
// .py pair-values): Water's of the same h and s lies 0.27 K below it.
TEST_F(WaterTest, LowQualityStatesFromEnthalpyAndEntropyAnswer)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    EXPECT_NEAR(CallSlot(*water, sTemperature, {{'h', 356.29378L}, {'s', 1.2055188L}}), 300, 2);
    EXPECT_EQ(ErrorNumber, 0) << MessageParams[1];
    EXPECT_NEAR(CallSlot(*water, sQuality, {{'h', 356.29378L}, {'s', 1.2055188L}}), 0.1L, 0.05L);
    EXPECT_EQ(ErrorNumber, 0);
    // Water's own states back through their h and s, where the pair holds
    // (below about 0.03 next to the saturated liquid their isotherms run
    // nearly along its line and the pair is refused).
    struct Case {
        real T, x;
    };
    const Case cases[] = {{280, 0.05L}, {280, 0.1L}, {280, 0.15L}, {300, 0.05L}, {300, 0.1L}, {300, 0.15L},
                          {320, 0.05L}, {320, 0.15L}, {340, 0.1L},  {360, 0.1L},  {380, 0.05L}, {400, 0.05L},
                          {420, 0.05L}};
    for (const Case& c : cases) {
        const std::string at = "T=" + std::to_string(static_cast<double>(c.T)) + " x=" + std::to_string(static_cast<double>(c.x));
        const real h = CallSlot(*water, sEnthalpy, {{'T', c.T}, {'x', c.x}});
        const real s = CallSlot(*water, sEntropy, {{'T', c.T}, {'x', c.x}});
        ASSERT_EQ(ErrorNumber, 0) << at;
        EXPECT_NEAR(CallSlot(*water, sTemperature, {{'h', h}, {'s', s}}), c.T, 1e-6L * c.T) << at;
        EXPECT_EQ(ErrorNumber, 0) << at << ": " << MessageParams[1] << " / " << MessageParams[2];
        EXPECT_NEAR(CallSlot(*water, sQuality, {{'h', h}, {'s', s}}), c.x, 1e-6L) << at;
        EXPECT_EQ(ErrorNumber, 0) << at;
    }
}

// Between Water's vapour-pressure curve and IAPWS-95's (0.41 % apart at
// most) Water gave the other phase with no error: a single phase there is
// refused (140, naming IAPWS-95's saturation pressure), found from (T, P) or
// from any other pair; beside the band each phase answers. Expected values:
// tools/water_reference.py pair-values (IAPWS-95's saturation pressure
// 10821.181 kPa at 590 K, Water's 10852.266; 3.5368068 and 3.5309806 at 300 K).
// Water's liquid is the saturated liquid's correlations moved by P: its s
// and v are the saturated liquid's at every pressure, its h rises with P
// from the saturated liquid's. IAPWS-95's compressed liquid at 550-630 K
// and 34-100 MPa (tools/water_reference.py: 600 K and 40 MPa has h =
// 1461.8601 kJ/kg, s = 3.379562 kJ/kg-K) lies below the saturated liquid's h
// and s, and (T, s), (T, h) gave the saturated liquid (h 10-17 % of the
// latent heat off) where (T, P) refuses that state (151): refused, naming
// the saturated liquid's value (148). The saturated liquid's own h and s
// are that state.
TEST_F(WaterTest, LiquidsBelowTheSaturatedLiquidsHAndSAreNoState)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    struct Case {
        real T;
        char letter;
        real value;
    } const cases[] = {
        {600, 'S', 3.3795620L}, {600, 'H', 1461.860113L}, {550, 'S', 2.9629932L},
        {550, 'H', 1214.408693L}, {630, 'S', 3.4484634L}, {630, 'H', 1585.656756L},
    };
    for (const Case& c : cases) {
        CallSlot(*water, sVolume, {{'T', c.T}, {c.letter, c.value}});
        EXPECT_EQ(ErrorNumber, 148) << c.T << c.letter;
        const std::string letter(1, static_cast<char>(std::tolower(c.letter)));
        EXPECT_EQ(MessageParams[2].rfind("its liquid's " + letter, 0), 0u) << MessageParams[2];
        EXPECT_NE(MessageParams[2].find(letter + " >= "), std::string::npos) << MessageParams[2];
        // The direct state of IAPWS-95's liquid is refused too, by the
        // liquid's pressure limit.
        const real P = c.T == 550 ? 34000 : c.T == 600 ? 40000 : 100000;
        CallSlot(*water, sVolume, {{'T', c.T}, {'P', P}});
        EXPECT_GT(ErrorNumber, 0) << c.T;
    }
    for (char letter : {'S', 'H'}) {
        const real own = CallSlot(*water, letter == 'S' ? sEntropy : sEnthalpy, {{'T', 600}, {'X', 0}});
        EXPECT_EQ(CallSlot(*water, sQuality, {{'T', 600}, {letter, own}}), 0) << letter;
        EXPECT_EQ(ErrorNumber, 0) << letter;
    }
}

// Wet states of low quality from h and s. The pair's bands are measured
// with Water's values as the program gives them (a user gives IAPWS-95's,
// from its own triple-point liquid; Water's s lies 0.00115 kJ/kg-K from it
// there, which moves a state of low quality by kelvins): (h, s) = (598.4353,
// 1.764972), IAPWS-95's state of 399.999 K and quality 0.030002
// (tools/water_reference.py reference_state), was refused naming 400.01 K,
// and Water's own states of 300-420 K and 0.01-0.03 from their h and s were
// refused. They answer, T within 0.01 K; where IAPWS-95's state of the same
// values lies beyond 2 K (350 K and 0.01: -2.85 K, pair_errors hs) the
// state is refused naming where it holds.
TEST_F(WaterTest, LowQualityStatesFromHAndS)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    EXPECT_NEAR(CallSlot(*water, sTemperature, {{'H', 598.4353L}, {'S', 1.764972L}}), 399.999L, 0.01L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(CallSlot(*water, sQuality, {{'H', 598.4353L}, {'S', 1.764972L}}), 0.030002L, 0.001L);
    EXPECT_EQ(ErrorNumber, 0);
    for (real T : {300.0L, 320.0L, 380.0L, 398.0L, 400.0L, 420.0L}) {
        for (real x : {0.01L, 0.02L, 0.03L}) {
            const real h = CallSlot(*water, sEnthalpy, {{'T', T}, {'X', x}});
            const real s = CallSlot(*water, sEntropy, {{'T', T}, {'X', x}});
            ASSERT_EQ(ErrorNumber, 0);
            EXPECT_NEAR(CallSlot(*water, sTemperature, {{'H', h}, {'S', s}}), T, 0.01L) << T << " " << x;
            EXPECT_EQ(ErrorNumber, 0) << T << " " << x;
        }
    }
    const real h = CallSlot(*water, sEnthalpy, {{'T', 350}, {'X', 0.01L}});
    const real s = CallSlot(*water, sEntropy, {{'T', 350}, {'X', 0.01L}});
    CallSlot(*water, sTemperature, {{'H', h}, {'S', s}});
    EXPECT_EQ(ErrorNumber, 137);
    EXPECT_NE(MessageParams[1].find("from h and s"), std::string::npos) << MessageParams[1];
}

// A liquid found from h and s has its saturated liquid's entropy (T from s
// alone). Next to its saturation line IAPWS-95's state of the same values
// is a wet state kelvins away: IAPWS-95's wet state of 625 K and quality
// 0.05 (h 1729.49208378, s 3.87110254900, tools/water_reference.py) came
// back a liquid at 630.56 K and 20627.5 kPa (+22 % in P, v 17 % low). The
// liquid holds from the pressure where it lies within 2 K of IAPWS-95's
// state of its values (hs_liquid_lowest: 1.11363 times Water's saturation
// pressure at 625 K, 18905.63 kPa; 1.18406 times at 630.557 K, 21500.3
// kPa, above the liquid's highest there, 20838 kPa: from 628.6 K none
// holds). Refused below it, naming that pressure (140) or the temperatures
// (137); above it the liquids answer (hs_liquid_error: 625 K at 19500 kPa,
// -0.08 K; 300 K at 40 kPa, +1.48 K; refused: 625 K at 1.1 Psat, +3.03 K;
// 300 K at 10 kPa, +2.54 K).
TEST_F(WaterTest, ALiquidFromHAndSBesideItsWetStatesIsRefusedNamingItsLimit)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    for (std::int32_t slot : {sTemperature, sQuality, sVolume}) {
        CallSlot(*water, slot, {{'H', 1729.4920837774273L}, {'S', 3.8711025490037456L}});
        EXPECT_EQ(ErrorNumber, 137) << slot;
    }
    const std::string range = MessageParams[1];
    ASSERT_EQ(range.rfind("100 < T [K] < ", 0), 0u) << range;
    EXPECT_GT(std::stold(range.substr(14)), 628);
    EXPECT_LT(std::stold(range.substr(14)), 629);
    EXPECT_NE(range.find(" for the liquid from h and s"), std::string::npos) << range;
    EXPECT_EQ(MessageParams[2].rfind("630.557 K", 0), 0u) << MessageParams[2];
    struct Case {
        real T, P;
        real named;  // the lowest pressure a refusal names; 0 where the liquid answers
    } const cases[] = {
        {625, 19500, 0}, {300, 40, 0}, {625, 18674.2306L, 18905.63L}, {300, 10, 3.530980597L * 7.733906L}};
    for (const Case& c : cases) {
        const real h = CallSlot(*water, sEnthalpy, {{'T', c.T}, {'P', c.P}});
        const real s = CallSlot(*water, sEntropy, {{'T', c.T}, {'P', c.P}});
        ASSERT_EQ(ErrorNumber, 0) << c.T << " " << c.P;
        const real T = CallSlot(*water, sTemperature, {{'H', h}, {'S', s}});
        if (c.named == 0) {
            EXPECT_EQ(ErrorNumber, 0) << c.T << " " << c.P;
            EXPECT_NEAR(T, c.T, 0.01L) << c.P;
            EXPECT_NEAR(CallSlot(*water, sPressure, {{'H', h}, {'S', s}}), c.P, 1e-6L * c.P);
        } else {
            EXPECT_EQ(ErrorNumber, 140) << c.T << " " << c.P;
            const std::string text = MessageParams[1];
            ASSERT_EQ(text.rfind("P >= ", 0), 0u) << text;
            EXPECT_NEAR(std::stold(text.substr(5)), c.named, 0.001L * c.named) << text;
            EXPECT_NE(text.find("from h and s; a search ended on"), std::string::npos) << text;
        }
    }
}

// A search that finds no state names the limit the values lie beyond (148),
// never "did not converge" (210, 213), which 271 of 2119 calls with
// IAPWS-95's states (tools/water_reference.py) said: at 800 K and 1 kPa
// IAPWS-95's h, 3547.248 kJ/kg, lies above Water's gas at zero pressure
// (the superheated-steam equation, tools/water_reference.py water_vapour
// with H0_WATER: 3543.546 kJ/kg); IAPWS-95's liquid at 300 K and 20 MPa is
// denser than Water's liquid, which keeps the saturated liquid's volume,
// and its u and s are no saturated liquid's of Water.
TEST_F(WaterTest, ASearchThatFindsNoStateNamesTheLimit)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    CallSlot(*water, sQuality, {{'T', 800}, {'H', 3547.24834667968L}});
    EXPECT_EQ(ErrorNumber, 148);
    const std::string gas = MessageParams[2];
    const std::size_t at = gas.find("has h <= ");
    ASSERT_NE(at, std::string::npos) << gas;
    EXPECT_NEAR(std::stold(gas.substr(at + 9)), 3543.546L, 0.05L) << gas;
    EXPECT_NE(gas.find("as its pressure goes to zero"), std::string::npos) << gas;
    struct Case {
        Arg a, b;
        const char* says;
    } const cases[] = {
        {{'S', 0.3874060596305534L}, {'V', 0.0009947209857000545L}, "v fixes no liquid"},
        {{'U', 110.9433507892686L}, {'V', 0.0009947209857000545L}, "v fixes no liquid"},
        {{'U', 110.9433507892686L}, {'S', 0.3874060596305534L}, "a liquid's u and s are the saturated liquid's"},
    };
    for (const Case& c : cases) {
        CallSlot(*water, sTemperature, {c.a, c.b});
        EXPECT_EQ(ErrorNumber, 148) << c.a.letter << c.b.letter;
        EXPECT_NE(MessageParams[2].find(c.says), std::string::npos) << MessageParams[2];
    }
}

// IAPWS-95's saturated vapour at the triple point (tools/water_reference.py:
// 0.6116547467 kPa, h'' = 2500.915191 kJ/kg, s'' = 9.155493409 kJ/kg-K, v'' =
// 205.99122 m3/kg) lies between Water's saturated vapour fit (h'' 2500.14)
// and its superheated-steam equation at the saturation pressure: (T, h)
// gave a vapour at 3.8 times the saturation pressure, (P, h) and (P, s)
// found none (210). It is the saturated vapour: T within 2 K, the quality
// within 0.05, v within 10 %.
TEST_F(WaterTest, TheTriplePointVapourFromEveryPairWithTOrP)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    for (const auto& [a, b] : {std::pair{Arg{'T', 273.16L}, Arg{'H', 2500.915191L}},
                               std::pair{Arg{'P', 0.6116547467L}, Arg{'H', 2500.915191L}},
                               std::pair{Arg{'P', 0.6116547467L}, Arg{'S', 9.155493409L}}}) {
        const std::string what = std::string(1, a.letter) + b.letter;
        EXPECT_NEAR(CallSlot(*water, sQuality, {a, b}), 1, 0.05L) << what;
        EXPECT_EQ(ErrorNumber, 0) << what;
        if (a.letter == 'P') {
            EXPECT_NEAR(CallSlot(*water, sTemperature, {a, b}), 273.16L, 2) << what;
        }
        EXPECT_NEAR(CallSlot(*water, sVolume, {a, b}) / 205.99122L, 1, 0.1L) << what;
        EXPECT_NEAR(CallSlot(*water, sPressure, {{'T', 273.16L}, b}) / 0.6116547467L, 1, 0.01L) << what;
    }
}

TEST_F(WaterTest, SinglePhaseBetweenTheTwoVapourPressureCurvesRefused)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    // The vapour where water is liquid (0.016470 m3/kg, the liquid's 0.0014819).
    CallSlot(*water, sVolume, {{'T', 590}, {'P', 10832}});
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_EQ(MessageParams[1],
              "P <= 10821.18 kPa (IAPWS-95's saturation pressure) for the vapour at 590 K; give the quality, or use "
              "Steam_IAPWS");
    // The liquid where water is vapour (0.0010027 m3/kg, the vapour's 39.120).
    CallSlot(*water, sVolume, {{'T', 300}, {'P', 3.533L}});
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_EQ(MessageParams[1],
              "P >= 3.53681 kPa (IAPWS-95's saturation pressure) for the liquid at 300 K; give the quality, or use "
              "Steam_IAPWS");
    // 100 C at one atmosphere, in SI and in English units (212 F, 14.696
    // psia): the advice said "use Steam or Steam_IAPWS", but Steam gives the
    // same liquid there; it names what answers.
    CallSlot(*water, sEnthalpy, {{'T', 373.15L}, {'P', 101.325L}});
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_NE(MessageParams[1].find("for the liquid at 373.15 K; give the quality, or use Steam_IAPWS"),
              std::string::npos)
        << MessageParams[1];
    UnitSystem = Units(true, false, false);
    CallSlot(*water, sEnthalpy, {{'T', 212}, {'P', 14.696L}});
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_NE(MessageParams[1].find("for the liquid at 212 F; give the quality, or use Steam_IAPWS"), std::string::npos)
        << MessageParams[1];
    EXPECT_EQ(MessageParams[1].find("use Steam or"), std::string::npos) << MessageParams[1];
    UnitSystem = Units(false, false, true);
    // Found from another pair the same states answer, as that pair's are
    // judged: Water's vapour volume at 590 K and 10832 kPa (0.016470 m3/kg)
    // is IAPWS-95's vapour at 10773.822 kPa; P with the saturated liquid's h
    // at 367.6 K (Water's own, 82.794132 kPa and 395.41558 kJ/kg) is
    // IAPWS-95's liquid of 367.515 K (tools/water_reference.py).
    EXPECT_NEAR(CallSlot(*water, sPressure, {{'T', 590}, {'v', 0.01646997L}}), 10773.822L, 0.01L * 10773.822L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(CallSlot(*water, sTemperature, {{'P', 82.79413229L}, {'h', 395.4155781L}}), 367.515L, 0.1L);
    EXPECT_EQ(ErrorNumber, 0);
    // Beside the band: IAPWS-95's vapour at 590 K and 10820 kPa has 0.016332
    // m3/kg (Water's 0.016503), its liquid at 300 K and 3.5375 kPa 0.0010035.
    EXPECT_NEAR(CallSlot(*water, sVolume, {{'T', 590}, {'P', 10820}}), 0.016332307L, 0.1L * 0.016332307L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(CallSlot(*water, sVolume, {{'T', 300}, {'P', 3.5375L}}), 0.0010034992L, 0.1L * 0.0010034992L);
    EXPECT_EQ(ErrorNumber, 0);
    // The saturation line itself still answers, and so does Water's own
    // liquid above its saturation pressure at 590 K.
    EXPECT_NEAR(CallSlot(*water, sPressure, {{'T', 590}, {'x', 1}}), 10852.266L, 0.01L);
    EXPECT_EQ(ErrorNumber, 0);
    CallSlot(*water, sVolume, {{'T', 590}, {'P', 10860}});
    EXPECT_EQ(ErrorNumber, 0);
}

// SpecHeat is judged as v and h are: within 25 % of IAPWS-95's cp (tools/
// water_reference.py cp and pair-values). The saturated liquid's ran 27 to 53
// % low from 622 K with no error (7.6989 against 12.8267 kJ/kg-K at 630 K).
TEST_F(WaterTest, SpecHeatHeldWhereItMeetsTheReference)
{
    UnitSystem = Units(false, false, true);
    auto water = MakeSubstance(kWaterRow);
    struct Refused {
        std::int32_t slot;
        Arg b;
        real T;
        std::int32_t error;
        const char* range;
    };
    const Refused refused[] = {
        {sSpecHeat, {'x', 0}, 630, 137, "100 < T [K] < 620.69 for SpecHeat of the saturated liquid"},
        {sIsentropicIndex, {'x', 0}, 630, 137, "100 < T [K] < 620.69 for SpecHeat of the saturated liquid"},
        // The liquid 29 % low at 19000 kPa, the vapour 27 % at 15100 kPa.
        {sSpecHeat, {'P', 19000}, 630, 140, "P >= 19545 kPa for SpecHeat of the liquid at 630 K; use Steam or Steam_IAPWS there"},
        {sSpecHeat, {'P', 15100}, 620, 140, "P <= 14990 kPa for SpecHeat of the vapour at 620 K; use Steam or Steam_IAPWS there"},
    };
    for (const Refused& c : refused) {
        const std::string at = "slot " + std::to_string(c.slot) + " T=" + std::to_string(static_cast<double>(c.T)) +
                               " " + c.b.letter + "=" + std::to_string(static_cast<double>(c.b.value));
        CallSlot(*water, c.slot, {{'T', c.T}, c.b});
        EXPECT_EQ(ErrorNumber, c.error) << at;
        EXPECT_EQ(MessageParams[1], c.range) << at;
        if (c.error == 137) {
            EXPECT_EQ(MessageParams[2], "630 K; use Steam or Steam_IAPWS there") << at;
        }
    }
    // Within 25 %: IAPWS-95's cp' 9.35412 at 620 K (Water 7.0903), the
    // liquid's 9.86193 at 630 K and 20000 kPa (Water 21.8 % low), the
    // vapour's 8.57592 at 620 K and 14500 kPa (18.3 % low).
    struct Held {
        real T;
        Arg b;
        real cp;
    };
    const Held held[] = {{620, {'x', 0}, 9.35412L}, {630, {'P', 20000}, 9.86193L}, {620, {'P', 14500}, 8.57592L}};
    for (const Held& c : held) {
        EXPECT_NEAR(CallSlot(*water, sSpecHeat, {{'T', c.T}, c.b}), c.cp, 0.25L * c.cp) << c.T;
        EXPECT_EQ(ErrorNumber, 0) << c.T << ": " << MessageParams[1];
    }
}

// The saturated liquid every table lists, from the pairs that reach it: (T,
// v) at its volume, rounded either way as a table rounds it (a volume 1e-9
// below its own was refused: "T and v fix no liquid"), and at 0 C (T, h) and
// (P, h) of its own values: (P, h) gave a wet state of quality 0.118 over
// ice, (T, h) was refused naming ice's h. Expected: the family's own
// saturated liquid by the direct pair (T, x); IAPWS-95's saturated liquid of
// 0 C is the same state (quality 0). Below the volume the door holds a
// volume given back to, the refusal names that volume in the user's units.
TEST_F(WaterTest, ItsSaturatedLiquidFromTheVolumeATableListsAndAtZeroCelsius)
{
    UnitSystem = Units(false, false, false);  // SI, C, kPa
    auto water = MakeSubstance(kWaterRow);
    for (real T : {10.0L, 50.0L, 150.0L, 300.0L}) {
        const real vf = CallSlot(*water, sVolume, {{'T', T}, {'X', 0}});
        const real Psat = CallSlot(*water, sPressure, {{'T', T}, {'X', 0}});
        ASSERT_EQ(ErrorNumber, 0) << T;
        // To ten digits, and to four as a table gives it, down and up.
        const real scale = std::pow(10.0L, std::floor(std::log10(vf)) - 3);
        for (real v : {vf * (1 - 1e-10L), std::floor(vf / scale) * scale, std::ceil(vf / scale) * scale}) {
            EXPECT_NEAR(CallSlot(*water, sPressure, {{'T', T}, {'V', v}}), Psat, 1e-9L * Psat) << T;
            EXPECT_EQ(ErrorNumber, 0) << T;
            const real x = CallSlot(*water, sQuality, {{'T', T}, {'V', v}});
            EXPECT_TRUE(x >= 0 && x <= 1e-4L) << T << " " << static_cast<double>(x);
        }
        CallSlot(*water, sPressure, {{'T', T}, {'V', 0.995L * vf}});
        EXPECT_EQ(ErrorNumber, 148) << T;
        EXPECT_NE(MessageParams[2].find("v >= "), std::string::npos) << MessageParams[2];
        EXPECT_NE(MessageParams[2].find(" m^3/kg at " + ThousandthsText(T) + " C"), std::string::npos)
            << MessageParams[2];
    }
    const real hf0 = CallSlot(*water, sEnthalpy, {{'T', 0}, {'X', 0}});
    const real P0 = CallSlot(*water, sPressure, {{'T', 0}, {'X', 0}});
    ASSERT_EQ(ErrorNumber, 0);
    // The issue's values: Water's own, to ten digits.
    for (const Arg& first : {Arg{'P', 0.6114074605L}, Arg{'T', 0}}) {
        const real x = CallSlot(*water, sQuality, {first, {'H', 0.003951365328L}});
        EXPECT_EQ(ErrorNumber, 0) << first.letter;
        EXPECT_NEAR(x, 0, 1e-6L) << first.letter;
        EXPECT_NEAR(CallSlot(*water, sTemperature, {{'P', 0.6114074605L}, {'H', 0.003951365328L}}), 0, 1e-6L);
        EXPECT_NEAR(CallSlot(*water, sPressure, {{'T', 0}, {'H', 0.003951365328L}}), P0, 1e-9L * P0);
    }
    EXPECT_NEAR(hf0, 0.003951365328L, 1e-9L);
}

// The saturated liquid a steam table prints, its volume rounded to four
// digits, from the pairs of v with u, h, s or P: rounded down no state has
// the pair (Water's liquid keeps the saturated liquid's v at every P), and
// (u, v) and (h, v) of the 100 C row were refused with 148. Each is that
// saturated liquid, as (T, v) takes a rounded v. The rows and the expected
// T and P: IAPWS-95's saturated liquid (tools/water_reference.py, which
// python3-iapws gives alike), printed as tables print it; Water's
// saturation line lies within 0.42 % of IAPWS-95's pressure, and its fits of
// u', h' and s' move the temperature a pair finds by a tenth of a kelvin.
TEST_F(WaterTest, ItsSaturatedLiquidFromATablesRoundedRow)
{
    UnitSystem = Units(false, false, false);  // SI, C, kPa
    auto water = MakeSubstance(kWaterRow);
    struct Row {
        real C, P, v, u, h, s;  // as printed
        real Pexact;            // IAPWS-95's saturation pressure
        const char* pairs;      // the pairs the row is given through
    };
    const Row rows[] = {
        {25, 3.1699L, 0.001003L, 104.83L, 104.83L, 0.3672L, 3.16992934L, "PUHS"},
        {100, 101.42L, 0.001043L, 419.06L, 419.17L, 1.3072L, 101.417997L, "PUHS"},
        {200, 1554.9L, 0.001157L, 850.47L, 852.27L, 2.3305L, 1554.92790L, "PUHS"},
        // (At 300 C Water's saturated liquid of IAPWS-95's u' or h' has v'
        // 0.0014053, 0.09 % above the row's, beyond the rounding of its four
        // digits: no state of Water; its s' lies 0.004 kJ/kg-K below.)
        {300, 8587.9L, 0.001404L, 1332.95L, 1345.01L, 3.2552L, 8587.90494L, "P"},
    };
    for (const Row& r : rows)
        for (const char* c = r.pairs; *c; ++c) {
            const real value = *c == 'P' ? r.P : *c == 'U' ? r.u : *c == 'H' ? r.h : r.s;
            const Arg first{*c, value}, volume{'V', r.v};
            const std::string what = std::to_string(static_cast<int>(r.C)) + " C from " + *c + " and v";
            const real x = CallSlot(*water, sQuality, {first, volume});
            EXPECT_EQ(ErrorNumber, 0) << what << ": " << MessageParams[1] << MessageParams[2];
            EXPECT_NEAR(x, 0, 1e-4L) << what;  // (a volume rounded up: a wet state of that little quality)
            EXPECT_NEAR(CallSlot(*water, sTemperature, {first, volume}), r.C, 0.2L) << what;
            if (*c != 'P')
                EXPECT_NEAR(CallSlot(*water, sPressure, {first, volume}), r.Pexact, 5e-3L * r.Pexact) << what;
        }
    // Beyond a table's rounding the pair still fixes no liquid: the volume
    // three digits short, the 300 C row's u and v, and a liquid's own (h,
    // v) to full precision, 200 kPa above its saturation pressure at 300 K
    // (within a part in 1e3 of the saturated liquid of its h, 0.05 K warmer,
    // at 3.5 kPa: a far root).
    for (const auto& [first, v] : {std::pair{Arg{'U', 419.06L}, 0.00104L}, std::pair{Arg{'U', 1332.95L}, 0.001404L}}) {
        CallSlot(*water, sPressure, {first, {'V', v}});
        EXPECT_EQ(ErrorNumber, 148) << static_cast<double>(first.value);
    }
    const real v300 = CallSlot(*water, sVolume, {{'T', 26.85L}, {'P', 200}});
    const real h300 = CallSlot(*water, sEnthalpy, {{'T', 26.85L}, {'P', 200}});
    ASSERT_EQ(ErrorNumber, 0);
    CallSlot(*water, sPressure, {{'H', h300}, {'V', v300}});
    EXPECT_EQ(ErrorNumber, 148);
}

} // namespace
} // namespace kav
