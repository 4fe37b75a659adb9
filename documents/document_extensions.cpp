// The blocks that follow section 15 of a document.
#include "documents/document_sections.h"

#include "compiler/problem_model.h"
#include "documents/document_io.h"
#include "documents/document_tables.h"
#include "settings/child_windows.h"
#include "solver/solver_state.h"
#include "tables/integral_table.h"
#include "tables/table_model.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kav {
namespace {

constexpr std::array<std::uint8_t, 4> kIntegralTableTag = {'I', 'T', 'B', 'L'};
// A column of the block, before its values: name (ShortString of at most 30
// characters, 31 bytes), variable (i16), format kind (u8), digits (i16),
// extra (u8).
constexpr std::size_t kColumnHeadSize = 31 + 2 + 1 + 2 + 1;

void WriteIntegralTableBlock(DocumentWriteContext& c)
{
    const TTableWindow* w = TableWindowOf(tkIntegral);
    if (!IntegralTable || !w || !LastSolveSucceeded)
        return;
    const TIntegralTable& t = *IntegralTable;
    const std::int32_t rows = std::clamp(t.rowCount, 0, kIntegralTableMaxRows);
    if (rows < 1 || t.columns.empty())
        return;
    WindowPlacement placement;
    const bool described = DocumentWindows.describeWindow && DocumentWindows.describeWindow(wkIntegralTable, placement);
    ByteWriter block;
    block.I32(t.slot);
    block.I32(rows);
    block.I32(described && placement.shown ? std::max(placement.stackingPosition, 1) : 0);
    block.I32(t.ColumnCount());
    for (const TIntegralTableColumn& column : t.columns) {
        std::string name = column.name.substr(0, 30);
        block.ShortString(name);
        block.Zeros(30 - name.size());
        block.I16(c.SaveNumber(column.variable));
        block.U8(column.format.kind);
        block.I16(column.format.digits);
        block.U8(column.format.extra);
        for (std::int32_t r = 1; r <= rows; ++r)
            block.Real80(static_cast<std::size_t>(r) < column.values.size() ? column.values[static_cast<std::size_t>(r)]
                                                                            : NotSetValue);
        block.Real80(column.lastValue);
    }
    c.out.Bytes(kIntegralTableTag.data(), kIntegralTableTag.size());
    c.out.I32(static_cast<std::int32_t>(block.bytes.size()));
    c.out.Bytes(block.bytes);
}

bool ReadIntegralTableBlock(const std::vector<std::uint8_t>& bytes, WindowRestoreState& restore)
{
    ByteReader in(bytes);
    const std::int32_t slot = in.I32();
    const std::int32_t rows = in.I32();
    const std::int32_t stacking = in.I32();
    const std::int32_t count = in.I32();
    const std::size_t columnSize = kColumnHeadSize + (static_cast<std::size_t>(std::max(rows, 0)) + 1) * 10;
    if (in.Failed() || slot < 1 || rows < 1 || rows > kIntegralTableMaxRows || count < 1 ||
        !in.Holds(count, columnSize) || !MainModule)
        return false;
    std::vector<TIntegralTableColumn> columns;
    std::vector<std::vector<real>> values;
    for (std::int32_t k = 0; k < count; ++k) {
        TIntegralTableColumn column;
        const std::string name = in.Text(31);
        column.name = name.substr(1, std::min<std::size_t>(static_cast<unsigned char>(name[0]), 30));
        const std::int16_t variable = in.I16();
        column.variable = variable >= 1 && variable <= MainModule->variableCount ? variable : 0;
        column.format.kind = in.U8();
        column.format.digits = in.I16();
        column.format.extra = in.U8();
        std::vector<real> v(static_cast<std::size_t>(rows) + 1, NotSetValue);
        for (std::int32_t r = 1; r <= rows; ++r)
            v[static_cast<std::size_t>(r)] = in.Real80();
        column.lastValue = in.Real80();
        columns.push_back(column);
        values.push_back(std::move(v));
    }
    if (in.Failed())
        return false;
    TIntegralTable& table = CreateIntegralTable(slot, columns);
    if (!AllocateIntegralTableRows(table, rows))
        return false;
    table.rowCount = rows;
    table.gridRows = rows + 1;
    for (std::size_t k = 0; k < table.columns.size(); ++k)
        table.columns[k].values = values[k];
    // The window as the directive makes it, filled from the table.
    const int kindBefore = CurrentTableKind;
    CurrentTableKind = tkIntegral;
    DestroyTableWindow(tkIntegral);
    TableColumnCounts[tkIntegral] = count;
    TableRowCounts[tkIntegral] = rows;
    TTableWindow* w = CreateTableWindow();
    CurrentTableKind = kindBefore;
    if (!w)
        return false;
    w->Child().Hide();
    std::size_t c = 0;
    for (auto& column : w->Columns()) {
        if (c >= table.columns.size())
            break;
        const TIntegralTableColumn& from = table.columns[c++];
        column->Name = from.name;
        column->VarIndex = from.variable;
        column->SetFormat(from.format);
    }
    w->Reset();
    w->SyncIntegralTable();
    restore.stacking[wkIntegralTable] = std::max(stacking, 0);
    return true;
}

} // namespace

void WriteExtensionBlocks(DocumentWriteContext& c)
{
    if (c.olderFormat)
        return;
    WriteColumnUnitsBlock(c);
    WriteIntegralTableBlock(c);
}

void ReadExtensionBlocks(DocumentReadContext& c, WindowRestoreState& restore)
{
    while (!c.in.Failed() && !c.in.AtEnd() && !c.damaged) {
        if (ReadColumnUnitsBlock(c))
            continue;
        if (c.in.Remaining() < 8)
            return;
        std::array<std::uint8_t, 4> tag{};
        c.in.Bytes(tag.data(), tag.size());
        const std::int32_t length = c.in.I32();
        if (length < 0 || static_cast<std::size_t>(length) > c.in.Remaining())
            return;
        const std::string body = c.in.Text(static_cast<std::size_t>(length));
        if (tag == kIntegralTableTag)
            ReadIntegralTableBlock(std::vector<std::uint8_t>(body.begin(), body.end()), restore);
    }
}

} // namespace kav
