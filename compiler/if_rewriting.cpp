/*
 * Turns IF, ELSE and ENDIF lines into jumps and labels as they arrive, and later ties the jumps to
 * their targets. IfRewrite numbers an IF from IfCounter, pushes it on IfStack and compiles the
 * made statements at the current line's place. The node stays on the stack across lines, so a
 * later ELSE or ENDIF finds the innermost open IF. CheckRoutineLabels has to run once the
 * routine's statements are all compiled, because a jump made for an IF goes forward to a label
 * that does not exist yet. Failures travel in ErrorNumber.
 */
#include "compiler/if_rewriting.h"

#include "compiler/compile_summary.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_compiler.h"
#include "compiler/statements.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"

namespace kav {

namespace {

// The first IF of a routine has number 1 and so takes 30003 and 30004, the second 30005 and 30006;
// the step of 2 keeps the pairs apart.
std::int32_t ElseLabel(const TIfNode& node) { return kIfLabelBase + 2 * node.number; }
std::int32_t EndIfLabel(const TIfNode& node) { return kIfLabelBase + 1 + 2 * node.number; }

// Compiles one statement made here, at the line's place.
void CompileMadeStatement(const std::string& text)
{
    // The statement compiler takes its line by non-const reference, so it gets a copy. Every
    // statement made from one source line shares that line's start, number and end.
    std::string line = text;
    CompileEquationOrStatement(line, kMaxShortString, CurrentLineStart, CurrentLineNumber, CurrentLineEnd);
}

bool IsNameCharacter(char c)
{
    // Lower-case letters are not tested, so the text must be upper-cased first. Bytes from 128 up
    // count as parts of a name.
    const unsigned char u = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#' || u >= 128;
}

// The position of the word ELSE in the upper-cased line: a whole word
// followed by a blank or ending the line; npos when none.
std::size_t FindElse(const std::string& upper)
{
    // "ELSEIF" and "MYELSE" are passed over and the search goes on one character later; "Y=2 ELSE
    // Y=3" gives 4.
    for (std::size_t at = upper.find("ELSE"); at != std::string::npos; at = upper.find("ELSE", at + 1)) {
        const bool before = at == 0 || !IsNameCharacter(upper[at - 1]);
        const bool after = at + 4 == upper.size() || upper[at + 4] == ' ';
        if (before && after)
            return at;
    }
    return std::string::npos;
}

bool IsGoto(const TEquationRec* s) { return s && !s->code.empty() && s->code[0] == OperandGoto; }

TFunctionRec* Routine(std::int32_t k) { return k >= 1 && k <= kMaxFunctions ? FunctionTable[k] : nullptr; }

// The ELSE statements, which only their IF's branch block reaches.
std::vector<HEquation> OwnedElseStatements(const TFunctionRec& r)
{
    std::vector<HEquation> out;
    for (HEquation s = r.statements; s; s = s->next)
        if (const auto* branch = static_cast<const TIfBranchRec*>(s->statementBlock))
            if (branch->ownsElse && branch->elseStatement)
                out.push_back(branch->elseStatement);
    return out;
}

} // namespace

void CheckParentheses(const std::string& line)
{
    int depth = 0;
    for (char c : line) {
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
    }
    // A balanced line leaves ErrorNumber as it was, so the caller reads the outcome there.
    if (depth != 0)
        ErrorNumber = 1;
}

// As the first IF of a routine, "IF X>1 THEN Y=2 ELSE Y=3" is compiled as IFNOT X>1 THEN GOTO
// 30003, then Y=2, GOTO 30004, 30003:, Y=3 and 30004:. A block IF yields the same sequence, spread
// over several calls.
void IfRewrite(std::string& line, bool& handled)
{
    TrimBlanks(line);
    // Open only while the made statements are compiled; every way out of this method has to reset
    // it.
    LabelsAllowed = true;
    // Keywords are searched in upper but cut out of line at the same positions, so the two must be
    // changed together.
    std::string upper = UpperCase(line);
    const bool ifLine = upper.size() > 2 && upper.compare(0, 2, "IF") == 0 && (upper[2] == ' ' || upper[2] == '(');
    bool textAfterThen = false;
    if (ifLine) {
        CheckParentheses(line);
        if (ErrorNumber > 0) {
            LabelsAllowed = false;
            return;
        }
        // Past its labels' room an IF is refused as itself, not as the
        // GOTO made for it.
        if (IfCounter >= kMaxIfStatements) {
            SetError(484, std::to_string(kMaxIfStatements), "IF", std::to_string(CurrentLineNumber));
            LabelsAllowed = false;
            return;
        }
        if (RepeatCount > 0 && IfCounter >= kMaxIfStatementsBesideRepeat) {
            SetError(485, std::to_string(kMaxIfStatementsBesideRepeat), std::to_string(CurrentLineNumber));
            LabelsAllowed = false;
            return;
        }
        // Counted only after both limits have passed, and pushed before the GOTO is made, since
        // that GOTO takes its label from the top of the stack.
        ++IfCounter;
        IfStack.push_back({IfCounter, false});
        const auto then = upper.find(" THEN");
        const bool thenFollowed =
            then != std::string::npos && (then + 5 == upper.size() || upper[then + 5] == ' ' || upper[then + 5] == '{');
        if (!thenFollowed) {
            ErrorNumber = 91;
            LabelsAllowed = false;
            return;
        }
        const std::size_t restAt = then + 6;
        const std::string rest = restAt < line.size() ? line.substr(restAt) : std::string();
        // "IF X>1 THEN" becomes "IFNOT X>1 THEN GOTO 30003": the condition is negated, so the jump
        // skips the THEN part when it does not hold.
        std::string statement = line.substr(0, then + 5);
        statement.insert(2, "NOT");
        statement += " GOTO " + std::to_string(ElseLabel(IfStack.back()));
        CompileMadeStatement(statement);
        if (ErrorNumber > 0) {
            LabelsAllowed = false;
            return;
        }
        line = rest;
        TrimBlanks(line);
        // Text after THEN marks a one-line IF, which must be closed in this call; without it the
        // IF stays open for later lines.
        textAfterThen = !line.empty();
        upper = UpperCase(line);
    }

    // A second pass happens only for an ELSE with text behind it, which turns the line into ENDIF.
    while (!IfStack.empty() && !handled && ErrorNumber <= 0) {
        TIfNode& top = IfStack.back();
        const std::size_t elseAt = FindElse(upper);
        const bool endif = upper == "ENDIF" || upper.rfind("ENDIF ", 0) == 0;
        if (elseAt != std::string::npos && !endif) {
            // Remembered in the node because ENDIF, perhaps many lines later, has to choose its
            // label by it.
            top.hasElse = true;
            std::string before = line.substr(0, elseAt);
            TrimBlanks(before);
            if (!before.empty())
                CompileMadeStatement(before);
            if (ErrorNumber > 0)
                break;
            // Ends the THEN part. It must precede the ELSE label, or the THEN part would run on
            // into the ELSE statements.
            CompileMadeStatement("GOTO " + std::to_string(EndIfLabel(top)));
            if (ErrorNumber > 0)
                break;
            CompileMadeStatement(std::to_string(ElseLabel(top)) + ":");
            if (ErrorNumber > 0)
                break;
            std::string after = elseAt + 5 < line.size() ? line.substr(elseAt + 5) : std::string();
            TrimBlanks(after);
            if (!after.empty()) {
                CompileMadeStatement(after);
                // A one-line IF ... THEN ... ELSE ... closes itself.
                line = "ENDIF";
                upper = line;
            } else {
                // A bare ELSE leaves the IF on the stack; its statements follow on later lines
                // until ENDIF.
                line.clear();
                upper.clear();
                handled = true;
            }
            continue;
        }
        // A one-line IF without ELSE: the statement is followed by the label that IFNOT jumps to,
        // and the IF is closed at once.
        if (ifLine && textAfterThen && !endif) {
            CompileMadeStatement(line);
            if (ErrorNumber > 0)
                break;
            CompileMadeStatement(std::to_string(ElseLabel(top)) + ":");
            IfStack.pop_back();
            line.clear();
            handled = true;
            break;
        }
        if (endif) {
            // Without an ELSE the IFNOT jump still waits for the ELSE label, so ENDIF places that
            // one. With an ELSE that label is already placed, and the GOTO ending the THEN part
            // needs the other.
            CompileMadeStatement(std::to_string(top.hasElse ? EndIfLabel(top) : ElseLabel(top)) + ":");
            IfStack.pop_back();
            line.clear();
            handled = true;
            break;
        }
        // An ordinary statement inside an open IF is left in line, unhandled, for the caller.
        break;
    }
    LabelsAllowed = false;
    // Covers a block IF with nothing after THEN, which leaves the loop with an empty line.
    if (ErrorNumber <= 0 && line.empty())
        handled = true;
}

// Returns the number of matches and sets found to the first, or to null when there is none. A
// routine number out of range counts as no match.
std::int32_t CountLabelledStatements(std::int32_t k, std::int32_t n, HEquation& found)
{
    found = nullptr;
    const TFunctionRec* r = Routine(k);
    if (!r)
        return 0;
    std::int32_t count = 0;
    auto visit = [&](HEquation s) {
        if (s->label == n) {
            if (count == 0)
                found = s;
            ++count;
        }
    };
    for (HEquation s = r->statements; s; s = s->next)
        visit(s);
    for (HEquation s : OwnedElseStatements(*r))
        visit(s);
    return count;
}

// Binds GOTOs in order and stops at the first bad one; those before it stay bound.
void CheckRoutineLabels(std::int32_t k)
{
    TFunctionRec* r = Routine(k);
    if (!r)
        return;
    std::vector<HEquation> gotos;
    for (HEquation s = r->statements; s; s = s->next) {
        if (IsGoto(s))
            gotos.push_back(s);
        // GOTOs held in an IF's branch block are gathered as well, since walking the statement
        // list alone would leave their targets unset.
        if (const auto* branch = static_cast<const TIfBranchRec*>(s->statementBlock)) {
            if (IsGoto(branch->thenStatement))
                gotos.push_back(branch->thenStatement);
            if (IsGoto(branch->elseStatement))
                gotos.push_back(branch->elseStatement);
        }
    }
    for (HEquation g : gotos) {
        if (g->code.size() < 2)
            continue;
        const std::int32_t label = g->code[1];
        HEquation target = nullptr;
        const std::int32_t count = CountLabelledStatements(k, label, target);
        if (count == 1) {
            g->gotoTarget = target;
            continue;
        }
        if (count >= 2) {
            // IF labels start above 29999 and do not appear in the user's text, so these errors
            // carry no label number, unlike 92 and 341.
            if (label > 29999) {
                ErrorNumber = 218;
            } else {
                SetError(92, std::to_string(label));
            }
        } else if (label > 29999) {
            ErrorNumber = 90;
        } else {
            SetError(341, std::to_string(label));
        }
        CurrentLineStart = r->headerStart;
        CurrentLineEnd = r->headerEnd;
        return;
    }
}

} // namespace kav
