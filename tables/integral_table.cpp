#include "tables/integral_table.h"

#include "runtime/handles.h"

#include <new>

namespace kav {

namespace {

constexpr std::int32_t kStoredValueSize = 10;

} // namespace

TIntegralTableColumn* TIntegralTable::Column(std::int32_t c)
{
    if (c < 1 || c > ColumnCount())
        return nullptr;
    return &columns[static_cast<std::size_t>(c - 1)];
}

TIntegralTableColumn* TIntegralTable::ColumnOf(std::int32_t variable)
{
    for (TIntegralTableColumn& c : columns)
        if (c.variable == variable)
            return &c;
    return nullptr;
}

TIntegralTable& CreateIntegralTable(std::int32_t slot, std::vector<TIntegralTableColumn> columns)
{
    IntegralTable = std::make_unique<TIntegralTable>();
    IntegralTable->slot = slot;
    IntegralTable->columns = std::move(columns);
    return *IntegralTable;
}

void FreeIntegralTable() { IntegralTable.reset(); }

bool AllocateIntegralTableRows(TIntegralTable& table, std::int32_t m)
{
    const std::size_t entries = static_cast<std::size_t>(m) + 1;
    for (TIntegralTableColumn& c : table.columns) {
        c.values.clear();
        c.values.shrink_to_fit();
        c.flags.clear();
        c.flags.shrink_to_fit();
        c.valuesSize = 0;
        c.flagsSize = 0;
        try {
            c.values.assign(entries, NotSetValue);
            c.flags.assign(entries, 1);
        } catch (const std::bad_alloc&) {
            c.values.clear();
            c.flags.clear();
            ReportOutOfMemory();
            return false;
        }
        c.valuesSize = static_cast<std::int32_t>(entries) * kStoredValueSize;
        c.flagsSize = static_cast<std::int32_t>(entries);
    }
    return true;
}

} // namespace kav
