// The directives that fill and write tables: $Import and $OpenLookup at
// compile time, $COMMON in Functions, Procedures and Modules, $IntegralTable
// before the solve, $SaveLookup and $Export after it.
#pragma once

#include <cstdint>
#include <string>

namespace kav {

// $Import: values for listed variables from a text file or the clipboard.
void ImportDirective(std::string argument);
// $OpenLookup: loads a lookup file as a lookup table (text is the directive
// after its "$").
void OpenLookupDirective(const std::string& text);
// $COMMON inside a Function, Procedure or Module (the line loop's handler).
void CommonDirective(std::string& line, bool& handled);
// $IntegralTable: the Integral Table of an integration variable.
void DoIntegralTableDirective();
// $SaveLookup after the solve.
void SaveLookupAfterSolve();
// $Export after the solve, or after table run run (0 for a single solve).
void ExportAfterSolve(std::int32_t run);

// Where a directive may write a file it names: an existing regular file
// found on the include path, or a new one in the document's folder. An
// existing file that the program did not write itself since it started is
// replaced only when the user says so. False (reported) when it may not.
bool DirectiveOutputPath(const std::string& name, std::string& path, bool replaces);
// Forgets which files the program wrote (a new session; tests).
void ForgetWrittenFiles();

// Installs the directives' handlers of the line loop and the solve driver.
void InstallTableDirectives();

} // namespace kav
