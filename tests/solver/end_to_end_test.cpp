// Equations compiled from their text by the expression compiler, then solved:
// single unknowns first, then the guess check, blocking and Newton iteration.
#include "evaluator/interpreter.h"
#include "runtime/arithmetic.h"
#include "solver/blocking.h"
#include "solver/newton.h"
#include "solver/single_unknown.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "tests/compiler/compiler_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

// The tests reach the solver's results through globals: ErrorNumber, MainModule and the variables
// found by Var. Guesses and limits have to be set between CompileAll and Solve, since the
// variables exist only once the text is compiled.
class CompiledSolve : public testing::CompilerTest {
protected:
    std::vector<HEquation> equations;

    void SetUp() override
    {
        testing::CompilerTest::SetUp();
        // These solver globals outlive a test, so each test starts from the factory criteria, with
        // no stop request or warning equation left over.
        StopCriteria = FactoryStopCriteria();
        WarningEquation = nullptr;
        UserStopFlag = false;
        SolveStartTick = fakes.clock.now;
    }
    void TearDown() override
    {
        FreeSparseLists();
        WarningEquation = nullptr;
        testing::CompilerTest::TearDown();
    }

    // Keeps the order of the lines, so equations[i] is lines[i] however the solver reorders them.
    // It appends: a second call in one test needs the vector cleared first.
    void CompileAll(const std::vector<std::string>& lines)
    {
        BeginCompile();
        for (const std::string& line : lines) {
            HEquation e = Compile(line);
            ASSERT_EQ(ErrorNumber, 0) << line;
            ASSERT_NE(e, nullptr) << line;
            equations.push_back(e);
        }
        EndCompile();
        MainModule->equationCount = static_cast<std::int16_t>(lines.size());
    }

    // The solve sequence: single unknowns, guess check, blocking, blocks.
    void Solve()
    {
        CurrentModule = MainModule;
        SolveOneUnknownPass();
        // Stopping at the first error keeps its number for the test to check.
        if (ErrorNumber > 0)
            return;
        CheckGuessesInLimits();
        if (ErrorNumber > 0)
            return;
        BlockAllEquationSets();
        if (ErrorNumber > 0)
            return;
        ASSERT_TRUE(AllocateStepVector());
        SolveBlockRange(-1, 32766);
    }
};

TEST_F(CompiledSolve, BlockOfTwoThenTheDependentEquation)
{
    // The product comes first in the text but needs x and y. The other two give x = 2 and y = 1
    // together as block 1, then z = 2*1 = 2 follows as block 2.
    CompileAll({"z = x*y", "x + y = 3", "x - y = 1"});
    Solve();
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(MainModule->BlockCount, 2);
    EXPECT_EQ(equations[1]->blockNumber, 1);
    EXPECT_EQ(equations[2]->blockNumber, 1);
    EXPECT_EQ(equations[0]->blockNumber, 2);
    EXPECT_NEAR(Var("x")->value, 2, 1E-9L);
    EXPECT_NEAR(Var("y")->value, 1, 1E-9L);
    EXPECT_NEAR(Var("z")->value, 2, 1E-9L);
    EXPECT_EQ(Var("z")->blockNumber, 2);
    EXPECT_EQ(LastSolveSucceeded, 1);
}

TEST_F(CompiledSolve, SquareRootChosenByTheLimits)
{
    CompileAll({"x^2 = 4"});
    // Both 2 and -2 satisfy the equation; only -2 lies within -10 to -1. The guess sits on the
    // upper limit itself.
    Var("x")->guess = -1;
    Var("x")->lowerLimit = -10;
    Var("x")->upperLimit = -1;
    Solve();
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(Var("x")->value, -2, 1E-6L);
    EXPECT_EQ(equations[0]->blockNumber, -1);
    EXPECT_EQ(MainModule->BlockCount, 0);
}

TEST_F(CompiledSolve, ReversedChainSolvedSingly)
{
    // Only a = 1 has a single unknown at first; it frees b = 2, then c = 3. The numbers count down
    // from -1 in that order.
    CompileAll({"c = b + 1", "b = a + 1", "a = 1"});
    Solve();
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(equations[2]->blockNumber, -1);
    EXPECT_EQ(equations[1]->blockNumber, -2);
    EXPECT_EQ(equations[0]->blockNumber, -3);
    EXPECT_NEAR(Var("c")->value, 3, 1E-9L);
}

TEST_F(CompiledSolve, NoVariableAndAKnownVariable)
{
    // 2 + 2 = 4 holds, yet an equation left without an unknown is still refused.
    CompileAll({"x = 2", "2 + x = 4"});
    Solve();
    EXPECT_EQ(ErrorNumber, 22);
    EXPECT_EQ(MainModule->lastEquation, equations[1]);

    equations.clear();
    ErrorNumber = 0;
    CompileAll({"3 = 1 + 2"});
    Solve();
    EXPECT_EQ(ErrorNumber, 21);
}

TEST_F(CompiledSolve, GuessOutsideItsLimits)
{
    CompileAll({"x + y = 3", "x - y = 1"});
    Var("y")->lowerLimit = 1;
    // The nearest long double below 1, so the check is shown to allow no tolerance.
    Var("y")->guess = std::nextafter(1.0L, 0.0L);
    Solve();
    EXPECT_EQ(ErrorNumber, 52);
    EXPECT_EQ(MessageParams[1], "y");
}

TEST_F(CompiledSolve, OverflowInAResidualIsError319)
{
    // 1E3000 fits an 80-bit long double, whose limit is about 1.19E4932, but its square, 1E6000,
    // does not.
    CompileAll({"x*y = 1E3000^2", "x - y = 1"});
    Solve();
    EXPECT_EQ(ErrorNumber, 319);
}

} // namespace
} // namespace kav
