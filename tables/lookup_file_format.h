// The readers of lookup files as equations use them: the binary .LKT file
// (a 16-byte header, then one table-data block), the comma-separated .CSV
// file and the text file with a counts line and optional column header
// lines. They fill a plain table of columns; the evaluator keeps such tables
// in its list of loaded lookup files. Failures go through the error state.
#pragma once

#include "runtime/number_text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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
// The most values (rows times columns) a lookup table of equations may have.
constexpr std::int64_t kMaxLookupCells = std::int64_t{1} << 27;
// The most values that reading one lookup file may make, counted before
// they are made (64 MB of values; 100,000 rows of 41 columns): a text or
// .CSV file makes no empty values after a column's last value, and the
// Lookup Table window's tables, whose every cell is made, hold no more in
// all. With the file's text beside them, a read stays within a few hundred
// megabytes.
constexpr std::int64_t kMaxLookupCellsMade = std::int64_t{1} << 22;
// The most bytes a lookup file is read to: as many values as a file may
// make, at 16 bytes a value (the program writes a value in 15 or 16
// characters with its separator). A file is bounded by what a table can
// take, not by the size of a typical text file.
constexpr std::uint64_t kLookupFileLimit = static_cast<std::uint64_t>(kMaxLookupCellsMade) * 16;

// Reads a lookup file whole, when it is a regular file of no more than
// kLookupFileLimit bytes; false with the I/O result code (2 not found, 5 not
// a plain file or no access) and, for a file too large, why (the limit it
// passes; empty otherwise).
bool ReadLookupFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, int& ioCode, std::string& why);
bool ReadLookupFileBytes(const std::string& path, std::string& bytes, int& ioCode, std::string& why);
// The most values a lookup file may make for each of its bytes. A value of
// a file ends at a separator, a tab or a line end, a byte at least; the
// values a .CSV line lacks are made empty, so that without this bound a
// file of 37 KB (a first line of 32,766 commas, then 4,095 empty lines)
// would ask for 2^27 empty values, two gigabytes.
constexpr std::uint64_t kLookupCellsPerByte = 8;

// Why a table of rows x columns is not made, as the refusal says it ("it has
// 400000 columns, more than the 32767 a lookup table holds"): the columns
// against maxColumns, the rows against maxRows, the values against
// kMaxLookupCells and against what the file's bytes can hold
// (kLookupCellsPerByte); empty when it may be made.
std::string LookupSizeRefusal(std::int64_t rows, std::int64_t columns, std::int64_t maxRows, std::int64_t maxColumns,
                              std::uint64_t fileBytes);

// Reads one table-data block from bytes[offset..size) into out, as the
// run-time lookup access keeps it: names split at a carriage return into name
// and units, string cells stored in StringValueList, input flags dropped, no
// window touched. A block that runs past the end of the bytes is refused with
// error 355 (code 100) naming fileName. offset ends after the block.
bool ReadLookupTableData(const std::uint8_t* bytes, std::size_t size, std::size_t& offset, LookupTableData& out,
                         const std::string& fileName, std::int64_t maxValues = -1);

// The bytes of a .LKT file after its table: a rectangle that no reader uses.
constexpr std::uint64_t kLookupFileTailBytes = 8;
// Why a .LKT file of size bytes whose table (rows x columns) ends at
// tableEnd is refused: more bytes follow the table than the rectangle that
// ends a lookup file (a file of another kind, or a damaged one, read as a
// table by chance); empty when none do. A file that ends before its
// rectangle is read.
std::string LookupFileTrailingBytesRefusal(std::uint64_t size, std::uint64_t tableEnd, std::int64_t rows,
                                           std::int64_t columns);

// Reads a .LKT file: its 16-byte header is skipped unchecked and the block
// read. Error 354 when the file does not exist, 355 with the I/O code when it
// cannot be opened or read; 100 with the reason in ErrorText when bytes
// follow its table (LookupFileTrailingBytesRefusal) or when its values are
// more than maxValues (when not negative: what the lookup files of the
// equations may still make, LookupValuesRefusal).
bool ReadLookupBinaryFile(const std::string& path, LookupTableData& out, std::int64_t maxValues = -1);

// Reads a .CSV file (by its extension) or a text lookup file found by
// FindIncludeFile. Error 354 when the file is not found; 355 with the I/O
// code when it cannot be opened or its counts cannot be read; 100, with the
// limit it passes in ErrorText, when it is larger or has more columns, rows
// or values than a table holds, or more values than maxValues (when not
// negative: what the lookup files of the equations may still make,
// LookupValuesRefusal); 368 when a value is not a number or the
// file holds fewer rows than its counts line says (shown first in an I/O
// error box); 58 when the user pressed Escape during a long read.
bool ReadLookupTextFile(const std::string& name, LookupTableData& out, std::int64_t maxValues = -1);

// The most values the lookup files that equations read hold in all: as many
// as two files of the most values a file may make (some 130 MB). Problems
// that read several files read tables of thousands of rows, not millions of
// values each; without a total, ten files of 8 MB of short values took
// 674 MB.
constexpr std::int64_t kMaxLookupFileValuesInAll = 2 * kMaxLookupCellsMade;

// Why a lookup file that makes values is refused when the lookup files of
// the equations may still make only maxValues of them (maxValues not
// negative); empty when it fits.
std::string LookupValuesRefusal(std::int64_t values, std::int64_t maxValues);

// The text of a text or .CSV lookup file from its bytes, in place: UTF-8,
// UTF-16 or UTF-32 (with their byte-order marks) or Windows-1252 become
// engine text (DecodeOutsideText); ^Z bytes at its end (the end mark of DOS
// programs) are dropped; a carriage return not followed by a line feed ends
// a line as a line feed does, and a line feed followed by a carriage return
// is one line end. False, with ErrorNumber 100 and the reason, when it
// holds what the engine's text cannot, or a NUL byte (named as UTF-16 or
// UTF-32 without a byte-order mark when it lies as theirs do). The reason
// ("line 2 holds a NUL byte, ...") names no file: the message around it does.
bool LookupTextOfFile(std::string& bytes);

// The extension of a file name (from the last "." of its last path element
// on, upper-cased, at most 4 characters); empty when there is none.
std::string LookupFileExtension(const std::string& name);

// ---- Text and .CSV lookup files: one rule for the Lookup Table window and
// for equations.

// How the values of a text or .CSV lookup file are written. A file is read
// in the convention it was written in, whatever the program's own decimal
// separator, so that a file saved under a decimal comma reads under a
// decimal point and the other way round.
struct LookupTextConvention {
    char separator = ',';  // between values (text files: besides blanks and tabs)
    char decimal = '.';
    // A text file whose commas between digits may be decimal commas as well
    // as separators: it is not read (error 368), never read as other numbers.
    bool undecided = false;
};

// The convention of a file, from its data lines (text[dataStart..]): the
// first line that shows it decides, looking outside apostrophes. A ";"
// means decimal commas with ";" between values; else a "." means decimal
// points with "," between values; else a "," followed by digits and an
// exponent ("1,5E+00", as the program writes numbers) means decimal commas.
// When no line shows it, a .CSV file has "," between values and decimal
// points, and a text file follows the program's decimal separator; but a
// text file of a decimal-point program that has commas between digits
// ("1,5 2,5") is read with decimal commas when every line holds the
// columns (given, > 0) as values between blanks and tabs, each comma lying
// between digits, one a value, unless every comma is followed by exactly
// three digits ("1,500 2,300", which may be thousands as well); with ","
// between values when every line holds the columns that way; otherwise it
// is undecided.
LookupTextConvention LookupTextConventionOf(std::string_view text, std::size_t dataStart, bool csv,
                                            std::int64_t columns = 0);

// A value of such a file: blanks are ignored, the file's decimal mark and a
// trailing one are taken, and the words INF and INFINITY (any case, with a
// sign or none) are plus or minus infinity; other words are no numbers.
bool LookupTextNumber(std::string_view token, const LookupTextConvention& convention, real& value);

// Why the first line of a text or .CSV lookup file is refused: it holds a
// word where counts (text) or values (.CSV) belong, a header line as data
// logs have, which the form does not allow ("it holds a header line in row 1
// (Time,Temp), which a .CSV lookup file does not allow: ..."); empty when it
// holds none.
std::string LookupHeaderLineRefusal(std::string_view firstLine, bool csv, const LookupTextConvention& convention);

// The counts line of a text lookup file: its first two integers. False when
// it does not hold two integers (code: the I/O result code).
bool ReadLookupCounts(std::string_view line, std::int64_t& rows, std::int64_t& columns, int& ioCode);

// The columns of a .CSV file: 1 plus the separators of its first line
// outside apostrophes, a separator that ends the line not counted.
std::int64_t CsvColumnCount(std::string_view firstLine, const LookupTextConvention& convention);

// One cell of a text or .CSV lookup file as read.
struct LookupTextCell {
    enum Kind : std::uint8_t {
        Number,          // value
        String,          // text, its apostrophes removed
        Empty,           // an empty field, or two tabs in a row
        End,             // the file ended before the cell
        NotANumber,      // text: the token
        UnclosedString,  // an apostrophe without its closing one
        Unread,          // a cell that is not empty, its text not looked at
    };
    Kind kind = Empty;
    real value = 0;
    std::string_view text;
};

// Why a cell that is no value (NotANumber, UnclosedString) refuses the file:
// its row, its column and what it holds.
std::string LookupCellRefusal(std::int32_t row, std::int32_t column, const LookupTextCell& cell);
// Why a file whose commas may be decimal commas or thousands separators is not read.
inline constexpr const char* kLookupUndecidedCommas =
    "its commas between digits may be decimal commas or thousands separators (as in 1,500): write the "
    "decimal mark as a point, or separate the values by semicolons";

// Reads rows x columns cells from text[dataStart..], row by row and within a
// row column by column, giving each to cell (row and column from 1), which
// returns false to stop. A .CSV row is one line whose fields end at the
// separator; a field the line lacks or leaves empty is an empty cell and not
// given to cell (a line's cost is its own length, an empty line's one
// byte), fields beyond the columns are left. With
// classify false, a cell that is not empty comes as Unread, its text not
// read as a value (what a read will make, counted before it is made). A text row takes one value after another, each ended by a blank, a
// tab (which also ends an empty value) or the separator, across line ends
// when a line holds too few, and the rest of its last line is skipped.
// Apostrophes enclose a string. Escape is polled during long reads: false
// with error 58 when the user stopped it, else the result of the last call.
bool ReadLookupTextCells(std::string_view text, std::size_t dataStart, bool csv, std::int32_t rows,
                         std::int32_t columns, const LookupTextConvention& convention,
                         const std::function<bool(std::int32_t row, std::int32_t column, const LookupTextCell&)>& cell,
                         bool classify = true);

// The lines of a text: a line feed ends a line (a carriage return before it
// is dropped); text after the last line feed is a last line. NextTextLine
// gives the line at pos and moves pos to the next; false at the end.
bool NextTextLine(std::string_view text, std::size_t& pos, std::string_view& line);
// The number of lines from pos on.
std::size_t CountTextLines(std::string_view text, std::size_t pos = 0);

} // namespace kav
