#include "fixture.h"

#include <gtest/gtest.h>

namespace kav::fixtures {
namespace {

TEST(FixtureFormat, ReadsEveryKindOfLine)
{
    const Fixture f = ParseFixture(
        "x + exp(y) = 4\r\nx - y = 1\r\n{expect\r\nx = 1.7920599684\r\ny = 0.7920599684 tol 1e-9\r\n"
        "s$ = 'a = b'\r\nguess x = 2\r\nlower y = -1\r\nupper y = 5\r\nfiles: a.csv b.lkt\r\n}\r\n");
    ASSERT_EQ(f.parseError, "");
    ASSERT_EQ(f.values.size(), 3u);
    EXPECT_EQ(f.values[0].name, "x");
    EXPECT_EQ(f.values[0].tolerance, 1e-6L);
    EXPECT_EQ(f.values[1].tolerance, 1e-9L);
    EXPECT_TRUE(f.values[2].isString);
    EXPECT_EQ(f.values[2].text, "a = b");
    ASSERT_EQ(f.presets.size(), 3u);
    EXPECT_EQ(f.presets[0].kind, PresetValue::Guess);
    EXPECT_EQ(f.presets[2].value, 5);
    EXPECT_EQ(f.files, (std::vector<std::string>{"a.csv", "b.lkt"}));
    EXPECT_FALSE(f.expectError);
}

TEST(FixtureFormat, UnitsAndWarnings)
{
    const Fixture f = ParseFixture("h = 1\n{expect\nunits h = 'kJ/kg'\nwarning 'outside of the range 250<T<1500'\n}\n");
    ASSERT_EQ(f.parseError, "");
    ASSERT_EQ(f.units.size(), 1u);
    EXPECT_EQ(f.units[0].name, "h");
    EXPECT_EQ(f.units[0].units, "kJ/kg");
    EXPECT_EQ(f.warnings, (std::vector<std::string>{"outside of the range 250<T<1500"}));
    EXPECT_NE(ParseFixture("h = 1\n{expect\nwarning range\n}\n").parseError, "");
    EXPECT_NE(ParseFixture("h = 1\n{expect\nunits h = kJ\n}\n").parseError, "");
}

TEST(FixtureFormat, ErrorsAndMistakes)
{
    EXPECT_EQ(ParseFixture("x = 1\n{expect\nerror 57\n}\n").errorNumber, 57);
    EXPECT_NE(ParseFixture("x = 1\n").parseError, "");
    EXPECT_NE(ParseFixture("x = 1\n{expect\nx = one\n}\n").parseError, "");
    EXPECT_NE(ParseFixture("x = 1\n{expect\nx = 1\n").parseError, "");
    EXPECT_EQ(ParseFixture("x = 1\n { expect}\n{expect\nx = 1\n}").values.size(), 1u);  // only at a line start
}

TEST(FixtureFormat, Tolerances)
{
    EXPECT_TRUE(Matches(1.0000005L, 1, 1e-6L));
    EXPECT_FALSE(Matches(1.000002L, 1, 1e-6L));
    EXPECT_TRUE(Matches(5e-7L, 0, 1e-6L));  // absolute at 0
    EXPECT_FALSE(Matches(-2e-6L, 0, 1e-6L));
}

} // namespace
} // namespace kav::fixtures
