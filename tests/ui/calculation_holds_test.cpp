// A calculation lets mouse events and window closes through while it polls
// for Escape and while its progress window is up. A person who closes a
// window the calculation uses then (the Parametric table during Solve Table,
// a plot that updates itself, the Arrays or Integral table, the Diagram
// window or one of its child windows, the results windows, the Macro window
// whose lines run) must leave the calculation its ground: it ends as it
// would have, with its results in the tables, and nothing it stood on is
// freed under it, which the sanitizer build reports.
#include "started_program_test.h"
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_model.h"
#include "diagram/diagram_services.h"
#include "diagram/ui/diagram_form.h"
#include "platform/qt/qt_in_use.h"
#include "platform/qt/qt_services.h"
#include "plots/plot_records.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_dialogs.h"
#include "runtime/error_state.h"
#include "shell/macro_language.h"
#include "shell/ui/macro_window.h"
#include "shell/ui/main_window.h"
#include "solver/analysis_settings.h"
#include "solver/progress.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "solver/ui/minmax_dlg.h"
#include "solver/ui/progress_window.h"
#include "solver/ui/uncert_dlg.h"
#include "tables/lookup_tables.h"
#include "tables/table_commands.h"
#include "tables/table_model.h"
#include "tables/ui/table_dialogs.h"
#include "tables/ui/table_form.h"
#include "windows/compiled_text_state.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/formatted_form.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kav {
namespace {

using testing::Pick;
using testing::WhenOpen;

// How many runs the Parametric table has: enough that Solve Table polls
// many times.
constexpr int kRuns = 120;
// d, from the Diagram window's input.
constexpr double kD = 0.5;

// x of a (a column of the Parametric table, or set by an equation), an
// array for the Arrays table and an integral with its table.
constexpr const char* kTableEquations = "x = a^2 + d\r\nDUPLICATE i=1,3\r\n  B[i] = i*x\r\nEND\r\n"
                                        "$IntegralTable t:0.25 z\r\nz = INTEGRAL(2*t, t, 0, 1)\r\n";

class CalculationHoldsTest : public testing::StartedProgramTest {
protected:
    CalculationHoldsTest() : StartedProgramTest(30) {}

    static real Value(const std::string& name)
    {
        CurrentModule = MainModule;
        const std::int32_t n = FindVariableByName(name);
        return n > 0 ? MainModule->Variable(n)->value : NotSetValue;
    }

    // Every window a calculation draws into, open: the Diagram window with
    // an input (d) and an output field and a child window, the Arrays,
    // Integral, Parametric (kRuns runs of a = 1, 2, ...) and Lookup tables,
    // a plot of the Parametric table and one of the Arrays table that update
    // themselves, and the Formatted Equations, Solution and Residuals windows.
    void OpenEveryWindow()
    {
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
        AddHotArea("Inside", {300, 10, 380, 60}, 0);
        TDiagramForm::SyncChildWindows();
        ASSERT_NE(TDiagramForm::WindowOf(1), nullptr);
        diagram->RefreshWidgets();
        diagram->Refocus();
        TDiagramForm::WindowOf(1)->Refocus();

        Type(std::string("a = 3\r\n") + kTableEquations);
        main->Solve1Click();
        ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
        ASSERT_NE(TableWindowOf(tkArrays), nullptr);
        ASSERT_NE(TableWindowOf(tkIntegral), nullptr);
        Type(kTableEquations);
        ASSERT_TRUE(NewParametricTable("Runs", kRuns, {Variable("a"), Variable("x")}));
        FillColumnCells(*TableWindowOf(tkParametric), 1, 1, kRuns, false, 1, fkIncrement, 1);
        ASSERT_TRUE(NewLookupTable("Lookup", 3, 2));
        AddSelfUpdatingPlot(tkParametric);
        AddSelfUpdatingPlot(tkArrays);
        ASSERT_EQ(PlotRecList.size(), 2u);
        // The Diagram's input gives d = 0.5 from here on.
        DiagramTextItems[0].SetValue(kD);
        DiagramTextItems[0].SetText("0.5");
        diagram->RefreshWidgets();
        main->FormattedEquations1->trigger();
        main->SolutionForm->Refocus();
        main->Residuals1->trigger();
        for (int k = 0; k < 4; ++k)
            QCoreApplication::processEvents();
    }

    // The windows a person can close, each with its name.
    struct Target {
        std::string name;
        QPointer<QWidget> window;
        // When it is closed: at the first pass unless this says later.
        std::function<bool()> when = nullptr;
    };
    std::vector<Target> Targets()
    {
        std::vector<Target> all = {
            {"Formatted Equations", main->FormattedForm},
            {"Solution", main->SolutionForm},
            {"Residuals", main->ResidualForm},
            {"Diagram", TDiagramForm::MainDiagram()},
            {"child Diagram", TDiagramForm::WindowOf(1)},
            {"Plot", dynamic_cast<QWidget*>(ChildWindows[wkPlot])},
            {"Equations", equations},
        };
        for (auto [kind, name] : {std::pair{tkParametric, "Parametric"}, std::pair{tkLookup, "Lookup"},
                                  std::pair{tkArrays, "Arrays"}, std::pair{tkIntegral, "Integral"}})
            all.push_back({name, TableFormOf(kind)});
        if (MacroWindow)
            all.push_back({"Macro", MacroWindow});
        return all;
    }

    // Closes the windows, perPass at each pass of the event loop that comes
    // while the calculation runs (not a dialog's before it starts),
    // alternately by close(), as the close box does, and by the window
    // area's close of the active window, as its key and system menu do.
    void CloseDuringCalculation(std::vector<Target> targets, int perPass)
    {
        toClose = std::move(targets);
        closedWhileRunning.clear();
        closer = std::make_unique<QTimer>();
        closer->setInterval(0);
        QObject::connect(closer.get(), &QTimer::timeout, [this, perPass] {
            // The calculation itself runs (its progress stands), not a
            // dialog before it.
            for (int k = 0; k < perPass; ++k) {
                if (!ProgressDlg || toClose.empty())
                    return;
                Target t = toClose.front();
                if (t.when && !t.when())
                    return;
                toClose.erase(toClose.begin());
                // (A compile may have freed a table window the problem lost.)
                auto* sub = qobject_cast<QMdiSubWindow*>(t.window.data());
                if (sub && sub->mdiArea() && closedWhileRunning.size() % 2 == 1) {
                    sub->mdiArea()->setActiveSubWindow(sub);
                    sub->mdiArea()->closeActiveSubWindow();
                } else if (t.window) {
                    t.window->close();
                }
                closedWhileRunning.push_back(t.name);
            }
        });
        closer->start();
    }
    // After the command: every window was closed while it ran, and the
    // windows it did not free are still there to be painted and used.
    void ExpectAllClosedAndWindowsSound(const std::vector<Target>& targets, const std::string& calculation)
    {
        closer.reset();
        std::vector<std::string> names;
        for (const Target& t : targets)
            names.push_back(t.name);
        EXPECT_EQ(closedWhileRunning, names) << calculation << ": not every window was closed while it ran";
        EXPECT_EQ(qt::InUse::Waiting(), 0) << calculation;
        for (int k = 0; k < 4; ++k)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (std::size_t kind = 1; kind < ChildWindows.size(); ++kind)
            if (auto* w = dynamic_cast<QWidget*>(ChildWindows[kind])) {
                w->grab();
                ChildWindows[kind]->Refocus();
            }
        main->Idle();
    }

    // The Parametric table's column of x after a Solve Table: a^2 + d, d
    // from the Diagram window, a = 1, 2, ...
    static void ExpectRunsSolved(const std::string& calculation)
    {
        const TTableWindow* w = TableWindowOf(tkParametric);
        ASSERT_NE(w, nullptr) << calculation;
        ASSERT_EQ(w->Current().Rows, kRuns) << calculation;
        for (std::int32_t r = 1; r <= kRuns; ++r)
            EXPECT_NEAR(static_cast<double>(w->Current().Column(2)->Value(r)), double(r) * r + kD, 1e-9)
                << calculation << ", run " << r;
    }

    testing::TemporaryUserFolders folders;
    std::vector<Target> toClose;
    std::vector<std::string> closedWhileRunning;
    std::unique_ptr<QTimer> closer;
};

TEST_F(CalculationHoldsTest, WindowsClosedWhileACalculationRunsLeaveItItsResults)
{
    OpenEveryWindow();
    if (HasFatalFailure())
        return;
    struct Case {
        const char* name;
        std::function<void()> run;
        // How many windows go at each pass of its event loop: one where it
        // is long enough, else all at its first.
        int perPass = 1;
    };
    constexpr int kAllAtOnce = 100;
    const std::vector<Case> cases = {
        {"Solve Table",
         [this] {
             Type(kTableEquations);
             // Without the Diagram's input d takes its guess, 1.
             WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) {
                 d.UseDiagramW->setChecked(true);
                 d.OKBtn->click();
             });
             testing::MenuCommand(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
             EXPECT_EQ(ErrorNumber, 0);
             ExpectRunsSolved("Solve Table");
         }},
        {"Solve with an Integral table",
         [this] {
             Type(std::string("a = 3\r\n") + kTableEquations);
             main->Solve1Click();
             EXPECT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
             // The integral of 2t from 0 to 1, and 3^2 + d.
             EXPECT_NEAR(static_cast<double>(Value("z")), 1.0, 1e-6);
             EXPECT_NEAR(static_cast<double>(Value("x")), 9.0 + kD, 1e-9);
             const TTableWindow* integral = TableWindowOf(tkIntegral);
             ASSERT_NE(integral, nullptr);
             EXPECT_EQ(integral->Current().Rows, 5);
         },
         kAllAtOnce},
        {"Min/Max",
         [this] {
             Type("f = (u - 2)^2 + 3 + d\r\nB[1] = f");
             CompileIfChanged(true);
             CurrentModule = MainModule;
             MainModule->Variable(Variable("u"))->lowerLimit = -10;
             MainModule->Variable(Variable("u"))->upperLimit = 10;
             WhenOpen<TMinMaxDlg>([](TMinMaxDlg& d) {
                 Pick(d.ListBox1, QStringLiteral("f"));
                 Pick(d.ListBox2, QStringLiteral("u"));
                 d.OKBtn->click();
                 if (d.isVisible())
                     d.CancelBtn->click();
             });
             testing::MenuCommand(main->Calculate1, QStringLiteral("Min/Max"))->trigger();
             EXPECT_TRUE(LastSolveSucceeded);
             EXPECT_NEAR(static_cast<double>(Value("u")), 2.0, 1e-3);
             EXPECT_NEAR(static_cast<double>(Value("f")), 3.0 + kD, 1e-6);
         },
         kAllAtOnce},
        {"Uncertainty Propagation",
         [this] {
             Type("x = 10\r\ny = 5 + d\r\nz = x*y\r\nB[1] = z");
             WhenOpen<TUncert>([](TUncert& d) {
                 Pick(d.ListBox1, QStringLiteral("z"));
                 Pick(d.ListBox2, QStringLiteral("x"));
                 CurrentModule = MainModule;
                 MainModule->Variable(FindVariableByName("x"))->uncertainty = 0.1L;
                 d.OK->click();
                 if (d.isVisible())
                     d.Cancel->click();
             });
             testing::MenuCommand(main->Calculate1, QStringLiteral("Uncertainty Propagation"))->trigger();
             EXPECT_TRUE(LastSolveSucceeded);
             EXPECT_NEAR(static_cast<double>(Value("z")), 10 * (5 + kD), 1e-9);
         },
         kAllAtOnce},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each calculation starts with every window shown and the table's
        // equations in place.
        for (const Target& t : Targets())
            if (t.window && t.name != "Macro")
                if (auto* child = dynamic_cast<platform::ChildWindow*>(t.window.data()))
                    child->Show();
        const std::vector<Target> targets = Targets();
        CloseDuringCalculation(targets, c.perPass);
        c.run();
        ExpectAllClosedAndWindowsSound(targets, c.name);
    }
}

// The Macro window's lines run a Solve and a Solve Table; the Macro window
// and every other window are closed meanwhile. The run ends with the
// table solved, and the Macro window, whose close frees it, is gone after.
TEST_F(CalculationHoldsTest, ClosingTheMacroWindowAndOthersDuringItsPlay)
{
    OpenEveryWindow();
    if (HasFatalFailure())
        return;
    MacroFileName = (folders.root / "closing.kmf").string();
    CreateMacroWindow(*main);
    ASSERT_NE(MacroWindow, nullptr);
    MacroWindow->MacroMemo->setPlainText(QString::fromStdString(
        "Solve\nSolveTable 'Runs' Rows=1.." + std::to_string(kRuns) + "\nSolve\nSolveTable 'Runs' Rows=1.." +
        std::to_string(kRuns) + "\n"));
    MacroWindow->MacroMemo->document()->setModified(false);
    QPointer<TMacroWindow> macro = MacroWindow;
    // The Macro window goes last, in the Solve Table of its second line: the
    // run ends at the next line.
    std::vector<Target> targets = Targets();
    ASSERT_EQ(targets.back().name, "Macro");
    targets.back().when = [] { return CurrentTableRun >= 2; };
    CloseDuringCalculation(targets, 1);
    macro->PlayB->click();
    ExpectAllClosedAndWindowsSound(targets, "PLAY");
    ExpectRunsSolved("PLAY");
    EXPECT_TRUE(macro.isNull());
    EXPECT_EQ(MacroWindow, nullptr);
}

} // namespace
} // namespace kav
