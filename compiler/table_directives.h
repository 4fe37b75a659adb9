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

// What a directive may do with the file it names.
enum class OutputVerdict {
    Write,  // write it (new, beside the document, written before, nobody to ask, or the user said Yes)
    Stop,   // not a plain file, no place for it, or the user said No; reported
};
// Where a directive may write a file it names: a relative name (with or
// without folders) in the document's folder, or, for a problem that has no
// file yet, in the user's documents folder; an absolute name as it stands.
// Only a plain file is written: a folder, a device, a pipe or a socket is
// refused with an error box. An existing file is rewritten when it lies in
// the document's folder or below or when the program wrote it since it
// started; any other existing file only when the user says so. A run that
// nobody can be asked in (a macro, a command of another program, a run
// without a person) rewrites it as the directive asks, and names each file
// it writes outside the document's folder through UnattendedNote.
// replaces false: the file is added to (only the plain-file rule holds).
OutputVerdict DirectiveOutputPath(const std::string& name, const std::string& directive, bool replaces,
                                  std::string& path);
// Forgets which files the program wrote (a new session; tests).
void ForgetWrittenFiles();

// Installs the directives' handlers of the line loop and the solve driver.
void InstallTableDirectives();

} // namespace kav
