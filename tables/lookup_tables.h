// Lookup tables and their files: reading a .LKT, .CSV or text file into a
// new table of the Lookup Table window, writing the current lookup table in
// the format of a file's extension, and the New Lookup Table command.
#pragma once

#include <cstdint>
#include <string>

namespace kav {

// Reads the file into a new lookup table named after the file (message 655
// when a table of that name exists). 0 when read or when the user declined
// (ErrorNumber 58 then); an I/O result code when the file could not be
// opened (reported); 355 when it was refused in a box that says why (a file
// too large, not a lookup file, a table the window cannot take); else the
// error number of the read, reported at once. The first two leave no error
// number but the parameters of message 355 (the I/O code and the file), for
// a caller that takes the failure for its error. A .LKT file that cannot be
// read whole leaves no table.
std::int32_t ReadLookupFile(const std::string& fileName);

// Writes the current lookup table as .LKT, .CSV or text by the extension.
// A failure is reported and gives false; the file is then left as it was.
bool WriteLookupFile(const std::string& fileName);

// The current lookup table as text (with header) or as CSV (without).
std::string WriteLookupText(bool header, bool csv);

// The table name for a file: its name without folder and extension. When a
// lookup table of that name exists, message 655 asks whether to delete it;
// Cancel gives an empty name with ErrorNumber 58.
std::string LookupTableNameFromFile(const std::string& fileName);

// The New Lookup Table command's OK: an empty title, or one a lookup table
// already has, shows message 641 and gives false; otherwise a table of that
// size is added to the Lookup Table window (created when needed).
bool NewLookupTable(const std::string& title, std::int32_t rows, std::int32_t columns);

// The title the New Lookup Table dialog proposes.
std::string ProposedLookupTitle();

} // namespace kav
