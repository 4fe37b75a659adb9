// The interpreter's handlers of the numeric built-in functions: elementary
// functions, min/max/Average/list sum, the one- and two-argument families,
// Bessel functions, if(A,B,X,Y,Z), UnitSystem, the complex-number functions
// and PolarToRect. They take their operands from the evaluation frame's
// stacks and leave the result in the lowest slot the call used (the sub-code's
// slot where the call has one). The numerical kernels are in
// elementary_functions.h, bessel.h and complex_arith.h.
#pragma once

#include "evaluator/interpreter.h"

#include <cstdint>

namespace kav {

// Set by every function whose result depends on the unit settings (the
// angle-dependent functions here, the property calls elsewhere).
inline bool UnitSettingsUsed = false;

// Registers the handlers of every built-in function opcode (these and the
// string functions, ERROR/WARNING and Convert of string_functions.h) in
// OpcodeHandlers. Start-up and tests call it once.
void InstallBuiltinFunctionHandlers();

// The handler of the elementary functions (225..240 but 233 and 234): the
// function of the top value in place; errors 6 and 8 end the evaluation with
// the function's value as the result.
HandlerOutcome RunElementary(EvaluationFrame& f, std::int32_t opcode);
// Whether an elementary function's value depends on the unit system's angles
// (it then sets UnitSettingsUsed).
bool AngleDependent(std::int32_t opcode);

// Whether the current UnitSystem has the setting of UnitSystemKeywords entry
// k (1 SI ... 14 R); false for any other k.
bool UnitSystemHasSetting(std::int64_t k);

// The value that a failing built-in leaves: error 261 ("%%1 not implemented
// for complex numbers.") with what as %%1, the error marker in the lowest of
// the consumed slots (consumed values counted from the top) as the result.
void SetNoComplexForm(EvaluationFrame& f, int consumed, const char* what);
// Error 9 when fewer than n values are on the value stack.
bool HasOperands(EvaluationFrame& f, int n);
// The value at offset k below the top (0 the top), rounded to an integer.
std::int64_t RoundedOperand(const EvaluationFrame& f, int k);

// The INTEGRALVALUE member of the two-argument family (249/3) belongs to the
// integral owner; while it is not installed the call stops with an error.
inline HandlerOutcome (*IntegralValueHandler)(EvaluationFrame& f) = nullptr;

} // namespace kav
