// The equation check and the expression compiler: the text of one equation
// (or assignment of a Function or Procedure) becomes postfix CompiledCode.
//
// CheckEquationText checks the text as a whole and rewrites lhs = rhs into
// the residual form "(" lhs ")=(" rhs ")" + EndMark; CompileExpression then
// reads the rewritten text once from left to right with an operator stack.
// Operand compilers rewrite the working text in place (a call's name becomes
// one opcode character, arguments are inserted or removed) and
// CompileExpression reads the rewritten characters; so precedence, signs and
// the offsets used to show an error depend on that text. Positions in the
// working text are 1-based.
#pragma once

#include "compiler/problem_model.h"
#include "runtime/error_state.h"

#include <deque>
#include <string>
#include <vector>

namespace kav {

constexpr int kMaxWorkingText = 255;

// A name as CompileName found it in the working text.
struct NameInText {
    int first = 0;                     // position of its first character
    int last = 0;                      // position of its last character
    std::string name;                  // as written (subscripts folded)
    std::string upperName;
    bool argumentListFollows = false;  // "(" comes next
    bool computedSubscript = false;    // inside a routine: a subscript known only at run time
};

// One reference record per user Function call whose opcode has not been
// emitted yet (owned here until moved to the equation).
inline std::vector<TReferenceRec*> PendingReferences;
// Text chunks made by the SUM and PRODUCT expansion, consumed at each
// ContinuationMark.
inline std::deque<std::string> ContinuationChunks;

// Frees what a failed equation left on PendingReferences.
void ClearPendingReferences();

void CheckEquationText(std::string& text, int maxLength, HEquation eq);
void CompileExpression(std::string& text, int maxLength, HEquation eq);

// Appends to the current equation's constant table (string-constant table)
// and emits OperandConstant (OperandString).
void AddConstantOperand(real value);
void AddStringOperand(std::int32_t index);

// Operand compilers: each starts at position and leaves it on the operand's
// last character (or, after rewriting a call, just before its opcode character).
void CompileNumber(std::string& text, int maxLength, int& position);
void CompileStringLiteral(std::string& text, int maxLength, int& position);
void CompileName(std::string& text, int maxLength, int& position);

// Moves the top of PendingReferences to the current equation's call
// references and emits OpUserFunction; error 229 when none is pending.
void EmitUserFunctionCall();

// Claims the name of a called Module: the name becomes the OpModuleCall
// character and the equation records the Module's number.
bool CompileModuleNameReference(std::string& text, int maxLength, int& position, const NameInText& name);

// Compilers of the parts that the expression compiler hands names to. Each
// claim compiler returns whether it claimed the name (then the position is
// left just before the inserted opcode character); an operand compiler emits
// the operand. While one is not installed, a name it would have to take is
// refused with a "not handled yet" error rather than compiled wrongly.
using NameClaimCompiler = bool (*)(std::string& text, int maxLength, int& position, const NameInText& name);
using NameOperandCompiler = void (*)(std::string& text, int maxLength, int& position, const NameInText& name);
inline NameClaimCompiler BuiltinCallCompiler = nullptr;           // built-in functions and PI
inline NameClaimCompiler ExternalFunctionCallCompiler = nullptr;  // functions of user libraries
inline NameClaimCompiler PropertyCallCompiler = nullptr;          // property functions
inline NameClaimCompiler UserFunctionCallCompiler = nullptr;      // Functions and Procedures
inline NameOperandCompiler ComplexVariableCompiler = nullptr;     // variables in complex mode
inline NameOperandCompiler RangeOperandCompiler = nullptr;        // array ranges X[a..b]
inline NameOperandCompiler ComputedSubscriptCompiler = nullptr;   // X[i] with i known only at run time

} // namespace kav
