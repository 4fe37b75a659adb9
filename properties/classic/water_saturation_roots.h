// The root of a residual along a saturation line that lies nearest a given
// temperature, for the quality pairs of Water and NBS steam (h, u, s or v
// with x). Along the line a property at a fixed quality need not be
// monotonic (the vapour's enthalpy has a maximum, the entropy at x = 0.5 a
// minimum, the correlations near Tc turn), so the inputs can name two or
// more saturation temperatures; where the families' own secant searches
// fail, the state they would have found is the one nearest their start.
#pragma once

#include "properties/classic/bracketed_root.h"
#include "properties/substance.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"

#include <cmath>

namespace kav {

// The points a line is sampled at: from lo by step up to fineFrom, then by
// fineStep up to hi (hi itself the last point).
struct SaturationLineScan {
    real lo, hi, step, fineFrom, fineStep;
};

namespace detail {

// f at T; false (the error cleared, unless it is the user's stop) where the
// evaluation fails or gives no number.
template <class F>
bool LineValue(F& residual, real T, real& f)
{
    f = residual(T);
    if (ErrorNumber > 0 || !std::isfinite(f)) {
        if (ErrorNumber != 58)
            ErrorNumber = 0;
        return false;
    }
    return true;
}

// The root held between a and b, kept in best when it gives the residual
// within accept, holds (holds(T)) and lies nearer preferred than best.
template <class F, class Holds>
void TakeBracket(F& residual, real a, real fa, real b, real fb, real preferred, real accept, bool& found, real& best,
                 Holds& holds)
{
    real x = b;
    if (fb != 0 && !BracketedRoot(residual, a, fa, b, fb, accept / 100, 1e-15L, x)) {
        if (ErrorNumber != 58)
            ErrorNumber = 0;
        return;
    }
    real fx = 0;
    // A jump of the residual (where two correlations meet) is no root.
    if (!LineValue(residual, x, fx) || !(std::fabs(fx) <= accept) || !holds(x))
        return;
    if (!found || std::fabs(x - preferred) < std::fabs(best - preferred)) {
        best = x;
        found = true;
    }
}

// Where the residual comes near zero between a and c and turns back without
// changing sign at the sample points (a minimum of s f, s its sign at b):
// the extremum is searched by golden section; when it lies across zero the
// two roots on either side of it are taken, when it touches zero it is one.
template <class F, class Holds>
void TakeTurn(F& residual, real a, real fa, real b, real fb, real c, real fc, real preferred, real accept,
              bool& found, real& best, Holds& holds)
{
    const real s = fb < 0 ? -1 : 1;
    constexpr real kGolden = 0.6180339887498948482L;
    real lo = a, hi = c;
    real x1 = hi - kGolden * (hi - lo), x2 = lo + kGolden * (hi - lo);
    real f1 = 0, f2 = 0;
    if (!LineValue(residual, x1, f1) || !LineValue(residual, x2, f2))
        return;
    for (int k = 0; k < 80 && hi - lo > 1e-12L * std::fabs(b); ++k) {
        if (s * f1 < 0 || s * f2 < 0)
            break;
        if (s * f1 < s * f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - kGolden * (hi - lo);
            if (!LineValue(residual, x1, f1))
                return;
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + kGolden * (hi - lo);
            if (!LineValue(residual, x2, f2))
                return;
        }
    }
    const bool first = s * f1 < s * f2;
    const real m = first ? x1 : x2, fm = first ? f1 : f2;
    if (!(s * fm < 0)) {
        // A root where the residual just touches zero.
        if (std::fabs(fm) <= accept && holds(m) && (!found || std::fabs(m - preferred) < std::fabs(best - preferred))) {
            best = m;
            found = true;
        }
        return;
    }
    TakeBracket(residual, a, fa, m, fm, preferred, accept, found, best, holds);
    TakeBracket(residual, m, fm, c, fc, preferred, accept, found, best, holds);
}

} // namespace detail

// Samples residual(T) along the line, brackets every change of sign and
// every turn toward zero that crosses it, and gives in root the root nearest
// preferred whose residual is within accept and that holds(T) takes. Trial
// points that fail are passed over. False when the line holds no such root,
// or on the user's stop (error 58, which stays).
template <class F, class Holds>
bool NearestRootOnLine(F&& residual, const SaturationLineScan& scan, real preferred, real accept, real& root,
                       Holds&& holds)
{
    bool found = false;
    real best = 0;
    // The last two valid points before the current one (a, then b).
    bool haveA = false, haveB = false;
    real a = 0, fa = 0, b = 0, fb = 0;
    real T = scan.lo;
    for (;;) {
        PollUserBreak();
        if (ErrorNumber == 58)
            return false;
        real f = 0;
        if (!detail::LineValue(residual, T, f)) {
            if (ErrorNumber == 58)
                return false;
            haveA = haveB = false;
        } else {
            // A sample point that is a root already (the line's end at Tc).
            if (std::fabs(f) <= accept && holds(T) &&
                (!found || std::fabs(T - preferred) < std::fabs(best - preferred))) {
                best = T;
                found = true;
            }
            if (haveB && SignOfExtended(fb) != SignOfExtended(f))
                detail::TakeBracket(residual, b, fb, T, f, preferred, accept, found, best, holds);
            else if (haveA && haveB && SignOfExtended(fa) == SignOfExtended(fb) && std::fabs(fb) < std::fabs(fa) &&
                     std::fabs(fb) < std::fabs(f))
                detail::TakeTurn(residual, a, fa, b, fb, T, f, preferred, accept, found, best, holds);
            if (ErrorNumber == 58)
                return false;
            a = b;
            fa = fb;
            haveA = haveB;
            b = T;
            fb = f;
            haveB = true;
        }
        if (T >= scan.hi)
            break;
        T += T < scan.fineFrom ? scan.step : scan.fineStep;
        if (T > scan.hi)
            T = scan.hi;
    }
    if (found)
        root = best;
    return found;
}

// The root nearest preferred, of any temperature.
template <class F>
bool NearestRootOnLine(F&& residual, const SaturationLineScan& scan, real preferred, real accept, real& root)
{
    return NearestRootOnLine(residual, scan, preferred, accept, root, [](real) { return true; });
}

} // namespace kav
