#include "tables/arrays_table.h"

#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "tables/table_model.h"
#include "tables/table_variables.h"

#include <algorithm>
#include <vector>

namespace kav {

namespace {

constexpr std::int16_t kIndexUnknown = -32766;
constexpr std::int32_t kNewColumnKey = 9999;

// One column while the table is built.
struct ArraysColumnEntry {
    std::string Name;
    std::string Units;
    std::int32_t VarNumber = 0;
    std::int32_t SortKey = 0;
    std::int32_t BackColor = 0;
    NumberFormat Format;
};

// The end of the first index: the first separator or "]" after the "[".
std::size_t FirstIndexEnd(const std::string& name, std::size_t open)
{
    const std::size_t separator = name.find(ArgumentSeparator, open + 1);
    const std::size_t close = name.find(']', open + 1);
    return std::min(separator, close);
}

// The entry's format, colour and key from the previous window's column of that name.
void LookupArraysColumnFormat(const TTableWindow* previous, const TableVariableInfo& variable, ArraysColumnEntry& e)
{
    e.Format = variable.format;
    if (!previous)
        return;
    e.BackColor = 0;
    std::int32_t count = 0;
    for (const auto& c : previous->Columns()) {
        ++count;
        std::string name = UpperCase(c->Name);
        if (const auto close = name.find(']'); close != std::string::npos)
            name.resize(close + 1);
        if (name == UpperCase(e.Name)) {
            e.Format.kind = c->FormatKind;
            e.Format.digits = static_cast<std::int16_t>(c->FormatDigits);
            e.BackColor = c->BackColor;
            e.SortKey = count;
            if (e.Name.find("$[") != std::string::npos)
                e.Format.kind = nfString;
            return;
        }
    }
    e.SortKey = kNewColumnKey;
}

bool CompareArraysColumns(const ArraysColumnEntry& a, const ArraysColumnEntry& b)
{
    if (a.SortKey > 9900 && b.SortKey > 9900)
        return a.Name < b.Name;
    return a.SortKey < b.SortKey;
}

} // namespace

std::string ArraysColumnName(const std::string& name)
{
    const auto open = name.find('[');
    if (open == std::string::npos)
        return name;
    const std::size_t end = FirstIndexEnd(name, open);
    return name.substr(0, open + 1) + "i" + (end == std::string::npos ? std::string() : name.substr(end));
}

std::int32_t FindArraysColumn(const std::string& variableName)
{
    const TTableWindow* w = TableWindowOf(tkArrays);
    std::string key = variableName.substr(0, kMaxColumnName);
    const auto open = key.find('[');
    if (!w || open == std::string::npos)
        return 1;
    const std::size_t end = FirstIndexEnd(key, open);
    key = UpperCase(key.substr(0, open + 1) + (end == std::string::npos ? std::string() : key.substr(end)));
    std::int32_t position = 0;
    for (const auto& c : w->Columns()) {
        ++position;
        std::string title = c->Title();
        if (const auto o = title.find('['); o != std::string::npos && o + 1 < title.size())
            title.erase(o + 1, 1);
        if (UpperCase(title) == key)
            return position;
    }
    return 1;
}

void FillArraysTableValues()
{
    TTableWindow* w = TableWindowOf(tkArrays);
    if (!w || !TableVariables.ordered)
        return;
    for (std::int32_t n : TableVariables.ordered()) {
        TableVariableInfo v;
        if (!GetTableVariable(n, v) || v.arrayColumn < 1)
            continue;
        const std::int32_t row = v.arrayFirstIndex - ArraysFirstIndex + 1;
        const std::int32_t column = FindArraysColumn(v.name);
        if (TableVariables.setArrayFields)
            TableVariables.setArrayFields(n, v.arrayFirstIndex, static_cast<std::int16_t>(column));
        w->SetmyCell(0, 3, v.value, row, column, 0);
    }
    w->Repaint();
}

void BuildArraysTableWindow(bool show)
{
    // The Arrays table shows what a calculation computed: rebuilding it is
    // no change of the user's (a saved document stays saved).
    TTableWindow* previous = TableWindowOf(tkArrays);
    std::int32_t smallest = 32766, largest = -32766;
    std::int32_t count = 0;
    std::vector<ArraysColumnEntry> entries;
    auto findEntry = [&](const std::string& name) -> std::int32_t {
        for (const ArraysColumnEntry& e : entries)
            if (SameTextIgnoringCase(e.Name, name))
                return e.SortKey;
        return 0;
    };
    const std::vector<std::int32_t> ordered = TableVariables.ordered ? TableVariables.ordered() : std::vector<std::int32_t>{};
    for (std::int32_t n : ordered) {
        TableVariableInfo v;
        if (!GetTableVariable(n, v) || (!v.name.empty() && v.name[0] == '@'))
            continue;
        const auto open = v.name.find('[');
        if (open == std::string::npos || v.displayStyle <= 0) {
            if (TableVariables.setArrayFields)
                TableVariables.setArrayFields(n, v.arrayFirstIndex, 0);
            continue;
        }
        if (v.arrayFirstIndex == kIndexUnknown) {
            const std::size_t end = FirstIndexEnd(v.name, open);
            bool ok = false;
            std::int32_t index = TextToInteger(v.name.substr(open + 1, end == std::string::npos ? std::string::npos : end - open - 1), ok);
            if (!ok || index < -32765 || index > 32766)
                index = 0;
            v.arrayFirstIndex = static_cast<std::int16_t>(index);
        }
        smallest = std::min<std::int32_t>(smallest, v.arrayFirstIndex);
        largest = std::max<std::int32_t>(largest, v.arrayFirstIndex);
        const std::string name = ArraysColumnName(v.name);
        std::int32_t key = findEntry(name);
        if (key == 0) {
            ++count;
            ArraysColumnEntry e;
            e.Name = name;
            e.Units = v.units;
            e.VarNumber = n;
            e.SortKey = count;
            LookupArraysColumnFormat(previous, v, e);
            entries.push_back(e);
            key = e.SortKey;
        }
        if (TableVariables.setArrayFields)
            TableVariables.setArrayFields(n, v.arrayFirstIndex, static_cast<std::int16_t>(std::min(key, 32767)));
    }
    DestroyTableWindow(tkArrays);
    if (entries.empty())
        return;
    ArraysFirstIndex = smallest;
    TableRowCounts[tkArrays] = largest - smallest + 1;
    TableColumnCounts[tkArrays] = count;
    CurrentTableKind = tkArrays;
    TTableWindow* w = CreateTableWindow();
    if (!w)
        return;
    std::stable_sort(entries.begin(), entries.end(), CompareArraysColumns);
    std::int32_t k = 0;
    for (auto& c : w->Columns()) {
        if (static_cast<std::size_t>(k) >= entries.size())
            break;
        const ArraysColumnEntry& e = entries[static_cast<std::size_t>(k++)];
        c->Name = e.Units.empty() ? e.Name : (e.Name + "\r[" + e.Units + "]").substr(0, kMaxColumnName);
        c->ColumnNumber = k;
        c->VarIndex = k;
        c->BackColor = e.BackColor;
        c->SetFormat(e.Format);
        c->IsString = e.Format.kind == nfString ? 1 : 0;
    }
    FillArraysTableValues();
    w->BuiltFrom = StampOfResults();
    w->Child().Hide();
    w->Reset();
    if (show && Preferences.ArraysWindow()) {
        w->Child().Refocus();
        ActiveChildWindow = &w->Child();
        std::string file;
        bool append = false;
        if (MacroRecording && AppendMacroLine && AskSaveAppend &&
            AskSaveAppend("Save Arrays Table Results in File", file, append))
            AppendMacroLine("SaveArrays " + file + (append ? "  /APPEND" : ""));
    }
}

void InstallArraysTable() { BuildArraysTable = BuildArraysTableWindow; }

} // namespace kav
