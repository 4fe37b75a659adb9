// Calls of the built-in functions in the expression compiler: the name is
// found in BuiltinFunctionTable, the argument count is checked, the function's
// special compiler rewrites its arguments (units, table access, lists, ERROR
// and WARNING), and the name becomes one opcode character with the sub-code
// inserted as the first argument. CompileExpression then reads the rewritten
// call. Positions are 1-based in the working text.
//
// Some calls need parts that other compilers and the tables own (SUM and
// PRODUCT loops, INTEGRAL, lookup tables and their columns, array ranges in
// lists). They are reached through the hooks below; while one is not
// installed, a call that needs it is refused with the "not handled yet" error.
#pragma once

#include "compiler/expression_compiler.h"
#include "tables/table_kinds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// What ScanCallArguments found between a call's "(" and its partner ")".
struct CallArguments {
    int count = 0;          // separators at depth 1 outside brackets, plus 1
    int open = 0;           // position of the "(" that opens the list
    int close = 0;          // position of the ")" that closes it; 0 when the text ended first
    int lastSeparator = 0;  // the last argument separator at depth 1 outside brackets; 0 when none
    int firstBracket = 0;   // the first "["; 0 when none
    // With capture: the StringValueList index of the string literal cut out
    // (0 when there was none); -1 when the first argument is a string variable.
    std::int32_t firstArgumentString = 0;
};

// Scans the argument list whose "(" stands at open. With capture, the first
// string literal is cut out of the list (with a separator next to it) and
// stored. With a reference, one value per argument is appended to it (0, or
// for an array range its string index for the first element and -1 for each
// further one; the count grows by the further elements). Errors 162 (a quote
// without partner) and 1 (the list is not closed).
CallArguments ScanCallArguments(std::string& text, int open, bool capture, TReferenceRec* reference);
// The argument texts of a scanned, closed call (split at the separators at
// depth 1 outside brackets and string literals); empty when it is not closed.
std::vector<std::string> CallArgumentTexts(const std::string& text, const CallArguments& call);
// Replaces the call's whole argument list by the texts joined with ArgumentSeparator.
void ReplaceCallArguments(std::string& text, const CallArguments& call, const std::vector<std::string>& args);

// The BuiltinCallCompiler of the expression compiler: claims a built-in
// function (or PI) and rewrites the call; false when the name is not one.
bool CompileBuiltinCall(std::string& text, int maxLength, int& position, const NameInText& name);

constexpr std::int32_t kParametricTableId = -1001;

// A column argument of a table function: the text that replaces it and
// whether the column was given by a name, a column number or a string
// variable (named) rather than by a numeric expression.
struct ColumnArgument {
    std::string text;
    bool named = false;
};
ColumnArgument ResolveTableColumnArgument(std::string t, std::int32_t table, int tableKind, bool nameRequired);

// The table-access rewrites: Lookup, LookupCol, LookupRow (opcodes 244..246),
// Interpolate and Differentiate (241), IntegralValue (249/3) and the column
// of TableValue (252). Each works on the call whose arguments call describes.
void CompileLookupCall(int opcode, std::string& text, int maxLength, const CallArguments& call);
void CompileInterpolateCall(std::string& text, int maxLength, const CallArguments& call);
void CompileIntegralValueCall(std::string& text, int maxLength, const CallArguments& call);
void CompileTableValueColumn(std::string& text, int maxLength, const CallArguments& call);

// Installs the built-in call compiler and the complex-mode variable compiler
// into the expression compiler (start-up and tests call this once the
// function table is built).
void InstallBuiltinFunctionCompilers();

// ---- Hooks installed by the owners of the parts these calls need.

// SUM ("+") or PRODUCT ("*") in index-loop form: unrolls the loop into
// ContinuationChunks. Sets message 233 when the call is not in that form.
inline void (*SumProductExpander)(char op, std::string& text, int maxLength, const NameInText& name,
                                  const CallArguments& call) = nullptr;
// INTEGRAL(f, X [, a, b [, step]]) after its argument count was checked.
inline void (*IntegralCallCompiler)(std::string& text, int maxLength, const NameInText& name,
                                    const CallArguments& call) = nullptr;
// The table identifier of a table name (-k a Lookup tab, -1001 the Parametric
// table, k > 0 a lookup file); 0 with an error set when there is none.
inline std::int32_t (*LookupTableFinder)(const std::string& name) = nullptr;
// The column of a table whose title (up to its first carriage return, case
// ignored) is name: k >= 1, 0 when no column has it, -1 when the table window
// of that kind does not exist.
inline int (*TableColumnFinder)(std::int32_t table, int tableKind, const std::string& name) = nullptr;
// The caption of the first tab of the Parametric table window.
inline std::string (*ParametricFirstTabCaption)() = nullptr;
// The elements of an array range written in a list of arguments (X[1..3]):
// how many there are and the StringValueList index of the range's string form.
// False with an error set when the range cannot be expanded.
inline bool (*ListRangeExpander)(const std::string& rangeName, int& elementCount,
                                 std::int32_t& rangeStringIndex) = nullptr;

} // namespace kav
