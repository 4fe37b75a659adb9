/*
 * Runs the text functions, the ERROR and WARNING statements and run-time unit conversion on the
 * interpreter's value stack. A text travels as its index in the string list: a handler turns the
 * index into a string, works on it, stores any new string and puts the new index back. Operands
 * are copied out first, then the depth drops to the slot where the result belongs, which for the
 * sub-coded functions held the sub-code. Failures are reported through the shared ErrorNumber, and
 * some of them also end the evaluation with a marker as its result.
 */
#include "evaluator/string_functions.h"

#include "evaluator/math_runtime.h"
#include "evaluator/elementary_functions.h"
#include "evaluator/warnings.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/preferences.h"
#include "variables/units.h"

#include <algorithm>

namespace kav {

namespace {

using Outcome = HandlerOutcome;

bool InStringList(std::int64_t index) { return index >= 1 && index <= StringValueCount(); }

// The text an operand names (its index rounded); "??" and error 302 outside the list.
std::string TextOf(real index) { return GetStringValue(RoundToInt64(index)); }

// A string-constant argument carries the offset its position was given (10000 or 20000).
real WithoutOffset(real value, real offset) { return value > offset ? value - offset : value; }

// Positions count from 1: the text TABLE with start 2 and count 3 gives ABL. A start below 1 is
// raised to 1 without shortening the count, and a count that runs past the end stops at the last
// character.
std::string CopyText(const std::string& text, std::int64_t start, std::int64_t count)
{
    if (start < 1)
        start = 1;
    // A start beyond the last character is caught here, because substr throws when its position
    // exceeds the length.
    if (count <= 0 || start > static_cast<std::int64_t>(text.size()))
        return {};
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

Outcome FailWithMarker(EvaluationFrame& f, real& slot)
{
    slot = ErrorMarkerValue;
    f.result = ErrorMarkerValue;
    return Outcome::EndEvaluation;
}


} // namespace

// Only the first placeholder is replaced. For T=XXXF2 K the search finds position 2, the letter F
// and the digit 2 widen the span to 5 characters, and the blank and K after it stay. A bare XXX is
// removed, since the replacement is then empty.
std::string FillMessagePlaceholder(const std::string& message, long double value)
{
    const auto at = UpperCase(message).find("XXX");
    if (at == std::string::npos)
        return message;
    std::size_t span = 3;
    std::string replacement;
    const std::size_t after = at + 3;
    if (after < message.size()) {
        const char c = UpperChar(message[after]);
        // A digit after the letter is part of the placeholder; any other
        // character after it belongs to the text.
        const bool digit = after + 1 < message.size() && message[after + 1] >= '0' && message[after + 1] <= '9';
        if (c == 'F' || c == 'E' || c == 'A') {
            span = digit ? 5 : 4;
            NumberFormat format;
            format.kind = c == 'F' ? nfFixed : (c == 'E' ? nfExponential : nfAutomatic);
            format.digits = static_cast<std::int16_t>(digit ? message[after + 1] - '0' : 3);
            replacement = FormatValueText(format, value);
        } else if (c == 'S' || c == '$') {
            span = digit ? 5 : 4;
            const std::int64_t index = RoundToInt64(WithoutOffset(value, 20000));
            replacement = InStringList(index) ? GetStringValue(index) : "??";
        }
    }
    std::string text = message;
    text.replace(at, std::min(span, text.size() - at), replacement);
    return text;
}

Outcome RunMessageStatement(EvaluationFrame& f, std::int32_t)
{
    // The statement's target, the sub-code, the text's index and, when the
    // statement gives one, the value.
    const bool hasValue = f.depth > 3;
    // With a value the stack holds four entries and the sub-code is two below the top; without one
    // it holds three and the sub-code is one below. Depths 4 and 3 both give slot 2.
    const int subCodeSlot = f.depth - (hasValue ? 2 : 1);
    if (subCodeSlot < 1) {
        ErrorNumber = 9;
        return Outcome::Continue;
    }
    const real value = hasValue ? f.values[f.depth] : 0;
    const std::int64_t textIndex = RoundToInt64(f.values[subCodeSlot + 1]);
    const std::int64_t subCode = RoundToInt64(f.values[subCodeSlot]);
    f.depth = subCodeSlot;

    ErrorNumber = 100;
    ErrorText.clear();
    if (textIndex >= 1 && InStringList(textIndex)) {
        SetErrorText(FillMessagePlaceholder(GetStringValue(textIndex), value));
    } else {
        const TFunctionRec* routine =
            f.functionNumber >= 1 && f.functionNumber <= kMaxFunctions ? FunctionTable[f.functionNumber] : nullptr;
        const bool procedure = routine && routine->outputCount > 0;
        SetMessageParam(1, FormatNumberText(NumberFormat{nfExponential, 4, 0}, value));
        SetMessageParam(2, std::string(procedure ? "PROCEDURE " : "FUNCTION ") + (routine ? routine->name : ""));
        ErrorNumber = 236;
        SetErrorText(LoadMessageText(236) + " ");
    }
    if (subCode == 2) {
        // A warning is collected whatever the preference, and the calculation goes on.
        const bool display = Preferences.DisplayWarningMessages();
        Preferences.SetDisplayWarningMessages(true);
        AddWarning(ErrorText);
        Preferences.SetDisplayWarningMessages(display);
        // A warning must leave no error behind, or later tests of ErrorNumber would treat the
        // statement as failed.
        ErrorText.clear();
        ErrorNumber = 0;
        PendingHelpContext = 0;
    }
    return Outcome::Continue;
}

Outcome RunConvert(EvaluationFrame& f, std::int32_t)
{
    if (!HasOperands(f, 3))
        return Outcome::Continue;
    const real fromReference = f.values[f.depth - 1];
    const real toReference = f.values[f.depth];
    f.depth -= 2;
    real& slot = f.values[f.depth];
    // When both references are at least 20000, the number already in the slot stands as the
    // result. Otherwise both unit texts are fetched, with 20005 read as text 5, and the factor
    // found for them replaces the slot.
    if (!(fromReference >= 20000 && toReference >= 20000)) {
        auto unitText = [](real reference) { return TextOf(reference >= 20000 ? reference - 20000 : reference); };
        const std::string from = unitText(fromReference);
        const std::string to = ErrorNumber > 0 ? std::string() : unitText(toReference);
        if (ErrorNumber <= 0) {
            // A warning left by an earlier call must not keep the factor from being found.
            const std::int32_t warning = ErrorNumber;
            ErrorNumber = 0;
            std::string factor;
            GetConversionFactor(from, to, factor);
            if (ErrorNumber == 0) {
                bool ok = false;
                const real x = ParseNumberText(factor, ok);
                if (ok) {
                    slot = x;
                } else {
                    SetError(326, factor);
                }
            }
            // Values of ErrorNumber below 0 are warnings; the earlier one is put back only if the
            // search left no error or warning of its own.
            if (ErrorNumber == 0)
                ErrorNumber = warning;
        }
    }
    if (f.complex)
        f.FinishRealResultInComplex();
    return Outcome::Continue;
}

Outcome RunCopyAndConvertTemp(EvaluationFrame& f, std::int32_t)
{
    if (!HasOperands(f, 4))
        return Outcome::Continue;
    const std::int64_t subCode = RoundedOperand(f, 3);
    if (f.complex) {
        SetNoComplexForm(f, 4, subCode == 2 ? "CONVERTTEMP" : "COPY$");
        return Outcome::EndEvaluation;
    }
    const real a = f.values[f.depth - 2];
    const real b = f.values[f.depth - 1];
    const real c = f.values[f.depth];
    f.depth -= 3;
    real& slot = f.values[f.depth];
    if (subCode == 1) {
        const std::string text = TextOf(a);
        if (ErrorNumber <= 0)
            slot = StoreStringValue(CopyText(text, RoundToInt64(b), RoundToInt64(c)));
    } else if (subCode == 2) {
        slot = ConvertTemperature(a, b, c);
    }
    return Outcome::Continue;
}

Outcome RunOneArgumentString(EvaluationFrame& f, int subCode)
{
    real x = f.values[f.depth];
    --f.depth;
    real& slot = f.values[f.depth];
    switch (subCode) {
    case 6: {  // StringVal
        // String constants can come with 10000 added here: 10012 becomes 12, while a value up to
        // 10000 is taken as it is.
        const std::int64_t index = RoundToInt64(WithoutOffset(x, 10000));
        if (!InStringList(index)) {
            ErrorNumber = 563;
            return FailWithMarker(f, slot);
        }
        std::string text = GetStringValue(index);
        TrimBlanks(text);
        real value = 0;
        // An empty text is refused before parsing, so that a blank string gives error 562 and not
        // a number.
        if (text.empty() || TextToExtended(text, value) != 0) {
            SetError(562, text);
            return FailWithMarker(f, slot);
        }
        slot = value;
        break;
    }
    case 7:  // String$
        slot = StoreStringValue(FormatValueText(NumberFormat{nfAutomatic, 4, 0}, x));
        break;
    case 11:  // Lowercase$
    case 12: {  // Uppercase$
        const std::string text = TextOf(x);
        if (ErrorNumber <= 0)
            slot = StoreStringValue(subCode == 11 ? LowerCase(text) : UpperCase(text));
        break;
    }
    case 13: {  // STRINGLEN
        const std::int64_t index = RoundToInt64(x);
        // The length counts stored bytes, and an index outside the list gives 0 without setting an
        // error.
        slot = InStringList(index) ? static_cast<real>(GetStringValue(index).size()) : 0;
        break;
    }
    case 14: {  // NLookupRows
        x = WithoutOffset(x, 10000);
        const std::int64_t index = RoundToInt64(x);
        if (!InStringList(index)) {
            ErrorNumber = 581;
            return FailWithMarker(f, slot);
        }
        std::string name = GetStringValue(index);
        TrimBlanks(name);
        // The counter is a function pointer that InstallTableAccess fills, so it must be tested
        // before the call.
        if (!NamedTableRowCount) {
            SetNotHandledYet("NLookupRows", "evaluated");
            break;
        }
        // The name as written: a file's folders keep their case.
        slot = NamedTableRowCount(name);
        if (ErrorNumber > 0)
            return FailWithMarker(f, slot);
        break;
    }
    default:
        break;
    }
    return Outcome::Continue;
}

Outcome RunTwoArgumentString(EvaluationFrame& f, int subCode)
{
    const real a = f.values[f.depth - 1];
    const real b = f.values[f.depth];
    f.depth -= 2;
    real& slot = f.values[f.depth];
    const std::string first = TextOf(a);
    const std::string second = TextOf(b);
    if (subCode == 1) {
        std::string joined = first + second;
        if (joined.size() > kMaxShortString)
            joined.resize(kMaxShortString);
        slot = StoreStringValue(joined);
    } else {
        // The first text is sought within the second, counting from 1: BC in ABCD gives 2.
        // std::string finds an empty text at position 0, so that case is set apart to give 0
        // instead of 1.
        const auto at = first.empty() ? std::string::npos : second.find(first);
        slot = at == std::string::npos ? 0 : static_cast<real>(at + 1);
    }
    return Outcome::Continue;
}

} // namespace kav
