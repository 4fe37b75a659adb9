#include "variables/property_units.h"

#include "runtime/error_state.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

// A unit system from the words of the $UNITS directive's choices.
TUnitSystemRec Units(bool english, bool molar, bool absolute, bool barOrAtm)
{
    TUnitSystemRec u = FactoryUnitSystem();
    u.SetEnglishUnits(english);
    u.SetMolarBasis(molar);
    u.SetAbsoluteTemperature(absolute);
    u.SetBarOrAtm(barOrAtm);
    return u;
}

class PropertyUnits : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = UnitSystem;
        PropertyConversionOn = true;
        ErrorNumber = 0;
    }
    void TearDown() override
    {
        UnitSystem = saved_;
        PropertyConversionOn = false;
        ErrorNumber = 0;
    }
    TUnitSystemRec saved_;
};

struct SICase {
    const char* what;
    TUnitSystemRec units;
    std::int32_t kind;
    real user;  // in the unit system
    real si;    // the same value in SI
};

TEST_F(PropertyUnits, ToAndFromSIInEveryUnitSystem)
{
    const TUnitSystemRec siC = Units(false, false, false, false);
    const TUnitSystemRec siK = Units(false, false, true, true);
    const TUnitSystemRec enF = Units(true, false, false, false);
    const TUnitSystemRec enR = Units(true, false, true, true);
    const SICase cases[] = {
        {"25 C", siC, 1, 25, 298.15L},
        {"wet bulb in C", siC, 11, 25, 298.15L},
        {"K unchanged", siK, 1, 300, 300},
        {"77 F", enF, 1, 77, 298.15L},
        {"540 R", enR, 12, 540, 300},
        {"kPa unchanged", siC, 2, 100, 100},
        {"1 bar", siK, 2, 1, 100},
        {"1 atm", enR, 2, 1, 101.325L},
        {"1 psia", enF, 2, 1, 6.894758L},
        {"Btu/lb_m", enF, 3, 1, 2.326L},
        {"Btu/lb_m-R", enF, 5, 1, 4.18689L},
        {"ft^3/lb_m", enF, 6, 1, 0.06242797L},
        {"lb_m/ft^3", enF, 15, 1, 1 / 0.06242797L},
        {"lb_f/ft", enF, 16, 1, 1 / 0.06852176L},
        {"kJ/kg unchanged in SI", siC, 3, 7, 7},
        {"quality unchanged", enF, 7, 0.5L, 0.5L},
    };
    for (const SICase& c : cases) {
        UnitSystem = c.units;
        real x = c.user;
        ConvertPropertyToSI(c.kind, x);
        EXPECT_NEAR(x, c.si, 1e-12L * (1 + std::fabs(c.si))) << c.what;
        ConvertPropertyFromSI(c.kind, x);
        EXPECT_NEAR(x, c.user, 1e-12L * (1 + std::fabs(c.user))) << c.what << " back";
    }
}

TEST_F(PropertyUnits, ResultOnlyKindsConvertFromSI)
{
    UnitSystem = Units(true, false, false, false);
    const struct {
        std::int32_t kind;
        real factor;
    } cases[] = {{8, 1 / 4.18689L}, {9, 2419.1L}, {10, 0.57782L}};
    for (const auto& c : cases) {
        real x = 2;
        ConvertPropertyFromSI(c.kind, x);
        EXPECT_NEAR(x, 2 * c.factor, 1e-15L) << c.kind;
        real y = 2;
        ConvertPropertyToSI(c.kind, y);  // never an input: left alone
        EXPECT_EQ(y, 2) << c.kind;
    }
}

TEST_F(PropertyUnits, NothingHappensWhileTheSwitchIsOff)
{
    UnitSystem = Units(true, false, false, true);
    PropertyConversionOn = false;
    for (std::int32_t kind = 1; kind <= 17; ++kind) {
        real x = 100;
        ConvertPropertyToSI(kind, x);
        ConvertPropertyFromSI(kind, x);
        EXPECT_EQ(x, 100) << kind;
    }
}

TEST_F(PropertyUnits, MolarBasisIsNotAppliedBySIConverters)
{
    UnitSystem = Units(false, true, true, false);
    real h = 8702.5L;
    ConvertPropertyToSI(3, h);
    EXPECT_EQ(h, 8702.5L);
}

struct OldCase {
    const char* what;
    TUnitSystemRec units;
    std::int32_t kind;
    real user;
    real english;  // in the older family's working units
};

TEST_F(PropertyUnits, OlderFamilyConversionsAndInverses)
{
    PropertyConversionOn = false;  // these convert regardless
    const TUnitSystemRec siC = Units(false, false, false, false);
    const TUnitSystemRec siKbar = Units(false, false, true, true);
    const TUnitSystemRec siMolar = Units(false, true, false, false);
    const TUnitSystemRec enF = Units(true, false, false, false);
    const TUnitSystemRec enRatm = Units(true, false, true, true);
    const OldCase cases[] = {
        {"C to R", siC, 1, 25, 536.67L},
        {"K to R", siKbar, 1, 300, 540},
        {"F to R", enF, 1, 80, 539.67L},
        {"R to R", enRatm, 1, 540, 540},
        {"C to F", siC, -1, 100, 212},
        {"K to F", siKbar, -1, 300, 80.33L},
        {"R to F", enRatm, -1, 539.67L, 80},
        {"kPa to psia", siC, 2, 6.894758L, 1},
        {"bar to psia", siKbar, 2, 1, 100 / 6.894758L},
        {"atm to psia", enRatm, 2, 1, 14.697L},
        {"kJ/kg to Btu/lb_m", siC, 3, 100, 42.992L},
        {"kJ/kg-K to Btu/lb_m-R", siC, 5, 1, 0.238846L},
        {"m^3/kg to ft^3/lb_m", siC, 6, 1, 16.01846L},
        {"kJ/kmol to Btu/lb_m", siMolar, 4, 200, 100 * 0.42992L},
        {"quality", siC, 7, 0.3L, 0.3L},
    };
    for (const OldCase& c : cases) {
        UnitSystem = c.units;
        real x = c.user;
        ConvertOldFluidInput(c.kind, x, 2);
        EXPECT_NEAR(x, c.english, 1e-9L * (1 + std::fabs(c.english))) << c.what;
        ConvertOldFluidOutput(c.kind, x, 2);
        EXPECT_NEAR(x, c.user, 1e-9L * (1 + std::fabs(c.user))) << c.what << " back";
        EXPECT_EQ(ErrorNumber, 0) << c.what;
    }
}

TEST_F(PropertyUnits, OlderFamilyRefusesNegativeAbsoluteValues)
{
    UnitSystem = Units(false, false, false, false);
    real t = -300;
    ConvertOldFluidInput(1, t, 1);
    EXPECT_EQ(ErrorNumber, 143);
    EXPECT_LT(t, 0);  // the converted value is still given
    ErrorNumber = 0;
    real f = -300;
    ConvertOldFluidInput(-1, f, 1);
    EXPECT_EQ(ErrorNumber, 143);
    ErrorNumber = 0;
    real p = -10;
    ConvertOldFluidInput(2, p, 1);
    EXPECT_EQ(ErrorNumber, 144);
}

TEST_F(PropertyUnits, OlderFamilyTransportOutputs)
{
    UnitSystem = Units(true, false, false, false);
    real mu = 1;
    ConvertOldFluidOutput(9, mu, 1);  // computed in SI, wanted in English
    EXPECT_NEAR(mu, 2419.1L, 1e-12L);
    real k = 1;
    ConvertOldFluidOutput(-10, k, 1);  // computed in English, wanted in English
    EXPECT_EQ(k, 1);
    UnitSystem = Units(false, false, false, false);
    ConvertOldFluidOutput(-10, k, 1);
    EXPECT_NEAR(k, 1 / 0.5778L, 1e-15L);
}

TEST_F(PropertyUnits, UnitTexts)
{
    struct Case {
        TUnitSystemRec units;
        std::int32_t kind;
        const char* text;
    };
    const Case cases[] = {
        {Units(false, false, false, false), 1, "C"},
        {Units(false, false, true, false), 12, "K"},
        {Units(true, false, false, false), 11, "F"},
        {Units(true, false, true, false), 1, "R"},
        {Units(false, false, false, false), 2, "kPa"},
        {Units(false, false, false, true), 2, "bar"},
        {Units(true, false, false, false), 2, "psia"},
        {Units(true, false, false, true), 2, "atm"},
        {Units(false, false, false, false), 3, "kJ/kg"},
        {Units(false, true, false, false), 4, "kJ/kmol"},
        {Units(true, false, false, false), 3, "Btu/lb_m"},
        {Units(true, true, false, false), 3, "Btu/lbmol"},
        {Units(false, false, false, false), 8, "kJ/kg-K"},
        {Units(false, true, false, false), 5, "kJ/kmol-K"},
        {Units(true, true, false, false), 8, "Btu/lbmol-R"},
        {Units(false, true, false, false), 6, "m^3/kmol"},
        {Units(true, false, false, false), 6, "ft^3/lb_m"},
        {Units(false, true, false, false), 9, "kg/m-s"},
        {Units(true, false, false, false), 10, "Btu/hr-ft-R"},
        {Units(false, true, false, false), 15, "kmol/m^3"},
        {Units(true, false, false, false), 15, "lb_m/ft^3"},
        {Units(true, false, false, false), 16, "lb_f/ft"},
        {Units(false, false, false, false), 17, "kg/kmol"},
        {Units(true, false, false, false), 17, "lb_m/lbmol"},
        {Units(false, false, false, false), 7, ""},
        {Units(false, false, false, false), 13, ""},
        {Units(false, false, false, false), 14, ""},
        {Units(false, false, false, false), 0, ""},
        {Units(false, false, false, false), 18, ""},
    };
    for (const Case& c : cases) {
        UnitSystem = c.units;
        EXPECT_EQ(GetPropertyUnitText(c.kind), c.text) << c.kind;
    }
}

} // namespace
} // namespace kav
