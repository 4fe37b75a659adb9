#include "evaluator/bessel.h"
#include "runtime/error_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kav {
namespace {

class Bessel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ErrorNumber = 0;
        PendingHelpContext = 0;
    }
    void TearDown() override
    {
        ErrorNumber = 0;
        PendingHelpContext = 0;
    }
};

using Fn = std::function<real(real)>;

// Samples [a, b] on a fine grid and returns the worst ratio of the error
// against the reference to the error bound allowed at that point.
real WorstErrorRatio(const Fn& f, const Fn& reference, const Fn& bound, real a, real b, int n = 4000)
{
    real worst = 0;
    for (int k = 0; k <= n; ++k) {
        const real x = a + (b - a) * k / n;
        if (x == 0)
            continue;
        const real ratio = std::fabs(f(x) - reference(x)) / bound(x);
        worst = std::max(worst, ratio);
    }
    return worst;
}

// The error bounds of the approximations (A&S 9.4 and 9.8), carried over to
// the functions themselves, with a little room for rounding.
constexpr real kRoom = 1.05L;
const real kTwoOverPi = 2 / 3.14159265358979323846L;

real J0Ref(real x) { return std::cyl_bessel_j(0.0L, std::fabs(x)); }
real J1Ref(real x) { return x < 0 ? -std::cyl_bessel_j(1.0L, -x) : std::cyl_bessel_j(1.0L, x); }
real I0Ref(real x) { return std::cyl_bessel_i(0.0L, std::fabs(x)); }
real I1Ref(real x) { return x < 0 ? -std::cyl_bessel_i(1.0L, -x) : std::cyl_bessel_i(1.0L, x); }

real LargeJY0Bound(real x) { return kRoom * (1.6E-8L + 0.8L * 7E-8L) / std::sqrt(x); }
real LargeJY1Bound(real x) { return kRoom * (4E-8L + 0.8L * 9E-8L) / std::sqrt(x); }

TEST_F(Bessel, JAndYAgreeWithTheStandardLibraryWithinTheirBounds)
{
    EXPECT_LE(WorstErrorRatio(BesselJ0, J0Ref, [](real) { return kRoom * 5E-8L; }, -3, 3), 1);
    EXPECT_LE(WorstErrorRatio(BesselJ0, J0Ref, LargeJY0Bound, 3.0001L, 200), 1);
    EXPECT_LE(WorstErrorRatio(BesselJ1, J1Ref, [](real x) { return kRoom * 1.3E-8L * std::fabs(x) + 1E-18L; }, -3, 3), 1);
    EXPECT_LE(WorstErrorRatio(BesselJ1, J1Ref, LargeJY1Bound, 3.0001L, 200), 1);

    const Fn y0 = [](real x) { return std::cyl_neumann(0.0L, x); };
    const Fn y1 = [](real x) { return std::cyl_neumann(1.0L, x); };
    EXPECT_LE(WorstErrorRatio(BesselY0, y0,
                              [](real x) { return kRoom * (1.4E-8L + kTwoOverPi * std::fabs(std::log(x / 2)) * 5E-8L); },
                              1E-3L, 3),
              1);
    EXPECT_LE(WorstErrorRatio(BesselY0, y0, LargeJY0Bound, 3.0001L, 200), 1);
    EXPECT_LE(WorstErrorRatio(BesselY1, y1,
                              [](real x) {
                                  return kRoom * (1.1E-7L / x + kTwoOverPi * std::fabs(std::log(x / 2)) * 1.3E-8L * x);
                              },
                              1E-3L, 3),
              1);
    EXPECT_LE(WorstErrorRatio(BesselY1, y1, LargeJY1Bound, 3.0001L, 200), 1);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(Bessel, IAndKAgreeWithTheStandardLibraryWithinTheirBounds)
{
    EXPECT_LE(WorstErrorRatio(BesselI0, I0Ref, [](real) { return kRoom * 1.6E-7L; }, -3.75L, 3.75L), 1);
    EXPECT_LE(WorstErrorRatio(BesselI0, I0Ref, [](real x) { return kRoom * 1.9E-7L * std::exp(x) / std::sqrt(x); },
                              3.7501L, 700),
              1);
    EXPECT_LE(WorstErrorRatio(BesselI1, I1Ref, [](real x) { return kRoom * 8E-9L * std::fabs(x) + 1E-18L; }, -3.75L,
                              3.75L),
              1);
    EXPECT_LE(WorstErrorRatio(BesselI1, I1Ref, [](real x) { return kRoom * 2.2E-7L * std::exp(x) / std::sqrt(x); },
                              3.7501L, 700),
              1);

    const Fn k0 = [](real x) { return std::cyl_bessel_k(0.0L, x); };
    const Fn k1 = [](real x) { return std::cyl_bessel_k(1.0L, x); };
    EXPECT_LE(WorstErrorRatio(BesselK0, k0, [](real x) { return kRoom * (1E-8L + std::fabs(std::log(x / 2)) * 1.6E-7L); },
                              1E-3L, 2),
              1);
    EXPECT_LE(WorstErrorRatio(BesselK0, k0, [](real x) { return kRoom * 1.9E-7L * std::exp(-x) / std::sqrt(x); },
                              2.0001L, 700),
              1);
    EXPECT_LE(WorstErrorRatio(BesselK1, k1,
                              [](real x) { return kRoom * (8E-9L / x + std::fabs(std::log(x / 2)) * 8E-9L * x); }, 1E-3L,
                              2),
              1);
    EXPECT_LE(WorstErrorRatio(BesselK1, k1, [](real x) { return kRoom * 2.2E-7L * std::exp(-x) / std::sqrt(x); },
                              2.0001L, 700),
              1);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(Bessel, SymmetryExactValuesAndSwitchPoints)
{
    EXPECT_EQ(BesselJ0(0), 1);
    EXPECT_EQ(BesselJ1(0), 0);
    EXPECT_EQ(BesselJ0(-2), BesselJ0(2));
    EXPECT_EQ(BesselI0(-2), BesselI0(2));
    EXPECT_EQ(BesselI1(-2), -BesselI1(2));
    EXPECT_NEAR(BesselJ0(10), -0.2459357645L, 5E-8L);
    EXPECT_NEAR(BesselFunction(bsJ0, 10), -0.2459357645L, 5E-8L);
    // At the switch points the small-argument form is used; both forms agree.
    EXPECT_EQ(BesselJ0(3), 1.0L - 2.2499997L + 1.2656208L - 0.3163866L + 0.0444479L - 0.0039444L + 0.00021L);
    EXPECT_NEAR(BesselJ0(3), BesselJ0(3.0000000001L), 2E-7L);
    EXPECT_NEAR(BesselY1(3), BesselY1(3.0000000001L), 2E-7L);
    EXPECT_NEAR(BesselI1(3.75L), BesselI1(3.7500000001L), 2E-6L);
    EXPECT_NEAR(BesselK0(2), BesselK0(2.0000000001L), 1E-7L);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(Bessel, RefusedArgumentsGive226WithTheNameAndHelpContext)
{
    struct Case {
        int subCode;
        real x;
        const char* name;
        int help;
    };
    const Case cases[] = {
        {bsJ0, -3.5L, "Bessel_J0", 94}, {bsJ1, -3.1L, "Bessel_J1", 95}, {bsY0, 0, "Bessel_Y0", 98},
        {bsY0, -1, "Bessel_Y0", 98},    {bsY1, 0, "Bessel_Y1", 99},     {bsK0, 0, "Bessel_K0", 96},
        {bsK1, -1, "Bessel_K1", 97},    {bsI0, -4, "Bessel_I0", 92},    {bsI1, -3.76L, "Bessel_I1", 93},
    };
    for (const auto& c : cases) {
        ErrorNumber = 0;
        PendingHelpContext = 0;
        EXPECT_EQ(BesselFunction(c.subCode, c.x), 0) << c.name;
        EXPECT_EQ(ErrorNumber, 226) << c.name;
        EXPECT_EQ(PendingHelpContext, c.help) << c.name;
        EXPECT_EQ(LoadMessageText(226),
                  std::string("The argument to the ") + c.name + " function is out of the allowable range.");
    }
    ErrorNumber = 0;
    BesselFunction(9, 1);
    EXPECT_EQ(ErrorNumber, 9);
    ErrorNumber = 0;
    BesselI1(10001);  // the guarded exponential
    EXPECT_EQ(ErrorNumber, 323);
}

} // namespace
} // namespace kav
