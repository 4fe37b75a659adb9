// Solve Table over the runs of a Parametric table, with the real compiler
// and solver.
#include "tests/tables/engine_support.h"

#include "tables/lookup_tables.h"
#include "tables/value_budget.h"

#include <cmath>

namespace kav::testing {
namespace {

// x = a t^2 / 2 with an Integral table of t and x at every half step of t:
// 5 rows of 2 columns.
const char* const kIntegralRuns = "$IntegralTable t:0.5 x\nx = INTEGRAL(a*t, t, 0, 2, 0.1)\n";

class SolveTable : public EngineTest {
protected:
    // A table of `runs` runs of a = 1, 2, ... of which runs 1 to `solved` are
    // solved; the Integral table they made.
    TTableWindow* SolvedIntegralRuns(int runs, int solved)
    {
        TTableWindow& w = Table(kIntegralRuns, {"a"}, runs);
        FillColumnCells(w, 1, 1, runs, false, 1, fkIncrement, 1);
        SolveTables(1, 1, solved, "1", std::to_string(solved));
        EXPECT_EQ(ErrorNumber, 0) << ErrorText;
        return TableWindowOf(tkIntegral);
    }
};

const char* const kCoupled = "x + y = a\nx - y = 1\nz = x*y\n";

TEST_F(SolveTable, TenRunsWithInputsAndResultsInTheirColumns)
{
    TTableWindow& w = Table(kCoupled, {"a", "x", "y", "z"}, 10);
    FillColumnCells(w, 1, 1, 10, false, 1, fkIncrement, 1);
    SolveTables(1, 1, 10, "1", "10");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    for (std::int32_t r = 1; r <= 10; ++r) {
        const real a = r;
        EXPECT_NEAR(static_cast<double>(w.Current().Column(2)->Value(r)), static_cast<double>((a + 1) / 2), 1e-9) << r;
        EXPECT_NEAR(static_cast<double>(w.Current().Column(3)->Value(r)), static_cast<double>((a - 1) / 2), 1e-9) << r;
        EXPECT_NEAR(static_cast<double>(w.Current().Column(4)->Value(r)),
                    static_cast<double>((a + 1) / 2 * (a - 1) / 2), 1e-9)
            << r;
        EXPECT_EQ(w.Current().Column(1)->Flag(r), 1);
        EXPECT_EQ(w.Current().Column(2)->Flag(r), 0);
    }
    // The inputs were the same in every run: the equations were blocked once.
    EXPECT_EQ(TableRunBlockings, 1);
    EXPECT_TRUE(w.Child().Shown());
}

TEST_F(SolveTable, ARunWhoseInputsDifferIsBlockedAgain)
{
    TTableWindow& w = Table(kCoupled, {"a", "x", "y"}, 3);
    FillColumnCells(w, 1, 1, 3, false, 4, fkIncrement, 1);
    // Run 3 gives x instead of a; a is then solved for.
    FillColumnCells(w, 1, 3, 3, true, 0, 0, 0);
    w.SetmyCell(0, 1, 2, 3, 2, 1);
    SolveTables(1, 1, 3, "1", "3");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    // Runs 1 and 2 are blocked; run 3 solves every equation singly.
    EXPECT_EQ(TableRunBlockings, 2);
    EXPECT_NEAR(static_cast<double>(w.Current().Column(1)->Value(3)), 3.0, 1e-9);

    // Holding Ctrl when the first run ends reblocks every run as well.
    DisposeAll(tkParametric);
    TTableWindow& v = Table(kCoupled, {"a", "x"}, 3);
    FillColumnCells(v, 1, 1, 3, false, 4, fkIncrement, 1);
    fakes.keyboard.ctrl = true;
    SolveTables(1, 1, 3, "1", "3");
    fakes.keyboard.ctrl = false;
    EXPECT_EQ(TableRunBlockings, 3);
}

TEST_F(SolveTable, TheRunRangeIsHeldToTheTable)
{
    struct Case {
        std::int32_t first, last;
        std::int32_t expectedFirst, expectedLast;
    };
    for (const Case c : {Case{7, 9, 1, 5}, Case{3, 2, 3, 3}, Case{2, 99, 2, 5}}) {
        DisposeAll(tkParametric);
        TTableWindow& w = Table(kCoupled, {"a", "x"}, 5);
        FillColumnCells(w, 1, 1, 5, false, 1, fkIncrement, 1);
        SolveTables(1, c.first, c.last, std::to_string(c.first), std::to_string(c.last));
        EXPECT_EQ(FirstRunToSolve, c.expectedFirst);
        EXPECT_EQ(LastRunToSolve, c.expectedLast);
        for (std::int32_t r = 1; r <= 5; ++r) {
            const bool solved = r >= c.expectedFirst && r <= c.expectedLast;
            EXPECT_EQ(w.Current().Column(2)->Value(r) != NotSetValue, solved) << c.first << ".." << c.last << " run " << r;
        }
    }
}

TEST_F(SolveTable, AnInputForAVariableTheEquationsFix)
{
    TTableWindow& w = Table("b = 3\nx = b + a\n", {"a", "b"}, 2);
    w.SetmyCell(0, 1, 1, 1, 1, 1);
    w.SetmyCell(0, 1, 5, 2, 2, 1);
    w.SetmyCell(0, 1, 1, 2, 1, 1);
    SolveTables(1, 1, 2, "1", "2");
    EXPECT_EQ(ErrorNumber, 44);
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_NE(fakes.messages.boxes.back().text.find("Run 2: b"), std::string::npos);
    // Run 1 kept its results.
    EXPECT_NEAR(static_cast<double>(Variable("x")->value), 4.0, 1e-12);
}

TEST_F(SolveTable, GuessesComeBackAfterTheCommand)
{
    TTableWindow& w = Table(kCoupled, {"a", "x"}, 3);
    FillColumnCells(w, 1, 1, 3, false, 10, fkIncrement, 10);
    TableUpdateGuesses = true;
    SolveTables(1, 1, 3, "1", "3");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Variable("x")->guess, 1);
    EXPECT_NEAR(static_cast<double>(Variable("x")->value), 15.5, 1e-9);
}

TEST_F(SolveTable, AFailedRunIsReportedAsItselfAndLaterRunsStayEmpty)
{
    // The per-run hook of the uncertainty command stands in for a property
    // routine's warning (run 2) and a hard failure (run 4).
    TTableWindow& w = Table(kCoupled, {"a", "x"}, 5);
    FillColumnCells(w, 1, 1, 5, false, 1, fkIncrement, 1);
    UncertaintyTableRun = true;
    ComputeRunUncertainty = [](std::int32_t run) {
        if (run == 2)
            ErrorNumber = -900;
        if (run == 4)
            ErrorNumber = 57;
    };
    fakes.messages.answers.push_back(platform::MsgButton::Cancel);  // "Run 4 failed to converge ..."
    SolveTables(1, 1, 5, "1", "5");
    // The cancelled run is what the command reports (a cancel shows no box),
    // not the warnings of run 2.
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text.rfind("Run 4 failed to converge", 0), 0u) << fakes.messages.boxes[0].text;
    EXPECT_EQ(ErrorNumber, 58);
    std::vector<bool> filled;
    for (real v : Column(w, 2))
        filled.push_back(v != NotSetValue);
    EXPECT_EQ(filled, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(Variable("x")->guess, 1);

    // Without a hard failure the warning runs are listed (message 335).
    fakes.messages.boxes.clear();
    ComputeRunUncertainty = [](std::int32_t run) {
        if (run == 2 || run == 5)
            ErrorNumber = -900;
    };
    Preferences.SetDisplayWarningMessages(true);
    SolveTables(1, 1, 5, "1", "5");
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_NE(fakes.messages.boxes[0].text.find("runs 2 5 "), std::string::npos) << fakes.messages.boxes[0].text;
}

// Every run that warned is said: in a long table the list gives way in
// its middle, its first and last runs kept (it stopped unseen once the
// message had 255 characters, so that the last runs were never named).
TEST_F(SolveTable, EveryRunThatWarnedIsSaid)
{
    TTableWindow& w = Table(kCoupled, {"a", "x"}, 300);
    FillColumnCells(w, 1, 1, 300, false, 1, fkIncrement, 1);
    UncertaintyTableRun = true;
    ComputeRunUncertainty = [](std::int32_t) { ErrorNumber = -900; };
    Preferences.SetDisplayWarningMessages(true);
    SolveTables(1, 1, 300, "1", "300");
    ASSERT_FALSE(fakes.messages.boxes.empty());
    const std::string& said = fakes.messages.boxes[0].text;
    EXPECT_NE(said.find("Calculation warnings occurred in runs 1 2 3 4 "), std::string::npos) << said;
    EXPECT_NE(said.find("..."), std::string::npos) << said;
    EXPECT_EQ(said.substr(said.size() - 13), "298 299 300 .") << said;
}

TEST_F(SolveTable, AStoppedBlockingStillRestoresTheGuesses)
{
    // An equation set that cannot be matched: blocking fails in run 1.
    TTableWindow& w = Table("x + y = a\nx + y = 2*a\n", {"a", "x"}, 2);
    FillColumnCells(w, 1, 1, 2, false, 1, fkIncrement, 1);
    TableUpdateGuesses = true;
    SolveTables(1, 1, 2, "1", "2");
    EXPECT_GT(ErrorNumber, 0);
    EXPECT_EQ(Variable("x")->guess, 1);
    EXPECT_EQ(Variable("y")->guess, 1);
}

TEST_F(SolveTable, TableValueAndTableRunInEquations)
{
    TTableWindow& w = Table("r = TableRun#\nb = TableValue('Table 1', r, 'a')\n", {"a", "b", "r"}, 3);
    FillColumnCells(w, 1, 1, 3, false, 5, fkMultiplier, 2);
    SolveTables(1, 1, 3, "1", "3");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    const std::vector<real> b = Column(w, 2), r = Column(w, 3);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(static_cast<double>(b[k]), 5.0 * (1 << k), 1e-9);
        EXPECT_NEAR(static_cast<double>(r[k]), k + 1.0, 1e-12);
    }
}

TEST_F(SolveTable, TextbookParametricStudies)
{
    // Cold-air-standard Otto cycle, k = 1.4: eta = 1 - r^(1-k) for
    // compression ratios 4 to 12 in steps of 2.
    TTableWindow& w = Table("k = 1.4\neta = 1 - r^(1 - k)\n", {"r", "eta"}, 5);
    FillColumnCells(w, 1, 1, 5, false, 4, fkIncrement, 2);
    SolveTables(1, 1, 5, "1", "5");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    const std::vector<real> eta = Column(w, 2);
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(static_cast<double>(eta[k]), 1 - std::pow(4.0 + 2.0 * k, -0.4), 1e-12) << k;

    // The Colebrook friction factor (relative roughness 1E-4) over Reynolds
    // numbers 1E4 to 5E4, an implicit equation solved in every run. The
    // references use the language's log10 (ln/2.3025851); Newton stops once
    // the relative residual is below 1E-6.
    DisposeAll(tkParametric);
    TTableWindow& c = Table("x = -2*log10(1E-4/3.7 + 2.51*x/Re)\nf = 1/x^2\n", {"Re", "f"}, 5);
    FillColumnCells(c, 1, 1, 5, false, 1E4, fkIncrement, 1E4);
    SolveTables(1, 1, 5, "1", "5");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    const double expected[] = {0.031037212365209094, 0.026101465869365084, 0.023753226572816713,
                               0.022285528810076703, 0.021247883867454857};
    const std::vector<real> f = Column(c, 2);
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(static_cast<double>(f[k]), expected[k], 2e-6 * expected[k]) << k;
}

TEST_F(SolveTable, RecordedLines)
{
    TTableWindow& w = Table(kCoupled, {"a", "x"}, 2);
    FillColumnCells(w, 1, 1, 2, false, 1, fkIncrement, 1);
    static int asked = 0;
    AskSaveAppend = [](const std::string& caption, std::string& file, bool& append) {
        ++asked;
        EXPECT_EQ(caption, "Save Parametric Table Results in File");
        file = "runs.txt";
        append = false;
        return true;
    };
    MacroRecording = true;
    SolveTables(1, 1, 2, "1", "2");
    MacroRecording = false;
    AskSaveAppend = nullptr;
    EXPECT_EQ(macroLines, (std::vector<std::string>{"SolveTable 'Table 1' Rows=1..2", "SaveTable runs.txt"}));
}

} // namespace
} // namespace kav::testing

namespace kav::testing {
namespace {

// The Integral Table of a table run shows a tab per run; a Solve after it
// shows the one grid of its own solve, without the runs' tabs.
TEST_F(SolveTable, ASolveAfterATableRunShowsTheIntegralTableWithoutRunTabs)
{
    const char* const text = kIntegralRuns;
    TTableWindow* integral = SolvedIntegralRuns(3, 3);
    ASSERT_NE(integral, nullptr);
    EXPECT_EQ(integral->IntegralTabs, (std::vector<std::string>{"Run 1", "Run 2", "Run 3"}));

    Solve(std::string("a = 5\n") + text);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    integral = TableWindowOf(tkIntegral);
    ASSERT_NE(integral, nullptr);
    EXPECT_TRUE(integral->IntegralTabs.empty());
    ASSERT_NE(integral->Current().Column(2), nullptr);
    EXPECT_NEAR(static_cast<double>(integral->Current().Column(2)->Value(5)), 5.0 * 2 * 2 / 2, 1e-6);

    // The same, when the text of the table run is solved again unchanged.
    DisposeAll(tkParametric);
    const char* const outputs = "$IntegralTable t:0.5 x\nx = INTEGRAL(3*t, t, 0, 2, 0.1)\n";
    Table(outputs, {"x"}, 2);
    SolveTables(1, 1, 2, "1", "2");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    ASSERT_EQ(TableWindowOf(tkIntegral)->IntegralTabs.size(), 2u);
    Solve(outputs);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_TRUE(TableWindowOf(tkIntegral)->IntegralTabs.empty());
}

// The Integral table keeps a copy of its values for each solved run, within
// the one budget of the tables: the copies that do not fit are not made,
// every run is still solved, and only the runs kept get a tab.
TEST_F(SolveTable, TheIntegralTableKeepsTheRunsTheBudgetHasRoomFor)
{
    // 5 rows (t = 0, 0.5 .. 2) of 2 columns, each column with its sum and
    // spare entries: 14 values a run.
    TTableWindow* integral = SolvedIntegralRuns(20, 1);
    ASSERT_NE(integral, nullptr);
    ASSERT_EQ(integral->IntegralTabs.size(), 1u);
    ASSERT_EQ(integral->Columns().size(), 2u);
    const std::size_t perRun = integral->Columns()[0]->Values.size() + integral->Columns()[1]->Values.size();
    ASSERT_EQ(perRun, 14u);

    // Lookup tables take all but room for 7 copies (and less than an 8th):
    // the copy of the first run is dropped as the next table run starts.
    ASSERT_TRUE(NewLookupTable("Big", 32767, 125));
    const std::int64_t target = ValuesLeft() + 14 - 7 * 14 - 6;
    ASSERT_TRUE(NewLookupTable("Rest", static_cast<std::int32_t>(target / 3), 3));
    const std::int64_t left = ValuesLeft() + 14;
    ASSERT_GE(left, 7 * 14);
    ASSERT_LT(left, 8 * 14);

    SolveTables(1, 1, 20, "1", "20");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    integral = TableWindowOf(tkIntegral);
    EXPECT_EQ(integral->Columns()[0]->RunSnapshots.size(), 7u);
    EXPECT_EQ(integral->IntegralTabs.back(), "Run 7");
    EXPECT_EQ(integral->IntegralTabs.size(), 7u);
    // The copies are those of runs 1 to 7: x = a t^2 / 2 at t = 2 is 14 in run 7.
    EXPECT_NEAR(static_cast<double>(integral->Columns()[1]->RunSnapshots[6][4]), 14, 1e-6);
    DisposeAll(tkLookup);
}

} // namespace
} // namespace kav::testing
