// The table-data block: the byte layout in which one table travels in
// documents, lookup files (.LKT) and stored Parametric tables (.PAR).
//
//   i16 C (-C when a column holds strings, then 16 bytes "T" + version)
//   i16 R (-R when a row carries row information, then R x 4 bytes)
//   Parametric (window kind 4): C x i16 variable numbers;
//   Arrays (window kind 8): i16 the first index
//   per column: ShortString[30] name (line feed + width byte, attribute
//   code last), R x 10-byte values, R flag bytes, 3 format bytes (not for
//   kind 4), and R strings (i32 L, L bytes) for a string column when C < 0.
//
// The reader of lookup files into a plain column list (mode 0) is
// ReadLookupTableData of lookup_file_format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kav {

// The version text written after "T" (strings) and after "W" (lookup files);
// start-up sets it to the program's version.
inline std::string TableVersionText = "6.111";

// Appends the current table of the window of windowKind (4 Parametric, 6
// Lookup, 8 Arrays) to out. renumber, when given, maps each Parametric
// column's variable number to the number written (a purged document). A
// window that does not exist writes a table of no columns.
void WriteTableData(std::vector<std::uint8_t>& out, int windowKind,
                    const std::function<std::int32_t(std::int32_t)>& renumber = {});

// The most rows and columns a block stores: its counts are 16-bit.
constexpr std::int32_t kMaxStoredTableCount = 32767;
// While set, a larger table is written cut to the rows and columns a block
// stores (the emergency save writes what it can, and says so); otherwise
// such a table is refused by the writers (OversizedTableText).
inline bool CutStoredTables = false;

// Empty when every table of the windows of the kinds given fits a block;
// otherwise a sentence naming the first that does not ("The Parametric
// table 'Table 1' has 40000 rows; a file stores at most 32767 rows of a
// table."). Tabs that are not current are looked at as last stored.
std::string OversizedTableText(const std::vector<int>& tableKinds);

// Reads one block from bytes[offset..size) into a new table of a window,
// creating the window when it does not exist: mode 4 the Parametric table;
// -4 a stored Parametric table file (columns bound by name, variables
// created as needed); 6 the Lookup table; 8 the Arrays table (made anew).
// version is the file's version: below 4.72 a value of 9.99E+98 means no
// value. The block is read whole before any table is touched: a block that
// runs past the end of the bytes is refused with error 355 naming fileName
// and leaves no table. offset ends after the block. A block of more values
// (rows times columns) than maxCells, when it is not negative, is refused
// before its columns are read, with error 100 and the reason in ErrorText.
bool ReadTableData(const std::uint8_t* bytes, std::size_t size, std::size_t& offset, int mode, double version,
                   const std::string& fileName, std::int64_t maxCells = -1);

} // namespace kav
