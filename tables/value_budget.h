// One budget for what the user builds holds: every table of the table
// windows (Parametric, Lookup, Arrays, Integral) and every plot's curves. A
// table is counted where it is built (CreateTableWindow) and where it grows
// (rows, columns, the Integral table's rows for a solve), a curve where it is
// made. Two counts, each of at most kMaxHeldValues: the values themselves
// (cells and points, some 70 MB), and the records that hold them (a table
// column's, a curve's), each counted as as many values as its bytes would
// take. A table of as many values as one lookup file may make so fits
// whatever its shape, and many narrow tables or curves still cannot take
// hundreds of megabytes in records.
#pragma once

#include <cstdint>
#include <string>

namespace kav {

// The most values the tables and plots hold in all: as many as one lookup
// file may make. The records of their columns and curves take at most as
// much again.
constexpr std::int64_t kMaxHeldValues = std::int64_t{1} << 22;
constexpr std::int64_t kMaxHeldRecordValues = kMaxHeldValues;

// What a column of a table holds besides its rows' values (its record, the
// sum and spare entries of its arrays, their bookkeeping): some 290 bytes,
// as much as 16 values.
constexpr std::int64_t kColumnRecordValues = 16;

// What a plot curve holds besides its points: its 524-byte record and its
// arrays' bookkeeping, some 640 bytes, as much as 40 values.
constexpr std::int64_t kCurveRecordValues = 40;

// The most tables a table window holds (its tabs): Qt lays out every tab of
// a window at each change of it, so each table made costs as many steps as
// the window has tables already.
constexpr std::int32_t kMaxWindowTables = 1000;

// The values the plots' curves hold (points and error amounts), and the
// number of their curves; installed by the plots.
inline std::int64_t (*PlotValuesHeld)() = nullptr;
inline std::int64_t (*PlotCurvesHeld)() = nullptr;

// The values held now: every cell of every table of the windows, the
// Integral table's copies of its solved runs, and the plots' points.
std::int64_t ValuesHeld();
// The records held now, as values: kColumnRecordValues for each column of
// every table, kCurveRecordValues for each curve.
std::int64_t RecordValuesHeld();
// The values, and the records, that may still be made.
std::int64_t ValuesLeft();
std::int64_t RecordValuesLeft();
// The most rows a table of columns may have within what is left (0 when not
// even one fits, or its columns' records do not).
std::int64_t RowsThatFit(std::int64_t columns);
// Why a table of rows and columns does not fit in what is left, its values
// and its columns' records; empty when it fits.
std::string TableBudgetRefusal(std::int64_t rows, std::int64_t columns);
// Why a table held now with rows and columns cannot grow to newRows and
// newColumns within what is left; empty when it can (or when it shrinks).
std::string TableGrowthRefusal(std::int64_t rows, std::int64_t columns, std::int64_t newRows,
                               std::int64_t newColumns);
// Why a curve of points, each of perPoint values, does not fit in what is
// left, its points and its record; empty when it fits.
std::string CurveBudgetRefusal(std::int64_t points, std::int64_t perPoint);
// The closing words of a refusal: "the tables and plots hold at most
// 4194304 values in all".
std::string ValueBudgetLimitText();

} // namespace kav
