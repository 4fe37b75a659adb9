// Compile-time integer expressions: the subscripts of array elements (X[i+1]
// after i = 2 names the same variable as X[3]) and the limits of DUPLICATE
// loops and of SUM and PRODUCT ranges.
#pragma once

#include <string>
#include <string_view>

namespace kav {

// Called with position (1-based) on a "[": checks every index up to the
// matching "]", replaces those that hold names or operators by their values,
// and leaves position on the "]". usesNames is set when an index holds a name
// character. Returns the error number (0 when the subscript was folded).
// While an auxiliary equation is compiled the subscript is only skipped.
int EvaluateSubscript(std::string& text, int maxLength, int& position, bool& usesNames);
// The value of text[first..last] (1-based, inclusive), rounded half to even;
// 9999 with error 481 when it uses a local of the routine being compiled.
int EvaluateIndexText(const std::string& text, int first, int last);
// The value of a loop or range limit, or -1 after an error (227 names the command).
int EvaluateCommandLimit(std::string_view expression, std::string_view commandName);

} // namespace kav
