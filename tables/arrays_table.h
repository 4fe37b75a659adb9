// The Arrays table: after a solution, one column per array of the current
// program unit (X[i], T[i,2]) and one row per value of the first index. Each
// build makes the window anew and keeps the order, formats and colours of the
// columns the previous window had.
#pragma once

#include <cstdint>
#include <string>

namespace kav {

// Builds or rebuilds the Arrays window; with show (and the preference
// "Place array variables in the Arrays Window" on) it is shown and made active.
void BuildArraysTableWindow(bool show);
// Copies every element's value into its cell.
void FillArraysTableValues();
// The 1-based column of the Arrays window that shows the variable's array (1 when none).
std::int32_t FindArraysColumn(const std::string& variableName);
// The column name of an element: its first index replaced by "i".
std::string ArraysColumnName(const std::string& variableName);

// Installs BuildArraysTable of tables/table_services.h.
void InstallArraysTable();

} // namespace kav
