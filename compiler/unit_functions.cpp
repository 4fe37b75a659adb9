#include "compiler/unit_functions.h"

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_records.h"
#include "compiler/variable_table.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/compiler_flags.h"
#include "variables/units.h"

#include <algorithm>
#include <cmath>

namespace kav {

namespace {

int EditorPosition(int position) { return StatementStart + WorkingTextShift + position - 1; }

// "_R", "_I" or "" for the last two characters of a name, in upper case.
std::string PartSuffix(std::string_view name)
{
    if (name.size() < 2 || name[name.size() - 2] != '_')
        return {};
    const char c = UpperChar(name.back());
    return c == 'R' || c == 'I' ? std::string("_") + c : std::string();
}

// A variable of the main program (or Module) whose value the compile already
// fixed. A value taken from a table row (-2) changes from run to run, so its
// unit is looked up when the call runs.
bool ValueKnownWhileCompiling(const TVariableRec& v)
{
    return v.listPosition == -1;
}

std::int32_t UnitReference(std::string& t, bool temperature, int editorPosition, const std::string& text)
{
    if (!temperature && t == "$")
        t = "'$'";  // the currency unit, not a string variable
    if (temperature)
        TrimBlanks(t);
    // A sign the equation check marked inside a unit text ("m^-1") is a minus again.
    std::replace(t.begin(), t.end(), UnaryMinusMark, '-');
    if (t.empty() || t.back() != '$') {
        RemoveQuotes(t);
        if (ErrorNumber != 0)
            return 0;
        if (temperature)
            t = UpperCase(t);
        return kUnitReferenceOffset + StoreStringValue(t);
    }
    if (OpenFunctionIndex == 0) {
        const int n = FindOrAddVariable(t, editorPosition, text);
        if (ErrorNumber != 0)
            return 0;
        const TVariableRec* v = CurrentModule ? CurrentModule->Variable(n) : nullptr;
        if (v && ValueKnownWhileCompiling(*v) && !IsNotSet(v->value)) {
            const std::int64_t index = RoundToInt64(v->value);
            if (index >= 1 && index <= StringValueCount()) {
                t = GetStringValue(index);
                return kUnitReferenceOffset + static_cast<std::int32_t>(index);
            }
        }
        return 1;
    }
    if (const TLocalVarRec* local = FindLocalRecord(CutName(t)); local && local->value > 1.1L) {
        const std::int64_t index = RoundToInt64(local->value);
        t = GetStringValue(index);
        return kUnitReferenceOffset + static_cast<std::int32_t>(std::llabs(index));
    }
    return 1;
}

} // namespace

std::int32_t UnitArgumentReference(std::string& t, bool temperature)
{
    return UnitReference(t, temperature, 0, {});
}

void CompileConvertCall(std::string& text, int /*maxLength*/, const CallArguments& call)
{
    if (call.count != 2) {
        PendingHelpContext = 181;
        ErrorNumber = 303;
        return;
    }
    if (call.close == 0)
        return;
    std::vector<std::string> args = CallArgumentTexts(text, call);
    std::string from = args[0];
    std::string to = args[1];
    const std::int32_t fromReference = UnitReference(from, false, EditorPosition(call.open + 1), text);
    if (ErrorNumber != 0)
        return;
    const std::int32_t toReference =
        UnitReference(to, false, EditorPosition(call.lastSeparator > 0 ? call.lastSeparator + 1 : call.open + 1), text);
    if (ErrorNumber != 0)
        return;
    std::string factor = kRunTimeFactorText;
    if (fromReference >= kUnitReferenceOffset && toReference >= kUnitReferenceOffset) {
        GetConversionFactor(from, to, factor);
        if (ErrorNumber != 0)
            return;
    }
    if (fromReference >= kUnitReferenceOffset)
        args[0] = std::to_string(fromReference);
    if (toReference >= kUnitReferenceOffset)
        args[1] = std::to_string(toReference);
    ReplaceCallArguments(text, call, {factor, args[0], args[1]});
}

void CompileConvertTempCall(std::string& text, int /*maxLength*/, const CallArguments& call)
{
    if (call.count != 3) {
        PendingHelpContext = 323;
        ErrorNumber = 497;
        return;
    }
    if (call.close == 0)
        return;
    std::vector<std::string> args = CallArgumentTexts(text, call);
    if (args.size() != 3) {
        PendingHelpContext = 323;
        ErrorNumber = 3;
        return;
    }
    for (int k = 0; k < 2; ++k) {
        std::string scale = args[k];
        const std::int32_t reference = UnitReference(scale, true, EditorPosition(call.open + 1), text);
        if (ErrorNumber != 0)
            return;
        if (reference >= kUnitReferenceOffset)
            args[k] = std::to_string(reference);
    }
    ReplaceCallArguments(text, call, args);
}

void CompileUnitSystemCall(std::string& text, int /*maxLength*/, const CallArguments& call)
{
    const int p = call.open + 1;  // the argument's first character
    if (p > static_cast<int>(text.size()) || text[p - 1] != '\'') {
        PendingHelpContext = 128;
        ErrorNumber = 181;
        return;
    }
    const auto closing = text.find('\'', static_cast<std::size_t>(p));
    if (closing == std::string::npos) {
        ErrorNumber = 182;
        return;
    }
    const std::string key = UpperCase(text.substr(p, closing - p)).substr(0, 2);
    for (int k = 1; k <= kUnitSystemKeywordCount; ++k) {
        if (key == UnitSystemKeywords[k]) {
            text.replace(static_cast<std::size_t>(p - 1), closing - (p - 1) + 1, std::to_string(k));
            return;
        }
    }
    PendingHelpContext = 128;
    ErrorNumber = 181;
}

void EmitVariableOperand(const std::string& name, int editorPosition, const std::string& text)
{
    const int v = FindOrAddVariable(name, editorPosition, text);
    if (ErrorNumber != 0 || v < 1)
        return;
    std::int32_t code = OperandVariable;
    TModuleRec* m = CurrentModule;
    if (m && m->complexMode) {
        const std::string suffix = PartSuffix(name);
        if (!suffix.empty()) {
            TVariableRec* rec = m->Variable(v);
            const bool imaginary = suffix == "_I";
            rec->realPart = imaginary ? 1 : 0;
            if (imaginary)
                code = OperandImaginaryPart;
            if (rec->partner == 0) {
                const std::string partnerName = name.substr(0, name.size() - 2) + (imaginary ? "_r" : "_i");
                const int other = FindVariableByName(CutName(partnerName));
                if (TVariableRec* p = m->Variable(other); p && other != v) {
                    rec->partner = static_cast<std::int16_t>(other);
                    p->partner = static_cast<std::int16_t>(v);
                }
            }
        }
    }
    EmitCode(code);
    EmitCode(v);
}

void CompileVariableName(std::string& text, int /*maxLength*/, int& /*position*/, const NameInText& name)
{
    const std::string& n = name.name;
    if (n.size() == 1 && UpperChar(n[0]) == UpperChar(ImaginaryUnitChar)) {
        EmitCode(OperandImaginaryUnit);
        return;
    }
    const int editorPosition = EditorPosition(name.first);
    const std::string suffix = PartSuffix(n);
    if (n.size() >= 3 && !suffix.empty()) {
        EmitVariableOperand(n, editorPosition, text);
        if (ErrorNumber == 0 && CurrentEquation && CurrentEquation->code.size() == 2)
            CurrentEquation->imaginaryPart = suffix == "_R" ? kRealPartOnlyEquation : kImaginaryPartOnlyEquation;
        return;
    }
    EmitVariableOperand(n + "_r", editorPosition, text);
    if (ErrorNumber != 0)
        return;
    if (!n.empty() && n.back() == '$') {
        const int v = FindVariableByName(CutName(n + "_r"));
        if (TVariableRec* rec = CurrentModule ? CurrentModule->Variable(v) : nullptr)
            rec->stringVariable = 1;
    }
    if (!GeneratedLine)
        EmitVariableOperand(n + "_i", editorPosition, text);
}

} // namespace kav
