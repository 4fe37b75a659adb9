// Equations of plain arithmetic run from their decoded form; it must give
// exactly what the word by word loop gives: the same value bits, error
// number, residual scale, relative residual, fault flags and warning
// equation, on values that fault (zero divisors, overflows, invalid
// operations, negative bases, logarithms of negative numbers) as on values
// that do not. The memory of powers may hold other entries (an evaluation
// that faults runs again on the full interpreter), but every entry must be
// the power itself, computed without a fault; so must every entry of the
// memory that all "^" share.
#include "evaluator/interpreter.h"

#include "evaluator/math_runtime.h"
#include "runtime/fault_flags.h"
#include "tests/solver/test_problem.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kav {
namespace {

using testing::ScopedOpcode;
using testing::Bits;
using testing::TestProblem;

struct Outcome {
    std::string value, scale, relative;
    int error = 0;
    int flags = 0;
    bool units = false;
    bool warning = false;  // the equation became the warning equation
    bool placed = false;   // the equation is the module's current one

    bool operator==(const Outcome&) const = default;
};

std::string Describe(const Outcome& o)
{
    std::string s = "value " + o.value + " scale " + o.scale + " relative " + o.relative + " error " +
                    std::to_string(o.error) + " flags " + std::to_string(o.flags) + (o.units ? " units" : "") +
                    (o.warning ? " warning" : "") + (o.placed ? " placed" : "");
    return s;
}

int saidClearCount = 0;  // evaluations that said the flags were clear on return

Outcome Evaluate(TestProblem& p, HEquation e, bool decoded, int errorBefore)
{
    DecodedEvaluation = decoded;
    ErrorNumber = errorBefore;
    WarningEquation = nullptr;
    UnitSettingsUsed = false;
    p.m->lastEquation = nullptr;
    std::feclearexcept(FE_ALL_EXCEPT);
    FaultFlagsClearAtExit = false;
    const real value = EvaluateEquation(e, 0);
    const bool saidClear = FaultFlagsClearAtExit;
    Outcome o;
    o.flags = RaisedFaultFlags();
    // The caller skips its own reading of the flags on this word.
    if (saidClear)
        EXPECT_EQ(o.flags, 0) << "the flags were said to be clear";
    saidClearCount += saidClear;
    std::feclearexcept(FE_ALL_EXCEPT);
    o.value = Bits(value);
    o.scale = Bits(e->residualScale);
    o.relative = Bits(e->relativeResidual);
    o.error = ErrorNumber;
    o.units = UnitSettingsUsed;
    o.warning = WarningEquation == e;
    o.placed = p.m->lastEquation == e;
    DecodedEvaluation = true;
    ErrorNumber = 0;
    WarningEquation = nullptr;
    return o;
}

// Postfix code of a random expression over the variables, ending in "=".
// pushes of 10 choices push an operand once the stack holds two: more make
// deeper stacks.
std::string RandomCode(std::mt19937_64& g, int variables, int pushes = 4, int longest = 14)
{
    static const char* functions[] = {"@225", "@226", "@227", "@228", "@229", "@230", "@231", "@232",
                                      "@235", "@236", "@237", "@238", "@239", "@240"};
    static const char* binary[] = {"+", "-", "*", "/", "^"};
    static const char* numbers[] = {"0", "2", "0.5", "4", "3", "1E4000", "1E-4000", "10000.5", "1.5"};
    std::string code;
    int depth = 0;
    const int length = 1 + static_cast<int>(g() % static_cast<std::uint64_t>(longest));
    for (int k = 0; k < length || depth < 2; ++k) {
        const int choice = static_cast<int>(g() % 10);
        if (depth < 2 || choice < pushes) {
            if (g() % 3 == 0)
                code += std::string(numbers[g() % 9]) + " ";
            else
                code += "v" + std::to_string(g() % static_cast<std::uint64_t>(variables)) + " ";
            ++depth;
        } else if (choice < 7) {
            code += std::string(binary[g() % 5]) + " ";
            --depth;
        } else if (choice == 7) {
            code += "neg ";
        } else if (choice == 8) {
            code += std::string(functions[g() % 14]) + " ";
        } else {
            code += "@4 ";  // an argument separator: no effect
        }
    }
    while (depth > 2) {
        code += std::string(binary[g() % 5]) + " ";
        --depth;
    }
    return code + "=";
}

TEST(DecodedEvaluation, GivesTheBitsOfTheFullInterpreter)
{
    TestProblem p;
    std::vector<std::unique_ptr<ScopedOpcode>> handlers;
    for (std::int32_t op = OpElementaryFirst; op <= OpElementaryLast; ++op)
        if (op != OpListFunction && op != OpArrayElement)
            handlers.push_back(std::make_unique<ScopedOpcode>(op, RunElementary));
    constexpr int kVariables = 4;
    for (int i = 0; i < kVariables; ++i)
        p.Var("v" + std::to_string(i));
    const real values[] = {0, -0.0L, 1, -1, 2, -2, 0.5L, -3.5L, 1E-4000L, 1E4000L, -1E4000L, 1E30L, 7,
                           std::numeric_limits<real>::infinity(), -std::numeric_limits<real>::infinity(),
                           std::numeric_limits<real>::quiet_NaN(), 350, 1E-30L, 11000};
    std::mt19937_64 g(4141);
    int decodedRuns = 0, faults = 0, errors = 0;
    for (int trial = 0; trial < 1800; ++trial) {
        // The last trials make deep stacks, whose values pass through the slots.
        const std::string code = trial < 1500 ? RandomCode(g, kVariables) : RandomCode(g, kVariables, 7, 24);
        // Two equations of the same code: one for each way, so that each keeps its own power memory.
        HEquation full = p.Eq(code), decoded = p.Eq(code);
        for (int round = 0; round < 6; ++round) {
            for (int i = 0; i < kVariables; ++i)
                p.V("v" + std::to_string(i)).value =
                    g() % 3 == 0 ? static_cast<real>(static_cast<int>(g() % 5)) : values[g() % std::size(values)];
            const int errorBefore = g() % 5 == 0 ? -900 : 0;
            const Outcome a = Evaluate(p, full, false, errorBefore);
            const Outcome b = Evaluate(p, decoded, true, errorBefore);
            ASSERT_EQ(Describe(a), Describe(b)) << code << " round " << round;
            std::vector<TEquationRec::TPowerMemo> memos(full->powerMemos);
            memos.insert(memos.end(), decoded->powerMemos.begin(), decoded->powerMemos.end());
            if (decoded->decoded)
                memos.insert(memos.end(), decoded->decoded->Memos(), decoded->decoded->Memos() + decoded->decoded->powerSites);
            memos.push_back(RecentPowerMemory());
            for (const TEquationRec::TPowerMemo& memo : memos)
                    for (int k = 0; k < memo.filled; ++k) {
                        std::feclearexcept(FE_ALL_EXCEPT);
                        const real power = CalcExp(memo.exponent[k] * CalcLn(memo.base[k]));
                        ASSERT_EQ(RaisedFaultFlags(), 0) << code;
                        ASSERT_EQ(Bits(power), Bits(memo.value[k])) << code;
                    }
            faults += a.flags != 0;
            errors += a.error > 0;
        }
        decodedRuns += decoded->decoded && decoded->decoded->state == 1;
    }
    // The trials reached the decoded form, faults and errors.
    EXPECT_GT(decodedRuns, 1000);
    EXPECT_GT(saidClearCount, 1000);
    EXPECT_GT(faults, 300);
    EXPECT_GT(errors, 300);
}

// Code the decoded form does not take runs on the full interpreter as before.
TEST(DecodedEvaluation, LeavesOtherCodeToTheFullInterpreter)
{
    TestProblem p;
    p.Var("x", 3);
    const char* codes[] = {
        "x 2",              // two values left: error 9
        "x 2 + =",          // too few values for "="
        "x 30 rad 0 =",     // a marked number
        "x @-6 =",          // TABLERUN#
        "x 1 @241 =",       // a function that is not installed
    };
    for (const char* code : codes) {
        HEquation a = p.Eq(code), b = p.Eq(code);
        const Outcome full = Evaluate(p, a, false, 0);
        const Outcome decoded = Evaluate(p, b, true, 0);
        EXPECT_EQ(Describe(full), Describe(decoded)) << code;
        ASSERT_TRUE(b->decoded) << code;
        EXPECT_EQ(b->decoded->state, -1) << code;
    }
}

// Faults whose infinity or NaN a later operation hides (a divisor, a power
// found in memory), values that are not finite, and a scale left by an
// earlier evaluation: each case must end as on the full interpreter.
TEST(DecodedEvaluation, HiddenFaultsEndAsOnTheFullInterpreter)
{
    TestProblem p;
    p.Var("v0");
    p.Var("v1");
    const real infinity = std::numeric_limits<real>::infinity();
    const real nan = std::numeric_limits<real>::quiet_NaN();
    struct Case {
        const char* code;
        real values[2][2];  // v0 and v1 of the first evaluation, then of the second
        real scaleBefore;   // the scale an earlier evaluation left
    };
    const Case cases[] = {
        {"1 v0 v1 * / 0 =", {{1E4000L, 1E4000L}, {1E4000L, 1E4000L}}, 1},  // the product overflows; 1 over it is 0
        {"1 v0 v1 - / 0 =", {{infinity, infinity}, {infinity, infinity}}, 1},  // inf - inf is a NaN, and the quotient too
        {"v0 v1 / 0 =", {{1, infinity}, {1, infinity}}, 1},  // a finite value over an infinity: 0, with no fault
        // inf^-1 = exp(-inf) = 0 without a fault, so it is remembered; then
        // an overflow to an infinity finds it in memory.
        {"v0 v0 * v1 ^ 0 =", {{infinity, -1}, {1E3000L, -1}}, 1},
        {"v0 v1 ^ v0 v1 ^ + 0 =", {{2, 1E4000L}, {2, 1E4000L}}, 1},  // an overflowing power, computed twice
        {"v0 v1 +", {{1, 2}, {1, 2}}, nan},  // no "=": the scale is the earlier one, a NaN
        {"v0 v1 +", {{1, 2}, {1, 2}}, 1E-40L},  // ... or one too small to divide by
        {"v0 v1 * 0 =", {{1E3000L, 1E3000L}, {1E3000L, 1E3000L}}, 1},  // an overflow to the result
        {"v0 v1 * 1 =", {{3, 4}, {3, 4}}, 1},  // nothing to hide
    };
    for (const Case& c : cases) {
        HEquation full = p.Eq(c.code), decoded = p.Eq(c.code);
        for (int round = 0; round < 2; ++round) {
            p.V("v0").value = c.values[round][0];
            p.V("v1").value = c.values[round][1];
            full->residualScale = decoded->residualScale = c.scaleBefore;
            const Outcome a = Evaluate(p, full, false, 0);
            const Outcome b = Evaluate(p, decoded, true, 0);
            EXPECT_EQ(Describe(a), Describe(b)) << c.code << " round " << round;
            ASSERT_TRUE(decoded->decoded) << c.code;
            EXPECT_EQ(decoded->decoded->state, 1) << c.code;
        }
    }
}

// A decoded form stands for the code it was made from: code made anew is decoded anew.
TEST(DecodedEvaluation, FollowsNewCode)
{
    TestProblem p;
    p.Var("x", 3);
    HEquation e = p.Eq("x 2 =");
    EXPECT_EQ(p.Evaluate(e), 1);
    e->code.clear();
    e->constants.clear();
    e->code.shrink_to_fit();
    p.Compile("x 2 * 1 =", *e);
    EXPECT_EQ(p.Evaluate(e), 5);
    EXPECT_EQ(e->residualScale, 1);
}

} // namespace
} // namespace kav
