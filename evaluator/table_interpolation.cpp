/*
 * Locates a value in a table column and evaluates a polynomial, or its slope, through the few rows
 * around a given row. InterpolateTable picks a window of up to four rows, copies its cells into
 * local arrays and hands them to NevilleInterpolate for a value or to PolynomialCoefficients for a
 * derivative. Failures travel through the global ErrorNumber, which is tested after the cell
 * reads. It must therefore not be positive on entry, or the work ends at the first read.
 */
#include "evaluator/table_interpolation.h"

#include "evaluator/interpreter.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"

#include <array>
#include <cmath>

namespace kav {

namespace {

// Size of the fixed work arrays, so m may not exceed it.
constexpr int kMaxPoints = 4;

} // namespace

// A failed read also returns 1, so the caller must test ErrorNumber before using the row. n must
// be at least 1, since v(1) is read unconditionally.
std::int32_t FindTablePosition(std::int32_t n, real x, const TableCellReader& v)
{
    const real first = v(1);
    if (ErrorNumber > 0)
        return 1;
    if (first == x)
        return 1;
    const real last = v(n);
    if (ErrorNumber > 0)
        return 1;
    if (last == x)
        return n;
    std::int32_t lo = 1, hi = n;
    const std::int32_t firstSign = SignOfExtended(first - x);
    // Neither end equals x here, so equal signs put both ends on one side of it. For values 1, 5,
    // 2 and x = 3 the scan stops at k = 2 and brackets rows 1 and 2.
    if (firstSign == SignOfExtended(last - x)) {
        std::int32_t k = 2;
        bool changed = false;
        for (; k < n; ++k) {
            const real value = v(k);
            if (ErrorNumber > 0)
                return 1;
            if (SignOfExtended(value - x) != firstSign) {
                changed = true;
                break;
            }
        }
        if (changed) {
            lo = k - 1;
            hi = k;
        } else {
            // With lo = hi the difference below is 0, the division is skipped and the end row
            // itself is returned; a tie goes to row n.
            lo = hi = std::fabs(first - x) >= std::fabs(last - x) ? n : 1;
        }
    } else {
        // Row lo keeps the sign of the first row and hi has another, so an exact hit lands in hi.
        // With 10, 20, 30, 40 and x = 30 this ends at lo = 2, hi = 3, and the fraction gives 2 +
        // 10 / 10 = 3, the matching row.
        while (hi - lo > 1) {
            const std::int32_t mid = (lo + hi) / 2;
            const real value = v(mid);
            if (ErrorNumber > 0)
                return 1;
            if (SignOfExtended(value - x) == firstSign)
                lo = mid;
            else
                hi = mid;
        }
    }
    const real vlo = v(lo);
    const real vhi = v(hi);
    if (ErrorNumber > 0)
        return 1;
    real u = lo;
    if (std::fabs(vhi - vlo) > 1E-20L)
        u = lo + (hi - lo) * (x - vlo) / (vhi - vlo);
    if (u < 1)
        u = 1;
    if (u > n)
        u = n;
    return static_cast<std::int32_t>(std::trunc(u));
}

real NevilleInterpolate(const real* xa, const real* ya, int m, real x)
{
    std::array<real, kMaxPoints> c{}, d{};
    int ns = 0;
    real dif = std::fabs(x - xa[0]);
    for (int i = 0; i < m; ++i) {
        const real dift = std::fabs(x - xa[i]);
        if (dift < dif) {
            ns = i;
            dif = dift;
        }
        c[static_cast<std::size_t>(i)] = ya[i];
        d[static_cast<std::size_t>(i)] = ya[i];
    }
    // Starts from the y of the nearest point. ns can become -1, but then 0 < m - level holds and
    // c[0] is taken, so d is not read at -1.
    real y = ya[ns--];
    for (int level = 1; level < m; ++level) {
        // i must rise, because c[i + 1] has to hold the previous level when it is read. For (1,
        // 10), (2, 20) and x = 1.25, den becomes 10 / -1 = -10, c[0] = -0.25 * -10 = 2.5 and y =
        // 10 + 2.5 = 12.5.
        for (int i = 0; i < m - level; ++i) {
            const real ho = xa[i] - x;
            const real hp = xa[i + level] - x;
            const real w = c[static_cast<std::size_t>(i + 1)] - d[static_cast<std::size_t>(i)];
            real den = ho - hp;
            if (den == 0) {
                ErrorNumber = 4;
                return ErrorMarkerValue;
            }
            den = w / den;
            d[static_cast<std::size_t>(i)] = hp * den;
            c[static_cast<std::size_t>(i)] = ho * den;
        }
        // The correction that keeps the path through the tableau closest to
        // the middle: the upper one while there is room above, else the lower.
        const real dy = 2 * (ns + 1) < m - level ? c[static_cast<std::size_t>(ns + 1)] : d[static_cast<std::size_t>(ns--)];
        y += dy;
    }
    return y;
}

bool PolynomialCoefficients(const real* xa, const real* ya, int m, real* coefficients)
{
    const int n = m - 1;
    std::array<real, kMaxPoints> s{};
    for (int i = 0; i <= n; ++i)
        coefficients[i] = 0;
    // s collects the coefficients of the product of all (x - xa[i]), its leading 1 left out: xa =
    // 1, 3 gives s = {3, -4}, for x^2 - 4x + 3.
    s[static_cast<std::size_t>(n)] = -xa[0];
    for (int i = 1; i <= n; ++i) {
        for (int j = n - i; j <= n - 1; ++j)
            s[static_cast<std::size_t>(j)] -= xa[i] * s[static_cast<std::size_t>(j + 1)];
        s[static_cast<std::size_t>(n)] -= xa[i];
    }
    for (int j = 0; j <= n; ++j) {
        // Horner evaluation of the derivative of that product at xa[j], which equals the product
        // of the differences to the other points. For 1 and 3 it is 2 * 1 - 4 = -2 at 1; a
        // repeated x makes it 0.
        real phi = n + 1;
        for (int k = n; k >= 1; --k)
            phi = k * s[static_cast<std::size_t>(k)] + xa[j] * phi;
        if (phi == 0) {
            ErrorNumber = 4;
            return false;
        }
        const real ff = ya[j] / phi;
        real b = 1;
        // Synthetic division by (x - xa[j]): b is the current quotient coefficient, so it must be
        // used before it is advanced.
        for (int k = n; k >= 0; --k) {
            coefficients[k] += b * ff;
            b = s[static_cast<std::size_t>(k)] + xa[j] * b;
        }
    }
    return true;
}

real InterpolateTable(std::int32_t a, std::int32_t n, real x, int kind, bool reciprocal, const TableCellReader& xs,
                      const TableCellReader& ys)
{
    int m = 2;
    std::int32_t s = a;
    switch (kind) {
    case 1:
    case 4:
        m = 2;
        // The last row has no successor, so its window starts one row earlier.
        s = a == n ? a - 1 : a;
        break;
    case 2:
    case 5:
        m = 3;
        s = a - 1 < 1 ? 1 : a - 1;
        // Near the end the window slides back to finish on row n: n = 10, a = 9 gives rows 8 to
        // 10.
        if (n - a < 2)
            s = n - 2;
        break;
    case 3:
    case 6:
        if (n < 4) {
            PendingHelpContext = 183;
            ErrorNumber = 325;
            return ErrorMarkerValue;
        }
        m = 4;
        s = a - 1 < 1 ? 1 : a - 1;
        if (n - a < 3)
            s = n - 3;
        break;
    default:
        ErrorNumber = 3;
        return ErrorMarkerValue;
    }
    // A table with fewer rows than the kind's points gives the polynomial
    // through all its rows, so the window never leaves the table.
    if (n < m) {
        m = n < 1 ? 1 : n;
        s = 1;
    }
    std::array<real, kMaxPoints> xa{}, ya{};
    for (int i = 0; i < m; ++i) {
        xa[static_cast<std::size_t>(i)] = xs(s + i);
        if (ErrorNumber > 0)
            return ErrorMarkerValue;
        ya[static_cast<std::size_t>(i)] = ys(s + i);
        if (ErrorNumber > 0)
            return ErrorMarkerValue;
    }
    if (kind <= 3)
        return NevilleInterpolate(xa.data(), ya.data(), m, x);

    std::array<real, kMaxPoints> c{};
    if (!PolynomialCoefficients(xa.data(), ya.data(), m, c.data()))
        return ErrorMarkerValue;
    real sum = 0;
    // Term by term derivative; the constant c[0] drops out. With a single row the sum stays 0,
    // which reciprocal turns into error 4.
    for (int k = 1; k < m; ++k)
        sum += k * c[static_cast<std::size_t>(k)] * CalcIntPower(k - 1, x);
    if (reciprocal) {
        if (sum == 0) {
            ErrorNumber = 4;
            return ErrorMarkerValue;
        }
        return 1 / sum;
    }
    return sum;
}

} // namespace kav
