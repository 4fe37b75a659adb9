// A root of a function of one variable held between two points where it has
// opposite signs, by false position with the Illinois modification (the end
// kept twice in a row has its value halved). The classic families take it
// where their own secant searches leave the state unfound: a property that
// changes by decades of the unknown, or whose secant runs past a maximum.
#pragma once

#include "properties/substance.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"

#include <cmath>

namespace kav {

// f(x) is the residual (ErrorNumber set by f, or a NaN, counts as a failed
// evaluation and ends the search). fa and fb are f(a) and f(b), of opposite
// signs. The search stops when |f| <= tolerance, when the bracket is
// narrower than relativeWidth times its newest end, or after 200 steps; the
// last point evaluated comes back in x, for the caller to judge. False on a
// failed evaluation, Escape (error 58) or ends of one sign.
template <class F>
bool BracketedRoot(F&& f, real a, real fa, real b, real fb, real tolerance, real relativeWidth, real& x)
{
    if (!(SignOfExtended(fa) != SignOfExtended(fb)))
        return false;
    int kept = 0;  // how often in a row a stayed the end of its sign
    for (int step = 0; step < 200; ++step) {
        PollUserBreak();
        if (ErrorNumber > 0)
            return false;
        x = b - fb * (b - a) / (fb - fa);
        if (!(x > std::fmin(a, b) && x < std::fmax(a, b)))
            x = (a + b) / 2;
        const real fx = f(x);
        if (ErrorNumber > 0 || std::isnan(fx))
            return false;
        if (std::fabs(fx) <= tolerance)
            return true;
        if (SignOfExtended(fx) == SignOfExtended(fb)) {
            // a keeps its place: after twice, its value is halved so that
            // the next point moves toward it.
            if (++kept >= 2)
                fa = fa / 2;
        } else {
            a = b;
            fa = fb;
            kept = 0;
        }
        b = x;
        fb = fx;
        if (std::fabs(b - a) < relativeWidth * std::fabs(b))
            return true;
    }
    return true;
}

} // namespace kav
