// Block IF statements of Functions and Procedures (IF ... THEN on one line,
// ELSE, ENDIF on later lines) and one-line IF ... THEN ... ELSE ... are
// rewritten into the one conditional the statement compiler knows,
// IFNOT condition THEN GOTO label, plus GOTO and label statements. The k-th IF
// of a routine uses the labels 30001 + 2k (ELSE) and 30002 + 2k (ENDIF). At
// the end of the text every GOTO is bound to the statement with its label.
#pragma once

#include "compiler/problem_model.h"
#include "compiler/statements.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// One open IF of the routine being compiled.
struct TIfNode {
    std::int32_t number = 0;  // from IfCounter
    bool hasElse = false;
};
inline std::vector<TIfNode> IfStack;
inline std::int32_t IfCounter = 0;
// The k-th IF of a routine takes the labels kIfLabelBase + 2k (ELSE) and
// kIfLabelBase + 1 + 2k (ENDIF).
constexpr std::int32_t kIfLabelBase = 30001;
// The IF statements one routine holds: the last one's labels end at the
// largest label a GOTO names.
constexpr std::int32_t kMaxIfStatements = (kMaxGotoLabel - (kIfLabelBase + 1)) / 2;
// Beside REPEAT loops, whose labels start above kRepeatLabelBase, the IF
// statements whose labels stay below them.
constexpr std::int32_t kMaxIfStatementsBesideRepeat = (kRepeatLabelBase - (kIfLabelBase + 1)) / 2;

// Rewrites and compiles an IF, ELSE or ENDIF line (or the IF part of a
// line); marks the line handled when nothing is left of it.
void IfRewrite(std::string& line, bool& handled);
// Error 1 when the parentheses of the line do not match.
void CheckParentheses(const std::string& line);

// Binds the GOTO statements of routine k to their labels: errors 92, 218
// (a label used twice), 341, 90 (a label not found), placed at the routine's header.
void CheckRoutineLabels(std::int32_t k);
// The statements of routine k whose label is n.
std::int32_t CountLabelledStatements(std::int32_t k, std::int32_t n, HEquation& found);

} // namespace kav
