#include "documents/document_tables.h"

namespace kav {

void WriteTablesSection(DocumentWriteContext& c)
{
    for (int kind = 0; kind < 4; ++kind)
        c.out.I32(0);
    c.out.I32(0);
}

void ReadTablesSection(DocumentReadContext& c)
{
    for (int kind = 0; kind < 4; ++kind)
        c.in.I32();
    c.in.I32();
}

std::int32_t StoredTableCount(int tableKind)
{
    return 0;
}

std::vector<std::int16_t> ParametricTableVariablesForPurge()
{
    return {};
}

void RemapTableStringCells(const std::vector<std::int32_t>&) {}

std::vector<std::int16_t> CurrentParametricColumnVariables()
{
    return {};
}

std::int32_t ParametricRowCount()
{
    return 0;
}

std::int16_t SolveTableOptionFlags()
{
    return 4;
}

void SetSolveTableOption(int, bool) {}

std::string ExportTablesText(const std::vector<std::int32_t>&)
{
    return "0 0\r\n0 0\r\n";
}

bool ReadExportTables(const std::string&, int, int&)
{
    return true;
}

} // namespace kav
