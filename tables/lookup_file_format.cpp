#include "tables/lookup_file_format.h"

#include "runtime/arithmetic.h"
#include "runtime/byte_record.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/handles.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_files.h"
#include "runtime/text_utils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string_view>

namespace kav {

namespace {

// I/O result codes as the error reports show them.
constexpr int kIoFileNotFound = 2;
constexpr int kIoReadPastEnd = 100;
constexpr int kIoInvalidNumber = 106;

constexpr std::size_t kMaxColumnText = 30;

std::string Cut(std::string text, std::size_t n)
{
    if (text.size() > n)
        text.resize(n);
    return text;
}

// Blanks and control characters removed at both ends.
std::string Trimmed(std::string_view text)
{
    std::size_t from = 0, to = text.size();
    while (from < to && static_cast<unsigned char>(text[from]) <= 32)
        ++from;
    while (to > from && static_cast<unsigned char>(text[to - 1]) <= 32)
        --to;
    return std::string(text.substr(from, to - from));
}

int IoCodeOfErrno(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR: return kIoFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    default: return e > 0 ? e : kIoReadPastEnd;
    }
}

template <typename Buffer>
bool ReadBytes(const std::string& path, Buffer& bytes, int& ioCode)
{
    std::string why;
    if (ReadLookupFileBytes(path, bytes, ioCode, why))
        return true;
    if (!why.empty()) {
        ErrorNumber = 100;
        SetErrorText(why);
        ioCode = 0;
    }
    return false;
}

void SetReadError(const std::string& name, int code)
{
    SetError(355, std::to_string(code), PathParameter(name));
}

// The default column of a text or .CSV file.
TLookupFileColumnRec DefaultColumn(std::int32_t k)
{
    TLookupFileColumnRec c;
    c.number = k;
    c.name = "Column" + std::to_string(k);
    c.formatKind = nfAutomatic;
    c.digits = 3;
    return c;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// A header line of a text file: format letter, one digit, one further
// character, then the name with its units in square brackets.
void ReadHeaderLine(const std::string& header, TLookupFileColumnRec& c)
{
    const char letter = static_cast<char>(header[0] & ~0x20);
    c.formatKind = letter == 'F' ? nfFixed : (letter == 'E' ? nfExponential : nfAutomatic);
    c.digits = header.size() > 1 && header[1] >= '0' && header[1] <= '9' ? static_cast<std::int16_t>(header[1] - '0') : 3;
    const std::string rest = header.size() > 3 ? header.substr(3) : std::string();
    const auto open = rest.find('[');
    if (open == std::string::npos) {
        c.name = Cut(Trimmed(rest), kMaxColumnText);
        c.units.clear();
        return;
    }
    c.name = Cut(Trimmed(rest.substr(0, open)), kMaxColumnText);
    const auto close = rest.find(']', open + 1);
    const std::string units = close == std::string::npos ? rest.substr(open + 1) : rest.substr(open + 1, close - open - 1);
    c.units = Cut(Trimmed(units), kMaxColumnText);
}


// Each cell of a text or .CSV file in turn (ReadLookupTextCells).
template <typename Cell>
bool ForEachLookupCell(std::string_view text, std::size_t dataStart, bool csv, std::int32_t rows,
                       std::int32_t columns, const LookupTextConvention& convention, Cell& cell, bool classify);

// A table of equations reaches any row by a 32-bit number.
constexpr std::int64_t kMaxReadRows = INT32_MAX;

// True when why is empty; else false, with error 100 and why as its text.
bool NotRefused(const std::string& why)
{
    if (why.empty())
        return true;
    ErrorNumber = 100;
    SetErrorText(why);
    return false;
}

// A cell that is no value: error 100 with what the cell holds and where.
bool CellRefused(std::int32_t row, std::int32_t column, const LookupTextCell& cell)
{
    NotRefused(LookupCellRefusal(row, column, cell));
    return false;
}

// False, with error 100 and the limit the file passes, when a table of rows
// x columns may not be made; checked before any column is. The cells a .CSV
// line lacks are made empty, so a file of a megabyte (a first line of ten
// thousand commas, then a hundred thousand empty lines) would otherwise ask
// for a table of sixteen gigabytes, cell by cell.
bool SizeAllowed(std::int64_t rows, std::int64_t columns, std::uint64_t fileBytes)
{
    return NotRefused(LookupSizeRefusal(rows, columns, kMaxReadRows, kMaxLookupCount, fileBytes));
}

// False, with error 100 and what the file holds, when its first line is a
// header line that the form does not allow.
bool FirstLineAllowed(std::string_view firstLine, bool csv, const LookupTextConvention& convention)
{
    return NotRefused(LookupHeaderLineRefusal(firstLine, csv, convention));
}

// The file ended before the cell of row and column that its counts line
// promises.
bool EndedEarly(std::int32_t row, std::int32_t column, const LookupTableData& out)
{
    ErrorNumber = 100;
    SetErrorText("it ends before the value of row " + std::to_string(row) + ", column " + std::to_string(column) +
                 ", where its first line gives " + std::to_string(out.rows) + " rows of " +
                 std::to_string(out.columns) + " values");
    return false;
}

// The bound that values passes, as a refusal names it: the values one
// file may make, or what the lookup files of the equations may still make
// (maxValues, when not negative).
std::string ValuesBoundText(std::int64_t values, std::int64_t maxValues)
{
    if (values > kMaxLookupCellsMade || maxValues < 0)
        return "more than the " + std::to_string(kMaxLookupCellsMade) + " that a lookup file may make";
    return "more than the " + std::to_string(maxValues) +
           " that the lookup files of the equations may still make (they hold at most " +
           std::to_string(kMaxLookupFileValuesInAll) + " values in all)";
}

// The values a text or .CSV file makes, counted before any is made. A
// column keeps no empty values after its last value (they read as not set),
// so blanks and separators alone make nothing, however many cells they
// stand for; a column is made once, as long as its last value's row. A file
// that would make more than kMaxLookupCellsMade, or than maxValues, is
// refused; the count stops at the end of the row that passed the bound, so
// that a file of many millions of values costs what the bound does. False
// with the error set, also when the file ends early.
bool MakeColumns(std::string_view text, std::size_t dataStart, bool csv, const LookupTextConvention& convention,
                 LookupTableData& out, std::int64_t maxValues)
{
    const std::int64_t bound = maxValues >= 0 ? std::min(maxValues, kMaxLookupCellsMade) : kMaxLookupCellsMade;
    std::vector<std::int32_t> lastRow(static_cast<std::size_t>(out.columns), 0);
    std::int32_t* const last = lastRow.data();
    std::int64_t made = 0;
    std::int32_t passedIn = 0;  // the row in which the values passed the bound
    const auto count = [&](std::int32_t row, std::int32_t column, const LookupTextCell& cell) {
        if (passedIn != 0 && row > passedIn)
            return false;
        if (cell.kind == LookupTextCell::End)
            return EndedEarly(row, column, out);
        if (cell.kind != LookupTextCell::Empty) {
            made += row - last[column - 1];
            last[column - 1] = row;
            if (made > bound && passedIn == 0)
                passedIn = row;
        }
        return true;
    };
    if (!ForEachLookupCell(text, dataStart, csv, out.rows, out.columns, convention, count, false) && passedIn == 0)
        return false;
    if (passedIn != 0) {
        // What the rows counted make: all the file's rows, or the first ones.
        const std::string makes = passedIn >= out.rows ? "it makes " + std::to_string(made) + " values"
                                                       : "its first " + std::to_string(passedIn) + " rows make " +
                                                             std::to_string(made) + " values";
        return NotRefused(makes + ", " + ValuesBoundText(made, maxValues));
    }
    for (std::size_t k = 0; k < lastRow.size(); ++k)
        out.columnList[k].values.reserve(static_cast<std::size_t>(lastRow[k]));
    return true;
}

// One cell into the columns being read (made by MakeColumns); false (with
// the error set) when the file cannot be read on.
bool TakeCell(LookupTableData& out, std::int32_t row, std::int32_t column, const LookupTextCell& cell)
{
    TLookupFileColumnRec& c = out.columnList[static_cast<std::size_t>(column - 1)];
    // The empty values of the column before this row, then the value.
    const auto take = [&](real value) {
        c.values.resize(static_cast<std::size_t>(row - 1), NotSetValue);
        c.values.push_back(value);
        return true;
    };
    switch (cell.kind) {
    case LookupTextCell::Number: return take(cell.value);
    case LookupTextCell::Empty: return true;
    case LookupTextCell::String:
        c.formatKind = nfString;
        c.stringColumn = 1;
        // A string value holds what StringValueList gives back: 255 characters.
        return take(StoreStringValue(cell.text.substr(0, kMaxShortString)));
    case LookupTextCell::End:
        return EndedEarly(row, column, out);
    default:
        return CellRefused(row, column, cell);
    }
}

// The fields of a .CSV line (p to stop) among its first columns, each
// without the blanks and control characters around it: field(k, text) for
// each that holds more than them (k from 1), which returns false to stop.
// A field ends at the separator outside apostrophes. False when field stopped.
template <typename Field>
bool ForEachCsvField(const char* p, const char* stop, std::int64_t columns, char separator, Field&& field)
{
    std::int64_t k = 0;
    bool quoted = false;
    const char* fieldStart = p;
    for (const char* q = p;; ++q) {
        const bool atEnd = q == stop;
        if (!atEnd && *q == '\'')
            quoted = !quoted;
        if (!atEnd && (quoted || *q != separator))
            continue;
        ++k;
        const char* from = fieldStart;
        const char* to = q;
        while (from < to && static_cast<unsigned char>(*from) <= 32)
            ++from;
        while (to > from && static_cast<unsigned char>(to[-1]) <= 32)
            --to;
        if (to > from && !field(k, std::string_view(from, static_cast<std::size_t>(to - from))))
            return false;
        if (atEnd || k >= columns)
            return true;
        fieldStart = q + 1;
    }
}

// Whether a .CSV line (p to stop) holds a value among its first columns
// fields: a field with more than blanks.
bool CsvLineHoldsValue(const char* p, const char* stop, std::int64_t columns, char separator)
{
    return !ForEachCsvField(p, stop, columns, separator, [](std::int64_t, std::string_view) { return false; });
}

// The last row of a .CSV file whose line holds a value, found from the end
// (0 when none does). A column's values run from row 1 to its last, so the
// file makes at least as many values as that row's number: known before
// any cell is read. The row is counted back from the file's lines (rows,
// CountTextLines), over the lines after it alone.
std::int64_t LastCsvRowWithValue(std::string_view text, std::int64_t rows, std::int64_t columns, char separator)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* stop = end;
    while (stop > begin) {
        // Back over what holds no value: blanks, line ends and separators.
        const char* q = stop;
        while (q > begin && (static_cast<unsigned char>(q[-1]) <= 32 || q[-1] == separator))
            --q;
        if (q == begin)
            return 0;
        const char* lineStart = q - 1;
        while (lineStart > begin && lineStart[-1] != '\n')
            --lineStart;
        const char* lineEnd = static_cast<const char*>(std::memchr(q - 1, '\n', static_cast<std::size_t>(end - (q - 1))));
        if (!lineEnd)
            lineEnd = end;
        if (CsvLineHoldsValue(lineStart, lineEnd, columns, separator)) {
            // rows counts a last line without its line feed as a line.
            std::int64_t row = rows + (end[-1] == '\n' ? 1 : 0);
            for (const char* c = lineStart; c < end; ++c)
                row -= *c == '\n' ? 1 : 0;
            return row;
        }
        stop = lineStart;
    }
    return 0;
}

// Why a .CSV file whose row holds a value is refused: it makes at least
// as many values as the row's number, more than a file may make; empty
// when it may make that many. (Against what the other files leave, the
// values are counted: MakeColumns.)
std::string AtLeastValuesRefusal(std::int64_t row)
{
    if (row <= kMaxLookupCellsMade)
        return {};
    const std::string shown = std::to_string(row);
    return "its row " + shown + " holds a value, so it makes at least " + shown + " values, " +
           ValuesBoundText(row, -1);
}

bool ReadCsv(std::string_view text, std::uint64_t fileBytes, LookupTableData& out, std::int64_t maxValues)
{
    const LookupTextConvention convention = LookupTextConventionOf(text, 0, true);
    std::size_t pos = 0;
    std::string_view first;
    std::int64_t columns = 0;
    if (NextTextLine(text, pos, first))
        columns = CsvColumnCount(first, convention);
    // Checked before any column is made: a first line of millions of
    // separators would otherwise take gigabytes before its first value.
    const std::int64_t rows = static_cast<std::int64_t>(CountTextLines(text));
    if (!SizeAllowed(rows, columns, fileBytes) || !FirstLineAllowed(first, true, convention))
        return false;
    if (!NotRefused(AtLeastValuesRefusal(LastCsvRowWithValue(text, rows, columns, convention.separator))))
        return false;
    out.rows = static_cast<std::int32_t>(rows);
    out.columns = static_cast<std::int32_t>(columns);
    for (std::int32_t k = 1; k <= out.columns; ++k)
        out.columnList.push_back(DefaultColumn(k));
    if (!MakeColumns(text, 0, true, convention, out, maxValues))
        return false;
    const auto take = [&](std::int32_t row, std::int32_t column, const LookupTextCell& cell) {
        return TakeCell(out, row, column, cell);
    };
    return ForEachLookupCell(text, 0, true, out.rows, out.columns, convention, take, true);
}

bool ReadText(std::string_view text, std::uint64_t fileBytes, LookupTableData& out, std::int64_t maxValues)
{
    std::int64_t rows = 0, columns = 0;
    int ioCode = kIoReadPastEnd;
    std::size_t pos = 0;
    std::string_view first;
    if (!NextTextLine(text, pos, first))
        return NotRefused("it is empty, where its first line gives the numbers of rows and columns");
    if (!ReadLookupCounts(first, rows, columns, ioCode)) {
        if (FirstLineAllowed(first, false, LookupTextConvention{}))
            NotRefused("its first line does not give the numbers of rows and columns as two whole numbers");
        return false;
    }
    const std::int64_t headerLines = columns < 0 ? -columns : 0;
    const std::int64_t absColumns = headerLines > 0 ? headerLines : columns;
    // A column count that no stored table can have is refused before the
    // columns are made.
    if (!SizeAllowed(0, absColumns, fileBytes))
        return false;
    // Every row starts on a line of its own: a file cannot hold more rows
    // than it has lines after the header lines.
    const std::int64_t available =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(CountTextLines(text, pos)) - headerLines);
    if (rows < 0)
        rows = available;
    if (rows > available) {
        ErrorNumber = 100;
        SetErrorText("its first line gives " + std::to_string(rows) + " rows, but " + std::to_string(available) +
                     (available == 1 ? " line follows" : " lines follow") +
                     (headerLines > 0 ? " its column header lines" : ""));
        return false;
    }
    if (!SizeAllowed(rows, absColumns, fileBytes))
        return false;
    out.rows = static_cast<std::int32_t>(rows);
    out.columns = static_cast<std::int32_t>(absColumns);
    for (std::int32_t k = 1; k <= out.columns; ++k)
        out.columnList.push_back(DefaultColumn(k));

    for (std::int32_t k = 1; k <= out.columns && columns < 0; ++k) {
        std::string_view line;
        const std::string header = NextTextLine(text, pos, line) ? Trimmed(line) : std::string();
        if (header.empty())
            return true;  // the table keeps its size, without values
        ReadHeaderLine(header, out.columnList[static_cast<std::size_t>(k - 1)]);
    }
    const LookupTextConvention convention = LookupTextConventionOf(text, pos, false, out.columns);
    if (convention.undecided)
        return NotRefused(kLookupUndecidedCommas);
    if (!MakeColumns(text, pos, false, convention, out, maxValues))
        return false;
    const auto take = [&](std::int32_t row, std::int32_t column, const LookupTextCell& cell) {
        return TakeCell(out, row, column, cell);
    };
    return ForEachLookupCell(text, pos, false, out.rows, out.columns, convention, take, true);
}

// The value tokens of a text lookup file: each ends at a blank or the
// separator (several count as one) or at a tab (which also ends an empty
// token); line ends count as blanks; apostrophes enclose a string, line
// ends and all. A token is a view of the text, copied only when a string
// holds a line end (which it holds as a blank).
class TokenReader {
public:
    TokenReader(std::string_view text, std::size_t pos, char separator)
        : p_(text.data() + std::min(pos, text.size())), end_(text.data() + text.size()), separator_(separator)
    {
    }

    // The next token; false when the text ended before any character of it.
    bool Next(std::string_view& token)
    {
        const char* start = nullptr;
        bool quoted = false, lineEndQuoted = false;
        atLineStart_ = false;
        while (p_ < end_) {
            const char ch = *p_++;
            // The usual character of a value first: it only extends the token.
            if (static_cast<unsigned char>(ch) > ' ' && ch != '\'' && ch != separator_ && !quoted) {
                if (!start)
                    start = p_ - 1;
                continue;
            }
            const bool lineEnd = ch == '\r' || ch == '\n';
            if (quoted) {
                lineEndQuoted = lineEndQuoted || lineEnd;
                if (ch == '\'')
                    quoted = false;
                continue;
            }
            if (ch == '\'') {
                quoted = true;
                if (!start)
                    start = p_ - 1;
                continue;
            }
            if (ch == '\t') {
                token = Token(start, p_ - 1, lineEndQuoted);
                return true;
            }
            if (ch == ' ' || lineEnd || ch == separator_) {
                if (!start)
                    continue;
                // A token ended by the line feed itself leaves the reader at
                // the next line, which skipping the rest must not pass over.
                atLineStart_ = ch == '\n';
                token = Token(start, p_ - 1, lineEndQuoted);
                return true;
            }
            if (!start)
                start = p_ - 1;
        }
        if (!start)
            return false;
        token = Token(start, end_, lineEndQuoted);
        return true;
    }
    // Skips the rest of the line.
    void SkipLine()
    {
        if (atLineStart_) {
            atLineStart_ = false;
            return;
        }
        const void* lf = p_ < end_ ? std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)) : nullptr;
        p_ = lf ? static_cast<const char*>(lf) + 1 : end_;
    }

private:
    std::string_view Token(const char* start, const char* stop, bool lineEndQuoted)
    {
        if (!start)
            return {};
        if (!lineEndQuoted)
            return std::string_view(start, static_cast<std::size_t>(stop - start));
        copy_.assign(start, stop);
        for (char& c : copy_)
            if (c == '\r' || c == '\n')
                c = ' ';
        return copy_;
    }

    const char* p_;
    const char* end_;
    char separator_;
    bool atLineStart_ = false;
    std::string copy_;
};

// A cell from its text (blanks and control characters around it removed
// by the caller for .CSV fields).
LookupTextCell ClassifyToken(std::string_view token, const LookupTextConvention& convention)
{
    LookupTextCell cell;
    if (token.empty()) {
        cell.kind = LookupTextCell::Empty;
    } else if (token[0] == '\'') {
        if (token.size() < 2 || token.back() != '\'') {
            cell.kind = LookupTextCell::UnclosedString;
            cell.text = token;
        } else {
            cell.kind = LookupTextCell::String;
            cell.text = token.substr(1, token.size() - 2);
        }
    } else if (LookupTextNumber(token, convention, cell.value)) {
        cell.kind = LookupTextCell::Number;
    } else {
        cell.kind = LookupTextCell::NotANumber;
        cell.text = token;
    }
    return cell;
}

// A text file that no line decided, in a decimal-point program: commas
// between digits are decimal commas when the lines hold the columns as
// values between blanks (each with one comma at most), separators when they
// hold the columns as values between blanks and commas. Commas each followed
// by exactly three digits (1,500 2,300) may as well be thousands
// separators: such a file is undecided.
LookupTextConvention PlainCommasOf(std::string_view text, std::size_t dataStart, std::int64_t columns)
{
    const LookupTextConvention point{',', '.'};
    const LookupTextConvention comma{';', ','};
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool digitComma = false, decimalFits = true, separatorFits = columns > 0, thousandsFit = true;
    // One pass, line by line: the values of a line counted between blanks,
    // and between blanks and commas.
    const char* p = text.data() + std::min(dataStart, text.size());
    const char* const end = text.data() + text.size();
    while (p < end) {
        std::int64_t byBlanks = 0, byBlanksAndCommas = 0;
        bool quoted = false, inBlankToken = false, inToken = false;
        int commasInToken = 0;
        const char* const lineStart = p;
        for (; p < end && *p != '\n'; ++p) {
            const char c = *p;
            if (c == '\'')
                quoted = !quoted;
            const bool blank = !quoted && (c == ' ' || c == '\t' || c == '\r');
            const bool separator = blank || (!quoted && c == ',');
            if (!blank && !inBlankToken) {
                ++byBlanks;
                commasInToken = 0;
            }
            inBlankToken = !blank;
            if (!separator && !inToken)
                ++byBlanksAndCommas;
            inToken = !separator;
            if (!quoted && c == ',') {
                const bool between = p > lineStart && p + 1 < end && digit(p[-1]) && digit(p[1]);
                digitComma = digitComma || between;
                if (!between || ++commasInToken > 1)
                    decimalFits = false;
                const bool threeDigits = p + 3 < end && digit(p[1]) && digit(p[2]) && digit(p[3]) &&
                                         (p + 4 == end || !digit(p[4]));
                if (!threeDigits)
                    thousandsFit = false;
            }
        }
        if (p < end)
            ++p;  // the line feed
        if (byBlanks == 0)
            continue;  // an empty line
        if (columns > 0 && byBlanks != columns)
            decimalFits = false;
        if (byBlanksAndCommas != columns)
            separatorFits = false;
    }
    if (!digitComma || (separatorFits && !decimalFits))
        return point;
    if (decimalFits && !separatorFits && !thousandsFit)
        return comma;
    LookupTextConvention undecided = point;
    undecided.undecided = true;
    return undecided;
}

} // namespace

namespace {

template <typename Buffer>
bool ReadLookupBytes(const std::string& path, Buffer& bytes, int& ioCode, std::string& why)
{
    // Only a regular file (a pipe or a device never blocks), of no more
    // than the largest table takes.
    why.clear();
    FileError error;
    if (ReadRegularFile(path, kLookupFileLimit, bytes, error)) {
        ioCode = 0;
        return true;
    }
    ioCode = error.kind == FileError::Kind::System ? IoCodeOfErrno(error.systemError)
             : error.kind == FileError::Kind::TooLarge ? kIoReadPastEnd
                                                       : 5;
    // What is not a regular file says so, whatever named it.
    if (error.kind == FileError::Kind::TooLarge)
        why = "it is larger than " + std::to_string(kLookupFileLimit >> 20) +
              " MB, the most that the largest lookup table takes";
    else if (error.kind != FileError::Kind::System)
        why = FileErrorReason(error);
    return false;
}

} // namespace

bool ReadLookupFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, int& ioCode, std::string& why)
{
    return ReadLookupBytes(path, bytes, ioCode, why);
}

bool ReadLookupFileBytes(const std::string& path, std::string& bytes, int& ioCode, std::string& why)
{
    return ReadLookupBytes(path, bytes, ioCode, why);
}

std::string LookupSizeRefusal(std::int64_t rows, std::int64_t columns, std::int64_t maxRows, std::int64_t maxColumns,
                              std::uint64_t fileBytes)
{
    if (columns > maxColumns)
        return "it has " + std::to_string(columns) + " columns, more than the " + std::to_string(maxColumns) +
               " a lookup table holds";
    if (rows > maxRows)
        return "it has " + std::to_string(rows) + " rows, more than the " + std::to_string(maxRows) +
               " a lookup table holds";
    if (columns > 0 && rows > kMaxLookupCells / columns)
        return "it has " + std::to_string(rows) + " rows of " + std::to_string(columns) + " values, more than the " +
               std::to_string(kMaxLookupCells) + " values a lookup table holds";
    const std::uint64_t held = fileBytes > kLookupFileLimit ? kLookupFileLimit : fileBytes;
    if (columns > 0 && static_cast<std::uint64_t>(rows) > held * kLookupCellsPerByte / static_cast<std::uint64_t>(columns))
        return "it has " + std::to_string(rows) + " rows of " + std::to_string(columns) + " values, more than its " +
               std::to_string(fileBytes) + " bytes can hold";
    return {};
}

namespace {

// Whether a token is written as a number (sign, digits with a decimal mark,
// an exponent), whether or not its value lies within the extended range: a
// value beyond every number is a cell's refusal, no header's word.
bool WrittenAsNumber(std::string_view token, const LookupTextConvention& convention)
{
    std::size_t i = 0;
    const auto digit = [&] { return i < token.size() && token[i] >= '0' && token[i] <= '9'; };
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; digit(); ++i)
        ++digits;
    if (i < token.size() && (token[i] == '.' || token[i] == convention.decimal))
        for (++i; digit(); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (!digit())
            return false;
        while (digit())
            ++i;
    }
    return i == token.size();
}

} // namespace

std::string LookupHeaderLineRefusal(std::string_view firstLine, bool csv, const LookupTextConvention& convention)
{
    // The words of the line: a .CSV line's fields, a text line's values
    // between blanks, tabs and separators.
    bool word = false, quoted = false;
    std::string token;
    const auto endToken = [&] {
        real value = 0;
        if (!token.empty() && token[0] != '\'' && !LookupTextNumber(token, convention, value) &&
            !WrittenAsNumber(token, convention))
            word = true;
        token.clear();
    };
    for (const char c : firstLine) {
        if (c == '\'')
            quoted = !quoted;
        const bool ends = !quoted && (csv ? c == convention.separator
                                          : c == ' ' || c == '\t' || c == '\r' || c == convention.separator);
        if (ends)
            endToken();
        else if (csv ? static_cast<unsigned char>(c) > 32 || !token.empty() : true)
            token += c;
    }
    while (!token.empty() && static_cast<unsigned char>(token.back()) <= 32)
        token.pop_back();
    endToken();
    if (!word)
        return {};
    // The line is shown short enough that the way on fits in a message
    // beside the file's name.
    const std::size_t shownLength = csv ? 20 : 60;
    std::string shown;
    for (const char c : firstLine.substr(0, shownLength))
        shown += static_cast<unsigned char>(c) < 32 ? ' ' : c;
    if (firstLine.size() > shownLength)
        shown += "...";
    if (csv)
        return "row 1 (" + shown +
               ") is a header line, which a .CSV lookup file does not allow: delete it and use the names Column1, "
               "Column2, ..., or a text lookup file (.TXT), whose header lines name the columns";
    return "it holds a header line in row 1 (" + shown +
           "), which a text lookup file does not allow: its first line gives the numbers of rows and columns";
}

std::string LookupCellRefusal(std::int32_t row, std::int32_t column, const LookupTextCell& cell)
{
    std::string shown;
    for (const char c : cell.text.substr(0, 40))
        shown += static_cast<unsigned char>(c) < 32 ? ' ' : c;
    if (cell.text.size() > 40)
        shown += "...";
    const std::string where = "row " + std::to_string(row) + ", column " + std::to_string(column) + " holds ";
    if (cell.kind == LookupTextCell::UnclosedString)
        return where + shown + ", a text without its closing apostrophe";
    return where + shown + ", which is not a number (a text is written between apostrophes)";
}

std::string LookupFileExtension(const std::string& name)
{
    std::size_t start = name.find_last_of("/\\");
    start = start == std::string::npos ? 0 : start + 1;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot < start)
        return {};
    return UpperCase(name.substr(dot, 4));
}

bool ReadLookupTableData(const std::uint8_t* bytes, std::size_t size, std::size_t& offset, LookupTableData& out,
                         const std::string& fileName, std::int64_t maxValues)
{
    out.Clear();
    auto need = [&](std::size_t n) {
        if (offset > size || size - offset < n) {
            out.Clear();
            SetReadError(fileName, kIoReadPastEnd);
            return false;
        }
        return true;
    };
    if (!need(2))
        return false;
    std::int32_t c = GetI16LE(bytes + offset);
    offset += 2;
    const bool withStrings = c < 0;
    if (withStrings) {
        c = -c;
        if (!need(16))
            return false;
        offset += 16;
    }
    if (c == 0)
        return true;
    if (!need(2))
        return false;
    std::int32_t r = GetI16LE(bytes + offset);
    offset += 2;
    if (r < 0) {
        r = -r;
        if (!need(static_cast<std::size_t>(r) * 4))
            return false;
        offset += static_cast<std::size_t>(r) * 4;
    }
    const std::size_t rows = static_cast<std::size_t>(r);
    const std::int64_t cells = static_cast<std::int64_t>(r) * c;
    if (!NotRefused(cells > kMaxLookupCellsMade
                        ? "it holds " + std::to_string(r) + " rows of " + std::to_string(c) + " values, more than the " +
                              std::to_string(kMaxLookupCellsMade) + " values that a lookup file may make"
                        : LookupValuesRefusal(cells, maxValues))) {
        out.Clear();
        return false;
    }
    out.rows = r;
    out.columns = c;
    try {
        out.columnList.reserve(static_cast<std::size_t>(c));
        for (std::int32_t k = 1; k <= c; ++k) {
            TLookupFileColumnRec col;
            col.number = k;
            if (!need(31 + rows * 11 + 3))
                return false;
            const std::uint8_t length = bytes[offset] > kMaxColumnText ? kMaxColumnText : bytes[offset];
            std::string title(reinterpret_cast<const char*>(bytes + offset + 1), length);
            offset += 31;
            if (const auto lf = title.find('\n'); lf != std::string::npos)
                title.resize(lf);  // the column width follows the line feed
            while (!title.empty() && title.back() == '\0')
                title.pop_back();
            if (!title.empty() && title.back() >= 1 && title.back() <= 7)
                title.pop_back();  // the column's attribute code
            if (const auto cr = title.find('\r'); cr != std::string::npos) {
                col.name = Cut(title.substr(0, cr), kMaxColumnText);
                col.units = Cut(title.substr(cr + 1), kMaxColumnText);
            } else {
                col.name = Cut(title, kMaxColumnText);
            }
            col.values.resize(rows);
            for (std::size_t j = 0; j < rows; ++j, offset += 10)
                col.values[j] = GetReal80(bytes + offset);
            offset += rows;  // input flags
            col.formatKind = bytes[offset];
            col.digits = bytes[offset + 1];
            offset += 3;
            col.stringColumn = col.formatKind == nfString ? 1 : 0;
            if (col.stringColumn && withStrings) {
                for (std::size_t j = 0; j < rows; ++j) {
                    if (!need(4))
                        return false;
                    const std::int32_t l = GetI32LE(bytes + offset);
                    offset += 4;
                    if (l < 0) {
                        out.Clear();
                        SetReadError(fileName, kIoReadPastEnd);
                        return false;
                    }
                    if (!need(static_cast<std::size_t>(l)))
                        return false;
                    std::string text;
                    if (l > 0) {
                        const std::size_t n = bytes[offset] < static_cast<std::size_t>(l - 1) ? bytes[offset]
                                                                                             : static_cast<std::size_t>(l - 1);
                        text.assign(reinterpret_cast<const char*>(bytes + offset + 1), n);
                    }
                    offset += static_cast<std::size_t>(l);
                    col.values[j] = StoreStringValue(text);
                }
            }
            out.columnList.push_back(std::move(col));
        }
    } catch (const std::bad_alloc&) {
        out.Clear();
        ReportOutOfMemory();
        return false;
    }
    return true;
}

bool ReadLookupBinaryFile(const std::string& path, LookupTableData& out, std::int64_t maxValues)
{
    out.Clear();
    std::vector<std::uint8_t> bytes;
    int ioCode = 0;
    if (!ReadBytes(path, bytes, ioCode)) {
        if (ioCode == kIoFileNotFound)
            SetError(354, PathParameter(path));
        else if (ioCode != 0)
            SetReadError(path, ioCode);
        return false;
    }
    std::size_t offset = 16;  // the header is never checked
    if (!ReadLookupTableData(bytes.data(), bytes.size(), offset, out, path, maxValues))
        return false;
    if (const std::string why = LookupFileTrailingBytesRefusal(bytes.size(), offset, out.rows, out.columns);
        !why.empty()) {
        out.Clear();
        return NotRefused(why);
    }
    return true;
}

std::string LookupFileTrailingBytesRefusal(std::uint64_t size, std::uint64_t tableEnd, std::int64_t rows,
                                           std::int64_t columns)
{
    if (tableEnd > size || size - tableEnd <= kLookupFileTailBytes)
        return {};
    return "its table (" + std::to_string(rows) + (rows == 1 ? " row of " : " rows of ") + std::to_string(columns) +
           (columns == 1 ? " value" : " values") + ") ends at byte " + std::to_string(tableEnd) + " of its " +
           std::to_string(size) + ", where a lookup file ends " + std::to_string(kLookupFileTailBytes) +
           " bytes after its table: it is a file of another kind, or a damaged one";
}

std::string LookupValuesRefusal(std::int64_t values, std::int64_t maxValues)
{
    if (maxValues < 0 || values <= maxValues)
        return {};
    return "it makes " + std::to_string(values) + " values, " + ValuesBoundText(values, maxValues);
}

namespace {

// Whether the bytes begin with the byte-order mark of UTF-16 or UTF-32, whose
// text holds NUL bytes between its characters.
bool WideByteOrderMark(std::string_view bytes)
{
    using namespace std::string_view_literals;
    return bytes.substr(0, 2) == "\xFF\xFE"sv || bytes.substr(0, 2) == "\xFE\xFF"sv ||
           bytes.substr(0, 4) == "\0\0\xFE\xFF"sv;
}

// The encoding whose text has NUL bytes where these bytes have them (UTF-16
// or UTF-32 of plain characters, written without a byte-order mark); empty
// when the NUL bytes fall as no such text has them.
std::string WideEncodingOf(std::string_view bytes)
{
    const std::size_t n = std::min<std::size_t>(bytes.size() & ~std::size_t{3}, 256);
    if (n < 4)
        return {};
    std::size_t zeros[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < n; ++i)
        zeros[i % 4] += bytes[i] == '\0' ? 1 : 0;
    const std::size_t all = n / 4;
    if (zeros[1] == all && zeros[2] == all && zeros[3] == all && zeros[0] == 0)
        return "UTF-32 (little-endian)";
    if (zeros[0] == all && zeros[1] == all && zeros[2] == all && zeros[3] == 0)
        return "UTF-32 (big-endian)";
    // Plain characters of UTF-16 each have one NUL byte, on the same side.
    if (zeros[0] + zeros[2] == 0 && zeros[1] + zeros[3] >= n / 4)
        return "UTF-16 (little-endian)";
    if (zeros[1] + zeros[3] == 0 && zeros[0] + zeros[2] >= n / 4)
        return "UTF-16 (big-endian)";
    return {};
}

// The line (from 1) of position at in the text, its line ends of any
// convention counted as UnifyLineEnds makes them.
std::size_t LineOf(std::string_view text, std::size_t at)
{
    std::size_t line = 1;
    const char* p = text.data();
    const char* const end = p + std::min(at, text.size());
    for (; p < end; ++p) {
        if (*p == '\r') {
            ++line;
            if (p + 1 < end && p[1] == '\n')
                ++p;
        } else if (*p == '\n') {
            ++line;
            if (p + 1 < end && p[1] == '\r' && (p + 2 >= end || p[2] != '\n'))
                ++p;
        }
    }
    return line;
}

} // namespace

bool LookupTextOfFile(std::string& bytes)
{
    // A NUL byte is no character of a text: a file of another kind, or
    // UTF-16 or UTF-32 text without its byte-order mark (which is not
    // guessed at). Neither is read as if the byte were a blank.
    if (!WideByteOrderMark(bytes)) {
        if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
            const std::string encoding = WideEncodingOf(bytes);
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
            const std::string where = "line " + std::to_string(LineOf(bytes, at));
            ErrorNumber = 100;
            SetErrorText(!encoding.empty() ? where + " holds NUL bytes as " + encoding +
                                                 " text without a byte-order mark does: save it as UTF-8, or with its "
                                                 "byte-order mark"
                                           : where + " holds a NUL byte, which no text holds: it is a file of another "
                                                     "kind, or a damaged one");
            return false;
        }
    }
    if (!EngineTextOfFileInPlace(bytes))
        return false;
    // ^Z bytes at its end are the end mark that DOS programs wrote: no row.
    while (!bytes.empty() && bytes.back() == '\x1A')
        bytes.pop_back();
    // Every line end becomes a line feed, with or without a carriage return
    // before it: a lone carriage return ends a line, and a line feed
    // followed by a carriage return is one line end, not two.
    UnifyLineEnds(bytes);
    // A NUL character (of UTF-16 text that has its byte-order mark) is
    // refused as the NUL byte is.
    if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
        ErrorNumber = 100;
        SetErrorText("line " + std::to_string(LineOf(bytes, at)) +
                     " holds a NUL character, which no text holds: it is a file of another kind, or a damaged one");
        return false;
    }
    return true;
}

bool ReadLookupTextFile(const std::string& name, LookupTableData& out, std::int64_t maxValues)
{
    out.Clear();
    std::string path;
    if (!FindIncludeFile(name, path)) {
        SetError(354, PathParameter(name));
        return false;
    }
    std::string text;
    int ioCode = 0;
    if (!ReadBytes(path, text, ioCode)) {
        if (ioCode != 0)
            SetReadError(name, ioCode);
        return false;
    }
    try {
        // UTF-8 or Windows-1252, as text files come; the file is held once.
        const std::uint64_t fileBytes = text.size();
        if (!LookupTextOfFile(text))
            return false;
        const bool ok = LookupFileExtension(path) == ".CSV" ? ReadCsv(text, fileBytes, out, maxValues)
                                                            : ReadText(text, fileBytes, out, maxValues);
        if (!ok)
            out.Clear();
        return ok;
    } catch (const std::bad_alloc&) {
        out.Clear();
        ReportOutOfMemory();
        return false;
    }
}

bool NextTextLine(std::string_view text, std::size_t& pos, std::string_view& line)
{
    if (pos >= text.size())
        return false;
    const char* const start = text.data() + pos;
    const std::size_t left = text.size() - pos;
    const char* const lf = static_cast<const char*>(std::memchr(start, '\n', left));
    std::size_t length = lf ? static_cast<std::size_t>(lf - start) : left;
    pos += lf ? length + 1 : length;
    if (length > 0 && start[length - 1] == '\r')
        --length;
    line = std::string_view(start, length);
    return true;
}

std::size_t CountTextLines(std::string_view text, std::size_t pos)
{
    if (pos >= text.size())
        return 0;
    // A plain loop: the file may be millions of lines, and a library call
    // per line costs more than the line.
    std::size_t n = 0;
    const char* p = text.data() + pos;
    const char* const end = text.data() + text.size();
    for (; p < end; ++p)
        n += *p == '\n' ? 1 : 0;
    return n + (text.back() != '\n' ? 1 : 0);
}

LookupTextConvention LookupTextConventionOf(std::string_view text, std::size_t dataStart, bool csv, std::int64_t columns)
{
    const LookupTextConvention point{',', '.'};
    const LookupTextConvention comma{';', ','};
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // One pass over the lines (a file may hold millions of them, or of
    // empty ones): the first line that shows the convention decides.
    const char* p = text.data() + std::min(dataStart, text.size());
    const char* const end = text.data() + text.size();
    bool quoted = false, hasPoint = false, exponentComma = false;
    // Whether the value the comma ends has an exponent already: such a
    // comma (1e999999,1e999999) separates values, it is no decimal mark.
    bool exponentBefore = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '\n') {
            if (hasPoint)
                return point;
            if (exponentComma)
                return comma;
            quoted = false;
            exponentBefore = false;
            continue;
        }
        if (c == '\'')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == ';')
            return comma;
        if (c == '.')
            hasPoint = true;
        if ((c == 'e' || c == 'E') && p > text.data() && digit(p[-1]))
            exponentBefore = true;
        else if (c == ' ' || c == '\t')
            exponentBefore = false;
        if (c == ',' && exponentBefore) {
            exponentBefore = false;
            continue;
        }
        if (c == ',' && p + 1 < end && digit(p[1])) {
            const char* k = p + 1;
            while (k < end && digit(*k))
                ++k;
            exponentComma = exponentComma || (k < end && (*k == 'E' || *k == 'e'));
        }
    }
    if (hasPoint)
        return point;
    if (exponentComma)
        return comma;
    if (csv)
        return point;
    if (LocaleDecimalSeparator != '.')
        return comma;
    return PlainCommasOf(text, dataStart, columns);
}

bool LookupTextNumber(std::string_view token, const LookupTextConvention& convention, real& value)
{
    // The usual value is short: read from a buffer on the stack, not a
    // string made for each of a file's millions of values.
    char buffer[64];
    std::string large;
    char* s = buffer;
    if (token.size() + 2 > sizeof buffer) {
        large.resize(token.size() + 2);
        s = large.data();
    }
    std::size_t n = 0;
    bool otherComma = false;
    for (const char *p = token.data(), *e = p + token.size(); p < e; ++p) {
        char c = *p;
        if (c == ' ')
            continue;
        if (c == ',') {
            if (convention.decimal == ',')
                c = '.';
            else
                otherComma = true;
        }
        s[n++] = c;
    }
    if (n == 0)
        return false;
    if (s[n - 1] == '.')
        s[n++] = '0';
    // Infinity is the whole word the writer writes ("infinity") or its short
    // form, not any word that starts with it: a header "Inflow" or a cell
    // "Info" is text.
    const bool sign = s[0] == '-' || s[0] == '+';
    const std::string_view magnitude(s + (sign ? 1 : 0), n - (sign ? 1 : 0));
    if (SameTextIgnoringCase(magnitude, "INF") || SameTextIgnoringCase(magnitude, "INFINITY")) {
        value = s[0] == '-' ? -InfinityValue : InfinityValue;
        return true;
    }
    // A "," left here is no decimal mark of this file.
    if (otherComma)
        return false;
    return TryTextToExtended(std::string_view(s, n), value);
}

bool ReadLookupCounts(std::string_view line, std::int64_t& rows, std::int64_t& columns, int& ioCode)
{
    std::int64_t n[2] = {0, 0};
    std::size_t p = 0;
    for (int k = 0; k < 2; ++k) {
        while (p < line.size() && IsBlank(line[p]))
            ++p;
        if (p >= line.size()) {
            ioCode = kIoReadPastEnd;
            return false;
        }
        const std::size_t start = p;
        while (p < line.size() && !IsBlank(line[p]))
            ++p;
        const std::string_view t = line.substr(start, p - start);
        std::size_t i = 0;
        const bool negative = t[0] == '-';
        if (t[0] == '+' || t[0] == '-')
            ++i;
        // Beyond 18 digits no count means anything; the value stays exact.
        if (i >= t.size() || t.size() - i > 18) {
            ioCode = kIoInvalidNumber;
            return false;
        }
        std::int64_t v = 0;
        for (; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') {
                ioCode = kIoInvalidNumber;
                return false;
            }
            v = v * 10 + (t[i] - '0');
        }
        n[k] = negative ? -v : v;
    }
    rows = n[0];
    columns = n[1];
    return true;
}

std::int64_t CsvColumnCount(std::string_view firstLine, const LookupTextConvention& convention)
{
    std::int64_t separators = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < firstLine.size(); ++i) {
        if (firstLine[i] == '\'')
            quoted = !quoted;
        else if (!quoted && firstLine[i] == convention.separator && i + 1 < firstLine.size())
            ++separators;
    }
    return separators + 1;
}

namespace {

// Escape is polled every few thousand cells or lines (kPollEvery): the
// poll itself looks at the clock at most every 250 ms. False when the user
// stopped.
constexpr std::uint32_t kPollEvery = 4096;
bool Poll(std::uint32_t& sincePoll)
{
    sincePoll = 0;
    CheckForUserBreak();
    return ErrorNumber != 58;
}

template <typename Cell>
bool ForEachLookupCell(std::string_view text, std::size_t dataStart, bool csv, std::int32_t rows,
                       std::int32_t columns, const LookupTextConvention& convention, Cell& cell, bool classify)
{
    const auto cellOf = [&](std::string_view token) {
        if (classify || token.empty())
            return ClassifyToken(token, convention);
        LookupTextCell unread;
        unread.kind = LookupTextCell::Unread;
        unread.text = token;
        return unread;
    };
    std::uint32_t sincePoll = 0;
    if (csv) {
        // Plain loops over the lines and their fields: a file may hold
        // millions of lines (empty ones too), each costing its own length.
        const char* p = text.data() + std::min(dataStart, text.size());
        const char* const end = text.data() + text.size();
        const char separator = convention.separator;
        for (std::int32_t r = 1; r <= rows; ++r) {
            if (++sincePoll >= kPollEvery && !Poll(sincePoll))
                return false;
            if (p >= end)
                continue;
            // An empty line: a row without values, nothing to hand on.
            if (*p == '\n' || (*p == '\r' && p + 1 < end && p[1] == '\n')) {
                p += *p == '\n' ? 1 : 2;
                continue;
            }
            const char* const lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* stop = lf ? lf : end;
            const char* const next = lf ? lf + 1 : end;
            if (stop > p && stop[-1] == '\r')
                --stop;
            // One pass over the line; fields beyond the columns are not
            // looked at, and the fields a line lacks or leaves empty are
            // empty cells, not handed on.
            const auto field = [&](std::int64_t k, std::string_view token) {
                return cell(r, static_cast<std::int32_t>(k), cellOf(token)) &&
                       (++sincePoll < kPollEvery || Poll(sincePoll));
            };
            if (!ForEachCsvField(p, stop, columns, separator, field))
                return false;
            p = next;
        }
        return true;
    }
    TokenReader reader(text, dataStart, convention.separator);
    std::string_view token;
    for (std::int32_t r = 1; r <= rows; ++r) {
        for (std::int32_t k = 1; k <= columns; ++k) {
            LookupTextCell c;
            if (!reader.Next(token))
                c.kind = LookupTextCell::End;
            else
                c = cellOf(token);
            if (!cell(r, k, c) || (++sincePoll >= kPollEvery && !Poll(sincePoll)))
                return false;
        }
        reader.SkipLine();
    }
    return true;
}

} // namespace

bool ReadLookupTextCells(std::string_view text, std::size_t dataStart, bool csv, std::int32_t rows,
                         std::int32_t columns, const LookupTextConvention& convention,
                         const std::function<bool(std::int32_t row, std::int32_t column, const LookupTextCell&)>& cell,
                         bool classify)
{
    return ForEachLookupCell(text, dataStart, csv, rows, columns, convention, cell, classify);
}

} // namespace kav
