#include "driver_fixture.h"

#include "windows/result_windows.h"

namespace kav::testing {
namespace {

using ProblemResetTest = DriverTest;

TEST_F(ProblemResetTest, ModulesAreFoundByNameInAnyCase)
{
    TModuleRec* pump = FindOrCreateModule("Pump");
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(pump->moduleNumber, 1);
    EXPECT_EQ(pump->referenceRecord->kind, -20);
    CurrentModule = pump;
    const int v = AddVariable("speed");
    pump->Variable(v)->listPosition = 3;
    pump->Variable(v)->guess = 7;
    EXPECT_EQ(FindOrCreateModule("PUMP"), pump);
    EXPECT_EQ(pump->Variable(v)->listPosition, 0) << "found again: list positions are forgotten";
    EXPECT_EQ(pump->Variable(v)->guess, 7);
    EXPECT_EQ(ModuleList.size(), 2u);
    CurrentModule = MainModule;
}

TEST_F(ProblemResetTest, ClearSolutionStateKeepsVariablesAndLibraryRoutines)
{
    Solve("x + y = 3\nx - y = 1");
    Var("x")->lowerLimit = -5;
    auto* own = new TFunctionRec();
    own->name = "F";
    auto* library = new TFunctionRec();
    library->name = "L";
    library->fromLibrary = 1;
    FunctionTable[1] = own;
    FunctionTable[2] = library;
    FunctionCount = 2;

    ClearSolutionState();
    EXPECT_EQ(MainModule->equationList, nullptr);
    EXPECT_EQ(MainModule->lastEquation, nullptr);
    EXPECT_EQ(Var("x")->lowerLimit, -5);
    EXPECT_EQ(Var("x")->listPosition, 0);
    EXPECT_EQ(FunctionTable[1], library);
    EXPECT_EQ(FunctionTable[2], nullptr);
    EXPECT_EQ(FunctionCount, 1);

    ReloadingLibraries = true;
    CompactFunctionTable();
    ReloadingLibraries = false;
    EXPECT_EQ(FunctionTable[1], nullptr);
    EXPECT_EQ(FunctionCount, 0);
}

TEST_F(ProblemResetTest, NewProblemKeepsOnlyLibraryModules)
{
    Solve("x = 1");
    TModuleRec* own = FindOrCreateModule("Own");
    CompilingLibraryFile = true;
    TModuleRec* library = FindOrCreateModule("Lib");
    CompilingLibraryFile = false;
    EXPECT_EQ(library->fromLibrary, 1);
    platform::testing::FakeChildWindow solution(wkSolution);
    solution.shown = true;
    ChildWindows[wkSolution] = &solution;
    UnitSystem.SetEnglishUnits(true);
    (void)own;
    // The result windows' part of the reset, as the program installs it.
    ResetResultWindowsForNewProblem = HideResultWindows;

    ResetForNewProblem();
    ResetResultWindowsForNewProblem = nullptr;
    EXPECT_EQ(MainModule->variableCount, 0);
    EXPECT_EQ(MainModule->equationList, nullptr);
    ASSERT_EQ(ModuleList.size(), 2u);
    EXPECT_EQ(ModuleList[1], library);
    EXPECT_EQ(library->moduleNumber, 1);
    EXPECT_FALSE(solution.shown);
    EXPECT_FALSE(UnitSystem.EnglishUnits());
    EXPECT_FALSE(ProblemCompiled);
    EXPECT_EQ(fakes.editor.Text(), "");
    EXPECT_EQ(CurrentModule, MainModule);
    ChildWindows[wkSolution] = nullptr;
}

TEST_F(ProblemResetTest, CompilingWindowStops)
{
    CompilingWindow.Show();
    fakes.host.compilingInputs = {platform::CompilingInput::ShiftKey};
    CompilingWindow.Update(5);
    EXPECT_FALSE(UserStopFlag);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(CompilingWindow.lineNumber, 5);

    MainModule->lastEquation = reinterpret_cast<HEquation>(MainModule);  // any mark: it must be forgotten
    fakes.host.compilingInputs = {platform::CompilingInput::OtherKey};
    CompilingWindow.Update(6);
    EXPECT_TRUE(UserStopFlag);
    EXPECT_EQ(ErrorNumber, 58);
    EXPECT_EQ(MainModule->lastEquation, nullptr);
    CompilingWindow.Hide();
    EXPECT_EQ(fakes.host.compilingShown, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace kav::testing
