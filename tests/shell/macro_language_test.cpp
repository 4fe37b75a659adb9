// The macro language run headless: the order in which commands take a line,
// comments and arguments, the log, errors and the exit status of a run, and
// the commands that act on variables, units, tolerances and tables.
#include "tests/tables/engine_support.h"

#include "compiler/variable_info.h"
#include "plots/plot_window.h"
#include "shell/command_interface.h"
#include "shell/document_commands.h"
#include "shell/macro_language.h"
#include "shell/macro_words.h"
#include "shell/macro_plots.h"
#include "shell/report_writer.h"
#include "runtime/text_utils.h"
#include "tables/lookup_tables.h"
#include "solver/solve_table.h"
#include "compiler/check_solve.h"
#include "solver/analysis_settings.h"
#include "solver/minmax.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kav::testing {
namespace {

// What the word processor was asked to do.
struct FakeWriter : ReportWriter {
    static inline std::vector<std::string>* calls = nullptr;
    bool FileNew(const std::string& t, std::string&) override { return Call("new " + t); }
    bool FileOpen(const std::string& p, std::string&) override { return Call("open " + p); }
    bool PasteSpecial(int type, std::string&) override { return Call("pastespecial " + std::to_string(type)); }
    bool Paste(std::string&) override { return Call("paste"); }
    bool Insert(const std::string& text, std::string&) override { return Call(text == "\r" ? "paragraph" : "insert " + text); }
    bool FileSaveAs(const std::string& p, std::string&) override { return Call("saveas " + p); }
    void SetVisible(bool v) override { Call(v ? "show" : "hide"); }
    bool Quit() override { return Call("quit"); }
    static bool Call(const std::string& what)
    {
        calls->push_back(what);
        return true;
    }
};

class MacroTest : public EngineTest {
protected:
    std::vector<std::string> solves;   // "solve" each time the Solve hook ran
    std::vector<std::string> taken;    // the slot commands that took a line
    std::vector<std::string> writer;
    int exitCode = -1;
    static inline MacroTest* self = nullptr;

    void SetUp() override
    {
        EngineTest::SetUp();
        self = this;
        setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
        MacroCommands = MacroHooks{};
        MacroCommands.solve = [] {
            self->solves.push_back("solve");
            CheckOnlyMode = false;
            CompileAndSolveEquations(false, true);
        };
        MacroCommands.terminate = [](int code) { self->exitCode = code; };
        for (MacroSlot slot : {MacroSlot::Print, MacroSlot::Plot})
            SetMacroCommand(slot, [slot](const std::string& line, const std::string&) {
                self->taken.push_back((slot == MacroSlot::Print ? "print: " : "plot: ") + line);
                return true;
            });
        FakeWriter::calls = &writer;
        CreateReportWriter = [] { return std::unique_ptr<ReportWriter>(new FakeWriter); };
        MacroArguments.reset();
        MacroRunning = true;
    }
    void TearDown() override
    {
        MacroRunning = false;
        MacroWindowPlaying = false;
        MacroArguments.reset();
        MacroCommands = MacroHooks{};
        for (int s = 0; s < static_cast<int>(MacroSlot::Count); ++s)
            SetMacroCommand(static_cast<MacroSlot>(s), nullptr);
        InstallPlotMacroCommands();
        CreateReportWriter = nullptr;
        WordServer.reset();
        unsetenv("XDG_STATE_HOME");
        EngineTest::TearDown();
    }

    MacroRunResult Run(const std::string& lines, bool terminate = false)
    {
        return RunMacroFile(WriteFile("run.kmf", lines), terminate);
    }
    static std::vector<std::string> Log()
    {
        std::ifstream in(MacroLogPath(), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    // The log without its first and last lines (they carry the time).
    static std::vector<std::string> LogBody()
    {
        std::vector<std::string> lines = Log();
        EXPECT_GE(lines.size(), 2u);
        if (lines.size() < 2)
            return lines;
        EXPECT_EQ(lines.front().rfind("Starting execution of ", 0), 0u);
        EXPECT_EQ(lines.back().rfind("Stopping at: ", 0), 0u);
        return {lines.begin() + 1, lines.end() - 1};
    }
    static std::vector<real> Column(const TTableWindow& w, std::int32_t c)
    {
        std::vector<real> values;
        for (std::int32_t r = 1; r <= w.Current().Rows; ++r)
            values.push_back(w.Current().Column(c)->Value(r));
        return values;
    }
};

TEST_F(MacroTest, EachLineGoesToTheCommandThatComesFirst)
{
    struct Case {
        const char* line;
        bool handled;
        int error;         // ErrorNumber afterwards
        const char* took;  // the slot command that took it, if any
        int solves;
    };
    const Case cases[] = {
        {"SOLVE TABLE", true, 0, "", 1},               // the line begins with SOLVE: a plain Solve
        {"SOLVETABLE 'Table 1' 1..5", true, 360, "", 0},  // no Parametric table
        {"solve", true, 0, "", 1},
        {"PRINT EQU SOL", true, 0, "print: PRINT EQU SOL", 0},
        {"PRINTSETUP COPIES=2", false, 359, "", 0},     // not PRINT's: its own (empty) slot
        {"NEWPLOT Table=PAR1 X=a Y=b", true, 0, "plot: NEWPLOT Table=PAR1 X=a Y=b", 0},
        {"NEWLOOK 'L' Rows=2", true, 361, "", 0},        // not NEW's; a size is missing
        {"NEW ", false, 359, "", 0},                     // NEW with a trailing blank is no command
        {"SAVETABLE out.txt", true, 304, "", 0},         // SAVETABLE's (not SAVE's): the table is missing
        {"DEFVARINFO 1 GUESS=2", true, 359, "", 0},
        {"   ", false, 0, "", 0},
        {"Something else", false, 359, "", 0},
    };
    MacroRunning = false;
    SetText("x = 2\n");
    for (const Case& c : cases) {
        solves.clear();
        taken.clear();
        ErrorNumber = 0;
        bool handled = false;
        RunMacroLine(c.line, handled);
        EXPECT_EQ(handled, c.handled) << c.line;
        EXPECT_EQ(ErrorNumber, c.error) << c.line;
        EXPECT_EQ(taken.empty() ? std::string() : taken.front(), c.took) << c.line;
        EXPECT_EQ(static_cast<int>(solves.size()), c.solves) << c.line;
        if (c.error == 359) {
            EXPECT_EQ(LoadMessageText(359), "Unrecognized command: " + std::string(c.line) + ".") << c.line;
        }
    }
}

// Every command that changes what the document keeps marks it changed, as
// its menu command does: a fatal signal then saves it and closing asks.
// Through the command interface the same.
TEST_F(MacroTest, EveryCommandThatChangesWhatTheDocumentKeepsMarksItChanged)
{
    InstallPlotMacroCommands();
    SetText("x = 2\ny = x^2\n");
    WriteFile("extra.txt", "z = 3\r\n");
    WriteFile("lk.csv", "1,2\n3,4\n");
    bool handled = false;
    RunMacroLine("SOLVE", handled);
    ASSERT_EQ(ErrorNumber, 0);
    MacroCommands.minMax = [](const std::function<bool()>& choose) { choose(); };
    const char* lines[] = {
        "MERGE extra.txt /0", "UNITS K",     "STOPCRIT IT 200", "DEFVARINFO X GUESS=2", "UPDATEGUESSES",
        "RESETGUESSES",       "OPENLOOKUP lk.csv", "MINIMIZE Y X", "DELETEPLOT 1",
    };
    for (const char* line : lines) {
        if (std::string(line) == "DELETEPLOT 1") {
            PlotRecList.emplace_back();
            CurrentPlotNo = 1;
        }
        MarkDocumentSaved();
        ErrorNumber = 0;
        RunMacroLine(line, handled);
        EXPECT_TRUE(handled) << line;
        EXPECT_FALSE(DocumentSaved) << line;
    }
    EXPECT_NE(platform::Current().editor->Text().find("z = 3"), std::string::npos);
    EXPECT_TRUE(PlotRecList.empty());

    MarkDocumentSaved();
    CommandConversation conversation;
    ASSERT_TRUE(conversation.Initiate("KAV"));
    const CommandConversation::Outcome merged = conversation.Execute("[MERGE " + Path("extra.txt") + " /0]");
    EXPECT_EQ(merged.failure, "");
    EXPECT_FALSE(DocumentSaved);
}

TEST_F(MacroTest, RemarksCommentsArgumentsAndTheLog)
{
    MacroArguments = std::vector<std::string>{"3.5", "X", "%%1"};
    const MacroRunResult r = Run("; a remark\n"
                                 "Solve // commented out\n"
                                 "\n"
                                 "VarInfo T %%1\n"
                                 "VarInfo %%2 GUESS=%%4\n"
                                 "StopCrit It 77\n",
                                 false);
    EXPECT_TRUE(solves.empty());
    EXPECT_EQ(MainModule->Variable(FindVariableByName("T"))->guess, 3.5L);
    // "%%4" is no argument: the rest of that line stays as written, and the run stops at it.
    EXPECT_EQ(r.failedLines, 1);
    EXPECT_NE(StopCriteria.MaxIterations(), 77);
    // An argument that brings "%%" along is not replaced again (one pass).
    EXPECT_EQ(LogBody(), (std::vector<std::string>{"; a remark", "Setting VarInfo for T:Guess=3.5  ",
                                                   "Setting VarInfo for X:",
                                                   "*** Error *** Numerical conversion error in VarInfo statement: "
                                                   "VarInfo X GUESS=%%4."}));
    Run("StopCrit It %%3\n");
    EXPECT_EQ(LogBody().back(), "*** Error *** An integer was expected in the macro command: StopCrit It %%1.");
}

// A line of a macro file ends at a line feed, a carriage return and line
// feed, a carriage return alone (older Macintosh files, which documents and
// lookup files take too) or a line feed and carriage return.
TEST_F(MacroTest, LinesEndAtTheLineEndsOfEveryConvention)
{
    for (const std::string end : {"\n", "\r\n", "\r", "\n\r"}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        StopCriteria.SetMaxIterations(250);
        const MacroRunResult r = Run("; a remark" + end + "StopCrit It 77" + end + "VarInfo T 3.5" + end);
        EXPECT_EQ(r.failedLines, 0);
        EXPECT_EQ(StopCriteria.MaxIterations(), 77);
        EXPECT_EQ(MainModule->Variable(FindVariableByName("T"))->guess, 3.5L);
        EXPECT_EQ(LogBody(), (std::vector<std::string>{"; a remark", "Setting VarInfo for T:Guess=3.5  "}));
    }
}

TEST_F(MacroTest, ALogThatCannotBeWrittenIsReportedOnceAndTheRunGoesOn)
{
    // The state "folder" is a file.
    WriteFile("state", "not a folder");
    MacroRunning = false;
    Run("StopCrit It 7\n");
    Run("StopCrit It 8\n");
    EXPECT_EQ(StopCriteria.MaxIterations(), 8);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_NE(fakes.messages.boxes[0].text.find("could not be written"), std::string::npos);
}

TEST_F(MacroTest, TheExitStatusOfARunThatEndsTheProgram)
{
    SetText("x = 2\n");
    Run("Solve\nStopCrit It 9\n", true);
    EXPECT_EQ(exitCode, 0);
    // A line that reports to the log without stopping fails the run too.
    Run("OpenLookup missing.lkt\nStopCrit It 10\n", true);
    EXPECT_EQ(exitCode, 1);
    const MacroRunResult r = Run("Solve\nBogus\nStopCrit It 11\n", true);
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(r.stoppedByError);
    EXPECT_EQ(r.lastError, "Unrecognized command: Bogus.");
    EXPECT_EQ(StopCriteria.MaxIterations(), 9);
    EXPECT_EQ(LogBody(), (std::vector<std::string>{"Solving " + DocumentName, "Unrecognized command: Bogus.",
                                                   "*** Error *** Unrecognized command: Bogus."}));
    // A control character that keeps a line from its command is named, in
    // the line quoted and in what is said of it, once.
    const std::string nul = "Unrecognized command: Sol<NUL>ve.  The line holds a NUL character (code 0), which no "
                            "command holds.  Delete it.";
    EXPECT_EQ(Run(std::string("Sol\0ve\n", 7), true).lastError, nul);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(LogBody(), (std::vector<std::string>{nul, "*** Error *** " + nul}));
    // A file that cannot be read runs nothing and fails.
    EXPECT_FALSE(RunMacroFile(Path("absent.kmf"), true).started);
    EXPECT_EQ(exitCode, 1);
}

// In a run from the command line a failed line of any kind ends the run,
// logged as an error with its reason: a lookup file that was not read (a
// data log's header line), a table that is not there (said to be missing,
// not an unknown command), a line that only reported its failure.
TEST_F(MacroTest, AFailedLineEndsARunFromTheCommandLineWithItsReason)
{
    SetText("x = 2\n");
    WriteFile("d.txt", "Time\tTemp\n1\t20\n");
    struct Case {
        std::string lines;
        std::string error;
    };
    const std::string header = "it holds a header line in row 1 (Time Temp), which a text lookup file does not "
                               "allow: its first line gives the numbers of rows and columns";
    const Case cases[] = {
        {"OpenLookup " + Path("d.txt") + "\nSaveLookup 'd' " + Path("o.txt") + "\n",
         TextNamingPath("The file ", Path("d.txt"), " was not read: " + header + ".")},
        {"SaveLookup 'Lookup 1' " + Path("o.txt") + "\n", "Lookup table Lookup 1 does not exist."},
        {"SaveTable 'Runs' " + Path("o.txt") + "\n", "Parametric table Runs does not exist."},
        {"SaveLookup " + Path("o.txt") + "\n", "A Lookup table must exist to use this command."},
        {"SaveArrays " + Path("o.txt") + "\n", "An Arrays table must exist to use this command."},
        {"WORD.FILENEW\nWORD.PASTESPECIAL(BITMAP)\n",
         "Unrecognized PASTESPECIAL type or format not available on clipboard"},
    };
    for (const Case& c : cases) {
        StopCriteria.SetMaxIterations(250);
        const MacroRunResult r = Run(c.lines + "StopCrit It 77\n", true);
        EXPECT_EQ(exitCode, 1) << c.lines;
        EXPECT_TRUE(r.stoppedByError) << c.lines;
        EXPECT_EQ(r.lastError, c.error) << c.lines;
        EXPECT_EQ(StopCriteria.MaxIterations(), 250) << c.lines << ": the run went on";
        const std::vector<std::string> log = LogBody();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "*** Error *** " + c.error) << c.lines;
        EXPECT_FALSE(std::filesystem::exists(Path("o.txt")));
    }
    // A Lookup table of another name: missing, never the current one saved.
    ASSERT_TRUE(NewLookupTable("Lookup 1", 2, 1));
    const MacroRunResult r = Run("SaveLookup 'Other' " + Path("o.txt") + "\n", true);
    EXPECT_EQ(r.lastError, "Lookup table Other does not exist.");
    EXPECT_FALSE(std::filesystem::exists(Path("o.txt")));
}

// A run from the command line has no window in which the equation that
// failed is selected: the error on stderr and in the log names it. A later
// failure that is no equation's names none.
TEST_F(MacroTest, AnEquationsErrorNamesTheEquationInARunWithoutAWindow)
{
    SetText("a = -2\nb = sqrt(a)\n");
    // (The root of a fixed value: limits cannot help, and the message says so.)
    const std::string root = "A square root of a negative number was attempted in this equation.  The values it uses "
                             "are fixed by the equations, not guessed, so variable limits cannot help.";
    const std::string error = root + "  The equation at line 2: b = sqrt(a)";
    MacroRunResult r = Run("Solve\n", true);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(r.lastError, error);
    const std::vector<std::string> log = LogBody();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "*** Error *** " + error);
    // A long equation gives way in its middle; the message stays whole.
    std::string sum;
    for (int k = 0; k < 50; ++k)
        sum += " + " + std::to_string(k % 10);
    SetText("a = -2\nb = sqrt(a)" + sum + "\n");
    r = Run("Solve\n", true);
    EXPECT_EQ(r.lastError.size(), 255u);
    EXPECT_EQ(r.lastError.rfind(root + "  The equation at line 2: b = sqrt(a) + 0 + 1", 0), 0u)
        << r.lastError;
    EXPECT_NE(r.lastError.find("..."), std::string::npos) << r.lastError;
    EXPECT_EQ(r.lastError.substr(r.lastError.size() - 7), "+ 8 + 9") << r.lastError;
    // A message that leaves the equation no room within 255 characters is
    // never cut for it, and still names it.
    SetText("$IntegralTable t:0.5, y\ny = integral(2*t, t, 0, 3)\ny5 = IntegralValue(1.5, y)\n");
    r = Run("Solve\n", true);
    EXPECT_EQ(r.lastError, "The value of variable y is not determined for t = 1.5: the integration solves every "
                           "equation at each step and had not begun.  Give IntegralValue the smaller of t and 1.5 "
                           "(min) to read y at 1.5 when the integration ends.  The equation at line 3: "
                           "y5 = IntegralValue(1.5, y)");
    r = Run("SaveTable 'Runs' " + Path("o.txt") + "\n", true);
    EXPECT_EQ(r.lastError, "Parametric table Runs does not exist.");
}

// A file that a line names and that is refused (too long for the editor, a
// pipe, a folder, a link to nothing or to the kernel's files, a library
// that includes itself) ends a run from the command line with status 1 and
// the reason: before, a file too long for the editor was only an
// information box and the run went on to solve the empty problem.
TEST_F(MacroTest, ARefusedFileEndsARunFromTheCommandLineWithItsReason)
{
    SetText("x = 2\n");
    const std::string tooLong = "This operation exceeds the 196608 maximum character limit of the editor.  Sorry...";
    std::string big;
    while (big.size() <= 196608)
        big += "x = 1 {a line of the problem that is long enough}\r\n";
    WriteFile("big.txt", big);
    WriteFile("big.lib", big);
    ASSERT_EQ(::mkfifo(Path("fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(Path("fifo.lib").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(Path("fifo.csv").c_str(), 0600), 0);
    std::filesystem::create_directory(Path("folder.txt"));
    std::filesystem::create_symlink(Path("nowhere.txt"), Path("dangling.txt"));
    std::filesystem::create_symlink("/proc/self/pagemap", Path("pagemap.csv"));
    WriteFile("self.lib", "$INCLUDE " + Path("self.lib") + "\r\n");
    const std::string pipe = " is not a regular file (a pipe, a device or a socket) and is not read.";
    struct Case {
        std::string line;
        std::string error;
    };
    const Case cases[] = {
        // Each names its file once; a long path (a long TMPDIR) gives way in
        // its middle, never the reason.
        {"Open " + Path("big.txt"), TextNamingPath("The document ", Path("big.txt"), " was not opened: " + tooLong)},
        {"MERGE " + Path("big.txt"), TextNamingPath("The file ", Path("big.txt"), " was not merged: " + tooLong)},
        {"LoadLib " + Path("big.lib"), TextNamingPath("The library file ", Path("big.lib"), " was not read: " + tooLong)},
        {"Open fifo.txt", TextNamingPath({}, Path("fifo.txt"), pipe)},
        {"MERGE fifo.txt", TextNamingPath({}, Path("fifo.txt"), pipe)},
        {"LoadLib fifo.lib", TextNamingPath("The library file ", Path("fifo.lib"), " was not read.")},
        {"Open folder.txt", TextNamingPath({}, Path("folder.txt"), " is a folder, not a file.")},
        {"Open dangling.txt",
         TextNamingPath({}, Path("dangling.txt"),
                        " is not a regular file: it is a symbolic link to " + TextNamingPath({}, Path("nowhere.txt"), {}, 80) +
                            ", which does not exist.")},
        {"OpenLookup fifo.csv",
         TextNamingPath("The file ", Path("fifo.csv"), " was not read: it is not a regular file (a pipe, a device or a socket).")},
        {"OpenLookup pagemap.csv",
         TextNamingPath("The file ", Path("pagemap.csv"),
                        " was not read: it is not a regular file (a file that the kernel makes, in /proc or /sys).")},
        {"LoadLib self.lib",
         TextNamingPath("self.lib includes itself (self.lib > self.lib): ", Path("self.lib"), " is not included again.")},
    };
    for (const Case& c : cases) {
        SetText("x = 2\n");
        DocumentName = Path("doc.txt");
        SetDocumentFolder(folder.string());
        StopCriteria.SetMaxIterations(250);
        const MacroRunResult r = Run(c.line + "\nStopCrit It 77\n", true);
        EXPECT_EQ(exitCode, 1) << c.line;
        EXPECT_TRUE(r.stoppedByError) << c.line;
        EXPECT_EQ(r.lastError, c.error) << c.line;
        EXPECT_EQ(StopCriteria.MaxIterations(), 250) << c.line << ": the run went on";
    }
}

// The files of a macro run (the macro itself, and the documents, libraries
// and lookup files its lines name) are not read through a link that another
// user planted in a folder others can write, to a private file of the user:
// the run ends with the reason, which names the link, and nothing of the
// private file is taken.
TEST_F(MacroTest, AFileOfARunIsNotReadThroughALinkAnotherUserPlanted)
{
    namespace fs = std::filesystem;
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be made only as root here";
    const fs::path home = folder / "home", team = folder / "team";
    fs::create_directory(home);
    fs::create_directory(team);
    ::chmod(home.c_str(), 0700);
    ::chmod(team.c_str(), 0777);
    const auto plant = [&](const std::string& name, const std::string& secret) {
        std::ofstream(home / name, std::ios::binary) << secret;
        ::chmod((home / name).c_str(), 0600);
        fs::create_symlink(home / name, team / name);
        EXPECT_EQ(::lchown((team / name).c_str(), 65534, 65534), 0);
        return (team / name).string();
    };
    const std::string refused = " belongs to another user and lies in a folder that others can write";
    const std::string doc = plant("doc.txt", "y = 4242\r\n"), lib = plant("lib.lib", "y = 4242\r\n"),
                      csv = plant("t.csv", "1,4242\r\n");
    for (const std::string& line : {"Open " + doc, "MERGE " + doc, "LoadLib " + lib, "OpenLookup " + csv}) {
        SetText("x = 2\n");
        StopCriteria.SetMaxIterations(250);
        const MacroRunResult r = Run(line + "\nStopCrit It 77\n", true);
        EXPECT_TRUE(r.stoppedByError) << line;
        // A library's reason comes first, then that it was not read.
        EXPECT_NE(r.firstError.find("symbolic link"), std::string::npos) << line << ": " << r.firstError;
        EXPECT_NE(r.firstError.find(refused), std::string::npos) << line << ": " << r.firstError;
        EXPECT_EQ(StopCriteria.MaxIterations(), 250) << line << ": the run went on";
        EXPECT_EQ(platform::Current().editor->Text().find("4242"), std::string::npos) << line;
    }
    const MacroRunResult played = RunMacroFile(plant("job.kmf", "StopCrit It 77\r\n"), true);
    EXPECT_FALSE(played.started);
    EXPECT_EQ(StopCriteria.MaxIterations(), 250);
}

// Opening a lookup file again replaces the table of its name, as the
// question's OK does: nobody is there to answer it, and the run says what
// it did. A table larger than a lookup table or the window holds is made
// as large as it may be, and the run says how large.
TEST_F(MacroTest, AnUnattendedRunSaysWhatItMadeOfItsTables)
{
    SetText("x = 2\n");
    WriteFile("data.csv", "1,2\n3,4\n");
    const MacroRunResult again =
        Run("OpenLookup " + Path("data.csv") + "\nOpenLookup " + Path("data.csv") + "\nStopCrit It 77\n", true);
    EXPECT_EQ(exitCode, 0) << again.lastError;
    EXPECT_EQ(StopCriteria.MaxIterations(), 77);
    const TTableWindow* w = TableWindowOf(tkLookup);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->TabCount(), 1);
    EXPECT_EQ(w->Current().Name, "data");
    const std::vector<std::string> log = LogBody();
    EXPECT_NE(std::find(log.begin(), log.end(), "The Lookup table data was replaced by the one read from " +
                                                    Path("data.csv") + "."),
              log.end());
    DisposeAll(tkLookup);

    const MacroRunResult made = Run("NewTable 'Runs' Runs=2147483647 x\n"
                                    "NewLookup 'Huge' Rows=2147483647 Cols=32767\nStopCrit It 78\n",
                                    true);
    EXPECT_EQ(exitCode, 0) << made.lastError;
    EXPECT_EQ(StopCriteria.MaxIterations(), 78);
    // 4,194,304 values in all tables, 99,999 of them the Parametric
    // table's, in rows of 1,000: 4,094 rows.
    ASSERT_NE(TableWindowOf(tkLookup), nullptr);
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Rows, 4094);
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Columns(), 1000);
    ASSERT_NE(TableWindowOf(tkParametric), nullptr);
    EXPECT_EQ(TableWindowOf(tkParametric)->Current().Rows, 99999);
    const std::vector<std::string> said = LogBody();
    for (const std::string& note :
         {std::string("The Lookup table Huge was made with 4094 rows and 1000 columns in place of 2147483647 by "
                      "32767: a lookup table has at most 32767 rows and 1000 columns, and the tables and plots "
                      "hold at most 4194304 values in all."),
          // The command takes its words upper-cased, the name too.
          std::string("The Parametric table 'RUNS' was made with 99999 runs in place of 2147483647: a Parametric "
                      "table has from 1 to 99999 runs.")})
        EXPECT_NE(std::find(said.begin(), said.end(), note), said.end()) << note;
    DisposeAll(tkLookup);
    DisposeAll(tkParametric);
}

// The tables of every window and the plots' curves hold one budget of
// values: a table is counted where it is built, whatever command asks.
TEST_F(MacroTest, TablesOfEveryKindShareOneBudgetOfValues)
{
    SetText("x = 2\n");
    std::string columns;
    for (int k = 0; k < 20000; ++k)
        columns += " x";
    const MacroRunResult wide = Run("NewTable 'T' Runs=99999" + columns + "\n", true);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(wide.lastError, "The Parametric table was not made: it has 99999 rows of 20000 values, 1999980000 in "
                              "all, more than the 4194304 that the tables and plots can still take (they hold at most "
                              "4194304 values in all).");
    EXPECT_EQ(TableWindowOf(tkParametric), nullptr);

    // 41 tables of 99,999 runs fit; the 42nd does not, and nothing of it is
    // made.
    std::string lines;
    for (int k = 1; k <= 42; ++k)
        lines += "NewTable 'T" + std::to_string(k) + "' Runs=99999 x\n";
    const MacroRunResult many = Run(lines, true);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(many.lastError, "The Parametric table was not made: it has 99999 rows of 1 value, 99999 in all, more "
                              "than the 94345 that the tables and plots can still take (they hold at most 4194304 "
                              "values in all).");
    ASSERT_NE(TableWindowOf(tkParametric), nullptr);
    EXPECT_EQ(TableWindowOf(tkParametric)->TabCount(), 41);
    EXPECT_EQ(TableWindowOf(tkParametric)->Current().Name, "T41");

    // A Lookup table gets what the Parametric tables left: 94,345 / 10 rows.
    const MacroRunResult lookup = Run("NewLookup 'L' Rows=32767 Cols=10\n", true);
    EXPECT_EQ(exitCode, 0) << lookup.lastError;
    ASSERT_NE(TableWindowOf(tkLookup), nullptr);
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Rows, 9434);
    DisposeAll(tkLookup);
    DisposeAll(tkParametric);

    // Tables of one cell cost little of the budget, but each is a tab: a
    // window holds 1,000 tables, and the 1,001st is refused.
    std::string tiny;
    for (int k = 1; k <= 1001; ++k)
        tiny += "NewLookup 'L" + std::to_string(k) + "' Rows=1 Cols=1\n";
    const MacroRunResult tabs = Run(tiny, true);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(tabs.lastError, "The Lookup table was not made: the window holds 1000 tables, as many as a table "
                              "window may hold.");
    ASSERT_NE(TableWindowOf(tkLookup), nullptr);
    EXPECT_EQ(TableWindowOf(tkLookup)->TabCount(), 1000);
    EXPECT_EQ(TableWindowOf(tkLookup)->Current().Name, "L1000");
    DisposeAll(tkLookup);
}

// Remarks and blank lines run nothing: they are read, not run, whatever
// their number; the remarks reach the log in their places all the same.
// A NEWTABLE line naming more columns than the tables can take is refused
// on the count of its names, before a variable is made for any of them.
TEST_F(MacroTest, RemarksBlankLinesAndTheNamesOfANewTableCostTheirReading)
{
    Run("StopCrit It 7\nStopCrit It 8\n");
    const int processedBySolelyCommands = fakes.host.processed;
    fakes.host.processed = 0;
    std::string filler;
    for (int k = 0; k < 5000; ++k)
        filler += k % 2 ? "; remark " + std::to_string(k) + "\n" : "   \n";
    Run("; first\nStopCrit It 7\n" + filler + "\t\nStopCrit It 9\n; last\n");
    EXPECT_EQ(fakes.host.processed, processedBySolelyCommands);
    EXPECT_EQ(StopCriteria.MaxIterations(), 9);
    const std::vector<std::string> log = LogBody();
    ASSERT_EQ(log.size(), 2u + 2500u);
    EXPECT_EQ(log.front(), "; first");
    EXPECT_EQ(log[1], "; remark 1");
    EXPECT_EQ(log[2500], "; remark 4999");
    EXPECT_EQ(log.back(), "; last");

    SetText("x = 2\n");
    std::string columns;
    for (int k = 0; k < 300000; ++k)
        columns += " x";
    const MacroRunResult wide = Run("NewTable 'T' Runs=1" + columns + " madeByTheLine\n", true);
    EXPECT_EQ(exitCode, 1);
    // 300001 column records of 16 values each: 4800016, past the 4194304.
    EXPECT_EQ(wide.lastError, "The Parametric table was not made: the records of its 300001 columns (each as large "
                              "as 16 values) take 4800016, more than the 4194304 left for the records of the tables' "
                              "columns and the plots' curves (as large as 4194304 values in all).");
    EXPECT_EQ(TableWindowOf(tkParametric), nullptr);
    CurrentModule = MainModule;
    EXPECT_EQ(FindVariableByName("madeByTheLine"), 0);
}

// A UNITS line is read word by word in time proportional to its length:
// each word does not copy the rest of the line.
TEST_F(MacroTest, ALongUnitsLineIsReadWordByWord)
{
    std::string words;
    for (int k = 0; k < 100000; ++k)
        words += k % 2 ? " K" : " F";
    const MacroRunResult r = Run("UNITS" + words + " KPA\n", true);
    EXPECT_EQ(exitCode, 0) << r.lastError;
    EXPECT_FALSE(UnitSystem.EnglishUnits());
    EXPECT_TRUE(UnitSystem.AbsoluteTemperature());
}

// The token reader of whole lines splits as SplitNameValue does, one token
// after another.
TEST(MacroTokens, SplitAsTheStatementSplitterDoes)
{
    const std::string cases[] = {"X=1 Y = 2", "  'a b'=c [1, 2] d", "Units='kJ/kg' , x", "= = x", "'open quote  ",
                                 "[a b", "a\tb  ", "A,B;C", "", "   "};
    for (const std::string& line : cases) {
        std::vector<std::string> expected;
        std::string rest = line;
        for (std::string name; !rest.empty();) {
            SplitNameValue(rest, std::string::npos, name);
            if (!name.empty())
                expected.push_back(name);
        }
        std::vector<std::string> read;
        MacroTokens tokens(line);
        for (std::string t = tokens.Next(); !t.empty(); t = tokens.Next())
            read.push_back(t);
        EXPECT_EQ(read, expected) << line;
        EXPECT_TRUE(tokens.AtEnd()) << line;
    }
    MacroTokens tokens("Width 5 CM Height 2");
    EXPECT_EQ(tokens.Next(), "Width");
    EXPECT_EQ(tokens.Next(), "5");
    EXPECT_EQ(tokens.Peek(), "CM");
    EXPECT_EQ(tokens.Next(), "CM");
    EXPECT_EQ(tokens.Rest(), "Height 2");
}

// A library loaded by a macro, after the quiet compile of the document that
// a run from the command line starts with (it leaves Check set): the
// library's own compile is no Check whose summary fails the run, and the
// next Solve solves the user's problem, not what was compiled last.
TEST_F(MacroTest, ALibraryLoadedByAMacroLeavesTheUsersProblemToBeSolved)
{
    WriteFile("c.lib", "FUNCTION G(x)\r\n  G := x + 1\r\nEND\r\n");
    SetText("x + y = G(2)\nx - y = 1\n");
    CheckOnlyMode = true;
    CompileIfChanged(false);
    const MacroRunResult r = Run("LoadLib " + Path("c.lib") + "\nSolve\n", true);
    EXPECT_EQ(exitCode, 0) << r.lastError;
    EXPECT_EQ(fakes.editor.Text(), "x + y = G(2)\r\nx - y = 1\r\n");
    CurrentModule = MainModule;
    EXPECT_EQ(MainModule->Variable(FindVariableByName("x"))->value, 2);
    EXPECT_EQ(MainModule->Variable(FindVariableByName("y"))->value, 1);
}

// A test that the run answered No for nobody and that was not met fails the
// line: equations left outside their tolerance (message 54 in a window) and
// a search stopped at its call limit (message 239). A correct solve whose
// residual is only what the change tolerance allows is no failure.
TEST_F(MacroTest, AnUnmetTestFailsTheRunAndOnlyThen)
{
    SetText("x + y = 3\nx - y = 1\n");
    CompileIfChanged(true);
    MacroRunResult r = Run("VarInfo x UPPER=1.5\nSolve\nStopCrit It 77\n", true);
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(r.stoppedByError);
    EXPECT_EQ(r.lastError.rfind("Equation 1 is constrained and could not be solved to the specified tolerance", 0), 0u)
        << r.lastError;

    // Robertson's kinetics to 40 with a given step: the rate dy2 is the small
    // difference of large terms, solved to the change tolerance.
    SetText("dy1 = -0.04*y1 + 1e4*y2*y3\ndy2 = 0.04*y1 - 1e4*y2*y3 - 3e7*y2^2\ndy3 = 3e7*y2^2\n"
            "y1 = 1 + integral(dy1, t, 0, 40, 1e-2)\ny2 = integral(dy2, t, 0, 40, 1e-2)\n"
            "y3 = integral(dy3, t, 0, 40, 1e-2)\n");
    r = Run("Solve\n", true);
    EXPECT_EQ(exitCode, 0) << r.lastError;

    // Rosenbrock's valley with 30 function calls allowed.
    MacroCommands.minMax = [](const std::function<bool()>& choose) {
        // As the Min/Max command runs with the macro line for its dialog.
        RunMinMaxDialog = [] { return true; };
        MinMaxRequested = true;
        CurrentTableRun = 0;
        if (choose()) {
            MinMaxSettings.SetMaxFunctionCalls(30);
            CheckOnlyMode = false;
            CompileAndSolveEquations(false, true);
        }
        MinMaxRequested = false;
        RunMinMaxDialog = nullptr;
    };
    SetText("f = 100*(y - x^2)^2 + (1 - x)^2\n");
    CheckOnlyMode = true;
    CompileAndSolveEquations(true, false);
    CheckOnlyMode = false;
    r = Run("VarInfo x LOWER=-5 UPPER=5 GUESS=-1.2\nVarInfo y LOWER=-5 UPPER=5 GUESS=1\nMINIMIZE f x y\n", true);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(r.lastError, "The search stopped at its limit of 30 function calls without converging; the best point "
                           "found is kept.");
}

// A name longer than the system takes is said to be too long, as a save
// says it, not "not found".
TEST_F(MacroTest, ANameTooLongForTheSystemIsSaidToBe)
{
    const std::string tooLong = Path(std::string(5000, 'n') + ".kav");
    const std::string said =
        tooLong.substr(0, 80) + "..." + std::string(76, 'n') + ".kav could not be read: File name too long.";
    for (const std::string line : {"Open " + tooLong, "Merge " + tooLong, "LoadLib " + tooLong, "OpenLookup " + tooLong}) {
        const MacroRunResult r = Run(line + "\n", true);
        EXPECT_EQ(r.lastError, said) << line.substr(0, 10);
        EXPECT_EQ(exitCode, 1);
    }
}

TEST_F(MacroTest, TheMacroWindowsLinesStopAtAReportedErrorAndIgnoreQuit)
{
    std::vector<std::string> window{"StopCrit It 5", "Quit", "OpenLookup none.lkt", "StopCrit It 6"};
    int selected = -1;
    bool exited = false;
    MacroCommands.macroWindowLine = [&](int i, std::string& line) {
        if (i < 0 || i >= static_cast<int>(window.size()))
            return false;
        line = window[static_cast<std::size_t>(i)];
        return true;
    };
    MacroCommands.selectMacroLine = [&](int i) { selected = i; };
    MacroCommands.exit = [&] { exited = true; };
    MacroRunning = false;
    RunMacroFile("MacroWindow", false);
    EXPECT_TRUE(MacroWindowPlaying);
    MacroWindowPlaying = false;
    EXPECT_FALSE(exited);
    EXPECT_EQ(StopCriteria.MaxIterations(), 5);
    EXPECT_EQ(selected, 2);
    // Quit says, in a box and in the log, that it is not carried out there.
    const std::string notDone = "Quit is not carried out when the Macro window plays its lines: KAV keeps running "
                                "and plays the lines after it.  Use File > Exit to end KAV.";
    ASSERT_EQ(fakes.messages.boxes.size(), 2u);
    EXPECT_EQ(fakes.messages.boxes[0].text, notDone);
    EXPECT_EQ(fakes.messages.boxes[0].kind, 1);
    EXPECT_EQ(fakes.messages.boxes[1].text, "A Lookup table or file with name none.lkt was not found.");
    EXPECT_EQ(LogBody(), (std::vector<std::string>{notDone, "Opening Lookup File none.lkt",
                                                   "*** Error *** A Lookup table or file with name none.lkt was not found."}));
}

TEST_F(MacroTest, UnitsAndTolerances)
{
    struct Case {
        const char* line;
        bool english, absolute, barOrAtm, molar, radians;
    };
    const Case cases[] = {
        {"UNITS K KPA", false, true, false, false, false},
        {"Units F psia MOLAR RAD", true, false, false, true, true},
        {"UNITS R ATM MASS DEG", true, true, true, false, false},
        {"UNITS C bar", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        UnitSystem = FactoryUnitSystem();
        bool handled = false;
        RunMacroLine(c.line, handled);
        EXPECT_TRUE(handled);
        EXPECT_EQ(UnitSystem.EnglishUnits(), c.english) << c.line;
        EXPECT_EQ(UnitSystem.AbsoluteTemperature(), c.absolute) << c.line;
        EXPECT_EQ(UnitSystem.BarOrAtm(), c.barOrAtm) << c.line;
        EXPECT_EQ(UnitSystem.MolarBasis(), c.molar) << c.line;
        EXPECT_EQ(UnitSystem.Radians(), c.radians) << c.line;
    }
    // A word it does not know fails the line with the reason and changes
    // nothing, not even the words it knows.
    const TUnitSystemRec before = UnitSystem;
    bool handled = false;
    for (const char* line : {"UNITS KELVIN", "UNITS K KELVIN", "UNITS"}) {
        ErrorNumber = 0;
        RunMacroLine(line, handled);
        EXPECT_TRUE(handled) << line;
        EXPECT_TRUE(UnitSystem == before) << line;
        EXPECT_EQ(ErrorNumber, 100) << line;
        EXPECT_EQ(ErrorText.rfind("UNITS", 0), 0u) << ErrorText;
    }
    EXPECT_NE(ErrorText.find("names no unit setting"), std::string::npos) << ErrorText;
    ErrorNumber = 0;

    RunMacroLine("STOPCRIT IT 200 TIME 60", handled);
    EXPECT_EQ(StopCriteria.MaxIterations(), 200);
    EXPECT_EQ(StopCriteria.MaxSeconds(), 60);
    // The recorded form; a bad real and a word that is no criterion fail
    // the line with the reason.
    RunMacroLine("StopCrit  It=20  Time=30  Res=1.00E-05  Var=1.00E-08", handled);
    EXPECT_EQ(ErrorNumber, 0);
    RunMacroLine("STOPCRIT RES abc", handled);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, "STOPCRIT: RES abc is no number; that tolerance was not set.");
    ErrorNumber = 0;
    RunMacroLine("STOPCRIT ITERATIONS 30", handled);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText.rfind("STOPCRIT: ITERATIONS is no stop criterion", 0), 0u) << ErrorText;
    ErrorNumber = 0;
    EXPECT_EQ(StopCriteria.MaxIterations(), 20);
    EXPECT_EQ(StopCriteria.ResidualTolerance(), 1E-5L);
    EXPECT_EQ(StopCriteria.ChangeTolerance(), 1E-8L);
}

TEST_F(MacroTest, TheNextSolveTakesTheUnitsOfAUnitsLine)
{
    // Solved in degrees C; after UNITS K the next Solve takes 300 as kelvin.
    Solve("h = enthalpy(Air, T=300)\n");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    const real celsius = MainModule->Variable(FindVariableByName("h"))->value;
    bool handled = false;
    RunMacroLine("UNITS K", handled);
    RunMacroLine("Solve", handled);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    // 300 K lies 273.15 K below 300 C: about 280 kJ/kg less for air.
    EXPECT_NEAR(static_cast<double>(celsius - MainModule->Variable(FindVariableByName("h"))->value), 280, 15);
}

TEST_F(MacroTest, VariableInformation)
{
    SetText("T = 1\n");
    CompileIfChanged(true);
    struct Case {
        const char* line;
        int error;
    };
    const Case cases[] = {
        {"VarInfo T GUESS=INF", 0},
        {"VarInfo T 300", 0},
        {"VARINFO  T   LOWER=-INF  UPPER=1E3 DISPLAY=F2 UNITS='kJ/kg'", 0},
        {"VarInfo T GUESS=abc", 362},
        {"VarInfo T FOO", 363},
        {"VarInfo T UNITS='kPa", 343},
        {"DEFVARINFO p GUESS=100 DISPLAY=E3 UNITS=kPa", 0},
        {"DEFVARINFO P LOWER=x", 364},
        {"DEFVARINFO P BAR", 365},
    };
    std::vector<std::string> errors;
    for (const Case& c : cases) {
        ErrorNumber = 0;
        bool handled = false;
        RunMacroLine(c.line, handled);
        EXPECT_TRUE(handled) << c.line;
        EXPECT_EQ(ErrorNumber, c.error) << c.line;
        if (c.line == std::string("VarInfo T GUESS=INF")) {
            EXPECT_EQ(MainModule->Variable(FindVariableByName("T"))->guess, InfinityValue);
        }
    }
    const TVariableRec& t = *MainModule->Variable(FindVariableByName("T"));
    EXPECT_EQ(t.guess, 300);
    EXPECT_EQ(t.lowerLimit, -InfinityValue);
    EXPECT_EQ(t.upperLimit, 1000);
    EXPECT_EQ(t.displayKind, nfFixed);
    EXPECT_EQ(t.digits, 2);
    EXPECT_EQ(t.units, "kJ/kg");
    const TDefaultVarInfoRec& p = DefaultVarInfoTable.Entry(16);
    EXPECT_EQ(p.Guess(), 100);
    EXPECT_EQ(p.DisplayFormat(), dvExponential);
    EXPECT_EQ(p.Digits(), 3);
    EXPECT_EQ(p.Units(), "kPa");

    // What the dialogs record reads back into the same information.
    TVariableRec before = t;
    TVariableRec after = t;
    after.guess = 12.5L;
    after.lowerLimit = 0;
    after.upperLimit = InfinityValue;
    after.displayKind = nfAutomatic;
    after.digits = 5;
    after.units = "m^3/kg";
    const std::string line = VarInfoMacroLine(before, after);
    ErrorNumber = 0;
    bool handled = false;
    RunMacroLine(line, handled);
    EXPECT_EQ(ErrorNumber, 0) << line;
    const TVariableRec& played = *MainModule->Variable(FindVariableByName("T"));
    EXPECT_EQ(played.guess, after.guess) << line;
    EXPECT_EQ(played.lowerLimit, after.lowerLimit) << line;
    EXPECT_EQ(played.upperLimit, after.upperLimit) << line;
    EXPECT_EQ(played.displayKind, after.displayKind) << line;
    EXPECT_EQ(played.digits, after.digits) << line;
    EXPECT_EQ(played.units, after.units) << line;

    TDefaultVarInfoTable changed = DefaultVarInfoTable;
    changed.Entry(2).SetGuess(7);
    changed.Entry(2).SetUpper(70);
    changed.Entry(2).SetDisplayFormat(dvFixed);
    changed.Entry(2).SetDigits(1);
    changed.Entry(2).SetUnits("kg/s");
    for (const std::string& l : DefVarInfoMacroLines(DefaultVarInfoTable, changed))
        RunMacroLine(l, handled);
    EXPECT_TRUE(DefaultVarInfoTable == changed);
}

TEST_F(MacroTest, TablesMadeFilledSolvedAndSaved)
{
    SetText("y = 2*x\n");
    CompileIfChanged(true);
    const MacroRunResult r = Run("NewTable 'Runs' Runs=5 x y\n"
                                 "AlterValues  'Runs'  X  Rows=1..5  First=1 Last=9\n"
                                 "SolveTable 'Runs' Rows=1..5\n"
                                 "SaveTable 'Runs' " + Path("runs.txt") + "\n"
                                 "Parametric['Runs',2,1]=4\n"
                                 "Parametric['Runs',9,1]=4\n"
                                 "Parametric['Runs',3,1]=abc\n"
                                 "SolveTable 'runs' 2 3\n");
    TTableWindow* w = TableWindowOf(tkParametric);
    ASSERT_NE(w, nullptr);
    // Table names pass on upper-cased, as every name of the language.
    EXPECT_EQ(w->TableName, "RUNS");
    EXPECT_EQ(Column(*w, 1), (std::vector<real>{1, 4, 5, 7, 9}));
    EXPECT_EQ(Column(*w, 2), (std::vector<real>{2, 8, 10, 14, 18}));
    EXPECT_EQ(r.failedLines, 2);
    const std::vector<std::string> log = LogBody();
    EXPECT_EQ(log[0], "Creating Parametric Table 'RUNS' with 5 rows and variables X Y ");
    EXPECT_EQ(log[1], "Altering values for X  Rows=1..5  First=1  Last=9");
    EXPECT_EQ(log[2], "Solving Table 'Runs'  Runs 1..5");
    EXPECT_EQ(log[4], "Parametric['Runs',2,1]=4");
    EXPECT_EQ(log[5], "Row 9 is outside the range of the Parametric table.");
    EXPECT_EQ(log[6], "A non-numeric value was encountered in row 3, column 1 of the Parametric table.");
    EXPECT_EQ(log[7], "Solving Table 'runs'  Runs 2..3");
    std::ifstream saved(Path("runs.txt"));
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_NE(text.str().find("1.80000E+0001"), std::string::npos) << text.str();

    // Alter Values with Inc and Mult and Clear.
    bool handled = false;
    RunMacroLine("ALTERVAL 'Runs' X Rows=2..4 First=1 Mult=10", handled);
    EXPECT_EQ(Column(*w, 1), (std::vector<real>{1, 1, 10, 100, 9}));
    RunMacroLine("ALTERVALUES 'Runs' X 1..2 Inc=0.5 First=2", handled);
    EXPECT_EQ(Column(*w, 1)[0], 2);
    EXPECT_EQ(Column(*w, 1)[1], 2.5L);
    RunMacroLine("ALTERVALUES 'Runs' X Clear", handled);
    EXPECT_EQ(Column(*w, 1)[4], NotSetValue);
    RunMacroLine("ALTERVAL 'Nope' X Clear", handled);
    EXPECT_EQ(ErrorNumber, 360);
    // A cell of a table the window lacks: not taken.
    ErrorNumber = 0;
    RunMacroLine("Parametric['Other',1,1]=4", handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(ErrorNumber, 359);
}

TEST_F(MacroTest, SolveTableHoldsItsRunsToTheTableAsTheDialogDoes)
{
    // The Solve Table dialog's rule: a first run beyond the table becomes 1,
    // a last run below the first becomes the first, one beyond the table the
    // last row.
    struct Case {
        const char* rows;
        std::int32_t first, last;
    };
    for (const Case c : {Case{"9..2", 1, 2}, Case{"4..2", 4, 4}, Case{"0..3", 1, 3}, Case{"2..99", 2, 5}}) {
        ResetForNewProblem();
        SetText("y = 2*x\n");
        CompileIfChanged(true);
        Run(std::string("NewTable 'Runs' Runs=5 x y\n"
                        "AlterValues 'Runs' X Rows=1..5 First=1 Last=5\n"
                        "SolveTable 'Runs' ") + c.rows + "\n");
        const TTableWindow* w = TableWindowOf(tkParametric);
        ASSERT_NE(w, nullptr) << c.rows;
        EXPECT_EQ(FirstRunToSolve, c.first) << c.rows;
        EXPECT_EQ(LastRunToSolve, c.last) << c.rows;
        const std::vector<real> y = Column(*w, 2);
        for (std::int32_t r = 1; r <= 5; ++r)
            EXPECT_EQ(y[static_cast<std::size_t>(r - 1)] != NotSetValue, r >= c.first && r <= c.last) << c.rows << " run " << r;
    }
}

TEST_F(MacroTest, ACellLineRecordedUnderTheDecimalCommaPlaysBack)
{
    SetText("y = 2*x\n");
    CompileIfChanged(true);
    InitializeSeparators(',');
    LocaleDecimalSeparator = ',';
    bool handled = false;
    RunMacroLine("NewTable 'Runs' Runs=2 x y", handled);
    // The recorder's form: "," after the name, then the separator of the convention.
    RunMacroLine("Parametric['Runs',2;1]=4,5", handled);
    InitializeSeparators('.');
    LocaleDecimalSeparator = '.';
    EXPECT_TRUE(handled);
    EXPECT_EQ(ErrorNumber, 0);
    ASSERT_NE(TableWindowOf(tkParametric), nullptr);
    EXPECT_EQ(TableWindowOf(tkParametric)->Current().Column(1)->Value(2), 4.5L);
}

TEST_F(MacroTest, FilesThatAreMissing)
{
    struct Case {
        const char* line;
        int error;
        const char* message;
    };
    const Case cases[] = {
        {"OPEN nowhere.kav", 374, "File nowhere.kav was not found."},
        {"LoadLib nowhere.lib", 366, "Could not load library file nowhere.lib."},
        {"OpenLookup nowhere.lkt", 354, "A Lookup table or file with name nowhere.lkt was not found."},
        {"MERGE nowhere.kav  /x", 361, "An integer was expected in the macro command: MERGE nowhere.kav  /x."},
    };
    for (const Case& c : cases) {
        ErrorNumber = 0;
        bool handled = false;
        RunMacroLine(c.line, handled);
        EXPECT_TRUE(handled) << c.line;
        EXPECT_EQ(ErrorNumber, c.error) << c.line;
        EXPECT_EQ(LoadMessageText(ErrorNumber), c.message) << c.line;
    }
}

TEST_F(MacroTest, SaveSolutionNamesItsFileAndMayAppend)
{
    std::vector<std::pair<std::string, bool>> saved;
    MacroCommands.saveSolution = [&](const std::string& path, bool append, std::string&) {
        saved.emplace_back(path, append);
        return true;
    };
    bool handled = false;
    RunMacroLine("SAVESOLUTION " + Path("out.txt") + " /APPEND", handled);
    RunMacroLine("SaveSolution " + Path("my append.txt"), handled);
    RunMacroLine("SaveSol a.b", handled);  // three characters or fewer: no file, and the line fails
    EXPECT_EQ(saved, (std::vector<std::pair<std::string, bool>>{{Path("out.txt"), true}, {Path("my append.txt"), false}}));
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, "SAVESOLUTION needs a file name of more than three characters (not a.b); nothing was saved.");
    ErrorNumber = 0;
    MacroCommands.saveSolution = [](const std::string&, bool, std::string& error) {
        error = "disk full";
        return false;
    };
    RunMacroLine("SaveSolution " + Path("out.txt"), handled);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, "disk full");
}

// One rule for relative names in a run: beside the open document, as the
// document's own directives write theirs; while the problem has no file,
// beside the macro file; never in the program's working folder.
// A file a line reads is found as the user named it: a path with blanks in
// its folders, the file's own name in another case, a name in apostrophes
// (as a table's name is written in a line). A folder in another case is
// another folder, and the line says the file is not there.
TEST_F(MacroTest, FilesThatALineReadsAreFoundAsNamed)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder / "My Data");
    std::ofstream(folder / "My Data" / "Plant One.txt", std::ios::binary) << "y = 4\r\n";
    std::ofstream(folder / "My Data" / "Flow Rates.CSV", std::ios::binary) << "1,2\r\n3,4\r\n";
    std::ofstream(folder / "My Data" / "Pumps.lib", std::ios::binary) << "FUNCTION twice(x)\r\ntwice := 2*x\r\nEND\r\n";
    const std::string whole = (folder / "My Data" / "Plant One.txt").string();
    struct Case {
        std::string line;
        int error;
        std::string message;
    } cases[] = {
        {"OpenLookup My Data/flow rates.csv", 0, ""},
        {"OpenLookup 'My Data/Flow Rates.CSV'", 0, ""},
        {"LoadLib 'My Data/Pumps.lib'", 0, ""},
        {"Open 'My Data/plant one.TXT'", 0, ""},
        {"Open " + whole, 0, ""},
        {"Open '" + whole + "'", 0, ""},
        {"Open MY DATA/Plant One.txt", 374, "File MY DATA/Plant One.txt was not found."},
        {"OpenLookup 'My Data/gone.csv'", 354, "A Lookup table or file with name 'My Data/gone.csv' was not found."},
    };
    for (const Case& c : cases) {
        SetDocumentFolder(folder.string());
        DisposeAll(tkLookup);
        ErrorNumber = 0;
        bool handled = false;
        RunMacroLine(c.line, handled);
        EXPECT_TRUE(handled) << c.line;
        EXPECT_EQ(ErrorNumber, c.error) << c.line << ": "
                                        << (ErrorNumber == 100 ? ErrorText : LoadMessageText(ErrorNumber));
        if (c.error != 0)
            EXPECT_EQ(LoadMessageText(ErrorNumber), c.message) << c.line;
    }
    DisposeAll(tkLookup);
}

TEST_F(MacroTest, RelativeNamesLieBesideTheDocumentOrElseBesideTheMacro)
{
    namespace fs = std::filesystem;
    const fs::path docs = folder / "docs", macros = folder / "macros", elsewhere = folder / "elsewhere";
    for (const fs::path& f : {docs, macros, elsewhere})
        fs::create_directories(f);
    std::vector<std::string> saved;
    MacroCommands.saveSolution = [&](const std::string& path, bool, std::string&) {
        saved.push_back(path);
        return true;
    };
    const fs::path working = fs::current_path();
    fs::current_path(elsewhere);
    std::ofstream(macros / "lib.lib", std::ios::binary) << "";
    const auto play = [&](const std::string& lines) {
        std::ofstream(macros / "job.kmf", std::ios::binary) << lines;
        return RunMacroFile((macros / "job.kmf").string(), false);
    };
    // A document is open: its folder.
    SetDocumentFolder(docs.string());
    SetText("x = 2\n");
    MacroRunResult r = play("SaveSolution sol.txt\nSave copy.kav\nSaveLookup 'none' out.txt\n");
    EXPECT_EQ(saved, std::vector<std::string>{(docs / "sol.txt").string()});
    EXPECT_TRUE(fs::exists(docs / "copy.kav"));
    // No document: the macro's folder, for the files it reads and writes.
    SetDocumentFolder("");
    saved.clear();
    std::ofstream(macros / "plant.txt", std::ios::binary) << "y = 4\r\n";
    r = play("SaveSolution sol.txt\nOpen plant.txt\nSaveSolution after.txt\n");
    EXPECT_EQ(r.failedLines, 0) << r.lastError;
    EXPECT_EQ(DocumentName, (macros / "plant.txt").string());
    // Once it opened, the document's folder (here the macro's too).
    EXPECT_EQ(saved, (std::vector<std::string>{(macros / "sol.txt").string(), (macros / "after.txt").string()}));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::current_path(working);
}

// Whole paths up to the system's limit: a name of more than 255 characters
// is never cut into another file's name.
TEST_F(MacroTest, LongPathsAreTakenWhole)
{
    namespace fs = std::filesystem;
    const fs::path deep = folder / std::string(120, 'd') / std::string(120, 'e');
    fs::create_directories(deep);
    const fs::path file = deep / "a-document-of-a-long-name.kav";
    ASSERT_GT(file.string().size(), 255u);
    SetText("x = 2\n");
    std::vector<std::string> saved;
    MacroCommands.saveSolution = [&](const std::string& path, bool, std::string&) {
        saved.push_back(path);
        return true;
    };
    const MacroRunResult r =
        Run("Save " + file.string() + "\nSaveSolution " + (deep / "s.txt").string() + " /APPEND\nOpen " + file.string() +
            "\n");
    EXPECT_EQ(r.failedLines, 0) << r.lastError;
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(saved, std::vector<std::string>{(deep / "s.txt").string()});
    EXPECT_EQ(DocumentName, file.string());
    // Past the system's limit: refused, never cut.
    const std::string tooLong = (deep / std::string(300, 'n')).string() + ".kav";
    const MacroRunResult refused = Run("Save " + tooLong + "\n");
    EXPECT_TRUE(refused.stoppedByError);
    EXPECT_NE(refused.firstError.find("File name too long"), std::string::npos) << refused.firstError;
    for (const fs::directory_entry& e : fs::directory_iterator(deep))
        EXPECT_LE(e.path().filename().string().size(), 255u);
}

// A save that fails says why once, naming the file once: the line's own
// error is the save's reason, not a second sentence naming the file again.
TEST_F(MacroTest, AFailedSaveSaysWhyOnce)
{
    SetText("x = 2\n");
    SetDocumentFolder(folder.string());
    const MacroRunResult r = Run("Save missing/doc.kav\n", true);
    EXPECT_EQ(exitCode, 1);
    // The path whole, or given way in its middle under a long TMPDIR.
    const std::string said = r.firstError;
    const std::string reason = "/missing/doc.kav could not be saved: No such file or directory.";
    ASSERT_GT(said.size(), reason.size());
    EXPECT_EQ(said.substr(said.size() - reason.size()), reason);
    EXPECT_EQ(said.rfind(folder.string().substr(0, 8), 0), 0u) << said;
    EXPECT_EQ(r.lastError, said);
    EXPECT_EQ(LogBody(), (std::vector<std::string>{"Saving missing/doc.kav", said, "*** Error *** " + said}));
}

// A file dialog that nobody can answer chooses nothing and fails the line:
// no dialog waits in a run that nobody watches.
TEST_F(MacroTest, NoFileDialogWaitsInAMacro)
{
    ASSERT_TRUE(NewLookupTable("Lookup 1", 2, 1));
    fakes.host.chosenFiles.push_back(Path("chosen.lkt"));  // nobody gives it
    SetText("$SaveLookup 'Lookup 1' ?\nx = 1\n");
    const MacroRunResult r = Run("Solve\n");
    EXPECT_TRUE(fakes.host.fileRequests.empty());
    EXPECT_FALSE(std::filesystem::exists(Path("chosen.lkt")));
    EXPECT_EQ(r.firstError, "The file dialog \"Save Lookup File\" cannot be answered in a run that nobody watches; no "
                            "file was chosen.");
}

TEST_F(MacroTest, WordCommandsDriveTheWordProcessor)
{
    struct Case {
        std::string lines;
        std::vector<std::string> calls;
        const char* error;  // the text that stopped the run
    };
    WriteFile("old.htm", "<p>old</p>");
    const Case cases[] = {
        {"WORD.SHOW\n", {}, "WORD must be opened with the WORD.FILENEW or WORD.FILEOPEN commands before this command "
                            "can be accepted."},
        {"WORD.FILENEW\nWORD.INSERT('Results of run.new')\nWORD.INSERT()\nWORD.SHOW\nWORD.QUIT\nWORD.QUIT\n",
         {"new Normal", "insert Results of run.new", "paragraph", "paragraph", "show", "quit"},
         "WORD must be opened with the WORD.FILENEW or WORD.FILEOPEN commands before this command can be accepted."},
        {"WORD.FILEOPEN old.htm\n", {}, "Illegal WORD filename .FILEOPEN old.htm"},
        {"WORD.FILEOPEN('old.htm')\nWORD.PASTESPECIAL(BITMAP)\nWORD.PASTE\nWORD.FILESAVEAS('" + Path("report.odt") +
             "')\nWORD.HIDE\n",
         {"open " + Path("old.htm"), "paste", "paragraph", "saveas " + Path("report.odt"), "hide"}, ""},
        {"WORD.FILENEW\nWORD.SPELL\n", {"new Normal"}, "Unrecognized WORD command"},
    };
    fakes.clipboard.SetText("only text");
    for (const Case& c : cases) {
        writer.clear();
        const MacroRunResult r = Run(c.lines);
        EXPECT_EQ(writer, c.calls) << c.lines;
        EXPECT_EQ(r.stoppedByError ? r.lastError : std::string(), c.error) << c.lines;
    }
    // PASTESPECIAL(BITMAP) with text only: a line of the log, nothing pasted.
    writer.clear();
    Run("WORD.NEW\nWORD.PASTESPECIAL(BITMAP)\nWORD.PASTESPECIAL\n");
    EXPECT_EQ(writer, (std::vector<std::string>{"new Normal", "pastespecial 2", "paragraph"}));
    EXPECT_EQ(LogBody()[2], "Unrecognized PASTESPECIAL type or format not available on clipboard");
    // Without a word processor.
    CreateReportWriter = nullptr;
    EXPECT_EQ(Run("WORD.FILENEW\n").lastError, "WORD object was not created.");
}

// A recorded colour word reads back as the colour it was recorded from; 15
// is recorded as the orange it draws, and the older word for it still reads.
TEST(MacroColourWords, EveryRecordedWordReadsBackAsItsColour)
{
    for (int c = 0; c <= 16; ++c)
        EXPECT_EQ(ParseColorName(GetColorName(c)), c) << c;
    EXPECT_EQ(GetColorName(15), "Orange");
    EXPECT_EQ(ParseColorName("ltGray"), 15);
    EXPECT_EQ(ParseColorName("orange"), 15);
    EXPECT_EQ(ParseColorName("12"), 12);
    EXPECT_EQ(ParseColorName("mauve"), 0);
}

} // namespace
} // namespace kav
