#include "solver/single_unknown.h"

#include "tests/solver/test_problem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kav {
namespace {

using testing::TestProblem;

TEST(SingleUnknown, SolvesAnEquationAndTakesItsUnknownOut)
{
    TestProblem p;
    p.Var("x", 1);
    p.Var("y", 1);
    HEquation e = p.Eq("x 5 =");
    HEquation other = p.Eq("x y + 7 =");
    SolveOneUnknownPass();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_NEAR(p.V("x").value, 5, 1E-12L);
    EXPECT_NEAR(p.V("y").value, 2, 1E-12L);
    EXPECT_EQ(e->solvedSingly, 1);
    EXPECT_EQ(e->blockNumber, -1);
    EXPECT_EQ(other->blockNumber, -2);
    EXPECT_EQ(p.V("x").listPosition, -1);
    EXPECT_TRUE(p.m->unknownsList.empty());
    EXPECT_EQ(p.m->equationCount, 0);
    EXPECT_LT(std::fabs(e->relativeResidual), 1E-6L);
}

TEST(SingleUnknown, SquareRootByItsLimits)
{
    struct Case {
        real guess, lower, upper, root;
    } cases[] = {{1, 0, InfinityValue, 2}, {-1, -10, -1, -2}};
    for (const Case& c : cases) {
        TestProblem p;
        p.Var("x", c.guess, c.lower, c.upper);
        p.Eq("x 2 ^ 4 =");
        SolveOneUnknownPass();
        EXPECT_EQ(ErrorNumber, 0) << c.guess;
        EXPECT_NEAR(p.V("x").value, c.root, 1E-6L) << c.guess;
    }
}

TEST(SingleUnknown, ReversedChainIsNumberedInSolvingOrder)
{
    TestProblem p;
    p.Var("a", 0);
    p.Var("b", 0);
    p.Var("c", 0);
    HEquation ec = p.Eq("c b 1 + =");
    HEquation eb = p.Eq("b a 1 + =");
    HEquation ea = p.Eq("a 1 =");
    SolveOneUnknownPass();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(ea->blockNumber, -1);
    EXPECT_EQ(eb->blockNumber, -2);
    EXPECT_EQ(ec->blockNumber, -3);
    EXPECT_NEAR(p.V("c").value, 3, 1E-12L);

    // A later pass continues below the numbers already used.
    p.Var("d", 0);
    HEquation ed = p.Eq("d c 1 + =");
    SolveOneUnknownPass();
    EXPECT_EQ(ed->blockNumber, -4);
}

TEST(SingleUnknown, Errors)
{
    struct Case {
        const char* code;
        int error;
    } cases[] = {
        {"x x - 3 =", 55},  // the residual does not depend on x
        {"2 3 =", 21},      // no variable at all
        {"k 3 =", 22},      // its only variable is known
    };
    for (const Case& c : cases) {
        TestProblem p;
        p.Var("x", 1);
        p.Var("k", 3, -InfinityValue, InfinityValue, false);
        HEquation e = p.Eq(c.code);
        SolveOneUnknownPass();
        EXPECT_EQ(ErrorNumber, c.error) << c.code;
        EXPECT_EQ(p.m->lastEquation, e) << c.code;
    }
    TestProblem p;
    p.Var("x", 9, 0, 1);
    p.Eq("x 0.5 =");
    SolveOneUnknownPass();
    EXPECT_EQ(ErrorNumber, 52);
}

TEST(SingleUnknown, LeftToBlocking)
{
    struct Case {
        const char* name;
        const char* code;
    } cases[] = {
        {"TABLERUN#", "x @-6 ="},
        {"integration variable", "x t ="},
        {"two unknowns", "x y + 1 ="},
        {"integral", "x 2 ="},
        {"Module call", "x 2 ="},
        {"COMMON routine", "x 2 ="},
        {"guess from another variable", "x 2 ="},
    };
    for (const Case& c : cases) {
        TestProblem p;
        p.Var("x", 1);
        p.Var("y", 1);
        p.Var("t", 0);
        p.V("t").listPosition = -3;
        HEquation e = p.Eq(c.code);
        const std::string name = c.name;
        int integralDummy = 0;
        if (name == "integral")
            e->integrals = reinterpret_cast<TIntegralRec*>(&integralDummy);
        if (name == "Module call")
            e->moduleNumber = 1;
        if (name == "COMMON routine") {
            auto* routine = new TFunctionRec;
            routine->hasCommon = 1;
            FunctionTable[1] = routine;
            FunctionCount = 1;
            e->functionReferences = new TReferenceRec;
            e->functionReferences->kind = 1;
        }
        if (name == "guess from another variable")
            p.V("x").guessSource = static_cast<std::int16_t>(p.N("y"));
        SolveOneUnknownPass();
        EXPECT_EQ(ErrorNumber, 0) << c.name;
        EXPECT_EQ(e->solvedSingly, 0) << c.name;
        EXPECT_EQ(e->blockNumber, 0) << c.name;
        e->integrals = nullptr;
    }
}

TEST(SingleUnknown, RandomStartsAfterAFailure)
{
    // Error 23 from the guess brings eight random starts, each between -5 and
    // 5 times the guess; each attempt takes the next solve-order number.
    TestProblem p;
    p.Var("x", -1, -100, 100);
    HEquation e = p.Eq("x x * 1 + 0.5 =");  // x^2 + 1 = 0.5: no root at all
    p.fakes.random.values = {0.1L, 0.7L, 0.95L};
    SolveOneUnknownPass();
    EXPECT_EQ(ErrorNumber, 23);
    EXPECT_EQ(p.fakes.random.next, 8u);    // eight random starts after the first failure
    EXPECT_EQ(e->blockNumber, -9);          // every attempt takes a number
    EXPECT_EQ(e->solvedSingly, 0);
    EXPECT_EQ(IterationValuesLeft, 1);
}

TEST(SingleUnknown, EscapeStopsThePass)
{
    TestProblem p;
    p.Var("x", 1);
    p.Eq("x 5 =");
    UserStopFlag = true;
    SolveOneUnknownPass();
    EXPECT_EQ(ErrorNumber, 58);
    EXPECT_EQ(p.m->lastEquation, nullptr);
}

} // namespace
} // namespace kav
