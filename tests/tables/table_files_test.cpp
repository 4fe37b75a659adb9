// Tables in files: the text export, the table lines of text documents,
// lookup files in their three forms, and stored Parametric tables.
#include "tests/tables/table_test_support.h"
#include "tests/runtime/message_paths.h"

#include "runtime/files.h"
#include "runtime/text_utils.h"
#include "tables/lookup_file_format.h"
#include "tables/lookup_tables.h"
#include "tables/table_data_block.h"
#include "tables/table_text_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kav::testing {
namespace {

namespace fs = std::filesystem;

class TableFiles : public TablesTest {
protected:
    fs::path folder;
    std::vector<std::string> savedIncludes;

    // The box of a file that was not read, as the program shows it: the
    // file named once (its path giving way in its middle where TMPDIR makes
    // it long), the reason whole.
    std::string NotRead(const std::string& name, const std::string& why) const
    {
        return TextNamingPath("The file ", (folder / name).string(), " was not read: " + why + ".");
    }
    // A whole message that names a file of the test's folder, as shown.
    std::string Shown(const std::string& whole) const
    {
        const std::size_t at = whole.find(folder.string());
        const std::size_t end = at == std::string::npos ? at : whole.find(" was not read", at);
        if (end == std::string::npos)
            return whole;
        return TextNamingPath(whole.substr(0, at), whole.substr(at, end - at), whole.substr(end));
    }

    void SetUp() override
    {
        TablesTest::SetUp();
        static int serial = 0;
        folder = fs::temp_directory_path() / ("kav_table_files_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::create_directories(folder);
        savedIncludes = IncludePathList;
        IncludePathList = {folder.string()};
        CurrentDocumentName = nullptr;
    }
    void TearDown() override
    {
        IncludePathList = savedIncludes;
        std::error_code ec;
        fs::permissions(folder, fs::perms::owner_all, ec);
        fs::remove_all(folder, ec);
        CurrentDocumentName = nullptr;
        TablesTest::TearDown();
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The lines of a text file (LF or CR LF line ends).
    static std::vector<std::string> SplitCrLf(const std::string& text)
    {
        std::vector<std::string> lines;
        std::size_t start = 0, end;
        while ((end = text.find('\n', start)) != std::string::npos) {
            lines.push_back(text.substr(start, end - start - (end > start && text[end - 1] == '\r' ? 1 : 0)));
            start = end + 1;
        }
        if (start < text.size())
            lines.push_back(text.substr(start));
        return lines;
    }
};

TEST_F(TableFiles, ScientificFieldLayout)
{
    EXPECT_EQ(ScientificField(1, 14), " 1.00000E+0000");
    EXPECT_EQ(ScientificField(-2.5L, 12), "-2.500E+0000");
    EXPECT_EQ(ScientificField(NotSetValue, 14), " 9.99000E+3998");
    EXPECT_EQ(ScientificField(1.25E-7L, 20), " 1.25000000000E-0007");
}

TEST_F(TableFiles, ExportWritesNamesAndRowsWithoutTheSumRow)
{
    SetSumRow(true);
    TTableWindow& w = Parametric({"A", "B"}, 3);
    w.SetmyCell(0, 1, 1, 1, 1, 1);
    w.SetmyCell(0, 1, 2, 2, 2, 1);
    ASSERT_TRUE(SaveTable(w, Path("t.txt"), false));
    const auto lines = SplitCrLf(Read("t.txt"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "A\tB");
    EXPECT_EQ(lines[1], " 1.00000E+0000\t 9.99000E+3998");

    for (const auto& [separator, expected] : {std::pair{',', "A,B"}, std::pair{';', "A;B"}}) {
        ArgumentSeparator = separator;
        ASSERT_TRUE(SaveTable(w, Path("t.csv"), false));
        EXPECT_EQ(SplitCrLf(Read("t.csv"))[0], expected);
    }
    ArgumentSeparator = ',';

    // Appending to a file that does not exist creates it; to one that does adds to it.
    ASSERT_TRUE(SaveTable(w, Path("new.txt"), true));
    ASSERT_TRUE(SaveTable(w, Path("new.txt"), true));
    EXPECT_EQ(SplitCrLf(Read("new.txt")).size(), 8u);
}

TEST_F(TableFiles, AFileThatCannotBeWrittenIsReportedAndChangesNothing)
{
    TTableWindow& w = Lookup(1, 1);
    // A folder that is a plain file cannot hold the new file, even for root.
    const std::string plain = Write("plain.txt", "old");
    EXPECT_FALSE(SaveTable(w, plain + "/t.txt", false));
    EXPECT_FALSE(WriteLookupFile(plain + "/t.lkt"));
    ASSERT_EQ(fakes.messages.boxes.size(), 2u);
    EXPECT_EQ(w.Caption, "Lookup Table");
    if (geteuid() != 0) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(SaveTable(w, plain, false));
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(Read("plain.txt"), "old");
    }
}

// SaveTable, also with /APPEND, reaches its file by the rule of saves:
// the old file of an addition is read by the same walk and link rule as the
// save that follows, so another user's link in a shared folder is neither
// read through (a private file copied out) nor written through, and the
// refusal names the link.
TEST_F(TableFiles, SaveTableAndItsAppendReachTheFileByTheRuleOfSaves)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be made only as root here";
    TTableWindow& w = Lookup(1, 1);
    const std::string secret = Write("secret.txt", "PRIVATE\n");
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const std::string planted = (shared / "table.txt").string();
    fs::create_symlink(secret, planted);
    ASSERT_EQ(::lchown(planted.c_str(), 4321, 4321), 0);
    const std::string refused = kav::testing::LinkRefusal(planted, planted, true);
    for (const bool append : {false, true}) {
        fakes.messages.boxes.clear();
        EXPECT_FALSE(SaveTable(w, planted, append)) << append;
        ASSERT_EQ(fakes.messages.boxes.size(), 1u) << append;
        EXPECT_EQ(fakes.messages.boxes[0].text, refused) << append;
        EXPECT_EQ(Read("secret.txt"), "PRIVATE\n");
        EXPECT_TRUE(fs::is_symlink(planted));
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator{}), 1);
    }
}

TEST_F(TableFiles, LookupTextTokens)
{
    struct Case {
        const char* file;
        std::vector<std::vector<real>> columns;
    };
    const real n = NotSetValue;
    const Case cases[] = {
        {"1 3\r\n1  2  3\r\n", {{1}, {2}, {3}}},
        {"1 3\r\n\t\t3\r\n", {{n}, {n}, {3}}},
        // Fewer tokens than columns: the rest come from the next line.
        {"2 3\r\n1 2\r\n3\r\n4 5 6\r\n", {{1, 4}, {2, 5}, {3, 6}}},
        // A file that ends early leaves the rest empty.
        {"2 2\r\n1 2\r\n", {{1, n}, {2, n}}},
        // Unix line ends.
        {"2 2\n1 2\n3 4\n", {{1, 3}, {2, 4}}},
        // -1: the rows are counted.
        {"-1 2\r\n1 2\r\n3 4\r\n5 6\r\n", {{1, 3, 5}, {2, 4, 6}}},
    };
    for (const Case& c : cases) {
        DisposeAll(tkLookup);
        Write("tok.txt", c.file);
        ASSERT_EQ(ReadLookupFile(Path("tok.txt")), 0) << c.file;
        TTableWindow& w = *TableWindowOf(tkLookup);
        ASSERT_EQ(w.Current().Columns(), static_cast<std::int32_t>(c.columns.size())) << c.file;
        for (std::size_t k = 0; k < c.columns.size(); ++k)
            EXPECT_EQ(ColumnValues(w, static_cast<std::int32_t>(k) + 1), c.columns[k]) << c.file << " column " << k + 1;
        EXPECT_EQ(w.TableName, "tok");
    }
}

TEST_F(TableFiles, LookupTextErrors)
{
    struct Case {
        const char* file;
        std::int32_t error;
        const char* parameter;
    };
    for (const Case c : {Case{"1 1\r\n'abc\r\n", 162, ""}, Case{"2 1\r\n1\r\n1.2.3\r\n", 355, "in row 2"}}) {
        DisposeAll(tkLookup);
        fakes.messages.boxes.clear();
        Write("bad.txt", c.file);
        EXPECT_EQ(ReadLookupFile(Path("bad.txt")), c.error);
        ASSERT_EQ(fakes.messages.boxes.size(), 1u);
        if (*c.parameter) {
            EXPECT_NE(fakes.messages.boxes[0].text.find(c.parameter), std::string::npos);
            EXPECT_NE(fakes.messages.boxes[0].text.find("bad.txt"), std::string::npos);
        }
    }
}

// The Lookup Table window reads a text file as equations do: ^Z bytes at
// its end and a carriage return after a line feed make no rows, and UTF-16
// written without its byte-order mark is refused naming that encoding.
TEST_F(TableFiles, EndMarksLineEndsAndUtf16WithoutAMarkInTheWindow)
{
    for (const auto& [name, bytes] : {std::pair<const char*, std::string>{"dos.csv", "1,2\r\n3,4\r\n\x1A\x1A"},
                                      {"lfcr.txt", "-1 2\n\r1 2\n\r3 4\n\r"}}) {
        DisposeAll(tkLookup);
        Write(name, bytes);
        ASSERT_EQ(ReadLookupFile(Path(name)), 0) << name;
        EXPECT_EQ(TableWindowOf(tkLookup)->Current().Rows, 2) << name;
        EXPECT_EQ(ColumnValues(*TableWindowOf(tkLookup), 2), (std::vector<real>{2, 4})) << name;
    }
    DisposeAll(tkLookup);
    std::string wide;
    for (const char c : std::string("1,2\r\n3,4\r\n"))
        wide += std::string{c, '\0'};
    Write("le16.csv", wide);
    fakes.messages.boxes.clear();
    EXPECT_EQ(ReadLookupFile(Path("le16.csv")), 355);
    EXPECT_EQ(TableWindowOf(tkLookup), nullptr);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, NotRead("le16.csv", "line 1 holds NUL bytes as UTF-16 (little-endian) "
                                                                "text without a byte-order mark does: save it as UTF-8, "
                                                                "or with its byte-order mark"));
}

// The header line of a data log is refused as what the form does not allow,
// in row 1, instead of as an I/O error; no table is made.
TEST_F(TableFiles, AHeaderLineIsNamedAsWhatTheFormDoesNotAllow)
{
    struct Case {
        const char* name;
        const char* file;
        const char* refusal;
    };
    const Case cases[] = {
        {"log.txt", "Time\tTemp\r\n1\t20\r\n",
         "it holds a header line in row 1 (Time Temp), which a text lookup file does not allow: its first line gives "
         "the numbers of rows and columns"},
        // A spreadsheet's line of names, refused with the way on.
        {"log.csv", "Time,Temp\r\n1,20\r\n",
         "row 1 (Time,Temp) is a header line, which a .CSV lookup file does not allow: delete it and use the names "
         "Column1, Column2, ..., or a text lookup file (.TXT), whose header lines name the columns"},
        // Words that only begin with INF are words, not infinity; a long line is shown by its start.
        {"flows.csv", "Inflow,Infiltration,Outflow\r\n1,20,3\r\n",
         "row 1 (Inflow,Infiltration,...) is a header line, which a .CSV lookup file does not allow: delete it and "
         "use the names Column1, Column2, ..., or a text lookup file (.TXT), whose header lines name the columns"},
    };
    for (const Case& c : cases) {
        DisposeAll(tkLookup);
        fakes.messages.boxes.clear();
        Write(c.name, c.file);
        EXPECT_EQ(ReadLookupFile(Path(c.name)), 355) << c.name;
        ASSERT_EQ(fakes.messages.boxes.size(), 1u) << c.name;
        EXPECT_EQ(fakes.messages.boxes[0].text, NotRead(c.name, c.refusal));
        EXPECT_EQ(TableWindowOf(tkLookup), nullptr);
        LookupTableData data;
        EXPECT_FALSE(ReadLookupTextFile(Path(c.name), data));
        EXPECT_EQ(ErrorNumber, 100);
        EXPECT_EQ(ErrorText, c.refusal);
        ErrorNumber = 0;
    }
    // Values that are no counts are no header line: the I/O error as before.
    fakes.messages.boxes.clear();
    Write("values.txt", "1.5 2.5\r\n");
    EXPECT_EQ(ReadLookupFile(Path("values.txt")), 100);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "Unexpected I/O error: number 100");
}

TEST_F(TableFiles, StringTokensMakeAStringColumn)
{
    Write("s.txt", "2 2\r\n1 'steam table'\r\n2 'air'\r\n");
    ASSERT_EQ(ReadLookupFile(Path("s.txt")), 0);
    const TTableRec& t = TableWindowOf(tkLookup)->Current();
    EXPECT_EQ(t.Column(2)->FormatKind, nfString);
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(t.Column(2)->Value(1))), "steam table");
}

TEST_F(TableFiles, LookupTextRoundTrip)
{
    TTableWindow& w = Lookup(3, 20, "Props");
    w.Current().Column(1)->Name = "T\r[C]";
    w.Current().Column(1)->SetFormat({nfFixed, 0, 0});
    w.Current().Column(2)->Name = "P";
    w.Current().Column(2)->SetFormat({nfExponential, 9, 0});
    w.Current().Column(3)->Name = "Fluid";
    w.Current().Column(3)->SetFormat({nfString, 3, 0});
    for (std::int32_t r = 1; r <= 20; ++r) {
        w.SetmyCell(0, -1, r * 1.5L, r, 1, 0);
        w.SetmyCell(0, -1, r * 1000.25L, r, 2, 0);
        w.SetmyCell(0, -1, StoreStringValue("f" + std::to_string(r)), r, 3, 0);
    }
    ASSERT_TRUE(WriteLookupFile(Path("props.txt")));
    EXPECT_EQ(w.Caption, "Lookup Table: " + Path("props.txt"));
    const auto lines = SplitCrLf(Read("props.txt"));
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0], "20 -3");
    EXPECT_EQ(lines[1], "F0 T [C]");
    EXPECT_EQ(lines[2], "E9 P");
    EXPECT_EQ(lines[3], "S3 Fluid");
    EXPECT_EQ(lines[4].back(), '\t');

    // The file's name is the table's (message 655: replace it).
    fakes.messages.answers.push_back(platform::MsgButton::OK);
    ASSERT_EQ(ReadLookupFile(Path("props.txt")), 0);
    ASSERT_EQ(TableWindowOf(tkLookup)->TabCount(), 1);
    const TTableRec& back = TableWindowOf(tkLookup)->Current();
    EXPECT_EQ(TableWindowOf(tkLookup)->TableName, "props");
    EXPECT_EQ(back.Column(1)->Name, "T\r[C]");
    EXPECT_EQ(back.Column(1)->Format(), (NumberFormat{nfFixed, 0, 0}));
    EXPECT_EQ(back.Column(2)->Format(), (NumberFormat{nfExponential, 9, 0}));
    EXPECT_EQ(back.Column(3)->FormatKind, nfString);
    EXPECT_NEAR(static_cast<double>(back.Column(2)->Value(7)), 7001.75, 1e-6);
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(back.Column(3)->Value(20))), "f20");
    EXPECT_EQ(back.SourceFile, Path("props.txt"));
    EXPECT_NE(back.SourceFileDate, 0);
}

// Text files for other programs are UTF-8: a degree sign in a column's units
// goes out as UTF-8 and comes back the same; a file keeps its line ends; an
// export added to a file of the program's older form makes it UTF-8 whole.
TEST_F(TableFiles, TextFilesAreUtf8AndReadBack)
{
    TTableWindow& w = Lookup(1, 2, "Degrees");
    w.Current().Column(1)->Name = "T\r[\xB0" "C]";
    w.SetmyCell(0, -1, 20, 1, 1, 0);
    w.SetmyCell(0, -1, 30, 2, 1, 0);
    ASSERT_TRUE(WriteLookupFile(Path("deg.txt")));
    const std::string written = Read("deg.txt");
    EXPECT_NE(written.find("A3 T [\xC2\xB0" "C]\n"), std::string::npos) << written;
    EXPECT_EQ(written.find('\r'), std::string::npos);
    ASSERT_TRUE(WriteLookupFile(Path("deg.csv")));
    fakes.messages.answers.push_back(platform::MsgButton::OK);
    ASSERT_EQ(ReadLookupFile(Path("deg.txt")), 0);
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Column(1)->Name, "T\r[\xB0" "C]");
    LookupTableData data;
    ASSERT_TRUE(ReadLookupTextFile(Path("deg.txt"), data));
    ASSERT_EQ(data.columnList.size(), 1u);
    EXPECT_EQ(data.columnList[0].name, "T");
    EXPECT_NE(data.columnList[0].units.find('\xB0'), std::string::npos) << data.columnList[0].units;

    // A file with CR LF line ends keeps them.
    Write("crlf.txt", "old\r\n");
    ASSERT_TRUE(WriteLookupFile(Path("crlf.txt")));
    EXPECT_NE(Read("crlf.txt").find("A3 T [\xC2\xB0" "C]\r\n"), std::string::npos);

    // The text export, added to a file in the older form.
    Write("old.txt", "T [\xB0" "C]\r\n");
    ASSERT_TRUE(SaveTable(*TableWindowOf(tkLookup), Path("old.txt"), true));
    const auto lines = SplitCrLf(Read("old.txt"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "T [\xC2\xB0" "C]");
    EXPECT_EQ(lines[1], "T[\xC2\xB0" "C]");
    EXPECT_NE(Read("old.txt").find("\r\n"), std::string::npos);
}

// The text export that replaces a file takes that file's first line end
// and its byte-order mark, whatever its size: a file beyond what a text file
// is read to (16 MB) was once replaced as a new file, with LF.
TEST_F(TableFiles, AReplacedFileGivesItsLineEndsAndMarkWhateverItsSize)
{
    TTableWindow& w = Lookup(1, 2, "Degrees");
    w.Current().Column(1)->Name = "T\r[\xB0" "C]";
    w.SetmyCell(0, -1, 20, 1, 1, 0);
    const std::string mark = "\xEF\xBB\xBF";
    const std::string slice(std::size_t{64} << 10, 'x');  // the reader's slice
    const std::string large(std::size_t{17} << 20, 'x');  // beyond 16 MB
    const struct {
        const char* name;
        std::string old, lineEnd;
        bool marked;
    } cases[] = {
        {"crlf", "a\r\nb\n", "\r\n", false},
        {"cr", "a\rb\r\n", "\r", false},
        {"cr_at_end", "a\r", "\r", false},
        {"none", "abc", "\n", false},
        {"marked", mark + "a\r\n", "\r\n", true},
        {"cr_lf_across_slices", slice.substr(1) + "\r\n", "\r\n", false},
        {"large_crlf", large + "\r\n", "\r\n", false},
        {"large_marked_cr", mark + "a\r" + large, "\r", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".txt";
        Write(file, c.old);
        ASSERT_TRUE(SaveTable(w, Path(file), false));
        const std::string lines = "T[\xC2\xB0" "C]" + c.lineEnd + " 2.00000E+0001" + c.lineEnd +
                                  " 9.99000E+3998" + c.lineEnd;
        EXPECT_EQ(Read(file), (c.marked ? mark : std::string()) + lines);
    }
}

TEST_F(TableFiles, HeaderLines)
{
    Write("h.txt", "1 -3\r\nf3 T [C]\r\nx4 P\r\nE  Q \x01\r\n1 2 3\r\n");
    ASSERT_EQ(ReadLookupFile(Path("h.txt")), 0);
    const TTableRec& t = TableWindowOf(tkLookup)->Current();
    EXPECT_EQ(t.Column(1)->Name, "T\r[C]");
    EXPECT_EQ(t.Column(1)->Format(), (NumberFormat{nfFixed, 3, 0}));
    EXPECT_EQ(t.Column(2)->Name, "P");
    EXPECT_EQ(t.Column(2)->Format(), (NumberFormat{nfAutomatic, 4, 0}));
    EXPECT_EQ(t.Column(3)->Name, "Q");
    EXPECT_EQ(t.Column(3)->Format(), (NumberFormat{nfExponential, 3, 0}));
    EXPECT_EQ(t.Column(3)->Value(1), 3);
    // Two header lines and a counted row count.
    Write("h2.txt", "-1 -2\r\nA3 X\r\nA3 Y\r\n1 2\r\n3 4\r\n");
    ASSERT_EQ(ReadLookupFile(Path("h2.txt")), 0);
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Rows, 2);
}

TEST_F(TableFiles, CsvColumnsComeFromTheFirstLine)
{
    for (const auto& [separator, text] : {std::pair{',', "1,2,3,\r\n4,5,6,\r\n"}, std::pair{';', "1,5;2;3\r\n4;5;6\r\n"}}) {
        DisposeAll(tkLookup);
        ArgumentSeparator = separator;
        LocaleDecimalSeparator = separator == ';' ? ',' : '.';
        Write("c.csv", text);
        ASSERT_EQ(ReadLookupFile(Path("c.csv")), 0);
        const TTableRec& t = TableWindowOf(tkLookup)->Current();
        EXPECT_EQ(t.Columns(), 3);
        EXPECT_EQ(t.Rows, 2);
        EXPECT_EQ(t.Column(3)->Value(2), 6);
        ASSERT_TRUE(WriteLookupFile(Path("out.csv")));
        EXPECT_EQ(SplitCrLf(Read("out.csv"))[1].back(), separator);
    }
}

TEST_F(TableFiles, LookupFilesReadBackUnderTheOtherSeparator)
{
    // With a decimal comma, an ordinary comma-separated file was refused
    // ("IO error in row 1") that Lookup() read, and a file saved with ";" and
    // decimal commas could not be read under a decimal point.
    struct Setting {
        char argument, decimal;
    };
    const Setting point{',', '.'}, comma{';', ','};
    auto use = [](Setting s) {
        ArgumentSeparator = s.argument;
        LocaleDecimalSeparator = s.decimal;
    };
    for (const Setting reader : {point, comma}) {
        use(reader);
        DisposeAll(tkLookup);
        Write("plain.csv", "1.5,2\r\n3,4.25\r\n");
        ASSERT_EQ(ReadLookupFile(Path("plain.csv")), 0) << reader.decimal;
        const TTableRec& t = TableWindowOf(tkLookup)->Current();
        ASSERT_EQ(t.Columns(), 2) << reader.decimal;
        EXPECT_EQ(t.Column(1)->Value(1), 1.5L) << reader.decimal;
        EXPECT_EQ(t.Column(2)->Value(2), 4.25L) << reader.decimal;
    }
    // Written in one setting, read in the other, in each form.
    for (const char* name : {"w.csv", "w.txt"}) {
        for (const auto& [writer, reader] : {std::pair{comma, point}, std::pair{point, comma}}) {
            use(writer);
            DisposeAll(tkLookup);
            TTableWindow& w = Lookup(2, 2, "W");
            w.SetmyCell(0, -1, 1.5L, 1, 1, 0);
            w.SetmyCell(0, -1, -2.25E-7L, 2, 2, 0);
            ASSERT_TRUE(WriteLookupFile(Path(name)));
            use(reader);
            DisposeAll(tkLookup);
            ASSERT_EQ(ReadLookupFile(Path(name)), 0) << name << " written under " << writer.decimal;
            const TTableRec& t = TableWindowOf(tkLookup)->Current();
            ASSERT_EQ(t.Columns(), 2) << name;
            EXPECT_EQ(t.Column(1)->Value(1), 1.5L) << name << " written under " << writer.decimal;
            EXPECT_EQ(t.Column(2)->Value(2), -2.25E-7L) << name << " written under " << writer.decimal;
        }
    }
    use(point);
}

TEST_F(TableFiles, NumbersInAStringColumnAreWrittenWithoutCastingThem)
{
    // A string in a column makes it a string column; its numbers stay as
    // read, and writing the table took an infinity or 1E300 as a string
    // index by a cast out of the 64-bit range.
    Write("mixed.csv", "INF\r\n'c'\r\n1E300\r\n\r\n");
    ASSERT_EQ(ReadLookupFile(Path("mixed.csv")), 0);
    ASSERT_TRUE(WriteLookupFile(Path("mixed.txt")));
    const auto lines = SplitCrLf(Read("mixed.txt"));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[2], "'??'\t");
    EXPECT_EQ(lines[3], "'c'\t");
    EXPECT_EQ(lines[4], "'??'\t");
    EXPECT_EQ(lines[5], "''\t");
}

TEST_F(TableFiles, LookupTablesKeepToWhatAFileStores)
{
    // Rows beyond the 16-bit counts of stored tables are refused where a
    // Lookup table is made or grown.
    Write("rows.txt", "40000 1\r\n1\r\n");
    EXPECT_EQ(ReadLookupFile(Path("rows.txt")), 355);
    EXPECT_EQ(TableWindowOf(tkLookup), nullptr);
    Write("huge.txt", "2147483649 1\r\n1\r\n");
    EXPECT_EQ(ReadLookupFile(Path("huge.txt")), 355);
    // A few bytes may not make a table of gigabytes: the columns are those
    // the window's dialogs allow. The refusal says which limit the file passes.
    Write("wide.txt", "32767 32767\r\n");
    fakes.messages.boxes.clear();
    EXPECT_EQ(ReadLookupFile(Path("wide.txt")), 355);
    EXPECT_EQ(TableWindowOf(tkLookup), nullptr);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, Shown("The file " + Path("wide.txt") +
                                                " was not read: it has 32767 columns, more than the 1000 a lookup "
                                                "table holds."));
    // Plain decimal commas read as the equations read them.
    Write("commas.txt", "2 2\r\n1,5 2,5\r\n3,5 4,5\r\n");
    ASSERT_EQ(ReadLookupFile(Path("commas.txt")), 0);
    EXPECT_EQ(ColumnValues(*TableWindowOf(tkLookup), 2), (std::vector<real>{2.5L, 4.5L}));
    // A file that could be either is refused, saying why.
    Write("either.txt", "2 2\r\n1,5 2\r\n3,4\r\n");
    fakes.messages.boxes.clear();
    EXPECT_EQ(ReadLookupFile(Path("either.txt")), 100);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text,
              Shown("The file " + Path("either.txt") + " was not read: " + kLookupUndecidedCommas + "."));
    // Commas each followed by three digits may be thousands: refused.
    Write("thousands.txt", "1 2\r\n1,500\t2,300\r\n");
    EXPECT_EQ(ReadLookupFile(Path("thousands.txt")), 100);
    // A first line of 999 commas and 32,766 empty lines would make 32.7
    // million empty cells of 33 KB: no more cells than the bytes hold.
    Write("hollow.csv", std::string(999, ',') + std::string(32767, '\n'));
    fakes.messages.boxes.clear();
    EXPECT_EQ(ReadLookupFile(Path("hollow.csv")), 355);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, Shown("The file " + Path("hollow.csv") +
                                                " was not read: it has 32767 rows of 999 values, more than its 33766 "
                                                "bytes can hold."));
    DisposeAll(tkLookup);
    ASSERT_TRUE(NewLookupTable("Big", 1000000, 1));
    TTableWindow& w = *TableWindowOf(tkLookup);
    EXPECT_EQ(w.Current().Rows, 32767);
    fakes.messages.boxes.clear();
    EXPECT_FALSE(w.InsertTableRows(5, 1));
    EXPECT_EQ(w.Current().Rows, 32767);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_NE(fakes.messages.boxes[0].text.find("32767"), std::string::npos);

    // A Parametric table may have more runs than a file stores: a stored
    // table file and a document of it are refused, never written wrong.
    Parametric({"A"}, 40000);
    EXPECT_EQ(OversizedTableText({tkParametric, tkLookup}),
              "The Parametric table 'Table 1' has 40000 rows; a file stores at most 32767 rows of a table.");
    EXPECT_EQ(OversizedTableText({tkLookup}), "");
    fakes.messages.boxes.clear();
    EXPECT_FALSE(StoreTable(Path("big.par"), 0, 0, 100, 100));
    EXPECT_FALSE(fs::exists(Path("big.par")));
    EXPECT_EQ(fakes.messages.boxes.size(), 1u);
}

TEST_F(TableFiles, ANameClashAsksWhetherToReplace)
{
    Write("data.csv", "1,2\r\n");
    ASSERT_EQ(ReadLookupFile(Path("data.csv")), 0);
    TTableWindow& w = *TableWindowOf(tkLookup);
    w.SetmyCell(0, -1, 99, 1, 1, 0);
    Write("data.csv", "5,6\r\n");

    fakes.messages.answers.push_back(platform::MsgButton::Cancel);
    EXPECT_EQ(ReadLookupFile(Path("data.csv")), 0);
    EXPECT_EQ(ErrorNumber, 58);
    ASSERT_EQ(w.TabCount(), 1);
    EXPECT_EQ(w.Current().Column(1)->Value(1), 99);

    fakes.messages.answers.push_back(platform::MsgButton::OK);
    ErrorNumber = 0;
    EXPECT_EQ(ReadLookupFile(Path("data.csv")), 0);
    ASSERT_EQ(w.TabCount(), 1);
    EXPECT_EQ(w.Current().Column(1)->Value(1), 5);
    ASSERT_EQ(fakes.messages.boxes.size(), 2u);
    EXPECT_NE(fakes.messages.boxes[0].text.find("data"), std::string::npos);
}

TEST_F(TableFiles, BinaryLookupFiles)
{
    TTableWindow& w = Lookup(2, 3, "Bin");
    w.SetmyCell(0, -1, 9.99E+98L, 1, 1, 0);
    w.SetmyCell(0, -1, 2, 2, 1, 0);
    ASSERT_TRUE(WriteLookupFile(Path("bin.lkt")));
    const std::string bytes = Read("bin.lkt");
    EXPECT_EQ(bytes.substr(0, 7), "\x06W6.111");
    DisposeAll(tkLookup);

    ASSERT_EQ(ReadLookupFile(Path("bin.lkt")), 0);
    TTableWindow& back = *TableWindowOf(tkLookup);
    EXPECT_EQ(back.TableName, "bin");
    EXPECT_EQ(back.Current().Column(1)->Value(1), NotSetValue);  // lookup files are read as old files
    EXPECT_EQ(back.Current().Column(1)->Value(2), 2);

    // A file cut short leaves no table and is reported.
    Write("cut.lkt", bytes.substr(0, bytes.size() - 40));
    fakes.messages.boxes.clear();
    EXPECT_EQ(ReadLookupFile(Path("cut.lkt")), 355);
    EXPECT_EQ(back.TabCount(), 1);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_NE(fakes.messages.boxes[0].text.find("cut.lkt"), std::string::npos);

    ErrorNumber = 0;
    EXPECT_EQ(ReadLookupFile(Path("absent.lkt")), 0);
    EXPECT_EQ(ErrorNumber, 374);
}

TEST_F(TableFiles, NewLookupTableNames)
{
    EXPECT_EQ(ProposedLookupTitle(), "Lookup 1");
    ASSERT_TRUE(NewLookupTable("  Steam ", 20, 2));
    EXPECT_EQ(ProposedLookupTitle(), "Lookup 2");
    TTableWindow& w = *TableWindowOf(tkLookup);
    EXPECT_EQ(w.TableName, "Steam");
    EXPECT_EQ(w.Current().Rows, 20);
    EXPECT_EQ(w.Current().Column(2)->Name, "Column2");
    EXPECT_TRUE(w.Child().Shown());
    for (const char* refused : {"", "   ", "STEAM"}) {
        fakes.messages.boxes.clear();
        EXPECT_FALSE(NewLookupTable(refused, 2, 2)) << refused;
        ASSERT_EQ(fakes.messages.boxes.size(), 1u);
        EXPECT_NE(fakes.messages.boxes[0].text.find("Lookup Table"), std::string::npos);
    }
}

// Every cell of a table of the window is made: its tables hold no more
// values in all than a lookup file may make (their columns' records are
// counted apart). A file or a new table that does not fit is refused, or
// made as large as fits and said so; the bound admits itself.
TEST_F(TableFiles, TheLookupWindowHoldsNoMoreValuesInAllThanAFileMayMake)
{
    ASSERT_TRUE(NewLookupTable("A", 32767, 125));  // 32,767 x 125 = 4,095,875: 98,429 left
    std::string row;
    for (int k = 0; k < 100; ++k)
        row += k + 1 < 100 ? "1," : "1\r\n";
    std::string rows984;
    for (int r = 0; r < 984; ++r)
        rows984 += row;
    std::string rows1000 = rows984;
    for (int r = 984; r < 1000; ++r)
        rows1000 += row;
    Write("over.csv", rows1000);
    fakes.messages.boxes.clear();
    EXPECT_EQ(ReadLookupFile(Path("over.csv")), 355);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text,
              Shown("The file " + Path("over.csv") +
                  " was not read: it has 1000 rows of 100 values, 100000 in all, more than the 98429 that the tables "
                  "and plots can still take (they hold at most 4194304 values in all)."));
    EXPECT_EQ(TableWindowOf(tkLookup)->TabCount(), 1);
    Write("fits.csv", rows984);  // 984 x 100 = 98,400: 29 left
    ErrorNumber = 0;
    ASSERT_EQ(ReadLookupFile(Path("fits.csv")), 0) << ErrorNumber;
    EXPECT_EQ(TableWindowOf(tkLookup)->TabCount(), 2);

    fakes.messages.boxes.clear();
    ASSERT_TRUE(NewLookupTable("B", 10, 10));  // 2 x 10 = 20: 9 left
    TTableWindow& w = *TableWindowOf(tkLookup);
    EXPECT_EQ(w.Current().Rows, 2);
    EXPECT_EQ(w.Current().Columns(), 10);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "The Lookup table B was made with 2 rows and 10 columns in place of 10 by "
                                            "10: the tables and plots hold at most 4194304 values in all.");
    EXPECT_EQ(fakes.messages.boxes[0].kind, 1);
    ASSERT_TRUE(WriteLookupFile(Path("b.lkt")));

    fakes.messages.boxes.clear();
    EXPECT_FALSE(NewLookupTable("C", 1, 10));
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "The Lookup table C was not made: it has 1 row of 10 values, 10 in all, "
                                            "more than the 9 that the tables and plots can still take (they hold at "
                                            "most 4194304 values in all).");
    fakes.messages.boxes.clear();
    EXPECT_EQ(ReadLookupFile(Path("b.lkt")), 355);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, Shown("The file " + Path("b.lkt") +
                                                " was not read: it holds 2 rows of 10 values, more than the 9 that can "
                                                "be made."));
    EXPECT_EQ(w.TabCount(), 3);
}

// A table of as many values as a lookup file may make opens whatever its
// shape: the budget counts its values, and its columns' records apart. The
// last program opened 32,767 x 128 and 4,194 x 1,000; with each column
// counted as 16 values more, both were refused.
TEST_F(TableFiles, ATableOfAsManyValuesAsAFileMayMakeOpensWhole)
{
    fakes.messages.boxes.clear();
    ASSERT_TRUE(NewLookupTable("Wide", 4194, 1000));
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Rows, 4194);
    DisposeAll(tkLookup);
    ASSERT_TRUE(NewLookupTable("Deep", 32767, 128));
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Rows, 32767);
    EXPECT_TRUE(fakes.messages.boxes.empty()) << fakes.messages.boxes[0].text;
    TableWindowOf(tkLookup)->Current().Column(128)->Values[32766] = 5;
    ASSERT_TRUE(WriteLookupFile(Path("deep.lkt")));
    DisposeAll(tkLookup);
    ASSERT_EQ(ReadLookupFile(Path("deep.lkt")), 0) << ErrorNumber;
    const TTableRec& t = TableWindowOf(tkLookup)->Current();
    EXPECT_EQ(t.Rows, 32767);
    EXPECT_EQ(t.Columns(), 128);
    EXPECT_EQ(t.Column(128)->Value(32767), 5);
    EXPECT_TRUE(fakes.messages.boxes.empty()) << fakes.messages.boxes[0].text;
}

// The window reads what the equations read: text of every encoding with
// its byte-order mark and lines ended by a carriage return alone. A binary
// file that holds more than a table and its 8 bytes is refused, as is a
// text cell longer than a cell holds (255 characters, as documents and
// .LKT files store it), naming the cell: never cut without a word.
TEST_F(TableFiles, TheWindowReadsWhatItCanAndNamesWhatItRefuses)
{
    std::string le16 = "\xFF\xFE";
    for (const char c : std::string("1,2\r\n3,4\r\n"))
        le16 += std::string{c, '\0'};
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"wide.csv", le16}, {"mac.csv", "1,2\r3,4\r"},
                                      {"old.txt", "2 2\r1 2\r3 4\r"}}) {
        Write(name, bytes);
        ErrorNumber = 0;
        ASSERT_EQ(ReadLookupFile(Path(name)), 0) << name << ": " << ErrorText;
        const TTableRec& t = TableWindowOf(tkLookup)->Current();
        EXPECT_EQ(t.Rows, 2) << name;
        ASSERT_EQ(t.Columns(), 2) << name;
        EXPECT_EQ(t.Column(2)->Value(2), 4) << name;
    }

    Write("ff.lkt", std::string(100000, '\xFF'));
    const std::int32_t tabs = TableWindowOf(tkLookup)->TabCount();
    fakes.messages.boxes.clear();
    EXPECT_EQ(ReadLookupFile(Path("ff.lkt")), 355);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text,
              Shown("The file " + Path("ff.lkt") +
                  " was not read: its table (1 row of 1 value) ends at byte 85 of its 100000, where a lookup file "
                  "ends 8 bytes after its table: it is a file of another kind, or a damaged one."));
    EXPECT_EQ(TableWindowOf(tkLookup)->TabCount(), tabs);

    const std::string longText(256, 'a');
    Write("long.csv", "1,'ok'\r\n2,'" + longText + "'\r\n");
    fakes.messages.boxes.clear();
    ErrorNumber = 0;
    EXPECT_EQ(ReadLookupFile(Path("long.csv")), 100);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, Shown("The file " + Path("long.csv") +
                                                " was not read: row 2, column 2 holds a text of 256 characters, more "
                                                "than the 255 a table cell holds."));
    // 255 characters are a cell, and are written back whole.
    Write("long.csv", "1,'ok'\r\n2,'" + longText.substr(1) + "'\r\n");
    ErrorNumber = 0;
    ASSERT_EQ(ReadLookupFile(Path("long.csv")), 0) << ErrorText;
    ASSERT_TRUE(WriteLookupFile(Path("back.csv")));
    EXPECT_NE(Read("back.csv").find("'" + longText.substr(1) + "'"), std::string::npos);
}

TEST_F(TableFiles, StoredParametricTables)
{
    static std::string document;
    CurrentDocumentName = [] { return document; };
    document = "/home/u/PUMP.KAV";
    TTableWindow& w = Parametric({"X", "Y"}, 2);
    w.SetmyCell(0, 1, 4, 2, 1, 1);
    ASSERT_TRUE(StoreTable(Path("runs.par"), 10, 20, 300, 200));
    DisposeAll(tkParametric);

    // Another document asks first; No leaves everything.
    document = "/home/u/fan.kav";
    std::int32_t rect[4] = {};
    fakes.messages.answers.push_back(platform::MsgButton::No);
    EXPECT_FALSE(RetrieveTable(Path("runs.par"), rect));
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, LoadMessageText(395));
    EXPECT_EQ(TableWindowOf(tkParametric), nullptr);

    document = "/elsewhere/pump.kav";
    ASSERT_TRUE(RetrieveTable(Path("runs.par"), rect));
    EXPECT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(rect[0], 10);
    EXPECT_EQ(rect[3], 200);
    TTableWindow& back = *TableWindowOf(tkParametric);
    EXPECT_EQ(back.TableName, "runs");
    EXPECT_EQ(back.Current().Column(1)->Value(2), 4);
    EXPECT_EQ(back.Current().Column(1)->Flag(2), 1);
}

TEST_F(TableFiles, TextDocumentTableLines)
{
    TTableWindow& w = Lookup(2, 2, "L");
    w.Current().Column(1)->Name = "T\r[C]";
    w.SetmyCell(0, -1, 1.5L, 1, 1, 0);
    const std::string text = WriteTable(w, true);
    const auto lines = SplitCrLf(text);
    ASSERT_EQ(lines.size(), 1u + 6u + 4u);
    EXPECT_EQ(lines[0], "2 2");
    EXPECT_EQ(lines[1], "T[C]");
    EXPECT_EQ(lines[7], "0  1.50000000000E+0000");

    // Read back with flags; an old file's 9.99E+98 is an empty cell.
    std::string cells = "1  2.0\r\n0  9.99E+98\r\n1 3\r\n0 4\r\n";
    DisposeAll(tkLookup);
    TTableWindow& r = Lookup(2, 2);
    std::size_t pos = 0;
    ASSERT_TRUE(ReadTable(r, cells, pos, true, "doc.txt"));
    EXPECT_EQ(ColumnValues(r, 1), (std::vector<real>{2, 3}));
    EXPECT_EQ(ColumnValues(r, 2), (std::vector<real>{NotSetValue, 4}));
}

TEST_F(TableFiles, ReadOnlyLookupFilesHaveADate)
{
    Write("ro.csv", "1,2\r\n");
    chmod(Path("ro.csv").c_str(), 0444);
    ASSERT_EQ(ReadLookupFile(Path("ro.csv")), 0);
    EXPECT_NE(TableWindowOf(tkLookup)->Current().SourceFileDate, 0);
}

} // namespace
} // namespace kav::testing
