#include "tables/lookup_tables.h"

#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_files.h"
#include "runtime/text_utils.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "tables/lookup_file_format.h"
#include "tables/table_data_block.h"
#include "tables/table_model.h"
#include "tables/table_text_files.h"
#include "tables/table_variables.h"
#include "tables/value_budget.h"

#include <algorithm>

namespace kav {

namespace {

constexpr int kIoReadPastEnd = 100;

std::string FileNameOnly(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TrimmedHeader(const std::string& line)
{
    std::size_t from = 0, to = line.size();
    while (from < to && line[from] == ' ')
        ++from;
    while (to > from && (line[to - 1] == ' ' || static_cast<unsigned char>(line[to - 1]) < 14))
        --to;
    return line.substr(from, to - from);
}

std::string TrimBoth(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A header line of a text lookup file into a column.
void ApplyHeaderLine(const std::string& header, TTableColumnRec& c)
{
    switch (header[0] & ~0x20) {
    case 'E': c.FormatKind = nfExponential; break;
    case 'F': c.FormatKind = nfFixed; break;
    case 'S': c.FormatKind = nfString; break;
    default: c.FormatKind = nfAutomatic; break;
    }
    c.IsString = c.FormatKind == nfString ? 1 : 0;
    c.FormatDigits = header.size() > 1 && header[1] >= '0' && header[1] <= '9' ? static_cast<std::uint16_t>(header[1] - '0') : 3;
    const std::string rest = header.size() > 3 ? header.substr(3) : std::string();
    std::string title = rest;
    if (const auto units = rest.find(" ["); units != std::string::npos)
        title = TrimBoth(rest.substr(0, units)) + '\r' + rest.substr(units + 1);
    c.Name = title.substr(0, kMaxColumnName);
}

void ForgetLookupEquations() { ForgetTableEquations(TableEquationUse::Lookup); }

// Deletes the table just read, the window's last tab, and the window with it
// when it was its only table.
void DropNewLookupTable()
{
    TTableWindow* w = TableWindowOf(tkLookup);
    if (!w)
        return;
    w->DeleteSingleTable(w->TabCount());
    if (w->TabCount() == 0)
        DestroyTableWindow(tkLookup);
    else
        w->SelectTable(w->TabCount());
}

} // namespace

std::string LookupTableNameFromFile(const std::string& fileName)
{
    std::string name = FileNameOnly(fileName);
    const std::string extension = LookupFileExtension(name);
    if (!extension.empty()) {
        const auto at = UpperCase(name).find(extension);
        if (at != std::string::npos)
            name.resize(at);
    }
    TTableWindow* w = TableWindowOf(tkLookup);
    std::int32_t existing = 0;
    if (w && w->ExistingName(name, existing)) {
        SetError(0, "Lookup", name);
        if (MacroRunning) {
            // Nobody is there to answer: the file the run names again is
            // the table it wants, as OK gives it (a file read again after it
            // changed), and the run says so.
            if (UnattendedNote)
                UnattendedNote("The Lookup table " + name + " was replaced by the one read from " + fileName + ".");
        } else if (ShowMessageBox(LoadMessageText(655), 2, false) != platform::MsgButton::OK) {
            ErrorNumber = 58;
            return {};
        }
        ErrorNumber = 0;
        w->DeleteSingleTable(existing);
    }
    return name;
}

std::int32_t ReadLookupFile(const std::string& fileName)
{
    const std::string extension = LookupFileExtension(fileName);
    ErrorNumber = 0;
    std::string path;
    const bool found = FindIncludeFile(fileName, path);
    if (!found)
        path = fileName;
    std::vector<std::uint8_t> bytes;
    int code = 0;
    std::string why;
    // The parameters of message 355 (the I/O code and the file) stay for a
    // caller that takes the failure for its error, so that it names the file.
    const auto nameFile = [&](std::int32_t result) {
        SetMessageParam(1, std::to_string(code != 0 ? code : kIoReadPastEnd));
        SetMessageParam(2, fileName);
        return result;
    };
    // A file larger than the largest table is refused, and says so.
    const auto unread = [&] {
        if (why.empty()) {
            ReportIOError(code);
            return nameFile(static_cast<std::int32_t>(code));
        }
        ShowMessageBox(TextNamingPath("The file ", fileName, " was not read: " + why + "."), 0, true);
        return nameFile(355);
    };
    if (extension == ".LKT" || extension.empty()) {
        if (!ReadLookupFileBytes(path, bytes, code, why)) {
            if (code == 2) {
                SetError(374, fileName);
                return 0;
            }
            return unread();
        }
        std::size_t offset = 16;  // the header is never checked
        if (!ReadTableData(bytes.data(), bytes.size(), offset, 6, 1.0, fileName, ValuesLeft())) {
            // Nothing of a file that is not whole is kept.
            const std::int32_t error = ErrorNumber;
            if (error == 100) {
                why = ErrorText;
                ErrorNumber = 0;
                return unread();
            }
            // A table that the window could not take was refused in a box
            // that said why; no error number stands for it.
            if (error == 0)
                return nameFile(355);
            ShowMessageBox(LoadMessageText(error), 0, true);
            return error;
        }
        // A lookup file ends with its table and the 8 bytes of a rectangle:
        // bytes beyond them are no part of a lookup file (a file of another
        // kind, or a damaged one), and nothing of it is taken for a table.
        const TTableWindow* made = TableWindowOf(tkLookup);
        if (const std::string rest = LookupFileTrailingBytesRefusal(
                bytes.size(), offset, made ? made->Current().Rows : 0, made ? made->Current().Columns() : 0);
            !rest.empty()) {
            DropNewLookupTable();
            why = rest;
            return unread();
        }
    } else {
        std::string decoded;
        if (!ReadLookupFileBytes(path, decoded, code, why)) {
            // A file that is not there is named as not found, whatever its
            // form: an I/O code would not say which file, nor why.
            if (code == 2) {
                SetError(374, fileName);
                return 0;
            }
            return unread();
        }
        // UTF-8 or Windows-1252, as text files come; the file is held once.
        const std::uint64_t fileBytes = decoded.size();
        if (!LookupTextOfFile(decoded)) {
            why = ErrorText;
            ErrorNumber = 0;
            return unread();
        }
        const std::string_view text(decoded);
        const bool csv = extension == ".CSV";
        std::int64_t rows = 0, columns = 0;
        std::size_t pos = 0;
        std::string_view first;
        const LookupTextConvention convention = csv ? LookupTextConventionOf(text, 0, true) : LookupTextConvention{};
        if (csv) {
            if (NextTextLine(text, pos, first))
                columns = CsvColumnCount(first, convention);
            rows = static_cast<std::int64_t>(CountTextLines(text));
            pos = 0;
        } else {
            int ioCode = kIoReadPastEnd;
            if (!NextTextLine(text, pos, first) || !ReadLookupCounts(first, rows, columns, ioCode)) {
                // A data log's header line is named as what the form does not allow.
                why = LookupHeaderLineRefusal(first, false, LookupTextConvention{});
                if (!why.empty())
                    return unread();
                ReportIOError(kIoReadPastEnd);
                return kIoReadPastEnd;
            }
            if (rows < 0)
                rows = std::max<std::int64_t>(
                    0, static_cast<std::int64_t>(CountTextLines(text, pos)) - (columns < 0 ? -columns : 0));
        }
        const std::int64_t absColumns = columns < 0 ? -columns : columns;
        // A table of the window is stored with 16-bit counts, and has at
        // most the columns its dialogs allow.
        why = LookupSizeRefusal(rows, absColumns, kMaxLookupCount, kMaxLookupColumns, fileBytes);
        if (why.empty())
            why = TableBudgetRefusal(rows, absColumns);
        // A data log's header line is named as what the form does not allow.
        if (why.empty() && csv)
            why = LookupHeaderLineRefusal(first, true, convention);
        if (!why.empty())
            return unread();
        CurrentTableKind = tkLookup;
        TableRowCounts[tkLookup] = static_cast<std::int32_t>(rows);
        TableColumnCounts[tkLookup] = static_cast<std::int32_t>(absColumns);
        TTableWindow* w = CreateTableWindow();
        if (!w || ErrorNumber == 405)
            return ErrorNumber != 0 ? ErrorNumber : nameFile(355);  // the window's refusal was shown
        if (columns < 0) {
            for (std::int64_t k = 1; k <= absColumns; ++k) {
                std::string_view line;
                const std::string header = NextTextLine(text, pos, line) ? TrimmedHeader(std::string(line)) : std::string();
                if (header.empty())
                    return 0;  // the table keeps its size, without values
                ApplyHeaderLine(header, *w->Current().Column(static_cast<std::int32_t>(k)));
            }
        }
        // The cells: the same rule as equations read the file by.
        const bool read = ReadLookupTableCells(*w, text, pos, csv, fileName);
        if (!read) {
            const std::int32_t error = ErrorNumber;
            ReportEquationError(error, 0, 0, 0);
            return error;
        }
        w->Reset();
    }
    if (ErrorNumber != 0)
        return 0;
    const std::string name = LookupTableNameFromFile(fileName);
    TTableWindow* w = TableWindowOf(tkLookup);
    if (!w)
        return 0;
    if (name.empty()) {
        DropNewLookupTable();
        return 0;
    }
    w->TableName = name;
    w->MultipleTableRefresh();
    w->Current().SourceFile = fileName;
    w->Current().SourceFileDate = GetFileDate(path);
    w->Reset();
    return 0;
}

std::string WriteLookupText(bool header, bool csv)
{
    const TTableWindow* w = TableWindowOf(tkLookup);
    if (!w)
        return {};
    const TTableRec& t = w->Current();
    const char separator = csv ? ArgumentSeparator : '\t';
    std::string out;
    if (header) {
        out += std::to_string(t.Rows) + " " + std::to_string(-t.Columns()) + "\r\n";
        static const char letters[] = {'E', 'F', 'N', 'A', 'S'};
        for (const auto& c : t.ColumnList) {
            const char letter = c->FormatKind <= 4 ? letters[c->FormatKind] : 'A';
            std::string title = c->Name;
            if (const auto cr = title.find('\r'); cr != std::string::npos)
                title = title.substr(0, cr) + " " + title.substr(cr + 1);
            out += letter + std::to_string(c->FormatDigits) + " " + title + "\r\n";
        }
    }
    // Empty cells are written often (a counts line may promise many), and the
    // C library takes long to print an exponent near 4000: print it once.
    const std::string notSetText = FormatNumberText({nfExponential, 8, 0}, NotSetValue);
    for (std::int32_t r = 1; r <= t.Rows; ++r) {
        for (const auto& c : t.ColumnList) {
            const real v = c->Value(r);
            if (c->FormatKind == nfString)
                out += "'" + (v == NotSetValue ? std::string() : GetStringValue(TruncToInt64(v))) + "'";
            else if (v == NotSetValue)
                out += notSetText;
            else
                out += FormatNumberText({nfExponential, 8, 0}, v);
            out += separator;
        }
        out += "\r\n";
    }
    return out;
}

bool WriteLookupFile(const std::string& fileName)
{
    TTableWindow* w = TableWindowOf(tkLookup);
    if (!w)
        return false;
    const std::string extension = LookupFileExtension(fileName);
    std::vector<std::uint8_t> out;
    if (extension == ".LKT") {
        if (w->Current().Rows > kMaxStoredTableCount || w->Current().Columns() > kMaxStoredTableCount) {
            ShowMessageBox("The Lookup table has more rows or columns than a .LKT file stores (" +
                               std::to_string(kMaxStoredTableCount) + ").  " + fileName + " was not written.",
                           0, true);
            return false;
        }
        std::string head = ("W" + TableVersionText).substr(0, 15);
        out.push_back(static_cast<std::uint8_t>(head.size()));
        out.insert(out.end(), head.begin(), head.end());
        out.resize(16, 0);
        WriteTableData(out, 6);
        out.insert(out.end(), 8, 0);
    } else {
        // UTF-8 for the programs that read it, with the line ends of the file it replaces.
        const std::string text = TextFileBytesFor(fileName, WriteLookupText(extension != ".CSV", extension == ".CSV"));
        out.assign(text.begin(), text.end());
    }
    if (!WriteFileReported(fileName, out))
        return false;
    ForgetLookupEquations();
    w->Caption = "Lookup Table: " + fileName;
    w->Reset();
    return true;
}

std::string ProposedLookupTitle()
{
    const TTableWindow* w = TableWindowOf(tkLookup);
    return "Lookup " + std::to_string(w ? w->TabCount() + 1 : 1);
}

bool NewLookupTable(const std::string& titleText, std::int32_t rows, std::int32_t columns)
{
    const std::string title = TrimBoth(titleText);
    TTableWindow* w = TableWindowOf(tkLookup);
    std::int32_t existing = 0;
    if (title.empty() || (w && w->ExistingName(title, existing))) {
        SetError(0, "Lookup Table");
        ShowMessageBox(LoadMessageText(641), 0, true);
        ErrorNumber = 0;
        return false;
    }
    // A table of the window holds what its counts and dialogs allow, and
    // the window's tables no more values in all than lookup files may make:
    // a larger request gets the largest table that fits, and is told so.
    const std::int32_t madeColumns = std::clamp(columns, 1, kMaxLookupColumns);
    const std::int32_t fittingRows =
        static_cast<std::int32_t>(std::min<std::int64_t>(kMaxLookupCount, RowsThatFit(madeColumns)));
    if (fittingRows < 1) {
        ShowMessageBox("The Lookup table " + title + " was not made: " + TableBudgetRefusal(1, madeColumns) + ".", 0,
                       true);
        return false;
    }
    const std::int32_t madeRows = std::clamp(rows, 1, fittingRows);
    if (w)
        w->MultipleTableRefresh();
    CurrentTableKind = tkLookup;
    TableRowCounts[tkLookup] = madeRows;
    TableColumnCounts[tkLookup] = madeColumns;
    w = CreateTableWindow();
    if (!w)
        return false;
    // Shown in front, with the keyboard: what is typed next goes to the new table.
    w->Child().Refocus();
    ActiveChildWindow = &w->Child();
    w->TableName = title;
    w->MultipleTableRefresh();
    w->Reset();
    MarkDocumentChanged();
    if (madeRows != rows || madeColumns != columns) {
        std::string limits;
        if (rows > kMaxLookupCount || columns > kMaxLookupColumns)
            limits = "a lookup table has at most " + std::to_string(kMaxLookupCount) + " rows and " +
                     std::to_string(kMaxLookupColumns) + " columns";
        if (madeRows < rows && madeRows < kMaxLookupCount)
            limits += (limits.empty() ? "" : ", and ") + ValueBudgetLimitText();
        const std::string text = "The Lookup table " + title + " was made with " + std::to_string(madeRows) +
                                 (madeRows == 1 ? " row and " : " rows and ") + std::to_string(madeColumns) +
                                 (madeColumns == 1 ? " column" : " columns") + " in place of " +
                                 std::to_string(rows) + " by " + std::to_string(columns) + ": " + limits + ".";
        if (MacroRunning && UnattendedNote)
            UnattendedNote(text);
        else
            ShowMessageBox(text, 1, false);
    }
    return true;
}

} // namespace kav
