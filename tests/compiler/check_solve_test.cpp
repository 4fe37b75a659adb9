#include "driver_fixture.h"

#include "compiler/builtin_calls.h"
#include "compiler/expression_compiler.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/math_runtime.h"

#include "runtime/string_values.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kav::testing {
namespace {

using platform::MsgButton;

TEST_F(DriverTest, CheckShowsTheSummaryOfABalancedProblem)
{
    Check("x + y = 3\nx - y = 1\nz = x*y");
    EXPECT_EQ(ErrorNumber, 0);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(LastBox()->kind, 1);
    EXPECT_EQ(LastBoxText(), "There are 3 equations and 3 variables.  No syntax errors were detected.  "
                             "Compilation time: 0.0 sec");
    EXPECT_TRUE(ProblemCompiled);
    EXPECT_EQ(DegreesOfFreedom, 0);
}

TEST_F(DriverTest, CheckAndSolveOfAnUnderspecifiedProblem)
{
    Check("x + y = 3");
    EXPECT_EQ(LastBoxText(), "There is one equation and 2 variables.  The problem is underspecified and cannot be solved.");

    fakes.messages.boxes.clear();
    Solve("x + y = 3");
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(LastBox()->kind, 3);
    EXPECT_EQ(LastBoxText(), "There is one equation and 2 variables.  The problem is underspecified and cannot be "
                             "solved. Show Debug information?");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(LastSolveSucceeded, 0);
    EXPECT_EQ(EquationCount(), 0) << "No forgets the compiled equations";
    EXPECT_EQ(EquationCountDifference, 1);
}

TEST_F(DriverTest, YesToTheSummaryOpensTheDebugWindow)
{
    static platform::testing::FakeChildWindow debug(wkDebug);
    CreateDebugWindow = [] { return static_cast<platform::ChildWindow*>(&debug); };
    fakes.messages.answers = {MsgButton::Yes};
    Solve("x + y + z = 3\nx - y = 1");
    EXPECT_NE(LastBoxText().find("is underspecified and cannot be solved. Show Debug information?"), std::string::npos);
    EXPECT_EQ(ChildWindows[wkDebug], &debug);
    EXPECT_TRUE(debug.shown);
    EXPECT_TRUE(DebugOpenedFromSummary);
    EXPECT_EQ(DebugDisplayMode, 0);
    EXPECT_EQ(DebugModule, MainModule);
    EXPECT_EQ(EquationCount(), 2) << "the equations stay for the Debug window";
    ChildWindows[wkDebug] = nullptr;
}

// A text with more variables than the program holds is refused (message
// 70) and leaves none of its own behind: a smaller problem then compiles
// and solves without File > New, and the variables that were there before
// keep what the user gave them.
TEST_F(DriverTest, AfterTooManyVariablesASmallerProblemCompiles)
{
    Solve("a = 2");
    ASSERT_EQ(ErrorNumber, 0);
    Var("a")->guess = 7;
    Var("a")->units = "m";
    std::string big;
    for (int k = 1; k <= kMaxVariables; ++k)
        big += "v" + std::to_string(k) + " = " + std::to_string(k) + "\n";
    Check(big + "a = 2");
    ASSERT_EQ(ErrorNumber, 70);
    EXPECT_FALSE(ProblemCompiled);

    fakes.messages.boxes.clear();
    Solve("a = 2\nb = a + 1\nc = b*a");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_EQ(Value("c"), 6);
    EXPECT_EQ(Var("a")->guess, 7);
    EXPECT_EQ(Var("a")->units, "m");
    EXPECT_EQ(MainModule->variableCount, 3);
    EXPECT_EQ(FindVariableByName("V17"), 0) << "the refused text's variables are gone";
}

TEST_F(DriverTest, SolveShowsProgressAndResults)
{
    Solve("3*z + y = 11\nx + y + z = 6\n2*x - y = 0");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(LastSolveSucceeded, 1);
    EXPECT_TRUE(ProblemCompiled);
    EXPECT_NEAR(static_cast<double>(Value("x")), 1, 1e-9);
    EXPECT_NEAR(static_cast<double>(Value("y")), 2, 1e-9);
    EXPECT_NEAR(static_cast<double>(Value("z")), 3, 1e-9);
    EXPECT_TRUE(fakes.messages.boxes.empty());
    ASSERT_FALSE(fakes.host.progressViews.empty());
    EXPECT_EQ(fakes.host.progressViews.back().summary, "3 equations in 1 block ");
    EXPECT_EQ(fakes.host.progressViews.back().caption, "Calculations Completed");
    EXPECT_EQ(fakes.host.progressHidden, 1);
    EXPECT_EQ(ProgressDlg, nullptr);
    EXPECT_EQ(ProgressDisplay, nullptr);
}

TEST_F(DriverTest, AnEquationWithOneUnknownIsSolvedWhileCompiling)
{
    Check("x = 1 + 2\ny = x^2 + 1");
    EXPECT_NEAR(static_cast<double>(Value("x")), 3, 1e-9);
    EXPECT_NEAR(static_cast<double>(Value("y")), 10, 1e-9);
    HEquation first = MainModule->equationList;
    EXPECT_EQ(first->solvedSingly, 1);
    EXPECT_EQ(first->blockNumber, -1);
    EXPECT_EQ(first->next->blockNumber, -2);
}

TEST_F(DriverTest, ErrorsAreShownAtTheirLine)
{
    struct Case {
        const char* text;
        int error;
        const char* selectedStart;  // what the selection begins with
        const char* message;
    };
    const Case cases[] = {
        {"x = 3\nx = 4", 310, "x = 4", "The value of variable x has been previously set."},
        {"x = 3\n{ never closed\ny = 4", 17, "{ never closed", "Unmatched comment delimeters. "},
        {"x = 3\ny = 2 +", 3, "y = 2 +", nullptr},
        {"a = 1\nb = (a=2)", 13, "b = (a=2)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fakes.messages.boxes.clear();
        Solve(c.text);
        EXPECT_EQ(ErrorNumber, c.error);
        EXPECT_FALSE(ProblemCompiled);
        EXPECT_EQ(LastSolveSucceeded, 0);
        EXPECT_EQ(Selected().rfind(c.selectedStart, 0), 0u) << Selected();
        if (c.message) {
            EXPECT_EQ(LastBoxText(), c.message);
        }
    }
    // The unclosed comment is selected from its start to the end of the text.
    Solve("x = 3\n{ never closed\ny = 4");
    EXPECT_EQ(Selected(), "{ never closed\r\ny = 4");
}

// A square root or logarithm that fails on values no guess decides (a
// constant assigned, an equation that gives its variable alone from such
// values, in any order in the text) is reported without the advice to set
// limits, which cannot move them; where a guess reaches the failing value (a
// value an iteration found, the unknown inside the root), the advice stands.
// Either way the error is the equation's, at its line.
TEST_F(DriverTest, TheAdviceToSetLimitsIsLeftOutWhereLimitsCannotHelp)
{
    const std::string root = "A square root of a negative number was attempted in this equation.  ";
    const std::string fixed = "The values it uses are fixed by the equations, not guessed, so variable limits "
                              "cannot help.";
    const std::string limits = "Try setting variable limits with the Variable Information command.";
    const struct Case {
        const char* text;
        const char* equation;
        std::string message;
    } cases[] = {
        {"b = sqrt(c)\nc = a*3\na = -2", "b = sqrt(c)", root + fixed},
        {"b = sqrt(-3)", "b = sqrt(-3)", root + fixed},
        {"a = -2\nb = sqrt(a*b)", "b = sqrt(a*b)", root + limits},
        {"x^3 = 8\nc = -x\nb = sqrt(c)", "b = sqrt(c)", root + limits},
        {"a = 2\nb = ln(a - 2*a)", "b = ln(a - 2*a)",
         "Evaluation of this equation resulted in a logarithm of a number less than or equal to zero.  " + fixed},
    };
    BuildFunctionTable();
    InstallBuiltinFunctionHandlers();
    const auto builtins = BuiltinCallCompiler;
    const auto complexNames = ComplexVariableCompiler;
    InstallBuiltinFunctionCompilers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fakes.messages.boxes.clear();
        Solve(c.text);
        EXPECT_GT(ErrorNumber, 0);
        EXPECT_EQ(LastBoxText(), c.message);
        EXPECT_EQ(Selected().rfind(c.equation, 0), 0u) << Selected();
    }
    BuiltinCallCompiler = builtins;
    ComplexVariableCompiler = complexNames;
}

// A name longer than 30 characters is refused at its line, naming it: cut,
// element 11 of an array with a 27-character name was element 10, and two
// names that differ after their 30th character were one variable.
TEST_F(DriverTest, NamesLongerThanThirtyCharactersAreRefusedAtTheirLine)
{
    const std::string base = "pressure_drop_in_section_28";  // 27 characters
    ASSERT_EQ(base.size(), 27u);
    struct Case {
        std::string text;
        std::string selectedStart;
        std::string named;
    };
    const Case cases[] = {
        {"x = 0\n" + base + "[10] = 1\n" + base + "[11] = 2", base + "[10] = 1", base + "[10]"},
        {"total_mass_flow_in_the_first_loop = 1\ntotal_mass_flow_in_the_first_loop2 = 2",
         "total_mass_flow_in_the_first_loop = 1", "total_mass_flow_in_the_first_loop"},
        {"y = 2 * sum_of_the_flows_in_every_branch_k", "y = 2", "sum_of_the_flows_in_every_branch_k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fakes.messages.boxes.clear();
        Solve(c.text);
        EXPECT_EQ(ErrorNumber, 18);
        EXPECT_EQ(LastBoxText(), "The maximum length of a variable name is 30 characters.  " + c.named + " has " +
                                     std::to_string(c.named.size()) + " characters.");
        EXPECT_EQ(Selected().rfind(c.selectedStart, 0), 0u) << Selected();
        EXPECT_FALSE(ProblemCompiled);
    }
    // Thirty characters, subscript included, are a name.
    Solve(base.substr(0, 26) + "[10] = 1\n" + base.substr(0, 26) + "[11] = 2");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Value(base.substr(0, 26) + "[10]"), 1);
    EXPECT_EQ(Value(base.substr(0, 26) + "[11]"), 2);
}

// A NUL inside the text would end it for a reader that stops at the first
// one: its line is refused, naming it, and the editor keeps the whole text.
TEST_F(DriverTest, ANulCharacterRefusesItsLine)
{
    const std::string text = std::string("x = 1\ny = 2") + '\0' + " + 1\nz = 3";
    Solve(text);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(LastBoxText(), "Line 2 holds a NUL character (code 0), which no equation can hold.  Delete it.");
    EXPECT_EQ(Selected().rfind("y = 2", 0), 0u) << Selected();
    // Where the equation is named (a run without a window), the NUL in it
    // is named as the message names it, never quoted raw.
    EXPECT_EQ(WithReportedEquation(LastBoxText()),
              "Line 2 holds a NUL character (code 0), which no equation can hold.  Delete it.  The equation at "
              "line 2: y = 2<NUL> + 1");
    EXPECT_FALSE(ProblemCompiled);
    EXPECT_EQ(fakes.editor.Text(), CrLf(text));

    // After an equation separator, in the rest of the line.
    Solve(std::string("a = 1; b = 2") + '\0');
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(LastBoxText(), "Line 1 holds a NUL character (code 0), which no equation can hold.  Delete it.");
    // Without it the same text solves.
    Solve("x = 1\ny = 2 + 1\nz = 3");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Value("y"), 3);
}

// The no-value mark 9.99E3998 and infinity's 1E3999 are the program's own:
// typed, they are refused (message 323), not read as no value or infinity.
TEST_F(DriverTest, TypedNoValueAndInfinityMarksAreRefused)
{
    for (const char* text : {"x = 9.99E3998", "x = 1E3999", "x = -1e3999", "x = 2 * 9.990E+3998",
                             "x = 1.0000000000000000000001E3999"}) {
        SCOPED_TRACE(text);
        fakes.messages.boxes.clear();
        Solve(text);
        EXPECT_EQ(ErrorNumber, 323);
        EXPECT_EQ(LastBoxText(), "This number is too large for KAV to handle!");
        EXPECT_FALSE(ProblemCompiled);
    }
    // Values beside the marks, and beyond them, are numbers.
    Solve("x = 9.98E3998\ny = 1E300\nz = 5E4000");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Value("x"), 9.98E3998L);
    EXPECT_FALSE(IsNotSet(Value("x")));
    EXPECT_EQ(Value("y"), 1E300L);
    EXPECT_EQ(Value("z"), 5E4000L);
}

TEST_F(DriverTest, LineLengthLimit)
{
    const std::string at = "x = 1" + [] { std::string s; for (int i = 0; i < 62; ++i) s += " + 1"; return s; }();
    ASSERT_EQ(at.size(), 253u);
    Solve(at);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Value("x"), 63);

    Solve("y = 2\n" + at + " ");
    EXPECT_EQ(ErrorNumber, 42);
    EXPECT_EQ(LastBoxText(), "Each line must be less than 253 characters, terminated by a carriage return.");
    EXPECT_EQ(fakes.editor.SelStart(), 7);
    EXPECT_EQ(fakes.editor.SelLength(), 253);
    EXPECT_FALSE(ProblemCompiled);

    // A long line whose comment brings it under the limit compiles.
    Solve("z = 2 {" + std::string(260, 'c') + "}");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Value("z"), 2);

    // A continued line may not pass 253 characters.
    Solve("w = 1 + &\n" + std::string(240, ' ') + "2 + 3");
    EXPECT_EQ(ErrorNumber, 42);
}

TEST_F(DriverTest, ContinuationAndSeparators)
{
    Solve("a = 1 + &\n2\nb = 3; c = b + a");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Value("a"), 3);
    EXPECT_EQ(Value("c"), 6);
    // Both equations of the split line are on line 3; the second keeps its own start.
    HEquation eb = MainModule->equationList->next;
    HEquation ec = eb->next;
    EXPECT_EQ(eb->place, 3);
    EXPECT_EQ(ec->place, 3);
    const std::string text = fakes.editor.Text();
    EXPECT_EQ(text.substr(static_cast<std::size_t>(ec->start), 10), " c = b + a");
}

// A line split by a separator whose first part begins with a text comment:
// the first statement starts after the comment; a brace comment, or a text
// comment later in the line, leaves the start at the line's.
TEST_F(DriverTest, ALeadingTextCommentMovesTheFirstStatementsStart)
{
    const std::pair<const char*, int> cases[] = {
        {"\"note\" x = 1; y = 2", 6}, {"  \"note\" x = 1; y = 2", 6}, {"{note} x = 1; y = 2", 0},
        {"x = 1 \"note\"; y = 2", 0}, {"\"note\" x = 1", 0}};
    for (const auto& [text, start] : cases) {
        SCOPED_TRACE(text);
        Check(text);
        ASSERT_EQ(ErrorNumber, 0);
        ASSERT_NE(MainModule->equationList, nullptr);
        EXPECT_EQ(MainModule->equationList->start, start);
    }
}

TEST_F(DriverTest, UnitsComments)
{
    Solve("y = 3.5 {[m/s]}\nz = 2*y {[m]}");
    EXPECT_EQ(Var("y")->units, "m/s");
    EXPECT_EQ(Var("y")->unitsAutomatic, 0);
    EXPECT_EQ(Var("z")->units, "m");
}

// A units comment gives its units to a single name on the left only, and
// the help page of the equation language says so with the same example.
TEST_F(DriverTest, TheHelpSaysWhatAUnitsCommentGives)
{
    Solve("P[1] = 10 {[kPa]}\nv = 3.5 {[m/s]}");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Var("P[1]")->units, "");
    EXPECT_EQ(Var("v")->units, "m/s");
    std::ifstream in(std::filesystem::path(KAV_SOURCE_DIR) / "data" / "help" / "equation_language.html");
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(page.find("whose left side is a single variable name gives that variable the units"), std::string::npos);
    EXPECT_NE(page.find("after <code>P[1] = 10 {[kPa]}</code> the array element <code>P[1]</code> has no units"),
              std::string::npos);
}

TEST_F(DriverTest, EmptyTextCompiles)
{
    Solve("");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(LastSolveSucceeded, 1);
    EXPECT_TRUE(ProblemCompiled);
    EXPECT_TRUE(fakes.messages.boxes.empty());
    Check("{only a comment}\n");
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

TEST_F(DriverTest, UnchangedLinesAreNotCompiledAgain)
{
    Solve("x + y = 3\nx - y = 1\nz = x + y");
    const HEquation first = MainModule->equationList;
    const HEquation second = first->next;
    const HEquation third = second->next;
    Solve("x + y = 3\nx - y = 1\nz = x + y");
    EXPECT_EQ(MainModule->equationList, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->next, third);
    EXPECT_EQ(Value("x"), 2);

    Solve("x + y = 3\nx - y = 2\nz = x + y");
    EXPECT_EQ(MainModule->equationList, first);
    EXPECT_NE(first->next, second);
    EXPECT_EQ(first->next->next, third);
    EXPECT_EQ(Value("x"), 2.5);
    EXPECT_EQ(ReusableEquationList, nullptr);
}

TEST_F(DriverTest, AFailedCompileLeavesNothingDangling)
{
    // An error before the first equation leaves the old list as the reusable
    // one; the next compile and the reset must neither lose nor double-free it.
    Solve("x = 1\ny = x + 1");
    Solve("2 = 3 +\nx = 1\ny = x + 1");
    EXPECT_EQ(ErrorNumber, 3);
    Solve("x = 1\ny = x + 1");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Value("y"), 2);
    Solve("= 1");
    ResetForNewProblem();
    EXPECT_EQ(MainModule->equationList, nullptr);
    EXPECT_EQ(ReusableEquationList, nullptr);
}

TEST_F(DriverTest, StopCriteriaMessage57)
{
    const std::string text = "x^2 + y^2 = -1\nx - y = 0.5";
    StopCriteria.SetMaxIterations(20);
    fakes.messages.answers = {MsgButton::OK, MsgButton::Cancel};
    Solve(text);
    int asked = 0;
    for (const auto& b : fakes.messages.boxes)
        if (b.text == LoadMessageText(57)) {
            ++asked;
            EXPECT_EQ(b.kind, 2);
        }
    EXPECT_EQ(asked, 2) << "OK goes on from the current values, Cancel stops";
    EXPECT_EQ(ErrorNumber, 58);
    EXPECT_EQ(LastSolveSucceeded, 0);
    EXPECT_FALSE(ProblemCompiled);
}

TEST_F(DriverTest, ConstrainedEquationMessage54)
{
    static platform::testing::FakeChildWindow debug(wkDebug);
    CreateDebugWindow = [] { return static_cast<platform::ChildWindow*>(&debug); };
    Solve("x + y = 3\nx - y = 1");  // makes the variables
    Var("x")->upperLimit = 1.5;

    Solve("x + y = 3\nx - y = 1");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(LastBoxText(), LoadMessageText(54));
    EXPECT_EQ(LastBox()->kind, 3);
    EXPECT_EQ(LastSolveSucceeded, 1) << "No leaves the solution shown as successful";
    EXPECT_EQ(ChildWindows[wkDebug], nullptr);

    fakes.messages.answers = {MsgButton::Yes};
    Solve("x + y = 3\nx - y = 1");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(LastSolveSucceeded, 0);
    EXPECT_EQ(ChildWindows[wkDebug], &debug);
    EXPECT_EQ(DebugDisplayMode, 1);
    ChildWindows[wkDebug] = nullptr;
}

TEST_F(DriverTest, WarningsAreOfferedAfterTheSolve)
{
    DirectiveHandler = [](std::string& line, bool& handled) {
        if (line[0] != '$')
            return;
        AddWarning("careful: " + line);
        handled = true;
    };
    fakes.messages.answers = {MsgButton::Yes};
    Solve("$WARN\nx = 1");
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(LastBoxText(), LoadMessageText(656));
    EXPECT_EQ(LastBox()->kind, 6);
    ASSERT_EQ(fakes.host.warningsShown.size(), 1u);
    EXPECT_EQ(fakes.host.warningsShown[0], std::vector<std::string>{"careful: $WARN"});

    fakes.messages.boxes.clear();
    Preferences.SetDisplayWarningMessages(false);
    Solve("$WARN\nx = 1");
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

TEST_F(DriverTest, AFaultWhileALineIsCompiledIsAnErrorAtThatLine)
{
    DirectiveHandler = [](std::string& line, bool&) {
        if (line[0] == '$')
            throw std::runtime_error("broken");
    };
    Solve("x = 1\n$BROKEN\ny = 2");
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_NE(LastBoxText().find("broken"), std::string::npos);
    EXPECT_EQ(Selected().rfind("$BROKEN", 0), 0u);
    EXPECT_FALSE(ProblemCompiled);
    EXPECT_EQ(Var("y"), nullptr) << "the compile stopped at the line";
}

TEST_F(DriverTest, UnbuiltStatementsAreRefused)
{
    // The statement, and what the refusal calls it.
    const std::pair<const char*, const char*> cases[] = {
        {"$TABSTOPS 1", "The directive $TABSTOPS cannot"}, {"FUNCTION f(x)", "The FUNCTION statement cannot"},
        {"PROCEDURE p(x : y)", "The PROCEDURE statement cannot"}, {"MODULE m(a : b)", "The MODULE statement cannot"},
        {"DUPLICATE i = 1, 3", "The DUPLICATE statement cannot"}, {"CALL p(1 : y)", "The CALL statement cannot"}};
    for (const auto& [text, named] : cases) {
        SCOPED_TRACE(text);
        Solve(text);
        EXPECT_EQ(ErrorNumber, 100);
        EXPECT_NE(ErrorText.find("not handled yet"), std::string::npos);
        EXPECT_EQ(ErrorText.rfind(named, 0), 0u) << ErrorText;
    }
}

TEST_F(DriverTest, CompilingWindowAbort)
{
    fakes.host.compilingInputs = {platform::CompilingInput::None, platform::CompilingInput::ShiftKey};
    Solve("x = 1\ny = 2\nz = 3");
    EXPECT_EQ(ErrorNumber, 0) << "Shift does not abort";
    EXPECT_EQ(fakes.host.compilingLines, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(fakes.host.compilingShown.front(), true);
    EXPECT_EQ(fakes.host.compilingShown.back(), false);

    fakes.host.compilingInputs = {platform::CompilingInput::None, platform::CompilingInput::None,
                                  platform::CompilingInput::AbortClicked};
    fakes.messages.boxes.clear();
    Solve("x = 1\ny = 2\nz = 3");
    EXPECT_EQ(ErrorNumber, 58);
    EXPECT_FALSE(ProblemCompiled) << "a stopped compile is not the compiled problem";
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

class IncludeTest : public DriverTest {
protected:
    std::filesystem::path folder;
    void SetUp() override
    {
        DriverTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("kav_include_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        DriverTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    }
};

TEST_F(IncludeTest, ATextFileCompilesAtTheIncludeLine)
{
    Write("part.txt", "{$DS,}\r\nb = 1,5 {a comment}\r\nc = b * 2: d = c + 1\r\n");
    AddIncludeDirectory(folder.string());
    Solve("a = 1\n$INCLUDE part.txt\ne = a + d");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Value("b"), 1.5L);
    EXPECT_EQ(Value("e"), 5);
    ASSERT_EQ(IncludedFileList.size(), 1u);
    EXPECT_EQ(IncludedFileList[0].text, "$Include part.txt");
    EXPECT_EQ(IncludedFileList[0].lineNumber, 2);
    // The included lines stand at the $INCLUDE line and leave no comment records.
    EXPECT_EQ(MainModule->equationList->next->place, 2);
    EXPECT_EQ(CommentList, nullptr);
    EXPECT_EQ(DocumentTextSeparator, '.');
}

TEST_F(IncludeTest, AMissingFileIsAnError)
{
    Solve("x = 1\n$INCLUDE nowhere.txt\ny = 2");
    ASSERT_GE(fakes.messages.boxes.size(), 2u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "File nowhere.txt was not found.  Do you want to browse to locate this file?");
    EXPECT_EQ(fakes.messages.boxes[0].kind, 6);
    EXPECT_EQ(ErrorNumber, 374);
    EXPECT_FALSE(ProblemCompiled) << "the lines before the include are not the whole problem";
    EXPECT_EQ(Selected().rfind("$INCLUDE nowhere.txt", 0), 0u);
}

TEST_F(IncludeTest, BrowsingForAMissingFileRewritesTheLine)
{
    const std::string chosen = Write("found.txt", "y = 7\r\n");
    fakes.messages.answers = {MsgButton::Yes};
    fakes.host.chosenFiles = {chosen};
    Solve("x = 1\n$INCLUDE lost.txt\nz = x + y");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Value("z"), 8);
    EXPECT_EQ(fakes.host.fileDialogIndexes, std::vector<int>{1});
    EXPECT_NE(fakes.editor.Text().find("$INCLUDE " + chosen + "\r\n"), std::string::npos);
    EXPECT_FALSE(DocumentSaved);
    DocumentSaved = true;
}

TEST_F(IncludeTest, BrowsingRewritesOnlyTheIncludeLine)
{
    const std::string chosen = Write("found.txt", "y = 7\r\n");
    fakes.messages.answers = {MsgButton::Yes};
    fakes.host.chosenFiles = {chosen};
    Solve("x = 1 {lost.txt comes later}\n$INCLUDE lost.txt\nz = x + y");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Value("z"), 8);
    EXPECT_EQ(fakes.editor.Text(), CrLf("x = 1 {lost.txt comes later}\n$INCLUDE " + chosen + "\nz = x + y"));
    DocumentSaved = true;
}

TEST_F(IncludeTest, DocumentsAndUnreadableFilesAreErrors)
{
    Write("doc.kav", "x");
    AddIncludeDirectory(folder.string());
    Solve("$INCLUDE doc.kav");
    EXPECT_EQ(ErrorNumber, 238);
    EXPECT_FALSE(ProblemCompiled);
}

TEST_F(DriverTest, DiagramInputsEnterBeforeTheText)
{
    const int f = AddVariable("F$");
    const int u = AddVariable("U");
    UseDiagramInputs = true;
    TDiagramTextRec choice;
    choice.SetKind(dtInput);
    choice.SetVariableNumber(static_cast<std::int16_t>(f));
    choice.SetHasDropDown(true);
    choice.dropDownItems = {"Air", "Water//T=300; P =? ;P=100"};
    choice.SetDropDownChoice(1);
    TDiagramTextRec plain;
    plain.SetKind(dtInput);
    plain.SetVariableNumber(static_cast<std::int16_t>(u));
    plain.SetValue(2);
    DiagramTextItems = {choice, plain};
    Solve("x = T + P\ny = U * x");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Value("x"), 400);
    EXPECT_EQ(Value("y"), 800);
    EXPECT_EQ(GetStringValue(RoundToInt64(Value("F$"))), "Water//T=300; P =? ;P=100");

    // The same variable in two fields.
    DiagramTextItems = {plain, plain};
    Solve("x = U");
    EXPECT_EQ(ErrorNumber, 177);
    EXPECT_EQ(LastBoxText(), "U has already been specified in the Equations, Diagram or Parametric Table windows.  "
                             "This variable cannot be reset in the Diagram Window.  ");
    EXPECT_EQ(LastBox()->kind, 1);
    EXPECT_FALSE(ProblemCompiled);
}

TEST_F(DriverTest, CompileIfChangedCompilesOnlyWhenNeeded)
{
    SetText("x = 2\ny = x + 1");
    CompileIfChanged(false);
    EXPECT_TRUE(ProblemCompiled);
    EXPECT_EQ(Value("y"), 3);
    EXPECT_EQ(LastSolveSucceeded, 0);
    const HEquation first = MainModule->equationList;
    SetText("x = 5\ny = x + 1");
    CompileIfChanged(false);
    EXPECT_EQ(MainModule->equationList, first) << "nothing was compiled again";
    ProblemCompiled = false;
    CompileIfChanged(false);
    EXPECT_EQ(Value("y"), 6);
}

} // namespace
} // namespace kav::testing
