/*
 * Computes integers from text at compile time, with two separate evaluators. EvaluateSubscript
 * walks the indices between brackets and passes each to EvaluateIndexText, which splits it into
 * operands and operators, calculates in real numbers and rounds once at the end.
 * EvaluateCommandLimit uses LimitValue, which splits its text recursively, accepts parentheses and
 * calculates in whole numbers. The two differ in results: 7/2 is 4 as an index and 3 as a limit.
 * Both report through ErrorNumber, which should be 0 on entry, since a leftover error is taken for
 * a failure of the expression.
 */
#include "compiler/index_expressions.h"

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/problem_model.h"
#include "compiler/variable_table.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/text_encoding.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace kav {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIndexOperator(char c) { return c == '*' || c == '+' || c == '-' || c == '/'; }
bool IsDelimiter(char c) { return DelimiterChars.find(c) != std::string::npos; }

void SubscriptError()
{
    PendingHelpContext = 4;
    ErrorNumber = 14;
}

// The operand value of a name in an index.
bool IndexNameValue(const std::string& name, int position, real& value)
{
    // A name ending in $ cannot give a number, so it is refused before any lookup.
    if (!name.empty() && name.back() == '$') {
        PendingHelpContext = 190;
        ErrorNumber = 245;
        return false;
    }
    if (OpenFunctionIndex > 0) {
        // A name inside a routine is a local, known only when the statement runs.
        ErrorNumber = 481;
        return false;
    }
    const int n = FindVariableByName(name);
    if (ErrorNumber != 0)
        return false;
    const TVariableRec* v = CurrentModule ? CurrentModule->Variable(n) : nullptr;
    if (!v) {
        SetMessageParam(1, name);
        ErrorNumber = 378;
        return false;
    }
    // Only a variable whose listPosition is -1 can supply an index value.
    if (v->listPosition != -1) {
        SubscriptError();
        return false;
    }
    // Rounded before the arithmetic, not only after it: with i = 2.5 the index 2*i is 4, not 5.
    value = RoundHalfEven(v->value);
    // Both the statement start and position count the first character, hence the -1.
    ApplyNameCaseInEquations(name, v->name, StatementStart + WorkingTextShift + position - 1, ncVariable, {});
    return true;
}

} // namespace

// Scans operand and operator in turn, then calculates. The result is valid only while ErrorNumber
// is 0, because the values returned after an error (0 or 9999) could also be real indices.
int EvaluateIndexText(const std::string& text, int first, int last)
{
    if (first < 1)
        first = 1;
    if (last > static_cast<int>(text.size()))
        last = static_cast<int>(text.size());
    const std::string s = last >= first ? text.substr(first - 1, last - first + 1) : std::string();
    if (s.empty()) {
        SubscriptError();
        return 0;
    }

    std::vector<real> operands;
    std::string operators;
    bool missingOperand = false;  // an operator without its operand: error 3
    // Alternates with each item read; it is what tells a sign from a subtraction, as in 3*-2,
    // which gives -6.
    bool expectOperand = true;
    std::size_t i = 0;
    while (i < s.size() && ErrorNumber == 0 && !missingOperand) {
        const char c = s[i];
        if (!expectOperand) {
            if (!IsIndexOperator(c)) {
                SubscriptError();
                break;
            }
            operators += c;
            ++i;
            expectOperand = true;
            continue;
        }
        // A sign is taken only together with a number. In "-i" it falls through to the operator
        // test below and counts as a missing operand.
        const bool sign = c == '-' || c == UnaryMinusMark;
        const std::size_t j = i + (sign ? 1 : 0);
        if (j < s.size() && (IsDigit(s[j]) || s[j] == '.')) {
            std::size_t k = j;
            while (k < s.size() && (IsDigit(s[k]) || s[k] == '.'))
                ++k;
            bool ok = false;
            const std::int32_t v = TextToInteger((sign ? "-" : "") + s.substr(j, k - j), ok);
            if (!ok) {
                SubscriptError();
                break;
            }
            operands.push_back(v);
            i = k;
            expectOperand = false;
            continue;
        }
        // Parentheses are not part of an index expression, unlike a loop or range limit.
        if (c == '(' || c == ')') {
            SubscriptError();
            break;
        }
        if (IsIndexOperator(c) || c == UnaryMinusMark) {
            missingOperand = true;
            break;
        }
        // The name ends at a delimiter or before "..", so a range bound is not swallowed.
        std::size_t k = i;
        while (k < s.size() && !IsDelimiter(s[k]) && !(s[k] == '.' && k + 1 < s.size() && s[k + 1] == '.'))
            ++k;
        // Nothing was read, so going on would leave i in place and the loop would not end.
        if (k == i) {
            SubscriptError();
            break;
        }
        real value = 0;
        if (!IndexNameValue(s.substr(i, k - i), first + static_cast<int>(i), value))
            break;
        operands.push_back(value);
        i = k;
        expectOperand = false;
    }
    if (ErrorNumber == 0 && !missingOperand && expectOperand)
        missingOperand = true;  // a trailing operator

    // For an auxiliary equation a malformed index is no error; it counts as 1.
    if (ErrorNumber == 14 && CompilingAuxiliaryEquation) {
        ErrorNumber = 0;
        return 1;
    }
    // The error stays set beside the 9999, so a caller can tell a run-time index from a faulty
    // one.
    if (ErrorNumber == 481)
        return 9999;
    if (ErrorNumber == 245 || ErrorNumber == 378)
        return 0;
    // Errors 245 and 378 were kept above because they name the cause; others, such as one from the
    // variable lookup, become the general subscript error.
    if (ErrorNumber != 0) {
        SubscriptError();
        return 0;
    }
    if (missingOperand) {
        ErrorNumber = 3;
        return 0;
    }

    // "*" and "/" before "+" and "-", equal ranks from left to right.
    std::vector<real> terms{operands[0]};
    std::string additive;
    // There is one more operand than operators here. For 1+2*3-4 the terms grow from 1 to 1, 2,
    // then 1, 6, then 1, 6, 4 with "+-" left over, and the sum below gives 3.
    for (std::size_t k = 0; k < operators.size(); ++k) {
        const char op = operators[k];
        const real v = operands[k + 1];
        if (op == '*') {
            terms.back() *= v;
        } else if (op == '/') {
            if (v == 0) {
                ErrorNumber = 4;
                return 0;
            }
            terms.back() /= v;
        } else {
            additive += op;
            terms.push_back(v);
        }
    }
    real result = terms[0];
    for (std::size_t k = 0; k < additive.size(); ++k)
        result = additive[k] == '+' ? result + terms[k + 1] : result - terms[k + 1];
    const real rounded = RoundHalfEven(result);
    // Tested before the cast, which is undefined for a value outside the int range; the negated
    // form also refuses a NaN.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max())) {
        // An index no variable name could carry.
        SubscriptError();
        return 0;
    }
    return static_cast<int>(rounded);
}

// On an error position stays on the "[", though indices already finished may have been replaced in
// text.
int EvaluateSubscript(std::string& text, int maxLength, int& position, bool& usesNames)
{
    usesNames = false;
    if (CompilingAuxiliaryEquation) {
        // The 1-based position of "[" is also the 0-based index of the character after it, so the
        // search starts inside the brackets. Without a "]" the rest of the text is skipped.
        const auto close = text.find(']', static_cast<std::size_t>(position));
        position = close == std::string::npos ? static_cast<int>(text.size()) : static_cast<int>(close) + 1;
        return 0;
    }
    const bool rangeAllowed = GeneratedLine || CallArgumentsOpen;
    const char otherSeparator = ArgumentSeparator == ',' ? ';' : ',';
    static constexpr std::string_view kNameOnly = "!$%&\\_~`";

    // p is 1-based, so text[p - 1] is the current character and text[p] the next one.
    int p = position + 1;
    int indexStart = p;
    bool needsEvaluation = false;
    bool rangeUpper = false;  // the upper bound of a range is left for its expansion

    // Evaluates text[indexStart..p-1] and replaces it by its value when it
    // holds names or operators (a plain number stays as written).
    auto finishIndex = [&]() {
        // Plain numbers are evaluated too, as a check, although their text is kept.
        const int value = EvaluateIndexText(text, indexStart, p - 1);
        if (ErrorNumber != 0)
            return false;
        if (needsEvaluation) {
            const std::string digits = std::to_string(value);
            const int oldLength = p - indexStart;
            text.replace(indexStart - 1, oldLength, digits);
            if (static_cast<int>(text.size()) > maxLength)
                text.resize(maxLength);
            // Keeps p on the character that ended the index. In X[i+1] with i = 2, p is 6 and
            // three characters become one, so p moves to 4, where the "]" of X[3] now stands.
            p += static_cast<int>(digits.size()) - oldLength;
        }
        return true;
    };

    for (;;) {
        if (p > static_cast<int>(text.size())) {
            SubscriptError();
            return ErrorNumber;
        }
        const char c = text[p - 1];
        const char before = text[p - 2];
        const char upper = UpperChar(c);
        if (IsDigit(c)) {
        } else if (upper >= 'A' && upper <= 'Z') {
            usesNames = true;
            needsEvaluation = true;
        } else if (kNameOnly.find(c) != std::string_view::npos) {
            // These characters may continue a name but not begin an index.
            if (p == indexStart) {
                SubscriptError();
                return ErrorNumber;
            }
            usesNames = true;
        } else if (IsIndexOperator(c) || c == UnaryMinusMark) {
            needsEvaluation = true;
        } else if (c == ArgumentSeparator) {
            if (IsIndexOperator(before)) {
                SubscriptError();
                return ErrorNumber;
            }
            // An upper bound is passed over unevaluated; only plain indices and lower bounds are
            // folded here.
            if (!rangeUpper && !finishIndex())
                return ErrorNumber;
            indexStart = p + 1;
            needsEvaluation = false;
            rangeUpper = false;
        } else if (c == '.') {
            // A single "." is refused, so X[2.5] is an error; ".." passes only where ranges are
            // allowed.
            if (!(rangeAllowed && p < static_cast<int>(text.size()) && text[p] == '.')) {
                SubscriptError();
                return ErrorNumber;
            }
            if (!finishIndex())
                return ErrorNumber;
            ++p;  // on the second "."
            indexStart = p + 1;
            needsEvaluation = false;
            rangeUpper = true;
        } else if (c == ']') {
            // X[i+] reports the missing operand as error 3, while an operator before a separator
            // gives the general subscript error.
            if (IsIndexOperator(before)) {
                ErrorNumber = 3;
                return ErrorNumber;
            }
            if (!rangeUpper && !finishIndex())
                return ErrorNumber;
            position = p;
            return 0;
        } else if (c == otherSeparator) {
            // left to the evaluation of the index
        } else {
            SubscriptError();
            return ErrorNumber;
        }
        ++p;
    }
}

namespace {

// The bound is used with both signs. Two values within it have a product that fits in 64 bits, so
// Checked can test a result after it is calculated.
constexpr std::int64_t kLimitRange = std::numeric_limits<std::int32_t>::max();

void LimitError() { ErrorNumber = 227; }

std::int64_t LimitValue(std::string_view s);

// The rightmost character of the set outside parentheses, or npos.
std::size_t RightmostOutside(std::string_view s, std::string_view set)
{
    // The scan runs from right to left, so ")" opens a level and "(" closes it.
    int depth = 0;
    for (std::size_t k = s.size(); k-- > 0;) {
        const char c = s[k];
        if (c == ')')
            ++depth;
        else if (c == '(')
            --depth;
        else if (depth == 0 && set.find(c) != std::string_view::npos)
            return k;
    }
    return std::string_view::npos;
}

std::int64_t Checked(std::int64_t v)
{
    if (v > kLimitRange || v < -kLimitRange) {
        LimitError();
        return 0;
    }
    return v;
}

// Splits at the operator that is applied last, so "+" and "-" are sought before "*" and "/".
// Taking the rightmost one gives left-to-right order: 8-3-2 splits into 8-3 and 2, giving 3. Each
// side is tested for an error before the calculation goes on.
std::int64_t LimitValue(std::string_view s)
{
    std::size_t k = RightmostOutside(s, "+-");
    if (k != std::string_view::npos) {
        const std::int64_t left = LimitValue(s.substr(0, k));
        if (ErrorNumber != 0)
            return 0;
        const std::int64_t right = LimitValue(s.substr(k + 1));
        if (ErrorNumber != 0)
            return 0;
        return Checked(s[k] == '+' ? left + right : left - right);
    }
    k = RightmostOutside(s, "*/");
    if (k != std::string_view::npos) {
        const std::int64_t left = LimitValue(s.substr(0, k));
        if (ErrorNumber != 0)
            return 0;
        const std::int64_t right = LimitValue(s.substr(k + 1));
        if (ErrorNumber != 0)
            return 0;
        if (s[k] == '*')
            return Checked(left * right);
        if (right == 0) {
            ErrorNumber = 4;
            return 0;
        }
        return left / right;  // toward zero
    }
    // Reached only when no operator stands outside parentheses, so the outer pair can be dropped
    // and the inside evaluated afresh.
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')')
        return LimitValue(s.substr(1, s.size() - 2));
    if (!s.empty() && DigitChars.find(s.front()) != std::string::npos) {
        // Only a whole number: "2.5" or "3A" is refused, not read as a part of it.
        std::int64_t v = 0;
        for (char c : s) {
            // Testing v before it is multiplied keeps a long row of digits from overflowing 64
            // bits; Checked then judges the last step.
            if (!IsDigit(c) || v > kLimitRange) {
                LimitError();
                return 0;
            }
            v = v * 10 + (c - '0');
        }
        return Checked(v);
    }
    if (!s.empty() && s.back() == '$') {
        PendingHelpContext = 190;
        ErrorNumber = 245;
        return 0;
    }
    // Inside a routine only its locals are looked up, and their present value is used, whereas an
    // index refuses such names with 481.
    if (OpenFunctionIndex > 0) {
        if (const TLocalVarRec* l = FindLocalRecord(s))
            return Checked(RoundToInt64(l->value));
        LimitError();
        return 0;
    }
    const int n = s.empty() ? 0 : FindVariableByName(s);
    if (ErrorNumber != 0)
        return 0;
    const TVariableRec* v = CurrentModule ? CurrentModule->Variable(n) : nullptr;
    if (!v || v->listPosition != -1) {
        LimitError();
        return 0;
    }
    return Checked(RoundToInt64(v->value));
}

} // namespace

// A limit may itself be -1, as in 3-4, so callers must test ErrorNumber to recognise a failure.
int EvaluateCommandLimit(std::string_view expression, std::string_view commandName)
{
    const std::int64_t value = LimitValue(expression);
    // Cleared before the tests below, so 481 alone does not make the limit fail.
    if (ErrorNumber == 481)
        ErrorNumber = 0;
    // LimitValue does not know the command, so its name is added to the message here.
    if (ErrorNumber == 227) {
        SetMessageParam(1, UpperCase(commandName.substr(0, kMaxNameLength)));
        PendingHelpContext = 102;
    }
    if (ErrorNumber != 0)
        return -1;
    // The cast loses nothing, because LimitValue keeps its results within the 32-bit range.
    return static_cast<int>(value);
}

} // namespace kav
