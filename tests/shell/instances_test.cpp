#include "shell/instances.h"

#include "settings/shell_state.h"
#include "shell/command_line.h"
#include "shell/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace kav {
namespace {

namespace fs = std::filesystem;

// Copies are simulated by lock sets of their own in one temporary runtime
// folder: the locks of one open file do not share with another's.
class RunningCopiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kav-copies-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    void TearDown() override
    {
        copies.clear();
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root);
        ApplicationTitle = "KAV";
        SuppressCopyWarning = false;
    }
    // Starts one more copy and returns its title.
    std::string StartCopy(const std::vector<std::string>& parameters = {}, bool answer = true)
    {
        copies.push_back(std::make_unique<RunningCopyLocks>((root / "run").string()));
        asked = 0;
        const bool goOn = CheckOtherRunningCopies(parameters, *copies.back(), [&] {
            ++asked;
            return answer;
        });
        return goOn ? ApplicationTitle : std::string("refused");
    }

    fs::path root;
    std::vector<std::unique_ptr<RunningCopyLocks>> copies;
    int asked = 0;
};

TEST_F(RunningCopiesTest, CopiesAreNumberedFromTwoAndAFreedNumberIsTakenAgain)
{
    EXPECT_EQ(StartCopy(), "KAV");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(StartCopy(), "KAV(2)");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(StartCopy(), "KAV(3)");
    copies[1]->Release();  // copy 2 ends while 1 and 3 run
    EXPECT_EQ(StartCopy(), "KAV(2)");
    copies[0]->Release();  // the first copy ends: the others still count
    EXPECT_EQ(StartCopy(), "KAV(4)");
}

TEST_F(RunningCopiesTest, AllNumbersTakenGivesTwo)
{
    StartCopy();
    for (int n = 2; n <= 10; ++n) {
        EXPECT_EQ(StartCopy(), "KAV(" + std::to_string(n) + ")");
        EXPECT_FALSE(copies.back()->AllNumbersTaken());
    }
    // The eleventh shares copy 2's number, and knows why.
    EXPECT_EQ(StartCopy(), "KAV(2)");
    EXPECT_TRUE(copies.back()->AllNumbersTaken());
    copies[4]->Release();  // copy 5 ends
    EXPECT_EQ(StartCopy(), "KAV(5)");
    EXPECT_FALSE(copies.back()->AllNumbersTaken());
}

TEST_F(RunningCopiesTest, RefusingTheWarningEndsTheCopy)
{
    StartCopy();
    EXPECT_EQ(StartCopy({}, false), "refused");
    EXPECT_EQ(asked, 1);
}

TEST_F(RunningCopiesTest, MarkerFileSkipsTheQuestionButStillNumbers)
{
    StartCopy();
    ASSERT_TRUE(WriteCopyWarningMarker());
    EXPECT_EQ(StartCopy({}, false), "KAV(2)");
    EXPECT_EQ(asked, 0);
}

// "/MULT" anywhere, in any case, skips the question but not the number:
// each copy keeps a number (and so a command socket) of its own. Where no
// locks can be had, it runs all the same, as "KAV" for its start-up to
// number; without /MULT such a copy does not start.
TEST_F(RunningCopiesTest, MultAnywhereSkipsTheQuestionButEachCopyKeepsItsNumber)
{
    EXPECT_EQ(StartCopy({"/MULT"}, false), "KAV");
    int n = 2;
    for (const std::vector<std::string>& parameters :
         {std::vector<std::string>{"/mult"}, {"doc.kav", "x/MULTIPLE"}, {"/Mult"}}) {
        EXPECT_EQ(StartCopy(parameters, false), "KAV(" + std::to_string(n++) + ")");
        EXPECT_EQ(asked, 0);
    }
    copies.clear();
    fs::remove_all(root / "run");
    std::ofstream(root / "run", std::ios::binary) << "not a folder";
    EXPECT_EQ(StartCopy({"/MULT"}, false), "KAV");
    EXPECT_FALSE(copies.back()->Refusal().empty());
    EXPECT_EQ(StartCopy({}, true), "refused");
    EXPECT_EQ(asked, 0);
}

TEST(StartupCommandLine, OnlyTheFirstParameterCounts)
{
    struct Case {
        std::vector<std::string> parameters;
        bool macro, hide;
        std::string first;
    };
    const Case cases[] = {
        {{}, false, false, ""},
        {{"/hide"}, false, true, "/hide"},
        {{"/HiDe"}, false, true, "/HiDe"},
        {{"prob.kav", "/HIDE"}, false, false, "prob.kav"},
        {{"/home/u/run.kmf"}, true, false, "/home/u/run.kmf"},
        {{"RUN.KmF"}, true, false, "RUN.KmF"},
        // "/MULT" is a switch wherever it stands, never the document.
        {{"/MULT"}, false, false, ""},
        {{"/mult", "prob.kav"}, false, false, "prob.kav"},
        {{"/MULT", "/hide"}, false, true, "/hide"},
        {{"/MULT", "doc.kav", "/Mult", "run.kmf"}, true, false, "doc.kav"},
        {{"x/MULTIPLE.kav"}, false, false, "x/MULTIPLE.kav"},
        {{"a.b/c"}, false, false, "a.b/c"},
    };
    for (const Case& c : cases) {
        const StartupCommandLine line = ParseStartupCommandLine(c.parameters);
        EXPECT_EQ(line.macroFile, c.macro) << c.first;
        EXPECT_EQ(line.hide, c.hide) << c.first;
        EXPECT_EQ(line.firstParameter, c.first);
        if (!line.documentBeforeMacro) {
            EXPECT_EQ(line.macroFileName, c.macro ? c.first : "");
        } else {
            EXPECT_EQ(line.macroFileName, "run.kmf");
        }
    }
    EXPECT_EQ(UpperExtension("x/doc.kavx"), ".KAV");
    EXPECT_EQ(UpperExtension("a.b/c"), "");
    // Linux paths are longer than 255 characters: a path is never cut.
    const std::string longPath = "/" + std::string(200, 'd') + "/" + std::string(200, 'p') + ".kav";
    EXPECT_EQ(ParseStartupCommandLine({longPath}).firstParameter, longPath);
    const std::string longMacro = "/" + std::string(300, 'm') + ".kmf";
    EXPECT_EQ(ParseStartupCommandLine({longPath, longMacro}).macroFileName, longMacro);
    EXPECT_EQ(ParseStartupCommandLine({longMacro}).macroFileName, longMacro);
}

TEST(StartupCommandLine, PreparedProblemChoice)
{
    EXPECT_EQ(PreparedProblemNumber({}), 1);
    EXPECT_EQ(PreparedProblemNumber({"/3"}), 3);
    EXPECT_EQ(PreparedProblemNumber({"/7"}), 1);
    EXPECT_EQ(PreparedProblemNumber({"/7", "x", "/5"}), 5);
    EXPECT_EQ(PreparedProblemNumber({"doc.kav", "/2"}), 2);
}

} // namespace
} // namespace kav
