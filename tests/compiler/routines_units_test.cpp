// Functions, Procedures, Modules and DUPLICATE loops from the text of the
// Equations window to the solution, through the Check and Solve drivers.
#include "compiler/builtin_calls.h"
#include "compiler/duplicate_loops.h"
#include "compiler/if_rewriting.h"
#include "compiler/name_references.h"
#include "compiler/program_units.h"
#include "compiler/statements.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/math_runtime.h"
#include "evaluator/module_links.h"
#include "tests/compiler/driver_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

class RoutineUnits : public testing::DriverTest {
protected:
    static void SetUpTestSuite() { BuildFunctionTable(); }

    void SetUp() override
    {
        DriverTest::SetUp();
        saved = Hooks::Take();
        InstallBuiltinFunctionCompilers();
        InstallBuiltinFunctionHandlers();
        InstallUserRoutineSupport();
    }
    void TearDown() override
    {
        DriverTest::TearDown();
        ClearRoutineCaches();
        saved.Restore();
        ResetProgramUnitsForCompile();
    }

    // Every hook the installation changes, to leave the other tests as they were.
    struct Hooks {
        std::array<OpcodeHandler, 256> opcodes{};
        std::array<OperandHandler, 23> operands{};
        LineHandler procedure{}, function{}, module{}, ifElse{}, duplicate{};
        void (*checkRoutines)() = nullptr;
        void (*clearRepeat)() = nullptr;
        bool (*loopOpen)() = nullptr;
        void (*disposeLoops)() = nullptr;
        void (*freeAux)(void*&) = nullptr;
        void (*freeBlock)(void*&) = nullptr;
        void (*callStatement)(std::string&, int) = nullptr;
        void (*routineStatement)(std::string&, int) = nullptr;
        bool (*routinePrefix)(std::string&, int) = nullptr;
        bool (*rangeExpander)(const std::string&, int&, std::int32_t&) = nullptr;
        NameClaimCompiler builtin{}, external{}, property{}, user{};
        NameOperandCompiler complex{}, range{}, computed{};

        static Hooks Take()
        {
            Hooks h;
            h.opcodes = OpcodeHandlers;
            h.operands = OperandHandlers;
            h.procedure = ProcedureHeaderHandler;
            h.function = FunctionHeaderHandler;
            h.module = ModuleHeaderHandler;
            h.ifElse = IfElseRewriter;
            h.duplicate = DuplicateHandler;
            h.checkRoutines = CheckRoutineDefinitions;
            h.clearRepeat = ClearRepeatLoops;
            h.loopOpen = DuplicateLoopOpen;
            h.disposeLoops = DisposeDuplicateLoops;
            h.freeAux = FreeAuxiliaryBlock;
            h.freeBlock = FreeStatementBlock;
            h.callStatement = CallStatementCompiler;
            h.routineStatement = RoutineStatementCompiler;
            h.routinePrefix = RoutineStatementPrefixCompiler;
            h.rangeExpander = ListRangeExpander;
            h.builtin = BuiltinCallCompiler;
            h.external = ExternalFunctionCallCompiler;
            h.property = PropertyCallCompiler;
            h.user = UserFunctionCallCompiler;
            h.complex = ComplexVariableCompiler;
            h.range = RangeOperandCompiler;
            h.computed = ComputedSubscriptCompiler;
            return h;
        }
        void Restore() const
        {
            OpcodeHandlers = opcodes;
            OperandHandlers = operands;
            ProcedureHeaderHandler = procedure;
            FunctionHeaderHandler = function;
            ModuleHeaderHandler = module;
            IfElseRewriter = ifElse;
            DuplicateHandler = duplicate;
            CheckRoutineDefinitions = checkRoutines;
            ClearRepeatLoops = clearRepeat;
            DuplicateLoopOpen = loopOpen;
            DisposeDuplicateLoops = disposeLoops;
            FreeAuxiliaryBlock = freeAux;
            FreeStatementBlock = freeBlock;
            CallStatementCompiler = callStatement;
            RoutineStatementCompiler = routineStatement;
            RoutineStatementPrefixCompiler = routinePrefix;
            ListRangeExpander = rangeExpander;
            BuiltinCallCompiler = builtin;
            ExternalFunctionCallCompiler = external;
            PropertyCallCompiler = property;
            UserFunctionCallCompiler = user;
            ComplexVariableCompiler = complex;
            RangeOperandCompiler = range;
            ComputedSubscriptCompiler = computed;
        }
    };
    Hooks saved;

    void ExpectSolved(const std::string& text)
    {
        Solve(text);
        EXPECT_EQ(ErrorNumber, 0) << text << "\n" << LastBoxText() << ErrorText;
    }
    // The error number a Solve of the text ends with.
    int SolveError(const std::string& text)
    {
        Solve(text);
        return ErrorNumber;
    }
    static void ExpectNear(real actual, real expected)
    {
        EXPECT_NEAR(static_cast<double>(actual), static_cast<double>(expected), 1e-9 * (1 + std::fabs(expected)));
    }
};

TEST_F(RoutineUnits, FunctionWithBlockIfElse)
{
    ExpectSolved("FUNCTION Sign(x)\n"
                 "  IF x > 0 THEN\n"
                 "    Sign := 1\n"
                 "  ELSE\n"
                 "    Sign := -1\n"
                 "  ENDIF\n"
                 "END\n"
                 "a = Sign(2)\n"
                 "b = Sign(-3)\n");
    ExpectNear(Value("a"), 1);
    ExpectNear(Value("b"), -1);
}

TEST_F(RoutineUnits, NestedBlockIfAndOneLineIfElse)
{
    ExpectSolved("FUNCTION Band(x)\n"
                 "  IF x < 0 THEN\n"
                 "    Band := -1\n"
                 "  ELSE\n"
                 "    IF x < 10 THEN Band := 1 ELSE Band := 2\n"
                 "  ENDIF\n"
                 "END\n"
                 "a = Band(-5)\nb = Band(5)\nc = Band(50)\n");
    ExpectNear(Value("a"), -1);
    ExpectNear(Value("b"), 1);
    ExpectNear(Value("c"), 2);
}

TEST_F(RoutineUnits, FunctionWithRepeatUntil)
{
    ExpectSolved("FUNCTION Steps(x)\n"
                 "  n := 0\n"
                 "  REPEAT\n"
                 "    x := x/2\n"
                 "    n := n+1\n"
                 "  UNTIL x < 1\n"
                 "  Steps := n\n"
                 "END\n"
                 "s = Steps(20)\n");
    ExpectNear(Value("s"), 5);
}

TEST_F(RoutineUnits, ProcedureWithTwoOutputsSolvesFromCall)
{
    ExpectSolved("PROCEDURE Polar(x, y : r, theta)\n"
                 "  r := sqrt(x^2 + y^2)\n"
                 "  theta := arctan(y/x)\n"
                 "END\n"
                 "CALL Polar(3, 4 : r1, t1)\n"
                 "z = r1 + 1\n");
    ExpectNear(Value("r1"), 5);
    EXPECT_NEAR(static_cast<double>(Value("t1")), static_cast<double>(std::atan(4.0L / 3.0L) * 180 / 3.14159265359L), 1e-5);
    ExpectNear(Value("z"), 6);
}

TEST_F(RoutineUnits, CallErrorStopsTheSolveWithItsText)
{
    EXPECT_EQ(SolveError("FUNCTION Limit(T)\n"
                         "  IF (T > 300) THEN CALL ERROR('Too hot')\n"
                         "  Limit := T\n"
                         "END\n"
                         "x = Limit(350)\n"),
              100);
    EXPECT_EQ(ErrorText, "Too hot");
}

TEST_F(RoutineUnits, CompileErrors)
{
    struct Case {
        const char* text;
        int error;
    };
    const Case cases[] = {
        {"FUNCTION f(x)\n  y = 2\n  f := y\nEND\nz = f(1)\n", 88},
        {"a = 1\nFUNCTION f(x)\n  f := x\nEND\n", 36},
        {"FUNCTION sin(x)\n  sin := x\nEND\n", 82},
        {"FUNCTION f(x)\n  y := x\nEND\nz = f(1)\n", 39},
        {"FUNCTION f(x)\n  GOTO 10\n  f := x\nEND\nz = f(1)\n", 341},
        {"FUNCTION f(x)\n  GOTO 20\n  10: f := x\n  20: f := 2\nEND\nz=f(1)\n", 0},
        {"FUNCTION f(x)\n  10: f := x\n  10: f := 2\n  GOTO 10\nEND\nz=f(1)\n", 92},
        {"FUNCTION f(x)\n  IF x > 0 THEN\n  f := x\nEND\nz=f(1)\n", 90},
        {"PROCEDURE p(a, b : c)\n  c := a+b\nEND\nCALL p(1 : x)\n", 84},
        {"CALL ERROR('Too hot')\n", 171},
        {"FUNCTION f(x)\n  f := x\nEND\nFUNCTION g(x)\n  g := g(x)\nEND\n", 38},
        {"FUNCTION f(f)\n  f := 1\nEND\nz=f(1)\n", 41},
        {"FUNCTION f(x)\n  f := x\n", 30},
        {"END\n", 35},
        {"MODULE m(a : b)\n  PROCEDURE p(a : b)\n", 31},
        {"SUBPROGRAM m(a : b)\n", 338},
        {"FUNCTION f(x)\n  IF x>1 y := 2\n  f := 1\nEND\n", 91},
    };
    for (const Case& c : cases) {
        Solve(c.text);
        EXPECT_EQ(ErrorNumber, c.error) << c.text << "\n" << LastBoxText() << ErrorText;
        ResetForNewProblem();
    }
}

TEST_F(RoutineUnits, RuntimeErrorsOfResultsAndOutputs)
{
    EXPECT_EQ(SolveError("FUNCTION Half(x)\n  IF x > 0 THEN Half := x/2\nEND\nz = Half(-1)\n"), 381);
    EXPECT_EQ(MessageParams[1], "Half");
    ResetForNewProblem();
    EXPECT_EQ(SolveError("PROCEDURE Two(a : b, c)\n  b := a\nEND\nCALL Two(1 : u, v)\n"), 327);
    EXPECT_EQ(MessageParams[1], "c");
    EXPECT_EQ(MessageParams[2], "Two");
}

TEST_F(RoutineUnits, RecompileKeepsAnUnchangedRoutine)
{
    const std::string text = "FUNCTION f(x)\n  f := 2*x\nEND\ny = f(3)\n";
    ExpectSolved(text);
    const TFunctionRec* first = FunctionTable[1];
    const HEquation statement = first->statements;
    ExpectSolved(text);
    EXPECT_EQ(FunctionTable[1], first);
    EXPECT_EQ(FunctionTable[1]->statements, statement);
    ExpectNear(Value("y"), 6);
    ExpectSolved("FUNCTION f(x )\n  f := 3*x\nEND\ny = f(3)\n");
    ExpectNear(Value("y"), 9);
    EXPECT_EQ(FunctionCount, 1);
}

TEST_F(RoutineUnits, ProcedureHeaderCountsInputsAndOutputs)
{
    Check("PROCEDURE p(a, b: c, d[1..3])\n  c := a\n  d[1] := b\n  d[2] := b\n  d[3] := b\nEND\n");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    ASSERT_EQ(FunctionCount, 1);
    EXPECT_EQ(FunctionTable[1]->parameterCount, 2);
    EXPECT_EQ(FunctionTable[1]->outputCount, 4);
}

TEST_F(RoutineUnits, DuplicateLoops)
{
    ExpectSolved("DUPLICATE i=1,3\n  x[i] = i^2\nEND\n");
    EXPECT_EQ(EquationCount(), 3);
    ExpectNear(Value("x[1]"), 1);
    ExpectNear(Value("x[2]"), 4);
    ExpectNear(Value("x[3]"), 9);
    const auto* block = static_cast<const TDuplicateAuxBlock*>(MainModule->equationList->auxiliaryBlock);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->bounds.size(), 1u);
    EXPECT_EQ(block->bounds[0].indexName, "i");
    EXPECT_TRUE(block->bounds[0].substituted);
    EXPECT_EQ(MainModule->equationList->next->auxiliaryBlock, nullptr);
    for (HEquation e = MainModule->equationList; e; e = e->next)
        EXPECT_EQ(e->fromDuplicate, 1);
    ResetForNewProblem();

    ExpectSolved("z = 2\nDUPLICATE i=1,2\n  w[i] = z*i\nEND\n");
    EXPECT_EQ(MainModule->equationList->fromDuplicate, 0);  // written by the user
    ResetForNewProblem();

    ExpectSolved("DUPLICATE i=1,2\n  DUPLICATE j=i,2\n    a[i,j] = i+j\n  END\nEND\n");
    EXPECT_EQ(EquationCount(), 3);
    ExpectNear(Value("a[1,1]"), 2);
    ExpectNear(Value("a[1,2]"), 3);
    ExpectNear(Value("a[2,2]"), 4);
    EXPECT_EQ(Var("a[2,1]"), nullptr);
    ResetForNewProblem();

    EXPECT_EQ(SolveError("DUPLICATE i=1,2\n  DUPLICATE j=1,2\n    b[i,j] = 1\n  END\n"
                         "  DUPLICATE k=1,2\n    c[i,k] = 1\n  END\nEND\n"),
              219);
    ResetForNewProblem();
    EXPECT_EQ(SolveError("DUPLICATE i=1\n  x[i] = 1\nEND\n"), 221);
    EXPECT_EQ(MessageParams[1], ",");
    ResetForNewProblem();
    EXPECT_EQ(SolveError("DUPLICATE i=1,2\n  DUPLICATE i=1,3\n  END\nEND\n"), 224);
    ResetForNewProblem();
    EXPECT_EQ(SolveError("DUPLICATE i=1,2\n  x[i] = 1\n"), 222);
}

TEST_F(RoutineUnits, DuplicateReplacesWholeNamesOnly)
{
    ExpectSolved("kk = 10\nk2 = 20\nDUPLICATE k=1,2\n  y[k] = k + kk + k2\nEND\n");
    ExpectNear(Value("y[1]"), 31);
    ExpectNear(Value("y[2]"), 32);
}

TEST_F(RoutineUnits, ModuleCalledTwice)
{
    ExpectSolved("MODULE Sq(a : b)\n  b = a^2 + 1\nEND\n"
                 "CALL Sq(3 : y1)\n"
                 "CALL Sq(y1 : y2)\n");
    ExpectNear(Value("y1"), 10);
    ExpectNear(Value("y2"), 101);
    TModuleRec* m = ModuleList[1];
    const std::string n = std::to_string(m->moduleNumber);
    for (const char* suffix : {"\\1.a", "\\1.b", "\\2.a", "\\2.b"})
        EXPECT_NE(Var("@" + n + suffix), nullptr) << suffix;
    // A second solve numbers the instances from 1 again.
    ExpectSolved("MODULE Sq(a : b)\n  b = a^2 + 1\nEND\n"
                 "CALL Sq(3 : y1)\n"
                 "CALL Sq(y1 : y2)\n");
    EXPECT_EQ(m->callCount, 2);
    ExpectNear(Value("y2"), 101);
}

TEST_F(RoutineUnits, ModuleOutputsInferredWithoutColon)
{
    Check("MODULE m(a, b, c)\n  c = a + b\n  d = c*2\nEND\n");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    TModuleRec* m = ModuleList[1];
    EXPECT_EQ(m->inputCount, 2);
    EXPECT_EQ(m->outputCount, 1);
    ResetForNewProblem();
    Check("MODULE m(a, b, c)\n  c = a + b\n  d = c*2\n  a = d - 1\nEND\n");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    m = ModuleList[1];
    EXPECT_EQ(m->inputCount, 1);
    EXPECT_EQ(m->outputCount, 2);
    EXPECT_EQ(m->outputs[1], m->parameters[2]);
    ResetForNewProblem();
    Check("MODULE m(a, b, c)\n  c = a + b\n  d = c*2\n  a = d - 1\n  b = 2*d\nEND\n");
    EXPECT_EQ(ErrorNumber, 251);
    EXPECT_EQ(DebugModule, ModuleList[1]);
    EXPECT_TRUE(ModuleList[1]->unbalancedMark);
}

TEST_F(RoutineUnits, ModuleNamedLikeAFunction)
{
    Solve("FUNCTION f(x)\n  f := x\nEND\nMODULE f(a : b)\n  b = a\nEND\n");
    EXPECT_EQ(ErrorNumber, 387);
}

TEST_F(RoutineUnits, ModuleCallFromAFunctionIsError249)
{
    ExpectSolved("MODULE Sq(a : b)\n  b = a^2 + 1\nEND\nCALL Sq(2 : y)\n");
    // As if the Module had come from a library file.
    ModuleList[1]->fromLibrary = 1;
    EXPECT_EQ(SolveError("FUNCTION F(x)\n  CALL Sq(x : F)\nEND\nz = F(3)\n"), 249);
}

TEST_F(RoutineUnits, OneLineIfElseIsRewrittenWithLabels)
{
    Check("FUNCTION f(a)\n  IF a>0 THEN b:=1 ELSE b:=2\n  f := b\nEND\n");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    std::vector<HEquation> s;
    for (HEquation e = FunctionTable[1]->statements; e; e = e->next)
        s.push_back(e);
    // IFNOT a>0 THEN GOTO 30003, b:=1, GOTO 30004, 30003:, b:=2, 30004:, f := b, 99999:
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[0]->constants.front(), 3);  // > negated
    ASSERT_NE(s[0]->statementBlock, nullptr);
    EXPECT_EQ(s[1]->code, (std::vector<std::int32_t>{OperandGoto, 30003}));
    EXPECT_EQ(s[1]->gotoTarget, s[4]);
    EXPECT_EQ(s[2]->code.front(), OperandLocal);
    EXPECT_EQ(s[3]->code, (std::vector<std::int32_t>{OperandGoto, 30004}));
    EXPECT_EQ(s[3]->gotoTarget, s[6]);
    EXPECT_EQ(s[4]->label, 30003);
    EXPECT_EQ(s[6]->label, 30004);
    EXPECT_EQ(s[8]->label, 99999);
}

TEST_F(RoutineUnits, TwoHundredAndFirstFunctionIsError40)
{
    std::string text;
    for (int k = 1; k <= 201; ++k)
        text += "FUNCTION f" + std::to_string(k) + "(x)\n  f" + std::to_string(k) + " := x\nEND\n";
    Check(text);
    EXPECT_EQ(ErrorNumber, 40);
    EXPECT_EQ(FunctionCount, 200);
}

TEST_F(RoutineUnits, ExpandedLineLongerThan252IsError340)
{
    std::string sum = "i";
    for (int k = 0; k < 60; ++k)
        sum += "+i";
    EXPECT_EQ(SolveError("DUPLICATE i=1000,1001\n  x[i] = " + sum + "\nEND\n"), 340);
}

TEST_F(RoutineUnits, ModuleArgumentsAreBoundAsWritten)
{
    // An expression longer than a name, a string holding the separator, and
    // a range standing for its elements.
    ExpectSolved("MODULE Sq(a : b)\n  b = a^2 + 1\nEND\n"
                 "CALL Sq(aaaa + bbbb + cccc + dddd + eeee + ffff + gggg : y)\n"
                 "aaaa = 1\nbbbb = 1\ncccc = 1\ndddd = 1\neeee = 1\nffff = 1\ngggg = 1\n");
    ExpectNear(Value("y"), 50);
    ResetForNewProblem();
    ExpectSolved("MODULE Length(s$ : n)\n  n = StringLen(s$)\nEND\nCALL Length('a,b:c' : y)\n");
    ExpectNear(Value("y"), 5);
    ResetForNewProblem();
    ExpectSolved("MODULE Total(a, b, c : s)\n  s = a + 2*b + 3*c\nEND\n"
                 "x[1] = 1\nx[2] = 2\nx[3] = 3\nCALL Total(x[1..3] : y)\n");
    ExpectNear(Value("y"), 14);
}

TEST_F(RoutineUnits, CallReferencesDoNotGrowWhenRecompiled)
{
    const std::string text = "PROCEDURE P(a : b, c)\n  b := a\n  c := 2*a\nEND\n"
                             "MODULE Sq(a : b)\n  b = a^2 + 1\nEND\n"
                             "CALL Sq(3 : y1)\nCALL P(y1 : u, v)\n";
    for (int run = 1; run <= 3; ++run) {
        ExpectSolved(text);
        ExpectNear(Value("v"), 20);
        for (HEquation e = MainModule->equationList; e; e = e->next) {
            int calls = 0;
            for (const TReferenceRec* r = e->secondReferences; r; r = r->next)
                ++calls;
            EXPECT_LE(calls, 1) << e->text << " after compile " << run;
            // v = P(y1, 2): one value per argument, then one per output.
            if (e->text == "v=P(y1,2)") {
                ASSERT_NE(e->functionReferences, nullptr);
                EXPECT_EQ(e->functionReferences->list.size(), 4u) << "after compile " << run;
            }
        }
    }
}

TEST_F(RoutineUnits, ModuleCallInsideADuplicateLoopCallsOncePerIndex)
{
    ExpectSolved("MODULE Sq(a : b)\n  b = a^2 + 1\nEND\n"
                 "DUPLICATE i=1,2\n  CALL Sq(i : y[i])\nEND\n");
    ExpectNear(Value("y[1]"), 2);
    ExpectNear(Value("y[2]"), 5);
    TModuleRec* m = ModuleList[1];
    EXPECT_EQ(m->callCount, 2);
    EXPECT_EQ(Var("@" + std::to_string(m->moduleNumber) + "\\3.a"), nullptr);
}

TEST_F(RoutineUnits, RoutinesThatCallEachOtherAreRefused)
{
    // g kept from the first compile lets f call it before g's header.
    ExpectSolved("FUNCTION g(x)\n  g := x\nEND\ny = g(1)\n");
    EXPECT_EQ(SolveError("FUNCTION f(x)\n  f := g(x)\nEND\nFUNCTION g(x)\n  g := f(x)\nEND\ny = f(1)\n"), 38);
}

TEST_F(RoutineUnits, ACompileStoppedInsideAModuleKeepsTheMainProgramsEquations)
{
    const std::string text = "x = 1\ny = 2\nMODULE m(a : b)\n  b = a\nEND\n";
    ExpectSolved(text);
    HEquation y = MainModule->equationList->next;
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(y->text, "y=2");
    EXPECT_NE(SolveError("x = 1\nMODULE m(a : b)\n  c = = 1\n  b = a\nEND\ny = 2\n"), 0);
    ExpectSolved(text);
    // The equation that waited aside while the Module was compiled is taken over.
    EXPECT_EQ(MainModule->equationList->next, y);
    ExpectNear(Value("y"), 2);
}

TEST_F(RoutineUnits, ACompileErrorInsideAnIfLeavesEveryStatementOneOwner)
{
    struct Case {
        const char* text;
        int error;
    };
    const Case cases[] = {
        {"FUNCTION f(x)\n  IF x < 5 THEN\n    f := 0\n  ELSE IF x < 10 THEN f := 1 ELSE f\n  ENDIF\nEND\ny = f(3)\n", 12},
        {"FUNCTION f(x)\n  IF x < 10 THEN f := 1 ELSE f\nEND\ny = f(3)\n", 12},
        {"FUNCTION f(x)\n  IF x < 10 THEN f ELSE f := 1\nEND\ny = f(3)\n", 12},
        {"FUNCTION f(x)\n  IF x < 5 THEN\n    f := 0\n  ELSE\n    IF x < 10 THEN f := 1 ELSE f := = 2\n  ENDIF\nEND\ny = f(3)\n", 13},
        {"FUNCTION f(x)\n  IF x < 5 THEN f := 0 ELSE IF x < 10 THEN f := 1 ELSE f\nEND\ny = f(3)\n", 12},
    };
    for (const Case& c : cases) {
        // The second compile takes over the first one's records, a New frees
        // them: neither may meet a record freed twice.
        EXPECT_EQ(SolveError(c.text), c.error) << c.text;
        EXPECT_EQ(SolveError(c.text), c.error) << c.text;
        ResetForNewProblem();
        ExpectSolved("FUNCTION f(x)\n  IF x < 10 THEN f := 1 ELSE f := 2\nEND\ny = f(3)\n");
        ExpectNear(Value("y"), 1);
        ResetForNewProblem();
    }
}

} // namespace
} // namespace kav
