#include "evaluator/interpreter.h"

#include "runtime/string_values.h"
#include "settings/child_windows.h"
#include "solver/newton.h"
#include "tables/table_services.h"
#include "tests/solver/test_problem.h"
#include "variables/constants.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>

namespace kav {
namespace {

using testing::ScopedOpcode;
using testing::TestProblem;

TEST(Interpreter, ResidualAndItsScale)
{
    TestProblem p;
    p.Var("x", 5);
    HEquation e = p.Eq("x 2 =");
    EXPECT_EQ(e->code, (std::vector<std::int32_t>{-2, 1, -1, 7}));
    EXPECT_EQ(p.Evaluate(e), 3);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(e->residualScale, 2);
    EXPECT_EQ(e->relativeResidual, 1.5L);
    EXPECT_EQ(p.m->lastEquation, e);

    p.V("x").value = 0;  // a zero side: scale 1, the relative residual is the residual
    EXPECT_EQ(p.Evaluate(e), -2);
    EXPECT_EQ(e->residualScale, 1);
    EXPECT_EQ(e->relativeResidual, -2);

    // A tiny scale leaves the residual unscaled.
    p.V("x").value = 2E-31L;
    HEquation tiny = p.Eq("x 1E-31 =");
    EXPECT_EQ(p.Evaluate(tiny), 2E-31L - 1E-31L);
    EXPECT_EQ(tiny->relativeResidual, 2E-31L - 1E-31L);
}

TEST(Interpreter, OperatorsFollowPostfixOrder)
{
    TestProblem p;
    p.Var("a", 7);
    p.Var("b", 2);
    struct Case {
        const char* code;
        real value;
    } cases[] = {
        {"a b - 1 + 0 =", 6},  {"a b / 0 =", 3.5L},     {"a neg b * 0 =", -14},
        {"a b ^ 0 =", CalcExp(2 * CalcLn(7))},    {"a b @4 + 0 =", 9},  // the argument separator is inert
        {"a @195 b @224 - 0 =", 5},                      // markers and unused codes are inert
    };
    for (const Case& c : cases) {
        HEquation e = p.Eq(c.code);
        EXPECT_EQ(p.Evaluate(e), c.value) << c.code;
        EXPECT_EQ(ErrorNumber, 0) << c.code;
    }
}

TEST(Interpreter, PowerRules)
{
    TestProblem p;
    p.Var("a");
    p.Var("b");
    struct Case {
        real a, b, value;
        int error;
    } cases[] = {
        {0, 0, 1, 0},     {0, -1, 0, 0},       {0, 3, 0, 0},
        {-2, 3, -8, 0},   {-2, -2, 0.25L, 0},  {-8, 1.0L / 3, 0, 5},
        {-2, 0, 1, 0},    {-1, 1E9L, 1, 0},    {-2, 4294967296.0L, 0, 5},  // no 32-bit exponent
        {2, 0.5L, CalcExp(0.5L * CalcLn(2)), 0},
        {-10, -5000, 0, 0},  // the product reaches 0 and stays there
    };
    HEquation e = p.Eq("a b ^ 0 =");
    for (const Case& c : cases) {
        ErrorNumber = 0;
        p.V("a").value = c.a;
        p.V("b").value = c.b;
        const real r = p.Evaluate(e);
        EXPECT_EQ(ErrorNumber, c.error) << c.a << "^" << c.b;
        if (c.error == 0) {
            EXPECT_EQ(r, c.value) << c.a << "^" << c.b;
        }
    }
}

TEST(Interpreter, DivisionByZeroIsErrorFourAndEndsTheEvaluation)
{
    TestProblem p;
    p.Var("x", 1);
    HEquation other = p.Eq("x 1 =");
    HEquation e = p.Eq("x 1 0 / =");
    e->residualScale = 77;
    p.Evaluate(other);
    p.Evaluate(e);
    EXPECT_EQ(ErrorNumber, 4);
    EXPECT_EQ(e->residualScale, 77);  // "=" never ran
    EXPECT_EQ(p.m->lastEquation, e);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO), 0);  // the fault is the equation's, not left behind
}

TEST(Interpreter, StackLimitAndLeftoverValues)
{
    TestProblem p;
    auto pushes = [&](int n) {
        std::string code;
        for (int i = 0; i < n; ++i)
            code += "1 ";
        for (int i = 1; i < n; ++i)
            code += "+ ";
        return code;
    };
    HEquation full = p.Eq(pushes(1010));
    EXPECT_EQ(p.Evaluate(full), 1010);
    EXPECT_EQ(ErrorNumber, 0);

    HEquation over = p.Eq(pushes(1011));
    p.Evaluate(over);
    EXPECT_EQ(ErrorNumber, 267);

    for (const char* code : {"1 2", "", "1 +", "1 2 = ="}) {
        ErrorNumber = 0;
        p.Evaluate(p.Eq(code));
        EXPECT_EQ(ErrorNumber, 9) << "'" << code << "'";
    }
}

TEST(Interpreter, ModuleArgumentBlockEndsTheCode)
{
    TestProblem p;
    p.Var("x", 4);
    HEquation e = p.Eq("x 3 = @-21 x x @-22");
    EXPECT_EQ(p.Evaluate(e), 1);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST(Interpreter, OperandsOfTheProgram)
{
    TestProblem p;
    p.Var("x");
    CurrentTableRun = 7;
    HEquation run = p.Eq("@-6 0 =");
    EXPECT_EQ(p.Evaluate(run), 7);

    auto c = std::make_unique<TConstantRec>();
    c->Name = "G#";
    c->SIValue = 9.80665L;
    c->EngValue = 32.174L;
    ConstantList.push_back(std::move(c));
    const auto position = static_cast<std::int32_t>(ConstantList.size() - 1);
    HEquation named = p.Eq("@-7 @" + std::to_string(position) + " 0 =");
    EXPECT_EQ(p.Evaluate(named), 9.80665L);
    UnitSystem.SetEnglishUnits(true);
    EXPECT_EQ(p.Evaluate(named), 32.174L);
    ConstantList.pop_back();

    HEquation tableName = p.Eq("@-8 0 =");  // no Parametric table: 0
    EXPECT_EQ(p.Evaluate(tableName), 0);

    HEquation text = p.Eq("x @-5 =");
    text->stringConstants.push_back(12);
    p.V("x").value = 12;
    EXPECT_EQ(p.Evaluate(text), 0);
}

TEST(Interpreter, TableNameIsTheCurrentParametricTable)
{
    TestProblem p;
    p.Var("s$");
    platform::testing::FakeChildWindow parametric(wkParametricTable);
    ChildWindows[wkParametricTable] = &parametric;
    TableTabCaption = [](int kind, std::int32_t tab) {
        return kind == 1 && tab == 2 ? std::string("Run B") : std::string("?");
    };
    CurrentTableNumber = [](int) -> std::int32_t { return 2; };
    HEquation e = p.Eq("s$ @-8 =");
    p.V("s$").value = 0;
    EXPECT_EQ(-p.Evaluate(e), StoreStringValue("Run B"));
    EXPECT_EQ(ErrorNumber, 0);
    TableTabCaption = nullptr;
    CurrentTableNumber = nullptr;
    ChildWindows[wkParametricTable] = nullptr;
}

TEST(Interpreter, RadiansMarkFollowsTheAngleUnit)
{
    TestProblem p;
    HEquation e = p.Eq("1 rad 0 =");
    UnitSystem.SetRadians(false);
    EXPECT_NEAR(p.Evaluate(e), 57.2957795130823208768L, 1E-17L);  // 180/pi itself
    UnitSystem.SetRadians(true);
    EXPECT_EQ(p.Evaluate(e), 1);
}

TEST(Interpreter, MissingFamiliesStopWithAnErrorNotAValue)
{
    TestProblem p;
    p.Var("x", 2);
    HEquation e = p.Eq("x x @228 =");  // w = sin(x) before its family exists
    p.Evaluate(e);
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_NE(ErrorText.find("228"), std::string::npos);
    EXPECT_EQ(p.m->lastEquation, e);

    ErrorNumber = 0;
    p.Evaluate(p.Eq("@-3 @1 0 ="));  // a routine's local outside any routine family
    EXPECT_EQ(ErrorNumber, 100);
}

HandlerOutcome WarnAndPass(EvaluationFrame&, std::int32_t)
{
    ErrorNumber = -900;
    return HandlerOutcome::Continue;
}

TEST(Interpreter, WarningsLetTheEvaluationFinish)
{
    TestProblem p;
    ScopedOpcode warn(210, WarnAndPass);
    p.Var("x", 3);
    HEquation e = p.Eq("x @210 1 =");
    EXPECT_EQ(p.Evaluate(e), 2);
    EXPECT_EQ(ErrorNumber, -900);
    EXPECT_EQ(WarningEquation, e);

    HEquation other = p.Eq("x 1 =");  // the warning stands while other equations run
    EXPECT_EQ(p.Evaluate(other), 2);
    EXPECT_EQ(ErrorNumber, -900);
    EXPECT_EQ(WarningEquation, e);

    PendingHelpContext = 5;
    HEquation plain = p.Eq("x 3 =");
    e->code = plain->code;  // the same equation again, now without the warning
    e->constants = plain->constants;
    EXPECT_EQ(p.Evaluate(e), 0);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(PendingHelpContext, 0);
    EXPECT_EQ(WarningEquation, nullptr);
}

HandlerOutcome EndWithMarker(EvaluationFrame& f, std::int32_t)
{
    ErrorNumber = 300;
    f.result = ErrorMarkerValue;
    return HandlerOutcome::EndEvaluation;
}

TEST(Interpreter, AHandlerCanEndTheEvaluation)
{
    TestProblem p;
    ScopedOpcode end(244, EndWithMarker);
    p.Var("x", 3);
    HEquation caller = p.Eq("x 1 =");
    p.Evaluate(caller);
    HEquation e = p.Eq("x @244 1 =");
    EXPECT_EQ(p.Evaluate(e), ErrorMarkerValue);
    EXPECT_EQ(ErrorNumber, 300);
    EXPECT_EQ(e->residualScale, 0);
}

TEST(Interpreter, StatementsOfLibraryRoutinesKeepTheCallingEquationAsPlace)
{
    TestProblem p;
    p.Var("x", 1);
    HEquation caller = p.Eq("x 1 =");
    p.Evaluate(caller);
    auto* routine = new TFunctionRec;
    routine->fromLibrary = 1;
    FunctionTable[1] = routine;
    FunctionCount = 1;
    TEquationRec statement;
    p.Compile("x 2 =", statement);
    EXPECT_EQ(EvaluateEquation(&statement, 1), -1);
    EXPECT_EQ(OpenFunctionIndex, 1);
    EXPECT_EQ(p.m->lastEquation, caller);
    routine->fromLibrary = 0;
    EvaluateEquation(&statement, 1);
    EXPECT_EQ(p.m->lastEquation, &statement);
    p.m->lastEquation = nullptr;
}

TEST(Interpreter, UnsetLocalValueBytes)
{
    std::uint8_t bytes[10];
    PutReal80(bytes, UnsetLocalValue);
    const std::uint8_t expected[10] = {0x70, 0x07, 0xD0, 0x7D, 0x02, 0xFA, 0xB3, 0x88, 0xC0, 0xBE};
    EXPECT_EQ(std::memcmp(bytes, expected, 10), 0);
    EXPECT_NEAR(UnsetLocalValue, -9.99999E-97L, 1E-105L);
}

TEST(Interpreter, EscapeStopsBeforeTheCodeRuns)
{
    TestProblem p;
    p.Var("x", 1);
    p.fakes.clock.Advance(1000);
    p.fakes.host.keys.push_back(platform::KeyMessage::EscapeDown);
    HEquation e = p.Eq("x 1 =");
    p.Evaluate(e);
    EXPECT_EQ(ErrorNumber, 58);
}

// Residual wrapper: floating-point faults of an evaluation become errors.
HandlerOutcome InvalidOperation(EvaluationFrame& f, std::int32_t)
{
    volatile real x = -1;
    f.Top() = std::sqrt(static_cast<real>(x));
    return HandlerOutcome::Continue;
}

HandlerOutcome ZeroDivision(EvaluationFrame& f, std::int32_t)
{
    volatile real zero = 0;
    f.Top() = 1 / static_cast<real>(zero);
    return HandlerOutcome::Continue;
}

TEST(ResidualWrapper, FaultsBecomeErrorNumbers)
{
    TestProblem p;
    p.Var("x", 1E3000L);
    ScopedOpcode invalid(230, InvalidOperation);
    ScopedOpcode zero(231, ZeroDivision);
    struct Case {
        const char* code;
        int error;
    } cases[] = {
        {"x @230 0 =", 317},
        {"x @231 0 =", 318},
        {"x x * 0 =", 319},  // an overflow no longer escapes
        {"x 2 ^ 0 =", 319},
        {"x 1E-3000 / 0 =", 4},  // a fault of the equation's own division stays error 4
        {"x 2 * 0 =", 0},
    };
    for (const Case& c : cases) {
        ErrorNumber = 0;
        const real r = EvaluateResidual(p.Eq(c.code));
        EXPECT_EQ(ErrorNumber, c.error) << c.code;
        if (c.error > 300) {
            EXPECT_EQ(r, 1) << c.code;
        }
    }
}

TEST(ResidualWrapper, KeepsTheCallersFlags)
{
    TestProblem p;
    p.Var("x", 1E3000L);
    HEquation overflow = p.Eq("x x * 0 =");
    HEquation fine = p.Eq("x 0 =");
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_INVALID);
    EvaluateResidual(overflow);
    EXPECT_EQ(ErrorNumber, 319);
    EXPECT_NE(std::fetestexcept(FE_INVALID), 0);
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), 0);
    ErrorNumber = 0;
    EvaluateResidual(fine);  // a fault standing before the evaluation is not the equation's
    EXPECT_EQ(ErrorNumber, 0);
    std::feclearexcept(FE_ALL_EXCEPT);
    ErrorNumber = 0;
    EvaluateResidual(overflow);  // with none standing, the equation's own faults do not stay
    EXPECT_EQ(ErrorNumber, 319);
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
}

// A power is remembered per "^" of an equation, so that evaluating again
// with the same values takes it from memory, and in a memory that every "^"
// shares, so that another "^" raising the same base to the same exponent
// takes it too; a power that faulted is never taken from memory, so it
// faults again, at its own "^" and at any other.
TEST(ResidualWrapper, RememberedPowersAreExactAndFaultsRepeat)
{
    TestProblem p;
    p.Var("x", 1.7L);
    p.Var("a", 1E-4900L);
    p.Var("b", 1E4929L);  // b ln a overflows to -infinity: exp gives 0, with the overflow raised
    HEquation power = p.Eq("x 4 ^ x 0.3 ^ + 0 =");
    HEquation faulting = p.Eq("a b ^ 0 =");
    HEquation alsoFaulting = p.Eq("a b ^ 1 + 0 =");
    HEquation samePowers = p.Eq("x 0.3 ^ x 4 ^ + 0 =");
    const real first = EvaluateResidual(power);
    p.V("x").value = 1.7000017L;
    const real other = EvaluateResidual(power);
    p.V("x").value = 1.7L;
    const real again = EvaluateResidual(power);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_EQ(first, std::exp(4 * std::log(1.7L)) + std::exp(0.3L * std::log(1.7L)));
    EXPECT_EQ(EvaluateResidual(samePowers), first);  // the other order of the sum gives the same bits
    for (int k = 0; k < 2; ++k) {
        ErrorNumber = 0;
        EvaluateResidual(faulting);
        EXPECT_EQ(ErrorNumber, 319) << k;
        ErrorNumber = 0;
        EvaluateResidual(alsoFaulting);
        EXPECT_EQ(ErrorNumber, 319) << k;
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    ErrorNumber = 0;
}

TEST(Interpreter, EscapeIsNoticedWithinThirtyTwoEvaluations)
{
    TestProblem p;
    p.Var("x", 1);
    HEquation e = p.Eq("x 1 =");
    p.Evaluate(e);  // the first evaluation polls
    p.fakes.clock.Advance(1000);
    p.fakes.host.keys.push_back(platform::KeyMessage::EscapeDown);
    int evaluations = 0;
    while (ErrorNumber == 0 && evaluations < 100) {
        p.Evaluate(e);
        ++evaluations;
    }
    EXPECT_EQ(ErrorNumber, 58);
    EXPECT_LE(evaluations, 32);
}

// Complex evaluation.
class ComplexInterpreter : public ::testing::Test {
protected:
    TestProblem p;
    void SetUp() override { p.m->complexMode = 1; }
};

TEST_F(ComplexInterpreter, ProductQuotientAndBalancing)
{
    // A complex variable is pushed as its real part (-2) and its imaginary part (-12).
    p.Var("x", 0);
    p.Var("xi", 1);
    // x = (1 + 2i) * (3 + 4i) = -5 + 10i: its real-part and imaginary-part equations.
    HEquation re = p.Eq("x im:xi 1 2 i * + 3 4 i * + * =");
    HEquation im = p.Eq("x im:xi 1 2 i * + 3 4 i * + * =");
    im->imaginaryPart = 1;
    EXPECT_EQ(p.Evaluate(re), 5);
    EXPECT_EQ(re->residualScale, 1);  // the real left side is 0
    EXPECT_EQ(p.Evaluate(im), -9);
    EXPECT_EQ(im->residualScale, 10);  // the imaginary sides decide the scale
    EXPECT_EQ(im->relativeResidual, -0.9L);
    EXPECT_EQ(im->imaginaryVariableMark, 0);
    EXPECT_EQ(ErrorNumber, 0);

    HEquation quotient = p.Eq("x im:xi 1 2 i * + 3 4 i * + / =");
    EXPECT_NEAR(p.Evaluate(quotient), -0.44L, 1E-18L);
    EXPECT_EQ(ErrorNumber, 0);
    HEquation byZero = p.Eq("x im:xi 1 i + 0 / =");
    p.Evaluate(byZero);
    EXPECT_EQ(ErrorNumber, 4);
}

TEST_F(ComplexInterpreter, PowerOfZeroIsZero)
{
    p.Var("x", 0);
    p.Var("xi", 0);
    HEquation e = p.Eq("x im:xi 0 1 i + ^ =");
    EXPECT_EQ(p.Evaluate(e), 0);
    EXPECT_EQ(ErrorNumber, 0);
    HEquation square = p.Eq("x im:xi i 2 ^ =");  // i^2 = -1
    EXPECT_NEAR(p.Evaluate(square), 1, 1E-15L);
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(ComplexInterpreter, DegreesMarkFollowsTheAngleUnit)
{
    p.Var("x", 0);
    HEquation e = p.Eq("30 deg x =");
    UnitSystem.SetRadians(true);
    EXPECT_NEAR(p.Evaluate(e), 0.523598775598298873077L, 1E-18L);
    UnitSystem.SetRadians(false);
    EXPECT_EQ(p.Evaluate(e), 30);
}

TEST_F(ComplexInterpreter, ImaginaryPartEquations)
{
    p.Var("z", 3);
    // z_i = 2 written as its imaginary-part equation: the code starts with the imaginary part.
    HEquation e = p.Eq("im:z 2 =");
    e->imaginaryPart = 1;
    EXPECT_EQ(p.Evaluate(e), 1);
    EXPECT_EQ(e->imaginaryVariableMark, 1);
    EXPECT_EQ(ErrorNumber, 0);
}

} // namespace
} // namespace kav
