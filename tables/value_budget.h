// One budget for the values that what the user builds holds: every table of
// the table windows (Parametric, Lookup, Arrays, Integral) and every plot's
// curves. A table is counted where it is built (TTableWindow::
// MultipleTableSetup, and the commands that add rows or columns), a curve
// where it is made; whatever an input asks for, the values held in all stay
// within kMaxHeldValues (some 70 MB).
#pragma once

#include <cstdint>
#include <string>

namespace kav {

// The most values the tables and plots hold in all: as many as one lookup
// file may make.
constexpr std::int64_t kMaxHeldValues = std::int64_t{1} << 22;

// The values the plots' curves hold (points, and error amounts); installed
// by the plots.
inline std::int64_t (*PlotValuesHeld)() = nullptr;

// The values held now: every cell of every table of the windows, and the
// plots' values.
std::int64_t ValuesHeld();
// The values that may still be made.
std::int64_t ValuesLeft();
// Why `rows` rows of `columns` values do not fit in what is left ("it has 10
// rows of 20 values, more than the 9 that the tables and plots can still
// take (they hold at most 4194304 values in all)"); empty when they fit.
std::string ValueBudgetRefusal(std::int64_t rows, std::int64_t columns);
// The closing words of a refusal: "the tables and plots hold at most
// 4194304 values in all".
std::string ValueBudgetLimitText();

} // namespace kav
