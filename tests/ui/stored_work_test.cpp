// What a document holds is what the user sees and keeps. A document saved
// with its solution shown opens showing that solution (the Solution window
// and the Integral Table), as the solution of the equations as they were
// saved, and says so once they are edited. No calculation, whatever it
// computed (the Arrays table, an Integral Table, a table's runs, a plot
// that follows its table, an uncertainty analysis, a Min/Max), marks a saved
// document changed: "changed" means the user changed something.
#include "started_program_test.h"
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "documents/document_io.h"
#include "platform/qt/qt_text.h"
#include "plots/plot_records.h"
#include "plots/plot_window.h"
#include "settings/results_record.h"
#include "shell/document_commands.h"
#include "shell/macro_language.h"
#include "solver/solver_state.h"
#include "solver/ui/uncert_dlg.h"
#include "tables/table_commands.h"
#include "tables/table_model.h"
#include "tables/ui/table_dialogs.h"
#include "variables/ui/unit_sys_dlg.h"
#include "windows/recording_canvas.h"
#include "windows/solution_view.h"
#include "windows/ui/solution_form.h"

#include <QMessageBox>

#include <functional>
#include <string>

namespace kav {
namespace {

using testing::Pick;
using testing::WhenOpen;

class StoredWorkTest : public testing::StartedProgramTest {
protected:
    StoredWorkTest() : StartedProgramTest(10) {}

    static TVariableRec* Var(const std::string& name) { return MainModule->Variable(Variable(name)); }
    static std::string Caption(QWidget* window) { return qt::FromQString(window->windowTitle()); }
    QAction* Command(QMenu* menu, const QString& caption) { return testing::MenuCommand(menu, caption); }

    void SolveTable()
    {
        WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
        Command(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
    }
    void MinMax(const QString& of, const QString& by)
    {
        WhenOpen<TMinMaxDlg>([of, by](TMinMaxDlg& d) {
            Pick(d.ListBox1, of);
            Pick(d.ListBox2, by);
            d.OKBtn->click();
            if (d.isVisible())
                d.CancelBtn->click();
        });
        Command(main->Calculate1, QStringLiteral("Min/Max"))->trigger();
    }
    void Uncertainty(const QString& of, const QString& by)
    {
        WhenOpen<TUncert>([of, by](TUncert& d) {
            Pick(d.ListBox1, of);
            Pick(d.ListBox2, by);
            d.OK->click();
            if (d.isVisible())
                d.Cancel->click();
        });
        Command(main->Calculate1, QStringLiteral("Uncertainty Propagation"))->trigger();
    }
    void UnitSystemInKelvin(bool kelvin)
    {
        WhenOpen<TUnitSysDlg>([kelvin](TUnitSysDlg& d) {
            (kelvin ? d.KRbutton : d.CFbutton)->setChecked(true);
            d.OKBtn->click();
        });
        main->UnitSystem1Click();
    }

    // One kind of calculation: its equations, what it needs once they are
    // compiled, the calculation, and a variable with the value it leaves.
    struct Calculation {
        const char* name;
        std::string text;
        std::function<void()> prepare;
        std::function<void()> run;
        const char* variable;
        double value;  // worked by hand
    };
    std::vector<Calculation> Calculations()
    {
        return {
            {"Solve with arrays and an Integral Table",
             "x + y = 3\r\nx - y = 1\r\nDUPLICATE i=1,3\r\n  B[i] = i*x\r\nEND\r\n"
             "$IntegralTable t:0.25 z\r\nz = INTEGRAL(2*t, t, 0, 1)",
             [] {}, [this] { main->Solve1Click(); }, "x", 2},
            {"Solve Table", "y = 2*a", [] {
                 ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("a"), Variable("y")}));
                 FillColumnCells(*TableWindowOf(tkParametric), 1, 1, 3, false, 1, fkIncrement, 1);
             },
             [this] { SolveTable(); }, "y", 6},
            {"Min/Max", "f = (x - 2)^2 + 3", [] {
                 Var("x")->lowerLimit = -10;
                 Var("x")->upperLimit = 10;
             },
             [this] { MinMax(QStringLiteral("f"), QStringLiteral("x")); }, "f", 3},
            {"Uncertainty Propagation", "x = 10\r\ny = 5\r\nz = x*y", [] { Var("x")->uncertainty = 0.1L; },
             [this] { Uncertainty(QStringLiteral("z"), QStringLiteral("x")); }, "z", 50},
        };
    }

    testing::TemporaryUserFolders folders;
};

// Each kind of calculation, saved with the Solution window open, then New
// and Open: the window lists the solution the document holds, captioned
// "Solution"; the Integral Table comes back with its rows. Once the
// equations are edited the window says whose solution it is; a solve makes
// it the solution of the equations as they stand again.
TEST_F(StoredWorkTest, AnOpenedDocumentShowsTheSolutionItWasSavedWith)
{
    for (const Calculation& c : Calculations()) {
        SCOPED_TRACE(c.name);
        main->New1->trigger();
        Type(c.text);
        CompileIfChanged(true);
        c.prepare();
        c.run();
        ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
        main->Solution1Click();
        ASSERT_TRUE(main->SolutionForm->isVisible());
        const std::string file = (folders.root / "solved.kav").string();
        ASSERT_TRUE(SaveDocument(file, false, false, false));

        main->New1->trigger();
        OpenFileName(file);
        main->Idle();
        EXPECT_TRUE(LastSolveSucceeded);
        EXPECT_TRUE(main->SolutionForm->isVisible());
        EXPECT_EQ(Caption(main->SolutionForm), "Solution");
        const std::string opened = SolutionShows();
        EXPECT_EQ(opened.find(kNoResultsText), std::string::npos) << opened;
        EXPECT_NE(opened.find(std::string(c.variable) + " = "), std::string::npos) << opened;
        EXPECT_NEAR(static_cast<double>(Var(c.variable)->value), c.value, 1e-6);
        EXPECT_TRUE(DocumentSaved);
        if (c.text.find("$IntegralTable") != std::string::npos) {
            const TTableWindow* integral = TableWindowOf(tkIntegral);
            ASSERT_NE(integral, nullptr);
            // t = 0, 0.25, .., 1: z = t^2 in its last row.
            EXPECT_NEAR(static_cast<double>(integral->Current().Column(2)->Value(5)), 1, 1e-6);
        }

        // Edited: the values are those of the equations as they were saved.
        Type(c.text + "\r\nw = 1");
        EXPECT_EQ(Caption(main->SolutionForm), "Solution of the equations as saved");
        EXPECT_NE(SolutionShows().find("the solution of the equations as they were saved"), std::string::npos);
        EXPECT_EQ(ResultsCaption(false), "Solution of the equations as saved");
        main->Solve1Click();
        if (LastSolveSucceeded) {
            EXPECT_EQ(Caption(main->SolutionForm).find("as saved"), std::string::npos);
            EXPECT_EQ(SolutionShows().find("as they were saved"), std::string::npos);
        }
    }
}

// A solution saved beside equations edited after it (the edit, then Save)
// opens saying whose it is, as the window said before the save: the
// solution of earlier equations, not of those the document holds. Saved again unsolved it still says so; solved, the
// values are those of the equations as they stand. After a Solve and after
// a Solve Table. (x + y = 3, x - y = 1 gives x = 2; with 12 for 1, x = 7.5;
// y = 2a, then 3a, at a = 3 gives 6, then 9.)
TEST_F(StoredWorkTest, ASolutionSavedBesideEditedEquationsOpensAsTheSolutionOfEarlierOnes)
{
    const struct Case {
        const char* name;
        std::string text, edited;
        std::function<void()> prepare, run;
        const char* variable;
        double solved, solvedAgain;
    } cases[] = {
        {"Solve", "x + y = 3\r\nx - y = 1", "x + y = 3\r\nx - y = 12", [] {}, [this] { main->Solve1Click(); }, "x", 2,
         7.5},
        {"Solve Table", "y = 2*a", "y = 3*a",
         [] {
             ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("a"), Variable("y")}));
             FillColumnCells(*TableWindowOf(tkParametric), 1, 1, 3, false, 1, fkIncrement, 1);
         },
         [this] { SolveTable(); }, "y", 6, 9},
    };
    const std::string notice = "the solution of its equations before they were edited";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main->New1->trigger();
        Type(c.text);
        CompileIfChanged(true);
        c.prepare();
        c.run();
        ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
        main->Solution1Click();
        const std::string file = (folders.root / "edited.kav").string();
        ASSERT_TRUE(SaveDocument(file, false, false, false));
        DocumentName = file;
        // Before the save as after it, the window says that its values are
        // of the equations before the edit; put back as they were, they are
        // theirs again.
        Type(c.edited);
        EXPECT_NE(Caption(main->SolutionForm).find(" of earlier equations"), std::string::npos)
            << Caption(main->SolutionForm);
        EXPECT_NE(SolutionShows().find("The solution of the equations before they were edited."), std::string::npos);
        Type(c.text);
        EXPECT_EQ(Caption(main->SolutionForm).find("earlier"), std::string::npos) << Caption(main->SolutionForm);
        Type(c.edited);
        SaveCommand();
        ASSERT_TRUE(DocumentSaved);

        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round == 1 ? "opened" : "saved again unsolved and opened");
            main->New1->trigger();
            OpenFileName(file);
            main->Idle();
            EXPECT_EQ(equations->Memo->Text(), c.edited);
            EXPECT_TRUE(main->SolutionForm->isVisible());
            EXPECT_EQ(Caption(main->SolutionForm), "Solution of earlier equations");
            const std::string opened = SolutionShows();
            EXPECT_NE(opened.find(notice), std::string::npos) << opened;
            EXPECT_NEAR(static_cast<double>(Var(c.variable)->value), c.solved, 1e-9);
            EXPECT_TRUE(DocumentSaved);
            SaveCommand();
        }
        c.run();
        ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
        EXPECT_EQ(Caption(main->SolutionForm).find("earlier"), std::string::npos) << Caption(main->SolutionForm);
        EXPECT_EQ(SolutionShows().find(notice), std::string::npos);
        EXPECT_NEAR(static_cast<double>(Var(c.variable)->value), c.solvedAgain, 1e-9);
    }
}

// What an analysis adds to its solution (the Min/Max heading, the
// uncertainty's partial derivatives) heads no other calculation's results:
// not a Solve Table of the problem after New, nor the solution of a document
// opened after it (saved with the analysis's solution shown, it opens
// without the heading: the document does not say which calculation ran).
TEST_F(StoredWorkTest, NoAnalysisHeadsTheResultsOfAnotherCalculation)
{
    const struct Case {
        const char* name;
        std::string text;
        std::function<void()> prepare, run;
        std::string heading;
    } cases[] = {
        {"Min/Max", "f = (u - 3)^2 + 1",
         [] {
             Var("u")->lowerLimit = -10;
             Var("u")->upperLimit = 10;
         },
         [this] { MinMax(QStringLiteral("f"), QStringLiteral("u")); }, "Minimization of f(u)"},
        {"Uncertainty Propagation", "x = 10\r\ny = 5\r\nz = x*y", [] { Var("x")->uncertainty = 0.1L; },
         [this] { Uncertainty(QStringLiteral("z"), QStringLiteral("x")); }, "\xB6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main->New1->trigger();
        Type(c.text);
        CompileIfChanged(true);
        c.prepare();
        c.run();
        ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
        main->Solution1Click();
        ASSERT_NE(SolutionShows().find(c.heading), std::string::npos) << SolutionShows();
        const std::string file = (folders.root / "analysed.kav").string();
        ASSERT_TRUE(SaveDocument(file, false, false, false));

        main->New1->trigger();
        Type("y = 2*x");
        CompileIfChanged(true);
        ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("x"), Variable("y")}));
        FillColumnCells(*TableWindowOf(tkParametric), 1, 1, 3, false, 1, fkIncrement, 1);
        SolveTable();
        ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
        main->Solution1Click();
        EXPECT_EQ(Var("y")->value, 6);
        const std::string table = SolutionShows();
        EXPECT_NE(table.find("y = "), std::string::npos) << table;
        EXPECT_EQ(table.find(c.heading), std::string::npos) << table;
        EXPECT_EQ(table.find("Minimization"), std::string::npos) << table;

        main->New1->trigger();
        OpenFileName(file);
        main->Idle();
        const std::string opened = SolutionShows();
        EXPECT_EQ(Caption(main->SolutionForm), "Solution");
        EXPECT_EQ(opened.find(c.heading), std::string::npos) << opened;
    }
}

// A unit change, solved and saved, opens with its solution in the units it
// was solved in.
TEST_F(StoredWorkTest, ASolutionSolvedInKelvinOpensAsSolved)
{
    UnitSystemInKelvin(true);
    Type("T = Temperature(Steam_IAPWS, P=500, x=0.5)");
    main->Solve1Click();
    ASSERT_TRUE(LastSolveSucceeded);
    main->Solution1Click();
    const std::string file = (folders.root / "kelvin.kav").string();
    ASSERT_TRUE(SaveDocument(file, false, false, false));
    main->New1->trigger();
    OpenFileName(file);
    EXPECT_TRUE(LastSolveSucceeded);
    const std::string opened = SolutionShows();
    // 151.83 C (IAPWS-IF97 saturation at 500 kPa) is 424.98 K.
    EXPECT_NEAR(static_cast<double>(Var("T")->value), 424.98, 0.01);
    EXPECT_NE(opened.find("T = "), std::string::npos) << opened;
    EXPECT_NE(opened.find("[K]"), std::string::npos) << opened;
    UnitSystemInKelvin(false);
}

// A document saved without a solution shown opens with none.
TEST_F(StoredWorkTest, ADocumentSavedWithoutASolutionOpensWithNone)
{
    Type("x = 2");
    CompileIfChanged(true);
    const std::string file = (folders.root / "unsolved.kav").string();
    ASSERT_TRUE(SaveDocument(file, false, false, false));
    main->New1->trigger();
    OpenFileName(file);
    EXPECT_FALSE(LastSolveSucceeded);
    EXPECT_NE(SolutionShows().find(kNoResultsText), std::string::npos);
}

// Every kind of result, computed again for a document just saved, leaves it
// saved: the Arrays table rebuilt, the Integral Table's rows, a table's
// runs, a plot that follows the Arrays table and rescales, an uncertainty
// analysis and a Min/Max with their settings unchanged. What the user types
// into a table still marks it changed.
TEST_F(StoredWorkTest, NoCalculationMarksASavedDocumentChanged)
{
    for (const Calculation& c : Calculations()) {
        SCOPED_TRACE(c.name);
        main->New1->trigger();
        Type(c.text);
        CompileIfChanged(true);
        c.prepare();
        c.run();
        ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
        if (TableWindowOf(tkArrays) && PlotRecList.empty()) {
            AddSelfUpdatingPlot(tkArrays);
            ASSERT_EQ(PlotRecList.size(), 1u);
        }
        const std::string file = (folders.root / "saved.kav").string();
        ASSERT_TRUE(SaveDocument(file, false, false, false));
        ASSERT_TRUE(DocumentSaved);
        c.run();
        ASSERT_TRUE(LastSolveSucceeded) << (shown.empty() ? "" : shown.back());
        if (!PlotRecList.empty()) {
            PlotWindow().CheckHotWire();
            ChildWindows[wkPlot]->Refocus();
        }
        main->Idle();
        EXPECT_TRUE(DocumentSaved);
        EXPECT_TRUE(File1Click().saveChecked);
    }
    // The user's own entry in a table is a change.
    main->New1->trigger();
    Type("y = 2*a");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("a"), Variable("y")}));
    MarkDocumentSaved();
    TableWindowOf(tkParametric)->SetmyCell(0, 1, 7, 1, 1, 1);
    EXPECT_FALSE(DocumentSaved);
}

// A macro's Minimize line sets what the document keeps of Min/Max: the
// first one is a change of the settings; the same line again, on a saved
// document, is a calculation and no change.
TEST_F(StoredWorkTest, AMacrosMinimizeMarksOnlyChangedSettings)
{
    Type("f = (x - 2)^2 + 3");
    CompileIfChanged(true);
    Var("x")->lowerLimit = -10;
    Var("x")->upperLimit = 10;
    const std::string file = (folders.root / "minimized.kav").string();
    ASSERT_TRUE(SaveDocument(file, false, false, false));
    MacroRunning = true;
    bool handled = false;
    RunMacroLine("Minimize f x", handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(LastSolveSucceeded);
    EXPECT_FALSE(DocumentSaved);
    ASSERT_TRUE(SaveDocument(file, false, false, false));
    RunMacroLine("Minimize f x", handled);
    MacroRunning = false;
    EXPECT_TRUE(LastSolveSucceeded);
    EXPECT_NEAR(static_cast<double>(Var("x")->value), 2, 1e-4);
    EXPECT_TRUE(DocumentSaved);
}

} // namespace
} // namespace kav
