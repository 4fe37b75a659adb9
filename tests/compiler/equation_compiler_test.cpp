/*
 * Checks what compiling an equation does to its variables: fixing values, copying limits, and
 * taking units from constants or comments. Some tests send a whole text through Check, which also
 * exercises the reuse of equation records. Others prepare variables by hand and call CompileLine,
 * which goes straight to the equation compiler and leaves ErrorNumber and CurrentEquation to be
 * read afterwards.
 */
#include "driver_fixture.h"

#include "runtime/string_values.h"
#include "variables/constants.h"

#include <memory>

namespace kav::testing {
namespace {

class EquationCompilerTest : public DriverTest {
protected:
    void TearDown() override
    {
        // The base fixture does not reset the constants, so they are removed here.
        ConstantList.clear();
        DriverTest::TearDown();
    }
    // Compiles one line into the main program as the line loop does.
    void CompileLine(const std::string& text, int place = 1)
    {
        // The compiler is given a copy because the caller's text is const, while the last argument
        // is the length of the text as written.
        std::string line = text;
        CurrentModule = MainModule;
        CompileEquationOrStatement(line, kMaxEquationText, 0, place, static_cast<std::int32_t>(text.size()));
    }
};

TEST_F(EquationCompilerTest, AConstantAssignmentFixesItsVariable)
{
    Check("x = 3\ny = -3\nz = 1 + 2");
    const TVariableRec* x = Var("x");
    EXPECT_EQ(x->value, 3);
    EXPECT_EQ(x->listPosition, -1);
    EXPECT_EQ(Var("y")->value, -3);
    // The list keeps the order of the text, so ex is x = 3, ex->next is y = -3 and the one after
    // it is z = 1 + 2. The minus sign does not stop -3 from counting as a single constant.
    const HEquation ex = MainModule->equationList;
    EXPECT_EQ(ex->solvedSingly, 1);
    EXPECT_EQ(ex->blockNumber, kFixedAssignmentBlock);
    EXPECT_EQ(ex->next->blockNumber, kFixedAssignmentBlock);
    // 1 + 2 has two constants: it is no constant assignment, but its one
    // unknown is solved while compiling.
    EXPECT_EQ(ex->next->next->blockNumber, -1);
    EXPECT_EQ(MainModule->equationCount, 0);
    EXPECT_TRUE(MainModule->unknownsList.empty());

    // A reused record fixes its variable again.
    const HEquation before = MainModule->equationList;
    Check("x = 3\ny = -3\nz = 1 + 2");
    // The same pointer shows that the record was reused, so fixing x cannot depend on compiling
    // its text again.
    EXPECT_EQ(MainModule->equationList, before);
    EXPECT_EQ(Var("x")->listPosition, -1);
    EXPECT_EQ(MainModule->equationCount, 0);
}

TEST_F(EquationCompilerTest, StringConstantAssignment)
{
    Check("s$ = 'abc'");
    const TVariableRec* s = Var("s$");
    EXPECT_EQ(s->listPosition, -1);
    // A string variable's value holds the number of a stored string, hence the rounding to an
    // integer before the lookup.
    EXPECT_EQ(GetStringValue(RoundToInt64(s->value)), "abc");
}

TEST_F(EquationCompilerTest, AnIntegrationVariableCannotBeFixed)
{
    const int t = AddVariable("t");
    // The value -3 marks an integration variable, as -1 marks a fixed one.
    MainModule->Variable(t)->listPosition = -3;
    CompileLine("t = 0");
    EXPECT_EQ(ErrorNumber, 309);
    EXPECT_EQ(LoadMessageText(309),
              "t is used as an integration variable and it cannot be set to a constant or assigned to a value in the "
              "Parametric table.");
}

TEST_F(EquationCompilerTest, LimitsFromOtherVariablesAreRefreshed)
{
    const int low = AddVariable("low");
    const int x = AddVariable("x");
    MainModule->Variable(low)->value = -7;
    // lowerSource holds the number of the variable that supplies the lower limit, so compiling x =
    // 2 copies low's -7 into x.
    MainModule->Variable(x)->lowerSource = static_cast<std::int16_t>(low);
    CompileLine("x = 2");
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(MainModule->Variable(x)->lowerLimit, -7);

    ModuleBalanceWaived = true;
    MainModule->Variable(low)->value = -9;
    // Takes away the fixed mark -1 that the first compile left on x, so that x = 2 can be compiled
    // again.
    MainModule->Variable(x)->listPosition = 0;
    CompileLine("x = 2", 2);
    EXPECT_EQ(MainModule->Variable(x)->lowerLimit, -7) << "not refreshed while only listing variables";
}

TEST_F(EquationCompilerTest, NamedConstantsGiveTheirUnits)
{
    auto g = std::make_unique<TConstantRec>();
    g->Name = "G#";
    g->SIValue = 9.80665L;
    g->EngValue = 32.174L;
    g->SIUnits = "m/s^2";
    g->EngUnits = "ft/s^2";
    ConstantList.push_back(std::move(g));
    CompileLine("a = g#");
    EXPECT_EQ(ErrorNumber, 0);
    // g# finds G# whatever its case, and the SI units are taken because the factory unit system is
    // SI.
    EXPECT_EQ(Var("a")->units, "m/s^2");
}

TEST_F(EquationCompilerTest, AUnitsCommentGoesToTheVariableOfItsLineOnly)
{
    PendingUnitsComment = {"m/s", 3};
    CompileLine("y = 3.5", 3);
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Var("y")->units, "m/s");
    EXPECT_EQ(Var("y")->unitsAutomatic, 0);
    // Line number 0 means that no comment is waiting, but 0 is also the place of an equation
    // placed nowhere. The second half makes sure that these two zeros are not taken for a match.
    EXPECT_EQ(PendingUnitsComment.lineNumber, 0);

    // Consumed: an equation placed nowhere (place 0) does not take its text.
    const int z = AddVariable("z");
    MainModule->Variable(z)->units = "kPa";
    MainModule->Variable(z)->unitsAutomatic = 1;
    CompileLine("z = 2", 0);
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(MainModule->Variable(z)->units, "kPa");
    EXPECT_EQ(MainModule->Variable(z)->unitsAutomatic, 1);
    PendingUnitsComment = {};
}

TEST_F(EquationCompilerTest, ASecondEqualSignInsideParentheses)
{
    // The first "=" belongs to the equation itself; the one inside the parentheses raises error
    // 13. The record already exists by then, so CurrentEquation can still be examined.
    CompileLine("b = (a=2)");
    EXPECT_EQ(ErrorNumber, 13);
    EXPECT_EQ(CurrentEquation->solvedSingly, 0);
}

} // namespace
} // namespace kav::testing
