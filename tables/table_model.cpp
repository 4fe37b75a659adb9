#include "tables/table_model.h"

#include "tables/value_budget.h"

#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "tables/integral_table.h"
#include "tables/table_variables.h"
#include "tables/value_budget.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace kav {

namespace {

// The child window of a table window that has no Qt window (tests,
// command-line runs): it only keeps the shown flag.
class HeadlessTableWindow : public platform::ChildWindow {
public:
    explicit HeadlessTableWindow(int kind) : kind_(kind) {}
    int Kind() const override { return kind_; }
    bool Shown() const override { return shown_; }
    std::uint32_t ActivationTick() const override { return 0; }
    void Show() override { shown_ = true; }
    void Hide() override { shown_ = false; }
    void Refocus() override { shown_ = true; }

private:
    int kind_;
    bool shown_ = false;
};

std::string CutText(std::string text, std::size_t n)
{
    if (text.size() > n)
        text.resize(n);
    return text;
}

bool SumRowSetting() { return Preferences.SumRow(); }

void MarkChanged() { MarkDocumentChanged(); }

// A text of units in square brackets loses them.
std::string StripUnitBrackets(std::string text)
{
    if (!text.empty() && text[0] == '[') {
        text.erase(0, 1);
        if (!text.empty())
            text.pop_back();
    }
    return text;
}

TableVariableInfo VariableOf(std::int32_t n)
{
    TableVariableInfo info;
    GetTableVariable(n, info);
    return info;
}

// A placeholder table for a window whose last table was deleted: the window
// is about to go, but nothing may reach freed memory meanwhile.
TTableRec& EmptyTable()
{
    static TTableRec empty;
    empty.ColumnList.clear();
    empty.RowInfo.clear();
    empty.Rows = 0;
    empty.GridRows = 1;
    empty.GridColumns = 1;
    return empty;
}

} // namespace

// ---- Columns and records.

std::string TTableColumnRec::Title() const { return Name.substr(0, Name.find('\r')); }

std::string TTableColumnRec::UnitsPart() const
{
    const auto cr = Name.find('\r');
    return cr == std::string::npos ? std::string() : Name.substr(cr + 1);
}

std::unique_ptr<TTableColumnRec> NewTableColumn(std::int32_t n, int windowKind)
{
    ErrorNumber = 0;
    const std::size_t entries = n < 0 ? 0 : static_cast<std::size_t>(n) + 1;
    auto column = std::unique_ptr<TTableColumnRec>(new (std::nothrow) TTableColumnRec);
    if (!column) {
        ReportOutOfMemory();
        return nullptr;
    }
    try {
        column->Values.assign(entries, NotSetValue);
        column->InputFlags.assign(entries, windowKind == 4 ? 0 : 1);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return nullptr;
    }
    return column;
}

TTableColumnRec* TTableRec::Column(std::int32_t c) const
{
    if (c >= 1 && c <= Columns() && ColumnList[static_cast<std::size_t>(c - 1)]->ColumnNumber == c)
        return ColumnList[static_cast<std::size_t>(c - 1)].get();
    for (const auto& column : ColumnList)
        if (column->ColumnNumber == c)
            return column.get();
    return nullptr;
}

ByteRecord<kTableRecSize> TTableRec::Encode() const
{
    ByteRecord<kTableRecSize> r = Stored;
    r.SetI32(0, Number);
    r.SetI32(4, Rows);
    r.SetI32(8, Columns());
    r.SetI32(12, GridRows);
    r.SetI32(16, GridColumns);
    r.SetI32(20, SumRows);
    r.SetI32(24, LeftCol);
    r.SetI32(28, TopRow);
    r.SetI32(32, WindowHeight);
    r.SetI32(36, WindowWidth);
    r.SetI32(40, 0);  // the column list's address has no meaning in a file
    r.SetI32(44, 0);
    r.SetShortString(48, 255, Name);
    r.SetShortString(304, 255, SourceFile);
    r.SetI32(560, static_cast<std::int32_t>(RowInfo.size()));
    r.SetI32(564, 0);
    r.SetI32(568, Selection.Left);
    r.SetI32(572, Selection.Top);
    r.SetI32(576, Selection.Right);
    r.SetI32(580, Selection.Bottom);
    r.SetI32(584, EditCol);
    r.SetI32(588, EditRow);
    r.SetU8(601, 0);
    r.SetU8(602, 0);
    r.SetI32(603, FirstRun);
    r.SetI32(607, LastRun);
    const std::uint64_t date = std::bit_cast<std::uint64_t>(SourceFileDate);
    r.SetI32(611, static_cast<std::int32_t>(date & 0xFFFFFFFFu));
    r.SetI32(615, static_cast<std::int32_t>(date >> 32));
    return r;
}

void TTableRec::Decode(const ByteRecord<kTableRecSize>& bytes)
{
    Stored = bytes;
    Name = bytes.ShortString(48, 255);
    LeftCol = bytes.I32(24);
    TopRow = bytes.I32(28);
    FirstRun = bytes.I32(603);
    LastRun = bytes.I32(607);
    SourceFile = bytes.ShortString(304, 255);
    const std::uint64_t date = static_cast<std::uint32_t>(bytes.I32(611)) |
                               (static_cast<std::uint64_t>(static_cast<std::uint32_t>(bytes.I32(615))) << 32);
    SourceFileDate = std::bit_cast<double>(date);
}

// ---- The window.

TTableWindow::TTableWindow(int kind) : TableKind(kind)
{
    current_ = &EmptyTable();
    switch (kind) {
    case tkParametric: Caption = "Parametric Table"; break;
    case tkLookup: Caption = "Lookup Table"; break;
    case tkArrays: Caption = "Arrays Table"; break;
    default: Caption = "Integral Table"; break;
    }
}

TTableWindow::~TTableWindow() = default;

TTableRec* TTableWindow::Table(std::int32_t t) const
{
    if (!HasTabs())
        return t == 0 || t == 1 ? current_ : nullptr;
    return t >= 1 && t <= TabCount() ? Tables[static_cast<std::size_t>(t - 1)].get() : nullptr;
}

TTableRec& TTableWindow::TableFor(std::int32_t t) const
{
    if (t > 0 && t != CurrentTable && HasTabs())
        if (TTableRec* r = Table(t))
            return *r;
    return *current_;
}

platform::ChildWindow& TTableWindow::Child() const { return view_ ? view_->Child() : *headless_; }

void TTableWindow::Repaint() const
{
    if (view_)
        view_->Repaint();
}

void TTableWindow::Reset() const
{
    if (view_)
        view_->TableReset();
}

NumberFormat TTableWindow::CellFormat(const TTableColumnRec& column) const
{
    if (TableKind == tkParametric)
        return VariableOf(column.VarIndex).format;
    return column.Format();
}

void TTableWindow::BuildColumns(std::int32_t rows, std::int32_t columns)
{
    TTableRec& t = *current_;
    for (std::int32_t i = 1; i <= columns; ++i) {
        auto c = NewTableColumn(rows + 1, WindowKind());
        if (!c) {
            ShowMessageBox(LoadMessageText(405), 0, true);
            ErrorNumber = 405;
            break;
        }
        switch (TableKind) {
        case tkParametric: {
            const std::int32_t v = static_cast<std::size_t>(i - 1) < ParametricColumnVars.size()
                                       ? ParametricColumnVars[static_cast<std::size_t>(i - 1)]
                                       : 0;
            TableVariableInfo info;
            if (v <= 0 || v > TableVariableCount() || !GetTableVariable(v, info)) {
                SoundBeep();
                i = columns + 1;
                continue;
            }
            c->VarIndex = v;
            c->Name = CutText(info.name, kMaxColumnName);
            c->SetFormat(info.format);
            c->IsString = info.isString ? 1 : 0;
            break;
        }
        case tkLookup:
            c->Name = "Column" + std::to_string(i);
            c->SetFormat(LookupDefaultFormat);
            c->VarIndex = i;
            c->IsString = 0;
            break;
        case tkArrays: c->VarIndex = i; break;
        default: c->IsString = 0; break;
        }
        c->ColumnNumber = i;
        t.ColumnList.push_back(std::move(c));
    }
    // A build that stopped early leaves the table as far as it got; the
    // counts say so, so that nothing reads a column that is not there.
    t.GridColumns = t.Columns() + 1;
    TableColumnCounts[static_cast<std::size_t>(TableKind)] = t.Columns();
    if (TableKind == tkParametric) {
        ParametricColumnVars.clear();
        for (const auto& c : t.ColumnList)
            ParametricColumnVars.push_back(static_cast<std::int16_t>(c->VarIndex));
    }
}

bool TTableWindow::MultipleTableSetup()
{
    UndoColumns = {};
    SumRows = TableKind == tkParametric && SumRowSetting() ? 1 : 0;
    std::int32_t rows = TableRowCounts[static_cast<std::size_t>(TableKind)];
    if (rows < 0)
        rows = 0;
    std::int32_t columns = TableColumnCounts[static_cast<std::size_t>(TableKind)];
    if (columns < 0)
        columns = 0;
    TableRowCounts[static_cast<std::size_t>(TableKind)] = rows;

    auto record = std::make_unique<TTableRec>();
    record->Rows = rows;
    record->SumRows = SumRows;
    record->GridRows = rows + 1 + SumRows;
    record->GridColumns = columns + 1;
    TTableRec* previous = current_;
    current_ = record.get();
    if (HasTabs()) {
        Tables.push_back(std::move(record));
    } else {
        Tables.clear();
        Tables.push_back(std::move(record));
    }
    RunUncertainties.clear();
    // The new table is named by its maker; until then it has no name, so that
    // no name search mistakes it for the table that was current before.
    if (HasTabs())
        TableName.clear();
    ErrorNumber = 0;
    BuildColumns(rows, columns);
    const bool built = ErrorNumber != 405;

    EditRow = -1;
    EditCol = -1;
    EditText.clear();
    EditIsString = false;
    EditValue = NotSetValue;
    EditRefused = false;

    ManageRowInfo();
    std::fill(current_->RowInfo.begin(), current_->RowInfo.end(), TTableRowInfo{});
    if (HasTabs())
        SetMultipleTableList();
    (void)previous;
    Reset();
    return built;
}

void TTableWindow::SetMultipleTableList()
{
    TTableRec& r = *current_;
    r.Rows = TableRowCounts[static_cast<std::size_t>(TableKind)];
    r.SumRows = SumRows;
    r.LeftCol = 1;
    r.TopRow = 1;
    r.Name = CutText(TableName, 255);
    r.FirstRun = 1;
    r.LastRun = r.Rows;
    r.Number = TabCount();
    CurrentTable = r.Number;
}

void TTableWindow::MultipleTableRefresh()
{
    if (!HasTabs())
        return;
    TTableRec* r = Table(CurrentTable);
    if (!r)
        return;
    r->Rows = TableRowCounts[static_cast<std::size_t>(TableKind)];
    r->SumRows = SumRows;
    r->GridRows = r->Rows + 1 + SumRows;
    r->GridColumns = r->Columns() + 1;
    r->Name = CutText(TableName, 255);
    r->Selection = Selection;
    r->EditCol = EditCol;
    r->EditRow = EditRow;
    if (TableKind == tkParametric) {
        r->FirstRun = FirstRunToSolve;
        r->LastRun = LastRunToSolve;
    }
}

void TTableWindow::LoadCurrentGlobals()
{
    TTableRec& r = *current_;
    TableRowCounts[static_cast<std::size_t>(TableKind)] = r.Rows;
    TableColumnCounts[static_cast<std::size_t>(TableKind)] = r.Columns();
    SumRows = TableKind == tkParametric && SumRowSetting() ? 1 : 0;
    r.SumRows = SumRows;
    r.GridRows = r.Rows + SumRows + 1;
    r.GridColumns = r.Columns() + 1;
    TableName = r.Name;
    Selection = r.Selection;
    if (TableKind == tkParametric) {
        FirstRunToSolve = r.FirstRun;
        LastRunToSolve = r.LastRun;
        ParametricColumnVars.clear();
        for (const auto& c : r.ColumnList)
            ParametricColumnVars.push_back(static_cast<std::int16_t>(c->VarIndex));
    }
}

bool TTableWindow::SelectTable(std::int32_t t)
{
    if (TableKind == tkIntegral) {
        // The tabs of the Integral window are the solved runs.
        if (t < 1 || t > static_cast<std::int32_t>(IntegralTabs.size()))
            return true;
        IntegralTabIndex = t - 1;
        for (auto& c : Columns()) {
            if (static_cast<std::size_t>(t - 1) >= c->RunSnapshots.size())
                break;
            const std::vector<real>& snapshot = c->RunSnapshots[static_cast<std::size_t>(t - 1)];
            std::copy_n(snapshot.begin(), std::min(snapshot.size(), c->Values.size()), c->Values.begin());
        }
        Repaint();
        return true;
    }
    if (!HasTabs())
        return true;
    MultipleTableRefresh();
    UndoColumns = {};
    const std::int32_t editColumn = EditCol, editRow = EditRow;
    if (!RegisterEdit())
        return false;
    TTableRec* r = Table(t);
    if (!r)
        return true;
    current_ = r;
    CurrentTable = r->Number;
    LoadCurrentGlobals();
    if (TableKind == tkParametric && SumRowSetting())
        for (std::int32_t i = 1; i <= r->Columns(); ++i)
            FillSumAvg(i);
    if (editColumn > 0 && editRow > 0 && r->Column(editColumn) && editRow <= r->Rows)
        GridSetEditText(editColumn, editRow, GridGetEditText(editColumn, editRow));
    ManageRowInfo();
    Reset();
    return true;
}

void TTableWindow::DeleteSingleTable(std::int32_t n)
{
    if (!HasTabs() || Tables.empty() || n < 1 || n > TabCount())
        return;
    if (n == CurrentTable && TabCount() > 1) {
        // The edit belongs to the table that goes.
        EditRow = -1;
        EditCol = -1;
        SelectTable(n == 1 ? 2 : 1);
    }
    const bool wasCurrent = current_ == Tables[static_cast<std::size_t>(n - 1)].get();
    Tables.erase(Tables.begin() + (n - 1));
    if (wasCurrent) {
        current_ = &EmptyTable();
        CurrentTable = 0;
        UndoColumns = {};
    } else if (CurrentTable >= n) {
        --CurrentTable;
    }
    for (std::size_t i = 0; i < Tables.size(); ++i)
        Tables[i]->Number = static_cast<std::int32_t>(i) + 1;
    Reset();
}

void TTableWindow::RenameAndMoveTable(const std::string& title, std::int32_t position)
{
    MarkChanged();
    TableName = CutText(title, 255);
    if (TTableRec* r = Table(CurrentTable))
        r->Name = TableName;
    if (HasTabs() && position != CurrentTable && position >= 1 && position <= TabCount()) {
        auto moved = std::move(Tables[static_cast<std::size_t>(CurrentTable - 1)]);
        Tables.erase(Tables.begin() + (CurrentTable - 1));
        Tables.insert(Tables.begin() + (position - 1), std::move(moved));
        CurrentTable = position;
        for (std::size_t i = 0; i < Tables.size(); ++i)
            Tables[i]->Number = static_cast<std::int32_t>(i) + 1;
        ForgetTableEquations(TableEquationUse::Lookup);
    }
    Reset();
}

// ---- Cell access.

real TTableWindow::GetMyCell(std::int32_t table, std::int32_t row, std::int32_t column, std::string& text,
                             std::size_t maxLength, std::uint8_t& flag, int wanted) const
{
    const TTableRec& t = TableFor(table);
    const TTableColumnRec* c = t.Column(column);
    if (!c || !c->HasRow(row)) {
        text.clear();
        flag = 0;
        return c ? NotSetValue : 0;
    }
    const real value = c->Value(row);
    TableVariableInfo info;
    NumberFormat format = c->Format();
    bool isString = c->IsString != 0;
    switch (TableKind) {
    case tkParametric:
        flag = c->Flag(row);
        info = VariableOf(c->VarIndex);
        format = info.format;
        break;
    case tkLookup:
        flag = 1;
        isString = c->FormatKind == nfString;
        break;
    default: flag = 0; break;
    }
    if (isString)
        format.kind = nfString;
    if ((wanted == 1 && !isString) || (wanted == 0 && isString)) {
        ErrorNumber = 247;
        return -999;
    }
    text.clear();
    if (value / NotSetValue <= 0.99999L) {
        try {
            text = CutText(FormatValueText(format, value), maxLength);
        } catch (...) {
            text.clear();
        }
    }
    if (TableKind == tkParametric && !RunUncertainties.empty() && TableUncertaintyDisplay && !text.empty() &&
        info.uncertaintySource >= 0 && info.uncertainty != NotSetValue) {
        real u = info.uncertainty;
        if (info.uncertaintySource == 0)
            u = row >= 1 && static_cast<std::size_t>(row) <= RunUncertainties.size()
                    ? RunUncertainties[static_cast<std::size_t>(row - 1)]
                    : NotSetValue;
        if (info.uncertaintyRelative)
            u *= value;
        text = CutText(CutText(text + "\xB1" + FormatValueText(info.format, u), 255), maxLength);
    }
    return value;
}

real TTableWindow::GetMyCell(std::int32_t table, std::int32_t row, std::int32_t column, int wanted) const
{
    std::string text;
    std::uint8_t flag = 0;
    return GetMyCell(table, row, column, text, 255, flag, wanted);
}

void TTableWindow::SetmyCell(std::int32_t table, std::int32_t sumRowMode, real value, std::int32_t row,
                             std::int32_t column, std::int32_t inputMode)
{
    TTableRec* t = HasTabs() && table >= 1 && table <= TabCount() ? Table(table) : current_;
    const std::int32_t tableNumber = t == current_ ? CurrentTable : table;
    TTableColumnRec* c = t->Column(column);
    // Rows beyond the table and its Sum slot are refused like a missing column.
    if (!c || row < 1 || row > t->Rows + 1 || !c->HasRow(row)) {
        SoundBeep();
        return;
    }
    const std::size_t i = static_cast<std::size_t>(row - 1);
    const real old = c->Values[i];
    c->Values[i] = value;
    // A computed value is in the units its variable has now.
    if (TableKind == tkParametric && inputMode == 0 && value != NotSetValue) {
        const TableVariableInfo v = VariableOf(c->VarIndex);
        c->ComputedUnits = v.units;
        c->HasComputedUnits = v.unitsAutomatic;
    }
    if (value == old)
        return;
    if (TableKind == tkParametric) {
        const bool set = value != NotSetValue;
        if (inputMode != 0)
            c->InputFlags[i] = set ? 1 : 0;
        if ((set && inputMode > 0) || !set) {
            if (t == current_)
                ClearTableRun(row);
        }
    } else {
        c->InputFlags[i] = 1;
    }
    if (sumRowMode > 0 && TableKind == tkParametric && SumRowSetting() && row <= t->Rows) {
        const std::size_t s = static_cast<std::size_t>(t->Rows);
        if (s < c->Values.size()) {
            real& sum = c->Values[s];
            if (old != NotSetValue && value != NotSetValue && sum != NotSetValue)
                sum = sum - old + value;
            else
                sum = NotSetValue;
        }
        Repaint();
    }
    // A value entered (typed, pasted, set by a macro) changes the document;
    // one a calculation wrote (a run's result, an array, a lookup cell the
    // equations set) does not.
    if (inputMode != 0)
        MarkChanged();
    if (MacroRecording && AppendMacroLine &&
        ((TableKind == tkParametric && inputMode > 0) || TableKind == tkLookup)) {
        const TTableRec* named = Table(tableNumber);
        const std::string caption = named ? named->Name : TableName;
        const NumberFormat format = TableKind == tkParametric ? VariableOf(c->VarIndex).format
                                                              : (c->FormatKind == nfString ? NumberFormat{nfString, 0, 0}
                                                                                            : c->Format());
        std::string line = std::string(TableKind == tkParametric ? "Parametric['" : "Lookup['") + caption + "'," +
                           std::to_string(row) + ArgumentSeparator + std::to_string(column) +
                           "]=" + FormatValueText(format, value);
        AppendMacroLine(CutText(line, 255));
    }
}

void TTableWindow::ClearTableRun(std::int32_t run)
{
    TTableRec& t = *current_;
    if (run < 1 || run > t.Rows)
        return;
    const std::size_t i = static_cast<std::size_t>(run - 1);
    const std::size_t sum = static_cast<std::size_t>(t.Rows);
    for (auto& c : t.ColumnList) {
        if (i < c->InputFlags.size() && c->InputFlags[i] == 0) {
            c->Values[i] = NotSetValue;
            if (SumRows > 0 && sum < c->Values.size())
                c->Values[sum] = NotSetValue;
        }
    }
    // The edit that clears a run marks the document changed itself: a run
    // that Solve Table clears before solving it is no change of the user's.
    Repaint();
}

void TTableWindow::FillSumAvg(std::int32_t column)
{
    if (TableKind != tkParametric || !SumRowSetting())
        return;
    TTableColumnRec* c = current_->Column(column);
    const std::int32_t rows = TableRowCounts[tkParametric];
    if (!c || rows < 0 || static_cast<std::size_t>(rows) >= c->Values.size())
        return;
    real sum = NotSetValue;
    if (!(c->IsString || VariableOf(c->VarIndex).isString)) {
        bool any = false;
        real total = 0;
        for (std::int32_t r = 0; r < rows; ++r) {
            const real v = c->Values[static_cast<std::size_t>(r)];
            if (v != NotSetValue) {
                total += v;
                any = true;
            }
        }
        if (any)
            sum = total;
    }
    c->Values[static_cast<std::size_t>(rows)] = sum;
    c->InputFlags[static_cast<std::size_t>(rows)] = 0;
}

bool TTableWindow::StrVarType(std::int32_t column, bool& found)
{
    TTableColumnRec* c = current_->Column(column);
    found = c != nullptr;
    if (!c)
        return false;
    if (TableKind == tkLookup)
        c->IsString = c->FormatKind == nfString ? 1 : 0;
    return c->IsString != 0;
}

void TTableWindow::MultipleTableRowsCols(std::int32_t table, std::int32_t& rows, std::int32_t& columns) const
{
    if (table == 0 || table == CurrentTable || !Table(table)) {
        rows = TableRowCounts[static_cast<std::size_t>(TableKind)];
        columns = TableColumnCounts[static_cast<std::size_t>(TableKind)];
        return;
    }
    const TTableRec* r = Table(table);
    rows = r->Rows;
    columns = r->Columns();
}

bool TTableWindow::ExistingName(const std::string& name, std::int32_t& table) const
{
    for (std::int32_t t = 1; t <= TabCount(); ++t)
        if (SameTextIgnoringCase(Table(t)->Name, name)) {
            table = t;
            return true;
        }
    return false;
}

void TTableWindow::HeaderInfo(const TTableColumnRec& column, std::string& name, std::string& units) const
{
    if (TableKind == tkParametric || TableKind == tkIntegral) {
        name = column.Name;
        const TableVariableInfo v = VariableOf(column.VarIndex);
        units = v.units;
        // Units a later solve gave (another unit system) are not those of the
        // numbers a table run wrote: the header names the numbers' units.
        if (TableKind == tkParametric && column.HasComputedUnits && v.unitsAutomatic)
            units = column.ComputedUnits;
        return;
    }
    name = column.Title();
    units = StripUnitBrackets(column.UnitsPart());
}

void TTableWindow::ManageRowInfo()
{
    std::vector<TTableRowInfo>& info = current_->RowInfo;
    const std::size_t n = current_->GridRows < 0 ? 0 : static_cast<std::size_t>(current_->GridRows);
    if (info.size() != n)
        info.resize(n, TTableRowInfo{});
}

// ---- Column order.

void TTableWindow::RenumberTableColumns()
{
    std::int32_t i = 1;
    if (TableKind == tkParametric)
        ParametricColumnVars.clear();
    for (auto& c : Columns()) {
        c->ColumnNumber = i;
        c->OldId = 0;
        if (TableKind == tkParametric) {
            ParametricColumnVars.push_back(static_cast<std::int16_t>(c->VarIndex));
        } else if (TableKind == tkLookup || TableKind == tkArrays) {
            c->OldId = c->VarIndex;
            c->VarIndex = i;
        }
        ++i;
    }
}

void TTableWindow::MoveTableColumn(std::int32_t column, std::int32_t position)
{
    TableColumnList& list = Columns();
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c->ColumnNumber == column; });
    if (it == list.end())
        return;
    std::vector<std::pair<TTableColumnRec*, std::int32_t>> idsBefore;
    for (const auto& c : list)
        idsBefore.emplace_back(c.get(), c->VarIndex);
    auto moved = std::move(*it);
    list.erase(it);
    RenumberTableColumns();
    auto at = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c->ColumnNumber >= position; });
    list.insert(at, std::move(moved));
    RenumberTableColumns();
    if (TableKind == tkLookup || TableKind == tkArrays)
        for (auto& [c, id] : idsBefore)
            c->OldId = id;
    UpdatePlotColumnRefs();
    MarkChanged();
    if (TableKind == tkParametric)
        ForgetTableEquations(TableEquationUse::TableValue);
    else if (TableKind == tkLookup)
        ForgetTableEquations(TableEquationUse::Lookup);
    Repaint();
}

void TTableWindow::UpdatePlotColumnRefs()
{
    if (TableKind != tkLookup && TableKind != tkArrays)
        return;
    std::vector<std::pair<std::int32_t, std::int32_t>> map;
    for (const auto& c : Columns())
        if (c->OldId != 0 && c->OldId != c->VarIndex)
            map.emplace_back(c->OldId, c->VarIndex);
    if (!map.empty() && RenumberPlotColumns)
        RenumberPlotColumns(TableKind, map);
}

// ---- Editing in place.

void TTableWindow::GridSetEditText(std::int32_t column, std::int32_t row, const std::string& text)
{
    EditText = CutText(text, 255);
    EditRow = row;
    EditCol = column;
    const TTableColumnRec* c = current_->Column(column);
    EditIsString = c && (c->IsString != 0 || (TableKind == tkLookup && c->FormatKind == nfString));
}

std::string TTableWindow::GridGetEditText(std::int32_t column, std::int32_t row) const
{
    if (EditRefused && column == EditCol && row == EditRow)
        return EditText;
    std::string text;
    std::uint8_t flag = 0;
    const std::int32_t saved = ErrorNumber;
    GetMyCell(0, row, column, text, 255, flag, 2);
    ErrorNumber = saved;
    return text;
}

bool TTableWindow::RegisterEdit()
{
    EditRefused = false;
    if (EditRow <= 0)
        return true;
    const std::int32_t row = EditRow, column = EditCol;
    auto clear = [&] {
        EditRow = -1;
        EditText.clear();
        EditIsString = false;
    };
    // An edit of a cell the table no longer has (another command changed
    // its shape meanwhile) has nowhere to go.
    if (!current_->Column(column) || row > current_->Rows || column < 1) {
        clear();
        return true;
    }
    std::string text = EditText;
    real value = NotSetValue;
    if (EditIsString) {
        const auto first = text.find_first_not_of(' ');
        text = first == std::string::npos ? std::string() : text.substr(first);
        if (!text.empty())
            value = StoreStringValue(text);
    } else {
        RemoveBlanks(text);
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        if (!text.empty() && TextToExtended(text, value) != 0) {
            SoundBeep();
            Selection = {column, row, column, row};
            if (view_)
                view_->FocusCell(column, row);
            EditRefused = true;
            return false;
        }
    }
    EditValue = value;
    std::string shown;
    std::uint8_t flag = 0;
    const std::int32_t saved = ErrorNumber;
    GetMyCell(0, row, column, shown, 255, flag, 2);
    ErrorNumber = saved;
    if (text != shown)
        SetmyCell(CurrentTable, TableKind, value, row, column, 1);
    clear();
    return true;
}

bool TTableWindow::CellSelectable(std::int32_t column, std::int32_t row) const
{
    if (column < 1 || row < 1 || column >= GridColumnCount() || row >= GridRowCount())
        return false;
    return !(TableKind == tkParametric && row > current_->Rows);
}

void TTableWindow::SelectAll()
{
    Selection = {1, 1, GridColumnCount() - 1, GridRowCount() - 1};
    Repaint();
}

void TTableWindow::ClearSelection() { Selection = {1, -1, 1, -1}; }

// ---- The Integral window.

void TTableWindow::SyncIntegralTable()
{
    if (TableKind != tkIntegral || !IntegralTable)
        return;
    const TIntegralTable& data = *IntegralTable;
    TTableRec& t = *current_;
    t.Rows = data.rowCount;
    t.GridRows = t.Rows + 1;
    TableRowCounts[tkIntegral] = t.Rows;
    for (auto& c : t.ColumnList) {
        const TIntegralTableColumn* source = nullptr;
        for (const TIntegralTableColumn& d : data.columns)
            if (d.variable == c->VarIndex) {
                source = &d;
                break;
            }
        if (!source)
            continue;
        const std::size_t entries = static_cast<std::size_t>(t.Rows) + 2;
        c->Values.assign(entries, NotSetValue);
        c->InputFlags.assign(entries, 1);
        for (std::size_t r = 1; r < source->values.size() && r <= static_cast<std::size_t>(t.Rows); ++r)
            c->Values[r - 1] = source->values[r];
        c->LastValue = source->lastValue;
    }
    ManageRowInfo();
    Reset();
}

// ---- Creation and destruction.

TTableWindow* CreateTableWindow()
{
    const int kind = CurrentTableKind;
    if (kind < tkParametric || kind > tkIntegral)
        return nullptr;
    // Every table is built here: it is counted against the one budget of the
    // tables and plots before anything of it is made.
    const std::int64_t rows = std::max(0, TableRowCounts[static_cast<std::size_t>(kind)]);
    const std::int64_t columns = std::max(0, TableColumnCounts[static_cast<std::size_t>(kind)]);
    std::string why = TableBudgetRefusal(rows, columns);
    if (const TTableWindow* existing = TableWindowOf(kind);
        why.empty() && existing && existing->HasTabs() && existing->TabCount() >= kMaxWindowTables)
        why = "the window holds " + std::to_string(existing->TabCount()) + " tables, as many as a table window may hold";
    if (!why.empty()) {
        static const char* const kNames[] = {"", "Parametric", "Lookup", "Arrays", "Integral"};
        // Said once, in the box: no error number repeats it as a lack of memory.
        ShowMessageBox(std::string("The ") + kNames[kind] + " table was not made: " + why + ".", 0, true);
        ErrorNumber = 0;
        return nullptr;
    }
    if (TTableWindow* existing = TableWindowOf(kind)) {
        existing->MultipleTableSetup();
        return existing;
    }
    auto window = std::make_unique<TTableWindow>(kind);
    TTableWindow* w = window.get();
    TableWindows[static_cast<std::size_t>(kind)] = w;
    if (CreateTableWindowView)
        w->AttachView(CreateTableWindowView(*w));
    if (!w->View())
        w->headless_ = std::make_unique<HeadlessTableWindow>(w->WindowKind());
    ChildWindows[static_cast<std::size_t>(w->WindowKind())] = &w->Child();
    window.release();
    w->MultipleTableSetup();
    return w;
}

void KeepArraysWithResults(std::uint32_t from)
{
    TTableWindow* w = TableWindowOf(tkArrays);
    if (!w || (from != kAnyResults && w->BuiltFrom.number != from))
        return;
    w->BuiltFrom = StampOfResults();
    TellResultsChanged();
}

void DestroyTableWindow(int kind)
{
    TTableWindow* w = TableWindowOf(kind);
    if (!w)
        return;
    platform::ChildWindow* child = &w->Child();
    child->Hide();
    if (ActiveChildWindow == child)
        ActiveChildWindow = nullptr;
    if (ChildWindows[static_cast<std::size_t>(w->WindowKind())] == child)
        ChildWindows[static_cast<std::size_t>(w->WindowKind())] = nullptr;
    TableWindows[static_cast<std::size_t>(kind)] = nullptr;
    TableRowCounts[static_cast<std::size_t>(kind)] = -10;
    TableColumnCounts[static_cast<std::size_t>(kind)] = 0;
    if (kind == tkParametric)
        ParametricColumnVars.clear();
    if (TableWindowView* view = w->View()) {
        w->AttachView(nullptr);
        view->Release();
    }
    delete w;
}

void DisposeAll(int kind)
{
    TTableWindow* w = TableWindowOf(kind);
    if (!w)
        return;
    w->Child().Hide();
    for (std::int32_t t = w->TabCount(); t >= 1; --t)
        w->DeleteSingleTable(t);
    DestroyTableWindow(kind);
}

// ---- The hooks through which the compiler and the evaluator reach the windows.

namespace {

TTableWindow* HookWindow(int kind) { return TableWindowOf(kind); }

} // namespace

void InstallTableModel()
{
    // After a rename the columns show the variables' new names.
    RefreshParametricColumnTitles = [] {
        TTableWindow* w = TableWindowOf(tkParametric);
        if (!w)
            return;
        for (const auto& table : w->Tables)
            for (const auto& c : table->ColumnList)
                c->Name = VariableOf(c->VarIndex).name;
        w->Repaint();
    };
    TableWindowExists = [](int kind) { return HookWindow(kind) != nullptr; };
    TableTabCount = [](int kind) {
        const TTableWindow* w = HookWindow(kind);
        return w ? w->TabCount() : 0;
    };
    TableTabCaption = [](int kind, std::int32_t tab) {
        const TTableWindow* w = HookWindow(kind);
        const TTableRec* r = w && w->HasTabs() ? w->Table(tab) : nullptr;
        return r ? r->Name : std::string();
    };
    CurrentTableNumber = [](int kind) {
        const TTableWindow* w = HookWindow(kind);
        return w ? w->CurrentTable : 0;
    };
    SelectTableTab = [](int kind, std::int32_t tab) {
        if (TTableWindow* w = HookWindow(kind))
            w->SelectTable(tab);
    };
    TableRowsColumns = [](int kind, std::int32_t tab, std::int32_t& rows, std::int32_t& columns) {
        rows = 0;
        columns = 0;
        if (const TTableWindow* w = HookWindow(kind))
            w->MultipleTableRowsCols(tab, rows, columns);
    };
    TableColumnTitles = [](int kind, std::int32_t tab) {
        std::vector<std::string> titles;
        if (const TTableWindow* w = HookWindow(kind))
            for (const auto& c : w->TableFor(tab).ColumnList)
                titles.push_back(c->Name);
        return titles;
    };
    GetTableCell = [](int kind, std::int32_t tab, std::int32_t row, std::int32_t column, int wanted,
                      const std::string&) -> real {
        const TTableWindow* w = HookWindow(kind);
        return w ? w->GetMyCell(tab, row, column, wanted) : NotSetValue;
    };
    SetTableCell = [](int kind, std::int32_t tab, std::int32_t row, std::int32_t column, real value) {
        if (TTableWindow* w = HookWindow(kind)) {
            w->SetmyCell(tab, -1, value, row, column, 0);
            w->Repaint();
        }
    };
    GetParametricCell = [](std::int32_t run, std::int32_t column, bool& inputCell) -> real {
        inputCell = false;
        const TTableWindow* w = HookWindow(tkParametric);
        if (!w)
            return NotSetValue;
        const TTableColumnRec* c = w->Current().Column(column);
        if (!c || run < 1 || run > w->Current().Rows)
            return NotSetValue;
        inputCell = c->Flag(run) != 0;
        return c->Value(run);
    };
    DisposeAllTables = [] {
        DisposeAll(tkParametric);
        DisposeAll(tkLookup);
        DestroyTableWindow(tkArrays);
        DestroyTableWindow(tkIntegral);
    };
    FreeArraysTableWindow = [] { DestroyTableWindow(tkArrays); };
}

} // namespace kav
