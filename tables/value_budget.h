// One budget for the values that what the user builds holds: every table of
// the table windows (Parametric, Lookup, Arrays, Integral) and every plot's
// curves. A table is counted where it is built (CreateTableWindow, and the
// commands that add rows or columns), a curve where it is made; whatever an
// input asks for, the values held in all stay within kMaxHeldValues (some
// 70 MB).
#pragma once

#include <cstdint>
#include <string>

namespace kav {

// The most values the tables and plots hold in all: as many as one lookup
// file may make.
constexpr std::int64_t kMaxHeldValues = std::int64_t{1} << 22;

// What a column of a table holds besides its rows' values (its record, the
// sum and spare entries of its arrays, their bookkeeping): some 290 bytes,
// as much as 16 values. A table of one row and many columns, or many such
// tables, holds far more than its values alone.
constexpr std::int64_t kColumnRecordValues = 16;

// What a plot curve holds besides its points: its 524-byte record and its
// arrays' bookkeeping, some 640 bytes, as much as 40 values.
constexpr std::int64_t kCurveRecordValues = 40;

// The most tables a table window holds (its tabs): Qt lays out every tab of
// a window at each change of it, so each table made costs as many steps as
// the window has tables already.
constexpr std::int32_t kMaxWindowTables = 1000;

// The values the plots' curves hold (points, error amounts, and each
// curve's record); installed by the plots.
inline std::int64_t (*PlotValuesHeld)() = nullptr;

// The values held now: every cell and column record of every table of the
// windows, the Integral table's copies of its solved runs, and the plots'
// values.
std::int64_t ValuesHeld();
// The values that may still be made.
std::int64_t ValuesLeft();
// What a table of rows and columns takes from the budget: its values and
// its columns' records.
std::int64_t TableValues(std::int64_t rows, std::int64_t columns);
// The most rows a table of columns may have within what is left (0 when not
// even one fits).
std::int64_t RowsThatFit(std::int64_t columns);
// Why a table of rows and columns does not fit in what is left, its
// columns' records counted; empty when it fits.
std::string TableBudgetRefusal(std::int64_t rows, std::int64_t columns);
// Why a curve of points, each of perPoint values, does not fit in what is
// left, its record counted; empty when it fits.
std::string CurveBudgetRefusal(std::int64_t points, std::int64_t perPoint);
// The closing words of a refusal: "the tables and plots hold at most
// 4194304 values in all".
std::string ValueBudgetLimitText();

} // namespace kav
