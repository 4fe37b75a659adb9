/*
 * Finds the routine that a compiled call means and decides whether the results of an earlier call
 * still hold. For routines, ArgumentsUnchanged compares the parameters with a saved copy of the
 * locals and sets cacheValid; SaveArgumentCache skips its work when that flag is set, so the check
 * must come before the save. For Modules, ModuleInputsUnchanged compares inputs and shared
 * variables with what SaveModuleCache stored. A routine whose code is found to read values other
 * than its arguments counts as changed.
 */
#include "evaluator/module_links.h"

#include "compiler/compiled_code.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/text_encoding.h"

#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace kav {

namespace {

TFunctionRec* Routine(std::int32_t k)
{
    return k >= 1 && k <= kMaxFunctions ? FunctionTable[k] : nullptr;
}

// The values of a Module's $COMMON-linked variables at its last solve.
std::map<const TModuleRec*, std::vector<real>>& CommonCaches()
{
    static std::map<const TModuleRec*, std::vector<real>> caches;
    return caches;
}

// These words are followed by an argument in the next code word. A scan must step over it, or a
// variable's number could be mistaken for an opcode.
bool HasArgumentWord(std::int32_t w)
{
    return w == OperandVariable || w == OperandLocal || w == OperandGoto || w == OperandNamedConstant ||
           w == OperandImaginaryPart;
}

bool StatementReadsChangingValues(const TEquationRec& s, std::set<const TFunctionRec*>& visiting);

// The flags settle the quick cases before any statement is scanned. The visiting set is shared by
// the whole search and never shrinks, so each routine is scanned at most once and recursion ends.
bool ReadsChangingValues(const TFunctionRec& r, std::set<const TFunctionRec*>& visiting)
{
    if (r.usesTableRun || r.hasCommon)
        return true;
    // A routine met again through its own calls adds nothing new.
    if (!visiting.insert(&r).second)
        return false;
    for (const TEquationRec* s = r.statements; s; s = s->next)
        if (StatementReadsChangingValues(*s, visiting))
            return true;
    return false;
}

bool StatementReadsChangingValues(const TEquationRec& s, std::set<const TFunctionRec*>& visiting)
{
    const std::vector<std::int32_t>& code = s.code;
    bool twoArgumentFamily = false;
    bool callsRoutine = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const std::int32_t w = code[i];
        if (w == ModuleArgumentsBegin)
            break;
        if (HasArgumentWord(w)) {
            if (w == OperandLocal && i + 1 < code.size() && code[i + 1] < 0)
                return true;  // a $COMMON variable of the main program
            ++i;
            continue;
        }
        switch (w) {
        case OperandTableRun:
        case OperandTableName:
        case OpInterpolate:
        case OpLookup:
        case OpLookupCol:
        case OpLookupRow:
        case OpTableValue:
        case OpIntegral:
        case OpModuleCall:
            return true;
        case OpMisc2:
            // The opcode does not tell which function is called, so the constants decide after the
            // scan. That test leans towards recalculating: a 3 or 4 with another meaning, such as
            // the divisor of a Mod, counts too.
            twoArgumentFamily = true;
            break;
        case OpUserFunction:
            callsRoutine = true;
            break;
        default:
            break;
        }
    }
    // INTEGRALVALUE (sub-code 3) and Random (4) of the two-argument family:
    // the sub-code is one of the statement's constants.
    if (twoArgumentFamily)
        for (real c : s.constants)
            if (c == 3 || c == 4)
                return true;
    if (callsRoutine) {
        // Called routines are looked up by name, because the slot number in the code may be out of
        // date. A name that no slot carries adds nothing.
        for (const TReferenceRec* ref = s.functionReferences; ref; ref = ref->next) {
            const std::string key = UpperCase(ref->name);
            for (std::int32_t k = 1; k <= FunctionCount; ++k) {
                const TFunctionRec* other = Routine(k);
                if (other && other->upperName == key && ReadsChangingValues(*other, visiting))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

// Each call takes the next entry of the reference list, so calls must be resolved in the order of
// that list. The slot from the code is only a hint, checked against the name: if the code says 3
// but the name is now in slot 5, the result is 5. Without an entry or a match the result is -1
// with error 379.
std::int32_t ResolveFunctionReference(std::int32_t slotFromCode, EvaluationFrame& frame)
{
    TReferenceRec* ref = frame.referenceCursor;
    if (!ref) {
        SetError(379, "");
        return -1;
    }
    frame.referenceCursor = ref->next;
    const std::string key = UpperCase(ref->name.substr(0, kMaxNameLength));
    std::int32_t slot = slotFromCode;
    const TFunctionRec* r = slot >= 1 && slot <= FunctionCount ? Routine(slot) : nullptr;
    if (!r || r->upperName != key) {
        slot = -1;
        for (std::int32_t k = 1; k <= FunctionCount; ++k) {
            const TFunctionRec* candidate = Routine(k);
            if (candidate && candidate->upperName == key) {
                slot = k;
                break;
            }
        }
        if (slot < 1) {
            SetError(379, ref->name);
            return -1;
        }
        // The code names another slot: compile the equation afresh next time
        // rather than reuse it.
        if (frame.equation) {
            frame.equation->hasText = false;
            frame.equation->text.clear();
        }
    }
    ref->work1 = slot;
    return slot;
}

// Each query starts with an empty set; one kept from an earlier query would make routines look
// already scanned and hide what they read.
bool RoutineReadsChangingValues(std::int32_t k)
{
    const TFunctionRec* r = Routine(k);
    if (!r)
        return false;
    std::set<const TFunctionRec*> visiting;
    return ReadsChangingValues(*r, visiting);
}

bool ArgumentsUnchanged(std::int32_t k)
{
    TFunctionRec* r = Routine(k);
    if (!r || r->usesTableRun)
        return false;
    if (RoutineReadsChangingValues(k)) {
        r->cacheValid = 0;
        return false;
    }
    bool answer = r->cachedLocals != nullptr;
    // The first record of both lists is skipped, so parameter 1 is the second record. Values must
    // be exactly equal, and NaN therefore never matches.
    const TLocalVarRec* local = r->locals ? r->locals->next : nullptr;
    const TLocalVarRec* copy = r->cachedLocals ? r->cachedLocals->next : nullptr;
    for (std::int32_t p = 1; answer && p <= r->parameterCount; ++p) {
        if (!local || !copy || !(local->value == copy->value)) {
            answer = false;
            break;
        }
        local = local->next;
        copy = copy->next;
    }
    if (answer && !r->cacheValid) {
        // The copy must cover every local (ARRAYELMT may have added some).
        while (local && copy) {
            local = local->next;
            copy = copy->next;
        }
        // The walk stops when either list ends. With five locals and four copies one local is left
        // over, so the answer is false.
        answer = local == nullptr;
    }
    r->cacheValid = answer ? 1 : 0;
    return answer;
}

// Overwrites existing records in place and appends new ones only where the copy is too short. It
// leaves cacheValid at 0; the next ArgumentsUnchanged decides whether the copy can be used.
void SaveArgumentCache(std::int32_t k)
{
    TFunctionRec* r = Routine(k);
    if (!r || r->cacheValid)
        return;
    TLocalVarRec** slot = &r->cachedLocals;
    for (const TLocalVarRec* local = r->locals; local; local = local->next) {
        if (!*slot) {
            try {
                *slot = new TLocalVarRec();
            } catch (const std::bad_alloc&) {
                // The copy stays shorter than the locals, and the length check in
                // ArgumentsUnchanged rejects it.
                ReportOutOfMemory();
                return;
            }
        }
        // The assignment below also copies the link into the live list. Putting the copy's own
        // link back keeps the two lists apart.
        TLocalVarRec* next = (*slot)->next;
        **slot = *local;
        (*slot)->next = next;
        slot = &(*slot)->next;
    }
}

void RefreshLinkedGuesses()
{
    TModuleRec* m = CurrentModule;
    if (!m)
        return;
    for (std::int16_t n : m->unknownsList) {
        if (ErrorNumber > 0)
            break;
        TVariableRec* v = m->Variable(n);
        if (!v || v->stringVariable)
            continue;
        if (v->lowerSource > 0)
            if (const TVariableRec* s = m->Variable(v->lowerSource))
                v->lowerLimit = s->value;
        if (v->upperSource > 0)
            if (const TVariableRec* s = m->Variable(v->upperSource))
                v->upperLimit = s->value;
        if (v->guessSource > 0)
            if (const TVariableRec* s = m->Variable(v->guessSource)) {
                // The value changes with the guess, so a later unknown in the list that is linked
                // to this one picks up the new number.
                v->guess = s->value;
                v->value = s->value;
            }
    }
}

bool ModuleInputsUnchanged(const TModuleRec& m)
{
    // Values not set mean that no call has been solved since the cache was cleared.
    for (int i = 1; i <= m.inputCount && i <= kMaxModuleParameters; ++i) {
        const TVariableRec* v = m.Variable(m.parameters[i]);
        if (!v || IsNotSet(m.parameterValues[i]) || !(v->value == m.parameterValues[i]))
            return false;
    }
    // Variables shared with the main program are inputs too.
    const auto& caches = CommonCaches();
    const auto found = caches.find(&m);
    const std::size_t count = m.commonList.size();
    if (count == 0)
        return true;
    // Without an entry no shared values were saved, and with another length the positions no
    // longer correspond. Both count as changed.
    if (found == caches.end() || found->second.size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const TVariableRec* v = m.Variable(m.commonList[i]);
        if (!v || !(v->value == found->second[i]))
            return false;
    }
    return true;
}

// Inputs and outputs share one array that starts at 1: with 2 inputs and 3 outputs, entries 1 and
// 2 hold the inputs and 3 to 5 the outputs. ModuleInputsUnchanged compares only the inputs.
void SaveModuleCache(TModuleRec& m)
{
    const int total = m.inputCount + m.outputCount;
    for (int i = 1; i <= total && i <= kMaxModuleParameters; ++i)
        if (const TVariableRec* v = m.Variable(m.parameters[i]))
            m.parameterValues[i] = v->value;
    std::vector<real> common;
    common.reserve(m.commonList.size());
    for (std::int32_t n : m.commonList) {
        const TVariableRec* v = m.Variable(n);
        // A missing variable still takes a place, which keeps the saved values at the same index
        // as their entries in commonList.
        common.push_back(v ? v->value : NotSetValue);
    }
    CommonCaches()[&m] = std::move(common);
}

// Covers the full function table, not just the first FunctionCount slots. The NotSetValue fill
// makes the next check fail for a Module with inputs, and clearing the map does the same for one
// with shared variables.
void ClearRoutineCaches()
{
    for (std::int32_t k = 1; k <= kMaxFunctions; ++k)
        if (TFunctionRec* r = FunctionTable[k]) {
            FreeLocalList(r->cachedLocals);
            r->cacheValid = 0;
        }
    for (std::size_t k = 1; k < ModuleList.size(); ++k)
        if (TModuleRec* m = ModuleList[k])
            m->parameterValues.fill(NotSetValue);
    CommonCaches().clear();
}

} // namespace kav
