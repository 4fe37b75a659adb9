// The other forms a problem is saved and opened in, chosen by the file's
// extension: the text form (the equation text after a separator comment),
// the library form (.LIB: the equation text of Functions, Procedures and
// Modules with the variable information of the Modules) and the export form
// (.XPT: settings, equations, variables and the Parametric and Lookup tables
// as lines of text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// "{$DS", the separator, "}", then the text. No NUL follows: a text file
// ends with its last line (the reader stops at a NUL all the same).
std::vector<std::uint8_t> EncodeTextForm(const std::string& equationText, char separator);

// The 31-byte library line: a ShortString[30] of "$SB1-", the separator when
// it is not ".", the header string and a carriage return.
std::vector<std::uint8_t> EncodeLibraryLine(char separator, const std::string& headerString);
// Reads a library line: false when the bytes do not begin with "$SB1".
// Sets separator to "," when the line says so and version to its version number.
bool ParseLibraryLine(const std::uint8_t* bytes, std::size_t size, char& separator, double& version);

// The export form's text (CR LF line ends), from the open problem.
std::string EncodeExportForm();
// Writes the export form; I/O errors are reported. False when it failed.
bool WriteExportFile(const std::string& path, const std::string& copyOf = {});
// Reads an export file into the problem (into the Equations window's text
// at the caret when merging). Its bytes are normalised to CR LF line ends in
// memory; the file itself is not changed. Errors are reported; false when
// reading stopped.
bool ReadExportFile(const std::string& path, bool merge);
bool ReadExportText(const std::string& text, bool merge, const std::string& nameForMessages);

// The stored equation text without the NUL that ends it (and any NULs
// before that one). A NUL inside the text stays where it is: the compile
// refuses its line, so nothing after it is dropped, nor saved cut.
inline void DropTextTerminator(std::string& text)
{
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
}

} // namespace kav
