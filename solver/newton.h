// Block Newton iteration: each block of the blocked equation set is solved by
// Newton's method with a forward-difference Jacobian on the block's sparse
// structure, limits on every variable, step reduction, random restarts of a
// singular block and the stop criteria. Also the residual wrapper that turns
// floating-point faults of an evaluation into error numbers, and the limit
// clamp shared with the single-unknown solver.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>

namespace kav {

// The residual of equation e (EvaluateEquation). A floating-point fault of
// the evaluation becomes an error: invalid operation 317, division by zero
// 318, overflow 319; the result is then 1.
real EvaluateResidual(HEquation e);

// For a non-string variable: refreshes its limits from their source
// variables, then puts a trial value below the lower limit at lower + 1E-100
// and one above the upper limit at upper - 1E-100. moved tells whether it did.
void ClampToVariableLimits(std::int32_t variable, real& trial, bool& moved);

// Forward difference of e's residual by variable v (e's stored residual is the base).
real PartialDerivative(std::int32_t variable, HEquation e);
// Jacobian values of the current block's elements.
void FillBlockJacobian();
// Residuals of the current block's equations; the module's largest residual
// becomes the signed relative residual of largest magnitude. With store, the
// raw residuals also go into the step vector at their rows.
void EvaluateBlockResiduals(bool store);
// After variable's value was moved from before: clamp it, store the move at
// the column's entry of the step vector and track the largest change.
void RecordVariableChange(std::int32_t column, std::int32_t variable, real before);
void ReduceNewtonStep();
void RestartSingularBlock();
void SolveBlockByNewton(std::int32_t block);
// Solves every block whose number lies in first..last, in block order.
void SolveBlockRange(std::int32_t first, std::int32_t last);
// Error 322: a block row without an equation or column without a variable.
void ReportBlockInconsistency();

// Sizes the current module's step vector for its unknowns (error 75 when memory is short).
bool AllocateStepVector();

} // namespace kav
