// What the compiler and the solver use of the tables subsystem. The table
// windows install the operations when they exist; until then a problem
// simply has no tables.
#pragma once

#include "runtime/number_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// The first and last run of the current Parametric table to be solved.
inline std::int32_t FirstRunToSolve = 1;
inline std::int32_t LastRunToSolve = 1;

// The variable (of the current module) of each column of the current
// Parametric table, column 1 first.
inline std::vector<std::int16_t> ParametricColumnVars;

// The value of a cell of the current Parametric table (NotSetValue when it
// has none) and whether the cell is an input cell. Unset: no table exists.
inline real (*GetParametricCell)(std::int32_t run, std::int32_t column, bool& inputCell) = nullptr;

// Builds or rebuilds the Arrays table from the array variables of the main
// program; with show, the window is also shown and made active.
inline void (*BuildArraysTable)(bool show) = nullptr;

// $ARRAY OFF: frees the Arrays table window.
inline void (*FreeArraysTableWindow)() = nullptr;

// The Parametric table takes its column titles again from the names of the
// main program's variables its columns show (after a rename); installed by
// the table window.
inline void (*RefreshParametricColumnTitles)() = nullptr;

// New problem: the table windows dispose their tables, the Arrays and
// Integral table windows are freed, and the table lists are freed.
inline void (*DisposeAllTables)() = nullptr;
// New problem: frees the loaded lookup files that are not marked to be kept.
inline void (*FreeUnkeptLookupFiles)() = nullptr;

// ---- The table windows as the table functions of equations (Lookup,
// Interpolate, TableValue ...) reach them; installed by the Parametric and
// Lookup table windows. kind is the table kind: 1 the Parametric table, 2 the
// Lookup table. Tables are numbered by their tabs from 1; table 0 is the
// window's current table. While a hook is unset the window does not exist.

// Whether the window of that kind exists.
inline bool (*TableWindowExists)(int kind) = nullptr;
// The number of tables (tabs) of the window.
inline std::int32_t (*TableTabCount)(int kind) = nullptr;
// The caption of tab t (1-based): the table's name.
inline std::string (*TableTabCaption)(int kind, std::int32_t tab) = nullptr;
// The number of the window's current table.
inline std::int32_t (*CurrentTableNumber)(int kind) = nullptr;
// Makes table t the window's current one (its tab selected, as a click on the tab does).
inline void (*SelectTableTab)(int kind, std::int32_t tab) = nullptr;
// The row and column counts of table t (0: the current table).
inline void (*TableRowsColumns)(int kind, std::int32_t tab, std::int32_t& rows, std::int32_t& columns) = nullptr;
// The column titles of table t in column order (0: the current table's
// columns; t: the saved column list of tab t), as stored: a title may go on
// after a carriage return (units), which is not part of the column's name.
inline std::vector<std::string> (*TableColumnTitles)(int kind, std::int32_t tab) = nullptr;
// The value of a cell of table t: NotSetValue when it has none, 0 for a
// column the table does not have; -999 with error 247 when the column's kind
// does not match a wanted kind of 0 (number) or 1 (string); 2 takes either.
// equationText is the text of the equation that reads the cell (upper case).
inline real (*GetTableCell)(int kind, std::int32_t tab, std::int32_t row, std::int32_t column, int wantedKind,
                            const std::string& equationText) = nullptr;
// Stores a value into a cell of table t (either kind of value) and repaints the window.
inline void (*SetTableCell)(int kind, std::int32_t tab, std::int32_t row, std::int32_t column, real value) = nullptr;

} // namespace kav
