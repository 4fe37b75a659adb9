#include "tables/table_commands.h"

#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/text_encoding.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "tables/table_variables.h"
#include "tables/value_budget.h"

#include <algorithm>
#include <new>

namespace kav {

namespace {

std::string TrimBoth(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void AfterParametricChange(TTableWindow& w)
{
    ForgetTableEquations(TableEquationUse::TableValueOrIntegral);
    w.MultipleTableRefresh();
}

} // namespace

bool CreateParametricTable(std::int32_t runs, const std::string& name)
{
    FirstRunToSolve = 1;
    LastRunToSolve = runs;
    TableRowCounts[tkParametric] = runs;
    TableColumnCounts[tkParametric] = static_cast<std::int32_t>(ParametricColumnVars.size());
    CurrentTableKind = tkParametric;
    TTableWindow* w = CreateTableWindow();
    if (!w)
        return false;
    w->TableName = name;
    w->MultipleTableRefresh();
    MarkDocumentChanged();
    w->Reset();
    return true;
}

std::string ProposedParametricName()
{
    const TTableWindow* w = TableWindowOf(tkParametric);
    return "Table " + std::to_string(w ? w->TabCount() + 1 : 1);
}

bool NewParametricTable(const std::string& typed, std::int32_t runs, const std::vector<std::int32_t>& variables)
{
    std::string name = TrimBoth(typed);
    if (name.empty() || variables.empty()) {
        SoundBeep();
        return false;
    }
    if (TTableWindow* w = TableWindowOf(tkParametric)) {
        w->MultipleTableRefresh();
        std::int32_t existing = 0;
        if (w->ExistingName(name, existing))
            name += "(copy)";
    }
    ParametricColumnVars.clear();
    for (std::int32_t v : variables)
        ParametricColumnVars.push_back(static_cast<std::int16_t>(v));
    if (!CreateParametricTable(std::clamp(runs, 1, kMaxParametricRuns), name))
        return false;
    TTableWindow& w = *TableWindowOf(tkParametric);
    w.Child().Refocus();
    if (MacroRecording && AppendMacroLine) {
        std::string line = "NewTable '" + name + "'  Runs=" + std::to_string(std::clamp(runs, 1, kMaxParametricRuns)) + " ";
        for (std::int32_t v : variables) {
            TableVariableInfo info;
            if (GetTableVariable(v, info))
                line += info.name + " ";
        }
        AppendMacroLine(line);
    }
    AfterParametricChange(w);
    return true;
}

bool SetParametricColumns(const std::vector<std::int32_t>& variables)
{
    TTableWindow* w = TableWindowOf(tkParametric);
    if (!w || variables.empty())
        return false;
    TTableRec& t = w->Current();
    // More columns are counted against the one budget of the tables and plots.
    if (const std::string why =
            TableGrowthRefusal(t.Rows, t.Columns(), t.Rows, static_cast<std::int64_t>(variables.size()));
        !why.empty()) {
        ShowMessageBox("The Parametric table was not changed: " + why + ".", 0, true);
        return false;
    }
    TableColumnList fresh;
    try {
        for (std::size_t i = 0; i < variables.size(); ++i) {
            const std::int32_t v = variables[i];
            auto old = std::find_if(t.ColumnList.begin(), t.ColumnList.end(),
                                    [&](const auto& c) { return c && c->VarIndex == v; });
            if (old != t.ColumnList.end()) {
                fresh.push_back(std::move(*old));
            } else {
                auto c = NewTableColumn(t.Rows + 1, 4);
                if (!c)
                    throw std::bad_alloc();
                TableVariableInfo info;
                GetTableVariable(v, info);
                c->VarIndex = v;
                c->Name = info.name.substr(0, kMaxColumnName);
                c->SetFormat(info.format);
                c->IsString = info.isString ? 1 : 0;
                fresh.push_back(std::move(c));
            }
            fresh.back()->ColumnNumber = static_cast<std::int32_t>(i) + 1;
        }
    } catch (const std::bad_alloc&) {
        // The kept columns go back in their old places.
        for (auto& c : fresh)
            if (c) {
                auto slot = std::find(t.ColumnList.begin(), t.ColumnList.end(), nullptr);
                if (slot != t.ColumnList.end())
                    *slot = std::move(c);
            }
        std::int32_t i = 1;
        for (auto& c : t.ColumnList)
            if (c)
                c->ColumnNumber = i++;
        return false;
    }
    t.ColumnList = std::move(fresh);
    t.GridColumns = t.Columns() + 1;
    TableColumnCounts[tkParametric] = t.Columns();
    ParametricColumnVars.clear();
    for (const auto& c : t.ColumnList)
        ParametricColumnVars.push_back(static_cast<std::int16_t>(c->VarIndex));
    if (Preferences.SumRow())
        for (std::int32_t k = 1; k <= t.Columns(); ++k)
            w->FillSumAvg(k);
    MarkDocumentChanged();
    w->Child().Refocus();
    AfterParametricChange(*w);
    w->Reset();
    return true;
}

real SeriesValue(real firstValue, int fillKind, real secondValue, std::int32_t k, std::int32_t count)
{
    real v = firstValue;
    const real increment = fillKind == fkLastValue ? (count > 1 ? (secondValue - firstValue) / (count - 1) : 0) : secondValue;
    for (std::int32_t i = 0; i < k; ++i)
        v = fillKind == fkMultiplier ? v * secondValue : v + increment;
    return v;
}

void FillColumnCells(TTableWindow& w, std::int32_t column, std::int32_t first, std::int32_t last, bool clear,
                     real firstValue, int fillKind, real secondValue)
{
    TTableRec& t = w.Current();
    TTableColumnRec* c = t.Column(column);
    first = std::max(first, 1);
    last = std::min(last, t.Rows);
    if (!c || first > last)
        return;
    const bool parametric = w.TableKind == tkParametric;
    const std::int32_t count = last - first + 1;
    real v = firstValue;
    const real increment = fillKind == fkLastValue ? (count > 1 ? (secondValue - firstValue) / (count - 1) : 0) : secondValue;
    for (std::int32_t r = first; r <= last; ++r) {
        const std::size_t i = static_cast<std::size_t>(r - 1);
        const bool wasInput = c->InputFlags[i] != 0;
        if (clear) {
            c->Values[i] = NotSetValue;
            c->InputFlags[i] = parametric ? 0 : 1;
            if (parametric && wasInput)
                w.ClearTableRun(r);
        } else {
            c->Values[i] = v;
            c->InputFlags[i] = 1;
            if (parametric)
                w.ClearTableRun(r);
            v = fillKind == fkMultiplier ? v * secondValue : v + increment;
        }
    }
    if (parametric && Preferences.SumRow())
        for (std::int32_t k = 1; k <= t.Columns(); ++k)
            w.FillSumAvg(k);
    MarkDocumentChanged();
    w.Repaint();
}

void ApplyColumnFormat(TTableWindow& w, std::int32_t column, const ColumnFormatChoice& choice, const TGridRect& s)
{
    TTableRec& t = w.Current();
    const int kind = w.TableKind;
    NumberFormat format = choice.format;
    auto writeVariableFormat = [&](TTableColumnRec& c) {
        if ((kind == tkParametric || kind == tkIntegral) && TableVariables.setFormat)
            TableVariables.setFormat(c.VarIndex, format);
        if (kind == tkArrays && TableVariables.ordered && TableVariables.setFormat)
            for (std::int32_t n : TableVariables.ordered()) {
                TableVariableInfo info;
                if (GetTableVariable(n, info) && info.arrayColumn == c.ColumnNumber)
                    TableVariables.setFormat(n, format);
            }
    };
    auto applyFormat = [&](TTableColumnRec& c) {
        c.SetFormat(format);
        c.IsString = format.kind == nfString ? 1 : 0;
        c.BackColor = choice.color >= 0 && choice.color <= 7 ? choice.color : 0;
    };
    if (s.Left < s.Right) {
        for (std::int32_t k = std::max(1, s.Left); k <= s.Right; ++k) {
            TTableColumnRec* c = t.Column(k);
            if (!c)
                continue;
            applyFormat(*c);
            if (choice.width > 0 && choice.width != c->Width)
                c->Width = choice.width;
            writeVariableFormat(*c);
        }
        MarkDocumentChanged();
        w.Reset();
        return;
    }
    TTableColumnRec* c = t.Column(column);
    if (!c)
        return;
    applyFormat(*c);
    if (choice.width > 0)
        c->Width = choice.width;
    switch (kind) {
    case tkParametric:
    case tkIntegral:
        writeVariableFormat(*c);
        if (TableVariables.setUnits)
            TableVariables.setUnits(c->VarIndex, choice.units.substr(0, kMaxColumnName));
        break;
    case tkLookup: {
        ForgetTableEquations(TableEquationUse::Lookup);
        std::string name = TrimBoth(choice.title);
        if (!choice.units.empty())
            name += "\r[" + choice.units + "]";
        c->Name = name.substr(0, kMaxColumnName);
        break;
    }
    case tkArrays: {
        c->Name = (choice.title + "\r" + (choice.units.empty() ? std::string() : "[" + choice.units + "]")).substr(0, kMaxColumnName);
        if (TableVariables.ordered)
            for (std::int32_t n : TableVariables.ordered()) {
                TableVariableInfo info;
                if (!GetTableVariable(n, info) || info.arrayColumn != c->ColumnNumber)
                    continue;
                if (TableVariables.setUnits)
                    TableVariables.setUnits(n, choice.units);
                if (TableVariables.setFormat)
                    TableVariables.setFormat(n, format);
            }
        break;
    }
    default: break;
    }
    MarkDocumentChanged();
    if (choice.position >= 1 && choice.position != c->ColumnNumber)
        w.MoveTableColumn(c->ColumnNumber, std::min(choice.position, t.Columns()));
    w.MultipleTableRefresh();
    w.Reset();
}

bool InsertOrDeleteRows(TTableWindow& w, bool insert, int position, std::int32_t afterRow, std::int32_t count)
{
    const std::int32_t rows = w.Current().Rows;
    std::int32_t n = insert ? std::max(1, count) : -std::max(1, count);
    std::int32_t start = 0;
    if (position == 1)
        start = insert ? rows : std::max(0, rows + n);
    else if (position == 2)
        start = std::clamp(afterRow, 0, rows);
    if (!insert && -n > rows - start)
        n = -(rows - start);
    if (rows + n == 0) {
        if (ShowMessageBox(LoadMessageText(416), 2, false) != platform::MsgButton::OK)
            return false;
        // Only this table goes: the window's other tables stay.
        w.DeleteCurrentTable();
        return true;
    }
    if (n == 0)
        return true;
    return w.ReshapeRows(start, n);
}

int InsertLookupColumns(std::int32_t a, std::int32_t n)
{
    TTableWindow* w = TableWindowOf(tkLookup);
    if (!w)
        return 0;
    TTableRec& t = w->Current();
    const std::int32_t columns = t.Columns();
    if (columns + n > kMaxLookupColumns) {
        SetError(0, "1000");
        ShowMessageBox(LoadMessageText(417), 0, true);
        return 0;
    }
    // New columns are counted against the one budget of the tables and plots.
    if (const std::string why = TableGrowthRefusal(t.Rows, columns, t.Rows, static_cast<std::int64_t>(columns) + n);
        n > 0 && !why.empty()) {
        ShowMessageBox("The columns were not inserted: " + why + ".", 0, true);
        return 0;
    }
    a = std::clamp(a, 0, columns);
    if (n < 0) {
        n = -std::min(-n, columns - a);
        t.ColumnList.erase(t.ColumnList.begin() + a, t.ColumnList.begin() + (a - n));
    } else if (n > 0) {
        TableColumnList added;
        for (std::int32_t k = 1; k <= n; ++k) {
            auto c = NewTableColumn(t.Rows + 1, 6);
            if (!c)
                return 0;  // nothing changed yet
            c->Name = "New " + std::to_string(a + k);
            c->SetFormat({nfAutomatic, 3, 0});
            c->IsString = 0;
            added.push_back(std::move(c));
        }
        t.ColumnList.insert(t.ColumnList.begin() + a, std::make_move_iterator(added.begin()),
                            std::make_move_iterator(added.end()));
    }
    std::int32_t i = 1;
    for (auto& c : t.ColumnList) {
        c->ColumnNumber = i;
        c->VarIndex = i;
        ++i;
    }
    t.GridColumns = t.Columns() + 1;
    TableColumnCounts[tkLookup] = t.Columns();
    MarkDocumentChanged();
    w->MultipleTableRefresh();
    w->Reset();
    ForgetTableEquations(TableEquationUse::Lookup);
    return 1;
}

bool InsertOrDeleteLookupColumns(bool insert, int position, std::int32_t afterColumn, std::int32_t count)
{
    TTableWindow* w = TableWindowOf(tkLookup);
    if (!w)
        return true;
    const std::int32_t columns = w->Current().Columns();
    std::int32_t n = insert ? std::max(1, count) : -std::max(1, count);
    std::int32_t start = 0;
    if (position == 1)
        start = insert ? columns : std::max(0, columns + n);
    else if (position == 2)
        start = std::clamp(afterColumn, 0, columns);
    if (!insert && -n > columns - start)
        n = -(columns - start);
    if (columns + n == 0) {
        if (ShowMessageBox(LoadMessageText(416), 2, false) == platform::MsgButton::OK)
            w->DeleteCurrentTable();
        return true;
    }
    return InsertLookupColumns(start, n) == 1;
}

void DeleteTables(int kind, std::vector<std::int32_t> numbers)
{
    TTableWindow* w = TableWindowOf(kind);
    if (!w)
        return;
    std::sort(numbers.begin(), numbers.end());
    ErrorNumber = 0;
    for (auto it = numbers.rbegin(); it != numbers.rend() && ErrorNumber == 0; ++it)
        w->DeleteSingleTable(*it);
    MarkDocumentChanged();
    if (w->TabCount() > 0)
        w->SelectTable(1);
    else
        DestroyTableWindow(kind);
}

} // namespace kav
