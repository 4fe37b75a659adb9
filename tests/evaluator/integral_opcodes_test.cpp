// INTEGRAL and IntegralValue at run time: the call's record found by its
// serial number, the limits and step taken into the integration slot at the
// first point, the checks at later points, the Integral Table sized for a
// solve, and IntegralValue read from the rows written so far.
#include "compiler/arrays.h"
#include "compiler/builtin_calls.h"
#include "compiler/check_solve.h"
#include "compiler/integrals.h"
#include "compiler/sum_product.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/integral_opcodes.h"
#include "evaluator/interpreter.h"
#include "evaluator/math_runtime.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "tables/integral_table.h"
#include "tests/compiler/compiler_fixture.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

class IntegralOpcodes : public testing::CompilerTest {
protected:
    static void SetUpTestSuite() { BuildFunctionTable(); }
    void SetUp() override
    {
        CompilerTest::SetUp();
        savedOpcodes = OpcodeHandlers;
        savedIntegralValue = IntegralValueHandler;
        InstallBuiltinFunctionCompilers();
        InstallBuiltinFunctionHandlers();
        InstallArrayCompilers();
        InstallSumProductCompilers();
        InstallIntegralHandlers();
        IntegrationSettings = TIntegrationSettings{};
        BeginCompile();
    }
    void TearDown() override
    {
        OpcodeHandlers = savedOpcodes;
        IntegralValueHandler = savedIntegralValue;
        SumProductExpander = nullptr;
        IntegralCallCompiler = nullptr;
        ListRangeExpander = nullptr;
        FreeIntegralTable();
        CheckOnlyMode = false;
        CurrentTableRun = 0;
        CompilerTest::TearDown();
    }
    HEquation CompileOk(const std::string& line)
    {
        HEquation eq = Compile(line);
        EXPECT_EQ(ErrorNumber, 0) << line << ": " << LoadMessageText(ErrorNumber) << ErrorText;
        return eq;
    }
    // Compiles the lines and registers the integration slots as a solve does.
    std::vector<HEquation> Problem(const std::vector<std::string>& lines)
    {
        std::vector<HEquation> eqs;
        for (const std::string& l : lines)
            eqs.push_back(CompileOk(l));
        std::int32_t slots = 0;
        SetupIntegrationVariables(slots);
        // A solve starts without limits from earlier solves.
        for (int d = 1; d <= kMaxIntegrationSlots; ++d) {
            Slot(d).firstLowerLimit = NotSetValue;
            Slot(d).firstUpperLimit = NotSetValue;
        }
        return eqs;
    }
    real Evaluate(HEquation eq)
    {
        ErrorNumber = 0;
        return EvaluateEquation(eq, 0);
    }
    TIntegrationSlotRec& Slot(int d) { return MainModule->integrationSlots[d]; }

    decltype(OpcodeHandlers) savedOpcodes;
    HandlerOutcome (*savedIntegralValue)(EvaluationFrame&) = nullptr;
};

TEST_F(IntegralOpcodes, RowsOfTheIntegralTable)
{
    struct Case {
        real lower, upper;
        bool automatic;
        real step, increment;
        std::int32_t rows;
        real newIncrement;
    } cases[] = {
        {0, 10, false, 0.5L, 0, 21, 0.5L},      // one row per given step
        {0, 10, true, -999, 0, 101, 0.1L},      // 101 rows when the step varies
        {0, 10, true, -999, 0.25L, 41, 0.25L},  // an output increment is kept
        {0, 1E6L, false, 1, 0, 5001, 200},      // at most 5001 rows
        {0, 10, false, 3, 0, 4, 10.0L / 3},     // rows spread over the range
        {0, 1, false, 5, 0, 2, 1},              // at least 2 rows
        {10, 0, false, 0.5L, 0, 21, -0.5L},     // downwards
    };
    for (const Case& c : cases) {
        real increment = c.increment;
        EXPECT_EQ(IntegralTableRows(c.lower, c.upper, c.automatic, c.step, increment), c.rows) << c.upper << " " << c.step;
        EXPECT_NEAR(static_cast<double>(increment), static_cast<double>(c.newIncrement), 1E-15) << c.upper;
    }
}

TEST_F(IntegralOpcodes, TheFirstPointTakesTheLimitsAndTheStepFromTheCall)
{
    auto eqs = Problem({"y = integral(2*t+1, t, 0, 10, 0.5)"});
    Var("y")->value = 0;
    Var("t")->value = 7;
    EXPECT_EQ(Evaluate(eqs[0]), 0);  // y - 0: nothing accumulated yet
    EXPECT_EQ(ErrorNumber, 0) << ErrorText;
    // The integrand ran before the call moved t to the lower limit; the next
    // evaluation sees the lower limit.
    EXPECT_EQ(eqs[0]->integrals->currentIntegrand, 15);
    Evaluate(eqs[0]);
    const TIntegrationSlotRec& s = Slot(1);
    EXPECT_EQ(s.lowerLimit, 0);
    EXPECT_EQ(s.upperLimit, 10);
    EXPECT_EQ(s.step, 0.5L);
    EXPECT_EQ(s.currentValue, 0);
    EXPECT_EQ(s.firstLowerLimit, 0);
    EXPECT_EQ(s.firstUpperLimit, 10);
    EXPECT_EQ(Var("t")->value, 0);
    EXPECT_EQ(eqs[0]->integrals->currentIntegrand, 1);  // 2*0+1
    EXPECT_EQ(eqs[0]->integrals->slot, 1);

    // After a step has been accumulated the trapezoid of the next one is added.
    AccumulateIntegralStep(*eqs[0]->integrals);
    Var("t")->value = 0.5L;
    Var("y")->value = 0;
    EXPECT_EQ(Evaluate(eqs[0]), -(1 + 2) * 0.5L / 2);
}

TEST_F(IntegralOpcodes, AnAutomaticStepIsAFractionOfTheRange)
{
    auto eqs = Problem({"y = integral(1, t, 2, 12)"});
    Evaluate(eqs[0]);
    EXPECT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(Slot(1).step, 10 * (IntegrationSettings.largestStepFraction / 2));
}

TEST_F(IntegralOpcodes, AStepThatLooksLikeASerialNumberIsAStep)
{
    // The step 88885 lies among the serial numbers; the call's form decides.
    auto eqs = Problem({"y = integral(2*t+1, t, 0, 10, 88885)"});
    Evaluate(eqs[0]);
    EXPECT_EQ(ErrorNumber, 0) << LoadMessageText(ErrorNumber);
    EXPECT_EQ(Slot(1).step, 88885);

    // The first call's step is the second call's serial number: each call
    // still keeps its own integrand.
    eqs = Problem({"z = integral(t+5, t, 0, 1, 88882) + integral(3, t, 0, 1, 88881)"});
    Evaluate(eqs[0]);
    EXPECT_EQ(ErrorNumber, 0) << LoadMessageText(ErrorNumber);
    const TIntegralRec* first = eqs[0]->integrals;
    EXPECT_EQ(first->currentIntegrand, 5);
    EXPECT_EQ(first->next->currentIntegrand, 3);
}

TEST_F(IntegralOpcodes, LimitsOfOneVariableMustAgreeAndStayPut)
{
    auto eqs = Problem({"a = integral(1, t, 0, 10, 1) + integral(2, t, 0, 5, 1)"});
    Evaluate(eqs[0]);
    EXPECT_EQ(ErrorNumber, 332);

    FreeEquationList(MainModule->equationList);
    BeginCompile();
    eqs = Problem({"b = integral(1, s, 0, u, 1)"});
    Var("u")->value = 4;
    Evaluate(eqs[0]);
    EXPECT_EQ(ErrorNumber, 0) << LoadMessageText(ErrorNumber);
    AccumulateIntegralStep(*eqs[0]->integrals);
    Evaluate(eqs[0]);
    EXPECT_EQ(ErrorNumber, 0);
    Var("u")->value = 4 + 1E-11L;
    Evaluate(eqs[0]);
    EXPECT_EQ(ErrorNumber, 332);
}

TEST_F(IntegralOpcodes, RefusedEvaluations)
{
    // Over table runs, outside a table run.
    CheckOnlyMode = true;
    auto eqs = Problem({"y = integral(f, t)"});
    Evaluate(eqs[0]);
    EXPECT_EQ(ErrorNumber, 43);

    // A call whose variable has no slot.
    CheckOnlyMode = false;
    eqs = Problem({"w = integral(1, r, 0, 1)"});
    MainModule->integrationSlotCount = 0;
    Evaluate(eqs[0]);
    EXPECT_EQ(ErrorNumber, 100);

    // A record the code does not name.
    eqs[0]->integrals->serialNumber = 88889;
    Evaluate(eqs[0]);
    EXPECT_EQ(ErrorNumber, 331);
}

TEST_F(IntegralOpcodes, TheFirstPointSizesTheIntegralTable)
{
    auto eqs = Problem({"y = integral(2*t+1, t, 0, 10, 0.5)"});
    std::vector<TIntegralTableColumn> columns(2);
    columns[0].variable = VariableNumber("t");
    columns[1].variable = VariableNumber("y");
    TIntegralTable& table = CreateIntegralTable(1, columns);
    Slot(1).tableColumnCount = 2;
    Slot(1).tableColumns[1] = static_cast<std::int16_t>(VariableNumber("t"));
    Slot(1).tableColumns[2] = static_cast<std::int16_t>(VariableNumber("y"));
    Var("y")->value = 3;
    Evaluate(eqs[0]);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(table.rowCount, 21);
    EXPECT_EQ(table.gridRows, 22);
    EXPECT_EQ(Slot(1).outputIncrement, 0.5L);
    EXPECT_EQ(Slot(1).tablePrepared, 1);
    ASSERT_EQ(table.columns[1].values.size(), 22u);
    EXPECT_EQ(table.columns[0].values[1], 0);
    EXPECT_EQ(table.columns[1].values[1], 3);
    EXPECT_TRUE(IsNotSet(table.columns[1].values[2]));
    EXPECT_EQ(table.columns[1].flags[2], 1);
    EXPECT_EQ(table.columns[1].valuesSize, 220);

    // Once prepared it is left alone for the rest of the solve.
    Var("y")->value = 4;
    Evaluate(eqs[0]);
    EXPECT_EQ(table.columns[1].values[1], 3);
}

class IntegralValueTest : public IntegralOpcodes {
protected:
    // An Integral Table of t and F over 0..10 with increment 1; rows 1..3
    // written (t = 0, 1, 2; F = 0, 10, 20) and the stepping at t = 2.5, F = 25.
    HEquation Prepare(real lower = 0, real upper = 10, real increment = 1)
    {
        HEquation eq = CompileOk("v = IntegralValue(x, F)");
        const int t = AddVariable("t");
        const int F = VariableNumber("F");
        TIntegralTable& table = CreateIntegralTable(1, std::vector<TIntegralTableColumn>(2));
        table.columns[0].variable = t;
        table.columns[1].variable = F;
        table.columns[0].values = {0, lower, lower + increment, lower + 2 * increment, NotSetValue};
        table.columns[1].values = {0, 0, 10, 20, NotSetValue};
        MainModule->integrationSlotCount = 1;
        TIntegrationSlotRec& s = Slot(1);
        s.variable = t;
        s.lowerLimit = lower;
        s.upperLimit = upper;
        s.outputIncrement = increment;
        s.tableRow = 3;
        s.tablePrepared = 1;
        s.stepping = 1;
        s.currentValue = lower + 2.5L * increment;
        Var("F")->value = 25;
        return eq;
    }
    real ValueAt(HEquation eq, real x)
    {
        Var("x")->value = x;
        Var("v")->value = 0;
        return -Evaluate(eq);
    }
};

TEST_F(IntegralValueTest, InterpolatesTheRowsWrittenSoFar)
{
    HEquation eq = Prepare();
    EXPECT_EQ(ValueAt(eq, 1.5L), 15);
    EXPECT_EQ(ValueAt(eq, 1), 10);
    EXPECT_EQ(ValueAt(eq, 2.25L), 22.5L);  // between the last row and the point reached
    EXPECT_EQ(ValueAt(eq, -4), 0);         // below the lower limit: its value there
    EXPECT_EQ(ErrorNumber, 0);

    ValueAt(eq, 3);
    EXPECT_EQ(ErrorNumber, 610);
    // It says how far the integration had come and how to ask for the value.
    EXPECT_EQ(LoadMessageText(610), "The value of variable F is not determined for t = 3: the integration solves every "
                                    "equation at each step and had reached t = 2.5.  Give IntegralValue the smaller of "
                                    "t and 3 (min) to read F at 3 when the integration ends.");
    // The values carry the integration variable's units.
    Var("t")->units = "s";
    ValueAt(eq, 3);
    EXPECT_EQ(LoadMessageText(610), "The value of variable F is not determined for t = 3 [s]: the integration solves "
                                    "every equation at each step and had reached t = 2.5 [s].  Give IntegralValue the "
                                    "smaller of t and 3 [s] (min) to read F at 3 [s] when the integration ends.");
    Var("t")->units.clear();

    // Before any row has been written (the table prepared at the first point): row 1.
    Slot(1).tableRow = 0;
    Slot(1).tablePrepared = 1;
    EXPECT_EQ(ValueAt(eq, 7), 0);
    EXPECT_EQ(ErrorNumber, 0);
    // Before the stepping has prepared the table in this solve (an equation
    // solved on its own first): no value yet, which is said.
    Slot(1).tablePrepared = 0;
    ValueAt(eq, 7);
    EXPECT_EQ(ErrorNumber, 610);
    // Still at the lower limit, before the integral's own equation has
    // prepared the table: F's value there is the one being solved (a delay
    // read, IntegralValue(t - 1, F), solved ahead of the integral).
    Slot(1).currentValue = 0;
    EXPECT_EQ(ValueAt(eq, -1), 25);
    EXPECT_EQ(ErrorNumber, 0);
    // Outside the stepping the rows of an earlier solve are not read, even
    // where its row count is still there.
    Slot(1).stepping = 0;
    Slot(1).tableRow = 3;
    ValueAt(eq, 1);
    EXPECT_EQ(ErrorNumber, 610);
    EXPECT_EQ(LoadMessageText(610), "The value of variable F is not determined for t = 1: the integration solves every "
                                    "equation at each step and had not begun.  Give IntegralValue the smaller of t and "
                                    "1 (min) to read F at 1 when the integration ends.");
}

TEST_F(IntegralValueTest, DownwardsTheDirectionIsReversed)
{
    HEquation eq = Prepare(10, 0, -1);
    EXPECT_EQ(ValueAt(eq, 12), 0);  // taken as the lower limit 10
    EXPECT_EQ(ValueAt(eq, 9), 10);
    ValueAt(eq, 4);                 // the stepping is still at 7.5
    EXPECT_EQ(ErrorNumber, 610);
}

TEST_F(IntegralValueTest, RefusedReads)
{
    HEquation eq = Prepare();
    FreeIntegralTable();
    ValueAt(eq, 1);
    EXPECT_EQ(ErrorNumber, 608);

    eq = Prepare();
    IntegralTable->columns[1].variable = VariableNumber("x");
    ValueAt(eq, 1);
    EXPECT_EQ(ErrorNumber, 609);
    EXPECT_EQ(LoadMessageText(609), "Variable F is not in the Integral Table.");

    IntegralTable->columns[1].variable = VariableNumber("F");
    MainModule->complexMode = 1;
    ValueAt(eq, 1);
    EXPECT_EQ(ErrorNumber, 261);
    MainModule->complexMode = 0;
}

} // namespace
} // namespace kav
