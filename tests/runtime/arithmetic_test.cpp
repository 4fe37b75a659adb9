/*
 * Checks the numeric helpers, the poll for a user break and the secant root search against exact
 * expected results. The arithmetic cases pin down what happens at the edges: a bad argument yields
 * a fixed result, in some cases with an error code, rather than an exception or a NaN. The break
 * tests drive CheckForUserBreak with a fake clock and key queue, so time moves only when a test
 * moves it. ErrorNumber, UserStopFlag and the poll's own timing outlive a single call, so tests
 * that depend on them reset them first.
 */
#include "platform/testing/fakes.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

TEST(Arithmetic, DomainErrorsReturnOneAndSetTheError)
{
    struct Case {
        real (*f)(real);
        real x, result;
        int error;
    } cases[] = {
        {CalcLn, 0, 1, 6},   {CalcLn, -1, 1, 6},    {CalcLn, 1, 0, 0},
        {CalcSqrt, -4, 1, 8}, {CalcSqrt, 0, 0, 0}, {CalcSqrt, 16, 4, 0},
    };
    for (const auto& c : cases) {
        // Cleared before each call because success is expected to read 0: CalcLn(1) runs right
        // after CalcLn(-1), which leaves 6.
        ErrorNumber = 0;
        EXPECT_EQ(c.f(c.x), c.result);
        EXPECT_EQ(ErrorNumber, c.error);
    }
    ErrorNumber = 0;
}

TEST(Arithmetic, Powers)
{
    EXPECT_EQ(CalcPower(0, 2), 0);
    // A negative base gives 0, not the real cube root -2.
    EXPECT_EQ(CalcPower(-8, 1.0L / 3), 0);
    EXPECT_NEAR(CalcPower(2, 0.5L), 1.41421356237309504880L, 1e-18L);
    // The exponent comes first: this is 10 to the power -2, and (3, -2) below is -2 cubed.
    EXPECT_EQ(CalcIntPower(-2, 10), 0.01L);
    EXPECT_EQ(CalcIntPower(0, 0), 1);
    EXPECT_EQ(CalcIntPower(3, -2), -8);
    EXPECT_NEAR(CalcLog10(1000), 2.99999999087206L, 1e-13L);  // divides by 2.3025851, not ln 10
}

TEST(Arithmetic, Rounding)
{
    const real xs[] = {2.5L, 3.5L, 2.4L, -2.5L, -2.6L, -0.4L, 0.5L, -0.5L};
    // Halves go up, towards plus infinity: 2.5 gives 3, but -2.5 gives -2 and -0.5 gives 0.
    const real extended[] = {3, 4, 2, -2, -3, 0, 1, 0};
    const real even[] = {2, 4, 2, -2, -3, 0, 0, 0};
    const real away[] = {3, 4, 2, -3, -3, 0, 1, -1};
    for (std::size_t i = 0; i < std::size(xs); ++i) {
        EXPECT_EQ(RoundExtended(xs[i]), extended[i]) << xs[i];
        EXPECT_EQ(RoundHalfEven(xs[i]), even[i]) << xs[i];
        EXPECT_EQ(RoundHalfAwayFromZero(xs[i]), away[i]) << xs[i];
    }
    EXPECT_EQ(TruncToInt64(-7.9L), -7);
    // Values beyond the range saturate, and a NaN becomes 0.
    EXPECT_EQ(TruncToInt64(1E30L), INT64_MAX);
    EXPECT_EQ(TruncToInt64(std::nanl("")), 0);
}

TEST(Arithmetic, ComparisonsAndSigns)
{
    // The result is a code, not a sign: 1 for less, 0 for greater, 2 for equal, 3 when a NaN makes
    // the two unordered.
    EXPECT_EQ(CompareExtended(1, 2), 1);
    EXPECT_EQ(CompareExtended(2, 1), 0);
    EXPECT_EQ(CompareExtended(1, 1), 2);
    EXPECT_EQ(CompareExtended(1, std::nanl("")), 3);
    // Zero counts as positive, so the result is never 0 here.
    EXPECT_EQ(SignOfExtended(0), 1);
    EXPECT_EQ(SignOfExtended(-0.1L), -1);
    EXPECT_EQ(SignAsExtended(-3), -1);
    EXPECT_EQ(SignOfInteger(0), 1);
    EXPECT_EQ(MinExtended(1, 2), 1);
    EXPECT_EQ(MaxExtended(1, 2), 2);
}

TEST(Arithmetic, PolarForm)
{
    real m, a;
    RectangularToPolar(-1, 0, m, a);
    EXPECT_EQ(m, 1);
    EXPECT_GT(a, 3.14159L);
    RectangularToPolar(-1, -0.0L, m, a);  // atan2 gives -pi here: returned as +pi
    EXPECT_GT(a, 3.14159L);
    RectangularToPolar(3, 4, m, a);
    EXPECT_EQ(m, 5);
    real re, im;
    PolarToRectangular(2, a, re, im);
    // The angle still comes from (3, 4), so radius 2 gives 2 * 3/5 and 2 * 4/5.
    EXPECT_NEAR(re, 1.2L, 1e-18L);
    EXPECT_NEAR(im, 1.6L, 1e-18L);
}

class UserBreak : public ::testing::Test {
protected:
    platform::testing::FakeServices fakes;
    void SetUp() override
    {
        ResetUserBreakPoll();
        UserStopFlag = false;
        ErrorNumber = 0;
    }
    void TearDown() override
    {
        UserStopFlag = false;
        ErrorNumber = 0;
        // The hook would otherwise still be called by a stop in a later test.
        ForgetLastEquationOnStop = nullptr;
    }
};

TEST_F(UserBreak, EscapeStopsAtTheNextPollAndOtherKeysAreLost)
{
    static int forgotten = 0;
    ForgetLastEquationOnStop = [] { ++forgotten; };
    fakes.host.keys = {platform::KeyMessage::OtherKey, platform::KeyMessage::EscapeDown};
    CheckForUserBreak();  // takes the other key
    EXPECT_EQ(fakes.host.keys.size(), 1u);
    EXPECT_FALSE(UserStopFlag);
    fakes.clock.Advance(100);
    CheckForUserBreak();  // within 250 ms: the queue is not looked at
    EXPECT_EQ(fakes.host.keys.size(), 1u);
    // Now exactly 250 ms after the first poll, which is enough for the queue to be read again.
    fakes.clock.Advance(150);
    CheckForUserBreak();
    EXPECT_TRUE(UserStopFlag);
    EXPECT_EQ(ErrorNumber, 58);
    EXPECT_EQ(forgotten, 1);
}

TEST_F(UserBreak, BusyCursorAlternates)
{
    fakes.clock.now = 3000;  // hourglass since tick 0: not yet 5 s
    CheckForUserBreak();
    EXPECT_TRUE(fakes.host.cursors.empty());
    fakes.clock.now = 5300;
    CheckForUserBreak();
    ASSERT_EQ(fakes.host.cursors.size(), 1u);
    EXPECT_EQ(fakes.host.cursors[0], platform::BusyCursor::Second);
    // Only 700 ms after the last change, so the cursor stays; at 6400 it is 1100 ms and changes
    // back.
    fakes.clock.now = 6000;
    CheckForUserBreak();
    EXPECT_EQ(fakes.host.cursors.size(), 1u);
    fakes.clock.now = 6400;
    CheckForUserBreak();
    ASSERT_EQ(fakes.host.cursors.size(), 2u);
    EXPECT_EQ(fakes.host.cursors[1], platform::BusyCursor::Hourglass);
}

TEST(Secant, FindsTheSquareRootOfTwo)
{
    platform::testing::FakeServices fakes;
    ResetUserBreakPoll();
    auto f = [](real x) { return x * x - 2; };
    SecantState s;
    s.xOld = 1;
    s.fOld = f(1);
    real x = 2;
    int steps = 0;
    // Mode 1 is passed on the first step only; the loop's increment sets it to 0 for the rest.
    for (int mode = 1; steps < 50 && std::fabs(f(x)) > 1e-18L; mode = 0, ++steps) {
        TakeSecantStep(mode, x, f(x), s);
        EXPECT_GE(x, 1);
        EXPECT_LE(x, 2);
    }
    EXPECT_LT(steps, 12);
    EXPECT_NEAR(x, 1.41421356237309504880L, 1e-17L);
}

TEST(Secant, StepOutsideTheBracketBisects)
{
    platform::testing::FakeServices fakes;
    SecantState s;
    s.xN = 1;
    s.fN = -1;
    s.xP = 2;
    s.fP = 2;
    s.xOld = 1.95L;
    s.fOld = 0.5L;
    real x = 1.9L;
    // The value 1.0 is positive, so 1.9 replaces 2 as the upper end. The line through (1.95, 0.5)
    // and (1.9, 1.0) has slope -10 and meets zero at 2.0, outside the bracket, so the midpoint (1
    // + 1.9) / 2 = 1.45 is taken.
    TakeSecantStep(0, x, 1.0L, s);  // the secant through the last two points leaves [1, 1.9]
    EXPECT_TRUE(s.bisecting);
    EXPECT_NEAR(x, 1.45L, 1e-18L);
    EXPECT_EQ(s.xOld, 1);  // the search goes on from the better end of the bracket
    EXPECT_EQ(s.fOld, -1);
}

} // namespace
} // namespace kav
