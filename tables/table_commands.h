// What the table dialogs do when the user confirms them: new and changed
// Parametric tables, filling and clearing column values, column formats,
// inserting and deleting runs, rows and lookup columns, deleting tables.
// The dialogs (tables/ui) gather the choices; these apply them.
#pragma once

#include "runtime/number_text.h"
#include "tables/table_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// Creates a Parametric table of runs rows from ParametricColumnVars (the
// NewTable macro command and the New Parametric Table dialog).
bool CreateParametricTable(std::int32_t runs, const std::string& name);

// The New Parametric Table dialog's OK: the name trimmed (empty: a beep and
// false), "(copy)" appended when a table has it; records the NewTable macro
// line; the window is shown.
bool NewParametricTable(const std::string& name, std::int32_t runs, const std::vector<std::int32_t>& variables);
// The Insert/Delete Variables dialog's OK: the current Parametric table's
// columns become those variables in that order; columns kept keep their
// values and looks, new ones are empty, dropped ones are freed. False (the
// table unchanged) when memory runs out.
bool SetParametricColumns(const std::vector<std::int32_t>& variables);
// The name the New Parametric Table dialog proposes.
std::string ProposedParametricName();

// The fill kinds of Alter Values.
enum FillKind : int { fkLastValue = 0, fkIncrement = 1, fkMultiplier = 2 };

// Fills rows first..last (held to the table) of a column with the series
// (inputs), or clears them; a Parametric run whose input changes loses its
// computed results. The Sum row is kept up to date.
void FillColumnCells(TTableWindow& window, std::int32_t column, std::int32_t first, std::int32_t last, bool clear,
                     real firstValue, int fillKind, real secondValue);
// The series' value at row offset k (0 for the first row) over count rows.
real SeriesValue(real firstValue, int fillKind, real secondValue, std::int32_t k, std::int32_t count);

// What the Format Table Column dialog hands back.
struct ColumnFormatChoice {
    NumberFormat format;
    std::int32_t color = 0;
    std::int32_t width = 0;      // pixels; 0 or less: unchanged
    std::string title;
    std::string units;
    std::int32_t position = 0;   // the column's new place
};
// Applies it to the clicked column, or to every column of a selection that
// spans several.
void ApplyColumnFormat(TTableWindow& window, std::int32_t column, const ColumnFormatChoice& choice,
                       const TGridRect& selection);

// The Insert or Delete Runs/Rows dialog's OK. position: 0 top, 1 bottom, 2
// after row afterRow. Deleting every row asks message 416 and deletes the
// table. False when nothing was done.
bool InsertOrDeleteRows(TTableWindow& window, bool insert, int position, std::int32_t afterRow, std::int32_t count);
// Inserts n columns after column a of the current lookup table (deletes -n
// when n < 0): 1 when done, 0 when refused (message 417 beyond 1000 columns).
int InsertLookupColumns(std::int32_t a, std::int32_t n);
// The Insert or Delete Lookup Table Columns dialog's OK; position as above
// with afterColumn. False when the dialog stays open.
bool InsertOrDeleteLookupColumns(bool insert, int position, std::int32_t afterColumn, std::int32_t count);
// Deletes the tables of those numbers; the window goes with its last table.
void DeleteTables(int kind, std::vector<std::int32_t> numbers);

} // namespace kav
