#include "compiler/builtin_calls.h"
#include "compiler/directives.h"
#include "driver_fixture.h"

namespace kav::testing {
namespace {

class CompileSummaryTest : public DriverTest {
protected:
    void TearDown() override
    {
        InitializeSeparators('.');
        DriverTest::TearDown();
    }
    std::string SummaryOf(const std::string& text, std::uint32_t ms = 123, int tableInputs = 0)
    {
        SetText(text);
        CheckOnlyMode = true;
        CompileAndSolveEquations(false, false);
        CompileStartTick = 1000;
        CompileEndTick = 1000 + ms;
        return MakeCompileSummary(MainModule, tableInputs);
    }
};

TEST_F(CompileSummaryTest, EnglishSentences)
{
    EXPECT_EQ(SummaryOf("a + b = c\na - b = 1\nc = 3"),
              "There are 3 equations and 3 variables.  No syntax errors were detected.  Compilation time: 0.1 sec");
    EXPECT_EQ(SummaryOf("a + b = c\na - b = 1\nc = 3", 1234), "There are 3 equations and 3 variables.  No syntax "
                                                               "errors were detected.  Compilation time: 1.2 sec");
    EXPECT_EQ(SummaryOf("x + y = 3"), "There is one equation and 2 variables.  The problem is underspecified and cannot be solved.");
    EXPECT_EQ(SummaryOf("x = 1\nx + 1 = 2"), "There are 2 equations and one variable.  The problem is overspecified and cannot be solved.");
    EXPECT_EQ(DegreesOfFreedom, -1);
    EXPECT_EQ(SummaryOf("x + y + z = 3", 123, 2), "There is one equation and 3 variables with 2 set in the Parametric table.  "
                                                  "No syntax errors were detected.  Compilation time: 0.1 sec");
}

// In complex mode i is the imaginary unit, and so is I (names ignore case):
// a current named I is no variable, and the summary of the counts it
// unbalances says which name it read as the unit.
TEST_F(CompileSummaryTest, ComplexModeNamesTheImaginaryUnitTakenForAVariable)
{
    struct Case {
        const char* text;
        const char* summary;  // the counts; nullptr: nothing named
    };
    const std::string unit = "  In complex mode I is the imaginary unit i (names ignore case), not a variable: give the "
                             "variable another name.";
    const std::string over = " in complex number mode.  The problem is overspecified and cannot be solved.";
    const Case cases[] = {
        // Alone left of "=", or in the other case: named.
        {"V = 10\nR = 5\nI = V/R", "There are 6 equations and 4 variables"},
        {"V = 10\nZ = 5\nV = I*Z", "There are 6 equations and 4 variables"},
        // The unit as the unit, in a problem that balances: nothing to say.
        {"z = 3 + 4*i", nullptr},
        {"z = 3 + 4*I", nullptr},
        // Unbalanced for another reason, the unit used as the unit: nothing named.
        {"z = 3 + 4*i\nz = 2*i", nullptr},
        // An array I[1] is a variable of its own.
        {"I[1] = 2\nI[1] = 3", nullptr},
    };
    InstallDirectiveHandler();
    InstallBuiltinFunctionCompilers();
    for (const Case& c : cases) {
        ResetForNewProblem();
        DisposeProblemModel();
        NewModule();
        CurrentModule = MainModule;
        fakes.messages.boxes.clear();
        Solve(std::string("$COMPLEX ON\n") + c.text);
        ASSERT_EQ(MainModule->complexMode, 1) << c.text;
        const std::string summary = fakes.messages.boxes.empty() ? std::string() : LastBoxText();
        EXPECT_EQ(summary.find("In complex mode") != std::string::npos, c.summary != nullptr) << c.text << ": " << summary;
        if (c.summary)
            EXPECT_EQ(summary, c.summary + over + unit + LoadMessageText(47)) << c.text;
    }
}

TEST_F(CompileSummaryTest, FrenchSentences)
{
    UserLanguageName = "FRA";
    InitializeSeparators(',');
    EXPECT_EQ(SummaryOf("a + b = c\na - b = 1\nc = 3"),
              "Il y a 3 \xE9quations et 3 variables.  No syntax errors were detected.  Temps de compilation: 0,1 sec");
    // The messages of the table stay as they are.
    EXPECT_EQ(SummaryOf("x + y = 3"),
              "There is one equation and 2 variables.  Le probl\xE8me  is underspecified and cannot be solved.");
}

TEST_F(CompileSummaryTest, IntegrationVariablesAndModules)
{
    SummaryOf("a + b + c + d = 1\na = 2");
    MainModule->integrationSlotCount = 2;
    EXPECT_EQ(MakeCompileSummary(MainModule, 0), "There are 2 equations and 4 variables with 2 variables used for "
                                                 "integration.  No syntax errors were detected.  Compilation time: 0.1 sec");
    UserLanguageName = "FRA";
    MainModule->integrationSlotCount = 1;
    EXPECT_EQ(MakeCompileSummary(MainModule, 0),
              "Il y a 2 \xE9quations et 4 variables avec 1 variable utilis\xE9""e pour cette integration.  Le "
              "probl\xE8me  is underspecified and cannot be solved.");
    MainModule->integrationSlotCount = 0;

    UserLanguageName = "ENU";
    TModuleRec* pump = NewModule();
    pump->name = "Pump";
    EXPECT_EQ(MakeCompileSummary(pump, 0), "There is one equation and one variable.  Module Pump is missing one or more "
                                           "equations since it currently does not have any outputs.");
    UserLanguageName = "FRA";
    EXPECT_EQ(MakeCompileSummary(pump, 0).rfind("There is one equation and une variable.  No syntax errors were detected.", 0), 0u);
}

TEST_F(CompileSummaryTest, MinMaxAndTableRuns)
{
    MinMaxRequested = true;
    EXPECT_EQ(SummaryOf("x + y = 3"), "There is one equation and 2 variables.  ") << "a Min/Max search may have freedom";
    std::string many;
    for (int i = 0; i < 12; ++i)
        many += "x" + std::to_string(i) + " + ";
    EXPECT_EQ(SummaryOf(many + "y = 1"), LoadMessageText(59));
    MinMaxRequested = false;
    CurrentTableRun = 2;
    EXPECT_EQ(SummaryOf("x + y = 3"), "There is one equation and 2 variables.  ");
    CurrentTableRun = 0;
}

TEST_F(CompileSummaryTest, GuessesFromValues)
{
    Solve("x + y = 3\nx - y = 1");
    const int z = AddVariable("z");
    UpdateGuessesFromValues(-1, -1);
    EXPECT_EQ(Var("x")->guess, 2);
    EXPECT_EQ(Var("y")->guess, 1);
    EXPECT_EQ(MainModule->Variable(z)->guess, 1) << "a variable without a value keeps its guess";

    Var("x")->guess = 5;
    Var("x")->guessSource = 2;
    Var("x")->lowerLimit = 4;
    ApplyDefaultVarInfo(MainModule, FindVariableByName("x"));
    EXPECT_EQ(Var("x")->guess, 1);
    EXPECT_EQ(Var("x")->guessSource, 0);
    EXPECT_EQ(Var("x")->lowerLimit, -InfinityValue);
}

} // namespace
} // namespace kav::testing
