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
