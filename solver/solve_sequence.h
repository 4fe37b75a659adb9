// Solving the blocked equation set of CurrentModule once, block after block
// (or by stepping its integration variables), with the Calculation Progress
// dialog of an interactive solve; and the check for equations that are still
// not satisfied to the residual tolerance afterwards.
#pragma once

#include "compiler/problem_model.h"
#include "platform/services.h"

#include <cstdint>

namespace kav {

// The module whose equations the Debug window shows, and what it shows
// (1: the constrained variables).
inline TModuleRec* DebugModule = nullptr;
inline std::int32_t DebugDisplayMode = 0;
// Creates the Debug window; installed by the window. Without it the Debug
// information cannot be shown.
inline platform::ChildWindow* (*CreateDebugWindow)() = nullptr;
// Opens the Debug window (created when missing) on the main program in the
// display mode given, in front and repainted.
void OpenDebugWindow(std::int32_t displayMode);

// Steps the integration variables of CurrentModule, solving the blocks at
// each point; installed by the integral stepping.
inline void (*StepIntegrationVariables)() = nullptr;

// Whether a solve of CurrentModule is an interactive one, which shows its own
// progress dialog: the main program, outside table runs, Min/Max and
// uncertainty propagation.
bool InteractiveSolve();

// Solves every block of CurrentModule once; the outcome is in ErrorNumber.
void SolveEquationBlocks();
// After a solve that failed at the module's last equation: where a property
// call refused a value that a variable's guess or an iterate of the solver
// gave it, the error becomes 100 with the refusal's text followed by the
// variables that held them, their values and that their guesses (Variable
// Info) are the way on. Other errors are left as they are.
void NameGuessesAndIteratesOfFailedEquation();
// The module's largest residual := the signed relative residual of largest
// magnitude over all its equations.
void FindLargestResidual();
// Looks for the first equation of CurrentModule whose relative residual
// exceeds the residual tolerance: error 54. Quiet: the error is left for the
// caller; otherwise message 54 is asked and the error cleared.
void CheckConstrainedEquations(bool quiet);

} // namespace kav
