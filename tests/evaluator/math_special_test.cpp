#include "evaluator/elementary_functions.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

class SpecialFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ErrorNumber = 0;
        PendingHelpContext = 0;
        UnitSystem = FactoryUnitSystem();
    }
    void TearDown() override
    {
        ErrorNumber = 0;
        PendingHelpContext = 0;
        UnitSystem = FactoryUnitSystem();
    }
};

TEST_F(SpecialFunctions, GuardedExponential)
{
    EXPECT_NEAR(GuardedExp(10000) / 8.806818225662921587E+4342L, 1, 1E-15L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(GuardedExp(-10000.1L), 0);
    EXPECT_EQ(GuardedExp(NAN), 0);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(GuardedExp(10000.1L), 1);
    EXPECT_EQ(ErrorNumber, 323);
    EXPECT_EQ(LoadMessageText(323), "This number is too large for KAV to handle!");
}

TEST_F(SpecialFunctions, ErrorFunctions)
{
    EXPECT_EQ(ErrorFunction(0), 0);
    EXPECT_NEAR(ErrorFunction(1), 0.842700792949714869L, 1E-12L);
    EXPECT_NEAR(ErrorFunction(3.5L), std::erf(3.5L), 1E-13L);  // 52 further terms
    for (real x : {-3.9L, -0.5L, 0.25L, 2.0L, 4.0L})
        EXPECT_NEAR(ErrorFunction(x), std::erf(x), 1E-10L) << x;
    EXPECT_EQ(ErrorFunction(5), 1 - ComplementaryErrorFunction(5));
    EXPECT_EQ(ErrorFunction(-5), -ErrorFunction(5));
    EXPECT_EQ(ComplementaryErrorFunction(-5), 2 - ComplementaryErrorFunction(5));
    for (real x : {4.5L, 5.0L, 8.0L, 20.0L})
        EXPECT_NEAR(ComplementaryErrorFunction(x) / std::erfc(x), 1, 1E-6L) << x;
    EXPECT_NEAR(ComplementaryErrorFunction(1), std::erfc(1.0L), 1E-12L);
}

TEST_F(SpecialFunctions, ClampedTrigonometry)
{
    EXPECT_EQ(CalcTan(1.570796326795L), InfinityValue);
    EXPECT_EQ(CalcTan(3.14159265358979323846L / 2), InfinityValue);  // 90 degrees
    EXPECT_NE(CalcTan(-1.570796326795L), -InfinityValue);
    EXPECT_EQ(CalcArcSin(1.5L), kHalfPi);
    EXPECT_EQ(CalcArcSin(-1), -kHalfPi);
    EXPECT_EQ(CalcArcCos(-2), 2 * kHalfPi);
    EXPECT_EQ(CalcArcCos(1), 0);
    EXPECT_NEAR(CalcArcSin(0.5L), std::asin(0.5L), 1E-18L);
    EXPECT_NEAR(CalcArcCos(0.5L), kHalfPi - std::asin(0.5L), 1E-18L);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(SpecialFunctions, ConvertTemperature)
{
    auto code = [](const char* text) { return static_cast<real>(StoreStringValue(text)) + 20000; };
    EXPECT_NEAR(ConvertTemperature(code("C"), code("F"), 100), 212, 1E-15L);
    EXPECT_NEAR(ConvertTemperature(code("K"), code("R"), 300), 540, 1E-15L);
    EXPECT_NEAR(ConvertTemperature(StoreStringValue("c"), StoreStringValue("k"), 0), 273.15L, 1E-15L);
    EXPECT_NEAR(ConvertTemperature(code("F"), code("C"), -40), -40, 1E-15L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(ConvertTemperature(code("deg"), code("K"), 1), -999);
    EXPECT_EQ(ErrorNumber, 496);
    EXPECT_EQ(PendingHelpContext, 323);
    ErrorNumber = 0;
    EXPECT_EQ(ConvertTemperature(code("K"), code("X"), 1), -999);
    EXPECT_EQ(ErrorNumber, 496);
}

TEST_F(SpecialFunctions, LogicalOperands)
{
    real a = 1, b = 0.6L;
    EXPECT_TRUE(CheckLogicalOperands(a, b));
    EXPECT_EQ(LogicalAnd(a, b), 1);
    EXPECT_EQ(LogicalOr(0, 0), 0);
    a = 1;
    b = 2;
    EXPECT_FALSE(CheckLogicalOperands(a, b));
    EXPECT_EQ(ErrorNumber, 380);
    EXPECT_EQ(PendingHelpContext, 176);
}

TEST_F(SpecialFunctions, ElementaryFunctionsUseTheAngleUnit)
{
    // Degrees convert with pi/180 to the last bit.
    EXPECT_NEAR(ElementaryFunction(opSin, 30), 0.5L, 1E-18L);
    EXPECT_NEAR(ElementaryFunction(opCos, 60), 0.5L, 1E-18L);
    EXPECT_NEAR(ElementaryFunction(opTan, 45), 1, 1E-18L);
    EXPECT_NEAR(ElementaryFunction(opArcSin, 0.5L), 30, 1E-16L);
    EXPECT_NEAR(ElementaryFunction(opArcTan, 1), 45, 1E-16L);
    // The ends of the inverse functions and tan(90) are exact in degrees too.
    EXPECT_EQ(ElementaryFunction(opArcSin, 1), 90);
    EXPECT_EQ(ElementaryFunction(opArcCos, -1), 180);
    EXPECT_NEAR(ElementaryFunction(opArcCos, 0.5L), 60, 1E-16L);
    EXPECT_EQ(ElementaryFunction(opTan, 90), InfinityValue);
    UnitSystem.SetRadians(true);
    EXPECT_NEAR(ElementaryFunction(opSin, 30), -0.98803162409286L, 1E-12L);
    EXPECT_EQ(ElementaryFunction(opTan, 1.570796326795L), InfinityValue);
    EXPECT_EQ(ElementaryFunction(opSin, 1E19L), 0);  // beyond the processor's range
    EXPECT_NEAR(ElementaryFunction(opTanh, 0.5L), std::tanh(0.5L), 1E-18L);
    EXPECT_NEAR(ElementaryFunction(opCosh, -2), std::cosh(2.0L), 1E-17L);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(SpecialFunctions, ElementaryFunctionErrors)
{
    struct Case {
        int opcode;
        real x;
        int error;
    };
    const Case cases[] = {
        {opLn, 0, 6}, {opLog10, -1, 6}, {opSqrt, -4, 8}, {opArcSin, 2, 11}, {opArcCos, -1.5L, 11},
        {opExp, 10000.1L, 323}, {opSinh, 10001, 323}, {233, 1, 9},
    };
    for (const auto& c : cases) {
        ErrorNumber = 0;
        ElementaryFunction(c.opcode, c.x);
        EXPECT_EQ(ErrorNumber, c.error) << c.opcode;
    }
    ErrorNumber = 0;
    EXPECT_EQ(ElementaryFunction(opLn, -1), -100);
}

TEST_F(SpecialFunctions, OneArgumentFamily)
{
    EXPECT_EQ(OneArgumentFunction(scRound, 2.5L), 3);
    EXPECT_EQ(OneArgumentFunction(scRound, -2.5L), -2);
    EXPECT_EQ(OneArgumentFunction(scTrunc, -2.7L), -2);
    EXPECT_EQ(OneArgumentFunction(scTrunc, 1E30L), 1E30L);  // beyond 64 bits the value stays whole
    EXPECT_NEAR(OneArgumentFunction(scArcCosh, 2), std::acosh(2.0L), 1E-18L);
    EXPECT_NEAR(OneArgumentFunction(scArcSinh, -2), std::asinh(-2.0L), 1E-18L);
    EXPECT_NEAR(OneArgumentFunction(scArcSinh, -1E10L), std::asinh(-1E10L), 1E-15L);
    EXPECT_NEAR(OneArgumentFunction(scArcTanh, 0.5L), std::atanh(0.5L), 1E-18L);
    EXPECT_NEAR(OneArgumentFunction(scErf, 1), 0.8427007929L, 1E-10L);
    EXPECT_EQ(OneArgumentFunction(scStep, 0), 1);
    EXPECT_EQ(OneArgumentFunction(scStep, -1E-300L), 0);
    EXPECT_EQ(OneArgumentFunction(7, 3), 7);  // not a numeric member: the sub-code stays
    EXPECT_EQ(ErrorNumber, 0);
}

// arccosh is out of range for every x below 1, including x <= -1.
TEST_F(SpecialFunctions, ArcCoshAndArcTanhRanges)
{
    for (real x : {0.999L, 0.0L, -1.0L, -2.0L, -1E6L}) {
        ErrorNumber = 0;
        EXPECT_EQ(CalcArcCosh(x), 1) << x;
        EXPECT_EQ(ErrorNumber, 329) << x;
    }
    for (real x : {1.0L, -1.0L, 3.0L}) {
        ErrorNumber = 0;
        EXPECT_EQ(CalcArcTanh(x), 1) << x;
        EXPECT_EQ(ErrorNumber, 330) << x;
    }
    ErrorNumber = 0;
    EXPECT_EQ(CalcArcCosh(1), 0);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(SpecialFunctions, ModKeepsTheSignOfTheDividend)
{
    EXPECT_EQ(CalcMod(-7, 3), -1);
    EXPECT_EQ(CalcMod(7, -3), 1);
    EXPECT_EQ(CalcMod(5.5L, 2), 1.5L);
    EXPECT_EQ(CalcMod(1E30L, 7), std::fmod(1E30L, 7.0L));
    EXPECT_EQ(ErrorNumber, 0);
    CalcMod(7, 0);
    EXPECT_EQ(ErrorNumber, 4);
}

} // namespace
} // namespace kav
