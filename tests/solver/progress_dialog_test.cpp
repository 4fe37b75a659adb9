#include "test_problem.h"

#include "settings/shell_state.h"
#include "solver/progress.h"
#include "solver/solver_state.h"

namespace kav::testing {
namespace {

TEST(ProgressDialog, ElapsedTimeText)
{
    // Under a second the seconds keep their leading zero ("Elapsed time = 0.0 sec").
    EXPECT_EQ(SecondsText(65), "0.0 sec");
    EXPECT_EQ(SecondsText(999), "0.9 sec");
    EXPECT_EQ(SecondsText(1234), "1.2 sec");
    EXPECT_EQ(SecondsText(10000), "10.0 sec");
    LocaleDecimalSeparator = ',';
    EXPECT_EQ(SecondsText(1234), "1,2 sec");
    LocaleDecimalSeparator = '.';
}

TEST(ProgressDialog, SummaryText)
{
    TestProblem p;
    p.Var("x");
    for (int i = 0; i < 10; ++i)
        p.Eq("x 1 =")->blockNumber = -(i + 1);
    EXPECT_EQ(ProgressSummaryText(*p.m), "10 equations in 1 block ");
    p.m->BlockCount = 3;
    EXPECT_EQ(ProgressSummaryText(*p.m), "10 equations in 4 blocks");
    for (HEquation e : p.Equations())
        e->blockNumber = 1;
    EXPECT_EQ(ProgressSummaryText(*p.m), "10 equations in 3 blocks");

    TestProblem q;
    q.Var("y");
    q.Eq("y 1 =")->blockNumber = -1;
    EXPECT_EQ(ProgressSummaryText(*q.m), "1 equation in 1 block ");
}

class ProgressDialogTest : public ::testing::Test {
protected:
    TestProblem p;
    TProgressDlg dlg;
    void TearDown() override { MacroRunning = false; }
};

// One answer to "is a calculation under way" for every command that must wait:
// the Escape mark (a Solve Table run from the table's own button sets only
// that), the running command, or a progress window that is up.
TEST_F(ProgressDialogTest, TheProgramIsBusyWhileAnySignOfACalculationHolds)
{
    EXPECT_FALSE(ProgramBusy());
    CalculatingMark = true;
    EXPECT_TRUE(ProgramBusy());
    CalculatingMark = false;
    CalculationRunning = true;
    EXPECT_TRUE(ProgramBusy());
    CalculationRunning = false;
    ProgressDlg = &dlg;
    EXPECT_TRUE(ProgramBusy());
    ProgressDlg = nullptr;
    EXPECT_FALSE(ProgramBusy());
}

TEST_F(ProgressDialogTest, RedrawsAtMostEvery250Milliseconds)
{
    p.Var("x");
    p.Eq("x 1 =");
    dlg.FormCreate();
    dlg.Show();
    const std::size_t shown = p.fakes.host.progressViews.size();
    dlg.Draw();
    EXPECT_EQ(p.fakes.host.progressViews.size(), shown + 1) << "the first redraw after the start";
    p.fakes.clock.Advance(100);
    dlg.Draw();
    EXPECT_EQ(p.fakes.host.progressViews.size(), shown + 1);
    p.fakes.clock.Advance(150);
    p.m->solver.currentBlock = 2;
    p.m->solver.iterationCount = 7;
    dlg.Draw();
    ASSERT_EQ(p.fakes.host.progressViews.size(), shown + 2);
    const platform::ProgressView& v = p.fakes.host.progressViews.back();
    EXPECT_EQ(v.block, "2   ");
    EXPECT_EQ(v.iteration, "7");
    EXPECT_EQ(v.time, "0.2 sec");
    EXPECT_EQ(v.subProgram, "") << "no Modules: no program name";
    dlg.forcedRedraw = true;
    dlg.Draw();
    EXPECT_EQ(p.fakes.host.progressViews.size(), shown + 3);
}

// A caller in a tight loop gets its due redraw within 8 calls, while a
// forced redraw never waits for the count.
TEST_F(ProgressDialogTest, ManyCallsStillRedrawSoonAfterTheIntervalAndAtOnceWhenForced)
{
    p.Var("x");
    p.Eq("x 1 =");
    dlg.FormCreate();
    dlg.Show();
    dlg.Draw();
    const std::size_t drawn = p.fakes.host.progressViews.size();
    for (int i = 0; i < 1000; ++i)
        dlg.Draw();
    EXPECT_EQ(p.fakes.host.progressViews.size(), drawn) << "the clock did not move";
    p.fakes.clock.Advance(250);
    int calls = 0;
    while (p.fakes.host.progressViews.size() == drawn && calls < 100) {
        dlg.Draw();
        ++calls;
    }
    EXPECT_EQ(p.fakes.host.progressViews.size(), drawn + 1);
    EXPECT_LE(calls, 8);
    for (int i = 0; i < 100; ++i)
        dlg.Draw();
    dlg.forcedRedraw = true;
    dlg.Draw();
    EXPECT_EQ(p.fakes.host.progressViews.size(), drawn + 2);
    dlg.forcedRedraw = false;
}

TEST_F(ProgressDialogTest, TheSummaryWaitsTenSecondsAtMost)
{
    p.Var("x");
    p.Eq("x 1 =")->blockNumber = -1;
    dlg.FormCreate();
    dlg.Show();
    p.fakes.host.onWait = [this](std::uint32_t) {
        p.fakes.clock.Advance(5000);
        return true;
    };
    dlg.finished = true;
    dlg.WaitEvent();
    EXPECT_EQ(p.fakes.host.waits, 3) << "10000 ms is not yet more than 10000";
    const platform::ProgressView& v = p.fakes.host.progressViews.back();
    EXPECT_TRUE(v.continueShown);
    EXPECT_FALSE(v.abortShown);
    EXPECT_TRUE(v.summaryShown);
    EXPECT_EQ(v.summary, "1 equation in 1 block ");
    EXPECT_EQ(v.caption, "Calculations Completed");
    EXPECT_FALSE(dlg.forcedRedraw);

    p.fakes.host.waits = 0;
    p.fakes.host.onWait = [this](std::uint32_t) {
        dlg.ContinueClick();
        return true;
    };
    dlg.WaitEvent();
    EXPECT_EQ(p.fakes.host.waits, 1) << "Continue ends the wait";

    p.fakes.host.waits = 0;
    p.fakes.host.onWait = nullptr;
    dlg.WaitEvent();
    EXPECT_EQ(p.fakes.host.waits, 1) << "nobody there: no wait";
}

TEST_F(ProgressDialogTest, AbortStopsTheCalculation)
{
    dlg.AbortClick();
    EXPECT_TRUE(UserStopFlag);
    CheckUserStop();
    EXPECT_EQ(ErrorNumber, 58);
}

TEST_F(ProgressDialogTest, HiddenDuringAMacro)
{
    MacroRunning = true;
    dlg.FormCreate();
    dlg.Show();
    dlg.Draw();
    dlg.WaitEvent();
    EXPECT_TRUE(p.fakes.host.progressViews.empty());
    EXPECT_EQ(p.fakes.host.waits, 0);
}

TEST_F(ProgressDialogTest, MinMaxShowsItsObjective)
{
    p.Var("cost", 4);
    p.Var("width", 2);
    MinMaxRequested = true;
    dlg.minMaxObjective = p.N("cost");
    dlg.minimizing = true;
    dlg.independentVariables = {p.N("width")};
    dlg.objectiveValue = 4;
    dlg.functionCalls = 12;
    dlg.FormCreate();
    dlg.Show();
    dlg.Draw();
    const platform::ProgressView& v = p.fakes.host.progressViews.back();
    EXPECT_EQ(v.caption, "Minimization of cost");
    EXPECT_EQ(v.minMaxVariable, "cost = ");
    EXPECT_EQ(v.minMaxValue, "4 ");
    EXPECT_EQ(v.functionCalls, "12 ");
    EXPECT_FALSE(v.iterationShown);
    ASSERT_EQ(v.gridRows.size(), 1u);
    EXPECT_EQ(v.gridRows[0][0], "width");
    EXPECT_EQ(v.gridLabel1, "Independent Variable");
    MinMaxRequested = false;
}

} // namespace
} // namespace kav::testing
