#include "evaluator/complex_arith.h"
#include "evaluator/elementary_functions.h"
#include "runtime/error_state.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace kav {
namespace {

using C = std::complex<long double>;

class ComplexArith : public ::testing::Test {
protected:
    void SetUp() override
    {
        ErrorNumber = 0;
        UnitSystem = FactoryUnitSystem();
    }
    void TearDown() override
    {
        ErrorNumber = 0;
        MessageParams = {};
        UnitSystem = FactoryUnitSystem();
    }
};

TEST_F(ComplexArith, ProductAndQuotient)
{
    real re, im;
    ComplexMultiply(1, 2, 3, 4, re, im);
    EXPECT_EQ(re, -5);
    EXPECT_EQ(im, 10);
    ComplexDivide(1, 2, 3, 4, re, im);
    EXPECT_NEAR(re, 0.44L, 1E-18L);
    EXPECT_NEAR(im, 0.08L, 1E-18L);
    EXPECT_EQ(ErrorNumber, 0);
    ComplexDivide(1, 1, 0, 0, re, im);
    EXPECT_EQ(ErrorNumber, 4);
    EXPECT_EQ(re, -100);
    EXPECT_EQ(im, -100);
}

TEST_F(ComplexArith, LogarithmTakesTheAngleMinusPiAsPlusPi)
{
    real re, im;
    ComplexLn(-1, 0, re, im);
    EXPECT_EQ(re, 0);
    EXPECT_NEAR(im, 3.14159265358979L, 1E-14L);
    ComplexLn(-1, -0.0L, re, im);
    EXPECT_GT(im, 3.14);
    EXPECT_EQ(ErrorNumber, 0);
    ComplexLn(0, 0, re, im);
    EXPECT_EQ(ErrorNumber, 6);
    EXPECT_EQ(re, 0);
    EXPECT_EQ(im, 0);
    ErrorNumber = 0;
    ComplexLn(NAN, 0, re, im);
    EXPECT_EQ(ErrorNumber, 6);
    EXPECT_EQ(re, -100);
    EXPECT_EQ(im, -100);
}

TEST_F(ComplexArith, ExpSqrtSinCos)
{
    real re, im;
    ComplexSqrt(-4, 0, re, im);
    EXPECT_NEAR(re, 0, 1E-18L);
    EXPECT_NEAR(im, 2, 1E-18L);
    ComplexSqrt(-4, -0.0L, re, im);
    EXPECT_NEAR(im, 2, 1E-18L);
    ComplexSin(0, 1, re, im);
    EXPECT_NEAR(re, 0, 1E-18L);
    EXPECT_NEAR(im, 1.1752011936438014569L, 1E-17L);
    ComplexCos(0, 1, re, im);
    EXPECT_NEAR(re, 1.5430806348152437785L, 1E-17L);
    EXPECT_NEAR(im, 0, 1E-18L);
    ComplexExp(0, 3.14159265359L, re, im);  // the language's pi is above the true value
    EXPECT_NEAR(re, -1, 1E-18L);
    EXPECT_NEAR(im, -2.07E-13L, 1E-15L);
    for (const C z : {C(0.3L, -1.2L), C(-2, 0.5L), C(1.5L, 2)}) {
        ComplexSin(z.real(), z.imag(), re, im);
        EXPECT_NEAR(std::abs(C(re, im) - std::sin(z)), 0, 1E-17L);
        ComplexCos(z.real(), z.imag(), re, im);
        EXPECT_NEAR(std::abs(C(re, im) - std::cos(z)), 0, 1E-17L);
        ComplexExp(z.real(), z.imag(), re, im);
        EXPECT_NEAR(std::abs(C(re, im) - std::exp(z)), 0, 1E-17L);
    }
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(ComplexArith, ElementaryFunctionsInComplexEvaluation)
{
    UnitSystem.SetRadians(true);
    const C z(0.4L, -0.7L);
    struct Case {
        int opcode;
        C expected;
    };
    const Case cases[] = {
        {opExp, std::exp(z)},   {opLn, std::log(z)},     {opLog10, std::log10(z)}, {opSin, std::sin(z)},
        {opCos, std::cos(z)},   {opTan, std::tan(z)},    {opSqrt, std::sqrt(z)},   {opAbs, C(std::abs(z), 0)},
        {opArcSin, std::asin(z)}, {opSinh, std::sinh(z)}, {opCosh, std::cosh(z)},  {opTanh, std::tanh(z)},
    };
    for (const auto& c : cases) {
        real re = z.real(), im = z.imag();
        ComplexElementaryFunction(c.opcode, re, im);
        EXPECT_NEAR(std::abs(C(re, im) - c.expected), 0, 1E-16L) << c.opcode;
    }
    EXPECT_EQ(ErrorNumber, 0);

    UnitSystem.SetRadians(false);
    real re = 30, im = 0;
    ComplexElementaryFunction(opSin, re, im);
    EXPECT_NEAR(re, 0.5L, 1E-11L);

    re = 0.5L;
    ComplexElementaryFunction(opArcCos, re, im);
    EXPECT_EQ(ErrorNumber, 261);
    // The message says that complex mode is on, which may come from an
    // earlier document, and how to turn it off.
    EXPECT_EQ(LoadMessageText(261), "ARCCOS is not implemented for complex numbers.  Complex mode is on ($COMPLEX ON, "
                                    "which stays set for the documents opened after it, or the Preferences): "
                                    "$COMPLEX OFF turns it off.");
}

TEST_F(ComplexArith, PartsOfAComplexNumber)
{
    struct Case {
        int subCode;
        C z;
        C expected;
    };
    const Case cases[] = {
        {cpReal, C(3, 4), C(3, 0)},      {cpImag, C(3, 4), C(0, 4)},        {cpMagnitude, C(3, 4), C(5, 0)},
        {cpAngleDeg, C(-1, 0), C(180, 0)}, {cpAngleDeg, C(-1, -0.0L), C(180, 0)}, {cpConj, C(3, 4), C(3, -4)},
        {cpAngle, C(0, 1), C(90, 0)},    {cpCis, C(90, 0), C(0, 1)},
    };
    for (const auto& c : cases) {
        real re = c.z.real(), im = c.z.imag();
        ComplexPartFunction(c.subCode, re, im);
        EXPECT_NEAR(std::abs(C(re, im) - c.expected), 0, 1E-15L) << c.subCode;  // degrees by pi/180 itself
    }
}

} // namespace
} // namespace kav
