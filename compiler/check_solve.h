// The entry of the whole calculating core: Check and Solve. The text of the
// Equations window is compiled line by line into the problem model; then
// either the compile stops (Check, and every command that only needs the
// variable list) or the compiled problem is solved and the outcome reported.
#pragma once

#include "compiler/line_starts.h"
#include "compiler/problem_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// Set by the caller: compile without solving.
inline bool CheckOnlyMode = false;
// The compiled problem matches the text; written at the end of every compile.
inline bool ProblemCompiled = false;
// Set only by the main window's diagram update: compile only until the
// diagram input equations have been inserted.
inline bool DiagramUpdateMode = false;
// Set by the Diagram window while it refreshes its drop-downs: the quick
// updates it starts skip the "Open Lookup File" dialog and its file.
inline bool SkipLookupFileDialog = false;
// Set by the Uncertainty Propagation Table command.
inline bool UncertaintyTableRun = false;
// Unknowns minus equations of the main program at the latest solve.
inline std::int32_t EquationCountDifference = 0;
// The Debug window was opened from the compile summary.
inline bool DebugOpenedFromSummary = false;
// Set by the New Parametric Table command while it compiles before its table exists.
inline bool NewTableCompile = false;

// Equations taken from the selected items of the Diagram window's drop-down fields.
inline std::vector<std::string> DiagramInputLines;
// The position in DiagramTextItems of the field each of those lines came from,
// and that of the line being compiled (-1 for an Equations window line).
inline std::vector<std::size_t> DiagramInputSources;
inline std::int32_t CurrentDiagramInputItem = -1;
// The variables the Diagram window's input fields set at the last compile.
inline std::vector<std::int32_t> DiagramInputVariables;
// One entry per $INCLUDE line: "$Include " and the file name, with its line number.
struct TIncludedFileEntry {
    std::string text;
    std::int32_t lineNumber = 0;
};
inline std::vector<TIncludedFileEntry> IncludedFileList;
// Filled by the directives, carried out after the solve.
inline std::vector<std::string> ExportDirectiveList;
// Each $SaveLookup request: the file text and the table (its tab position,
// or minus the number of the string variable naming it).
struct TSaveLookupRequest {
    std::string text;
    std::int32_t table = 0;
};
inline std::vector<TSaveLookupRequest> SaveLookupList;
inline bool SaveLookupPending = false;
inline std::string IntegralTableDirectiveText;

// The Equations text as the last compile of the problem read it: where the
// offsets of its equation records point.
inline std::string LastCompiledText;

// Parts of the compile and solve that other parts of the program carry out;
// each is installed by its owner, and a problem that needs one that is not
// installed yet stops with a "not handled yet" error.
// End-of-text checks of Functions, Procedures, Modules and GOTO targets.
inline void (*CheckRoutineDefinitions)() = nullptr;
// Whether a DUPLICATE loop is still open at the end of the text; the loop
// records are freed by DisposeDuplicateLoops.
inline bool (*DuplicateLoopOpen)() = nullptr;
inline void (*DisposeDuplicateLoops)() = nullptr;
// Empties the stack of open REPEAT loops.
inline void (*ClearRepeatLoops)() = nullptr;
// Carries out the $IntegralTable directive.
inline void (*RunIntegralTableDirective)() = nullptr;
// $SaveLookup and $Export after the solve; run is the table run exported
// (0 for a single solve).
inline void (*DoSaveLookupDirective)() = nullptr;
inline void (*DoExportDirective)(std::int32_t run) = nullptr;
// After a solve, before the Arrays table is rebuilt: the table windows take
// what the solve wrote (the Integral Table's rows).
inline void (*TablesAfterSolve)() = nullptr;
// The Min/Max dialog (true for OK); installed by the program's windows.
// Without it the search runs with the settings as they stand.
inline bool (*RunMinMaxDialog)() = nullptr;

// Compiles the Equations window's text and, unless CheckOnlyMode is set,
// solves it. The outcome is in ErrorNumber, ProblemCompiled and
// LastSolveSucceeded.
void CompileAndSolveEquations(bool showSummary, bool runIntegralTable);
// Compiles in check mode unless the compiled problem matches the text.
void CompileIfChanged(bool prepareTables);
// The solve after an error-free compile in solve mode.
void SolveCompiledProblem();
// Reports the error of the compile at its line; the failing equation's text
// is forgotten so that it compiles anew next time.
void ReportCompileError();
// Reports the error of the solve at the equation the solver was working on.
// notDone, when given, comes first: what the command did not do because of
// the error. The advice of messages 6 and 8 to set limits is left out where
// the equation evaluates only values the equations fix.
void ReportSolveError(const std::string& notDone = {});

} // namespace kav
