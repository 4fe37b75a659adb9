// User Functions and Procedures at run time: the statement loop, results and
// outputs that were never set, the argument cache and what may not be cached,
// the comparison of IF statements, array elements with computed subscripts,
// references that follow a reordered FunctionTable, and Module numbers that
// name no Module.
#include "evaluator/elementary_functions.h"
#include "runtime/arithmetic.h"
#include "runtime/string_values.h"
#include "solver/solver_state.h"
#include "tests/compiler/routines_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

// Runs user Functions and Procedures through EvaluateEquation and checks their values, error
// numbers and message parameters. Routine compiles a body into FunctionTable, ValueOf evaluates an
// expression that calls it, and MainLine compiles an equation whose failure a test wants to
// inspect. HandMade builds equations straight from code words. CountLocalPushes puts a counting
// handler in place of the one for OperandLocal, so a test can tell a cached call from one that ran
// its body. ErrorNumber is shared, so tests clear it between expected failures.
class UserCalls : public testing::RoutinesTest {
protected:
    // Counts the locals that statements push, to tell whether a body ran.
    static inline int localPushes = 0;
    // Forwards to the real handler with the same arguments, so counting changes no result. It
    // needs realPushLocal to be set, which CountLocalPushes does.
    static HandlerOutcome CountingPushLocal(EvaluationFrame& f, std::int32_t code, std::int32_t n)
    {
        ++localPushes;
        return realPushLocal(f, code, n);
    }
    static inline OperandHandler realPushLocal = nullptr;

    void CountLocalPushes()
    {
        // Handlers are indexed by the negated operand code. The real one is saved before the slot
        // is overwritten, or CountingPushLocal would forward to itself.
        realPushLocal = OperandHandlers[static_cast<std::size_t>(-OperandLocal)];
        OperandHandlers[static_cast<std::size_t>(-OperandLocal)] = CountingPushLocal;
        localPushes = 0;
    }

    // A statement or equation written as code words, for what the compiler
    // of computed subscripts would make.
    static HEquation HandMade(std::vector<std::int32_t> code, std::vector<real> constants,
                              std::vector<std::int32_t> strings = {})
    {
        auto* e = new TEquationRec();
        e->code = std::move(code);
        e->constants = std::move(constants);
        e->stringConstants = std::move(strings);
        return e;
    }
};

TEST_F(UserCalls, RepeatUntilLoopGivesItsValue)
{
    Routine("Count", {"x"}, {"REPEAT", "x := x+1", "UNTIL x>=10", "Count := x"});
    EXPECT_EQ(ValueOf("Count(3)"), 10);
    // The condition is tested after the body, so 12 is still raised once, to 13, although it is
    // past 10 at the start.
    EXPECT_EQ(ValueOf("Count(12)"), 13);
}

TEST_F(UserCalls, IfNotGotoBlocksChooseTheirBranch)
{
    // The form block IF/ELSE/ENDIF takes once rewritten.
    Routine("Sign", {"x"},
            {"IFNOT x > 0 THEN GOTO 10", "Sign := 1", "GOTO 20", "10:", "Sign := -1", "20:"});
    EXPECT_EQ(ValueOf("Sign(2)"), 1);
    EXPECT_EQ(ValueOf("Sign(-2)"), -1);
}

TEST_F(UserCalls, OneLineIfElseAndFallThrough)
{
    Routine("Pick", {"x", "y"}, {"IF x >= y THEN z := 1 ELSE z := 2", "Pick := z*10"});
    EXPECT_EQ(ValueOf("Pick(2, 1)"), 10);
    EXPECT_EQ(ValueOf("Pick(1, 2)"), 20);
    // The closing z := 0 gives both outcomes a statement to go on to; neither may end the body
    // early or disturb Clip.
    Routine("Clip", {"x"}, {"Clip := x", "IF (x > 5) THEN Clip := 5", "z := 0"});
    EXPECT_EQ(ValueOf("Clip(7)"), 5);
    EXPECT_EQ(ValueOf("Clip(3)"), 3);
}

TEST_F(UserCalls, ConditionsWithAndOr)
{
    Routine("Inside", {"a", "b"}, {"Inside := 0", "IF (a<1) AND (b>2) THEN Inside := 1"});
    EXPECT_EQ(ValueOf("Inside(0, 3)"), 1);
    EXPECT_EQ(ValueOf("Inside(0, 1)"), 0);
    // The call with -9 and 3 tests the grouping: the OR is true but a > -5 is false, giving 0.
    // Were AND applied before OR, a < 1 alone would make it 1.
    Routine("Either", {"a", "b"}, {"Either := 0", "IF ((a<1) OR (b>2)) AND (a>-5) THEN Either := 1"});
    EXPECT_EQ(ValueOf("Either(3, 3)"), 1);
    EXPECT_EQ(ValueOf("Either(3, 0)"), 0);
    EXPECT_EQ(ValueOf("Either(-9, 3)"), 0);
}

TEST_F(UserCalls, ResultNeverSetIsError381)
{
    Routine("Half", {"x"}, {"IF x > 0 THEN Half := x/2"});
    EXPECT_EQ(ValueOf("Half(4)"), 2);
    // The call with 4 has just left a result of 2; the call with -4 assigns nothing and must
    // report that instead of handing back the old value.
    HEquation eq = MainLine("z = Half(-4)");
    ASSERT_NE(eq, nullptr);
    EvaluateEquation(eq, 0);
    EXPECT_EQ(ErrorNumber, 381);
    EXPECT_EQ(MessageParams[1], "Half");
    EXPECT_EQ(PendingHelpContext, 147);
}

TEST_F(UserCalls, ProcedureOutputsFromCall)
{
    // The last argument is the number of outputs, so a is the input and b and c are outputs.
    Routine("Split", {"a", "b", "c"}, {"b := 2*a", "c := a+1"}, 2);
    HEquation first = MainLine("CALL Split(3 : u, v)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    ASSERT_NE(first, nullptr);
    // Two generated equations: u = Split(3, 1) and v = Split(3, 2).
    HEquation u = MainModule->equationList;
    ASSERT_NE(u, nullptr);
    HEquation v = u->next;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->next, nullptr);
    EXPECT_EQ(u->imaginaryPart, 2);
    // With the left sides at 0, the negated evaluation is the output itself: 2*3 = 6 for u and 3+1
    // = 4 for v.
    Var("u")->value = 0;
    Var("v")->value = 0;
    EXPECT_EQ(-EvaluateEquation(u, 0), 6);
    EXPECT_EQ(-EvaluateEquation(v, 0), 4);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(UserCalls, ProcedureOutputNeverSetIsError327)
{
    Routine("Split", {"a", "b", "c"}, {"b := 2*a"}, 2);
    MainLine("CALL Split(3 : u, v)");
    ASSERT_EQ(ErrorNumber, 0);
    // The second equation asks for c, which the body never assigns. This shows only at evaluation,
    // and the message names both the output and the Procedure.
    HEquation v = MainModule->equationList->next;
    EvaluateEquation(v, 0);
    EXPECT_EQ(ErrorNumber, 327);
    EXPECT_EQ(MessageParams[1], "c");
    EXPECT_EQ(MessageParams[2], "Split");
}

TEST_F(UserCalls, CallArgumentCountsMustMatch)
{
    Routine("P", {"a", "b", "c"}, {"c := a+b"}, 1);
    // P takes two inputs and one output. The lines lack an input, lack the colon, and have an
    // output too many.
    const char* wrong[] = {"CALL P(1 : x)", "CALL P(1, 2, x)", "CALL P(1, 2 : x, y)"};
    for (const char* line : wrong) {
        MainLine(line);
        EXPECT_EQ(ErrorNumber, 84) << line;
        EXPECT_EQ(PendingHelpContext, 148) << line;
        ErrorNumber = 0;
    }
    // An unknown name and a CALL without an argument list share error 15.
    MainLine("CALL Q(1 : x)");
    EXPECT_EQ(ErrorNumber, 15);
    ErrorNumber = 0;
    MainLine("CALL P");
    EXPECT_EQ(ErrorNumber, 15);
}

TEST_F(UserCalls, ArgumentCacheRunsTheBodyOncePerArguments)
{
    Routine("Twice", {"x"}, {"Twice := 2*x"});
    CountLocalPushes();
    EXPECT_EQ(ValueOf("Twice(2) + Twice(2)"), 8);
    // The pushes of one body run, measured instead of written as a number so that the test does
    // not depend on how the body compiles.
    const int once = localPushes;
    EXPECT_GT(once, 0);
    localPushes = 0;
    EXPECT_EQ(ValueOf("Twice(2) + Twice(3)"), 10);
    EXPECT_EQ(localPushes, once);  // the call with 2 stood; 3 ran
    localPushes = 0;
    // The call with 3 was the last to run, so without this clearing it would be answered from the
    // cache and push nothing.
    ClearRoutineCaches();
    EXPECT_EQ(ValueOf("Twice(3)"), 6);
    EXPECT_EQ(localPushes, once);
}

TEST_F(UserCalls, AnErrorInTheBodyLeavesNoCachedResult)
{
    // The result is assigned before CALL ERROR, so the call with 7 fails with a finished-looking
    // 14 in its locals, which must not pass for a cached result.
    Routine("Big", {"x"}, {"Big := 2*x", "IFNOT x > 5 THEN GOTO 10", "CALL ERROR('too big')", "10:"});
    EXPECT_EQ(ValueOf("Big(1)"), 2);
    HEquation eq = MainLine("z = Big(7)");
    ASSERT_NE(eq, nullptr);
    EvaluateEquation(eq, 0);
    EXPECT_EQ(ErrorNumber, 100);
    ErrorNumber = 0;
    // The locals hold what the failed call left: the call with 1 runs again.
    EXPECT_EQ(ValueOf("Big(1)"), 2);
}

TEST_F(UserCalls, EscapeStopsALoopInARoutine)
{
    Routine("Count", {"x"}, {"REPEAT", "x := x+1", "UNTIL x >= 100000", "Count := x"});
    HEquation eq = MainLine("z = Count(0)");
    ASSERT_NE(eq, nullptr);
    // Set before the evaluation, so the loop stops at a check of the flag instead of running its
    // 100000 passes. The flag is global and has to be lowered again for later tests.
    UserStopFlag = true;
    EvaluateEquation(eq, 0);
    EXPECT_EQ(ErrorNumber, 58);
    UserStopFlag = false;
}

TEST_F(UserCalls, RoutinesThatReadChangingValuesAreNotCached)
{
    const int run = Routine("Run", {"x"}, {"Run := x + TABLERUN#"});
    const int rnd = Routine("Rnd", {"x"}, {"Rnd := x + Random(0, 1)"});
    const int pure = Routine("Pure", {"x"}, {"Pure := x + Mod(x, 2)"});
    // Outer reads nothing changing itself; it counts as changing because it calls Run. Pure calls
    // Mod, whose value depends on its arguments alone, and stays cacheable.
    const int caller = Routine("Outer", {"x"}, {"Outer := Run(x)"});
    EXPECT_TRUE(RoutineReadsChangingValues(run));
    EXPECT_TRUE(RoutineReadsChangingValues(rnd));
    EXPECT_FALSE(RoutineReadsChangingValues(pure));
    EXPECT_TRUE(RoutineReadsChangingValues(caller));

    CurrentTableRun = 1;
    EXPECT_EQ(ValueOf("Outer(1)"), 2);
    // The argument is still 1, so a cached answer would repeat 2 where 1 + 2 = 3 is due.
    CurrentTableRun = 2;
    EXPECT_EQ(ValueOf("Outer(1)"), 3);
    CurrentTableRun = 0;
}

TEST_F(UserCalls, CommonVariableIsReadAtEveryCall)
{
    const int k = Routine("Scaled", {"x"}, {"Scaled := x"});
    // As $COMMON links g: a local numbered minus the main program's variable.
    Fix("g", 2);
    const int g = VariableNumber("g");
    auto* common = new TLocalVarRec();
    common->name = "g";
    common->upperName = "G";
    common->number = -g;
    TLocalVarRec* last = FunctionTable[k]->locals;
    while (last->next)
        last = last->next;
    last->next = common;
    FunctionTable[k]->hasCommon = 1;
    // In the new code local 0 is the result, local 1 is x, and the negative number selects the
    // linked g.
    HEquation body = FunctionTable[k]->statements;
    // Scaled := x * g
    body->code = {OperandLocal, 0, OperandLocal, 1, OperandLocal, -g, OpTimes, OpEquals};
    EXPECT_TRUE(RoutineReadsChangingValues(k));
    EXPECT_EQ(ValueOf("Scaled(3)"), 6);
    // Only g changes between two calls with 3, so 15 instead of 6 shows that the body ran again.
    Var("g")->value = 5;
    EXPECT_EQ(ValueOf("Scaled(3)"), 15);
}

TEST_F(UserCalls, ComparisonCodes)
{
    struct Case {
        real code, a, b, expected;
    };
    // Code 5 gives 1 for equal values and code 6 the reverse. Codes 7 and 8 combine the logical
    // values 0 and 1 as AND and OR. A code with no comparison, such as 42, comes back as the
    // value, without an error.
    const Case cases[] = {
        {1, 1, 2, 1}, {1, 2, 2, 0}, {2, 3, 2, 1}, {3, 2, 2, 1}, {4, 1, 2, 0},
        {5, 1, 1 + 1E-20L, 1}, {5, 0, 0, 1}, {5, 1, 1.001L, 0}, {6, 1, 1 + 1E-20L, 0}, {6, 1, 2, 1},
        {7, 1, 1, 1}, {7, 1, 0, 0}, {8, 0, 1, 1}, {8, 0, 0, 0}, {42, 1, 2, 42},
    };
    for (const Case& c : cases) {
        HEquation eq = HandMade({OperandConstant, OperandConstant, OperandConstant, OpCompare}, {c.code, c.a, c.b});
        ErrorNumber = 0;
        EXPECT_EQ(EvaluateEquation(eq, 0), c.expected) << c.code << " " << c.a << " " << c.b;
        EXPECT_EQ(ErrorNumber, 0);
        delete eq;
    }
    // The operand 2 is neither 0 nor 1, so the logical code 7 refuses it with 380.
    HEquation logical = HandMade({OperandConstant, OperandConstant, OperandConstant, OpCompare}, {7, 2, 1});
    EvaluateEquation(logical, 0);
    EXPECT_EQ(ErrorNumber, 380);
    delete logical;
    // OpCompare needs three values, the code and two operands; with only two on the stack it must
    // report 89.
    HEquation shortStack = HandMade({OperandConstant, OperandConstant, OpCompare}, {7, 2});
    ErrorNumber = 0;
    EvaluateEquation(shortStack, 0);
    EXPECT_EQ(ErrorNumber, 89);
    delete shortStack;
}

TEST_F(UserCalls, ArrayElementWithComputedSubscript)
{
    // Fill(i): X[i] := 5, then Fill := X[i]; Peek(i): Peek := X[i] + 1.
    const int fill = OpenRoutine("Fill", {"i"});
    CloseRoutine();
    const std::int32_t name = StoreStringValue("X");
    // The constant after OpArrayElement is the 5 to be stored. In result the element follows local
    // 0 instead, so the same opcode reads it.
    HEquation assign =
        HandMade({OperandConstant, OperandString, OperandLocal, 1, OperandConstant, OpArrayElement, OperandConstant,
                  OpEquals},
                 {1, 2, 5}, {name});
    HEquation result = HandMade({OperandLocal, 0, OperandConstant, OperandString, OperandLocal, 1, OperandConstant,
                                 OpArrayElement, OpEquals},
                                {1, 2}, {name});
    assign->next = result;
    // The hand-made statements go ahead of what CloseRoutine left in the list, so they run first.
    result->next = FunctionTable[fill]->statements;
    FunctionTable[fill]->statements = assign;
    EXPECT_EQ(ValueOf("Fill(2)"), 5);

    const int peek = OpenRoutine("Peek", {"i"});
    CloseRoutine();
    HEquation read = HandMade({OperandLocal, 0, OperandConstant, OperandString, OperandLocal, 1, OperandConstant,
                               OpArrayElement, OperandConstant, OpPlus, OpEquals},
                              {1, 2, 1}, {name});
    read->next = FunctionTable[peek]->statements;
    FunctionTable[peek]->statements = read;
    HEquation eq = MainLine("z = Peek(3)");
    // Nothing has given X[3] a value inside Peek, and the message must name the element with its
    // computed subscript.
    EvaluateEquation(eq, 0);
    EXPECT_EQ(ErrorNumber, 37);
    EXPECT_EQ(MessageParams[1], "X[3]");
}

TEST_F(UserCalls, ReferencesFollowAReorderedTable)
{
    Routine("Aa", {"x"}, {"Aa := x + 1"});
    Routine("Bb", {"x"}, {"Bb := x + 2"});
    HEquation eq = MainLine("y = Bb(1)");
    ASSERT_NE(eq, nullptr);
    // Bb moves from slot 2 to slot 1. Following the old number would run Aa and give 2; the right
    // answer is 1 + 2 = 3, and work1 is brought up to date.
    std::swap(FunctionTable[1], FunctionTable[2]);
    Var("y")->value = 0;
    EXPECT_EQ(-EvaluateEquation(eq, 0), 3);
    EXPECT_EQ(eq->functionReferences->work1, 1);
    EXPECT_FALSE(eq->hasText);  // compiled afresh next time

    // Slot 1 holds Bb since the swap, so Bb is deleted and Aa takes its place. Slot 2 is cleared
    // so that Aa is not held twice. The equation's reference then finds no Bb and gives 379.
    delete FunctionTable[1];
    FunctionTable[1] = FunctionTable[2];
    FunctionTable[2] = nullptr;
    FunctionCount = 1;
    EvaluateEquation(eq, 0);
    EXPECT_EQ(ErrorNumber, 379);
    EXPECT_EQ(MessageParams[1], "Bb");
}

TEST_F(UserCalls, ModuleCallWithoutAModuleIsAnError)
{
    // A negative number, the main program's 0 and a number past the last Module must each end in
    // an error.
    for (std::int32_t number : {-3, 0, 7}) {
        HEquation eq = HandMade({OperandConstant, OperandConstant, OpModuleCall}, {1, 1});
        eq->moduleNumber = number;
        ErrorNumber = 0;
        EvaluateEquation(eq, 0);
        EXPECT_EQ(ErrorNumber, 100) << number;
        delete eq;
    }
}

} // namespace
} // namespace kav
