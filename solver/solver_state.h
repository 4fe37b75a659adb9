// Program-wide state of the solver: what the last block solve left behind,
// the flags of the commands that drive repeated solves, the clock of the
// solve, and the few hooks through which later parts of the program (the
// progress display, automatic units) join the solver.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>
#include <string>

namespace kav {

// The block being iterated by Newton's method.
inline std::int32_t CurrentBlockNumber = 0;
// Magnitude of the last pivot candidate of the last factorisation, and the
// block that factorisation belonged to (read by the near-singular warning).
inline real LastPivotMagnitude = 0;
inline std::int32_t LastFactoredBlock = 0;
// 1 when the last block converged: the variables hold the results of the
// last complete calculation (the Solve command shows results only then).
inline std::uint8_t LastSolveSucceeded = 0;
// Set when an iteration stopped without convergence: the values shown are
// those of the last iteration.
inline std::uint8_t IterationValuesLeft = 0;

// The run number of a Solve Table run (TABLERUN#); 0 outside table runs.
inline std::int32_t CurrentTableRun = 0;
// Set by the Min/Max and uncertainty commands for the solves they drive.
inline bool MinMaxRequested = false;
inline bool UncertaintyRun = false;

// Tick of the platform clock when the solve command started; the solve
// driver sets it. ElapsedSolveSeconds counts whole seconds from it.
inline std::uint32_t SolveStartTick = 0;
// Notes the start of a solve (now) and arms its time limit, which the Escape
// poll checks from then on (runtime/arithmetic.h); the driver's
// TimeLimitScope ends it.
void StartSolveClock();
// Arms the time limit again from the solve clock as it stands, for a
// calculation that goes on from a solve after its scope ended.
void ResumeSolveTimeLimit();
std::int64_t ElapsedSolveSeconds();

// Whether a calculation is under way: Check, Solve, Solve Table or an
// analysis runs, or its progress window is up. A calculation lets events
// through while it polls for Escape and while its summary waits, so every
// command that would start another calculation or change or free the
// problem asks this first and waits (beeps or returns) while it holds.
bool ProgramBusy();

// The Calculation Progress display as the solver drives it. The display
// itself (a dialog of the interface) derives from this; while no display
// exists ProgressDisplay is null and the solver draws nothing.
class TProgressDisplay {
public:
    virtual ~TProgressDisplay() = default;
    // Redraws when a redraw is forced or enough time has passed.
    virtual void Draw() {}
    bool forcedRedraw = false;
    bool integrationMode = false;  // set while integration variables are stepped
    std::uint32_t redraws = 0;     // so far (a redraw lets other code run)
    bool finished = false;
};
inline TProgressDisplay* ProgressDisplay = nullptr;

// An observer of the solver's choices: the Newton iterations each block took
// and the pivots of each factorisation (rows and columns in step order,
// entries first..last; 0 where the factorisation stopped). Tests that compare
// runs install one; null otherwise.
class TSolveObserver {
public:
    virtual ~TSolveObserver() = default;
    virtual void BlockIterated(std::int32_t block, std::int32_t iterations) = 0;
    virtual void Factored(const std::int32_t* rowOrder, const std::int32_t* columnOrder, std::int32_t first,
                          std::int32_t last) = 0;
};
inline TSolveObserver* SolveObserver = nullptr;

// Gives a variable solved from an equation with a single unknown the units
// its equation implies (solver/automatic_units.h installs it).
inline void (*AssignAutomaticUnits)(HEquation equation, std::int32_t variable) = nullptr;

// A test that a macro run answered for nobody and that was not met (a search
// stopped at its call limit, an equation left outside its tolerance): the
// shell makes it a failed line of the run, said on the standard error stream
// of a batch run, which then ends with status 1. Unset, nothing is said.
inline void (*UnattendedUnmetTest)(const std::string& text) = nullptr;

} // namespace kav
