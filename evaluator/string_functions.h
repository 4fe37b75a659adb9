// The interpreter's handlers of the functions that read or make texts
// (StringVal, String$, Lowercase$, Uppercase$, STRINGLEN, NLookupRows,
// CONCAT$, STRINGPOS, COPY$), of ConvertTEMP, of the ERROR and WARNING
// statements of Functions and Procedures, and of Convert when a unit is known
// only at run time. A text travels as its StringValueList index.
#pragma once

#include "evaluator/interpreter.h"

#include <cstdint>
#include <string>

namespace kav {

// Opcode 198: ERROR (sub-code 1) and WARNING (2).
HandlerOutcome RunMessageStatement(EvaluationFrame& f, std::int32_t opcode);
// Opcode 201: Convert.
HandlerOutcome RunConvert(EvaluationFrame& f, std::int32_t opcode);
// Opcode 250: COPY$ (1) and ConvertTEMP (2).
HandlerOutcome RunCopyAndConvertTemp(EvaluationFrame& f, std::int32_t opcode);
// The string members of opcode 247 (sub-codes 6, 7, 11..14) in real
// evaluation; the stack holds the sub-code and the argument.
HandlerOutcome RunOneArgumentString(EvaluationFrame& f, int subCode);
// The string members of opcode 249 (sub-codes 1, 2) in real evaluation.
HandlerOutcome RunTwoArgumentString(EvaluationFrame& f, int subCode);

// The text that ERROR and WARNING report: the message text with its XXX
// placeholder (XXXF2, XXXE3, XXXA4, XXXS, XXX$ ...) replaced by the value.
std::string FillMessagePlaceholder(const std::string& message, long double value);

// The number of rows of the table named (as written, blanks trimmed): a tab
// of the Lookup Table window by that name (case ignored), else the lookup
// file of that name. A table name that nothing has counts 0 rows; a file's
// name (NamesLookupFile) that is not there or not read leaves its error set.
// Installed by the table owner; NLookupRows stops with an error while it is
// missing.
inline std::int32_t (*NamedTableRowCount)(const std::string& name) = nullptr;

} // namespace kav
