/*
 * Compiles the lines that open and close Functions, Procedures and Modules, and checks the
 * routines when the text ends. A header opens a unit by setting OpenFunctionIndex or
 * OpenModuleNumber, sets the main program's reusable equations aside and offers the unit's own old
 * statements for reuse; the END line frees what was not reused and puts the main program's list
 * back. If an error or the end of the text leaves a unit open, EndProgramUnitsOfCompile does that
 * exchange instead. Failures travel in ErrorNumber, and the handlers tell through handled whether
 * they took the line.
 */
#include "compiler/program_units.h"

#include "compiler/call_statements.h"
#include "compiler/check_solve.h"
#include "compiler/compile_summary.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/duplicate_loops.h"
#include "compiler/equation_compiler.h"
#include "compiler/equation_records.h"
#include "compiler/if_rewriting.h"
#include "compiler/integrals.h"
#include "compiler/line_loop.h"
#include "compiler/name_lists.h"
#include "compiler/name_references.h"
#include "compiler/problem_reset.h"
#include "compiler/statement_text.h"
#include "compiler/statements.h"
#include "compiler/variable_table.h"
#include "compiler/variable_utilities.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/module_links.h"
#include "evaluator/user_calls.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/compiler_flags.h"
#include "solver/solve_sequence.h"

#include <algorithm>
#include <new>

namespace kav {

namespace {

// The main program's reusable equations while a unit's own are reused, and
// the main program's last equation while a Module's body is compiled.
HEquation SavedMainReusable = nullptr;
HEquation SavedMainTail = nullptr;
// Set while the reusable list holds the open unit's old statements and the
// main program's stand in SavedMainReusable.
bool UnitStatementsReusable = false;

// Null when no routine is open, and also when the open slot has no record, so callers test the
// result.
TFunctionRec* OpenRoutine()
{
    return OpenFunctionIndex >= 1 && OpenFunctionIndex <= kMaxFunctions ? FunctionTable[OpenFunctionIndex] : nullptr;
}

void RespellKeyword(const std::string& line, std::size_t length)
{
    ApplyNameCaseInEquations(line.substr(0, length), {}, CurrentLineStart, ncKeyword, line);
}

// Cuts a leading label ("10:") off the line: the characters before the
// first ":" are digits or blanks. Returns the label (digits and ":"), empty
// when there is none.
std::string StripStatementLabel(std::string& line)
{
    const auto colon = line.find(':');
    // A ":" directly followed by "=" is an assignment, not a label. "10: x:=3" gives the label
    // "10:" and leaves "x:=3", while "x:=3" alone comes back whole.
    if (colon == std::string::npos || (colon + 1 < line.size() && line[colon + 1] == '='))
        return {};
    std::string digits;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != ' ')
            return {};
    }
    // A ":" with nothing but blanks before it is no label, and the line stays as it was.
    if (digits.empty())
        return {};
    line = line.substr(colon + 1);
    TrimBlanks(line);
    return digits + ":";
}

void CompileUnitStatement(const std::string& text)
{
    // The compiler gets a copy, so the caller's text cannot change under it.
    std::string line = text;
    CompileEquationOrStatement(line, kMaxShortString, CurrentLineStart, CurrentLineNumber, CurrentLineEnd);
}

// The slot of the routine of that name: an unchanged entry is reused, a
// changed one (or one from a library) is rebuilt in its slot, a new one
// takes the next slot (error 40 beyond 200). reused tells which.
std::int32_t FindOrCreateFunctionSlot(const std::string& upperName, const std::string& header, bool& reused)
{
    reused = false;
    for (std::int32_t k = 1; k <= FunctionCount && k <= kMaxFunctions; ++k) {
        TFunctionRec* r = FunctionTable[k];
        if (!r || r->upperName != upperName)
            continue;
        // The whole header text is compared, so a change of parameters, or just of spacing,
        // rebuilds the routine. Its slot number stays the same, but the slot is empty until
        // DefineFunction puts the new record there.
        if (r->header != header || r->fromLibrary) {
            DisposeFunction(k);
            return k;
        }
        reused = true;
        return k;
    }
    // FunctionCount is left alone on this error, and slot 0 tells the caller that there is nothing
    // to open.
    if (FunctionCount >= kMaxFunctions) {
        ErrorNumber = 40;
        return 0;
    }
    return ++FunctionCount;
}

bool IsStringParameter(const std::string& name)
{
    if (!name.empty() && name.back() == '$')
        return true;
    // An array element carries its "$" before the bracket: in "A$[1]" the bracket is at 2 and the
    // "$" at 1. The test for a bracket above 0 keeps the index from running below the start of the
    // name.
    const auto bracket = name.find('[');
    return bracket != std::string::npos && bracket > 0 && name[bracket - 1] == '$';
}

// ---- Module headers.

bool AddModuleParameter(const std::string& rawName, bool output)
{
    TModuleRec* m = CurrentModule;
    std::string name = rawName;
    CheckVariableName(name);
    if (ErrorNumber > 0)
        return false;
    const int n = FindOrAddVariable(name, CurrentLineStart, {});
    if (ErrorNumber > 0 || n < 1)
        return false;
    if (output)
        ++m->outputCount;
    else
        ++m->inputCount;
    // Inputs and outputs share one run of parameter numbers, starting at 1. For M(a,b:c), a and b
    // become parameters 1 and 2, and c becomes parameter 3 and also output 1. The limit is tested
    // before the arrays are written, though the count has already gone up by then.
    const int total = m->inputCount + m->outputCount;
    if (total > kMaxModuleParameters) {
        SetError(622, "200");
        return false;
    }
    if (output)
        m->outputs[static_cast<std::size_t>(m->outputCount)] = static_cast<std::int16_t>(n);
    m->parameters[static_cast<std::size_t>(total)] = static_cast<std::int16_t>(n);
    m->parameterValues[static_cast<std::size_t>(total)] = NotSetValue;
    return true;
}

// Adds each name of an item (a range gives its elements).
bool AddModuleItem(const std::string& item, bool output)
{
    std::string text = item;
    NameList list;
    // One item may stand for several names, and those still to come wait in list after text has
    // run empty. The loop therefore ends only when both are empty.
    while ((!text.empty() || !list.empty()) && ErrorNumber <= 0) {
        std::string name;
        std::int32_t rangeIndex = 0;
        TakeNextListName(list, name, text, rangeIndex, kMaxShortString);
        if (ErrorNumber > 0)
            return false;
        if (name.empty())
            continue;
        if (CurrentModule->referenceRecord)
            AppendToReference(CurrentModule->referenceRecord, rangeIndex);
        if (!AddModuleParameter(name, output))
            return false;
    }
    return ErrorNumber <= 0;
}

// The first argument separator, ":" or ")" outside brackets.
std::size_t FindParameterEnd(const std::string& text)
{
    // Counting brackets keeps the separators of array indices out of the search: with a comma as
    // separator, "a[1,2],b:c)" ends its first parameter at position 6, not at 3.
    int brackets = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[')
            ++brackets;
        else if (c == ']')
            --brackets;
        else if (brackets == 0 && (c == ArgumentSeparator || c == ':' || c == ')'))
            return i;
    }
    return std::string::npos;
}

// Expects the text behind "(" and reads it in two passes: inputs up to ":" or ")", then outputs up
// to ")". Without a ":" every name is entered as an input for now, and ModuleEnd divides them once
// the equations are counted. On an error CurrentModule goes back to the main program, while
// OpenModuleNumber stays set.
void ParseModuleParameters(std::string text)
{
    TModuleRec* m = CurrentModule;
    bool outputsListed = false;
    for (;;) {
        const std::size_t at = FindParameterEnd(text);
        if (at == std::string::npos) {
            CurrentModule = MainModule;
            ErrorNumber = 83;
            return;
        }
        const std::string name = text.substr(0, at);
        const char c = text[at];
        text = text.substr(at + 1);
        if (!name.empty() && !AddModuleItem(name, false)) {
            CurrentModule = MainModule;
            return;
        }
        if (c == ':') {
            outputsListed = true;
            break;
        }
        if (c == ')')
            break;
    }
    m->headerHasColon = outputsListed ? 1 : 0;
    if (!outputsListed)
        return;
    for (;;) {
        int brackets = 0;
        std::size_t at = std::string::npos;
        // Here ":" no longer ends a name, since the outputs have already begun.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '[')
                ++brackets;
            else if (c == ']')
                --brackets;
            else if (brackets == 0 && (c == ArgumentSeparator || c == ')')) {
                at = i;
                break;
            }
        }
        if (at == std::string::npos) {
            CurrentModule = MainModule;
            ErrorNumber = 32;
            return;
        }
        const std::string name = text.substr(0, at);
        const char c = text[at];
        text = text.substr(at + 1);
        if (!name.empty() && !AddModuleItem(name, true)) {
            CurrentModule = MainModule;
            return;
        }
        if (c == ')')
            return;
    }
}

void ModuleHeader(std::string& line)
{
    if (OpenFunctionIndex != 0 || OpenModuleNumber != 0) {
        ErrorNumber = 31;
        return;
    }
    // From here on a Function or Procedure header gives error 36, so routines have to stand before
    // the first Module.
    MainProgramStarted = true;
    RepeatCount = 0;
    const std::string headerText = line.substr(0, kMaxShortString);
    RespellKeyword(line, 6);
    std::string text = line.substr(6);
    RemoveBlanks(text);
    const auto paren = text.find('(');
    if (paren == std::string::npos || paren == 0) {
        ErrorNumber = 32;
        return;
    }
    const std::string name = text.substr(0, paren);
    // A library file may define its Modules without this test; for other text the call has already
    // set the error.
    if (!CompilingLibraryFile && CheckNameCollision(name, true))
        return;
    TModuleRec* m = FindOrCreateModule(name);
    if (!m) {
        ErrorNumber = 75;
        return;
    }
    m->headerStart = CurrentLineStart;
    m->firstUseList.clear();
    m->unknownsList.clear();
    m->definedMark = 1;
    m->headerText = headerText;
    m->definingLine = CurrentLineNumber;
    m->hasEquations = 0;
    // The Module's equations of the last compile become the reusable list, and the main program's
    // list and last equation are set aside. equationList is emptied so that the same records do
    // not hang in two lists. UnitStatementsReusable records the exchange for
    // EndProgramUnitsOfCompile, in case ModuleEnd is not reached.
    SavedMainReusable = ReusableEquationList;
    SavedMainTail = CurrentEquation;
    ReusableEquationList = m->equationList;
    UnitStatementsReusable = true;
    m->equationList = nullptr;
    m->lastEquation = nullptr;
    m->name = CutName(name);
    m->upperName = UpperCase(m->name);
    m->inputCount = 0;
    m->outputCount = 0;
    m->firstBlock = 0;
    CurrentEquation = nullptr;
    m->completeMark = 0;
    m->unbalancedMark = 0;
    m->complexMode = 0;
    m->fromLibrary = CompilingLibraryFile ? 1 : 0;
    if (CompilingLibraryFile)
        m->origin.clear();
    CurrentModule = m;
    // The Module counts as open before its parameters are read, because AddModuleParameter works
    // on CurrentModule.
    OpenModuleNumber = m->moduleNumber;
    ParseModuleParameters(text.substr(paren + 1));
}

void ModuleEnd()
{
    TModuleRec* m = CurrentModule;
    OpenModuleNumber = 0;
    // What is still in the reusable list are old equations that the new body did not take over.
    FreeEquationList(ReusableEquationList);
    ReusableEquationList = SavedMainReusable;
    SavedMainReusable = nullptr;
    UnitStatementsReusable = false;

    std::int32_t slotCount = 0;
    SetupIntegrationVariables(slotCount);
    for (std::int32_t s = 1; s <= slotCount && s <= kMaxIntegrationSlots; ++s)
        RemoveVariableFromModuleList(m->integrationSlots[static_cast<std::size_t>(s)].variable);
    m->endStart = CurrentLineStart;
    const std::int32_t equations = CountModuleEquations(m);
    m->equationCount = static_cast<std::int16_t>(equations);
    const std::int32_t used = static_cast<std::int32_t>(m->firstUseList.size());
    std::int32_t inputs = m->inputCount;
    std::int32_t outputs = m->outputCount;
    // Without a ":" the number of inputs follows from the balance. With 7 variables used, 4
    // equations, no integration slots and 5 parameters, there are 3 inputs and 2 outputs, so
    // parameters 4 and 5 become outputs 1 and 2.
    if (!m->headerHasColon) {
        const std::int32_t parameters = m->inputCount;
        inputs = used - equations - slotCount;
        outputs = parameters - inputs;
        if (inputs >= 0 && outputs > 0)
            for (std::int32_t k = 1; k <= outputs; ++k)
                m->outputs[static_cast<std::size_t>(k)] = m->parameters[static_cast<std::size_t>(inputs + k)];
        // The stored counts are held at 0 or above, while the local ones keep their sign for the
        // test below.
        m->inputCount = static_cast<std::int16_t>(std::max<std::int32_t>(inputs, 0));
        m->outputCount = static_cast<std::int16_t>(std::max<std::int32_t>(outputs, 0));
    }
    // At least one input and one output are required even when ModuleBalanceWaived is set; the
    // waiver covers only the sum. For a header without ":" the sum holds by the way inputs was
    // worked out, so only the signs can fail.
    if (inputs <= 0 || outputs <= 0 || (equations + inputs + slotCount != used && !ModuleBalanceWaived)) {
        ErrorNumber = 251;
        DebugModule = m;
        m->unbalancedMark = 1;
    } else {
        // Inputs get their values from the call, so they leave the Module's list, and -1 sets them
        // apart from the 0 of a variable without a place.
        for (std::int32_t k = 1; k <= inputs; ++k) {
            const std::int32_t n = m->parameters[static_cast<std::size_t>(k)];
            RemoveVariableFromModuleList(n);
            if (TVariableRec* v = m->Variable(n))
                v->listPosition = -1;
        }
        SortVariablesByName(1, used);
    }
    // Set for an unbalanced Module too: it means that END was reached, and unbalancedMark tells
    // the rest.
    m->completeMark = 1;
    CurrentModule = MainModule;
    MainModule->headerStart = CurrentLineEnd + 1;
    // The main program goes on after its last equation.
    CurrentEquation = SavedMainTail;
    MainModule->lastEquation = SavedMainTail;
    SavedMainTail = nullptr;
}

// The first error wins, yet the clean-up runs in full: an error from the last statement is held in
// a local variable while the lists are put back and the routine is closed, and is restored at the
// very end.
void RoutineEnd(const std::string& label, const std::string& endWord)
{
    TFunctionRec* r = OpenRoutine();
    // The end is compiled as a labelled statement of its own; without a written label it gets
    // kRoutineEndLabel.
    CompileUnitStatement(label.empty() ? std::to_string(kRoutineEndLabel) + ":" : label);
    const std::int32_t error = ErrorNumber;
    ErrorNumber = 0;
    FreeEquationList(ReusableEquationList);
    ReusableEquationList = SavedMainReusable;
    SavedMainReusable = nullptr;
    UnitStatementsReusable = false;
    ApplyNameCaseInEquations(endWord, {}, CurrentLineStart, ncKeyword, endWord);
    // A Function has to assign its own name somewhere in the body. A Procedure returns through its
    // outputs, so a count above 0 exempts it.
    if (error == 0 && r && !r->resultNamed && r->outputCount == 0)
        ErrorNumber = 39;
    if (r) {
        // BuildLocalVarIndex may set error 75; an error 39 found just before takes precedence over
        // it.
        const std::int32_t before = ErrorNumber;
        BuildLocalVarIndex(*r);
        if (before != 0)
            ErrorNumber = before;
    }
    OpenFunctionIndex = 0;
    CurrentEquation = nullptr;
    if (MainModule)
        MainModule->lastEquation = nullptr;
    // An IF still open at END is reported only if nothing else went wrong, but the stack is
    // emptied either way so that it does not reach into the next unit.
    if (!IfStack.empty()) {
        IfStack.clear();
        if (ErrorNumber == 0 && error == 0)
            ErrorNumber = 90;
    }
    if (error != 0)
        ErrorNumber = error;
}

} // namespace

// keyword must be given in upper case. A blank has to follow it in the line, so "MODULE" alone or
// "FUNCTIONS (x)" does not match.
bool LineStartsWithKeyword(const std::string& line, const char* keyword)
{
    const std::size_t n = std::char_traits<char>::length(keyword);
    return line.size() > n && UpperCase(line.substr(0, n)) == keyword && line[n] == ' ';
}

// Takes "END" alone or followed by a blank or the "{" of a comment, in any case of letters;
// "ENDIF" is refused because of its fourth character.
bool IsEndLine(const std::string& line)
{
    const std::string upper = UpperCase(line.substr(0, 4));
    return upper == "END" || (upper.size() == 4 && upper.compare(0, 3, "END") == 0 && (upper[3] == ' ' || upper[3] == '{'));
}

// withRoutines is false for a Function header, since the routine's own entry from the last compile
// would otherwise count as a collision and could not be reused. Module headers pass true, so a
// Module cannot take a routine's name.
bool CheckNameCollision(const std::string& name, bool withRoutines)
{
    const std::string upper = UpperCase(CutName(name));
    bool taken = FindBuiltinFunction(upper) > 0;
    if (!taken && withRoutines)
        taken = FindRoutineSlot(upper) > 0;
    if (!taken)
        taken = IsPropertyFunctionName(upper);
    if (!taken && FindExternalFunctionInfo)
        taken = FindExternalFunctionInfo(upper) != nullptr;
    if (!taken && FindExternalProcedureInfo)
        taken = FindExternalProcedureInfo(upper) != nullptr;
    // Only library Modules are compared, because a Module of the document may still be in the list
    // from the last compile.
    if (!taken && !CompilingLibraryFile)
        for (std::size_t k = 1; k < ModuleList.size() && !taken; ++k)
            taken = ModuleList[k] && ModuleList[k]->fromLibrary && ModuleList[k]->upperName == upper;
    if (taken)
        SetError(387, name);
    return taken;
}

void DefineFunction(const std::string& header, std::int32_t headerStart, std::int32_t headerEnd)
{
    std::string text = header.size() > 8 ? header.substr(8) : std::string();
    StripEquationBlanks(text, kMaxShortString);
    if (ErrorNumber > 0)
        return;
    const auto paren = text.find('(');
    // A "(" was found before back() is reached, so the text cannot be empty there.
    if (paren == std::string::npos || paren == 0 || text.back() != ')') {
        ErrorNumber = 32;
        return;
    }
    std::string name = text.substr(0, paren);
    CheckVariableName(name);
    if (ErrorNumber > 0) {
        ErrorNumber = 32;
        return;
    }
    name = CutName(name);
    // Error 82 takes the place of the 387 that CheckNameCollision has just set.
    if (CheckNameCollision(name, false)) {
        SetError(82, name);
        return;
    }
    const std::string upperName = UpperCase(name);
    bool reused = false;
    const std::int32_t slot = FindOrCreateFunctionSlot(upperName, header, reused);
    if (slot == 0)
        return;
    OpenFunctionIndex = slot;
    SavedMainReusable = ReusableEquationList;
    UnitStatementsReusable = true;

    // An identical header means identical parameters, so the record and its locals stay and only
    // the body is compiled again. The old statements move to the reusable list, resultNamed is
    // cleared so that the new body has to assign the result itself, and the positions are renewed
    // because the text may have moved.
    if (reused) {
        TFunctionRec& r = *FunctionTable[slot];
        ApplyNameCaseInEquations(name, r.name, CurrentLineStart + 8, ncDisplaySpelling, header);
        ReusableEquationList = r.statements;
        r.statements = nullptr;
        r.resultNamed = 0;
        r.headerStart = headerStart;
        r.headerEnd = headerEnd;
        return;
    }

    TFunctionRec* r = nullptr;
    TLocalVarRec* result = nullptr;
    // The three records are made before anything is linked into the table. If one allocation
    // fails, the others are released and the list exchange above is undone, so no half-built
    // routine stays open.
    try {
        r = new TFunctionRec();
        result = new TLocalVarRec();
        r->parameterList = new TReferenceRec();
    } catch (const std::bad_alloc&) {
        delete r;
        delete result;
        OpenFunctionIndex = 0;
        ReusableEquationList = SavedMainReusable;
        SavedMainReusable = nullptr;
        UnitStatementsReusable = false;
        ErrorNumber = 75;
        return;
    }
    FunctionTable[slot] = r;
    r->headerStart = headerStart;
    r->headerEnd = headerEnd;
    r->name = name;
    r->upperName = upperName;
    r->fromLibrary = CompilingLibraryFile ? 1 : 0;
    r->parameterList->name = name;
    r->parameterList->kind = -1;
    r->parameterList->listCapacity = 200;
    r->header = header.substr(0, kMaxShortString);
    // A new or rebuilt routine has no old statements to offer.
    ReusableEquationList = nullptr;
    result->name = name;
    result->upperName = upperName;
    // The result is local 0 under the routine's own name and heads the list; the parameters follow
    // from 1 in header order. CheckRoutineDefinitionsAtEnd relies on this when it starts at the
    // second local.
    result->number = 0;
    r->locals = result;

    std::string parameters = text.substr(paren + 1);
    // The closing ")" is turned into a separator, so the last parameter ends like the others:
    // "a,b)" becomes "a,b,".
    parameters.back() = ArgumentSeparator;
    NameList list;
    TLocalVarRec* last = result;
    while ((!parameters.empty() || !list.empty()) && ErrorNumber <= 0) {
        std::string parameter;
        std::int32_t rangeIndex = 0;
        TakeNextListName(list, parameter, parameters, rangeIndex, kMaxShortString);
        if (ErrorNumber > 0)
            break;
        AppendToReference(r->parameterList, rangeIndex);
        if (parameter.empty())
            continue;
        CheckVariableName(parameter);
        // Whatever was wrong with the name, the user sees error 34 for a bad parameter, without
        // the help topic of the original error.
        if (ErrorNumber > 0) {
            PendingHelpContext = 0;
            ErrorNumber = 34;
            break;
        }
        auto* local = new TLocalVarRec();
        local->name = CutName(parameter);
        local->upperName = UpperCase(local->name);
        local->isString = IsStringParameter(local->name) ? 1 : 0;
        local->number = ++r->parameterCount;
        last->next = local;
        last = local;
    }
}

// Builds two ways to reach a local: by number through localIndex, and by name through localHash.
// RoutineEnd calls it once the body is compiled, and the count is taken from the list at that
// moment.
void BuildLocalVarIndex(TFunctionRec& r)
{
    std::int32_t count = 0;
    for (const TLocalVarRec* l = r.locals; l; l = l->next)
        ++count;
    r.localCount = count;
    try {
        r.localIndex.assign(static_cast<std::size_t>(count), nullptr);
        for (TLocalVarRec* l = r.locals; l; l = l->next)
            if (l->number >= 0 && l->number < count)
                r.localIndex[static_cast<std::size_t>(l->number)] = l;
        // Four places per local keep the table sparse, and one more is added because its places
        // count from 1: 3 locals give a hashSize of 12 and 13 entries.
        r.hashSize = 4 * count;
        r.localHash.assign(static_cast<std::size_t>(r.hashSize) + 1, nullptr);
    } catch (const std::bad_alloc&) {
        r.localIndex.clear();
        r.localHash.clear();
        r.hashSize = 0;
        ErrorNumber = 75;
        return;
    }
    std::int32_t slot = 0;
    // The lookup by name wants the routine's slot, which the record itself does not hold here, so
    // it is found by address.
    for (std::int32_t k = 1; k <= FunctionCount && k <= kMaxFunctions; ++k)
        if (FunctionTable[k] == &r)
            slot = k;
    for (TLocalVarRec* l = r.locals; l; l = l->next) {
        const int at = FindLocalVariableSlot(l->upperName, slot);
        // A place that is already taken is not overwritten, so the earlier local in the list keeps
        // it.
        if (at > 0 && !r.localHash[static_cast<std::size_t>(at)])
            r.localHash[static_cast<std::size_t>(at)] = l;
    }
}

// A Procedure is compiled as a Function whose outputs are the last parameters. "PROCEDURE
// P(a,b:c,d)" is passed on as "FUNCTION P(a,b,c,d)" with 4 parameters; afterwards outputCount
// becomes 2, parameterCount 2 and colonPosition 7, counted from 1 in the text behind the keyword.
void ProcedureHeader(std::string& line, bool& handled)
{
    if (!LineStartsWithKeyword(line, "PROCEDURE"))
        return;
    handled = true;
    if (OpenFunctionIndex != 0 || OpenModuleNumber != 0) {
        ErrorNumber = 31;
        return;
    }
    if (MainProgramStarted) {
        ErrorNumber = 36;
        return;
    }
    RespellKeyword(line, 9);
    std::string rest = line.substr(9);
    const auto colon = rest.find(':');
    if (colon == std::string::npos) {
        ErrorNumber = 83;
        return;
    }
    rest[colon] = ArgumentSeparator;
    const std::int32_t colonPosition = static_cast<std::int32_t>(colon) + 1;

    // The outputs after the ":": one per separator outside brackets, a range
    // for each of its further elements, and the last one before ")".
    std::int32_t outputs = 0;
    int brackets = 0;
    bool closed = false;
    std::string item;
    auto countRange = [&](const std::string& name) {
        // The caller adds 1 for each item, so a range adds only its further elements: "c[1..3]"
        // adds 2 here and 1 there, 3 in all.
        if (name.find('[') == std::string::npos || name.find("..") == std::string::npos)
            return true;
        std::vector<std::string> elements;
        if (!ExpandRangeElements(name, elements)) {
            PendingHelpContext = 0;
            ErrorNumber = 84;
            return false;
        }
        outputs += static_cast<std::int32_t>(elements.size()) - 1;
        return true;
    };
    for (std::size_t i = colon + 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '[')
            ++brackets;
        else if (c == ']')
            --brackets;
        if (brackets == 0 && (c == ArgumentSeparator || c == ')')) {
            if (!countRange(item))
                return;
            item.clear();
            ++outputs;
            if (c == ')') {
                closed = true;
                break;
            }
            continue;
        }
        item += c;
    }
    if (!closed) {
        ErrorNumber = 339;
        return;
    }
    std::string header = "FUNCTION" + rest;
    // The Function handler reports through the same flag; it is set again afterwards because the
    // line was a Procedure header whatever came of it.
    handled = false;
    FunctionHeaderOrEnd(header, handled);
    handled = true;
    if (ErrorNumber > 0)
        return;
    // A record reused from the last compile already has its outputs taken off parameterCount;
    // taking them off again would eat into the inputs.
    if (TFunctionRec* r = OpenRoutine(); r && r->outputCount == 0) {
        r->outputCount = outputs;
        r->parameterCount -= outputs;
        r->colonPosition = colonPosition;
    }
}

void FunctionHeaderOrEnd(std::string& line, bool& handled)
{
    if (LineStartsWithKeyword(line, "FUNCTION")) {
        handled = true;
        // A header inside an open Module is caught by the next test, as ModuleHeader has set
        // MainProgramStarted.
        if (OpenFunctionIndex != 0) {
            ErrorNumber = 31;
            return;
        }
        if (MainProgramStarted) {
            ErrorNumber = 36;
            return;
        }
        RepeatCount = 0;
        RespellKeyword(line, 8);
        DefineFunction(line, CurrentLineStart, CurrentLineEnd);
        if (ErrorNumber > 0)
            return;
        if (TFunctionRec* r = OpenRoutine())
            r->definedMark = 1;
        IfStack.clear();
        IfCounter = 0;
        CurrentEquation = nullptr;
        if (MainModule)
            MainModule->lastEquation = nullptr;
        return;
    }
    // While a DUPLICATE loop is open, an END is not taken as the end of a routine.
    if (OpenDuplicateLoop)
        return;
    // The label is cut from a copy, so a line such as "10: END" is recognised while any other line
    // goes on unchanged.
    std::string rest = line;
    const std::string label = StripStatementLabel(rest);
    if (!IsEndLine(rest))
        return;
    if (OpenFunctionIndex != 0) {
        handled = true;
        RoutineEnd(label, rest.substr(0, 3));
        return;
    }
    // With a Module open the line stays unhandled, which leaves the END to ModuleHeaderOrEnd; with
    // nothing open it is an error.
    if (OpenModuleNumber == 0) {
        handled = true;
        ErrorNumber = 35;
    }
}

void ModuleHeaderOrEnd(std::string& line, bool& handled)
{
    if (LineStartsWithKeyword(line, "SUBPROGRAM")) {
        handled = true;
        ErrorNumber = 338;
        return;
    }
    if (LineStartsWithKeyword(line, "MODULE")) {
        handled = true;
        ModuleHeader(line);
        return;
    }
    // Unlike the END of a routine, that of a Module is tested without cutting a label first.
    if (OpenDuplicateLoop || OpenModuleNumber == 0 || !IsEndLine(line))
        return;
    handled = true;
    ApplyNameCaseInEquations(line.substr(0, 3), {}, CurrentLineStart, ncKeyword, line);
    ModuleEnd();
}

void CheckRoutineDefinitionsAtEnd()
{
    // A unit without its END makes the checks below pointless, since its record is unfinished.
    if (OpenFunctionIndex != 0 || OpenModuleNumber != 0) {
        ErrorNumber = 30;
        return;
    }
    for (std::int32_t k = 1; k <= FunctionCount && k <= kMaxFunctions; ++k) {
        TFunctionRec* r = FunctionTable[k];
        if (!r)
            continue;
        // The first local is the result, which rightly bears the routine's name, so the comparison
        // starts behind it. For a Procedure parameterCount covers only the inputs.
        const TLocalVarRec* parameter = r->locals ? r->locals->next : nullptr;
        for (std::int32_t p = 1; p <= r->parameterCount && parameter; ++p, parameter = parameter->next) {
            // A parameter is compared with the routines up to and including its own, so the name
            // of a routine in a later slot is allowed.
            for (std::int32_t j = 1; j <= k; ++j) {
                const TFunctionRec* other = FunctionTable[j];
                if (!other || other->upperName != parameter->upperName)
                    continue;
                SetError(41, other->name);
                // The current line is moved back to the routine's header, since the compile has
                // long passed it when the clash is found.
                CurrentLineStart = r->headerStart;
                CurrentLineEnd = r->headerEnd;
                FreeFunctionStatementTexts(k);
                return;
            }
        }
        CheckRoutineLabels(k);
        if (ErrorNumber > 0)
            return;
    }
}

// The end of every compile: the DUPLICATE loops go and, when the text ended
// inside a Function, Procedure or Module (an error there, or no END), the
// reusable list still holds that unit's old statements while the main
// program's unused equations wait aside. The unit's are freed; the main
// program's are kept for the next compile after an error (as the reusable
// equations of any failed compile are) and freed otherwise.
void EndProgramUnitsOfCompile()
{
    FreeDuplicateLoops();
    // A library file leaves the exchanged lists as they are, and without an open exchange there is
    // nothing to put back.
    if (CompilingLibraryFile || !UnitStatementsReusable)
        return;
    UnitStatementsReusable = false;
    FreeEquationList(ReusableEquationList);
    ReusableEquationList = SavedMainReusable;
    SavedMainReusable = nullptr;
    if (ErrorNumber == 0) {
        // The main program's list may start at the very records about to be freed, so it lets go
        // of them first.
        if (MainModule && MainModule->equationList == ReusableEquationList)
            MainModule->equationList = nullptr;
        FreeEquationList(ReusableEquationList);
    }
}

// Clears what an earlier compile may have left open, such as IFs and DUPLICATE loops, before any
// line is read.
void ResetProgramUnitsForCompile()
{
    ResetStatementState();
    IfStack.clear();
    IfCounter = 0;
    FreeDuplicateLoops();
    SavedMainReusable = nullptr;
    SavedMainTail = nullptr;
    // A library compiled inside the compile leaves the calls made so far alone.
    if (!CompilingLibraryFile)
        UnitStatementsReusable = false;
    if (!CompilingLibraryFile)
        for (TModuleRec* m : ModuleList)
            if (m)
                m->callCount = 0;
    // Results kept from the last solve may stem from Functions and Modules
    // whose text has changed since.
    ClearRoutineCaches();
}

// Fills the hooks through which the compiler reaches this code. Two do more than their names say:
// ClearRepeatLoops resets all the unit state, and DisposeDuplicateLoops also puts the reusable
// lists back.
void InstallProgramUnitHandlers()
{
    ProcedureHeaderHandler = ProcedureHeader;
    FunctionHeaderHandler = FunctionHeaderOrEnd;
    ModuleHeaderHandler = ModuleHeaderOrEnd;
    // Inside an open DUPLICATE loop the line is left unhandled and unchanged.
    IfElseRewriter = [](std::string& line, bool& handled) {
        if (!OpenDuplicateLoop)
            IfRewrite(line, handled);
    };
    DuplicateHandler = HandleDuplicateLine;
    CheckRoutineDefinitions = CheckRoutineDefinitionsAtEnd;
    ClearRepeatLoops = ResetProgramUnitsForCompile;
    DuplicateLoopOpen = [] { return OpenDuplicateLoop != nullptr; };
    DisposeDuplicateLoops = EndProgramUnitsOfCompile;
    InstallDuplicateLoopServices();
}

// Installs this code's handlers together with those for statements, name references, calls and
// name lists, so one call sets up everything that user routines need.
void InstallUserRoutineSupport()
{
    InstallStatementCompilers();
    InstallNameReferenceCompilers();
    InstallCallStatementCompiler();
    InstallNameListServices();
    InstallProgramUnitHandlers();
    RegisterUserCallHandlers();
}

} // namespace kav
