// Equation records of the compile in progress: creating the record of a line
// (or taking over the compiled record of an unchanged line from the previous
// compile), appending compiled code, and the reference records through which
// an equation or routine lists the names it refers to.
#pragma once

#include "compiler/problem_model.h"

#include <string>
#include <string_view>

namespace kav {

// Growth steps of the code buffers, in stored bytes.
constexpr std::int32_t kCodeStep = 200;            // code and reference lists: 50 words
constexpr std::int32_t kConstantsStep = 50;        // 5 values of 10 bytes
constexpr std::int32_t kStringConstantsStep = 20;  // 5 indices
constexpr std::int32_t kStoredRealSize = 10;

// Makes the record of a line the current equation and links it into the list
// of the scope being compiled. Returns true when the compiled record of an
// equal line was taken over from ReusableEquationList (then nothing needs to
// be compiled); false for a fresh record (the caller stores the line as its
// text when it compiles it) or when the record could not be had.
bool NewEquation(const std::string& line, std::int32_t place);
// Moves the first equation of ReusableEquationList whose stored text equals
// the line exactly into the current equation, registering its variables again.
bool ReuseCompiledEquation(const std::string& line);

// Appends one word to the current equation's code.
void EmitCode(std::int32_t value);
// Appends a value to the current equation's constant table / string-constant table.
bool AppendConstant(real value);
bool AppendStringConstant(std::int32_t index);

// Links a reference record at the end of the current equation's
// function-reference list / second reference list; nullptr is error 229.
void AppendFunctionReference(TReferenceRec* h);
void AppendSecondReference(TReferenceRec* h);
// Appends h to the current equation's list of Min, Max, Average and list SUM calls.
void AppendListCallReference(TReferenceRec* h);
// Creates a reference record and pushes it on the front of the list; returns
// it, or nullptr with error 229.
TReferenceRec* NewReferenceRec(std::int32_t kind, std::string_view name, TReferenceRec*& head);
// Appends one int to a reference record's list.
void AppendToReference(TReferenceRec* h, std::int32_t value);

// Makes sure the equation is compiled again at the next compile: its stored
// text gets a leading "~", which no line of text can equal.
void MarkEquationForRecompile(HEquation eq);

// Installed by the integral owner: registers again the integration variable
// of each integral record of a reused equation.
inline void (*RegisterIntegralVariables)(TIntegralRec* list) = nullptr;

} // namespace kav
