// $Import, $COMMON, $OpenLookup, $Export, $SaveLookup and $IntegralTable
// through the compiler and the solver.
#include "tests/tables/engine_support.h"
#include "runtime/text_utils.h"
#include "tests/runtime/message_paths.h"
#include "platform/testing/file_size_limit.h"

#include "compiler/table_directives.h"
#include "compiler/variable_ranges.h"
#include "diagram/diagram_records.h"
#include "diagram/diagram_services.h"
#include "tables/lookup_tables.h"
#include "tables/integral_table.h"
#include "tables/table_text_files.h"
#include "tables/value_budget.h"
#include "settings/shell_state.h"
#include "shell/macro_language.h"

#include <sys/resource.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kav::testing {
namespace {

class TableDirectives : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ForgetWrittenFiles();
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    real Value(const std::string& name) const
    {
        const TVariableRec* v = Variable(name);
        return v ? v->value : NotSetValue;
    }
};

TEST_F(TableDirectives, RangeItems)
{
    struct Case {
        const char* item;
        std::vector<std::string> names;
        std::int32_t error;
    };
    const Case cases[] = {
        {"t[1..3]", {"t[1]", "t[2]", "t[3]"}, 0},
        {"a[2,1..2]", {"a[2,1]", "a[2,2]"}, 0},
        {"y[1..2,1..3]", {"y[1,1]", "y[1,2]", "y[1,3]", "y[2,1]", "y[2,2]", "y[2,3]"}, 0},
        {"c[1..2,1..1,0..1]", {"c[1,1,0]", "c[1,1,1]", "c[2,1,0]", "c[2,1,1]"}, 0},
        {"z[3..1]", {}, 0},
        {"w[1..2,1..2,1..2,1..2]", {}, 266},
        {"x[1..n]", {}, 265},
        {"x1..3", {}, 3},
        {"x[1..99999999]", {}, 265},
    };
    for (const Case& c : cases) {
        ErrorNumber = 0;
        std::vector<std::string> names;
        const bool ok = ExpandRangeItem(c.item, names);
        EXPECT_EQ(ok, c.error == 0) << c.item;
        EXPECT_EQ(ErrorNumber, c.error) << c.item;
        if (ok) {
            EXPECT_EQ(names, c.names) << c.item;
        }
    }
    ErrorNumber = 0;
    std::string list = "  a[1,2] b,c";
    EXPECT_EQ(NextListItem(list), "a[1,2]");
    EXPECT_EQ(NextListItem(list), "b");
    EXPECT_EQ(NextListItem(list), "c");
}

TEST_F(TableDirectives, ImportFromAFile)
{
    WriteFile("data.txt", "1 2\r\n3, 4=5 6\r\n");
    Solve("$Import 'data.txt' a b c x[1..3]\ny = a + b + c + x[1] + x[2] + x[3]\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Value("a"), 1);
    EXPECT_EQ(Value("c"), 3);
    EXPECT_EQ(Value("x[3]"), 6);
    EXPECT_EQ(Value("y"), 1 + 2 + 3 + 4 + 5 + 6);
    EXPECT_EQ(Variable("a")->listPosition, -1);
}

// $Export writes UTF-8 with the line ends of the file it adds to, and
// $Import reads UTF-8 (a byte-order mark skipped) as well as the older form.
TEST_F(TableDirectives, ExportAndImportTextInUtf8)
{
    Solve("$Export 'names.csv' s$ x\ns$ = 'caf\xE9'\nx = 2\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Read("names.csv"), "'caf\xC3\xA9',2.00000000E+00\n");
    WriteFile("crlf.csv", "first\r\n");
    Solve("$Export /A 'crlf.csv' x\nx = 3\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Read("crlf.csv"), "first\r\n3.00000000E+00\r\n");

    // "/A" to a file of an earlier version or a Windows peer (Windows-1252)
    // adds in its encoding, so that the whole file reads back: never
    // "Caf\xC3\xA9" beside "Th\xE9" (an accent 64 KB in, past the first slice).
    WriteFile("old.txt", "-1 -2\r\nA4 s$\r\nA4 x\r\n" + std::string(70000, ' ') + "\r\n'Th\xE9',1\r\n");
    const std::string lines = "$Export /A 'old.txt' s$ x\ns$ = 'Caf\xE9'\nx = 2\n";
    Solve(lines);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    Solve(lines);
    const std::string added = "'Caf\xE9',2.00000000E+00\r\n";
    EXPECT_EQ(Read("old.txt").substr(Read("old.txt").size() - 2 * added.size()), added + added);
    WriteFile("old.txt", "-1 -2\r\nA4 s$\r\nA4 x\r\n'Th\xE9',1\r\n");
    Solve(lines);
    Solve("w$ = Lookup$('old.txt', 2, 's$')\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(Value("w$"))), "Caf\xE9");
    // A file in UTF-8 (or plain ASCII) takes UTF-8.
    WriteFile("new.txt", "-1 -2\r\nA4 s$\r\nA4 x\r\n'Th\xC3\xA9',1\r\n");
    Solve("$Export /A 'new.txt' s$ x\ns$ = 'Caf\xE9'\nx = 2\n");
    EXPECT_NE(Read("new.txt").find("'Caf\xC3\xA9',2.00000000E+00\r\n"), std::string::npos);

    for (const std::string& bytes : {std::string("\xEF\xBB\xBF" "caf\xC3\xA9 4\n"), std::string("caf\xE9 4\r\n")}) {
        WriteFile("in.txt", bytes);
        Solve("$Import 'in.txt' t$ y\nz = y + 1\n");
        ASSERT_EQ(ErrorNumber, 0) << ErrorText;
        EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(Value("t$"))), "caf\xE9");
        EXPECT_EQ(Value("z"), 5);
    }
}

TEST_F(TableDirectives, ImportErrors)
{
    struct Case {
        const char* text;
        std::int32_t error;
        const char* parameter;
    };
    WriteFile("bad.txt", "1 abc\r\n");
    const Case cases[] = {
        {"$Import CLIPBOARD t\ny = t\n", 654, "Clipboard"},
        {"$Import name$ p\ny = p\n", 566, "name$"},
        {"$Import 'bad.txt' p q\ny = p + q\n", 368, "bad.txt"},
        {"$Import 'none.txt' p\ny = p\n", 374, "none.txt"},
        {"$Import 'bad.txt' p\n$Import 'bad.txt' p q r\ny = p\n", 368, ""},
    };
    for (const Case& c : cases) {
        ResetForNewProblem();
        fakes.messages.boxes.clear();
        fakes.clipboard.Clear();
        Solve(c.text);
        EXPECT_EQ(ErrorNumber, c.error) << c.text;
        ASSERT_FALSE(fakes.messages.boxes.empty()) << c.text;
        EXPECT_NE(fakes.messages.boxes.back().text.find(c.parameter), std::string::npos) << fakes.messages.boxes.back().text;
    }
    // The clipboard's text, line after line.
    ResetForNewProblem();
    fakes.clipboard.SetText("7\r\n8\r\n");
    Solve("$Import CLIPBOARD s t\ny = s*t\n");
    EXPECT_EQ(Value("y"), 56);
}

TEST_F(TableDirectives, CommonVariablesOfModulesAndFunctions)
{
    Solve("FUNCTION f(x)\n$COMMON h\nf := x + h\nEND\n"
          "MODULE M(a : b)\n$COMMON g\nb = a*g\nEND\n"
          "g = 2\nh = 10\nCALL M(3 : y)\nz = f(1)\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText << " " << (fakes.messages.boxes.empty() ? "" : fakes.messages.boxes.back().text);
    EXPECT_EQ(Value("y"), 6);
    EXPECT_NEAR(static_cast<double>(Value("z")), 11.0, 1e-12);

    ResetForNewProblem();
    Solve("MODULE M(a : b)\nb = a\n$COMMON g\nEND\ng = 2\nCALL M(3 : y)\n");
    EXPECT_EQ(ErrorNumber, 252);
    ResetForNewProblem();
    Solve("MODULE M(a : b)\n$COMMON w[1..2,1..2,1..2,1..2]\nb = a\nEND\nCALL M(3 : y)\n");
    EXPECT_EQ(ErrorNumber, 266);
}

TEST_F(TableDirectives, OpenLookupLoadsAFileOnce)
{
    WriteFile("data.csv", "1,10\r\n2,20\r\n3,30\r\n");
    const std::string text = "$OpenLookup 'data.csv' T$\na = Lookup(T$, 2.5, 2)\nb = Lookup('data', 1, 2)\n";
    Solve(text);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_NEAR(static_cast<double>(Value("a")), 25.0, 1e-12);
    EXPECT_EQ(Value("b"), 10);
    const TVariableRec* t = Variable("T$");
    ASSERT_TRUE(t);
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(t->value)), "data");
    TTableWindow* w = TableWindowOf(tkLookup);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Current().SourceFile, "data.csv");

    // Solved again with the file unchanged, the table stays as it is: a
    // change in the window survives.
    w->SetmyCell(0, -1, 100, 3, 2, 0);
    Solve(text);
    EXPECT_EQ(w->TabCount(), 1);
    EXPECT_NEAR(static_cast<double>(Value("a")), 60.0, 1e-12);
}

// Each function and directive that takes a file finds the file the user
// named, as spelled: a whole path, a path from the document's folder with
// blanks in its folders, the file's own name in another case, a name in
// apostrophes. One that is not there is said not to be, by its name,
// whatever the file's form (an I/O code named neither the file nor why),
// in one box; NLookupRows of a file's name never answers 0 rows for it.
TEST_F(TableDirectives, FilesNamedByPathsAreFoundOrSaidNotToBeThere)
{
    std::filesystem::create_directories(Path("My Data/flows"));
    WriteFile("My Data/flows/flow.csv", "1,10\r\n2,20\r\n");
    WriteFile("My Data/Inc File.txt", "y = 3\r\n");
    const std::string whole = Path("My Data/flows/flow.csv");
    struct Found {
        std::string text;
        const char* variable;
        real value;
    } found[] = {
        {"n = NLookupRows('" + whole + "')\n", "n", 2},
        {"n = NLookupRows('My Data/flows/FLOW.csv')\n", "n", 2},
        {"a = Lookup('" + whole + "', 2, 2)\nn = NLookupRows('My Data/flows/flow.csv')\n", "n", 2},
        {"a = Lookup('My Data/flows/flow.csv', 2, 2)\n", "a", 20},
        {"$OpenLookup 'My Data/flows/Flow.CSV' T$\nn = NLookupRows(T$)\n", "n", 2},
        {"$Include My Data/Inc File.txt\nx = y + 1\n", "x", 4},
        {"$Include 'My Data/inc file.TXT'\nx = y + 1\n", "x", 4},
    };
    for (const Found& c : found) {
        // An equation holds 255 characters: a long TMPDIR can make the
        // whole path longer than a line can name.
        if (c.text.size() > 250)
            continue;
        ResetForNewProblem();
        DisposeAll(tkLookup);
        Solve(c.text);
        ASSERT_EQ(ErrorNumber, 0) << c.text << ": " << ErrorText;
        EXPECT_EQ(Value(c.variable), c.value) << c.text;
    }
    struct Missing {
        const char* text;
        std::int32_t error;
        const char* said;
    } missing[] = {
        {"n = NLookupRows('My Data/flows/gone.csv')\n", 354,
         "A Lookup table or file with name My Data/flows/gone.csv was not found."},
        {"n = NLookupRows('MY DATA/flows/flow.csv')\n", 354,
         "A Lookup table or file with name MY DATA/flows/flow.csv was not found."},
        {"a = Lookup('My Data/gone.txt', 1, 1)\n", 354,
         "A Lookup table or file with name My Data/gone.txt was not found."},
        {"$OpenLookup 'My Data/gone.csv'\nx = 1\n", 374, "File My Data/gone.csv was not found."},
        {"$OpenLookup 'My Data/gone.txt'\nx = 1\n", 374, "File My Data/gone.txt was not found."},
        {"$OpenLookup 'My Data/gone.lkt'\nx = 1\n", 374, "File My Data/gone.lkt was not found."},
    };
    for (const Missing& c : missing) {
        ResetForNewProblem();
        DisposeAll(tkLookup);
        fakes.messages.boxes.clear();
        Solve(c.text);
        EXPECT_EQ(ErrorNumber, c.error) << c.text;
        ASSERT_EQ(fakes.messages.boxes.size(), 1u) << c.text;
        EXPECT_EQ(fakes.messages.boxes[0].text, c.said);
    }
}

TEST_F(TableDirectives, AChangedLookupFileIsReadAgain)
{
    WriteFile("data.csv", "1,10\r\n2,20\r\n");
    const std::string text = "a = Lookup('data.csv', 2, 2)\n";
    Solve(text);
    EXPECT_EQ(Value("a"), 20);
    WriteFile("data.csv", "1,10\r\n2,99\r\n");
    // A date two seconds later, as a save by another program gives it.
    const auto later = std::filesystem::last_write_time(Path("data.csv")) + std::chrono::seconds(4);
    std::filesystem::last_write_time(Path("data.csv"), later);
    Solve(text);
    EXPECT_EQ(Value("a"), 99);
}

TEST_F(TableDirectives, OpenLookupAsksOnceAndWritesTheChoiceIntoTheLine)
{
    const std::string file = WriteFile("picked.csv", "1,2\r\n");
    fakes.host.chosenFiles.push_back(file);
    Solve("$OpenLookup ?\nx = Lookup('picked', 1, 2)\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Value("x"), 2);
    EXPECT_EQ(fakes.editor.Line(0), "$OpenLookup " + file + " ");
    // Cancelled: error 58.
    ResetForNewProblem();
    Solve("$OpenLookup ??\nx = 1\n");
    EXPECT_EQ(ErrorNumber, 58);
}

TEST_F(TableDirectives, OpenLookupFromADiagramDropDownAsksOnceAndRewritesTheItem)
{
    const std::string file = WriteFile("picked.csv", "1,2\r\n");
    fakes.host.chosenFiles.push_back(file);
    const int f = AddVariable("F$");
    UseDiagramInputs = true;
    TDiagramTextRec choice;
    choice.SetKind(dtInput);
    choice.SetVariableNumber(static_cast<std::int16_t>(f));
    choice.SetHasDropDown(true);
    choice.dropDownItems = {"None", "Data//$OpenLookup ?"};
    choice.SetDropDownChoice(1);
    DiagramTextItems = {choice};
    // The diagram's lines enter after the first line of the main program.
    const std::string text = "y = 1\nx = Lookup('picked', 1, 2)\n";
    Solve(text);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Value("x"), 2);
    const std::string rewritten = "Data//$OpenLookup " + file + " ";
    EXPECT_EQ(DiagramTextItems[0].dropDownItems[1], rewritten);
    EXPECT_EQ(DiagramTextItems[0].Text(), rewritten);
    EXPECT_EQ(fakes.editor.Line(0), "y = 1");  // the Equations window is left alone
    // Answered once and for all: no second question (an unanswered one is error 58).
    Solve(text);
    EXPECT_EQ(ErrorNumber, 0) << ErrorText;
    DiagramTextItems.clear();
    UseDiagramInputs = false;
}

TEST_F(TableDirectives, ExportWritesOneLinePerSolveOrRun)
{
    // A variable the problem knows but does not use is written by name.
    CurrentModule = MainModule;
    AddVariable("unused");
    Solve("$Export 'out.csv' a b c\n$Export 'out.txt' a s$ unused\na = 1.5\nb = 2\nc = a*b\ns$ = 'x'\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Read("out.csv"), "1.50000000E+00,2.00000000E+00,3.00000000E+00\n");
    EXPECT_EQ(Read("out.txt"), "-1 -3\nA4 a\nA0 s$\nA4 unused\n1.50000000E+00,'x',unused\n");
    // A second solve rewrites its own file; /A appends without a header.
    Solve("$Export 'out.txt' a\n$Export /A 'out.csv' a\na = 3\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText << (fakes.messages.boxes.empty() ? "" : fakes.messages.boxes.back().text);
    EXPECT_EQ(Read("out.txt"), "-1 -1\nA4 a\n3.00000000E+00\n");
    EXPECT_EQ(Read("out.csv"), "1.50000000E+00,2.00000000E+00,3.00000000E+00\n3.00000000E+00\n");

    for (const auto& [text, error] : {std::pair{"$Export 'out.dat' x\nx = 1\n", 565}, std::pair{"$Export 'o.csv' nosuch\nx = 1\n", 564}}) {
        fakes.messages.boxes.clear();
        Solve(text);
        ASSERT_FALSE(fakes.messages.boxes.empty()) << text;
        EXPECT_EQ(fakes.messages.boxes.back().text.substr(0, 20), LoadMessageText(error).substr(0, 20)) << text;
    }
}

TEST_F(TableDirectives, ExportRewritesTheDocumentsFilesAndAsksAboutOthers)
{
    namespace fs = std::filesystem;
    // Beside the document (its folder or below): rewritten without a
    // question, as a second Solve rewrites its export.
    WriteFile("theirs.csv", "keep me\r\n");
    fs::create_directories(Path("sub"));
    WriteFile("sub/old.csv", "old\r\n");
    Solve("$Export 'theirs.csv' x\n$Export 'sub/old.csv' x\nx = 1\n");
    EXPECT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_TRUE(fakes.messages.boxes.empty());
    EXPECT_EQ(Read("theirs.csv"), "1.00000000E+00\r\n");
    EXPECT_EQ(Read("sub/old.csv"), "1.00000000E+00\r\n");

    // Elsewhere, and not written since the program started: the user is asked.
    const fs::path elsewhere = folder.string() + "_elsewhere";
    fs::create_directories(elsewhere);
    const auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::ofstream(elsewhere / "e.csv", std::ios::binary) << "keep me\r\n";
    const std::string e = "$Export '" + (elsewhere / "e.csv").string() + "' x\n";
    fakes.messages.answers.push_back(platform::MsgButton::No);
    Solve(e + "x = 1\n");
    EXPECT_EQ(read(elsewhere / "e.csv"), "keep me\r\n");
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_NE(fakes.messages.boxes.back().text.find("Replace"), std::string::npos);
    // Yes: written, and from then on rewritten without a question.
    fakes.messages.answers.push_back(platform::MsgButton::Yes);
    Solve(e + "x = 1\n");
    EXPECT_EQ(read(elsewhere / "e.csv"), "1.00000000E+00\r\n");
    fakes.messages.boxes.clear();
    Solve(e + "x = 2\n");
    EXPECT_EQ(read(elsewhere / "e.csv"), "2.00000000E+00\r\n");
    EXPECT_TRUE(fakes.messages.boxes.empty());

    // Nobody to ask (a macro, a command of another program, a run without a
    // person): the file is rewritten, as the directive asks, without a box,
    // and the file outside the document's folder is named (once).
    static std::vector<std::string>* notes = nullptr;
    std::vector<std::string> said;
    notes = &said;
    UnattendedNote = [](const std::string& text) { notes->push_back(text); };
    for (int mode = 0; mode < 3; ++mode) {
        const fs::path other = elsewhere / ("o" + std::to_string(mode) + ".csv");
        std::ofstream(other, std::ios::binary) << "keep me\r\n";
        MacroRunning = mode == 0;
        DDECommandActive = mode == 1;
        fakes.messages.personPresent = mode != 2;
        fakes.messages.boxes.clear();
        said.clear();
        const std::string text =
            "$Export '" + other.string() + "' x\n$Export 'mine.csv' x\nx = " + std::to_string(mode + 3) + "\n";
        Solve(text);
        Solve(text);
        MacroRunning = false;
        DDECommandActive = false;
        fakes.messages.personPresent = true;
        EXPECT_EQ(ErrorNumber, 0) << mode;
        EXPECT_EQ(read(other), std::to_string(mode + 3) + ".00000000E+00\r\n") << mode;
        EXPECT_EQ(Read("mine.csv"), std::to_string(mode + 3) + ".00000000E+00\n") << mode;
        EXPECT_TRUE(fakes.messages.boxes.empty()) << mode;
        EXPECT_EQ(said, std::vector<std::string>{"The $Export directive writes " + other.string() +
                                                 ", outside the document's folder."})
            << mode;
    }
    // Only what is not a plain file is refused, with an error box (a run
    // from the command line counts it as a failed line): a folder, a named
    // pipe (never opened, so nothing blocks), also through a link.
    fs::create_directory(Path("dir.csv"));
    ASSERT_EQ(::mkfifo(Path("pipe.csv").c_str(), 0600), 0);
    fs::create_symlink(Path("dir.csv"), Path("link.csv"));
    for (const char* target : {"dir.csv", "pipe.csv", "link.csv"}) {
        for (const bool unattended : {false, true}) {
            MacroRunning = unattended;
            fakes.messages.boxes.clear();
            Solve(std::string("$Export '") + target + "' x\nx = 1\n");
            MacroRunning = false;
            ASSERT_EQ(fakes.messages.boxes.size(), 1u) << target;
            EXPECT_EQ(fakes.messages.boxes[0].kind, 0) << target;
            EXPECT_NE(fakes.messages.boxes[0].text.find("The $Export directive did not write it."), std::string::npos)
                << fakes.messages.boxes[0].text;
        }
    }
    EXPECT_TRUE(fs::is_directory(Path("dir.csv")));
    // A link of the user's to a plain file elsewhere leads to it.
    fs::create_symlink(elsewhere / "e.csv", Path("mine-link.csv"));
    MacroRunning = true;
    Solve("$Export 'mine-link.csv' x\nx = 7\n");
    MacroRunning = false;
    EXPECT_EQ(read(elsewhere / "e.csv"), "7.00000000E+00\r\n");
    EXPECT_TRUE(fs::is_symlink(Path("mine-link.csv")));
    UnattendedNote = NoteUnattended;
    notes = nullptr;
    fs::remove_all(elsewhere);
}

TEST_F(TableDirectives, RelativeExportsGoBesideTheDocumentOrIntoTheDocumentsFolder)
{
    namespace fs = std::filesystem;
    // A Module rebuilds the include path: the export still goes beside the
    // document, folders of the name included.
    fs::create_directories(Path("out"));
    Solve("MODULE m(u : w)\nw = u*2\nEND\nCALL m(1 : x)\n$Export 'out/r.csv' x\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Read("out/r.csv"), "2.00000000E+00\n");
    // A problem without a file: into the user's documents folder.
    fs::create_directories(Path("mydocs"));
    SetDocumentFolder("");
    FolderList = {Path("mydocs"), "", ""};
    Solve("$Export 'r.csv' x\nx = 5\n");
    FolderList = {"", "", ""};
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Read("mydocs/r.csv"), "5.00000000E+00\n");
}

TEST_F(TableDirectives, ExportDuringSolveTable)
{
    // Only the first run writes the file whole; the later runs add their line
    // to it, without reading it again.
    static int wholeWrites = 0;
    wholeWrites = 0;
    WriteTableFile = [](const std::string& path, const std::vector<std::uint8_t>& bytes, FileError& error) {
        ++wholeWrites;
        return WriteFileAtomically(path, bytes, error);
    };
    TTableWindow& w = Table("$Export 'runs.txt' T P\n$Export 'runs.csv' T\nP = 2*T\n", {"T", "P"}, 5);
    FillColumnCells(w, 1, 1, 5, false, 300, fkIncrement, 10);
    SolveTables(1, 1, 5, "1", "5");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(wholeWrites, 2);
    std::istringstream lines(Read("runs.txt"));
    std::vector<std::string> all;
    for (std::string l; std::getline(lines, l);)
        all.push_back(l);
    ASSERT_EQ(all.size(), 3u + 5u);
    EXPECT_EQ(all[0], "-1 -2");
    EXPECT_EQ(all[7], "3.40000000E+02,6.80000000E+02");
    EXPECT_EQ(Read("runs.csv"), "3.00000000E+02\n3.10000000E+02\n3.20000000E+02\n3.30000000E+02\n3.40000000E+02\n");
    // A second Solve Table writes the files anew.
    wholeWrites = 0;
    SolveTables(1, 2, 3, "2", "3");
    EXPECT_EQ(wholeWrites, 2);
    EXPECT_EQ(Read("runs.csv"), "3.10000000E+02\n3.20000000E+02\n");
    WriteTableFile = WriteFileAtomically;

    // In a macro a file elsewhere is rewritten by the first run and added to
    // by the others, like the document's own.
    const std::string other = folder.string() + "_runs.txt";
    std::ofstream(other, std::ios::binary) << "keep me\r\n";
    DisposeAll(tkParametric);
    TTableWindow& again = Table("$Export '" + other + "' T P\nP = 2*T\n", {"T", "P"}, 5);
    FillColumnCells(again, 1, 1, 5, false, 300, fkIncrement, 10);
    MacroRunning = true;
    SolveTables(1, 1, 5, "1", "5");
    MacroRunning = false;
    EXPECT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(TableWindowOf(tkParametric)->Current().Column(2)->Value(5), 680);
    std::ifstream written(other, std::ios::binary);
    std::stringstream writtenText;
    writtenText << written.rdbuf();
    EXPECT_EQ(writtenText.str(), "-1 -2\r\nA4 T\r\nA4 P\r\n3.00000000E+02,6.00000000E+02\r\n3.10000000E+02,6.20000000E+02\r\n"
                                 "3.20000000E+02,6.40000000E+02\r\n3.30000000E+02,6.60000000E+02\r\n"
                                 "3.40000000E+02,6.80000000E+02\r\n");
    std::filesystem::remove(other);
}

// "/A" adds to a file it did not write; a link that another user made in a
// folder that others may write is not followed.
TEST_F(TableDirectives, ExportAddsOnlyToAPlainFileThroughATrustedLink)
{
    namespace fs = std::filesystem;
    WriteFile("log.csv", "old\r\n");
    Solve("$Export /A 'log.csv' x\nx = 2\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Read("log.csv"), "old\r\n2.00000000E+00\r\n");
    if (::geteuid() != 0)
        return;
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    fs::create_symlink(Path("log.csv"), shared / "planted.csv");
    ASSERT_EQ(::lchown((shared / "planted.csv").c_str(), 4321, 4321), 0);
    fakes.messages.boxes.clear();
    Solve("$Export /A 'shared/planted.csv' x\nx = 3\n");
    EXPECT_EQ(Read("log.csv"), "old\r\n2.00000000E+00\r\n");
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_NE(fakes.messages.boxes.back().text.find("belongs to another user and lies in a folder that others can write"), std::string::npos)
        << fakes.messages.boxes.back().text;
}

// A line that $Export /A cannot add whole (a full disk) is not left torn at
// the file's end for the next line to glue onto: the file keeps its length.
TEST_F(TableDirectives, AnExportLineThatFailsLeavesTheFileAsItWas)
{
    WriteFile("log.csv", "old\r\n");
    // Room for 4 of the line's 16 bytes.
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(9, [&] { Solve("$Export /A 'log.csv' x\nx = 2\n"); }));
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_EQ(fakes.messages.boxes.back().text, Path("log.csv") + " could not be saved: File too large.");
    EXPECT_EQ(Read("log.csv"), "old\r\n");
    Solve("$Export /A 'log.csv' x\nx = 3\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Read("log.csv"), "old\r\n3.00000000E+00\r\n");
}

// $Export says why a file was not written as a save says it: the file and
// the system's reason, or the link or the owner that the rule refuses;
// never "access denied" or an I/O error number. "/A" refuses another user's
// file in a sticky shared folder, as a save there is refused.
TEST_F(TableDirectives, ExportSaysTheSavesReasons)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* lines;
        std::string path;
        std::string words;  // after the path
        bool needsRoot;
    };
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    WriteFile("mine.csv", "mine\r\n");
    const std::string planted = (shared / "planted.csv").string();
    const std::string theirs = (shared / "theirs.csv").string();
    const std::vector<Case> cases = {
        {"$Export 'missing/out.csv' x\nx = 1\n", Path("missing/out.csv"), " could not be saved: No such file or directory.",
         false},
        {"$Export 'shared/planted.csv' x\nx = 1\n", planted,
         " could not be saved: it is a symbolic link that belongs to another user and lies in a folder that others "
         "can write; such a link is not followed.",
         true},
        {"$Export /A 'shared/planted.csv' x\nx = 1\n", planted,
         " could not be saved: it is a symbolic link that belongs to another user and lies in a folder that others "
         "can write; such a link is not followed.",
         true},
        {"$Export /A 'shared/theirs.csv' x\nx = 1\n", theirs,
         " could not be saved: it belongs to another user and lies in a shared folder (sticky) where nobody may "
         "replace another user's file; nothing is added to it.",
         true},
    };
    if (::geteuid() == 0) {
        fs::create_symlink(Path("mine.csv"), planted);
        ASSERT_EQ(::lchown(planted.c_str(), 4321, 4321), 0);
        std::ofstream(theirs, std::ios::binary) << "theirs\r\n";
        ASSERT_EQ(::chown(theirs.c_str(), 4321, 4321), 0);
        ::chmod(theirs.c_str(), 0666);
    }
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        fakes.messages.boxes.clear();
        Solve(c.lines);
        ASSERT_FALSE(fakes.messages.boxes.empty()) << c.lines;
        EXPECT_EQ(fakes.messages.boxes.front().text, kav::testing::NamingPath({}, c.path, c.words)) << c.lines;
        ErrorNumber = 0;
    }
    EXPECT_EQ(Read("mine.csv"), "mine\r\n");
    if (::geteuid() == 0) {
        EXPECT_EQ(Read("shared/theirs.csv"), "theirs\r\n");
    }
}

// Another user who may write a team folder plants links there, under the
// names a problem reads, to a private file of the user: no reader of the
// problem follows them ($INCLUDE, $Import, a lookup file read by the
// equations or opened by $OpenLookup), each names the link it refused, and
// nothing of the private file reaches a variable. The user's own links
// there are read as before.
TEST_F(TableDirectives, NoFileAProblemNamesIsReadThroughALinkAnotherUserPlanted)
{
    namespace fs = std::filesystem;
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be made only as root here";
    constexpr uid_t kOther = 65534;
    const fs::path home = folder / "home";
    fs::create_directory(home);
    ::chmod(home.c_str(), 0700);
    const fs::path team = folder / "team";
    fs::create_directory(team);
    ::chmod(team.c_str(), 0777);
    struct Case {
        const char* file;    // in the team folder, a link to the private one
        const char* secret;  // what the private file holds
        const char* lines;
    };
    const Case cases[] = {
        {"inc.txt", "y = 4242\r\n", "$INCLUDE team/inc.txt\n"},
        {"in.txt", "4242\r\n", "$Import 'team/in.txt' y\n"},
        {"t.csv", "1,4242\r\n", "y = Lookup('team/t.csv', 1, 2)\n"},
        {"o.csv", "1,4242\r\n", "$OpenLookup 'team/o.csv' T$\ny = Lookup(T$, 1, 2)\n"},
    };
    for (const uid_t owner : {kOther, uid_t{0}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.lines) + (owner == 0 ? " (own link)" : " (planted link)"));
            const fs::path secret = home / c.file, link = team / c.file;
            std::ofstream(secret, std::ios::binary) << c.secret;
            ::chmod(secret.c_str(), 0600);
            fs::remove(link);
            fs::create_symlink(secret, link);
            ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
            ResetForNewProblem();
            DisposeAll(tkLookup);
            fakes.messages.boxes.clear();
            ErrorNumber = 0;
            Solve(c.lines);
            std::string said = ErrorText;
            for (const auto& box : fakes.messages.boxes)
                said += "\n" + box.text;
            const TVariableRec* y = Variable("y");
            if (owner == 0) {
                EXPECT_EQ(ErrorNumber, 0) << said;
                ASSERT_NE(y, nullptr);
                EXPECT_EQ(y->value, 4242);
                continue;
            }
            EXPECT_NE(said.find("symbolic link"), std::string::npos) << said;
            EXPECT_NE(said.find(" belongs to another user and lies in a folder that others can write; such a link "
                                "is not followed"),
                      std::string::npos)
                << said;
            EXPECT_TRUE(y == nullptr || y->value != 4242);
        }
    }
}

// A planted link to a file the problem has read already is still a planted
// link: its name is refused, never taken for the file read under its own
// name.
TEST_F(TableDirectives, APlantedLinkToAFileReadAlreadyIsRefused)
{
    namespace fs = std::filesystem;
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be made only as root here";
    const fs::path home = folder / "home", team = folder / "team";
    fs::create_directory(home);
    ::chmod(home.c_str(), 0700);
    fs::create_directory(team);
    ::chmod(team.c_str(), 0777);
    std::ofstream(home / "t.csv", std::ios::binary) << "1,4242\r\n";
    ::chmod((home / "t.csv").c_str(), 0600);
    fs::create_symlink(home / "t.csv", team / "s.csv");
    ASSERT_EQ(::lchown((team / "s.csv").c_str(), 65534, 65534), 0);
    fakes.messages.boxes.clear();
    Solve("a = Lookup('home/t.csv', 1, 2)\ny = Lookup('team/s.csv', 1, 2)\n");
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_NE(ErrorText.find("the symbolic link " + TextNamingPath({}, (team / "s.csv").string(), {}, 80) +
                             " belongs to another user"),
              std::string::npos)
        << ErrorText;
    const TVariableRec* y = Variable("y");
    EXPECT_TRUE(y == nullptr || y->value != 4242);
}

// A file $OpenLookup could not read, refused in the box of the reader (here
// a table the budget of the tables cannot take), fails the solve with an
// error that names it.
TEST_F(TableDirectives, AFileOpenLookupCouldNotReadIsNamedByTheSolvesError)
{
    ASSERT_TRUE(NewLookupTable("Big", 32767, 128));  // 128 values left
    std::string rows;
    for (int r = 0; r < 200; ++r)
        rows += "1\n";
    std::ofstream(Path("more.csv"), std::ios::binary) << rows;
    fakes.messages.boxes.clear();
    Solve("$OpenLookup 'more.csv'\nx = 1\n");
    EXPECT_EQ(ErrorNumber, 355);
    EXPECT_EQ(LoadMessageText(355), "IO error 100 encountered while trying to read file more.csv.");
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_EQ(fakes.messages.boxes[0].text.substr(0, 31), "The file more.csv was not read:");
    DisposeAll(tkLookup);
}

TEST_F(TableDirectives, ExportedTextFilesReadBackAsLookupFiles)
{
    // The header of an exported .TXT says it opens as a Lookup file, but its
    // values are separated by the argument separator, which the reader of
    // equations did not split on (error 368).
    Solve("$Export 'x.txt' a y s$\na = 1.5\ny = -2.25E-7\ns$ = 'steam'\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    Solve("z = Lookup('x.txt', 1, 'y')\nq = Lookup('x.txt', 1, 'a')\nw$ = Lookup$('x.txt', 1, 's$')\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Value("z"), -2.25E-7L);
    EXPECT_EQ(Value("q"), 1.5L);
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(Value("w$"))), "steam");

    // Exported under a decimal comma, read under a decimal point.
    InitializeSeparators(',');
    Solve("$Export 'c.txt' a b\na = 1,5\nb = 3,25\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Read("c.txt"), "-1 -2\nA4 a\nA4 b\n1,50000000E+00;3,25000000E+00\n");
    InitializeSeparators('.');
    Solve("z = Lookup('c.txt', 1, 'b')\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Value("z"), 3.25L);
    // And the Lookup Table window reads it the same way.
    ASSERT_EQ(ReadLookupFile(Path("c.txt")), 0);
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Column(2)->Value(1), 3.25L);
}

TEST_F(TableDirectives, SaveLookupAsksForTheFileAndRemembersIt)
{
    ASSERT_TRUE(NewLookupTable("Lookup 1", 2, 1));
    const std::string chosen = Path("saved.lkt");
    fakes.host.chosenFiles.push_back(chosen);
    Solve("$SaveLookup 'Lookup 1' ?\nx = 1\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_TRUE(std::filesystem::exists(chosen));
    ASSERT_EQ(fakes.host.fileRequests.size(), 1u);
    EXPECT_EQ(fakes.host.fileRequests[0].title, "Save Lookup File");
    EXPECT_TRUE(fakes.host.fileRequests[0].save);
    EXPECT_EQ(fakes.editor.Line(0), "$SaveLookup 'Lookup 1' '" + chosen + "'");
    // A named file: written without a question when the program made it.
    Solve("$SaveLookup 'Lookup 1' 'named.txt'\nx = 1\n");
    EXPECT_EQ(Read("named.txt").substr(0, 5), "2 -1\n");
}

TEST_F(TableDirectives, IntegralTableOfASolvedIntegral)
{
    Solve("$IntegralTable t:0.5 x, y\nx = 2 + INTEGRAL(1, t, 0, 2, 0.1)\ny = x^2\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    TTableWindow* w = TableWindowOf(tkIntegral);
    ASSERT_TRUE(w);
    ASSERT_TRUE(IntegralTable);
    EXPECT_EQ(IntegralTable->rowCount, 5);
    EXPECT_EQ(IntegralTable->columns[1].values[2], 2.5L);
    std::vector<std::string> names;
    for (const auto& c : w->Columns())
        names.push_back(c->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"t", "x", "y"}));
    EXPECT_EQ(w->Current().Rows, 5);
    for (std::int32_t r = 1; r <= 5; ++r) {
        const double t = 0.5 * (r - 1);
        EXPECT_NEAR(static_cast<double>(w->Current().Column(1)->Value(r)), t, 1e-9) << r;
        EXPECT_NEAR(static_cast<double>(w->Current().Column(2)->Value(r)), 2 + t, 1e-9) << r;
        EXPECT_NEAR(static_cast<double>(w->Current().Column(3)->Value(r)), (2 + t) * (2 + t), 1e-6) << r;
    }
}

TEST_F(TableDirectives, IntegralTableMessages)
{
    const std::string body = "x = 2 + INTEGRAL(1, t, 0, 1, 0.5)\ny = x\n";
    struct Case {
        const char* directive;
        int message;
        std::int32_t error;
        bool table;
    };
    for (const Case& c : {Case{"$IntegralTable t:abc x", 604, 58, false}, Case{"$IntegralTable z x", 605, 0, false},
                          Case{"$IntegralTable t x+y", 607, 58, false}, Case{"$IntegralTable t nosuch, x", 606, 0, true},
                          Case{"$IntegralTable t:1 v[1..2]", 606, 0, false}}) {
        ResetForNewProblem();
        fakes.messages.boxes.clear();
        fakes.messages.answers.push_back(platform::MsgButton::OK);
        fakes.messages.answers.push_back(platform::MsgButton::OK);
        Solve(std::string(c.directive) + "\n" + body);
        EXPECT_EQ(ErrorNumber, c.error) << c.directive;
        ASSERT_FALSE(fakes.messages.boxes.empty()) << c.directive;
        EXPECT_EQ(fakes.messages.boxes[0].text.substr(0, 8), LoadMessageText(c.message).substr(0, 8)) << c.directive;
        EXPECT_EQ(TableWindowOf(tkIntegral) != nullptr, c.table) << c.directive;
    }
}

TEST_F(TableDirectives, TheArraysTableAfterASolve)
{
    Preferences.SetFlag(PreferencesRec::kArraysWindow, true);
    Solve("DUPLICATE i=1,3\n  X[i] = i^2\nEND\nT[2,1] = 5\nz = X[3] + 1\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    TTableWindow* w = TableWindowOf(tkArrays);
    ASSERT_TRUE(w);
    std::vector<std::string> names;
    for (const auto& c : w->Columns())
        names.push_back(c->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"T[i,1]", "X[i]"}));
    EXPECT_EQ(w->Current().Rows, 3);
    EXPECT_NEAR(static_cast<double>(w->Current().Column(2)->Value(3)), 9.0, 1e-12);
    EXPECT_EQ(w->Current().Column(1)->Value(1), NotSetValue);
    EXPECT_TRUE(w->Child().Shown());
}

TEST_F(TableDirectives, TheIntegralTableListIsBounded)
{
    // 501 listed variables and the integration variable: one more than the list holds.
    std::string text = "$IntegralTable t:1 v[1..501]\nx = INTEGRAL(1, t, 0, 1, 0.5)\n";
    for (int i = 1; i <= 501; ++i)
        text += "v[" + std::to_string(i) + "] = " + std::to_string(i) + "*x\n";
    Solve(text);
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_NE(fakes.messages.boxes[0].text.find("at most 500"), std::string::npos) << fakes.messages.boxes[0].text;
    EXPECT_EQ(ErrorNumber, 0);
    ASSERT_TRUE(TableWindowOf(tkIntegral));
    EXPECT_EQ(TableWindowOf(tkIntegral)->Current().Columns(), 501);
    EXPECT_EQ(TableWindowOf(tkIntegral)->Current().Column(501)->Name, "v[500]");
    EXPECT_NEAR(static_cast<double>(TableWindowOf(tkIntegral)->Current().Column(501)->Value(2)), 500.0, 1e-9);
}

// The Integral table is made with 21 rows and takes the rows of a solve
// when its integral starts: they are counted against the one budget of the
// tables and plots there, and a solve whose rows it cannot take ends with
// an error that says so, before any of them is made.
TEST_F(TableDirectives, TheIntegralTableTakesTheRowsOfASolveWithinTheBudget)
{
    ASSERT_TRUE(NewLookupTable("Big", 32767, 128));  // 128 values left; 65 with the Integral table's 21 x 3
    const std::string text = "$IntegralTable t:0.01 x, y\nx = INTEGRAL(1, t, 0, 10, 0.01)\ny = 2*x\n";
    Solve(text);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, "The Integral Table cannot take the rows of this solve: it would have 1001 rows of 3 values, "
                         "2940 more than it has, more than the 65 that the tables and plots can still take (they hold "
                         "at most 4194304 values in all).");
    EXPECT_LE(ValuesHeld(), kMaxHeldValues);
    // With room for them, the same solve fills its rows.
    DisposeAll(tkLookup);
    Solve(text);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    ASSERT_TRUE(TableWindowOf(tkIntegral));
    EXPECT_EQ(TableWindowOf(tkIntegral)->Current().Rows, 1001);
    EXPECT_NEAR(static_cast<double>(TableWindowOf(tkIntegral)->Current().Column(3)->Value(1001)), 20.0, 1e-9);
}

} // namespace
} // namespace kav::testing
