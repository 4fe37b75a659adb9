// SUM and PRODUCT in index-loop form, and INTEGRAL calls, as the built-in
// call compiler hands them over once their argument count is checked.
//
// SUM(expr, i=l, u) is unrolled while compiling: u-l+1 copies of the summand,
// the index written out as its value, joined by "+" (PRODUCT: "*"). The
// copies go to ContinuationChunks and the expression compiler reads them one
// after the other, so the code is 195, term, term, 5, ..., 197, 197, 4.
//
// INTEGRAL(f, X [, a, b [, step]]) gets its integration variable resolved to
// a variable number, a serial number (88881 for the first INTEGRAL of an
// equation, one more for each further one), an integral record and, with
// limits, the integration slot of its variable; a call without a step gets the
// step 999 (automatic).
#pragma once

#include "compiler/builtin_calls.h"
#include "compiler/integrals.h"

#include <string>

namespace kav {

// The integral record created last.
inline TIntegralRec* LastIntegral = nullptr;

// The step argument that stands for an automatic step.
constexpr int kAutomaticStepArgument = 999;

// Unrolls SUM (op "+") or PRODUCT (op "*") in index-loop form; the working
// text is cut after the call's "(" and ends with ContinuationMark. Message
// 233 (left for the caller) when the call is not in that form; 224, 227,
// 231, 235 and 42 otherwise.
void ExpandSumProduct(char op, std::string& text, int maxLength, const NameInText& name, const CallArguments& call);

// Rewrites INTEGRAL(f, X ...) into INTEGRAL(f, n, serial ...) and makes its
// record. Messages 24, 25, 71, 254, 255 and 42.
void CompileIntegralCall(std::string& text, int maxLength, const NameInText& name, const CallArguments& call);

// Installs both into the built-in call compiler.
void InstallSumProductCompilers();

} // namespace kav
