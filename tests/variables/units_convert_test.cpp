#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "variables/units.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

using platform::testing::FakeServices;

class Units : public ::testing::Test {
protected:
    FakeServices fakes;

    static void SetUpTestSuite() { LoadUnitTableFromFile(std::string(KAV_SOURCE_DIR) + "/data/UNITS.TXT"); }
    static void TearDownTestSuite() { FreeUnitTable(); }
    void SetUp() override
    {
        ErrorNumber = 0;
        PendingHelpContext = 0;
        SearchFromLast = false;
        MessageParams = {};
    }
    void TearDown() override
    {
        ErrorNumber = 0;
        PendingHelpContext = 0;
        LocaleDecimalSeparator = '.';
    }

    static std::string Factor(const std::string& from, const std::string& to)
    {
        std::string result = "untouched";
        GetConversionFactor(from, to, result);
        return result;
    }
    struct Parsed {
        real factor;
        UnitExponents e;
    };
    static Parsed Parse(const std::string& text)
    {
        UnitExponents e{};
        const real f = ParseUnitExpression(text, e);
        return {f, e};
    }
};

TEST_F(Units, ConversionFactorsAsText)
{
    struct Case {
        const char* from;
        const char* to;
        const char* factor;
    };
    const Case cases[] = {
        {"ft", "m", "0.3048"},
        {"m", "ft", "3.280840E+00"},
        {"kWh", "J", "3.600000E+06"},
        {"kJ/kg", "J/kg", "1000"},
        {"kg", "lbm", "2.204623E+00"},
        {"Btu", "J", "1.055056E+03"},
        {"'ft'", "m", "0.3048"},
        {"KPA", "kpa", "1"},
        {"kJ/kg-K", "(kJ/kg)/K", "1"},
        {"kJ/kg-K", "kJ/(kg-K)", "1"},
        {"kJ*kg", "kJ-kg", "1"},
        {"(ft/s)*(ft)", "ft-ft/s", "1"},
        {"1/s", "/s", "1"},
        {"m^-2", "1/m^2", "1"},
        {"m-2", "1/m^2", "1"},
        {"$", "cents", "100"},
        {"gal", "ml", "3.785412E+03"}, {"in", "mm", "25.4"},
        {"W/m^2-K", "Btu/hr-ft^2-F", "1.761102E-01"},
        {"(ft/s)/(ft3/lbm)", "kg/m^2-s", "4.882428E+00"},
        {"psia", "kPa", "6.894757E+00"},
    };
    for (const auto& c : cases) {
        ErrorNumber = 0;
        EXPECT_EQ(Factor(c.from, c.to), c.factor) << c.from << " -> " << c.to;
        EXPECT_EQ(ErrorNumber, 0) << c.from << " -> " << c.to;
    }
}

TEST_F(Units, ExpressionsGiveFactorAndExponents)
{
    auto p = Parse("(ft/s)/(ft3/lbm)");  // ft-lbm/(s-ft3)
    EXPECT_NEAR(p.factor, 0.3048L * 0.453592374L / (0.3048L * 0.3048L * 0.3048L), 1E-15L);
    EXPECT_EQ(p.e, (UnitExponents{-2, 1, -1, 0, 0, 0, 0, 0}));
    p = Parse("kJ/kg-K");
    EXPECT_EQ(p.factor, 1000);
    EXPECT_EQ(p.e, (UnitExponents{2, 0, -2, -1, 0, 0, 0, 0}));
    p = Parse("1/S");
    EXPECT_EQ(p.factor, 1);
    EXPECT_EQ(p.e, (UnitExponents{0, 0, -1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ErrorNumber, 0);
}

// A negative exponent below the line inverts once more: kg/m^-2 is kg-m^2.
TEST_F(Units, NegativeExponentInTheDenominatorMultiplies)
{
    for (const char* text : {"KG/M^-2", "KG/M-2", "KG/(M^-2)", "KG-M^2"}) {
        const auto p = Parse(text);
        EXPECT_EQ(p.e, (UnitExponents{2, 1, 0, 0, 0, 0, 0, 0})) << text;
        EXPECT_EQ(p.factor, 1) << text;
    }
    EXPECT_EQ(Factor("lbm/ft^-2", "kg-m^2"), "4.214011E-02");
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(Units, NamesThatStandTwiceAreTriedFromTheEnd)
{
    EXPECT_EQ(Factor("oz", "kg"), "2.834952E-02");
    EXPECT_FALSE(SearchFromLast);
    EXPECT_EQ(Factor("oz", "m^3"), "2.957353E-05");
    EXPECT_TRUE(SearchFromLast);  // left as the last attempt set it
    EXPECT_EQ(Factor("gal", "oz"), "1.280000E+02");
    EXPECT_EQ(Factor("ton", "kW"), "3.516853E+00");
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(Units, Errors)
{
    struct Case {
        const char* from;
        const char* to;
        int error;
        const char* param1;
    };
    const Case cases[] = {
        {"kJ/kg/K", "J", 348, ""},
        {"2/s", "Hz", 349, "2/s"},
        {"m)", "m", 351, ""},
        {"(m", "m", 351, ""},
        {"(kg(m))", "kg", 346, "(KG"},
        {"'ft", "m", 343, ""},
        {"ft'''", "m", 343, ""},
        {"m10", "m", 346, "M10"},
        {"furlongs", "m", 346, "FURLONGS"},
        {"m", "xyz", 346, "XYZ"},
    };
    for (const auto& c : cases) {
        ErrorNumber = 0;
        PendingHelpContext = 0;
        MessageParams = {};
        EXPECT_EQ(Factor(c.from, c.to), "untouched") << c.from;
        EXPECT_EQ(ErrorNumber, c.error) << c.from;
        EXPECT_EQ(MessageParams[1], c.param1) << c.from;
        if (c.error == 346) {
            EXPECT_EQ(PendingHelpContext, 182);
        }
    }
    ErrorNumber = 0;
    UnitExponents e{};
    LookupUnit("KG*M", e);
    EXPECT_EQ(ErrorNumber, 347);
    EXPECT_EQ(LoadMessageText(347), "KG*M is not a recognized unit.  Use a hyphen (not *) to separate dimensions.");
}

TEST_F(Units, DifferentDimensionsGive352AndTheFactorOne)
{
    EXPECT_EQ(Factor("ft", "kg"), "1");
    EXPECT_EQ(ErrorNumber, 352);
    EXPECT_EQ(LoadMessageText(352), "Inconsistent units. ft has dimensions of (L) and kg has dimensions of (M).");
    ErrorNumber = 0;
    EXPECT_EQ(Factor("'kJ/kg*K'", "Btu"), "1");
    EXPECT_EQ(LoadMessageText(352),
              "Inconsistent units. kJ/kg-K has dimensions of (L^2/T^2-D) and Btu has dimensions of (L^2-M/T^2).");
}

TEST_F(Units, NothingHappensWhileAnErrorIsSet)
{
    ErrorNumber = 17;
    SearchFromLast = true;
    EXPECT_EQ(Factor("ft", "kg"), "untouched");
    EXPECT_EQ(ErrorNumber, 17);
    EXPECT_TRUE(SearchFromLast);
}

TEST_F(Units, DimensionsToText)
{
    EXPECT_EQ(DimensionsToText({2, 1, -2, 0, 0, 0, 0, 0}), "(L^2-M/T^2)");
    EXPECT_EQ(DimensionsToText({1, 0, -1, 0, 0, 0, 0, 0}), "(L/T)");
    EXPECT_EQ(DimensionsToText({0, 0, -1, 0, 0, 0, 0, 0}), "(/T)");
    EXPECT_EQ(DimensionsToText({}), "()");
    EXPECT_EQ(DimensionsToText({2, 1, -1, 0, 0, -2, 0, 0}), "(L^2-M/T-C^2)");
    EXPECT_EQ(DimensionsToText({0, 0, 0, 0, 0, 0, 0, 1}), "($)");
}

TEST_F(Units, FactorTextKeepsSevenSignificantDigitsUnlessShorterIsExact)
{
    EXPECT_EQ(ChooseFactorDigits(0.00001L), 1);
    EXPECT_EQ(ChooseFactorDigits(3.28L), 5);
    EXPECT_EQ(ChooseFactorDigits(1E7L), 6);   // below 0: 6
    EXPECT_EQ(ChooseFactorDigits(0.001L), 6);  // above 6: 6
    EXPECT_EQ(FormatFactorText(1000), "1000");
    EXPECT_EQ(FormatFactorText(0.3048L), "0.3048");
    EXPECT_EQ(FormatFactorText(2.54E-5L), "2.540000E-05");
    EXPECT_EQ(FormatFactorText(2E6L), "2.000000E+06");  // above 1E6 always exponential
    EXPECT_EQ(FormatFactorText(1 / 3.0L), "3.333333E-01");
    bool ok = false;
    EXPECT_EQ(ParseNumberText(FormatFactorText(1 / 0.45359237L), ok), 2.204623L);
}

} // namespace
} // namespace kav
