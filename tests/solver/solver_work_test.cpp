// The solver's work arrays, which a solve keeps for the next one, are given
// back when the problem is compiled afresh or replaced (the Solve and New
// commands), so that a small problem after a large one does not hold the
// large one's memory.
#include "solver/sparse_lu.h"
#include "solver/sparse_lu_work.h"
#include "tests/tables/engine_support.h"

#include <string>

namespace kav::testing {
namespace {

using SolverWork = EngineTest;

// A plate of n x n nodes (five-point stencil, radiation at each node, its
// edges at 300 K): one block that fills in.
std::string Plate(int n)
{
    auto name = [n](int i, int j) {
        return i < 1 || i > n || j < 1 || j > n ? std::string("300") : "T_" + std::to_string(i) + "_" + std::to_string(j);
    };
    std::string text;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            text += name(i - 1, j) + " + " + name(i + 1, j) + " + " + name(i, j - 1) + " + " + name(i, j + 1) + " - 4*" +
                    name(i, j) + " - 1E-9*(" + name(i, j) + "^4 - 8.1E9) = 0\n";
    return text;
}

TEST_F(SolverWork, ACompileOrANewProblemGivesTheFactorisationsArraysBack)
{
    Solve(Plate(12));
    ASSERT_LE(ErrorNumber, 0);
    EXPECT_GT(SparseFactorWorkBytes(), 0U);
    ClearSolutionState();  // as a new compile starts
    EXPECT_EQ(SparseFactorWorkBytes(), 0U);

    Solve(Plate(12));
    ASSERT_LE(ErrorNumber, 0);
    EXPECT_GT(SparseFactorWorkBytes(), 0U);
    ResetForNewProblem();  // New
    EXPECT_EQ(SparseFactorWorkBytes(), 0U);
}

// A take of nothing (a pivot row with no entries to keep, as in a block of
// one) opens no block and never offsets a pointer that points nowhere.
TEST(SparseFactorPool, ATakeOfNothingOpensNoBlock)
{
    sparse_lu::Pool<sparse_lu::PanelCell> pool;
    EXPECT_EQ(pool.Take(0), nullptr);
    sparse_lu::PanelCell* first = pool.Take(3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.Take(0), first + 3);
    EXPECT_EQ(pool.Take(1), first + 3);
    // Handed out again from the start: nothing is open until a take needs a block.
    pool.Reset();
    EXPECT_EQ(pool.Take(0), nullptr);
    EXPECT_EQ(pool.Take(2), first);
}

TEST_F(SolverWork, AnIntegralOfBlocksOfOne)
{
    // Every point solves a block of one, whose factorisation keeps no row.
    Solve("q = integral(2*t, t, 0, 2)");
    ASSERT_EQ(ErrorNumber, 0);
    // The trapezoid rule is exact for a linear integrand.
    ASSERT_NE(Variable("q"), nullptr);
    EXPECT_NEAR(static_cast<double>(Variable("q")->value), 4.0, 1E-15);
}

} // namespace
} // namespace kav::testing
