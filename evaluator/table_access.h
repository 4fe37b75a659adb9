// The table functions at run time: Lookup and Lookup$ (opcode 244), LookupCol
// (245), LookupRow and Lookup$Row (246), the Interpolate family and
// Differentiate (241), TableValue (252), the row count of NLookupRows, and the
// assignment to a Lookup table cell in a Function or Procedure. Tables are
// lookup files (lookup_files.h) or the tables of the Lookup and Parametric
// table windows, reached through the hooks of tables/table_services.h; a
// table that does not exist gives its error, never a value.
#pragma once

#include "evaluator/interpreter.h"
#include "evaluator/lookup_files.h"

#include <cstdint>
#include <string>

namespace kav {

// Where a table function reads its cells.
struct TableSource {
    std::int32_t identifier = 0;     // as FindLookupTable gives it
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    TLookupFileRec* file = nullptr;  // a lookup file; nullptr for a window's table
    int windowKind = 0;              // 1 Parametric, 2 Lookup: the window that holds the table
    std::int32_t tab = 0;            // the window's table (0: its current one)
};

// The table a table argument names: 0 the Lookup Table window's current
// table, -k its tab k, -1001 the Parametric table's current table, 1..10000 a
// loaded lookup file (read again first when it changed on disk), beyond
// +-10000 a string variable (10000 + n) or, in a Function, its local n or the
// main program's variable -(argument + 10000) naming one. Error 66 (304 for
// the Parametric table) when the table does not exist; false then.
bool ResolveLookupSource(real argument, TableSource& source);

// One cell (column, row counted from 1) as a number (wanted 0) or a string
// index (1). A failed read leaves -999 with error 67 naming the row and the
// column (356 is kept), except in a statement of a Function or Procedure
// whose target is a lookup cell, where the error is dropped.
real ReadLookupValue(const EvaluationFrame& frame, const TableSource& source, std::int64_t column,
                     std::int64_t row, int wanted);

// The rows of the table of that name (as written): a Lookup table of the
// window by that name (case ignored), else the lookup file of that name; 0
// for a table name that neither has. A file's name that is not there or not
// read leaves its error (354, or the reader's) and gives 0.
std::int32_t NamedTableRows(const std::string& name);

// A Function or Procedure statement Lookup(table, row, column) = expression:
// the cell takes the value the statement assigns (its present value minus
// the residual v).
void AssignLookupCell(HEquation statement, std::int32_t routine, real v);

// Registers the opcode handlers, the compiler's table and column finders,
// the NLookupRows row count, the lookup-cell assignment and the release of
// lookup files at a problem reset. Start-up and tests call it once.
void InstallTableAccess();

} // namespace kav
