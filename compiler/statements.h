// The statements of Function and Procedure bodies: assignments (":="),
// IF ... THEN ... ELSE on one line, REPEAT ... UNTIL, labels and GOTO. Every
// statement becomes one record of the routine's statement list; an IF becomes
// a condition record (its code leaves 1 when the condition holds, 0 when not)
// owning a branch block that names the statement to run in either case.
//
// A condition is rewritten into calls of the comparison opcode before it is
// compiled: x<y becomes 199(1,x,y), (c1) AND (c2) becomes (199(7,c1,c2)), and
// the record's equation is that call = 0.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// The branch block of an IF statement's condition record.
struct TIfBranchRec {
    HEquation thenStatement = nullptr;  // run when the condition holds
    HEquation elseStatement = nullptr;  // the ELSE statement, or the statement after the IF
    // The ELSE statement is in no statement list (the THEN statement's next
    // one is the statement after the IF): the block owns it.
    bool ownsElse = false;
};

// REPEAT numbers whose UNTIL has not been met, the last on top.
inline std::vector<std::int32_t> RepeatLabelStack;
// REPEAT statements met in the routine so far; the k-th REPEAT's label is 32000 + k.
inline std::int32_t RepeatCount = 0;
// While set any label is accepted (REPEAT and the IF rewriting make labels).
inline bool LabelsAllowed = false;
// The branch block whose following statement has not been compiled yet.
inline TIfBranchRec* PendingIfRecord = nullptr;
// The condition record compiled last.
inline HEquation LastIfCondition = nullptr;
// The last IF had an ELSE.
inline bool ElseSeen = false;
// Set while the condition of an IF statement is compiled.
inline bool CompilingIfCondition = false;

// The first label of user statements beyond which only generated ones lie.
constexpr std::int32_t kRepeatLabelBase = 32000;
constexpr std::int32_t kRoutineEndLabel = 99999;
// The largest label a GOTO names.
constexpr std::int32_t kMaxGotoLabel = 32766;
// The REPEAT loops one routine holds: the k-th one's UNTIL goes to 32000 + k.
constexpr std::int32_t kMaxRepeatStatements = kMaxGotoLabel - kRepeatLabelBase;

// Clears the statement compiler's state, as every compile starts.
void ResetStatementState();

// Run in this order for a statement line of a routine body.
void RewriteRepeatUntil(std::string& line, int maxLength);
void CompileLabelPrefix(std::string& line, int maxLength, std::int32_t start, std::int32_t place, std::int32_t end);
void CompileIfStatement(std::string& line, std::int32_t start, std::int32_t place, std::int32_t end);
// All three, as the equation compiler hands over a statement line.
void CompileRoutineStatement(std::string& line, int maxLength, std::int32_t start, std::int32_t place,
                             std::int32_t end);

// Run for each new statement record before its expression is compiled.
// CompileGotoStatement returns true when the line was a GOTO statement
// (complete, or refused with an error).
bool CompileGotoStatement(std::string& line);
void CheckAssignmentOperator(std::string& line);
void CompileStatementLabel(std::string& line, bool condition);

// Links a pending IF to the statement just compiled.
void ResolvePendingIf(TIfBranchRec*& record);

// "(" condition ")", with "=1" added when it compares nothing.
std::string WrapCondition(const std::string& condition);
// Turns the comparisons, AND and OR of a wrapped condition into calls of the
// comparison opcode and appends "=0" (error 89 when an operator has no group).
void CompileCondition(std::string& condition, int maxLength, bool negation);
// Converts the operator at the 1-based position p into a comparison call of code c.
void InsertComparison(std::string& text, int p, int c);

// Installs the statement compilers into the equation compiler.
void InstallStatementCompilers();

} // namespace kav
