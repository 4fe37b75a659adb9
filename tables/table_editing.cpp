// The commands that change a table by selection: clipboard, deleting and
// inserting rows and columns, row borders and colours, and the one-step undo.
#include "tables/table_model.h"

#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/string_values.h"
#include "runtime/text_utils.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "tables/lookup_file_format.h"
#include "tables/table_variables.h"
#include "tables/value_budget.h"

#include <algorithm>
#include <new>

namespace kav {

namespace {

void MarkChanged() { MarkDocumentChanged(); }

// Strips spaces only, so tabs and other blanks stay. Text made wholly of spaces comes back empty
// through the early return, as there is no first position to cut from.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Gives the table's name as macro lines spell it. The Arrays table goes by its kind alone; the
// other kinds add the table name in quotes.
std::string TableWord(const TTableWindow& w)
{
    switch (w.TableKind) {
    case tkParametric: return "ParametricTable '" + w.TableName + "'";
    case tkLookup: return "LookupTable '" + w.TableName + "'";
    case tkArrays: return "ArraysTable";
    default: return "IntegralTable '" + w.TableName + "'";
    }
}

} // namespace

// ---- Clipboard.

std::string TTableWindow::SelectionText(bool withNames) const
{
    const TTableRec& t = Current();
    const std::int32_t left = std::max(1, Selection.Left);
    const std::int32_t right = std::min(Selection.Right, t.Columns());
    const std::int32_t top = std::max(1, Selection.Top);
    // The limit is the grid's row count, not the table's, so selected sum rows below the data are
    // copied too.
    const std::int32_t bottom = std::min(Selection.Bottom, GridRowCount() - 1);
    std::string text;
    if (withNames) {
        std::string names, units;
        for (std::int32_t c = left; c <= right; ++c) {
            const TTableColumnRec* column = t.Column(c);
            if (!column)
                continue;
            // The tab goes into both lines even when a column has no units, which keeps each unit
            // under its own name.
            if (c > left) {
                names += '\t';
                units += '\t';
            }
            if (TableKind == tkParametric || TableKind == tkIntegral) {
                std::string name, u;
                HeaderInfo(*column, name, u);
                names += column->Name;
                if (!u.empty())
                    units += "[" + u + "]";
            } else {
                names += column->Title();
                units += column->UnitsPart();
            }
        }
        text += names + "\r\n" + units + "\r\n";
    }
    // Fetching cell text may touch the error number. It is put back after the loop, so copying
    // leaves the error state as it was.
    const std::int32_t saved = ErrorNumber;
    for (std::int32_t r = top; r <= bottom; ++r) {
        if (r > top)
            text += "\r\n";
        for (std::int32_t c = left; c <= right; ++c) {
            if (c > left)
                text += '\t';
            std::string cell;
            std::uint8_t flag = 0;
            GetMyCell(0, r, c, cell, 255, flag, 2);
            text += cell;
        }
    }
    ErrorNumber = saved;
    return text;
}

void TTableWindow::CopytoClip()
{
    // The macro line must be made here, while the selection still has its full extent; it is
    // collapsed to its top left cell further down.
    RecordMacroLine("Copy " + TableWord(*this) + " R" + std::to_string(Selection.Top) + " C" +
                        std::to_string(Selection.Left) + ":R" + std::to_string(Selection.Bottom) + " C" +
                        std::to_string(Selection.Right));
    std::string text;
    try {
        // Holding Shift while copying adds the name and unit lines. When memory runs out, the
        // function returns before the clipboard or the selection is changed.
        text = SelectionText(platform::Current().keyboard->ShiftHeld());
    } catch (const std::bad_alloc&) {
        ShowMessageBox(LoadMessageText(404), 1, false);
        return;
    }
    platform::Current().clipboard->SetText(text);
    Selection.Right = Selection.Left;
    Selection.Bottom = Selection.Top;
    Repaint();
}

// Writes the clipboard text into the current table from the top left of the selection. The table
// never grows: fields beyond its last column or row are dropped. False means there is no table or
// a field was not a number; an empty clipboard or a start outside the table gives true with
// nothing pasted.
bool TTableWindow::Paste()
{
    if (!HasTabs()) {
        SoundBeep();
        return false;
    }
    // The copy is taken before any cell is written, so cells pasted ahead of a bad number can be
    // undone as well.
    MakeUndo();
    platform::Clipboard& clipboard = *platform::Current().clipboard;
    if (!clipboard.HasText())
        return true;
    const std::string text = clipboard.GetText();
    TTableRec& t = Current();
    const std::int32_t startRow = std::max(1, Selection.Top);
    const std::int32_t startColumn = std::max(1, Selection.Left);
    if (!t.Column(startColumn) || startRow > t.Rows)
        return true;
    std::int32_t r = startRow, c = startColumn;
    std::size_t p = 0;
    bool ok = true;
    // With two columns and a start at row 2, column 1, the text "1 tab 2 tab 3, new line, 4" puts
    // 1 and 2 in row 2. The tab after 2 moves to column 3, which does not exist, so 3 is skipped
    // and 4 lands in row 3, column 1.
    while (p < text.size() && r <= t.Rows) {
        // A field ends at the next tab or line feed; a carriage return cuts it.
        std::size_t end = p;
        while (end < text.size() && text[end] != '\t' && text[end] != '\n')
            ++end;
        std::string field = text.substr(p, end - p);
        if (const auto cr = field.find('\r'); cr != std::string::npos)
            field.resize(cr);
        const bool tabEnded = end < text.size() && text[end] == '\t';
        // Steps over the delimiter. A line feed at the very end of the text therefore ends the
        // loop and does not clear a cell in one more row.
        p = end < text.size() ? end + 1 : end;
        if (TTableColumnRec* column = t.Column(c)) {
            const std::size_t i = static_cast<std::size_t>(r - 1);
            // A Lookup column can hold strings by its format alone, so both the column's own mark
            // and the format are tested.
            bool isString = column->IsString != 0 || (TableKind == tkLookup && column->FormatKind == nfString);
            if (isString) {
                column->Values[i] = StoreStringValue(Trimmed(field));
                column->InputFlags[i] = 1;
            } else if (!field.empty()) {
                real value = 0;
                std::string number = field;
                RemoveBlanks(number);
                // A nonzero result means the field is not a number. That cell is left without a
                // value, the message names its row and column, and pasting stops. The code after
                // the loop still runs, because earlier cells may have changed.
                if (TextToExtended(number, value) != 0) {
                    column->Values[i] = NotSetValue;
                    MessageParams[1] = "'" + field + "'";
                    MessageParams[2] = "row " + std::to_string(r) + " column " + std::to_string(c);
                    ShowMessageBox(LoadMessageText(248), 0, true);
                    ok = false;
                    break;
                }
                column->Values[i] = value;
                column->InputFlags[i] = 1;
            } else {
                // An empty field clears a numeric cell. In a Parametric table the input flag is
                // dropped too, so the cell no longer counts as entered; other kinds keep the flag
                // at 1, as for their new rows.
                column->Values[i] = NotSetValue;
                column->InputFlags[i] = TableKind == tkParametric ? 0 : 1;
            }
            if (r == startRow && c == startColumn)
                GridSetEditText(c, r, field);
        }
        if (tabEnded) {
            ++c;
            if (c > t.Columns()) {
                // The rest of this clipboard line does not fit.
                while (p < text.size() && text[p] != '\n')
                    ++p;
                if (p < text.size())
                    ++p;
                c = startColumn;
                ++r;
            }
        } else {
            c = startColumn;
            ++r;
        }
    }
    MarkChanged();
    RegisterEdit();
    EditRow = -1;
    // Pasted values change the column totals, so the sum row is worked out again before the
    // repaint.
    if (TableKind == tkParametric && Preferences.SumRow())
        for (std::int32_t k = 1; k <= t.Columns(); ++k)
            FillSumAvg(k);
    Repaint();
    if (ok && MacroRecording && AppendMacroLine)
        AppendMacroLine(std::string("Paste ") + (TableKind == tkParametric ? "Parametric '" : "Lookup '") +
                        TableName + "' R" + std::to_string(startRow) + " C" + std::to_string(startColumn));
    return ok;
}

// Empties the selected cells without changing the table's shape. The row limit is the table's own
// count, so selected sum rows are passed over. It makes no undo copy; the caller has to do that
// first, as Cut does.
void TTableWindow::ClearSelectedCells()
{
    TTableRec& t = Current();
    for (std::int32_t c = std::max(1, Selection.Left); c <= Selection.Right; ++c) {
        TTableColumnRec* column = t.Column(c);
        if (!column)
            continue;
        for (std::int32_t r = std::max(1, Selection.Top); r <= Selection.Bottom && r <= t.Rows; ++r) {
            column->Values[static_cast<std::size_t>(r - 1)] = NotSetValue;
            column->InputFlags[static_cast<std::size_t>(r - 1)] = 0;
        }
    }
    MarkChanged();
    Repaint();
}

void TTableWindow::Cut()
{
    if (!HasTabs())
        return;
    MakeUndo();
    // CopytoClip collapses the selection to one cell, so it is kept and restored here. Otherwise
    // only the top left cell would be cleared.
    const TGridRect kept = Selection;
    CopytoClip();
    Selection = kept;
    ClearSelectedCells();
    ClearSelection();
}

// ---- Rows.

bool TTableWindow::ReshapeRows(std::int32_t after, std::int32_t n)
{
    TTableRec& t = Current();
    const std::int32_t rows = t.Rows;
    after = std::clamp(after, 0, rows);
    // A deletion is cut to the rows that exist: with 5 rows, after = 3 and n = -4, only 2 rows lie
    // below, so n becomes -2.
    if (n < 0)
        n = -std::min(-n, rows - after);
    // A Lookup table is stored with 16-bit counts (documents, .LKT files).
    if (TableKind == tkLookup && static_cast<std::int64_t>(rows) + n > kMaxLookupCount) {
        ShowMessageBox("A Lookup table holds at most " + std::to_string(kMaxLookupCount) + " rows.", 0, true);
        return false;
    }
    // A Parametric table has the runs its dialogs allow.
    if (TableKind == tkParametric && static_cast<std::int64_t>(rows) + n > kMaxParametricRuns) {
        ShowMessageBox("A Parametric table holds at most " + std::to_string(kMaxParametricRuns) + " runs.", 0, true);
        return false;
    }
    // New rows are counted against the one budget of the tables and plots.
    if (const std::string why = TableGrowthRefusal(rows, t.Columns(), static_cast<std::int64_t>(rows) + n, t.Columns());
        n > 0 && !why.empty()) {
        ShowMessageBox(std::string(TableKind == tkParametric ? "The runs were not inserted: " : "The rows were not inserted: ") +
                           why + ".",
                       0, true);
        return false;
    }
    const std::int32_t newRows = rows + n;
    const std::uint8_t newFlag = TableKind == tkParametric ? 0 : 1;
    // Every new array is made before anything changes, so that a failure
    // leaves the table as it was.
    std::vector<std::vector<real>> values(t.ColumnList.size());
    std::vector<std::vector<std::uint8_t>> flags(t.ColumnList.size());
    try {
        for (std::size_t k = 0; k < t.ColumnList.size(); ++k) {
            const TTableColumnRec& c = *t.ColumnList[k];
            values[k].assign(static_cast<std::size_t>(newRows) + 2, NotSetValue);
            flags[k].assign(static_cast<std::size_t>(newRows) + 2, newFlag);
            for (std::int32_t r = 1; r <= newRows; ++r) {
                // Finds the old row that supplies new row r, with 0 for a fresh row. Inserting 2
                // after row 3 keeps rows 1 to 3, leaves 4 and 5 empty and fills 6 from old row 4.
                // Deleting 2 after row 1 fills row 2 from old row 4.
                std::int32_t from = 0;
                if (r <= after)
                    from = r;
                else if (n > 0 && r <= after + n)
                    from = 0;
                else
                    from = r - n;
                if (from >= 1) {
                    values[k][static_cast<std::size_t>(r - 1)] = c.Value(from);
                    flags[k][static_cast<std::size_t>(r - 1)] = c.Flag(from);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return false;
    }
    for (std::size_t k = 0; k < t.ColumnList.size(); ++k) {
        t.ColumnList[k]->Values = std::move(values[k]);
        t.ColumnList[k]->InputFlags = std::move(flags[k]);
    }
    // Row looks move with their rows.
    std::vector<TTableRowInfo>& info = t.RowInfo;
    // Row looks may cover fewer rows than the table has, so the list is changed only where the
    // positions lie inside it. With after = 1 and n = -2, indexes 1 and 2 go, which are rows 2 and
    // 3.
    if (n > 0 && static_cast<std::size_t>(after) <= info.size())
        info.insert(info.begin() + after, static_cast<std::size_t>(n), TTableRowInfo{});
    else if (n < 0 && static_cast<std::size_t>(after - n) <= info.size())
        info.erase(info.begin() + after, info.begin() + (after - n));
    t.Rows = newRows;
    TableRowCounts[static_cast<std::size_t>(TableKind)] = newRows;
    // The grid has one heading row above the data and the sum rows below: 10 runs with one sum row
    // make 12 grid rows.
    t.GridRows = newRows + SumRows + 1;
    if (TableKind == tkParametric || TableKind == tkLookup)
        LastRunToSolve = newRows;
    // The first run to solve must not lie past the last row, and it stays at least 1 even when no
    // rows are left.
    if (TableKind == tkParametric && FirstRunToSolve > newRows)
        FirstRunToSolve = newRows < 1 ? 1 : newRows;
    if (TableKind == tkParametric && Preferences.SumRow())
        for (std::int32_t k = 1; k <= t.Columns(); ++k)
            FillSumAvg(k);
    ManageRowInfo();
    MarkChanged();
    MultipleTableRefresh();
    Reset();
    return true;
}

// The undo copy is made even if the insertion is then refused, so it replaces the previous one
// either way.
bool TTableWindow::InsertTableRows(std::int32_t after, std::int32_t n)
{
    MakeUndo();
    return ReshapeRows(after, n);
}

// True means the window remains and shows its first table. False means the window itself was
// destroyed, so a caller must return at once without touching its members.
bool TTableWindow::DeleteCurrentTable()
{
    MarkChanged();
    if (HasTabs() && TabCount() > 1) {
        DeleteSingleTable(CurrentTable);
        SelectTable(1);
        return true;
    }
    DestroyTableWindow(TableKind);
    return false;
}

// Deletes whole rows, whole columns or the whole table, depending on how the selection spans the
// grid. A block that covers neither full rows nor full columns is left alone. Only deleting the
// whole table asks for confirmation.
void TTableWindow::Clear()
{
    if (!HasTabs()) {
        SoundBeep();
        return;
    }
    MakeUndo();
    const TGridRect s = Selection;
    const std::int32_t lastColumn = Current().Columns();
    const std::int32_t lastGridRow = GridRowCount() - 1;
    const bool allColumns = s.Left <= 1 && s.Right >= lastColumn;
    const bool allRows = s.Top <= 1 && s.Bottom >= lastGridRow;
    auto askAndDelete = [&] {
        const int message = TableKind == tkParametric ? 392 : 393;
        if (ShowMessageBox(LoadMessageText(message), 2, false) == platform::MsgButton::OK)
            DeleteCurrentTable();
    };
    if (allColumns && s.Top >= 1) {
        if (!allRows) {
            const std::int32_t top = s.Top;
            // Sum rows are not table rows, so the range stops at the last data row. Selecting rows
            // 3 to 5 calls ReshapeRows(2, -3); selecting only sum rows does nothing.
            const std::int32_t bottom = std::min(s.Bottom, Current().Rows);
            if (bottom >= top)
                ReshapeRows(top - 1, -(bottom - top + 1));
            return;
        }
        askAndDelete();
        return;
    }
    if (!allRows)
        return;
    if (!allColumns) {
        // Runs from right to left because DeleteColumn renumbers what remains. Going upward
        // through columns 2 to 4, deleting 2 would turn old column 4 into 3, and the next step
        // would remove it instead of old column 3.
        for (std::int32_t c = std::min(s.Right, lastColumn); c >= std::max(1, s.Left); --c)
            if (!DeleteColumn(c))
                return;
        MultipleTableRefresh();
        Repaint();
        return;
    }
    askAndDelete();
}

// The result tells whether the window still exists, not whether a column was removed: an unknown
// number gives true. Removing the last column deletes the table, and the result is then that of
// DeleteCurrentTable.
bool TTableWindow::DeleteColumn(std::int32_t column)
{
    TableColumnList& list = Columns();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c->ColumnNumber == column; });
    if (it == list.end())
        return true;
    list.erase(it);
    std::int32_t i = 1;
    // Column numbers must run from 1 without gaps, since the columns are looked up by them.
    for (auto& c : list)
        c->ColumnNumber = i++;
    TableColumnCounts[static_cast<std::size_t>(TableKind)] = Current().Columns();
    Current().GridColumns = Current().Columns() + 1;
    if (TableKind == tkParametric) {
        // This list mirrors the variables of the columns in order, so it is rebuilt whole after
        // the renumbering. Undo rebuilds it in the same way.
        ParametricColumnVars.clear();
        for (const auto& c : list)
            ParametricColumnVars.push_back(static_cast<std::int16_t>(c->VarIndex));
    }
    ForgetTableEquations(TableEquationUse::Lookup);
    MarkChanged();
    if (list.empty())
        return DeleteCurrentTable();
    Reset();
    return true;
}

// ---- Row looks.

bool TTableWindow::BottomRowHasBorder() const
{
    const std::int32_t r = Selection.Bottom;
    return r >= 1 && static_cast<std::size_t>(r) <= Current().RowInfo.size() &&
           Current().RowInfo[static_cast<std::size_t>(r - 1)].Border != 0;
}

// Flips the border of the last selected row and, for a selection of several rows, of the row just
// above it. Rows 3 to 5 flip rows 5 and 2. When the selection starts at row 1, row 0 is ignored by
// the range check.
void TTableWindow::ToggleBorder()
{
    std::vector<TTableRowInfo>& info = Current().RowInfo;
    auto toggle = [&](std::int32_t r) {
        if (r >= 1 && static_cast<std::size_t>(r) <= info.size())
            info[static_cast<std::size_t>(r - 1)].Border ^= 1;
    };
    toggle(Selection.Bottom);
    if (Selection.Bottom > Selection.Top)
        toggle(Selection.Top - 1);
    MarkChanged();
    Selection.Right = Selection.Left;
    Selection.Bottom = Selection.Top;
    Repaint();
}

// Colours whole rows, whichever columns are selected. Rows without an entry in the row looks are
// skipped.
void TTableWindow::SetRowColor(std::int16_t code)
{
    std::vector<TTableRowInfo>& info = Current().RowInfo;
    for (std::int32_t r = std::max(1, Selection.Top); r <= Selection.Bottom; ++r)
        if (static_cast<std::size_t>(r) <= info.size())
            info[static_cast<std::size_t>(r - 1)].BackColor = code;
    MarkChanged();
    Selection.Right = Selection.Left;
    Selection.Bottom = Selection.Top;
    Repaint();
}

// A Lookup column is judged by its format. For other kinds the column's variable is asked as well,
// and its answer is used only when the variable is found.
bool TTableWindow::SelectionWithinOneNumericColumn() const
{
    if (!HasTabs() || Selection.Left != Selection.Right || Selection.Top < 1)
        return false;
    const TTableColumnRec* c = Current().Column(Selection.Left);
    if (!c)
        return false;
    if (TableKind == tkLookup)
        return c->FormatKind != nfString;
    TableVariableInfo info;
    return !(GetTableVariable(c->VarIndex, info) && info.isString) && c->IsString == 0;
}

// ---- Undo.

void TTableWindow::MakeUndo()
{
    if (!HasTabs())
        return;
    // The old copy goes first and the new one is marked valid only when complete. If a column
    // cannot be made, the slot stays empty and Undo does nothing, rather than restoring part of a
    // table.
    UndoColumns = {};
    const TTableRec& t = Current();
    UndoCopy copy;
    copy.rows = t.Rows;
    copy.columnCount = t.Columns();
    copy.kind = TableKind;
    copy.gridColumns = t.GridColumns;
    copy.gridRows = t.GridRows;
    for (const auto& c : t.ColumnList) {
        auto u = NewTableColumn(t.Rows + 1, WindowKind());
        if (!u)
            return;
        u->Name = c->Name;
        u->VarIndex = c->VarIndex;
        u->FormatKind = c->FormatKind;
        u->FormatDigits = c->FormatDigits;
        u->FormatExtra = c->FormatExtra;
        u->IsString = c->IsString;
        u->ColumnNumber = c->ColumnNumber;
        u->Width = c->Width;
        u->BackColor = c->BackColor;
        for (std::int32_t r = 1; r <= t.Rows; ++r) {
            u->Values[static_cast<std::size_t>(r - 1)] = c->Value(r);
            u->InputFlags[static_cast<std::size_t>(r - 1)] = c->Flag(r);
        }
        copy.columns.push_back(std::move(u));
    }
    copy.valid = true;
    UndoColumns = std::move(copy);
}

// Exchanges the table with the undo copy instead of overwriting it, so the slot then holds the
// state just left and a second Undo brings it back.
void TTableWindow::Undo()
{
    if (!HasTabs() || !UndoColumns.valid)
        return;
    TTableRec& t = Current();
    UndoCopy& u = UndoColumns;
    std::swap(t.ColumnList, u.columns);
    std::swap(t.Rows, u.rows);
    std::swap(t.GridRows, u.gridRows);
    std::swap(t.GridColumns, u.gridColumns);
    u.columnCount = static_cast<std::int32_t>(u.columns.size());
    // The grid sizes are worked out afresh after the swap, because the number of sum rows may
    // differ from when the copy was made.
    t.GridRows = t.Rows + SumRows + 1;
    t.GridColumns = t.Columns() + 1;
    TableRowCounts[static_cast<std::size_t>(TableKind)] = t.Rows;
    TableColumnCounts[static_cast<std::size_t>(TableKind)] = t.Columns();
    MarkChanged();
    if (TableKind == tkParametric) {
        ParametricColumnVars.clear();
        for (const auto& c : t.ColumnList) {
            ParametricColumnVars.push_back(static_cast<std::int16_t>(c->VarIndex));
            // The format is also given to the variable, so a restored column and its variable
            // agree. The hook is optional and is tested before each call.
            if (TableVariables.setFormat)
                TableVariables.setFormat(c->VarIndex, c->Format());
        }
        if (TableVariables.repointTableIntegrals)
            TableVariables.repointTableIntegrals();
        // The restored table may have fewer runs, so the last run to solve is lowered to fit; it
        // is not raised when rows come back.
        if (LastRunToSolve > t.Rows)
            LastRunToSolve = t.Rows;
        if (Preferences.SumRow())
            for (std::int32_t k = 1; k <= t.Columns(); ++k)
                FillSumAvg(k);
    }
    ManageRowInfo();
    MultipleTableRefresh();
    Reset();
}

} // namespace kav
