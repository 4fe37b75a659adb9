// The 80-bit exp, log and log1p of the Helmholtz sums against the C
// library's: within two units in the last place over the ranges the sums
// use, relative accuracy kept near log's zero, the C library's special values.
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

TEST(FastMath, AgreesWithTheLibraryToTwoUnitsInTheLastPlace)
{
    std::mt19937_64 random(20);
    std::uniform_real_distribution<double> unit(0, 1);
    // Spans of the arguments: the exponential factors, the non-analytic
    // powers, the ancillaries; and ln of x around 1, far from it, and log1p
    // of the Planck terms' -exp(-b tau).
    const real expSpans[] = {0.004L, 1, 30, 699};
    const real logSpans[] = {0.01L, 2, 50, 700};
    double worstExp = 0, worstLog = 0, worstLog1p = 0;
    for (int i = 0; i < 200000; ++i) {
        const real span = expSpans[i % 4];
        const real x = (2 * static_cast<real>(unit(random)) - 1) * span;
        worstExp = std::max(worstExp, UnitsInLastPlace(fastmath::Exp(x), std::exp(x)));
        const real y = std::exp((2 * static_cast<real>(unit(random)) - 1) * logSpans[i % 4]);
        worstLog = std::max(worstLog, UnitsInLastPlace(fastmath::Log(y), std::log(y)));
        const real z = -std::exp(-static_cast<real>(unit(random)) * 40);
        worstLog1p = std::max(worstLog1p, UnitsInLastPlace(fastmath::Log1p(z), std::log1p(z)));
    }
    EXPECT_LE(worstExp, 2);
    EXPECT_LE(worstLog, 2);
    EXPECT_LE(worstLog1p, 2);
}

TEST(FastMath, EdgesAndSpecialValues)
{
    const real inf = std::numeric_limits<real>::infinity();
    struct Case { const char* what; real got, expected; };
    const Case cases[] = {
        {"exp 0", fastmath::Exp(0), 1},
        {"exp 1", fastmath::Exp(1), std::exp(1.0L)},
        {"exp -700 (beyond the table's range)", fastmath::Exp(-700), std::exp(-700.0L)},
        {"exp 800", fastmath::Exp(800), std::exp(800.0L)},
        {"exp -inf", fastmath::Exp(-inf), 0},
        {"log 1", fastmath::Log(1), 0},
        {"log 2", fastmath::Log(2), std::log(2.0L)},
        {"log 1.5 (the table's seam)", fastmath::Log(1.5L), std::log(1.5L)},
        {"log 0.75", fastmath::Log(0.75L), std::log(0.75L)},
        {"log 0", fastmath::Log(0), -inf},
        {"log inf", fastmath::Log(inf), inf},
        {"log1p 0", fastmath::Log1p(0), 0},
        {"log1p -0.5", fastmath::Log1p(-0.5L), std::log1p(-0.5L)},
        {"log1p -1", fastmath::Log1p(-1), -inf},
    };
    for (const Case& c : cases)
        EXPECT_LE(UnitsInLastPlace(c.got, c.expected), 2) << c.what;
    EXPECT_TRUE(std::isnan(fastmath::Log(-1)));
    EXPECT_TRUE(std::isnan(fastmath::Exp(std::numeric_limits<real>::quiet_NaN())));
    // Near 1 the logarithm keeps its relative accuracy (no ln 2 cancels).
    for (real x : {1 + 1e-12L, 1 - 1e-12L, 1 - 1.0L / 300, 1 + 1.0L / 200, 0.99609367651218339024L})
        EXPECT_LE(UnitsInLastPlace(fastmath::Log(x), std::log(x)), 2) << static_cast<double>(x);
}

} // namespace
} // namespace kav
