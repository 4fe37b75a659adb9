/*
 * Turns written array ranges and comma lists into single element names. A ".." is first replaced
 * by one range mark; a recursive expansion then opens the leftmost mark and repeats on each
 * resulting name until no mark is left. The list cutter, the operand compiler for ranges and the
 * expander installed for built-in calls share this expansion. Failures are reported through
 * ErrorNumber, which must be 0 on entry because the evaluation of the bounds is judged by it.
 */
#include "compiler/name_lists.h"

#include "compiler/builtin_calls.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_records.h"
#include "compiler/index_expressions.h"
#include "compiler/variable_table.h"
#include "compiler/problem_model.h"
#include "runtime/error_state.h"
#include "runtime/string_values.h"

namespace kav {

namespace {

// Limit on the names of one expansion, counted over its dimensions together: X[1..200,1..100]
// would need 20000 and ends with error 14.
constexpr std::size_t kMaxRangeElements = 10000;

std::string WithRangeMarks(std::string s)
{
    for (std::size_t at = s.find(".."); at != std::string::npos; at = s.find("..", at))
        s.replace(at, 2, 1, RangeMark);
    return s;
}

// Names are appended to `out`, so the caller clears it first, and those added before a failure
// stay in it. X[1..2,5..6] gives X[1,5], X[1,6], X[2,5], X[2,6].
bool ExpandMarked(const std::string& name, std::vector<std::string>& out)
{
    const auto mark = name.find(RangeMark);
    if (mark == std::string::npos) {
        out.push_back(name);  // a name too long is refused where it becomes a variable
        return true;
    }
    // The dimension holding the range begins after the nearest "[" or separator.
    const auto before = name.find_last_of(std::string("[") + ArgumentSeparator, mark);
    const auto after = name.find_first_of(std::string("]") + ArgumentSeparator, mark + 1);
    if (before == std::string::npos || after == std::string::npos) {
        PendingHelpContext = 4;
        ErrorNumber = 14;
        return false;
    }
    // Bounds are passed as 1-based first and last characters, while find counts from 0. In X[1..3]
    // with its mark, "[" is at 1, the mark at 3 and "]" at 5, so the two calls get 3 to 3 and 5 to
    // 5.
    const int a = EvaluateIndexText(name, static_cast<int>(before) + 2, static_cast<int>(mark));
    if (ErrorNumber != 0)
        return false;
    const int b = EvaluateIndexText(name, static_cast<int>(mark) + 2, static_cast<int>(after));
    if (ErrorNumber != 0)
        return false;
    const std::string head = name.substr(0, before + 1);
    const std::string tail = name.substr(after);
    // A 64-bit counter: a range ending at 2147483647 must not wrap.
    for (std::int64_t k = a; k <= b; ++k) {
        if (out.size() >= kMaxRangeElements) {
            PendingHelpContext = 4;
            ErrorNumber = 14;
            return false;
        }
        if (!ExpandMarked(head + std::to_string(k) + tail, out))
            return false;
    }
    // A first bound above the last, as in X[3..1], appends nothing and is no error, so callers
    // must cope with an empty result.
    return true;
}

} // namespace

bool ExpandRangeElements(const std::string& name, std::vector<std::string>& elements)
{
    elements.clear();
    return ExpandMarked(WithRangeMarks(name), elements);
}

std::int32_t RangeStringIndex(const std::string& name)
{
    std::string form;
    for (char c : name) {
        if (c == RangeMark)
            form += "..";
        else if (c == '[')
            form += '_';
        else if (c == ']')
            form += static_cast<char>(11);
        else
            form += c;
    }
    return StoreStringValue(form);
}

void TakeNextListName(NameList& list, std::string& name, std::string& text, std::int32_t& rangeIndex,
                      int /*maxLength*/)
{
    // Elements left from an earlier range go out before the text is read again, so the caller must
    // pass the same list and text from call to call.
    if (!list.empty()) {
        name = list.front();
        list.pop_front();
        rangeIndex = -1;
        return;
    }
    rangeIndex = 0;
    int parens = 0;
    int brackets = 0;
    std::size_t end = text.size();
    std::size_t rest = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(')
            ++parens;
        else if (c == ')') {
            // A ")" that ends the text closes the list itself and is dropped: "A,F(B))" gives A,
            // then F(B).
            if (i + 1 == text.size()) {
                end = i;
                rest = text.size();
                break;
            }
            --parens;
        } else if (c == '[')
            ++brackets;
        else if (c == ']')
            --brackets;
        else if ((c == ArgumentSeparator && parens == 0 && brackets == 0) || (c == ':' && brackets == 0)) {
            // A separator cuts only outside parentheses and brackets, a ":" also inside
            // parentheses.
            end = i;
            rest = i + 1;
            break;
        }
    }
    // Not cut: an argument may be an expression, and a name too long is
    // refused where it becomes a variable, not made another one.
    name = text.substr(0, end);
    text = rest < text.size() ? text.substr(rest) : std::string();

    const std::string marked = WithRangeMarks(name);
    if (marked.find(RangeMark) == std::string::npos)
        return;
    std::vector<std::string> elements;
    // On failure the name still holds the whole range and the text has already moved on, so the
    // caller must look at ErrorNumber before using the name.
    if (!ExpandMarked(marked, elements))
        return;
    rangeIndex = RangeStringIndex(marked);
    if (elements.empty()) {
        name = "?";
        return;
    }
    // "X[1..3],Y" gives X[1] here and leaves "Y"; the next two calls give X[2] and X[3], the
    // fourth gives Y.
    name = elements.front();
    list.insert(list.end(), elements.begin() + 1, elements.end());
}

void FreeNameList(NameList& list)
{
    list.clear();
}

void ExpandRangeOperands(std::string& /*text*/, int /*maxLength*/, int& position, const NameInText& name)
{
    // Set before the checks, so that the position is past the range on the refusals too.
    position = name.last;
    if (!GeneratedLine && !CallArgumentsOpen) {
        PendingHelpContext = 4;
        ErrorNumber = 14;
        return;
    }
    if (OpenFunctionIndex == 0 && CurrentModule && CurrentModule->complexMode) {
        SetNotHandledYet("The array range " + name.name + " in complex mode");
        return;
    }
    std::vector<std::string> elements;
    if (!ExpandRangeElements(name.name, elements))
        return;
    // The elements share one editor position, that of the range as written.
    const int editorPosition = StatementStart + WorkingTextShift + name.first - 1;
    for (const std::string& element : elements) {
        if (OpenFunctionIndex == 0) {
            const int n = FindOrAddVariable(element, editorPosition, {});
            if (ErrorNumber != 0 || n < 1)
                return;
            EmitCode(OperandVariable);
            EmitCode(n);
        } else {
            const int n = FindOrAddLocal(element, editorPosition);
            if (ErrorNumber != 0)
                return;
            EmitCode(OperandLocal);
            EmitCode(n);
        }
    }
}

void InstallNameListServices()
{
    // Comes before the early return below, so that an expander already in place does not keep the
    // range operands from being installed.
    if (!RangeOperandCompiler)
        RangeOperandCompiler = ExpandRangeOperands;
    if (ListRangeExpander)
        return;
    ListRangeExpander = [](const std::string& rangeName, int& elementCount, std::int32_t& rangeStringIndex) {
        std::vector<std::string> elements;
        if (!ExpandRangeElements(rangeName, elements))
            return false;
        elementCount = static_cast<int>(elements.size());
        rangeStringIndex = RangeStringIndex(WithRangeMarks(rangeName));
        return true;
    };
}

} // namespace kav
