// The opcodes that hand control to other code: a call of a user Function or
// Procedure (208) with the statement loop of its body, the comparison of IF
// statements (199), the locals of routine bodies (operand -3) and array
// elements with computed subscripts (234), a call of a Module (253), and calls
// of external procedures and functions (254, 255), which reach the user
// libraries through the hooks below.
#pragma once

#include "evaluator/interpreter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// Installs the handlers of this file into the interpreter's tables. Start-up
// and tests call it once; calling it again does no harm.
void RegisterUserCallHandlers();

// Runs the statements of routine k (its locals already hold the arguments).
// An error ends the run at the failing statement.
void RunRoutineStatements(std::int32_t k);

// An element of an array addressed by computed subscripts in a routine:
// the routine's local of that name (created when absent).
TLocalVarRec* FindOrCreateElementLocal(std::int32_t k, const std::string& upperName);

// ---- Hooks installed by the owners of what these opcodes reach.

// The external procedure with that sequence number: computes output (1-based)
// from the inputs. Returns false when no procedure has the number.
inline bool (*ExternalProcedureCaller)(std::int32_t sequence, const std::vector<real>& inputs,
                                        std::int32_t outputCount, std::int32_t output, real& result) = nullptr;
// The external function with that sequence number, called with the message
// buffer (in: the string argument's text or empty; out: a message from the
// routine, empty when none) and its arguments. False when no function has the number.
inline bool (*ExternalFunctionCaller)(std::int32_t sequence, std::string& message, const std::vector<real>& arguments,
                                       real& result) = nullptr;
// An assignment to a lookup-table cell in a routine's statement; installed by
// the table access. The statement's code computes the cell's value minus v.
inline void (*LookupCellAssigner)(HEquation statement, std::int32_t routine, real v) = nullptr;

} // namespace kav
