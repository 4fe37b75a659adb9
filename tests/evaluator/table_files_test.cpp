// Lookup files named in equations: the three formats, the list of loaded
// files with its identifiers, reading a file again when it changed on disk,
// and the failures of a read.
#include "tests/evaluator/table_test_support.h"

#include "runtime/arithmetic.h"
#include "runtime/text_utils.h"
#include "tables/lookup_file_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace kav {
namespace {

class TableFiles : public testing::TableTest {
protected:
    // A refusal as the program shows it: within 255 characters, the path
    // of the test's folder (which TMPDIR makes as long as it likes) giving
    // way in its middle, the reason after it whole.
    std::string Shown(const std::string& whole) const
    {
        const std::size_t at = whole.find(folder.string());
        const std::size_t end = at == std::string::npos ? at : whole.find(": ", at);
        if (end == std::string::npos)
            return whole;
        return TextNamingPath(whole.substr(0, at), whole.substr(at, end - at), whole.substr(end));
    }
    TLookupFileRec* Find(const std::string& name, std::int32_t* id = nullptr)
    {
        TLookupFileRec* file = nullptr;
        ErrorNumber = 0;
        const std::int32_t n = FindLookupTable(name, file);
        if (id)
            *id = n;
        return file;
    }
};

TEST_F(TableFiles, TextFileWithHeaderLinesCountsItsRows)
{
    Write("steam.txt", "-1 -2\r\n  f3 T [C]  \r\nE4 P\r\n1 2\r\n3 4\r\n5 6\r\n");
    TLookupFileRec* f = Find("steam.txt");
    ASSERT_NE(f, nullptr) << ErrorNumber;
    EXPECT_EQ(f->rows, 3);
    ASSERT_EQ(f->columns, 2);
    const TLookupFileColumnRec& t = f->columnList[0];
    const TLookupFileColumnRec& p = f->columnList[1];
    EXPECT_EQ(t.name, "T");
    EXPECT_EQ(t.units, "C");
    EXPECT_EQ(t.formatKind, nfFixed);
    EXPECT_EQ(t.digits, 3);
    EXPECT_EQ(p.name, "P");
    EXPECT_EQ(p.units, "");
    EXPECT_EQ(p.formatKind, nfExponential);
    EXPECT_EQ(p.digits, 4);
    EXPECT_EQ(p.Value(3), 6);
    EXPECT_EQ(f->loaded, 1);
    EXPECT_EQ(f->path, (folder / "steam.txt").string());
}

TEST_F(TableFiles, TextFileWithoutHeadersNamesItsColumns)
{
    // A row may go on to the next line; what a row line holds beyond its
    // columns is skipped.
    Write("plain.dat", "3 2\n1 2 99\n3\n4\n5 6\n");
    TLookupFileRec* f = Find("plain.dat");
    ASSERT_NE(f, nullptr) << ErrorNumber;
    EXPECT_EQ(f->columnList[0].name, "Column1");
    EXPECT_EQ(f->columnList[1].name, "Column2");
    EXPECT_EQ(f->columnList[0].formatKind, nfAutomatic);
    EXPECT_EQ(f->columnList[0].digits, 3);
    EXPECT_EQ(f->columnList[0].values, (std::vector<real>{1, 3, 5}));
    EXPECT_EQ(f->columnList[1].values, (std::vector<real>{2, 4, 6}));
}

TEST_F(TableFiles, CsvColumnsComeFromTheFirstLine)
{
    Write("a.csv", "1,2,3\r\n4, 5,6\r\n");
    TLookupFileRec* f = Find("a.csv");
    ASSERT_NE(f, nullptr) << ErrorNumber;
    EXPECT_EQ(f->rows, 2);
    EXPECT_EQ(f->columns, 3);
    EXPECT_EQ(f->columnList[2].Value(1), 3);
    EXPECT_EQ(f->columnList[1].Value(2), 5);
    // A separator at the end of a line, as the program's own writer leaves it.
    Write("b.csv", "1,2,3,\n4,5,6,\n");
    f = Find("b.csv");
    ASSERT_NE(f, nullptr) << ErrorNumber;
    EXPECT_EQ(f->columns, 3);
    EXPECT_EQ(f->columnList[2].Value(2), 6);
}

TEST_F(TableFiles, ValuesThatAreNoNumbersFailTheRead)
{
    // The refusal says which cell holds what, not an I/O code.
    Write("bad.csv", "1,2\nabc,4\n");
    EXPECT_EQ(Find("bad.csv"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "bad.csv").string() +
                             ": row 2, column 1 holds abc, which is not a number (a text is written between "
                             "apostrophes)."));
    // A failed read of a new file leaves no record behind.
    EXPECT_TRUE(LookupFileList.empty());
    // A comma after a value's exponent separates values: the refusal of a
    // value beyond every number quotes that value, not its whole row.
    Write("over.csv", "1e999999,1e999999\n");
    EXPECT_EQ(Find("over.csv"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText.find("1e999999,1e999999"), std::string::npos) << ErrorText;
    EXPECT_NE(ErrorText.find(": row 1, column 1 holds 1e999999,"), std::string::npos) << ErrorText;
    LookupFileList.clear();
    // A decimal comma before an exponent still reads as one.
    Write("comma.csv", "1,5E3\n");
    const TLookupFileRec* comma = Find("comma.csv");
    ASSERT_NE(comma, nullptr) << ErrorText;
    EXPECT_EQ(comma->columnList[0].Value(1), 1500);
    LookupFileList.clear();

    Write("bad.txt", "2 2\n1 2\n3 x\n");
    EXPECT_EQ(Find("bad.txt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "bad.txt").string() +
                             ": row 2, column 2 holds x, which is not a number (a text is written between "
                             "apostrophes)."));
    EXPECT_TRUE(fakes.messages.boxes.empty());
    // Fewer rows than the counts line gives: the reason, not an I/O code.
    Write("short.txt", "3 2\n1 2\n3 4\n");
    EXPECT_EQ(Find("short.txt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "short.txt").string() +
                             ": its first line gives 3 rows, but 2 lines follow."));
    // Lines enough, but blanks where values belong.
    Write("blank.txt", "2 2\n  \n   \n");
    EXPECT_EQ(Find("blank.txt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "blank.txt").string() +
                             ": it ends before the value of row 1, column 1, where its first line gives 2 rows of 2 "
                             "values."));
    Write("nocounts.txt", "1.5 2.5\n");
    EXPECT_EQ(Find("nocounts.txt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "nocounts.txt").string() +
                             ": its first line does not give the numbers of rows and columns as two whole numbers."));
    EXPECT_TRUE(LookupFileList.empty());
    // A data log's header line is named for what it is, in row 1.
    Write("log.txt", "Time\tTemp\n1\t20\n");
    EXPECT_EQ(Find("log.txt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "log.txt").string() + ": it holds a header line in row 1 (Time Temp), which a "
                         "text lookup file does not allow: its first line gives the numbers of rows and columns."));
    Write("log.csv", "Time,Temp\n1,20\n");
    EXPECT_EQ(Find("log.csv"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    // A spreadsheet's line of names: refused, with the way on.
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "log.csv").string() +
                               ": row 1 (Time,Temp) is a header line, which a .CSV lookup file does not allow: delete "
                               "it and use the names Column1, Column2, ..., or a text lookup file (.TXT), whose header "
                               "lines name the columns."));
    EXPECT_TRUE(LookupFileList.empty());
}

TEST_F(TableFiles, RowCountsBeyondTheFileAreRefused)
{
    // A 64-bit count was cast to 32 bits: 2147483649 rows read as
    // -2147483647 and 4294967297 as 1.
    // The refusal says what the counts line promises and what follows it.
    const std::pair<const char*, const char*> cases[] = {
        {"2147483649 2\n1 2\n", "its first line gives 2147483649 rows, but 1 line follows"},
        {"4294967297 1\n7\n", "its first line gives 4294967297 rows, but 1 line follows"},
        {"3 1\n1\n2\n", "its first line gives 3 rows, but 2 lines follow"},
        {"2 -1\nA3 x\n1\n", "its first line gives 2 rows, but 1 line follows its column header lines"},
        {"999999999999999999 1\n1\n", "its first line gives 999999999999999999 rows, but 1 line follows"},
    };
    for (const auto& [text, why] : cases) {
        Write("counts.txt", text);
        EXPECT_EQ(Find("counts.txt"), nullptr) << text;
        EXPECT_EQ(ErrorNumber, 100) << text;
        EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "counts.txt").string() + ": " + why + ".")) << text;
        EXPECT_TRUE(LookupFileList.empty());
    }
    Write("counts.txt", "1234567890123456789 1\n1\n");
    EXPECT_EQ(Find("counts.txt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "counts.txt").string() +
                             ": its first line does not give the numbers of rows and columns as two whole numbers."));
    // More rows than a stored table holds are fine for equations: the
    // table is never stored.
    std::string big = "-1 1\n";
    for (int r = 1; r <= 40000; ++r)
        big += std::to_string(r) + "\n";
    Write("big.txt", big);
    TLookupFileRec* f = Find("big.txt");
    ASSERT_NE(f, nullptr) << ErrorNumber;
    EXPECT_EQ(f->rows, 40000);
    EXPECT_EQ(f->columnList[0].Value(40000), 40000);
}

TEST_F(TableFiles, ColumnCountsAreCheckedBeforeColumnsAreMade)
{
    // A first line of 40,000 fields, none of them a number.
    std::string wide(40000 * 2, ',');
    for (std::size_t i = 0; i < wide.size(); i += 2)
        wide[i] = 'x';
    // Refused, saying which limit the file passes.
    Write("wide.csv", wide + "\n");
    EXPECT_EQ(Find("wide.csv"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText.rfind("Error reading Lookup file ", 0), 0u) << ErrorText;
    EXPECT_NE(ErrorText.find("wide.csv: it has 40000 columns, more than the 32767 a lookup table holds."),
              std::string::npos)
        << ErrorText;
    Write("wide.txt", "1 -40000\n");
    EXPECT_EQ(Find("wide.txt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_NE(ErrorText.find("it has 40000 columns"), std::string::npos) << ErrorText;
    // A megabyte that asks for sixteen gigabytes: a first line of 10,000
    // commas, then 100,000 empty lines, each of which makes 10,000 empty
    // cells. Refused before any cell is made.
    Write("hollow.csv", std::string(10000, ',') + "1" + std::string(100000, '\n'));
    fakes.messages.boxes.clear();
    EXPECT_EQ(Find("hollow.csv"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_NE(ErrorText.find("hollow.csv: it has 100000 rows of 10001 values, more than the 134217728 values a "
                             "lookup table holds."),
              std::string::npos)
        << ErrorText;
    EXPECT_TRUE(fakes.messages.boxes.empty());
    EXPECT_TRUE(LookupFileList.empty());
    // 37 KB that asked for all a table holds: a first line of 32,766 commas,
    // then 4,095 empty lines, 2^27 empty values. A file makes no more values
    // than its bytes can hold.
    Write("hollow2.csv", std::string(32766, ',') + std::string(4096, '\n'));
    EXPECT_EQ(Find("hollow2.csv"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_NE(ErrorText.find("hollow2.csv: it has 4096 rows of 32766 values, more than its 36862 bytes can hold."),
              std::string::npos)
        << ErrorText;
    EXPECT_TRUE(LookupFileList.empty());
    // Rows longer than the first line: the fields beyond its columns are left.
    Write("ragged.csv", "1,2\n3,4,5,6\n7\n");
    TLookupFileRec* f = Find("ragged.csv");
    ASSERT_NE(f, nullptr) << ErrorNumber;
    EXPECT_EQ(f->columns, 2);
    EXPECT_EQ(f->columnList[1].Value(2), 4);
    EXPECT_EQ(f->columnList[1].Value(3), NotSetValue);  // a field the line lacks is empty
}

// A file is bounded by what a table holds, not by the size of a typical
// text file: 32,767 rows of 37 columns in the program's own text layout
// take 17 MB.
TEST_F(TableFiles, AFileAsLargeAsATableHoldsIsRead)
{
    std::string text = "32767 -37\r\n";
    for (int k = 1; k <= 37; ++k)
        text += "E8 C" + std::to_string(k) + "\r\n";
    std::string row;
    for (int k = 1; k <= 37; ++k)
        row += "-1.23456789E+0012\t";
    row += "\r\n";
    text.reserve(text.size() + row.size() * 32767);
    for (int r = 0; r < 32767; ++r)
        text += row;
    ASSERT_GT(text.size(), std::size_t{16} << 20);
    Write("layout.txt", text);
    TLookupFileRec* f = Find("layout.txt");
    ASSERT_NE(f, nullptr) << ErrorNumber << " " << ErrorText;
    EXPECT_EQ(f->rows, 32767);
    EXPECT_EQ(f->columns, 37);
    EXPECT_EQ(f->columnList[36].Value(32767), -1.23456789E+12L);
}

// A run of blanks stands for no values: a column ends at its last value,
// and the empty values before a value are made when it comes. 16.8 MB of
// separators (a first line of 32,766 commas, then 4,095 lines of 4,095)
// asked for 2^27 empty values, 2.1 GB; now a table of that shape holds
// nothing. What a file makes is counted before it is made: a file that
// would make more than the budget is refused, saying how many.
TEST_F(TableFiles, BlanksMakeNoValuesAndTheValuesMadeAreCounted)
{
    std::string hollow = std::string(32766, ',') + "\n";
    const std::string line = std::string(4095, ',') + "\n";
    hollow.reserve(hollow.size() + 4095 * line.size());
    for (int r = 0; r < 4095; ++r)
        hollow += line;
    ASSERT_GT(hollow.size(), std::size_t{16} << 20);
    Write("hollow3.csv", hollow);
    TLookupFileRec* f = Find("hollow3.csv");
    ASSERT_NE(f, nullptr) << ErrorNumber << " " << ErrorText;
    EXPECT_EQ(f->rows, 4096);
    EXPECT_EQ(f->columns, 32766);  // a separator that ends the line is not counted
    for (const TLookupFileColumnRec& c : f->columnList)
        ASSERT_TRUE(c.values.empty()) << c.number;
    EXPECT_EQ(f->columnList[32765].Value(4096), NotSetValue);

    // One value after the run: its column is made up to it, no other.
    std::string tail;
    for (int r = 0; r < 3001; ++r)
        tail += std::string(100, ',') + "\n";
    Write("tail.csv", tail + std::string(99, ',') + "7\n");
    f = Find("tail.csv");
    ASSERT_NE(f, nullptr) << ErrorNumber << " " << ErrorText;
    EXPECT_EQ(f->rows, 3002);
    EXPECT_EQ(f->columnList[99].values.size(), 3002u);
    EXPECT_EQ(f->columnList[99].Value(3002), 7);
    EXPECT_EQ(f->columnList[99].Value(3001), NotSetValue);
    EXPECT_TRUE(f->columnList[98].values.empty());

    // 4,097 rows of 1,024 ones: a row more than the budget's 4,194,304
    // values; refused before any value is made. The budget admits itself.
    const std::size_t kColumns = 1024;
    std::string row;
    for (std::size_t k = 0; k < kColumns; ++k)
        row += k + 1 < kColumns ? "1," : "1\n";
    std::string full;
    full.reserve(row.size() * 4097);
    for (int r = 0; r < 4097; ++r)
        full += row;
    Write("full.csv", full);
    EXPECT_EQ(Find("full.csv"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "full.csv").string() +
                             ": it makes 4195328 values, more than the 4194304 that a lookup file may make."));
    Write("budget.csv", full.substr(0, row.size() * 4096));
    f = Find("budget.csv");
    ASSERT_NE(f, nullptr) << ErrorNumber << " " << ErrorText;
    EXPECT_EQ(f->columnList[1023].values.size(), 4096u);
    EXPECT_EQ(LookupFileList.size(), 3u);  // not the file refused
}

// Blank lines of a .CSV file are rows without values, as every line is a
// row: one row "1,2" and 62,914,560 line ends (a file at its 64 MB bound)
// are 62,914,561 rows, of which row 1 alone holds values, and nothing is
// made for the rest. A file whose rows pass the values bound is refused by
// what its lines show before any cell is read: 4,194,305 rows of one value
// with carriage returns for line ends make at least as many values, one more
// than a file may make. A text file's values are counted only up to the row
// that passes the bound: 2,500,000 rows of two values stop at row 2,097,153
// (2 x 2,097,152 = 4,194,304 is the bound itself).
TEST_F(TableFiles, LargeFilesAreReadOrRefusedByWhatTheirLinesShow)
{
    std::string blank = "1,2\n";
    blank.append(62914560, '\n');
    Write("blank.csv", blank);
    blank.clear();
    blank.shrink_to_fit();
    TLookupFileRec* f = Find("blank.csv");
    ASSERT_NE(f, nullptr) << ErrorText;
    EXPECT_EQ(f->rows, 62914561);
    EXPECT_EQ(f->columns, 2);
    EXPECT_EQ(f->columnList[1].values, (std::vector<real>{2}));
    EXPECT_EQ(f->columnList[0].Value(62914561), NotSetValue);
    FreeAllLookupFiles();

    std::string lone;
    lone.reserve(2 * 4194305);
    for (int r = 0; r < 4194305; ++r)
        lone += "7\r";
    Write("cr.csv", lone);
    EXPECT_EQ(Find("cr.csv"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "cr.csv").string() +
                             ": its row 4194305 holds a value, so it makes at least 4194305 values, more than the "
                             "4194304 that a lookup file may make."));
    // The same rows, the last one without its line end: row 4194305 still.
    lone.pop_back();
    Write("cr.csv", lone);
    EXPECT_EQ(Find("cr.csv"), nullptr);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "cr.csv").string() +
                             ": its row 4194305 holds a value, so it makes at least 4194305 values, more than the "
                             "4194304 that a lookup file may make."));
    // Rows that hold no value after the last one make nothing: refused by
    // the count of what they make, as before.
    lone.resize(2 * 4194304);
    lone.append(1000, '\r');
    Write("cr.csv", lone);
    lone.clear();
    lone.shrink_to_fit();
    f = Find("cr.csv");
    ASSERT_NE(f, nullptr) << ErrorText;
    EXPECT_EQ(f->rows, 4195304);
    EXPECT_EQ(f->columnList[0].values.size(), 4194304u);
    FreeAllLookupFiles();

    std::string rows = "-1 2\r\n";
    rows.reserve(rows.size() + 5 * 2500000);
    for (int r = 0; r < 2500000; ++r)
        rows += "1 2\r\n";
    Write("rows.txt", rows);
    EXPECT_EQ(Find("rows.txt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "rows.txt").string() +
                             ": its first 2097153 rows make 4194306 values, more than the 4194304 that a lookup "
                             "file may make."));
    EXPECT_TRUE(LookupFileList.empty());
}

// What a text file holds besides its values is no value and makes no row:
// ^Z bytes at its end (the end mark of DOS programs) and a carriage return
// after a line feed (one line end written the other way round). A NUL byte
// is no blank: a file that holds one is refused, naming UTF-16 or UTF-32
// when its NUL bytes lie as that text's do without a byte-order mark.
TEST_F(TableFiles, EndMarksLineEndsAndNulBytesOfTextFiles)
{
    struct Read {
        const char* name;
        std::string bytes;
        std::int32_t rows;
    };
    for (const Read& c : {Read{"dos.csv", "1,2\r\n3,4\r\n\x1A", 2}, Read{"dos2.csv", "1,2\r\n3,4\x1A\x1A\x1A", 2},
                          Read{"dos.txt", "-1 2\r\n1 2\r\n3 4\r\n\x1A", 2}, Read{"lfcr.csv", "1,2\n\r3,4\n\r", 2},
                          Read{"lfcr.txt", "-1 2\n\r1 2\n\r3 4\n\r", 2}, Read{"crlf.csv", "1,2\r\n\r\n3,4\r\n", 3}}) {
        Write(c.name, c.bytes);
        TLookupFileRec* f = Find(c.name);
        ASSERT_NE(f, nullptr) << c.name << ": " << ErrorText;
        EXPECT_EQ(f->rows, c.rows) << c.name;
        EXPECT_EQ(f->columnList[1].Value(c.rows), 4) << c.name;
    }
    const auto wide = [](const std::string& text, int width, bool big) {
        std::string out;
        for (const char ch : text)
            for (int k = 0; k < width; ++k)
                out += static_cast<char>(k == (big ? width - 1 : 0) ? ch : '\0');
        return out;
    };
    struct Refused {
        const char* name;
        std::string bytes;
        std::string said;
    };
    const std::string nul = " holds a NUL byte, which no text holds: it is a file of another kind, or a damaged one.";
    const std::string noMark = " text without a byte-order mark does: save it as UTF-8, or with its byte-order mark.";
    // The file is named once, and where its path is long (a deep folder, a
    // long TMPDIR) the path gives way in its middle, never the advice.
    const std::string deep = std::string(150, 'd') + "/";
    std::filesystem::create_directories(folder / deep);
    for (const std::string& in : {std::string(), deep}) {
        for (const Refused& c :
             {Refused{"nul.csv", std::string("1,2\r\n3,\0" "4\r\n", 10), "line 2" + nul},
              Refused{"nul.txt", std::string("1 2\r\n\0" "3 4\r\n", 11), "line 2" + nul},
              Refused{"le16.csv", wide("1,2\r\n3,4\r\n", 2, false), "line 1 holds NUL bytes as UTF-16 (little-endian)" + noMark},
              Refused{"be16.txt", wide("-1 2\r\n1 2\r\n", 2, true), "line 1 holds NUL bytes as UTF-16 (big-endian)" + noMark},
              Refused{"le32.csv", wide("1,2\r\n", 4, false), "line 1 holds NUL bytes as UTF-32 (little-endian)" + noMark},
              // With its mark, UTF-16 text is read, and a NUL character in it refused.
              Refused{"mark16.csv", "\xFF\xFE" + wide(std::string("1,2\r\n3,\0" "4", 8), 2, false),
                      "line 2 holds a NUL character, which no text holds: it is a file of another kind, or a damaged one."}}) {
            const std::string name = in + c.name;
            const std::string path = Write(name, c.bytes);
            EXPECT_EQ(Find(in.empty() ? name : path), nullptr) << name;
            EXPECT_EQ(ErrorNumber, 100) << name;
            const std::string whole = "Error reading Lookup file " + path + ": " + c.said;
            if (whole.size() <= 255) {
                EXPECT_EQ(ErrorText, whole) << name;
                continue;
            }
            EXPECT_EQ(ErrorText.size(), 255u) << ErrorText;
            EXPECT_EQ(ErrorText.rfind("Error reading Lookup file " + path.substr(0, 20), 0), 0u) << ErrorText;
            EXPECT_EQ(ErrorText.substr(ErrorText.size() - c.said.size() - 2 - std::strlen(c.name)),
                      std::string(c.name) + ": " + c.said);
            EXPECT_EQ(ErrorText.find(c.name), ErrorText.rfind(c.name)) << "named once: " << ErrorText;
        }
    }
    EXPECT_TRUE(LookupFileList.size() == 6u);
}

TEST_F(TableFiles, EscapeStopsALongRead)
{
    std::string text;
    for (int r = 0; r < 10000; ++r)
        text += "1,2\n";
    Write("long.csv", text);
    ResetUserBreakPoll();
    fakes.host.keys.push_back(platform::KeyMessage::EscapeDown);
    EXPECT_EQ(Find("long.csv"), nullptr);
    EXPECT_EQ(ErrorNumber, 58);
    EXPECT_TRUE(LookupFileList.empty());
    UserStopFlag = false;
    EXPECT_NE(Find("long.csv"), nullptr);
}

TEST_F(TableFiles, FilesReadInTheConventionTheyWereWrittenIn)
{
    // Whatever the program's own separator, a file reads by what it holds.
    struct Case {
        const char* name;
        const char* text;
        std::vector<real> column2;
    };
    const Case cases[] = {
        {"point.csv", "1.5,2.5\n3,4.25\n", {2.5L, 4.25L}},
        {"comma.csv", "1,5;2,5;\n3;4,25;\n", {2.5L, 4.25L}},
        {"ints.csv", "1,2\n3,4\n", {2, 4}},
        // One column of the program's own numbers, written under a decimal comma.
        {"single.csv", "1,00000000E+00\n2,50000000E+00\n", {}},
        {"points.txt", "2 2\n1.5,2.5\n3 4.25\n", {2.5L, 4.25L}},
        {"commas.txt", "-1 2\n1,5;2,5\n3;4,25\n", {2.5L, 4.25L}},
        {"tabs.txt", "2 2\n1,50000000E+00\t2,50000000E+00\t\n3,00000000E+00\t4,25000000E+00\t\n", {2.5L, 4.25L}},
        {"strings.txt", "2 2\n'a.b' 2.5\n'c;d' 4.25\n", {2.5L, 4.25L}},
    };
    for (const char locale : {'.', ','}) {
        LocaleDecimalSeparator = locale;
        for (const Case& c : cases) {
            Write(c.name, c.text);
            TLookupFileRec* f = Find(c.name);
            ASSERT_NE(f, nullptr) << c.name << " under " << locale << ": " << ErrorNumber;
            if (c.column2.empty()) {
                EXPECT_EQ(f->columns, 1) << c.name;
                EXPECT_EQ(f->columnList[0].Value(2), 2.5L) << c.name;
            } else {
                ASSERT_EQ(f->columns, 2) << c.name << " under " << locale;
                EXPECT_EQ(f->columnList[1].values, c.column2) << c.name << " under " << locale;
            }
        }
        FreeUnmarkedLookupFiles();
    }
    LocaleDecimalSeparator = '.';
    // A file that shows no decimal mark reads as the program's separator says.
    LocaleDecimalSeparator = ',';
    Write("plain.txt", "1 1\n1,5\n");
    TLookupFileRec* f = Find("plain.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->columnList[0].Value(1), 1.5L);
    LocaleDecimalSeparator = '.';
}

// Plain decimal commas in a text file of a decimal-point program: taken from
// the file when its lines show them (values between blanks, a comma between
// digits in each), separators when the lines hold the columns between
// commas; a file that could be either is refused, never read as other numbers.
TEST_F(TableFiles, PlainDecimalCommasAreSeenInTheFile)
{
    struct Case {
        const char* text;
        std::vector<std::vector<real>> columns;  // empty: refused, saying why
    };
    const Case cases[] = {
        {"2 2\n1,5 2,5\n3,5 4,5\n", {{1.5L, 3.5L}, {2.5L, 4.5L}}},
        {"-1 2\n1,5\t2\n3\t-4,25\n", {{1.5L, 3}, {2, -4.25L}}},
        {"2 1\n1,5\n2\n", {{1.5L, 2}}},
        {"2 2\n1,2\n3,4\n", {{1, 3}, {2, 4}}},
        {"2 3\n1,2,3\n4,5,6\n", {{1, 4}, {2, 5}, {3, 6}}},
        {"2 2\n1, 2\n3, 4\n", {{1, 3}, {2, 4}}},
        {"2 2\n1,5 2\n3,4\n", {}},
        {"1 2\n1,2,3 4\n", {}},
        // Commas each followed by three digits may be thousands separators
        // as well: undecided, never 1.5 and 2.3.
        {"1 2\n1,500\t2,300\n", {}},
        {"2 1\n1,500\n-2,250\n", {}},
        {"1 2\n1,500\t2,3\n", {{1.5L}, {2.3L}}},
        {"1 2\n1,5000\t2,300\n", {{1.5L}, {2.3L}}},
    };
    for (const Case& c : cases) {
        FreeUnmarkedLookupFiles();
        Write("commas.txt", c.text);
        fakes.messages.boxes.clear();
        TLookupFileRec* f = Find("commas.txt");
        if (c.columns.empty()) {
            EXPECT_EQ(f, nullptr) << c.text;
            EXPECT_EQ(ErrorNumber, 100) << c.text;
            EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "commas.txt").string() + ": " +
                                     kLookupUndecidedCommas + "."))
                << c.text;
            continue;
        }
        ASSERT_NE(f, nullptr) << c.text << ": " << ErrorNumber;
        ASSERT_EQ(f->columns, static_cast<std::int32_t>(c.columns.size())) << c.text;
        for (std::size_t k = 0; k < c.columns.size(); ++k)
            EXPECT_EQ(f->columnList[k].values, c.columns[k]) << c.text << " column " << k + 1;
    }
}

TEST_F(TableFiles, StringsAndEmptyCellsReadAsTheWindowReadsThem)
{
    // Two tabs in a row leave an empty cell; a string makes a string column;
    // "infinity" as the writer spells it reads back.
    Write("mixed.txt", "2 3\n1\t\t3\n'steam table' infinity -INF\n");
    TLookupFileRec* f = Find("mixed.txt");
    ASSERT_NE(f, nullptr) << ErrorNumber;
    EXPECT_EQ(f->columnList[1].Value(1), NotSetValue);
    EXPECT_EQ(f->columnList[2].Value(1), 3);
    EXPECT_EQ(f->columnList[0].stringColumn, 1);
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(f->columnList[0].Value(2))), "steam table");
    EXPECT_EQ(f->columnList[1].Value(2), InfinityValue);
    EXPECT_EQ(f->columnList[2].Value(2), -InfinityValue);
    Write("open.txt", "1 1\n'abc\n");
    EXPECT_EQ(Find("open.txt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "open.txt").string() +
                             ": row 1, column 1 holds 'abc , a text without its closing apostrophe."));
}

// Infinity is the word the writer writes, or its short form, with a sign or
// none; a word that only begins with INF is text: a header "Inflow" is a
// header line, a cell "Info" no number.
TEST_F(TableFiles, OnlyTheWordsInfinityAndInfAreInfinite)
{
    Write("inf.csv", "INF,-Infinity,+inf\n1, infinity ,2\n");
    TLookupFileRec* f = Find("inf.csv");
    ASSERT_NE(f, nullptr) << ErrorNumber << " " << ErrorText;
    EXPECT_EQ(f->rows, 2);
    EXPECT_EQ(f->columnList[0].Value(1), InfinityValue);
    EXPECT_EQ(f->columnList[1].Value(1), -InfinityValue);
    EXPECT_EQ(f->columnList[2].Value(1), InfinityValue);
    EXPECT_EQ(f->columnList[1].Value(2), InfinityValue);

    Write("flows.csv", "Inflow,Infiltration\n1,2\n3,4\n");
    EXPECT_EQ(Find("flows.csv"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "flows.csv").string() +
                             ": row 1 (Inflow,Infiltration) is a header line, which a .CSV lookup file does not "
                             "allow: delete it and use the names Column1, Column2, ..., or a text lookup file (.TXT), "
                             "whose header lines name the columns."));

    Write("info.txt", "2 2\n1 2\nInfo 4\n");
    EXPECT_EQ(Find("info.txt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "info.txt").string() +
                             ": row 2, column 1 holds Info, which is not a number (a text is written between "
                             "apostrophes)."));
    Write("infs.txt", "1 2\n-INFINITE INFx\n");
    EXPECT_EQ(Find("infs.txt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
}

// Text in UTF-16 or UTF-32, known by its byte-order mark, and lines ended
// by a carriage return alone are text as any: they read as the UTF-8 file
// with line feeds does. What is no text of its encoding is refused, and the
// refusal says what the file holds and where.
TEST_F(TableFiles, TextOfEveryEncodingWithItsMarkAndOfEveryLineEndIsRead)
{
    // The text in UTF-16 or UTF-32, little- or big-endian, after its mark.
    const auto wide = [](const std::string& text, int width, bool big) {
        std::string out;
        const std::uint32_t mark = 0xFEFF;
        auto put = [&](std::uint32_t u) {
            for (int k = 0; k < width; ++k)
                out += static_cast<char>(u >> (8 * (big ? width - 1 - k : k)) & 0xFF);
        };
        put(mark);
        for (const char c : text)
            put(static_cast<unsigned char>(c));
        return out;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    for (const Case& c : {Case{"le16.csv", wide("1,2\r\n3,4\r\n", 2, false)}, Case{"be16.csv", wide("1,2\r\n3,4\r\n", 2, true)},
                          Case{"le32.csv", wide("1,2\r\n3,4\r\n", 4, false)}, Case{"be32.csv", wide("1,2\r\n3,4\r\n", 4, true)},
                          Case{"cr.csv", "1,2\r3,4\r"}, Case{"cr.txt", "2 2\r1 2\r3 4"},
                          Case{"le16.txt", wide("-1 -2\r\nF2 T [C]\r\nA3 P\r\n1 2\r\n3 4\r\n", 2, false)}}) {
        Write(c.name, c.bytes);
        TLookupFileRec* f = Find(c.name);
        ASSERT_NE(f, nullptr) << c.name << ": " << ErrorText;
        EXPECT_EQ(f->rows, 2) << c.name;
        ASSERT_EQ(f->columns, 2) << c.name;
        EXPECT_EQ(f->columnList[1].Value(2), 4) << c.name;
        EXPECT_EQ(f->columnList[0].Value(2), 3) << c.name;
    }
    EXPECT_EQ(LookupFileList.back()->columnList[0].name, "T");

    std::string alpha = wide("1,2\r\n3,", 2, false);
    alpha += "\xB1\x03";  // U+03B1, which Windows-1252 lacks
    std::string odd = wide("1,2\r\n3,4", 2, false);
    odd += '\n';
    std::string lone = wide("1,2\r\n3,", 2, true);
    lone += std::string("\xD8\x00", 2);
    for (const Case& c : {Case{"alpha.csv", alpha}, Case{"odd.csv", odd}, Case{"lone.csv", lone}}) {
        Write(c.name, c.bytes);
        EXPECT_EQ(Find(c.name), nullptr) << c.name;
        EXPECT_EQ(ErrorNumber, 100) << c.name;
        const std::string path = (folder / c.name).string();
        const std::string said = std::string(c.name) == "alpha.csv"
                                     ? "holds the character U+03B1, which KAV cannot hold in its text."
                                 : std::string(c.name) == "odd.csv"
                                     ? "ends in 1 byte that make no whole UTF-16 character."
                                     : "holds the code U+D800, which is no UTF-16 character (a surrogate without its "
                                       "pair).";
        EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + path + ": line 2 " + said)) << c.name;
    }
}

// A .LKT file is its header, its table and 8 bytes: bytes beyond are no
// part of a lookup file. A file of 100,000 bytes of 0xFF read as a table
// of 1 row of 1 value.
TEST_F(TableFiles, ABinaryFileThatIsNoLookupFileIsRefused)
{
    WriteBytes("ff.lkt", std::vector<std::uint8_t>(100000, 0xFF));
    EXPECT_EQ(Find("ff.lkt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "ff.lkt").string() +
                             ": its table (1 row of 1 value) ends at byte 85 of its 100000, where a lookup file ends 8 "
                             "bytes after its table: it is a file of another kind, or a damaged one."));
    EXPECT_TRUE(LookupFileList.empty());
    // A file cut in its last 8 bytes, or without them, is read.
    std::vector<std::uint8_t> bytes = testing::LktBytes({{"A", {1, 2}}}, 2);
    for (const std::size_t drop : {std::size_t{0}, std::size_t{3}, std::size_t{8}}) {
        WriteBytes("short.lkt", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(drop)));
        FreeAllLookupFiles();
        TLookupFileRec* f = Find("short.lkt");
        ASSERT_NE(f, nullptr) << drop << ": " << ErrorText;
        EXPECT_EQ(f->columnList[0].Value(2), 2);
    }
    bytes.push_back(0);
    WriteBytes("long.lkt", bytes);
    EXPECT_EQ(Find("long.lkt"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
}

// The lookup files that equations read hold at most 8,388,608 values in all,
// two files as large as a file may be: a file that the rest does not hold is
// refused, naming it and the values it would make. A file read again gives
// back what it held before.
TEST_F(TableFiles, TheLookupFilesOfTheEquationsHoldABoundedTotal)
{
    // 32,767 rows of 128 values (4,194,176), every value 0.
    std::vector<std::uint8_t> full(16, 0);
    full.reserve(16 + 4 + 128 * (31 + 32767 * 11 + 3) + 8);
    auto i16 = [&](std::int16_t v) {
        full.push_back(static_cast<std::uint8_t>(v & 0xFF));
        full.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    i16(128);
    i16(32767);
    for (int k = 0; k < 128; ++k) {
        full.push_back(1);
        full.push_back('C');
        full.insert(full.end(), 29, 0);
        full.insert(full.end(), 32767 * 10, 0);
        full.insert(full.end(), 32767, 1);
        full.insert(full.end(), {3, 3, 0});
    }
    full.insert(full.end(), 8, 0);
    WriteBytes("one.lkt", full);
    WriteBytes("two.lkt", full);
    full.clear();
    full.shrink_to_fit();
    std::string column;
    for (int r = 0; r < 257; ++r)
        column += "1\n";
    Write("more.csv", column);
    ASSERT_NE(Find("one.lkt"), nullptr) << ErrorText;
    ASSERT_NE(Find("two.lkt"), nullptr) << ErrorText;
    EXPECT_EQ(Find("more.csv"), nullptr);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, Shown("Error reading Lookup file " + (folder / "more.csv").string() +
                             ": it makes 257 values, more than the 256 that the lookup files of the equations may "
                             "still make (they hold at most 8388608 values in all)."));
    EXPECT_EQ(LookupFileList.size(), 2u);
    Write("more.csv", column.substr(2));
    ASSERT_NE(Find("more.csv"), nullptr) << ErrorText;
    // Read again after a change, a file is counted without its earlier read.
    const std::string path = Write("more.csv", column.substr(2, column.size() - 4) + "7\n");
    Touch(path, 10);
    TLookupFileRec* f = Find("more.csv");
    ASSERT_NE(f, nullptr) << ErrorText;
    EXPECT_EQ(f->columnList[0].Value(256), 7);
}

TEST_F(TableFiles, BinaryFileWithStringColumn)
{
    WriteBytes("fluids.lkt", testing::LktBytes({{"Fluid", {}, {"Water", "Ammonia"}},
                                                {"Tc\r[K]", {647.1L, 405.4L}, {}, nfFixed, 1}},
                                               2));
    // Without an extension the name means the .LKT file.
    TLookupFileRec* f = Find("fluids");
    ASSERT_NE(f, nullptr) << ErrorNumber;
    ASSERT_EQ(f->columns, 2);
    EXPECT_EQ(f->rows, 2);
    EXPECT_EQ(f->columnList[0].name, "Fluid");
    EXPECT_EQ(f->columnList[0].stringColumn, 1);
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(f->columnList[0].Value(2))), "Ammonia");
    EXPECT_EQ(f->columnList[1].name, "Tc");
    EXPECT_EQ(f->columnList[1].units, "[K]");
    EXPECT_EQ(f->columnList[1].formatKind, nfFixed);
    EXPECT_EQ(f->columnList[1].Value(1), 647.1L);
}

TEST_F(TableFiles, TruncatedBinaryFileIsRefused)
{
    std::vector<std::uint8_t> bytes = testing::LktBytes({{"A", {1, 2, 3}}, {"B", {4, 5, 6}}}, 3);
    for (std::size_t keep : {std::size_t{10}, std::size_t{19}, std::size_t{60}, bytes.size() - 20}) {
        WriteBytes("cut.lkt", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep)));
        EXPECT_EQ(Find("cut.lkt"), nullptr) << keep;
        EXPECT_EQ(ErrorNumber, 355) << keep;
        EXPECT_TRUE(LookupFileList.empty());
    }
    // A row count that the file cannot hold.
    bytes[18] = 0xFF;
    bytes[19] = 0x7F;
    WriteBytes("cut.lkt", bytes);
    EXPECT_EQ(Find("cut.lkt"), nullptr);
    EXPECT_EQ(ErrorNumber, 355);
}

TEST_F(TableFiles, DamagedBinaryBlocksNeverReadOutsideTheirBytes)
{
    const std::vector<std::uint8_t> good =
        testing::LktBytes({{"Name", {}, {"a", "bb", "ccc"}}, {"V\r[m]", {1, 2, 3}}}, 3);
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<std::uint8_t> bytes = good;
        const int changes = 1 + static_cast<int>(next() % 4);
        for (int k = 0; k < changes; ++k)
            bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next() >> 16);
        bytes.resize(bytes.size() - next() % 40);
        LookupTableData table;
        std::size_t offset = 16;
        ErrorNumber = 0;
        if (ReadLookupTableData(bytes.data(), bytes.size(), offset, table, "x.lkt")) {
            EXPECT_LE(offset, bytes.size());
            EXPECT_EQ(static_cast<std::size_t>(table.columns), table.columnList.size());
        } else {
            EXPECT_GT(ErrorNumber, 0);
        }
    }
    ErrorNumber = 0;
}

TEST_F(TableFiles, NamesResolveToIdentifiers)
{
    Write("one.csv", "1\n");
    Write("two.csv", "2\n");
    std::int32_t id1 = 0, id2 = 0, again = 0;
    Find("one.csv", &id1);
    Find("two.csv", &id2);
    EXPECT_EQ(id1, 1);
    EXPECT_EQ(id2, 2);
    // Found in the list by its file name, whatever the case or the folder.
    Find("ONE.CSV", &again);
    EXPECT_EQ(again, 1);
    Find((folder / "two.csv").string(), &again);
    EXPECT_EQ(again, 2);
    EXPECT_EQ(LookupFileList.size(), 2u);

    std::int32_t id = 0;
    EXPECT_EQ(Find("paraMETRIC", &id), nullptr);
    EXPECT_EQ(id, -1001);
    EXPECT_EQ(Find("nowhere.csv", &id), nullptr);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(ErrorNumber, 354);
    EXPECT_EQ(MessageParams[1], "nowhere.csv");

    // A problem reset keeps the files of a library; a new file's number stays unique.
    LookupFileList[1]->libraryMark = 1;
    FreeUnmarkedLookupFiles();
    ASSERT_EQ(LookupFileList.size(), 1u);
    EXPECT_EQ(LookupFileList[0]->number, 2);
    Find("one.csv", &id);
    EXPECT_EQ(id, 3);
}

TEST_F(TableFiles, OneFileUnderSeveralSpellingsIsReadOnce)
{
    Write("t.csv", "1,2\n3,4\n");
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::create_symlink(folder / "t.csv", folder / "link.csv");
    // Names with a folder part are found beside the document.
    struct Restore {
        std::string saved = DocumentFolder;
        ~Restore() { DocumentFolder = saved; }
    } restore;
    DocumentFolder = folder.string();
    std::int32_t first = 0;
    ASSERT_NE(Find("t.csv", &first), nullptr) << ErrorNumber;
    for (const std::string& spelling : {std::string("./t.csv"), std::string("././t.csv"), std::string("sub/../t.csv"),
                                        (folder / "sub" / ".." / "t.csv").string(), std::string("link.csv")}) {
        std::int32_t id = 0;
        const TLookupFileRec* f = Find(spelling, &id);
        ASSERT_NE(f, nullptr) << spelling << ": " << ErrorNumber;
        EXPECT_EQ(id, first) << spelling;
        EXPECT_EQ(f->columnList[1].Value(2), 4) << spelling;
    }
    EXPECT_EQ(LookupFileList.size(), 1u);
    // Another file is another record.
    Write("u.csv", "5\n");
    std::int32_t other = 0;
    ASSERT_NE(Find("./u.csv", &other), nullptr) << ErrorNumber;
    EXPECT_NE(other, first);
    EXPECT_EQ(LookupFileList.size(), 2u);
}

TEST_F(TableFiles, LookupTabTakesPrecedenceOverFile)
{
    WriteBytes("data.lkt", testing::LktBytes({{"A", {1}}}, 1));
    testing::FakeTableWindows windows;
    windows.tables[tkLookup] = {{"Other", {"A"}, {{1}}}, {"Data", {"A"}, {{2}}}};
    windows.Install();
    std::int32_t id = 0;
    EXPECT_EQ(Find("data", &id), nullptr);
    EXPECT_EQ(id, -2);
    EXPECT_NE(Find("data.lkt", &id), nullptr);
    EXPECT_EQ(id, 1);
}

TEST_F(TableFiles, ColumnReferences)
{
    Write("p.csv", "1,2\n");
    TLookupFileRec* f = Find("p.csv");
    ASSERT_NE(f, nullptr);
    f->columnList[1].name = "Pressure";
    ErrorNumber = 0;
    EXPECT_EQ(ResolveTableColumn(StoreStringValue("#3"), f, f->number), 3);
    EXPECT_EQ(ResolveTableColumn(StoreStringValue("pressure"), f, f->number), 2);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(ResolveTableColumn(StoreStringValue("#x"), f, f->number), NotSetValue);
    EXPECT_EQ(ErrorNumber, 326);
    EXPECT_EQ(MessageParams[1], "#x");
    ErrorNumber = 0;
    EXPECT_EQ(ResolveTableColumn(StoreStringValue("Volume"), f, f->number), 0);
    EXPECT_EQ(ErrorNumber, 356);
    // A window table whose window does not exist.
    ErrorNumber = 0;
    EXPECT_EQ(FindTableColumnByName("A", nullptr, -1001), 0);
    EXPECT_EQ(ErrorNumber, 304);
    EXPECT_EQ(PendingHelpContext, 6);
    ErrorNumber = 0;
    EXPECT_EQ(FindTableColumnByName("A", nullptr, -1), 0);
    EXPECT_EQ(ErrorNumber, 305);
    EXPECT_EQ(PendingHelpContext, 8);
}

TEST_F(TableFiles, FileChangedOnDiskIsReadAgain)
{
    const std::string path = Write("live.csv", "1,10\n2,20\n");
    HEquation eq = MainLine("y = Lookup('live.csv', 2, 2)");
    ASSERT_NE(eq, nullptr);
    ASSERT_EQ(ErrorNumber, 0);
    Var("y")->value = 0;
    EXPECT_EQ(-EvaluateEquation(eq, 0), 20);

    Write("live.csv", "1,10\n2,25\n3,30\n");
    Touch(path, 10);
    ErrorNumber = 0;
    EXPECT_EQ(-EvaluateEquation(eq, 0), 25);
    EXPECT_EQ(LookupFileList.front()->rows, 3);

    // A broken rewrite: the record stays, empty, and the error is reported;
    // the next good version is read when the file is used again.
    Write("live.csv", "1,10\n2,x\n");
    Touch(path, 20);
    ErrorNumber = 0;
    EvaluateEquation(eq, 0);
    EXPECT_EQ(ErrorNumber, 100);
    ASSERT_EQ(LookupFileList.size(), 1u);
    EXPECT_EQ(LookupFileList.front()->loaded, 0);
    EXPECT_TRUE(LookupFileList.front()->columnList.empty());

    Write("live.csv", "1,10\n2,35\n");
    Touch(path, 30);
    ErrorNumber = 0;
    EXPECT_EQ(-EvaluateEquation(eq, 0), 35);
}

TEST_F(TableFiles, StringVariableNamesTheFile)
{
    Write("steam.csv", "1,100\n2,200\n");
    Write("water.csv", "1,7\n2,9\n");
    Fix("F$", StoreStringValue("steam.csv"));
    HEquation eq = MainLine("y = Lookup(F$, 2, 'Column2')");
    ASSERT_NE(eq, nullptr);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    Var("y")->value = 0;
    EXPECT_EQ(-EvaluateEquation(eq, 0), 200);
    Var("F$")->value = StoreStringValue("water.csv");
    ErrorNumber = 0;
    EXPECT_EQ(-EvaluateEquation(eq, 0), 9);
    // A column name that the file named at run time does not have.
    EXPECT_EQ(EvaluationError("Lookup(F$, 1, 'Nope')"), 356);
    EXPECT_EQ(EvaluationError("LookupRow(F$, 'Nope', 3)"), 68);
    Var("F$")->value = StoreStringValue("gone.csv");
    EXPECT_EQ(EvaluationError("Lookup(F$, 1, 1)"), 354);
}

TEST_F(TableFiles, RowCountsOfNamedTables)
{
    Write("rows.csv", "1\n2\n3\n");
    EXPECT_EQ(ValueOf("NLookupRows('rows.csv')"), 3);
    // A table name that no table and no file has counts 0 rows and is no error.
    EXPECT_EQ(ValueOf("NLookupRows('absent')"), 0);
    // A file's name (an extension the lookup functions read, or a folder)
    // is the file the user named: one that is not there is an error naming
    // it, never 0 rows.
    for (const char* name : {"absent.csv", "absent.TXT", "absent.lkt", "sub/absent"}) {
        EXPECT_EQ(EvaluationError("NLookupRows('" + std::string(name) + "')"), 354) << name;
        EXPECT_EQ(LoadMessageText(354), "A Lookup table or file with name " + std::string(name) + " was not found.");
    }
    testing::FakeTableWindows windows;
    windows.tables[tkLookup] = {{"Lookup 1", {"A"}, {{1, 2, 3, 4, 5, 6, 7}}}};
    windows.Install();
    EXPECT_EQ(ValueOf("NLookupRows('lookup 1')"), 7);
}

// NLookupRows finds the file the user named as Lookup does, by itself (no
// Lookup of the file read it first): a whole path whose folders are in lower
// case (they were upper-cased before the search and nothing was found), a
// path relative to the document's folder, folders with blanks, the file's
// own name in another case. A file that is there but cannot be read says
// why, as Lookup does.
TEST_F(TableFiles, RowCountsOfFilesNamedByTheirPaths)
{
    std::filesystem::create_directories(folder / "My Data" / "flows");
    Write("My Data/flows/flow.csv", "1,2\n3,4\n");
    Write("My Data/Flow Rates.CSV", "5\n6\n7\n");
    Write("My Data/head.csv", "T,P\n1,2\n");
    const std::string savedFolder = DocumentFolder;
    DocumentFolder = folder.string();
    struct Case {
        std::string name;
        real rows;
    } cases[] = {
        {(folder / "My Data" / "flows" / "flow.csv").string(), 2},
        {"My Data/flows/flow.csv", 2},
        {"./My Data/../My Data/flows/flow.csv", 2},
        {" My Data/Flow Rates.CSV ", 3},
        {"My Data/flow rates.csv", 3},
    };
    for (const Case& c : cases) {
        // A string constant holds 255 characters: a long TMPDIR can make
        // the whole path longer than an equation can name.
        if (c.name.size() > 200)
            continue;
        FreeAllLookupFiles();
        EXPECT_EQ(ValueOf("NLookupRows('" + c.name + "')"), c.rows) << c.name;
    }
    // The file once read, the same file under another spelling is the same record.
    EXPECT_EQ(ValueOf("NLookupRows('My Data/Flow Rates.CSV')"), 3);
    EXPECT_EQ(LookupFileList.size(), 1u);
    // Folders keep their case: another case is another folder, not found.
    EXPECT_EQ(EvaluationError("NLookupRows('MY DATA/flows/flow.csv')"), 354);
    EXPECT_EQ(LoadMessageText(354), "A Lookup table or file with name MY DATA/flows/flow.csv was not found.");
    // Read and refused: the reader's reason, not 0 rows.
    EXPECT_EQ(EvaluationError("NLookupRows('My Data/head.csv')"), 100);
    EXPECT_NE(ErrorText.find("row 1 (T,P) is a header line"), std::string::npos) << ErrorText;
    DocumentFolder = savedFolder;
}

} // namespace
} // namespace kav
