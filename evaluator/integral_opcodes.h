// The run-time side of INTEGRAL (opcode 251) and IntegralValue (249/3).
//
// INTEGRAL finds its record in the equation's integral list by the serial
// number among its operands. Over the runs of the Parametric table it gives
// the integral so far; with limits it also takes the limits and the step
// from the call into the integration slot at the first point of a stepping
// (and sizes the Integral Table), checks at later points that the limits
// stay put, and gives the integral up to the point being solved.
// IntegralValue(x, F) reads F at x from the Integral Table rows written so
// far, interpolating linearly.
#pragma once

#include "compiler/problem_model.h"
#include "evaluator/interpreter.h"

#include <cstdint>

namespace kav {

// 251: sub-code, integrand, variable number, serial number [, lower, upper, step].
HandlerOutcome RunIntegralOpcode(EvaluationFrame& f, std::int32_t opcode);
// 249/3: sub-code, x, variable number of F.
HandlerOutcome RunIntegralValue(EvaluationFrame& f);

// Rows of the Integral Table for a slot's limits: with an output increment,
// one row per increment (2 to 5001, the increment kept); without one, 101
// rows when the step varies, else one per step (2 to 5001), the increment
// then spreading the rows evenly over the range.
std::int32_t IntegralTableRows(real lower, real upper, bool automaticStep, real step, real& increment);
// Sizes the Integral Table for slot s of CurrentModule for this solve and
// puts each column's current value in row 1. False after an allocation
// failure (error 75, reported in its box).
bool PrepareIntegralTable(TIntegrationSlotRec& s);

// Registers both in the interpreter.
void InstallIntegralHandlers();

} // namespace kav
