// The table windows in the running program, offscreen: a Parametric table
// solved in its window, a lookup table of 10,000 rows scrolled and sorted,
// editing in the grid, the clipboard, and the table dialogs. Pictures of the
// windows go to test-artifacts.
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/problem_model.h"
#include "compiler/variable_table.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/fakes.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/string_values.h"
#include "shell/command_hooks.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "platform/qt/qt_services.h"
#include "solver/ui/progress_window.h"
#include "solver/solve_table.h"
#include "tables/lookup_tables.h"
#include "tables/table_commands.h"
#include "tables/table_variables.h"
#include "tables/ui/table_dialogs.h"
#include "tables/ui/table_form.h"
#include "windows/ui/equation_form.h"

#include <fstream>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>

namespace kav {
namespace {

QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

class TableWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
        program = std::make_unique<KavProgram>();
        ASSERT_TRUE(program->Start({"/HIDE"}));
        main = program->MainWindow();
        main->showNormal();
        main->resize(1000, 700);
    }
    void TearDown() override
    {
        for (int k = tkParametric; k <= tkIntegral; ++k)
            DestroyTableWindow(k);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.reset();
        CommandHooks = ShellCommandHooks{};
        testing::ResetProgramState();
    }
    // Solves a problem that fills the Integral Table and the Arrays table;
    // the progress summary is ended by its Continue button.
    void SolveIntegralAndArrays()
    {
        Type("$IntegralTable t:0.25 y\r\nDUPLICATE i=0,4\r\n  X_dot[i] = i/2\r\nEND\r\n"
             "y = INTEGRAL(2*t, t, 0, 1, 0.05)\r\n");
        Preferences.SetFlag(PreferencesRec::kArraysWindow, true);
        auto* host = dynamic_cast<qt::QtHost*>(platform::Current().host);
        ASSERT_NE(host, nullptr);
        host->progressShown = [](TProgressWindow& window) {
            if (!window.Continue->isHidden())
                QTimer::singleShot(20, window.Continue, [&window] { window.Continue->click(); });
        };
        main->Solve1Click();
        host->progressShown = nullptr;
        ASSERT_EQ(ErrorNumber, 0);
    }
    void Type(const std::string& text)
    {
        program->Equations()->Memo->SetText(text);
        ProblemCompiled = false;  // as a user's typing leaves it
    }
    std::int32_t Variable(const std::string& name)
    {
        CurrentModule = MainModule;
        const std::int32_t n = FindVariableByName(name);
        return n != 0 ? n : AddVariable(name);
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    TKAV_D* main = nullptr;
};

TEST_F(TableWindowsTest, AParametricTableSolvedInItsWindow)
{
    Type("x + y = a\r\nx - y = 1\r\n");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Table 1", 10, {Variable("a"), Variable("x"), Variable("y")}));
    TTableForm* form = TableFormOf(tkParametric);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(ChildWindows[wkParametricTable], form);
    EXPECT_TRUE(form->isVisible());
    FillColumnCells(*form->Table(), 1, 1, 10, false, 1, fkIncrement, 1);
    SolveTables(1, 1, 10, "1", "10");
    ASSERT_EQ(ErrorNumber, 0);
    QCoreApplication::processEvents();

    EXPECT_EQ(form->Model->rowCount(), 10);
    EXPECT_EQ(form->Model->columnCount(), 3);
    EXPECT_EQ(form->Model->index(9, 1).data().toString(), QStringLiteral("5.5"));
    EXPECT_EQ(form->Model->index(9, 2).data().toString(), QStringLiteral("4.5"));
    EXPECT_EQ(form->Model->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("Run 1"));
    // Entered and computed cells look apart (bold by default preferences or colour).
    EXPECT_EQ(form->Model->index(0, 0).flags() & Qt::ItemIsEditable, Qt::ItemIsEditable);
    EXPECT_EQ(form->ShownRunRange(), QStringLiteral("1..10"));
    form->Refocus();
    QCoreApplication::processEvents();
    const QImage picture = form->Picture();
    EXPECT_GT(picture.width(), 100);
    picture.save(ArtifactPath(QStringLiteral("parametric_table.png")));

    // Copy: tab-separated text with CR LF between rows.
    main->Idle();
    form->Grid->selectionModel()->select(QItemSelection(form->Model->index(0, 1), form->Model->index(1, 2)),
                                         QItemSelectionModel::ClearAndSelect);
    form->CopytoClip();
    EXPECT_EQ(platform::Current().clipboard->GetText(), "1\t0\r\n1.5\t0.5");
}

TEST_F(TableWindowsTest, TenThousandRowsScrollAndSort)
{
    ASSERT_TRUE(NewLookupTable("Big", 10000, 2));
    TTableForm* form = TableFormOf(tkLookup);
    ASSERT_NE(form, nullptr);
    TTableWindow& table = *form->Table();
    for (std::int32_t r = 1; r <= 10000; ++r) {
        table.SetmyCell(0, -1, 10001 - r, r, 1, 0);
        table.SetmyCell(0, -1, r * 0.5L, r, 2, 0);
    }
    form->Repaint();
    form->resize(400, 300);
    form->Refocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Model->rowCount(), 10000);

    QElapsedTimer clock;
    clock.start();
    form->Grid->scrollToBottom();
    QCoreApplication::processEvents();
    const int lastShown = form->Grid->rowAt(form->Grid->viewport()->height() - 2);
    EXPECT_GE(lastShown, 9990);
    EXPECT_EQ(form->Model->index(9999, 0).data().toString(), QStringLiteral("1"));
    form->Grid->scrollToTop();
    EXPECT_EQ(form->Grid->rowAt(1), 0);

    // Sorted by a view of the grid's data (the table itself keeps its order).
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(form->Model);
    sorted.setSortRole(Qt::UserRole);
    sorted.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(sorted.index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(sorted.index(0, 1).data().toString(), QStringLiteral("5000"));
    EXPECT_EQ(sorted.index(9999, 0).data().toString(), QStringLiteral("10000"));
    QTableView view;
    view.setModel(&sorted);
    view.resize(300, 200);
    view.show();
    view.scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_GE(view.rowAt(view.viewport()->height() - 2), 9990);
    EXPECT_EQ(table.Current().Column(1)->Value(1), 10000);
    // Well inside what a person notices; a figure for the record, not a limit.
    RecordProperty("scroll_and_sort_ms", static_cast<int>(clock.elapsed()));
}

TEST_F(TableWindowsTest, EditingRefusesTextInANumberCellAndKeepsTheUserThere)
{
    ASSERT_TRUE(NewLookupTable("Edit", 3, 2));
    TTableForm* form = TableFormOf(tkLookup);
    ASSERT_NE(form, nullptr);
    form->Refocus();
    QCoreApplication::processEvents();
    const QModelIndex cell = form->Model->index(1, 0);
    EXPECT_FALSE(form->Model->setData(cell, QStringLiteral("abc"), Qt::EditRole));
    EXPECT_TRUE(form->Table()->EditRefused);
    EXPECT_EQ(form->Model->index(1, 0).data(Qt::EditRole).toString(), QStringLiteral("abc"));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Grid->currentIndex(), cell);
    EXPECT_TRUE(form->Model->setData(cell, QStringLiteral("1 000"), Qt::EditRole));
    EXPECT_EQ(form->Table()->Current().Column(1)->Value(2), 1000);
    EXPECT_EQ(form->Model->index(1, 0).data().toString(), QStringLiteral("1000"));
}

// Typing a column of values: each Return takes the value and moves down, as
// in every table a user knows; in the last row it takes the value and stays.
TEST_F(TableWindowsTest, ReturnTakesTheValueAndMovesDown)
{
    Type("y = 2*x\r\n");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Table 1", 10, {Variable("x"), Variable("y")}));
    TTableForm* form = TableFormOf(tkParametric);
    ASSERT_NE(form, nullptr);
    main->activateWindow();
    form->Refocus();
    QCoreApplication::processEvents();
    form->Grid->setFocus();
    form->Grid->setCurrentIndex(form->Model->index(0, 0));
    ASSERT_EQ(QApplication::focusWidget(), form->Grid);
    // Each key goes where the focus is: the first one opens the cell's editor.
    const auto type = [](const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    };
    for (int run = 1; run <= 10; ++run) {
        type(QString::number(run));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    const TTableRec& t = form->Table()->Current();
    for (int run = 1; run <= 10; ++run)
        EXPECT_EQ(t.Column(1)->Value(run), run) << "run " << run;
    EXPECT_EQ(form->Grid->currentIndex(), form->Model->index(9, 0));
    // Return on a cell that is not being edited moves down too; a refused
    // value keeps the user in its cell.
    form->Grid->setCurrentIndex(form->Model->index(2, 1));
    QTest::keyClick(form->Grid, Qt::Key_Return);
    EXPECT_EQ(form->Grid->currentIndex(), form->Model->index(3, 1));
    form->Grid->setCurrentIndex(form->Model->index(4, 0));
    type(QStringLiteral("abc"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Grid->currentIndex(), form->Model->index(4, 0));
    EXPECT_EQ(t.Column(1)->Value(5), 5);
}

TEST_F(TableWindowsTest, TheFormatDialogShowsItsExample)
{
    ASSERT_TRUE(NewLookupTable("Fmt", 3, 4));
    TTableWindow& table = *TableWindowOf(tkLookup);
    TFormatTableDlg dialog(table, 1, {1, 1, 1, 1});
    dialog.Stylebox->setCurrentIndex(dialog.Stylebox->findData(static_cast<int>(nfFixed)));
    dialog.DigitBox->setCurrentIndex(2);
    EXPECT_EQ(dialog.Format->title(), QStringLiteral("Format: 987.65"));
    EXPECT_TRUE(dialog.Title->isEnabled());
    dialog.grab().save(ArtifactPath(QStringLiteral("format_table_column.png")));

    TFormatTableDlg several(table, 2, {2, 1, 4, 3});
    EXPECT_EQ(several.windowTitle(), QStringLiteral("Format Columns 2 to 4"));
    EXPECT_FALSE(several.GroupBox1->isVisibleTo(&several));
    EXPECT_FALSE(several.DeleteBtn->isVisibleTo(&several));
}

TEST_F(TableWindowsTest, TheDeleteTablesCaption)
{
    ASSERT_TRUE(NewLookupTable("One", 2, 2));
    ASSERT_TRUE(NewLookupTable("Two", 2, 2));
    TDeleteTableDlg dialog(tkLookup);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete 1 Lookup  table"));
    dialog.TableListBox->item(0)->setSelected(true);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete 2 Lookup  tables"));
}

TEST_F(TableWindowsTest, NewParametricTableDialog)
{
    Type("x + y = a\r\nx - y = 1\r\n");
    CompileIfChanged(true);
    TNewTableDlg dialog(false, -1);
    ASSERT_EQ(dialog.VarList->count(), 3);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("New Parametric Table"));
    EXPECT_EQ(dialog.TableNameEdit->text(), QStringLiteral("Table 1"));
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    // A variable taken out of the table goes back to its place in the list.
    const auto names = [](QListWidget* list) {
        QStringList out;
        for (int k = 0; k < list->count(); ++k)
            out << list->item(k)->text();
        return out;
    };
    const QStringList offered = names(dialog.VarList);
    for (int k : {0, 2})
        dialog.VarList->item(k)->setSelected(true);
    dialog.IncludeBtnClick();
    ASSERT_EQ(names(dialog.TableList), (QStringList{offered[0], offered[2]}));
    dialog.TableList->item(0)->setSelected(true);
    dialog.ExcludeBtnClick();
    EXPECT_EQ(names(dialog.VarList), (QStringList{offered[0], offered[1]}));
    dialog.TableList->item(0)->setSelected(true);
    dialog.ExcludeBtnClick();
    EXPECT_EQ(names(dialog.VarList), offered);
    for (int k = 0; k < dialog.VarList->count(); ++k)
        dialog.VarList->item(k)->setSelected(true);
    dialog.IncludeBtnClick();
    EXPECT_EQ(dialog.VarList->count(), 0);
    EXPECT_EQ(dialog.TableList->count(), 3);
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    dialog.grab().save(ArtifactPath(QStringLiteral("new_parametric_table.png")));
    dialog.OKBtnClick();
    ASSERT_NE(TableWindowOf(tkParametric), nullptr);
    EXPECT_EQ(TableWindowOf(tkParametric)->Current().Columns(), 3);
    EXPECT_EQ(TableWindowOf(tkParametric)->Current().Rows, 10);
}

using testing::Chosen;
using testing::TypeName;

// A table made without the mouse: the keys choose, Add and OK follow.
TEST_F(TableWindowsTest, NewParametricTableFromTheKeyboard)
{
    Type("x + y = a\r\nx - y = 1\r\n");
    CompileIfChanged(true);
    TNewTableDlg dialog(false, -1);
    dialog.show();
    QListWidget* vars = dialog.VarList;
    ASSERT_EQ(vars->count(), 3);
    const QString first = vars->item(0)->text(), last = vars->item(2)->text();
    vars->setFocus();
    // A typed name moves to its entry and chooses nothing.
    TypeName(vars, last);
    EXPECT_EQ(vars->currentRow(), 2);
    EXPECT_TRUE(Chosen(vars).isEmpty());
    EXPECT_FALSE(dialog.IncludeBtn->isEnabled());
    // Space chooses it, and Add can be pressed.
    QTest::keyClick(vars, Qt::Key_Space);
    EXPECT_EQ(Chosen(vars), QStringList{last});
    EXPECT_TRUE(dialog.IncludeBtn->isEnabled());
    // Another typed name leaves the choice as it was.
    TypeName(vars, first);
    EXPECT_EQ(vars->currentRow(), 0);
    EXPECT_EQ(Chosen(vars), QStringList{last});
    QTest::keyClick(dialog.IncludeBtn, Qt::Key_Space);
    ASSERT_EQ(dialog.TableList->count(), 1);
    EXPECT_EQ(dialog.TableList->item(0)->text(), last);
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    // Ctrl+A chooses the rest; a choice in the other list takes this one away.
    QTest::keyClick(vars, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Chosen(vars).size(), 2);
    EXPECT_TRUE(dialog.IncludeBtn->isEnabled());
    dialog.TableList->setFocus();
    dialog.TableList->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    QTest::keyClick(dialog.TableList, Qt::Key_Space);
    EXPECT_TRUE(Chosen(vars).isEmpty());
    EXPECT_FALSE(dialog.IncludeBtn->isEnabled());
    EXPECT_TRUE(dialog.ExcludeBtn->isEnabled());
    QTest::keyClick(&dialog, Qt::Key_Return);  // OK is the default button
    ASSERT_NE(TableWindowOf(tkParametric), nullptr);
    EXPECT_EQ(TableWindowOf(tkParametric)->Current().Columns(), 1);
}

// Alter Values: the first value follows the column chosen with the arrows.
TEST_F(TableWindowsTest, AlterValuesFollowsTheColumnChosenWithTheKeys)
{
    Type("x + y = a\r\nx - y = 1\r\n");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Table 1", 3, {Variable("x"), Variable("y")}));
    TTableWindow& w = *TableWindowOf(tkParametric);
    FillColumnCells(w, 1, 1, 3, false, 7, fkIncrement, 1);
    FillColumnCells(w, 2, 1, 3, false, 42, fkIncrement, 1);
    TAlterValuesDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.FirstValue->text(), QStringLiteral("7"));
    dialog.ListBox->setFocus();
    QTest::keyClick(dialog.ListBox, Qt::Key_Down);
    EXPECT_EQ(dialog.ListBox->currentRow(), 1);
    EXPECT_EQ(dialog.FirstValue->text(), QStringLiteral("42"));
    QTest::keyClick(dialog.ListBox, Qt::Key_Up);
    EXPECT_EQ(dialog.FirstValue->text(), QStringLiteral("7"));
    dialog.CancelBtnClick();
}

// Typing in the list of tables to delete chooses none of them.
TEST_F(TableWindowsTest, TablesToDeleteAreChosenOnlyBySpaceOrAClick)
{
    ASSERT_TRUE(NewLookupTable("One", 2, 2));
    ASSERT_TRUE(NewLookupTable("Two", 2, 2));
    TDeleteTableDlg dialog(tkLookup);
    dialog.show();
    dialog.TableListBox->setFocus();
    const QStringList current{QStringLiteral("2. Two")};
    ASSERT_EQ(Chosen(dialog.TableListBox), current);
    TypeName(dialog.TableListBox, QStringLiteral("2"));
    EXPECT_EQ(dialog.TableListBox->currentRow(), 1);
    EXPECT_EQ(Chosen(dialog.TableListBox), current);
    TypeName(dialog.TableListBox, QStringLiteral("1"));
    EXPECT_EQ(dialog.TableListBox->currentRow(), 0);
    EXPECT_EQ(Chosen(dialog.TableListBox), current);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete 1 Lookup  table"));
    QTest::keyClick(dialog.TableListBox, Qt::Key_Space);
    EXPECT_EQ(Chosen(dialog.TableListBox), (QStringList{QStringLiteral("1. One"), QStringLiteral("2. Two")}));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete 2 Lookup  tables"));
}

// Tables > New Parametric Table offers the variables of the equations on
// screen: text replaced since the last compile is compiled first, quietly.
TEST_F(TableWindowsTest, NewParametricTableOffersTheVariablesOfTheEquationsOnScreen)
{
    program->Equations()->Memo->SetText("x + y = a\r\nx - y = 1\r\n");
    CompileIfChanged(true);
    ASSERT_TRUE(ProblemCompiled);
    // Typing leaves the compiled problem as it was; only the text changes.
    program->Equations()->Memo->SetText("p = 2*q\r\nr = p + q\r\n");
    QAction* item = nullptr;
    for (QAction* a : main->Tables1->actions())
        if (a->text().remove(QLatin1Char('&')) == QStringLiteral("New Parametric Table"))
            item = a;
    ASSERT_NE(item, nullptr);
    QStringList offered;
    int boxes = 0;
    auto* messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
    messages->aboutToShow = [&boxes](QMessageBox& box) {
        ++boxes;
        QTimer::singleShot(0, &box, [&box] { box.close(); });
    };
    testing::WhenModal<TNewTableDlg>([&](TNewTableDlg& dialog) {
        for (int k = 0; k < dialog.VarList->count(); ++k)
            offered << dialog.VarList->item(k)->text();
        dialog.CancelBtnClick();
    });
    item->trigger();
    messages->aboutToShow = nullptr;
    EXPECT_EQ(boxes, 0);
    offered.sort();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("p"), QStringLiteral("q"), QStringLiteral("r")}));
}

// Escape closes the Solve Table dialog as Cancel does; it stops nothing,
// since nothing runs yet.
TEST_F(TableWindowsTest, EscapeClosesTheSolveTableDialog)
{
    Type("y = 2*x\r\n");
    CompileIfChanged(true);
    ASSERT_TRUE(NewParametricTable("Table 1", 3, {Variable("x"), Variable("y")}));
    QAction* item = nullptr;
    for (QAction* a : main->Calculate1->actions())
        if (a->text().remove(QLatin1Char('&')) == QStringLiteral("Solve Table"))
            item = a;
    ASSERT_NE(item, nullptr);
    bool closedByEscape = false;
    testing::WhenModal<TSolveTableDlg>([&](TSolveTableDlg& dialog) {
        QTest::keyClick(dialog.SpinFirst, Qt::Key_Escape);
        closedByEscape = !dialog.isVisible();
        if (!closedByEscape)
            dialog.CancelBtn->click();
    });
    ErrorNumber = 0;
    UserStopFlag = false;
    item->setEnabled(true);
    item->trigger();
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_FALSE(UserStopFlag);
    EXPECT_FALSE(CalculatingMark);
}

TEST_F(TableWindowsTest, LookupArraysAndIntegralWindowsInTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(SolveIntegralAndArrays());
    ASSERT_TRUE(NewLookupTable("Steam", 4, 3));
    TTableWindow& lookup = *TableWindowOf(tkLookup);
    lookup.Current().Column(1)->Name = "T_sat\r[C]";
    lookup.Current().Column(2)->Name = "P\r[kPa]";
    lookup.Current().Column(3)->Name = "Phase";
    lookup.Current().Column(3)->SetFormat({nfString, 0, 0});
    for (std::int32_t r = 1; r <= 4; ++r) {
        lookup.SetmyCell(0, -1, 100 + 10 * r, r, 1, 0);
        lookup.SetmyCell(0, -1, 101.325L * r, r, 2, 0);
        lookup.SetmyCell(0, -1, StoreStringValue(r % 2 ? "liquid" : "vapour"), r, 3, 0);
    }
    lookup.Current().RowInfo[1].Border = 1;
    lookup.Current().RowInfo[2].BackColor = 3;
    TTableForm* form = TableFormOf(tkLookup);
    ASSERT_NE(form, nullptr);
    form->TableReset();
    form->Refocus();
    QCoreApplication::processEvents();
    form->Picture().save(ArtifactPath(QStringLiteral("lookup_table.png")));
    EXPECT_EQ(form->Model->index(2, 2).data().toString(), QStringLiteral("liquid"));

    TTableForm* arrays = TableFormOf(tkArrays);
    ASSERT_NE(arrays, nullptr);
    EXPECT_EQ(arrays->Model->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("[0]"));
    arrays->Refocus();
    QCoreApplication::processEvents();
    arrays->Picture().save(ArtifactPath(QStringLiteral("arrays_table.png")));

    TTableForm* integral = TableFormOf(tkIntegral);
    ASSERT_NE(integral, nullptr);
    EXPECT_EQ(integral->Model->rowCount(), 5);
    EXPECT_EQ(integral->Model->index(4, 1).data().toString(), QStringLiteral("1"));
    integral->Refocus();
    QCoreApplication::processEvents();
    integral->Picture().save(ArtifactPath(QStringLiteral("integral_table.png")));
    main->grab().save(ArtifactPath(QStringLiteral("main_window_tables.png")));
}

// With a child window maximised, a table window that comes to the front
// (Windows > Integral Tables, Windows > Lookup Tables) or is rebuilt (the
// Arrays table after Variable Info) fills the area as maximised windows do;
// brought back to its normal size it is again no larger than its grid.
TEST_F(TableWindowsTest, AMaximisedTableWindowFillsTheArea)
{
    ASSERT_NO_FATAL_FAILURE(SolveIntegralAndArrays());
    ASSERT_TRUE(NewLookupTable("Steam", 4, 3));
    QCoreApplication::processEvents();
    const auto item = [this](const char* caption) {
        for (QAction* a : main->Windows1->actions())
            if (a->text() == QString::fromLatin1(caption))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    const QSize area = main->MdiArea->viewport()->size();
    struct Case {
        const char* what;
        int kind;
        std::function<void()> bringIt;
    };
    const Case cases[] = {
        {"Windows > Integral Tables", tkIntegral, [&] { item("&Integral Tables")->trigger(); }},
        {"Windows > Lookup Tables", tkLookup, [&] { item("&Lookup Tables")->trigger(); }},
        {"the Arrays table rebuilt", tkArrays, [&] {
             TableFormOf(tkArrays)->Refocus();
             TableFormOf(tkArrays)->TableReset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program->Equations()->Refocus();
        program->Equations()->showMaximized();
        QCoreApplication::processEvents();
        c.bringIt();
        QCoreApplication::processEvents();
        TTableForm* form = TableFormOf(c.kind);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(main->MdiArea->activeSubWindow(), form);
        EXPECT_TRUE(form->isMaximized());
        EXPECT_GE(form->width(), area.width() - 2);
        EXPECT_GE(form->height(), area.height() - 2);
        form->showNormal();
        QCoreApplication::processEvents();
        EXPECT_LT(form->maximumWidth(), area.width());
        EXPECT_LT(form->width(), area.width());
        EXPECT_LT(form->height(), area.height());
        program->Equations()->showNormal();
    }
}

// The tab bar follows the tables one tab at a time: adding, deleting,
// renaming, moving and opening a file of a table's name change only the
// tabs concerned (the others keep what the bar holds for them); every
// reset once rebuilt all tabs, so n tables cost n cubed to make.
TEST_F(TableWindowsTest, TheTabsFollowTheTablesOneTabAtATime)
{
    for (const char* name : {"A", "B", "C", "D", "E"})
        ASSERT_TRUE(NewLookupTable(name, 3, 2));
    TTableForm* form = TableFormOf(tkLookup);
    ASSERT_NE(form, nullptr);
    TTableWindow& w = *form->Table();
    QTabBar& tabs = *form->TabControl1;
    const auto inStep = [&](const char* what) {
        ASSERT_EQ(tabs.count(), w.TabCount()) << what;
        for (std::int32_t t = 1; t <= w.TabCount(); ++t)
            EXPECT_EQ(qt::FromQString(tabs.tabText(t - 1)), w.Table(t)->Name) << what << " tab " << t;
        EXPECT_EQ(tabs.currentIndex(), w.CurrentTable - 1) << what;
    };
    inStep("made");
    // Marks of the bar on the first and the last tab: a tab that is not
    // concerned keeps its mark.
    tabs.setTabData(0, 1);
    tabs.setTabData(4, 5);
    ASSERT_TRUE(NewLookupTable("F", 3, 2));
    inStep("added");
    EXPECT_EQ(tabs.tabData(0), QVariant(1));
    EXPECT_EQ(tabs.tabData(4), QVariant(5));
    w.DeleteSingleTable(3);
    inStep("C deleted");
    EXPECT_EQ(tabs.tabData(0), QVariant(1));
    EXPECT_EQ(tabs.tabData(3), QVariant(5));
    ASSERT_TRUE(w.SelectTable(2));
    w.RenameAndMoveTable("Bee", 4);
    inStep("B renamed and moved");
    EXPECT_EQ(tabs.tabData(0), QVariant(1));
    // A file of a table's name replaces that table (its question answered OK).
    const std::string file = (folders.root / "A.csv").string();
    std::ofstream(file) << "1,2\n";
    ErrorNumber = 0;
    platform::testing::FakeMessages answering;
    answering.answers.push_back(platform::MsgButton::OK);
    platform::Services replacement;
    replacement.messages = &answering;
    {
        platform::ScopedServices scope(replacement);
        ASSERT_EQ(ReadLookupFile(file), 0) << ErrorNumber;
    }
    ASSERT_EQ(answering.boxes.size(), 1u);
    inStep("A read again");
    EXPECT_EQ(qt::FromQString(tabs.tabText(tabs.count() - 1)), "A");
    for (std::int32_t t = w.TabCount(); t >= 1; --t)
        w.DeleteSingleTable(t);
    inStep("all deleted");
    EXPECT_FALSE(tabs.isVisible());
}

// Sixty tables: the bar scrolls, the current table's tab is in view and
// drawn as Qt draws it, and the tabs out of view cost no text measuring.
TEST_F(TableWindowsTest, ManyTablesScrollTheirTabsWithTheCurrentOneInView)
{
    for (int k = 1; k <= 60; ++k)
        ASSERT_TRUE(NewLookupTable("Lookup table " + std::to_string(k), 3, 2));
    TTableForm* form = TableFormOf(tkLookup);
    ASSERT_NE(form, nullptr);
    form->Table()->Child().Show();
    QTabBar& tabs = *form->TabControl1;
    QCoreApplication::processEvents();
    ASSERT_EQ(tabs.count(), 60);
    EXPECT_EQ(tabs.currentIndex(), 59);
    const QRect current = tabs.tabRect(59);
    EXPECT_TRUE(tabs.rect().intersects(current));
    EXPECT_FALSE(tabs.rect().intersects(tabs.tabRect(0))) << "the bar does not scroll";
    ASSERT_TRUE(form->Table()->SelectTable(30));
    form->TableReset();
    QCoreApplication::processEvents();
    EXPECT_EQ(tabs.currentIndex(), 29);
    EXPECT_TRUE(tabs.rect().intersects(tabs.tabRect(29)));
    tabs.grab().save(ArtifactPath(QStringLiteral("lookup_tabs_scrolled.png")));
    DisposeAll(tkLookup);
}

// Tables made, deleted and renamed while the window is out of sight show as
// the right tabs, the right one current, once the user looks at the window.
TEST_F(TableWindowsTest, TheTabsMadeOutOfSightAreRightWhenTheWindowShows)
{
    struct Case {
        const char* name;
        std::function<void(TTableForm&)> hide, show;
    };
    const Case cases[] = {
        {"program hidden", [this](TTableForm&) { main->hide(); }, [this](TTableForm&) { main->showNormal(); }},
        {"window minimised", [](TTableForm& f) { f.showMinimized(); }, [](TTableForm& f) { f.showNormal(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"A", "B"})
            ASSERT_TRUE(NewLookupTable(name, 3, 2));
        TTableForm* form = TableFormOf(tkLookup);
        ASSERT_NE(form, nullptr);
        TTableWindow& w = *form->Table();
        c.hide(*form);
        for (int t = 0; t < 40; ++t)
            ASSERT_TRUE(NewLookupTable("T" + std::to_string(t), 3, 2));
        c.hide(*form);  // a new table shows a minimised window again
        w.DeleteSingleTable(1);
        ASSERT_TRUE(w.SelectTable(1));
        w.RenameAndMoveTable("Bee", 3);
        c.show(*form);
        QCoreApplication::processEvents();
        // Expected: B renamed Bee behind T0 and T1, then T2 to T39; Bee current.
        std::vector<std::string> expected{"T0", "T1", "Bee"};
        for (int t = 2; t < 40; ++t)
            expected.push_back("T" + std::to_string(t));
        const QTabBar& tabs = *form->TabControl1;
        ASSERT_EQ(tabs.count(), static_cast<int>(expected.size()));
        for (std::size_t t = 0; t < expected.size(); ++t)
            EXPECT_EQ(qt::FromQString(tabs.tabText(static_cast<int>(t))), expected[t]) << "tab " << t;
        EXPECT_EQ(tabs.currentIndex(), 2);
        EXPECT_EQ(w.CurrentTable, 3);
        EXPECT_TRUE(tabs.isVisible());
        DestroyTableWindow(tkLookup);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace kav
