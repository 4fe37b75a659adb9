// Library files that include others: a library that includes itself
// (directly, through another, under another name) and a chain deeper than
// the bound are refused with the chain named, never compiled without end; a
// chain within the bound compiles whole. While a
// library stands in the Equations editor, the user's problem waits aside:
// it comes back with its unsaved changes, and the emergency save after a
// fatal signal writes it, not the library.
#include "compiler/line_loop.h"
#include "runtime/text_utils.h"
#include "documents/document_io.h"
#include "evaluator/external_routines.h"
#include "evaluator/library_files.h"
#include "shell/document_commands.h"
#include "shell/engine_parts.h"
#include "shell/fatal_exit.h"
#include "tests/compiler/driver_fixture.h"
#include "variables/units.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace kav {
namespace {

namespace fs = std::filesystem;

class LibraryIncludes : public testing::DriverTest {
protected:
    fs::path folder;

    static void SetUpTestSuite() { InstallEngineParts(); }
    static void TearDownTestSuite() { FreeUnitTable(); }

    void SetUp() override
    {
        testing::DriverTest::SetUp();
        UnloadExternalLibraries();
        folder = fs::temp_directory_path() /
                 ("kav_includes_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        UnloadExternalLibraries();
        fs::remove_all(folder);
        testing::DriverTest::TearDown();
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(folder / name, std::ios::binary) << text;
        return Path(name);
    }
    std::string Include(const std::string& name) const { return "$INCLUDE " + Path(name) + "\r\n"; }
    // A library of one Function named after n that returns x + n, then
    // including next.
    std::string Library(int n, const std::string& next) const
    {
        return "FUNCTION F" + std::to_string(n) + "(x)\r\n  F" + std::to_string(n) + " := x + " + std::to_string(n) +
               "\r\nEND\r\n" + (next.empty() ? std::string() : Include(next));
    }
};

// Each way a file comes round to itself, and a chain one deeper than the
// bound: refused with the chain and the file named, at once, the user's
// text back in the editor.
TEST_F(LibraryIncludes, AFileThatIncludesItselfOrNestsTooDeepIsRefusedWithItsChain)
{
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::string>> files;  // written in this order
        std::string loadLib;                                     // LoadLib of this file, else Solve of text
        std::string text;
        std::string error;
    };
    std::vector<std::pair<std::string, std::string>> deep;
    for (int n = 1; n <= 17; ++n)
        deep.push_back({"d" + std::to_string(n) + ".lib", Library(n, n < 17 ? "d" + std::to_string(n + 1) + ".lib" : "")});
    const Case cases[] = {
        // 61 bytes of the kind the trial made: a library that includes itself.
        {"LoadLib of a library that includes itself",
         {{"self.lib", Include("self.lib")}},
         "self.lib",
         "",
         TextNamingPath("self.lib includes itself (self.lib > self.lib): ", Path("self.lib"), " is not included again.")},
        {"$INCLUDE of a library that includes itself",
         {{"self.lib", Include("self.lib")}},
         "",
         Include("self.lib") + "x = 1",
         TextNamingPath("self.lib includes itself (self.lib > self.lib): ", Path("self.lib"), " is not included again.")},
        {"two libraries that include each other",
         {{"a.lib", Include("b.lib") + "FUNCTION Fa(x)\r\n  Fa := x\r\nEND\r\n"}, {"b.lib", Include("a.lib")}},
         "",
         Include("a.lib") + "x = Fa(1)",
         TextNamingPath("a.lib includes itself (a.lib > b.lib > a.lib): ", Path("a.lib"), " is not included again.")},
        {"a library that includes a link to itself",
         {{"s.lib", Include("alias.lib")}},
         "s.lib",
         "",
         TextNamingPath("alias.lib includes itself (s.lib > alias.lib): ", Path("alias.lib"), " is not included again.")},
        {"seventeen libraries, each including the next",
         deep,
         "",
         Include("d1.lib") + "x = F1(1)",
         TextNamingPath("The included files nest deeper than 16 (d1.lib > d2.lib > ... > d15.lib > d16.lib > d17.lib): ",
                        Path("d17.lib"), " is not included.")},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& [name, text] : c.files)
            Write(name, text);
        if (c.what.find("link") != std::string::npos)
            fs::create_symlink(folder / "s.lib", folder / "alias.lib");
        ResetForNewProblem();
        fakes.messages.boxes.clear();
        ErrorNumber = 0;
        ErrorText.clear();
        const std::string user = "user = 42";
        SetText(user);
        if (!c.loadLib.empty()) {
            LoadExternalRoutineFileAt(Path(c.loadLib), false);
            EXPECT_EQ(ErrorNumber, 100) << c.what;
        } else {
            Solve(c.text);
            EXPECT_EQ(ErrorNumber, 100) << c.what;
            EXPECT_NE(LastBoxText().find(c.error), std::string::npos) << c.what << ": " << LastBoxText();
        }
        EXPECT_EQ(ErrorText, c.error) << c.what;
        EXPECT_EQ(IncludeDepth(), 0) << c.what;
        if (c.loadLib.empty()) {
            EXPECT_EQ(fakes.editor.Text(), testing::CrLf(c.text)) << c.what;
        }
    }
}

// Sixteen libraries, each including the next, are the deepest chain: it
// compiles whole and every Function of it is there.
TEST_F(LibraryIncludes, AChainAsDeepAsTheBoundCompilesWhole)
{
    for (int n = 1; n <= kMaxIncludeDepth; ++n)
        Write("c" + std::to_string(n) + ".lib", Library(n, n < kMaxIncludeDepth ? "c" + std::to_string(n + 1) + ".lib" : ""));
    Solve(Include("c1.lib") + "a = F1(0)\r\nb = F16(0)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("a"), 1);
    EXPECT_EQ(Value("b"), 16);
    EXPECT_EQ(IncludeDepth(), 0);
}

// Libraries that include two others, each of which includes the same two of
// the next level: every file is reached along many paths (2^levels at the
// bottom) but compiled once, whether the libraries define routines or not;
// by a $INCLUDE in the text and by LoadLib alike.
TEST_F(LibraryIncludes, ALibraryReachedAlongTwoPathsIsCompiledOnce)
{
    static std::map<std::string, int> reads;
    static bool (*read)(const std::string&) = ReadLibraryDocument;
    ReadLibraryDocument = [](const std::string& path) {
        ++reads[fs::path(path).filename().string()];
        return read(path);
    };
    constexpr int levels = 15;
    const auto name = [](char side, int level) { return std::string(1, side) + std::to_string(level) + ".lib"; };
    for (const bool routines : {true, false}) {
        for (const bool loadLib : {false, true}) {
            const std::string what = std::string(routines ? "with" : "without") + " routines, by " +
                                     (loadLib ? "LoadLib" : "$INCLUDE");
            DisposeProblemModel();
            NewModule();
            CurrentModule = MainModule;
            reads.clear();
            for (int level = 1; level <= levels; ++level)
                for (const char side : {'a', 'b'}) {
                    std::string text;
                    if (routines || level == levels)
                        text = "FUNCTION " + std::string(1, side) + std::to_string(level) + "f(x)\r\n  " + side +
                               std::to_string(level) + "f := x + " + std::to_string(level) + "\r\nEND\r\n";
                    if (level < levels)
                        text += Include(name('a', level + 1)) + Include(name('b', level + 1));
                    Write(name(side, level), text);
                }
            Write("top.lib", Include(name('a', 1)) + Include(name('b', 1)));
            if (loadLib) {
                ErrorNumber = 0;
                LoadExternalRoutineFileAt(Path("top.lib"), false);
                ASSERT_EQ(ErrorNumber, 0) << what << ": " << ErrorText;
                Solve("y = b15f(2)");
            } else {
                Solve(Include("top.lib") + "y = b15f(2)");
            }
            ASSERT_EQ(ErrorNumber, 0) << what << ": " << LastBoxText();
            EXPECT_EQ(Value("y"), 17) << what;
            EXPECT_EQ(reads.size(), 2u * levels + 1) << what;
            for (const auto& [file, count] : reads)
                EXPECT_EQ(count, 1) << what << ": " << file;
            // The next compile of the same text reads none of them again.
            reads.clear();
            Solve(loadLib ? "y = b15f(3)" : Include("top.lib") + "y = b15f(3)");
            EXPECT_EQ(Value("y"), 18) << what;
            EXPECT_TRUE(reads.empty()) << what;
        }
    }
    ReadLibraryDocument = read;
}

// A library read in the user's text's place counts as a load: the user's
// unsaved changes must survive it, and a saved problem stays saved.
TEST_F(LibraryIncludes, TheUsersProblemComesBackWithItsUnsavedChanges)
{
    Write("two.lib", "FUNCTION Twice(x)\r\n  Twice := 2*x\r\nEND\r\n");
    for (const bool saved : {false, true}) {
        ResetForNewProblem();
        if (saved)
            MarkDocumentSaved();
        else
            MarkDocumentChanged();
        const std::string text = Include("two.lib") + "y = Twice(3)";
        Solve(text);
        ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
        EXPECT_EQ(Value("y"), 6);
        EXPECT_EQ(fakes.editor.Text(), testing::CrLf(text));
        EXPECT_EQ(DocumentSaved, saved);
        EXPECT_EQ(ProblemHeldAside, nullptr);
    }
}

// A fatal signal while a library is compiled in place of the user's text
// (as after MERGE, then Solve): the emergency save writes the user's
// problem, not the library and not "nothing was saved".
TEST_F(LibraryIncludes, AFatalSignalDuringALibraryCompileSavesTheUsersProblem)
{
    Write("lib.lib", "FUNCTION Twice(x)\r\n  Twice := 2*x\r\nEND\r\n");
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    const std::string user = Include("lib.lib") + "merged = Twice(21)";
    EXPECT_EXIT(
        {
            SetText(user);
            MarkDocumentChanged();
            InstallFatalExitHandler();
            // The fault comes when the library has taken the editor's place.
            static bool (*read)(const std::string&) = ReadLibraryDocument;
            ReadLibraryDocument = [](const std::string& path) {
                read(path);
                ::raise(SIGSEGV);
                return true;
            };
            Solve(user);
            std::exit(0);
        },
        [](int status) { return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0); },
        "unexpected fatal error #139\nKAV: your file has been saved in .*/KAVERROR-");
    fs::path saved;
    for (const auto& entry : fs::directory_iterator(folder / "state" / "kav"))
        if (entry.path().extension() == ".KAV")
            saved = entry.path();
    ASSERT_FALSE(saved.empty());
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, saved.string()));
    EXPECT_EQ(fakes.editor.Text(), testing::CrLf(user));
    unsetenv("XDG_STATE_HOME");
}

} // namespace
} // namespace kav
