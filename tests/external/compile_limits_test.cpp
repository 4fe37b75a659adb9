// What one compile builds is counted against one budget where it is built:
// equations, the terms a SUM writes out and the code, whichever construct
// makes them. Texts that build far more than any problem can hold end with
// the budget's message (486, naming the budget and the line) in seconds,
// where each used to run for minutes; a SUM of a
// million terms, the most a SUM takes, still compiles and solves. A data
// file of blank lines for $Import is read a line at a time. A DUPLICATE
// loop's index takes no place among the 10000 variables of a module.
#include "compiler/build_budget.h"
#include "compiler/directives.h"
#include "compiler/duplicate_loops.h"
#include "shell/engine_parts.h"
#include "tests/compiler/driver_fixture.h"
#include "variables/units.h"

#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace kav {
namespace {

namespace fs = std::filesystem;

class CompileBudget : public testing::DriverTest {
protected:
    static void SetUpTestSuite() { InstallEngineParts(); }
    static void TearDownTestSuite() { FreeUnitTable(); }
    void SetUp() override
    {
        testing::DriverTest::SetUp();
        // The fixture's reset leaves directives out; the program has them.
        InstallDirectiveHandler();
    }

    static std::string Repeated(const std::string& line, std::size_t times)
    {
        std::string text;
        text.reserve(line.size() * times);
        for (std::size_t k = 0; k < times; ++k)
            text += line;
        return text;
    }
};

// Each text builds more than the budget holds; its compile ends with the
// budget's message, naming the budget and the line, shown once, and the
// problem is not solved.
TEST_F(CompileBudget, WhatATextBuildsPastTheBudgetEndsWithTheBudgetsMessage)
{
    struct Case {
        const char* what;
        std::string text;
        int line;  // where the budget ran out (0: a line of the repeated ones)
    };
    const Case cases[] = {
        {"a SUM of a million terms inside a DUPLICATE loop",
         "DUPLICATE i=1,1000\r\nx[i] = SUM(j*i, j=1,999999)\r\nEND", 2},
        {"one equation written a million times", Repeated("b = a + 1\r\n", 1000000), 0},
        {"a DUPLICATE loop of two billion passes in a Procedure",
         "PROCEDURE p(a : b)\r\nDUPLICATE i=1,2000000000\r\nb := a + i\r\nEND\r\nEND\r\nCALL p(1 : y)", 3},
        {"a DUPLICATE loop of two billion passes that builds nothing",
         "DUPLICATE i=1,2000000000\r\nEND\r\nx = 1", 2},
    };
    for (const Case& c : cases) {
        ResetForNewProblem();
        fakes.messages.boxes.clear();
        Solve(c.text);
        EXPECT_EQ(ErrorNumber, 486) << c.what;
        int shown = 0;
        for (const auto& box : fakes.messages.boxes)
            shown += box.text == LoadMessageText(486) ? 1 : 0;
        EXPECT_EQ(shown, 1) << c.what;
        EXPECT_EQ(MessageParams[1], "32") << c.what;
        if (c.line > 0)
            EXPECT_EQ(MessageParams[2], std::to_string(c.line)) << c.what;
        else
            EXPECT_GT(std::stoi(MessageParams[2]), 1) << c.what;
        EXPECT_LE(CompileBudgetSpent, kCompileBudgetBytes) << c.what;
    }
}

// The largest problems that compiled before still do: a SUM of a million
// terms, and ten thousand equations each setting its own variable.
TEST_F(CompileBudget, TheLargestProblemsStillCompile)
{
    Solve("y = SUM(j, j=1,999999)");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("y"), 499999500000.0L);
    // Past a million terms a SUM is refused naming the bound.
    ResetForNewProblem();
    fakes.messages.boxes.clear();
    Solve("q = sum(k, k=1,1000001)");
    EXPECT_EQ(ErrorNumber, 487);
    EXPECT_EQ(LastBoxText(), "The SUM function writes out one term for each value of its index, at most 1000000 "
                             "terms; its limits 1 to 1000001 ask for 1000001.");
    std::string lines;
    for (int k = 1; k <= 10000; ++k)
        lines += "a[" + std::to_string(k) + "] = " + std::to_string(k) + "\r\n";
    ResetForNewProblem();
    Solve(lines);
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("a[10000]"), 10000);
}

// 16 MB of line ends before the values: the import takes the values after
// them, and what it builds stays near the file's own size.
TEST_F(CompileBudget, AnImportFileOfBlankLinesIsReadALineAtATime)
{
    const fs::path file = fs::temp_directory_path() / ("kav_blank_" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(file, std::ios::binary);
        // 16 MB in all, the most a text file may hold.
        const std::string values = "3 4\r\n5\r\n";
        out << Repeated("\n", (std::size_t{16} << 20) - values.size()) << values;
    }
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    Solve("$Import '" + file.string() + "' a b c\r\nd = a + b + c");
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    fs::remove(file);
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Value("a"), 3);
    EXPECT_EQ(Value("b"), 4);
    EXPECT_EQ(Value("c"), 5);
    EXPECT_EQ(Value("d"), 12);
    // The peak grows by a few copies of the file, not by a record per line
    // (which came to over a gigabyte).
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 300L * 1024) << "KB";
}

// A loop that makes 9999 variables compiles as the 9999 lines written out
// do, with room for one more variable after it; the 10001st variable is
// still message 70. Where room is left, the loop keeps its form for display.
TEST_F(CompileBudget, ADuplicateLoopsIndexTakesNoPlaceAmongTheVariables)
{
    const auto firstForm = [] {
        for (HEquation e = MainModule->equationList; e; e = e->next)
            if (e->auxiliaryBlock)
                return static_cast<const TDuplicateAuxBlock*>(e->auxiliaryBlock)->templateEquation;
        return HEquation{};
    };
    struct Case {
        std::string text;
        int error;
        bool form;
    };
    const Case cases[] = {
        {"DUPLICATE i=1,9999\r\na[i]=i\r\nEND", 0, false},
        {"DUPLICATE i=1,9999\r\na[i]=i\r\nEND\r\nz = 1", 0, false},
        {"DUPLICATE i=1,9990\r\na[i]=i\r\nEND\r\nz = 1", 0, true},
        {"DUPLICATE i=1,10000\r\na[i]=i\r\nEND\r\nz = 1", 70, false},
    };
    for (const Case& c : cases) {
        for (int compile = 1; compile <= 2; ++compile) {
            if (compile == 1) {
                ResetForNewProblem();
                DisposeProblemModel();
                NewModule();
                CurrentModule = MainModule;
            }
            Solve(c.text);
            ASSERT_EQ(ErrorNumber, c.error) << c.text << " (compile " << compile << "): " << LastBoxText();
            if (c.error != 0)
                break;
            EXPECT_EQ(Value("a[9990]"), 9990) << c.text;
            EXPECT_LE(MainModule->variableCount, kMaxVariables) << c.text;
            if (c.text.find("z = 1") != std::string::npos) {
                EXPECT_EQ(Value("z"), 1) << c.text;
            }
            EXPECT_EQ(firstForm() != nullptr, c.form) << c.text << " (compile " << compile << ")";
        }
    }
}

} // namespace
} // namespace kav
