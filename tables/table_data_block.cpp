#include "tables/table_data_block.h"

#include "runtime/byte_record.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "platform/services.h"
#include "tables/table_model.h"
#include "tables/table_variables.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kav {

namespace {

constexpr int kIoReadPastEnd = 100;
// The not-set mark of files before version 4.72.
constexpr real kOldNotSetValue = 9.99E+98L;

void PutI16(std::vector<std::uint8_t>& out, std::int32_t v)
{
    std::uint8_t b[2];
    PutI16LE(b, static_cast<std::int16_t>(v));
    out.insert(out.end(), b, b + 2);
}
void PutI32(std::vector<std::uint8_t>& out, std::int32_t v)
{
    std::uint8_t b[4];
    PutI32LE(b, v);
    out.insert(out.end(), b, b + 4);
}
void PutShortString(std::vector<std::uint8_t>& out, const std::string& text, std::size_t maxLength)
{
    const std::size_t n = text.size() > maxLength ? maxLength : text.size();
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), maxLength - n, 0);
}

bool IsStringColumn(const TTableWindow& w, const TTableColumnRec& c)
{
    if (w.TableKind == tkLookup || w.TableKind == tkArrays)
        return c.FormatKind == nfString;
    if (w.TableKind == tkParametric) {
        TableVariableInfo info;
        if (GetTableVariable(c.VarIndex, info))
            return info.isString;
    }
    return c.IsString != 0;
}

bool NameIsString(const std::string& name)
{
    const auto dollar = name.find('$');
    return dollar != std::string::npos && (dollar + 1 == name.size() || name.find("$[") != std::string::npos);
}

// One column as read, before it goes into a table.
struct ReadColumn {
    std::string name;
    std::int32_t width = -1;  // -1: the line feed was absent
    std::int32_t attribute = 0;
    std::vector<real> values;
    std::vector<std::uint8_t> flags;
    std::uint8_t format[3] = {nfAutomatic, 3, 0};
};

} // namespace

std::string OversizedTableText(const std::vector<int>& tableKinds)
{
    static const char* const kKindNames[] = {"", "Parametric", "Lookup", "Arrays", "Integral"};
    for (int kind : tableKinds) {
        const TTableWindow* w = TableWindowOf(kind);
        if (!w)
            continue;
        std::vector<const TTableRec*> tables;
        if (w->HasTabs() && w->TabCount() > 0)
            for (std::int32_t t = 1; t <= w->TabCount(); ++t)
                tables.push_back(t == w->CurrentTable ? &w->Current() : w->Table(t));
        else
            tables.push_back(&w->Current());
        for (const TTableRec* t : tables) {
            if (!t)
                continue;
            const bool rows = t->Rows > kMaxStoredTableCount;
            if (!rows && t->Columns() <= kMaxStoredTableCount)
                continue;
            const std::string name = w->HasTabs() ? " '" + (t == &w->Current() ? w->TableName : t->Name) + "'" : "";
            const std::string what = rows ? "rows" : "columns";
            return std::string("The ") + kKindNames[kind] + " table" + name + " has " +
                   std::to_string(rows ? t->Rows : t->Columns()) + " " + what + "; a file stores at most " +
                   std::to_string(kMaxStoredTableCount) + " " + what + " of a table.";
        }
    }
    return {};
}

void WriteTableData(std::vector<std::uint8_t>& out, int windowKind,
                    const std::function<std::int32_t(std::int32_t)>& renumber)
{
    const TTableWindow* w = TableWindowOf(WindowKindToTableKind(windowKind));
    if (!w) {
        PutI16(out, 0);
        return;
    }
    const TTableRec& t = w->Current();
    const std::int32_t columns = CutStoredTables ? std::min(t.Columns(), kMaxStoredTableCount) : t.Columns();
    const std::int32_t rows = CutStoredTables ? std::min(t.Rows, kMaxStoredTableCount) : t.Rows;
    // The columns written: all of them, or those a block stores.
    std::vector<const TTableColumnRec*> written;
    for (const auto& c : t.ColumnList)
        if (static_cast<std::int32_t>(written.size()) < columns)
            written.push_back(c.get());
    bool strings = false;
    for (const TTableColumnRec* c : written)
        strings = strings || IsStringColumn(*w, *c);
    PutI16(out, strings ? -columns : columns);
    if (strings)
        PutShortString(out, "T" + TableVersionText, 15);
    if (columns == 0)
        return;

    bool rowInfo = false;
    for (std::int32_t k = 0; k < rows && static_cast<std::size_t>(k) < t.RowInfo.size(); ++k) {
        const TTableRowInfo& r = t.RowInfo[static_cast<std::size_t>(k)];
        rowInfo = rowInfo || r.Border != 0 || r.Spare != 0 || r.BackColor != -1;
    }
    PutI16(out, rowInfo ? -rows : rows);
    if (rowInfo)
        for (std::int32_t k = 0; k < rows; ++k) {
            const TTableRowInfo r =
                static_cast<std::size_t>(k) < t.RowInfo.size() ? t.RowInfo[static_cast<std::size_t>(k)] : TTableRowInfo{};
            out.push_back(r.Border);
            out.push_back(r.Spare);
            PutI16(out, r.BackColor);
        }
    if (windowKind == 4)
        for (const TTableColumnRec* c : written)
            PutI16(out, renumber ? renumber(c->VarIndex) : c->VarIndex);
    else if (windowKind == 8)
        PutI16(out, ArraysFirstIndex);

    for (const TTableColumnRec* c : written) {
        std::string name = c->Name.substr(0, kMaxColumnName);
        if (name.size() <= 27) {
            const std::int32_t width = c->Width < 20 || c->Width > 250 ? kDefaultColumnWidth : c->Width;
            name += '\n';
            name += static_cast<char>(width);
        }
        if (c->BackColor >= 1 && c->BackColor <= 7 && name.size() < kMaxColumnName)
            name += static_cast<char>(c->BackColor);
        PutShortString(out, name, kMaxColumnName);
        std::uint8_t value[10];
        for (std::int32_t r = 1; r <= rows; ++r) {
            PutReal80(value, c->Value(r));
            out.insert(out.end(), value, value + 10);
        }
        for (std::int32_t r = 1; r <= rows; ++r)
            out.push_back(c->Flag(r));
        if (windowKind != 4) {
            out.push_back(c->FormatKind);
            out.push_back(static_cast<std::uint8_t>(c->FormatDigits));
            out.push_back(c->FormatExtra);
        }
        if (strings && IsStringColumn(*w, *c))
            for (std::int32_t r = 1; r <= rows; ++r) {
                const real v = c->Value(r);
                std::string text;
                if (std::isfinite(v) && v >= 0 && std::nearbyint(v) <= StringValueCount())
                    text = GetStringValue(static_cast<std::int64_t>(std::nearbyint(v)));
                else
                    StoreStringValue(text);
                if (text.size() > 255)
                    text.resize(255);
                PutI32(out, static_cast<std::int32_t>(text.size()) + 1);
                out.push_back(static_cast<std::uint8_t>(text.size()));
                out.insert(out.end(), text.begin(), text.end());
            }
    }
    if (windowKind == 4) {
        ParametricColumnVars.clear();
        for (const TTableColumnRec* c : written)
            ParametricColumnVars.push_back(static_cast<std::int16_t>(c->VarIndex));
    }
}

bool ReadTableData(const std::uint8_t* bytes, std::size_t size, std::size_t& offset, int mode, double version,
                   const std::string& fileName, std::int64_t maxCells)
{
    const int windowKind = mode < 0 ? -mode : mode;
    const int kind = WindowKindToTableKind(windowKind);
    if (kind == 0 || kind == tkIntegral) {
        ErrorNumber = 153;
        return false;
    }
    std::size_t at = offset;
    auto need = [&](std::size_t n) {
        if (at > size || size - at < n) {
            SetError(355, std::to_string(kIoReadPastEnd), fileName);
            return false;
        }
        return true;
    };
    if (!need(2))
        return false;
    std::int32_t c = GetI16LE(bytes + at);
    at += 2;
    const bool strings = c < 0;
    if (strings) {
        c = -c;
        if (!need(16))
            return false;
        at += 16;
    }
    std::int32_t r = 0;
    std::vector<TTableRowInfo> rowInfo;
    std::vector<std::int32_t> variables;
    std::int32_t firstIndex = ArraysFirstIndex;
    std::vector<ReadColumn> columns;
    const bool ctrl = platform::Current().keyboard && platform::Current().keyboard->CtrlHeld();
    try {
        if (c > 0) {
            if (!need(2))
                return false;
            r = GetI16LE(bytes + at);
            at += 2;
            if (r < 0) {
                r = -r;
                if (!need(static_cast<std::size_t>(r) * 4))
                    return false;
                for (std::int32_t k = 0; k < r; ++k, at += 4) {
                    TTableRowInfo info{bytes[at], bytes[at + 1], GetI16LE(bytes + at + 2)};
                    if (info.BackColor > 32 || info.Border > 1 || ctrl)
                        info = {0, 0, 0};
                    rowInfo.push_back(info);
                }
            }
            if (maxCells >= 0 && static_cast<std::int64_t>(r) * c > maxCells) {
                ErrorNumber = 100;
                SetErrorText("it holds " + std::to_string(r) + " rows of " + std::to_string(c) +
                             " values, more than the " + std::to_string(maxCells) + " that can be made");
                return false;
            }
            if (windowKind == 4) {
                if (!need(static_cast<std::size_t>(c) * 2))
                    return false;
                for (std::int32_t k = 0; k < c; ++k, at += 2)
                    variables.push_back(GetI16LE(bytes + at));
            } else if (windowKind == 8) {
                if (!need(2))
                    return false;
                firstIndex = GetI16LE(bytes + at);
                at += 2;
            }
            const std::size_t rows = static_cast<std::size_t>(r);
            for (std::int32_t k = 0; k < c; ++k) {
                ReadColumn col;
                if (!need(31 + rows * 11 + (windowKind != 4 ? 3 : 0)))
                    return false;
                const std::size_t length = bytes[at] > kMaxColumnName ? kMaxColumnName : bytes[at];
                std::string name(reinterpret_cast<const char*>(bytes + at + 1), length);
                at += 31;
                if (const auto lf = name.find('\n'); lf != std::string::npos) {
                    const std::int32_t width = lf + 1 < name.size() ? static_cast<std::uint8_t>(name[lf + 1]) : 0;
                    col.width = width < 20 || width > 250 || ctrl ? kDefaultColumnWidth : width;
                    name.erase(lf, 2);
                }
                while (!name.empty() && name.back() == '\0')
                    name.pop_back();
                if (!name.empty() && name.back() >= 1 && name.back() <= 7) {
                    col.attribute = name.back();
                    name.pop_back();
                }
                col.name = name.substr(0, kMaxColumnName);
                col.values.resize(rows);
                for (std::size_t j = 0; j < rows; ++j, at += 10) {
                    real v = GetReal80(bytes + at);
                    if (version < 4.72 && v == kOldNotSetValue)
                        v = NotSetValue;
                    col.values[j] = v;
                }
                col.flags.assign(bytes + at, bytes + at + rows);
                at += rows;
                if (windowKind != 4) {
                    col.format[0] = bytes[at];
                    col.format[1] = bytes[at + 1];
                    col.format[2] = bytes[at + 2];
                    at += 3;
                }
                const bool stringColumn = windowKind != 4 ? col.format[0] == nfString : false;
                // A Parametric column holds strings when its variable does: known
                // by number in a document, by name in a stored table file.
                bool parametricString = false;
                if (windowKind == 4) {
                    TableVariableInfo info;
                    if (mode == 4 && static_cast<std::size_t>(k) < variables.size() &&
                        GetTableVariable(variables[static_cast<std::size_t>(k)], info))
                        parametricString = info.isString;
                    else
                        parametricString = NameIsString(col.name);
                }
                if (strings && (stringColumn || parametricString))
                    for (std::size_t j = 0; j < rows; ++j) {
                        if (!need(4))
                            return false;
                        const std::int32_t l = GetI32LE(bytes + at);
                        at += 4;
                        if (l < 0) {
                            SetError(355, std::to_string(kIoReadPastEnd), fileName);
                            return false;
                        }
                        if (!need(static_cast<std::size_t>(l)))
                            return false;
                        std::string text;
                        if (l > 0) {
                            const std::size_t n = bytes[at] < static_cast<std::size_t>(l - 1) ? bytes[at]
                                                                                            : static_cast<std::size_t>(l - 1);
                            text.assign(reinterpret_cast<const char*>(bytes + at + 1), n);
                        }
                        at += static_cast<std::size_t>(l);
                        col.values[j] = StoreStringValue(text);
                    }
                columns.push_back(std::move(col));
            }
        }
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return false;
    }

    // The block is whole: the table is made.
    if (mode == -4) {
        if (TableVariables.find)
            for (std::int32_t n = TableVariableCount(); n < c; n = TableVariableCount()) {
                TableVariables.find("!" + std::to_string(n), true);
                if (TableVariableCount() == n)
                    break;
            }
        for (std::int32_t k = 0; k < c; ++k) {
            std::int32_t v = k + 1;
            TableVariableInfo info;
            const std::string& name = columns[static_cast<std::size_t>(k)].name;
            if (GetTableVariable(v, info) && UpperCase(info.name) != UpperCase(name) && TableVariables.find)
                if (const std::int32_t found = TableVariables.find(name, true); found > 0)
                    v = found;
            variables[static_cast<std::size_t>(k)] = v;
        }
    }
    if (kind == tkParametric) {
        ParametricColumnVars.clear();
        for (std::int32_t v : variables)
            ParametricColumnVars.push_back(static_cast<std::int16_t>(v));
        FirstRunToSolve = 1;
        LastRunToSolve = r;
    }
    if (kind == tkArrays) {
        DestroyTableWindow(tkArrays);
        ArraysFirstIndex = firstIndex;
    }
    TableRowCounts[static_cast<std::size_t>(kind)] = r;
    TableColumnCounts[static_cast<std::size_t>(kind)] = c;
    CurrentTableKind = kind;
    TTableWindow* w = CreateTableWindow();
    if (!w || ErrorNumber == 405) {
        offset = at;
        return false;
    }
    w->Child().Hide();
    TTableRec& t = w->Current();
    for (std::size_t k = 0; k < rowInfo.size() && k < t.RowInfo.size(); ++k)
        t.RowInfo[k] = rowInfo[k];
    for (std::size_t k = 0; k < columns.size() && k < t.ColumnList.size(); ++k) {
        ReadColumn& from = columns[k];
        TTableColumnRec& to = *t.ColumnList[k];
        if (from.width >= 0 && kind != tkArrays)
            to.Width = from.width;
        to.BackColor = from.attribute;
        to.Name = from.name;
        for (std::size_t j = 0; j < from.values.size() && j < to.Values.size(); ++j) {
            to.Values[j] = from.values[j];
            to.InputFlags[j] = from.flags[j];
        }
        if (kind == tkParametric) {
            TableVariableInfo info;
            if (GetTableVariable(to.VarIndex, info)) {
                to.IsString = info.isString ? 1 : 0;
                to.SetFormat(info.format);
            }
        } else {
            to.FormatKind = from.format[0];
            to.FormatDigits = from.format[1];
            to.FormatExtra = from.format[2];
            to.IsString = to.FormatKind == nfString ? 1 : 0;
        }
    }
    if (kind == tkParametric)
        for (std::int32_t k = 1; k <= t.Columns(); ++k)
            w->FillSumAvg(k);
    offset = at;
    w->Reset();
    return true;
}

} // namespace kav
