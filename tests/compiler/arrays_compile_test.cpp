// Array elements and ranges in the expression compiler: subscripts folded to
// their values, ranges expanded where a list of values is accepted, and
// elements with run-time subscripts inside routines turned into ARRAYELMT.
#include "compiler_fixture.h"

#include "compiler/arrays.h"
#include "compiler/builtin_calls.h"
#include "evaluator/builtin_functions.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"

#include <gmock/gmock.h>

namespace kav::testing {
namespace {

using ::testing::ElementsAreArray;
using Words = std::vector<std::int32_t>;
using Values = std::vector<real>;

class ArrayCompile : public CompilerTest {
protected:
    static void SetUpTestSuite() { BuildFunctionTable(); }
    void SetUp() override
    {
        CompilerTest::SetUp();
        InstallBuiltinFunctionCompilers();
        InstallArrayCompilers();
        BeginCompile();
    }
    void TearDown() override
    {
        ListRangeExpander = nullptr;
        for (int k = 1; k <= kMaxFunctions; ++k) {
            delete FunctionTable[k];
            FunctionTable[k] = nullptr;
        }
        FunctionCount = 0;
        OpenFunctionIndex = 0;
        CompilerTest::TearDown();
    }
    int Refusal(const std::string& line)
    {
        PendingHelpContext = 0;
        Compile(line);
        return ErrorNumber;
    }
    // Opens a Function with one parameter i, as its header does.
    void OpenFunction()
    {
        auto* r = new TFunctionRec();
        r->name = "f";
        r->upperName = "F";
        FunctionTable[1] = r;
        FunctionCount = 1;
        OpenFunctionIndex = 1;
        FindOrAddLocal("f", 0);
        FindOrAddLocal("i", 0);
        r->parameterCount = 1;
    }
};

TEST_F(ArrayCompile, SubscriptsFoldToTheElementsName)
{
    Fix("N", 3);
    HEquation eq = Compile("X[N+1] = 2");
    ASSERT_EQ(ErrorNumber, 0) << LoadMessageText(ErrorNumber);
    EXPECT_GT(VariableNumber("X[4]"), 0);
    EXPECT_EQ(eq->code[1], VariableNumber("X[4]"));

    AddVariable("M");
    struct Case {
        const char* line;
        int error;
    } refused[] = {
        {"Y[M] = 2", 14},        // M is not fixed while compiling
        {"X[(1+2)] = 2", 14},    // no parentheses in a subscript
        {"X[i$] = 2", 245},      // no strings
        {"X[1.5] = 2", 14},      // no fractions
        {"y = X[1..3]", 14},     // a range only where a list is accepted
    };
    for (const Case& c : refused)
        EXPECT_EQ(Refusal(c.line), c.error) << c.line;
}

TEST_F(ArrayCompile, RangesInListsExpandToTheirElements)
{
    HEquation eq = Compile("v = max(X[1..3])");
    ASSERT_EQ(ErrorNumber, 0) << LoadMessageText(ErrorNumber) << ErrorText;
    const int x1 = VariableNumber("X[1]"), x2 = VariableNumber("X[2]"), x3 = VariableNumber("X[3]");
    ASSERT_GT(x1, 0);
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, VariableNumber("v"), -1, -2, x1, -2, x2, -2, x3, 4, -1, 4,
                                                 OpListFunction, 7}));
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{2, 3}));

    // Two dimensions: the last runs fastest; an empty range gives no element.
    eq = Compile("w = sum(A[1..2,1..2])");
    ASSERT_EQ(ErrorNumber, 0) << LoadMessageText(ErrorNumber) << ErrorText;
    EXPECT_EQ(eq->constants.back(), 4);
    EXPECT_EQ(eq->code[6], VariableNumber("A[1,2]"));
    EXPECT_EQ(eq->code[8], VariableNumber("A[2,1]"));
}

TEST_F(ArrayCompile, ARunTimeSubscriptInARoutineBecomesAnArrayElementCall)
{
    OpenFunction();
    HEquation eq = Compile("y = X[i]");
    ASSERT_EQ(ErrorNumber, 0) << LoadMessageText(ErrorNumber) << ErrorText;
    const int y = FindOrAddLocal("y", 0);
    const int i = FindOrAddLocal("i", 0);
    // ARRAYELMT(1, 'X', i, 2): sub-code, the array name, the index, the count.
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-3, y, -1, -5, 4, -3, i, 4, -1, 4, OpArrayElement, 7}));
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, 2}));
    ASSERT_EQ(eq->stringConstants.size(), 1u);
    EXPECT_EQ(GetStringValue(eq->stringConstants[0]), "X");

    // Two dimensions, one of them known: three arguments, the name upper-cased.
    eq = Compile("z = Tab[i,2] + 1");
    ASSERT_EQ(ErrorNumber, 0) << LoadMessageText(ErrorNumber) << ErrorText;
    EXPECT_EQ(GetStringValue(eq->stringConstants[0]), "TAB");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, 2, 3, 1}));
}

TEST_F(ArrayCompile, TheRewriteLeavesTheCallForTheCallCompiler)
{
    std::string text = "(y)=(q[i,j+1])";
    NameInText name;
    name.first = 6;
    name.last = 13;
    name.name = "q[i,j+1]";
    name.upperName = "Q[I,J+1]";
    int position = 6;
    WorkingTextShift = 0;
    RewriteArrayElementCall(text, kMaxWorkingText, position, name);
    EXPECT_EQ(text, "(y)=(ARRAYELMT('Q',i,j+1))");
    EXPECT_EQ(position, 5);
    EXPECT_EQ(WorkingTextShift, -12);

    // A rewrite the working text cannot hold is refused.
    std::string full = "(y)=(q[i])" + std::string(240, '+');
    name.last = 9;
    name.name = "q[i]";
    RewriteArrayElementCall(full, kMaxWorkingText, position, name);
    EXPECT_EQ(ErrorNumber, 42);
}

} // namespace
} // namespace kav::testing
