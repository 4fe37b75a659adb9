// The document's table section: the four table lists (Parametric, Lookup,
// Arrays, Integral) framing one table data block per table, and what other
// sections need of the tables.
#pragma once

#include "documents/document_sections.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

void WriteTablesSection(DocumentWriteContext& c);
void ReadTablesSection(DocumentReadContext& c);

// What this version adds to a document after its last section (which older
// readers never reach): the units of the Parametric tables' computed
// numbers. The writer adds nothing to an older-format document, nor when no
// column has units of its own; the reader takes the additions it knows.
void WriteColumnUnitsBlock(DocumentWriteContext& c);
// Reads the block at the reader when it is the column units' (false, nothing
// read, when it is another).
bool ReadColumnUnitsBlock(DocumentReadContext& c);

// The number of stored tables (tabs) of a table kind (1 Parametric, 2
// Lookup, 3 Arrays, 4 Integral) that a curve's source position can name.
std::int32_t StoredTableCount(int tableKind);

// Every variable bound to a column of a stored Parametric table (a purged
// save keeps them).
std::vector<std::int16_t> ParametricTableVariablesForPurge();

// String cells of the Parametric and Lookup tables hold indexes into the
// string list a document carries; indexOf[k] is the StringValueList index of
// its string k. Cells with 0 < value < indexOf.size() are remapped.
void RemapTableStringCells(const std::vector<std::int32_t>& indexOf);

// The variable of each column of the Parametric table shown (column order).
std::vector<std::int16_t> CurrentParametricColumnVariables();
// The Parametric table's row count (0 without the table).
std::int32_t ParametricRowCount();
// The Solve Table options as the window layout stores them: 1 "Update guess
// values", 2 "Stop if warning occurs", 4 "Use input from Diagram".
std::int16_t SolveTableOptionFlags();
void SetSolveTableOption(int bit, bool on);

// The export form's two tables (Parametric, then Lookup) as text lines;
// numbers maps variable numbers to the exported numbering.
std::string ExportTablesText(const std::vector<std::int32_t>& numbers);
// Reads them back (form version as given by the file); false with an I/O
// code when the lines do not hold them.
bool ReadExportTables(const std::string& text, int formVersion, int& ioCode);

} // namespace kav
