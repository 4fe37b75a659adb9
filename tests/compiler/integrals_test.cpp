#include "driver_fixture.h"

#include "compiler/integrals.h"
#include "tables/table_services.h"

namespace kav::testing {
namespace {

class IntegralsTest : public DriverTest {
protected:
    void TearDown() override
    {
        GetParametricCell = nullptr;
        FirstRunToSolve = 1;
        CurrentTableRun = 0;
        DriverTest::TearDown();
    }
    // An equation of the main program with integrals over the variables named.
    HEquation EquationWithIntegrals(const std::vector<std::string>& variables, bool tableBased = false)
    {
        auto* e = new TEquationRec();
        TIntegralRec** tail = &e->integrals;
        for (const std::string& name : variables) {
            int n = FindVariableByName(name);
            if (n == 0)
                n = AddVariable(name);
            TIntegralRec* i = NewIntegral();
            i->variable = n;
            i->tableBased = tableBased;
            *tail = i;
            tail = &i->next;
        }
        e->next = MainModule->equationList;
        MainModule->equationList = e;
        return e;
    }
};

TEST_F(IntegralsTest, SlotsOfTheIntegrationVariables)
{
    HEquation e = EquationWithIntegrals({"t", "t"});
    EquationWithIntegrals({"s"}, true);
    std::int32_t slots = 0;
    EXPECT_EQ(SetupIntegrationVariables(slots), 2);
    EXPECT_EQ(slots, 1);
    EXPECT_EQ(MainModule->integrationSlots[1].integralCount, 2);
    EXPECT_EQ(e->integrals->numberInSlot, 1);
    EXPECT_EQ(e->integrals->next->numberInSlot, 2);
    bool found = false;
    EXPECT_EQ(FindIntegrationSlot(FindVariableByName("t"), found), 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(FindIntegrationSlot(FindVariableByName("s"), found), 0);
    EXPECT_FALSE(found);

    EquationWithIntegrals({"a", "b", "c", "d", "e"});
    EXPECT_EQ(SetupIntegrationVariables(slots), 7);
    EXPECT_EQ(slots, 6);
    EXPECT_EQ(ErrorNumber, 0);
    EquationWithIntegrals({"g"});
    SetupIntegrationVariables(slots);
    EXPECT_EQ(ErrorNumber, 316);
    EXPECT_EQ(slots, 0);
    EXPECT_EQ(LoadMessageText(316), "Current implementation restricts the number of integration variables to 6");
}

TEST_F(IntegralsTest, TrapezoidSums)
{
    HEquation e = EquationWithIntegrals({"t"});
    std::int32_t slots = 0;
    SetupIntegrationVariables(slots);
    TIntegralRec& I = *e->integrals;
    TVariableRec* t = Var("t");
    t->value = 0;
    I.currentIntegrand = 2;
    EXPECT_EQ(GetTableIntegralValue(I), 0);
    AccumulateIntegralStep(I);
    t->value = 0.5L;
    I.currentIntegrand = 4;
    EXPECT_EQ(GetTableIntegralValue(I), 1.5L);
    EXPECT_EQ(I.evaluations, 1);
    AccumulateIntegralStep(I);
    EXPECT_EQ(I.sum, 1.5L);
    EXPECT_EQ(I.steps, 2);
    EXPECT_EQ(I.previousIntegrand, 4);
    EXPECT_EQ(I.evaluations, 0);
}

// One accumulation at the third phase of a step-size check: the full step
// gave full, the two half steps first and second.
real FractionAfterCheck(real full, real first, real second, const TIntegrationSettings& settings, bool& redone)
{
    IntegrationSettings = settings;
    TModuleRec& m = *MainModule;
    TIntegrationSlotRec& slot = m.integrationSlots[1];
    slot.stepFraction = 0.01L;
    slot.integralCount = 1;
    TIntegralRec I;
    I.slot = 1;
    I.numberInSlot = 1;
    I.automaticStep = 1;
    I.step = 1;
    I.steps = 10;
    I.checkPhase = 2;
    I.fullStepIncrement = full;
    I.halfStepIncrements = first;
    I.previousIntegrand = 0;
    I.currentIntegrand = 2 * second;  // the increment is (0 + current) * 1 / 2
    AccumulateIntegralStep(I);
    redone = slot.redo == 1;
    return slot.stepFraction;
}

TEST_F(IntegralsTest, StepSizeControl)
{
    AddVariable("t");
    TIntegrationSettings s;
    s.increaseThreshold = 1.0L / 1024;  // thresholds that binary fractions meet exactly
    s.reduceThreshold = 1.0L / 16;
    bool redone = false;
    EXPECT_EQ(FractionAfterCheck(1, 0.5L, 0.5L, s, redone), 0.02L) << "tiny error: five times, at most the largest";
    EXPECT_FALSE(redone);
    EXPECT_EQ(FractionAfterCheck(1.0625L, 0.5L, 0.5L, s, redone), 0.02L) << "relative error at the threshold: doubled";
    EXPECT_EQ(FractionAfterCheck(1.0626L, 0.5L, 0.5L, s, redone), 0.005L) << "above: halved and redone";
    EXPECT_TRUE(redone);
    EXPECT_EQ(FractionAfterCheck(1, 0, 0, s, redone), 0.02L) << "no increment: doubled";
    TIntegrationSettings small = s;
    small.smallestStepFraction = 0.02L;
    EXPECT_EQ(FractionAfterCheck(2, 0.5L, 0.5L, small, redone), 0.02L) << "below the smallest: accepted at it";
    EXPECT_FALSE(redone);
    TIntegrationSettings fixed = s;
    fixed.fixedStepFraction = 0.01L;
    EXPECT_EQ(FractionAfterCheck(2, 0.5L, 0.5L, fixed, redone), 0.01L) << "a fixed step never changes";
}

TEST_F(IntegralsTest, TableBasedIntegrals)
{
    HEquation e = EquationWithIntegrals({"x"}, true);
    TIntegralRec& I = *e->integrals;
    I.column = 2;
    I.sum = 10;
    I.previousIntegrand = 1;
    I.currentIntegrand = 3;
    EXPECT_EQ(GetTableIntegralValue(I), -999);
    EXPECT_EQ(ErrorNumber, 43);
    ErrorNumber = 0;

    GetParametricCell = [](std::int32_t run, std::int32_t column, bool& input) -> real {
        input = run != 4;
        return column == 2 ? run * 0.5L : 0;
    };
    FirstRunToSolve = 2;
    CurrentTableRun = 2;
    EXPECT_EQ(GetTableIntegralValue(I), 10) << "the first run of the range adds nothing";
    CurrentTableRun = 3;
    EXPECT_EQ(GetTableIntegralValue(I), 11);
    CurrentTableRun = 4;
    EXPECT_EQ(GetTableIntegralValue(I), -999);
    EXPECT_EQ(ErrorNumber, 71);
    EXPECT_EQ(MessageParams[1], "Run 4");
}

} // namespace
} // namespace kav::testing
