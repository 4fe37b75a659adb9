// The 80-bit exp of the Helmholtz sums against the C library's: within two
// units in the last place over the arguments the sums use, and the library's
// special values beyond them.
#include "properties/helmholtz/fast_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace kav {
namespace {

using real = long double;

double UnitsInLastPlace(real got, real reference)
{
    if (got == reference)
        return 0;
    const real ulp = std::fabs(reference) * 0x1p-63L;
    return static_cast<double>(std::fabs(got - reference) / ulp);
}

TEST(FastMath, ExpAgreesWithTheLibraryToTwoUnitsInTheLastPlace)
{
    std::mt19937_64 random(20);
    std::uniform_real_distribution<double> unit(0, 1);
    // Spans of the arguments: the exponential factors, the non-analytic
    // powers, the ancillaries, the Planck terms.
    const real spans[] = {0.004L, 1, 30, 699};
    double worst = 0;
    for (int i = 0; i < 200000; ++i) {
        const real x = (2 * static_cast<real>(unit(random)) - 1) * spans[i % 4] + static_cast<real>(unit(random)) * 1e-17L;
        worst = std::max(worst, UnitsInLastPlace(fastmath::Exp(x), std::exp(x)));
    }
    EXPECT_LE(worst, 2);
}

TEST(FastMath, ExpEdgesAndSpecialValues)
{
    const real inf = std::numeric_limits<real>::infinity();
    struct Case { const char* what; real got, expected; };
    const Case cases[] = {
        {"exp 0", fastmath::Exp(0), 1},
        {"exp 1", fastmath::Exp(1), std::exp(1.0L)},
        {"exp of a table point, 5 ln2/64", fastmath::Exp(5 * 0.693147180559945309417232121458176568L / 64),
         std::exp2(5.0L / 64)},
        {"exp -699.9", fastmath::Exp(-699.9L), std::exp(-699.9L)},
        {"exp 699.9", fastmath::Exp(699.9L), std::exp(699.9L)},
        {"exp -700 (the library's)", fastmath::Exp(-700), std::exp(-700.0L)},
        {"exp 800 (the library's)", fastmath::Exp(800), std::exp(800.0L)},
    };
    for (const Case& c : cases)
        EXPECT_LE(UnitsInLastPlace(c.got, c.expected), 2) << c.what;
    EXPECT_EQ(fastmath::Exp(-inf), 0);
    EXPECT_EQ(fastmath::Exp(inf), inf);
    EXPECT_TRUE(std::isnan(fastmath::Exp(std::numeric_limits<real>::quiet_NaN())));
}

#if defined(__x86_64__) || defined(__i386__)
// With the x87 set to a 53-bit significand the table's rounding trick no
// longer holds: the library's exp answers (to that precision) instead of
// a value off by a power of two.
TEST(FastMath, ExpUnderDoublePrecisionControl)
{
    unsigned short saved = 0;
    asm volatile("fnstcw %0" : "=m"(saved));
    const unsigned short doublePrecision = static_cast<unsigned short>((saved & ~0x300u) | 0x200u);
    asm volatile("fldcw %0" : : "m"(doublePrecision));
    real got[4], expected[4];
    const real xs[4] = {-0.3L, 1.7L, -45.2L, 300.1L};
    for (int i = 0; i < 4; ++i) {
        got[i] = fastmath::Exp(xs[i]);
        expected[i] = std::exp(static_cast<double>(xs[i]));
    }
    asm volatile("fldcw %0" : : "m"(saved));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(static_cast<double>(got[i] / expected[i]), 1, 1e-12) << static_cast<double>(xs[i]);
}
#endif

} // namespace
} // namespace kav
