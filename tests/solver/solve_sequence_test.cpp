#include "test_problem.h"

#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "solver/progress.h"
#include "solver/solve_sequence.h"

namespace kav::testing {
namespace {

TEST(SolveSequence, AProblemWithoutBlocksStillShowsItsProgress)
{
    TestProblem p;
    p.Var("x");
    HEquation e = p.Eq("x 2 =");
    e->solvedSingly = 1;
    e->blockNumber = -1;
    p.m->unknownsList.clear();
    BlockAllEquationSets();
    SolveEquationBlocks();
    EXPECT_EQ(ErrorNumber, 0);
    ASSERT_FALSE(p.fakes.host.progressViews.empty());
    const platform::ProgressView& v = p.fakes.host.progressViews.back();
    EXPECT_EQ(v.iteration, "1");
    EXPECT_EQ(v.summary, "1 equation in 1 block ");
    EXPECT_EQ(p.fakes.host.progressHidden, 1);
    EXPECT_EQ(ProgressDlg, nullptr);
}

TEST(SolveSequence, SolvesTheBlocksInOrder)
{
    TestProblem p;
    p.Var("x", 1);
    p.Var("y", 1);
    p.Eq("x y + 3 =");
    p.Eq("x y - 1 =");
    BlockAllEquationSets();
    SolveEquationBlocks();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(static_cast<double>(p.V("x").value), 2, 1e-9);
    EXPECT_NEAR(static_cast<double>(p.V("y").value), 1, 1e-9);
    EXPECT_EQ(p.m->RowHeads[1], nullptr) << "an interactive solve frees the sparse structure";
}

TEST(SolveSequence, TableRunsKeepTheirOwnProgressAndStructure)
{
    TestProblem p;
    p.Var("x", 1);
    p.Var("y", 1);
    p.Eq("x y + 3 =");
    p.Eq("x y - 1 =");
    CurrentTableRun = 1;
    BlockAllEquationSets();
    SolveEquationBlocks();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_TRUE(p.fakes.host.progressViews.empty());
    EXPECT_NE(p.m->RowHeads[1], nullptr) << "the sparse structure survives for the next run";
}

TEST(SolveSequence, TooManyUnknowns)
{
    TestProblem p;
    p.m->unknownsList.assign(10001, 1);
    SolveEquationBlocks();
    EXPECT_EQ(ErrorNumber, 26);
    EXPECT_TRUE(p.fakes.host.progressViews.empty());
    EXPECT_TRUE(p.fakes.messages.boxes.empty());
    p.m->unknownsList.clear();
}

TEST(SolveSequence, ConstrainedEquations)
{
    TestProblem p;
    p.Var("x");
    HEquation a = p.Eq("x 1 =");
    HEquation b = p.Eq("x 2 =");
    a->relativeResidual = StopCriteria.ResidualTolerance();
    b->relativeResidual = 0;
    CheckConstrainedEquations(true);
    EXPECT_EQ(ErrorNumber, 0) << "a residual equal to the tolerance is not constrained";

    b->relativeResidual = -2E-6L;
    CheckConstrainedEquations(true);
    EXPECT_EQ(ErrorNumber, 54);
    EXPECT_EQ(p.m->lastEquation, b);
    EXPECT_TRUE(p.fakes.messages.boxes.empty());

    ErrorNumber = 0;
    LastSolveSucceeded = 1;
    static platform::testing::FakeChildWindow debug(wkDebug);
    CreateDebugWindow = [] { return static_cast<platform::ChildWindow*>(&debug); };
    p.fakes.messages.answers = {platform::MsgButton::Yes};
    CheckConstrainedEquations(false);
    EXPECT_EQ(ErrorNumber, 0);
    ASSERT_EQ(p.fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(p.fakes.messages.boxes[0].kind, 3);
    EXPECT_EQ(LastSolveSucceeded, 0);
    EXPECT_EQ(ChildWindows[wkDebug], &debug);
    EXPECT_EQ(DebugDisplayMode, 1);
    ChildWindows[wkDebug] = nullptr;
    CreateDebugWindow = nullptr;
}

} // namespace
} // namespace kav::testing
