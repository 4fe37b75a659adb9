// Finding a value in a column of a table and interpolating or
// differentiating between rows: the arithmetic of Interpolate1, Interpolate2,
// Interpolate, Interpolate3 and Differentiate. Cells are read through
// callbacks, so the same code serves lookup files and table windows; a read
// that fails sets ErrorNumber.
#pragma once

#include "runtime/number_text.h"

#include <cstdint>
#include <functional>

namespace kav {

// The value at 1-based position k of a table column (or row).
using TableCellReader = std::function<real(std::int32_t k)>;

// The 1-based row at or just below the place where the n values v(1..n) reach
// x: the ends first, then a scan for a sign change when both ends lie on the
// same side of x (x outside the values collapses to the nearer end), else
// bisection; the fractional position is clamped to 1..n and truncated.
std::int32_t FindTablePosition(std::int32_t n, real x, const TableCellReader& v);

// The value at x of the polynomial through the points of rows s..s+m-1 around
// row a of n rows (kind 1: 2 points, 2: 3 points, 3: 4 points), or for kinds 4
// to 6 its derivative at x (1 divided by it with reciprocal). x values come
// from xs, y values from ys. Errors: 325 (cubic with fewer than 4 rows), 4 (two
// equal x values, or a zero derivative to be inverted).
real InterpolateTable(std::int32_t a, std::int32_t n, real x, int kind, bool reciprocal, const TableCellReader& xs,
                      const TableCellReader& ys);

// Neville's algorithm on m points (xa, ya 0-based): the value at x. Error 4
// when two x values are equal.
real NevilleInterpolate(const real* xa, const real* ya, int m, real x);
// The m coefficients c0..c(m-1) of the polynomial through m points, by the
// Vandermonde method. False with error 4 on a zero divisor.
bool PolynomialCoefficients(const real* xa, const real* ya, int m, real* coefficients);

} // namespace kav
