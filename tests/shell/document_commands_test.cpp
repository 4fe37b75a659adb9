// The File menu's document commands, driven headless: the save question,
// the recent-file rules, New, Open, Merge, autosave and the emergency save.
#include "../documents/document_test_support.h"
#include "tests/runtime/other_users.h"
#include "runtime/text_utils.h"

#include "compiler/check_solve.h"
#include "shell/command_hooks.h"
#include "shell/document_commands.h"
#include "shell/document_lock.h"
#include "shell/fatal_exit.h"
#include "shell/macro_language.h"
#include "system_faults.h"
#include "tables/table_data_block.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kav::testing {
namespace {

// Calls itself until the stack runs out (never returns).
volatile bool recurseForever = true;
[[gnu::noinline]] int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (!recurseForever)
        return frame[0];
    return Recurse(depth + 1) + frame[0];
}

class DocumentCommandsTest : public DocumentTest {
protected:
    std::vector<std::int32_t> timer;  // each interval the autosave timer was given

    void SetUp() override
    {
        DocumentTest::SetUp();
        // Autosave copies are listed in the state folder: the test's own.
        setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
        DocumentName.clear();
        AutosaveFileName.clear();
        RecentFileList.clear();
        DocumentCommands = {};
        DocumentCommands.setAutosaveTimer = [this](std::int32_t ms) { timer.push_back(ms); };
        Preferences.SetI16(PreferencesRec::kRecentFileCount, 8);
        Preferences.SetI16(PreferencesRec::kAutosaveMinutes, 5);
    }
    void TearDown() override
    {
        unsetenv("XDG_STATE_HOME");
        DocumentCommands = {};
        DocumentName.clear();
        AutosaveFileName.clear();
        RecentFileList.clear();
        DocumentTest::TearDown();
    }
    void Edit(const std::string& text)
    {
        platform::Current().editor->SetText(text);
        DocumentSaved = false;
    }
    std::string Saved(const std::string& name, const std::string& text)
    {
        platform::Current().editor->SetText(text);
        EXPECT_TRUE(SaveDocument(Path(name), false, false, false));
        return Path(name);
    }
};

TEST_F(DocumentCommandsTest, TheSaveQuestionBeforeTheDocumentIsReplaced)
{
    // Saved and a document: nothing to ask.
    DocumentName = Path("a.kav");
    DocumentSaved = true;
    EXPECT_TRUE(CanClear());
    EXPECT_TRUE(fakes.messages.boxes.empty());

    struct Case {
        std::string name;
        bool saved;
        platform::MsgButton answer;
        bool chooseFile;
        bool expected;
        std::string question;
    };
    const std::string folder = Path("my.folder");
    fs::create_directories(folder);
    const Case cases[] = {
        {"", false, platform::MsgButton::No, false, true, "Untitled file has changed. Save?"},
        {"", false, platform::MsgButton::Cancel, false, false, "Untitled file has changed. Save?"},
        // Yes, but the Save As dialog is cancelled: nothing was saved, the document stays.
        {"", false, platform::MsgButton::Yes, false, false, "Untitled file has changed. Save?"},
        {"", false, platform::MsgButton::Yes, true, true, "Untitled file has changed. Save?"},
        // The paths give way in their middles where long (a long TMPDIR), never the question.
        {Path("a.kav"), false, platform::MsgButton::Yes, false, true, "File " + PathParameter(Path("a.kav")) + " has changed.  Save?"},
        {folder + "/PROB.TXT", true, platform::MsgButton::Yes, false, true,
         "This file has been saved as " + TextNamingPath({}, folder + "/PROB.TXT", {}, 95) + ".  Do you wish to save it as " +
             TextNamingPath({}, folder + "/PROB.KAV", {}, 95) + "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question + " " + std::to_string(static_cast<int>(c.answer)));
        fakes.messages.boxes.clear();
        DocumentName = c.name;
        platform::Current().editor->SetText("a = 1");
        DocumentSaved = c.saved;
        fakes.messages.answers = {c.answer};
        if (c.chooseFile)
            fakes.fileDialogs.Choose(Path("chosen.kav"));
        EXPECT_EQ(CanClear(), c.expected);
        ASSERT_EQ(fakes.messages.boxes.size(), 1u);
        EXPECT_EQ(fakes.messages.boxes[0].text, c.question);
        EXPECT_EQ(fakes.messages.boxes[0].caption, "File Changed");
        EXPECT_EQ(fakes.messages.boxes[0].kind, platform::MessageService::kQuestionYesNoCancel);
    }
    // The text file was saved under the proposed name, which became the document's.
    EXPECT_EQ(DocumentName, folder + "/PROB.KAV");
    EXPECT_TRUE(fs::exists(folder + "/PROB.KAV"));
    EXPECT_TRUE(fs::exists(Path("chosen.kav")));
}

TEST_F(DocumentCommandsTest, TheRecentFileRules)
{
    std::vector<std::string> docs;
    for (int k = 0; k < 10; ++k)
        docs.push_back(Saved("doc" + std::to_string(k) + ".kav", "a = " + std::to_string(k)));
    for (const std::string& d : docs)
        ReadaFile(d);
    // At most 8 after an Open, oldest first.
    EXPECT_EQ(RecentFileList, std::vector<std::string>(docs.begin() + 2, docs.end()));
    // Opening one again moves it to the end: it shows as "1. ".
    ReadaFile(docs[3]);
    EXPECT_EQ(RecentFileList.back(), docs[3]);
    EXPECT_EQ(RecentFileList.size(), 8u);
    EXPECT_EQ(RecentFileCaptions().front(), "1. " + docs[3]);
    // A name of three characters or fewer is never added.
    ReadaFile("a.k");
    EXPECT_EQ(RecentFileList.size(), 8u);
    // Save As of a new name trims the list to 6.
    fakes.fileDialogs.Choose(Path("new.kav"));
    SaveAsCommand();
    EXPECT_EQ(RecentFileList.size(), 6u);
    EXPECT_EQ(RecentFileList.back(), Path("new.kav"));
    // With the option off nothing is kept.
    Preferences.SetI16(PreferencesRec::kRecentFileCount, 0);
    ReadaFile(docs[0]);
    EXPECT_TRUE(RecentFileList.empty());
    EXPECT_TRUE(RecentFileCaptions().empty());

    // A recent file that no longer exists leaves the list with message 515.
    Preferences.SetI16(PreferencesRec::kRecentFileCount, 8);
    RecentFileList = {docs[1], Path("gone.kav")};
    DocumentSaved = true;
    platform::Current().editor->SetText("kept");
    OpenFileItem(1);
    EXPECT_EQ(fakes.messages.boxes.back().text, PathParameter(Path("gone.kav")) + " no longer exists");
    EXPECT_EQ(RecentFileList, std::vector<std::string>{docs[1]});
    EXPECT_EQ(platform::Current().editor->Text(), "kept");
    OpenFileItem(0);
    EXPECT_EQ(platform::Current().editor->Text(), "a = 1");
    EXPECT_EQ(DocumentName, docs[1]);
}

TEST_F(DocumentCommandsTest, NewOpenSaveAsAndMerge)
{
    BuildRichProblem();
    DocumentSaved = false;
    fakes.messages.answers = {platform::MsgButton::No};
    NewCommand();
    EXPECT_EQ(platform::Current().editor->Text(), "");
    EXPECT_EQ(MainModule->variableCount, 0);
    EXPECT_TRUE(DocumentSaved);
    EXPECT_TRUE(DocumentName.empty());

    // Save As with the older format asks message 642 first; Cancel stops.
    BuildRichProblem();
    fakes.fileDialogs.Choose(Path("old.kav"), true);
    fakes.messages.answers = {platform::MsgButton::Cancel};
    SaveAsCommand();
    EXPECT_FALSE(fs::exists(Path("old.kav")));
    fakes.fileDialogs.Choose(Path("pump.kav"));
    SaveAsCommand();
    const auto& request = fakes.fileDialogs.requests.back();
    EXPECT_EQ(request.filter,
              "KAV file (*.KAV)|*.KAV|Library file (*.LIB)|*.LIB|Export file (*.XPT)|*.XPT|Text files (*.TXT)|*.TXT");
    EXPECT_TRUE(request.purgeCaption.empty());  // not more than 100 unused variables
    EXPECT_TRUE(fs::exists(Path("pump.kav")));
    EXPECT_EQ(DocumentName, Path("pump.kav"));
    EXPECT_TRUE(DocumentSaved);

    // Open reads it into a fresh problem and forgets the autosave copy.
    NewCommand();
    AutosaveFileName = Path("~pump.kav");
    WriteBytes(AutosaveFileName, {1});
    fakes.fileDialogs.Choose(Path("pump.kav"));
    OpenCommand();
    EXPECT_FALSE(fs::exists(Path("~pump.kav")));
    EXPECT_EQ(fakes.fileDialogs.requests.back().title, "Open KAV file");
    EXPECT_EQ(PlotRecList.size(), 2u);
    EXPECT_EQ(DocumentName, Path("pump.kav"));
    EXPECT_TRUE(DocumentSaved);

    // Merge inserts the text at the caret and marks the document changed, even when cancelled.
    MergeCommand();
    EXPECT_FALSE(DocumentSaved);
    DocumentSaved = true;
    platform::Current().editor->SetSelection(0, 0);
    fakes.fileDialogs.Choose(Path("pump.kav"));
    MergeCommand();
    EXPECT_FALSE(DocumentSaved);
    EXPECT_EQ(platform::Current().editor->Text().substr(0, 20), "x + y = 10\r\nx - y = ");
    EXPECT_EQ(PlotRecList.size(), 2u);
}

// Message 70 sends the user to Save As to purge the unused variables: a
// problem typed in place of a solved one stops at the limit with the old
// variable unused, and Save As offers to purge it, however few are unused.
TEST_F(DocumentCommandsTest, SaveAsOffersThePurgeThatMessage70Advises)
{
    platform::EquationEditor& editor = *platform::Current().editor;
    const auto solve = [&](const std::string& text) {
        editor.SetText(text);
        ProblemCompiled = false;
        CheckOnlyMode = false;
        CompileAndSolveEquations(false, true);
    };
    solve("a = 2");
    ASSERT_EQ(ErrorNumber, 0);
    solve("DUPLICATE k=1," + std::to_string(kMaxVariables) + "\r\n  T[k] = k\r\nEND\r\n");
    ASSERT_EQ(ErrorNumber, 70);
    ASSERT_EQ(CountUnusedVariables(), 1);
    fakes.fileDialogs.Choose(Path("plate.kav"));
    SaveAsCommand();
    EXPECT_EQ(fakes.fileDialogs.requests.back().purgeCaption, "Purge 1 unused variables");

    // Compiled, with nothing unused: no such box.
    solve("a = 2");
    ASSERT_EQ(ErrorNumber, 0);
    ASSERT_EQ(CountUnusedVariables(), 0);
    fakes.fileDialogs.Choose(Path("small.kav"));
    SaveAsCommand();
    EXPECT_TRUE(fakes.fileDialogs.requests.back().purgeCaption.empty());
}

TEST_F(DocumentCommandsTest, OpeningKeepsOnlyTheOpenDocumentsFolderInTheIncludePath)
{
    fs::create_directories(Path("one"));
    fs::create_directories(Path("two"));
    const std::string a = Saved("one/a.kav", "a = 1"), b = Saved("two/b.kav", "b = 2");
    AddIncludeDirectory(Path("mine"));  // added by the user; fs does not hold it
    fs::create_directories(Path("mine"));
    AddIncludeDirectory(Path("mine"));
    ReadaFile(a);
    ReadaFile(b);
    ReadaFile(a);
    // The open document's folder heads the list.
    EXPECT_EQ(IncludePathList, (std::vector<std::string>{Path("one"), Path("mine")}));
    EXPECT_EQ(DocumentFolder, Path("one"));
}

TEST_F(DocumentCommandsTest, TheAutosaveSequence)
{
    // A named document: its copy "~" + name beside it, the name unchanged.
    DocumentName = Saved("pump.kav", "a = 1");
    Edit("a = 2");
    AutoSaveTimerTick();
    EXPECT_EQ(AutosaveFileName, Path("~pump.kav"));
    EXPECT_TRUE(fs::exists(Path("~pump.kav")));
    EXPECT_EQ(DocumentName, Path("pump.kav"));
    EXPECT_FALSE(DocumentSaved);
    // A normal save removes it.
    SaveCommand();
    EXPECT_FALSE(fs::exists(Path("~pump.kav")));

    // Untitled: the timer stops and the question comes; cancelling Save As asks again;
    // a name starts the timer again.
    DocumentName.clear();
    Edit("b = 1");
    fakes.fileDialogs.autosaveAnswers = {true, true};
    fakes.fileDialogs.answers.push_back({});  // the first Save As is cancelled
    fakes.fileDialogs.Choose(Path("named.kav"));
    AutoSaveTimerTick();
    EXPECT_EQ(fakes.fileDialogs.autosaveQuestions, 2);
    EXPECT_EQ(DocumentName, Path("named.kav"));
    EXPECT_EQ(timer, (std::vector<std::int32_t>{0, 5 * 60000}));

    // "Disable Autosave" leaves the timer off.
    DocumentName.clear();
    timer.clear();
    AutoSaveTimerTick();
    EXPECT_EQ(timer, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(fakes.fileDialogs.autosaveQuestions, 3);

    // Nothing while a macro runs.
    MacroRunning = true;
    AutoSaveTimerTick();
    MacroRunning = false;
    EXPECT_EQ(fakes.fileDialogs.autosaveQuestions, 3);
}

// The autosave copy of a private document is private: it takes the
// document's mode and group, whatever an older copy of its name had. So
// does the backup made while a document is saved, also where the file
// system makes it a copy (no hard links).
TEST_F(DocumentCommandsTest, TheAutosaveCopyAndTheBackupTakeTheDocumentsModeAndGroup)
{
    const bool root = ::geteuid() == 0;
    const mode_t mask = ::umask(022);
    DocumentName = Saved("private.kav", "secret = 1");
    if (root) {
        ASSERT_EQ(::chown(DocumentName.c_str(), ::geteuid(), 4242), 0);
    }
    ASSERT_EQ(::chmod(DocumentName.c_str(), 0600), 0);
    std::ofstream(Path("~private.kav")) << "an older copy";
    ::chmod(Path("~private.kav").c_str(), 0644);
    fs::last_write_time(Path("~private.kav"), fs::last_write_time(DocumentName) - std::chrono::minutes(1));
    Edit("secret = 2");
    AutoSaveTimerTick();
    struct stat st {};
    ASSERT_EQ(::stat(Path("~private.kav").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_gid, 4242u);
    }
    EXPECT_TRUE(fakes.messages.boxes.empty());

    // The backup: a copy where no hard link can be made. It lives while the
    // document is saved; a save that fails after it was made (a table too
    // large for a file) leaves it to look at.
    EXPECT_EXIT(
        {
            fs::last_write_time(Path("~private.kav"), fs::last_write_time(DocumentName) - std::chrono::hours(1));
            const std::vector<std::uint8_t> old = ReadBytes(DocumentName);
            ParametricColumnVars = {static_cast<std::int16_t>(Var("x"))};
            TableRowCounts[tkParametric] = kMaxStoredTableCount + 1;
            TableColumnCounts[tkParametric] = 1;
            CurrentTableKind = tkParametric;
            CreateTableWindow();
            if (!FailSystemCalls({SYS_link, SYS_linkat}, EPERM))
                std::_Exit(3);
            const bool saved = SaveDocument(DocumentName, false, false, false);
            struct stat backup {};
            if (::stat(Path("~private.kav").c_str(), &backup) != 0)
                std::_Exit(4);
            std::fprintf(stderr, "saved %d mode %o group %u same %d\n", saved ? 1 : 0,
                         static_cast<unsigned>(backup.st_mode & 07777), static_cast<unsigned>(backup.st_gid),
                         ReadBytes(Path("~private.kav")) == old ? 1 : 0);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        root ? "saved 0 mode 600 group 4242 same 1" : "saved 0 mode 600 group [0-9]+ same 1");
    ::umask(mask);
}

// A copy that nobody looks at (/HIDE, for other programs to drive) never
// waits on a box for a failed autosave: it says so on the standard error
// stream and in the macro log, and goes on. A copy with a person in front
// of it shows the box, as before.
TEST_F(DocumentCommandsTest, AFailedAutosaveOfAnUnseenCopyIsSaidWithoutABox)
{
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    DocumentName = Saved("pump.kav", "a = 1");
    // The copy's name is taken by a folder: the autosave cannot be written.
    fs::create_directories(Path("~pump.kav/inside"));
    Edit("a = 2");
    const std::string said = Path("~pump.kav") + " is a folder, not a file.";

    UnseenCopy = true;
    ::testing::internal::CaptureStderr();
    AutoSaveTimerTick();
    AutoSaveTimerTick();
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    UnseenCopy = false;
    EXPECT_TRUE(fakes.messages.boxes.empty());
    EXPECT_EQ(stderrText, "KAV: The autosave copy " + Path("~pump.kav") + " was not written: " + said + "\n" +
                              "KAV: The autosave copy " + Path("~pump.kav") + " was not written: " + said + "\n");
    std::ifstream log(MacroLogPath());
    std::stringstream logText;
    logText << log.rdbuf();
    EXPECT_NE(logText.str().find(" *** Error *** The autosave copy " + Path("~pump.kav") + " was not written: " + said +
                                 "\r\n"),
              std::string::npos)
        << logText.str();
    EXPECT_FALSE(DocumentSaved);

    // Nobody answers the boxes (a headless copy): the same.
    fakes.messages.personPresent = false;
    ::testing::internal::CaptureStderr();
    AutoSaveTimerTick();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(said), std::string::npos);
    EXPECT_TRUE(fakes.messages.boxes.empty());

    // A person looks at the copy: the box.
    fakes.messages.personPresent = true;
    AutoSaveTimerTick();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{said});
    unsetenv("XDG_STATE_HOME");
}

// Two copies and one document: the second copy is told and may open it
// read-only; what it saves never lands on the other copy's document.
TEST_F(DocumentCommandsTest, ADocumentOpenInAnotherCopyOpensReadOnlyAndIsNotSavedOver)
{
    setenv("KAV_RUNTIME_DIR", (folder / "run").c_str(), 1);
    InstallDocumentCommandHooks();
    const std::string doc = Saved("shared.kav", "x = 1");
    fs::create_symlink("shared.kav", folder / "link.kav");
    DocumentLock otherCopy;
    ASSERT_TRUE(otherCopy.Acquire(doc));

    // Declined: nothing is opened, the document in hand stays.
    platform::Current().editor->SetText("mine = 2");
    DocumentName = Path("mine.kav");
    fakes.messages.answers = {platform::MsgButton::No};
    EXPECT_FALSE(ReadaFile(Path("link.kav")));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{Path("link.kav") + " is open in another copy of KAV.  Open it read-only?"});
    EXPECT_EQ(DocumentName, Path("mine.kav"));
    EXPECT_EQ(platform::Current().editor->Text(), "mine = 2");

    // Read-only: opened, but a save under its name is refused with a word.
    fakes.messages.boxes.clear();
    fakes.messages.answers = {platform::MsgButton::Yes};
    ReadaFile(doc);
    EXPECT_TRUE(DocumentReadOnly);
    EXPECT_EQ(platform::Current().editor->Text(), "x = 1");
    platform::Current().editor->SetText("x = 99");
    SaveCommand();
    EXPECT_EQ(fakes.messages.boxes.back().text,
              doc + " is open in another copy of KAV, which may save it again.  Save this problem under another name.");
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, doc));
    EXPECT_EQ(platform::Current().editor->Text(), "x = 1");

    // Once the other copy lets go, a save takes the document over.
    otherCopy.Release();
    platform::Current().editor->SetText("x = 99");
    SaveCommand();
    EXPECT_FALSE(DocumentReadOnly);
    DocumentLock thirdCopy;
    EXPECT_FALSE(thirdCopy.Acquire(doc));
    // New lets it go.
    NewCommand();
    EXPECT_TRUE(thirdCopy.Acquire(doc));
    thirdCopy.Release();

    // A run without windows answers No, says so, and opens nothing.
    ASSERT_TRUE(otherCopy.Acquire(doc));
    fakes.messages.boxes.clear();
    MacroRunning = true;
    EXPECT_FALSE(ReadaFile(doc));
    MacroRunning = false;
    ASSERT_EQ(fakes.messages.boxes.size(), 2u);
    EXPECT_EQ(fakes.messages.boxes[1].text, doc + " is open in another copy of KAV; it was not opened.");
    DocumentSaveAllowed = nullptr;
    CommandHooks = {};
    unsetenv("KAV_RUNTIME_DIR");
}

// Another program (or person) changed the open document's file after this
// copy read or saved it: a save over it never overwrites that version
// unseen. A person is asked (Yes saves over it, No keeps it), whichever
// command saves there (Save, Save As onto the same file, the save question
// before New); a macro is refused with the reason. The autosave copy is
// another file and is written without a question.
TEST_F(DocumentCommandsTest, ASaveNeverOverwritesUnseenWhatAnotherProgramPutInTheOpenFile)
{
    ForgetDocumentFile();
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const auto later = [](const std::string& path) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 7, st.st_mtim.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    struct Change {
        const char* how;
        std::function<void(const std::string&)> make;
        // The document the change is made under, when not p.kav itself.
        std::function<std::string()> prepare = nullptr;
    };
    // The document reached through a link, of the file (links/p.kav to
    // v1/p.kav) or of its folder (proj to p1), that another program then
    // re-points to a file this copy never read.
    const auto linked = [&](bool folderLink) {
        const fs::path base = folder / (folderLink ? "folderlink" : "filelink");
        fs::remove_all(base);
        fs::create_directories(base / "v1");
        fs::create_directories(base / "v2");
        platform::Current().editor->SetText("x = 1");
        EXPECT_TRUE(SaveDocument((base / "v1" / "p.kav").string(), false, false, false));
        platform::Current().editor->SetText("x = 9 {their version}");
        EXPECT_TRUE(SaveDocument((base / "v2" / "p.kav").string(), false, false, false));
        const fs::path link = folderLink ? base / "proj" : base / "p.kav";
        fs::create_symlink(folderLink ? base / "v1" : base / "v1" / "p.kav", link);
        return (folderLink ? base / "proj" / "p.kav" : base / "p.kav").string();
    };
    const auto repoint = [](const std::string& doc, bool folderLink) {
        const fs::path link = folderLink ? fs::path(doc).parent_path() : fs::path(doc);
        const fs::path base = link.parent_path();
        fs::remove(link);
        fs::create_symlink(folderLink ? base / "v2" : base / "v2" / "p.kav", link);
    };
    const Change changes[] = {
        {"another file put under its name",
         [&](const std::string& doc) {
             std::ofstream(doc + ".new", std::ios::binary) << "their version";
             fs::rename(doc + ".new", doc);
         }},
        {"written in place, same size, later time",
         [&](const std::string& doc) {
             std::vector<std::uint8_t> bytes = ReadBytes(doc);
             bytes[bytes.size() - 1] ^= 1;
             const int fd = ::open(doc.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
             ::close(fd);
             later(doc);
         }},
        {"grown in place", [&](const std::string& doc) { std::ofstream(doc, std::ios::binary | std::ios::app) << "+"; }},
        {"the same bytes at a later time", later},
        {"written in place, same size, its time put back (touch -r)",
         [&](const std::string& doc) {
             struct stat st {};
             ASSERT_EQ(::stat(doc.c_str(), &st), 0);
             std::vector<std::uint8_t> bytes = ReadBytes(doc);
             bytes[bytes.size() - 1] ^= 1;
             const int fd = ::open(doc.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
             ::close(fd);
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, doc.c_str(), times, 0), 0);
         }},
        {"its link re-pointed to another file", [&](const std::string& doc) { repoint(doc, false); },
         [&] { return linked(false); }},
        {"its folder's link re-pointed to another folder", [&](const std::string& doc) { repoint(doc, true); },
         [&] { return linked(true); }},
    };
    const std::string question = " was changed on disk since KAV opened or last saved it (another program or person "
                                 "wrote it).  Saving replaces that version with this problem.  Save over it?";
    for (const Change& change : changes) {
        SCOPED_TRACE(change.how);
        const std::string doc = change.prepare ? change.prepare() : Saved("p.kav", "x = 1");
        ASSERT_TRUE(ReadaFile(doc));
        change.make(doc);
        const std::vector<std::uint8_t> theirs = ReadBytes(doc);
        Edit("x = 2");
        // No: their version stays, and so do the unsaved changes.
        fakes.messages.boxes.clear();
        fakes.messages.answers = {platform::MsgButton::No};
        SaveCommand();
        ASSERT_EQ(BoxTexts(), std::vector<std::string>{doc + question});
        EXPECT_EQ(fakes.messages.boxes[0].kind, 6);
        EXPECT_EQ(ReadBytes(doc), theirs);
        EXPECT_FALSE(DocumentSaved);
        // Save As onto the same file asks as well; so does the save question before New.
        fakes.fileDialogs.Choose(doc);
        fakes.messages.answers = {platform::MsgButton::No};
        SaveAsCommand();
        fakes.messages.answers = {platform::MsgButton::Yes, platform::MsgButton::No};
        NewCommand();
        EXPECT_EQ(BoxTexts().size(), 4u);
        EXPECT_EQ(BoxTexts().back(), doc + question);
        EXPECT_EQ(ReadBytes(doc), theirs);
        EXPECT_EQ(platform::Current().editor->Text(), "x = 2");
        // The autosave copy is no save over the document: no question.
        fakes.messages.boxes.clear();
        AutoSaveTimerTick();
        EXPECT_TRUE(fakes.messages.boxes.empty());
        EXPECT_TRUE(fs::exists(fs::path(doc).parent_path() / "~p.kav"));
        EXPECT_EQ(ReadBytes(doc), theirs);
        // Yes: saved over it; what this copy wrote asks nothing the next time.
        fakes.messages.answers = {platform::MsgButton::Yes};
        SaveCommand();
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{doc + question});
        EXPECT_TRUE(DocumentSaved);
        Edit("x = 3");
        fakes.messages.boxes.clear();
        SaveCommand();
        EXPECT_TRUE(fakes.messages.boxes.empty());
        EXPECT_TRUE(DocumentSaved);
        ResetForNewProblem();
        ASSERT_TRUE(ReadDocument(false, doc));
        EXPECT_EQ(platform::Current().editor->Text(), "x = 3");
        fs::remove(doc);
    }

    // A macro's SAVE over it: nobody to ask, so the line fails with the reason.
    const std::string doc = Saved("p.kav", "x = 1");
    ASSERT_TRUE(ReadaFile(doc)) << ErrorText << " " << (BoxTexts().empty() ? "" : BoxTexts().back());
    changes[0].make(doc);
    Edit("x = 2");
    const std::string macro = Path("save.kmf");
    std::ofstream(macro, std::ios::binary) << "SAVE " << doc << "\r\n";
    fakes.messages.boxes.clear();
    MacroRunning = true;
    const MacroRunResult run = RunMacroFile(macro, false);
    MacroRunning = false;
    EXPECT_TRUE(run.stoppedByError);
    EXPECT_EQ(run.firstError, doc + " was changed on disk since KAV opened or last saved it (another program or "
                                    "person wrote it): it was not saved over, so that the other version is not "
                                    "lost.  Save the problem under another name, or open the file again.");
    EXPECT_EQ(ReadBytes(doc), std::vector<std::uint8_t>({'t', 'h', 'e', 'i', 'r', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n'}));
    // Gone since: nothing of another version is lost, and the save goes on.
    fs::remove(doc);
    SaveCommand();
    EXPECT_TRUE(DocumentSaved);
    EXPECT_TRUE(fakes.messages.boxes.empty());
    // Another name is another file: Save As there asks nothing (its own
    // dialog asked about overwriting).
    Saved("q.kav", "q = 1");
    platform::Current().editor->SetText("x = 4");
    fakes.fileDialogs.Choose(Path("q.kav"));
    SaveAsCommand();
    EXPECT_TRUE(fakes.messages.boxes.empty());
    EXPECT_EQ(DocumentName, Path("q.kav"));
    ForgetDocumentFile();
    unsetenv("XDG_STATE_HOME");
}

// Only the change time of the open document's file moved: a hard link was
// made to it in another folder (ln, cp -al), or made and removed, or its
// mode was changed and put back (chmod 600, chmod 644). It holds the bytes
// this copy read, so it is the same version: Save asks nothing and a macro
// (a hidden copy's command) saves under the name, as after a save of its
// own. A change of its bytes whose time was put back stays another version
// (ASaveNeverOverwritesUnseenWhatAnotherProgramPutInTheOpenFile).
TEST_F(DocumentCommandsTest, AFileWhoseChangeTimeAloneMovedIsTheVersionThisCopyRead)
{
    ForgetDocumentFile();
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    fs::create_directories(folder / "snap");
    const std::string snap = (folder / "snap" / "p.kav").string();
    struct Case {
        const char* how;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a hard link made to it", [&](const std::string& doc) { ASSERT_EQ(::link(doc.c_str(), snap.c_str()), 0); }},
        {"a hard link made and removed",
         [&](const std::string& doc) {
             ASSERT_EQ(::link(doc.c_str(), snap.c_str()), 0);
             ASSERT_EQ(::unlink(snap.c_str()), 0);
         }},
        {"its mode changed and put back",
         [&](const std::string& doc) {
             ASSERT_EQ(::chmod(doc.c_str(), 0600), 0);
             ASSERT_EQ(::chmod(doc.c_str(), 0644), 0);
         }},
    };
    for (const Case& c : cases) {
        for (const bool macro : {false, true}) {
            SCOPED_TRACE(std::string(c.how) + (macro ? ", saved by a macro" : ", saved by Save"));
            fs::remove(snap);
            const std::string doc = Saved("p.kav", "x = 1");
            // Saved with its change time, then made and read again: a
            // file's own save and the change are far enough apart for the
            // clock that stamps change times.
            ::chmod(doc.c_str(), 0644);
            ASSERT_TRUE(ReadaFile(doc));
            const DiskStamp before = StampOfFile(doc);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            c.make(doc);
            const DiskStamp after = StampOfFile(doc);
            ASSERT_FALSE(after == before) << "the change time did not move";
            Edit("x = 2");
            fakes.messages.boxes.clear();
            if (macro) {
                const std::string lines = Path("save.kmf");
                std::ofstream(lines, std::ios::binary) << "SAVE " << doc << "\r\n";
                MacroRunning = true;
                const MacroRunResult run = RunMacroFile(lines, false);
                MacroRunning = false;
                EXPECT_FALSE(run.stoppedByError) << run.firstError;
            } else {
                SaveCommand();
            }
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
            EXPECT_TRUE(DocumentSaved);
            ResetForNewProblem();
            ASSERT_TRUE(ReadDocument(false, doc));
            EXPECT_EQ(platform::Current().editor->Text(), "x = 2");
            // What this copy wrote is the version the next save finds,
            // after its own change time moves again too.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ASSERT_EQ(::chmod(doc.c_str(), 0600), 0);
            ASSERT_EQ(::chmod(doc.c_str(), 0644), 0);
            Edit("x = 3");
            SaveCommand();
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
            EXPECT_TRUE(DocumentSaved);
            fs::remove(doc);
        }
    }
    ForgetDocumentFile();
    unsetenv("XDG_STATE_HOME");
}

// In a folder others can write (mode 1777, the sticky bit set), another
// user's file stands under the backup's name (~calc.kav): this user can
// neither remove nor replace it. The save goes on without a backup and
// says so; the other user's file stays. Played as root with two spare user
// numbers, the save made as the first.
TEST_F(DocumentCommandsTest, AnotherUsersFileUnderTheBackupsNameIsLeftAndTheSaveGoesOn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two users can be made only as root here";
    const uid_t user = 200000 + static_cast<uid_t>(::getpid() % 100000);
    const uid_t other = user + 1;
    ::chmod(folder.c_str(), 0755);
    const fs::path reach = testing::FolderOtherUsersReach(folder);
    const fs::path shared = reach / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string doc = (shared / "calc.kav").string();
    platform::Current().editor->SetText("x = 1");
    ASSERT_TRUE(SaveDocument(doc, false, false, false));
    ASSERT_EQ(::chown(doc.c_str(), user, user), 0);
    const std::string backup = (shared / "~calc.kav").string();
    std::ofstream(backup, std::ios::binary) << "theirs";
    ASSERT_EQ(::chown(backup.c_str(), other, other), 0);
    // Older than the document: a backup of this user's would be replaced.
    struct stat st {};
    ASSERT_EQ(::stat(doc.c_str(), &st), 0);
    const timespec older[2] = {st.st_atim, {st.st_mtim.tv_sec - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, backup.c_str(), older, 0), 0);
    EXPECT_EXIT(
        {
            if (::setgid(user) != 0 || ::setuid(user) != 0)
                std::_Exit(3);
            std::string failed;
            if (!ReadaFile(doc))
                failed += "not opened\n";
            Edit("x = 2");
            fakes.messages.boxes.clear();
            SaveCommand();
            if (!DocumentSaved)
                failed += "not saved: " + (BoxTexts().empty() ? std::string() : BoxTexts().front()) + "\n";
            ResetForNewProblem();
            if (!ReadDocument(false, doc) || platform::Current().editor->Text() != "x = 2")
                failed += "the document does not hold the save\n";
            std::ifstream in(backup, std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(in), {}) != "theirs")
                failed += "their file changed\n";
            const std::string said = backup + " belongs to another user: no backup of " + doc +
                                     " was kept under that name.  " + doc + " is saved all the same.";
            if (BoxTexts().empty() || BoxTexts().front() != said)
                failed += "said: " + (BoxTexts().empty() ? std::string("nothing") : BoxTexts().front()) + "\n";
            std::fputs(failed.empty() ? "all held\n" : failed.c_str(), stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^all held\n$");
    fs::remove_all(reach == folder ? shared : reach);
}

// A document that could be read only up to damage past its equations keeps
// its name, but Save does not write the part that was read over the file
// and so drop what lay past the damage: the problem saves under another
// name only (Save As, a macro's SAVE elsewhere), and that name is then the
// document's.
TEST_F(DocumentCommandsTest, ADocumentReadOnlyInPartSavesUnderAnotherNameOnly)
{
    ForgetDocumentFile();
    const std::string doc = Saved("p.kav", "x = 1");
    std::vector<std::uint8_t> damaged = ReadBytes(doc);
    damaged.resize(damaged.size() - 7);
    std::ofstream(doc, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()),
                                                static_cast<std::streamsize>(damaged.size()));
    fakes.messages.boxes.clear();
    EXPECT_FALSE(ReadaFile(doc));
    EXPECT_EQ(DocumentName, doc);
    ASSERT_EQ(platform::Current().editor->Text(), "x = 1");
    Edit("x = 2");
    const std::string refusal = doc + " could be read only in part (it is damaged): saving over it would lose what "
                                      "could not be read.  Save the problem under another name.";
    fakes.messages.boxes.clear();
    SaveCommand();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{refusal});
    EXPECT_EQ(ReadBytes(doc), damaged);
    EXPECT_FALSE(DocumentSaved);
    // A macro's SAVE over it fails with the reason.
    const std::string macro = Path("save.kmf");
    std::ofstream(macro, std::ios::binary) << "SAVE " << doc << "\r\n";
    MacroRunning = true;
    const MacroRunResult run = RunMacroFile(macro, false);
    MacroRunning = false;
    EXPECT_EQ(run.firstError, refusal);
    EXPECT_EQ(ReadBytes(doc), damaged);
    // Under another name it is saved, and that is the document from then on.
    fakes.messages.boxes.clear();
    fakes.fileDialogs.Choose(Path("q.kav"));
    SaveAsCommand();
    EXPECT_TRUE(fakes.messages.boxes.empty());
    EXPECT_TRUE(DocumentSaved);
    Edit("x = 3");
    SaveCommand();
    EXPECT_TRUE(fakes.messages.boxes.empty());
    EXPECT_TRUE(DocumentSaved);
    EXPECT_EQ(ReadBytes(doc), damaged);
    ForgetDocumentFile();
}

// The emergency documents waiting in the state folder, by name.
std::vector<std::string> EmergencyDocuments(const fs::path& state)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(state, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".KAV")
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DocumentCommandsTest, EachEmergencySaveKeepsItsOwnDocumentAndTheNextStartIsToldOfEvery)
{
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const fs::path state = folder / "state" / "kav";
    Edit("x = 1/0");
    HEquation e = new TEquationRec;
    e->hasText = true;
    e->text = "x = 1/0";
    MainModule->lastEquation = e;
    CurrentModule = MainModule;
    // 2024-03-05 14:07:09 in the local time of the test.
    std::tm at{};
    at.tm_year = 124;
    at.tm_mon = 2;
    at.tm_mday = 5;
    at.tm_hour = 14;
    at.tm_min = 7;
    at.tm_sec = 9;
    at.tm_isdst = -1;
    const std::time_t when = std::mktime(&at);
    EXPECT_EQ(EmergencyDocumentName(when, 4321), "KAVERROR-20240305-140709-4321.KAV");
    std::string first;
    EXPECT_EQ(SaveOnFatalExit(139, when, 4321, first), EmergencySaveResult::Saved);
    MainModule->lastEquation = nullptr;
    delete e;
    // Never into the folder the program was started from.
    EXPECT_FALSE(fs::exists(fs::current_path() / "KAVERROR.KAV"));
    EXPECT_EQ(first, (state / "KAVERROR-20240305-140709-4321.KAV").string());
    // Nothing is shown by the failing program.
    EXPECT_TRUE(fakes.messages.boxes.empty());

    // A second failure, even of the same process in the same second, keeps
    // the first document as it was.
    Edit("y = 2");
    std::string second;
    EXPECT_EQ(SaveOnFatalExit(134, when, 4321, second), EmergencySaveResult::Saved);
    EXPECT_EQ(second, (state / "KAVERROR-20240305-140709-4321-2.KAV").string());
    // With nothing unsaved, nothing is saved.
    MarkDocumentSaved();
    std::string third = "not cleared";
    EXPECT_EQ(SaveOnFatalExit(139, when + 60, 99, third), EmergencySaveResult::NothingUnsaved);
    EXPECT_EQ(third, "");
    EXPECT_EQ(EmergencyDocuments(state), (std::vector<std::string>{"KAVERROR-20240305-140709-4321-2.KAV",
                                                                   "KAVERROR-20240305-140709-4321.KAV"}));
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, first));
    EXPECT_EQ(platform::Current().editor->Text(), "x = 1/0");

    // The next start tells of each; a note stays until a person has seen
    // it, the documents stay in any case.
    const std::vector<EmergencyNote> notes = WaitingEmergencyNotes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].caption, "Unexpected fatal error #139");
    EXPECT_EQ(notes[0].text,
              "Error while processing the following equation:\rx = 1/0\r\rYour file has been saved in " + first);
    EXPECT_EQ(notes[1].caption, "Unexpected fatal error #134");
    EXPECT_EQ(notes[1].text, "\rYour file has been saved in " + second);
    // As a run without windows says it on the standard error stream.
    EXPECT_EQ(EmergencyNoteText(notes[1]), "Unexpected fatal error #134: Your file has been saved in " + second +
                                               "\n(Said at every start until the note " + notes[1].path +
                                               " is seen in a window or deleted.)");
    EXPECT_EQ(WaitingEmergencyNotes().size(), 2u);
    DismissEmergencyNote(notes[0]);
    ASSERT_EQ(WaitingEmergencyNotes().size(), 1u);
    EXPECT_EQ(WaitingEmergencyNotes()[0].path, notes[1].path);
    DismissEmergencyNote(notes[1]);
    EXPECT_TRUE(WaitingEmergencyNotes().empty());
    EXPECT_EQ(EmergencyDocuments(state).size(), 2u);
    unsetenv("XDG_STATE_HOME");
}

// A table of more runs than a document stores no longer makes the
// emergency save fail: the document holds what a file stores of it (its
// first 32767 rows), the whole table goes as text beside it, and the
// standard error stream and the note say so.
TEST_F(DocumentCommandsTest, AnEmergencySaveWithATableLargerThanAFileStoresSavesWhatItCanAndSaysWhy)
{
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const fs::path state = folder / "state" / "kav";
    constexpr std::int32_t kRows = 40000;
    ParametricColumnVars = {static_cast<std::int16_t>(Var("x")), static_cast<std::int16_t>(Var("y"))};
    TableRowCounts[tkParametric] = kRows;
    TableColumnCounts[tkParametric] = 2;
    CurrentTableKind = tkParametric;
    TTableWindow& w = *CreateTableWindow();
    w.TableName = "Sweep";
    w.MultipleTableRefresh();
    for (std::int32_t r = 1; r <= kRows; ++r) {
        w.Current().ColumnList[0]->Values[static_cast<std::size_t>(r - 1)] = r;
        w.Current().ColumnList[1]->Values[static_cast<std::size_t>(r - 1)] = 0.5L * r;
    }
    Edit("x = y");
    std::string path;
    std::vector<std::string> said;
    ASSERT_EQ(SaveOnFatalExit(139, std::time(nullptr), 77, path, &said), EmergencySaveResult::Saved);
    EXPECT_EQ(fs::path(path).parent_path(), state);
    const std::string text = path.substr(0, path.size() - 4) + "-Parametric-1.txt";
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "The Parametric table 'Sweep' has 40000 rows and 2 columns; a document stores at most 32767 "
                       "rows of a table: the emergency document holds its first 32767 rows, and the whole table is "
                       "in " + text + ".");
    EXPECT_FALSE(CutStoredTables);

    // The whole table as text: a names line and every run.
    std::ifstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRows) + 1);
    EXPECT_EQ(std::strtod(lines.back().c_str(), nullptr), 40000.0);
    EXPECT_EQ(std::strtod(lines.back().c_str() + lines.back().find('\t'), nullptr), 20000.0);

    // The document reads back with what a file stores.
    DisposeAll(tkParametric);
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, path));
    EXPECT_EQ(platform::Current().editor->Text(), "x = y");
    const TTableWindow* back = TableWindowOf(tkParametric);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Current().Rows, kMaxStoredTableCount);
    EXPECT_EQ(back->Current().Column(1)->Value(kMaxStoredTableCount), static_cast<real>(kMaxStoredTableCount));
    EXPECT_EQ(back->Current().Column(2)->Value(1), 0.5L);
    const std::vector<EmergencyNote> notes = WaitingEmergencyNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, "\rYour file has been saved in " + path + "\r\r" + said[0]);
    unsetenv("XDG_STATE_HOME");
}

// The state folder read-only or full: the emergency document goes to the
// runtime folder, then beside the document, and each place passed over is
// named with the system's reason. Where no place takes it, every reason is
// given. Played on file systems mounted for the test alone.
TEST_F(DocumentCommandsTest, AnEmergencySaveTriesTheNextPrivatePlaceAndSaysWhy)
{
    const fs::path stateHome = folder / "state", state = stateHome / "kav";
    const fs::path runHome = folder / "run", runtime = runHome / "kav";
    const fs::path docs = folder / "docs";
    fs::create_directories(state);
    fs::create_directories(runtime);
    fs::create_directories(docs);
    ::chmod(state.c_str(), 0700);
    ::chmod(runtime.c_str(), 0700);
    setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    setenv("KAV_RUNTIME_DIR", runHome.c_str(), 1);
    const std::string document = (docs / "pump.kav").string();
    struct Case {
        const char* what;
        bool stateReadOnly;  // else full
        bool runtimeBroken;  // read-only too
        bool besideBroken;
        const char* where;   // the folder it went to; empty: nowhere
    };
    const Case cases[] = {
        {"a read-only state folder", true, false, false, "run"},
        {"a full state folder", false, false, false, "run"},
        {"the runtime folder read-only too", true, true, false, "docs"},
        {"no place at all", true, true, true, ""},
    };
    for (const Case& c : cases) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(out[0]);
            if (!PrivateMounts())
                std::_Exit(77);
            const bool mounted = MountOver(state.string(), c.stateReadOnly, 4096) &&
                                 (!c.runtimeBroken || MountOver(runtime.string(), true)) &&
                                 (!c.besideBroken || MountOver(docs.string(), true));
            if (!mounted)
                std::_Exit(77);
            // Full: not even a note finds room.
            if (!c.stateReadOnly) {
                const int filler = ::open((state / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
                const std::string page(4096, 'f');
                while (filler >= 0 && ::write(filler, page.data(), page.size()) > 0) {
                }
                ::close(filler);
            }
            DocumentName = document;
            // More than the full folder holds.
            Edit("x = 1 {" + std::string(64 * 1024, 'c') + "}");
            std::string path;
            std::vector<std::string> said;
            const EmergencySaveResult result = SaveOnFatalExit(134, std::time(nullptr), 4321, path, &said);
            std::string report = (result == EmergencySaveResult::Saved ? "saved " : "failed ") + path + "\n";
            for (const std::string& line : said)
                report += line + "\n";
            (void)!::write(out[1], report.data(), report.size());
            std::_Exit(0);
        }
        ::close(out[1]);
        std::string report;
        char chunk[4096];
        for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
            report.append(chunk, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "file systems cannot be mounted for a test here (needs root and mount namespaces)";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
        std::istringstream lines(report);
        std::string first;
        std::getline(lines, first);
        std::vector<std::string> said;
        for (std::string line; std::getline(lines, line);)
            said.push_back(line);
        const std::string stateReason = c.stateReadOnly ? "Read-only file system" : "No space left on device";
        ASSERT_FALSE(said.empty()) << c.what;
        // A deep folder's path gives way in its middle: its start and its
        // file's name are said.
        const std::string stateSaid = "The problem could not be saved in the state folder: ";
        EXPECT_EQ(said[0].rfind(stateSaid + state.string().substr(0, 40), 0), 0u) << c.what << ": " << said[0];
        EXPECT_NE(said[0].find("/KAVERROR-"), std::string::npos) << c.what << ": " << said[0];
        EXPECT_NE(said[0].find(" could not be saved: " + stateReason + "."), std::string::npos) << said[0];
        if (c.runtimeBroken) {
            ASSERT_GE(said.size(), 2u) << c.what;
            EXPECT_EQ(said[1].rfind("The problem could not be saved in the runtime folder: " + runtime.string().substr(0, 40), 0),
                      0u)
                << said[1];
            EXPECT_NE(said[1].find("/run/kav/KAVERROR-"), std::string::npos) << said[1];
            EXPECT_NE(said[1].find("Read-only file system"), std::string::npos) << said[1];
        }
        if (std::string(c.where).empty()) {
            EXPECT_EQ(first, "failed ") << c.what;
            ASSERT_EQ(said.size(), 3u) << c.what;
            EXPECT_EQ(said[2].rfind("The problem could not be saved in the document's folder: " + docs.string().substr(0, 40), 0),
                      0u)
                << said[2];
            EXPECT_NE(said[2].find("/docs/KAVERROR-"), std::string::npos) << said[2];
            continue;
        }
        const fs::path place = std::string(c.where) == "run" ? runtime : docs;
        ASSERT_EQ(first.rfind("saved " + place.string() + "/KAVERROR-", 0), 0u) << c.what << ": " << first;
        const std::string path = first.substr(6);
        EXPECT_EQ(said.size(), c.runtimeBroken ? 2u : 1u) << c.what;
        ResetForNewProblem();
        ASSERT_TRUE(ReadDocument(false, path)) << c.what;
        EXPECT_EQ(platform::Current().editor->Text().substr(0, 7), "x = 1 {") << c.what;
        // The next start is told where it looks (the runtime folder), or the
        // note lies beside the document.
        const std::vector<EmergencyNote> notes = WaitingEmergencyNotes();
        if (place == runtime) {
            ASSERT_EQ(notes.size(), 1u) << c.what;
            EXPECT_EQ(fs::path(notes[0].path).parent_path(), runtime);
            EXPECT_NE(notes[0].text.find("Your file has been saved in " + path), std::string::npos);
            EXPECT_NE(notes[0].text.find(stateReason), std::string::npos);
            DismissEmergencyNote(notes[0]);
        } else {
            EXPECT_TRUE(notes.empty()) << c.what;
            EXPECT_TRUE(fs::exists(EmergencyNotePath(path))) << c.what;
            // It holds equation text, and others may read the document's folder.
            struct stat st {};
            ASSERT_EQ(::stat(EmergencyNotePath(path).c_str(), &st), 0) << c.what;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << c.what;
            fs::remove(EmergencyNotePath(path));
        }
        fs::remove(path);
    }
    unsetenv("XDG_STATE_HOME");
    unsetenv("KAV_RUNTIME_DIR");
}

// Real faults: the handler saves from a child process, runs no event loop,
// says where the file went, and the program ends. A second fault keeps the
// first one's document; a fault with nothing unsaved saves nothing.
TEST_F(DocumentCommandsTest, AFatalSignalSavesTheProblemAndEndsTheProgram)
{
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const fs::path state = folder / "state" / "kav";
    const auto endedByTheFault = [](int status) {
        return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    };
    const auto fault = [](const std::string& text, bool unsaved) {
        platform::Current().editor->SetText(text);
        DocumentSaved = !unsaved;
        InstallFatalExitHandler();
        ::raise(SIGSEGV);
        // Never reached: the program does not go on after the fault.
        std::fputs("went on\n", stderr);
        std::exit(0);
    };
    EXPECT_EXIT(fault("y = 2", true), endedByTheFault,
                "unexpected fatal error #139\nKAV: your file has been saved in .*/KAVERROR-[0-9]{8}-[0-9]{6}-[0-9]+\\.KAV");
    EXPECT_EXIT(fault("z = 3", true), endedByTheFault, "your file has been saved in .*KAVERROR-");
    EXPECT_EXIT(fault("", false), endedByTheFault,
                "unexpected fatal error #139\nKAV: the problem had no unsaved changes; nothing was saved.");
    const std::vector<std::string> documents = EmergencyDocuments(state);
    ASSERT_EQ(documents.size(), 2u);
    std::vector<std::string> texts;
    for (const std::string& name : documents) {
        ResetForNewProblem();
        ASSERT_TRUE(ReadDocument(false, (state / name).string()));
        texts.push_back(platform::Current().editor->Text());
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"y = 2", "z = 3"}));
    const std::vector<EmergencyNote> notes = WaitingEmergencyNotes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].caption, "Unexpected fatal error #139");
    unsetenv("XDG_STATE_HOME");
}

// A fault of the program itself, not a signal sent to it: a write to a page
// it may not write saves as a sent SIGSEGV does. The sanitizer build ends
// after its report of a use of freed memory by exiting, without a signal:
// that saves too.
TEST_F(DocumentCommandsTest, AFaultOfTheProgramItselfSavesTheProblem)
{
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const fs::path state = folder / "state" / "kav";
    const auto endedByTheFault = [](int status) {
        return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    };
    const auto forbiddenWrite = [] {
        platform::Current().editor->SetText("v = 5");
        DocumentSaved = false;
        InstallFatalExitHandler();
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(page, MAP_FAILED);
        *static_cast<volatile int*>(page) = 1;
        std::fputs("went on\n", stderr);
        std::exit(0);
    };
    EXPECT_EXIT(forbiddenWrite(), endedByTheFault,
                "unexpected fatal error #139\nKAV: your file has been saved in .*KAVERROR-");
#if defined(__SANITIZE_ADDRESS__)
    const auto useAfterFree = [] {
        platform::Current().editor->SetText("w = 6");
        DocumentSaved = false;
        InstallFatalExitHandler();
        int* volatile freed = new int(1);
        delete freed;
        const int read = *freed;
        std::fprintf(stderr, "went on %d\n", read);
        std::exit(0);
    };
    EXPECT_EXIT(useAfterFree(), endedByTheFault,
                "heap-use-after-free.*unexpected fatal error #1\nKAV: your file has been saved in .*KAVERROR-");
#endif
    std::vector<std::string> texts;
    for (const std::string& name : EmergencyDocuments(state)) {
        ResetForNewProblem();
        ASSERT_TRUE(ReadDocument(false, (state / name).string()));
        texts.push_back(platform::Current().editor->Text());
    }
    std::sort(texts.begin(), texts.end());
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(texts, (std::vector<std::string>{"v = 5", "w = 6"}));
#else
    EXPECT_EQ(texts, (std::vector<std::string>{"v = 5"}));
#endif
    unsetenv("XDG_STATE_HOME");
}

// A stack overflow leaves no stack for the handler: it runs on its own and
// still saves. A kill (SIGTERM) and a logout (SIGHUP) save unsaved work
// too, then the program ends by that signal.
TEST_F(DocumentCommandsTest, AStackOverflowAKillAndAHangUpSaveTheProblemToo)
{
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const fs::path state = folder / "state" / "kav";
    const auto unsaved = [](const std::string& text) {
        platform::Current().editor->SetText(text);
        DocumentSaved = false;
        InstallFatalExitHandler();
    };
    EXPECT_EXIT(
        {
            unsaved("deep = 1");
            ::raise(Recurse(1) > 0 ? SIGSEGV : SIGSEGV);
        },
        [](int status) { return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0); },
        "unexpected fatal error #139\nKAV: your file has been saved in .*/KAVERROR-");
    EXPECT_EXIT(
        {
            unsaved("killed = 2");
            ::raise(SIGTERM);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "KAV: ended by signal 15\nKAV: your file has been saved in .*/KAVERROR-");
    EXPECT_EXIT(
        {
            unsaved("hung up = 3");
            ::raise(SIGHUP);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGHUP), "KAV: ended by signal 1\nKAV: your file has been saved in .*/KAVERROR-");
    // Nothing unsaved: the program just ends.
    EXPECT_EXIT(
        {
            unsaved("");
            DocumentSaved = true;
            ::raise(SIGTERM);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "ended by signal 15\nKAV: the problem had no unsaved changes");
    std::vector<std::string> texts;
    for (const std::string& name : EmergencyDocuments(state)) {
        ResetForNewProblem();
        ASSERT_TRUE(ReadDocument(false, (state / name).string()));
        texts.push_back(platform::Current().editor->Text());
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"deep = 1", "hung up = 3", "killed = 2"}));
    unsetenv("XDG_STATE_HOME");
}

// Ctrl+C (SIGINT) and Ctrl+\ (SIGQUIT) in the terminal that started the
// program end it as a kill does: unsaved work is saved first, and the
// program ends by that signal.
TEST_F(DocumentCommandsTest, CtrlCAndCtrlBackslashSaveUnsavedWorkAsAKillDoes)
{
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const fs::path state = folder / "state" / "kav";
    struct Case {
        int signal;
        const char* text;
    };
    const Case cases[] = {{SIGINT, "interrupted = 1"}, {SIGQUIT, "quit = 2"}};
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                rlimit noCore{};
                ::setrlimit(RLIMIT_CORE, &noCore);
                platform::Current().editor->SetText(c.text);
                DocumentSaved = false;
                InstallFatalExitHandler();
                ::raise(c.signal);
                std::exit(0);
            },
            ::testing::KilledBySignal(c.signal),
            "KAV: ended by signal " + std::to_string(c.signal) + "\nKAV: your file has been saved in .*/KAVERROR-");
    }
    std::vector<std::string> texts;
    for (const std::string& name : EmergencyDocuments(state)) {
        ResetForNewProblem();
        ASSERT_TRUE(ReadDocument(false, (state / name).string()));
        texts.push_back(platform::Current().editor->Text());
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"interrupted = 1", "quit = 2"}));
    unsetenv("XDG_STATE_HOME");
}

// ---- Autosave copies that a program's end left behind.

// A run that autosaved k9.kav with unsaved work, then was killed: the
// document on disk is older than its "~" copy, and the next run knows
// nothing of what the killed one wrote.
class AutosaveCopyTest : public DocumentCommandsTest {
protected:
    std::string document;
    std::string copy;
    std::vector<std::uint8_t> copyBytes;

    void SetUp() override
    {
        DocumentCommandsTest::SetUp();
        setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
        document = Saved("k9.kav", "a = 1");
        DocumentName = document;
        Edit("a = 2\r\nunsaved_line = 42");
        AutoSaveTimerTick();
        copy = Path("~k9.kav");
        ASSERT_TRUE(fs::exists(copy));
        // The copy is the newer one by a minute.
        fs::last_write_time(document, fs::last_write_time(copy) - std::chrono::minutes(1));
        copyBytes = ReadBytes(copy);
        // Killed: the next run starts with nothing open.
        AutosaveFileName.clear();
        DocumentName.clear();
        CloseDocumentLock();
        ResetForNewProblem();
        platform::Current().editor->SetText("");
        MarkDocumentSaved();
        fakes.messages.boxes.clear();
    }
    void TearDown() override
    {
        CloseDocumentLock();
        unsetenv("XDG_STATE_HOME");
        DocumentCommandsTest::TearDown();
    }
    std::string Text() const { return platform::Current().editor->Text(); }
};

// Opening the document offers the newer copy: Yes opens its problem under
// the document's name, unsaved, and Save keeps it (the copy then goes); No
// opens the document as saved, and the copy stays until the document is
// saved; Cancel opens neither.
TEST_F(AutosaveCopyTest, OpeningTheDocumentOffersItsNewerAutosaveCopy)
{
    fakes.messages.answers = {platform::MsgButton::Yes};
    ASSERT_TRUE(ReadaFile(document));
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].caption, "Autosave Copy");
    EXPECT_NE(fakes.messages.boxes[0].text.find("The autosave copy ~k9.kav (written "), std::string::npos)
        << fakes.messages.boxes[0].text;
    EXPECT_NE(fakes.messages.boxes[0].text.find("is newer than " + document), std::string::npos);
    EXPECT_EQ(Text(), "a = 2\r\nunsaved_line = 42");
    EXPECT_EQ(DocumentName, document);
    EXPECT_FALSE(DocumentSaved);
    SaveCommand();
    EXPECT_TRUE(DocumentSaved);
    EXPECT_FALSE(fs::exists(copy));
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, document));
    EXPECT_EQ(Text(), "a = 2\r\nunsaved_line = 42");
}

TEST_F(AutosaveCopyTest, NoOpensTheDocumentAndCancelOpensNothing)
{
    fakes.messages.answers = {platform::MsgButton::Cancel};
    EXPECT_FALSE(ReadaFile(document));
    EXPECT_EQ(DocumentName, "");
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(ReadBytes(copy), copyBytes);

    fakes.messages.answers = {platform::MsgButton::No};
    ASSERT_TRUE(ReadaFile(document));
    EXPECT_EQ(Text(), "a = 1");
    EXPECT_TRUE(DocumentSaved);
    EXPECT_EQ(ReadBytes(copy), copyBytes);
    // Seen and passed over: the next save of the document replaces it.
    Edit("a = 3");
    SaveCommand();
    EXPECT_FALSE(fs::exists(copy));
}

// Nobody is asked (a script's RUN, a macro, a hidden copy): the document
// opens as asked, and the newer copy is neither autosaved over nor removed
// by a save; the standard error stream and the macro log say why.
TEST_F(AutosaveCopyTest, ANewerAutosaveCopyNobodyWasOfferedIsNeverReplacedOrRemoved)
{
    fakes.messages.personPresent = false;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(ReadaFile(document));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fakes.messages.boxes.empty());
    EXPECT_EQ(Text(), "a = 1");
    EXPECT_NE(said.find("~k9.kav beside it, an autosave copy newer than it"), std::string::npos) << said;
    EXPECT_NE(said.find("autosave and Save leave it"), std::string::npos) << said;
    Edit("a = 3");
    AutoSaveTimerTick();
    EXPECT_EQ(ReadBytes(copy), copyBytes);
    SaveCommand();
    EXPECT_TRUE(DocumentSaved);
    EXPECT_EQ(ReadBytes(copy), copyBytes);
}

// The next start finds the copy a killed run left (each autosave copy is
// listed when written) and offers it; No leaves it to be offered again,
// Yes opens it. Listed copies that are gone or older go from the list.
TEST_F(AutosaveCopyTest, TheNextStartOffersTheAutosaveCopyAKilledRunLeft)
{
    fakes.messages.answers = {platform::MsgButton::No};
    OfferWaitingAutosaveCopies();
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_NE(fakes.messages.boxes[0].text.find("~k9.kav"), std::string::npos);
    EXPECT_EQ(DocumentName, "");
    fakes.messages.answers = {platform::MsgButton::Yes};
    OfferWaitingAutosaveCopies();
    ASSERT_EQ(fakes.messages.boxes.size(), 2u);
    EXPECT_EQ(DocumentName, document);
    EXPECT_EQ(Text(), "a = 2\r\nunsaved_line = 42");
    EXPECT_FALSE(DocumentSaved);
    // Saved: nothing waits at the next start.
    SaveCommand();
    CloseDocumentLock();
    DocumentName.clear();
    OfferWaitingAutosaveCopies();
    EXPECT_EQ(fakes.messages.boxes.size(), 2u);
    EXPECT_TRUE(fs::is_empty(folder / "state" / "kav" / "autosave"));
}

// ---- The emergency save on a busy machine and under resource limits.

// What a process said on its standard error stream and how it ended.
struct Ended {
    int status = 0;
    std::string said;
};
Ended RunInChild(const std::function<void()>& body)
{
    int err[2];
    if (::pipe(err) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(err[0]);
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[1]);
        body();
        std::_Exit(0);
    }
    ::close(err[1]);
    Ended ended;
    char chunk[4096];
    for (ssize_t n; (n = ::read(err[0], chunk, sizeof chunk)) > 0;)
        ended.said.append(chunk, static_cast<std::size_t>(n));
    ::close(err[0]);
    ::waitpid(child, &ended.status, 0);
    return ended;
}

// The first child process of parent, or 0; without allocating (another
// thread may fork meanwhile).
pid_t ChildOf(pid_t parent)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", parent, parent);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 ? static_cast<pid_t>(std::strtol(text, nullptr, 10)) : 0;
}

// Waits until a watcher thread is in its loop, and a little more.
void SettleWatcher(const std::atomic<bool>& ready)
{
    const timespec tick{0, 1000000};
    while (!ready)
        ::nanosleep(&tick, nullptr);
    const timespec settle{0, 20000000};
    ::nanosleep(&settle, nullptr);
}

std::string ProblemOfSize(std::size_t bytes)
{
    std::string text;
    for (int k = 0; text.size() < bytes; ++k)
        text += "x" + std::to_string(k) + " = " + std::to_string(k) + "\r\n";
    return text;
}

// The save counts the processor time it takes, not the time that passes: a
// child that the busy machine gives no processor for longer than the whole
// budget still saves.
TEST_F(DocumentCommandsTest, ABusyMachineDoesNotStopTheEmergencySave)
{
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const Ended ended = RunInChild([] {
        platform::Current().editor->SetText("busy = 1");
        DocumentSaved = false;
        InstallFatalExitHandler();
        EmergencySaveSeconds = 1;
        // The watcher is settled in its loop (which allocates nothing) before
        // the signal: a fork while it is being set up would copy the locks it
        // holds into the saving child.
        std::atomic<bool> ready{false};
        std::thread([parent = ::getpid(), &ready] {
            const timespec tick{0, 1000000};
            ready = true;
            for (;;) {
                if (const pid_t saving = ChildOf(parent); saving > 0) {
                    ::kill(saving, SIGSTOP);
                    const timespec busy{3, 0};
                    ::nanosleep(&busy, nullptr);
                    ::kill(saving, SIGCONT);
                    return;
                }
                ::nanosleep(&tick, nullptr);
            }
        }).detach();
        SettleWatcher(ready);
        ::raise(SIGTERM);
    });
    EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == SIGTERM) << ended.said;
    EXPECT_NE(ended.said.find("KAV: your file has been saved in "), std::string::npos) << ended.said;
    ASSERT_EQ(EmergencyDocuments(folder / "state" / "kav").size(), 1u);
    unsetenv("XDG_STATE_HOME");
}

// A soft file-size limit below the document ("ulimit -S -f 40", the hard
// limit above it) is raised for the save; a hard one is said once, naming
// it, and no place is tried in vain.
TEST_F(DocumentCommandsTest, TheEmergencySaveRaisesASoftFileSizeLimitAndNamesAHardOne)
{
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &now), 0);
    if (now.rlim_max != RLIM_INFINITY && now.rlim_max < 1024 * 1024)
        GTEST_SKIP() << "the hard file-size limit here is too small for the test";
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const auto killedUnder = [](rlim_t soft, rlim_t hard) {
        return RunInChild([soft, hard] {
            platform::Current().editor->SetText(ProblemOfSize(103 * 1024));
            DocumentSaved = false;
            InstallFatalExitHandler();
            const rlimit limit{soft, hard};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::raise(SIGTERM);
        });
    };
    const Ended soft = killedUnder(40 * 1024, RLIM_INFINITY);
    EXPECT_NE(soft.said.find("KAV: your file has been saved in "), std::string::npos) << soft.said;
    EXPECT_EQ(soft.said.find("could not be saved"), std::string::npos) << soft.said;
    const std::vector<std::string> saved = EmergencyDocuments(folder / "state" / "kav");
    ASSERT_EQ(saved.size(), 1u);
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, (folder / "state" / "kav" / saved[0]).string()));
    EXPECT_EQ(platform::Current().editor->Text(), ProblemOfSize(103 * 1024));

    const Ended hard = killedUnder(40 * 1024, 40 * 1024);
    EXPECT_NE(hard.said.find("KAV: The problem could not be saved: its document takes "), std::string::npos)
        << hard.said;
    std::size_t reasons = 0;
    for (std::size_t at = hard.said.find("could not be saved:"); at != std::string::npos;
         at = hard.said.find("could not be saved:", at + 1))
        ++reasons;
    EXPECT_EQ(reasons, 1u) << hard.said;
    EXPECT_NE(hard.said.find("this process may write no file larger than 40960 bytes (its file-size limit, ulimit -f)"),
              std::string::npos)
        << hard.said;
    EXPECT_EQ(hard.said.find("state folder"), std::string::npos) << hard.said;
    EXPECT_EQ(EmergencyDocuments(folder / "state" / "kav").size(), 1u);
    unsetenv("XDG_STATE_HOME");
}

// The note names the equation being processed only while a calculation
// runs: a copy killed while it waits for its user was processing none.
TEST_F(DocumentCommandsTest, AKillOfAnIdleCopyNamesNoEquation)
{
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    for (const bool calculating : {false, true}) {
        const Ended ended = RunInChild([calculating] {
            platform::Current().editor->SetText("x = 1/0");
            DocumentSaved = false;
            HEquation e = new TEquationRec;
            e->hasText = true;
            e->text = "x = 1/0";
            MainModule->lastEquation = e;
            CurrentModule = MainModule;
            CalculationRunning = calculating;
            InstallFatalExitHandler();
            ::raise(SIGTERM);
        });
        EXPECT_NE(ended.said.find("KAV: your file has been saved in "), std::string::npos) << ended.said;
        const std::vector<EmergencyNote> notes = WaitingEmergencyNotes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].text.find("Error while processing the following equation:\rx = 1/0"),
                  calculating ? 0u : std::string::npos)
            << notes[0].text;
        DismissEmergencyNote(notes[0]);
    }
    unsetenv("XDG_STATE_HOME");
}

// The note goes as soon as the document has its name, before the whole
// text of a table the document cannot hold; a save ended after that says
// where its document is, and whether the note was written.
TEST_F(DocumentCommandsTest, TheEmergencyNoteGoesAsSoonAsTheDocumentHasItsName)
{
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const fs::path state = folder / "state" / "kav";
    constexpr std::int32_t kRows = 40000;
    constexpr std::int32_t kColumns = 12;
    std::vector<std::int16_t> columns;
    for (int c = 1; c <= kColumns; ++c)
        columns.push_back(static_cast<std::int16_t>(Var("c" + std::to_string(c))));
    ParametricColumnVars = columns;
    TableRowCounts[tkParametric] = kRows;
    TableColumnCounts[tkParametric] = kColumns;
    CurrentTableKind = tkParametric;
    TTableWindow& w = *CreateTableWindow();
    w.TableName = "Sweep";
    w.MultipleTableRefresh();
    for (auto& column : w.Current().ColumnList)
        for (std::int32_t r = 1; r <= kRows; ++r)
            column->Values[static_cast<std::size_t>(r - 1)] = 0.25L * r;
    Edit("c1 = c2");

    // In the save's own order, as it tells it.
    std::vector<std::string> order;
    EmergencySaveProgress progress;
    progress.documentNamed = [&](const std::string& path) {
        order.push_back("named");
        EXPECT_FALSE(fs::exists(EmergencyNotePath(path)));
    };
    progress.noted = [&] {
        order.push_back("noted");
        EXPECT_EQ(WaitingEmergencyNotes().size(), 1u);
        for (const auto& entry : fs::directory_iterator(state))
            EXPECT_NE(entry.path().extension(), ".txt") << entry.path();
    };
    std::string path;
    std::vector<std::string> said;
    ASSERT_EQ(SaveEmergencyDocument("Ended by signal 15 (SIGTERM)", true, std::time(nullptr), 5, path, &said, &progress),
              EmergencySaveResult::Saved);
    EXPECT_EQ(order, (std::vector<std::string>{"named", "noted"}));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("the whole table is in "), std::string::npos) << said[0];
    ASSERT_EQ(WaitingEmergencyNotes().size(), 1u);
    EXPECT_NE(WaitingEmergencyNotes()[0].text.find(said[0]), std::string::npos);
    DismissEmergencyNote(WaitingEmergencyNotes()[0]);

    // Ended by the machine part way (here: stopped once its document is
    // there, and then ended as a save that does no work): the program
    // names the document all the same.
    const Ended ended = RunInChild([&state] {
        InstallFatalExitHandler();
        EmergencySaveStallSeconds = 1;
        std::atomic<bool> ready{false};
        std::thread([parent = ::getpid(), state, &ready] {
            const timespec tick{0, 1000000};
            const std::string folder = state.string();
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "-%d.KAV", parent);
            const std::size_t suffixLength = std::strlen(suffix);
            ready = true;
            for (;;) {
                const pid_t saving = ChildOf(parent);
                // A document of this save: a KAVERROR name of the parent's, not hidden.
                const int fd = saving > 0 ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
                bool named = false;
                if (fd >= 0) {
                    alignas(8) char entries[8192];
                    for (long n; !named && (n = ::syscall(SYS_getdents64, fd, entries, sizeof entries)) > 0;)
                        for (long at = 0; at < n;) {
                            const char* name = entries + at + 19;
                            const unsigned short length = *reinterpret_cast<unsigned short*>(entries + at + 16);
                            const std::size_t nameLength = std::strlen(name);
                            named = named || (nameLength > suffixLength &&
                                              std::strcmp(name + nameLength - suffixLength, suffix) == 0);
                            at += length;
                        }
                    ::close(fd);
                }
                if (named) {
                    ::kill(saving, SIGSTOP);
                    return;
                }
                ::nanosleep(&tick, nullptr);
            }
        }).detach();
        SettleWatcher(ready);
        ::raise(SIGTERM);
    });
    EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == SIGTERM) << ended.said;
    const std::string saidName = "KAV: your file has been saved in ";
    ASSERT_NE(ended.said.find(saidName + state.string() + "/KAVERROR-"), std::string::npos) << ended.said;
    EXPECT_NE(ended.said.find("KAV: the save was ended before it was done: it did no work for 1 seconds ("),
              std::string::npos)
        << ended.said;
    const std::size_t from = ended.said.find(saidName) + saidName.size();
    const std::string second = ended.said.substr(from, ended.said.find('\n', from) - from);
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, second)) << second;
    EXPECT_EQ(platform::Current().editor->Text(), "c1 = c2");
    unsetenv("XDG_STATE_HOME");
}

} // namespace
} // namespace kav::testing
