// The windows that draw from the compiled problem stay open while Check,
// Solve (succeeding, and failing in each way), Solve Table, Min/Max,
// Uncertainty Propagation and an Integral table run, each window in turn
// the active one. Between the steps the idle pass runs and every window is
// painted, selected in and clicked as a person would. A window that kept the
// address of a record that a compile, a solve or a reset freed reads freed
// memory here, which the sanitizer build reports.
#include "started_program_test.h"
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_model.h"
#include "diagram/diagram_services.h"
#include "diagram/ui/diagram_form.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "plots/plot_records.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_dialogs.h"
#include "plots/ui/plot_form.h"
#include "runtime/error_state.h"
#include "shell/command_hooks.h"
#include "shell/document_commands.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "solver/analysis_settings.h"
#include "solver/solve_sequence.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "solver/ui/debug_form.h"
#include "solver/ui/minmax_dlg.h"
#include "solver/ui/progress_window.h"
#include "solver/ui/uncert_dlg.h"
#include "tables/table_commands.h"
#include "tables/table_model.h"
#include "tables/ui/table_dialogs.h"
#include "tables/ui/table_form.h"
#include "variables/ui/unit_sys_dlg.h"
#include "variables/ui/var_info_dlg.h"
#include "documents/document_io.h"
#include "settings/results_record.h"
#include "windows/compiled_text_state.h"
#include "windows/recording_canvas.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/formatted_form.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>
#include <regex>
#include <deque>
#include <functional>

namespace kav {
namespace {

// Two unknowns of a block, an array for the Arrays table, an integral with
// its table, and a variable for the Diagram window's input field.
constexpr const char* kSolvable =
    "x + y = 3 + d\r\nx - y = 1\r\nDUPLICATE i=1,3\r\n  B[i] = i*x\r\nEND\r\n"
    "$IntegralTable t:0.25 z\r\nz = INTEGRAL(2*t, t, 0, 1)\r\n";

void Settle()
{
    for (int k = 0; k < 4; ++k)
        QCoreApplication::processEvents();
}

using testing::Pick;
using testing::WhenOpen;

class WindowRecordsTest : public testing::StartedProgramTest {
protected:
    WindowRecordsTest() : StartedProgramTest(10) {}

    static TVariableRec* Var(const std::string& name) { return MainModule->Variable(Variable(name)); }

    // Every window that draws from the compiled problem, open: Formatted
    // Equations, Solution, Residuals, Debug, the Diagram window with an input
    // and an output field, the Arrays, Integral and Parametric tables, and a
    // plot of the Arrays table that updates itself.
    void OpenEveryWindow()
    {
        // The Diagram window gives d.
        TDiagramForm* diagram = TDiagramForm::MainDiagram();
        ASSERT_NE(diagram, nullptr);
        TDiagramTextRec input = NewDiagramTextItem(dtInput, 0);
        input.SetVariableNumber(static_cast<std::int16_t>(Variable("d")));
        input.SetValue(0);
        input.SetText("0");
        TDiagramTextRec output = NewDiagramTextItem(dtOutput, 0);
        output.SetVariableNumber(static_cast<std::int16_t>(Variable("x")));
        output.SetBounds({25, 120, TDiagramTextRec::kNotMeasured, TDiagramTextRec::kNotMeasured});
        DiagramTextItems.push_back(input);
        DiagramTextItems.push_back(output);
        diagram->RefreshWidgets();
        diagram->Refocus();
        Settle();

        Type(kSolvable);
        main->Solve1Click();
        ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
        ASSERT_NE(TableWindowOf(tkArrays), nullptr);
        ASSERT_NE(TableWindowOf(tkIntegral), nullptr);
        ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("a"), Variable("x")}));
        FillColumnCells(*TableWindowOf(tkParametric), 1, 1, 3, false, 1, fkIncrement, 1);

        AddSelfUpdatingPlot(tkArrays);
        ASSERT_EQ(PlotRecList.size(), 1u);
        // The Debug window, from the summary of a problem short of an equation.
        Type("y = x + 1");
        answers = {QMessageBox::Yes};
        main->Solve1Click();
        ASSERT_NE(ChildWindows[wkDebug], nullptr);
        main->FormattedEquations1->trigger();
        main->SolutionForm->Refocus();
        main->Residuals1->trigger();
        Settle();
    }

    // The windows a person can bring to the front, in order.
    std::vector<platform::ChildWindow*> Windows() const
    {
        std::vector<platform::ChildWindow*> all = {equations, main->FormattedForm, main->SolutionForm,
                                                   main->ResidualForm, ChildWindows[wkDebug],
                                                   TDiagramForm::MainDiagram(), ChildWindows[wkPlot]};
        for (int kind : {tkArrays, tkIntegral, tkParametric})
            if (TTableForm* form = TableFormOf(kind))
                all.push_back(form);
        std::erase(all, nullptr);
        return all;
    }

    // What a person does with every window between two commands: each comes
    // to the front and is painted, the idle pass runs with it active, its
    // items are selected and clicked.
    void UseEveryWindow()
    {
        for (platform::ChildWindow* w : Windows()) {
            w->Refocus();
            Settle();
            main->Idle();
            main->Edit1Click();
            if (auto* widget = dynamic_cast<QWidget*>(w))
                widget->grab();
            if (w == main->FormattedForm) {
                main->SelectAll1->trigger();
                main->Idle();
                main->FormattedForm->grab();
                const auto& hits = main->FormattedForm->view.EquationHitList;
                if (!hits.empty()) {
                    const TLongRect r = hits.back().rect;
                    const QPoint at((r.left + r.right) / 2 - main->FormattedForm->Area->ScrollX(),
                                    (r.top + r.bottom) / 2 - main->FormattedForm->Area->ScrollY());
                    QTest::mouseClick(main->FormattedForm->Area->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                }
                main->Idle();
            } else if (w == main->ResidualForm) {
                for (int line = 1; line <= 12; ++line) {
                    main->ResidualForm->view.ClickY = line * DefaultLineHeight + 2;
                    main->ResidualForm->JumptoEqns();
                }
                main->ResidualForm->Refocus();
            } else if (w == main->SolutionForm) {
                main->SolutionForm->view.ToggleSelectionAt(40, 40);
                main->SelectAll1->trigger();
            } else if (auto* debug = dynamic_cast<TDebugForm*>(w)) {
                debug->SetActivationTick();
                QTest::qWait(110);
                for (int row = 1; row <= 8; ++row)
                    debug->MouseDownAt(0, 20, row * DefaultLineHeight + 8);
            }
            if (ChildWindows[wkPlot])
                PlotWindow().CheckHotWire();
            main->Idle();
        }
        main->Idle();
    }

    // What a step leaves for the windows to show: a solution, the last
    // iteration values of a calculation that failed, nothing calculated for
    // the equations as they stand, or whatever the step before left.
    enum class Leaves { Solution, LastIteration, Nothing, Unchanged };
    struct Step {
        const char* name;
        std::function<void()> run;
        Leaves leaves = Leaves::Unchanged;
        // The start of the Solution window's caption when it leaves results.
        const char* caption = "";
    };
    std::vector<Step> Steps()
    {
        return {
            {"a solve that succeeds",
             [this] {
                 Type(kSolvable);
                 main->Solve1Click();
                 EXPECT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
             },
             Leaves::Solution, "Solution"},
            {"Check", [this] { main->CheckFormat1->trigger(); }},
            {"a solve short of an equation, no Debug information",
             [this] {
                 Type("y = x + 1");
                 answers = {QMessageBox::No};
                 main->Solve1Click();
             },
             Leaves::Nothing},
            {"a solve short of an equation, with Debug information",
             [this] {
                 Type("y = x + 1\r\nB[1] = y");
                 answers = {QMessageBox::Yes};
                 main->Solve1Click();
             },
             Leaves::Nothing},
            {"a solve with an equation too many",
             [this] {
                 Type("x + y = 3\r\nx - y = 1\r\nx*y = 2");
                 answers = {QMessageBox::No};
                 main->Solve1Click();
                 EXPECT_FALSE(LastSolveSucceeded);
                 EXPECT_TRUE(Shown("overspecified"));
             },
             Leaves::Nothing},
            {"a solve that fails at an equation",
             [this] {
                 Type("x = 2\r\ny = ln(x - 3)");
                 main->Solve1Click();
                 EXPECT_FALSE(LastSolveSucceeded);
             },
             Leaves::LastIteration, "Last Iteration Values"},
            {"a compile that fails at an equation",
             [this] {
                 Type("x = 2\r\ny = (x + \r\n");
                 main->Solve1Click();
                 EXPECT_FALSE(LastSolveSucceeded);
             },
             Leaves::Nothing},
            {"a solve stopped at the iteration limit",
             [this] {
                 Type("x^2 + y = -1 + d\r\ny = 0.5*x\r\nB[2] = x");
                 StopCriteria.SetMaxIterations(1);
                 answers = {QMessageBox::Ok, QMessageBox::Cancel};
                 main->Solve1Click();
                 StopCriteria = FactoryStopCriteria();
                 EXPECT_FALSE(LastSolveSucceeded);
                 EXPECT_TRUE(Shown("failed to converge"));
             },
             Leaves::LastIteration, "Last Iteration Values"},
            {"Solve Table",
             [this] {
                 Type("x = a^2 + d\r\nB[1] = x\r\n$IntegralTable t:0.5 z\r\nz = INTEGRAL(x*t, t, 0, 1)");
                 WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
                 main->Calculate1Click();
                 Command(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
                 EXPECT_EQ(ErrorNumber, 0);
             },
             Leaves::Solution, "Solution of Run 3"},
            {"Solve Table that fails in a run",
             [this] {
                 Type("x = ln(a - 2) + d");
                 WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
                 Command(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
                 // a is 1, 2, 3: the first run's logarithm fails, and the box says which run.
                 EXPECT_TRUE(Shown("Run 1: "));
             },
             Leaves::LastIteration, "Last Iteration Values of Run 1"},
            {"Min/Max",
             [this] {
                 Type("f = (x - 2)^2 + 3 + d\r\nB[1] = f");
                 CompileIfChanged(true);
                 Var("x")->lowerLimit = -10;
                 Var("x")->upperLimit = 10;
                 MinMax(QStringLiteral("f"), QStringLiteral("x"), false);
                 EXPECT_TRUE(LastSolveSucceeded);
             },
             Leaves::Solution, "Solution"},
            {"Min/Max on equations that do not compile",
             [this] {
                 Type("f = (x - 2)^2 + \r\n");
                 Command(main->Calculate1, QStringLiteral("Min/Max"))->trigger();
                 EXPECT_FALSE(LastSolveSucceeded);
             },
             Leaves::Nothing},
            {"Uncertainty Propagation",
             [this] {
                 Type("x = 10\r\ny = 5 + d\r\nz = x*y\r\nB[1] = z");
                 WhenOpen<TUncert>([this](TUncert& d) {
                     Pick(d.ListBox1, QStringLiteral("z"));
                     Pick(d.ListBox2, QStringLiteral("x"));
                     Var("x")->uncertainty = 0.1L;
                     d.OK->click();
                     if (d.isVisible())
                         d.Cancel->click();
                 });
                 Command(main->Calculate1, QStringLiteral("Uncertainty Propagation"))->trigger();
                 EXPECT_TRUE(LastSolveSucceeded);
             },
             Leaves::Solution, "Results of uncertainty analysis for z"},
            {"Uncertainty Propagation short of an equation",
             [this] {
                 Type("z = x*y + d");
                 answers = {QMessageBox::No};
                 Command(main->Calculate1, QStringLiteral("Uncertainty Propagation"))->trigger();
                 EXPECT_FALSE(LastSolveSucceeded);
                 EXPECT_TRUE(Shown("underspecified"));
             },
             Leaves::Nothing},
            {"an Integral table whose integral fails",
             [this] {
                 Type("$IntegralTable t:0.25 z\r\nz = INTEGRAL(ln(0.6 - t), t, 0, 1)");
                 main->Solve1Click();
                 EXPECT_FALSE(LastSolveSucceeded);
             },
             Leaves::LastIteration, "Last Iteration Values"},
            {"Min/Max that fails midway",
             [this] {
                 // The golden step from u = 0.2 lands at 3.1666, beyond 2.5.
                 FailingMinMax(" + d\r\nB[1] = f");
                 EXPECT_FALSE(LastSolveSucceeded);
             },
             Leaves::LastIteration, "Last Iteration Values at u = 3.167"},
            {"Uncertainty Propagation that fails midway",
             [this] {
                 // x = 10 solves; x moved down by its step takes sqrt below 0.
                 Type("x = 10\r\ny = 5 + d\r\nz = sqrt(x - 10) + y\r\nB[1] = z");
                 WhenOpen<TUncert>([this](TUncert& d) {
                     Pick(d.ListBox1, QStringLiteral("z"));
                     Pick(d.ListBox2, QStringLiteral("x"));
                     Var("x")->uncertainty = 0.1L;
                     d.OK->click();
                     if (d.isVisible())
                         d.Cancel->click();
                 });
                 Command(main->Calculate1, QStringLiteral("Uncertainty Propagation"))->trigger();
                 EXPECT_FALSE(LastSolveSucceeded);
                 EXPECT_TRUE(Shown("square root of a negative number"));
             },
             Leaves::LastIteration, "Last Iteration Values at x = "},
            {"Escape during a solve",
             [this] {
                 Type("x^2 + y^2 = -1 + d\r\nx - y = 0.5");
                 StopCriteria.SetMaxIterations(2000000000);
                 QTimer::singleShot(300, main, [this] {
                     QCoreApplication::postEvent(equations->Memo,
                                                 new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                 });
                 main->Solve1Click();
                 StopCriteria = FactoryStopCriteria();
                 EXPECT_FALSE(LastSolveSucceeded);
             },
             Leaves::LastIteration, "Last Iteration Values"},
            {"Reset Guesses",
             [this] {
                 answers = {QMessageBox::Yes};
                 main->ResetGuesses1Click();
             }},
            {"Variable Information",
             [this] {
                 Type(kSolvable);
                 WhenOpen<TVarInfoDlg>([](TVarInfoDlg& d) { d.accept(); });
                 main->VariableInformation1->trigger();
             }},
        };
    }
    std::string FormattedShows()
    {
        TFormattedView& view = main->FormattedForm->view;
        view.clientWidth = 900;
        view.clientHeight = 3000;
        view.scrollX = view.scrollY = 0;
        view.lastContentHeight = 0;
        RecordingCanvas canvas;
        view.Paint(canvas);
        return Joined(canvas);
    }
    static std::string Caption(QWidget* window) { return qt::FromQString(window->windowTitle()); }

    // Each results window against the calculation the step left: the
    // Solution window's caption names it and its values are listed only
    // when one stands; the Residuals window lists residuals only of the
    // records a calculation solved, each line with its equation's text; the
    // Formatted Equations window says when the equations it would draw are
    // gone.
    void ExpectWindowsShowWhatTheStepLeft(const Step& step)
    {
        const std::string solution = SolutionShows();
        const bool nothing = solution.find("No calculation has been made for the equations as they stand.") !=
                             std::string::npos;
        switch (step.leaves) {
        case Leaves::Solution:
        case Leaves::LastIteration:
            EXPECT_FALSE(nothing) << solution;
            EXPECT_EQ(Caption(main->SolutionForm).rfind(step.caption, 0), 0u)
                << Caption(main->SolutionForm) << " after " << step.name;
            if (step.leaves == Leaves::Solution) {
                EXPECT_EQ(Caption(main->SolutionForm).find("Last Iteration"), std::string::npos);
            }
            break;
        case Leaves::Nothing:
            EXPECT_TRUE(nothing) << solution;
            EXPECT_EQ(Caption(main->SolutionForm).find("Solution of"), std::string::npos);
            break;
        case Leaves::Unchanged:
            break;
        }
        const std::string residuals = ResidualsShow();
        const bool noResiduals = residuals.find("No residuals:") != std::string::npos;
        if (step.leaves == Leaves::Nothing) {
            EXPECT_TRUE(noResiduals) << residuals;
        }
        if (!noResiduals) {
            EXPECT_EQ(residuals.find(" 0 equations"), std::string::npos) << residuals;
            for (const std::string& line : main->ResidualForm->view.LineTexts)
                EXPECT_FALSE(line.empty()) << residuals;
        }
        // A caption that names a calculation belongs to one that stands.
        if (Caption(main->ResidualForm) != "Residuals") {
            EXPECT_FALSE(noResiduals) << Caption(main->ResidualForm);
        }
        // The Arrays table says when its values are not a solution that stands.
        if (TTableForm* arrays = TableFormOf(tkArrays)) {
            const std::string caption = Caption(arrays);
            // (An uncertainty analysis solves without building it: the
            // table of an earlier problem stays, out of date.)
            if (step.leaves == Leaves::Solution) {
                EXPECT_TRUE(caption == "Arrays Table" || caption == "Arrays Table (out of date)")
                    << caption << " after " << step.name;
            } else if (step.leaves == Leaves::LastIteration) {
                EXPECT_NE(caption, "Arrays Table") << " after " << step.name;
            } else if (step.leaves == Leaves::Nothing) {
                EXPECT_NE(caption.find("(out of date)"), std::string::npos) << caption << " after " << step.name;
            }
        }
        const std::string formatted = FormattedShows();
        if (MainModule && !MainModule->equationList && !Text().empty()) {
            EXPECT_NE(formatted.find("The equations are not compiled"), std::string::npos) << formatted;
        }
    }
    std::string Text() const { return equations->Memo->Text(); }

    // Min/Max of one variable by another through its dialog, by the golden
    // section or by quadratic approximations.
    void MinMax(const QString& of, const QString& by, bool quadratic)
    {
        WhenOpen<TMinMaxDlg>([of, by, quadratic](TMinMaxDlg& d) {
            Pick(d.ListBox1, of);
            Pick(d.ListBox2, by);
            if (quadratic)
                d.Algorithm2->setChecked(true);
            d.OKBtn->click();
            if (d.isVisible())
                d.CancelBtn->click();
        });
        Command(main->Calculate1, QStringLiteral("Min/Max"))->trigger();
    }
    // Quadratic approximations from u = 0.2 within -2..5: the first step is a
    // golden one into the larger part, 0.2 + 0.61803399 * (5 - 0.2) = 3.1666,
    // where sqrt(2.5 - u) has no value (worked by hand from the method).
    void FailingMinMax(const std::string& more)
    {
        Type("f = (u - 3)^2 + sqrt(2.5 - u)" + more);
        CompileIfChanged(true);
        Var("u")->guess = 0.2L;
        Var("u")->lowerLimit = -2;
        Var("u")->upperLimit = 5;
        MinMax(QStringLiteral("f"), QStringLiteral("u"), true);
    }
    // Whether a box said so since the step began.
    bool Shown(const std::string& words) const
    {
        return std::any_of(shown.begin() + static_cast<std::ptrdiff_t>(std::min(shownBefore, shown.size())), shown.end(),
                           [&](const std::string& text) { return text.find(words) != std::string::npos; });
    }

    QAction* Command(QMenu* menu, const QString& caption) { return testing::MenuCommand(menu, caption); }

    // T at P = 500 and 600 kPa in a Parametric table (column 2).
    static constexpr const char* kSteamTable = "{P = 500}\r\nT = Temperature(Steam_IAPWS, P=P, x=0.5)";
    void SolveTable()
    {
        WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
        Command(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
    }
    static double FirstT() { return static_cast<double>(TableWindowOf(tkParametric)->Current().Column(2)->Value(1)); }
    static std::string HeaderOfT()
    {
        const TTableWindow& w = *TableWindowOf(tkParametric);
        std::string name, units;
        w.HeaderInfo(*w.Current().Column(2), name, units);
        return units;
    }
    // The table run in Celsius, then the unit system turned to kelvin and a
    // solve that gives T kelvin: the column's numbers stay Celsius.
    void CelsiusRunsThenAKelvinSolve()
    {
        Type(kSteamTable);
        CompileIfChanged(true);
        ASSERT_TRUE(NewParametricTable("Runs", 2, {Variable("P"), Variable("T")}));
        TableWindowOf(tkParametric)->SetmyCell(0, 1, 500, 1, 1, 1);
        TableWindowOf(tkParametric)->SetmyCell(0, 1, 600, 2, 1, 1);
        SolveTable();
        EXPECT_NEAR(FirstT(), 151.83, 0.01);
        EXPECT_EQ(HeaderOfT(), "C");

        WhenOpen<TUnitSysDlg>([](TUnitSysDlg& d) {
            d.KRbutton->setChecked(true);
            d.OKBtn->click();
        });
        main->UnitSystem1Click();
        Type("P = 500\r\nT = Temperature(Steam_IAPWS, P=P, x=0.5)");
        main->Solve1Click();
        ASSERT_TRUE(LastSolveSucceeded);
        EXPECT_EQ(Var("T")->units, "K");
        EXPECT_NEAR(FirstT(), 151.83, 0.01);
        EXPECT_EQ(HeaderOfT(), "C");
    }

    testing::TemporaryUserFolders folders;
    std::size_t shownBefore = 0;
};

// The trial: the Formatted Equations window open on "y = x + 1", then Solve;
// the summary's question is answered No, which forgets the compiled
// equations. The idle pass then asks the window whether anything is
// selected (for Copy): nothing is, and no freed record is read.
TEST_F(WindowRecordsTest, FormattedEquationsAfterTheSummaryIsDeclined)
{
    Type("y = x + 1");
    main->FormattedEquations1->trigger();
    TFormattedForm* form = main->FormattedForm;
    ASSERT_TRUE(form->Shown());
    form->Area->viewport()->repaint();
    ASSERT_FALSE(form->view.EquationHitList.empty());
    QCoreApplication::processEvents();
    main->Idle();
    main->Edit1Click();
    main->SelectAll1->trigger();
    ASSERT_TRUE(form->IsSelected());
    answers = {QMessageBox::No};
    main->Solve1Click();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find("Show Debug information?"), std::string::npos) << shown.back();
    EXPECT_EQ(MainModule->equationList, nullptr);  // forgotten
    main->Idle();
    EXPECT_FALSE(form->IsSelected());
    main->Edit1Click();
    EXPECT_FALSE(main->Copy1->isEnabled());
    // The problem completed and shown again: its hits name the equations
    // compiled anew.
    Type("y = x + 1\r\nx = 2");
    main->FormattedEquations1->trigger();
    main->Idle();
    form->Area->viewport()->repaint();
    ASSERT_EQ(form->view.EquationHitList.size(), 2u);
    EXPECT_EQ(form->view.HitEquation(form->view.EquationHitList[0]), MainModule->equationList);
    ASSERT_NE(MainModule->equationList, nullptr);
    EXPECT_EQ(form->view.HitEquation(form->view.EquationHitList[1]), MainModule->equationList->next);
    EXPECT_FALSE(form->IsSelected());
}

TEST_F(WindowRecordsTest, EveryWindowThroughEveryCalculation)
{
    OpenEveryWindow();
    const std::vector<Step> steps = Steps();
    const std::size_t windows = Windows().size();
    ASSERT_GE(windows, 9u);
    // Each step with each window in turn the active one as it starts.
    for (std::size_t k = 0; k < windows; ++k)
        for (const Step& step : steps) {
            const std::vector<platform::ChildWindow*> open = Windows();
            platform::ChildWindow* active = open[k % open.size()];
            SCOPED_TRACE(std::string(step.name) + " with " +
                         qt::FromQString(dynamic_cast<QWidget*>(active)->windowTitle()) + " active");
            active->Refocus();
            Settle();
            main->Idle();
            shownBefore = shown.size();
            step.run();
            answers.clear();
            Settle();
            main->Idle();
            ExpectWindowsShowWhatTheStepLeft(step);
            UseEveryWindow();
            // A window that reopens after a failed step finds the records it draws.
            if (!TableWindowOf(tkArrays) || !ChildWindows[wkDebug]) {
                Type(kSolvable);
                main->Solve1Click();
                if (!ChildWindows[wkDebug]) {
                    Type("y = x + 1");
                    answers = {QMessageBox::Yes};
                    main->Solve1Click();
                    answers.clear();
                }
                Settle();
            }
        }
}

// A Min/Max that fails midway, and a Solve Table that fails in its second
// run: the windows say whose values they show, and the box names the run.
TEST_F(WindowRecordsTest, AFailedSearchOrRunIsShownAsItsLastIterationValues)
{
    FailingMinMax("");
    EXPECT_FALSE(LastSolveSucceeded);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find("u = 3.167"), std::string::npos) << shown.back();
    main->Window1Click();
    ASSERT_TRUE(main->Solution1->isEnabled());
    main->Solution1->trigger();
    EXPECT_EQ(Caption(main->SolutionForm), "Last Iteration Values at u = 3.167");
    // Beside u = 3.167 stands nothing of another point: f has no value there
    // (2.5 - 3.167 < 0 under the root), and f at the guess u = 0.2 was
    // (0.2 - 3)^2 + sqrt(2.3) = 9.357.
    const std::string failed = SolutionShows();
    EXPECT_NE(failed.find("u = 3.167"), std::string::npos) << failed;
    EXPECT_NE(failed.find("f = (not computed)"), std::string::npos) << failed;
    EXPECT_EQ(failed.find("9.357"), std::string::npos) << failed;

    // q = 4 from a solve with a = 4; then a comes from the table: 5, 3, 6.
    Type("a = 4\r\nq = sqrt(a - 4) + a\r\nB[1] = q");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    ASSERT_NE(TableFormOf(tkArrays), nullptr);
    EXPECT_EQ(Caption(TableFormOf(tkArrays)), "Arrays Table");
    Type("{a = 4}\r\nq = sqrt(a - 4) + a\r\nB[1] = q");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("a"), Variable("q")}));
    TTableWindow& table = *TableWindowOf(tkParametric);
    for (const auto& [run, a] : {std::pair{1, 5}, {2, 3}, {3, 6}})
        table.SetmyCell(0, 1, a, run, 1, 1);
    main->Residuals1Click();
    shown.clear();
    WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
    Command(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Run 2: ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("square root of a negative number"), std::string::npos) << shown[0];
    // Run 1 solved: q = sqrt(5 - 4) + 5 = 6; runs 2 and 3 are empty.
    EXPECT_EQ(table.Current().Column(2)->Value(1), 6);
    EXPECT_EQ(table.Current().Column(2)->Value(2), NotSetValue);
    EXPECT_EQ(Caption(main->SolutionForm), "Last Iteration Values of Run 2");
    const std::string values = SolutionShows();
    EXPECT_NE(values.find("a = 3"), std::string::npos) << values;
    EXPECT_EQ(values.find("q = 4"), std::string::npos) << values;  // the earlier solve's
    EXPECT_EQ(Caption(main->ResidualForm), "Residuals of the Last Iteration Values of Run 2");
    // The Arrays table still holds the earlier solve's B[1] = q = 4, and says
    // that a later calculation stands.
    ASSERT_NE(TableFormOf(tkArrays), nullptr);
    EXPECT_EQ(TableWindowOf(tkArrays)->Current().Column(1)->Value(1), 4);
    EXPECT_EQ(Caption(TableFormOf(tkArrays)), "Arrays Table (out of date)");

    // All three runs solve once run 2 is 4: the values are those of run 3,
    // q = sqrt(2) + 6 = 7.414.
    table.SetmyCell(0, 1, 4, 2, 1, 1);
    WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
    Command(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
    EXPECT_EQ(Caption(main->SolutionForm), "Solution of Run 3");
    EXPECT_NE(SolutionShows().find("q = 7.414"), std::string::npos) << SolutionShows();
    EXPECT_EQ(Caption(main->ResidualForm), "Residuals of Run 3");
    ASSERT_NE(TableFormOf(tkArrays), nullptr);
    EXPECT_NEAR(TableWindowOf(tkArrays)->Current().Column(1)->Value(1), 6 + std::sqrt(2.0L), 1e-9);
    EXPECT_EQ(Caption(TableFormOf(tkArrays)), "Arrays Table");

    // A Solve that fails builds the Arrays table from its last iteration
    // values, and the caption says so.
    Type("c = 2\r\nB[1] = sqrt(c - 5) + 1");
    main->Solve1Click();
    ASSERT_FALSE(LastSolveSucceeded);
    ASSERT_NE(TableFormOf(tkArrays), nullptr);
    EXPECT_EQ(Caption(TableFormOf(tkArrays)), "Arrays Table (Last Iteration Values)");
    // An edit compiled into another problem leaves it out of date.
    Type("c = 9\r\nB[1] = sqrt(c - 5) + 1\r\nB[2] = 1");
    CompileIfChanged(true);
    EXPECT_EQ(Caption(TableFormOf(tkArrays)), "Arrays Table (Last Iteration Values) (out of date)");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    EXPECT_EQ(Caption(TableFormOf(tkArrays)), "Arrays Table");

    // A run that stops in a block of two unknowns: x^2 + y = a with
    // y = 0.5*x solves for a = 1.5 (x = 1) but has no real solution for
    // a = -1 (x^2 + 0.5*x + 1 >= 15/16). The Residuals window lists the
    // failing run's last iteration: never the zeros of a solve that stands.
    Type("x^2 + y = a\r\ny = 0.5*x");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 2, {Variable("a"), Variable("x")}));
    TTableWindow& block = *TableWindowOf(tkParametric);
    block.SetmyCell(0, 1, 1.5L, 1, 1, 1);
    block.SetmyCell(0, 1, -1, 2, 1, 1);
    StopCriteria.SetMaxIterations(30);
    answers = {QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Ok};
    WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
    Command(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
    StopCriteria = FactoryStopCriteria();
    answers.clear();
    EXPECT_NEAR(static_cast<double>(block.Current().Column(2)->Value(1)), 1, 1e-6);
    EXPECT_EQ(Caption(main->ResidualForm), "Residuals of the Last Iteration Values of Run 2");
    // Each line: the block, the relative and the absolute residual, the equation.
    const std::string residuals = ResidualsShow();
    std::smatch found;
    ASSERT_TRUE(std::regex_search(residuals, found, std::regex(R"(([0-9.]+E[-+][0-9]+)x\^2\+y=a)"))) << residuals;
    EXPECT_GE(std::stod(found[1].str()), 15.0 / 16) << residuals;
}

// What the Residuals and Formatted Equations windows show after
// calculations that never ran, and what the Integral and Parametric tables
// keep.
TEST_F(WindowRecordsTest, ResultsWindowsShowOnlyWhatWasSolved)
{
    // Declined at its summary: the equations are forgotten, and both windows say so.
    Type("y = x + 1");
    main->FormattedEquations1->trigger();
    main->Residuals1Click();
    answers = {QMessageBox::No};
    main->Solve1Click();
    ASSERT_FALSE(LastSolveSucceeded);
    EXPECT_NE(FormattedShows().find("The equations are not compiled"), std::string::npos);
    const std::string declined = ResidualsShow();
    EXPECT_NE(declined.find("No residuals:"), std::string::npos) << declined;
    EXPECT_EQ(declined.find("equations in"), std::string::npos) << declined;
    EXPECT_NE(SolutionShows().find("No calculation has been made"), std::string::npos);

    // Solved, then compiled anew for a Parametric table: the integral's
    // equation is compiled apart, and the residuals no longer stand.
    Type("$IntegralTable t:0.5 z\r\nz = INTEGRAL(2*t, t, 0, 1)\r\ny = z + a\r\na = 1");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    ASSERT_NE(TableWindowOf(tkIntegral), nullptr);
    main->Residuals1Click();
    // The integral's equation is listed with its text, its integration
    // variable in red, and the line that says what red means.
    auto listsTheIntegral = [this] {
        const std::string shows = ResidualsShow();
        const auto& lines = main->ResidualForm->view.LineTexts;
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("INTEGRAL(2*") != std::string::npos;
        })) << shows;
        EXPECT_NE(shows.find("Red font indicates integration variables."), std::string::npos) << shows;
        EXPECT_EQ(shows.find("No residuals:"), std::string::npos) << shows;
    };
    listsTheIntegral();
    testing::NewParametricTableOfEveryVariable(main->Tables1);
    ASSERT_NE(TableWindowOf(tkParametric), nullptr);
    const std::string recompiled = ResidualsShow();
    EXPECT_NE(recompiled.find("No residuals:"), std::string::npos) << recompiled;
    EXPECT_EQ(Caption(main->ResidualForm), "Residuals");
    // A compile of the same problem (Check Units compiles the text as it
    // stands) gives the texts back: the residuals of the solve are listed again.
    main->CheckUnitsClick();
    Settle();
    listsTheIntegral();

    // The integral deleted from the equations takes its table along.
    Type("y = 2 + a\r\na = 1");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    EXPECT_EQ(TableWindowOf(tkIntegral), nullptr);

    // The Formatted Equations window, open, draws what Solve (F2), Min/Max
    // (F4) and Uncertainty Propagation (F6) compile, the dialogs cancelled.
    const struct {
        const char* command;
        const char* text;
        std::function<void()> cancel;
    } compiling[] = {
        {"Solve", "x = 1\r\nb = 2\r\nf = (b - x)^2", [] {}},
        {"Min/Max", "x = 1\r\nb = 2\r\nf = (b - x)^2 + z",
         [] { WhenOpen<TMinMaxDlg>([](TMinMaxDlg& d) { d.CancelBtn->click(); }); }},
        {"Uncertainty Propagation", "x = 1\r\nb = 2\r\nf = (b - x)^2",
         [] { WhenOpen<TUncert>([](TUncert& d) { d.Cancel->click(); }); }},
    };
    for (const auto& c : compiling) {
        SCOPED_TRACE(c.command);
        Type("x = 1");
        main->FormattedEquations1->trigger();
        main->FormattedForm->Area->viewport()->repaint();
        ASSERT_EQ(main->FormattedForm->view.EquationHitList.size(), 1u);
        Type(c.text);
        // The edit's events run before the command's key: the windows the
        // edit released go (the Debug window of Check Units above).
        Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        c.cancel();
        Command(main->Calculate1, QString::fromLatin1(c.command))->trigger();
        // The event loop waits for the next key: the windows are drawn.
        QEventLoop waiting;
        QTimer::singleShot(200, &waiting, &QEventLoop::quit);
        waiting.exec();
        ASSERT_TRUE(main->FormattedForm->isVisible());
        EXPECT_EQ(main->FormattedForm->view.EquationHitList.size(), 3u);
    }
}

// A column header names the units of the numbers under it: Celsius numbers
// of a table run keep [C] after the unit system turned to kelvin and a
// solve gave T kelvin; the next table run writes kelvin under [K].
// Saturation temperature of water at 500 kPa: 151.83 C (IAPWS-IF97 tables),
// 424.98 K; at 600 kPa 158.83 C.
TEST_F(WindowRecordsTest, AColumnHeaderNamesTheUnitsOfItsNumbers)
{
    CelsiusRunsThenAKelvinSolve();
    Type(kSteamTable);
    SolveTable();
    EXPECT_NEAR(FirstT(), 424.98, 0.01);
    EXPECT_EQ(HeaderOfT(), "K");
}

// The same header after Save, New and Open: the document carries the units
// of the column's numbers.
TEST_F(WindowRecordsTest, AColumnHeaderKeepsTheUnitsOfItsNumbersInADocument)
{
    CelsiusRunsThenAKelvinSolve();
    const std::string file = (folders.root / "headers.kav").string();
    ASSERT_TRUE(SaveDocument(file, false, false, false));
    main->New1->trigger();
    OpenFileName(file);
    ASSERT_NE(TableWindowOf(tkParametric), nullptr);
    EXPECT_NEAR(FirstT(), 151.83, 0.01);
    EXPECT_EQ(HeaderOfT(), "C");
}

// Units and guesses as Variable Information shows them come back from a
// document saved after a table run or a Min/Max, as after a solve; units
// that a solve gave are still the solve's to replace. Units by the rule of
// automatic units: a property function's result solved alone gets the
// property's units (C, kJ/kg, m^3/kg in the C-kPa-kJ system, K after the
// unit system turns to kelvin); a variable solved in a block with others
// gets none, and the user's units stay as typed.
TEST_F(WindowRecordsTest, UnitsOfComputedResultsSurviveSaveAndOpen)
{
    const std::string steam = "T = Temperature(Steam_IAPWS, P=P, x=0.5)\r\n"
                              "h = Enthalpy(Steam_IAPWS, P=P, x=0.5)\r\nv = Volume(Steam_IAPWS, P=P, x=0.5)";
    auto solveTable = [this] {
        WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
        Command(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
        ASSERT_EQ(ErrorNumber, 0);
    };
    const struct Case {
        const char* name;
        std::string text;
        // Fills what the calculation needs once the text is compiled.
        std::function<void()> prepare;
        std::function<void()> calculate;
        std::map<std::string, std::string> units;
    } cases[] = {
        {"Solve", "P = 500 {[kPa]}\r\n" + steam, [] {},
         [this] {
             main->Solve1Click();
             ASSERT_TRUE(LastSolveSucceeded);
         },
         {{"P", "kPa"}, {"T", "C"}, {"h", "kJ/kg"}, {"v", "m^3/kg"}}},
        {"Solve Table", "{P = 500 {[kPa]}}\r\n" + steam,
         [this] {
             Var("P")->units = "kPa";
             ASSERT_TRUE(NewParametricTable("Runs", 2, {Variable("P"), Variable("T"), Variable("h"), Variable("v")}));
             TTableWindow& w = *TableWindowOf(tkParametric);
             w.SetmyCell(0, 1, 500, 1, 1, 1);
             w.SetmyCell(0, 1, 600, 2, 1, 1);
         },
         solveTable, {{"P", "kPa"}, {"T", "C"}, {"h", "kJ/kg"}, {"v", "m^3/kg"}}},
        // P given, f = (z - 2)^2 + v minimised by z: T, h and v are solved
        // alone before the search, with no Solve before it.
        {"Min/Max", "P = 500 {[kPa]}\r\n" + steam + "\r\nf = (z - 2)^2 + v",
         [this] {
             Var("z")->lowerLimit = -10;
             Var("z")->upperLimit = 10;
         },
         [this] {
             MinMax(QStringLiteral("f"), QStringLiteral("z"), false);
             ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
         },
         {{"P", "kPa"}, {"T", "C"}, {"h", "kJ/kg"}, {"v", "m^3/kg"}, {"f", ""}}},
        // T minimised by P: with P searched, T, h and v are solved in the
        // search's blocks, never alone: no units come of it.
        {"Min/Max by P", "{P = 500 {[kPa]}}\r\n" + steam,
         [this] {
             Var("P")->units = "kPa";
             Var("P")->guess = 500;
             Var("P")->lowerLimit = 400;
             Var("P")->upperLimit = 600;
         },
         [this] {
             MinMax(QStringLiteral("T"), QStringLiteral("P"), false);
             ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
         },
         {{"P", "kPa"}, {"T", ""}, {"h", ""}, {"v", ""}}},
    };
    // Each variable of Variable Information: its guess and the units its row
    // shows. (The Guess column itself shows a value that a calculation fixed,
    // after a table run the last run's, which a document opened has not run.)
    auto variableInformation = [] {
        CurrentModule = MainModule;
        TVarInfoDlg dialog;
        std::map<std::string, std::pair<real, std::string>> rows;
        for (int r = 0; r < static_cast<int>(dialog.DisplayList.size()); ++r)
            rows[dialog.CellText(r, 0)] = {MainModule->Variable(dialog.DisplayList[static_cast<std::size_t>(r)])->guess,
                                           dialog.CellText(r, 7)};
        return rows;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main->New1->trigger();
        Type(c.text);
        CompileIfChanged(true);
        Var("h")->guess = 2000;
        c.prepare();
        c.calculate();
        const auto shownBeforeSave = variableInformation();
        for (const auto& [name, text] : c.units) {
            ASSERT_EQ(Var(name)->units, text) << name;
            ASSERT_EQ(shownBeforeSave.at(name).second, text) << name;
        }

        const std::string file = (folders.root / "steam.kav").string();
        ASSERT_TRUE(SaveDocument(file, false, false, false));
        main->New1->trigger();
        ASSERT_EQ(MainModule->variableCount, 0);
        OpenFileName(file);
        for (const auto& [name, text] : c.units)
            EXPECT_EQ(Var(name)->units, text) << name;
        EXPECT_EQ(Var("h")->guess, 2000);
        EXPECT_FALSE(Var("P")->unitsAutomatic);
        EXPECT_EQ(Var("T")->unitsAutomatic, !c.units.at("T").empty());
        EXPECT_EQ(variableInformation(), shownBeforeSave);

        // Still the solve's: in kelvin after the unit system changes.
        WhenOpen<TUnitSysDlg>([](TUnitSysDlg& d) {
            d.KRbutton->setChecked(true);
            d.OKBtn->click();
        });
        main->UnitSystem1Click();
        c.calculate();
        EXPECT_EQ(Var("T")->units, c.units.at("T").empty() ? "" : "K");
        EXPECT_EQ(Var("P")->units, "kPa");
        WhenOpen<TUnitSysDlg>([](TUnitSysDlg& d) {
            d.CFbutton->setChecked(true);
            d.OKBtn->click();
        });
        main->UnitSystem1Click();
    }
}

// Check Units compiles the text as it stands, before any solve and after
// an edit of a text compiled before.
TEST_F(WindowRecordsTest, CheckUnitsChecksTheTextAsItStands)
{
    const std::string text = "R = 5 {[m]}\r\nh4 = Enthalpy(Steam_IAPWS, P=R, x=0)";
    auto checkUnits = [this] {
        main->CheckUnitsClick();
        auto* debug = dynamic_cast<TDebugForm*>(ChildWindows[wkDebug]);
        if (!debug)
            return std::string("no Debug window");
        RecordingCanvas canvas;
        debug->view.Paint(canvas);
        return Joined(canvas);
    };
    Type(text);
    std::string listed = checkUnits();
    EXPECT_NE(listed.find("h4=Enthalpy"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("No dimensional or unit conversion problems"), std::string::npos) << listed;

    Type("R = 5 {[kPa]}\r\nh4 = Enthalpy(Steam_IAPWS, P=R, x=0)");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    EXPECT_NE(checkUnits().find("No dimensional or unit conversion problems"), std::string::npos);
    Type(text);
    listed = checkUnits();
    EXPECT_NE(listed.find("h4=Enthalpy"), std::string::npos) << listed;
}

// An edit releases the Debug window, which goes at the next pass of the
// event loop. A Solve made before that pass (a test, or anything that edits
// and solves in one go) kept its results, but the window's going then threw
// its compile away: the Formatted window said the equations were not
// compiled. What releasing the window does to the problem is done at the
// edit, before the Solve.
TEST_F(WindowRecordsTest, ASolveRightAfterAnEditKeepsItsCompileWhenTheDebugWindowGoes)
{
    Type("R = 5 {[m]}\r\nh4 = Enthalpy(Steam_IAPWS, P=R, x=0)");
    main->CheckUnitsClick();
    ASSERT_NE(ChildWindows[wkDebug], nullptr);
    Type("x = 2\r\ny = x^2");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    const std::uint32_t countAfterSolve = CompileCount;
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ChildWindows[wkDebug], nullptr);
    EXPECT_FALSE(CompiledEquationsForgotten);
    EXPECT_EQ(CompileCount, countAfterSolve);
    EXPECT_EQ(static_cast<double>(Var("y")->value), 4);
}

// A right click on an equation of the Formatted Equations window after the
// text was edited selects that equation where it now stands, or nothing.
TEST_F(WindowRecordsTest, ARightClickInAnOlderCompileSelectsItsOwnEquationOrNothing)
{
    Type("a = 1\r\nb = 2 + a\r\nc = 3*b\r\nk = 4");
    main->FormattedEquations1->trigger();
    TFormattedForm* form = main->FormattedForm;
    form->Area->viewport()->repaint();
    ASSERT_EQ(form->view.EquationHitList.size(), 4u);
    const std::vector<TEquationHitRec> hits = form->view.EquationHitList;
    // Three lines above the last deleted, and "b" typed anew elsewhere.
    equations->Memo->SetText("k = 4\r\nb = 2 + a");
    auto rightClick = [&](std::size_t hit) {
        main->MdiArea->setActiveSubWindow(form);
        main->Idle();
        form->SetActivationTick();
        QTest::qWait(120);
        const TLongRect r = hits[hit].rect;
        QTest::mouseClick(form->Area->viewport(), Qt::RightButton, Qt::NoModifier,
                          QPoint((r.left + r.right) / 2 - form->Area->ScrollX(),
                                 (r.top + r.bottom) / 2 - form->Area->ScrollY()));
        return qt::FromQString(equations->Memo->textCursor().selectedText());
    };
    EXPECT_EQ(rightClick(3), "k = 4");
    EXPECT_EQ(equations->Memo->SelStart(), 0);
    EXPECT_EQ(rightClick(1), "b = 2 + a");
    EXPECT_EQ(rightClick(2), "");  // c = 3*b is gone
    EXPECT_EQ(rightClick(0), "");  // so is a = 1
}

// Min/Max with no degree of freedom because the Diagram window gives x: the
// box says so.
TEST_F(WindowRecordsTest, MinMaxSaysWhenTheDiagramSetsAVariable)
{
    Type("f = (x - 2)^2");
    CompileIfChanged(true);
    TDiagramTextRec input = NewDiagramTextItem(dtInput, 0);
    input.SetVariableNumber(static_cast<std::int16_t>(Variable("x")));
    input.SetValue(3);
    input.SetText("3");
    DiagramTextItems.push_back(input);
    TDiagramForm::MainDiagram()->Refocus();
    Settle();
    answers = {QMessageBox::No};
    Command(main->Calculate1, QStringLiteral("Min/Max"))->trigger();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find("The number of degrees of freedom is 0."), std::string::npos) << shown.back();
    EXPECT_NE(shown.back().find("x is set by an input field of the Diagram window."), std::string::npos)
        << shown.back();
    DiagramTextItems.clear();
}

// New leaves nothing calculated for the windows to show, whatever the last
// calculation was; Open shows the solution the document was saved with (its
// Solution window was open); a solve afterwards shows its own solution.
TEST_F(WindowRecordsTest, NewLeavesNothingCalculatedAndOpenTheStoredSolution)
{
    OpenEveryWindow();
    Type(kSolvable);
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    const std::string file = (folders.root / "solved.kav").string();
    ASSERT_TRUE(SaveDocument(file, false, false, false));
    const Step nothing{"New", nullptr, Leaves::Nothing};
    main->New1->trigger();
    Settle();
    main->Idle();
    ExpectWindowsShowWhatTheStepLeft(nothing);
    UseEveryWindow();
    OpenFileName(file);
    Settle();
    main->Idle();
    ExpectWindowsShowWhatTheStepLeft({"Open", nullptr, Leaves::Solution, "Solution"});
    UseEveryWindow();
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    ExpectWindowsShowWhatTheStepLeft({"a solve after Open", nullptr, Leaves::Solution, "Solution"});
}

// A value typed into a Diagram input field after a solve: the Solution
// window's values are those of the input before, and its caption says so.
TEST_F(WindowRecordsTest, ADiagramInputTypedAfterASolveMarksTheSolutionOutOfDate)
{
    OpenEveryWindow();
    Type(kSolvable);
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    EXPECT_EQ(Caption(main->SolutionForm), "Solution");
    std::size_t input = DiagramTextItems.size();
    for (std::size_t k = 0; k < DiagramTextItems.size(); ++k)
        if (DiagramTextItems[k].Kind() == dtInput)
            input = k;
    ASSERT_LT(input, DiagramTextItems.size());
    CommitDiagramInput(DiagramTextItems[input], 5);
    EXPECT_EQ(Caption(main->SolutionForm), "Solution (out of date)");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    EXPECT_EQ(Caption(main->SolutionForm), "Solution");
    // x + y = 3 + d and x - y = 1 with d = 5: x = 4.5 (by hand).
    EXPECT_NE(SolutionShows().find("x = 4.5"), std::string::npos) << SolutionShows();
}

// The Solution window's format undo after New: the variables it would give
// their old formats back to are gone; the new problem's are left alone.
TEST_F(WindowRecordsTest, FormatUndoDoesNotReachTheNextProblem)
{
    Type("a = 1\r\nb = 2");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    TSolutionForm* solution = main->SolutionForm;
    const std::int32_t a = Variable("a");
    solution->view.FormatUndoList = {{0, a, 3, {nfFixed, 2, 0}}};
    ResetForNewProblem();
    Type("c = 1\r\nd = 2");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    ASSERT_EQ(Variable("c"), a);  // the number a had
    const NumberFormat before = Var("c")->Format();
    const std::int16_t style = Var("c")->displayStyle;
    solution->doUndo();
    EXPECT_EQ(Var("c")->Format().kind, before.kind);
    EXPECT_EQ(Var("c")->Format().digits, before.digits);
    EXPECT_EQ(Var("c")->displayStyle, style);
}

} // namespace
} // namespace kav
