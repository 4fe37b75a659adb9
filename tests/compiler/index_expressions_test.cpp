#include "compiler_fixture.h"

#include "compiler/index_expressions.h"

namespace kav::testing {
namespace {

struct Fold {
    const char* name;
    const char* folded;  // nullptr: an error
    int error;
    int helpContext;
};

class Subscript : public CompilerTest, public ::testing::WithParamInterface<Fold> {};

TEST_P(Subscript, FoldsOrRefuses)
{
    Fix("N", 3);
    AddVariable("i");  // exists, not fixed
    const Fold& f = GetParam();
    std::string text = f.name;
    int position = static_cast<int>(text.find('[')) + 1;
    bool usesNames = false;
    const int error = EvaluateSubscript(text, 255, position, usesNames);
    EXPECT_EQ(error, f.error) << f.name;
    EXPECT_EQ(ErrorNumber, f.error) << f.name;
    EXPECT_EQ(PendingHelpContext, f.helpContext) << f.name;
    if (f.folded) {
        EXPECT_EQ(text, f.folded);
        EXPECT_EQ(text[position - 1], ']');
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, Subscript,
    ::testing::Values(Fold{"X[N+1]", "X[4]", 0, 0}, Fold{"X[2*N-1]", "X[5]", 0, 0}, Fold{"X[4]", "X[4]", 0, 0},
                      Fold{"X[04]", "X[04]", 0, 0}, Fold{"X[10-2-3]", "X[5]", 0, 0}, Fold{"X[12/2/3]", "X[2]", 0, 0},
                      Fold{"X[7/2]", "X[4]", 0, 0}, Fold{"X[5/2]", "X[2]", 0, 0}, Fold{"X[n,N*N]", "X[3,9]", 0, 0},
                      Fold{"X[1-N]", "X[-2]", 0, 0}, Fold{"X[N]+1", "X[3]+1", 0, 0},
                      Fold{"X[i]", nullptr, 14, 4}, Fold{"X[k]", nullptr, 378, 0}, Fold{"X[]", nullptr, 14, 4},
                      Fold{"X[1+]", nullptr, 3, 0}, Fold{"X[1+,2]", nullptr, 14, 4}, Fold{"X[(1)]", nullptr, 14, 4},
                      Fold{"X[i$]", nullptr, 245, 190}, Fold{"X[1.5]", nullptr, 14, 4}, Fold{"X[N/0]", nullptr, 4, 0},
                      Fold{"X[_1]", nullptr, 14, 4}, Fold{"X[1 ]", nullptr, 14, 4}, Fold{"X[1..3]", nullptr, 14, 4},
                      Fold{"X[+1]", nullptr, 3, 0}, Fold{"X[1", nullptr, 14, 4}));

TEST_F(CompilerTest, SubscriptUsingANameIsFlagged)
{
    Fix("N", 3);
    std::string text = "X[N,2]";
    int position = 2;
    bool usesNames = false;
    EvaluateSubscript(text, 255, position, usesNames);
    EXPECT_TRUE(usesNames);
    text = "X[2]";
    position = 2;
    EvaluateSubscript(text, 255, position, usesNames);
    EXPECT_FALSE(usesNames);
}

TEST_F(CompilerTest, RangesFoldTheirLowerBoundInsideCallArguments)
{
    Fix("N", 3);
    CallArgumentsOpen = true;
    std::string text = "X[N-2..N]";
    int position = 2;
    bool usesNames = false;
    EXPECT_EQ(EvaluateSubscript(text, 255, position, usesNames), 0);
    EXPECT_EQ(text, "X[1..N]");
    EXPECT_EQ(position, 7);
}

TEST_F(CompilerTest, DecimalCommaSeparatesIndicesBySemicolons)
{
    InitializeSeparators(',');
    Fix("N", 3);
    std::string text = "X[N;2]";
    int position = 2;
    bool usesNames = false;
    EXPECT_EQ(EvaluateSubscript(text, 255, position, usesNames), 0);
    EXPECT_EQ(text, "X[3;2]");
    text = "X[1,5]";
    position = 2;
    EvaluateSubscript(text, 255, position, usesNames);
    EXPECT_EQ(ErrorNumber, 14);
}

TEST_F(CompilerTest, AuxiliaryEquationsSkipTheirSubscripts)
{
    CompilingAuxiliaryEquation = true;
    std::string text = "X[j+1]";
    int position = 2;
    bool usesNames = false;
    EXPECT_EQ(EvaluateSubscript(text, 255, position, usesNames), 0);
    EXPECT_EQ(text, "X[j+1]");
    EXPECT_EQ(position, 6);
}

TEST_F(CompilerTest, SubscriptWithALocalIsLeftForRunTime)
{
    auto* r = new TFunctionRec();
    FunctionTable[1] = r;
    OpenFunctionIndex = 1;
    FindOrAddLocal("f", 0);
    FindOrAddLocal("i", 0);
    std::string text = "X[i+1]";
    int position = 2;
    bool usesNames = false;
    EXPECT_EQ(EvaluateSubscript(text, 255, position, usesNames), 481);
    EXPECT_EQ(text, "X[i+1]");
    EXPECT_EQ(EvaluateIndexText("i+1", 1, 3), 9999);
}

struct Limit {
    const char* text;
    int value;
    int error;
};

class CommandLimit : public CompilerTest, public ::testing::WithParamInterface<Limit> {};

TEST_P(CommandLimit, EvaluatesInIntegers)
{
    Fix("N", 5);
    AddVariable("M");
    Fix("s$", 1);
    const Limit& l = GetParam();
    EXPECT_EQ(EvaluateCommandLimit(l.text, "duplicate"), l.value) << l.text;
    EXPECT_EQ(ErrorNumber, l.error) << l.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CommandLimit,
    ::testing::Values(Limit{"N-1", 4, 0}, Limit{"10-2-3", 5, 0}, Limit{"7/2", 3, 0}, Limit{"-7/2+N", -1, 227},
                      Limit{"(2+3)*N", 25, 0}, Limit{"N*2/3", 3, 0}, Limit{"12", 12, 0}, Limit{"n", 5, 0},
                      Limit{"M", -1, 227}, Limit{"Q", -1, 227}, Limit{"2.5", -1, 227}, Limit{"3A", -1, 227},
                      Limit{"-3", -1, 227}, Limit{"", -1, 227}, Limit{"N/0", -1, 4}, Limit{"s$", -1, 245},
                      Limit{"99999999999", -1, 227}));

TEST_F(CompilerTest, LimitErrorNamesTheCommand)
{
    AddVariable("M");
    EXPECT_EQ(EvaluateCommandLimit("M", "duplicate"), -1);
    ASSERT_EQ(ErrorNumber, 227);
    EXPECT_EQ(PendingHelpContext, 102);
    EXPECT_EQ(LoadMessageText(227).substr(0, 46), "The lower or upper limit in the DUPLICATE comm");
}

TEST_F(CompilerTest, LimitInsideARoutineReadsTheLocal)
{
    auto* r = new TFunctionRec();
    FunctionTable[1] = r;
    OpenFunctionIndex = 1;
    FindOrAddLocal("f", 0);
    FindOrAddLocal("n", 0);
    r->locals->next->value = 4;
    EXPECT_EQ(EvaluateCommandLimit("n+1", "SUM"), 5);
    EXPECT_EQ(EvaluateCommandLimit("k", "SUM"), -1);
    EXPECT_EQ(ErrorNumber, 227);
}

} // namespace
} // namespace kav::testing
