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
// Whether the Lookup table window exists, and the position (1-based) of a
// lookup table among its tabs (0 when absent); the window's table count.
inline bool (*LookupWindowExists)() = nullptr;
inline std::int32_t (*FindLookupTableTab)(const std::string& name) = nullptr;
inline std::int32_t (*LookupTableCount)() = nullptr;

// New problem: the table windows dispose their tables, the Arrays and
// Integral table windows are freed, and the table lists are freed.
inline void (*DisposeAllTables)() = nullptr;
// New problem: frees the loaded lookup files that are not marked to be kept.
inline void (*FreeUnkeptLookupFiles)() = nullptr;

} // namespace kav
