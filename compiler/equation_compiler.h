// The one entry through which every line of equation text reaches the
// compiler. An equation (or an assignment of a Function or Procedure) gets
// its record, made anew or taken over unchanged from the previous compile,
// and its code; afterwards an equation that fixes a variable to a constant is
// recognised (the variable is then known without entering the solver), and a
// line's {[units]} comment or named constant gives its variable units.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>
#include <string>

namespace kav {

// Compilers of the statements that are not plain equations; while one is
// not installed, what it would compile is refused with a "not handled yet"
// error. CALL statements:
inline void (*CallStatementCompiler)(std::string& line, int maxLength) = nullptr;
// A statement of a Function or Procedure body (REPEAT/UNTIL, labels, IF and
// the plain assignments, which come back through CompileEquation):
inline void (*RoutineStatementCompiler)(std::string& line, int maxLength) = nullptr;
// GOTO, the assignment operator and a label at the head of a new statement of
// a routine; returns true when the statement is complete (then nothing more
// is compiled), and may leave the line empty.
inline bool (*RoutineStatementPrefixCompiler)(std::string& line, int maxLength) = nullptr;

// Compiles one line into CurrentEquation and its module or routine; start
// and end are the line's character offsets in the Equations window's text,
// place its line number.
void CompileEquationOrStatement(std::string& line, int maxLength, std::int32_t start, std::int32_t place,
                                std::int32_t end);
// Compiles one equation or assignment; condition is set only for the
// condition of an IF statement.
void CompileEquation(std::string& line, int maxLength, std::int32_t start, bool condition, std::int32_t place,
                     std::int32_t end);

void DetectConstantAssignment();
// Fixes variable n of CurrentModule at v (messages 309, 310).
void SetVariableKnownValue(real v, std::int32_t n);
// Marks local n of the open routine as known at compile time with value v.
bool SetLocalKnownValue(std::int32_t n, real v);
void ApplyEquationUnits();
// Limits given by other variables take those variables' values.
void UpdateLimitsFromSources(std::int32_t n);

} // namespace kav
