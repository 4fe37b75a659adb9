/*
 * These dialogs let the user create, fill, format, resize, delete and solve tables and save
 * results. A dialog builds its widgets and connections first, then loads itself from the table
 * window of its kind, found afresh through TableWindowOf or handed in by the caller. The OK
 * handlers check the fields and pass them to the table functions, which do the work; the column
 * format and tab dialogs only hold the choice for their caller to read. Several dialogs call
 * MakeUndo on the window when they open, and their Cancel disposes of that copy or applies it.
 * Tables, columns and rows count from 1 while combo box and list rows count from 0, so conversions
 * by one occur throughout.
 */
#include "tables/ui/table_dialogs.h"

#include "compiler/check_solve.h"
#include "compiler/problem_model.h"
#include "diagram/diagram_services.h"
#include "platform/qt/qt_lists.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "solver/solve_table.h"
#include "tables/lookup_tables.h"
#include "tables/table_variables.h"
#include "windows/compiled_text_state.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace kav {

using qt::FromQString;
using qt::ToQString;

namespace {

// The data role under which a list entry carries its variable's number. Entries are matched and
// read back by this number rather than by their text, and QListWidgetItem::clone copies it along.
constexpr int kVariableRole = Qt::UserRole;

// Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
// whichever has the focus. Turning that off leaves Enter to the one button that a dialog marks
// with setDefault.
QPushButton* Button(const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setAutoDefault(false);
    return b;
}

QString Trimmed(const QLineEdit* edit) { return edit->text().trimmed(); }

// Rejects a field's text: the beep signals it, and selecting the whole text lets the next
// keystroke replace it. It does not stop the caller, which must return by itself so that the
// dialog stays open.
void Refuse(QLineEdit* field)
{
    SoundBeep();
    field->setFocus();
    field->selectAll();
}

// Gives an empty string when variable n does not exist or no variable access is installed;
// FillLists relies on that to leave such entries out.
std::string VariableName(std::int32_t n)
{
    TableVariableInfo info;
    return GetTableVariable(n, info) ? info.name : std::string();
}

// The new item belongs to no list yet. The caller must add it to one, which then owns and deletes
// it.
QListWidgetItem* VariableItem(std::int32_t n)
{
    auto* item = new QListWidgetItem(ToQString(VariableName(n)));
    item->setData(kVariableRole, n);
    return item;
}

// The cell as the table's own format for the column shows it. A cell that is not set gives empty
// text, so the marker value NotSetValue never reaches a field.
std::string Formatted(const TTableWindow& w, const TTableColumnRec& c, std::int32_t row)
{
    const real v = c.Value(row);
    if (v == NotSetValue)
        return {};
    return FormatValueText(w.CellFormat(c), v);
}

} // namespace

// ---- New Parametric Table / Insert/Delete Variables.

TNewTableDlg::TNewTableDlg(bool modify, int insertAt, QWidget* parent)
    : QDialog(parent), modify_(modify), insertAt_(insertAt)
{
    setProperty("helpContext", 51);
    auto* grid = new QGridLayout(this);
    SpinRuns = new QSpinBox(this);
    SpinRuns->setRange(1, kMaxParametricRuns);
    SpinRuns->setValue(10);
    TableNameEdit = new QLineEdit(this);
    TableNameBox = new QComboBox(this);
    VarList = new qt::MultiSelectList(this);
    TableList = new qt::MultiSelectList(this);
    for (QListWidget* list : {VarList, TableList}) {
        // Entries can also be dragged between the two lists. The default drop action is a move and
        // not a copy, so that a variable does not end up in both.
        list->setDragDropMode(QAbstractItemView::DragDrop);
        list->setDefaultDropAction(Qt::MoveAction);
    }
    IncludeBtn = Button("Add", this);
    ExcludeBtn = Button("Remove", this);
    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    OKBtn->setDefault(true);
    grid->addWidget(new QLabel(QStringLiteral("No. of Runs"), this), 0, 0);
    grid->addWidget(SpinRuns, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Table Name"), this), 0, 2);
    // The name field and the table box share one grid cell. FormActivate hides one of them: a new
    // table is given a name, an existing one is picked from the box.
    grid->addWidget(TableNameEdit, 0, 3);
    grid->addWidget(TableNameBox, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Variables in equations"), this), 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Variables in table"), this), 1, 2, 1, 2);
    grid->addWidget(VarList, 2, 0, 1, 2);
    grid->addWidget(TableList, 2, 2, 1, 2);
    auto* moves = new QHBoxLayout;
    moves->addWidget(IncludeBtn);
    moves->addWidget(ExcludeBtn);
    grid->addLayout(moves, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 3, 2, 1, 2);
    connect(IncludeBtn, &QPushButton::clicked, this, &TNewTableDlg::IncludeBtnClick);
    connect(ExcludeBtn, &QPushButton::clicked, this, &TNewTableDlg::ExcludeBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TNewTableDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TNewTableDlg::CancelBtnClick);
    connect(VarList, &QListWidget::itemDoubleClicked, this, [this] { IncludeBtnClick(); });
    connect(TableList, &QListWidget::itemDoubleClicked, this, [this] { ExcludeBtnClick(); });
    connect(VarList, &QListWidget::itemClicked, this, [this](QListWidgetItem* clicked) {
        // Shift extends the selection from the nearest selected entry.
        if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
            // The search looks upward from the clicked entry first and downward only when nothing
            // above is selected. With entry 2 selected and a Shift-click on 6, from is 2 and the
            // loop selects 3 to 5; the list itself has dealt with the clicked entry.
            const int at = VarList->row(clicked);
            int from = -1;
            for (int k = at - 1; k >= 0 && from < 0; --k)
                if (VarList->item(k)->isSelected())
                    from = k;
            for (int k = at + 1; k < VarList->count() && from < 0; ++k)
                if (VarList->item(k)->isSelected())
                    from = k;
            if (from >= 0)
                for (int k = std::min(from, at) + 1; k < std::max(from, at); ++k)
                    VarList->item(k)->setSelected(true);
        }
    });
    // However the selection changes (a click, Space, Ctrl+A), the other
    // list's selection goes and the buttons follow.
    for (QListWidget* list : {VarList, TableList})
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list] {
            // Clearing the other list makes it emit the same signal, but its handler then finds an
            // empty selection and clears nothing in return, so the two handlers do not chase each
            // other.
            QListWidget* other = list == VarList ? TableList : VarList;
            if (!list->selectedItems().isEmpty())
                other->clearSelection();
            SetButtons();
        });
    connect(TableNameBox, qOverload<int>(&QComboBox::activated), this, &TNewTableDlg::TableNameBoxChange);
    // Entries dropped with the mouse do not pass through MoveSelected, so the insertion of rows
    // itself has to bring the buttons up to date.
    for (QListWidget* list : {VarList, TableList})
        connect(list->model(), &QAbstractItemModel::rowsInserted, this, [this] { SetButtons(); });
    // This has to come last: it fills and hides widgets that must exist by now, and the
    // connections above must already be in place.
    FormActivate();
}

// Rebuilds both lists from the equations' variables and, when modifying, from the current table's
// columns. Moves the user made but did not confirm are lost.
void TNewTableDlg::FillLists()
{
    VarList->clear();
    TableList->clear();
    offeredPlace_.clear();
    if (TableVariables.ordered)
        for (std::int32_t n : TableVariables.ordered()) {
            const std::string name = VariableName(n);
            // A variable without a name, or whose name starts with '@', is not offered.
            if (!name.empty() && name[0] != '@') {
                // The place is noted before the entry is added, when count() is still the index it
                // is about to get. Places stay as they are when entries later leave the list, and
                // MoveSelected uses them to put a variable back.
                offeredPlace_.emplace(n, VarList->count());
                VarList->addItem(VariableItem(n));
            }
        }
    if (!modify_)
        return;
    // Goes through the columns in table order, so the right-hand list shows that order. With X, Y,
    // T offered and columns T, X, the right list becomes T, X and the left one keeps Y. A column
    // whose variable is not offered gets an entry of its own; without it, OK would hand over a
    // list that lacks the column.
    for (std::int16_t v : ParametricColumnVars) {
        bool moved = false;
        for (int k = 0; k < VarList->count(); ++k)
            if (VarList->item(k)->data(kVariableRole).toInt() == v) {
                // takeItem gives up the ownership of the entry and addItem passes it to the other
                // list, so nothing is copied or deleted here. The loop must end after it, as the
                // rows behind have moved up.
                TableList->addItem(VarList->takeItem(k));
                moved = true;
                break;
            }
        if (!moved)
            TableList->addItem(VariableItem(v));
    }
}

// Takes the undo copy before anything can change, then sets the dialog up for one of its two uses.
// The window is looked up again after the lists are filled and may be missing, which the new-table
// branch does not need.
void TNewTableDlg::FormActivate()
{
    if (TTableWindow* w = TableWindowOf(tkParametric))
        w->MakeUndo();
    FillLists();
    const TTableWindow* w = TableWindowOf(tkParametric);
    if (modify_) {
        setWindowTitle(QStringLiteral("Insert/Delete Variables"));
        SpinRuns->setVisible(false);
        TableNameEdit->setVisible(false);
        TableNameBox->setVisible(true);
        TableNameBox->clear();
        for (std::int32_t t = 1; w && t <= w->TabCount(); ++t)
            TableNameBox->addItem(ToQString(w->Table(t)->Name));
        if (w)
            TableNameBox->setCurrentIndex(w->CurrentTable - 1);
        // insertAt_ is a position among the columns of the table that was current on opening.
        // While one is given, the table must not be switched under it.
        TableNameBox->setEnabled(insertAt_ < 0);
    } else {
        setWindowTitle(QStringLiteral("New Parametric Table"));
        TableNameBox->setVisible(false);
        TableNameEdit->setText(ToQString(ProposedParametricName()));
    }
    SetButtons();
}

// OK needs at least one variable on the table side; each move button needs a selection in its
// source list.
void TNewTableDlg::SetButtons()
{
    OKBtn->setEnabled(TableList->count() > 0);
    IncludeBtn->setEnabled(!VarList->selectedItems().isEmpty());
    ExcludeBtn->setEnabled(!TableList->selectedItems().isEmpty());
}

// Works in two passes: the selected entries are first cloned into the target, then the originals
// are deleted. Removing them during the first pass would shift the row numbers collected in rows.
void TNewTableDlg::MoveSelected(QListWidget* from, QListWidget* to)
{
    std::vector<int> rows;
    for (int k = 0; k < from->count(); ++k)
        if (from->item(k)->isSelected())
            rows.push_back(k);
    for (int k : rows) {
        QListWidgetItem* copy = from->item(k)->clone();
        copy->setSelected(false);
        // A negative insertAt_ means that no position was asked for and entries go to the end. The
        // position is held to the list's length, since entries may have been removed after the
        // dialog opened.
        if (insertAt_ >= 0 && to == TableList) {
            to->insertItem(std::min(insertAt_, to->count()), copy);
        } else if (to == VarList) {
            // Back where the equations' list has it, before the first entry
            // that comes later there (a variable not offered goes last).
            const auto placeOf = [this](const QListWidgetItem* item) {
                const auto at = offeredPlace_.find(item->data(kVariableRole).toInt());
                return at == offeredPlace_.end() ? std::numeric_limits<int>::max() : at->second;
            };
            // The row moves past every entry whose place is not greater. For example, with places
            // 0, 3 and 5 in the list, a variable of place 4 passes 0 and 3 and goes in at row 2,
            // before 5. A variable without a place counts as the largest int and so passes them
            // all.
            const int place = placeOf(copy);
            int row = 0;
            while (row < to->count() && placeOf(to->item(row)) <= place)
                ++row;
            to->insertItem(row, copy);
        } else {
            to->addItem(copy);
        }
    }
    // Deleting from the highest row down keeps the remaining numbers valid: with rows 1 and 4,
    // removing 4 first leaves 1 where it was. takeItem hands the entry over, so it must be deleted
    // here.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        delete from->takeItem(*it);
    SetButtons();
}

void TNewTableDlg::IncludeBtnClick() { MoveSelected(VarList, TableList); }
void TNewTableDlg::ExcludeBtnClick() { MoveSelected(TableList, VarList); }

// Switches the window to the chosen table at once, takes a new undo copy for it and reloads the
// lists from its columns. The selection must come before FillLists, which reads the columns of the
// current table.
void TNewTableDlg::TableNameBoxChange(int index)
{
    if (TTableWindow* w = TableWindowOf(tkParametric)) {
        w->SelectTable(index + 1);
        w->MakeUndo();
    }
    FillLists();
    SetButtons();
}

// The order of the right-hand list is the column order handed on. When the table function refuses,
// the dialog stays open with its lists as they are; for a new table the focus goes to the name.
void TNewTableDlg::OKBtnClick()
{
    std::vector<std::int32_t> variables;
    for (int k = 0; k < TableList->count(); ++k)
        variables.push_back(TableList->item(k)->data(kVariableRole).toInt());
    if (modify_) {
        if (!SetParametricColumns(variables))
            return;
    } else if (!NewParametricTable(FromQString(TableNameEdit->text()), SpinRuns->value(), variables)) {
        TableNameEdit->setFocus();
        return;
    }
    accept();
}

// The columns are changed by OK and not while entries are moved between the lists, so there is
// nothing to restore and the undo copy is simply dropped.
void TNewTableDlg::CancelBtnClick()
{
    if (TTableWindow* w = TableWindowOf(tkParametric))
        w->DisposeUndo();
    reject();
}

// Brings the compiled problem up to date, then runs the dialog modally. It gives true only when
// the user confirmed and the table function accepted the list; the document is marked as changed
// in that case.
bool OpenNewTableDialog(bool modify, int insertAt)
{
    // The flag is up only during the compile below and is lowered right after it, before any early
    // return, so that later compiles do not see it.
    if (!modify)
        NewTableCompile = true;
    // The dialog offers the variables of the equations as they stand: text
    // changed since the last compile is compiled again.
    if (!CompiledTextIsCurrent())
        ProblemCompiled = false;
    CompileIfChanged(true);
    NewTableCompile = false;
    // After a compile error, or in a problem without variables, there is nothing to offer, so the
    // dialog is not opened and the caller gets false.
    if (ErrorNumber > 0 || !MainModule || MainModule->variableCount < 1)
        return false;
    SetCompiledTextCurrent(true);
    TNewTableDlg dialog(modify, insertAt, QApplication::activeWindow());
    // Raised exactly as long as exec runs its nested event loop, whatever way the dialog ends.
    ModalDialogOpen = true;
    const bool ok = dialog.exec() == QDialog::Accepted;
    ModalDialogOpen = false;
    if (ok)
        MarkDocumentChanged();
    return ok;
}

// ---- New Lookup Table.

TNewLookupDlg::TNewLookupDlg(QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 57);  // the command's page
    setWindowTitle(QStringLiteral("New Lookup Table"));
    auto* form = new QFormLayout(this);
    TitleEdit = new QLineEdit(QStringLiteral("Lookup"), this);
    ColumnsEdit = new QSpinBox(this);
    ColumnsEdit->setRange(1, kMaxLookupColumns);
    ColumnsEdit->setValue(2);
    RowsEdit = new QSpinBox(this);
    RowsEdit->setRange(1, 32767);
    RowsEdit->setValue(20);
    form->addRow(QStringLiteral("Title"), TitleEdit);
    form->addRow(QStringLiteral("No. of Columns"), ColumnsEdit);
    form->addRow(QStringLiteral("No. of Rows"), RowsEdit);
    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    OKBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    form->addRow(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &TNewLookupDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TNewLookupDlg::CancelBtnClick);
    FormActivate();
}

// The undo copy is taken before a table can be added. The proposed title replaces the fixed word
// the constructor put into the field.
void TNewLookupDlg::FormActivate()
{
    if (TTableWindow* w = TableWindowOf(tkLookup))
        w->MakeUndo();
    TitleEdit->setText(ToQString(ProposedLookupTitle()));
}

void TNewLookupDlg::OKBtnClick()
{
    // A refused table leaves the dialog open with the title selected for retyping; the row and
    // column counts need no check here because the spin boxes keep them in range.
    if (!NewLookupTable(FromQString(TitleEdit->text()), RowsEdit->value(), ColumnsEdit->value())) {
        TitleEdit->setFocus();
        TitleEdit->selectAll();
        return;
    }
    accept();
}

// No table is created before OK, so Cancel has nothing to take back and only drops the undo copy
// made on opening.
void TNewLookupDlg::CancelBtnClick()
{
    if (TTableWindow* w = TableWindowOf(tkLookup))
        w->DisposeUndo();
    reject();
}

// ---- Alter Parametric Table Values.

namespace {

// The order of these entries must match fkLastValue, fkIncrement and fkMultiplier: the box's index
// is used directly as the fill kind, passed to FillColumnCells and stored in the column.
QComboBox* FillKindBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems({QStringLiteral("Last value"), QStringLiteral("Increment"), QStringLiteral("Multiplier")});
    return box;
}

} // namespace

TAlterValuesDlg::TAlterValuesDlg(QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 52);
    setWindowTitle(QStringLiteral("Alter Parametric Table Values"));
    auto* grid = new QGridLayout(this);
    TableNameBox = new QComboBox(this);
    SpinFirst = new QSpinBox(this);
    SpinFirst->setRange(1, 99999);
    SpinLast = new QSpinBox(this);
    SpinLast->setRange(1, 99999);
    ListBox = new QListWidget(this);
    ClearValues = new QRadioButton(QStringLiteral("Clear Values"), this);
    SetValues = new QRadioButton(QStringLiteral("Set Values"), this);
    SetValues->setChecked(true);
    FirstValue = new QLineEdit(this);
    LastIncBox = FillKindBox(this);
    LastIncBox->setCurrentIndex(fkIncrement);
    IncorLast = new QLineEdit(this);
    OKBtn = Button("OK", this);
    Apply = Button("Apply", this);
    CancelBtn = Button("Cancel", this);
    OKBtn->setDefault(true);
    grid->addWidget(TableNameBox, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("First Run"), this), 1, 0);
    grid->addWidget(SpinFirst, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Last Run"), this), 1, 2);
    grid->addWidget(SpinLast, 1, 3);
    grid->addWidget(ListBox, 2, 0, 4, 2);
    grid->addWidget(ClearValues, 2, 2, 1, 2);
    grid->addWidget(SetValues, 3, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("First Value"), this), 4, 2);
    grid->addWidget(FirstValue, 4, 3);
    grid->addWidget(LastIncBox, 5, 2);
    grid->addWidget(IncorLast, 5, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(Apply);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 6, 0, 1, 4);
    connect(OKBtn, &QPushButton::clicked, this, &TAlterValuesDlg::OKBtnClick);
    connect(Apply, &QPushButton::clicked, this, &TAlterValuesDlg::ApplyClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TAlterValuesDlg::CancelBtnClick);
    connect(ListBox, &QListWidget::itemClicked, this, [this] { FillFirstValue(); });
    // The keys choose a column as a click does.
    connect(ListBox, &QListWidget::currentRowChanged, this, [this] { FillFirstValue(); });
    // One connection covers both radio buttons. They exclude each other as children of the same
    // parent, so choosing either one toggles this one.
    connect(ClearValues, &QRadioButton::toggled, this, [this] { EnableValues(); });
    connect(TableNameBox, qOverload<int>(&QComboBox::activated), this, &TAlterValuesDlg::TableNameBoxChange);
    FormActivate();
}

// Lists the columns in table order, so list row k stands for column k + 1; FillFirstValue and
// FillTable depend on that. Choosing the first row also triggers FillFirstValue through
// currentRowChanged.
void TAlterValuesDlg::FillListBox()
{
    ListBox->clear();
    const TTableWindow* w = TableWindowOf(tkParametric);
    if (!w)
        return;
    for (const auto& c : w->Columns()) {
        std::string name, units;
        w->HeaderInfo(*c, name, units);
        ListBox->addItem(ToQString(name));
    }
    if (ListBox->count() > 0)
        ListBox->setCurrentRow(0);
}

// Remembers the table that is current now, since the name box can select another and Cancel has to
// come back to this one. The run range starts from the one shared with the Solve Table dialog.
void TAlterValuesDlg::FormActivate()
{
    TTableWindow* w = TableWindowOf(tkParametric);
    if (!w)
        return;
    openedTable_ = w->CurrentTable;
    w->MultipleTableRefresh();
    w->MakeUndo();
    TableNameBox->clear();
    for (std::int32_t t = 1; t <= w->TabCount(); ++t)
        TableNameBox->addItem(ToQString(w->Table(t)->Name));
    TableNameBox->setCurrentIndex(w->CurrentTable - 1);
    SpinFirst->setValue(FirstRunToSolve);
    SpinLast->setValue(LastRunToSolve);
    FillListBox();
    FillFirstValue();
    EnableValues();
}

// Proposes the value of run 1 of the chosen column as the first value; the field becomes empty
// when that cell is not set.
void TAlterValuesDlg::FillFirstValue()
{
    const TTableWindow* w = TableWindowOf(tkParametric);
    const TTableColumnRec* c = w ? w->Current().Column(ListBox->currentRow() + 1) : nullptr;
    if (!c)
        return;
    FirstValue->setText(ToQString(Formatted(*w, *c, 1)));
    TableVariableInfo info;
    // A column counts as a string column by its own mark or by that of its variable. The fill
    // works with numbers only, so such a column can be cleared but not set.
    const bool isString = c->IsString || (GetTableVariable(c->VarIndex, info) && info.isString);
    if (isString)
        ClearValues->setChecked(true);
    SetValues->setEnabled(!isString);
    EnableValues();
}

void TAlterValuesDlg::EnableValues()
{
    const bool set = SetValues->isChecked();
    FirstValue->setEnabled(set);
    IncorLast->setEnabled(set);
    LastIncBox->setEnabled(set);
}

// Selects the table in the window itself, takes an undo copy for it and proposes all of its runs.
// If the selection fails, the fields stay as they were.
void TAlterValuesDlg::TableNameBoxChange(int index)
{
    TTableWindow* w = TableWindowOf(tkParametric);
    if (!w || !w->SelectTable(index + 1))
        return;
    w->MakeUndo();
    FillListBox();
    SpinFirst->setValue(1);
    SpinLast->setValue(w->Current().Rows);
    FillFirstValue();
}

// The common work of OK and Apply. It gives false, with a beep, when a number cannot be read or no
// column is chosen, and the cells are then untouched.
bool TAlterValuesDlg::FillTable()
{
    TTableWindow* w = TableWindowOf(tkParametric);
    if (!w)
        return false;
    const std::int32_t rows = w->Current().Rows;
    // A first run beyond the table is held to its last run.
    FirstRunToSolve = std::clamp(SpinFirst->value(), 1, std::max(1, rows));
    // The last run is held to the table and never falls below the first. In a table of 10 runs, 15
    // to 20 becomes 10 to 10, and 8 to 3 becomes 8 to 8. Both variables are shared with the Solve
    // Table dialog, which opens with this range.
    LastRunToSolve = std::max(FirstRunToSolve, std::min(SpinLast->value(), rows));
    real first = 0, second = 0;
    // The two values are read only when cells are to be set; for clearing they stay 0 and the text
    // in the fields does not matter.
    if (SetValues->isChecked()) {
        bool ok = false;
        first = ParseNumberText(FromQString(FirstValue->text()), ok);
        if (!ok) {
            Refuse(FirstValue);
            return false;
        }
        second = ParseNumberText(FromQString(IncorLast->text()), ok);
        if (!ok) {
            Refuse(IncorLast);
            return false;
        }
    }
    if (ListBox->currentRow() < 0) {
        SoundBeep();
        return false;
    }
    FillColumnCells(*w, ListBox->currentRow() + 1, FirstRunToSolve, LastRunToSolve, ClearValues->isChecked(), first,
                    LastIncBox->currentIndex(), second);
    return true;
}

// When FillTable refuses the input the dialog stays open, with the focus on the field at fault if
// there is one.
void TAlterValuesDlg::OKBtnClick()
{
    if (!FillTable())
        return;
    MarkDocumentChanged();
    if (TTableWindow* w = TableWindowOf(tkParametric))
        w->MultipleTableRefresh();
    accept();
}

// Fills the cells and leaves the dialog open, so that several columns can be filled in turn; the
// result is ignored because FillTable has already signalled a refusal.
void TAlterValuesDlg::ApplyClick() { FillTable(); }

// Apply may already have filled cells, so dropping the undo copy is not enough here: Undo has to
// run first, and DisposeUndo only after it. The table that was current on opening is selected
// again before that.
void TAlterValuesDlg::CancelBtnClick()
{
    if (TTableWindow* w = TableWindowOf(tkParametric)) {
        if (w->CurrentTable != openedTable_)
            w->SelectTable(openedTable_);
        w->Undo();
        w->DisposeUndo();
    }
    reject();
}

// ---- The column fill dialog.

TTableChgDlg::TTableChgDlg(TTableWindow& table, std::int32_t column, const std::string& units, const TGridRect& selection,
                           QWidget* parent)
    : QDialog(parent), table_(table), column_(column), selection_(selection)
{
    setProperty("helpContext", 172);
    auto* grid = new QGridLayout(this);
    FirstRunV = new QLineEdit(this);
    LastRunV = new QLineEdit(this);
    ClearValues = new QRadioButton(QStringLiteral("Clear Values"), this);
    SetValues = new QRadioButton(QStringLiteral("Set Values"), this);
    FirstValue = new QLineEdit(this);
    LastIncBox = FillKindBox(this);
    IncorLast = new QLineEdit(this);
    Units1 = new QLabel(ToQString(units), this);
    Units2 = new QLabel(ToQString(units), this);
    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    OKBtn->setDefault(true);
    grid->addWidget(new QLabel(QStringLiteral("First Row"), this), 0, 0);
    grid->addWidget(FirstRunV, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Last Row"), this), 0, 2);
    grid->addWidget(LastRunV, 0, 3);
    grid->addWidget(ClearValues, 1, 0, 1, 2);
    grid->addWidget(SetValues, 1, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("First Value"), this), 2, 0);
    grid->addWidget(FirstValue, 2, 1, 1, 2);
    grid->addWidget(Units1, 2, 3);
    grid->addWidget(LastIncBox, 3, 0);
    grid->addWidget(IncorLast, 3, 1, 1, 2);
    grid->addWidget(Units2, 3, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 4, 0, 1, 4);
    connect(OKBtn, &QPushButton::clicked, this, &TTableChgDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Only the value fields depend on this choice. The row range stays visible because clearing
    // needs it too.
    connect(ClearValues, &QRadioButton::toggled, this, [this](bool on) { ShowValues(!on); });
    connect(LastIncBox, qOverload<int>(&QComboBox::activated), this, &TTableChgDlg::LastIncBoxChange);
    FormActivate();
}

std::int32_t TTableChgDlg::Rows() const { return table_.Current().Rows; }

void TTableChgDlg::ShowValues(bool shown)
{
    // The element type has to be spelled out: the braces hold pointers to different widget
    // classes, from which no common type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{FirstValue, LastIncBox, IncorLast, Units1, Units2})
        w->setVisible(shown);
}

// Proposes the row range from the grid selection, and the two values from the cells already in
// that range, following the fill kind last stored in the column.
void TTableChgDlg::FormActivate()
{
    SetValues->setChecked(true);
    FirstRunV->setText(QStringLiteral("1"));
    LastRunV->setText(QString::number(Rows()));
    TGridRect s = selection_;
    // A selection of a single row says nothing about a range, so it is widened to all grid rows
    // below row 0, the header.
    if (s.Top == s.Bottom)
        s = {s.Left, 1, s.Right, table_.GridRowCount() - 1};
    std::int32_t first = 1, last = Rows();
    // Only a selection that lies wholly in this column sets the range; otherwise it stays 1 to the
    // last row. In a table of 10 rows, a selection of rows 3 to 8 gives 3 to 8, and one reaching
    // beyond row 10 ends at 10.
    if (s.Left == column_ && s.Right == column_) {
        first = std::max(1, s.Top);
        if (s.Bottom > first)
            last = std::min(s.Bottom, Rows());
        FirstRunV->setText(QString::number(first));
        LastRunV->setText(QString::number(last));
    }
    const TTableColumnRec* c = table_.Current().Column(column_);
    if (!c)
        return;
    // Setting the index in code does not emit activated, so LastIncBoxChange does not run and the
    // second value is worked out below. The clamp keeps a stored kind within the box's three
    // entries.
    LastIncBox->setCurrentIndex(std::clamp<int>(c->FillKind, 0, 2));
    const real v = c->Value(first);
    if (v != NotSetValue) {
        FirstValue->setText(ToQString(Formatted(table_, *c, first)));
        const real next = c->Value(first + 1);
        const NumberFormat f = table_.CellFormat(*c);
        // The second value is derived so that it describes the existing cells. With 10 and 20 in
        // the first two rows of the range, the increment is 10 and the multiplier 2. Where a
        // needed cell is not set, or the multiplier would divide by 0, the field stays empty.
        switch (c->FillKind) {
        case fkLastValue:
            if (c->Value(last) != NotSetValue)
                IncorLast->setText(ToQString(FormatValueText(f, c->Value(last))));
            break;
        case fkIncrement:
            if (next != NotSetValue)
                IncorLast->setText(ToQString(FormatValueText(f, next - v)));
            break;
        default:
            if (next != NotSetValue && v != 0)
                IncorLast->setText(ToQString(FormatValueText(f, next / v)));
            break;
        }
    }
}

// Refreshes the second value when the user picks another kind, from rows 1 and 2 and the table's
// last row. With 5 and 15 in rows 1 and 2, Increment shows 10 and Multiplier 3. If a cell it needs
// is not set, the text stays as it is.
void TTableChgDlg::LastIncBoxChange(int kind)
{
    const TTableColumnRec* c = table_.Current().Column(column_);
    if (!c)
        return;
    const NumberFormat f = table_.CellFormat(*c);
    const real a = c->Value(1), b = c->Value(2), last = c->Value(Rows());
    if (kind == fkLastValue && last != NotSetValue)
        IncorLast->setText(ToQString(FormatValueText(f, last)));
    else if (kind == fkIncrement && a != NotSetValue && b != NotSetValue)
        IncorLast->setText(ToQString(FormatValueText(f, b - a)));
    else if (kind == fkMultiplier && a != NotSetValue && b != NotSetValue && a != 0)
        IncorLast->setText(ToQString(FormatValueText(f, b / a)));
}

// Checks the fields in order and stops at the first one refused, before any cell is written. The
// fill kind is stored in the column so that the dialog proposes it the next time.
void TTableChgDlg::OKBtnClick()
{
    TTableColumnRec* c = table_.Current().Column(column_);
    if (!c)
        return;
    c->FillKind = static_cast<std::uint8_t>(LastIncBox->currentIndex());
    bool ok = false;
    const std::int32_t first = TextToInteger(FromQString(Trimmed(FirstRunV)), ok);
    if (!ok || first < 1 || first > table_.GridRowCount() - 1) {
        Refuse(FirstRunV);
        return;
    }
    // The range must lie inside the table and run forward. Because last may not be below first nor
    // above Rows(), this check also stops a first row beyond the table's rows.
    const std::int32_t last = TextToInteger(FromQString(Trimmed(LastRunV)), ok);
    if (!ok || last < first || last > Rows()) {
        Refuse(LastRunV);
        return;
    }
    real firstValue = 0, second = 0;
    const bool clear = ClearValues->isChecked();
    if (!clear) {
        // TextToExtended answers with a code, where 0 means that the text was read as a number;
        // anything else refuses the field.
        if (TextToExtended(FromQString(Trimmed(FirstValue)), firstValue) != 0) {
            Refuse(FirstValue);
            return;
        }
        if (TextToExtended(FromQString(Trimmed(IncorLast)), second) != 0) {
            Refuse(IncorLast);
            return;
        }
    }
    FillColumnCells(table_, column_, first, last, clear, firstValue, LastIncBox->currentIndex(), second);
    std::string line;
    // Only fills of Parametric tables are recorded as a macro line, for example: AlterValues
    // 'Table 1'  T  Rows=1..10  First=5 Inc=2. In other cases line stays empty and the document is
    // just marked as changed.
    if (MacroRecording && table_.TableKind == tkParametric) {
        // Indexed by the fill kind box, so these words must keep the order of its entries in
        // FillKindBox.
        static const char* const words[] = {"Last=", "Inc=", "Mult="};
        line = "AlterValues  '" + table_.TableName + "'  " + VariableName(c->VarIndex) + "  Rows=" +
                           std::to_string(first) + ".." + std::to_string(last) + "  ";
        line += clear ? std::string("Clear ")
                      : "First=" + FromQString(FirstValue->text()) + " " + words[LastIncBox->currentIndex()] +
                            FromQString(IncorLast->text());
    }
    MarkDocumentChanged(line);
    accept();
}

// ---- Format Table Column.

TFormatTableDlg::TFormatTableDlg(TTableWindow& table, std::int32_t column, const TGridRect& selection, QWidget* parent)
    : QDialog(parent), table_(table), column_(column)
{
    setProperty("helpContext", 171);
    auto* main = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("Column Header"), this);
    auto* header = new QFormLayout(GroupBox1);
    Title = new QLineEdit(GroupBox1);
    Units = new QLineEdit(GroupBox1);
    header->addRow(QStringLiteral("Title:"), Title);
    header->addRow(QStringLiteral("Units:"), Units);
    Format = new QGroupBox(QStringLiteral("Format"), this);
    auto* format = new QFormLayout(Format);
    Stylebox = new QComboBox(Format);
    // Each style carries its nf constant as item data, and the code reads and finds styles by it
    // rather than by position. The exception is the String entry, which ShowExample addresses as
    // item 3.
    Stylebox->addItem(QStringLiteral("Auto format"), nfAutomatic);
    Stylebox->addItem(QStringLiteral("Fixed decimal"), nfFixed);
    Stylebox->addItem(QStringLiteral("Exponential"), nfExponential);
    Stylebox->addItem(QStringLiteral("String"), nfString);
    DigitBox = new QComboBox(Format);
    // The entries run from 0 upward, so the index is itself the number of digits; Chosen relies on
    // that.
    for (int d = 0; d <= 9; ++d)
        DigitBox->addItem(QString::number(d));
    ColorBox = new QComboBox(Format);
    // These names label the first eight entries of TableColors in order, and the box's index is
    // the colour number stored for the column. Names, colours and loop bound have to change
    // together.
    static const char* const colorWords[] = {"White", "Aqua", "Gray", "Yellow", "Teal", "Fuchsia", "Lime", "Buff"};
    for (int k = 0; k < 8; ++k) {
        QPixmap swatch(24, 14);
        const TableColor rgb = TableColors[static_cast<std::size_t>(k)];
        swatch.fill(QColor(rgb.r, rgb.g, rgb.b));
        ColorBox->addItem(QIcon(swatch), QString::fromLatin1(colorWords[k]));
    }
    SpinWidth = new QSpinBox(Format);
    SpinWidth->setRange(1, 999);
    SpinWidth->setSuffix(QStringLiteral(" pixels"));
    format->addRow(QStringLiteral("Style:"), Stylebox);
    format->addRow(QStringLiteral("Digits:"), DigitBox);
    format->addRow(QStringLiteral("Background color"), ColorBox);
    format->addRow(QStringLiteral("Column width"), SpinWidth);
    Position = new QGroupBox(QStringLiteral("Position"), this);
    auto* position = new QFormLayout(Position);
    SpinCol = new QSpinBox(Position);
    position->addRow(QStringLiteral("Move to column number "), SpinCol);
    OKBtn = Button("OK", this);
    DeleteBtn = Button("Delete", this);
    CancelBtn = Button("Cancel", this);
    OKBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(DeleteBtn);
    buttons->addWidget(CancelBtn);
    main->addWidget(GroupBox1);
    main->addWidget(Format);
    main->addWidget(Position);
    main->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &TFormatTableDlg::OKBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TFormatTableDlg::DeleteBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Stylebox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ShowExample(); });
    connect(DigitBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ShowExample(); });

    // FormActivate.
    const int kind = table.TableKind;
    // Indexed by the table kind; the empty first entry is there because the kinds count from 1.
    static const char* const captions[] = {"", "Format Parametric Table Column ", "Format Lookup Table Column ",
                                           "Format Arrays Window Column ", "Format Integral Window Column "};
    setWindowTitle(QString::fromLatin1(captions[kind]) + QString::number(column));
    // The title can be edited in Lookup tables only. In the other kinds it is merely shown, and
    // the focus goes to the units instead.
    Title->setEnabled(kind == tkLookup);
    DeleteBtn->setVisible(kind == tkParametric || kind == tkLookup);
    const TTableColumnRec* c = table.Current().Column(column);
    if (c) {
        std::string name, units;
        table.HeaderInfo(*c, name, units);
        Title->setText(ToQString(name));
        Units->setText(ToQString(units));
        const NumberFormat f = table.CellFormat(*c);
        // findData gives -1 for a kind that the box does not hold; the max turns that into the
        // first entry, Auto format. A string column shows String whatever its number format says.
        Stylebox->setCurrentIndex(std::max(0, Stylebox->findData(c->IsString ? static_cast<int>(nfString) : static_cast<int>(f.kind))));
        DigitBox->setCurrentIndex(std::clamp<int>(f.digits, 0, 9));
        ColorBox->setCurrentIndex(std::clamp(c->BackColor, 0, 7));
        SpinWidth->setValue(std::clamp(c->Width, 1, 999));
        sample_ = c->Value(1);
    }
    SpinCol->setRange(1, std::max(1, table.Current().Columns()));
    SpinCol->setValue(column);
    (kind == tkLookup ? static_cast<QWidget*>(Title) : Units)->setFocus();
    // With several columns selected only the format applies to all of them, so the header, the
    // position and Delete are hidden, and the caption names the range.
    if (selection.Left < selection.Right) {
        GroupBox1->setVisible(false);
        Position->setVisible(false);
        DeleteBtn->setVisible(false);
        setWindowTitle(QStringLiteral("Format Columns %1 to %2").arg(selection.Left).arg(selection.Right));
    }
    // The handlers connected above run only when an index changes, and they ran before sample_ was
    // read. This call makes the example and the enabled states right in every case.
    ShowExample();
}

NumberFormat TFormatTableDlg::Chosen() const
{
    return {static_cast<std::uint8_t>(Stylebox->currentData().toInt()), static_cast<std::int16_t>(DigitBox->currentIndex()), 0};
}

// Shows a number in the chosen format in the group's caption and enables what the style allows. If
// the column's first cell is not set, 987.654321 stands in for it. Digits count only for the fixed
// and exponential styles.
void TFormatTableDlg::ShowExample()
{
    const NumberFormat f = Chosen();
    const real example = sample_ == NotSetValue ? 987.654321L : sample_;
    Format->setTitle(f.kind == nfString ? QStringLiteral("Format")
                                        : QStringLiteral("Format: ") + ToQString(FormatValueText(f, example)));
    DigitBox->setEnabled(f.kind == nfExponential || f.kind == nfFixed);
    // In Parametric and Arrays tables a column neither becomes nor stops being a string column.
    const bool fixedKind = table_.TableKind == tkParametric || table_.TableKind == tkArrays;
    Stylebox->setEnabled(!(fixedKind && f.kind == nfString));
    // Item 3 is the String entry by its place in the constructor's list. Qt::UserRole - 1 is the
    // role under which the combo box's standard item model keeps an item's flags, and 0 takes them
    // all away.
    if (fixedKind && f.kind != nfString)
        Stylebox->setItemData(3, 0, Qt::UserRole - 1);  // the String item disabled
}

// Gathers the fields for the caller, who applies them after the dialog is accepted; the dialog
// itself changes nothing in the column.
ColumnFormatChoice TFormatTableDlg::Choice() const
{
    ColumnFormatChoice c;
    c.format = Chosen();
    c.color = ColorBox->currentIndex();
    c.width = SpinWidth->value();
    c.title = FromQString(Title->text());
    c.units = FromQString(Units->text());
    c.position = SpinCol->value();
    return c;
}

void TFormatTableDlg::OKBtnClick()
{
    if (table_.TableKind == tkLookup) {
        const std::string title = FromQString(Title->text().trimmed());
        // In a Lookup table the title and the units together must stay below kMaxColumnName
        // characters. If they do not, message 578 asks the user: Yes returns to the dialog for
        // editing, any other answer accepts the texts as typed.
        if (title.size() + FromQString(Units->text()).size() >= kMaxColumnName) {
            SetError(0, "30");
            if (ShowMessageBox(LoadMessageText(578), 6, false) == platform::MsgButton::Yes)
                return;
        }
    }
    MarkDocumentChanged();
    accept();
}

// Only prepares the deletion: the undo copy is taken while the column still exists, and
// DeleteResult tells the caller to delete it.
void TFormatTableDlg::DeleteBtnClick()
{
    table_.MakeUndo();
    done(DeleteResult);
}

// ---- Insert or Delete Runs / Rows.

TInsertRunsDlg::TInsertRunsDlg(int tableKind, QWidget* parent) : QDialog(parent), kind_(tableKind)
{
    setProperty("helpContext", tableKind == tkLookup ? 60 : 54);
    auto* grid = new QGridLayout(this);
    TableIDBox = new QComboBox(this);
    InsertButton = new QRadioButton(this);
    DeleteButton = new QRadioButton(this);
    Attop = new QRadioButton(this);
    Atbottom = new QRadioButton(this);
    AfterRow = new QRadioButton(this);
    AfterRowEdit = new QSpinBox(this);
    AfterRowEdit->setRange(0, 99999);
    AfterRowEdit->setValue(1);
    RowsEdit = new QSpinBox(this);
    RowsEdit->setRange(1, 99999);
    RowsEdit->setValue(1);
    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    OKBtn->setDefault(true);
    auto* mode = new QGroupBox(this);
    auto* modeLayout = new QVBoxLayout(mode);
    // Adding the buttons to a group's layout makes the group their parent. Radio buttons exclude
    // each other within one parent, so the mode and the place remain two independent choices.
    modeLayout->addWidget(InsertButton);
    modeLayout->addWidget(DeleteButton);
    auto* where = new QGroupBox(this);
    auto* whereLayout = new QGridLayout(where);
    whereLayout->addWidget(Attop, 0, 0);
    whereLayout->addWidget(Atbottom, 1, 0);
    whereLayout->addWidget(AfterRow, 2, 0);
    whereLayout->addWidget(AfterRowEdit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Table Name"), this), 0, 0);
    grid->addWidget(TableIDBox, 0, 1);
    grid->addWidget(mode, 1, 0);
    grid->addWidget(where, 1, 1);
    grid->addWidget(new QLabel(QString::fromLatin1(kind_ == tkParametric ? "No. of runs" : "No. of rows"), this), 2, 0);
    grid->addWidget(RowsEdit, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 3, 0, 1, 2);
    connect(OKBtn, &QPushButton::clicked, this, &TInsertRunsDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TInsertRunsDlg::CancelBtnClick);
    connect(InsertButton, &QRadioButton::toggled, this, [this] { Captions(); });
    connect(AfterRowEdit, qOverload<int>(&QSpinBox::valueChanged), this, [this] { AfterRow->setChecked(true); });
    connect(AfterRow, &QRadioButton::toggled, AfterRowEdit, &QWidget::setEnabled);
    // The table is selected in the window as soon as it is picked, so OK can simply work on the
    // window's current table.
    connect(TableIDBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (TTableWindow* w = TableWindowOf(kind_))
            w->SelectTable(index + 1);
    });
    FormActivate();
}

// The same place buttons serve both modes, so their wording follows the mode: "At top" when
// inserting, "From the top" when deleting. It runs whenever the mode is toggled and once on
// opening.
void TInsertRunsDlg::Captions()
{
    const bool parametric = kind_ == tkParametric;
    const bool insert = InsertButton->isChecked();
    setWindowTitle(QString::fromLatin1(parametric ? "Insert or Delete Parametric Table Runs" : "Insert or Delete Lookup Table Rows"));
    InsertButton->setText(QString::fromLatin1(parametric ? "Insert Runs" : "Insert Rows"));
    DeleteButton->setText(QString::fromLatin1(parametric ? "Delete Runs" : "Delete Rows"));
    AfterRow->setText(QString::fromLatin1(parametric ? "After run" : "After row"));
    Attop->setText(QString::fromLatin1(insert ? "At top" : "From the top"));
    Atbottom->setText(QString::fromLatin1(insert ? "At bottom" : "From the bottom"));
}

// Clears an earlier error number and takes the undo copy before any row is touched, then starts
// with inserting at the top.
void TInsertRunsDlg::FormActivate()
{
    ErrorNumber = 0;
    TTableWindow* w = TableWindowOf(kind_);
    if (w) {
        w->MakeUndo();
        for (std::int32_t t = 1; t <= w->TabCount(); ++t)
            TableIDBox->addItem(ToQString(w->Table(t)->Name));
        TableIDBox->setCurrentIndex(w->CurrentTable - 1);
    }
    InsertButton->setChecked(true);
    Attop->setChecked(true);
    // "After row" starts unchecked and therefore emits no toggled signal, so its number field has
    // to be disabled here by hand.
    AfterRowEdit->setEnabled(false);
    Captions();
}

void TInsertRunsDlg::OKBtnClick()
{
    TTableWindow* w = TableWindowOf(kind_);
    if (!w) {
        reject();
        return;
    }
    // The place is passed as a code: 0 for the top, 1 for the bottom, 2 for after the given row.
    // Inserting 2 runs after run 3 passes 2, 3 and 2; for codes 0 and 1 the row number comes from
    // a field that is then disabled.
    const int position = Attop->isChecked() ? 0 : (Atbottom->isChecked() ? 1 : 2);
    InsertOrDeleteRows(*w, InsertButton->isChecked(), position, AfterRowEdit->value(), RowsEdit->value());
    accept();
}

void TInsertRunsDlg::CancelBtnClick()
{
    if (TTableWindow* w = TableWindowOf(kind_))
        w->DisposeUndo();
    reject();
}

// ---- Insert or Delete Lookup Table Columns.

TInsertColsDlg::TInsertColsDlg(QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 61);
    setWindowTitle(QStringLiteral("Insert or Delete Lookup Table Columns"));
    auto* grid = new QGridLayout(this);
    TableIDBox = new QComboBox(this);
    InsertButton = new QRadioButton(QStringLiteral("Insert Columns"), this);
    DeleteButton = new QRadioButton(QStringLiteral("Delete Columns"), this);
    Attop = new QRadioButton(this);
    Atbottom = new QRadioButton(this);
    AfterCol = new QRadioButton(QStringLiteral("After column"), this);
    AfterColEdit = new QSpinBox(this);
    AfterColEdit->setRange(0, kMaxLookupColumns);
    AfterColEdit->setValue(2);
    ColsEdit = new QSpinBox(this);
    ColsEdit->setRange(1, kMaxLookupColumns);
    ColsEdit->setValue(1);
    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    OKBtn->setDefault(true);
    auto* mode = new QGroupBox(this);
    auto* modeLayout = new QVBoxLayout(mode);
    modeLayout->addWidget(InsertButton);
    modeLayout->addWidget(DeleteButton);
    auto* where = new QGroupBox(this);
    auto* whereLayout = new QGridLayout(where);
    whereLayout->addWidget(Attop, 0, 0);
    whereLayout->addWidget(Atbottom, 1, 0);
    whereLayout->addWidget(AfterCol, 2, 0);
    whereLayout->addWidget(AfterColEdit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Table Name"), this), 0, 0);
    grid->addWidget(TableIDBox, 0, 1);
    grid->addWidget(mode, 1, 0);
    grid->addWidget(where, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("No. of Columns"), this), 2, 0);
    grid->addWidget(ColsEdit, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 3, 0, 1, 2);
    connect(OKBtn, &QPushButton::clicked, this, &TInsertColsDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(InsertButton, &QRadioButton::toggled, this, [this] { Captions(); });
    // Changing the column number chooses "After column" by itself. The connection is made after
    // the starting value 2 was set, so opening the dialog does not trigger it.
    connect(AfterColEdit, qOverload<int>(&QSpinBox::valueChanged), this, [this] { AfterCol->setChecked(true); });
    ErrorNumber = 0;
    if (const TTableWindow* w = TableWindowOf(tkLookup)) {
        for (std::int32_t t = 1; t <= w->TabCount(); ++t)
            TableIDBox->addItem(ToQString(w->Table(t)->Name));
        TableIDBox->setCurrentIndex(w->CurrentTable - 1);
    }
    InsertButton->setChecked(true);
    Attop->setChecked(true);
    Captions();
}

void TInsertColsDlg::Captions()
{
    const bool insert = InsertButton->isChecked();
    // Switching to Delete while the right end is chosen goes back to the left end. This runs only
    // when the mode changes, so the user can still pick "From right" afterwards.
    if (!insert && Atbottom->isChecked())
        Attop->setChecked(true);
    Attop->setText(QString::fromLatin1(insert ? "At left" : "From left"));
    Atbottom->setText(QString::fromLatin1(insert ? "At right" : "From right"));
}

// The table picked in the box is selected only now, so browsing the names leaves the window alone.
// The dialog closes only if the operation succeeds; otherwise the entries stay for another try.
void TInsertColsDlg::OKBtnClick()
{
    TTableWindow* w = TableWindowOf(tkLookup);
    if (!w) {
        reject();
        return;
    }
    if (!w->SelectTable(TableIDBox->currentIndex() + 1))
        return;
    const int position = Attop->isChecked() ? 0 : (Atbottom->isChecked() ? 1 : 2);
    if (InsertOrDeleteLookupColumns(InsertButton->isChecked(), position, AfterColEdit->value(), ColsEdit->value()))
        accept();
}

// ---- Delete Tables.

TDeleteTableDlg::TDeleteTableDlg(int tableKind, QWidget* parent) : QDialog(parent), kind_(tableKind)
{
    setProperty("helpContext", tableKind == tkLookup ? 62 : 56);  // the command's page
    auto* layout = new QVBoxLayout(this);
    TableListBox = new qt::MultiSelectList(this);
    Delete = Button("Delete", this);
    CancelBtn = Button("Cancel", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Delete);
    buttons->addWidget(CancelBtn);
    layout->addWidget(TableListBox);
    layout->addLayout(buttons);
    connect(TableListBox, &QListWidget::itemSelectionChanged, this, &TDeleteTableDlg::TableListBoxClick);
    connect(Delete, &QPushButton::clicked, this, &TDeleteTableDlg::DeleteClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Entry t - 1 holds table t, and DeleteClick turns rows back into table numbers by that rule,
    // so this list must not be sorted or filtered.
    if (const TTableWindow* w = TableWindowOf(kind_)) {
        for (std::int32_t t = 1; t <= w->TabCount(); ++t)
            TableListBox->addItem(QString::number(t) + QStringLiteral(". ") + ToQString(w->Table(t)->Name));
        // Without a current table the index would be -1 and item() would give a null pointer, so
        // the preselection is skipped.
        if (w->CurrentTable >= 1) {
            TableListBox->item(w->CurrentTable - 1)->setSelected(true);
            TableListBox->scrollToItem(TableListBox->item(w->CurrentTable - 1), QAbstractItemView::PositionAtTop);
        }
    }
    // Called by hand because no signal comes when nothing was preselected; the caption and the
    // Delete button would otherwise keep their initial state.
    TableListBoxClick();
}

// Keeps the count in the caption in step with the selection: one table is written in the singular,
// while 0 and 2 take the plural. With nothing selected Delete is disabled, so DeleteClick gets at
// least one number.
void TDeleteTableDlg::TableListBoxClick()
{
    static const char* const words[] = {"", " Parametric ", " Lookup ", " Arrays ", " Integral "};
    const int count = static_cast<int>(TableListBox->selectedItems().size());
    setWindowTitle(QStringLiteral("Delete ") + QString::number(count) + QString::fromLatin1(words[kind_]) +
                   QStringLiteral(" table") + (count != 1 ? QStringLiteral("s") : QString()));
    Delete->setEnabled(count > 0);
}

// Collects the table numbers in ascending order and hands them over in a single call, since
// deleting one table at a time would renumber those behind it.
void TDeleteTableDlg::DeleteClick()
{
    std::vector<std::int32_t> numbers;
    for (int k = 0; k < TableListBox->count(); ++k)
        if (TableListBox->item(k)->isSelected())
            numbers.push_back(k + 1);
    DeleteTables(kind_, numbers);
    accept();
}

// ---- Tab information.

TTabInfoDlg::TTabInfoDlg(QWidget* parent) : QDialog(parent)
{
    auto* form = new QFormLayout(this);
    TitleEdit = new QLineEdit(this);
    SpinPos = new QSpinBox(this);
    SpinPos->setRange(1, 999);
    form->addRow(QStringLiteral("Title"), TitleEdit);
    form->addRow(QStringLiteral("Tab position"), SpinPos);
    auto* ok = Button("OK", this);
    auto* cancel = Button("Cancel", this);
    auto* del = Button("Delete", this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(del);
    form->addRow(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Deleting is left to the caller, who recognises it by the result DeleteResult, as in the
    // column format dialog.
    connect(del, &QPushButton::clicked, this, [this] { done(DeleteResult); });
}

void TTabInfoDlg::SetTitle(const std::string& title) { TitleEdit->setText(ToQString(title)); }

// The maximum is set before the value because a spin box cuts a value to its current range. With a
// single tab there is nowhere to move, and the field is disabled.
void TTabInfoDlg::SetPosition(int position, int count)
{
    SpinPos->setMaximum(std::max(1, count));
    SpinPos->setValue(position);
    SpinPos->setEnabled(count > 1);
}

std::string TTabInfoDlg::Title() const { return FromQString(TitleEdit->text()); }
int TTabInfoDlg::Position() const { return SpinPos->value(); }

// ---- Solve Table.

TSolveTableDlg::TSolveTableDlg(QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 45);
    setWindowTitle(QStringLiteral("Solve Table"));
    auto* grid = new QGridLayout(this);
    TableIDBox = new QComboBox(this);
    SpinFirst = new QSpinBox(this);
    SpinLast = new QSpinBox(this);
    UpdateGuessBox = new QCheckBox(QStringLiteral("Update guess values"), this);
    StoponWarningBox = new QCheckBox(QStringLiteral("Stop if warning occurs"), this);
    UseDiagramW = new QCheckBox(QStringLiteral("Use input from Diagram"), this);
    OKBtn = Button("OK", this);
    CancelBtn = Button("Cancel", this);
    OKBtn->setDefault(true);
    grid->addWidget(TableIDBox, 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("First Run"), this), 1, 0);
    grid->addWidget(SpinFirst, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Last Run"), this), 1, 2);
    grid->addWidget(SpinLast, 1, 3);
    grid->addWidget(UpdateGuessBox, 2, 0, 1, 4);
    grid->addWidget(StoponWarningBox, 3, 0, 1, 4);
    grid->addWidget(UseDiagramW, 4, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 5, 0, 1, 4);
    connect(OKBtn, &QPushButton::clicked, this, &TSolveTableDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(TableIDBox, qOverload<int>(&QComboBox::activated), this, &TSolveTableDlg::TableIDBoxChange);
    FormActivate();
}

// Loads the tables, the run range and the options kept from the last time. The first entry stands
// for all tables, so entry t is table t here and no offset by one is needed.
void TSolveTableDlg::FormActivate()
{
    const TTableWindow* w = TableWindowOf(tkParametric);
    TableIDBox->clear();
    TableIDBox->addItem(QStringLiteral("All Parametric Tables"));
    for (std::int32_t t = 1; w && t <= w->TabCount(); ++t)
        TableIDBox->addItem(ToQString(w->Table(t)->Name));
    TableIDBox->setCurrentIndex(w ? w->CurrentTable : 0);
    // Two entries mean exactly one table besides "All Parametric Tables"; there is then nothing to
    // choose and the box is disabled.
    TableIDBox->setEnabled(TableIDBox->count() != 2);
    // At least 1, so that the spin boxes have a valid range even for an empty table. The ranges
    // must be set before the values, which would otherwise be cut to the old range.
    const int rows = std::max(1, TableRowCounts[tkParametric]);
    SpinFirst->setRange(1, rows);
    SpinLast->setRange(1, rows);
    SpinFirst->setValue(FirstRunToSolve);
    SpinLast->setValue(LastRunToSolve);
    UpdateGuessBox->setChecked(TableUpdateGuesses);
    // When warnings are not displayed, the option to stop at one is shown unchecked and disabled,
    // whatever was stored.
    const bool warnings = Preferences.DisplayWarningMessages();
    StoponWarningBox->setEnabled(warnings);
    StoponWarningBox->setChecked(warnings && TableStopOnWarning);
    const bool inputs = DiagramHasInput();
    UseDiagramW->setEnabled(inputs);
    UseDiagramW->setChecked(inputs && TableUseDiagramInputs);
}

// For all tables (index 0) a single run range makes no sense, so its fields are disabled. For one
// table, the selection comes first and the row count and the runs are read after it.
void TSolveTableDlg::TableIDBoxChange(int index)
{
    const bool one = index > 0;
    SpinFirst->setEnabled(one);
    SpinLast->setEnabled(one);
    if (!one)
        return;
    if (TTableWindow* w = TableWindowOf(tkParametric))
        w->SelectTable(index);
    const int rows = std::max(1, TableRowCounts[tkParametric]);
    SpinFirst->setRange(1, rows);
    SpinLast->setRange(1, rows);
    SpinFirst->setValue(FirstRunToSolve);
    SpinLast->setValue(LastRunToSolve);
}

void TSolveTableDlg::OKBtnClick()
{
    // The options are kept in the document: a changed one is the user's change.
    if (TableUpdateGuesses != UpdateGuessBox->isChecked() || TableStopOnWarning != StoponWarningBox->isChecked() ||
        (UseDiagramW->isEnabled() && TableUseDiagramInputs != UseDiagramW->isChecked()))
        MarkDocumentChanged();
    TableUpdateGuesses = UpdateGuessBox->isChecked();
    TableStopOnWarning = StoponWarningBox->isChecked();
    // A dialog without an input field to take leaves the choice as it was.
    if (UseDiagramW->isEnabled())
        TableUseDiagramInputs = UseDiagramW->isChecked();
    // This is the setting for the solve about to start, unlike the stored choice above. A disabled
    // box is unchecked, so without diagram inputs it becomes false.
    UseDiagramInputs = UseDiagramW->isChecked();
    accept();
    // Starts after accept(), which has hidden the dialog, so it does not cover the calculation;
    // its fields can still be read. Table index 0 asks for all tables. The runs are passed both as
    // numbers and as the text typed.
    SolveTables(TableIDBox->currentIndex(), SpinFirst->value(), SpinLast->value(), FromQString(SpinFirst->text()),
                FromQString(SpinLast->text()));
}

// ---- Save or append.

TSaveAppendDlg::TSaveAppendDlg(const QString& caption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    FileEdit = new QLineEdit(this);
    auto* browse = Button("Browse...", this);
    row->addWidget(FileEdit);
    row->addWidget(browse);
    AppendBox = new QCheckBox(QStringLiteral("Append to existing file"), this);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addLayout(row);
    layout->addWidget(AppendBox);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] {
        // The file dialog does not ask before overwriting, because an existing file may be chosen
        // on purpose, to append to it.
        const QString chosen = QFileDialog::getSaveFileName(this, windowTitle(), qt::DialogStartPath(FileEdit->text()),
                                                            QString(), nullptr, QFileDialog::DontConfirmOverwrite);
        if (!chosen.isEmpty())
            FileEdit->setText(chosen);
        qt::RememberDialogChoice(chosen);
    });
}

// Delivers the events already waiting, for at most 50 ms, while a filter on the whole application
// swallows the key events among them. Painting, mouse and other events still take effect, so
// handlers can run during this call.
void DiscardTypedAheadKeys()
{
    struct TypedAhead : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            const QEvent::Type t = event->type();
            // Returning true stops an event. ShortcutOverride is included because Qt sends it
            // ahead of a key press when it looks for shortcuts.
            return t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride;
        }
    } typedAhead;
    qApp->installEventFilter(&typedAhead);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The filter is a local object and must be taken off before the function ends; until then the
    // application would ignore the keyboard.
    qApp->removeEventFilter(&typedAhead);
}

// Installs the question behind the AskSaveAppend hook, so that code which runs calculations can
// ask for a file without knowing the dialog. Call it before anything uses the hook.
void InstallSaveAppendDialog()
{
    AskSaveAppend = [](const std::string& caption, std::string& fileName, bool& append) {
        // Keys typed while the calculation ran were meant for what comes
        // after it: they must not type a file name or answer this question.
        DiscardTypedAheadKeys();
        platform::Clock& clock = *platform::Current().clock;
        const std::uint32_t opened = clock.TickCount();
        TSaveAppendDlg dialog(ToQString(caption), QApplication::activeWindow());
        const int result = dialog.exec();
        // The time the question stood open is added up so that it can be told apart from
        // calculation time: opened at tick 1000 and closed at 4500 adds 3500. It is counted before
        // the result is looked at, so a cancelled question counts too.
        SaveQuestionTime.lastClosed = clock.TickCount();
        SaveQuestionTime.open += SaveQuestionTime.lastClosed - opened;
        // A blank file name counts as a cancel. In both cases fileName and append keep what the
        // caller passed in.
        if (result != QDialog::Accepted || dialog.FileEdit->text().trimmed().isEmpty())
            return false;
        fileName = FromQString(dialog.FileEdit->text().trimmed());
        append = dialog.AppendBox->isChecked();
        return true;
    };
}

} // namespace kav
