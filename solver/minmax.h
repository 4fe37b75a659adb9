// Min/Max: the minimum or maximum of one variable (the objective) over one to
// ten independent variables, each held between its bounds. Every evaluation
// of the objective sets the independent variables and re-solves the blocked
// equation set. One independent variable is searched by golden sections or by
// parabolic steps safeguarded by golden sections; several by line searches
// along a changing direction set or by a quasi-Newton method with BFGS
// updates. All methods minimise MinMaxSign x the objective.
//
// The settings block is MinMaxSettings (solver/analysis_settings.h); the
// dialog lives in solver/ui.
#pragma once

#include "compiler/problem_model.h"
#include "solver/analysis_settings.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kav {

constexpr int kMaxIndependent = 10;
// The search stopped at the limit on objective evaluations; the driver asks
// whether to double it.
constexpr std::int32_t kCallLimitError = 65;

// State of one optimisation: +1 minimising, -1 maximising; the smallest
// sign x objective met (NotSetValue before any feasible point) and where;
// the evaluations so far and the working limit on them (an int32, so that
// doubling never overflows; the settings keep at most 32767).
inline real MinMaxSign = 1;
inline real MinMaxBestValue = 0;
inline std::array<real, kMaxIndependent + 1> MinMaxBestPoint{};  // 1-based
inline std::int32_t MinMaxCallCount = 0;
inline std::int32_t MinMaxCallLimit = 400;
// Where the last search stopped when it failed: " at u = 3.167" (empty when
// it ended with its result). A table run names it after its run.
inline std::string MinMaxStopPoint;

// |b| with the sign of a (a >= 0 counts as positive).
real SignOf(real a, real b);

struct TBracketPoint {
    real x = 0;
    real f = 0;
};

// The search routines and the state they share. Points and directions are
// 1-based over the n independent variables (main-program variables).
class TMinMaxSearch {
public:
    std::int32_t n = 0;
    std::array<std::int32_t, kMaxIndependent + 1> independent{};
    std::int32_t objective = 0;
    // The one independent variable's guess as the search started.
    real startGuess = 0;
    std::array<real, kMaxIndependent + 1> x{};
    std::array<real, kMaxIndependent + 1> d{};
    std::array<std::array<real, kMaxIndependent + 1>, kMaxIndependent + 1> directions{};
    // One variable: P1 the lower bound, P2 the upper bound, P3 the guess
    // (then the last point evaluated), P0 the working point.
    TBracketPoint P0, P1, P2, P3;

    // One re-solve (message 57 offers to go on from the values reached).
    void SolveForObjective();
    // The objective with the one independent variable at v.
    real EvaluateObjectiveOf(real v);
    // The objective at p (each coordinate held to its bounds for the solve).
    real EvaluateObjectiveAt(const std::array<real, kMaxIndependent + 1>& p);
    // The objective at x + t d (one variable: at t); error 65 past the limit.
    real ObjectiveAlongLine(real t);
    bool StepConverged(real s) const;
    // Every variable of the two points within the convergence tolerance of each other.
    bool PointsAgree(const std::array<real, kMaxIndependent + 1>& a, const std::array<real, kMaxIndependent + 1>& b) const;
    // a + b, cut back to the first bound that x + t d would cross.
    real ClipLineParameter(real a, real b) const;

    void GoldenSectionSearch();
    // Brent's search on [a, b] from start; startF is used instead of an
    // evaluation when startKnown.
    void BrentSearch(real a, real b, real start, bool startKnown, real startF, real& xmin, real& fmin);
    // Brackets a minimum along d from the two line parameters; afterwards a <= c <= b.
    void BracketMinimum(real& a, real& b, real& c);
    // Minimises along d from x; x moves to the minimum and d becomes the step taken.
    real LineMinimize();
    void DirectSearch();
    // After a direct search has ended: whether the best point is a minimum
    // to within the tolerance, as a quadratic model fitted to values around
    // it tells (2n + n(n-1)/2 re-solves and one to leave the model solved
    // there). Where the model puts the minimum further down than the
    // tolerance allows, a line search along the model's step from the best
    // point; true when that brought f down by more than the tolerance's
    // share, so that the search should go on from there.
    bool GoesOnPastModelMinimum();
    void VariableMetricSearch();
    // Central differences of sign x objective at x.
    void ObjectiveGradient(std::array<real, kMaxIndependent + 1>& g);
    real PerturbWithinLimits(std::int32_t i, real v, real h) const;

    TVariableRec& Independent(std::int32_t i) const;
    real ObjectiveValue() const;
    // The point the independent variables stand at: "u = 3.167, v = 2 (lower bound)".
    std::string PointText() const;

    // After the search failed at a point: the unknowns of the block the
    // re-solve failed in and of the blocks after it that it left as they
    // were (values of an earlier point) hold no value of this point.
    void ForgetValuesOfOtherPoints();

private:
    // Turns the solver's error at the point just tried into one that names it.
    void NameUnsolvedPoint();
    // The variables' values as the last re-solve began, and the first row of
    // the block it failed in (0 when it did not fail).
    std::vector<real> valuesBefore_;
    std::int32_t failedFromRow_ = 0;
    real PenalisedValue(const std::array<real, kMaxIndependent + 1>& point);
    void ResetDirections();
};

// Prepares the main program for a search: integration variables taken out
// of the unknowns, the degrees of freedom counted (EquationCountDifference;
// with the inputs of the first run in table form), errors 385 and 386 with
// the Debug window offered, and the blocks made. False when it refused.
bool PrepareMinMax(bool tableForm);
// The Parametric table's input cells in that run.
std::int32_t CountRunInputs(std::int32_t run);
// The text of ErrorNumber, a note on it, and " Show Debug information?"; Yes
// opens the Debug window.
void OfferDebugWindow(const std::string& note = {});
// The search of MinMaxSettings on the main program, with its progress
// dialog outside table runs.
void DoMinMax();
// Message 239: Yes doubles the limit (quit false); No keeps the best point (quit true).
void AskDoubleCallLimit(bool& quit);

// The variables the dialog offers (objective and independents), in the
// order of the unknowns list or of the table's columns.
std::vector<std::int32_t> BuildMinMaxCandidates(bool tableForm);
void SortCandidatesByName(std::vector<std::int32_t>& candidates);
// "@2\X" with module 2 named PUMP becomes "PUMP\X".
std::string ExpandModuleNames(std::string name);
// The bound test of the dialog's OK for the chosen independent variables.
// A guess outside its bounds moves to their middle. False (nothing moved
// past the first bad one) when a bound is missing or lower exceeds upper.
bool IndependentBoundsSet();

} // namespace kav
