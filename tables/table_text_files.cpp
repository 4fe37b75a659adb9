#include "tables/table_text_files.h"

#include "runtime/byte_record.h"
#include "runtime/error_state.h"
#include "runtime/text_utils.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_files.h"
#include "settings/preferences.h"
#include "tables/lookup_file_format.h"
#include "tables/table_data_block.h"
#include "tables/table_model.h"
#include "tables/table_variables.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kav {

namespace {

constexpr int kIoReadPastEnd = 100;
constexpr int kIoInvalidNumber = 106;

std::int32_t ExportRows(const TTableWindow& w) { return w.Current().Rows; }

std::string FileNameOnly(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads characters of a text as a text file reader meets them.
class CharReader {
public:
    CharReader(const std::string& text, std::size_t& pos) : text_(text), pos_(pos) {}
    bool End() const { return pos_ >= text_.size(); }
    char Next() { return text_[pos_++]; }
    // Skips to the start of the next line.
    void SkipLine()
    {
        if (atLineStart_) {
            atLineStart_ = false;
            return;
        }
        while (pos_ < text_.size() && text_[pos_] != '\n')
            ++pos_;
        if (pos_ < text_.size())
            ++pos_;
    }
    // The next blank-delimited word (the flags form).
    bool Word(std::string& word)
    {
        word.clear();
        atLineStart_ = false;
        while (!End() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
            ++pos_;
        while (!End() && text_[pos_] != ' ' && text_[pos_] != '\t' && text_[pos_] != '\r' && text_[pos_] != '\n')
            word += text_[pos_++];
        return !word.empty();
    }

private:
    const std::string& text_;
    std::size_t& pos_;
    bool atLineStart_ = false;
};

} // namespace

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, int& ioCode, FileError* failure)
{
    // Only a regular file is read (a pipe or a device never blocks the
    // program), and no more than a text file holds.
    FileError error;
    if (!ReadRegularFile(path, kTextFileLimit, bytes, error)) {
        if (failure)
            *failure = error;
        ioCode = error.kind == FileError::Kind::System && error.systemError == ENOENT ? 2
                 : error.IoCode() == 5                                                  ? 5
                                                                                        : kIoReadPastEnd;
        return false;
    }
    ioCode = 0;
    return true;
}

bool WriteFileReported(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    FileError error = FileError::FromErrno(EACCES);
    if (!WriteTableFile || !WriteTableFile(path, bytes, error)) {
        ReportFileError(path, error, true);
        return false;
    }
    return true;
}

bool AppendFileReported(const std::string& path, const std::string& text)
{
    // The same link rule as a save, on every link of the path: a link that
    // another user could have planted in a shared folder is not followed,
    // and the folders are held open on the way, so none slipped in meanwhile
    // is. A line that fails part-way is taken back whole.
    FileError error;
    if (AppendToFile(path, text.data(), text.size(), error))
        return true;
    ReportFileError(path, error, true);
    return false;
}

namespace {

std::string PrintedField(real value, int width)
{
    const int decimals = width - 9 < 0 ? 0 : width - 9;
    std::string text;
    if (std::isinf(value)) {
        text = value < 0 ? "-INF" : " INF";
    } else {
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "%.*Le", decimals, value);
        std::string s = buffer;
        const auto e = s.find('e');
        std::string mantissa = s.substr(0, e);
        const long exponent = std::strtol(s.c_str() + e + 1, nullptr, 10);
        const bool negative = !mantissa.empty() && mantissa[0] == '-';
        if (negative)
            mantissa.erase(0, 1);
        char exp[32];
        std::snprintf(exp, sizeof exp, "E%c%04ld", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
        text = std::string(negative ? "-" : " ") + mantissa + exp;
    }
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

} // namespace

std::string ScientificField(real value, int width)
{
    if (!std::isnan(value) && value != NotSetValue)
        return PrintedField(value, width);
    // Empty cells are the common case of a table, and the C library takes
    // long to print an exponent near 4000: the mark is printed once a width.
    static std::array<std::string, 64> marks;
    if (width < 0 || width >= static_cast<int>(marks.size()))
        return PrintedField(NotSetValue, width);
    std::string& mark = marks[static_cast<std::size_t>(width)];
    if (mark.empty())
        mark = PrintedField(NotSetValue, width);
    return mark;
}

bool SaveTable(const TTableWindow& w, const std::string& fileName, bool append)
{
    const char separator = UpperCase(fileName).find(".CSV") != std::string::npos ? ArgumentSeparator : '\t';
    const TTableRec& t = w.Current();
    std::string text;
    std::string found;
    if (!(append && FindIncludeFile(fileName, found)))
        found = fileName;
    // UTF-8 for the programs that read it, with the line ends of the file it
    // replaces or extends. Only an addition needs the file's text; a file
    // replaced gives its form alone, and is not held beside the new text.
    ExistingTextFile old;
    FileError unread;
    if (append && !ReadExistingTextFile(found, old, unread)) {
        ReportFileError(found, unread, true);
        return false;
    }
    if (!append)
        old.form = TextFileFormOfReplaced(found);
    // A file replaced is written a line at a time into the bytes it gets:
    // the largest table's text is some 63 MB, and holding it as text, then
    // as bytes, then as the buffer written made three copies of it. An
    // addition joins the file's text as one text, as TextFileBytes does.
    TextFileForm rest = old.form;
    rest.byteOrderMark = false;
    bool first = true;
    std::vector<std::uint8_t> out;
    const auto add = [&](const std::string& line) {
        if (append) {
            text += line;
            return;
        }
        const std::string bytes = EncodeTextFile(line, first ? old.form : rest);
        first = false;
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    std::string line;
    for (std::int32_t c = 1; c <= t.Columns(); ++c) {
        if (c > 1)
            line += separator;
        std::string name = t.Column(c)->Name;
        std::erase(name, '\r');
        line += name;
    }
    line += "\r\n";
    // Every field is 14 characters wide; names may grow a little as UTF-8.
    const std::size_t expected =
        2 * line.size() + 3 + static_cast<std::size_t>(ExportRows(w)) * (static_cast<std::size_t>(t.Columns()) * 15 + 2);
    if (append)
        text.reserve(expected);
    else
        out.reserve(expected);
    add(line);
    for (std::int32_t r = 1; r <= ExportRows(w); ++r) {
        line.clear();
        for (std::int32_t c = 1; c <= t.Columns(); ++c) {
            if (c > 1)
                line += separator;
            line += ScientificField(t.Column(c)->Value(r), 14);
        }
        line += "\r\n";
        add(line);
    }
    if (append) {
        const std::string bytes = TextFileBytes(old, text, append);
        std::string().swap(text);
        old = ExistingTextFile{};
        out.assign(bytes.begin(), bytes.end());
    }
    return WriteFileReported(found, out);
}

std::string WriteTable(const TTableWindow& w, bool withHeader)
{
    const TTableRec& t = w.Current();
    const std::int32_t rows = ExportRows(w);
    std::string out = std::to_string(rows) + " " + std::to_string(t.Columns()) + "\r\n";
    if (!withHeader) {
        for (std::int32_t r = 1; r <= rows; ++r) {
            for (std::int32_t c = 1; c <= t.Columns(); ++c)
                out += ScientificField(t.Column(c)->Value(r), 12) + " ";
            out += "\r\n";
        }
        return out;
    }
    for (const auto& c : t.ColumnList) {
        if (w.TableKind == tkParametric) {
            out += std::to_string(c->VarIndex) + "\r\n";
        } else if (w.TableKind == tkLookup) {
            std::string name = c->Name;
            std::erase(name, '\r');
            out += name + "\r\n" + std::to_string(c->FormatKind) + "\r\n" + std::to_string(c->FormatDigits) + "\r\n";
        }
    }
    for (std::int32_t r = 1; r <= rows; ++r)
        for (const auto& c : t.ColumnList) {
            const int flag = w.TableKind == tkParametric ? c->Flag(r) : 0;
            out += std::to_string(flag) + " " + ScientificField(c->Value(r), 20) + "\r\n";
        }
    return out;
}

bool ReadTable(TTableWindow& w, const std::string& text, std::size_t& pos, bool withFlags, const std::string& fileName)
{
    if (!withFlags) {
        const bool read = ReadLookupTableCells(w, text, pos, false, fileName);
        pos = text.size();
        return read;
    }
    TTableRec& t = w.Current();
    CharReader reader(text, pos);
    for (std::int32_t r = 1; r <= t.Rows && ErrorNumber <= 0; ++r) {
        for (auto& column : t.ColumnList) {
            TTableColumnRec& c = *column;
            const std::size_t i = static_cast<std::size_t>(r - 1);
            std::string flagWord, valueWord;
            real value = 0;
            bool ok = false;
            if (!reader.Word(flagWord) || !reader.Word(valueWord)) {
                ErrorNumber = 153;
                return false;
            }
            const std::int32_t flag = TextToInteger(flagWord, ok);
            if (!ok || !TryTextToExtended(valueWord, value)) {
                ErrorNumber = 153;
                return false;
            }
            if (value > 9.98E+98L && value < 1E+99L)
                value = NotSetValue;
            c.Values[i] = value;
            c.InputFlags[i] = flag != 0 ? 1 : 0;
            reader.SkipLine();
        }
    }
    return ErrorNumber <= 0;
}

bool ReadLookupTableCells(TTableWindow& w, std::string_view text, std::size_t pos, bool csv, const std::string& fileName)
{
    TTableRec& t = w.Current();
    const LookupTextConvention convention = LookupTextConventionOf(text, pos, csv, t.Columns());
    // Commas that may be decimal commas or separators: never read as other numbers.
    if (convention.undecided) {
        ErrorNumber = 100;
        SetErrorText(TextNamingPath("The file ", fileName, std::string(" was not read: ") + kLookupUndecidedCommas + "."));
        return false;
    }
    return ReadLookupTextCells(
        text, pos, csv, t.Rows, t.Columns(), convention,
        [&](std::int32_t r, std::int32_t k, const LookupTextCell& cell) {
            TTableColumnRec& c = *t.Column(k);
            real& value = c.Values[static_cast<std::size_t>(r - 1)];
            switch (cell.kind) {
            case LookupTextCell::Number: value = cell.value; return true;
            case LookupTextCell::String:
                // A cell of the window holds a text of at most 255 characters,
                // as its documents and .LKT files store it: a longer one is
                // refused, never cut without a word.
                if (cell.text.size() > kMaxShortString) {
                    ErrorNumber = 100;
                    SetErrorText("The file " + fileName + " was not read: row " + std::to_string(r) + ", column " +
                                 std::to_string(k) + " holds a text of " + std::to_string(cell.text.size()) +
                                 " characters, more than the " + std::to_string(kMaxShortString) +
                                 " a table cell holds.");
                    return false;
                }
                c.FormatKind = nfString;
                c.IsString = 1;
                value = StoreStringValue(cell.text);
                return true;
            case LookupTextCell::UnclosedString: ErrorNumber = 162; return false;
            case LookupTextCell::NotANumber:
                SetError(355, "in row " + std::to_string(r), fileName);
                return false;
            default: value = NotSetValue; return true;  // an empty cell, or the file ended early
            }
        });
}

bool StoreTable(const std::string& fileName, std::int32_t top, std::int32_t left, std::int32_t width,
                std::int32_t height)
{
    const TTableWindow* w = TableWindowOf(tkParametric);
    if (!w)
        return false;
    if (w->Current().Rows > kMaxStoredTableCount || w->Current().Columns() > kMaxStoredTableCount) {
        ShowMessageBox("The Parametric table has more rows or columns than a stored table holds (" +
                           std::to_string(kMaxStoredTableCount) + ").  " + fileName + " was not written.",
                       0, true);
        return false;
    }
    std::vector<std::uint8_t> out;
    auto shortString = [&](const std::string& s, std::size_t n) {
        const std::size_t len = s.size() > n ? n : s.size();
        out.push_back(static_cast<std::uint8_t>(len));
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(len));
        out.insert(out.end(), n - len, 0);
    };
    auto i32 = [&](std::int32_t v) {
        std::uint8_t b[4];
        PutI32LE(b, v);
        out.insert(out.end(), b, b + 4);
    };
    shortString(TableVersionText, 15);
    shortString(UpperCase(FileNameOnly(CurrentDocumentName ? CurrentDocumentName() : std::string())), 255);
    i32(top);
    i32(left);
    i32(width);
    i32(height);
    WriteTableData(out, 4);
    for (int k = 0; k < 10; ++k)
        i32(0);
    return WriteFileReported(fileName, out);
}

bool RetrieveTable(const std::string& fileName, std::int32_t rect[4])
{
    std::vector<std::uint8_t> bytes;
    int code = 0;
    if (!ReadFileBytes(fileName, bytes, code)) {
        ReportIOError(code);
        return false;
    }
    if (bytes.size() < 288) {
        ReportIOError(kIoReadPastEnd);
        return false;
    }
    const std::size_t versionLength = bytes[0] > 15 ? 15 : bytes[0];
    bool ok = false;
    const real version = ParseNumberText(std::string(bytes.begin() + 1, bytes.begin() + 1 + versionLength), ok);
    if (!ok) {
        ReportIOError(kIoInvalidNumber);
        return false;
    }
    const std::size_t nameLength = bytes[16];
    const std::string stored(bytes.begin() + 17, bytes.begin() + 17 + static_cast<std::ptrdiff_t>(nameLength));
    const std::string current = FileNameOnly(CurrentDocumentName ? CurrentDocumentName() : std::string());
    if (!SameTextIgnoringCase(stored, current) &&
        ShowMessageBox(LoadMessageText(395), 6, true) != platform::MsgButton::Yes)
        return false;
    for (int k = 0; k < 4; ++k)
        rect[k] = GetI32LE(bytes.data() + 272 + 4 * k);
    std::size_t offset = 288;
    if (!ReadTableData(bytes.data(), bytes.size(), offset, -4, static_cast<double>(version), fileName)) {
        ReportEquationError(ErrorNumber, 0, 0, 0);
        return false;
    }
    TTableWindow* w = TableWindowOf(tkParametric);
    if (!w)
        return false;
    std::string name = FileNameOnly(fileName);
    if (UpperCase(name).size() >= 4 && UpperCase(name).substr(name.size() - 4) == ".PAR")
        name.resize(name.size() - 4);
    w->TableName = name;
    w->MultipleTableRefresh();
    return true;
}

} // namespace kav
