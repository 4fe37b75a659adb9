// Problems with integrals solved from their text: the integration variable
// stepped from its lower to its upper limit with the blocks solved at every
// point, nested integration variables, the step control, the Integral Table
// rows written on the way, and the refusals.
#include "compiler/arrays.h"
#include "compiler/builtin_calls.h"
#include "compiler/sum_product.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/integral_opcodes.h"
#include "evaluator/math_runtime.h"
#include "solver/integral_stepping.h"
#include "tables/integral_table.h"
#include "tests/compiler/driver_fixture.h"
#include "variables/unit_system.h"

#include <cmath>

namespace kav::testing {
namespace {

class IntegralStepping : public DriverTest {
protected:
    static void SetUpTestSuite() { BuildFunctionTable(); }
    void SetUp() override
    {
        DriverTest::SetUp();
        savedOpcodes = OpcodeHandlers;
        savedIntegralValue = IntegralValueHandler;
        InstallBuiltinFunctionHandlers();
        InstallBuiltinFunctionCompilers();
        InstallArrayCompilers();
        InstallSumProductCompilers();
        InstallIntegralHandlers();
        InstallIntegralStepping();
    }
    void TearDown() override
    {
        FreeIntegralTable();
        RunIntegralTableDirective = nullptr;
        StepIntegrationVariables = nullptr;
        SumProductExpander = nullptr;
        IntegralCallCompiler = nullptr;
        ListRangeExpander = nullptr;
        BuiltinCallCompiler = nullptr;
        ComplexVariableCompiler = nullptr;
        RangeOperandCompiler = nullptr;
        ComputedSubscriptCompiler = nullptr;
        OpcodeHandlers = savedOpcodes;
        IntegralValueHandler = savedIntegralValue;
        DriverTest::TearDown();
    }
    void SolveOk(const std::string& text)
    {
        Solve(text);
        EXPECT_EQ(ErrorNumber, 0) << LoadMessageText(ErrorNumber) << ErrorText << LastBoxText();
        EXPECT_EQ(LastSolveSucceeded, 1) << LastBoxText();
    }
    TIntegralRec* FirstIntegral()
    {
        for (HEquation e = MainModule->equationList; e; e = e->next)
            if (e->integrals)
                return e->integrals;
        return nullptr;
    }

    decltype(OpcodeHandlers) savedOpcodes;
    HandlerOutcome (*savedIntegralValue)(EvaluationFrame&) = nullptr;
};

TEST_F(IntegralStepping, ALinearIntegrandIsIntegratedExactly)
{
    SolveOk("y = integral(2*t+1, t, 0, 2)");
    EXPECT_NEAR(static_cast<double>(Value("y")), 6.0, 1E-12);
    // The integration variable ends at the upper limit.
    EXPECT_EQ(Value("t"), 2);
}

TEST_F(IntegralStepping, AGivenStepIsCutAtTheUpperLimit)
{
    // The trapezoids of t^2 over the points 0, 3, 6, 9, 10.
    SolveOk("y = integral(t^2, t, 0, 10, 3)");
    EXPECT_NEAR(static_cast<double>(Value("y")), 1.5 * 9 + 1.5 * 45 + 1.5 * 117 + 0.5 * 181, 1E-9);
    ASSERT_NE(FirstIntegral(), nullptr);
    EXPECT_EQ(FirstIntegral()->steps, 5);

    // A positive step from 10 down to 0 is taken downwards.
    SolveOk("z = integral(1, s, 10, 0, 2)");
    EXPECT_NEAR(static_cast<double>(Value("z")), -10.0, 1E-12);
    EXPECT_EQ(FirstIntegral()->steps, 6);
}

TEST_F(IntegralStepping, AnInitialValueProblem)
{
    // y' = -y, y(0) = 1: y(1) = e^-1. The step control keeps the step at
    // most the largest fraction of the range (0.02): the trapezoid rule's
    // relative error is then about h^2/12.
    SolveOk("y = y0 + integral(dydt, t, 0, 1)\ndydt = -y\ny0 = 1");
    const double exact = std::exp(-1.0);
    EXPECT_NEAR(static_cast<double>(Value("y")), exact, 3E-5 * exact);
    // At most 100 steps: within 1E-5.
    IntegrationSettings.largestStepFraction = 0.01L;
    SolveOk("y = y0 + integral(dydt, t, 0, 1)\ndydt = -y\ny0 = 1");
    EXPECT_NEAR(static_cast<double>(Value("y")), exact, 1E-5 * exact);
    IntegrationSettings = TIntegrationSettings{};

    // With a fixed step each trapezoid multiplies y by (1 - h/2)/(1 + h/2).
    SolveOk("y = y0 + integral(dydt, t, 0, 1, 0.1)\ndydt = -y\ny0 = 1");
    const double trapezoid = std::pow(0.95 / 1.05, 10);
    EXPECT_NEAR(static_cast<double>(Value("y")), trapezoid, 1E-9);
    EXPECT_GT(std::fabs(trapezoid - exact), 1E-4);
}

// A lone integral with the automatic step and the shipped settings: its
// count of steps runs from the lower limit and a failed check redoes the
// second half. The values are those of tools/integral_reference.py, which
// steps the same rules with each point solved exactly (the Newton
// iteration's tolerance leaves about 1e-9).
TEST_F(IntegralStepping, ALoneIntegralsStepControl)
{
    struct Case {
        const char* text;
        const char* name;
        double expected, relative;
    };
    const Case cases[] = {
        {"q = integral(t^2, t, 0, 1)", "q", 0.333346052399, 1E-11},
        {"y = 1 + integral(-y, t, 0, 1)", "y", 0.36786940836, 1E-9},
        {"y = 1 + integral(-2*t*y, t, 0, 1)", "y", 0.367889922259, 1E-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IntegrationSettings = TIntegrationSettings{};
        SolveOk(c.text);
        EXPECT_NEAR(static_cast<double>(Value(c.name)), c.expected, c.expected * c.relative);
    }
}

// Coupled initial-value problems with the automatic step against solutions
// found apart from the program: Taylor-series integration to 25 digits
// (mpmath odefun) for Lotka-Volterra and Van der Pol, cos and sin for the
// oscillator, the complete elliptic integral for the pendulum's period, and
// the published values of Robertson's kinetics at t = 40 (Hairer and
// Wanner, Solving ODEs II, and the IVP test set).
TEST_F(IntegralStepping, CoupledSystemsAgainstPublishedSolutions)
{
    struct Check {
        const char* name;
        double expected, relative;
    };
    struct Case {
        const char* what;
        std::string text;
        real reduce;        // the reduce threshold; 0 keeps the default settings
        std::vector<Check> checks;
    };
    auto lotkaVolterra = [](const std::string& end) {
        return "x = 10 + integral(1.5*x - x*y, t, 0, " + end + ")\ny = 5 + integral(-3*y + x*y, t, 0, " + end +
               ")\nH = x - 3*ln(x) + y - 1.5*ln(y)";
    };
    const Case cases[] = {
        // Before the group was taken back as one: x = 0.146, y = 1.005.
        {"Lotka-Volterra to 15, default settings", lotkaVolterra("15"), 0,
         {{"x", 0.713751378097759, 1E-2}, {"y", 0.0754077962407947, 2E-2},
          // The invariant x - 3 ln x + y - 1.5 ln y at the start: 10 - 3 ln 10 + 5 - 1.5 ln 5.
          {"H", 15 - 3 * std::log(10.0) - 1.5 * std::log(5.0), 1E-3}}},
        {"Lotka-Volterra to 5, tight settings", lotkaVolterra("5"), 1E-6L,
         {{"x", 0.264186772118661, 2E-5}, {"y", 3.13413316106995, 2E-5}}},
        // The energy grew from 1 to 6.29 before.
        {"harmonic oscillator to 20", "x = 1 + integral(v, t, 0, 20)\nv = 0 + integral(-x, t, 0, 20)\nE = x^2 + v^2", 0,
         {{"E", 1, 1E-4}, {"x", std::cos(20.0), 1E-2}}},
        // One period 4 K(sin^2(theta0/2)) brings it back to its start.
        {"pendulum over one period", "theta = 1 + integral(w, t, 0, 6.69997566437045)\n"
                                     "w = 0 + integral(-sin(theta), t, 0, 6.69997566437045)", 1E-6L,
         {{"theta", 1, 1E-5}}},
        {"Van der Pol, mu = 1, to 10", "x = 2 + integral(v, t, 0, 10)\nv = 0 + integral((1 - x^2)*v - x, t, 0, 10)", 1E-5L,
         {{"x", -2.00834078257971, 1E-3}, {"v", 0.0329070658633241, 5E-2}}},
        {"Robertson to 40 with a given step", "y1 = 1 + integral(-0.04*y1 + 1e4*y2*y3, t, 0, 40, 1e-3)\n"
                                              "y2 = 0 + integral(0.04*y1 - 1e4*y2*y3 - 3e7*y2^2, t, 0, 40, 1e-3)\n"
                                              "y3 = 0 + integral(3e7*y2^2, t, 0, 40, 1e-3)", 0,
         {{"y1", 0.7158270687, 1E-6}, {"y2", 9.185534764E-6, 1E-4}, {"y3", 0.2841637457, 1E-6}}},
    };
    // Angles in radians.
    UnitSystem.SetRadians(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntegrationSettings = TIntegrationSettings{};
        if (c.reduce > 0) {
            IntegrationSettings.reduceThreshold = c.reduce;
            IntegrationSettings.increaseThreshold = c.reduce / 100;
            IntegrationSettings.smallestStepFraction = 1E-4L;
        }
        SolveOk(c.text);
        for (const Check& k : c.checks)
            EXPECT_NEAR(static_cast<double>(Value(k.name)), k.expected, std::fabs(k.expected) * k.relative) << k.name;
    }
    IntegrationSettings = TIntegrationSettings{};
    UnitSystem = FactoryUnitSystem();
}

// Where the step control cannot keep the error of a step within its
// tolerance even at the smallest step, the integration stops and says so;
// a jump or a zero of an integrand, which no step meets relative to its own
// increment, is passed.
TEST_F(IntegralStepping, AnErrorTheSmallestStepCannotMeetStopsTheIntegration)
{
    // Robertson's stiff kinetics to 1E5: before, "solved" with y1 = -40.8
    // (0.0179 is right); y1 + y2 + y3 = 1 kept the error out of sight.
    Solve("y1 = 1 + integral(-0.04*y1 + 1e4*y2*y3, t, 0, 1e5)\n"
          "y2 = 0 + integral(0.04*y1 - 1e4*y2*y3 - 3e7*y2^2, t, 0, 1e5)\n"
          "y3 = 0 + integral(3e7*y2^2, t, 0, 1e5)");
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_NE(LastSolveSucceeded, 1);
    EXPECT_NE(ErrorText.find("Integration over t stopped at t = "), std::string::npos) << ErrorText;
    EXPECT_NE(ErrorText.find("at the smallest step (2000 steps over the range)"), std::string::npos) << ErrorText;

    struct Case {
        const char* text;
        double expected;
    };
    const Case passed[] = {
        // A jump from 1 to 3 at t = 0.5.
        {"y = integral(if(t, 0.5, 1, 3, 3), t, 0, 1)", 2.0},
        // cos crosses zero three times.
        {"y = integral(cos(t), t, 0, 10)", std::sin(10.0)},
    };
    UnitSystem.SetRadians(true);
    for (const Case& c : passed) {
        SCOPED_TRACE(c.text);
        SolveOk(c.text);
        // The trapezoid over the jump is off by at most a quarter of the jump times the step.
        EXPECT_NEAR(static_cast<double>(Value("y")), c.expected, 3E-3);
    }
    UnitSystem = FactoryUnitSystem();
}

TEST_F(IntegralStepping, ASecondVariableIsSteppedAtEveryPointOfTheFirst)
{
    // u counts the points of s at every point of t.
    SolveOk("a = integral(1, t, 0, 3, 1)\nb = integral(1, s, 0, 2, 1)");
    EXPECT_NEAR(static_cast<double>(Value("a")), 3, 1E-12);
    EXPECT_NEAR(static_cast<double>(Value("b")), 2, 1E-12);
    EXPECT_EQ(MainModule->integrationSlotCount, 2);
}

TEST_F(IntegralStepping, RefusedProblems)
{
    Solve("a = integral(1, t, 0, 10, 1)\nb = integral(1, t, 0, 5, 1)");
    EXPECT_EQ(ErrorNumber, 332);

    Solve("x1 = integral(1, t1, 0, 1)\nx2 = integral(1, t2, 0, 1)\nx3 = integral(1, t3, 0, 1)\n"
          "x4 = integral(1, t4, 0, 1)\nx5 = integral(1, t5, 0, 1)\nx6 = integral(1, t6, 0, 1)\n"
          "x7 = integral(1, t7, 0, 1)");
    EXPECT_EQ(ErrorNumber, 316);
    EXPECT_EQ(MessageParams[1], "6");
}

TEST_F(IntegralStepping, IntegralTableRowsAreInterpolatedBetweenSolvedPoints)
{
    // As the $IntegralTable directive would: t and y with increment 0.5.
    RunIntegralTableDirective = [] {
        std::int32_t slots = 0;
        SetupIntegrationVariables(slots);
        TIntegrationSlotRec& s = MainModule->integrationSlots[1];
        const int t = FindVariableByName("t");
        const int y = FindVariableByName("y");
        s.tableColumnCount = 2;
        s.tableColumns[1] = static_cast<std::int16_t>(t);
        s.tableColumns[2] = static_cast<std::int16_t>(y);
        s.outputIncrement = 0.5L;
        std::vector<TIntegralTableColumn> columns(2);
        columns[0].variable = t;
        columns[1].variable = y;
        CreateIntegralTable(1, columns);
    };
    SolveOk("y = integral(2*t, t, 0, 10, 2)");
    ASSERT_TRUE(IntegralTable);
    const TIntegralTable& table = *IntegralTable;
    EXPECT_EQ(table.rowCount, 21);
    EXPECT_TRUE(table.gridOnWindow);
    EXPECT_EQ(MainModule->integrationSlots[1].tableRow, 21);
    // Solved at 0, 2, 4 ... with y = t^2 there; rows in between lie on the chords.
    for (int r = 1; r <= 21; ++r) {
        const double t = 0.5 * (r - 1);
        const double below = 2 * std::floor(t / 2);
        const double above = std::min(below + 2, 10.0);
        const double y = below * below + (t - below) * (above * above - below * below) / 2;
        EXPECT_NEAR(static_cast<double>(table.columns[0].values[r]), t, 1E-12) << r;
        EXPECT_NEAR(static_cast<double>(table.columns[1].values[r]), y, 1E-9) << r;
    }
}

} // namespace
} // namespace kav::testing
