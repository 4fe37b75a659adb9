// The solve's time limit ends every calculation that runs past it, wherever
// the time goes: a routine's REPEAT loop, a loop of GOTOs, a tree of
// Function calls, the steps of nested integrals, long Function bodies called
// from a DUPLICATE loop; in Solve, Solve Table, Min/Max and uncertainty
// propagation alike. It is checked where Escape is polled, so it holds
// inside evaluations, where Newton's check between iterations never comes.
// The clock moves on each time it is read: no test waits.
#include "tests/analyses/analysis_support.h"

#include "runtime/time_limit.h"
#include "shell/command_hooks.h"
#include "solver/uncertainty.h"

#include <memory>

namespace kav::testing {
namespace {

// Time passes by one step at every reading of the clock, as it passes for a
// calculation that reads the clock while it works.
class MovingClock : public platform::Clock {
public:
    std::uint32_t now = 100000;
    std::uint32_t step = 0;
    std::uint32_t TickCount() override { return now += step; }
};

class SolveTimeLimit : public AnalysisTest {
protected:
    MovingClock clock;
    std::unique_ptr<platform::ScopedServices> clockScope;

    void SetUp() override
    {
        AnalysisTest::SetUp();
        platform::Services services;
        services.clock = &clock;
        clockScope = std::make_unique<platform::ScopedServices>(services);
        StopCriteria.SetMaxSeconds(5);
        fakes.messages.boxes.clear();
    }
    void TearDown() override
    {
        clockScope.reset();
        AnalysisTest::TearDown();
    }

    // Boxes saying the message (after the run it names, for a table's run).
    int BoxesSaying(int message, const std::string& run = {}) const
    {
        int n = 0;
        for (const auto& box : fakes.messages.boxes)
            n += box.text == run + LoadMessageText(message) ? 1 : 0;
        return n;
    }
    // The calculation ended at its time limit, said once with the limit's own
    // message, and nothing is armed once it is over.
    void ExpectStoppedAtTheLimit(const std::string& what, const std::string& run = {})
    {
        EXPECT_EQ(ErrorNumber, 50) << what;
        EXPECT_EQ(BoxesSaying(50, run), 1) << what;
        EXPECT_EQ(BoxesSaying(58), 0) << what;
        EXPECT_EQ(BoxesSaying(58, run), 0) << what;
        EXPECT_FALSE(TimeLimit.armed) << what;
        EXPECT_FALSE(TimeLimitStop) << what;
    }
};

// Each problem solves in well under a second of work; with the clock moving
// 50 ms at each reading, each spends far more than its five seconds in
// evaluations that no Newton iteration ends.
struct LongCalculation {
    const char* what;
    const char* text;
    const char* variable;
    double value;
};
const LongCalculation kLongCalculations[] = {
    {"a REPEAT loop in a Procedure",
     "PROCEDURE count(a : b)\n  b := a\n  REPEAT\n    b := b + 1\n  UNTIL (b > 20000)\nEND\nCALL count(0 : y)\n", "y",
     20001},
    {"a tree of Function calls",
     "FUNCTION g0(x)\n  g0 := x\nEND\n"
     "FUNCTION g1(x)\n  g1 := g0(x) + g0(x + 1) + g0(x + 2)\nEND\n"
     "FUNCTION g2(x)\n  g2 := g1(x) + g1(x + 1) + g1(x + 2)\nEND\n"
     "FUNCTION g3(x)\n  g3 := g2(x) + g2(x + 1) + g2(x + 2)\nEND\n"
     "FUNCTION g4(x)\n  g4 := g3(x) + g3(x + 1) + g3(x + 2)\nEND\n"
     "FUNCTION g5(x)\n  g5 := g4(x) + g4(x + 1) + g4(x + 2)\nEND\n"
     "FUNCTION g6(x)\n  g6 := g5(x) + g5(x + 1) + g5(x + 2)\nEND\n"
     "FUNCTION g7(x)\n  g7 := g6(x) + g6(x + 1) + g6(x + 2)\nEND\n"
     "FUNCTION g8(x)\n  g8 := g7(x) + g7(x + 1) + g7(x + 2)\nEND\n"
     "FUNCTION g9(x)\n  g9 := g8(x) + g8(x + 1) + g8(x + 2)\nEND\n"
     "y = g9(1)\n",
     // g_k(x) = 3^k (x + k)
     "y", 19683 * 10},
    {"nested integrals of small steps", "a = integral(1, t, 0, 1, 0.01)\nb = integral(a, s, 0, 1, 0.01)\n", "a", 1},
    {"a long Function body called from a DUPLICATE loop",
     "FUNCTION f(a)\n  f := SUM(a*j, j=1,200)\nEND\nDUPLICATE i=1,2000\n  x[i] = f(i)\nEND\n", "x[2000]",
     2000.0 * 200 * 201 / 2},
};

TEST_F(SolveTimeLimit, EvaluationsThatRunPastTheLimitEndThere)
{
    for (const LongCalculation& c : kLongCalculations) {
        // With time standing still the problem solves.
        ResetForNewProblem();
        clock.step = 0;
        Solve(c.text);
        ASSERT_EQ(ErrorNumber, 0) << c.what << ": " << ErrorText;
        EXPECT_NEAR(static_cast<double>(Variable(c.variable)->value), c.value, 1e-9 * c.value) << c.what;

        ResetForNewProblem();
        fakes.messages.boxes.clear();
        clock.step = 50;
        Solve(c.text);
        ExpectStoppedAtTheLimit(c.what);
        EXPECT_EQ(LastSolveSucceeded, 0) << c.what;
        // It stopped soon after the limit, not at the end of the work.
        EXPECT_LT(clock.now - SolveStartTick, 8000u) << c.what;
    }
}

// A loop of labels and GOTOs evaluates nothing; it ends at the limit too,
// and Escape still ends it as the user's stop, without a message.
TEST_F(SolveTimeLimit, ALoopOfGotosAloneEndsAtTheLimitAndAtEscape)
{
    const char* const text = "PROCEDURE spin(a : b)\n  b := a\n  10: GOTO 10\nEND\nCALL spin(1 : y)\n";
    clock.step = 50;
    Solve(text);
    ExpectStoppedAtTheLimit("the time limit");

    ResetForNewProblem();
    fakes.messages.boxes.clear();
    StopCriteria.SetMaxSeconds(3600);
    fakes.host.keys.push_back(platform::KeyMessage::EscapeDown);
    Solve(text);
    EXPECT_EQ(ErrorNumber, 58);
    EXPECT_TRUE(fakes.messages.boxes.empty());
    EXPECT_FALSE(TimeLimitStop);
}

// Escape pressed while a long evaluation runs is the user's stop, as before:
// error 58 and no message, however long the solve ran.
TEST_F(SolveTimeLimit, EscapeInsideALongEvaluationIsStillTheUsersStop)
{
    clock.step = 50;
    StopCriteria.SetMaxSeconds(3600);
    fakes.host.keys.push_back(platform::KeyMessage::EscapeDown);
    Solve(kLongCalculations[0].text);
    EXPECT_EQ(ErrorNumber, 58);
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

// Solve Table counts its limit from its first run: a table whose runs each
// spend their time inside a routine ends at the limit, said once.
TEST_F(SolveTimeLimit, SolveTableEndsAtTheLimit)
{
    const std::string text = "PROCEDURE count(a : b)\n  b := 0\n  REPEAT\n    b := b + 1\n  UNTIL (b > a)\nEND\n"
                             "CALL count(n : y)\n";
    TTableWindow& w = Table(text, {"n", "y"}, 3);
    for (std::int32_t r = 1; r <= 3; ++r)
        w.SetmyCell(0, 1, 20000, r, 1, 1);
    clock.step = 50;
    DoSolveTableCommand(1, 3);
    // The box names the run the limit stopped.
    ExpectStoppedAtTheLimit("Solve Table", "Run 1: ");
}

// Min/Max and uncertainty propagation solve the problem again and again;
// their evaluations end at the limit too.
TEST_F(SolveTimeLimit, MinMaxAndUncertaintyEndAtTheLimit)
{
    // y = 20001 + x, reached by counting.
    const std::string text = "PROCEDURE count(a : b)\n  b := a\n  REPEAT\n    b := b + 1\n  UNTIL (b > 20000 + a)\nEND\n"
                             "CALL count(x : y)\nf = (y - 20004)^2\n";
    dialog = [] {
        Choose("f", {"x"}, false, 1, 1E-6L);
        Bounds("x", 0, 10, 1);
        return true;
    };
    clock.step = 50;
    MinMax(text);
    ExpectStoppedAtTheLimit("Min/Max");
    MinMaxRequested = false;

    // The propagation goes on from the solve before its dialog: the clock
    // stands still for that solve, and moves for the propagation.
    ResetForNewProblem();
    fakes.messages.boxes.clear();
    clock.step = 0;
    SetText(text.substr(0, text.find("f =")) + "x = 3\n");
    CheckOnlyMode = false;
    UncertaintyRun = true;
    CompileAndSolveEquations(false, true);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    const TUncertaintyLists lists = UncertaintyCandidates(false);
    ASSERT_NE(std::find(lists.measured.begin(), lists.measured.end(), Number("x")), lists.measured.end());
    V("x").uncertainty = 0.1L;
    const std::int32_t x = Number("x");
    std::vector<std::pair<std::int32_t, std::int32_t>> selected{
        {x, static_cast<std::int32_t>(std::find(lists.measured.begin(), lists.measured.end(), x) - lists.measured.begin())}};
    ASSERT_EQ(AssignUncertaintyRoles(Number("y"), selected), UncertaintyRoles::Assigned);
    clock.step = 50;
    PropagateUncertainty();
    UncertaintyRun = false;
    ExpectStoppedAtTheLimit("uncertainty propagation");
}

// Equations of one unknown are solved as they are compiled, and again when
// a document opens: Check and that quiet solve end at the limit too. (Here
// a second passes at each reading of the clock, so that the few steps of a
// search at compile time pass the limit; Check names the line it reached.)
TEST_F(SolveTimeLimit, CheckAndTheSolveOfAnOpenedDocumentEndAtTheLimit)
{
    clock.step = 1000;
    SetText("x^5 + exp(x) = 1000\n");
    CheckOnlyMode = true;
    CompileAndSolveEquations(true, false);
    ExpectStoppedAtTheLimit("Check");
    EXPECT_FALSE(ProblemCompiled);
    const std::string selected = fakes.editor.Text().substr(fakes.editor.SelStart(), fakes.editor.SelLength());
    EXPECT_EQ(selected.rfind("x^5 + exp(x) = 1000", 0), 0u) << selected;

    // Here the loop's count is known only once n is: the quiet pass after
    // the compile solves it.
    ResetForNewProblem();
    fakes.messages.boxes.clear();
    clock.step = 50;
    SetText("PROCEDURE count(a : b)\n  b := 0\n  REPEAT\n    b := b + 1\n  UNTIL (b > a)\nEND\n"
            "CALL count(n : y)\nn = 20000\n");
    ErrorNumber = 0;
    ASSERT_TRUE(CommandHooks.compileIfChangedQuietly);
    CommandHooks.compileIfChangedQuietly();
    EXPECT_EQ(ErrorNumber, 50);
    EXPECT_FALSE(TimeLimit.armed);
}

// Outside a solve nothing is armed: a poll made after the solve has ended
// (a property plot, a report) never stops at a limit long past.
TEST_F(SolveTimeLimit, NothingIsArmedOutsideASolve)
{
    Solve("y = 2\n");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_FALSE(TimeLimit.armed);
    clock.now += 3600 * 1000;
    clock.step = 300;
    CheckForUserBreak();
    EXPECT_FALSE(UserStopFlag);
    EXPECT_EQ(ErrorNumber, 0);
}

} // namespace
} // namespace kav::testing
