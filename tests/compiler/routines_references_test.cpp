// Calls of user Functions and external functions in equations, and the name
// lists of CALL statements and headers.
#include "runtime/string_values.h"
#include "tests/compiler/routines_support.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

using Words = std::vector<std::int32_t>;

class RoutineReferences : public testing::RoutinesTest {};

// y = f(x) compiles to y, x, the Function's number, one separator word and
// 208: the interpreter takes the arguments from the stack, and the
// separator words of an argument list have no effect there.
TEST_F(RoutineReferences, UserFunctionCallCode)
{
    const int f = Routine("f", {"a"}, {"f := a*2"});
    HEquation eq = MainLine("y = f(x)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    const int y = VariableNumber("y");
    const int x = VariableNumber("x");
    EXPECT_EQ(eq->code, (Words{OperandVariable, y, OperandVariable, x, OperandConstant, 4, OpUserFunction, OpEquals}));
    EXPECT_EQ(eq->constants, (std::vector<real>{static_cast<real>(f)}));
    ASSERT_NE(eq->functionReferences, nullptr);
    EXPECT_EQ(eq->functionReferences->kind, f);
    EXPECT_EQ(eq->functionReferences->name, "f");
    EXPECT_EQ(eq->functionReferences->next, nullptr);
    EXPECT_TRUE(PendingReferences.empty());
    EXPECT_EQ(eq->singleVariable, 0);
}

TEST_F(RoutineReferences, OperatorsAfterACall)
{
    Routine("f", {"a"}, {"f := a*2"});
    EXPECT_NEAR(static_cast<double>(ValueOf("f(3)^2 + 1")), 37, 1e-12);
    EXPECT_EQ(ValueOf("2*f(1)-f(2)/4"), 3);
}

TEST_F(RoutineReferences, ArgumentCounts)
{
    Routine("f", {"a"}, {"f := a*2"});
    MainLine("y = f(x, z)");
    EXPECT_EQ(ErrorNumber, 7);
    ErrorNumber = 0;
    Routine("g", {"a", "b", "c"}, {"g := a+b+c"});
    Fix("X[1]", 1);
    Fix("X[2]", 2);
    Fix("X[3]", 4);
    HEquation eq = MainLine("y = g(X[1..3])");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    ASSERT_NE(eq->functionReferences, nullptr);
    // One value per argument: the range's string index, then -1, -1.
    const std::vector<std::int32_t>& values = eq->functionReferences->list;
    ASSERT_EQ(values.size(), 3u);
    EXPECT_GT(values[0], 0);
    EXPECT_EQ(values[1], -1);
    EXPECT_EQ(values[2], -1);
    Var("y")->value = 0;
    EXPECT_EQ(-EvaluateEquation(eq, 0), 7);
}

TEST_F(RoutineReferences, RecursionIsRefused)
{
    OpenRoutine("f", {"a"});
    Line("f := f(a - 1)");
    EXPECT_EQ(ErrorNumber, 38);
}

TEST_F(RoutineReferences, NestedCallsTakeTheInnerReferenceFirst)
{
    Routine("f", {"a"}, {"f := a + 1"});
    Routine("g", {"a"}, {"g := a * 10"});
    HEquation eq = MainLine("y = g(f(x))");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    ASSERT_NE(eq->functionReferences, nullptr);
    EXPECT_EQ(eq->functionReferences->name, "f");
    ASSERT_NE(eq->functionReferences->next, nullptr);
    EXPECT_EQ(eq->functionReferences->next->name, "g");
    Var("x")->value = 2;
    Var("y")->value = 0;
    EXPECT_EQ(-EvaluateEquation(eq, 0), 30);
}

TEST_F(RoutineReferences, ExternalFunctionCalls)
{
    static TExternalRoutineInfo myext{"MyExt", 17};
    FindExternalFunctionInfo = [](const std::string& upper) -> TExternalRoutineInfo* {
        return upper == "MYEXT" ? &myext : nullptr;
    };
    struct Case {
        const char* expression;
        Words code;  // after the target y
    };
    HEquation eq = MainLine("y = myext('abc', x)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    const int x = VariableNumber("x");
    // 255(serial, index of abc, x, 2)
    EXPECT_EQ(eq->code, (Words{OperandVariable, VariableNumber("y"), OperandConstant, OperandConstant, 4,
                               OperandVariable, x, 4, OperandConstant, 4, OpExternalFunction, OpEquals}));
    ASSERT_EQ(eq->constants.size(), 3u);
    EXPECT_EQ(eq->constants[0], 17);
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(eq->constants[1])), "abc");
    EXPECT_EQ(eq->constants[2], 2);
    ASSERT_NE(eq->functionReferences, nullptr);
    EXPECT_EQ(eq->functionReferences->kind, -3);

    eq = MainLine("y = myext(x)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(eq->constants, (std::vector<real>{17, 0, 2}));

    eq = MainLine("y = myext(a$, x)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(eq->constants, (std::vector<real>{17, 2}));
    FindExternalFunctionInfo = nullptr;
}

TEST_F(RoutineReferences, ExternalProcedureCallsMakeOneEquationPerOutput)
{
    static TExternalRoutineInfo proc{"EProc", 17};
    FindExternalProcedureInfo = [](const std::string& upper) -> TExternalRoutineInfo* {
        return upper == "EPROC" ? &proc : nullptr;
    };
    HEquation first = MainLine("CALL EProc(a : y, z)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    ASSERT_NE(first, nullptr);
    // y = 254(' ', a, 2, 2, 17, 1) and z = 254(' ', a, 2, 2, 17, 2)
    HEquation y = MainModule->equationList;
    ASSERT_NE(y, nullptr);
    HEquation z = y->next;
    ASSERT_NE(z, nullptr);
    const int a = VariableNumber("a");
    EXPECT_EQ(y->code, (Words{OperandVariable, VariableNumber("y"), OperandString, OperandVariable, a, 4,
                              OperandConstant, 4, OperandConstant, 4, OperandConstant, 4, OperandConstant, 4,
                              OpExternalProcedureOutput, OpEquals}));
    EXPECT_EQ(y->constants, (std::vector<real>{2, 2, 17, 1}));
    EXPECT_EQ(z->constants, (std::vector<real>{2, 2, 17, 2}));
    EXPECT_EQ(GetStringValue(y->stringConstants.at(0)), " ");
    EXPECT_EQ(proc.inputCount, 1);
    EXPECT_EQ(proc.outputCount, 2);
    ASSERT_NE(z->secondReferences, nullptr);
    EXPECT_EQ(z->secondReferences->kind, -1);
    EXPECT_EQ(z->secondReferences->list.front(), -2);

    HEquation named = MainLine("CALL EProc('file', a : w)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_EQ(named->constants, (std::vector<real>{2, 1, 17, 1}));
    EXPECT_EQ(GetStringValue(named->stringConstants.at(0)), "file");

    MainLine("CALL EProc(a, w)");
    EXPECT_EQ(ErrorNumber, 83);
    FindExternalProcedureInfo = nullptr;
}

TEST(RoutineNameLists, RangesExpandInOrder)
{
    platform::testing::FakeServices fakes;
    InitializeSeparators('.');
    NameList list;
    std::string text = "a,B[1..2],c";
    std::vector<std::string> names;
    std::vector<std::int32_t> ranges;
    while (!text.empty() || !list.empty()) {
        std::string name;
        std::int32_t range = 0;
        TakeNextListName(list, name, text, range, 255);
        ASSERT_EQ(ErrorNumber, 0);
        names.push_back(name);
        ranges.push_back(range);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "B[1]", "B[2]", "c"}));
    EXPECT_EQ(ranges[0], 0);
    EXPECT_GT(ranges[1], 0);
    EXPECT_EQ(ranges[2], -1);
    EXPECT_EQ(ranges[3], 0);
    EXPECT_EQ(GetStringValue(ranges[1]), std::string("B_1..2") + static_cast<char>(11));

    std::vector<std::string> elements;
    ASSERT_TRUE(ExpandRangeElements("y[1..2,1..3]", elements));
    EXPECT_EQ(elements, (std::vector<std::string>{"y[1,1]", "y[1,2]", "y[1,3]", "y[2,1]", "y[2,2]", "y[2,3]"}));
    ASSERT_TRUE(ExpandRangeElements("z[3..1]", elements));
    EXPECT_TRUE(elements.empty());
}

} // namespace
} // namespace kav
