/*
 * Turns one line of equation text into a compiled record and then acts on what the record says. A
 * line is sent to the CALL hook, to the routine hook or straight to CompileEquation, which obtains
 * a record, compiles its text unless the record was reused, and ends in DetectConstantAssignment.
 * That last step gives the variable its units and takes an equation of the form X = number out of
 * the set to be solved. The steps communicate through shared compiler state, chiefly
 * CurrentEquation, CurrentModule, OpenFunctionIndex and ErrorNumber, so their order matters.
 */
#include "compiler/equation_compiler.h"

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_records.h"
#include "compiler/expression_compiler.h"
#include "compiler/statement_text.h"
#include "compiler/text_scanning.h"
#include "compiler/variable_table.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "variables/constants.h"
#include "variables/unit_system.h"

#include <string_view>
#include <vector>

namespace kav {

namespace {

// FunctionTable is used from index 1 up, and index 0 means that no routine is open. Callers must
// expect null.
TFunctionRec* OpenRoutine()
{
    if (OpenFunctionIndex < 1 || OpenFunctionIndex > kMaxFunctions)
        return nullptr;
    return FunctionTable[OpenFunctionIndex];
}

// The sizes must match exactly, so a longer expression that merely begins like the pattern is
// rejected. With skip 1, the pattern variable, 0, constant, equals accepts any variable number in
// the second word.
bool CodeIs(const std::vector<std::int32_t>& code, std::initializer_list<std::int32_t> pattern, std::size_t skip)
{
    // pattern words, with the word at index skip left free (a number).
    if (code.size() != pattern.size())
        return false;
    std::size_t i = 0;
    for (std::int32_t w : pattern) {
        if (i != skip && code[i] != w)
            return false;
        ++i;
    }
    return true;
}

// A second "=" after the first in the compiled working text, string
// constants left out: an "=" inside an argument list that nothing consumed.
bool HasSecondEqualSign(const std::string& text)
{
    bool quoted = false;
    bool first = false;
    for (char c : text) {
        // Each quote flips the state, so a='x=y' counts one sign and gives false, while a=b=c
        // gives true. A doubled quote inside a string flips it twice and changes nothing.
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || c != '=')
            continue;
        if (first)
            return true;
        first = true;
    }
    return false;
}

} // namespace

void CompileEquationOrStatement(std::string& line, int maxLength, std::int32_t start, std::int32_t place,
                                std::int32_t end)
{
    GeneratedLine = false;
    CallArgumentsOpen = false;
    TrimBlanks(line, static_cast<std::size_t>(maxLength));
    StatementStart = start;
    StatementEnd = end;
    // Tested before the routine check, so CALL lines take the same path inside and outside a
    // routine. The blank is part of the match: CALLS=3 remains an ordinary equation.
    if (line.size() >= 5 && SameTextIgnoringCase(std::string_view(line).substr(0, 5), "CALL ")) {
        if (CallStatementCompiler)
            CallStatementCompiler(line, maxLength);
        else
            SetNotHandledYet("The CALL statement");
        return;
    }
    if (OpenFunctionIndex == 0) {
        CompileEquation(line, maxLength, start, false, place, end);
        return;
    }
    if (RoutineStatementCompiler)
        RoutineStatementCompiler(line, maxLength);
    else
        SetNotHandledYet("A statement of a Function or Procedure");
}

void CompileEquation(std::string& line, int maxLength, std::int32_t start, bool /*condition*/, std::int32_t place,
                     std::int32_t end)
{
    ClearPendingReferences();
    // Must happen before NewEquation, while CurrentEquation is still the one compiled before this
    // line.
    if (CurrentModule)
        CurrentModule->lastEquation = CurrentEquation;
    ErrorNumber = 0;
    StatementStart = start;
    StatementEnd = end;

    StripEquationBlanks(line, maxLength);
    if (ErrorNumber != 0 || line.empty())
        return;
    // Blank lines have already returned and are not counted. SetVariableKnownValue takes this
    // count back when the equation only fixes a variable.
    if (!CompilingAuxiliaryEquation && OpenFunctionIndex == 0 && CurrentModule)
        ++CurrentModule->equationCount;

    const bool reused = NewEquation(line, place);
    if (ErrorNumber != 0)
        return;
    HEquation eq = CurrentEquation;
    // A reused record already holds its code, so only the steps after this block run for it.
    if (!reused) {
        TFunctionRec* routine = OpenRoutine();
        if (ModuleBalanceWaived && routine && routine->outputCount == 0)
            routine->resultNamed = 1;
        eq->hasText = true;
        eq->text = line;
        if (routine) {
            if (!RoutineStatementPrefixCompiler) {
                SetNotHandledYet("A statement of a Function or Procedure");
                return;
            }
            // A statement completed by the hook leaves here, without expression compilation or the
            // search for a constant assignment.
            if (RoutineStatementPrefixCompiler(line, maxLength) || ErrorNumber != 0 || line.empty())
                return;
        }
        // Checking and compiling work on a copy, so that eq->text keeps the line as it was stored.
        std::string working = line;
        CheckEquationText(working, maxLength, eq);
        if (ErrorNumber == 0)
            CompileExpression(working, maxLength, eq);
        if (ErrorNumber == 0 && HasSecondEqualSign(working))
            ErrorNumber = 13;
        // The code buffers were made with room to grow; a problem keeps
        // thousands of them, so each keeps only what its equation holds.
        eq->code.shrink_to_fit();
        eq->constants.shrink_to_fit();
    }
    if (ErrorNumber != 0 && CurrentEquation)
        CurrentEquation->solvedSingly = 0;
    DetectConstantAssignment();
}

void DetectConstantAssignment()
{
    // Comes before the early returns below, so auxiliary equations and routine assignments pass
    // through it too.
    ApplyEquationUnits();
    if (CompilingAuxiliaryEquation)
        return;
    HEquation eq = CurrentEquation;
    if (!eq)
        return;
    const std::vector<std::int32_t>& code = eq->code;
    if (OpenFunctionIndex > 0) {
        // The code marks a constant without saying which one, so the value is certain only when
        // the equation holds exactly one.
        if (eq->constants.size() != 1)
            return;
        const real c = eq->constants[0];
        if (CodeIs(code, {OperandLocal, 0, OperandConstant, OpEquals}, 1))
            SetLocalKnownValue(code[1], c);
        else if (CodeIs(code, {OperandLocal, 0, OperandConstant, OpNegate, OpEquals}, 1))
            SetLocalKnownValue(code[1], -c);
        return;
    }
    if (eq->constants.size() == 1) {
        const real c = eq->constants[0];
        if (CodeIs(code, {OperandVariable, 0, OperandConstant, OpEquals}, 1))
            SetVariableKnownValue(c, code[1]);
        else if (CodeIs(code, {OperandVariable, 0, OperandConstant, OpNegate, OpEquals}, 1))
            SetVariableKnownValue(-c, code[1]);
        return;
    }
    if (!eq->stringConstants.empty() && CodeIs(code, {OperandVariable, 0, OperandString, OpEquals}, 1))
        SetVariableKnownValue(eq->stringConstants[0], code[1]);
}

void SetVariableKnownValue(real v, std::int32_t n)
{
    TModuleRec* m = CurrentModule;
    TVariableRec* var = m ? m->Variable(n) : nullptr;
    if (!var)
        return;
    // Integration variables are looked for first, because their list position of -3 is also
    // negative and would otherwise be reported as 310.
    bool integration = var->listPosition == -3;
    for (std::int32_t s = 1; s <= m->integrationSlotCount && s <= kMaxIntegrationSlots; ++s)
        if (m->integrationSlots[s].variable == n)
            integration = true;
    if (integration) {
        SetError(309, var->name);
        return;
    }
    // A negative position means the variable has already left the list of unknowns. After X=3 has
    // set it to -1, a later X=4 ends here with 310.
    if (var->listPosition < 0) {
        SetError(310, var->name);
        return;
    }
    var->value = v;
    if (!ModuleBalanceWaived)
        UpdateLimitsFromSources(n);
    if (ErrorNumber != 0)
        return;
    var->value = v;
    var->listPosition = -1;
    if (HEquation eq = CurrentEquation) {
        eq->solvedSingly = 1;
        eq->fixedAssignment = 1;
        eq->residualScale = 0;
        eq->residual = 0;
        // The relative residual follows the raw one when there is no scale.
        eq->relativeResidual = 0;
        eq->blockNumber = kFixedAssignmentBlock;
    }
    // One unknown and one equation leave together, which keeps the balance between the two
    // unchanged.
    RemoveVariableFromModuleList(n);
    --m->equationCount;
}

void UpdateLimitsFromSources(std::int32_t n)
{
    TModuleRec* m = CurrentModule;
    TVariableRec* var = m ? m->Variable(n) : nullptr;
    if (!var)
        return;
    // A source of zero or less means the limit does not come from another variable, and it is left
    // as it is.
    if (var->lowerSource > 0)
        if (const TVariableRec* s = m->Variable(var->lowerSource))
            var->lowerLimit = s->value;
    if (var->upperSource > 0)
        if (const TVariableRec* s = m->Variable(var->upperSource))
            var->upperLimit = s->value;
}

// Returns false when no routine is open or it has no local numbered n; nothing is changed then.
bool SetLocalKnownValue(std::int32_t n, real v)
{
    TFunctionRec* routine = OpenRoutine();
    if (!routine)
        return false;
    for (TLocalVarRec* l = routine->locals; l; l = l->next)
        if (l->number == n) {
            l->value = v;
            l->known = -1;
            return true;
        }
    return false;
}

void ApplyEquationUnits()
{
    HEquation eq = CurrentEquation;
    TModuleRec* m = CurrentModule;
    if (!eq || !m)
        return;
    const std::vector<std::int32_t>& code = eq->code;
    // Line number 0 means no units comment is pending (a consumed one keeps its
    // text): an equation placed nowhere (place 0) must not take stale units.
    if (PendingUnitsComment.lineNumber != 0 && PendingUnitsComment.lineNumber == eq->place && code.size() >= 2 &&
        code[0] == OperandVariable) {
        const std::int32_t n = code[1];
        const auto equals = eq->text.find('=');
        const std::string left = eq->text.substr(0, equals);
        // Code that starts with a variable may still belong to a longer left side, so the text
        // must also show a single name there. Otherwise the units stay pending.
        const bool oneName = left.find_first_of(DelimiterChars) == std::string::npos;
        if (oneName && n >= 1 && n <= m->variableCount) {
            TVariableRec* v = m->Variable(n);
            v->units = PendingUnitsComment.units;
            v->unitsAutomatic = 0;
            PendingUnitsComment.lineNumber = 0;
        }
        // A units comment on the line takes precedence: the named constant below is not consulted,
        // even if no units were assigned.
        return;
    }
    // Matches X = named constant, where the fourth word is a zero-based place in ConstantList. Its
    // units are fetched for the unit system in force at this moment.
    if (code.size() == 5 && code[0] == OperandVariable && code[2] == OperandNamedConstant && code[4] == OpEquals) {
        const std::int32_t k = code[3];
        TVariableRec* v = m->Variable(code[1]);
        if (v && k >= 0 && k < static_cast<std::int32_t>(ConstantList.size()) && ConstantList[static_cast<std::size_t>(k)]) {
            v->units = ConstantList[static_cast<std::size_t>(k)]->Units(UnitSystem.EnglishUnits());
            v->unitsAutomatic = 0;
        }
    }
}

} // namespace kav
