// The command interface for other programs: the conversation's commands and
// acknowledgements, the flags kept around a command, the check of the peer's
// user, and the client that kav-send uses, over a real local socket.
#include "tests/tables/engine_support.h"
#include "runtime/text_utils.h"
#include "runtime/local_socket.h"

#include "documents/document_io.h"
#include "shell/command_interface.h"
#include "shell/document_commands.h"
#include "shell/macro_language.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace kav::testing {
namespace {

class CommandInterfaceTest : public EngineTest {
protected:
    std::vector<std::string> events;
    static inline CommandInterfaceTest* self = nullptr;

    void SetUp() override
    {
        EngineTest::SetUp();
        self = this;
        setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
        MacroCommands = MacroHooks{};
        MacroCommands.solve = [] {
            self->events.push_back(std::string("solve") + (MacroRunning ? " running" : "") +
                                   (DDECommandActive ? " active" : ""));
            CheckOnlyMode = false;
            CompileAndSolveEquations(false, true);
        };
        MacroCommands.saveSolution = [](const std::string& path, bool append, std::string&) {
            self->events.push_back("save " + path);
            return true;
        };
        QuitProgramNow = [] { self->events.push_back("quit"); };
        DDEBusy = false;
    }
    void TearDown() override
    {
        MacroCommands = MacroHooks{};
        QuitProgramNow = nullptr;
        PeerUserId = nullptr;
        MacroRunning = false;
        DDECommandActive = false;
        DDEBusy = false;
        DocumentName.clear();
        ForgetDocumentFile();
        MarkDocumentSaved();
        unsetenv("XDG_STATE_HOME");
        EngineTest::TearDown();
    }
};

TEST_F(CommandInterfaceTest, TheServiceNameIsKavInAnyCaseAndNothingLonger)
{
    const std::pair<const char*, bool> cases[] = {{"KAV", true},  {"kav", true},    {"Kav", true},
                                                  {"KAVX", false}, {"KAVERN", false}, {"KA", false},
                                                  {"", false}};
    for (const auto& [name, accepted] : cases) {
        CommandConversation c;
        EXPECT_EQ(c.Initiate(name), accepted) << name;
    }
    // Nothing is taken before the conversation is accepted.
    CommandConversation c;
    bool close = false;
    EXPECT_EQ(c.Receive("EXECUTE SOLVE", close), "");
    EXPECT_TRUE(close);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(c.Receive("INITIATE kav\tanything", close), "ACK KAV\tDDE\n");
    EXPECT_FALSE(close);
    SetText("x = 3\n");
    EXPECT_EQ(c.Receive("EXECUTE SOLVE", close), "ACK 8000 CalcsDone\nDONE\n");
    EXPECT_EQ(c.Receive("EXECUTE SOLVER", close), "DONE\n");
    EXPECT_EQ(events, (std::vector<std::string>{"solve running active"}));
}

TEST_F(CommandInterfaceTest, AMacroLineRunsWithTheFlagsOfTheInterruptedCommandKept)
{
    SetText("x = 3\n");
    CommandConversation c;
    c.Initiate("KAV");
    // A macro from the command line is running when the command comes.
    MacroRunning = true;
    MacroWindowPlaying = false;
    DDECommandActive = false;
    EXPECT_EQ(c.Execute("[Solve]").acknowledgement, "CalcsDone");
    // The line runs as a macro runs: no box waits for anybody.
    EXPECT_EQ(events, (std::vector<std::string>{"solve running active"}));
    EXPECT_TRUE(MacroRunning);
    EXPECT_FALSE(DDECommandActive);
    EXPECT_EQ(c.Execute("SOLVE").acknowledgement, "CalcsDone");
    EXPECT_TRUE(MacroRunning);
    EXPECT_FALSE(DDECommandActive);
    MacroRunning = false;
    EXPECT_EQ(c.Request("solve", "").acknowledgement, "CalcsDone");
    EXPECT_FALSE(MacroRunning);
    EXPECT_FALSE(DDECommandActive);
}

TEST_F(CommandInterfaceTest, PlayRunQuitAndWordsNobodyKnows)
{
    CommandConversation c;
    c.Initiate("KAV");
    const std::string macro = WriteFile("run.kmf", "StopCrit It 42\n");
    // Execute strings are matched as sent, request items upper-cased first.
    EXPECT_EQ(c.Execute("play " + macro).acknowledgement, std::nullopt);
    EXPECT_NE(StopCriteria.MaxIterations(), 42);
    EXPECT_EQ(c.Request("play", macro).acknowledgement, "CalcsDone");
    EXPECT_EQ(StopCriteria.MaxIterations(), 42);
    const std::optional<std::string> played = c.Execute("PLAY " + macro).acknowledgement;
    ASSERT_TRUE(played);
    EXPECT_EQ(played->front(), '#');
    EXPECT_FALSE(MacroRunning);
    // A PLAY that comes while one runs is not played, and says so.
    DDEBusy = true;
    const CommandConversation::Outcome busy = c.Execute("PLAY " + macro);
    EXPECT_EQ(busy.acknowledgement, std::nullopt);
    EXPECT_NE(busy.failure.find("Another PLAY is running"), std::string::npos);
    DDEBusy = false;

    // RUN: opened, solved, the solution written beside the document.
    SetText("x = 3\n");
    const std::string document = Path("P.KAV");
    ASSERT_TRUE(SaveDocument(document, false, false, false));
    events.clear();
    EXPECT_EQ(c.Request("RUN", "  " + document + " ").acknowledgement, "CalcsDone");
    EXPECT_EQ(DocumentName, document);
    EXPECT_EQ(events, (std::vector<std::string>{"solve running", "save " + Path("P.TXT")}));
    // An export file (.XPT) runs as the other forms do.
    SetText("y = 4\n");
    ASSERT_TRUE(SaveDocument(Path("E.XPT"), false, false, false));
    events.clear();
    EXPECT_EQ(c.Execute("RUN " + Path("E.XPT")).acknowledgement, "CalcsDone");
    EXPECT_EQ(DocumentName, Path("E.XPT"));
    EXPECT_EQ(events, (std::vector<std::string>{"solve running", "save " + Path("E.XPT.TXT")}));

    // QUIT is acknowledged; the server ends the program once the answer is out.
    events.clear();
    EXPECT_FALSE(c.QuitRequested());
    EXPECT_EQ(c.Execute("HELLO").acknowledgement, std::nullopt);
    EXPECT_FALSE(c.QuitRequested());
    EXPECT_EQ(c.Execute("QUIT").acknowledgement, "CalcsDone");
    EXPECT_TRUE(c.QuitRequested());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

// RUN replaces the open document: typed changes that are not saved are
// never lost to it. Nobody can be asked, so RUN answers its failure with
// the reason and leaves the document as it is; once saved, RUN runs.
TEST_F(CommandInterfaceTest, RunNeverReplacesADocumentWithUnsavedChanges)
{
    CommandConversation c;
    c.Initiate("KAV");
    SetText("z = 7\n");
    const std::string other = Path("other.kav");
    ASSERT_TRUE(SaveDocument(other, false, false, false));
    const std::string mine = Path("mine.kav");
    SetText("typed = 1\n");
    ASSERT_TRUE(SaveDocument(mine, false, false, false));
    DocumentName = mine;
    for (const bool untitled : {false, true}) {
        DocumentName = untitled ? "" : mine;
        SetText("typed = 2 {not saved}\r\n");
        DocumentSaved = false;
        events.clear();
        const CommandConversation::Outcome run = c.Execute("RUN " + other);
        EXPECT_EQ(run.acknowledgement, std::nullopt);
        // Each file named, given way in its middle where long (a long TMPDIR); the way on whole.
        EXPECT_EQ(run.failure,
                  TextNamingPath("The open document " +
                                     (untitled ? std::string("(untitled)") : TextNamingPath({}, mine, {}, 60)) +
                                     " has unsaved changes: ",
                                 other + " was not opened", ", so that they are not lost.  Save them first ([SAVE name])."));
        EXPECT_EQ(platform::Current().editor->Text(), "typed = 2 {not saved}\r\n");
        EXPECT_EQ(DocumentName, untitled ? "" : mine);
        EXPECT_FALSE(DocumentSaved);
        EXPECT_TRUE(events.empty());
        EXPECT_TRUE(fakes.messages.boxes.empty());
    }
    // As a request item too; and once nothing is unsaved, RUN runs.
    EXPECT_NE(c.Request("RUN", other).failure.find("has unsaved changes"), std::string::npos);
    MarkDocumentSaved();
    EXPECT_EQ(c.Request("RUN", other).acknowledgement, "CalcsDone");
    EXPECT_EQ(DocumentName, other);
    EXPECT_EQ(platform::Current().editor->Text(), "z = 7\r\n");
}

// Every command of another program that would drop the open document
// keeps unsaved changes as RUN does: OPEN and NEW as lines, and the lines of
// a macro that PLAY runs, answer the same failure and leave the document as
// it is. What the command's own macro changed it may drop; a document just
// opened from a text file holds nothing unsaved, whatever the save question
// would offer.
TEST_F(CommandInterfaceTest, NoCommandDropsUnsavedChangesAndAFileJustOpenedHasNone)
{
    CommandConversation c;
    c.Initiate("KAV");
    SetText("z = 7\n");
    const std::string other = Path("other.kav");
    ASSERT_TRUE(SaveDocument(other, false, false, false));
    const std::string macro = WriteFile("open.kmf", "OPEN " + other + "\r\nStopCrit It 42\r\n");
    DocumentName.clear();
    SetText("typed = 2\n");
    DocumentSaved = false;
    const std::string kept = "The open document (untitled) has unsaved changes: ";
    const std::string why = ", so that they are not lost.  Save them first ([SAVE name]).";
    const std::pair<std::string, std::string> cases[] = {
        {"[OPEN " + other + "]", other + " was not opened"},
        {"[NEW]", "no new problem was started"},
        {"PLAY " + macro, other + " was not opened"},
        {"RUN " + other, other + " was not opened"},
    };
    for (const auto& [command, instead] : cases) {
        const CommandConversation::Outcome outcome = c.Execute(command);
        EXPECT_EQ(outcome.acknowledgement, std::nullopt) << command;
        EXPECT_EQ(outcome.failure, TextNamingPath(kept, instead, why)) << command;
        EXPECT_EQ(platform::Current().editor->Text(), "typed = 2\r\n") << command;
        EXPECT_TRUE(DocumentName.empty()) << command;
        EXPECT_FALSE(DocumentSaved) << command;
    }
    // The macro stopped at the line that failed.
    EXPECT_NE(StopCriteria.MaxIterations(), 42);
    EXPECT_TRUE(fakes.messages.boxes.empty());

    // Saved, they may go; a macro may drop what it changed itself.
    const std::string mine = Path("mine.kav");
    EXPECT_EQ(c.Execute("[SAVE " + mine + "]").failure, "");
    const std::string own = WriteFile("own.kmf", "StopCrit It 43\r\nOPEN " + other + "\r\n");
    EXPECT_EQ(c.Execute("PLAY " + own).failure, "");
    EXPECT_EQ(DocumentName, other);
    EXPECT_EQ(c.Execute("[NEW]").acknowledgement, "CalcsDone");
    EXPECT_EQ(platform::Current().editor->Text(), "");

    // RUN of a text document, then of another: nothing was typed between.
    const std::string text = WriteFile("a.txt", "a = 1\r\n");
    EXPECT_EQ(c.Execute("RUN " + text).acknowledgement, "CalcsDone");
    EXPECT_TRUE(DocumentSaved);
    EXPECT_EQ(c.Execute("RUN " + other).acknowledgement, "CalcsDone");
    EXPECT_EQ(DocumentName, other);
}

// A command that is refused leaves the open document as it was, and one
// that answers FAIL has not replaced it: a MERGE of a pipe does not mark it
// changed (the next [Open] is not refused over unsaved changes), and a
// document damaged past its equations, opened by [Open] or RUN, leaves the
// open document in place, its name, text, settings and saved state.
TEST_F(CommandInterfaceTest, ARefusedOrFailedCommandLeavesTheOpenDocumentAsItWas)
{
    CommandConversation c;
    c.Initiate("KAV");
    // The damaged document: a whole one of other equations, cut short
    // past them.
    SetText("d = 4\n");
    const std::string damaged = Path("damaged.kav");
    ASSERT_TRUE(SaveDocument(damaged, false, false, false));
    {
        std::ifstream in(damaged, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        bytes.resize(bytes.size() - 7);
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
    }
    SetText("x = 1\n");
    StopCriteria.SetMaxIterations(77);
    const std::string doc = Path("p.kav");
    ASSERT_TRUE(SaveDocument(doc, false, false, false));
    ASSERT_TRUE(ReadaFile(doc));
    ASSERT_EQ(StopCriteria.MaxIterations(), 77);
    StopCriteria.SetMaxIterations(250);
    const std::string pipe = Path("pipe.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string other = WriteFile("other.txt", "o = 5\r\n");
    struct Case {
        std::string command;
        const char* failure;
    };
    const Case cases[] = {
        {"[MERGE " + pipe + "]", "pipe.txt is not a regular file"},
        {"[Open " + damaged + "]", "damaged.kav is damaged or is not a KAV document."},
        {"RUN " + damaged, "damaged.kav is damaged or is not a KAV document."},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(ReadaFile(doc));
        ASSERT_EQ(StopCriteria.MaxIterations(), 77);
        const CommandConversation::Outcome o = c.Execute(k.command);
        EXPECT_EQ(o.acknowledgement, std::nullopt) << k.command;
        EXPECT_NE(o.failure.find(k.failure), std::string::npos) << k.command << ": " << o.failure;
        EXPECT_EQ(DocumentName, doc) << k.command;
        EXPECT_EQ(platform::Current().editor->Text(), "x = 1\r\n") << k.command;
        EXPECT_EQ(StopCriteria.MaxIterations(), 77) << k.command;
        EXPECT_TRUE(DocumentSaved) << k.command;
        // Saved under its own name without a word: it is the file this
        // copy read, not one read in part.
        EXPECT_EQ(c.Execute("[SAVE " + doc + "]").failure, "") << k.command;
        // Nothing unsaved stands in the way of the next document.
        EXPECT_EQ(c.Execute("[Open " + other + "]").failure, "") << k.command;
        EXPECT_EQ(DocumentName, other) << k.command;
    }
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

// [SAVE] over the open document's file that another program replaced
// since it was opened: nobody can be asked, so the command answers its
// failure with the reason and their version stays.
TEST_F(CommandInterfaceTest, ASaveOverAFileAnotherProgramChangedAnswersWhy)
{
    CommandConversation c;
    c.Initiate("KAV");
    SetText("x = 1\n");
    const std::string doc = Path("p.kav");
    ASSERT_TRUE(SaveDocument(doc, false, false, false));
    ASSERT_TRUE(ReadaFile(doc));
    WriteFile("p.new", "their version");
    std::filesystem::rename(Path("p.new"), doc);
    SetText("x = 2\n");
    DocumentSaved = false;
    const CommandConversation::Outcome saved = c.Execute("[SAVE " + doc + "]");
    EXPECT_EQ(saved.acknowledgement, std::nullopt);
    EXPECT_EQ(saved.failure, doc + " was changed on disk since KAV opened or last saved it (another program or "
                                   "person wrote it): it was not saved over, so that the other version is not "
                                   "lost.  Save the problem under another name, or open the file again.");
    std::ifstream in(doc, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "their version");
    EXPECT_FALSE(DocumentSaved);
    EXPECT_TRUE(fakes.messages.boxes.empty());
    ForgetDocumentFile();
    DocumentName.clear();
    MarkDocumentSaved();
}

// RUN names its solution after the document's file name and its own
// extension: ".kav" in a folder's name, or in the middle of the file name,
// is none. A solve that fails writes nothing: an earlier good solution stays
// as it was, and the answer says none was written.
TEST_F(CommandInterfaceTest, RunNamesItsSolutionByTheFileAndWritesNoneForAFailedSolve)
{
    namespace fs = std::filesystem;
    CommandConversation c;
    c.Initiate("KAV");
    fs::create_directories(Path("runs.kav"));
    fs::create_directories(Path("p.kav.d"));
    const std::pair<std::string, std::string> names[] = {
        {"calc.kav", "calc.TXT"},
        {"Calc.Kav", "Calc.TXT"},
        {"runs.kav/calc.txt", "runs.kav/calc.txt.TXT"},
        {"p.kav.d/q.kav", "p.kav.d/q.TXT"},
        {"calc.kav.txt", "calc.kav.txt.TXT"},
        {"x.kavx", "x.kavx.TXT"},
    };
    for (const auto& [document, solution] : names) {
        SetText("x = 3\n");
        ASSERT_TRUE(SaveDocument(Path(document), false, false, false)) << document;
        events.clear();
        EXPECT_EQ(c.Execute("RUN " + Path(document)).acknowledgement, "CalcsDone") << document;
        EXPECT_EQ(events, (std::vector<std::string>{"solve running", "save " + Path(solution)})) << document;
    }
    // The earlier run's solution of calc.kav stays when its solve fails.
    SetText("x = y\n");
    ASSERT_TRUE(SaveDocument(Path("calc.kav"), false, false, false));
    events.clear();
    const CommandConversation::Outcome failed = c.Execute("RUN " + Path("calc.kav"));
    EXPECT_EQ(failed.acknowledgement, std::nullopt);
    EXPECT_NE(failed.failure.find("underspecified"), std::string::npos) << failed.failure;
    EXPECT_NE(failed.failure.find("  No solution was written: " + Path("calc.TXT") + " was not made."),
              std::string::npos)
        << failed.failure;
    EXPECT_EQ(events, (std::vector<std::string>{"solve running"}));
    WriteFile("calc.TXT", "the good solution");
    EXPECT_NE(c.Execute("RUN " + Path("calc.kav")).failure.find(Path("calc.TXT") + " keeps what an earlier run wrote."),
              std::string::npos);
}

// Another program tells the copy to quit (QUIT, a Quit line, a macro that
// PLAY runs and that ends in Quit) while the open document holds unsaved
// changes: they are saved as the emergency save keeps them, the answer says
// where, and the program ends. A macro's own changes to a document it found
// saved end with it. Where nothing could be saved, the program stays and
// the command answers why.
TEST_F(CommandInterfaceTest, AQuitOfAnotherProgramKeepsWhatWasUnsavedWhenItsCommandCame)
{
    namespace fs = std::filesystem;
    const fs::path state = folder / "state" / "kav";
    const std::string quitting = WriteFile("quit.kmf", "Quit\r\n");
    const std::string own = WriteFile("own.kmf", "StopCrit It 41\r\nQuit\r\n");
    MacroCommands.exit = [this] { events.push_back("exit"); };
    const auto emergencies = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(state, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".KAV")
                found.push_back(it->path());
        return found;
    };
    struct Case {
        std::string command;
        bool unsaved;
        const char* ended;  // "quit" (the server ends it), "exit" (the Quit line), or none
        bool kept;
    };
    const Case cases[] = {
        {"QUIT", true, "quit", true},
        {"[Quit]", true, "exit", true},
        {"PLAY " + quitting, true, "exit", true},
        {"QUIT", false, "quit", false},
        {"PLAY " + own, false, "exit", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command + (k.unsaved ? " with unsaved changes" : ""));
        fs::remove_all(state);
        CommandConversation c;
        c.Initiate("KAV");
        DocumentName = Path("pump.kav");
        SetText("x = 3 {typed}\r\n");
        DocumentSaved = !k.unsaved;
        events.clear();
        const CommandConversation::Outcome o = c.Execute(k.command);
        EXPECT_EQ(o.failure, "");
        EXPECT_EQ(o.acknowledgement.has_value(), true);
        EXPECT_EQ(c.QuitRequested(), std::string(k.ended) == "quit");
        EXPECT_EQ(events, (std::string(k.ended) == "exit" ? std::vector<std::string>{"exit"} : std::vector<std::string>{}));
        const std::vector<fs::path> saved = emergencies();
        if (!k.kept) {
            EXPECT_TRUE(saved.empty());
            EXPECT_EQ(o.note, "");
            continue;
        }
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(o.note, "The unsaved changes of " + Path("pump.kav") + " were saved in " + saved[0].string() +
                              " before KAV ended.");
        std::ifstream in(saved[0], std::ios::binary);
        EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}).find("x = 3 {typed}"), std::string::npos);
        std::ifstream note(EmergencyNotePath(saved[0].string()), std::ios::binary);
        std::string caption;
        std::getline(note, caption);
        EXPECT_EQ(caption, "Ended by a Quit from another program\r");
        // On the wire the note comes before the acknowledgement.
        if (k.command == "QUIT") {
            CommandConversation wire;
            bool close = false;
            wire.Receive("INITIATE KAV\tDDE", close);
            DocumentSaved = false;
            const std::string reply = wire.Receive("EXECUTE QUIT", close);
            EXPECT_EQ(reply.rfind("NOTE The unsaved changes of " + Path("pump.kav") + " were saved in ", 0), 0u) << reply;
            EXPECT_NE(reply.find(" before KAV ended.\nACK 8000 CalcsDone\nDONE\n"), std::string::npos) << reply;
        }
    }

    // Nowhere to save: not in the state folder, the runtime folder, nor
    // beside an untitled document. The program stays.
    const std::string blocked = WriteFile("blocked", "a file where a folder should be");
    setenv("XDG_STATE_HOME", blocked.c_str(), 1);
    const char* runtime = std::getenv("KAV_RUNTIME_DIR");
    const std::string keptRuntime = runtime ? runtime : "";
    setenv("KAV_RUNTIME_DIR", blocked.c_str(), 1);
    DocumentName.clear();
    for (const std::string command : {std::string("QUIT"), std::string("[Quit]")}) {
        CommandConversation c;
        c.Initiate("KAV");
        DocumentSaved = false;
        events.clear();
        const CommandConversation::Outcome o = c.Execute(command);
        EXPECT_EQ(o.acknowledgement, std::nullopt) << command;
        EXPECT_EQ(o.failure.rfind("The open document (untitled) has unsaved changes that could be saved nowhere: KAV "
                                  "was not ended, so that they are not lost.  The problem could not be saved in the "
                                  "state folder: ",
                                  0),
                  0u)
            << o.failure;
        EXPECT_FALSE(c.QuitRequested());
        EXPECT_TRUE(events.empty()) << command;
        EXPECT_FALSE(DocumentSaved);
    }
    if (runtime)
        setenv("KAV_RUNTIME_DIR", keptRuntime.c_str(), 1);
    else
        unsetenv("KAV_RUNTIME_DIR");
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
}

// A save of the equations alone (the text form; a library form without
// Modules is one) writes no table, plot or setting: while such a change is
// unsaved the document stays unsaved, so that [NEW] keeps it; when only the
// equations changed, the save saved them all.
TEST_F(CommandInterfaceTest, ASaveOfTheEquationsAloneLeavesOtherChangesUnsaved)
{
    for (const char* form : {"equations.txt", "equations.lib"}) {
        for (const bool beyond : {false, true}) {
            SCOPED_TRACE(std::string(form) + (beyond ? ": a table changed" : ": the equations changed"));
            CommandConversation c;
            c.Initiate("KAV");
            SetText("x = 3\n");
            const std::string doc = Path("calc.kav");
            ASSERT_TRUE(SaveDocument(doc, false, false, false));
            ASSERT_TRUE(ReadaFile(doc));
            SetText("x = 4\n");
            DocumentSaved = false;
            if (beyond)
                MarkDocumentChanged();
            const CommandConversation::Outcome saved = c.Execute("[SAVE " + Path(form) + "]");
            EXPECT_EQ(saved.failure, "");
            EXPECT_EQ(DocumentSaved, !beyond);
            const CommandConversation::Outcome cleared = c.Execute("[NEW]");
            EXPECT_EQ(cleared.acknowledgement.has_value(), !beyond) << cleared.failure;
            EXPECT_EQ(platform::Current().editor->Text().empty(), !beyond);
            MarkDocumentSaved();
        }
    }
}

// A command of another program never raises a box that waits: it is
// answered as a macro answers// A command of another program never raises a box that waits: it is
// answered as a macro answers, its words go to the macro log, and a command
// that fails answers with its failure at once.
TEST_F(CommandInterfaceTest, ACommandThatFailsAnswersItsFailureAndNoBoxWaits)
{
    namespace fs = std::filesystem;
    fs::create_directory(Path("dir.csv"));
    const std::string fifo = Path("pipe.kav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string refused = WriteFile("refused.txt", "$Export 'dir.csv' x\r\nx = 1\r\n");
    const std::string unsolvable = WriteFile("unsolvable.txt", "x = y\r\n");
    struct Case {
        bool request;
        std::string command, second;
        const char* failure;  // a part of the failure's text; empty: acknowledged
    };
    const Case cases[] = {
        {false, "RUN " + Path("nosuch.kav"), "", "was not found"},
        {false, "RUN " + fifo, "", "pipe.kav is not a regular file"},
        {true, "RUN", refused, "dir.csv is a folder, not a file."},
        {false, "[Solve]", "", "dir.csv is a folder, not a file."},
        {false, "RUN " + unsolvable, "", "underspecified"},
        {false, "SOLVE", "", "underspecified"},
        {false, "[Open " + Path("nosuch.kav") + "]", "", "was not found"},
        {false, "[NoSuchCommand]", "", "Unrecognized command: NoSuchCommand."},
        {false, "PLAY " + Path("none.kmf"), "", "none.kmf was not found"},
        {false, "PLAY " + Path(std::string(5000, 'n') + ".kmf"), "", ".kmf could not be read: File name too long."},
        {false, "[Save " + Path("dir.csv") + "]", "", "dir.csv is a folder, not a file."},
        {false, "[Open " + refused + "]", "", ""},
    };
    for (const Case& k : cases) {
        CommandConversation c;
        c.Initiate("KAV");
        fakes.messages.answers.assign(8, platform::MsgButton::Yes);  // nobody gives them
        const CommandConversation::Outcome o = k.request ? c.Request(k.command, k.second) : c.Execute(k.command);
        EXPECT_TRUE(fakes.messages.boxes.empty()) << k.command << ": " << fakes.messages.boxes.front().text;
        fakes.messages.boxes.clear();
        if (*k.failure == '\0') {
            EXPECT_TRUE(o.acknowledgement) << k.command << ": " << o.failure;
            continue;
        }
        EXPECT_EQ(o.acknowledgement, std::nullopt) << k.command;
        EXPECT_NE(o.failure.find(k.failure), std::string::npos) << k.command << ": " << o.failure;
        EXPECT_FALSE(MacroRunning);
        EXPECT_FALSE(DDECommandActive);
    }
    // On the wire: the failure, then the end of the command.
    CommandConversation c;
    bool close = false;
    c.Receive("INITIATE KAV\tDDE", close);
    EXPECT_EQ(c.Receive("EXECUTE [NoSuchCommand]", close), "FAIL Unrecognized command: NoSuchCommand.\nDONE\n");
    EXPECT_FALSE(close);
    EXPECT_EQ(c.Receive("EXECUTE QUIT", close), "ACK 8000 CalcsDone\nDONE\n");
    EXPECT_TRUE(close);
    // What the commands said is in the macro log.
    std::ifstream in(MacroLogPath(), std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("Command from another program at "), std::string::npos) << log.str();
    // A log of a megabyte and more starts afresh.
    std::ofstream(MacroLogPath(), std::ios::binary) << std::string(std::size_t{1} << 21, 'x');
    c.Execute("SOLVE");
    EXPECT_LT(std::filesystem::file_size(MacroLogPath()), 4096u);
    EXPECT_NE(log.str().find("[NoSuchCommand]\r\nUnrecognized command: NoSuchCommand.\r\n*** Error *** Unrecognized "
                             "command: NoSuchCommand.\r\n"),
              std::string::npos)
        << log.str();
}

// Another program has no window in which the equation that failed is
// selected: the failure names it, by its line and its text. (The root of a
// fixed value: limits cannot help, and the message says so.)
TEST_F(CommandInterfaceTest, AnEquationsErrorNamesTheEquation)
{
    const std::string failure = "A square root of a negative number was attempted in this equation.  The values it "
                                "uses are fixed by the equations, not guessed, so variable limits cannot help.  The "
                                "equation at line 2: b = sqrt(a)";
    const std::string document = WriteFile("root.txt", "a = -2\r\nb = sqrt(a)\r\n");
    struct Case {
        bool request;
        std::string command, second;
    };
    for (const Case& k : {Case{false, "SOLVE", ""}, Case{false, "[Solve]", ""}, Case{true, "RUN", document}}) {
        SetText("a = -2\nb = sqrt(a)\n");
        CommandConversation c;
        c.Initiate("KAV");
        const CommandConversation::Outcome o = k.request ? c.Request(k.command, k.second) : c.Execute(k.command);
        EXPECT_EQ(o.acknowledgement, std::nullopt) << k.command;
        EXPECT_EQ(o.failure.rfind(failure, 0), 0u) << k.command << ": " << o.failure;
        ForgetDocumentFile();
        MarkDocumentSaved();
    }
    // A failure that is no equation's names none, though an equation failed before.
    CommandConversation c;
    c.Initiate("KAV");
    EXPECT_EQ(c.Execute("[NoSuchCommand]").failure, "Unrecognized command: NoSuchCommand.");
}

// QUIT and an introduction are served at once, also during a calculation or
// under a box; every other command waits for them.
TEST_F(CommandInterfaceTest, OnlyAnIntroductionAndQuitAreServedAtOnce)
{
    const std::pair<const char*, bool> cases[] = {
        {"INITIATE KAV\tDDE", true}, {"EXECUTE QUIT", true},     {"EXECUTE QUIT now", true},
        {"REQUEST  quit\t", true},    {"EXECUTE quit", false},    {"EXECUTE SOLVE", false},
        {"EXECUTE [Quit]", false},    {"REQUEST run\tx.kav", false}, {"QUIT", false},
    };
    for (const auto& [line, atOnce] : cases)
        EXPECT_EQ(ServedAtOnce(line), atOnce) << line;
}

TEST_F(CommandInterfaceTest, OnlyTheSameUserMayTalk)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(PeerIsSameUser(pair[0]));
    PeerUserId = [](int) { return static_cast<uid_t>(getuid() + 1); };
    EXPECT_FALSE(PeerIsSameUser(pair[0]));
    PeerUserId = [](int) { return static_cast<uid_t>(-1); };
    EXPECT_FALSE(PeerIsSameUser(pair[0]));
    PeerUserId = nullptr;
    close(pair[0]);
    close(pair[1]);
    // Not a socket: no credentials, no conversation.
    EXPECT_FALSE(PeerIsSameUser(-1));
}

TEST_F(CommandInterfaceTest, TheClientWaitsForTheAcknowledgement)
{
    const std::string path = Path("KAV.socket");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    // Reached through its folder where the path is longer than an address holds.
    const LocalSocketAddress address(path);
    ASSERT_EQ(bind(listener, address.Address(), address.Length()), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    SetText("x = 3\n");
    // The server's side, as the program runs it: one conversation per connection.
    std::thread server([listener] {
        for (int connection = 0; connection < 3; ++connection) {
            const int fd = accept(listener, nullptr, nullptr);
            CommandConversation c;
            std::string buffer;
            char chunk[256];
            bool closed = false;
            while (!closed) {
                const ssize_t n = read(fd, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                buffer.append(chunk, static_cast<std::size_t>(n));
                for (std::size_t nl; !closed && (nl = buffer.find('\n')) != std::string::npos;) {
                    const std::string reply = c.Receive(buffer.substr(0, nl), closed);
                    buffer.erase(0, nl + 1);
                    if (!reply.empty() && write(fd, reply.data(), reply.size()) < 0)
                        closed = true;
                }
            }
            close(fd);
        }
    });
    const CommandReply solved = SendCommand(path, false, "[Solve]", "", 10000);
    EXPECT_TRUE(solved.connected);
    EXPECT_TRUE(solved.acknowledged);
    EXPECT_EQ(solved.acknowledgement, "CalcsDone");
    const CommandReply unknown = SendCommand(path, true, "nothing", "", 10000);
    EXPECT_TRUE(unknown.connected);
    EXPECT_FALSE(unknown.acknowledged);
    EXPECT_TRUE(unknown.error.empty());
    EXPECT_TRUE(unknown.failure.empty());
    const CommandReply failed = SendCommand(path, false, "[NoSuchCommand]", "", 10000);
    EXPECT_FALSE(failed.acknowledged);
    EXPECT_EQ(failed.failure, "Unrecognized command: NoSuchCommand.");
    server.join();
    close(listener);
    EXPECT_EQ(events, (std::vector<std::string>{"solve running active"}));

    const CommandReply nobody = SendCommand(Path("none.socket"), false, "SOLVE", "", 1000);
    EXPECT_FALSE(nobody.connected);
    EXPECT_NE(nobody.error.find("no running copy"), std::string::npos);
}

// kav-send's time limit bounds every step: a copy that is stopped (its
// queue of connections full, nobody accepting), one that takes the
// conversation and then says nothing, one that ends in the middle of a
// command, and one that floods its answer are each left within the limit,
// and each is told apart. The servers are sockets of the test that play
// those copies.
TEST_F(CommandInterfaceTest, EveryStepOfTheClientEndsByItsTimeLimitAndSaysWhatHappened)
{
    struct Case {
        const char* what;
        int behaviour;  // 0 stopped, 1 silent, 2 ends mid-command, 3 floods
        const char* error;
    };
    const Case cases[] = {
        {"a stopped copy", 0, "no answer within the time allowed (the copy at "},
        {"a copy that says nothing", 1, "no answer within the time allowed"},
        {"a copy that ends mid-command", 2, "the copy ended before it answered"},
        {"a copy that floods its answer", 3, "the answer was longer than 65536 bytes"},
    };
    for (const Case& c : cases) {
        const std::string path = Path("KAV.socket");
        ::unlink(path.c_str());
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        // Reached through its folder where the path is longer than an address holds.
        const LocalSocketAddress address(path);
        ASSERT_EQ(bind(listener, address.Address(), address.Length()), 0);
        ASSERT_EQ(listen(listener, 0), 0);
        // A stopped copy: its queue is filled by earlier callers that are never accepted.
        std::vector<int> queued;
        if (c.behaviour == 0)
            for (int i = 0; i < 16; ++i) {
                const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                if (connect(fd, address.Address(), address.Length()) != 0) {
                    close(fd);
                    break;
                }
                queued.push_back(fd);
            }
        std::atomic<bool> done{false};
        std::thread server([&] {
            if (c.behaviour == 0)
                return;
            const int fd = accept(listener, nullptr, nullptr);
            char chunk[512];
            std::string got;
            while (got.find("INITIATE") == std::string::npos) {
                const ssize_t n = read(fd, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                got.append(chunk, static_cast<std::size_t>(n));
            }
            (void)!write(fd, "ACK KAV\tDDE\n", 12);
            while (got.find("EXECUTE") == std::string::npos) {
                const ssize_t n = read(fd, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                got.append(chunk, static_cast<std::size_t>(n));
            }
            if (c.behaviour == 3) {
                const std::string flood(4096, 'x');
                for (int i = 0; i < 64 && !done; ++i)
                    if (::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL) <= 0)
                        break;
            }
            while (c.behaviour == 1 && !done)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            close(fd);
        });
        auto sent = std::async(std::launch::async, [&] { return SendCommand(path, false, "SOLVE", "", 800); });
        const bool inTime = sent.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(inTime) << c.what << ": the client did not end by its limit";
        done = true;
        if (!inTime)
            close(listener);  // frees a client stuck in connect()
        const CommandReply reply = sent.get();
        server.join();
        for (const int fd : queued)
            close(fd);
        if (inTime)
            close(listener);
        EXPECT_FALSE(reply.acknowledged) << c.what;
        EXPECT_EQ(reply.error.rfind(c.error, 0), 0u) << c.what << ": " << reply.error;
    }
}

// A server that pretends to be the program: it answers every conversation
// and command as the program would, and passes on what it was sent. It
// listens as user (root plays another user), from its own process.
namespace fs = std::filesystem;

class FakeServer {
public:
    FakeServer(const std::string& path, uid_t user)
    {
        int seen[2];
        if (::pipe(seen) != 0)
            return;
        pid_ = ::fork();
        if (pid_ != 0) {
            ::close(seen[1]);
            seen_ = seen[0];
            // Up once its socket listens.
            for (int i = 0; i < 200 && ::access(path.c_str(), F_OK) != 0; ++i)
                ::usleep(10000);
            ::usleep(50000);
            return;
        }
        ::close(seen[0]);
        ::alarm(20);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Reached through its folder where the path is longer than an address holds.
        const LocalSocketAddress address(path);
        ::unlink(path.c_str());
        // The socket's file is made first, then the user it listens as.
        if (::bind(listener, address.Address(), address.Length()) != 0 ||
            ::chmod(path.c_str(), 0700) != 0 || (user != ::geteuid() && (::setgid(user) != 0 || ::setuid(user) != 0)) ||
            ::listen(listener, 4) != 0)
            _exit(1);
        for (;;) {
            const int fd = ::accept(listener, nullptr, nullptr);
            char chunk[512];
            ssize_t n;
            while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
                (void)!::write(seen[1], chunk, static_cast<std::size_t>(n));
                const std::string got(chunk, static_cast<std::size_t>(n));
                const std::string reply = got.rfind("INITIATE", 0) == 0 ? "ACK KAV\tDDE\n" : "ACK 8000 CalcsDone\nDONE\n";
                (void)!::write(fd, reply.data(), reply.size());
            }
            ::close(fd);
        }
    }
    ~FakeServer() { Received(); }
    // Everything the server was sent; it ends.
    std::string Received()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (seen_ >= 0) {
            char chunk[512];
            ssize_t n;
            while ((n = ::read(seen_, chunk, sizeof chunk)) > 0)
                received_.append(chunk, static_cast<std::size_t>(n));
            ::close(seen_);
            seen_ = -1;
        }
        return received_;
    }

private:
    pid_t pid_ = -1;
    int seen_ = -1;
    std::string received_;
};

// kav-send talks only to the user's own copy: a socket in a folder others
// can write or that belongs to another user, a socket that is a link, a
// folder above it that others can write, and a server that runs as another
// user (its credentials) are refused before anything is sent, with the
// reason; the same folder of the user's own is talked to.
TEST_F(CommandInterfaceTest, TheClientSendsNothingToAServerThatMayNotBeTheUsersOwnCopy)
{
    const bool root = ::geteuid() == 0;
    constexpr uid_t kOther = 4243;
    const uid_t me = ::geteuid();
    struct Case {
        const char* what;
        mode_t aboveMode;
        mode_t folderMode;
        uid_t folderOwner;
        bool link;
        uid_t serverUser;
        const char* reason;  // empty: talked to
        bool needsRoot;
    };
    const Case cases[] = {
        {"the user's own", 0700, 0700, me, false, me, "", false},
        {"a folder everybody may write", 0700, 0777, me, false, me, " can be written by others; nothing was sent", false},
        {"a folder the group may write", 0700, 0770, me, false, me, " can be written by others; nothing was sent", false},
        {"a folder above it everybody may write", 0777, 0700, me, false, me, "above can be written by others; nothing was sent", false},
        {"a socket that is a link", 0700, 0700, me, true, me, "KAV.socket is a symbolic link; nothing was sent", false},
        {"a folder of another user", 0755, 0700, kOther, false, kOther, "belongs to another user; nothing was sent", true},
        {"a server of another user", 0700, 0700, me, false, kOther,
         "the program there runs as another user (uid 4243); nothing was sent", true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !root)
            continue;
        const fs::path above = folder / "above";
        const fs::path runtime = above / "kav";
        fs::remove_all(above);
        fs::create_directories(runtime);
        ASSERT_EQ(::chmod(above.c_str(), c.aboveMode), 0);
        ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
        std::string serverPath = (runtime / "KAV.socket").string();
        if (c.link) {
            fs::create_directories(folder / "elsewhere");
            serverPath = (folder / "elsewhere" / "KAV.socket").string();
            fs::create_symlink(serverPath, runtime / "KAV.socket");
        }
        if (c.folderOwner != me)
            ASSERT_EQ(::chown(runtime.c_str(), c.folderOwner, c.folderOwner), 0);
        FakeServer fake(serverPath, c.serverUser);
        ASSERT_EQ(::chmod(runtime.c_str(), c.folderMode), 0);
        const std::string path = (runtime / "KAV.socket").string();
        const CommandReply reply = SendCommand(path, false, "RUN /home/v/secret-project.kav", "", 5000);
        const std::string received = fake.Received();
        if (std::string(c.reason).empty()) {
            EXPECT_TRUE(reply.acknowledged) << c.what << ": " << reply.error;
            EXPECT_NE(received.find("RUN /home/v/secret-project.kav"), std::string::npos) << c.what;
            continue;
        }
        EXPECT_FALSE(reply.connected) << c.what;
        EXPECT_FALSE(reply.acknowledged) << c.what;
        EXPECT_EQ(reply.error.rfind("refused to talk to " + path + ": ", 0), 0u) << c.what << ": " << reply.error;
        EXPECT_NE(reply.error.find(c.reason), std::string::npos) << c.what << ": " << reply.error;
        EXPECT_EQ(received, "") << c.what;
    }
    fs::remove_all(folder / "above");
}

} // namespace
} // namespace kav::testing
