#include "compiler/statements.h"

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_compiler.h"
#include "compiler/equation_records.h"
#include "compiler/if_rewriting.h"
#include "compiler/variable_table.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/compiler_flags.h"
#include "settings/preferences.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <tuple>

namespace kav {

namespace {

// Byte of the preferences record: Functions may assign with "=".
constexpr std::size_t kPrefAllowEqualSign = 5;

bool StartsWith(const std::string& upper, std::string_view prefix)
{
    return upper.size() >= prefix.size() && upper.compare(0, prefix.size(), prefix) == 0;
}

bool AllDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Digits and blanks only, with at least one digit: the text before a label's ":".
bool IsLabelText(std::string_view s)
{
    bool digit = false;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != ' ')
            return false;
    }
    return digit;
}

// The value of a run of digits; a value too long to be a label counts as
// 2^31 - 1, which no label reaches.
std::int64_t DigitsValue(std::string_view s)
{
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            continue;
        v = v * 10 + (c - '0');
        if (v > 0x7FFFFFFF)
            return 0x7FFFFFFF;
    }
    return v;
}

void FreeBranchBlock(void*& block)
{
    auto* branch = static_cast<TIfBranchRec*>(block);
    if (branch && branch->ownsElse)
        delete branch->elseStatement;
    delete branch;
    block = nullptr;
}

void RespellKeyword(const std::string& line, std::size_t at, std::size_t length, std::int32_t start)
{
    if (at + length > line.size())
        return;
    ApplyNameCaseInEquations(line.substr(at, length), {}, start + static_cast<int>(at), ncKeyword, line);
}

// The comparison codes of the plain IF and of IFNOT, by operator.
struct ComparisonOperator {
    const char* text;
    int plain;
    int negated;
};
constexpr ComparisonOperator kComparisons[] = {
    {"<=", 3, 2}, {">=", 4, 1}, {"<>", 6, 5}, {"<", 1, 4}, {">", 2, 3}, {"=", 5, 6},
};

void InsertAt(std::string& text, int q, std::string_view what)
{
    // q is 1-based: the inserted text begins at position q.
    const std::size_t at = q < 1 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(q - 1), text.size());
    text.insert(at, what);
}

// CompileEquation at the statement's place, reporting whether a record was made.
bool CompileStatementEquation(std::string line, std::int32_t start, bool condition, std::int32_t place,
                              std::int32_t end)
{
    const HEquation before = CurrentEquation;
    const bool savedCondition = CompilingIfCondition;
    const bool savedGenerated = GeneratedLine;
    CompilingIfCondition = condition;
    // The condition carries the comparison opcode character made here.
    if (condition)
        GeneratedLine = true;
    CompileEquation(line, kMaxShortString, start, condition, place, end);
    CompilingIfCondition = savedCondition;
    GeneratedLine = savedGenerated;
    return CurrentEquation != before && CurrentEquation != nullptr;
}

} // namespace

void ResetStatementState()
{
    RepeatLabelStack.clear();
    RepeatCount = 0;
    LabelsAllowed = false;
    PendingIfRecord = nullptr;
    LastIfCondition = nullptr;
    ElseSeen = false;
    CompilingIfCondition = false;
}

void RewriteRepeatUntil(std::string& line, int /*maxLength*/)
{
    const std::string upper = UpperCase(line);
    if (StartsWith(upper, "REPEAT")) {
        // A REPEAT past its labels' room is refused as itself, not as the
        // GOTO its UNTIL would make.
        if (RepeatCount >= kMaxRepeatStatements) {
            SetError(484, std::to_string(kMaxRepeatStatements), "REPEAT", std::to_string(CurrentLineNumber));
            return;
        }
        // The IF statements before it took the labels it would take.
        if (IfCounter > kMaxIfStatementsBesideRepeat) {
            SetError(485, std::to_string(kMaxIfStatementsBesideRepeat), std::to_string(CurrentLineNumber));
            return;
        }
        ++RepeatCount;
        RepeatLabelStack.push_back(RepeatCount);
        line = std::to_string(kRepeatLabelBase + RepeatCount) + ":";
        LabelsAllowed = true;
        return;
    }
    if (StartsWith(upper, "UNTIL")) {
        if (RepeatLabelStack.empty()) {
            PendingHelpContext = 177;
            ErrorNumber = 80;
            return;
        }
        const std::int32_t k = RepeatLabelStack.back();
        RepeatLabelStack.pop_back();
        line = "IFNOT " + line.substr(5) + " THEN GOTO " + std::to_string(kRepeatLabelBase + k);
    }
}

void CompileLabelPrefix(std::string& line, int /*maxLength*/, std::int32_t start, std::int32_t place,
                        std::int32_t end)
{
    const auto colon = line.find(':');
    // The ":" of ":=" is an assignment, not a label (3 := y is a bad target).
    if (colon == std::string::npos || !IsLabelText(std::string_view(line).substr(0, colon)) ||
        (colon + 1 < line.size() && line[colon + 1] == '='))
        return;
    std::string label = line.substr(0, colon + 1);
    CompileIfStatement(label, start, place, end);
    if (ErrorNumber > 0)
        return;
    line = line.substr(colon + 1);
    TrimBlanks(line);
}

void CompileIfStatement(std::string& line, std::int32_t start, std::int32_t place, std::int32_t end)
{
    const std::string upper = UpperCase(line);
    auto keywordFollows = [&](std::size_t n) {
        return upper.size() > n && (upper[n] == ' ' || upper[n] == '(');
    };
    std::size_t keyword = 0;
    bool negation = false;
    if (StartsWith(upper, "IFNOT") && keywordFollows(5)) {
        keyword = 5;
        negation = true;
    } else if (StartsWith(upper, "IF") && keywordFollows(2)) {
        keyword = 2;
    } else {
        CompileStatementEquation(line, start, false, place, end);
        ResolvePendingIf(PendingIfRecord);
        return;
    }

    std::size_t then = std::string::npos;
    for (std::size_t at = upper.find("THEN ", keyword); at != std::string::npos; at = upper.find("THEN ", at + 1))
        if (at > keyword && (upper[at - 1] == ' ' || upper[at - 1] == ')')) {
            then = at;
            break;
        }
    if (then == std::string::npos) {
        ErrorNumber = 91;
        return;
    }

    std::string condition = line.substr(keyword, then - keyword);
    TIfBranchRec* aside = PendingIfRecord;
    TIfBranchRec* branch = nullptr;
    try {
        branch = new TIfBranchRec();
    } catch (const std::bad_alloc&) {
        ErrorNumber = 75;
        return;
    }
    PendingIfRecord = branch;

    condition = WrapCondition(condition);
    CompileCondition(condition, kMaxShortString, negation);
    if (ErrorNumber > 0) {
        PendingIfRecord = aside;
        delete branch;
        return;
    }
    const bool made = CompileStatementEquation(condition, start, true, place, end);
    if (ErrorNumber > 0) {
        PendingIfRecord = aside;
        delete branch;
        return;
    }
    LastIfCondition = made ? CurrentEquation : nullptr;
    ResolvePendingIf(aside);
    if (!made) {
        PendingIfRecord = nullptr;
        delete branch;
        ErrorNumber = 314;
        return;
    }
    if (LastIfCondition->statementBlock)
        FreeBranchBlock(LastIfCondition->statementBlock);
    LastIfCondition->statementBlock = branch;

    const std::string rest = line.substr(then + 5);
    const auto elseAt = UpperCase(rest).find(" ELSE ");
    ElseSeen = elseAt != std::string::npos;
    const std::string thenPart = ElseSeen ? rest.substr(0, elseAt) : rest;
    if (CompileStatementEquation(thenPart, start, false, place, end))
        branch->thenStatement = CurrentEquation;
    if (ErrorNumber > 0)
        return;
    if (ElseSeen) {
        const HEquation beforeElse = CurrentEquation;
        if (CompileStatementEquation(rest.substr(elseAt + 6), start, false, place, end)) {
            // The block is the ELSE statement's one owner from now on, even
            // when its compile failed: it leaves the statement list at once.
            if (beforeElse && beforeElse->next == CurrentEquation)
                beforeElse->next = nullptr;
            branch->elseStatement = CurrentEquation;
            branch->ownsElse = true;
        }
        if (ErrorNumber > 0)
            return;
    }

    RespellKeyword(line, 0, keyword, start);
    RespellKeyword(line, then, 4, start);
    if (ElseSeen)
        RespellKeyword(line, then + 5 + elseAt + 1, 4, start);
    if (branch->thenStatement)
        branch->thenStatement->next = nullptr;
}

void CompileRoutineStatement(std::string& line, int maxLength, std::int32_t start, std::int32_t place,
                             std::int32_t end)
{
    RewriteRepeatUntil(line, maxLength);
    if (ErrorNumber > 0)
        return;
    CompileLabelPrefix(line, maxLength, start, place, end);
    if (ErrorNumber > 0 || line.empty())
        return;
    CompileIfStatement(line, start, place, end);
}

bool CompileGotoStatement(std::string& line)
{
    const std::string upper = UpperCase(line);
    if (!StartsWith(upper, "GOTO "))
        return false;
    std::string label = line.substr(5);
    RemoveBlanks(label);
    if (label.size() >= 6 || !AllDigits(label)) {
        ErrorNumber = 87;
        return true;
    }
    const std::int64_t n = DigitsValue(label);
    if (n < 1 || n > kMaxGotoLabel) {
        PendingHelpContext = 324;
        ErrorNumber = 87;
        return true;
    }
    EmitCode(OperandGoto);
    EmitCode(static_cast<std::int32_t>(n));
    return true;
}

void CheckAssignmentOperator(std::string& line)
{
    const auto assign = line.find(":=");
    if (assign != std::string::npos) {
        line.erase(assign, 1);
        return;
    }
    if (line.find('=') == std::string::npos)
        return;
    if (Preferences.U8(kPrefAllowEqualSign) != 0 || CompilingLibraryFile)
        return;
    PendingHelpContext = 210;
    ErrorNumber = 88;
}

void CompileStatementLabel(std::string& line, bool condition)
{
    const auto colon = line.find(':');
    if (colon != std::string::npos && AllDigits(std::string_view(line).substr(0, colon))) {
        const std::int64_t n = DigitsValue(std::string_view(line).substr(0, colon));
        if (LabelsAllowed || n == kRoutineEndLabel || (n >= 1 && n <= 30000 + RepeatCount)) {
            if (CurrentEquation)
                CurrentEquation->label = static_cast<std::int32_t>(n);
            line = line.substr(colon + 1);
        } else {
            PendingHelpContext = 324;
            ErrorNumber = 86;
            return;
        }
    }
    if (condition || line.empty())
        return;
    const auto equals = line.find('=');
    std::string target = line.substr(0, equals);
    const std::string upperTarget = UpperCase(target);
    const std::int32_t before = ErrorNumber;
    CheckVariableName(target);
    if (ErrorNumber == 481) {
        ErrorNumber = before;
        PendingHelpContext = 0;
    } else if (ErrorNumber != 0 && ErrorNumber != 100) {
        if (StartsWith(upperTarget, "LOOKUP(") || StartsWith(upperTarget, "LOOKUP$")) {
            ErrorNumber = before;
            PendingHelpContext = 0;
        } else {
            PendingHelpContext = 147;
            ErrorNumber = 33;
        }
    }
}

void ResolvePendingIf(TIfBranchRec*& record)
{
    if (record && ErrorNumber <= 0) {
        if (!ElseSeen)
            record->elseStatement = CurrentEquation;
        if (record->thenStatement)
            record->thenStatement->next = CurrentEquation;
    }
    if (record == PendingIfRecord)
        PendingIfRecord = nullptr;
    record = nullptr;
}

std::string WrapCondition(const std::string& condition)
{
    std::string wrapped = "(" + condition;
    if (condition.find_first_of("=<>") == std::string::npos)
        wrapped += "=1";
    return wrapped + ")";
}

void InsertComparison(std::string& text, int p, int c)
{
    text[p - 1] = ArgumentSeparator;
    int g = 0;
    int depth = 0;
    for (int i = p - 1; i >= 1; --i) {
        const char ch = text[i - 1];
        if (ch == ')') {
            ++depth;
        } else if (ch == '(') {
            if (depth == 0) {
                g = i;
                break;
            }
            --depth;
        }
    }
    if (g == 0) {
        PendingHelpContext = 176;
        ErrorNumber = 89;
        return;
    }
    const bool logical = c == 7 || c == 8;
    if (logical) {
        const auto open = text.find('(', static_cast<std::size_t>(p));
        if (open == std::string::npos) {
            text += ')';
        } else {
            int level = 0;
            std::size_t partner = std::string::npos;
            for (std::size_t i = open; i < text.size(); ++i) {
                if (text[i] == '(')
                    ++level;
                else if (text[i] == ')' && --level == 0) {
                    partner = i;
                    break;
                }
            }
            if (partner == std::string::npos)
                text += ')';
            else
                text.insert(partner + 1, 1, ')');
        }
    }
    int q = g;
    if (g >= 2 && static_cast<unsigned char>(text[g - 2]) == OpCompare)
        q = g - 2;
    InsertAt(text, q + 1, std::to_string(c) + ArgumentSeparator);
    InsertAt(text, q, std::string(1, static_cast<char>(OpCompare)));
    if (logical)
        InsertAt(text, q, "(");
}

void CompileCondition(std::string& condition, int maxLength, bool negation)
{
    ReplaceAllText("=<", "<=", condition, static_cast<std::size_t>(maxLength));
    ReplaceAllText("=>", ">=", condition, static_cast<std::size_t>(maxLength));
    for (;;) {
        int p = 0;
        int code = 0;
        for (const ComparisonOperator& op : kComparisons) {
            const auto at = condition.find(op.text);
            if (at == std::string::npos)
                continue;
            p = static_cast<int>(at) + 1;
            code = negation ? op.negated : op.plain;
            if (op.text[1] != '\0')
                condition[at + 1] = ' ';
            break;
        }
        if (p == 0) {
            const std::string upper = UpperCase(condition);
            for (const auto& [word, plain, negated] : {std::tuple{" AND ", 7, 8}, std::tuple{" OR ", 8, 7}}) {
                const auto at = upper.find(word);
                if (at == std::string::npos)
                    continue;
                // The word goes; its blanks stay.
                condition.erase(at + 1, std::string_view(word).size() - 2);
                p = static_cast<int>(at) + 1;
                code = negation ? negated : plain;
                break;
            }
        }
        if (p == 0)
            break;
        InsertComparison(condition, p, code);
        if (ErrorNumber > 0)
            return;
        if (static_cast<int>(condition.size()) > maxLength) {
            ErrorNumber = 42;
            return;
        }
    }
    condition += "=0";
}

void InstallStatementCompilers()
{
    FreeStatementBlock = FreeBranchBlock;
    RoutineStatementCompiler = [](std::string& line, int maxLength) {
        CompileRoutineStatement(line, maxLength, StatementStart, CurrentLineNumber, StatementEnd);
    };
    RoutineStatementPrefixCompiler = [](std::string& line, int /*maxLength*/) {
        if (CompileGotoStatement(line))
            return true;
        if (!CompilingIfCondition) {
            CheckAssignmentOperator(line);
            if (ErrorNumber > 0)
                return true;
        }
        CompileStatementLabel(line, CompilingIfCondition);
        return ErrorNumber > 0;
    };
}

} // namespace kav
