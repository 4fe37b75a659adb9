// A table window's current table as text and in files: the text export
// (SaveTable), the table lines of text documents (WriteTable, ReadTable), the
// cell reader of text and .CSV lookup files, and the stored Parametric table
// file (.PAR: StoreTable, RetrieveTable).
#pragma once

#include "runtime/file_access.h"
#include "runtime/number_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

class TTableWindow;

// Writes a file whole and atomically (a temporary file renamed over the
// target); false with the failure. Start-up installs the program's
// writer; a write is refused while nothing is installed.
inline bool (*WriteTableFile)(const std::string& path, const std::vector<std::uint8_t>& bytes,
                              FileError& error) = nullptr;
// Writes bytes through WriteTableFile; a failure is reported, naming the file
// and the reason (FileErrorText), and gives false.
bool WriteFileReported(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Adds the text at the end of a plain file: a folder, a pipe, a device or a
// socket is refused, and a symbolic link is followed only when it belongs to
// the user (or root) or its folder cannot be written by others. A failure is
// reported, naming the file, and gives false; the file keeps the length it
// had (AppendToFile).
bool AppendFileReported(const std::string& path, const std::string& text);
// The whole file; false with the I/O result code (2 not found, 5 access)
// and, when failure is given, the failure itself.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, int& ioCode,
                   FileError* failure = nullptr);

// The file name of the open document (for stored tables and print titles);
// installed by the ui installer.
inline std::string (*CurrentDocumentName)() = nullptr;

// A value in the files' fixed scientific notation: sign place, one digit,
// the point, w - 9 decimals, "E", the exponent's sign and four digits,
// right-aligned in w characters.
std::string ScientificField(real value, int width);

// The text export: a names line, then one line per row (the Sum row left
// out), separated by tabs, or by the argument separator for a name holding
// ".CSV". With append an existing file is added to: it is read by the walk
// and link rule of the save that replaces it, and a file that cannot be
// read so is not added to. A file that cannot be read or written is
// reported and gives false; the file is left as it was.
bool SaveTable(const TTableWindow& window, const std::string& fileName, bool append);

// The table lines of a text document (with header) or a bare listing.
std::string WriteTable(const TTableWindow& window, bool withHeader);

// Reads the cells of the window's current table (rows and columns set up by
// the caller) from text[pos..]: with flags, one "flag value" line per cell;
// without, the cells of a text lookup file (ReadLookupTableCells). Stops at
// the first error (ErrorNumber 162, 355 or 153); pos ends after what was read.
bool ReadTable(TTableWindow& window, const std::string& text, std::size_t& pos, bool withFlags,
               const std::string& fileName);

// Reads the cells of a text or .CSV lookup file (text[pos..]) into the
// window's current table, whose rows and columns the caller set up, by the
// rule equations read such files by (ReadLookupTextCells): a string makes
// its column a string column; an empty cell, and every cell after the file
// ended, is not set. Stops at the first error: 162 for a string without its
// closing apostrophe, 355 naming the row and the file for a value that is no
// number, 58 when the user pressed Escape.
bool ReadLookupTableCells(TTableWindow& window, std::string_view text, std::size_t pos, bool csv,
                          const std::string& fileName);

// The stored Parametric table file.
bool StoreTable(const std::string& fileName, std::int32_t top, std::int32_t left, std::int32_t width,
                std::int32_t height);
// Reads a stored Parametric table file into a new table of the Parametric
// window, asking message 395 when it was stored for another document; the
// window's rectangle comes back in rect (top, left, width, height). False
// when the file could not be read or the user declined.
bool RetrieveTable(const std::string& fileName, std::int32_t rect[4]);

} // namespace kav
