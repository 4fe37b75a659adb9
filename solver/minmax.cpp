/*
 * Minimizes or maximizes one variable of the main module by varying up to kMaxIndependent others
 * within their bounds, solving the equation blocks anew at the trial points. DoMinMax drives a
 * run: it checks the chosen variables, takes the independents out of the list of unknowns, blocks
 * the remaining equations once, runs one of four searches and then restores the list. The line
 * searches see the objective through PenalisedValue, which turns a maximum into a minimum and
 * keeps the best point in MinMaxBestValue and MinMaxBestPoint. ErrorNumber and UserStopFlag are
 * the shared stop signals, so they are tested after nearly every evaluation. The remaining
 * functions check the degrees of freedom beforehand and supply the lists of the dialog.
 */
#include "solver/minmax.h"

#include "compiler/check_solve.h"
#include "compiler/compile_summary.h"
#include "compiler/integrals.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "solver/blocking.h"
#include "solver/progress.h"
#include "solver/single_unknown.h"
#include "solver/solve_sequence.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "tables/table_model.h"
#include "tables/table_services.h"
#include "windows/solution_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <set>

namespace kav {

namespace {

// The share of the interval that a round of the golden section keeps. Its reciprocal, about 1.618,
// is kMagnify, by which the bracketing steps grow.
constexpr real kGolden = 0.61803399L;
constexpr real kMagnify = 1.618034L;
// A parabolic extrapolation while bracketing may go at most this many times the last step.
constexpr real kBracketLimit = 100;
// Keeps tolerances and divisors from becoming zero, and puts perturbed values just inside a bound.
constexpr real kTiny = 1E-20L;
constexpr real kTinier = 1E-30L;
// Relative step of the difference quotients, and the step itself where the value is 0.
constexpr real kGradientStep = 1E-4L;

using Point = std::array<real, kMaxIndependent + 1>;

// MainModule must be set: the pointer is dereferenced without a test, so DoMinMax and the
// functions of the dialog test it first.
TModuleRec& Main() { return *MainModule; }

// A pending error of any kind ends the loops, so code that wants to go on after one has to set
// ErrorNumber back to 0 first.
bool Stopped() { return ErrorNumber > 0 || UserStopFlag; }

// The value moved into [lower, upper].
real HeldToBounds(const TVariableRec& v, real value)
{
    if (value < v.lowerLimit)
        return v.lowerLimit;
    if (value > v.upperLimit)
        return v.upperLimit;
    return value;
}

void DrawProgress(real objectiveValue)
{
    if (!ProgressDlg)
        return;
    ProgressDlg->functionCalls = MinMaxCallCount;
    ProgressDlg->objectiveValue = objectiveValue;
    ProgressDlg->Draw();
}

} // namespace

// The size of b with the sign of a, where 0 counts as positive: SignOf(-3, 2) is -2 and SignOf(0,
// -2) is 2. The sign comes from the first argument, the size from the second.
real SignOf(real a, real b) { return a >= 0 ? std::fabs(b) : -std::fabs(b); }

// The index i counts from 1. The variable has to exist, which DoMinMax verifies before it calls
// anything that comes here.
TVariableRec& TMinMaxSearch::Independent(std::int32_t i) const { return *Main().Variable(independent[i]); }

real TMinMaxSearch::ObjectiveValue() const
{
    const TVariableRec* v = Main().Variable(objective);
    return v ? v->value : NotSetValue;
}

// Solves the equations for the current values of the independent variables and counts the call.
// While the solver reports error 57 the user is asked, and OK solves again with updated guesses;
// any other answer becomes error 58. Callers set the independents first and read the result with
// ObjectiveValue.
void TMinMaxSearch::SolveForObjective()
{
    ++MinMaxCallCount;
    platform::Services& services = platform::Current();
    TModuleRec& m = Main();
    // Variable numbers start at 1, hence the extra element. The copy lets
    // ForgetValuesOfOtherPoints tell which values a failed solve never changed.
    valuesBefore_.assign(static_cast<std::size_t>(m.variableCount) + 1, NotSetValue);
    for (std::int32_t v = 1; v <= m.variableCount; ++v)
        if (const TVariableRec* var = m.Variable(v))
            valuesBefore_[static_cast<std::size_t>(v)] = var->value;
    failedFromRow_ = 0;
    for (;;) {
        SolveEquationBlocks();
        if (ErrorNumber != 57)
            break;
        std::string text = LoadMessageText(57);
        // In a table run the first 11 characters of the message give way to the run number: for
        // run 12 the text starts with "Run 12" and goes on with the 12th character. The minimum
        // keeps substr within a shorter text.
        if (CurrentTableRun > 0)
            text = "Run " + std::to_string(CurrentTableRun).substr(0, 5) + text.substr(std::min<std::size_t>(11, text.size()));
        services.host->HideProgress();
        // Cleared before the box, so that the next round of the loop starts without a pending
        // error.
        ErrorNumber = 0;
        if (ShowMessageBox(text, 2, true) != platform::MsgButton::OK) {
            ErrorNumber = 58;
            break;
        }
        UpdateGuessesFromValues(-1, -1);
        if (ProgressDlg)
            ProgressDlg->Show();
    }
    // Error 58 is the user's own answer and not a failure of the point, so it keeps its number and
    // gets no message about the point.
    if (ErrorNumber > 0 && ErrorNumber != 58) {
        // The first row of the block that failed, at least 1. The value 0 tells
        // ForgetValuesOfOtherPoints that there is nothing to forget.
        failedFromRow_ = m.BlockCount > 0 ? std::max<std::int32_t>(1, m.BlockFirstRow) : 0;
        NameUnsolvedPoint();
    }
    // The penalty looks at every equation, not only at the last block solved.
    if (ErrorNumber <= 0)
        FindLargestResidual();
    DrawProgress(ObjectiveValue());
}

// After a failed solve, the unknowns of the failing block and of the later ones may still hold
// values from an earlier trial point. Those equal to the copy taken before the solve are set to
// NotSetValue, so that they are not shown as belonging to the failing point. The sparse lists must
// still exist here.
void TMinMaxSearch::ForgetValuesOfOtherPoints()
{
    TModuleRec& m = Main();
    if (failedFromRow_ <= 0 || m.BlockCount <= 0 || !m.HasSparseStructure())
        return;
    // The end of the last block, held within the row heads that exist.
    const std::int32_t lastRow = std::min<std::int32_t>(m.BlockEnds[m.BlockCount],
                                                        static_cast<std::int32_t>(m.RowHeads.size()) - 1);
    for (std::int32_t row = failedFromRow_; row <= lastRow; ++row)
        for (TSparseElementRec* e = m.RowHeads[static_cast<std::size_t>(row)]; e; e = e->nextInRow) {
            // (Only the columns of these blocks: the unknowns before them were solved here.)
            TVariableRec* v = e->variable > 0 && e->column >= failedFromRow_ ? m.Variable(e->variable) : nullptr;
            const auto k = static_cast<std::size_t>(e->variable);
            if (v && k < valuesBefore_.size() && v->value == valuesBefore_[k])
                v->value = NotSetValue;
        }
}

// The current values of the independent variables as message text, such as "x = 2 (lower bound), y
// = 5". It reads the variables themselves, so it describes the point that was set last.
std::string TMinMaxSearch::PointText() const
{
    std::string point;
    for (std::int32_t i = 1; i <= n; ++i) {
        const TVariableRec& v = Independent(i);
        std::string item = v.name + " = " + FormatValueText(v.Format(), v.value);
        // On a bound, or within the hair's breadth a difference quotient keeps from it.
        const real nearBound = 1E-12L * std::max<real>(1, std::fabs(v.value));
        if (std::fabs(v.value - v.lowerLimit) <= nearBound)
            item += " (lower bound)";
        else if (std::fabs(v.value - v.upperLimit) <= nearBound)
            item += " (upper bound)";
        // Keeps the message short: the item that would take the text past 110 characters is
        // replaced by dots, and the rest is dropped.
        if (point.size() + item.size() > 110) {
            point += ", ...";
            break;
        }
        point += (i > 1 ? ", " : "") + item;
    }
    return point;
}

void TMinMaxSearch::NameUnsolvedPoint()
{
    // The search ends here with the solver's error, at a point the user
    // never gave: the message says which point, and what went wrong there
    // in words that fit it. Singular (message 55) is the solver's word for
    // an equation whose value no longer changes with its variable, which at
    // a trial point is no sign of dependent or conflicting equations.
    const std::string point = PointText();
    std::string reason;
    if (ErrorNumber == 55)
        reason = "where the highlighted equation cannot be solved: its value does not change with its variable there.  "
                 "Narrower bounds may keep the search away from such points.";
    else
        reason = "where the equations could not be solved: " + (ErrorNumber == 100 ? ErrorText : LoadMessageText(ErrorNumber));
    SetErrorText("Min/Max stopped at " + point + ", a point the search tried, " + reason);
    // Code 100 stands for a message held in ErrorText. The solver's own number and text had to be
    // read above, before they are replaced here.
    ErrorNumber = 100;
}

// Turns the solved state into the value the searches minimize: an objective of 7 counts as 7 when
// minimizing and as -7 when maximizing. It must follow the solve directly, since it reads the
// largest residual and ErrorNumber that the solve left.
real TMinMaxSearch::PenalisedValue(const Point& point)
{
    // A point whose equations are not satisfied, or whose solve failed, is
    // the worst possible one and never the best.
    real f = ObjectiveValue() * MinMaxSign;
    if (std::fabs(Main().largestResidual) > StopCriteria.ResidualTolerance() || ErrorNumber > 0)
        f = NotSetValue;
    // The comparison is strict and MinMaxBestValue starts at NotSetValue, so a penalised point is
    // never recorded as the best one.
    if (f < MinMaxBestValue) {
        MinMaxBestValue = f;
        MinMaxBestPoint = point;
    }
    return f;
}

// The evaluation for a single independent variable. With an error already pending nothing is
// solved, and the result is the penalty value.
real TMinMaxSearch::EvaluateObjectiveOf(real v)
{
    Independent(1).value = v;
    Main().solver.iterationCount = 1;
    if (ErrorNumber <= 0 && UnknownCount(Main()) > 0)
        SolveForObjective();
    Point p{};
    p[1] = v;
    return PenalisedValue(p);
}

// The evaluation for several variables. A trial point may lie outside a bound, so the variables
// get the values held to their bounds before the solve.
real TMinMaxSearch::EvaluateObjectiveAt(const Point& p)
{
    for (std::int32_t i = 1; i <= n; ++i) {
        TVariableRec& v = Independent(i);
        v.value = HeldToBounds(v, p[i]);
    }
    Main().solver.iterationCount = 1;
    if (ErrorNumber <= 0 && UnknownCount(Main()) > 0)
        SolveForObjective();
    return PenalisedValue(p);
}

// The function that the line searches minimize. With one independent variable t is its value; with
// several it is the position on the line x + t d, so x = (1, 2), d = (0.5, -1) and t = 2 give the
// point (2, 0). Both x and d must be set before the call.
real TMinMaxSearch::ObjectiveAlongLine(real t)
{
    CheckForUserBreak();
    real f;
    if (n == 1) {
        f = EvaluateObjectiveOf(t);
    } else {
        Point p{};
        for (std::int32_t i = 1; i <= n; ++i)
            p[i] = x[i] + t * d[i];
        f = EvaluateObjectiveAt(p);
    }
    // Tested after the evaluation, so the value that passes the limit has already been compared
    // with the best one. With a limit of 100 it is call 101 that raises the error. An earlier
    // error keeps its number.
    if (MinMaxCallCount > MinMaxCallLimit && ErrorNumber <= 0)
        ErrorNumber = kCallLimitError;
    return f;
}

// Tells whether a step s along d is within the tolerance. With one variable it is measured against
// the starting guess: a tolerance of 0.001 and a guess of 5 accept steps up to 0.005, while a
// guess of 0 accepts only a step of 0 and leaves the end to the interval test of BrentSearch.
bool TMinMaxSearch::StepConverged(real s) const
{
    const real tol = MinMaxSettings.ConvergenceTolerance();
    if (n == 1)
        return std::fabs(tol * startGuess) >= std::fabs(s);
    // Each variable's move is measured against the larger of its values
    // before and after the step: a variable at 0 that moves is not skipped
    // (it kept Powell's badly scaled function at its start), and one that
    // neither is nor goes anywhere has nothing to test.
    for (std::int32_t i = 1; i <= n; ++i) {
        const real move = std::fabs(s * d[i]);
        const real scale = std::fabs(tol) * std::max(std::fabs(x[i]), std::fabs(x[i] + s * d[i]));
        if (move > scale && scale > kTinier)
            return false;
    }
    return true;
}

// The relative test of StepConverged applied to two whole points. DoMinMax uses it to see whether
// a fresh start still moved the best point.
bool TMinMaxSearch::PointsAgree(const Point& a, const Point& b) const
{
    const real tol = std::fabs(MinMaxSettings.ConvergenceTolerance());
    for (std::int32_t i = 1; i <= n; ++i) {
        const real scale = tol * std::max(std::fabs(a[i]), std::fabs(b[i]));
        if (std::fabs(a[i] - b[i]) > scale && scale > kTinier)
            return false;
    }
    return true;
}

// Returns a + b, the step a taken from the line position b, or the parameter at which a variable
// reaches the bound it would cross. With x = 1, d = 2 and an upper bound of 5, a parameter of 3
// would give 7, so (5 - 1) / 2 = 2 is returned. As x lies within its bounds, d[i] is not 0 where
// the division is done.
real TMinMaxSearch::ClipLineParameter(real a, real b) const
{
    const real t = a + b;
    for (std::int32_t i = 1; i <= n; ++i) {
        const TVariableRec& v = Independent(i);
        const real point = x[i] + t * d[i];
        if (point < v.lowerLimit)
            return (v.lowerLimit - x[i]) / d[i];
        if (point > v.upperLimit)
            return (v.upperLimit - x[i]) / d[i];
    }
    return t;
}

// Narrows the interval from P1 to P2, which must be the lower and the upper bound, with one new
// evaluation a round. From 0 to 1 the inner points start at 0.382 and 0.618; if the upper one is
// lower in f, the next point is 0.382 + 0.382 = 0.764 and 0.618 is used again.
void TMinMaxSearch::GoldenSectionSearch()
{
    const real a = P1.x, b = P2.x;
    const real tol = MinMaxSettings.ConvergenceTolerance();
    real h = std::fabs(a - b) * kGolden;
    TBracketPoint lo{b - h, 0}, hi{a + h, 0};
    lo.f = ObjectiveAlongLine(lo.x);
    if (!Stopped())
        hi.f = ObjectiveAlongLine(hi.x);
    P3 = hi;
    // The tolerance is compared here with the distance h itself, in the unit of the variable and
    // not relative to its value.
    while (!Stopped() && h >= tol) {
        h *= kGolden;
        TBracketPoint fresh;
        // The better inner point stays and becomes the other inner point of the smaller interval,
        // so its value need not be computed again.
        if (hi.f < lo.f) {
            fresh.x = lo.x + h;
            lo = hi;
            fresh.f = ObjectiveAlongLine(fresh.x);
            hi = fresh;
        } else {
            fresh.x = hi.x - h;
            hi = lo;
            fresh.f = ObjectiveAlongLine(fresh.x);
            lo = fresh;
        }
        P3 = fresh;
    }
    // The best point seen is the result, not the last one evaluated; the
    // model is left solved there.
    if (ErrorNumber <= 0 && !UserStopFlag && !IsNotSet(MinMaxBestValue) && MinMaxBestPoint[1] != P3.x) {
        P3.x = MinMaxBestPoint[1];
        P3.f = EvaluateObjectiveOf(P3.x);
    }
}

// Brent's method on the interval from a to b: a parabola through the three best points where it
// can be relied on, otherwise a step into the longer side. The caller passes startF when the value
// at the start is known, which saves one solve. The results are set even when the search is
// stopped, to the best position it held by then.
void TMinMaxSearch::BrentSearch(real a, real b, real start, bool startKnown, real startF, real& xmin, real& fmin)
{
    const real tolerance = MinMaxSettings.ConvergenceTolerance();
    real e = 0, dStep = 0;
    real xx = start;
    real fx = startKnown ? startF : ObjectiveAlongLine(xx);
    // xx is the best position, w the next best and v the one before it. All three start equal,
    // which is why the update below also tests for w == xx and v == xx.
    real w = xx, v = xx, fw = fx, fv = fx;
    while (!Stopped()) {
        const real xm = (a + b) / 2;
        // The added kTiny keeps the tolerance above 0 when the position is 0.
        const real tol1 = tolerance * std::fabs(xx) + kTiny;
        const real tol2 = 2 * tol1;
        // The same as asking that both ends of the interval lie within tol2 of xx, since the
        // farther end is |xx - xm| + (b - a) / 2 away.
        if (std::fabs(xx - xm) <= tol2 - (b - a) / 2)
            break;
        bool golden = true;
        if (std::fabs(e) > tol1) {
            // The minimum of the parabola lies p / q from xx. For f = (x - 2)² with xx = 1, w = 0
            // and v = 4, r is -3, the first q is 9 and p is -24; q then becomes 24 and p turns to
            // 24, so the step is 1 and reaches 2.
            const real r = (xx - w) * (fx - fv);
            real q = (xx - v) * (fx - fw);
            real p = (xx - v) * q - (xx - w) * r;
            q = 2 * (q - r);
            if (q > 0)
                p = -p;
            q = std::fabs(q);
            const real etemp = e;
            // Refuses a parabola whose step is not below half of e or would leave the interval.
            // When q is 0 the first test holds as well, so the division below is not reached.
            if (!(std::fabs(p) >= std::fabs(q * etemp / 2) || p <= q * (a - xx) || p >= q * (b - xx))) {
                golden = false;
                dStep = p / q;
                const real u = xx + dStep;
                // A point almost on an end of the interval would add little, so the step becomes
                // tol1 towards the middle.
                if (u - a < tol2 || b - u < tol2)
                    dStep = SignOf(xm - xx, tol1);
            }
        }
        if (golden) {
            // The signed length of the longer side of the interval; later rounds measure the
            // parabola's step against it.
            e = xx >= xm ? a - xx : b - xx;
            dStep = kGolden * e;
        }
        // Points closer than tol1 to xx cannot be told apart from it within the tolerance, so the
        // step is at least that long.
        const real u = std::fabs(dStep) >= tol1 ? xx + dStep : xx + SignOf(dStep, tol1);
        const real fu = ObjectiveAlongLine(u);
        if (Stopped())
            break;
        // A better point becomes xx, and the old xx becomes the end of the interval behind it.
        // Otherwise the new point itself becomes an end, and at most replaces w or v.
        if (fu < fx) {
            if (u >= xx)
                a = xx;
            else
                b = xx;
            v = w, fv = fw;
            w = xx, fw = fx;
            xx = u, fx = fu;
        } else {
            if (u < xx)
                a = u;
            else
                b = u;
            if (fu <= fw || w == xx) {
                v = w, fv = fw;
                w = u, fw = fu;
            } else if (fu <= fv || v == xx || v == w) {
                v = u, fv = fu;
            }
        }
        if (StepConverged(dStep))
            break;
    }
    // The last point tried may have been a worse one, so the model is solved again at xx, to leave
    // its values there.
    if (!Stopped())
        fx = ObjectiveAlongLine(xx);
    xmin = xx;
    fmin = fx;
}

// Looks for three positions on the line with the middle one lowest, starting from a and b, and
// returns them in order with c in the middle. It walks downhill with growing steps and ends early
// at a bound, where the lowest point may be an end. Only searches over several variables come
// here.
void TMinMaxSearch::BracketMinimum(real& a, real& b, real& c)
{
    a = ClipLineParameter(a, 0);
    b = ClipLineParameter(b, 0);
    real fa = ObjectiveAlongLine(a);
    real fb = Stopped() ? fa : ObjectiveAlongLine(b);
    // Makes the walk from a to b go downhill, whichever way that is.
    if (fb > fa) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    // The first step past b is 1.618 times the first interval: a = 0 and b = 1 give c = 2.618,
    // unless a bound cuts it short.
    c = ClipLineParameter(kMagnify * (b - a), b);
    real fc = Stopped() ? fb : ObjectiveAlongLine(c);
    while (fc <= fb && !Stopped()) {
        // r, q and s give the minimum of the parabola through a, b and c. The size of the divisor
        // is kept at kTiny or more, so three points on a straight line cause no division by zero.
        const real r = (b - a) * (fb - fc);
        const real q = (b - c) * (fb - fa);
        const real s = SignOf(q - r, std::max(std::fabs(q - r), kTiny));
        real u = ClipLineParameter(-((b - c) * q - (b - a) * r) / (2 * s), b);
        const real ulim = ClipLineParameter(kBracketLimit * (c - b), b);
        real fu;
        // The parabola's minimum lies between b and c. A value below fc there means the minimum is
        // between b and c, and one above fb means it is between a and u; otherwise the point was
        // of no use and a magnified step past c follows.
        if ((b - u) * (u - c) > 0) {
            fu = ObjectiveAlongLine(u);
            if (fu < fc) {
                a = b, fa = fb;
                b = u, fb = fu;
                break;
            }
            if (fu > fb) {
                c = u, fc = fu;
                break;
            }
            u = ClipLineParameter(kMagnify * (c - b), c);
            fu = ObjectiveAlongLine(u);
        } else if ((c - u) * (u - ulim) > 0) {
            fu = ObjectiveAlongLine(u);
            if (fu < fc) {
                b = c, fb = fc;
                c = u, fc = fu;
                u = ClipLineParameter(kMagnify * (c - b), c);
                fu = ObjectiveAlongLine(u);
            }
        } else if ((u - ulim) * (ulim - c) >= 0) {
            // No room is left on this side because a bound has been reached. Without the break the
            // loop would go on evaluating the same position.
            if (ulim == b || ulim == c)
                break;
            u = ulim;
            fu = ObjectiveAlongLine(u);
        } else {
            u = ClipLineParameter(kMagnify * (c - b), c);
            fu = ObjectiveAlongLine(u);
        }
        // The oldest point drops out, and the three move one place downhill.
        a = b, fa = fb;
        b = c, fb = fc;
        c = u, fc = fu;
    }
    // a <= c <= b
    real lo = std::min({a, b, c}), hi = std::max({a, b, c});
    // The middle value is what remains of the sum once the smallest and the largest are taken
    // away.
    const real mid = a + b + c - lo - hi;
    a = lo;
    c = mid;
    b = hi;
}

// Minimizes along d from x. On return x is the new point and d the step actually taken, which the
// callers use in their convergence tests and updates.
real TMinMaxSearch::LineMinimize()
{
    real s = 0;
    for (std::int32_t i = 1; i <= n; ++i)
        s += d[i] * d[i];
    // A direction of length 0 gives no line to search and would divide by zero below, so it ends
    // the search with error 51.
    if (s <= 0) {
        ErrorNumber = 51;
        return NotSetValue;
    }
    // The first trial step has length 1 whatever the length of d: d = (3, 4) gives b = 1 / 5, a
    // move of (0.6, 0.8).
    real a = 0, b = 1 / std::sqrt(s), c = 0;
    BracketMinimum(a, b, c);
    real t = 0, f = NotSetValue;
    if (!Stopped()) {
        // When the bracket spans 0, the search starts at x itself and takes MinMaxBestValue as the
        // value there. This holds while x is the best point so far, so callers must keep to that.
        if (a < 0 && 0 < b)
            BrentSearch(a, b, 0, true, MinMaxBestValue, t, f);
        else
            BrentSearch(a, b, (a + b) / 2, false, 0, t, f);
    }
    // If the bracketing was stopped, t is still 0, so x stays where it was and d becomes 0.
    for (std::int32_t i = 1; i <= n; ++i) {
        d[i] *= t;
        x[i] = HeldToBounds(Independent(i), x[i] + d[i]);
    }
    return f;
}

// The rows become the unit vectors, so row i changes variable i alone.
void TMinMaxSearch::ResetDirections()
{
    for (std::int32_t i = 1; i <= n; ++i)
        for (std::int32_t j = 1; j <= n; ++j)
            directions[i][j] = i == j ? 1 : 0;
}

// Powell's direction set method, which needs no derivatives. A cycle minimizes along the rows from
// n down to 1 and along row n once more, then drops row 1 and adds the cycle's overall move as the
// new row n. It ends with the independents at the best point and, if no error is pending, the
// model solved there.
void TMinMaxSearch::DirectSearch()
{
    for (std::int32_t i = 1; i <= n; ++i)
        x[i] = Independent(i).value;
    ResetDirections();
    d = directions[n];
    // Records the starting point as the first best value, which LineMinimize relies on.
    ObjectiveAlongLine(0);
    std::int32_t counter = 0;
    while (!Stopped()) {
        // Replacing the rows by overall moves can make them nearly parallel, leaving parts of the
        // space unsearched. After n + 1 cycles the set therefore starts again from the axes.
        if (++counter > n + 1) {
            counter = 1;
            ResetDirections();
        }
        const Point start = x;
        for (std::int32_t row = n; row >= 1 && !Stopped(); --row) {
            d = directions[row];
            LineMinimize();
        }
        if (Stopped())
            break;
        d = directions[n];
        LineMinimize();
        if (Stopped())
            break;
        Point delta{};
        real sum = 0;
        for (std::int32_t i = 1; i <= n; ++i) {
            delta[i] = x[i] - start[i];
            sum += delta[i] * delta[i];
        }
        // A cycle that moved nothing would divide by zero, so its length is taken as 1.
        const real length = sum == 0 ? 1 : std::sqrt(sum);
        for (std::int32_t i = 1; i <= n; ++i)
            delta[i] /= length;
        for (std::int32_t row = 1; row < n; ++row)
            directions[row] = directions[row + 1];
        directions[n] = delta;
        if (StepConverged(length)) {
            EvaluateObjectiveAt(x);
            break;
        }
    }
    for (std::int32_t i = 1; i <= n; ++i)
        Independent(i).value = MinMaxBestPoint[i];
    EvaluateObjectiveAt(MinMaxBestPoint);
}

// Fits a quadratic model to the objective around the best point and goes on along the model's step
// if it promises more than the tolerance allows. Returns true only when that line search really
// gained more than this, and DoMinMax then starts the direct search again. Unless stopped, it
// leaves the model solved at the best point.
bool TMinMaxSearch::GoesOnPastModelMinimum()
{
    TModuleRec& m = Main();
    const real tol = std::fabs(MinMaxSettings.ConvergenceTolerance());
    const Point best = MinMaxBestPoint;
    const real f0 = MinMaxBestValue;
    if (IsNotSet(f0) || n < 2)
        return false;
    // The model's values count against the limit like any others: without
    // room for them the search has not shown that it ended at a minimum.
    if (MinMaxCallCount + 2 * n + n * (n - 1) / 2 + 1 > MinMaxCallLimit) {
        ErrorNumber = kCallLimitError;
        for (std::int32_t i = 1; i <= n; ++i)
            Independent(i).value = best[i];
        return false;
    }
    // sign x objective at p, neither penalised nor recorded as a best point;
    // false when the point cannot be solved or its equations are not met.
    bool usable = true;
    auto probe = [&](const Point& p) -> real {
        for (std::int32_t i = 1; i <= n; ++i) {
            TVariableRec& v = Independent(i);
            v.value = HeldToBounds(v, p[i]);
        }
        m.solver.iterationCount = 1;
        if (ErrorNumber <= 0 && UnknownCount(m) > 0)
            SolveForObjective();
        if (ErrorNumber > 0 || std::fabs(m.largestResidual) > StopCriteria.ResidualTolerance())
            usable = false;
        return ObjectiveValue() * MinMaxSign;
    };
    // Two offsets of each variable, both within its bounds: either side of
    // it, or two steps inwards from a bound it sits on.
    Point a{}, b{}, fa{}, g{};
    std::array<Point, kMaxIndependent + 1> H{};
    for (std::int32_t i = 1; i <= n && usable; ++i) {
        const TVariableRec& v = Independent(i);
        // A value of 50 gives an offset of 0.005, and a value of 0 gives 0.0001.
        const real h = best[i] == 0 ? kGradientStep : std::fabs(best[i]) * kGradientStep;
        a[i] = h;
        b[i] = -h;
        if (best[i] + h > v.upperLimit) {
            // With the variable at or near its upper bound both points lie below it, at h and 2h;
            // near the lower bound they both lie above it.
            a[i] = -h;
            b[i] = -2 * h;
        } else if (best[i] - h < v.lowerLimit) {
            b[i] = 2 * h;
        }
        // Bounds closer together than the offsets leave no room for a model.
        if (best[i] + b[i] < v.lowerLimit || best[i] + b[i] > v.upperLimit || best[i] + a[i] < v.lowerLimit ||
            best[i] + a[i] > v.upperLimit) {
            usable = false;
            break;
        }
        Point p = best;
        p[i] = best[i] + a[i];
        fa[i] = probe(p);
        p[i] = best[i] + b[i];
        const real fb = probe(p);
        // The parabola through the three values along the variable.
        H[i][i] = 2 * ((fa[i] - f0) / a[i] - (fb - f0) / b[i]) / (a[i] - b[i]);
        // The slope at the best point. For f = x² at 1 with offsets 1 and -1, the quotients are 3
        // and 1, so H is 2 (3 - 1) / 2 = 2 and g is 3 - 2 / 2 = 2.
        g[i] = (fa[i] - f0) / a[i] - H[i][i] * a[i] / 2;
    }
    for (std::int32_t i = 1; i <= n && usable; ++i)
        for (std::int32_t j = i + 1; j <= n && usable; ++j) {
            Point p = best;
            p[i] += a[i];
            p[j] += a[j];
            // The mixed second derivative: what moving both variables changes beyond the sum of
            // the two single moves, divided by both offsets. The matrix is symmetric, so half of
            // the pairs is enough.
            H[i][j] = H[j][i] = (probe(p) - fa[i] - fa[j] + f0) / (a[i] * a[j]);
        }
    // A probe that cannot be solved leaves the model nothing to say: the
    // search's point stands as it would without it (unless the user stopped).
    const bool probeFailed = ErrorNumber > 0;
    // Error 58 stays, because it is the user's answer to end the solve and must end the search
    // too.
    if (ErrorNumber > 0 && ErrorNumber != 58)
        ErrorNumber = 0;

    // The model's step s from H s = -g, by Cholesky's factors; a model that
    // is not convex has no minimum to compare with, and says nothing.
    bool convex = usable && !probeFailed;
    std::array<Point, kMaxIndependent + 1> L{};
    for (std::int32_t j = 1; j <= n && convex; ++j) {
        real diagonal = H[j][j];
        for (std::int32_t k = 1; k < j; ++k)
            diagonal -= L[j][k] * L[j][k];
        // Written as a negated comparison, so that a value that is not a number is refused along
        // with zero and negative ones.
        if (!(diagonal > 0) || !std::isfinite(static_cast<double>(diagonal))) {
            convex = false;
            break;
        }
        L[j][j] = std::sqrt(diagonal);
        for (std::int32_t i = j + 1; i <= n; ++i) {
            real sum = H[i][j];
            for (std::int32_t k = 1; k < j; ++k)
                sum -= L[i][k] * L[j][k];
            L[i][j] = sum / L[j][j];
        }
    }
    Point step{};
    real fall = 0;
    if (convex) {
        // H = L Lᵀ, so L y = -g is solved from the first row down and Lᵀ step = y from the last
        // row up.
        Point y{};
        for (std::int32_t i = 1; i <= n; ++i) {
            real sum = -g[i];
            for (std::int32_t k = 1; k < i; ++k)
                sum -= L[i][k] * y[k];
            y[i] = sum / L[i][i];
        }
        for (std::int32_t i = n; i >= 1; --i) {
            real sum = y[i];
            for (std::int32_t k = i + 1; k <= n; ++k)
                sum -= L[k][i] * step[k];
            step[i] = sum / L[i][i];
        }
        for (std::int32_t i = 1; i <= n; ++i)
            fall -= g[i] * step[i] / 2;
    }
    // The fall the tolerance allows: its share of f, and what the model puts
    // on a move of the tolerance's size in each variable (a point within the
    // tolerance of the minimum lies about that far above it).
    real allowed = tol * std::fabs(f0);
    for (std::int32_t i = 1; i <= n; ++i) {
        const real move = tol * (best[i] == 0 ? 1 : std::fabs(best[i]));
        allowed += std::fabs(H[i][i]) * move * move / 2;
    }
    bool goOn = false;
    if (convex && std::isfinite(static_cast<double>(fall)) && fall > allowed) {
        // LineMinimize takes MinMaxBestValue as the value at x. The probes did not record best
        // points, so this value still belongs to best.
        x = best;
        d = step;
        LineMinimize();
        // A gain within the allowed amount does not count; otherwise the caller could start again
        // and again for changes below the tolerance.
        goOn = !Stopped() && MinMaxBestValue < f0 - allowed;
    }
    // The probes left the model at other points, so it is solved again at the best one.
    if (ErrorNumber <= 0 && !UserStopFlag) {
        for (std::int32_t i = 1; i <= n; ++i)
            Independent(i).value = MinMaxBestPoint[i];
        EvaluateObjectiveAt(MinMaxBestPoint);
    }
    return goOn;
}

// Difference quotients of sign times the objective at x, taking two solves for each variable. The
// values are neither penalised nor recorded as best points. The independents are put back, but the
// dependent variables keep the solution of the last perturbed point, and callers test Stopped
// afterwards.
void TMinMaxSearch::ObjectiveGradient(Point& g)
{
    TModuleRec& m = Main();
    for (std::int32_t i = 1; i <= n; ++i) {
        TVariableRec& v = Independent(i);
        v.value = HeldToBounds(v, x[i]);
    }
    for (std::int32_t i = 1; i <= n; ++i) {
        TVariableRec& var = Independent(i);
        const real kept = var.value;
        const real below = PerturbWithinLimits(i, kept, -kGradientStep);
        var.value = below;
        if (ErrorNumber <= 0 && UnknownCount(m) > 0)
            SolveForObjective();
        const real fBelow = ObjectiveValue() * MinMaxSign;
        m.solver.iterationCount = 1;
        const real above = PerturbWithinLimits(i, kept, kGradientStep);
        var.value = above;
        if (ErrorNumber <= 0 && UnknownCount(m) > 0)
            SolveForObjective();
        const real fAbove = ObjectiveValue() * MinMaxSign;
        // For a negative value the relative steps change sides: -2 gives -1.9998 as below and
        // -2.0002 as above. The quotient stays right, as numerator and denominator change sign
        // together. Equal points would divide by zero and count as no slope.
        g[i] = below == above ? 0 : (fBelow - fAbove) / (below - above);
        var.value = kept;
    }
}

// Moves v by the share h of itself, or by h when v is 0: 100 with h = -0.0001 gives 99.99. A
// result past a bound is brought back to just inside it, so a lower bound of 0 gives 1E-20 instead
// of 0.
real TMinMaxSearch::PerturbWithinLimits(std::int32_t i, real v, real h) const
{
    const TVariableRec& var = Independent(i);
    real w = v == 0 ? h : v * (1 + h);
    if (w < var.lowerLimit)
        w = var.lowerLimit + kTiny;
    else if (w > var.upperLimit)
        w = var.upperLimit - kTiny;
    return w;
}

// A quasi-Newton search with the BFGS update: H approximates the inverse of the second
// derivatives, and the next direction is -H g. It starts as the unit matrix, so the first step
// follows the steepest descent. Like DirectSearch it ends at the best point seen.
void TMinMaxSearch::VariableMetricSearch()
{
    for (std::int32_t i = 1; i <= n; ++i)
        x[i] = Independent(i).value;
    real fp = EvaluateObjectiveAt(x);
    Point g{}, dg{}, hdg{}, u{};
    ObjectiveGradient(g);
    std::array<std::array<real, kMaxIndependent + 1>, kMaxIndependent + 1> H{};
    auto resetHessian = [&] {
        for (std::int32_t i = 1; i <= n; ++i)
            for (std::int32_t j = 1; j <= n; ++j)
                H[i][j] = i == j ? 1 : 0;
    };
    resetHessian();
    std::int32_t counter = 0;
    for (std::int32_t i = 1; i <= n; ++i)
        d[i] = -g[i];
    while (!Stopped()) {
        ++counter;
        const real fret = LineMinimize();
        if (Stopped())
            break;
        // Ends when a line search changed the objective by about 1E-7 of its size, whatever the
        // convergence tolerance. From 10 to 9.9999995 the left side is 0.000001 and the right side
        // 0.000002, so the search ends. The 1E-15 lets it also end at values of 0.
        if (2 * std::fabs(fret - fp) <= 1E-7L * (std::fabs(fp) + std::fabs(fret) + 1E-15L))
            break;
        // dg first holds the old gradient and becomes the change of the gradient after the new one
        // is known. The gradients have to be taken in this order.
        dg = g;
        ObjectiveGradient(g);
        if (Stopped())
            break;
        for (std::int32_t i = 1; i <= n; ++i)
            dg[i] = g[i] - dg[i];
        for (std::int32_t i = 1; i <= n; ++i) {
            hdg[i] = 0;
            for (std::int32_t j = 1; j <= n; ++j)
                hdg[i] += H[i][j] * dg[j];
        }
        real fac = 0, fae = 0;
        for (std::int32_t i = 1; i <= n; ++i) {
            fac += dg[i] * d[i];
            fae += dg[i] * hdg[i];
        }
        // Without a measurable change of slope along the step the update would divide by almost 0.
        // A substitute is used, and the counter is raised so that a step that improved f resets H
        // below.
        if (std::fabs(fac) < kTinier) {
            fac = 1E-6L;
            counter = n + 1;
        }
        fac = 1 / fac;
        if (std::fabs(fae) < kTinier) {
            fae = 1E-6L;
            counter = n + 1;
        }
        const real fad = 1 / fae;
        for (std::int32_t i = 1; i <= n; ++i)
            u[i] = fac * d[i] - fad * hdg[i];
        // After more than n steps that still improve f, H starts again from the unit matrix to
        // shed outdated curvature. With two variables this happens at the third step.
        if (counter > n && fret < fp) {
            resetHessian();
            counter = 0;
        } else {
            // The BFGS update. It needs d to be the step actually taken, which is how LineMinimize
            // leaves it.
            for (std::int32_t j = 1; j <= n; ++j)
                for (std::int32_t k = 1; k <= n; ++k)
                    H[j][k] += fac * d[j] * d[k] - fad * hdg[j] * hdg[k] + fae * u[j] * u[k];
        }
        fp = fret;
        for (std::int32_t i = 1; i <= n; ++i) {
            d[i] = 0;
            for (std::int32_t j = 1; j <= n; ++j)
                d[i] -= H[i][j] * g[j];
        }
    }
    for (std::int32_t i = 1; i <= n; ++i)
        Independent(i).value = MinMaxBestPoint[i];
    EvaluateObjectiveAt(MinMaxBestPoint);
}

// ---------------------------------------------------------------- the driver

std::int32_t CountRunInputs(std::int32_t run)
{
    const TTableWindow* w = TableWindowOf(tkParametric);
    if (!w)
        return 0;
    // A non-zero flag marks a value given as input in this run. PrepareMinMax passes the count to
    // the compile summary.
    std::int32_t count = 0;
    for (const auto& c : w->Columns())
        count += c->Flag(run) != 0 ? 1 : 0;
    return count;
}

// Shows the text of the pending error with the note and a question, and opens the Debug window on
// Yes. ErrorNumber must still hold the reported error. The request for a Min/Max run is withdrawn
// whatever the answer.
void OfferDebugWindow(const std::string& note)
{
    SetErrorText(LoadMessageText(ErrorNumber) + note + LoadMessageText(47));
    if (ShowMessageBox(ErrorText, 3, true) == platform::MsgButton::Yes) {
        if (ReleaseDebugWindow)
            ReleaseDebugWindow();
        DebugModule = MainModule;
        OpenDebugWindow(0);
    }
    MinMaxRequested = false;
}

// Checks that the problem leaves between 1 and kMaxIndependent degrees of freedom, and blocks the
// equations for the lists of the dialog. Returns false when the number does not fit or the
// blocking fails.
bool PrepareMinMax(bool tableForm)
{
    CurrentModule = MainModule;
    TModuleRec& m = Main();
    std::int32_t slots = 0;
    SetupIntegrationVariables(slots);
    // Integration variables are no unknowns that could be chosen, so they leave the module's list
    // and are marked with the position -3.
    for (std::int32_t s = 1; s <= slots && s <= kMaxIntegrationSlots; ++s) {
        const std::int32_t v = m.integrationSlots[static_cast<std::size_t>(s)].variable;
        RemoveVariableFromModuleList(v);
        if (TVariableRec* var = m.Variable(v))
            var->listPosition = -3;
    }
    MakeCompileSummary(MainModule, tableForm ? CountRunInputs(FirstRunToSolve) : 0);
    EquationCountDifference = DegreesOfFreedom;
    bool ok = true;
    std::string note;
    if (EquationCountDifference <= 0) {
        SetError(385, std::to_string(EquationCountDifference));
        ok = false;
        // A value the Diagram window gives takes a degree of freedom that
        // the equations alone leave: the box says which.
        std::string names;
        std::int32_t count = 0;
        for (std::int32_t n : DiagramInputVariables)
            if (const TVariableRec* v = m.Variable(n)) {
                names += (count > 0 ? ", " : "") + v->name;
                ++count;
            }
        if (count > 0)
            note = "  " + names + (count == 1 ? " is set by an input field" : " are set by input fields") +
                   " of the Diagram window.";
    } else if (EquationCountDifference > kMaxIndependent) {
        SetError(386, std::to_string(EquationCountDifference), std::to_string(kMaxIndependent));
        ok = false;
    }
    if (!ok)
        OfferDebugWindow(note);
    // The blocks tell which variables a square block fixes; the Debug window
    // shows them too. Blocking runs whatever the error just reported.
    const std::int32_t pending = ErrorNumber;
    ErrorNumber = 0;
    CurrentModule = MainModule;
    BlockAllEquationSets();
    CurrentModule = MainModule;
    // An error of the blocking counts only if the check before it passed. Otherwise the error
    // already reported stays the one in force.
    if (!ok || ErrorNumber <= 0)
        ErrorNumber = pending;
    return ok && ErrorNumber <= 0;
}

// Asks whether to go on after the call limit. On Yes the limit is doubled and ErrorNumber stays
// kCallLimitError, because that is what makes the loops in DoMinMax run again. On No the error is
// cleared and quit is set.
void AskDoubleCallLimit(bool& quit)
{
    platform::Services& services = platform::Current();
    services.host->SetBusyCursor(platform::BusyCursor::Normal);
    if (ShowMessageBox(LoadMessageText(239), 5, true) == platform::MsgButton::Yes) {
        quit = false;
        // Doubling stops at the largest 32-bit number instead of overflowing.
        MinMaxCallLimit = MinMaxCallLimit > std::numeric_limits<std::int32_t>::max() / 2
                              ? std::numeric_limits<std::int32_t>::max()
                              : 2 * MinMaxCallLimit;
        services.host->SetBusyCursor(platform::BusyCursor::Hourglass);
        if (ProgressDlg)
            ProgressDlg->Show();
    } else {
        quit = true;
        ErrorNumber = 0;
        // The limit is passed by one call when the error is raised. Taking it back, from 101 to
        // 100 say, lets the final test in DoMinMax accept the best point as a result.
        --MinMaxCallCount;
        // In a macro run the No is nobody's choice: the search ended on its
        // limit, not at a minimum it found.
        if (MacroRunning && UnattendedUnmetTest)
            UnattendedUnmetTest("The search stopped at its limit of " + std::to_string(MinMaxCallLimit) +
                                " function calls without converging; the best point found is kept.");
    }
}

namespace {

// The progress dialog of a search outside table runs.
class OwnProgress {
public:
    // When there is no memory for the dialog the search runs without it, which is why users of
    // ProgressDlg test it for null.
    OwnProgress()
    {
        try {
            dialog_ = new TProgressDlg();
        } catch (const std::bad_alloc&) {
            return;
        }
        ProgressDlg = dialog_;
        ProgressDisplay = dialog_;
        dialog_->FormCreate();
        dialog_->forcedRedraw = false;
        dialog_->Show();
    }
    // The globals are cleared only while they still point to this dialog, so one set by other code
    // in the meantime is kept.
    ~OwnProgress()
    {
        if (!dialog_)
            return;
        if (ProgressDisplay == dialog_)
            ProgressDisplay = nullptr;
        if (ProgressDlg == dialog_)
            ProgressDlg = nullptr;
        delete dialog_;
        platform::Current().host->HideProgress();
    }
    // A copy would delete the same dialog twice.
    OwnProgress(const OwnProgress&) = delete;
    OwnProgress& operator=(const OwnProgress&) = delete;

private:
    TProgressDlg* dialog_ = nullptr;
};

} // namespace

// Runs one complete search with the stored settings, alone or as one run of a table. The outcome
// is left in LastSolveSucceeded, ErrorNumber and the variables. In a table run the progress dialog
// and the noting of results are left out.
void DoMinMax()
{
    if (!MainModule)
        return;
    CurrentModule = MainModule;
    TModuleRec& m = Main();
    TMinMaxSearch s;
    // 1.
    s.objective = MinMaxSettings.ObjectiveVariable();
    // Held to the size of the arrays, which are indexed from 1.
    s.n = std::clamp<std::int32_t>(MinMaxSettings.IndependentCount(), 0, kMaxIndependent);
    for (std::int32_t i = 1; i <= s.n; ++i)
        s.independent[i] = MinMaxSettings.IndependentVariable(i);
    MinMaxCallCount = 0;
    MinMaxCallLimit = std::max<std::int32_t>(1, MinMaxSettings.MaxFunctionCalls());
    MinMaxSign = MinMaxSettings.Maximize() ? -1 : 1;
    bool valid = s.n >= 1 && m.Variable(s.objective);
    // The searches reach these variables without further tests, so a missing one must end the run
    // here. The objective cannot be varied and optimized at once.
    for (std::int32_t i = 1; i <= s.n; ++i)
        valid = valid && m.Variable(s.independent[i]) && s.independent[i] != s.objective;
    if (!valid) {
        LastSolveSucceeded = 0;
        SetErrorText("Choose the variable to minimize or maximize and its independent variables with the Min/Max command.");
        ErrorNumber = 100;
        // No search ran: nothing stands for the problem.
        MinMaxStopPoint.clear();
        if (CurrentTableRun <= 0)
            ClearResults();
        return;
    }

    // 2.
    const bool tableRun = CurrentTableRun > 0;
    std::unique_ptr<OwnProgress> progress;
    if (!tableRun) {
        ProgressStartTick = ProgressLastDrawTick = platform::Current().clock->TickCount();
        progress = std::make_unique<OwnProgress>();
    }

    // 3.
    bool quit = false;
    MinMaxBestValue = NotSetValue;

    // 4. The independent variables are fixed; the rest is blocked once.
    std::vector<std::int16_t> positions;
    // Saved before the passes below change them; the finish needs them for independents that are
    // no longer in the list of unknowns.
    for (std::int32_t i = 1; i <= s.n; ++i)
        positions.push_back(s.Independent(i).listPosition);
    SolveOneUnknownPass();
    // Copied after the pass for single unknowns and before the independents are taken out, so the
    // finish can restore exactly this list.
    const std::vector<std::int16_t> unknowns = m.unknownsList;
    if (ErrorNumber <= 0) {
        for (std::int32_t i = 1; i <= s.n; ++i) {
            RemoveVariableFromModuleList(s.independent[i]);
            s.Independent(i).listPosition = -1;
        }
        BlockAllEquationSets();
        CurrentModule = MainModule;
    }

    if (ErrorNumber <= 0 && !UserStopFlag) {
        if (s.n == 1) {
            // 5.
            const TVariableRec& v = s.Independent(1);
            s.P1 = {v.lowerLimit, 0};
            s.P2 = {v.upperLimit, 0};
            s.P3 = {v.guess, 0};
            // StepConverged measures the steps of a search over one variable against this value.
            s.startGuess = v.guess;
            // A Yes to doubling the limit starts the search over on the full interval, while the
            // call count and the best point found so far are kept.
            do {
                ErrorNumber = 0;
                quit = false;
                if (MinMaxSettings.Method() == 2) {
                    real xmin = 0, fmin = 0;
                    s.BrentSearch(s.P1.x, s.P2.x, s.P3.x, false, 0, xmin, fmin);
                } else {
                    s.GoldenSectionSearch();
                }
                if (ErrorNumber == kCallLimitError)
                    AskDoubleCallLimit(quit);
            } while (ErrorNumber == kCallLimitError && !quit);
        } else {
            // 6. A search that ends is started again from the best point it
            // found, until a new start no longer moves that point: either
            // method can come to rest short of the minimum (a direction set
            // gone flat, a curvature estimate gone stale), and a start from
            // scratch finds it out.
            bool restart = false;
            do {
                ErrorNumber = 0;
                quit = false;
                Point start{};
                // Taken before the search moves the variables, to be compared with the best point
                // afterwards.
                for (std::int32_t i = 1; i <= s.n; ++i)
                    start[i] = s.Independent(i).value;
                if (MinMaxSettings.Method() == 2)
                    s.VariableMetricSearch();
                else
                    s.DirectSearch();
                const bool ended = ErrorNumber <= 0 && !UserStopFlag && !IsNotSet(MinMaxBestValue);
                restart = ended && !s.PointsAgree(start, MinMaxBestPoint);
                // A direct search can come to rest in a narrow curved valley,
                // each line across it too short to pass the tolerance while
                // the valley floor still falls: before its point is taken as
                // the minimum, a model of f around it has the last word.
                if (ended && !restart && MinMaxSettings.Method() != 2)
                    restart = s.GoesOnPastModelMinimum();
                // (Not when the search failed at a point: the values stand there.)
                if (TVariableRec* objective = m.Variable(s.objective);
                    objective && (ErrorNumber <= 0 || ErrorNumber == kCallLimitError))
                    objective->value = MinMaxBestValue * MinMaxSign;
                if (ErrorNumber == kCallLimitError)
                    AskDoubleCallLimit(quit);
                restart = restart && ErrorNumber <= 0 && !UserStopFlag;
            } while ((ErrorNumber == kCallLimitError && !quit) || restart);
        }
        // Stopping at the limit keeps the best point: the model is solved there.
        if (quit && ErrorNumber <= 0 && !IsNotSet(MinMaxBestValue)) {
            if (s.n == 1)
                s.EvaluateObjectiveOf(MinMaxBestPoint[1]);
            else
                s.EvaluateObjectiveAt(MinMaxBestPoint);
            // Solving once more at the best point is not charged against the limit; otherwise the
            // final test would count the run as failed.
            --MinMaxCallCount;
        }
        // A search that met no point satisfying the equations has no result.
        if (ErrorNumber <= 0 && !UserStopFlag && IsNotSet(MinMaxBestValue)) {
            const TVariableRec* objective = m.Variable(s.objective);
            SetErrorText(std::string("No point within the bounds of the independent variables satisfies the equations, so ") +
                         (MinMaxSign < 0 ? "no maximum" : "no minimum") + " of " +
                         (objective ? objective->name : std::string()) +
                         " was found.  Check the bounds and the guess values.");
            ErrorNumber = 100;
        }
    }

    // 7.
    if (quit)
        UserStopFlag = true;
    // 8.
    if (!UserStopFlag && ErrorNumber <= 0 && !tableRun) {
        if (std::fabs(m.largestResidual) > StopCriteria.ResidualTolerance())
            SoundBeep();
        // The finished dialog waits here for the user, so this must come before the dialog is
        // deleted in step 9.
        if (ProgressDlg) {
            ProgressDlg->functionCalls = MinMaxCallCount;
            ProgressDlg->forcedRedraw = true;
            ProgressDlg->finished = true;
            ProgressDlg->WaitEvent();
        }
    }
    // 9.
    progress.reset();

    // Has to come before the sparse lists are freed, because it walks through their rows.
    if (ErrorNumber > 0 && !UserStopFlag)
        s.ForgetValuesOfOtherPoints();

    // 10. FinishMinMax.
    FreeSparseLists();
    CurrentModule = MainModule;
    m.unknownsList = unknowns;
    // Positions in the list count from 1.
    for (std::size_t k = 0; k < unknowns.size(); ++k)
        if (TVariableRec* v = m.Variable(unknowns[k]))
            v->listPosition = static_cast<std::int16_t>(k + 1);
    // An independent that the pass for single unknowns had already taken off the list gets its
    // earlier position back.
    for (std::int32_t i = 1; i <= s.n; ++i)
        if (std::find(unknowns.begin(), unknowns.end(), s.independent[i]) == unknowns.end())
            s.Independent(i).listPosition = positions[static_cast<std::size_t>(i - 1)];
    // A limit the user doubled is kept for later runs, cut to the 16 bits of the setting.
    MinMaxSettings.SetMaxFunctionCalls(static_cast<std::int16_t>(std::min<std::int32_t>(MinMaxCallLimit, 32767)));
    if (ErrorNumber <= 0 && MinMaxCallCount <= MinMaxCallLimit) {
        LastSolveSucceeded = 1;
    } else {
        LastSolveSucceeded = 0;
        IterationValuesLeft = 1;
    }
    // What the windows show: the best point's solution, or the values the
    // failing point left (a table's run loop adds its run).
    MinMaxStopPoint = LastSolveSucceeded ? std::string() : " at " + s.PointText();
    if (!tableRun) {
        NoteResults(LastSolveSucceeded ? ResultsKind::Solution : ResultsKind::LastIteration, MinMaxStopPoint);
        // The heading belongs to the solution just noted (noting it forgot
        // any earlier one).
        if (LastSolveSucceeded) {
            MinMaxResults.done = true;
            MinMaxResults.maximized = MinMaxSign < 0;
            MinMaxResults.variable = s.objective;
            // The first element is unused, as the independents count from 1.
            MinMaxResults.independents.assign(s.independent.begin() + 1, s.independent.begin() + 1 + s.n);
            TellResultsChanged();
        }
    }
}

// ---------------------------------------------------------------- the dialog's lists

std::vector<std::int32_t> BuildMinMaxCandidates(bool tableForm)
{
    std::vector<std::int32_t> candidates;
    if (!MainModule)
        return candidates;
    // Candidates are the unknowns or, for a table, the columns that are not input in the first run
    // to solve. The blocks must have been formed before, as PrepareMinMax does; without them no
    // variable is left out.
    TModuleRec& m = Main();
    // Variables of a square block are fixed by it and cannot be chosen.
    std::set<std::int32_t> marked;
    if (m.HasSparseStructure()) {
        for (std::int32_t k = 1; k <= m.BlockCount; ++k) {
            std::set<std::int32_t> variables;
            std::int32_t equations = 0;
            for (std::int32_t row = m.BlockEnds[k - 1] + 1; row <= m.BlockEnds[k]; ++row) {
                if (row < 1 || static_cast<std::size_t>(row) >= m.RowHeads.size())
                    continue;
                // Only rows that hold an equation count, so a block can have fewer equations than
                // rows.
                bool hasEquation = false;
                for (TSparseElementRec* e = m.RowHeads[static_cast<std::size_t>(row)]; e; e = e->nextInRow) {
                    variables.insert(e->variable);
                    hasEquation = hasEquation || e->equation;
                }
                equations += hasEquation ? 1 : 0;
            }
            // Three equations in three variables, for instance, determine all three, and none of
            // them is offered. Blocks of a single equation are not treated this way.
            if (equations > 1 && static_cast<std::int32_t>(variables.size()) == equations)
                marked.insert(variables.begin(), variables.end());
        }
    }
    if (tableForm) {
        if (const TTableWindow* w = TableWindowOf(tkParametric))
            for (const auto& c : w->Columns())
                if (m.Variable(c->VarIndex) && !marked.count(c->VarIndex) && c->Flag(FirstRunToSolve) == 0)
                    candidates.push_back(c->VarIndex);
    } else {
        for (std::int16_t v : m.unknownsList)
            if (!marked.count(v))
                candidates.push_back(v);
    }
    return candidates;
}

// Sorts by the upper-case name. A number without a variable has an empty key and comes first, and
// equal names keep their order.
void SortCandidatesByName(std::vector<std::int32_t>& candidates)
{
    if (!MainModule)
        return;
    auto key = [](std::int32_t v) {
        const TVariableRec* var = MainModule->Variable(v);
        return var ? var->upperName : std::string();
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
}

std::string ExpandModuleNames(std::string name)
{
    // A module name put in may itself contain the two marks, so the number of rounds is limited to
    // make sure that the loop ends.
    for (int round = 0; round < 100; ++round) {
        const auto at = name.find('@');
        if (at == std::string::npos)
            break;
        const auto slash = name.find('\\', at);
        if (slash == std::string::npos)
            break;
        const std::string digits = name.substr(at + 1, slash - at - 1);
        std::size_t number = 0;
        // At most five digits are accepted, so a number that is used stays below 100000 and cannot
        // overflow.
        bool numeric = !digits.empty() && digits.size() < 6;
        for (char ch : digits) {
            numeric = numeric && ch >= '0' && ch <= '9';
            number = number * 10 + static_cast<std::size_t>(ch - '0');
        }
        std::string replacement = digits;
        if (numeric && number < ModuleList.size() && ModuleList[number])
            replacement = ModuleList[number]->name.substr(0, kMaxNameLength);
        // The mark and the digits are replaced and the backslash stays: "@3\T" becomes "Pump\T" if
        // module 3 is called Pump. Without such a module only the mark goes, giving "3\T", so the
        // next round finds a later one.
        name.replace(at, slash - at, replacement);
    }
    return name;
}

// Tells whether the chosen independents exist and have finite bounds in the right order, which the
// searches need. It also changes guesses: one outside its bounds moves to their middle, so 0 with
// the bounds 2 and 10 becomes 6. It stops at the first variable that fails, leaving later guesses
// as they were.
bool IndependentBoundsSet()
{
    if (!MainModule)
        return false;
    const std::int32_t count = std::clamp<std::int32_t>(MinMaxSettings.IndependentCount(), 0, kMaxIndependent);
    for (std::int32_t i = 1; i <= count; ++i) {
        TVariableRec* v = Main().Variable(MinMaxSettings.IndependentVariable(i));
        if (!v)
            return false;
        const bool acceptable = v->lowerLimit <= v->upperLimit && v->upperLimit < NotSetValue && v->lowerLimit > -NotSetValue;
        if (!acceptable)
            return false;
        if (v->guess < v->lowerLimit || v->guess > v->upperLimit)
            v->guess = (v->lowerLimit + v->upperLimit) / 2;
    }
    return true;
}


} // namespace kav
