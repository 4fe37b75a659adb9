// Statements of Function and Procedure bodies: REPEAT/UNTIL, labels, GOTO,
// the assignment operator and one-line IF statements with their conditions.
#include "tests/compiler/routines_support.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

using testing::RoutinesTest;
using Words = std::vector<std::int32_t>;

// The condition as text, with the comparison opcode character written "199".
std::string Readable(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (static_cast<unsigned char>(c) == OpCompare)
            out += "199";
        else
            out += c;
    }
    return out;
}

std::string Condition(const std::string& condition, bool negation)
{
    ErrorNumber = 0;
    std::string text = WrapCondition(condition);
    CompileCondition(text, 255, negation);
    return Readable(text);
}

TEST(RoutineConditions, ComparisonsAndLogicalOperatorsBecomeComparisonCalls)
{
    struct Case {
        const char* condition;
        bool negation;
        const char* expected;
    };
    const Case cases[] = {
        {"x<y", false, "199(1,x,y)=0"},
        {"x<y", true, "199(4,x,y)=0"},
        {"flag", false, "199(5,flag,1)=0"},
        {"x >= y", false, "199(4,x ,  y)=0"},
        {"x=<y", false, "199(3,x, y)=0"},
        {"a<>b", true, "199(5,a, b)=0"},
        {"(a<1) AND (b>2)", false, "(199(7,199(1,a,1), 199(2,b,2)))=0"},
        {"(a<1) AND (b>2)", true, "(199(8,199(4,a,1), 199(3,b,2)))=0"},
        {"((a<1) OR (b>2)) AND (c=3)", false, "(199(7,(199(8,199(1,a,1), 199(2,b,2))), 199(5,c,3)))=0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Condition(c.condition, c.negation), c.expected) << c.condition;
        EXPECT_EQ(ErrorNumber, 0) << c.condition;
    }
}

class RoutineStatements : public RoutinesTest {};

TEST_F(RoutineStatements, RepeatUntilCompilesToLabelAssignmentAndConditionalGoto)
{
    const int f = Routine("f", {"x"}, {"REPEAT", "x := x+1", "UNTIL x>=10", "f := x"});
    const std::vector<HEquation> s = Statements(f);
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0]->label, 32001);
    EXPECT_TRUE(s[0]->code.empty());
    EXPECT_EQ(s[1]->code, (Words{OperandLocal, 1, OperandLocal, 1, OperandConstant, OpPlus, OpEquals}));
    // IFNOT x>=10 THEN GOTO 32001: the condition 199(1, x, 10) = 0.
    EXPECT_EQ(s[2]->code, (Words{OperandConstant, OperandLocal, 1, 4, OperandConstant, 4, OpCompare,
                                 OperandConstant, OpEquals}));
    EXPECT_EQ(s[2]->constants, (std::vector<real>{1, 10, 0}));
    ASSERT_NE(s[2]->statementBlock, nullptr);
    const auto* branch = static_cast<TIfBranchRec*>(s[2]->statementBlock);
    EXPECT_EQ(branch->thenStatement, s[3]);
    EXPECT_EQ(branch->elseStatement, s[4]);
    EXPECT_EQ(s[3]->code, (Words{OperandGoto, 32001}));
    EXPECT_EQ(s[3]->next, s[4]);
    EXPECT_EQ(s[5]->label, 99999);
    EXPECT_TRUE(FunctionTable[f]->resultNamed);
}

TEST_F(RoutineStatements, LabelsAndTheirLimits)
{
    const int f = Routine("f", {"x"}, {"10: y := 2", "f := y"});
    const std::vector<HEquation> s = Statements(f);
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[0]->label, 10);
    EXPECT_TRUE(s[0]->code.empty());
    EXPECT_EQ(s[1]->code.front(), OperandLocal);

    OpenRoutine("g", {"x"});
    Line("30001: y := 2");
    EXPECT_EQ(ErrorNumber, 86);
    EXPECT_EQ(PendingHelpContext, 324);
}

TEST_F(RoutineStatements, StatementErrors)
{
    struct Case {
        const char* line;
        int error;
    };
    const Case cases[] = {
        {"UNTIL x > 1", 80},    {"GOTO 123456", 87},   {"GOTO 1a", 87},       {"GOTO 0", 87},
        {"y = 2", 88},          {"3 := y", 33},        {"IF x>1 y := 2", 91}, {"IFNOT x>1 THENy := 2", 91},
        {"GOTO 32767", 87},
    };
    for (const Case& c : cases) {
        OpenRoutine("f" + std::to_string(FunctionCount + 1), {"x"});
        Line(c.line);
        EXPECT_EQ(ErrorNumber, c.error) << c.line;
        OpenFunctionIndex = 0;
        ErrorNumber = 0;
    }
}

TEST_F(RoutineStatements, AllowEqualSignPreferenceAcceptsEqualSign)
{
    Preferences.SetU8(5, 1);
    const int f = Routine("f", {"x"}, {"y = 2*x", "f = y"});
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Statements(f)[0]->code.front(), OperandLocal);
}

TEST_F(RoutineStatements, IfThenElseOnOneLineNamesBothBranches)
{
    const int f = Routine("f", {"x", "y"}, {"IF x >= y THEN z := 1 ELSE z := 2", "f := z"});
    const std::vector<HEquation> s = Statements(f);
    ASSERT_GE(s.size(), 3u);
    // 199(4, x, y) = 0
    EXPECT_EQ(s[0]->code, (Words{OperandConstant, OperandLocal, 1, 4, OperandLocal, 2, 4, OpCompare,
                                 OperandConstant, OpEquals}));
    EXPECT_EQ(s[0]->constants, (std::vector<real>{4, 0}));
    const auto* branch = static_cast<TIfBranchRec*>(s[0]->statementBlock);
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->thenStatement, s[1]);
    // After either branch comes the statement after the IF; the ELSE
    // statement is reached only through the branch.
    ASSERT_NE(branch->elseStatement, nullptr);
    EXPECT_EQ(branch->elseStatement->code, (Words{OperandLocal, LocalNumber(f, "z"), OperandConstant, OpEquals}));
    EXPECT_EQ(branch->elseStatement->constants, (std::vector<real>{2}));
    EXPECT_EQ(s[1]->next, s[2]);
    EXPECT_EQ(branch->elseStatement->next, s[2]);
    EXPECT_EQ(s[2]->code.front(), OperandLocal);
    EXPECT_EQ(s[2]->code[1], 0);
}

TEST_F(RoutineStatements, IfWithoutElseFallsThroughToTheNextStatement)
{
    const int f = Routine("f", {"x"}, {"f := 0", "IF (x > 1) THEN f := 1", "z := 3"});
    const std::vector<HEquation> s = Statements(f);
    ASSERT_GE(s.size(), 4u);
    const auto* branch = static_cast<TIfBranchRec*>(s[1]->statementBlock);
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->thenStatement, s[2]);
    EXPECT_EQ(branch->elseStatement, s[3]);
    EXPECT_EQ(s[2]->next, s[3]);
}

TEST_F(RoutineStatements, ConditionWithAndCompilesItsNestedCall)
{
    const int f = Routine("f", {"a", "b"}, {"f := 0", "IF (a<1) AND (b>2) THEN f := 1"});
    const HEquation condition = Statements(f)[1];
    // (199(7, 199(1, a, 1), 199(2, b, 2))) = 0
    EXPECT_EQ(condition->code,
              (Words{OperandConstant, OperandConstant, OperandLocal, 1, 4, OperandConstant, 4, OpCompare, 4,
                     OperandConstant, OperandLocal, 2, 4, OperandConstant, 4, OpCompare, 4, OpCompare,
                     OperandConstant, OpEquals}));
    EXPECT_EQ(condition->constants, (std::vector<real>{7, 1, 1, 2, 2, 0}));
}

TEST_F(RoutineStatements, CallErrorOnlyInsideRoutines)
{
    MainLine("CALL ERROR('Too hot')");
    EXPECT_EQ(ErrorNumber, 171);
    EXPECT_EQ(PendingHelpContext, 168);

    ErrorNumber = 0;
    const int f = Routine("f", {"x"}, {"CALL ERROR('Too hot')", "f := x"});
    const HEquation s = Statements(f)[0];
    EXPECT_EQ(s->text.substr(0, 13), "ERROR:=ERROR(");
    EXPECT_EQ(s->code.back(), OpEquals);
}

} // namespace
} // namespace kav
