// Moist air: the psychrometric helpers and the AirH2O object.
#include "properties/classic/moist_air.h"
#include "properties/classic/psychrometrics.h"

#include "platform/testing/fakes.h"
#include "property_call_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

using namespace kav::testing;

constexpr std::int32_t kMoistAirRow = 2;

class MoistAirTest : public ::testing::Test {
protected:
    platform::testing::FakeServices fakes;

    void SetUp() override
    {
        saved_ = UnitSystem;
        UnitSystem = Units(false, false, false);  // C, kPa, per kg
        ErrorNumber = 0;
        MessageParams = {};
        PropertyConversionOn = true;
        ClearSubstanceClasses();
        InstallIdealGasFamily();
        InstallMoistAirFamily();
        BuildSubstanceTable();
        air_ = MakeSubstance(kMoistAirRow);
    }
    void TearDown() override
    {
        air_.reset();
        UnitSystem = saved_;
        PropertyConversionOn = false;
        ErrorNumber = 0;
        ClearSubstanceClasses();
        BuildSubstanceTable();
    }

    real Call(std::int32_t slot, std::initializer_list<Arg> args, bool validate = false)
    {
        return CallSlot(*air_, slot, args, validate);
    }

    std::unique_ptr<TSubstance> air_;
    TUnitSystemRec saved_;
};

TEST_F(MoistAirTest, Helpers)
{
    EXPECT_NEAR(PsychroSatPressure(273.15L), 0.61121L, 1e-5L);
    EXPECT_NEAR(PsychroSatPressure(273.1499L), 0.61115L, 1e-5L);
    EXPECT_NEAR(PsychroSatPressure(373.124L), 101.32L, 1e-2L);
    EXPECT_EQ(PsychroSatPressure(647.04L), PsychroSatPressure(700)) << "theta held at 0.9999";
    EXPECT_NEAR(PsychroSatTemperature(2.339L, 300), 293.15L, 1e-2L);
    EXPECT_EQ(ErrorNumber, 0);
    // Between the two branches' values at 273.15 K there is no root: the
    // secant turns about 273.15 K, here more than 1E-4 K wide, and the
    // bracket it falls back on closes on 273.15 K itself.
    EXPECT_NEAR(PsychroSatTemperature(0.61118L, 300), 273.15L, 1e-9L);
    EXPECT_EQ(ErrorNumber, 0);
    ErrorNumber = 0;
    // No temperature has a saturation pressure above the critical one.
    PsychroSatTemperature(30000, 300);
    EXPECT_EQ(ErrorNumber, 210);
    ErrorNumber = 0;

    EXPECT_NEAR(DryAirEnthalpy(0), 0, 1e-12L);  // an optimised build may fold one of the two kernels
    EXPECT_NEAR(DryAirEnthalpy(25), 25.1L, 0.1L);
    EXPECT_NEAR(DryAirEnthalpyKernel(300.5L) - DryAirEnthalpyKernel(299.5L), 1.007L, 1e-3L);
    EXPECT_EQ(LiquidWaterEnthalpy(0), -333.38L);
    EXPECT_NEAR(LiquidWaterEnthalpy(0.01L), 0.042L, 1e-3L);
    EXPECT_NEAR(SatHumRat(20, 101.325L), 0.0147L, 1e-4L);
    real Ps = 0;
    EXPECT_NEAR(SatVaporEnthalpy(Ps, 0), 2501, 1);
    const real w = SatHumRat(13, 101.325L);
    EXPECT_NEAR(DryBulbFromHumRatRelHum(101.325L, 1, w), 13, 1e-6L) << "with R = 1 the dew point";
    EXPECT_EQ(DryAirEnthalpyKernel(-1), 999);
    EXPECT_EQ(ErrorNumber, 210);

    UnitSystem = Units(true, false, false);  // F
    ErrorNumber = 0;
    EXPECT_NEAR(DryAirEnthalpy(0), 0, 1e-12L);
}

TEST_F(MoistAirTest, MixturePropertiesAtTwentyFiveCelsius)
{
    EXPECT_NEAR(Call(sEnthalpy, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}}), 50.33L, 0.01L);
    EXPECT_NEAR(Call(sEnthalpy, {{'R', 0.5L}, {'T', 25}, {'P', 101.325L}}), 50.33L, 0.01L) << "any order";
    EXPECT_NEAR(Call(sEnthalpy, {{'T', 25}, {'P', 101.325L}, {'R', 0}}), 25.16L, 0.01L);
    EXPECT_NEAR(Call(sEnthalpy, {{'T', 0}, {'P', 101.325L}, {'R', 0}}), 0, 1e-12L);
    EXPECT_NEAR(Call(sVolume, {{'T', 25}, {'P', 101.325L}, {'W', 0}}), 0.84459L, 1e-5L);
    // The internal energy from T, or from h through the temperature.
    const real h = Call(sEnthalpy, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}});
    const real u = Call(sIntEnergy, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}});
    EXPECT_NEAR(h - u, 101.325L * Call(sVolume, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}}), 1e-9L);
    EXPECT_NEAR(Call(sIntEnergy, {{'H', h}, {'P', 101.325L}, {'R', 0.5L}}), u, 1e-6L);
    EXPECT_EQ(ErrorNumber, 0);
    // cp at constant w, about 1.02 kJ/kg-K of dry air.
    EXPECT_NEAR(Call(sSpecHeat, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}}), 1.025L, 0.005L);
    // Transport near that of air.
    EXPECT_NEAR(Call(sViscosity, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}}), 1.83e-5L, 0.05e-5L);
    EXPECT_NEAR(Call(sConductivity, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}}), 0.026L, 0.001L);
    EXPECT_EQ(ErrorNumber, 0);

    // Per kmol of dry air on the molar basis.
    const real v = Call(sVolume, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}});
    UnitSystem = Units(false, true, false);
    auto molar = MakeSubstance(kMoistAirRow);
    EXPECT_NEAR(CallSlot(*molar, sVolume, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}}), 28.9669L * v, 1e-9L);
    const real hMolar = CallSlot(*molar, sEnthalpy, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}});
    EXPECT_NEAR(hMolar, 28.9669L * h, 0.01L * h);
    EXPECT_NEAR(CallSlot(*molar, sHumRat, {{'T', 25}, {'P', 101.325L}, {'H', hMolar}}), 0.009883L, 1e-6L);
}

TEST_F(MoistAirTest, HumidityFunctionsInvertEachOther)
{
    const real w = Call(sHumRat, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}});
    EXPECT_NEAR(w, 0.009883L, 1e-6L);
    EXPECT_NEAR(Call(sHumRat, {{'T', 25}, {'P', 101.325L}, {'D', 25}}), SatHumRat(25, 101.325L), 1e-15L);
    EXPECT_NEAR(Call(sRelHum, {{'T', 25}, {'P', 101.325L}, {'W', 0.025L}}), 1.24L, 0.01L);
    EXPECT_EQ(ErrorNumber, 0) << "above 1 without an error";
    EXPECT_NEAR(Call(sDewPoint, {{'T', 25}, {'P', 101.325L}, {'R', 1}}), 25, 1e-6L);
    EXPECT_LE(Call(sDewPoint, {{'T', 25}, {'P', 101.325L}, {'R', 1}}), 25);
    EXPECT_NEAR(Call(sDewPoint, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}}), 13.9L, 0.05L);
    EXPECT_NEAR(Call(sWetBulb, {{'T', 25}, {'P', 101.325L}, {'R', 1}}), 25, 1e-6L);
    const real Twb = Call(sWetBulb, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}});
    EXPECT_NEAR(Twb, 17.9L, 0.05L);

    const real h = Call(sEnthalpy, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}});
    EXPECT_NEAR(Call(sTemperature, {{'H', h}, {'P', 101.325L}, {'R', 0.5L}}), 25, 1e-7L);
    EXPECT_NEAR(Call(sWetBulb, {{'H', h}, {'P', 101.325L}, {'R', 0.5L}}), Twb, 1e-6L);
    EXPECT_NEAR(Call(sTemperature, {{'B', Twb}, {'P', 101.325L}, {'R', 1}}), Twb, 1e-3L);
    EXPECT_NEAR(Call(sTemperature, {{'B', Twb}, {'P', 101.325L}, {'W', w}}), 25, 1e-4L);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(MoistAirTest, RefusedArgumentsAndStates)
{
    struct Case {
        const char* what;
        std::int32_t slot;
        std::initializer_list<Arg> args;
        std::int32_t error;
        const char* name;
    };
    const Case cases[] = {
        {"R above 1", sEnthalpy, {{'T', 25}, {'P', 101.325L}, {'R', 1.2L}}, 128, nullptr},
        {"negative w", sEnthalpy, {{'T', 25}, {'P', 101.325L}, {'W', -0.01L}}, 135, nullptr},
        {"saturated above boiling", sEnthalpy, {{'T', 120}, {'P', 101.325L}, {'R', 1}}, 132, nullptr},
        {"Enthalpy with h", sEnthalpy, {{'T', 25}, {'P', 101.325L}, {'H', 50}}, 127, nullptr},
        {"Enthalpy with two", sEnthalpy, {{'T', 25}, {'P', 101.325L}}, 127, nullptr},
        {"Entropy with h", sEntropy, {{'T', 25}, {'P', 101.325L}, {'H', 50}}, 133, "Entropy"},
        {"Entropy with v", sEntropy, {{'T', 25}, {'P', 101.325L}, {'V', 0.8L}}, 133, "Entropy"},
        {"Volume with x", sVolume, {{'T', 25}, {'P', 101.325L}, {'X', 0.5L}}, 133, "Volume or density"},
        {"IntEnergy without T or h", sIntEnergy, {{'P', 101.325L}, {'R', 0.5L}, {'W', 0.01L}}, 131, nullptr},
        {"IntEnergy with B", sIntEnergy, {{'T', 25}, {'P', 101.325L}, {'B', 20}}, 131, nullptr},
        {"HumRat with w", sHumRat, {{'T', 25}, {'P', 101.325L}, {'W', 0.01L}}, 123, nullptr},
        {"RelHum with R", sRelHum, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}}, 124, nullptr},
        {"DewPoint with h", sDewPoint, {{'T', 25}, {'P', 101.325L}, {'H', 50}}, 125, nullptr},
        {"WetBulb without P", sWetBulb, {{'T', 25}, {'H', 50}, {'R', 0.5L}}, 126, nullptr},
        {"Temperature with T", sTemperature, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}}, 129, nullptr},
        {"Temperature from h and B", sTemperature, {{'H', 50}, {'P', 101.325L}, {'B', 18}}, 129, nullptr},
        {"Pressure", sPressure, {{'T', 25}, {'H', 50}, {'R', 0.5L}}, 134, "Pressure"},
        {"Prandtl", sPrandtl, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}}, 134, "Prandtl"},
        {"IsentropicIndex", sIsentropicIndex, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}}, 134, "IsentropicIndex"},
        {"VolExpCoef", sVolExpCoef, {{'T', 25}, {'P', 101.325L}, {'R', 0.5L}}, 134, "VolExpCoef"},
        {"MolarMass", sMolarMass, {}, 337, nullptr},
    };
    for (const Case& c : cases) {
        MessageParams = {};
        Call(c.slot, c.args);
        EXPECT_EQ(ErrorNumber, c.error) << c.what;
        if (c.name) {
            EXPECT_EQ(MessageParams[1], c.name) << c.what;
        }
    }
}

TEST_F(MoistAirTest, TheCompilersTrialOnlyChecksTheLetters)
{
    // A state with no temperature (its vapour would exceed the critical
    // pressure): refused when the equation runs, not when it is checked.
    for (std::int32_t slot : {sEntropy, sVolume, sSpecHeat, sViscosity, sConductivity}) {
        Call(slot, {{'P', 1e6L}, {'R', 1}, {'W', 100}}, true);
        EXPECT_EQ(ErrorNumber, 0) << slot;
        Call(slot, {{'P', 1e6L}, {'R', 1}, {'W', 100}});
        EXPECT_GT(ErrorNumber, 0) << slot;
    }
    // Incomplete letters are refused while checking.
    Call(sVolume, {{'P', 1}, {'R', 1}, {'B', 1}}, true);
    EXPECT_EQ(ErrorNumber, 133);
    Call(sEnthalpy, {{'B', 1}, {'D', 1}, {'P', 1}}, true);
    EXPECT_EQ(ErrorNumber, 127);
    Call(sEnthalpy, {{'R', 1}, {'W', 1}, {'P', 1}}, true);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(MoistAirTest, AnObjectMadeInOneUnitSystemServesAnother)
{
    // An equation compiled before a $UNITS line is used again as compiled.
    UnitSystem = Units(true, true, false);  // F, psia, per lbmol
    auto fresh = MakeSubstance(kMoistAirRow);
    const real expected = CallSlot(*fresh, sIntEnergy, {{'T', 77}, {'P', 14.7L}, {'R', 0.5L}});
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(Call(sIntEnergy, {{'T', 77}, {'P', 14.7L}, {'R', 0.5L}}), expected, 1e-9L * std::fabs(expected));
}

// Air without water vapour has no dew point, and with a relative humidity
// its humidity ratio of zero fixes no temperature (no saturation pressure is
// zero): the dew point search stopped near 156 K and gave that (155.86 K for
// any dry air), (P, R, w = 0) gave some 157 K and every property of it;
// (P, R = 0, w) was 210. Dry air's own properties and wet bulb stand.
TEST_F(MoistAirTest, DryAirHasNoDewPointAndItsHumidityFixesNoTemperature)
{
    struct Case {
        const char* what;
        std::int32_t slot;
        std::initializer_list<Arg> args;
    };
    const Case refused[] = {
        {"DewPoint, R = 0", sDewPoint, {{'T', 26.85L}, {'P', 101.325L}, {'R', 0}}},
        {"DewPoint, w = 0", sDewPoint, {{'T', 26.85L}, {'P', 101.325L}, {'W', 0}}},
        {"DewPoint, R and w = 0", sDewPoint, {{'P', 101.325L}, {'R', 0.5L}, {'W', 0}}},
        {"Temperature, R and w = 0", sTemperature, {{'P', 101.325L}, {'R', 0.5L}, {'W', 0}}},
        {"Temperature, R = 0 and w", sTemperature, {{'P', 101.325L}, {'R', 0}, {'W', 0.01L}}},
        {"Enthalpy, R and w = 0", sEnthalpy, {{'P', 101.325L}, {'R', 0.5L}, {'W', 0}}},
        {"Volume, R and w = 0", sVolume, {{'P', 101.325L}, {'R', 0.5L}, {'W', 0}}},
        {"WetBulb, R and w = 0", sWetBulb, {{'P', 101.325L}, {'R', 0.5L}, {'W', 0}}},
    };
    for (const Case& c : refused) {
        Call(c.slot, c.args);
        EXPECT_EQ(ErrorNumber, 130) << c.what;
    }
    const real Twb = Call(sWetBulb, {{'T', 26.85L}, {'P', 101.325L}, {'R', 0}});
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_LT(Twb, 26.85L);
    EXPECT_NEAR(Call(sHumRat, {{'T', 26.85L}, {'P', 101.325L}, {'B', Twb}}), 0, 1e-9L);
    EXPECT_NEAR(Call(sVolume, {{'T', 25}, {'P', 101.325L}, {'R', 0}}), 0.84459L, 1e-5L);
    EXPECT_EQ(ErrorNumber, 0);
}

// The wet bulb where the search from T - 1 fails (145 before): saturated air
// is its own wet bulb up to the boiling point of its pressure, and air next
// to it has its wet bulb below. Each gives its humidity ratio back.
TEST_F(MoistAirTest, WetBulbNextToTheBoilingPointOfThePressure)
{
    struct Case {
        real T, P, R;
    };
    const Case cases[] = {
        {99.85L, 101.325L, 1}, {99.95L, 101.325L, 1}, {99.95L, 101.325L, 0.99L}, {98.85L, 30, 0.3L},
    };
    for (const Case& c : cases) {
        const std::string where = std::to_string(static_cast<double>(c.T)) + " C, " +
                                  std::to_string(static_cast<double>(c.P)) + " kPa, R " +
                                  std::to_string(static_cast<double>(c.R));
        const real w = Call(sHumRat, {{'T', c.T}, {'P', c.P}, {'R', c.R}});
        const real Twb = Call(sWetBulb, {{'T', c.T}, {'P', c.P}, {'R', c.R}});
        ASSERT_EQ(ErrorNumber, 0) << where;
        EXPECT_LE(Twb, c.T) << where;
        if (c.R == 1) {
            EXPECT_EQ(Twb, c.T) << where;
        }
        EXPECT_NEAR(Call(sHumRat, {{'T', c.T}, {'P', c.P}, {'B', Twb}}), w, 1e-9L * w) << where;
    }
}

// A dew point of a vapour pressure of some 1e-5 kPa is found to its own
// precision (an absolute 1e-7 kPa left the humidity ratio of the dew point
// at -53.15 C and R = 0.01 off by 4.6e-5).
TEST_F(MoistAirTest, DewPointsOfThinVapourGiveTheirHumidityBack)
{
    for (real P : {30.0L, 101.325L})
        for (real T : {-53.15L, -40.0L, 0.0L}) {
            const real w = Call(sHumRat, {{'T', T}, {'P', P}, {'R', 0.01L}});
            const real Tdp = Call(sDewPoint, {{'T', T}, {'P', P}, {'R', 0.01L}});
            ASSERT_EQ(ErrorNumber, 0) << T << " " << P;
            EXPECT_NEAR(Call(sHumRat, {{'T', T}, {'P', P}, {'D', Tdp}}), w, 1e-9L * w) << T << " " << P;
        }
}

TEST_F(MoistAirTest, WetBulbSearchIsBoundedWhenNoTemperatureFits)
{
    // A total pressure of zero: every trial temperature's saturation
    // pressure reaches it.
    Call(sWetBulb, {{'T', 25}, {'P', 0}, {'W', 0.01L}});
    EXPECT_EQ(ErrorNumber, 145);
}

// Air saturated at 0 C, where the saturation pressure over ice meets the one
// over liquid water: WetBulb(AirH2O, T=0, P=101.325, w=0.003774466214) gave
// 145 "did not converge" and DewPoint 210, while RelHum of the same inputs
// is 0.99999. Saturated air's wet bulb and dew point are its own temperature
// (ASHRAE): 0 C, within a millikelvin; so too just below and above it, and
// in English units.
TEST_F(MoistAirTest, SaturatedAtZeroCelsiusItsWetBulbAndDewPointAreZero)
{
    for (std::int32_t slot : {sWetBulb, sDewPoint}) {
        EXPECT_NEAR(Call(slot, {{'T', 0}, {'P', 101.325L}, {'W', 0.003774466214L}}), 0, 1e-3L) << slot;
        EXPECT_EQ(ErrorNumber, 0) << slot;
        for (real T : {-0.01L, 0.0L, 0.01L}) {
            EXPECT_NEAR(Call(slot, {{'T', T}, {'P', 101.325L}, {'R', 1}}), T, 1e-3L) << slot << " " << T;
            EXPECT_EQ(ErrorNumber, 0) << slot << " " << T;
        }
    }
    EXPECT_NEAR(Call(sRelHum, {{'T', 0}, {'P', 101.325L}, {'W', 0.003774466214L}}), 0.99999L, 1e-5L);
    UnitSystem = Units(true, false, false);  // F, psia
    for (std::int32_t slot : {sWetBulb, sDewPoint}) {
        EXPECT_NEAR(Call(slot, {{'T', 32}, {'P', 14.696L}, {'R', 1}}), 32, 2e-3L) << slot;
        EXPECT_EQ(ErrorNumber, 0) << slot;
    }
}

} // namespace
} // namespace kav
