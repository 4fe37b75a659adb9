// A fresh problem with the table functions installed, a scratch folder on
// the include path for lookup files, a writer of binary .LKT files, and
// stand-ins for the Lookup and Parametric table windows.
#pragma once

#include "evaluator/lookup_files.h"
#include "evaluator/string_functions.h"
#include "evaluator/table_access.h"
#include "evaluator/warnings.h"
#include "runtime/byte_record.h"
#include "runtime/files.h"
#include "runtime/string_values.h"
#include "tables/table_services.h"
#include "tests/compiler/routines_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kav::testing {

// One column of a table written to an .LKT file.
struct LktColumn {
    std::string title;  // name, optionally followed by a carriage return and the units
    // Read only when texts is empty, and must then hold at least as many entries as the rows
    // passed to LktBytes.
    std::vector<real> values;
    // All of these are written whatever the row count says, so give one text per row.
    std::vector<std::string> texts{};  // a string column when not empty
    std::uint8_t formatKind = nfAutomatic;
    std::uint8_t digits = 4;
};

// The bytes of an .LKT file: header, table-data block, window rectangle.
inline std::vector<std::uint8_t> LktBytes(const std::vector<LktColumn>& columns, std::int16_t rows)
{
    std::vector<std::uint8_t> out;
    // Appends a length byte and then exactly n bytes, cutting longer text and padding shorter text
    // with zeros. "W9.000" with n = 15 gives the byte 6, six characters and nine zeros, 16 bytes
    // in all.
    auto shortString = [&](const std::string& s, std::size_t n) {
        const std::size_t len = s.size() > n ? n : s.size();
        out.push_back(static_cast<std::uint8_t>(len));
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(len));
        out.insert(out.end(), n - len, 0);
    };
    auto i16 = [&](std::int16_t v) {
        std::uint8_t b[2];
        PutI16LE(b, v);
        out.insert(out.end(), b, b + 2);
    };
    // One string column is enough to change the header, so all columns are checked before the
    // count is written.
    bool strings = false;
    for (const auto& c : columns)
        strings = strings || !c.texts.empty();
    shortString("W9.000", 15);
    const auto count = static_cast<std::int16_t>(columns.size());
    // The sign carries the flag: three columns with a text column among them are written as -3,
    // and a second version string follows the count.
    i16(strings ? static_cast<std::int16_t>(-count) : count);
    if (strings)
        shortString("T9.000", 15);
    // Without columns the output ends right after the count, with neither a row count nor the
    // closing eight bytes.
    if (count == 0)
        return out;
    i16(rows);
    for (const auto& c : columns) {
        // The two added characters count towards the limit of 30, so a title of up to 28
        // characters keeps both; a longer one loses the last or both.
        shortString(c.title + "\n" + static_cast<char>(90), 30);
        for (std::int16_t j = 0; j < rows; ++j) {
            std::uint8_t b[10];
            // A string column still needs a number in each row; it gets 5, 6, 7 and so on, so the
            // numbers differ from the row numbers.
            PutReal80(b, c.texts.empty() ? c.values[static_cast<std::size_t>(j)] : j + 5);
            out.insert(out.end(), b, b + 10);
        }
        out.insert(out.end(), static_cast<std::size_t>(rows), 0);
        // A string column ignores the formatKind set in its LktColumn.
        out.push_back(c.texts.empty() ? c.formatKind : static_cast<std::uint8_t>(nfString));
        out.push_back(c.digits);
        out.push_back(0);
        if (!c.texts.empty()) {
            for (const std::string& t : c.texts) {
                std::uint8_t b[4];
                // The stored size includes the length byte of the text: "abc" is written as 4,
                // then 3, then its three characters.
                PutI32LE(b, static_cast<std::int32_t>(t.size() + 1));
                out.insert(out.end(), b, b + 4);
                shortString(t, t.size());
            }
        }
    }
    for (int k = 0; k < 8; ++k)
        out.push_back(0);
    return out;
}

// A table of a stand-in table window.
struct FakeTable {
    std::string caption;
    std::vector<std::string> titles;
    std::vector<std::vector<real>> cells;  // [column][row]
};

// The Lookup (kind 2) and Parametric (kind 1) table windows the hooks show.
struct FakeTableWindows {
    // Indexed directly by kind, so slot 0 is there only to avoid an offset.
    std::vector<FakeTable> tables[3];
    std::int32_t current[3] = {1, 1, 1};
    std::vector<std::string> selections;  // "kind:tab" of every SelectTableTab

    // The hook lambdas capture nothing and reach the tables through this pointer. It does not own
    // the object, which must outlive any use of the hooks.
    static inline FakeTableWindows* active = nullptr;

    // Tab numbers start at 1, and 0 stands for the current tab of that kind. A number beyond the
    // list gives nullptr; kind itself is not checked and must be 0 to 2.
    static FakeTable* Table(int kind, std::int32_t tab)
    {
        auto& list = active->tables[kind];
        const std::int32_t t = tab == 0 ? active->current[kind] : tab;
        return t >= 1 && t <= static_cast<std::int32_t>(list.size()) ? &list[static_cast<std::size_t>(t - 1)] : nullptr;
    }
    void Install()
    {
        active = this;
        // The range test comes first because kind is then used as an array index.
        TableWindowExists = [](int kind) { return kind >= 1 && kind <= 2 && !active->tables[kind].empty(); };
        TableTabCount = [](int kind) { return static_cast<std::int32_t>(active->tables[kind].size()); };
        // The tab must exist here, since the result of Table is dereferenced directly.
        TableTabCaption = [](int kind, std::int32_t tab) { return Table(kind, tab)->caption; };
        CurrentTableNumber = [](int kind) { return active->current[kind]; };
        // Accepts any tab number and records the call, tab 3 of the Lookup window as "2:3". A
        // number without a table shows up later, when Table returns nullptr for it.
        SelectTableTab = [](int kind, std::int32_t tab) {
            active->current[kind] = tab;
            active->selections.push_back(std::to_string(kind) + ":" + std::to_string(tab));
        };
        TableRowsColumns = [](int kind, std::int32_t tab, std::int32_t& rows, std::int32_t& columns) {
            const FakeTable* t = Table(kind, tab);
            columns = t ? static_cast<std::int32_t>(t->cells.size()) : 0;
            // The first column alone decides the row count, so the columns of a FakeTable should
            // be equally long.
            rows = t && !t->cells.empty() ? static_cast<std::int32_t>(t->cells[0].size()) : 0;
        };
        TableColumnTitles = [](int kind, std::int32_t tab) {
            const FakeTable* t = Table(kind, tab);
            return t ? t->titles : std::vector<std::string>{};
        };
        GetTableCell = [](int kind, std::int32_t tab, std::int32_t row, std::int32_t column, int,
                          const std::string&) -> real {
            const FakeTable* t = Table(kind, tab);
            // A missing table or column reads as 0, while a missing row in an existing column
            // reads as NotSetValue, so a test can tell the two apart.
            if (!t || column < 1 || column > static_cast<std::int32_t>(t->cells.size()))
                return 0;
            const auto& c = t->cells[static_cast<std::size_t>(column - 1)];
            return row >= 1 && row <= static_cast<std::int32_t>(c.size()) ? c[static_cast<std::size_t>(row - 1)]
                                                                          : NotSetValue;
        };
        SetTableCell = [](int kind, std::int32_t tab, std::int32_t row, std::int32_t column, real value) {
            // Overwrites an existing cell; the table does not grow, so tab, row and column must
            // all be in range.
            Table(kind, tab)->cells[static_cast<std::size_t>(column - 1)][static_cast<std::size_t>(row - 1)] = value;
        };
    }
    // Static, so that TearDown can call it whether or not the test installed any windows. The
    // hooks go back to null, not to earlier values.
    static void Uninstall()
    {
        active = nullptr;
        TableWindowExists = nullptr;
        TableTabCount = nullptr;
        TableTabCaption = nullptr;
        CurrentTableNumber = nullptr;
        SelectTableTab = nullptr;
        TableRowsColumns = nullptr;
        TableColumnTitles = nullptr;
        GetTableCell = nullptr;
        SetTableCell = nullptr;
    }
};

// Fixture that saves the global hooks and include path, gives each test its own folder, and puts
// everything back afterwards. Derived fixtures that override SetUp or TearDown must call these
// versions.
class TableTest : public RoutinesTest {
protected:
    std::filesystem::path folder;
    std::vector<std::string> savedIncludes;

    void SetUp() override
    {
        RoutinesTest::SetUp();
        // The hooks are saved before InstallTableAccess runs, so TearDown restores what was there
        // before the test.
        savedNamedRows = NamedTableRowCount;
        savedTableFinder = LookupTableFinder;
        savedColumnFinder = TableColumnFinder;
        savedCaption = ParametricFirstTabCaption;
        savedAssigner = LookupCellAssigner;
        savedFreeFiles = FreeUnkeptLookupFiles;
        InstallTableAccess();
        SetupForWarnings();
        FreeAllLookupFiles();
        // The process id separates test programs running at the same time, and the counter
        // separates tests within one process.
        static int serial = 0;
        folder = std::filesystem::temp_directory_path() /
                 ("kav_tables_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(folder);
        savedIncludes = IncludePathList;
        // Replaces the list instead of adding to it, so the scratch folder is its only entry
        // during a test.
        IncludePathList = {folder.string()};
    }
    void TearDown() override
    {
        // Lookup files are released while their folder and the hooks of the test are still in
        // place.
        FreeAllLookupFiles();
        FakeTableWindows::Uninstall();
        IncludePathList = savedIncludes;
        // With an error code, a folder that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        NamedTableRowCount = savedNamedRows;
        LookupTableFinder = savedTableFinder;
        TableColumnFinder = savedColumnFinder;
        ParametricFirstTabCaption = savedCaption;
        LookupCellAssigner = savedAssigner;
        FreeUnkeptLookupFiles = savedFreeFiles;
        ParametricColumnVars.clear();
        SetupForWarnings();
        RoutinesTest::TearDown();
    }

    // Writes a file into the scratch folder; returns its full path.
    std::string Write(const std::string& name, const std::string& text)
    {
        const auto path = folder / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned. Binary mode keeps line ends as given.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // Moves the file's modification time, so that a rewrite within the
    // 2-second resolution of file dates still counts as a change.
    void Touch(const std::string& path, int seconds)
    {
        // The shift is relative to the file's present time, so repeated calls add up.
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
    }

    // The error an equation ends with when it is evaluated (-1: it did not compile).
    int EvaluationError(const std::string& expression, const std::string& target = "y")
    {
        HEquation eq = MainLine(target + " = " + expression);
        if (!eq || ErrorNumber != 0)
            return -1;
        // Clears the target and the error, so that the number returned comes from the evaluation
        // alone.
        Var(target)->value = 0;
        ErrorNumber = 0;
        EvaluateEquation(eq, 0);
        return ErrorNumber;
    }
    int CompileError(const std::string& expression)
    {
        MainLine("y = " + expression);
        return ErrorNumber;
    }

private:
    // Each type is taken from the hook itself, so these fields follow a change in its declaration.
    decltype(NamedTableRowCount) savedNamedRows = nullptr;
    decltype(LookupTableFinder) savedTableFinder = nullptr;
    decltype(TableColumnFinder) savedColumnFinder = nullptr;
    decltype(ParametricFirstTabCaption) savedCaption = nullptr;
    decltype(LookupCellAssigner) savedAssigner = nullptr;
    decltype(FreeUnkeptLookupFiles) savedFreeFiles = nullptr;
};

} // namespace kav::testing
