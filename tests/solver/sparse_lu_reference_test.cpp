// The sparse LU solver against its first, element-by-element form kept in
// reference_sparse_lu.cpp: on random blocks of every shape (ties of magnitude
// and column length, tiny and zero pivots, singular and non-square blocks, a
// block that does not start at row 1, a block after many others with rows of
// values that are not numbers, refactoring over earlier fill-in) both
// must choose the same pivots, make the same fill-in in the same list places,
// leave the same factor values and give the same solution, bit for bit.
#include "solver/sparse_lu.h"

#include "tests/solver/reference_sparse_lu.h"
#include "tests/solver/test_problem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <random>

namespace kav {
namespace {

using testing::Bits;
using testing::TestProblem;

struct Entry {
    std::int32_t row, column;
    real value;
};

struct Case {
    int rows = 0;            // rows and unknowns of the module
    int first = 1, last = 0;  // the block
    std::vector<Entry> entries;
    std::vector<real> refill;  // values of a second factorisation, by element in row-list order
    std::vector<real> rhs;
};

// Everything a factorisation leaves that anything can see.
struct Outcome {
    int error = 0, help = 0;
    std::int32_t selected = -1;
    std::vector<std::string> rows, columns;  // every list, element by element
    std::vector<real> vector;
    real lastPivot = 0;
    std::int32_t lastBlock = 0;
    TSparseFactorWork orders;
};

Outcome Capture(TestProblem& p, const std::vector<HEquation>& equations, const std::vector<real>& v, std::size_t lists)
{
    Outcome o;
    o.error = ErrorNumber;
    o.help = PendingHelpContext;
    for (std::size_t i = 0; i < equations.size(); ++i)
        if (equations[i] && equations[i] == p.m->lastEquation)
            o.selected = static_cast<std::int32_t>(i);
    for (std::size_t r = 1; r <= lists && r < p.m->RowHeads.size(); ++r) {
        std::string s;
        for (const TSparseElementRec* e = p.m->RowHeads[r]; e; e = e->nextInRow)
            s += std::to_string(e->row) + "," + std::to_string(e->column) + "," + std::to_string(e->variable) + "," +
                 (e->equation ? "e" : "-") + Bits(e->value) + " ";
        if (!s.empty())
            o.rows.push_back(std::to_string(r) + ": " + s);
    }
    for (std::size_t c = 1; c <= lists && c < p.m->ColumnHeads.size(); ++c) {
        std::string s;
        for (const TSparseElementRec* e = p.m->ColumnHeads[c]; e; e = e->nextInColumn)
            s += std::to_string(e->row) + " ";
        if (!s.empty())
            o.columns.push_back(std::to_string(c) + ": " + s);
    }
    o.vector = v;
    o.lastPivot = LastPivotMagnitude;
    o.lastBlock = LastFactoredBlock;
    return o;
}

// The case's problem: a variable and an equation per row, the block and its
// elements; equations[i] is row i's equation.
void SetUpCase(TestProblem& p, const Case& c, std::vector<HEquation>& equations)
{
    equations.assign(1, nullptr);
    for (int i = 1; i <= c.rows; ++i)
        p.Var("X" + std::to_string(i));
    for (int i = 1; i <= c.rows; ++i)
        equations.push_back(p.Eq("X" + std::to_string(i) + " 0 ="));
    p.m->BlockFirstRow = static_cast<std::int16_t>(c.first);
    p.m->BlockLastRow = static_cast<std::int16_t>(c.last);
    p.m->BlockSize = c.last - c.first + 1;
    CurrentBlockNumber = 3;
    for (const Entry& e : c.entries)
        AddSparseElement(*p.m, e.row, e.column, e.column, equations[e.row])->value = e.value;
}

// Solves the case twice (the second time over the fill-in of the first, as
// the next Newton iteration does), or factors it once when factorOnly.
template <typename Solve, typename Factor>
std::vector<Outcome> RunCase(const Case& c, Solve solve, Factor factor, bool factorOnly)
{
    TestProblem p;
    std::vector<HEquation> equations;
    SetUpCase(p, c, equations);
    std::vector<Outcome> out;
    if (factorOnly) {
        TSparseFactorWork w;
        factor(w);
        out.push_back(Capture(p, equations, {}, static_cast<std::size_t>(c.rows) + 3));
        out.back().orders = w;
        return out;
    }
    std::vector<real> v = c.rhs;
    solve(v);
    out.push_back(Capture(p, equations, v, static_cast<std::size_t>(c.rows) + 3));
    if (ErrorNumber > 0)
        return out;
    // New values everywhere, 0 in the fill-in, as a Jacobian fill gives.
    std::size_t k = 0;
    for (int r = c.first; r <= c.last; ++r)
        for (TSparseElementRec* e = p.m->RowHeads[r]; e; e = e->nextInRow)
            e->value = e->variable > 0 ? c.refill[k++ % c.refill.size()] : 0;
    v = c.rhs;
    solve(v);
    out.push_back(Capture(p, equations, v, static_cast<std::size_t>(c.rows) + 3));
    return out;
}

void ExpectSame(const Outcome& a, const Outcome& b, const std::string& where)
{
    EXPECT_EQ(a.error, b.error) << where;
    EXPECT_EQ(a.help, b.help) << where;
    EXPECT_EQ(a.selected, b.selected) << where;
    EXPECT_EQ(a.rows, b.rows) << where;
    EXPECT_EQ(a.columns, b.columns) << where;
    ASSERT_EQ(a.vector.size(), b.vector.size()) << where;
    for (std::size_t i = 0; i < a.vector.size(); ++i)
        EXPECT_EQ(Bits(a.vector[i]), Bits(b.vector[i])) << where << " entry " << i;
    EXPECT_EQ(Bits(a.lastPivot), Bits(b.lastPivot)) << where;
    EXPECT_EQ(a.lastBlock, b.lastBlock) << where;
    EXPECT_EQ(a.orders.rowOrder, b.orders.rowOrder) << where;
    EXPECT_EQ(a.orders.columnOrder, b.orders.columnOrder) << where;
    EXPECT_EQ(a.orders.rowStep, b.orders.rowStep) << where;
    EXPECT_EQ(a.orders.columnStep, b.orders.columnStep) << where;
}

// Values drawn so that ties of magnitude, values below the pivot floor and
// zeros all occur.
real Draw(std::mt19937_64& g, int kind)
{
    static const real fixed[] = {1, -1, 0.5L, 2, 0.2L, -0.05L, 1E-15L, 0, 10};
    std::uniform_real_distribution<double> u(-3, 3);
    switch (kind) {
    case 0: return static_cast<real>(u(g));
    case 1: return fixed[g() % 9];
    default: return (g() % 4 == 0) ? fixed[g() % 9] : static_cast<real>(u(g));
    }
}

Case RandomCase(std::mt19937_64& g, int shape)
{
    Case c;
    const int n = 1 + static_cast<int>(g() % 40);
    // Shape 5: the block follows other blocks' rows, and some rows are full
    // of values that are not numbers (their counts grow past the block's size).
    const int before = shape == 3 ? 2 : shape == 5 ? 5 + static_cast<int>(g() % 6) : 0;
    c.rows = n + (shape == 3 || shape == 4 ? 3 : 0) + (shape == 5 ? before : 0);
    c.first = 1 + before;
    c.last = c.first + n - 1;
    const int kind = static_cast<int>(g() % 3);
    std::vector<std::vector<bool>> used(static_cast<std::size_t>(c.rows) + 1,
                                        std::vector<bool>(static_cast<std::size_t>(c.rows) + 1, false));
    auto add = [&](int r, int col) {
        if (used[r][col])
            return;
        used[r][col] = true;
        c.entries.push_back({r, col, Draw(g, kind)});
    };
    const int perRow = 1 + static_cast<int>(g() % (shape == 1 ? 12 : 4));
    for (int r = c.first; r <= c.last; ++r) {
        if (shape != 2 || g() % 5 != 0)  // shape 2: some rows without their diagonal
            add(r, r);
        if (shape == 0) {  // banded
            if (r > c.first)
                add(r, r - 1);
            if (r < c.last)
                add(r, r + 1);
        }
        for (int k = 0; k < perRow; ++k)
            add(r, c.first + static_cast<int>(g() % static_cast<std::uint64_t>(n)));
        if (shape == 4 && g() % 2 == 0)  // elements in columns beyond the block
            add(r, c.last + 1 + static_cast<int>(g() % 3));
    }
    if (shape == 3 || shape == 5)  // other blocks' rows before this one
        for (int r = 1; r < c.first; ++r)
            add(r, r);
    if (shape == 5) {
        for (int r = c.first; r <= c.last; r += 3)
            for (int col = c.first; col <= c.last; ++col)
                add(r, col);
        for (Entry& e : c.entries)
            if (e.row >= c.first && (e.row - c.first) % 3 == 0)
                e.value = std::numeric_limits<real>::quiet_NaN();
    }
    std::shuffle(c.entries.begin(), c.entries.end(), g);
    for (int k = 0; k < 50; ++k)
        c.refill.push_back(Draw(g, kind));
    c.rhs.assign(static_cast<std::size_t>(c.rows) + 1, 0);
    for (int i = 1; i <= c.rows; ++i)
        c.rhs[i] = Draw(g, 0);
    return c;
}

// The ways of answering whether a row lacks some of a pivot row's columns:
// from its entries, or from a bit per entry from the average number of
// entries per unpivoted row given.
struct RowUpdates {
    std::int32_t bitsRowEntries;
};

class SparseLUReference : public ::testing::TestWithParam<RowUpdates> {
protected:
    void SetUp() override { SparseFillBitsRowEntries = GetParam().bitsRowEntries; }
    void TearDown() override { SparseFillBitsRowEntries = 12; }
};

// From a row's entries only, from bits from the first step, and from bits
// once the rows hold three or twelve entries on average.
INSTANTIATE_TEST_SUITE_P(RowUpdates, SparseLUReference,
                         ::testing::Values(RowUpdates{1000000}, RowUpdates{0}, RowUpdates{3}, RowUpdates{12}));

TEST_P(SparseLUReference, RandomBlocksFactorAndSolveAsTheFirstSolverDid)
{
    std::mt19937_64 g(20240614);
    std::map<int, int> outcomes;  // by error number
    for (int trial = 0; trial < 400; ++trial) {
        const int shape = trial % 6;
        const Case c = RandomCase(g, shape);
        const std::string where = "trial " + std::to_string(trial) + " shape " + std::to_string(shape);
        const bool factorOnly = trial % 7 == 0;
        // The work arrays outlive a solve: some trials start from a workspace
        // whose square arrays were given back.
        if (trial % 5 == 0)
            ReleaseSparseFactorWork();
        const auto expected = RunCase(c, [](std::vector<real>& v) { reference::SolveSparseLinear(v); },
                                  [](TSparseFactorWork& w) { reference::FactorSparseBlock(w); }, factorOnly);
        const auto actual = RunCase(c, [](std::vector<real>& v) { SolveSparseLinear(v); },
                                [](TSparseFactorWork& w) { FactorSparseBlock(w); }, factorOnly);
        ASSERT_EQ(expected.size(), actual.size()) << where;
        ++outcomes[expected.back().error];
        for (std::size_t i = 0; i < expected.size(); ++i)
            ExpectSame(expected[i], actual[i], where + " solve " + std::to_string(i + 1));
        if (::testing::Test::HasFailure())
            break;
    }
    // The trials reached every ending: solved, singular at an equation's row
    // and singular at a row that only fill-in holds.
    EXPECT_GT(outcomes[0], 60);
    EXPECT_GT(outcomes[55], 15);
    EXPECT_GT(outcomes[19], 3);
}

// Values of later factorisations of a case, by element (row, column) and
// solve: the first values again (the pivots stay unless fill-in changed the
// structure's counts), the same slightly moved, new values (the pivots move)
// and those again. Fill-in gets 0, as a Jacobian fill gives it.
real LaterValue(const Case& c, const std::map<std::pair<int, int>, real>& first, int row, int column, int solve,
                std::size_t& k)
{
    const auto it = first.find({row, column});
    if (it == first.end())
        return 0;
    switch (solve) {
    case 1:
        return it->second;
    case 2:
        return it->second * (1 + 1E-3L * static_cast<real>((row * 7 + column) % 5));
    default:
        return c.refill[k++ % c.refill.size()];
    }
}

// changeAt: the solve before which an element joins the block (0: none), so
// that the structure differs from the one the last factorisation left.
template <typename Solve>
std::vector<Outcome> RunSolves(const Case& c, Solve solve, int solves, int changeAt)
{
    TestProblem p;
    std::vector<HEquation> equations;
    SetUpCase(p, c, equations);
    std::map<std::pair<int, int>, real> first;
    for (const Entry& e : c.entries)
        first[{e.row, e.column}] = e.value;
    std::vector<Outcome> out;
    for (int k = 0; k < solves; ++k) {
        if (k > 0 && k == changeAt)
            for (int col = c.first; col <= c.last; ++col) {
                bool there = false;
                for (const TSparseElementRec* e = p.m->RowHeads[c.last]; e; e = e->nextInRow)
                    there = there || e->column == col;
                if (!there) {
                    AddSparseElement(*p.m, c.last, col, col, equations[c.last]);
                    first[{c.last, col}] = 0.5L;
                    break;
                }
            }
        if (k == 3 && c.first > 1) {
            // Another block (the first row's) is factored in between, as a
            // Module's solve inside an equation may do.
            p.m->BlockFirstRow = p.m->BlockLastRow = 1;
            p.m->BlockSize = 1;
            std::vector<real> other = c.rhs;
            solve(other);
            ErrorNumber = 0;
            p.m->BlockFirstRow = static_cast<std::int16_t>(c.first);
            p.m->BlockLastRow = static_cast<std::int16_t>(c.last);
            p.m->BlockSize = c.last - c.first + 1;
        }
        if (k > 0) {
            std::size_t drawn = 0;
            for (int r = c.first; r <= c.last; ++r)
                for (TSparseElementRec* e = p.m->RowHeads[r]; e; e = e->nextInRow)
                    e->value = e->variable > 0 ? LaterValue(c, first, e->row, e->column, k == 4 ? 3 : k, drawn) : 0;
        }
        std::vector<real> v = c.rhs;
        solve(v);
        out.push_back(Capture(p, equations, v, static_cast<std::size_t>(c.rows) + 3));
        if (ErrorNumber > 0)
            break;
    }
    return out;
}

// A block factored again and again, as a Newton iteration does: the
// factorisations that take the last one's steps, and those made afresh
// because a pivot or a row of those steps would no longer be chosen or the
// structure changed, give what the first solver gives, bit for bit; both ways
// are taken.
TEST_P(SparseLUReference, FactorisationsOnTheLastOnesStepsAreTheSearchsOwn)
{
    std::mt19937_64 g(20240615);
    const TSparseRefactorCounts before = SparseRefactorCounts;
    for (int trial = 0; trial < 300; ++trial) {
        const int shape = trial % 6;
        const Case c = RandomCase(g, shape);
        const std::string where = "trial " + std::to_string(trial) + " shape " + std::to_string(shape);
        const int changeAt = trial % 4 == 1 ? 2 : 0;
        const auto expected = RunSolves(c, [](std::vector<real>& v) { reference::SolveSparseLinear(v); }, 5, changeAt);
        const auto actual = RunSolves(c, [](std::vector<real>& v) { SolveSparseLinear(v); }, 5, changeAt);
        ASSERT_EQ(expected.size(), actual.size()) << where;
        for (std::size_t i = 0; i < expected.size(); ++i)
            ExpectSame(expected[i], actual[i], where + " solve " + std::to_string(i + 1));
        if (::testing::Test::HasFailure())
            break;
    }
    // Blocks keep their steps, and both ways were taken.
    EXPECT_GT(SparseRefactorCounts.kept - before.kept, 200);
    EXPECT_GT(SparseRefactorCounts.searched - before.searched, 50);
}

// A plate of n x n nodes as the five-point stencil gives its Jacobian (each
// row its node and the nodes beside it), or a cube of n^3 nodes as the
// seven-point stencil gives it, the block after other blocks' rows: it
// fills in heavily, so that the ways a factorisation takes once rows fill in
// (rows updated when needed, their panels, the square array) all run.
// farRange: some rows' values lie beyond the range of doubles (tiny or
// huge), so that their pivot rows' entries cannot be held as two doubles.
// small: some rows' values beside the diagonal are of 1E-20 to 1E-27, whose
// parts below a double's lie at the foot of a float's range, some held by it
// exactly (as subnormal floats), some not.
Case PlateCase(int n, std::mt19937_64& g, bool farRange = false, int dimensions = 2, bool small = false)
{
    Case c;
    const int before = 3;
    const int nodes = dimensions == 3 ? n * n * n : n * n;
    c.rows = nodes + before;
    c.first = before + 1;
    c.last = c.rows;
    std::uniform_real_distribution<double> u(0, 1);
    auto node = [&](int i, int j, int k) { return c.first + (k * n + j) * n + i; };
    for (int r = 1; r < c.first; ++r)
        c.entries.push_back({r, r, 1});
    const int depth = dimensions == 3 ? n : 1;
    for (int k = 0; k < depth; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int r = node(i, j, k);
                c.entries.push_back({r, r, static_cast<real>((dimensions == 3 ? -6.3 : -4.3) - 0.1 * u(g))});
                const int di[] = {-1, 1, 0, 0, 0, 0}, dj[] = {0, 0, -1, 1, 0, 0}, dk[] = {0, 0, 0, 0, -1, 1};
                for (int d = 0; d < 2 * dimensions; ++d) {
                    const int a = i + di[d], b = j + dj[d], e = k + dk[d];
                    if (a >= 0 && a < n && b >= 0 && b < n && e >= 0 && e < depth)
                        c.entries.push_back({r, node(a, b, e), static_cast<real>(1 + 1E-3 * (u(g) - 0.5))});
                }
            }
    if (farRange)
        for (Entry& e : c.entries) {
            const int node = e.row - c.first;
            if (node % 5 == 2)
                e.value *= 1E-285L;
            else if (node % 7 == 3)
                e.value *= 1E+310L;
        }
    if (small)
        for (Entry& e : c.entries) {
            const int node = e.row - c.first;
            if (e.row == e.column)
                continue;  // (the pivots stay well above the floor)
            if (node % 3 == 1)
                e.value *= node % 2 ? 1E-20L : 1E-25L;
            else if (node % 11 == 5)
                e.value *= 1E-27L;
        }
    std::shuffle(c.entries.begin(), c.entries.end(), g);
    for (int k = 0; k < 50; ++k)
        c.refill.push_back(static_cast<real>(k % 5 == 0 ? -4.35 - 0.01 * k : 1 + 1E-4 * (k - 25)));
    c.rhs.assign(static_cast<std::size_t>(c.rows) + 1, 0);
    for (int i = 1; i <= c.rows; ++i)
        c.rhs[i] = static_cast<real>(u(g) - 0.5);
    return c;
}

// Plates and a cube factored and solved again and again, as Newton's iterations do, and
// factored alone: the same pivots, fill-in, lists and bits as the first
// solver, whichever way the rows are updated.
TEST_P(SparseLUReference, PlatesThatFillInFactorAsTheFirstSolverDid)
{
    std::mt19937_64 g(20260615);
    struct Grid {
        int n;
        bool farRange;
        int dimensions;
        bool small;
    };
    for (const auto& [n, farRange, dimensions, small] :
         {Grid{9, false, 2, false}, Grid{16, false, 2, false}, Grid{12, true, 2, false}, Grid{7, false, 3, false},
          Grid{12, false, 2, true}}) {
        const Case c = PlateCase(n, g, farRange, dimensions, small);
        const std::string where = (dimensions == 3 ? "cube " : "plate ") + std::to_string(n) +
                                  (farRange ? " with values beyond doubles" : "") + (small ? " with small values" : "");
        const auto expected = RunSolves(c, [](std::vector<real>& v) { reference::SolveSparseLinear(v); }, 5, 0);
        const auto actual = RunSolves(c, [](std::vector<real>& v) { SolveSparseLinear(v); }, 5, 0);
        ASSERT_EQ(expected.size(), actual.size()) << where;
        for (std::size_t i = 0; i < expected.size(); ++i)
            ExpectSame(expected[i], actual[i], where + " solve " + std::to_string(i + 1));
        const auto factored = RunCase(c, [](std::vector<real>&) {}, [](TSparseFactorWork& w) { reference::FactorSparseBlock(w); }, true);
        const auto fast = RunCase(c, [](std::vector<real>&) {}, [](TSparseFactorWork& w) { FactorSparseBlock(w); }, true);
        ExpectSame(factored[0], fast[0], where + " factored alone");
        // The block filled in many times over.
        std::size_t elements = 0;
        for (const std::string& r : factored[0].rows)
            elements += static_cast<std::size_t>(std::count(r.begin(), r.end(), ' ')) - 1;
        EXPECT_GT(elements, c.entries.size() * 2) << where;
    }
}

} // namespace
} // namespace kav
