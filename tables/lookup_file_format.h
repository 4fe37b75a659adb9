// The readers of lookup files as equations use them: the binary .LKT file
// (a 16-byte header, then one table-data block), the comma-separated .CSV
// file and the text file with a counts line and optional column header
// lines. They fill a plain table of columns; the evaluator keeps such tables
// in its list of loaded lookup files. Failures go through the error state.
#pragma once

#include "runtime/number_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// One column of a lookup file.
struct TLookupFileColumnRec {
    std::int32_t number = 0;            // 1 to the column count
    std::vector<real> values;           // row 1 first; rows beyond its size have no value
    std::string name;                   // column title, at most 30 characters
    std::string units;                  // at most 30 characters, empty when none
    std::uint8_t formatKind = nfAutomatic;  // 0 exponential, 1 fixed, 3 automatic, 4 string
    std::int16_t digits = 3;
    std::uint8_t stringColumn = 0;      // 1: the values are StringValueList indexes

    // The value of row (1-based); NotSetValue outside the column.
    real Value(std::int32_t row) const
    {
        return row >= 1 && static_cast<std::size_t>(row) <= values.size() ? values[static_cast<std::size_t>(row - 1)]
                                                                            : NotSetValue;
    }
};

// The rows, columns and column records of one lookup table.
struct LookupTableData {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::vector<TLookupFileColumnRec> columnList;  // column 1 first

    void Clear()
    {
        rows = 0;
        columns = 0;
        columnList.clear();
    }
};

// The most rows and columns a stored table can have (16-bit counts).
constexpr std::int32_t kMaxLookupCount = 32767;

// Reads one table-data block from bytes[offset..size) into out, as the
// run-time lookup access keeps it: names split at a carriage return into name
// and units, string cells stored in StringValueList, input flags dropped, no
// window touched. A block that runs past the end of the bytes is refused with
// error 355 (code 100) naming fileName. offset ends after the block.
bool ReadLookupTableData(const std::uint8_t* bytes, std::size_t size, std::size_t& offset, LookupTableData& out,
                         const std::string& fileName);

// Reads a .LKT file: its 16-byte header is skipped unchecked and the block
// read. Error 354 when the file does not exist, 355 with the I/O code when it
// cannot be opened or read.
bool ReadLookupBinaryFile(const std::string& path, LookupTableData& out);

// Reads a .CSV file (by its extension) or a text lookup file found by
// FindIncludeFile. Error 354 when the file is not found; 355 with the I/O
// code when it cannot be opened or its counts cannot be read; 368 when a value
// is not a number or the file ends early (shown first in an I/O error box).
bool ReadLookupTextFile(const std::string& name, LookupTableData& out);

// The extension of a file name (from the last "." of its last path element
// on, upper-cased, at most 4 characters); empty when there is none.
std::string LookupFileExtension(const std::string& name);

} // namespace kav
