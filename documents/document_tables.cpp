#include "documents/document_tables.h"

#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "tables/lookup_file_format.h"
#include "tables/table_data_block.h"
#include "tables/table_kinds.h"
#include "tables/table_model.h"
#include "tables/table_text_files.h"
#include "tables/table_variables.h"
#include "diagram/diagram_services.h"
#include "solver/solve_table.h"

#include <algorithm>

namespace kav {
namespace {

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

// ---- What this version adds after the document's last section.
//
// A reader stops after the custom colours, so bytes after them are never
// read by older versions: additions stand there as blocks of a four-byte
// tag, an i32 length and that many bytes (document_extensions.cpp reads
// them in turn).
//
// "PTU1", the units of the Parametric tables' computed numbers: i32 T, the
// tables in tab order (as the table section wrote them), each an i32 C and C
// columns of a flag byte (1: the column's computed numbers are in units of
// their own) and the units as a ShortString written with its length. A
// header names those units while its variable's units are a later solve's.

namespace {

constexpr std::uint8_t kColumnUnitsTag[4] = {'P', 'T', 'U', '1'};

bool AnyColumnUnits(const TTableWindow& w)
{
    for (const auto& table : w.Tables)
        for (const auto& column : table->ColumnList)
            if (column->HasComputedUnits)
                return true;
    return false;
}

} // namespace

void WriteColumnUnitsBlock(DocumentWriteContext& c)
{
    // Without units of their own nothing is added: the document is as an
    // older version wrote it.
    TTableWindow* w = TableWindowOf(tkParametric);
    if (c.olderFormat || !w || !w->HasTabs() || !AnyColumnUnits(*w))
        return;
    ByteWriter block;
    block.CountI32(w->TabCount());
    for (std::int32_t t = 1; t <= w->TabCount(); ++t) {
        const TTableRec& table = *w->Table(t);
        block.CountI32(table.Columns());
        for (const auto& column : table.ColumnList) {
            block.U8(column->HasComputedUnits ? 1 : 0);
            block.ShortString(column->HasComputedUnits ? column->ComputedUnits.substr(0, kMaxColumnName) : std::string());
        }
    }
    c.out.Bytes(kColumnUnitsTag, sizeof kColumnUnitsTag);
    c.out.CountI32(static_cast<std::int32_t>(block.Size()));
    const std::size_t start = c.out.Size();
    for (const ByteWriter::CountField& f : block.counts)
        c.out.counts.push_back({start + f.offset, f.width});
    c.out.Bytes(block.bytes);
}

bool ReadColumnUnitsBlock(DocumentReadContext& c)
{
    // A block of ours cut short is damage; another tag is not ours.
    const std::size_t tagBytes = std::min<std::size_t>(c.in.Remaining(), sizeof kColumnUnitsTag);
    if (tagBytes == 0 || !std::equal(c.Bytes().data() + c.in.Position(),
                                     c.Bytes().data() + c.in.Position() + tagBytes, kColumnUnitsTag))
        return false;
    if (!c.Expect(1, 8))
        return true;
    c.in.Skip(sizeof kColumnUnitsTag);
    const std::int32_t length = c.in.I32();
    if (!c.Expect(length, 1))
        return true;
    ByteReader block(c.Bytes().data() + c.in.Position(), static_cast<std::size_t>(length));
    c.in.Skip(static_cast<std::size_t>(length));
    TTableWindow* w = TableWindowOf(tkParametric);
    const std::int32_t tables = block.I32();
    // Each table takes its column count at least.
    if (!block.Holds(tables, 4)) {
        c.damaged = true;
        return true;
    }
    for (std::int32_t t = 1; t <= tables; ++t) {
        const std::int32_t columns = block.I32();
        // Each column takes its flag and its units' length byte at least.
        if (!block.Holds(columns, 2)) {
            c.damaged = true;
            return true;
        }
        // Only a table the section gave as many columns takes them.
        TTableRec* table = w && w->HasTabs() && t <= w->TabCount() ? w->Table(t) : nullptr;
        if (table && table->Columns() != columns)
            table = nullptr;
        for (std::int32_t k = 0; k < columns; ++k) {
            const bool own = block.U8() != 0;
            const std::uint8_t n = block.U8();
            std::string units = block.Text(n);
            if (block.Failed()) {
                c.damaged = true;
                return true;
            }
            if (!table)
                continue;
            TTableColumnRec& column = *table->ColumnList[static_cast<std::size_t>(k)];
            column.HasComputedUnits = own;
            column.ComputedUnits = own ? units.substr(0, kMaxColumnName) : std::string();
        }
    }
    if (w)
        w->Repaint();
    return true;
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
    return static_cast<std::int16_t>((TableUpdateGuesses ? 1 : 0) | (TableStopOnWarning ? 2 : 0) |
                                     (TableUseDiagramInputs ? 4 : 0));
}

void SetSolveTableOption(int bit, bool on)
{
    if (bit == 1)
        TableUpdateGuesses = on;
    else if (bit == 2)
        TableStopOnWarning = on;
    else if (bit == 4)
        TableUseDiagramInputs = UseDiagramInputs = on;
}

std::string ExportTablesText(const std::vector<std::int32_t>& numbers)
{
    std::string out;
    if (TTableWindow* w = TableWindowOf(tkParametric)) {
        // The columns' variables in the exported numbering, then back.
        std::vector<std::int32_t> kept;
        for (auto& c : w->Columns()) {
            kept.push_back(c->VarIndex);
            const std::size_t n = static_cast<std::size_t>(c->VarIndex);
            c->VarIndex = n < numbers.size() ? numbers[n] : 0;
        }
        out += WriteTable(*w, true);
        std::size_t k = 0;
        for (auto& c : w->Columns())
            c->VarIndex = kept[k++];
    } else {
        out += "0 0\r\n";
    }
    if (const TTableWindow* w = TableWindowOf(tkLookup))
        out += WriteTable(*w, true);
    else
        out += "0 0\r\n";
    return out;
}

namespace {

bool NextLine(const std::string& text, std::size_t& pos, std::string& line)
{
    if (pos >= text.size())
        return false;
    const auto end = text.find("\r\n", pos);
    line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 2;
    return true;
}

bool NextInteger(const std::string& text, std::size_t& pos, std::int32_t& value)
{
    std::string line;
    if (!NextLine(text, pos, line))
        return false;
    bool ok = false;
    value = TextToInteger(line, ok);
    return ok;
}

// "rows columns" of a table's first line; false when it is not two integers.
bool RowsColumns(const std::string& text, std::size_t& pos, std::int32_t& rows, std::int32_t& columns)
{
    std::string line;
    if (!NextLine(text, pos, line))
        return false;
    char* end = nullptr;
    const long long r = std::strtoll(line.c_str(), &end, 10);
    const long long c = std::strtoll(end, &end, 10);
    if (r < 0 || c < 0 || r > 1000000 || c > kMaxLookupColumns)
        return false;
    rows = static_cast<std::int32_t>(r);
    columns = static_cast<std::int32_t>(c);
    return true;
}

} // namespace

bool ReadExportTables(const std::string& text, int formVersion, int& ioCode)
{
    std::size_t pos = 0;
    std::int32_t rows = 0, columns = 0;
    // Each cell is a line: a table cannot promise more than the text holds.
    auto fits = [&]() {
        return static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns) <= text.size() / 2 + 1;
    };
    if (!RowsColumns(text, pos, rows, columns) || !fits()) {
        ioCode = 106;
        return false;
    }
    if (rows > 0) {
        ParametricColumnVars.clear();
        for (std::int32_t k = 0; k < columns; ++k) {
            std::int32_t v = 0;
            if (!NextInteger(text, pos, v)) {
                ioCode = 106;
                return false;
            }
            ParametricColumnVars.push_back(static_cast<std::int16_t>(v));
        }
        TableRowCounts[tkParametric] = rows;
        TableColumnCounts[tkParametric] = columns;
        FirstRunToSolve = 1;
        LastRunToSolve = rows;
        CurrentTableKind = tkParametric;
        TTableWindow* w = CreateTableWindow();
        if (!w) {
            ioCode = 106;
            return false;
        }
        w->TableName = "Table 1";
        for (auto& c : w->Columns()) {
            TableVariableInfo info;
            if (GetTableVariable(c->VarIndex, info))
                c->Name = info.name;
        }
        w->MultipleTableRefresh();
        ErrorNumber = 0;
        if (!ReadTable(*w, text, pos, true, "")) {
            ErrorNumber = 0;
            ioCode = 106;
            return false;
        }
        for (std::int32_t k = 1; k <= w->Current().Columns(); ++k)
            w->FillSumAvg(k);
        w->Reset();
    }
    // A Lookup table is stored with 16-bit counts.
    if (!RowsColumns(text, pos, rows, columns) || !fits() || rows > kMaxLookupCount) {
        ioCode = 106;
        return false;
    }
    if (rows > 0) {
        struct Described {
            std::string name;
            std::int32_t fixed = 0, digits = 3;
        };
        std::vector<Described> described(static_cast<std::size_t>(columns));
        for (Described& d : described) {
            if (formVersion >= 303) {
                if (!NextLine(text, pos, d.name) || !NextInteger(text, pos, d.fixed) || !NextInteger(text, pos, d.digits)) {
                    ioCode = 106;
                    return false;
                }
                if (const auto bracket = d.name.find('['); bracket != std::string::npos)
                    d.name.insert(bracket, 1, '\r');
            } else if (!NextInteger(text, pos, d.fixed)) {
                ioCode = 106;
                return false;
            } else {
                d.fixed = 0;
            }
        }
        TableRowCounts[tkLookup] = rows;
        TableColumnCounts[tkLookup] = columns;
        CurrentTableKind = tkLookup;
        TTableWindow* w = CreateTableWindow();
        if (!w) {
            ioCode = 106;
            return false;
        }
        w->TableName = "Lookup 1";
        std::size_t k = 0;
        for (auto& c : w->Columns()) {
            const Described& d = described[k++];
            if (!d.name.empty())
                c->Name = d.name.substr(0, kMaxColumnName);
            // Non-zero is fixed; this program's own files give the kind itself.
            if (d.fixed == nfAutomatic || d.fixed == nfString)
                c->FormatKind = static_cast<std::uint8_t>(d.fixed);
            else if (d.fixed != 0)
                c->FormatKind = nfFixed;
            c->IsString = c->FormatKind == nfString ? 1 : 0;
            c->FormatDigits = static_cast<std::uint16_t>(d.digits);
        }
        w->MultipleTableRefresh();
        ErrorNumber = 0;
        if (!ReadTable(*w, text, pos, true, "")) {
            ErrorNumber = 0;
            ioCode = 106;
            return false;
        }
        w->Reset();
    }
    return true;
}

} // namespace kav
