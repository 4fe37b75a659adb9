// The analyses from the menus of the running program, offscreen: Min/Max
// and Min/Max Table, uncertainty propagation once and over a table, and the
// linear regression with its statistics. Each dialog is filled in as a user
// fills it, and the results are read from what the windows show. Pictures of
// the dialogs go to test-artifacts.
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/fakes.h"
#include "plots/plot_records.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_dialogs.h"
#include "plots/ui/plot_form.h"
#include "runtime/error_state.h"
#include "shell/command_hooks.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "solver/analysis_settings.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "solver/curve_fit.h"
#include "solver/ui/analysis_commands.h"
#include "solver/ui/curve_fit_dlg.h"
#include "solver/ui/curve_fit_stats_dlg.h"
#include "solver/solve_table.h"
#include "solver/ui/minmax_dlg.h"
#include "solver/ui/progress_window.h"
#include "solver/ui/regression_dlg.h"
#include "solver/ui/uncert_dlg.h"
#include "tables/lookup_tables.h"
#include "tables/table_commands.h"
#include "tables/table_model.h"
#include "tables/ui/table_dialogs.h"
#include "tables/ui/table_form.h"
#include "windows/recording_canvas.h"
#include "windows/solution_view.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/solution_form.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QRadioButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <fstream>
#include <functional>
#include <sstream>

namespace kav {
namespace {

QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

using testing::Pick;
using testing::WhenOpen;

class AnalysisDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
        DisposeProblemModel();
        StopCriteria = FactoryStopCriteria();
        LastSolveSucceeded = 0;
        MinMaxSettings = ResetMinMaxSettings();
        UncertaintySettings = ResetUncertaintySettings();
        program = std::make_unique<KavProgram>();
        ASSERT_TRUE(program->Start({"/HIDE"}));
        main = program->MainWindow();
        main->showNormal();
        main->resize(1000, 700);
        messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
        host = dynamic_cast<qt::QtHost*>(platform::Current().host);
        ASSERT_TRUE(messages && host);
        messages->aboutToShow = testing::AnswerFromScript(answers, shown);
        host->progressShown = testing::PressContinue(20);
    }

    // y = 2 exp(x/2) for x = 1 .. 6, plotted from its Parametric table.
    void PlotTheExponential()
    {
        Type("y = 2*exp(0.5*x)\r\n");
        CompileIfChanged(true);
        ASSERT_TRUE(NewParametricTable("Table 1", 6, {Variable("x"), Variable("y")}));
        FillColumnCells(*TableFormOf(tkParametric)->Table(), 1, 1, 6, false, 1, fkIncrement, 1);
        SolveTables(1, 1, 6, "1", "6");
        ASSERT_EQ(ErrorNumber, 0);
        {
            TPlotSetup setup(false, false, main);
            setup.ListBoxX->setCurrentRow(0);
            setup.ListBoxY->item(1)->setSelected(true);
            setup.OKBtnClick();
        }
        ASSERT_EQ(PlotRecList.size(), 1u);
    }

    void TearDown() override
    {
        messages->aboutToShow = nullptr;
        host->progressShown = nullptr;
        TMinMaxDlg::editBounds = nullptr;
        PlotWindow().DisposeAll();
        for (int k = tkParametric; k <= tkIntegral; ++k)
            DestroyTableWindow(k);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.reset();
        CommandHooks = ShellCommandHooks{};
        DisposeProblemModel();
        MinMaxSettings = ResetMinMaxSettings();
        UncertaintySettings = ResetUncertaintySettings();
        testing::ResetProgramState();
    }

    void Type(const std::string& text)
    {
        program->Equations()->Memo->SetText(text);
        ProblemCompiled = false;
        main->Idle();
    }
    QAction* Command(QMenu* menu, const QString& caption) { return testing::MenuCommand(menu, caption); }
    static TVariableRec* Var(const std::string& name)
    {
        CurrentModule = MainModule;
        return MainModule->Variable(FindVariableByName(name));
    }
    static std::int32_t Variable(const std::string& name)
    {
        CurrentModule = MainModule;
        const std::int32_t n = FindVariableByName(name);
        return n != 0 ? n : AddVariable(name);
    }
    std::string SolutionText()
    {
        RecordingCanvas canvas;
        main->SolutionForm->view.Paint(canvas);
        return canvas.All();
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    TKAV_D* main = nullptr;
    qt::QtMessages* messages = nullptr;
    qt::QtHost* host = nullptr;
    std::vector<std::string> shown;
    std::deque<QMessageBox::StandardButton> answers;
};

TEST_F(AnalysisDialogsTest, MinMaxFromTheMenuAsksForBoundsAndShowsTheMinimum)
{
    Type("f = (x - 2)^2 + (y + 1)^2 + 3\r\ny = 2*x - 5 + z\r\n");
    // The bounds are given in the Variable Information dialog that Bounds opens.
    TMinMaxDlg::editBounds = [](QWidget*) {
        for (const char* name : {"x", "z"}) {
            Var(name)->lowerLimit = -10;
            Var(name)->upperLimit = 10;
        }
    };
    answers = {QMessageBox::Yes};  // message 240: set the bounds now
    bool listed = false;
    WhenOpen<TMinMaxDlg>([&](TMinMaxDlg& d) {
        EXPECT_EQ(d.Select->text(), QStringLiteral("Select 2"));
        EXPECT_EQ(d.Algorithm1->text(), QStringLiteral("Direct search method"));
        listed = d.ListBox1->count() == 4;
        Pick(d.ListBox1, QStringLiteral("f"));
        // The objective cannot be an independent variable as well.
        Pick(d.ListBox2, QStringLiteral("f"));
        EXPECT_FALSE(d.ListBox2->findItems(QStringLiteral("f"), Qt::MatchExactly).first()->isSelected());
        // A third choice beyond the two degrees of freedom displaces the
        // first other one in the list.
        Pick(d.ListBox2, QStringLiteral("y"));
        Pick(d.ListBox2, QStringLiteral("z"));
        Pick(d.ListBox2, QStringLiteral("x"));
        EXPECT_FALSE(d.ListBox2->findItems(QStringLiteral("y"), Qt::MatchExactly).first()->isSelected());
        d.TolV->setText(QStringLiteral("1E-9"));
        d.MaxItV->setText(QStringLiteral("5000"));
        d.grab().save(ArtifactPath(QStringLiteral("minmax_dialog.png")));
        d.OKBtn->click();
        if (d.isVisible())
            d.CancelBtn->click();
    });
    Command(main->Calculate1, QStringLiteral("Min/Max"))->trigger();
    EXPECT_TRUE(listed);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], qt::FromQString(qt::ToQString(LoadMessageText(240))));
    ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
    EXPECT_NEAR(static_cast<double>(Var("f")->value), 3.0, 1e-7);
    EXPECT_NEAR(static_cast<double>(Var("x")->value), 2.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(Var("y")->value), -1.0, 1e-3);
    const std::string text = SolutionText();
    EXPECT_NE(text.find("Minimization of f(x,z)"), std::string::npos) << text;
    EXPECT_TRUE(main->SolutionForm->isVisible());
    EXPECT_FALSE(MinMaxRequested);
}

// The names typed in a list only move to the entry; the selection changes
// by Space or a click, and it is limited by the keys as by the mouse.
using testing::Chosen;
using testing::TypeName;

TEST_F(AnalysisDialogsTest, MinMaxIndependentsChosenWithTheKeys)
{
    Type("f = (x - 2)^2 + (y + 1)^2 + 3\r\ny = 2*x - 5 + z\r\n");
    QStringList afterTyping, afterSpace, afterObjective, afterTwo, afterThird;
    WhenOpen<TMinMaxDlg>([&](TMinMaxDlg& d) {
        Pick(d.ListBox1, QStringLiteral("f"));
        d.ListBox2->setFocus();
        TypeName(d.ListBox2, QStringLiteral("y"));
        afterTyping = Chosen(d.ListBox2);
        QTest::keyClick(d.ListBox2, Qt::Key_Space);
        afterSpace = Chosen(d.ListBox2);
        // The objective is refused as an independent variable.
        TypeName(d.ListBox2, QStringLiteral("f"));
        QTest::keyClick(d.ListBox2, Qt::Key_Space);
        afterObjective = Chosen(d.ListBox2);
        TypeName(d.ListBox2, QStringLiteral("z"));
        QTest::keyClick(d.ListBox2, Qt::Key_Space);
        afterTwo = Chosen(d.ListBox2);
        // Two degrees of freedom: a third choice displaces the first other one.
        TypeName(d.ListBox2, QStringLiteral("x"));
        QTest::keyClick(d.ListBox2, Qt::Key_Space);
        afterThird = Chosen(d.ListBox2);
        d.CancelBtnClick();
    });
    Command(main->Calculate1, QStringLiteral("Min/Max"))->trigger();
    EXPECT_TRUE(afterTyping.isEmpty()) << qt::FromQString(afterTyping.join(QLatin1Char(',')));
    EXPECT_EQ(afterSpace, QStringList{QStringLiteral("y")});
    EXPECT_EQ(afterObjective, QStringList{QStringLiteral("y")});
    EXPECT_EQ(afterTwo, (QStringList{QStringLiteral("y"), QStringLiteral("z")}));
    EXPECT_EQ(afterThird, (QStringList{QStringLiteral("x"), QStringLiteral("z")}));
}

// The Solution window's calculation time counts the calculation only: not
// the time the person spends in the Min/Max or uncertainty dialog, nor the
// wait for the progress summary's Continue button.
TEST_F(AnalysisDialogsTest, TheCalculationTimeLeavesOutTheTimeSpentInTheDialogs)
{
    platform::testing::FakeClock clock;
    platform::Services replacement;
    replacement.clock = &clock;
    platform::ScopedServices scope(replacement);
    host->progressShown = [&clock](TProgressWindow& window) {
        if (window.Continue->isVisible()) {
            clock.Advance(5000);
            QTimer::singleShot(20, window.Continue, [&window] { window.Continue->click(); });
        }
    };

    Type("f = (x - 2)^2 + 3\r\n");
    CompileIfChanged(true);
    Var("x")->lowerLimit = -10;
    Var("x")->upperLimit = 10;
    WhenOpen<TMinMaxDlg>([&](TMinMaxDlg& d) {
        Pick(d.ListBox1, QStringLiteral("f"));
        Pick(d.ListBox2, QStringLiteral("x"));
        clock.Advance(32000);  // the person reads the dialog
        d.OKBtn->click();
    });
    Command(main->Calculate1, QStringLiteral("Min/Max"))->trigger();
    ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
    EXPECT_LT(CalculationEndTick - CalculationStartTick, 100u);
    EXPECT_NE(SolutionText().find("Calculation time = 0.0 sec"), std::string::npos) << SolutionText();

    Type("x = 10\r\ny = 5\r\nz = x*y\r\n");
    WhenOpen<TUncert>([&](TUncert& d) {
        Pick(d.ListBox1, QStringLiteral("z"));
        Pick(d.ListBox2, QStringLiteral("x"));
        Var("x")->uncertainty = 0.1L;
        clock.Advance(32000);
        d.OK->click();
    });
    Command(main->Calculate1, QStringLiteral("Uncertainty Propagation"))->trigger();
    ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
    EXPECT_LT(CalculationEndTick - CalculationStartTick, 100u);
}

// The question whether to double the limit on calls stands open 30 s: the
// person's time, left out of the calculation time as the dialog's is.
TEST_F(AnalysisDialogsTest, TheCalculationTimeLeavesOutTheQuestionToDoubleTheCallLimit)
{
    platform::testing::FakeClock clock;
    platform::Services replacement;
    replacement.clock = &clock;
    platform::ScopedServices scope(replacement);
    const std::string doubleLimit = LoadMessageText(239);
    int asked = 0;
    messages->aboutToShow = [&](QMessageBox& box) {
        shown.push_back(qt::FromQString(box.text()));
        QMessageBox::StandardButton press = box.standardButtons() & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::No;
        if (qt::FromQString(box.text()) == doubleLimit) {
            ++asked;
            clock.Advance(30000);
            press = QMessageBox::No;
        }
        QTimer::singleShot(0, &box, [&box, press] { box.button(press)->click(); });
    };
    Type("f = (x - 2)^2 + 3\r\n");
    CompileIfChanged(true);
    Var("x")->lowerLimit = -10;
    Var("x")->upperLimit = 10;
    WhenOpen<TMinMaxDlg>([&](TMinMaxDlg& d) {
        Pick(d.ListBox1, QStringLiteral("f"));
        Pick(d.ListBox2, QStringLiteral("x"));
        d.MaxItV->setText(QStringLiteral("3"));  // too few calls: the question comes
        d.OKBtn->click();
    });
    Command(main->Calculate1, QStringLiteral("Min/Max"))->trigger();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
    EXPECT_LT(CalculationEndTick - CalculationStartTick, 100u);
    EXPECT_NE(SolutionText().find("Calculation time = 0.0 sec"), std::string::npos) << SolutionText();
}

// After Solve Table the Solution window that stands open shows the values
// of the run just made, every line of them, without a click: what its last
// paint drew is read back.
TEST_F(AnalysisDialogsTest, TheSolutionWindowIsRepaintedAfterSolveTable)
{
    Type("Tcond = 40\r\nCOP = 300/(Tcond + 20)\r\n");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
    TSolutionForm* solution = main->SolutionForm;
    ASSERT_TRUE(solution->isVisible());
    std::string painted;
    const auto draw = solution->Area->paint;
    solution->Area->paint = [&painted, draw, solution](QPainter& p) {
        draw(p);
        RecordingCanvas canvas;
        solution->view.Paint(canvas);
        painted = canvas.All();
    };
    solution->Area->viewport()->repaint();
    // Each name and each value is a text of its own.
    ASSERT_NE(painted.find("Tcond\n = 40 \n"), std::string::npos) << painted;

    // Tcond now comes from the table: 30 in the first run, 35 in the last.
    Type("COP = 300/(Tcond + 20)\r\n");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Table 1", 2, {Variable("Tcond"), Variable("COP")}));
    FillColumnCells(*TableWindowOf(tkParametric), 1, 1, 2, false, 30, fkIncrement, 5);
    painted.clear();
    WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
    Command(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
    ASSERT_EQ(ErrorNumber, 0) << (shown.empty() ? "" : shown.back());
    for (int k = 0; k < 5; ++k)
        QApplication::processEvents();
    solution->Area->paint = draw;
    EXPECT_NE(painted.find("Tcond\n = 35 \n"), std::string::npos) << painted;
    EXPECT_NE(painted.find("COP\n = 5.455 \n"), std::string::npos) << painted;
    EXPECT_EQ(painted.find(" = 40 "), std::string::npos) << painted;
    EXPECT_EQ(painted.find(" = 30 "), std::string::npos) << painted;
    EXPECT_EQ(painted.find("COP\n = 5 \n"), std::string::npos) << painted;
    EXPECT_EQ(painted.find("COP\n = 6 \n"), std::string::npos) << painted;
}

// A solve that warns: the 20 s the offer to list the warnings stands open
// are the person's, not the calculation's, whether the solve ended in a
// progress summary (a block of two equations) or not (single unknowns).
TEST_F(AnalysisDialogsTest, TheCalculationTimeLeavesOutTheWarningsBox)
{
    platform::testing::FakeClock clock;
    platform::Services replacement;
    replacement.clock = &clock;
    platform::ScopedServices scope(replacement);
    int offers = 0;
    auto* usual = &messages->aboutToShow;
    const auto answer = *usual;
    *usual = [&](QMessageBox& box) {
        if (box.text().contains(QStringLiteral("warning messages were generated"))) {
            ++offers;
            clock.Advance(20000);
        }
        answer(box);
    };
    // A compressed liquid's properties are estimated with a warning.
    const char* problems[] = {
        "h = Enthalpy(R134a, T=0, P=2000)\r\n",
        "x + y = 3\r\nx - y = 1\r\nh = Enthalpy(R134a, T=x, P=2000)\r\n",
    };
    for (const char* problem : problems) {
        SCOPED_TRACE(problem);
        Type(problem);
        const int before = offers;
        main->Solve1Click();
        ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
        EXPECT_EQ(offers, before + 1);
        EXPECT_LT(CalculationEndTick - CalculationStartTick, 100u);
        EXPECT_NE(SolutionText().find("Calculation time = 0.0 sec"), std::string::npos) << SolutionText();
    }
    *usual = answer;
}

TEST_F(AnalysisDialogsTest, MinMaxTableFillsTheRunsOfItsTable)
{
    Type("f = (x - a)^2 + 2*a\r\n");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Table 1", 3, {Variable("a"), Variable("x"), Variable("f")}));
    TTableWindow& w = *TableWindowOf(tkParametric);
    FillColumnCells(w, 1, 1, 3, false, 1, fkIncrement, 1);
    Var("x")->lowerLimit = -10;
    Var("x")->upperLimit = 10;
    WhenOpen<TMinMaxDlg>([&](TMinMaxDlg& d) {
        EXPECT_TRUE(d.TableGroupBox->isVisible());
        EXPECT_TRUE(d.windowTitle().startsWith(QStringLiteral("Minimize or Maximize Table")));
        // The input column is not offered.
        EXPECT_TRUE(d.ListBox1->findItems(QStringLiteral("a"), Qt::MatchExactly).isEmpty());
        Pick(d.ListBox1, QStringLiteral("f"));
        Pick(d.ListBox2, QStringLiteral("x"));
        d.TolV->setText(QStringLiteral("1E-9"));
        d.OKBtn->click();
    });
    Command(main->Calculate1, QStringLiteral("Min/Max Table"))->trigger();
    ASSERT_EQ(ErrorNumber, 0) << (shown.empty() ? "" : shown.back());
    for (std::int32_t r = 1; r <= 3; ++r)
        EXPECT_NEAR(static_cast<double>(w.Current().Column(2)->Value(r)), r, 1e-4) << r;
}

TEST_F(AnalysisDialogsTest, UncertaintyPropagationWithItsGridAndResults)
{
    Type("x = 10\r\ny = 5\r\nz = x*y\r\n");
    WhenOpen<TUncert>([&](TUncert& d) {
        EXPECT_FALSE(d.OK->isEnabled());
        Pick(d.ListBox1, QStringLiteral("z"));
        Pick(d.ListBox2, QStringLiteral("x"));
        Pick(d.ListBox2, QStringLiteral("y"));
        EXPECT_TRUE(d.OK->isEnabled());
        WhenOpen<TMeasuredUncertainties>([](TMeasuredUncertainties& g) {
            EXPECT_EQ(g.Grid->rowCount(), 2);
            EXPECT_EQ(g.Grid->item(0, 3)->text(), QStringLiteral("unspecified"));
            // Refused text keeps the cell; a number is taken.
            EXPECT_FALSE(g.GridSetEditText(0, 3, QStringLiteral("ten")));
            EXPECT_TRUE(g.GridSetEditText(0, 3, QStringLiteral("0.1")));
            g.GridMouseDown(1, 4);  // make y's uncertainty relative
            EXPECT_TRUE(g.GridSetEditText(1, 4, QStringLiteral("0.01")));
            EXPECT_EQ(g.Grid->item(1, 4)->text(), QStringLiteral("0.01"));
            EXPECT_EQ(g.Grid->item(1, 3)->text(), QString());
            g.grab().save(ArtifactPath(QStringLiteral("measured_uncertainties.png")));
            g.OK->click();
        });
        d.SetUncertB->click();
        d.grab().save(ArtifactPath(QStringLiteral("uncertainty_dialog.png")));
        d.OK->click();
    });
    Command(main->Calculate1, QStringLiteral("Uncertainty Propagation"))->trigger();
    ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
    // dz/dx = 5 with 0.1; dz/dy = 10 with 0.05: sqrt(0.25 + 0.25).
    EXPECT_NEAR(static_cast<double>(Var("z")->uncertainty), 0.7071067811865, 1e-9);
    EXPECT_EQ(main->SolutionForm->windowTitle(), QStringLiteral("Results of uncertainty analysis for z"));
    const std::string text = SolutionText();
    EXPECT_NE(text.find(" = 50\xB1" "0.7071 "), std::string::npos) << text;
    EXPECT_NE(text.find("x = 5"), std::string::npos) << text;   // dz/dx
    EXPECT_NE(text.find("y = 10"), std::string::npos) << text;  // dz/dy
    main->SolutionForm->grab().save(ArtifactPath(QStringLiteral("uncertainty_solution.png")));
}

TEST_F(AnalysisDialogsTest, UncertaintyPropagationTableShowsEachRunsUncertainty)
{
    Type("z = x*y\r\n");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Table 1", 2, {Variable("x"), Variable("y"), Variable("z")}));
    TTableWindow& w = *TableWindowOf(tkParametric);
    for (std::int32_t r = 1; r <= 2; ++r) {
        w.SetmyCell(0, 1, 10 * r, r, 1, 1);
        w.SetmyCell(0, 1, 2, r, 2, 1);
    }
    Var("x")->uncertainty = 0.5L;
    Var("y")->uncertainty = 0.1L;
    WhenOpen<TUncert>([&](TUncert& d) {
        EXPECT_TRUE(d.SpinFirst->isVisible());
        Pick(d.ListBox1, QStringLiteral("z"));
        Pick(d.ListBox2, QStringLiteral("x"));
        Pick(d.ListBox2, QStringLiteral("y"));
        // The measured variables take their values from the table, run by
        // run: the grid says so rather than showing the no-value mark.
        WhenOpen<TMeasuredUncertainties>([](TMeasuredUncertainties& g) {
            ASSERT_EQ(g.Grid->rowCount(), 2);
            for (int r = 0; r < 2; ++r)
                EXPECT_EQ(g.Grid->item(r, 1)->text(), QStringLiteral("table")) << r;
            g.OK->click();
        });
        d.SetUncertB->click();
        d.OK->click();
    });
    Command(main->Calculate1, QStringLiteral("Uncertainty Propagation Table"))->trigger();
    ASSERT_EQ(ErrorNumber, 0) << (shown.empty() ? "" : shown.back());
    TTableForm* form = TableFormOf(tkParametric);
    ASSERT_NE(form, nullptr);
    // Run 2: x = 20, y = 2: sqrt((2*0.5)^2 + (20*0.1)^2) = 2.236.
    EXPECT_EQ(form->Model->index(1, 2).data().toString(), QStringLiteral("40\u00B12.236"));
    form->grab().save(ArtifactPath(QStringLiteral("uncertainty_table.png")));
}

TEST_F(AnalysisDialogsTest, LinearRegressionOfALookupTableWithStatisticsAndCopy)
{
    // The NIST StRD Norris data (tests/analyses/data/norris.dat).
    std::ifstream in(std::string(KAV_SOURCE_DIR) + "/tests/analyses/data/norris.dat");
    std::vector<std::pair<double, double>> rows;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') {
            std::istringstream fields(line);
            double y = 0, x = 0;
            fields >> y >> x;
            rows.push_back({y, x});
        }
    ASSERT_EQ(rows.size(), 36u);
    ASSERT_TRUE(NewLookupTable("Norris", 36, 2));
    TTableWindow& w = *TableWindowOf(tkLookup);
    w.Current().Column(1)->Name = "y";
    w.Current().Column(2)->Name = "x";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        w.Current().Column(1)->Values[r] = rows[r].first;
        w.Current().Column(2)->Values[r] = rows[r].second;
    }
    std::string equation, statsText;
    WhenOpen<TLinearRegressionDlg>([&](TLinearRegressionDlg& d) {
        EXPECT_EQ(d.WhichTableBox->currentData().toInt(), tkLookup);
        Pick(d.ListBox1, QStringLiteral("y"));
        Pick(d.ListBox2, QStringLiteral("x"));
        EXPECT_EQ(d.EquationBuffer, "y=a0+a1*x+a2*x^2");
        d.SpinDown->click();
        EXPECT_EQ(d.EquationBuffer, "y=a0+a1*x");
        // Clicking a term selects it; Exclude crosses it out, Include brings it back.
        QCoreApplication::processEvents();
        d.Image->repaint();
        const QPoint inside = d.TermRects[1].center();
        d.ImageMouseDown(inside);
        EXPECT_EQ(d.SelectedTerm, 1);
        EXPECT_EQ(d.ExcludeBtn->text(), QStringLiteral("Exclude"));
        d.ExcludeBtnClick();
        EXPECT_EQ(d.Excluded[1], 1);
        d.ImageMouseDown(inside);
        EXPECT_EQ(d.ExcludeBtn->text(), QStringLiteral("Include"));
        d.ExcludeBtnClick();
        EXPECT_EQ(d.Excluded[1], 0);
        d.grab().save(ArtifactPath(QStringLiteral("linear_regression_model.png")));
        d.OKBtn->click();
        equation = d.EquationBuffer;
        EXPECT_EQ(d.OKBtn->text(), QStringLiteral("Copy"));
        EXPECT_EQ(d.Cancel->text(), QStringLiteral("Done"));
        d.Image->repaint();
        d.grab().save(ArtifactPath(QStringLiteral("linear_regression_fitted.png")));
        WhenOpen<TLinRegressStatsDlg>([&](TLinRegressStatsDlg& s) {
            statsText = qt::FromQString(s.NoPts->text() + "|" + s.rms->text() + "|" + s.R2->text() + "|" +
                                        s.Grid->item(1, 1)->text() + "|" + s.Grid->item(1, 2)->text());
            s.grab().save(ArtifactPath(QStringLiteral("linear_regression_stats.png")));
            s.Clipbox->setChecked(true);
            s.OKBtn->click();
        });
        d.StatsBtn->click();
        // Back from the statistics the dialog starts over.
        EXPECT_EQ(d.OKBtn->text(), QStringLiteral("Fit"));
        d.Cancel->click();
    });
    Command(main->Tables1, QStringLiteral("Linear Regression"))->trigger();
    EXPECT_EQ(equation, "y=-0.26232+1.0021*x");
    EXPECT_EQ(statsText, "No. points = 36|rms = 8.8480E-01|R^2 = 100.00%|  1.002117E+00|  4.297968E-04");
    EXPECT_EQ(platform::Current().clipboard->GetText(), "  -2.623231E-01\t  2.328182E-01\r\n  1.002117E+00\t  4.297968E-04");
}

// The columns of a regression chosen with the keys: the equation and Fit follow.
TEST_F(AnalysisDialogsTest, LinearRegressionColumnsChosenWithTheKeys)
{
    ASSERT_TRUE(NewLookupTable("Pairs", 3, 2));
    TTableWindow& w = *TableWindowOf(tkLookup);
    w.Current().Column(1)->Name = "y";
    w.Current().Column(2)->Name = "x";
    for (std::size_t r = 0; r < 3; ++r) {
        w.Current().Column(1)->Values[r] = 2.0 * static_cast<double>(r) + 1;
        w.Current().Column(2)->Values[r] = static_cast<double>(r);
    }
    std::string proposed, chosen;
    bool fit = false;
    WhenOpen<TLinearRegressionDlg>([&](TLinearRegressionDlg& d) {
        d.ListBox1->setFocus();
        QTest::keyClick(d.ListBox1, Qt::Key_Down);
        QTest::keyClick(d.ListBox1, Qt::Key_Up);
        d.ListBox2->setFocus();
        TypeName(d.ListBox2, QStringLiteral("x"));
        proposed = d.EquationBuffer;
        QTest::keyClick(d.ListBox2, Qt::Key_Space);
        chosen = d.EquationBuffer;
        fit = d.OKBtn->isEnabled();
        d.Cancel->click();
    });
    Command(main->Tables1, QStringLiteral("Linear Regression"))->trigger();
    EXPECT_EQ(proposed, "");
    EXPECT_EQ(chosen.rfind("y=a0+a1*x", 0), 0u) << chosen;  // the order is the last one chosen
    EXPECT_TRUE(fit);
}

TEST_F(AnalysisDialogsTest, CurveFitGuessesAndStatistics)
{
    // A user equation using a0 and a2 only, fitted to points on 1 + 0.5 x^2.
    CurveFitSettings = TCurveFitSettingsRec{};
    TCurveFitState s;
    s.XNameText = "X";
    s.YNameText = "Y";
    s.SetPoints({0, 1, 2, 3}, {1, 1.5, 3, 5.5});
    CurveFitSettings.FitKind = cfUserEquation;
    ASSERT_TRUE(s.CheckUserEqn("Y = a0 + a2*X^2"));
    {
        TcfGuessDlg guesses(s);
        EXPECT_EQ(guesses.windowTitle(), QStringLiteral("Y = a0 + a2*X^2"));
        EXPECT_EQ(guesses.Grid->item(0, 0)->text(), QStringLiteral("    a0"));
        EXPECT_EQ(guesses.Grid->item(1, 0)->text(), QStringLiteral("    a2"));
        EXPECT_EQ(guesses.Grid->item(2, 1)->text(), QString());
        EXPECT_EQ(guesses.Grid->item(0, 1)->text(), QStringLiteral("  1.0000E+00"));
        // A bad lower limit in row 2: its guess is stored, its limits are not.
        guesses.Grid->item(0, 1)->setText(QStringLiteral("0.5"));
        guesses.Grid->item(1, 1)->setText(QStringLiteral("2"));
        guesses.Grid->item(1, 2)->setText(QStringLiteral("low"));
        guesses.OKBtnClick();
        EXPECT_EQ(guesses.result(), 0);
        EXPECT_EQ(s.CoefficientRecord(0)->guess, 0.5L);
        EXPECT_EQ(s.CoefficientRecord(1)->guess, 2);
        EXPECT_EQ(guesses.Grid->currentRow(), 1);
        EXPECT_EQ(guesses.Grid->currentColumn(), 2);
        guesses.Grid->item(1, 2)->setText(QStringLiteral("-10"));
        // At least two iterations.
        guesses.MaxIt->setText(QStringLiteral("1"));
        guesses.OKBtnClick();
        EXPECT_EQ(guesses.result(), 0);
        guesses.MaxIt->setText(QStringLiteral("2"));
        guesses.OKBtnClick();
        EXPECT_EQ(guesses.result(), QDialog::Accepted);
        EXPECT_EQ(CurveFitSettings.MaxIterations, 2);
        EXPECT_EQ(s.CoefficientRecord(1)->lowerLimit, -10);
        guesses.grab().save(ArtifactPath(QStringLiteral("curve_fit_guesses.png")));
    }
    CurveFitSettings.MaxIterations = 100;
    s.DoCurveFit();
    ASSERT_EQ(ErrorNumber, 0);
    TCFStatsDlg stats(s);
    EXPECT_EQ(stats.NoPts->text(), QStringLiteral("No. points = 4"));
    EXPECT_EQ(stats.R2->text(), QStringLiteral("No. iterations = ") + QString::number(CurveFitSettings.IterationsDone));
    EXPECT_EQ(stats.Grid->item(0, 1)->text(), QStringLiteral("  1.000000E+00"));
    EXPECT_EQ(stats.Grid->item(1, 1)->text(), QString());  // a1 is not in the equation
    EXPECT_EQ(stats.Grid->item(2, 1)->text(), QStringLiteral("  5.000000E-01"));
    stats.grab().save(ArtifactPath(QStringLiteral("curve_fit_statistics.png")));
    // Both columns of the rows: value, tab, error, carriage return each.
    stats.Grid->setRangeSelected(QTableWidgetSelectionRange(0, 1, 2, 2), true);
    EXPECT_TRUE(stats.Clipbox->isChecked());
    auto cell = [&stats](int row, int column) { return qt::FromQString(stats.Grid->item(row, column)->text()); };
    EXPECT_EQ(stats.CopyText(), cell(0, 1) + "\t" + cell(0, 2) + "\r" + cell(2, 1) + "\t" + cell(2, 2) + "\r");
    // The values alone: separated by carriage returns, with no final separator.
    stats.Grid->clearSelection();
    stats.Grid->setRangeSelected(QTableWidgetSelectionRange(0, 1, 2, 1), true);
    EXPECT_EQ(stats.CopyText(), "  1.000000E+00\r  5.000000E-01");
    stats.OKBtnClick();
    EXPECT_NE(platform::Current().clipboard->GetText().find("5.000000E-01"), std::string::npos);
    ReleaseCurveFitEquation();
    CurveFitSettings = TCurveFitSettingsRec{};
}

TEST_F(AnalysisDialogsTest, CurveFitOfAPlottedCurveAddsTheFittedCurveAndItsEquation)
{
    ASSERT_NO_FATAL_FAILURE(PlotTheExponential());
    CurveFitSettings = TCurveFitSettingsRec{};
    std::string drawn, statistics;
    WhenOpen<TCurveFitDlg>([&](TCurveFitDlg& d) {
        EXPECT_EQ(d.ListBox->count(), 1);
        EXPECT_TRUE(d.ListBox->item(0)->text().startsWith(QStringLiteral("1.  ")));
        // The names come from the curve's variables.
        EXPECT_EQ(d.XName->text(), QStringLiteral("x"));
        EXPECT_EQ(d.YName->text(), QStringLiteral("y"));
        d.ExpoB->click();
        EXPECT_EQ(d.OKBtn->text(), QStringLiteral("Fit"));
        EXPECT_FALSE(d.StatsBtn->isEnabled());
        d.OKBtn->click();
        EXPECT_EQ(d.OKBtn->text(), QStringLiteral("Plot"));
        d.MakeEqn(true);
        drawn = d.EquationText;
        d.PaintEqn->repaint();
        d.grab().save(ArtifactPath(QStringLiteral("curve_fit_dialog.png")));
        WhenOpen<TCFStatsDlg>([&](TCFStatsDlg& s) {
            statistics = qt::FromQString(s.NoPts->text() + "|" + s.R2->text() + "|" + s.Grid->item(1, 1)->text());
            s.OKBtn->click();
        });
        d.StatsBtn->click();
        d.LegendBox->setChecked(true);
        d.CopyBox->setChecked(true);
        d.OKBtn->click();
    });
    main->Plots1->aboutToShow();
    Command(main->Plots1, QStringLiteral("Curve Fit"))->trigger();
    EXPECT_EQ(drawn, "y=2\xB7" "exp(0.5\xB7x)");
    EXPECT_EQ(statistics, "No. points = 6|R^2 = 100.00%|  5.000000E-01");
    EXPECT_EQ(platform::Current().clipboard->GetText(), "y=2*exp(0.5*x)");
    // The fitted curve: 31 points over the source's X range, on the fit's own kind.
    TPlotRec& plot = PlotRecList[0];
    ASSERT_EQ(plot.Curves.size(), 2u);
    const TCurveRec& fitted = plot.Curves[1];
    EXPECT_EQ(fitted.PointCount(), 31);
    EXPECT_EQ(fitted.CurveNumber(), 2);
    EXPECT_EQ(fitted.SourceTableKind(), 1 - 2000);
    EXPECT_EQ(fitted.XValues.front(), 1);
    EXPECT_EQ(fitted.XValues.back(), 6);
    EXPECT_NEAR(static_cast<double>(fitted.YValues.back()), 2 * std::exp(3.0), 1e-9);
    EXPECT_EQ(plot.TextItemList.back().Text(), drawn);
    EXPECT_EQ(plot.TextItemList.back().LegendSymbol(), 2);
    // The equation stands clear of the scale numbers under the frame.
    PlotFormWindow()->grab();
    const CanvasRect numbers = PlotWindow().ScaleNumberBounds[paLowerX];
    ASSERT_LE(numbers.left, numbers.right);
    EXPECT_GE(plot.TextItemList.back().Bounds().top, numbers.bottom);
    EXPECT_FALSE(DocumentSaved);
    PlotFormWindow()->grab().save(ArtifactPath(QStringLiteral("curve_fit_plot.png")));

    // A user equation with the guesses given in their dialog: a second fit
    // of the same curve, its equation placed 12 units below the first.
    std::string userText;
    WhenOpen<TCurveFitDlg>([&](TCurveFitDlg& d) {
        d.ListBox->setCurrentRow(0);
        d.UserB->click();
        EXPECT_TRUE(d.UserEqn->isVisible());
        EXPECT_TRUE(d.UserEqn->toPlainText().startsWith(QStringLiteral("Enter your equation here in the form y = f(x).")));
        d.UserEqn->setPlainText(QStringLiteral("y = a0*exp(a1*x)"));
        WhenOpen<TcfGuessDlg>([](TcfGuessDlg& g) {
            g.Grid->item(0, 1)->setText(QStringLiteral("1"));
            g.Grid->item(1, 1)->setText(QStringLiteral("0.1"));
            g.OKBtn->click();
        });
        d.OKBtn->click();
        ASSERT_EQ(d.OKBtn->text(), QStringLiteral("Plot"));
        d.MakeEqn(true);
        userText = d.EquationText;
        d.LegendBox->setChecked(true);
        d.OKBtn->click();
    });
    Command(main->Plots1, QStringLiteral("Curve Fit"))->trigger();
    EXPECT_EQ(userText, "y = 2*EXP(0.5*x)");
    ASSERT_EQ(plot.Curves.size(), 3u);
    EXPECT_EQ(plot.Curves[2].SourceTableKind(), 1 - 5000);
    const std::size_t n = plot.TextItemList.size();
    EXPECT_EQ(plot.TextItemList[n - 1].Bounds().top, plot.TextItemList[n - 2].Bounds().top + 12);
    ReleaseCurveFitEquation();
    CurveFitSettings = TCurveFitSettingsRec{};
}

// The fitted curve joins its plot as every curve does: a plot that holds
// 1,000 curves takes none more, and says so.
TEST_F(AnalysisDialogsTest, TheFittedCurveKeepsToTheCurvesAPlotHolds)
{
    ASSERT_NO_FATAL_FAILURE(PlotTheExponential());
    TPlotRec& plot = PlotRecList[0];
    plot.Curves.resize(kMaxPlotCurves, plot.Curves[0]);
    const std::size_t texts = plot.TextItemList.size();
    CurveFitSettings = TCurveFitSettingsRec{};
    shown.clear();
    bool fitted = false;
    WhenOpen<TCurveFitDlg>([&](TCurveFitDlg& d) {
        d.ExpoB->click();
        d.OKBtn->click();
        fitted = d.OKBtn->text() == QStringLiteral("Plot");
        d.LegendBox->setChecked(true);
        d.OKBtn->click();
    });
    main->Plots1->aboutToShow();
    Command(main->Plots1, QStringLiteral("Curve Fit"))->trigger();
    EXPECT_TRUE(fitted);
    EXPECT_EQ(plot.Curves.size(), static_cast<std::size_t>(kMaxPlotCurves));
    EXPECT_EQ(plot.TextItemList.size(), texts);
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        "The fitted curve was not made: the plot holds 1000 curves, as many as a plot may hold."),
              shown.end());
    CurveFitSettings = TCurveFitSettingsRec{};
}

TEST_F(AnalysisDialogsTest, TheAnalysisCommandsAreEnabledWhenTheirDataExist)
{
    Type("z = x*y\r\nx = 2\r\n");
    const auto enabled = [this](QMenu* menu, const char* caption) {
        emit menu->aboutToShow();
        QAction* a = Command(menu, QString::fromLatin1(caption));
        return a && a->isEnabled();
    };
    EXPECT_TRUE(enabled(main->Calculate1, "Min/Max"));
    EXPECT_TRUE(enabled(main->Calculate1, "Uncertainty Propagation"));
    // The table forms need a Parametric table, regression any table, the
    // curve fit a plot.
    EXPECT_FALSE(enabled(main->Calculate1, "Min/Max Table"));
    EXPECT_FALSE(enabled(main->Calculate1, "Uncertainty Propagation Table"));
    EXPECT_FALSE(enabled(main->Tables1, "Linear Regression"));
    EXPECT_FALSE(enabled(main->Plots1, "Curve Fit"));
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Table 1", 2, {Variable("x"), Variable("y"), Variable("z")}));
    EXPECT_TRUE(enabled(main->Calculate1, "Min/Max Table"));
    EXPECT_TRUE(enabled(main->Calculate1, "Uncertainty Propagation Table"));
    EXPECT_TRUE(enabled(main->Tables1, "Linear Regression"));
}

} // namespace
} // namespace kav
