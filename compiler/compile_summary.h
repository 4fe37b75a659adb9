// Routines on the problem model as a whole: the count of a module's
// equations, the summary text that Check shows (in French when the user's
// language is French), copying values into guesses, the first-letter
// defaults of variables, and forgetting the compiled texts of a routine.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>
#include <string>

namespace kav {

// Ticks of the start and the end of the latest compile.
inline std::uint32_t CompileStartTick = 0;
inline std::uint32_t CompileEndTick = 0;
// The degrees of freedom found by the latest summary (read by the Check driver).
inline std::int32_t DegreesOfFreedom = 0;

// The user's abbreviated language name ("ENU", "FRA", ...); when empty, the
// language of the environment's locale (LC_ALL, LC_MESSAGES, LANG) is used.
inline std::string UserLanguageName;
// Whether the summary uses its French texts: the language name begins with "FR".
bool UseFrenchTexts();

// The number of equations in the module's list. Walks the list with
// CurrentEquation as its cursor, which is nil afterwards.
std::int32_t CountModuleEquations(TModuleRec* module);
// The summary of a Check (at most 255 characters); tableInputs is the number
// of variables set in the Parametric table.
std::string MakeCompileSummary(TModuleRec* module, std::int32_t tableInputs);

// Values become guesses in modules first..last of ModuleList (1-based; -1: all).
void UpdateGuessesFromValues(std::int32_t first, std::int32_t last);
// The first-letter guess and limits for one variable, or all of the module's
// when n is below 1 or above the variable count.
void ApplyDefaultVarInfo(TModuleRec* module, std::int32_t n);
// The same for every module not from a library that is part of the text.
void ApplyDefaultVarInfoToModules(std::int32_t n);
// Forgets the stored text of every statement of a routine, so that it compiles anew.
void FreeFunctionStatementTexts(std::int32_t slot);

} // namespace kav
