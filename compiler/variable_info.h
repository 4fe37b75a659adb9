// Variable information in the problem model: default information by first
// letter carried into the variables, the discarding of the compiled problem
// when the unit system changes, variable information files (.VAR) and the
// VARINFO macro lines.
#pragma once

#include "compiler/problem_model.h"
#include "variables/default_var_info.h"

#include <string>
#include <vector>

namespace kav {

// ---- Default variable information

// Gives every used variable of CurrentModule each part of its letter's entry
// that differs between before and after (guess, lower, upper, display format
// with digits, units), whatever the variable held.
void ApplyDefaultVarInfoChanges(const TDefaultVarInfoTable& before, const TDefaultVarInfoTable& after);

// ---- Unit system

// What accepting the Unit System dialog does to the problem: the document
// counts as changed, no solution is available, and no compiled equation
// survives (the next Check or Solve compiles anew); the property library's
// state caches are reset. Variables keep their guesses, limits and units.
void DiscardCompiledProblemForUnitSystem();
// The Property Plot dialog starts again at the first substance; installed
// with the engine's parts.
inline void (*ForgetPropertyPlotFluid)() = nullptr;

// ---- Variable information files

// The current document's full name ("" while untitled); installed by the
// ui installer.
inline std::string (*CurrentDocumentPath)() = nullptr;

// The key of a variable's line: its upper-case name, inside a Module after
// the Module's upper-case name and "/".
std::string VarInfoKey(const TModuleRec& module, const TVariableRec& v);
// The seven tab-separated fields of a variable's line.
std::string VarInfoLine(const TModuleRec& module, const TVariableRec& v);
// A line's key: its text up to the first tab.
std::string VarInfoLineKey(const std::string& line);
// The index of the line holding the key (document lines skipped), or -1.
int FindVarInfoLine(const std::vector<std::string>& lines, const std::string& key);
// The lines a save writes: the file's lines with those of the module's used
// variables replaced or added, sorted by key (one order for the sort and the
// search, so that saving again never duplicates a line), the old document
// line dropped and "//" + documentPath first when it names a .KAV document.
std::vector<std::string> MergeVarInfoLines(std::vector<std::string> lines, const TModuleRec& module,
                                           const std::string& documentPath);
// Reads a .VAR file into the variables of CurrentModule (see the file's
// format in the source). A missing file is error 374 with its message.
// allVariables false: only variables used by the current compile change.
// checkDocument: a document line naming another document asks message 567.
void ReadVariableInfoFile(const std::string& name, bool allVariables, bool checkDocument);
// Installs the reader as ReadVarInfoFile for the include directive (all variables, no document check).
void InstallVarInfoFileReader();

// The Variable Information window's client width and height from its last
// OK; -1 until then and again after New.
inline int VariableInfoWindowWidth = -1, VariableInfoWindowHeight = -1;

// ---- VARINFO macro lines

// The parts of a variable that differ from its copy, as a VARINFO macro line
// ("" when nothing recorded changed).
std::string VarInfoMacroLine(const TVariableRec& copy, const TVariableRec& now);

} // namespace kav
