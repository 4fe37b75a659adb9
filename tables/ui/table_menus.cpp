/*
 * Connects the table commands of the Tables, Calculate and Windows menus and of the tool bar to
 * their handlers, and sets the Edit menu for an active table window. InstallTableCommands makes
 * the connections, and each command it hooks is refused with a beep while the program is busy. The
 * handlers look up the table window by kind at the moment they run, because a window can come or
 * go between two commands. Commands that must see the typed text of an open cell commit it first
 * and stop when it is refused. Results leave through shared program state, such as the active
 * child window, the changed mark of the document, the macro record and ErrorNumber.
 */
#include "tables/ui/table_menus.h"

#include "compiler/check_solve.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "platform/qt/qt_menus.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/text_encoding.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "shell/ui/main_window.h"
#include "solver/solver_state.h"
#include "tables/lookup_file_format.h"
#include "tables/lookup_tables.h"
#include "tables/table_text_files.h"
#include "tables/ui/table_dialogs.h"
#include "tables/ui/table_form.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QToolBar>

namespace kav {

using qt::FindButton;
using qt::FindItem;

using qt::FromQString;
using qt::ToQString;

namespace {

const char* const kLookupFilter =
    "KAV Lookup files (*.LKT *.lkt);;Text Lookup files (*.TXT *.txt);;CSV data files (*.CSV *.csv);;All types (*)";

// The part before the last slash, without the slash: "/a/b.lkt" gives "/a", and a bare "b.lkt"
// gives an empty string. Looking for '/' alone is enough for names from Qt's file dialogs, which
// use it on every platform.
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void Record(const std::string& line)
{
    RecordMacroLine(line);
}

// Without a window of that kind nothing happens and no macro line is recorded, so callers need not
// test for one first.
void ShowTableWindow(int kind, const char* macroLine)
{
    TTableWindow* w = TableWindowOf(kind);
    if (!w)
        return;
    w->Child().Refocus();
    ActiveChildWindow = &w->Child();
    Record(macroLine);
}

// exec() runs its own event loop, so other program code keeps running while the dialog is open and
// can read ModalDialogOpen to know it. The flag is set to false afterwards, not to its earlier
// value, so calls must not be nested.
int Modal(QDialog& dialog)
{
    ModalDialogOpen = true;
    const int result = dialog.exec();
    ModalDialogOpen = false;
    return result;
}

// True also when the kind has no form, since nothing can then be pending. False means the cell's
// text was refused, and the caller must give up its command.
bool CommitTableEdit(int kind)
{
    TTableForm* form = TableFormOf(kind);
    return !form || form->RegisterEdit();
}

void NewParametricTable1Click()
{
    if (OpenNewTableDialog(false))
        ShowTableWindow(tkParametric, "");
    if (TTableWindow* w = TableWindowOf(tkParametric))
        w->DisposeUndo();
}

void AlterValues1Click()
{
    // The window is tested first, then the open cell is committed, so the dialog starts from the
    // values as typed.
    if (!TableWindowOf(tkParametric) || !CommitTableEdit(tkParametric))
        return;
    TAlterValuesDlg dialog(QApplication::activeWindow());
    Modal(dialog);
}

void StoreTable1Click()
{
    TTableWindow* w = TableWindowOf(tkParametric);
    if (!w)
        return;
    const QString name = QFileDialog::getSaveFileName(QApplication::activeWindow(), QStringLiteral("Store Parametric Table in File"),
                                                      qt::DialogStartPath(ToQString(w->TableName + ".par")),
                                                      QStringLiteral("Parametric table files (*.par *.PAR)"));
    if (name.isEmpty())
        return;
    qt::RememberDialogChoice(name);
    std::string file = FromQString(name);
    // The length test must come first: with fewer than 4 characters, size() - 4 wraps round and
    // substr would throw. The comparison ignores case, so "run1.Par" stays as it is, while "run1"
    // becomes "run1.par" and "run1.txt" becomes "run1.txt.par".
    if (UpperCase(file).size() < 4 || UpperCase(file).substr(file.size() - 4) != ".PAR")
        file += ".par";
    const TTableForm* form = TableFormOf(tkParametric);
    // The placement goes in as top, left, width, height, the order in which RetrieveTable1Click
    // reads it back, and as zeros when there is no form. The folder joins the include directories
    // only after the table was stored.
    if (StoreTable(file, form ? form->y() : 0, form ? form->x() : 0, form ? form->width() : 0, form ? form->height() : 0))
        AddIncludeDirectory(FolderOf(file));
}

void RetrieveTable1Click()
{
    const QString name = QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Retrieve Parametric Table from File"),
                                                      qt::DialogStartPath(), QStringLiteral("Parametric table files (*.par *.PAR)"));
    if (name.isEmpty())
        return;
    qt::RememberDialogChoice(name);
    MarkDocumentChanged();
    // Holds top, left, width, height. It starts at zero so that a placement which is not filled in
    // can be told apart below.
    std::int32_t rect[4] = {};
    if (!RetrieveTable(FromQString(name), rect))
        return;
    if (TTableForm* form = TableFormOf(tkParametric)) {
        // Without a positive width and height the form keeps its present geometry. setGeometry
        // wants x before y, hence the swapped indexes: {40, 60, 500, 300} puts the form at x 60, y
        // 40, 500 wide and 300 high.
        if (rect[2] > 0 && rect[3] > 0)
            form->setGeometry(rect[1], rect[0], rect[2], rect[3]);
        form->TableReset();
    }
    ShowTableWindow(tkParametric, "Show Parametric");
}

void InsertRuns(int kind)
{
    if (!TableWindowOf(kind))
        return;
    TInsertRunsDlg dialog(kind, QApplication::activeWindow());
    Modal(dialog);
    MarkDocumentChanged();
}

void DeleteTables(int kind)
{
    const TTableWindow* w = TableWindowOf(kind);
    // A window can exist without tabs, and then there is no table to offer for deletion.
    if (!w || w->TabCount() == 0)
        return;
    TDeleteTableDlg dialog(kind, QApplication::activeWindow());
    if (Modal(dialog) == QDialog::Accepted)
        MarkDocumentChanged();
}

void NewLookupTable1Click()
{
    TNewLookupDlg dialog(QApplication::activeWindow());
    if (Modal(dialog) == QDialog::Accepted) {
        if (TTableWindow* w = TableWindowOf(tkLookup)) {
            w->DisposeUndo();
            // A table named Lookup 1 with 10 rows and 3 columns is recorded as: NewLookup 'Lookup
            // 1'  Rows=10  Cols=3.
            Record("NewLookup '" + w->TableName + "'  Rows=" + std::to_string(w->Current().Rows) +
                   "  Cols=" + std::to_string(w->Current().Columns()));
        }
    }
    MarkDocumentChanged();
}

void OpenLookupTable1Click()
{
    if (TTableWindow* w = TableWindowOf(tkLookup))
        w->MultipleTableRefresh();
    QString start;
    // The first folder of the list is used only when the program folder is writable. Otherwise, or
    // when that entry is empty, the usual start path of the dialogs applies.
    if (ProgramFolderWritable && !FolderList.empty())
        start = ToQString(FolderList[0]);
    if (start.isEmpty())
        start = qt::DialogStartPath();
    const QStringList files = QFileDialog::getOpenFileNames(QApplication::activeWindow(), QStringLiteral("Open Lookup Table"),
                                                            start, QString::fromLatin1(kLookupFilter));
    if (files.isEmpty())
        return;
    qt::RememberDialogChoice(files.front());
    AddIncludeDirectory(FolderOf(FromQString(files.first())));
    MarkDocumentChanged();
    if (TTableWindow* w = TableWindowOf(tkLookup))
        w->DisposeUndo();
    // Cleared before the loop, so that an error left by earlier work does not end it after the
    // first file.
    ErrorNumber = 0;
    for (const QString& f : files) {
        const std::string file = FromQString(f);
        // Reading can fail in two ways. A nonzero code ends the whole command at once, while a
        // zero code with ErrorNumber set only ends the loop, and the window is still shown with
        // what was read. A file gets its macro line only after passing both tests.
        const std::int32_t code = ReadLookupFile(file);
        if (code != 0) {
            return;  // reported where it happened
        }
        if (ErrorNumber != 0)
            break;
        Record("OpenLookup " + file);
    }
    if (ErrorNumber == 374)
        ShowMessageBox(LoadMessageText(374), 0, true);
    ErrorNumber = 0;
    ShowTableWindow(tkLookup, "");
    ClearSolutionState();
}

void SaveLookupTable1Click()
{
    TTableWindow* w = TableWindowOf(tkLookup);
    if (!w)
        return;
    const QString name = QFileDialog::getSaveFileName(
        QApplication::activeWindow(), QStringLiteral("Save Lookup Table"), qt::DialogStartPath(ToQString(w->TableName)),
        QStringLiteral("KAV Lookup files (*.LKT *.lkt);;Text Lookup files (*.TXT *.txt);;CSV Export files (*.CSV *.csv)"));
    if (name.isEmpty())
        return;
    qt::RememberDialogChoice(name);
    std::string file = FromQString(name);
    if (LookupFileExtension(file).empty())
        file += ".LKT";
    if (WriteLookupFile(file))
        AddIncludeDirectory(FolderOf(file));
}

void InsertLookupCols1Click()
{
    if (!TableWindowOf(tkLookup) || !CommitTableEdit(tkLookup))
        return;
    TInsertColsDlg dialog(QApplication::activeWindow());
    Modal(dialog);
    MarkDocumentChanged();
}

} // namespace

// Reached from both the Calculate menu and the tool bar. It tests for the table and for a busy
// program itself, because it is visible outside this file and a caller need not come through the
// hooked actions.
void SolveTable1Click()
{
    if (!TableWindowOf(tkParametric)) {
        ShowMessageBox(LoadMessageText(304), 0, true);
        return;
    }
    if (ProgramBusy())
        return;
    TableWindowOf(tkParametric)->DisposeUndo();
    // These three flags are cleared before the dialog opens, so that values left by an earlier run
    // do not carry over into this one.
    UncertaintyRun = false;
    UncertaintyTableRun = false;
    TableUncertaintyDisplay = false;
    if (!CommitTableEdit(tkParametric))
        return;
    if (ChildWindows[wkFormattedEquations])
        ChildWindows[wkFormattedEquations]->Hide();
    MinMaxRequested = false;
    // Stays set for as long as the dialog is open, and is cleared before the repaint so that the
    // grid is drawn with the calculation over.
    CalculatingMark = true;
    TSolveTableDlg dialog(QApplication::activeWindow());
    Modal(dialog);
    CalculatingMark = false;
    // The form is looked up afresh, since a pointer taken before the dialog could be stale by now.
    if (TTableForm* form = TableFormOf(tkParametric))
        form->Repaint();
}

// Returns false, with the Edit items untouched, when no table form is active or the engine has let
// go of its window. The state is a snapshot of selection, focus, clipboard and Shift key, so it
// has to be taken again each time it is needed.
bool UpdateTableEditItems(TKAV_D& main)
{
    TTableForm* form = ActiveTableForm();
    TTableWindow* w = form ? form->Table() : nullptr;
    if (!w)
        return false;
    const int kind = w->TableKind;
    const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    main.Copy1->setText(ToQString(LoadMessageText(shift ? 526 : 523)));
    main.Cut1->setText(ToQString(LoadMessageText(524)));
    main.Paste1->setText(ToQString(LoadMessageText(525)));
    const TGridRect s = w->Selection;
    // Several columns always count, but several rows in one column count only while the grid has
    // the focus. Columns 2 to 3 enable Copy at once; column 2 with rows 1 to 4 needs the focus.
    const bool several = s.Right > s.Left || (s.Bottom > s.Top && form->Grid->hasFocus());
    main.Undo1->setEnabled(w->HasTabs() && w->HasUndo());
    main.SelectAll1->setEnabled(true);
    main.Copy1->setEnabled(several);
    main.Cut1->setEnabled(several && w->HasTabs());
    // mimeData() can return null, so it is tested before hasText().
    const bool clipboardText = QApplication::clipboard()->mimeData() && QApplication::clipboard()->mimeData()->hasText();
    main.Paste1->setEnabled(clipboardText && !DistributableMode && w->HasTabs());
    bool deleteOn = false;
    if (w->HasTabs()) {
        const std::int32_t columns = w->Current().Columns();
        // Grid row 0 is the header, so data rows run from 1 to the count less one: a count of 11
        // gives 10 as the last row.
        const std::int32_t lastRow = w->GridRowCount() - 1;
        // Deleting is offered for full rows or full columns only. With 3 columns and last row 10,
        // columns 1 to 3 of rows 2 to 4 give "Delete Rows", and column 2 of rows 1 to 10 gives
        // "Delete Column". A selection of the whole table meets both tests and counts as rows,
        // because that test comes first.
        if (s.Left <= 1 && s.Right >= columns && s.Top >= 1) {
            deleteOn = true;
            main.Clear1->setText(s.Bottom > s.Top ? QStringLiteral("&Delete Rows") : QStringLiteral("&Delete Row"));
        } else if (s.Top <= 1 && s.Bottom >= lastRow && s.Left >= 1) {
            deleteOn = true;
            main.Clear1->setText(s.Right > s.Left ? QStringLiteral("&Delete Columns") : QStringLiteral("&Delete Column"));
        }
    }
    main.Clear1->setEnabled(deleteOn);
    // The buttons copy the state of the menu items, so this must follow the lines that set them.
    main.CutButton->setEnabled(main.Cut1->isEnabled());
    main.CopyButton->setEnabled(main.Copy1->isEnabled());
    main.PasteButton->setEnabled(main.Paste1->isEnabled());
    (void)kind;
    return true;
}

// Call this once per main window: every call connects the handlers again, and a command would then
// run twice.
void InstallTableCommands(TKAV_D& main)
{
    InstallTableWindows(main.MdiArea);

    // A missing action is skipped, so a menu or tool bar may lack an item. The busy test sits
    // inside the connected function so that it is made at each click, and the handler is captured
    // by value because the parameter is gone by then.
    auto hook = [](QAction* action, auto handler) {
        if (!action)
            return;
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, action, [handler] {
            if (ProgramBusy()) {
                SoundBeep();
                return;
            }
            handler();
        });
    };
    QMenu* tables = main.Tables1;
    hook(FindItem(tables, "New Parametric Table"), NewParametricTable1Click);
    hook(FindItem(tables, "Alter Values"), AlterValues1Click);
    hook(FindItem(tables, "Retrieve Parametic Table"), RetrieveTable1Click);
    hook(FindItem(tables, "Store Parametric Table"), StoreTable1Click);
    hook(FindItem(tables, "Insert/Delete Runs"), [] { InsertRuns(tkParametric); });
    // The same dialog serves new tables and changes to the variables of the present one; the
    // argument tells them apart.
    hook(FindItem(tables, "Insert/Delete Vars"), [] {
        if (OpenNewTableDialog(true))
            ShowTableWindow(tkParametric, "");
    });
    hook(FindItem(tables, "Delete Parametric Table"), [] { DeleteTables(tkParametric); });
    hook(FindItem(tables, "New Lookup Table"), NewLookupTable1Click);
    hook(FindItem(tables, "Open Lookup Table"), OpenLookupTable1Click);
    hook(FindItem(tables, "Save Lookup Table"), SaveLookupTable1Click);
    hook(FindItem(tables, "Insert/Delete Lookup Rows"), [] { InsertRuns(tkLookup); });
    hook(FindItem(tables, "Insert/Delete Lookup Cols"), InsertLookupCols1Click);
    hook(FindItem(tables, "Delete Lookup Table"), [] { DeleteTables(tkLookup); });
    // Enabled states are worked out each time the menu opens. New, Open and Retrieve are left out
    // of both lists because they work without an existing table.
    QObject::connect(tables, &QMenu::aboutToShow, tables, [tables] {
        const bool parametric = TableWindowOf(tkParametric) != nullptr;
        const bool lookup = TableWindowOf(tkLookup) != nullptr;
        for (const char* item : {"Alter Values", "Store Parametric Table", "Insert/Delete Runs", "Insert/Delete Vars",
                                 "Delete Parametric Table"})
            if (QAction* a = FindItem(tables, item))
                a->setEnabled(parametric);
        for (const char* item : {"Save Lookup Table", "Insert/Delete Lookup Rows", "Insert/Delete Lookup Cols", "Delete Lookup Table"})
            if (QAction* a = FindItem(tables, item))
                a->setEnabled(lookup);
    });

    QAction* solveTable = FindItem(main.Calculate1, "Solve Table");
    hook(solveTable, SolveTable1Click);
    QObject::connect(main.Calculate1, &QMenu::aboutToShow, solveTable, [solveTable] {
        solveTable->setEnabled(TableWindowOf(tkParametric) != nullptr);
    });

    QMenu* windows = main.Windows1;
    QAction* arrays = FindItem(windows, "Arrays");
    QAction* parametric = FindItem(windows, "Parametric Tables");
    QAction* integral = FindItem(windows, "Integral Tables");
    QAction* lookup = FindItem(windows, "Lookup Tables");
    hook(arrays, [] { ShowTableWindow(tkArrays, "Show Arrays"); });
    hook(parametric, [] { ShowTableWindow(tkParametric, "Show Parametric"); });
    hook(integral, [] { ShowTableWindow(tkIntegral, "Show IntegralTable"); });
    hook(lookup, [] { ShowTableWindow(tkLookup, "Show LookupTable"); });
    // The actions are captured as found, possibly null, so each is tested before use.
    QObject::connect(windows, &QMenu::aboutToShow, windows, [arrays, parametric, integral, lookup] {
        if (arrays)
            arrays->setEnabled(TableWindowOf(tkArrays) != nullptr);
        if (parametric)
            parametric->setEnabled(TableWindowOf(tkParametric) != nullptr);
        if (integral)
            integral->setEnabled(TableWindowOf(tkIntegral) != nullptr);
        if (lookup)
            lookup->setEnabled(TableWindowOf(tkLookup) != nullptr);
    });

    QToolBar* bar = main.Speedbar;
    hook(FindButton(bar, "Solve Table"), SolveTable1Click);
    hook(FindButton(bar, "New Parametric Table"), NewParametricTable1Click);
    hook(FindButton(bar, "Arrays Table"), [] { ShowTableWindow(tkArrays, "Show Arrays"); });
    hook(FindButton(bar, "Integral Table"), [] { ShowTableWindow(tkIntegral, "Show IntegralTable"); });
    // With no table yet, the button starts a new one, where the Windows menu item is merely
    // disabled. The Lookup Tables button below works the same way.
    hook(FindButton(bar, "Parametric Table"), [] {
        if (TableWindowOf(tkParametric))
            ShowTableWindow(tkParametric, "Show Parametric");
        else
            NewParametricTable1Click();
    });
    hook(FindButton(bar, "Lookup Tables"), [] {
        if (TableWindowOf(tkLookup))
            ShowTableWindow(tkLookup, "Show LookupTable");
        else
            NewLookupTable1Click();
    });
}

} // namespace kav
