// Every command answers, and the windows show what was computed and nothing
// else: Check Units says why it checked no units, in complex mode too; the
// Residuals of a solved integral stand after a compile of the same problem;
// a failed table run shows what it did not reach as not computed; a failed
// integration's table says whose values it holds; Uncertainty Propagation
// leaves the guesses of the variables outside its analysis; File > Save is
// a command, not a checked option.
#include "started_program_test.h"
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/compile_summary.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "settings/results_record.h"
#include "shell/ui/main_window.h"
#include "solver/analysis_settings.h"
#include "solver/tolerances.h"
#include "solver/ui/analysis_commands.h"
#include "solver/ui/debug_form.h"
#include "solver/ui/uncert_dlg.h"
#include "tables/table_commands.h"
#include "tables/table_model.h"
#include "tables/ui/table_dialogs.h"
#include "tables/ui/table_form.h"
#include "windows/recording_canvas.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace kav {
namespace {

using testing::Pick;
using testing::WhenOpen;

void Settle()
{
    for (int k = 0; k < 4; ++k)
        QCoreApplication::processEvents();
}

class CommandAnswersTest : public testing::StartedProgramTest {
protected:
    CommandAnswersTest() : StartedProgramTest(10) {}

    // The program's per-user folders (its locks among them) are the test's own.
    testing::TemporaryUserFolders folders;

    static TVariableRec* Var(const std::string& name) { return MainModule->Variable(Variable(name)); }
    static std::string Caption(QWidget* window) { return qt::FromQString(window->windowTitle()); }
    std::string Selected() const { return qt::FromQString(equations->Memo->textCursor().selectedText()); }
    void SolveTable()
    {
        WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
        emit main->Calculate1->aboutToShow();
        testing::MenuCommand(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
    }
};

// Check Units (F8) on equations that cannot be evaluated at their guesses
// says that it checked no units and why, with the error that stopped it, at
// its equation, as Solve (F2) says it; a compile error is shown as it is.
// Where the equation evaluates values the equations fix (a constant
// assigned, or an equation that gives its variable alone from such values),
// limits cannot help and the message says so in place of that advice;
// where a guess decides the value (the unknown inside the root, a value an
// iteration found), the advice stands. Equations that can be checked open
// the window.
TEST_F(CommandAnswersTest, CheckUnitsSaysWhyItCheckedNoUnitsAtTheEquationThatStoppedIt)
{
    const std::string notChecked = "The units were not checked: Check Units solves the equations of one unknown "
                                   "first, and this one could not be solved.  ";
    const std::string root = "A square root of a negative number was attempted in this equation.  ";
    const std::string fixed = "The values it uses are fixed by the equations, not guessed, so variable limits "
                              "cannot help.";
    const std::string limits = "Try setting variable limits with the Variable Information command.";
    const struct Case {
        const char* text;
        const char* equation;  // the equation selected in the Equations window
        std::string solve;     // what Solve says; Check Units says it after notChecked
        bool compileError;
    } cases[] = {
        {"a = -2 {[m]}\r\nb = sqrt(a) {[m]}", "b = sqrt(a) {[m]}", root + fixed, false},
        {"a = -2\r\nb = ln(a)", "b = ln(a)",
         "Evaluation of this equation resulted in a logarithm of a number less than or equal to zero.  " + fixed, false},
        {"a = -2\r\nc = 3*a\r\nb = sqrt(c)", "b = sqrt(c)", root + fixed, false},
        {"c = sqrt(c - 5) + 1", "c = sqrt(c - 5) + 1", root + limits, false},
        {"x^2 = 4\r\nb = sqrt(-x)", "b = sqrt(-x)", root + limits, false},
        {"a = -2\r\nsqrt(a) + d = b\r\nd = 1", "sqrt(a) + d = b", root + fixed, false},
        {"x = 2\r\ny^2 = -x", "y^2 = -x",
         "Convergence not obtained in attempting the solution of this equation.  Try changing the guess value.", false},
        {"x = (2 +", "x = (2 +", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Type(c.text);
        shown.clear();
        equations->Memo->SetSelection(0, 0);
        emit main->Calculate1->aboutToShow();
        ASSERT_TRUE(main->CheckUnits1->isEnabled());
        main->CheckUnits1->trigger();
        Settle();
        ASSERT_EQ(shown.size(), 1u);
        const std::string checkUnits = shown[0];
        if (!c.compileError)
            EXPECT_EQ(checkUnits, notChecked + c.solve);
        EXPECT_EQ(ChildWindows[wkDebug], nullptr);
        EXPECT_NE(Selected().find(c.equation), std::string::npos) << Selected();
        // Solve on the same text says the same error.
        shown.clear();
        main->Solve1Click();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0], c.compileError ? checkUnits : c.solve);
    }

    // Equations that evaluate: the window, with what it found.
    Type("a = 2 {[m]}\r\nb = sqrt(a) {[m]}");
    shown.clear();
    main->CheckUnits1->trigger();
    Settle();
    EXPECT_TRUE(shown.empty()) << shown.front();
    auto* debug = dynamic_cast<TDebugForm*>(ChildWindows[wkDebug]);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->windowTitle(), QStringLiteral("Check Units"));
    if (ReleaseDebugWindow)
        ReleaseDebugWindow();
}

// Complex mode checks no units: the item is disabled, and F8 (the item's
// key, or the item's command reached otherwise) says why and how to turn the
// mode off, rather than nothing; the caption says the mode after one " - ".
TEST_F(CommandAnswersTest, CheckUnitsInComplexModeSaysWhyItIsOff)
{
    const std::string off = "Check Units is not available in complex mode: the units of complex equations are not "
                            "checked.  Turn complex mode off ($COMPLEX OFF, or Do complex algebra in Options > "
                            "Preferences) to check the units.";
    Type("$COMPLEX ON\r\nz = 2 + 3*i");
    answers = {QMessageBox::Ok};
    main->CheckFormat1Click();
    answers.clear();
    ASSERT_TRUE(MainModule->complexMode);
    main->Idle();
    EXPECT_FALSE(main->CheckUnits1->isEnabled());
    EXPECT_EQ(Caption(main), "KAV - (Complex Mode)");
    main->setCaption("/home/me/circuit.kav");
    EXPECT_EQ(Caption(main), "KAV: /home/me/circuit.kav - (Complex Mode)");

    QApplication::setActiveWindow(main);
    equations->Memo->setFocus();
    Settle();
    shown.clear();
    QTest::keyClick(equations->Memo, Qt::Key_F8);
    Settle();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], off);
    EXPECT_EQ(ChildWindows[wkDebug], nullptr);
    shown.clear();
    main->CheckUnitsClick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], off);
    EXPECT_EQ(ChildWindows[wkDebug], nullptr);

    // Out of complex mode the key is the item's again: the check runs.
    Type("$COMPLEX OFF\r\nz = 2");
    answers = {QMessageBox::Ok};
    main->CheckFormat1Click();
    answers.clear();
    main->Idle();
    ASSERT_TRUE(main->CheckUnits1->isEnabled());
    EXPECT_EQ(Caption(main).find("Complex"), std::string::npos) << Caption(main);
    QApplication::setActiveWindow(main);
    equations->Memo->setFocus();
    Settle();
    shown.clear();
    QTest::keyClick(equations->Memo, Qt::Key_F8);
    Settle();
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_NE(ChildWindows[wkDebug], nullptr);
    if (ReleaseDebugWindow)
        ReleaseDebugWindow();
}

// A solved problem with an integral: after Check Units, or Ctrl+F, which
// compile the same problem again, the Residuals window lists the integral's
// equation in its block with the solve's residuals, as the solve left them.
TEST_F(CommandAnswersTest, TheResidualsOfASolvedIntegralStandAfterCheckUnitsAndFormattedEquations)
{
    const char* const text = "y = 2*x\r\nx = 3\r\nz = INTEGRAL(2*t + y, t, 0, 1)\r\nw^2 + w = z + 5";
    for (const char* command : {"Check Units", "Formatted Equations"}) {
        SCOPED_TRACE(command);
        Type(text);
        main->Solve1Click();
        ASSERT_TRUE(LastSolveSucceeded);
        main->Residuals1Click();
        const std::string solved = ResidualsShow();
        const std::vector<std::string> lines = main->ResidualForm->view.LineTexts;
        EXPECT_EQ(solved.find("*****"), std::string::npos) << solved;
        ASSERT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("INTEGRAL(") != std::string::npos;
        })) << solved;
        if (std::string(command) == "Check Units") {
            main->CheckUnits1->trigger();
            ASSERT_NE(ChildWindows[wkDebug], nullptr);
        } else {
            main->FormattedEquations1->trigger();
        }
        Settle();
        const std::string after = ResidualsShow();
        EXPECT_EQ(after, solved);
        EXPECT_EQ(main->ResidualForm->view.LineTexts, lines);
        EXPECT_EQ(Caption(main->ResidualForm), "Residuals");
    }
}

// A Solve Table run that fails: a variable it never reached shows "(not
// computed)", not its guess; what it did reach shows its values.
TEST_F(CommandAnswersTest, AFailedTableRunShowsWhatItDidNotReachAsNotComputed)
{
    // Run 2 (a = 3) fails at q's own equation: q is never computed.
    Type("{a = 4}\r\nq = sqrt(a - 4) + a\r\nr = 2*q");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("a"), Variable("q"), Variable("r")}));
    TTableWindow& table = *TableWindowOf(tkParametric);
    for (const auto& [run, a] : {std::pair{1, 5}, {2, 3}, {3, 6}})
        table.SetmyCell(0, 1, a, run, 1, 1);
    main->Residuals1Click();
    shown.clear();
    SolveTable();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Run 2: ", 0), 0u) << shown[0];
    EXPECT_EQ(Caption(main->SolutionForm), "Last Iteration Values of Run 2");
    std::string values = SolutionShows();
    EXPECT_NE(values.find("a = 3"), std::string::npos) << values;
    EXPECT_NE(values.find("q = (not computed)"), std::string::npos) << values;
    EXPECT_NE(values.find("r = (not computed)"), std::string::npos) << values;
    EXPECT_EQ(values.find("q = 1 "), std::string::npos) << values;  // its guess

    // A run that stops in a block of two unknowns: x^2 + y = a with
    // y = 0.5*x has no real solution for a = -1; x and y show where the
    // iteration stopped, z (after the block) was never reached.
    Type("x^2 + y = a\r\ny = 0.5*x\r\nz = 2*y + x");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 2, {Variable("a"), Variable("z")}));
    TTableWindow& block = *TableWindowOf(tkParametric);
    block.SetmyCell(0, 1, 1.5L, 1, 1, 1);
    block.SetmyCell(0, 1, -1, 2, 1, 1);
    Var("z")->guess = 7;
    StopCriteria.SetMaxIterations(30);
    answers = {QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Ok};
    SolveTable();
    StopCriteria = FactoryStopCriteria();
    answers.clear();
    EXPECT_EQ(Caption(main->SolutionForm), "Last Iteration Values of Run 2");
    values = SolutionShows();
    EXPECT_NE(values.find("z = (not computed)"), std::string::npos) << values;
    EXPECT_EQ(values.find("x = (not computed)"), std::string::npos) << values;
    EXPECT_EQ(values.find("y = (not computed)"), std::string::npos) << values;
    EXPECT_NE(values.find("a = -1"), std::string::npos) << values;
    // Its guess is kept for the next calculation.
    EXPECT_EQ(Var("z")->guess, 7);
}

// An integration that fails keeps the rows it wrote, and its table says they
// are the last iteration values, as the Arrays table does.
TEST_F(CommandAnswersTest, AFailedIntegrationsTableSaysItHoldsLastIterationValues)
{
    Type("$IntegralTable t:0.25 z\r\nz = INTEGRAL(sqrt(0.6 - t), t, 0, 1)\r\nB[1] = z");
    main->Solve1Click();
    ASSERT_FALSE(LastSolveSucceeded);
    ASSERT_NE(TableFormOf(tkIntegral), nullptr);
    EXPECT_EQ(Caption(TableFormOf(tkIntegral)), "Integral Table (Last Iteration Values)");
    ASSERT_NE(TableFormOf(tkArrays), nullptr);
    EXPECT_EQ(Caption(TableFormOf(tkArrays)), "Arrays Table (Last Iteration Values)");
    // Solved, the table is the solution's.
    Type("$IntegralTable t:0.25 z\r\nz = INTEGRAL(sqrt(1.6 - t), t, 0, 1)\r\nB[1] = z");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    ASSERT_NE(TableFormOf(tkIntegral), nullptr);
    EXPECT_EQ(Caption(TableFormOf(tkIntegral)), "Integral Table");
}

// Uncertainty Propagation sets the guesses of its calculated and measured
// variables to their values and leaves every other guess as it was.
TEST_F(CommandAnswersTest, UncertaintyPropagationKeepsTheGuessesOutsideItsAnalysis)
{
    Type("x = 10\r\nh = enthalpy(Steam, T=x*20, P=1000)\r\nu^2 + h = y\r\ny = 3*u + 4000\r\nz = 2*h + u");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    UpdateGuessesFromValues(-1, -1);
    Var("h")->guess = 1694;
    Var("y")->guess = 3900;
    WhenOpen<TUncert>([this](TUncert& d) {
        Pick(d.ListBox1, QStringLiteral("z"));
        Pick(d.ListBox2, QStringLiteral("x"));
        Var("x")->uncertainty = 0.1L;
        d.OK->click();
        if (d.isVisible())
            d.Cancel->click();
    });
    UncertaintyPropagation1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    EXPECT_EQ(Var("h")->guess, 1694);
    EXPECT_EQ(Var("y")->guess, 3900);
    EXPECT_EQ(Var("z")->guess, Var("z")->value);
}

// File > Save is a command: it carries no check mark, saved or not.
TEST_F(CommandAnswersTest, FileSaveCarriesNoCheckMark)
{
    for (const bool saved : {true, false}) {
        DocumentSaved = saved;
        emit main->File1->aboutToShow();
        EXPECT_FALSE(main->Save1->isCheckable()) << saved;
        EXPECT_FALSE(main->Save1->isChecked()) << saved;
    }
    DocumentSaved = true;
}

} // namespace
} // namespace kav
