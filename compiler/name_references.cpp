/*
 * Compiles function calls by rewriting them in the working text: the name gives way to an operator
 * character, and the numbers identifying the routine are inserted among the arguments. Position is
 * then set just before the rewritten call, so that the arguments are compiled from the new text. A
 * handler returns false to leave the name to others and true once it has taken it, even when it
 * failed, so ErrorNumber must be checked after true. Each rewrite also adjusts WorkingTextShift,
 * on which editor positions depend.
 */
#include "compiler/name_references.h"

#include "compiler/builtin_calls.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_records.h"
#include "compiler/variable_table.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"

#include <new>

namespace kav {

namespace {

// Maps a 1-based position in the working text to an editor offset. WorkingTextShift falls by the
// characters inserted and rises by those removed: after inserting 3, a character moved from 10 to
// 13 still maps to the same offset.
int EditorPosition(int position) { return StatementStart + WorkingTextShift + position - 1; }

TFunctionRec* OpenRoutine()
{
    // Index 0 means that no routine is open; the slot itself may also be null, so callers test the
    // result.
    if (OpenFunctionIndex < 1 || OpenFunctionIndex > kMaxFunctions)
        return nullptr;
    return FunctionTable[OpenFunctionIndex];
}

// Compared with upper-case names as they stand, so an entry must be written in capitals.
constexpr const char* kPropertyFunctionNames[] = {
    "MOLARMASS", "TEMPERATURE", "PRESSURE", "DENSITY", "VOLUME", "ENTHALPY", "INTENERGY", "ENTROPY",
    "QUALITY", "CONDUCTIVITY", "SPECHEAT", "VISCOSITY", "WETBULB", "DEWPOINT", "HUMRAT", "RELHUM",
    "T_CRIT", "P_CRIT", "V_CRIT", "ISIDEALGAS", "PRANDTL", "ISENTROPICINDEX", "SURFACETENSION", "VOLEXPCOEF",
};

// Until the property calls are compiled, only their names are refused, so
// that the names after them in the search (Modules, Functions) are reached.
bool RefusePropertyCall(std::string& /*text*/, int /*maxLength*/, int& /*position*/, const NameInText& name)
{
    // Without an argument list the name is not refused and stays free for other uses.
    if (!name.argumentListFollows || !IsPropertyFunctionName(name.upperName))
        return false;
    SetNotHandledYet("The property function " + name.name);
    return true;
}

} // namespace

bool IsPropertyFunctionName(const std::string& upperName)
{
    for (const char* p : kPropertyFunctionNames)
        if (upperName == p)
            return true;
    return false;
}

std::int32_t FindRoutineSlot(const std::string& upperName)
{
    // Slots count from 1, which leaves 0 to mean "not found"; empty slots are skipped.
    for (std::int32_t k = 1; k <= FunctionCount && k <= kMaxFunctions; ++k)
        if (FunctionTable[k] && FunctionTable[k]->upperName == upperName)
            return k;
    return 0;
}

bool CompileExternalFunctionCall(std::string& text, int /*maxLength*/, int& position, const NameInText& name)
{
    if (!name.argumentListFollows || !FindExternalFunctionInfo)
        return false;
    TExternalRoutineInfo* e = FindExternalFunctionInfo(name.upperName);
    if (!e)
        return false;
    // Lets ExpandRangeOperands accept an array range among the arguments.
    CallArgumentsOpen = true;
    ApplyNameCaseInEquations(name.name, e->name, EditorPosition(name.first), ncFunction, text);

    TReferenceRec* reference = nullptr;
    try {
        reference = new TReferenceRec();
    } catch (const std::bad_alloc&) {
        ErrorNumber = 229;
        return true;
    }
    reference->name = name.name.substr(0, kMaxNameLength);
    reference->kind = -3;
    reference->listCapacity = 200;
    AppendFunctionReference(reference);
    if (ErrorNumber != 0)
        return true;

    const int open = name.last + 1;
    // Taken before the scan, so that the shift computed at the end also covers what the scan
    // changes in the text.
    const int lengthBefore = static_cast<int>(text.size());
    CallArguments call = ScanCallArguments(text, open, true, reference);
    if (ErrorNumber != 0)
        return true;
    const std::int32_t s = call.firstArgumentString;
    int count = call.count;
    if (s >= 0)
        ++count;
    // The count before the closing ")", then the serial number (and the
    // string's index) first in the list.
    text.insert(static_cast<std::size_t>(call.close - 1), std::string(1, ArgumentSeparator) + std::to_string(count));
    std::string head = std::to_string(e->serial) + ArgumentSeparator;
    if (s >= 0)
        head += std::to_string(s) + ArgumentSeparator;
    text.insert(static_cast<std::size_t>(open), head);
    const int length = name.last - name.first + 1;
    text.replace(static_cast<std::size_t>(name.first - 1), static_cast<std::size_t>(length), 1,
                 static_cast<char>(OpExternalFunction));
    WorkingTextShift += lengthBefore - static_cast<int>(text.size());
    position = name.first - 1;
    return true;
}

int ScanUserFunctionArguments(std::string& text, int open)
{
    // The scan fills the newest pending reference, so the caller must have pushed its own before
    // calling.
    TReferenceRec* reference = PendingReferences.empty() ? nullptr : PendingReferences.back();
    const CallArguments call = ScanCallArguments(text, open, false, reference);
    // Error 1 and a missing ")" both become error 7; other errors pass through unchanged.
    if (ErrorNumber == 1 || (ErrorNumber == 0 && call.close == 0)) {
        PendingHelpContext = 0;
        ErrorNumber = 7;
    }
    if (reference)
        reference->work1 = static_cast<std::int32_t>(reference->list.size());
    return call.count;
}

bool CompileUserFunctionCall(std::string& text, int /*maxLength*/, int& position, const NameInText& name)
{
    TFunctionRec* open = OpenRoutine();
    // Noted before the test for an argument list, because a routine usually names its result
    // without one.
    if (open && name.upperName == open->upperName)
        open->resultNamed = 1;
    if (!name.argumentListFollows)
        return false;
    const std::int32_t k = FindRoutineSlot(name.upperName);
    if (k == 0)
        return false;
    if (k == OpenFunctionIndex) {
        // The routine's own name first in the text is its result, not a call.
        if (name.first <= 2)
            return false;
        // A routine's own name with arguments further along in the text would be a call to itself,
        // which is refused.
        ErrorNumber = 38;
        return true;
    }
    TFunctionRec& r = *FunctionTable[k];
    CallArgumentsOpen = true;
    ApplyNameCaseInEquations(name.name, r.name, EditorPosition(name.first), ncFunction, text);
    if (CurrentEquation)
        CurrentEquation->singleVariable = 0;
    const int length = name.last - name.first + 1;
    text.erase(static_cast<std::size_t>(name.first - 1), static_cast<std::size_t>(length));
    // The text got shorter, so the shift grows by the length of the name and later characters keep
    // their editor offsets.
    WorkingTextShift += length;

    TReferenceRec* reference = nullptr;
    try {
        reference = new TReferenceRec();
        PendingReferences.push_back(reference);
    } catch (const std::bad_alloc&) {
        // The push may fail after the record was made; deleting is harmless when the allocation
        // itself failed, as the pointer is then null.
        delete reference;
        ErrorNumber = 229;
        return true;
    }
    reference->name = name.name.substr(0, kMaxNameLength);
    reference->kind = k;
    reference->listCapacity = 200;

    const int openAt = name.first;  // the "(" now stands where the name began
    const int count = ScanUserFunctionArguments(text, openAt);
    if (ErrorNumber != 0)
        return true;
    // A differing count is an error only for routines without outputs; one that has outputs goes
    // on with the count as found.
    if (count != r.parameterCount && r.outputCount == 0) {
        ErrorNumber = 7;
        return true;
    }
    // Find the partner ")" again (ScanCallArguments may not have moved it).
    int depth = 0;
    int close = 0;
    bool quoted = false;
    for (int p = openAt; p <= static_cast<int>(text.size()); ++p) {
        const char c = text[p - 1];
        if (c == '\'')
            quoted = !quoted;
        // Parentheses inside a quoted string do not count towards the depth.
        if (quoted)
            continue;
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0) {
            close = p;
            break;
        }
    }
    if (close == 0) {
        ErrorNumber = 7;
        return true;
    }
    const std::string inserted = std::string(1, ArgumentSeparator) + std::to_string(k);
    // The operator goes in after the ")" first, which leaves the place before it unmoved for the
    // slot number. For slot 3, F(A,B) has become (A,B) and now turns into (A,B,3) followed by the
    // operator; the shift drops by 3.
    text.insert(static_cast<std::size_t>(close), 1, static_cast<char>(OpUserFunction));
    text.insert(static_cast<std::size_t>(close - 1), inserted);
    WorkingTextShift -= static_cast<int>(inserted.size()) + 1;
    position = name.first - 1;
    return true;
}

void InstallNameReferenceCompilers()
{
    UserFunctionCallCompiler = CompileUserFunctionCall;
    ExternalFunctionCallCompiler = CompileExternalFunctionCall;
    // Unlike the two compilers above, which replace what was installed, the refusal gives way to a
    // property compiler already present.
    if (!PropertyCallCompiler)
        PropertyCallCompiler = RefusePropertyCall;
}

} // namespace kav
