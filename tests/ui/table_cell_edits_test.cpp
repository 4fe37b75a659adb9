// A table cell being edited is part of the work: a command by key, menu or
// tool bar takes the value typed first (as a spreadsheet does), the menus'
// keys reach their commands from an open cell, and no key empties a cell
// unseen. While a Solve Table runs, the table's inputs do not change under
// it, and the results windows never name a run whose values they do not show.
#include "started_program_test.h"
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "documents/document_io.h"
#include "shell/document_commands.h"
#include "runtime/error_state.h"
#include "settings/results_record.h"
#include "shell/ui/main_window.h"
#include "solver/progress.h"
#include "solver/solver_state.h"
#include "tables/lookup_tables.h"
#include "tables/table_commands.h"
#include "tables/table_model.h"
#include "tables/ui/table_dialogs.h"
#include "tables/ui/table_form.h"
#include "windows/recording_canvas.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace kav {
namespace {

using testing::WhenOpen;

class TableCellEditsTest : public testing::StartedProgramTest {
protected:
    TableCellEditsTest() : StartedProgramTest(10) {}

    void SetUp() override
    {
        StartedProgramTest::SetUp();
        // The menus' keys work in the active window only.
        QApplication::setActiveWindow(main);
        main->activateWindow();
    }

    static void Settle()
    {
        for (int k = 0; k < 4; ++k)
            QCoreApplication::processEvents();
    }

    // The table window in front, as its command shows it.
    TTableForm* Show(int kind)
    {
        TTableForm* form = TableFormOf(kind);
        if (!form)
            return nullptr;
        // (The main window in front, as a click into it makes it: a dialog
        // that closed left no window active.)
        QApplication::setActiveWindow(main);
        form->Refocus();
        ActiveChildWindow = form;
        Settle();
        return form;
    }
    // A double click into the cell, as a person opens it; its editor.
    static QLineEdit* OpenCell(TTableForm& form, int row, int column)
    {
        const QModelIndex index = form.Model->index(row - 1, column - 1);
        form.Grid->scrollTo(index);
        const QPoint at = form.Grid->visualRect(index).center();
        QTest::mouseClick(form.Grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form.Grid->viewport(), Qt::LeftButton, {}, at);
        Settle();
        return EditorOf(form);
    }
    // The editor of the form's current cell while it is open.
    static QLineEdit* EditorOf(const TTableForm& form)
    {
        auto* line = qobject_cast<QLineEdit*>(form.Grid->indexWidget(form.Grid->currentIndex()));
        return line && line->isVisible() ? line : nullptr;
    }
    // Where the keys go now.
    static QWidget* Keys() { return QApplication::focusWidget(); }
    QWidget* Front() const { return main->MdiArea->activeSubWindow(); }
    void SolveTableAnswered()
    {
        WhenOpen<TSolveTableDlg>([](TSolveTableDlg& d) { d.OKBtn->click(); });
    }
    static std::string Caption(QWidget* window) { return qt::FromQString(window->windowTitle()); }

    // (Made before the program starts: its locks and socket are its own.)
    testing::TemporaryUserFolders folders;
};

// The trial of the issue: a value typed into run 3 and not ended by Return
// or Tab, then F3. Run 3 is solved with it.
TEST_F(TableCellEditsTest, F3TakesTheValueTypedIntoAnOpenCell)
{
    Type("y = 2*x");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("x"), Variable("y")}));
    TTableWindow& w = *TableWindowOf(tkParametric);
    FillColumnCells(w, 1, 1, 2, false, 1, fkIncrement, 1);
    TTableForm* form = Show(tkParametric);
    ASSERT_NE(form, nullptr);
    QLineEdit* cell = OpenCell(*form, 3, 1);
    ASSERT_NE(cell, nullptr);
    QTest::keyClicks(cell, QStringLiteral("3"));
    SolveTableAnswered();
    QTest::keyClick(cell, Qt::Key_F3);
    Settle();
    EXPECT_TRUE(shown.empty()) << shown.back();
    EXPECT_EQ(w.Current().Column(1)->Value(3), 3);
    EXPECT_EQ(w.Current().Column(1)->Flag(3), 1);
    EXPECT_EQ(w.Current().Column(2)->Value(3), 6);
    EXPECT_EQ(EditorOf(*form), nullptr);
}

// A command of the tool bar takes the value typed too: the tool bar's
// Save writes the document with it.
TEST_F(TableCellEditsTest, TheToolBarsSaveTakesTheValueTypedIntoAnOpenCell)
{
    Type("y = 2*x");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("x"), Variable("y")}));
    TTableWindow& w = *TableWindowOf(tkParametric);
    FillColumnCells(w, 1, 1, 2, false, 1, fkIncrement, 1);
    const std::string file = (folders.root / "typed.kav").string();
    ASSERT_TRUE(SaveDocument(file, false, false, false));
    DocumentName = file;
    TTableForm* form = Show(tkParametric);
    ASSERT_NE(form, nullptr);
    QLineEdit* cell = OpenCell(*form, 3, 1);
    ASSERT_NE(cell, nullptr);
    QTest::keyClicks(cell, QStringLiteral("7"));
    MarkDocumentChanged();
    main->Idle();
    QWidget* save = main->Speedbar->widgetForAction(main->SaveButton);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    Settle();
    EXPECT_EQ(EditorOf(*form), nullptr);
    EXPECT_EQ(w.Current().Column(1)->Value(3), 7);
    EXPECT_TRUE(DocumentSaved);
    main->New1->trigger();
    OpenFileName(file);
    ASSERT_NE(TableWindowOf(tkParametric), nullptr);
    EXPECT_EQ(TableWindowOf(tkParametric)->Current().Column(1)->Value(3), 7);
    EXPECT_EQ(TableWindowOf(tkParametric)->Current().Column(1)->Flag(3), 1);
}

// Tab after a value opens the next cell with its value selected; the
// Windows menu's keys then show their windows (Ctrl+Y the Arrays window,
// Ctrl+U the Solution window, Ctrl+E the Equations window), the cell keeps
// its value, and what is typed next goes to the window in front. In the
// Parametric and in the Lookup table. (A line editor keeps some of these
// keys for itself: Ctrl+Y redoes under the Windows keyboard scheme, the one
// of the offscreen tests; Ctrl+U empties the line and Ctrl+E goes to its end
// under the X11 scheme of a desktop.)
TEST_F(TableCellEditsTest, TheMenusKeysReachTheirCommandsFromAnOpenCell)
{
    // y = 2x over runs of x = 1, 2, 3, and an array for the Arrays window.
    Type("y = 2*x\r\nB[1] = y");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("x"), Variable("y")}));
    TTableWindow& runs = *TableWindowOf(tkParametric);
    FillColumnCells(runs, 1, 1, 3, false, 1, fkIncrement, 1);
    SolveTableAnswered();
    testing::MenuCommand(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
    ASSERT_EQ(runs.Current().Column(2)->Value(3), 6);
    ASSERT_NE(TableFormOf(tkArrays), nullptr);
    ASSERT_TRUE(NewLookupTable("Lookup", 3, 2));
    TTableWindow& lookup = *TableWindowOf(tkLookup);
    for (int r = 1; r <= 3; ++r) {
        lookup.SetmyCell(0, 1, r, r, 1, 1);
        lookup.SetmyCell(0, 1, 10 * r, r, 2, 1);
    }
    struct Table {
        const char* name;
        int kind;
        TTableWindow* window;
    };
    const struct Key {
        const char* name;
        Qt::Key key;
        std::function<QWidget*()> window;
    } keys[] = {
        {"Ctrl+Y", Qt::Key_Y, [] { return static_cast<QWidget*>(TableFormOf(tkArrays)); }},
        {"Ctrl+U", Qt::Key_U, [this] { return static_cast<QWidget*>(main->SolutionForm); }},
        {"Ctrl+E", Qt::Key_E, [this] { return static_cast<QWidget*>(equations); }},
    };
    for (const Table& t : {Table{"Parametric", tkParametric, &runs}, Table{"Lookup", tkLookup, &lookup}})
        for (const Key& k : keys) {
            SCOPED_TRACE(std::string(t.name) + ", " + k.name);
            const TTableColumnRec& second = *t.window->Current().Column(2);
            const real kept = second.Value(2);
            const std::uint8_t flag = second.Flag(2);
            main->Idle();
            TTableForm* form = Show(t.kind);
            ASSERT_NE(form, nullptr);
            // Tab from an entry in column 1 opens column 2 with its value selected.
            QLineEdit* first = OpenCell(*form, 2, 1);
            ASSERT_NE(first, nullptr);
            first->selectAll();
            QTest::keyClicks(first, QStringLiteral("2"));
            QTest::keyClick(first, Qt::Key_Tab);
            Settle();
            QLineEdit* cell = EditorOf(*form);
            ASSERT_NE(cell, nullptr);
            ASSERT_EQ(cell->selectedText(), cell->text());
            ASSERT_FALSE(cell->text().isEmpty());

            QTest::keyClick(cell, k.key, Qt::ControlModifier);
            Settle();
            EXPECT_EQ(Front(), k.window());
            EXPECT_EQ(EditorOf(*form), nullptr);
            // The commit of the next command stores no empty cell.
            ASSERT_TRUE(form->RegisterEdit());
            EXPECT_EQ(second.Value(2), kept);
            EXPECT_EQ(second.Flag(2), flag);
            if (k.key == Qt::Key_E) {
                ASSERT_NE(Keys(), nullptr);
                QTest::keyClicks(Keys(), QStringLiteral("q"));
                EXPECT_NE(equations->Memo->toPlainText().indexOf(QStringLiteral("q")), -1);
                EXPECT_EQ(second.Value(2), kept);
                Type("y = 2*x\r\nB[1] = y");
            }
        }
}

// A value the cell refuses keeps the person in it: the command, by key or by
// the menu bar, waits for it. A menu key whose command is off (Ctrl+U with no
// solution to show) leaves the cell as it is.
TEST_F(TableCellEditsTest, ARefusedValueOrAnIdleMenuKeyLeavesTheCellAsTyped)
{
    Type("y = 2*x");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("x"), Variable("y")}));
    TTableWindow& w = *TableWindowOf(tkParametric);
    FillColumnCells(w, 1, 1, 3, false, 1, fkIncrement, 1);
    TTableForm* form = Show(tkParametric);
    ASSERT_NE(form, nullptr);
    main->Idle();
    ASSERT_FALSE(main->Solution1->isEnabled());

    QLineEdit* cell = OpenCell(*form, 2, 1);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->text(), QStringLiteral("2"));
    QTest::keyClick(cell, Qt::Key_U, Qt::ControlModifier);
    Settle();
    ASSERT_EQ(EditorOf(*form), cell);
    EXPECT_EQ(cell->text(), QStringLiteral("2"));

    cell->selectAll();
    QTest::keyClicks(cell, QStringLiteral("abc"));
    // The Solve Table dialog, were it to open, is cancelled; the watch for
    // it ends within the test.
    const auto dialogShown = std::make_shared<bool>(false);
    testing::WhenModal<TSolveTableDlg>(
        [dialogShown](TSolveTableDlg& d) {
            *dialogShown = true;
            d.CancelBtn->click();
        },
        20);
    QTest::keyClick(cell, Qt::Key_F3);
    QTest::qWait(500);
    EXPECT_FALSE(*dialogShown);
    EXPECT_EQ(EditorOf(*form), cell);
    EXPECT_EQ(cell->text(), QStringLiteral("abc"));
    QTest::mouseClick(main->menuBar(), Qt::LeftButton, {},
                      main->menuBar()->actionGeometry(main->Calculate1->menuAction()).center());
    Settle();
    EXPECT_FALSE(main->Calculate1->isVisible());
    if (main->Calculate1->isVisible())
        main->Calculate1->close();
    EXPECT_EQ(EditorOf(*form), cell);
    EXPECT_EQ(w.Current().Column(1)->Value(2), 2);
    // Corrected, the value is taken with the next command (Ctrl+E).
    cell->selectAll();
    QTest::keyClicks(cell, QStringLiteral("5"));
    QTest::keyClick(cell, Qt::Key_E, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(w.Current().Column(1)->Value(2), 5);
    EXPECT_EQ(w.Current().Column(1)->Flag(2), 1);
    EXPECT_EQ(EditorOf(*form), nullptr);
    EXPECT_EQ(Front(), equations);
}

// A run that fails because its input cell is empty says so.
TEST_F(TableCellEditsTest, ARunWithAnEmptyInputNamesTheEmptyColumn)
{
    Type("y = 2*x");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("x"), Variable("y")}));
    TTableWindow& w = *TableWindowOf(tkParametric);
    FillColumnCells(w, 1, 1, 2, false, 1, fkIncrement, 1);
    answers = {QMessageBox::No};
    SolveTableAnswered();
    testing::MenuCommand(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Error in Run 3: There is one equation and 2 variables.  x (column 1) is empty in this "
                            "run but set in other runs.   Show Debug information?");
}

// A Solve Table of many runs: during run 2 or later a person double-clicks
// the cell of a later run's input and types 2000 with Return, types into the
// grid, and clicks the other table's tab. The runs use the table's inputs as
// they were; the results windows name no run of the earlier Solve Table
// while this one runs, and name its last run after.
TEST_F(TableCellEditsTest, ARunningSolveTableKeepsItsInputsAndItsWindowsNameItsRuns)
{
    constexpr int kRuns = 40;
    Type("y = 2*x");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", kRuns, {Variable("x"), Variable("y")}));
    TTableWindow& w = *TableWindowOf(tkParametric);
    FillColumnCells(w, 1, 1, kRuns, false, 1, fkIncrement, 1);
    ASSERT_TRUE(NewParametricTable("Other", 2, {Variable("x"), Variable("y")}));
    ASSERT_TRUE(w.SelectTable(1));
    TTableForm* form = Show(tkParametric);
    ASSERT_NE(form, nullptr);
    main->SolutionForm->Refocus();
    main->Residuals1Click();
    form = Show(tkParametric);
    SolveTableAnswered();
    testing::MenuCommand(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
    ASSERT_EQ(ErrorNumber, 0);
    const std::string last = " of Run " + std::to_string(kRuns);
    ASSERT_EQ(Caption(main->SolutionForm), "Solution" + last);

    int target = 0;
    std::string solutionCaption, residualsCaption, solutionShows, residualsShow;
    QTimer during;
    during.setInterval(0);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (target != 0 || !ProgressDlg || CurrentTableRun < 2 || CurrentTableRun > kRuns - 5)
            return;
        solutionCaption = Caption(main->SolutionForm);
        residualsCaption = Caption(main->ResidualForm);
        solutionShows = SolutionShows();
        residualsShow = ResidualsShow();
        target = CurrentTableRun + 3;
        if (QLineEdit* cell = OpenCell(*form, target, 1)) {
            cell->selectAll();
            QTest::keyClicks(cell, QStringLiteral("2000"));
            QTest::keyClick(cell, Qt::Key_Return);
        }
        QTest::keyClicks(form->Grid, QStringLiteral("2000"));
        QTest::keyClick(form->Grid, Qt::Key_Return);
        QTest::mouseClick(form->TabControl1, Qt::LeftButton, {}, form->TabControl1->tabRect(1).center());
        Settle();
    });
    during.start();
    SolveTableAnswered();
    testing::MenuCommand(main->Calculate1, QStringLiteral("Solve Table"))->trigger();
    during.stop();
    ASSERT_NE(target, 0) << "the run let no event through";
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(w.CurrentTable, 1);
    for (int run = 1; run <= kRuns; ++run) {
        EXPECT_EQ(w.Table(1)->Column(1)->Value(run), run) << run;
        EXPECT_EQ(w.Table(1)->Column(2)->Value(run), 2 * run) << run;
    }
    EXPECT_EQ(w.Table(2)->Column(2)->Value(1), NotSetValue);

    // While it ran: no run named, no values or residuals of another calculation.
    EXPECT_EQ(solutionCaption, "Solution");
    EXPECT_EQ(residualsCaption, "Residuals");
    EXPECT_NE(solutionShows.find("No calculation has been made"), std::string::npos) << solutionShows;
    EXPECT_NE(residualsShow.find("No residuals:"), std::string::npos) << residualsShow;
    // After: its last run, with that run's residuals.
    EXPECT_EQ(Caption(main->SolutionForm), "Solution" + last);
    EXPECT_EQ(Caption(main->ResidualForm), "Residuals" + last);
    const std::string residuals = ResidualsShow();
    EXPECT_NE(residuals.find("There is a total of 1 equation"), std::string::npos) << residuals;
}

// The main window closed as the window manager closes it (its close button
// or Alt+F4: a close event, no command, no change of focus) while a value
// typed into a cell of a saved document is not yet entered: the value is
// the change the save question asks about. Cancel keeps the program with
// the value taken, in the Parametric and in the Lookup table; Yes saves the
// value typed last, and the file holds it.
TEST_F(TableCellEditsTest, ClosingTheMainWindowAsksAboutTheValueTypedIntoAnOpenCell)
{
    Type("y = 2*x");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Runs", 3, {Variable("x"), Variable("y")}));
    ASSERT_TRUE(NewLookupTable("Lookup", 3, 2));
    const std::string file = (folders.root / "closed.kav").string();
    ASSERT_TRUE(SaveDocument(file, false, false, false));
    DocumentName = file;
    ASSERT_TRUE(DocumentSaved);
    const std::string question = "File " + file + " has changed.  Save?";

    const struct Table {
        const char* name;
        int kind;
    } tables[] = {{"Parametric", tkParametric}, {"Lookup", tkLookup}};
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        TTableForm* form = Show(t.kind);
        ASSERT_NE(form, nullptr);
        QLineEdit* cell = OpenCell(*form, 1, 1);
        ASSERT_NE(cell, nullptr);
        QTest::keyClicks(cell, QStringLiteral("5"));
        shown.clear();
        answers = {QMessageBox::Cancel};
        main->close();
        Settle();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], question);
        EXPECT_TRUE(main->isVisible());
        EXPECT_FALSE(main->ExitingFlag);
        EXPECT_EQ(EditorOf(*form), nullptr);
        EXPECT_EQ(TableWindowOf(t.kind)->Current().Column(1)->Value(1), 5);
        EXPECT_FALSE(DocumentSaved);
    }

    TTableForm* form = Show(tkLookup);
    QLineEdit* cell = OpenCell(*form, 2, 2);
    ASSERT_NE(cell, nullptr);
    QTest::keyClicks(cell, QStringLiteral("9"));
    shown.clear();
    answers = {QMessageBox::Yes};
    main->close();
    Settle();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], question);
    EXPECT_TRUE(main->ExitingFlag);
    ASSERT_TRUE(ReadDocument(false, file));
    ASSERT_NE(TableWindowOf(tkParametric), nullptr);
    ASSERT_NE(TableWindowOf(tkLookup), nullptr);
    EXPECT_EQ(TableWindowOf(tkParametric)->Current().Column(1)->Value(1), 5);
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Column(1)->Value(1), 5);
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Column(2)->Value(2), 9);
}

} // namespace
} // namespace kav
