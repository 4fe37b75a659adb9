// Program units: the headers and END lines of Functions, Procedures and
// Modules, the records they create or reuse, the names they refuse, their
// parameter lists, and the checks at END and at the end of the text.
//
// Functions and Procedures come before the main program's first equation
// and before the first Module; units do not nest. A Procedure header
// PROCEDURE p(a, b : c, d) is compiled as a Function with four parameters of
// which the last two are its outputs. A Module's header lists its inputs and,
// after a ":", its outputs; without a ":" the outputs are inferred at its
// END from the count of its equations and variables.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>
#include <string>

namespace kav {

// The line handlers of the line loop. Each takes the trimmed line and marks
// it handled when it took it; failures set ErrorNumber.
void ProcedureHeader(std::string& line, bool& handled);
void FunctionHeaderOrEnd(std::string& line, bool& handled);
void ModuleHeaderOrEnd(std::string& line, bool& handled);

// Creates or reuses the routine of a FUNCTION header line and opens it.
void DefineFunction(const std::string& header, std::int32_t headerStart, std::int32_t headerEnd);
// Whether the name may not be used for a new routine or Module (error 387):
// a built-in or property function, an external routine, a library Module
// and, with withRoutines, a Function or Procedure.
bool CheckNameCollision(const std::string& name, bool withRoutines);
// The locals of routine r by number and in the local hash table.
void BuildLocalVarIndex(TFunctionRec& r);
// The end-of-text checks: a unit left open (30), a parameter named like a
// routine (41), and the GOTO targets of every routine.
void CheckRoutineDefinitionsAtEnd();

// The keyword at the start of the line, followed by a blank (or, for END,
// ending the line or followed by a blank or "{").
bool LineStartsWithKeyword(const std::string& line, const char* keyword);
bool IsEndLine(const std::string& line);

// Per-compile state of the program units: the REPEAT, IF and DUPLICATE
// state, the Modules' call counts (their instance variables are numbered
// from 1 in every compile) and the argument and output caches.
void ResetProgramUnitsForCompile();
// The end of every compile: frees the DUPLICATE loops and, when the text
// ended inside a unit, that unit's old statements.
void EndProgramUnitsOfCompile();

// Installs the handlers into the line loop and the end-of-text checks into
// the compile driver.
void InstallProgramUnitHandlers();
// Installs everything of Functions, Procedures, Modules, CALL statements and
// DUPLICATE loops: the statement and call compilers, the line handlers and
// the interpreter's handlers. Start-up calls it once.
void InstallUserRoutineSupport();

} // namespace kav
