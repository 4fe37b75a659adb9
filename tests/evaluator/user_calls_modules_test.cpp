// Modules called by CALL statements: brought into the main program with their
// instance variables, or called inline through the Module call opcode with its
// output cache; and a Module call from a Function.
#include "compiler/call_statements.h"
#include "tests/compiler/routines_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

// Exercises both ways a CALL reaches a Module. MainLine compiles a CALL statement that copies the
// Module's equations into the main list under a numbered instance prefix, while
// CompileModuleCallInline leaves one equation that solves the Module when it is evaluated. Tests
// build a Module with MakeModule, compile calls against it, then look at the equation list or
// solve with SolveMain. ErrorNumber, CurrentEquation and CurrentModule are shared globals, so a
// test that changes them by hand puts them back before it goes on.
class ModuleCalls : public testing::RoutinesTest {};

TEST_F(ModuleCalls, CalledTwiceGetsTwoInstancesAndSolves)
{
    TModuleRec* m = MakeModule("Sq", {"a"}, {"b"}, {"b = a^2 + 1"});
    MainLine("CALL Sq(3 : y1)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    MainLine("CALL Sq(y1 : y2)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    const std::string n = std::to_string(m->moduleNumber);
    // An instance variable is named by Module number, backslash, instance number, then a dot and
    // its own name, so the two calls share no variable.
    for (const char* name : {"\\1.a", "\\1.b", "\\2.a", "\\2.b"})
        EXPECT_GT(VariableNumber("@" + n + name), 0) << name;
    EXPECT_EQ(m->callCount, 2);
    EXPECT_EQ(m->callTexts.back(), "CALL Sq(y1:y2)");

    // Binding equations and the copy of the Module's equation.
    std::vector<std::string> texts;
    for (HEquation e = MainModule->equationList; e; e = e->next)
        texts.push_back(e->text);
    // Each call adds two bindings and then one copied equation, so two calls make six, with the
    // copies at 2 and 5.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[2], "@" + n + "\\1: b=a^2+1");
    EXPECT_EQ(texts[5], "@" + n + "\\2: b=a^2+1");
    const HEquation lastBinding = MainModule->equationList->next;
    EXPECT_EQ(lastBinding->moduleNumber, -m->moduleNumber);
    ASSERT_NE(lastBinding->secondReferences, nullptr);
    EXPECT_EQ(lastBinding->secondReferences->kind, -20);

    SolveMain();
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    // The first call gives 3^2 + 1 = 10, and the second takes that y1 as its input: 10^2 + 1 =
    // 101.
    EXPECT_NEAR(static_cast<double>(Var("y1")->value), 10, 1e-9);
    EXPECT_NEAR(static_cast<double>(Var("y2")->value), 101, 1e-9);
}

TEST_F(ModuleCalls, ArgumentCountErrors)
{
    MakeModule("Sq", {"a"}, {"b"}, {"b = a^2 + 1"});
    struct Case {
        const char* line;
        int error;
    };
    // One input too many and one output too many both give 184; without the colon nothing marks
    // where outputs begin, which is 183.
    const Case cases[] = {{"CALL Sq(1, 2 : y)", 184}, {"CALL Sq(1 : y, z)", 184}, {"CALL Sq(1, y)", 183}};
    for (const Case& c : cases) {
        MainLine(c.line);
        EXPECT_EQ(ErrorNumber, c.error) << c.line;
        EXPECT_EQ(PendingHelpContext, 361) << c.line;
        ErrorNumber = 0;
    }
}

TEST_F(ModuleCalls, InlineCallSolvesTheModuleAndCachesItsOutput)
{
    TModuleRec* m = MakeModule("Sq", {"a"}, {"b"}, {"b = a^2 + 1"});
    ASSERT_TRUE(CompileModuleCallInline("Sq(3:y1)", "SQ"));
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    HEquation call = CurrentEquation;
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->moduleNumber, m->moduleNumber);
    EXPECT_EQ(call->code.back(), OpEquals);
    EXPECT_TRUE(m->inlineCallMark);

    SolveMain();
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_NEAR(static_cast<double>(Var("y1")->value), 10, 1e-9);

    // Same input: the cached output, the Module not solved again.
    HEquation moduleEquation = m->equationList;
    // A marker value: solving the Module overwrites this residual, so finding 12345 again proves
    // the cache answered.
    moduleEquation->relativeResidual = 12345;
    Var("y1")->value = 0;
    // With y1 at 0 the equation evaluates to 0 - 10, so the negated value is the Module's output.
    EXPECT_NEAR(static_cast<double>(-EvaluateEquation(call, 0)), 10, 1e-9);
    EXPECT_EQ(moduleEquation->relativeResidual, 12345);
    // After the caches are cleared the Module is solved again.
    ClearRoutineCaches();
    EXPECT_NEAR(static_cast<double>(-EvaluateEquation(call, 0)), 10, 1e-9);
    EXPECT_NE(moduleEquation->relativeResidual, 12345);
}

TEST_F(ModuleCalls, CommonVariablesTakePartInTheOutputCache)
{
    Fix("g", 2);
    const int mainG = VariableNumber("g");
    TModuleRec* m = MakeModule("Scale", {"a"}, {"b"}, {});
    // $COMMON g: the Module's g is linked to the main program's g.
    CurrentModule = m;
    const int g = FindOrAddVariable("g", 0, {});
    RemoveVariableFromModuleList(g);
    // The Module's g leaves its own variable list and carries the main variable's number in
    // commonLink, which is how b = a*g comes to read the main program's 2.
    m->Variable(g)->listPosition = -1;
    m->Variable(g)->commonLink = static_cast<std::int16_t>(mainG);
    m->commonList.push_back(g);
    // While OpenModuleNumber is set, MainLine adds its line to that Module. The main program's
    // place in its own list is set aside meanwhile and put back afterwards, so later main
    // equations still follow on.
    OpenModuleNumber = m->moduleNumber;
    HEquation saved = CurrentEquation;
    CurrentEquation = nullptr;
    MainLine("b = a*g");
    CurrentEquation = saved;
    MainModule->lastEquation = saved;
    OpenModuleNumber = 0;
    CurrentModule = MainModule;

    ASSERT_TRUE(CompileModuleCallInline("Scale(3:y)", "SCALE"));
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    HEquation call = CurrentEquation;
    SolveMain();
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_NEAR(static_cast<double>(Var("y")->value), 6, 1e-9);
    // The input is still 3, so a cache that compared inputs alone would answer 6 again; 3*5 = 15
    // shows that g is compared too.
    Var("g")->value = 5;
    Var("y")->value = 0;
    EXPECT_NEAR(static_cast<double>(-EvaluateEquation(call, 0)), 15, 1e-9);
}

TEST_F(ModuleCalls, ModuleCallFromAFunctionIsError249)
{
    TModuleRec* m = MakeModule("Sq", {"a"}, {"b"}, {"b = a^2 + 1"});
    Routine("F", {"x"}, {"CALL Sq(x : F)"});
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_TRUE(m->calledMark);
    HEquation eq = MainLine("z = F(3)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    // The Function and the equation both compile without error; the call is refused only when it
    // is evaluated, and CurrentModule must be the main program again afterwards.
    EvaluateEquation(eq, 0);
    EXPECT_EQ(ErrorNumber, 249);
    EXPECT_EQ(PendingHelpContext, 361);
    EXPECT_EQ(CurrentModule, MainModule);
}

TEST(QualifiedNames, OnlyNumbersOfExistingModulesNameAModule)
{
    platform::testing::FakeServices fakes;
    DisposeProblemModel();
    // The first Module made is the main program, so PUMP gets number 1.
    NewModule();
    TModuleRec* pump = NewModule();
    pump->name = "PUMP";
    EXPECT_EQ(QualifiedNameModule("@1\\1.T"), pump);
    // Refused are a negative number, the main program's 0, a number past the last Module, no
    // digits, a letter after the digits, no prefix, and a number too large for 32 bits.
    for (const char* name : {"@-3\\1.T", "@0\\1.T", "@2\\1.T", "@\\1.T", "@1x\\1.T", "T", "@99999999999\\1.T"})
        EXPECT_EQ(QualifiedNameModule(name), nullptr) << name;
    DisposeProblemModel();
}

} // namespace
} // namespace kav
