// Solving a module whose equations hold integrals over integration
// variables: instead of solving the blocks once, each integration variable
// is stepped from its lower to its upper limit, the blocks are solved at
// every point, the integrals accumulate after each solved point and the
// Integral Table rows that fall due are written. Several integration
// variables nest: slot 1 is outermost, each further slot is stepped through
// its whole range at every point of the one before. Initial-value
// differential problems written with INTEGRAL thus become repeated algebraic
// solves.
#pragma once

#include "runtime/number_text.h"

#include <cstdint>

namespace kav {

// The first block not yet covered by the stepping, kept for the whole
// integral solve of a module and read by the nested steppings.
inline std::int32_t IntegrationNextBlock = -1;

// The integral part of the block solve of CurrentModule (installed as
// StepIntegrationVariables of the solve sequence).
void SolveIntegralBlocks();
// The stepping loop of slot d, nesting slot d + 1.
void StepIntegrationVariable(std::int32_t d);
// The Integral Table rows due now that slot d has been solved at x.
void WriteIntegralTableRows(std::int32_t d, real x);
// Every equation-based integral over variable v: sum and previous integrand
// 0, step 1, no accumulated steps.
void ResetIntegralsOf(std::int32_t variable);
// Accumulates the step just solved for every equation-based integral over v,
// in equation order and list order.
void AccumulateIntegralsOf(std::int32_t variable);
// Lets each slot's block range take in the ranges of later slots that
// overlap its start (or contain it and reach further).
void WidenIntegrationRanges();

void InstallIntegralStepping();

} // namespace kav
