#include "solver/sparse_lu.h"

#include "tests/solver/test_problem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kav {
namespace {

using testing::TestProblem;

// A hand-made block of n rows: one unknown and one equation per row, and
// the Jacobian entries given as (row, column, value).
struct Entry {
    std::int32_t row, column;
    real value;
};

class Block {
public:
    TestProblem p;
    std::vector<HEquation> equations{nullptr};

    Block(int n, const std::vector<Entry>& entries)
    {
        for (int i = 1; i <= n; ++i)
            p.Var("X" + std::to_string(i));
        for (int i = 1; i <= n; ++i)
            equations.push_back(p.Eq("X" + std::to_string(i) + " 0 ="));
        p.m->BlockFirstRow = 1;
        p.m->BlockLastRow = static_cast<std::int16_t>(n);
        p.m->BlockSize = n;
        for (const Entry& e : entries)
            AddSparseElement(*p.m, e.row, e.column, e.column, equations[e.row])->value = e.value;
    }
};

// Dense Gaussian elimination with partial pivoting, the reference solution.
std::vector<real> DenseSolve(int n, const std::vector<Entry>& entries, std::vector<real> b)
{
    std::vector<std::vector<real>> a(n + 1, std::vector<real>(n + 1, 0));
    for (const Entry& e : entries)
        a[e.row][e.column] = e.value;
    for (int k = 1; k <= n; ++k) {
        int best = k;
        for (int i = k + 1; i <= n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[best][k]))
                best = i;
        std::swap(a[k], a[best]);
        std::swap(b[k], b[best]);
        for (int i = k + 1; i <= n; ++i) {
            const real f = a[i][k] / a[k][k];
            for (int j = k; j <= n; ++j)
                a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    std::vector<real> x(n + 1, 0);
    for (int i = n; i >= 1; --i) {
        real s = b[i];
        for (int j = i + 1; j <= n; ++j)
            s -= a[i][j] * x[j];
        x[i] = s / a[i][i];
    }
    return x;
}

TEST(SparseLU, OneByOne)
{
    Block b(1, {{1, 1, 4}});
    std::vector<real> v{0, 10};
    SolveSparseLinear(v);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(v[1], 2.5L);
}

// Row 1 is the sparsest row and so the first pivot row. Its entries are 1.0
// in a column of 5 elements and 0.2 (or 0.05) in a column of 2 elements.
std::vector<Entry> PivotExample(real small)
{
    return {{1, 1, 1.0L}, {1, 2, small},                      //
            {2, 1, 1}, {2, 2, 3}, {2, 3, 1},                  //
            {3, 1, 2}, {3, 3, 5}, {3, 4, 1},                  //
            {4, 1, 1}, {4, 4, 4}, {4, 5, 2},                  //
            {5, 1, 3}, {5, 5, 1}, {5, 3, 2}};
}

TEST(SparseLU, PivotColumnByLengthAboveTheThreshold)
{
    struct Case {
        real small;
        std::int32_t column;
    } cases[] = {{0.2L, 2}, {0.1L, 2}, {0.05L, 1}};
    for (const Case& c : cases) {
        Block b(5, PivotExample(c.small));
        TSparseFactorWork w;
        FactorSparseBlock(w);
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_EQ(w.rowOrder[1], 1) << c.small;
        EXPECT_EQ(w.columnOrder[1], c.column) << c.small;
    }
}

// A chain of five unknowns numbered as blocking leaves a 1-D conduction
// problem: row 3 (count 2, inserted after row 2) is the first pivot row and
// column 3 its shorter column. Row 4 is then left with columns 4 and 5 of
// three elements each, since a column's length counts its pivoted rows too;
// on equal lengths the later element wins, so column 5 is the pivot and row 1
// gains the fill-in element (1, 4). Choosing column 4 would have made none.
TEST(SparseLU, EqualColumnLengthsGoToTheLaterColumn)
{
    const std::vector<Entry> entries = {{1, 1, 4}, {1, 2, 1}, {1, 5, 1},  //
                                        {2, 1, 1}, {2, 2, 4},             //
                                        {3, 3, 4}, {3, 4, 1},             //
                                        {4, 3, 1}, {4, 4, 4}, {4, 5, 1},  //
                                        {5, 2, 1}, {5, 4, 1}, {5, 5, 4}};
    Block b(5, entries);
    TSparseFactorWork w;
    FactorSparseBlock(w);
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(w.rowOrder[1], 3);
    EXPECT_EQ(w.columnOrder[1], 3);
    EXPECT_EQ(w.rowOrder[2], 4);
    EXPECT_EQ(w.columnOrder[2], 5);
    std::size_t count = 0;
    bool fillIn = false;
    for (int r = 1; r <= 5; ++r)
        for (const TSparseElementRec* e = b.p.m->RowHeads[r]; e; e = e->nextInRow, ++count)
            fillIn = fillIn || (r == 1 && e->column == 4 && e->equation == nullptr);
    EXPECT_TRUE(fillIn);
    EXPECT_EQ(count, entries.size() + 1);
}

TEST(SparseLU, SolvesLikeADenseElimination)
{
    const std::vector<Entry> entries = PivotExample(0.2L);
    std::vector<real> r{0, 1, -2, 3, 0.5L, 7};
    const std::vector<real> expected = DenseSolve(5, entries, r);
    Block b(5, entries);
    SolveSparseLinear(r);
    ASSERT_EQ(ErrorNumber, 0);
    for (int i = 1; i <= 5; ++i)
        EXPECT_NEAR(r[i], expected[i], 1E-16L * (1 + std::fabs(expected[i]))) << i;
}

TEST(SparseLU, RandomSparseSystemsKeepTheirStructure)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 2 + static_cast<int>(random() % 25);
        std::vector<Entry> entries;
        std::uniform_real_distribution<double> value(-1, 1);
        for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= n; ++c)
                if (r == c)
                    entries.push_back({r, c, 4 + value(random)});
                else if (random() % 6 == 0)
                    entries.push_back({r, c, value(random)});
        std::vector<real> rhs(n + 1, 0);
        for (int i = 1; i <= n; ++i)
            rhs[i] = value(random);
        const std::vector<real> expected = DenseSolve(n, entries, rhs);
        Block b(n, entries);
        SolveSparseLinear(rhs);
        ASSERT_EQ(ErrorNumber, 0);
        for (int i = 1; i <= n; ++i)
            EXPECT_NEAR(rhs[i], expected[i], 1E-15L) << "trial " << trial;
        // Back in the block's numbering: lists consistent and ascending, the
        // original elements still there with their variables, fill-in added.
        std::size_t count = 0;
        for (int r = 1; r <= n; ++r) {
            std::int32_t previous = 0;
            for (const TSparseElementRec* e = b.p.m->RowHeads[r]; e; e = e->nextInRow, ++count) {
                EXPECT_EQ(e->row, r);
                EXPECT_GT(e->column, previous);
                previous = e->column;
                if (e->variable)
                    EXPECT_EQ(e->variable, e->column);
                else
                    EXPECT_EQ(e->equation, nullptr);
            }
        }
        std::size_t inColumns = 0;
        for (int c = 1; c <= n; ++c)
            for (const TSparseElementRec* e = b.p.m->ColumnHeads[c]; e; e = e->nextInColumn, ++inColumns)
                EXPECT_EQ(e->column, c);
        EXPECT_EQ(inColumns, count);
        EXPECT_GE(count, entries.size());
    }
}

TEST(SparseLU, SingularBlocks)
{
    {
        // A row of exact zeros: the step that finds no pivot is step 2, and
        // row 2's equation is selected.
        Block b(2, {{1, 1, 1}, {1, 2, 1}, {2, 1, 0}, {2, 2, 0}});
        std::vector<real> v{0, 1, 1};
        SolveSparseLinear(v);
        EXPECT_EQ(ErrorNumber, 55);
        EXPECT_EQ(PendingHelpContext, 362);
        EXPECT_EQ(b.p.m->lastEquation, b.equations[2]);
        EXPECT_EQ(LastPivotMagnitude, 0);
    }
    {
        // A row whose largest entry is 1E-15 is passed over at the same step.
        Block b(2, {{1, 1, 1E-15L}, {2, 1, 1}, {2, 2, 1}});
        TSparseFactorWork w;
        FactorSparseBlock(w);
        EXPECT_EQ(w.rowOrder[1], 2);
        EXPECT_EQ(w.columnOrder[1], 2);
        EXPECT_EQ(ErrorNumber, 55);
        EXPECT_EQ(b.p.m->lastEquation, b.equations[2]);
    }
    {
        // An empty row: no equation to select, error 19.
        Block b(2, {{1, 1, 1}, {1, 2, 1}});
        b.p.m->lastEquation = b.equations[1];
        std::vector<real> v{0, 1, 1};
        SolveSparseLinear(v);
        EXPECT_EQ(ErrorNumber, 19);
        EXPECT_EQ(b.p.m->lastEquation, nullptr);
    }
}

TEST(SparseLU, LastPivotIsRecordedWithItsBlock)
{
    // Equal counts: the row inserted last (row 2) is taken first, so the
    // tiny pivot of row 1 is the last one.
    Block b(2, {{1, 1, 1E-12L}, {2, 2, 2}});
    CurrentBlockNumber = 4;
    std::vector<real> v{0, 1E-12L, 2};
    SolveSparseLinear(v);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(LastPivotMagnitude, 1E-12L);
    EXPECT_EQ(LastFactoredBlock, 4);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], 1);
}

// A grid of n x n unknowns on a five-point stencil (4 on the diagonal, -1 to
// each neighbour): a block that fills in as it is factored.
std::vector<Entry> Grid(int n)
{
    std::vector<Entry> entries;
    auto at = [n](int i, int j) { return (j - 1) * n + i; };
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            entries.push_back({at(i, j), at(i, j), 4});
            if (i > 1)
                entries.push_back({at(i, j), at(i - 1, j), -1});
            if (i < n)
                entries.push_back({at(i, j), at(i + 1, j), -1});
            if (j > 1)
                entries.push_back({at(i, j), at(i, j - 1), -1});
            if (j < n)
                entries.push_back({at(i, j), at(i, j + 1), -1});
        }
    return entries;
}

// Solves the grid of n x n for a right-hand side of 1 .. n^2; the solution.
std::vector<real> SolveGrid(int n)
{
    Block b(n * n, Grid(n));
    std::vector<real> v(static_cast<std::size_t>(n * n) + 1);
    for (std::size_t i = 1; i < v.size(); ++i)
        v[i] = static_cast<real>(i);
    SolveSparseLinear(v);
    EXPECT_EQ(ErrorNumber, 0);
    return v;
}

// The factorisations' arrays are kept from one solve to the next, each as
// large as the largest block served; given back, a small block holds only
// what it holds alone, and its solution does not depend on what came before.
TEST(SparseLU, ArraysGivenBackHoldNothingOfALargerBlock)
{
    ReleaseSparseFactorWork();
    EXPECT_EQ(SparseFactorWorkBytes(), 0U);
    const std::vector<real> alone = SolveGrid(6);
    const std::size_t small = SparseFactorWorkBytes();
    EXPECT_GT(small, 0U);
    const std::vector<real> expected = DenseSolve(36, Grid(6), [] {
        std::vector<real> r(37);
        for (std::size_t i = 1; i < r.size(); ++i)
            r[i] = static_cast<real>(i);
        return r;
    }());
    for (int i = 1; i <= 36; ++i)
        EXPECT_NEAR(alone[i], expected[i], 1E-15L * (1 + std::fabs(expected[i]))) << i;

    SolveGrid(40);
    const std::size_t large = SparseFactorWorkBytes();
    EXPECT_GT(large, small);
    const std::vector<real> afterLarge = SolveGrid(6);
    EXPECT_EQ(afterLarge, alone);

    ReleaseSparseFactorWork();
    EXPECT_EQ(SparseFactorWorkBytes(), 0U);
    EXPECT_EQ(SolveGrid(6), alone);
    EXPECT_EQ(SparseFactorWorkBytes(), small);
}

} // namespace
} // namespace kav
