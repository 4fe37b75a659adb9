#include "solver/newton.h"

#include "tests/solver/test_problem.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

namespace kav {
namespace {

using testing::ScopedOpcode;
using testing::TestProblem;

// Every value the code passes through opcode 226 is recorded.
std::vector<real> probes;
HandlerOutcome Probe(EvaluationFrame& f, std::int32_t)
{
    probes.push_back(f.Top());
    return HandlerOutcome::Continue;
}

// Each evaluation through opcode 227 moves the fake clock on by 600 ms.
platform::testing::FakeClock* slowClock = nullptr;
HandlerOutcome Slow(EvaluationFrame&, std::int32_t)
{
    slowClock->Advance(600);
    return HandlerOutcome::Continue;
}

// The evaluation through opcode 228 numbered faultAtCall raises the invalid
// operation flag, as an arithmetic fault of the equation would.
int faultAtCall = 0, faultCalls = 0;
HandlerOutcome InvalidAtCall(EvaluationFrame&, std::int32_t)
{
    if (++faultCalls == faultAtCall)
        std::feraiseexcept(FE_INVALID);
    return HandlerOutcome::Continue;
}

class CountingProgress : public TProgressDisplay {
public:
    int draws = 0;
    int forcedDraws = 0;
    void Draw() override
    {
        ++draws;
        if (forcedRedraw)
            ++forcedDraws;
    }
};

class Newton : public ::testing::Test {
protected:
    TestProblem p;
    ScopedOpcode probe{226, Probe};
    void SetUp() override { probes.clear(); }

    // Guess check, blocking and all blocks, as a solve runs them.
    void Solve()
    {
        CheckGuessesInLimits();
        ASSERT_EQ(ErrorNumber, 0);
        BlockAllEquationSets();
        ASSERT_EQ(ErrorNumber, 0);
        ASSERT_TRUE(AllocateStepVector());
        SolveBlockRange(-1, 32766);
    }
};

TEST_F(Newton, SolvesTheBlocksInOrder)
{
    p.Var("x");
    p.Var("y");
    p.Var("z");
    p.Eq("z x y * =");
    p.Eq("x y + 3 =");
    p.Eq("x y - 1 =");
    Solve();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(LastSolveSucceeded, 1);
    EXPECT_NEAR(p.V("x").value, 2, 1E-12L);
    EXPECT_NEAR(p.V("y").value, 1, 1E-12L);
    EXPECT_NEAR(p.V("z").value, 2, 1E-12L);
    EXPECT_EQ(CurrentBlockNumber, 2);
    EXPECT_EQ(p.m->solver.iterationCount, 1);  // a linear block meets the residual test at once
}

TEST_F(Newton, NonlinearBlock)
{
    p.Var("x", 1);
    p.Var("y", 0.5L);
    p.Eq("x x * y y * + 4 =");   // a circle
    p.Eq("y x 0.5 * =");          // and a line through the origin
    Solve();
    ASSERT_EQ(ErrorNumber, 0);
    // Converged to the relative residual tolerance 1E-6.
    EXPECT_NEAR(p.V("x").value, 4 / std::sqrt(5.0L), 1E-6L);
    EXPECT_NEAR(p.V("y").value, 2 / std::sqrt(5.0L), 1E-6L);
    EXPECT_LT(std::fabs(p.m->largestResidual), 1E-6L);
}

TEST_F(Newton, PerturbationRules)
{
    p.Var("x");
    HEquation e = p.Eq("x @226 x * 0 =");
    struct Case {
        real x0, lower, upper, point, derivative;
    } cases[] = {
        {0, -InfinityValue, InfinityValue, 1E-5L, 0},
        {2E-5L, -InfinityValue, InfinityValue, 2E-5L * 1.00001L, 0},
        {3, -InfinityValue, 3, 3 - (3 * 1.00001L - 3), 0},  // at the upper limit: backwards
        {3, 3, 3, 0, 1},                                      // no room: derivative 1
    };
    for (const Case& c : cases) {
        TVariableRec& x = p.V("x");
        x.value = c.x0;
        x.lowerLimit = c.lower;
        x.upperLimit = c.upper;
        e->residual = EvaluateResidual(e);
        probes.clear();
        const real d = PartialDerivative(p.N("x"), e);
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_EQ(x.value, c.x0);
        if (c.derivative == 1) {
            EXPECT_EQ(d, 1);
            EXPECT_TRUE(probes.empty());
            continue;
        }
        ASSERT_EQ(probes.size(), 1u) << c.x0;
        EXPECT_EQ(probes[0], c.point) << c.x0;
        EXPECT_EQ(d, (c.point * c.point - c.x0 * c.x0) / (c.point - c.x0)) << c.x0;
    }
}

TEST_F(Newton, ClampingAtTheLimits)
{
    p.Var("x", 5, 0, 10);
    p.Var("low", 2, -InfinityValue, InfinityValue, false);
    ASSERT_TRUE(AllocateStepVector());
    TVariableRec& x = p.V("x");
    x.value = -3;
    RecordVariableChange(1, p.N("x"), 5);
    EXPECT_EQ(x.value, 1E-100L);
    EXPECT_EQ(p.m->solver.stepVector[1], 1E-100L - 5);  // the move actually made
    EXPECT_EQ(p.m->solver.largestChange, 5 - 1E-100L);

    x.lowerSource = static_cast<std::int16_t>(p.N("low"));  // limits come from their sources
    real trial = 1;
    bool moved = false;
    ClampToVariableLimits(p.N("x"), trial, moved);
    EXPECT_TRUE(moved);
    EXPECT_EQ(x.lowerLimit, 2);
    EXPECT_EQ(trial, 2 + 1E-100L);
    trial = 11;
    ClampToVariableLimits(p.N("x"), trial, moved);
    EXPECT_TRUE(moved);
    EXPECT_EQ(trial, 10 - 1E-100L);
    trial = 7;
    ClampToVariableLimits(p.N("x"), trial, moved);
    EXPECT_FALSE(moved);
}

// The Newton step's walk over the columns clamps each variable as it moves
// it: a limit taken from another variable of the block sees that variable's
// new value when its column comes first, its old one otherwise.
void StepWalkClamp(TestProblem& q, bool xDeclaredFirst)
{
    // x + y = 10, 2x - y = 6.5 from (0, 0): the step goes to about (5.5,
    // 4.5), and y's lower limit is x's value (0 before the step, 5.5 after
    // it). Clamped, y stands at 5.5: the residuals are still smaller than at
    // the start, so no reduction follows.
    q.Var(xDeclaredFirst ? "x" : "y", 0);
    q.Var(xDeclaredFirst ? "y" : "x", 0);
    q.Eq("x y + 10 =");
    q.Eq("x 2 * y - 6.5 =");
    q.V("y").lowerSource = static_cast<std::int16_t>(q.N("x"));
    q.V("y").lowerLimit = 0;
    StopCriteria.SetMaxIterations(0);  // one iteration
    CheckGuessesInLimits();
    ASSERT_EQ(ErrorNumber, 0);
    BlockAllEquationSets();
    ASSERT_EQ(ErrorNumber, 0);
    ASSERT_TRUE(AllocateStepVector());
    TModuleRec& m = *q.m;
    ASSERT_EQ(m.BlockCount, 1);
    // The columns' order, as the walk takes them.
    std::int32_t xColumn = 0, yColumn = 0;
    for (std::int32_t c = 1; c <= 2; ++c)
        for (TSparseElementRec* e = m.ColumnHeads[c]; e; e = e->nextInColumn)
            if (e->variable > 0) {
                (e->variable == q.N("x") ? xColumn : yColumn) = c;
                break;
            }
    ASSERT_TRUE(xColumn > 0 && yColumn > 0);
    SolveBlockRange(-1, 32766);
    const real x = q.V("x").value;
    const real y = q.V("y").value;
    EXPECT_NEAR(x, 5.5L, 1E-9L);
    // Both orders are met: x is declared first in one problem, y in the other.
    SCOPED_TRACE(xColumn < yColumn ? "x's column first" : "y's column first");
    if (xColumn < yColumn) {
        EXPECT_EQ(ErrorNumber, 57);  // the clamped point is no solution
        EXPECT_EQ(q.V("y").lowerLimit, x);
        EXPECT_EQ(y, x + 1E-100L);  // the limit plus 1E-100, which 5.5 does not show
    } else {
        EXPECT_EQ(ErrorNumber, 0);  // converged at the first step
        EXPECT_EQ(q.V("y").lowerLimit, 0);
        EXPECT_NEAR(y, 4.5L, 1E-9L);
    }
    EXPECT_EQ(m.solver.largestChange, x);  // the larger move made, from 0
}

TEST_F(Newton, StepWalkClampsWithTheLimitsSourcesAsMovedSoFar) { StepWalkClamp(p, true); }
TEST_F(Newton, StepWalkClampsWithTheLimitsSourcesAsMovedSoFarOtherOrder) { StepWalkClamp(p, false); }

TEST_F(Newton, StepReductionOscillatesAroundTheStep)
{
    // f(x) = 1 + (x - 1)^2 from x = 1: every move makes it worse, so all 15
    // reductions happen, each moving back by 0.8 of the previous move.
    p.Var("x", 1);
    p.Eq("x @226 1 - 2 ^ 1 + 0 =");
    StopCriteria.SetMaxIterations(0);
    Solve();
    EXPECT_EQ(ErrorNumber, 57);
    ASSERT_EQ(probes.size(), 3u + 15u);  // start, derivative, Newton point, reductions
    const real x0 = probes[0];
    const real step = probes[2] - x0;
    real previous = 0, fraction = 1;
    for (std::size_t k = 2; k < probes.size(); ++k) {
        EXPECT_NEAR((probes[k] - x0) / step, fraction, 1E-12L) << k;
        const real next = fraction - 0.8L * (fraction - previous);
        previous = fraction;
        fraction = next;
    }
    EXPECT_NEAR((probes[3] - x0) / step, 0.2L, 1E-12L);
    EXPECT_NEAR((probes[4] - x0) / step, 0.84L, 1E-12L);
    EXPECT_NEAR((probes[5] - x0) / step, 0.328L, 1E-12L);
    EXPECT_NEAR((probes[6] - x0) / step, 0.7376L, 1E-12L);
    EXPECT_EQ(p.m->solver.residualBeforeStep, 1);
}

TEST_F(Newton, NoReductionWhenTheResidualAlreadyMetTheTolerance)
{
    p.Var("x", 1);
    p.Eq("x @226 1 - 2 ^ 1 + 0 =");
    StopCriteria.SetMaxIterations(0);
    StopCriteria.SetResidualTolerance(10);
    Solve();
    EXPECT_EQ(ErrorNumber, 57);
    EXPECT_EQ(probes.size(), 3u);
}

TEST_F(Newton, ConvergenceTests)
{
    {
        // The residual test may stop after one iteration.
        p.Var("x", 0);
        p.Eq("x 5 =");
        Solve();
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_EQ(p.m->solver.iterationCount, 1);
        EXPECT_NEAR(p.V("x").value, 5, 1E-12L);
    }
    TestProblem q;
    q.Var("x", 0);
    q.Eq("x 5 =");
    StopCriteria.SetResidualTolerance(0);  // never met: only the change test can end it
    StopCriteria.SetChangeTolerance(1);
    CheckGuessesInLimits();
    BlockAllEquationSets();
    AllocateStepVector();
    SolveBlockRange(-1, 32766);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(q.m->solver.iterationCount, 4);
    EXPECT_EQ(LastSolveSucceeded, 1);
}

TEST_F(Newton, ExactlyTheAllowedIterationsThenMessage57)
{
    CountingProgress progress;
    ProgressDisplay = &progress;
    p.Var("x", 0.3L);
    p.Eq("1 x x * + 0 =");  // no root
    StopCriteria.SetMaxIterations(5);
    Solve();
    EXPECT_EQ(ErrorNumber, 57);
    EXPECT_EQ(p.m->solver.iterationCount, 6);  // the first iteration beyond the limit ends it
    EXPECT_EQ(progress.draws, 1 + 6);          // the forced draw before the blocks, one per Jacobian element
    EXPECT_EQ(progress.forcedDraws, 1);
    EXPECT_EQ(LastSolveSucceeded, 0);
    EXPECT_EQ(IterationValuesLeft, 1);
}

TEST_F(Newton, TimeLimitGivesMessage50)
{
    slowClock = &p.fakes.clock;
    ScopedOpcode slow(227, Slow);
    p.Var("x", 0.3L);
    p.Eq("1 x x * + @227 0 =");
    StopCriteria.SetMaxSeconds(1);
    Solve();
    EXPECT_EQ(ErrorNumber, 50);
    EXPECT_EQ(LastSolveSucceeded, 0);
}

TEST_F(Newton, FaultsAndEscapeStopTheBlock)
{
    p.Var("x", 1E3000L);
    p.Eq("x x * 1 =");
    Solve();
    EXPECT_EQ(ErrorNumber, 319);

    TestProblem q;
    q.Var("x", 0.3L);
    q.Eq("1 x x * + 0 =");
    q.fakes.clock.Advance(1000);
    q.fakes.host.keys.push_back(platform::KeyMessage::EscapeDown);
    CheckGuessesInLimits();
    BlockAllEquationSets();
    AllocateStepVector();
    SolveBlockRange(-1, 32766);
    EXPECT_EQ(ErrorNumber, 58);
    EXPECT_TRUE(UserStopFlag);
}

// A pass over a block reads the fault flags at its first evaluation and
// again only where something could have raised one since: a flag the caller
// raised before the solve stays raised and is not the equations' fault, and
// a fault of an equation amid the Jacobian is still its own.
TEST_F(Newton, FaultFlagsOfTheCallerAndOfAnEquationAmidAPass)
{
    ScopedOpcode fault(228, InvalidAtCall);
    struct Outcome {
        std::int32_t error;
        real x, y, z;
        std::int32_t iterations;
        bool invalidAfter;
        HEquation last;
    };
    auto run = [](int faultAt, bool callerFlag, HEquation* third) {
        TestProblem q;
        q.Var("x", 1.5L);
        q.Var("y", 2.5L);
        q.Var("z", 0.5L);
        q.Eq("x y * z + 4 =");
        q.Eq("x y - z z * + 0 =");
        *third = q.Eq("x z @228 * y + 3 =");
        faultAtCall = faultAt;
        faultCalls = 0;
        std::feclearexcept(FE_ALL_EXCEPT);
        if (callerFlag)
            std::feraiseexcept(FE_INVALID);
        CheckGuessesInLimits();
        BlockAllEquationSets();
        AllocateStepVector();
        SolveBlockRange(-1, 32766);
        const Outcome o{ErrorNumber, q.V("x").value, q.V("y").value, q.V("z").value, q.m->solver.iterationCount,
                        std::fetestexcept(FE_INVALID) != 0, q.m->lastEquation};
        std::feclearexcept(FE_ALL_EXCEPT);
        return o;
    };
    HEquation third = nullptr;
    const Outcome clean = run(0, false, &third);
    ASSERT_EQ(clean.error, 0);
    EXPECT_FALSE(clean.invalidAfter);
    EXPECT_NEAR(clean.x * clean.y + clean.z, 4, 1E-5L);

    const Outcome kept = run(0, true, &third);
    EXPECT_EQ(kept.error, 0);
    EXPECT_TRUE(kept.invalidAfter);
    EXPECT_EQ(kept.x, clean.x);
    EXPECT_EQ(kept.y, clean.y);
    EXPECT_EQ(kept.z, clean.z);
    EXPECT_EQ(kept.iterations, clean.iterations);

    // The third equation's calls: the first residual pass, then its three
    // partial derivatives (the fault comes at the second of them), then the
    // next pass.
    for (int at : {1, 3, 5}) {
        const Outcome faulted = run(at, false, &third);
        EXPECT_EQ(faulted.error, 317) << at;
        EXPECT_EQ(faulted.last, third) << at;
        EXPECT_FALSE(faulted.invalidAfter) << at;
    }
}

TEST_F(Newton, SingularAtTheGuessIsRestartedAtRandom)
{
    // J = [[y, x], [1, 1]] is singular where x = y.
    p.Var("x", 1.5L);
    p.Var("y", 1.5L);
    p.Eq("x y * 2 =");
    p.Eq("x y + 3 =");
    p.fakes.random.values = {0.5L, 0.9L};
    Solve();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_TRUE(p.m->solver.restartDone);
    EXPECT_EQ(p.fakes.random.next, 2u);  // one restart, one draw per unknown
    const real x = p.V("x").value, y = p.V("y").value;
    EXPECT_NEAR(x * y, 2, 1E-9L);
    EXPECT_NEAR(x + y, 3, 1E-9L);
}

TEST_F(Newton, SingularEverywhereAfterNineRestarts)
{
    p.Var("x", 1);
    p.Var("y", 1);
    p.Eq("x y + 2 =");
    HEquation doubled = p.Eq("2 x * 2 y * + 4 =");
    Solve();
    EXPECT_EQ(ErrorNumber, 55);
    EXPECT_EQ(p.fakes.random.next, 9u * 2u);
    EXPECT_EQ(p.m->solver.iterationCount, 2);  // the restart counts as an iteration
    EXPECT_EQ(PendingHelpContext, 362);
    EXPECT_NE(p.m->lastEquation, nullptr);
    (void)doubled;
}

TEST_F(Newton, NearlySingularAfterARestartIsAWarning)
{
    Preferences.SetDisplayWarningMessages(false);
    // Singular where x = y; elsewhere the determinant is -4e-11 (x - y).
    p.Var("x", 1.5L);
    p.Var("y", 1.5L);
    p.Eq("x y + 3 =");
    p.Eq("x y - 2 ^ 1E-11 * x + y + 3 =");
    p.fakes.random.values = {0.5L, 0.9L};
    StopCriteria.SetMaxIterations(2);
    Solve();
    // The warning switches warnings on, so it is collected.
    EXPECT_TRUE(Preferences.DisplayWarningMessages());
    ASSERT_EQ(Warnings.lines.size(), 1u);
    EXPECT_NE(Warnings.lines[0].find("block 1 are nearly singular"), std::string::npos);
    EXPECT_TRUE(WarningsCollected);
}

// Each evaluation through opcode 229 counts as a change of the sparse
// structure, so that the block's elements found when its iteration began
// are not used and every walk goes down the lists.
HandlerOutcome StructureChanged(EvaluationFrame&, std::int32_t)
{
    ++SparseStructureChanges;
    return HandlerOutcome::Continue;
}

// A grid of n x n unknowns, each equation holding its node and the nodes
// beside it and a mild square: one block whose factorisation fills in, so
// that fill-in heads many row and column lists.
void GridProblem(TestProblem& p, int n, bool walkLists)
{
    auto name = [](int i, int j) { return "T" + std::to_string(i) + "_" + std::to_string(j); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            p.Var(name(i, j), 1 + 0.01L * (i + 2 * j));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            std::string eq = name(i, j) + " 4 * " + name(i, j) + " " + name(i, j) + " * 0.05 * +";
            const int di[] = {-1, 1, 0, 0}, dj[] = {0, 0, -1, 1};
            for (int k = 0; k < 4; ++k)
                if (i + di[k] >= 0 && i + di[k] < n && j + dj[k] >= 0 && j + dj[k] < n)
                    eq += " " + name(i + di[k], j + dj[k]) + " -";
            p.Eq(eq + (walkLists ? " @229" : "") + " " + std::to_string(1 + (i * 7 + j * 3) % 5) + " =");
        }
}

// Where fill-in heads the lists, the walks over a block's rows and columns
// still take each row's equation and each column's variable: the steps and
// residuals are those that walking the lists gives, bit for bit.
TEST(NewtonWalks, BlockThatFillsInTakesEachColumnsVariable)
{
    ScopedOpcode changed(229, StructureChanged);
    std::vector<std::vector<real>> values;
    std::vector<std::int32_t> iterations;
    for (const bool walkLists : {false, true}) {
        TestProblem grid;
        GridProblem(grid, 7, walkLists);
        CheckGuessesInLimits();
        BlockAllEquationSets();
        ASSERT_TRUE(AllocateStepVector());
        ASSERT_EQ(grid.m->BlockCount, 1);
        // The factorisation puts fill-in ahead of the elements the lists held.
        SolveBlockRange(-1, 32766);
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_EQ(LastSolveSucceeded, 1);
        std::size_t elements = 0, headedByFill = 0;
        for (std::int32_t r = 1; r <= 49; ++r) {
            for (const TSparseElementRec* e = grid.m->RowHeads[r]; e; e = e->nextInRow)
                ++elements;
            headedByFill += grid.m->RowHeads[r]->equation == nullptr;
        }
        EXPECT_GT(elements, 2u * (49 * 5 - 4 * 7));
        EXPECT_GT(headedByFill, 5u);
        std::vector<real> v;
        for (std::int32_t k = 1; k <= grid.m->variableCount; ++k)
            if (const TVariableRec* x = grid.m->Variable(k))
                v.push_back(x->value);
        values.push_back(v);
        iterations.push_back(grid.m->solver.iterationCount);
        FreeSparseLists();
    }
    EXPECT_EQ(iterations[0], iterations[1]);
    ASSERT_EQ(values[0].size(), values[1].size());
    for (std::size_t k = 0; k < values[0].size(); ++k)
        EXPECT_EQ(testing::Bits(values[0][k]), testing::Bits(values[1][k])) << k;
}

TEST_F(Newton, BlockRowWithoutEquationIsAnInconsistency)
{
    p.Var("x");
    p.m->BlockFirstRow = 1;
    p.m->BlockLastRow = 1;
    AddSparseElement(*p.m, 1, 1, 0, nullptr);  // a fill-in only
    CurrentBlockNumber = 3;
    p.m->lastEquation = p.Eq("x 1 =");
    ASSERT_TRUE(AllocateStepVector());
    EvaluateBlockResiduals(true);
    EXPECT_EQ(ErrorNumber, 322);
    EXPECT_EQ(MessageParams[1], "3");
    EXPECT_EQ(PendingHelpContext, 362);
    EXPECT_EQ(p.m->lastEquation, nullptr);
}

TEST_F(Newton, BlockRangeAndFirstBlock)
{
    p.Var("a", 0);
    p.Var("b", 0);
    p.Var("c", 0);
    p.Eq("c b 1 + =");
    p.Eq("b a 1 + =");
    p.Eq("a 1 =");
    CheckGuessesInLimits();
    BlockAllEquationSets();
    ASSERT_TRUE(AllocateStepVector());
    SolveBlockRange(1, 2);
    EXPECT_NEAR(p.V("a").value, 1, 1E-12L);
    EXPECT_NEAR(p.V("b").value, 2, 1E-12L);
    EXPECT_EQ(p.V("c").value, 0);  // block 3 lies outside the range
    p.m->firstBlock = 3;
    p.V("a").value = 10;
    SolveBlockRange(-1, 32766);
    EXPECT_EQ(p.V("a").value, 10);  // blocks below the first block are skipped
    EXPECT_NEAR(p.V("c").value, 3, 1E-12L);
    EXPECT_EQ(ErrorNumber, 0);

    CountingProgress progress;
    ProgressDisplay = &progress;
    p.m->BlockCount = 0;
    p.m->solver.iterationCount = 9;
    p.m->largestResidual = 5;
    SolveBlockRange(-1, 32766);
    EXPECT_EQ(p.m->solver.iterationCount, 1);
    EXPECT_EQ(p.m->largestResidual, 0);
    EXPECT_EQ(progress.draws, 2);
    EXPECT_FALSE(progress.forcedRedraw);
}

} // namespace
} // namespace kav
