#include "documents/document_tables.h"

#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "tables/table_data_block.h"
#include "tables/table_kinds.h"
#include "tables/table_model.h"

#include <algorithm>

namespace kav {
namespace {

// The Solve Table options until Solve Table keeps its own.
std::int16_t solveTableOptions = 4;

// Writes one kind's list: T, the saved-tables flag, the current table, then
// each table's record (when saved) and block.
void WriteTableList(DocumentWriteContext& c, int kind)
{
    TTableWindow* w = TableWindowOf(kind);
    if (!w || kind == tkIntegral) {
        c.out.I32(0);
        return;
    }
    const int windowKind = TableKindToWindowKind(kind);
    auto renumber = [&c](std::int32_t n) -> std::int32_t { return c.SaveNumber(n); };
    std::function<std::int32_t(std::int32_t)> map;
    if (kind == tkParametric)
        map = renumber;
    if (w->HasTabs() && w->TabCount() > 0) {
        w->MultipleTableRefresh();
        const std::int32_t current = w->CurrentTable;
        c.out.CountI32(w->TabCount());
        c.out.U8(1);
        c.out.I32(current);
        for (std::int32_t t = 1; t <= w->TabCount(); ++t) {
            w->SelectTable(t);
            const ByteRecord<kTableRecSize> record = w->Current().Encode();
            c.out.Record(record);
            WriteTableData(c.out.bytes, windowKind, map);
        }
        w->SelectTable(current);
    } else {
        c.out.CountI32(1);
        c.out.U8(0);
        c.out.I32(1);
        WriteTableData(c.out.bytes, windowKind, map);
    }
}

// One block read into the window of a kind; false after a fault (the file
// is then marked damaged).
bool ReadBlock(DocumentReadContext& c, int kind)
{
    const std::vector<std::uint8_t>& bytes = c.Bytes();
    std::size_t offset = c.in.Position();
    ErrorNumber = 0;
    if (!ReadTableData(bytes.data(), bytes.size(), offset, TableKindToWindowKind(kind), c.version, c.fileName)) {
        ErrorNumber = 0;
        c.damaged = true;
        c.in.Fail();
        return false;
    }
    c.in.Seek(offset);
    return true;
}

void NameTable(int kind, const std::string& name)
{
    if (TTableWindow* w = TableWindowOf(kind); w && w->HasTabs()) {
        w->TableName = name;
        w->MultipleTableRefresh();
    }
}

void ReadTableList(DocumentReadContext& c, int kind)
{
    const std::int32_t count = c.in.I32();
    if (c.in.Failed() || count == 0)
        return;
    // Every table takes at least its flag-free block of two bytes.
    // The Integral list is always empty; every table takes at least two bytes.
    if (!c.Expect(kind == tkIntegral ? -1 : count, 2))
        return;
    const bool saved = c.in.U8() != 0;
    const std::int32_t current = c.in.I32();
    for (std::int32_t t = 0; t < count && !c.in.Failed(); ++t) {
        ByteRecord<kTableRecSize> record;
        if (saved && !c.in.Record(record))
            return;
        if (!ReadBlock(c, kind))
            return;
        TTableWindow* w = TableWindowOf(kind);
        if (!w)
            return;
        if (saved) {
            TTableRec& r = w->Current();
            r.Decode(record);
            if (kind == tkParametric) {
                FirstRunToSolve = std::clamp(r.FirstRun, 1, std::max(r.Rows, 1));
                LastRunToSolve = std::clamp(r.LastRun, FirstRunToSolve, std::max(r.Rows, FirstRunToSolve));
            }
            NameTable(kind, r.Name);
        } else {
            NameTable(kind, kind == tkParametric ? "Table 1" : "Lookup 1");
        }
    }
    if (TTableWindow* w = TableWindowOf(kind); w && w->HasTabs() && current >= 1 && current <= w->TabCount())
        w->SelectTable(current);
}

} // namespace

void WriteTablesSection(DocumentWriteContext& c)
{
    if (c.olderFormat) {
        // The table shown in each window, without framing.
        WriteTableData(c.out.bytes, 4, [&c](std::int32_t n) -> std::int32_t { return c.SaveNumber(n); });
        TTableWindow* lookup = TableWindowOf(tkLookup);
        const std::int32_t shown = lookup ? lookup->CurrentTable : 0;
        if (lookup && lookup->TabCount() > 0)
            lookup->SelectTable(1);
        WriteTableData(c.out.bytes, 6);
        if (lookup && shown >= 1)
            lookup->SelectTable(shown);
        WriteTableData(c.out.bytes, 8);
        return;
    }
    for (int kind = tkParametric; kind <= tkIntegral; ++kind)
        WriteTableList(c, kind);
    c.out.I32(0);
}

void ReadTablesSection(DocumentReadContext& c)
{
    if (c.Below(5.5)) {
        const int kinds = c.Below(3.2) ? 2 : 3;
        for (int kind = tkParametric; kind <= kinds && !c.in.Failed(); ++kind) {
            const std::size_t before = c.in.Position();
            if (c.in.I16() == 0)
                continue;  // an empty table: no window
            c.in.Seek(before);
            if (!ReadBlock(c, kind))
                return;
            NameTable(kind, kind == tkParametric ? "Table 1" : "Lookup 1");
        }
        return;
    }
    for (int kind = tkParametric; kind <= tkIntegral && !c.in.Failed(); ++kind)
        ReadTableList(c, kind);
    c.in.I32();
}

std::int32_t StoredTableCount(int tableKind)
{
    const TTableWindow* w = TableWindowOf(tableKind);
    return w && w->HasTabs() ? w->TabCount() : 0;
}

std::vector<std::int16_t> ParametricTableVariablesForPurge()
{
    std::vector<std::int16_t> out;
    if (const TTableWindow* w = TableWindowOf(tkParametric))
        for (const auto& table : w->Tables)
            for (const auto& column : table->ColumnList)
                out.push_back(static_cast<std::int16_t>(column->VarIndex));
    return out;
}

void RemapTableStringCells(const std::vector<std::int32_t>& indexOf)
{
    const std::int64_t count = static_cast<std::int64_t>(indexOf.size());
    for (int kind : {tkParametric, tkLookup}) {
        TTableWindow* w = TableWindowOf(kind);
        if (!w)
            continue;
        for (auto& table : w->Tables)
            for (auto& column : table->ColumnList) {
                if (!column->IsString)
                    continue;
                for (real& v : column->Values) {
                    const std::int64_t k = RoundToInt64(v);
                    if (v > 0 && k > 0 && k < count)
                        v = indexOf[static_cast<std::size_t>(k)];
                }
            }
        w->Repaint();
    }
}

std::vector<std::int16_t> CurrentParametricColumnVariables()
{
    return ParametricColumnVars;
}

std::int32_t ParametricRowCount()
{
    const TTableWindow* w = TableWindowOf(tkParametric);
    return w ? w->Current().Rows : 0;
}

std::int16_t SolveTableOptionFlags()
{
    return solveTableOptions;
}

void SetSolveTableOption(int bit, bool on)
{
    solveTableOptions = static_cast<std::int16_t>(on ? (solveTableOptions | bit) : (solveTableOptions & ~bit));
}

std::string ExportTablesText(const std::vector<std::int32_t>&)
{
    return "0 0\r\n0 0\r\n";
}

bool ReadExportTables(const std::string&, int, int&)
{
    return true;
}

} // namespace kav
