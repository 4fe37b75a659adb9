// The Integral Table as data: the values of chosen variables at regular
// values of an integration variable, written while the solver steps that
// variable. The $IntegralTable directive creates it with one column per
// variable (the integration variable first); the first evaluation of an
// INTEGRAL of its slot sizes it for the solve; the stepping fills it row by
// row. The window that shows it observes this data through the hooks below.
#pragma once

#include "runtime/number_text.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kav {

// Row count of a new Integral Table, and the most rows a solve may give it.
constexpr std::int32_t kIntegralTableNewRows = 21;
constexpr std::int32_t kIntegralTableMaxRows = 5001;
// Rows when the step varies and no output increment was given.
constexpr std::int32_t kIntegralTableAutomaticRows = 101;

struct TIntegralTableColumn {
    std::string name;                  // at most 30 characters
    std::int32_t variable = 0;         // a variable of the main program
    NumberFormat format;
    // One value and one input flag per row; entry 0 is unused, rows run 1..
    std::vector<real> values;
    std::vector<std::uint8_t> flags;
    std::int32_t valuesSize = 0;       // bytes of the value array (10 per value)
    std::int32_t flagsSize = 0;
    real lastValue = NotSetValue;      // the last value written by the stepping
};

struct TIntegralTable {
    std::int32_t slot = 0;             // the integration slot of the main program it shows
    std::vector<TIntegralTableColumn> columns;  // in window order
    std::int32_t rowCount = kIntegralTableNewRows;  // the table's rows
    std::int32_t gridRows = kIntegralTableNewRows + 1;  // the grid's rows, heading included
    bool gridOnWindow = false;         // the grid stands alone on the window, without tabs

    std::int32_t ColumnCount() const { return static_cast<std::int32_t>(columns.size()); }
    // Column c (1-based), nullptr outside 1..ColumnCount().
    TIntegralTableColumn* Column(std::int32_t c);
    // The first column whose variable is v, nullptr when none.
    TIntegralTableColumn* ColumnOf(std::int32_t variable);
};

// The Integral Table; none while the Integral Table window does not exist.
inline std::unique_ptr<TIntegralTable> IntegralTable;

// Makes a new Integral Table for a slot with one column per variable (names,
// numbers and formats as given), replacing any earlier one.
TIntegralTable& CreateIntegralTable(std::int32_t slot, std::vector<TIntegralTableColumn> columns);
void FreeIntegralTable();

// Gives every column m + 1 value and flag entries: values NotSetValue, flags 1.
// False after reporting failure (error 75 with its box) when memory is short.
bool AllocateIntegralTableRows(TIntegralTable& table, std::int32_t m);

// Hook of the window: the grid was resized for the rows of a solve. (The
// window is built anew for every solve, so it shows its grid without the
// tabs of an earlier table run from the start.)
inline void (*IntegralTableGridResized)(TIntegralTable& table) = nullptr;

} // namespace kav
