// Array elements in equations and statements. The language has no array
// type: X[1] and X[1,3] are plain variables whose names carry their
// subscripts, and a subscript written as an expression is folded to its value
// while compiling (index_expressions.h). Two cases need more:
// - inside a Function or Procedure, a subscript that uses a local is known
//   only when the statement runs; the element becomes a call of ARRAYELMT,
//   which finds the element by name at run time;
// - a range X[1..3] written where a list of values is accepted stands for its
//   elements, one operand each (name_lists.h does the expansion).
#pragma once

#include "compiler/expression_compiler.h"

#include <string>

namespace kav {

// Turns the element X[s1,s2] that stands at name.first..name.last into
// ARRAYELMT('X', s1, s2) (the array name upper-cased, in quotes) and leaves
// the position just before it, so that the call compiler reads it next and
// appends the argument count. Error 42 when the line would grow too long.
void RewriteArrayElementCall(std::string& text, int maxLength, int& position, const NameInText& name);

// The operands of a range X[a..b] in a list of values: in complex mode each
// element is emitted as a variable of its own; otherwise as name_lists.h
// expands ranges.
void CompileRangeOperands(std::string& text, int maxLength, int& position, const NameInText& name);

// Installs the computed-subscript and range compilers into the expression
// compiler and the range expansion into the call compiler.
void InstallArrayCompilers();

} // namespace kav
