// The windows that draw from the compiled problem stay open while Check,
// Solve (succeeding, and failing in each way), Solve Table, Min/Max,
// Uncertainty Propagation and an Integral table run, each window in turn
// the active one. Between the steps the idle pass runs and every window is
// painted, selected in and clicked as a person would. A window that kept the
// address of a record that a compile, a solve or a reset freed reads freed
// memory here, which the sanitizer build reports.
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
#include "variables/ui/var_info_dlg.h"
#include "windows/compiled_text_state.h"
#include "windows/recording_canvas.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/formatted_form.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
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

class WindowRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::BeforeProgramStart();
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        DisposeProblemModel();
        StopCriteria = FactoryStopCriteria();
        LastSolveSucceeded = 0;
        MinMaxSettings = ResetMinMaxSettings();
        UncertaintySettings = ResetUncertaintySettings();
        program = std::make_unique<KavProgram>();
        ASSERT_TRUE(program->Start({"/HIDE"}));
        main = program->MainWindow();
        main->showNormal();
        main->resize(1100, 750);
        equations = program->Equations();
        Preferences.SetFlag(PreferencesRec::kArraysWindow, true);
        messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
        host = dynamic_cast<qt::QtHost*>(platform::Current().host);
        ASSERT_TRUE(messages && host);
        messages->aboutToShow = testing::AnswerFromScript(answers, shown);
        host->progressShown = testing::PressContinue(10);
    }
    void TearDown() override
    {
        if (messages)
            messages->aboutToShow = nullptr;
        if (host)
            host->progressShown = nullptr;
        TMinMaxDlg::editBounds = nullptr;
        PlotWindow().DisposeAll();
        for (int k = tkParametric; k <= tkIntegral; ++k)
            DestroyTableWindow(k);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.reset();
        CommandHooks = ShellCommandHooks{};
        DisposeProblemModel();
        StopCriteria = FactoryStopCriteria();
        MinMaxSettings = ResetMinMaxSettings();
        UncertaintySettings = ResetUncertaintySettings();
        testing::ResetProgramState();
    }

    void Type(const std::string& text)
    {
        equations->Memo->SetText(text);
        // As typing does: the compiled problem no longer matches the text.
        SetCompiledTextCurrent(false);
    }
    static std::int32_t Variable(const std::string& name)
    {
        CurrentModule = MainModule;
        const std::int32_t n = FindVariableByName(name);
        return n != 0 ? n : AddVariable(name);
    }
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

        {
            TPlotSetup setup(false, false, main);
            const int arrays = setup.WhichTableBox->findData(tkArrays);
            ASSERT_GE(arrays, 0);
            setup.WhichTableBox->setCurrentIndex(arrays);
            setup.WhichTableBoxChange();
            setup.ListBoxX->setCurrentRow(0);
            setup.ListBoxY->item(setup.ListBoxY->count() - 1)->setSelected(true);
            setup.AutoUpdate->setChecked(true);
            setup.OKBtnClick();
            ASSERT_EQ(PlotRecList.size(), 1u);
        }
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

    struct Step {
        const char* name;
        std::function<void()> run;
    };
    std::vector<Step> Steps()
    {
        return {
            {"a solve that succeeds",
             [this] {
                 Type(kSolvable);
                 main->Solve1Click();
                 EXPECT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
             }},
            {"Check", [this] { main->CheckFormat1->trigger(); }},
            {"a solve short of an equation, no Debug information",
             [this] {
                 Type("y = x + 1");
                 answers = {QMessageBox::No};
                 main->Solve1Click();
             }},
            {"a solve short of an equation, with Debug information",
             [this] {
                 Type("y = x + 1\r\nB[1] = y");
                 answers = {QMessageBox::Yes};
                 main->Solve1Click();
             }},
            {"a solve with an equation too many",
             [this] {
                 Type("x + y = 3\r\nx - y = 1\r\nx*y = 2");
                 answers = {QMessageBox::No};
                 main->Solve1Click();
                 EXPECT_FALSE(LastSolveSucceeded);
                 EXPECT_TRUE(Shown("overspecified"));
             }},
            {"a solve that fails at an equation",
             [this] {
                 Type("x = 2\r\ny = ln(x - 3)");
                 main->Solve1Click();
                 EXPECT_FALSE(LastSolveSucceeded);
             }},
            {"a compile that fails at an equation",
             [this] {
                 Type("x = 2\r\ny = (x + \r\n");
                 main->Solve1Click();
                 EXPECT_FALSE(LastSolveSucceeded);
             }},
            {"a solve stopped at the iteration limit",
             [this] {
                 Type("x^2 + y = -1 + d\r\ny = 0.5*x\r\nB[2] = x");
                 StopCriteria.SetMaxIterations(1);
                 answers = {QMessageBox::Ok, QMessageBox::Cancel};
                 main->Solve1Click();
                 StopCriteria = FactoryStopCriteria();
                 EXPECT_FALSE(LastSolveSucceeded);
                 EXPECT_TRUE(Shown("failed to converge"));
             }},
            {"Solve Table",
             [this] {
                 Type("x = a^2 + d\r\nB[1] = x\r\n$IntegralTable t:0.5 z\r\nz = INTEGRAL(x*t, t, 0, 1)");
                 WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
                 main->Calculate1Click();
                 Command(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
                 EXPECT_EQ(ErrorNumber, 0);
             }},
            {"Solve Table that fails in a run",
             [this] {
                 Type("x = ln(a - 2) + d");
                 WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
                 Command(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
             }},
            {"Min/Max",
             [this] {
                 Type("f = (x - 2)^2 + 3 + d\r\nB[1] = f");
                 CompileIfChanged(true);
                 Var("x")->lowerLimit = -10;
                 Var("x")->upperLimit = 10;
                 WhenOpen<TMinMaxDlg>([](TMinMaxDlg& d) {
                     Pick(d.ListBox1, QStringLiteral("f"));
                     Pick(d.ListBox2, QStringLiteral("x"));
                     d.OKBtn->click();
                     if (d.isVisible())
                         d.CancelBtn->click();
                 });
                 Command(main->Calculate1, QStringLiteral("Min/Max"))->trigger();
                 EXPECT_TRUE(LastSolveSucceeded);
             }},
            {"Min/Max on equations that do not compile",
             [this] {
                 Type("f = (x - 2)^2 + \r\n");
                 Command(main->Calculate1, QStringLiteral("Min/Max"))->trigger();
                 EXPECT_FALSE(LastSolveSucceeded);
             }},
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
             }},
            {"Uncertainty Propagation short of an equation",
             [this] {
                 Type("z = x*y + d");
                 answers = {QMessageBox::No};
                 Command(main->Calculate1, QStringLiteral("Uncertainty Propagation"))->trigger();
                 EXPECT_FALSE(LastSolveSucceeded);
                 EXPECT_TRUE(Shown("underspecified"));
             }},
            {"an Integral table whose integral fails",
             [this] {
                 Type("$IntegralTable t:0.25 z\r\nz = INTEGRAL(ln(0.6 - t), t, 0, 1)");
                 main->Solve1Click();
                 EXPECT_FALSE(LastSolveSucceeded);
             }},
            {"Variable Information",
             [this] {
                 Type(kSolvable);
                 WhenOpen<TVarInfoDlg>([](TVarInfoDlg& d) { d.accept(); });
                 main->VariableInformation1->trigger();
             }},
        };
    }

    // Whether a box said so since the step began.
    bool Shown(const std::string& words) const
    {
        return std::any_of(shown.begin() + static_cast<std::ptrdiff_t>(std::min(shownBefore, shown.size())), shown.end(),
                           [&](const std::string& text) { return text.find(words) != std::string::npos; });
    }

    QAction* Command(QMenu* menu, const QString& caption)
    {
        for (QAction* a : menu->actions()) {
            QString text = a->text();
            text.remove(QLatin1Char('&'));
            if (text == caption)
                return a;
        }
        ADD_FAILURE() << qt::FromQString(caption);
        static QAction none;
        return &none;
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    TKAV_D* main = nullptr;
    TEquationForm* equations = nullptr;
    qt::QtMessages* messages = nullptr;
    qt::QtHost* host = nullptr;
    std::vector<std::string> shown;
    std::size_t shownBefore = 0;
    std::deque<QMessageBox::StandardButton> answers;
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
