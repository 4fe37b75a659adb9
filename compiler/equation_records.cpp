#include "compiler/equation_records.h"

#include "compiler/build_budget.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/variable_table.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"

#include <algorithm>
#include <limits>
#include <new>

namespace kav {

namespace {

// The growable arrays of the stored layout: the capacity is counted in stored
// bytes and, when the next element does not fit, grows by the step or by
// what it already holds, whichever is more, so that appending n elements
// takes time linear in n (a SUM of a million terms is one equation).
template <typename T>
bool AppendGrowing(std::vector<T>& v, std::int32_t& capacity, std::int32_t step, std::int32_t elementSize,
                   const T& value)
{
    if (!SpendCompileBudget(elementSize))
        return false;
    try {
        if (capacity / elementSize < static_cast<std::int32_t>(v.size()) + 1) {
            const std::int64_t wanted = static_cast<std::int64_t>(capacity) + std::max(step, capacity);
            if (wanted > std::numeric_limits<std::int32_t>::max())
                throw std::bad_alloc();
            const auto grown = static_cast<std::int32_t>(wanted);
            v.reserve(static_cast<std::size_t>(grown / elementSize));
            capacity = grown;
        }
        v.push_back(value);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return false;
    }
    return true;
}

TFunctionRec* OpenRoutine()
{
    if (OpenFunctionIndex < 1 || OpenFunctionIndex > kMaxFunctions)
        return nullptr;
    return FunctionTable[OpenFunctionIndex];
}

void ReserveNewBuffers(TEquationRec& eq)
{
    eq.constantsCapacity = kConstantsStep;
    eq.stringConstantsCapacity = kStringConstantsStep;
    eq.codeCapacity = kCodeStep;
    // The stored capacities above are what the record reports; the arrays
    // themselves are made for the code and numbers that most equations have
    // (string constants, which few have, when the first comes).
    eq.constants.reserve(kConstantsStep / kStoredRealSize);
    eq.code.reserve(kCodeStep / 4);
}

void AppendToList(TReferenceRec*& head, TReferenceRec* h)
{
    if (!h) {
        ErrorNumber = 229;
        return;
    }
    h->next = nullptr;
    if (!head) {
        head = h;
        return;
    }
    TReferenceRec* last = head;
    while (last->next)
        last = last->next;
    last->next = h;
}

} // namespace

bool NewEquation(const std::string& line, std::int32_t place)
{
    // A record taken over keeps its identity: a new one is made only when
    // none is (recompiling an unchanged text makes no records).
    bool reused = false;
    if (!CompilingAuxiliaryEquation)
        reused = ReuseCompiledEquation(line);
    if (!reused) {
        try {
            CurrentEquation = new TEquationRec();
        } catch (const std::bad_alloc&) {
            ReportOutOfMemory();
            return false;
        }
    }
    HEquation eq = CurrentEquation;
    if (!reused) {
        try {
            ReserveNewBuffers(*eq);
        } catch (const std::bad_alloc&) {
            ReportOutOfMemory();
        }
        eq->singleVariable = 1;
    }

    TModuleRec* module = CurrentModule;
    if (CompilingAuxiliaryEquation) {
        AuxiliaryEquation = eq;
    } else if (module && module->lastEquation) {
        module->lastEquation->next = eq;
    } else if (TFunctionRec* routine = OpenRoutine()) {
        routine->statements = eq;
    } else if (module) {
        module->equationList = eq;
    }

    if (OpenFunctionIndex == 0) {
        if (OpenModuleNumber == 0)
            MainProgramStarted = true;
        else if (module)
            module->hasEquations = 1;
    }

    eq->place = place;
    eq->next = nullptr;
    eq->start = StatementStart;
    eq->end = StatementEnd + 1;
    eq->fromLibrary = LoadingLibraryRoutines ? 1 : 0;
    if (!CompilingAuxiliaryEquation && module)
        module->lastEquation = eq;
    // A record taken over counts as one made: it is part of what this
    // compile builds. (Linked first, so that a refused one is still owned.)
    SpendCompileBudget(reused ? BuiltEquationBytes(*eq) : kEquationRecordBytes);
    return reused;
}

bool ReuseCompiledEquation(const std::string& line)
{
    HEquation prev = nullptr;
    HEquation match = ReusableEquationList;
    while (match && !(match->hasText && match->text == line)) {
        prev = match;
        match = match->next;
    }
    if (!match)
        return false;

    if (prev)
        prev->next = match->next;
    else
        ReusableEquationList = match->next;
    match->next = nullptr;
    CurrentEquation = match;

    const std::vector<std::int32_t>& code = match->code;
    if (OpenFunctionIndex == 0) {
        for (std::size_t i = 0; i < code.size(); ++i) {
            const std::int32_t w = code[i];
            if (w == ModuleArgumentsBegin)
                break;
            if ((w == OperandVariable || w == OperandImaginaryPart) && i + 1 < code.size()) {
                RecordVariableFirstUse(code[i + 1], "");
                ++i;
            }
        }
    } else if (code.size() >= 2 && code[1] == 0) {
        if (TFunctionRec* routine = OpenRoutine())
            routine->resultNamed = 1;
    }
    if (match->integrals && RegisterIntegralVariables)
        RegisterIntegralVariables(match->integrals);
    match->solvedSingly = 0;
    return true;
}

void EmitCode(std::int32_t value)
{
    if (!CurrentEquation)
        return;
    AppendGrowing(CurrentEquation->code, CurrentEquation->codeCapacity, kCodeStep, 4, value);
}

bool AppendConstant(real value)
{
    if (!CurrentEquation)
        return false;
    return AppendGrowing(CurrentEquation->constants, CurrentEquation->constantsCapacity, kConstantsStep,
                         kStoredRealSize, value);
}

bool AppendStringConstant(std::int32_t index)
{
    if (!CurrentEquation)
        return false;
    return AppendGrowing(CurrentEquation->stringConstants, CurrentEquation->stringConstantsCapacity,
                         kStringConstantsStep, 4, index);
}

void AppendFunctionReference(TReferenceRec* h)
{
    if (!CurrentEquation) {
        ErrorNumber = 229;
        return;
    }
    AppendToList(CurrentEquation->functionReferences, h);
}

void AppendSecondReference(TReferenceRec* h)
{
    if (!CurrentEquation) {
        ErrorNumber = 229;
        return;
    }
    AppendToList(CurrentEquation->secondReferences, h);
}

void AppendListCallReference(TReferenceRec* h)
{
    if (!CurrentEquation) {
        ErrorNumber = 229;
        return;
    }
    AppendToList(CurrentEquation->listCalls, h);
}

TReferenceRec* NewReferenceRec(std::int32_t kind, std::string_view name, TReferenceRec*& head)
{
    TReferenceRec* r = nullptr;
    try {
        r = new TReferenceRec();
        r->name = std::string(name.substr(0, kMaxNameLength));
        r->list.reserve(kCodeStep / 4);
    } catch (const std::bad_alloc&) {
        delete r;
        ErrorNumber = 229;
        return nullptr;
    }
    r->kind = kind;
    r->listCapacity = kCodeStep;
    r->next = head;
    head = r;
    return r;
}

void AppendToReference(TReferenceRec* h, std::int32_t value)
{
    if (!h)
        return;
    AppendGrowing(h->list, h->listCapacity, kCodeStep, 4, value);
}

void MarkEquationForRecompile(HEquation eq)
{
    if (eq && eq->hasText && (eq->text.empty() || eq->text[0] != '~'))
        eq->text.insert(eq->text.begin(), '~');
}

} // namespace kav
