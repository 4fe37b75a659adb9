#include "tables/lookup_file_format.h"

#include "runtime/byte_record.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/handles.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"

#include <cerrno>
#include <cstdio>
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

bool ReadBytes(const std::string& path, std::vector<std::uint8_t>& bytes, int& ioCode)
{
    // Only a regular file (a pipe or a device never blocks), of no more
    // than a table file holds.
    FileError error;
    if (!ReadRegularFile(path, kTextFileLimit, bytes, error)) {
        ioCode = error.kind == FileError::Kind::System ? IoCodeOfErrno(error.systemError)
                 : error.kind == FileError::Kind::TooLarge ? kIoReadPastEnd
                                                           : 5;
        return false;
    }
    return true;
}

void SetReadError(const std::string& name, int code)
{
    SetError(355, std::to_string(code), name);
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

// The lines of a text file as a text reader meets them: a line feed ends a
// line (a carriage return before it is dropped); text after the last line
// feed is a last line.
std::vector<std::string> SplitLines(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::uint8_t b : bytes) {
        if (b == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
            open = false;
        } else {
            line += static_cast<char>(b);
            open = true;
        }
    }
    if (open) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Free-format number reading over the lines of a text file: a number may
// stand on a later line than the previous one.
class NumberReader {
public:
    NumberReader(const std::vector<std::string>& lines, std::size_t firstLine) : lines_(lines), line_(firstLine) {}

    // The next blank-delimited token; false at the end of the file.
    bool NextToken(std::string& token)
    {
        while (line_ < lines_.size()) {
            const std::string& l = lines_[line_];
            while (pos_ < l.size() && IsBlank(l[pos_]))
                ++pos_;
            if (pos_ < l.size()) {
                const std::size_t start = pos_;
                while (pos_ < l.size() && !IsBlank(l[pos_]))
                    ++pos_;
                token = l.substr(start, pos_ - start);
                return true;
            }
            ++line_;
            pos_ = 0;
        }
        return false;
    }
    // Skips the rest of the current line.
    void NextLine()
    {
        if (line_ < lines_.size())
            ++line_;
        pos_ = 0;
    }

private:
    const std::vector<std::string>& lines_;
    std::size_t line_;
    std::size_t pos_ = 0;
};

// The first two integers of the counts line.
bool ReadCounts(const std::string& line, std::int64_t& rows, std::int64_t& columns, int& ioCode)
{
    std::vector<std::string> tokens;
    std::size_t p = 0;
    while (tokens.size() < 2) {
        while (p < line.size() && IsBlank(line[p]))
            ++p;
        if (p >= line.size())
            break;
        const std::size_t start = p;
        while (p < line.size() && !IsBlank(line[p]))
            ++p;
        tokens.push_back(line.substr(start, p - start));
    }
    if (tokens.size() < 2) {
        ioCode = kIoReadPastEnd;
        return false;
    }
    std::int64_t n[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const std::string& t = tokens[static_cast<std::size_t>(k)];
        std::size_t i = 0;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            negative = t[i++] == '-';
        if (i >= t.size()) {
            ioCode = kIoInvalidNumber;
            return false;
        }
        std::int64_t v = 0;
        for (; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9' || v > 1000000000) {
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

bool ValueError(const std::string& name, const std::string& code)
{
    SetError(368, code, name);
    return false;
}

bool ReadCsv(const std::vector<std::string>& lines, const std::string& name, LookupTableData& out)
{
    std::int32_t columns = 0;
    if (!lines.empty()) {
        const std::string& first = lines[0];
        std::size_t commas = 0;
        for (std::size_t i = 0; i < first.size(); ++i)
            if (first[i] == ',' && i + 1 < first.size())
                ++commas;
        columns = static_cast<std::int32_t>(commas) + 1;
    }
    out.rows = static_cast<std::int32_t>(lines.size());
    out.columns = columns;
    for (std::int32_t k = 1; k <= columns; ++k)
        out.columnList.push_back(DefaultColumn(k));
    for (std::int32_t r = 1; r <= out.rows; ++r) {
        std::string rest = lines[static_cast<std::size_t>(r - 1)];
        for (std::int32_t k = 1; k <= columns; ++k) {
            std::string field;
            if (k < columns) {
                const auto comma = rest.find(',');
                field = rest.substr(0, comma);
                rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
                const auto kept = rest.find_first_not_of(' ');
                rest = kept == std::string::npos ? std::string() : rest.substr(kept);
            } else {
                field = rest;
                // The program's own writer ends every value with a separator.
                if (!field.empty() && field.back() == ',')
                    field.pop_back();
            }
            field = Trimmed(field);
            real v = 0;
            if (!TryTextToExtended(field, v))
                return ValueError(name, "0");
            out.columnList[static_cast<std::size_t>(k - 1)].values.push_back(v);
        }
    }
    return true;
}

bool ReadText(const std::vector<std::string>& lines, const std::string& name, LookupTableData& out)
{
    std::int64_t rows = 0, columns = 0;
    int ioCode = 0;
    if (lines.empty() || !ReadCounts(lines[0], rows, columns, ioCode)) {
        SetReadError(name, lines.empty() ? kIoReadPastEnd : ioCode);
        return false;
    }
    const std::int64_t headerLines = columns < 0 ? -columns : 0;
    if (rows < 0)
        rows = static_cast<std::int64_t>(lines.size()) - 1 - headerLines;
    if (rows < 0)
        rows = 0;
    const std::int64_t absColumns = columns < 0 ? -columns : columns;
    // A column count that no stored table can have is refused before the
    // columns are made; rows are only taken as far as the file holds them.
    if (absColumns > kMaxLookupCount) {
        SetReadError(name, kIoReadPastEnd);
        return false;
    }
    out.rows = static_cast<std::int32_t>(rows);
    out.columns = static_cast<std::int32_t>(absColumns);
    for (std::int32_t k = 1; k <= out.columns; ++k)
        out.columnList.push_back(DefaultColumn(k));

    std::size_t line = 1;
    for (std::int32_t k = 1; k <= out.columns && columns < 0; ++k, ++line) {
        const std::string header = line < lines.size() ? Trimmed(lines[line]) : std::string();
        if (header.empty())
            return true;  // the table keeps its size, without values
        ReadHeaderLine(header, out.columnList[static_cast<std::size_t>(k - 1)]);
    }

    NumberReader reader(lines, line);
    for (std::int32_t r = 1; r <= out.rows; ++r) {
        for (std::int32_t k = 1; k <= out.columns; ++k) {
            std::string token;
            int code = 0;
            real v = 0;
            if (!reader.NextToken(token))
                code = kIoReadPastEnd;
            else if (!TryTextToExtended(token, v))
                code = kIoInvalidNumber;
            if (code != 0) {
                ReportIOError(code);
                return ValueError(name, std::to_string(code));
            }
            out.columnList[static_cast<std::size_t>(k - 1)].values.push_back(v);
        }
        reader.NextLine();
    }
    return true;
}

} // namespace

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
                         const std::string& fileName)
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

bool ReadLookupBinaryFile(const std::string& path, LookupTableData& out)
{
    out.Clear();
    std::vector<std::uint8_t> bytes;
    int ioCode = 0;
    if (!ReadBytes(path, bytes, ioCode)) {
        if (ioCode == kIoFileNotFound)
            SetError(354, path);
        else
            SetReadError(path, ioCode);
        return false;
    }
    std::size_t offset = 16;  // the header is never checked
    return ReadLookupTableData(bytes.data(), bytes.size(), offset, out, path);
}

bool ReadLookupTextFile(const std::string& name, LookupTableData& out)
{
    out.Clear();
    std::string path;
    if (!FindIncludeFile(name, path)) {
        SetError(354, name);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    int ioCode = 0;
    if (!ReadBytes(path, bytes, ioCode)) {
        SetReadError(name, ioCode);
        return false;
    }
    try {
        const std::vector<std::string> lines = SplitLines(bytes);
        const bool ok = LookupFileExtension(path) == ".CSV" ? ReadCsv(lines, name, out) : ReadText(lines, name, out);
        if (!ok)
            out.Clear();
        return ok;
    } catch (const std::bad_alloc&) {
        out.Clear();
        ReportOutOfMemory();
        return false;
    }
}

} // namespace kav
