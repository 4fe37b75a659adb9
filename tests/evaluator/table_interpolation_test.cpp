// The arithmetic of the Interpolate family and Differentiate: where a value
// lies in a column, which rows the polynomial goes through, Neville's
// tableau and the coefficients of the derivative.
#include "evaluator/table_interpolation.h"

#include "runtime/error_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace kav {
namespace {

TableCellReader Column(const std::vector<real>& values, std::vector<std::int32_t>* read = nullptr)
{
    return [values, read](std::int32_t k) {
        if (read)
            read->push_back(k);
        return values[static_cast<std::size_t>(k - 1)];
    };
}

TEST(TableInterpolation, PositionOfAValueInAColumn)
{
    struct Case {
        std::vector<real> column;
        real x;
        std::int32_t expected;
    } cases[] = {
        {{1, 2, 4, 8}, 1, 1},
        {{1, 2, 4, 8}, 8, 4},
        {{1, 2, 4, 8}, 3, 2},
        {{1, 2, 4, 8}, 5, 3},
        {{1, 2, 4, 8}, 0, 1},    // outside: the nearer end
        {{1, 2, 4, 8}, 100, 4},
        {{8, 4, 2, 1}, 3, 2},    // decreasing
        {{0, 10, 0, 10, 1}, 5, 1},  // not monotonic: the first crossing
        {{0, 10, 0, 10, 1}, 0.5L, 3},  // ends on both sides: the crossing bisection meets
        {{5}, 7, 1},
    };
    for (const Case& c : cases) {
        ErrorNumber = 0;
        EXPECT_EQ(FindTablePosition(static_cast<std::int32_t>(c.column.size()), c.x, Column(c.column)), c.expected)
            << c.x;
    }
}

TEST(TableInterpolation, WindowOfRowsStaysInsideTheTable)
{
    const std::vector<real> x{1, 2, 3, 4, 5};
    const std::vector<real> y{1, 8, 27, 64, 125};
    struct Case {
        std::int32_t start;
        int kind;
        std::int32_t first, last;
    } cases[] = {
        {2, 1, 2, 3}, {5, 1, 4, 5},  // linear: the row and the next, or the last two
        {1, 2, 1, 3}, {3, 2, 2, 4}, {4, 2, 3, 5}, {5, 2, 3, 5},
        {1, 3, 1, 4}, {2, 3, 1, 4}, {3, 3, 2, 5}, {4, 3, 2, 5},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> rows;
        ErrorNumber = 0;
        InterpolateTable(c.start, 5, 2.5L, c.kind, false, Column(x, &rows), Column(y));
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_EQ(rows.front(), c.first) << c.start << " kind " << c.kind;
        EXPECT_EQ(rows.back(), c.last) << c.start << " kind " << c.kind;
    }
}

TEST(TableInterpolation, PolynomialsThroughThePoints)
{
    const real x[] = {1, 2, 3, 4};
    const real y[] = {1, 8, 27, 64};
    ErrorNumber = 0;
    EXPECT_EQ(NevilleInterpolate(x, y, 4, 2.5L), 15.625L);
    EXPECT_EQ(NevilleInterpolate(x, y, 2, 1.25L), 2.75L);
    EXPECT_NEAR(static_cast<double>(NevilleInterpolate(x, y, 3, 0)), 6, 1e-15);  // 6x^2 - 11x + 6 at 0
    real c[4];
    ASSERT_TRUE(PolynomialCoefficients(x, y, 4, c));
    EXPECT_NEAR(static_cast<double>(c[0]), 0, 1e-15);
    EXPECT_NEAR(static_cast<double>(c[1]), 0, 1e-15);
    EXPECT_NEAR(static_cast<double>(c[2]), 0, 1e-15);
    EXPECT_NEAR(static_cast<double>(c[3]), 1, 1e-15);
    // Derivatives of x^3 and their reciprocals.
    EXPECT_NEAR(static_cast<double>(InterpolateTable(2, 4, 2, 6, false, Column({1, 2, 3, 4}), Column({1, 8, 27, 64}))),
                12, 1e-14);
    EXPECT_NEAR(static_cast<double>(InterpolateTable(2, 4, 2, 6, true, Column({1, 2, 3, 4}), Column({1, 8, 27, 64}))),
                1.0 / 12, 1e-15);
    EXPECT_EQ(ErrorNumber, 0);

    const real twins[] = {1, 2, 2};
    NevilleInterpolate(twins, y, 3, 1.5L);
    EXPECT_EQ(ErrorNumber, 4);
    ErrorNumber = 0;
    EXPECT_FALSE(PolynomialCoefficients(twins, y, 3, c));
    EXPECT_EQ(ErrorNumber, 4);
    ErrorNumber = 0;
}

} // namespace
} // namespace kav
