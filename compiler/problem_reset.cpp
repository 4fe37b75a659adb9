/*
 * Finds or creates Module records and frees modules, variables, equations and routines, from
 * single records up to a whole problem. Two larger operations are built from the small ones:
 * ClearSolutionState drops the compiled equations but keeps the variables, and ResetForNewProblem
 * also drops variables, Modules and settings. Both let go of the sparse lists and the global
 * equation pointers before freeing the equations, and both spare library records unless
 * ReloadingLibraries is set. Windows, solver and plots take part through hooks that may be null.
 */
#include "compiler/problem_reset.h"

#include "compiler/check_solve.h"
#include "compiler/compiler_state.h"
#include "compiler/text_scanning.h"
#include "compiler/variable_info.h"
#include "compiler/variable_table.h"
#include "evaluator/interpreter.h"
#include "evaluator/warnings.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text_encoding.h"
#include "settings/child_windows.h"
#include "settings/compiler_flags.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "solver/analysis_settings.h"
#include "solver/blocking.h"
#include "solver/solve_sequence.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "tables/integral_table.h"
#include "tables/table_services.h"
#include "variables/unit_system.h"

#include <algorithm>

namespace kav {

namespace {

// While ReloadingLibraries is set this is false even for library records, so the sweeps below free
// them along with the rest.
bool KeepsLibraryRecords(std::uint8_t fromLibrary) { return fromLibrary && !ReloadingLibraries; }

} // namespace

TModuleRec* FindOrCreateModule(const std::string& name)
{
    // Names are compared and stored cut to kMaxNameLength, so two longer names that differ only
    // beyond that length meet in the same Module.
    const std::string key = UpperCase(name.substr(0, kMaxNameLength));
    TModuleRec* found = nullptr;
    // Position 0 holds the main program, so the search starts at 1.
    for (std::size_t k = 1; k < ModuleList.size(); ++k)
        if (ModuleList[k] && ModuleList[k]->upperName == key) {
            found = ModuleList[k];
            break;
        }
    if (found) {
        // A known Module keeps its variable records; only their places in the list are reset. A
        // library Module met while ordinary text compiles keeps those places too.
        if (!(found->fromLibrary && !CompilingLibraryFile))
            for (std::int32_t n = 1; n <= found->variableCount; ++n)
                found->Variable(n)->listPosition = 0;
        if (found->referenceRecord)
            found->referenceRecord->list.clear();
    } else {
        found = NewModule();
        found->fromLibrary = CompilingLibraryFile ? 1 : 0;
        found->unknownsList.clear();
        found->name = name.substr(0, kMaxNameLength);
        found->upperName = key;
        auto* ref = new TReferenceRec();
        ref->name = name.substr(0, kMaxNameLength);
        ref->kind = -20;
        ref->listCapacity = 200;
        ref->list.reserve(50);
        found->referenceRecord = ref;
    }
    // The document's folder stays first: the files beside the document must
    // stay reachable after a Module.
    std::vector<std::string> folders{ProgramFolder()};
    folders.insert(folders.end(), FolderList.begin(), FolderList.end());
    RebuildIncludePath(folders);
    return found;
}

void ClearVariableIndex(TModuleRec& m)
{
    std::fill(m.VariableHashIndex.begin(), m.VariableHashIndex.end(), 0);
    m.nameSlots.Clear();
    m.emptySlotAfter.clear();
    m.firstElements.clear();
    m.firstElementsStale = false;
}

// For keep 3 in a module with 5 variables, records 4 and 5 are freed, a guessSource of 5 becomes
// 0, and variables 1 to 3 keep their numbers. A negative keep counts as 0, and a keep at or above
// the count changes nothing.
void DropVariablesAbove(TModuleRec& m, std::int32_t keep)
{
    keep = std::max<std::int32_t>(keep, 0);
    if (m.variableCount <= keep)
        return;
    for (std::int32_t n = keep + 1; n <= m.variableCount; ++n)
        m.variables[static_cast<std::size_t>(n)].reset();
    m.variableCount = static_cast<std::int16_t>(keep);
    const auto gone = [keep](std::int16_t n) { return n > keep; };
    std::erase_if(m.firstUseList, gone);
    std::erase_if(m.unknownsList, gone);
    ClearVariableIndex(m);
    // The index was emptied as a whole, so each surviving variable is entered again under its old
    // number.
    for (std::int32_t n = 1; n <= keep; ++n) {
        TVariableRec& v = *m.Variable(n);
        for (std::int16_t* source : {&v.guessSource, &v.lowerSource, &v.upperSource})
            if (*source > keep)
                *source = 0;
        AddVariableToIndex(m, v, n, std::string());
    }
}

void DisposeModuleVariables(TModuleRec& m)
{
    for (std::int32_t n = 1; n <= m.variableCount; ++n)
        m.variables[static_cast<std::size_t>(n)].reset();
    m.variableCount = 0;
    m.firstUseList.clear();
    m.unknownsList.clear();
    ClearVariableIndex(m);
}

void DisposeEquation(HEquation& h)
{
    if (!h)
        return;
    // The link lives in the record, so it is read before the delete.
    HEquation next = h->next;
    if (ReusableEquationList == h)
        ReusableEquationList = next;
    delete h;
    h = next;
}

void DisposeEquationAuxBlock(HEquation h)
{
    if (!h || !h->auxiliaryBlock)
        return;
    if (FreeAuxiliaryBlock)
        FreeAuxiliaryBlock(h->auxiliaryBlock);
    h->auxiliaryBlock = nullptr;
}

void DisposeModuleEquations(TModuleRec& m)
{
    // After a failed compile the module's list may still be the reusable one.
    if (ReusableEquationList == m.equationList)
        ReusableEquationList = nullptr;
    FreeEquationList(m.equationList);
    m.lastEquation = nullptr;
}

void DisposeLocalVarList(TLocalVarRec*& head)
{
    FreeLocalList(head);
}

// The slot is emptied but FunctionCount stays, so loops over the table have to expect null
// entries. A slot outside 1 to kMaxFunctions is ignored.
void DisposeFunction(std::int32_t slot)
{
    if (slot < 1 || slot > kMaxFunctions)
        return;
    TFunctionRec*& f = FunctionTable[static_cast<std::size_t>(slot)];
    // The reusable list may be this routine's own statements, which go with the record; a pointer
    // left here would lead to freed equations.
    if (f && ReusableEquationList == f->statements)
        ReusableEquationList = nullptr;
    delete f;
    f = nullptr;
}

// Kept routines move down in their old order: with user routines in slots 1 and 3 and library
// routines in 2 and 4, the library ones end in 1 and 2 and FunctionCount becomes 2. A slot number
// held from before may therefore name another routine.
void CompactFunctionTable()
{
    std::int32_t used = 0;
    for (std::int32_t s = 1; s <= kMaxFunctions; ++s) {
        TFunctionRec* f = FunctionTable[static_cast<std::size_t>(s)];
        if (!f)
            continue;
        if (!KeepsLibraryRecords(f->fromLibrary)) {
            DisposeFunction(s);
            continue;
        }
        // The old slot is cleared first because source and target are the same slot when nothing
        // before it was dropped; the other order would erase the routine.
        FunctionTable[static_cast<std::size_t>(s)] = nullptr;
        FunctionTable[static_cast<std::size_t>(++used)] = f;
    }
    FunctionCount = used;
    // The routines of the libraries went: so did their being loaded.
    if (ReloadingLibraries)
        LoadedLibraryFiles.clear();
    for (std::int32_t s = used + 1; s <= kMaxFunctions; ++s)
        FunctionTable[static_cast<std::size_t>(s)] = nullptr;
}

void ClearSolutionState()
{
    CompactFunctionTable();
    if (ResetPropertyStateCaches)
        ResetPropertyStateCaches();
    // The sparse structure and the records that point at equations go with
    // them, and the arrays the solver kept for a structure of that size.
    FreeSparseLists();
    if (ReleaseSolverWork)
        ReleaseSolverWork();
    // Both pointers may refer to equations freed in the loop below, so they are cleared first.
    CurrentEquation = nullptr;
    WarningEquation = nullptr;
    for (TModuleRec* m : ModuleList) {
        if (!m || KeepsLibraryRecords(m->fromLibrary))
            continue;
        DisposeModuleEquations(*m);
        for (std::int32_t n = 1; n <= m->variableCount; ++n) {
            TVariableRec* v = m->Variable(n);
            v->listPosition = 0;
            v->arrayFirstIndex = kArrayIndexUnknown;
        }
        for (std::size_t p = 1; p <= kMaxModuleParameters; ++p)
            m->parameterValues[p] = NotSetValue;
    }
    // The residuals went with the equations; the values stay.
    ++CompileCount;
    CompiledEquationsForgotten = true;
    if (ForgetWindowRecords)
        ForgetWindowRecords(false);
    TellResultsChanged();
}

// The order matters: pointers and solver structures go before the records they refer to, and
// equations before the Modules that hold them. While a library file compiles, tables and plots are
// left alone.
void ResetForNewProblem()
{
    platform::Services& services = platform::Current();
    if (ResetMainWindowForNewProblem)
        ResetMainWindowForNewProblem();
    VariableInfoWindowWidth = -1;
    VariableInfoWindowHeight = -1;
    RecycleCommentList();

    if (ResetDiagramForNewProblem)
        ResetDiagramForNewProblem();

    services.editor->SetText("");
    services.editor->SetSelection(0, 0);

    if (!CompilingLibraryFile) {
        if (DisposeAllTables)
            DisposeAllTables();
        FreeIntegralTable();  // its data lives apart from the table window
    }
    FreeSparseLists();
    if (ReleaseSolverWork)
        ReleaseSolverWork();
    CurrentEquation = nullptr;
    WarningEquation = nullptr;
    if (MainModule)
        DisposeModuleVariables(*MainModule);
    if (!CompilingLibraryFile && ResetPlotsForNewProblem)
        ResetPlotsForNewProblem();
    if (FreeUnkeptLookupFiles)
        FreeUnkeptLookupFiles();

    for (TModuleRec* m : ModuleList)
        if (m && !KeepsLibraryRecords(m->fromLibrary))
            DisposeModuleEquations(*m);
    // A list that one of those modules still owned has been forgotten by DisposeModuleEquations,
    // so it is not freed twice here.
    FreeEquationList(ReusableEquationList);

    CompactFunctionTable();
    std::vector<TModuleRec*> kept;
    for (std::size_t k = 0; k < ModuleList.size(); ++k) {
        TModuleRec* m = ModuleList[k];
        // Entry 0, the main program, is kept as an emptied record, because MainModule goes on
        // being used below.
        if (k == 0 || (m && KeepsLibraryRecords(m->fromLibrary)))
            kept.push_back(m);
        else
            delete m;
    }
    ModuleList = kept;
    // moduleNumber has to equal the position in ModuleList, so Modules that moved are renumbered:
    // a library Module at 2 behind a deleted one at 1 becomes 1.
    for (std::size_t k = 0; k < ModuleList.size(); ++k)
        if (ModuleList[k])
            ModuleList[k]->moduleNumber = static_cast<std::int16_t>(k);

    if (ResetResultWindowsForNewProblem)
        ResetResultWindowsForNewProblem();

    IntegrationSettings = DefaultIntegrationSettings;
    MinMaxSettings = ResetMinMaxSettings();
    UncertaintySettings = ResetUncertaintySettings();
    if (ResetPropertyStateCaches)
        ResetPropertyStateCaches();
    DebugModule = nullptr;
    DebugDisplayMode = 0;
    UnitSystem = DefaultUnitSystem;
    if (MainModule)
        MainModule->lastEquation = nullptr;
    ErrorNumber = 0;
    ProblemCompiled = false;
    LastSolveSucceeded = 0;
    IterationValuesLeft = 0;
    EquationCountDifference = 0;
    DebugOpenedFromSummary = false;
    ModuleBalanceWaived = false;
    WarningsCollected = false;
    OpenFunctionIndex = 0;
    OpenModuleNumber = 0;
    MainProgramStarted = false;
    CompilingAuxiliaryEquation = false;
    FreeEquationList(AuxiliaryEquation);
    DiagramInputLines.clear();
    DiagramInputSources.clear();
    IncludedFileList.clear();
    ExportDirectiveList.clear();
    SaveLookupList.clear();
    SaveLookupPending = false;
    IntegralTableDirectiveText.clear();
    PendingUnitsComment = {};
    CommentState = {};

    CurrentModule = MainModule;
    ActiveChildWindow = ChildWindows[wkEquations];
    CompiledProblem.clear();
    LastCompiledText.clear();
    CompiledEquationsForgotten = false;
    if (ForgetWindowRecords)
        ForgetWindowRecords(true);
    ClearResults();
}

void TCompiling::Show()
{
    shown = true;
    lineNumber = 0;
    platform::Current().host->ShowCompilingWindow(true);
}

void TCompiling::Hide()
{
    if (!shown)
        return;
    shown = false;
    platform::Current().host->ShowCompilingWindow(false);
}

// A click or key starts a stop only while no error stands, but a UserStopFlag that is already set
// turns into error 58 whatever ErrorNumber held before.
void TCompiling::Update(std::int32_t line)
{
    platform::Services& services = platform::Current();
    lastUpdateTick = services.clock->TickCount();
    lineNumber = line;
    const platform::CompilingInput input = services.host->UpdateCompilingWindow(line);
    services.host->ProcessPendingMessages();
    if (ErrorNumber == 0 &&
        (input == platform::CompilingInput::AbortClicked || input == platform::CompilingInput::OtherKey))
        UserStopFlag = true;
    if (UserStopFlag) {
        ErrorNumber = 58;
        if (CurrentModule)
            CurrentModule->lastEquation = nullptr;
    }
}

void InstallStopHandling()
{
    // A cancelled calculation selects no equation.
    ForgetLastEquationOnStop = [] {
        if (CurrentModule)
            CurrentModule->lastEquation = nullptr;
    };
}

} // namespace kav
