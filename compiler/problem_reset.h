// Creating and finding modules, freeing every kind of problem record with
// what it owns, forgetting the last solution before a new compile, and
// resetting the whole program to an empty problem (New, Open, Exit and
// start-up). Also the engine side of the small "Compiling" window that shows
// the line being compiled and lets the user abort a long compile.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>
#include <string>

namespace kav {

// Set while the library files are read again: their records are then
// replaced like any other.
inline bool ReloadingLibraries = false;

// The Module of that name (compared in upper case, the main program never
// matches), created when absent.
TModuleRec* FindOrCreateModule(const std::string& name);
// Frees every variable of the module and empties its index and lists.
void DisposeModuleVariables(TModuleRec& module);
// Empties the module's name index and the lookups kept with it; the records stay.
void ClearVariableIndex(TModuleRec& module);
// Frees the module's variables numbered above keep and indexes the others
// anew; what pointed at a freed one (a guess or limit taken from it, a place
// in the lists of the last compile) lets go. The compiled equations must
// have been forgotten first (ClearSolutionState): their code names numbers.
void DropVariablesAbove(TModuleRec& module, std::int32_t keep);
// Frees one equation with everything it owns; h moves on to the next one.
void DisposeEquation(HEquation& h);
// Frees an equation's DUPLICATE block.
void DisposeEquationAuxBlock(HEquation h);
// Frees a module's whole equation list (and forgets it as the reusable list).
void DisposeModuleEquations(TModuleRec& module);
void DisposeLocalVarList(TLocalVarRec*& head);
// Frees one Function or Procedure and clears its FunctionTable slot.
void DisposeFunction(std::int32_t slot);
// Frees the routines that do not come from a library and packs FunctionTable.
void CompactFunctionTable();
// Forgets the compiled equations and the last solution; variables keep
// their guesses, limits, formats and units.
void ClearSolutionState();
// The compiled equations were forgotten (ClearSolutionState) and nothing has
// compiled the text again since: the windows that draw them have none.
inline bool CompiledEquationsForgotten = false;
// Returns the whole program to an empty problem.
void ResetForNewProblem();
// A calculation the user stops forgets the equation it was at, so that no
// equation is selected for the stop (ForgetLastEquationOnStop).
void InstallStopHandling();

// Hooks of the other subsystems' parts of a reset, installed by them.
// The main window: the Variable Information dialog's size, the Help menu's
// added items, the Save item and the caption of an unnamed document.
inline void (*ResetMainWindowForNewProblem)() = nullptr;
// The property library's state caches.
inline void (*ResetPropertyStateCaches)() = nullptr;
// The Debug window is released.
inline void (*ReleaseDebugWindow)() = nullptr;
// The Debug window is released from inside an edit: it goes on the next pass
// of the event loop, but what releasing it does to the problem is done now.
inline void (*ReleaseDebugWindowLater)() = nullptr;
// The solver's work arrays, kept from one solve to the next, are given back.
inline void (*ReleaseSolverWork)() = nullptr;
// Each subsystem's part of the reset at its place in ResetForNewProblem,
// installed with the engine's parts (shell/engine_parts.cpp). The diagram:
// its lists emptied and its window reset.
inline void (*ResetDiagramForNewProblem)() = nullptr;
// The plots: their windows and records (kept while a library file compiles).
inline void (*ResetPlotsForNewProblem)() = nullptr;
// The result windows: Solution, Residuals, Formatted Equations and Plot
// hidden, the Debug window released.
inline void (*ResetResultWindowsForNewProblem)() = nullptr;
// The one place the windows are told that the records they drew were freed:
// the compiled equations (ClearSolutionState), with wholeProblem the
// variables and Modules too (ResetForNewProblem).
inline void (*ForgetWindowRecords)(bool wholeProblem) = nullptr;

// The "Compiling" window.
class TCompiling {
public:
    bool shown = false;
    std::int32_t lineNumber = 0;
    std::uint32_t lastUpdateTick = 0;  // for the compile driver's throttling

    void Show();
    void Hide();
    // Shows the line number, lets pending messages run and notices Abort or
    // a key (any but Shift): error 58.
    void Update(std::int32_t line);
};
inline TCompiling CompilingWindow;

} // namespace kav
