// SUM and PRODUCT loops unrolled while compiling, and INTEGRAL calls
// rewritten with their variable number, serial number and step.
#include "compiler_fixture.h"

#include "compiler/arrays.h"
#include "compiler/check_solve.h"
#include "compiler/duplicate_loops.h"
#include "compiler/integrals.h"
#include "compiler/sum_product.h"
#include "evaluator/builtin_functions.h"
#include "settings/child_windows.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "tables/table_services.h"

#include <gmock/gmock.h>

namespace kav::testing {
namespace {

using ::testing::ElementsAreArray;
using Words = std::vector<std::int32_t>;
using Values = std::vector<real>;

class SumProduct : public CompilerTest {
protected:
    static void SetUpTestSuite() { BuildFunctionTable(); }
    void SetUp() override
    {
        CompilerTest::SetUp();
        InstallBuiltinFunctionCompilers();
        InstallArrayCompilers();
        InstallSumProductCompilers();
        IntegrationSettings = TIntegrationSettings{};
        BeginCompile();
    }
    void TearDown() override
    {
        SumProductExpander = nullptr;
        IntegralCallCompiler = nullptr;
        ListRangeExpander = nullptr;
        FreeDuplicateLoops();
        ChildWindows[wkParametricTable] = nullptr;
        ParametricColumnVars.clear();
        CheckOnlyMode = false;
        CurrentTableRun = 0;
        for (int k = 1; k <= kMaxFunctions; ++k) {
            delete FunctionTable[k];
            FunctionTable[k] = nullptr;
        }
        FunctionCount = 0;
        OpenFunctionIndex = 0;
        CompilerTest::TearDown();
    }
    HEquation CompileOk(const std::string& line)
    {
        HEquation eq = Compile(line);
        EXPECT_EQ(ErrorNumber, 0) << line << ": " << LoadMessageText(ErrorNumber) << ErrorText;
        return eq;
    }
    int Refusal(const std::string& line)
    {
        PendingHelpContext = 0;
        MessageParams = {};
        Compile(line);
        return ErrorNumber;
    }
    int V(const std::string& name) { return VariableNumber(name); }
};

TEST_F(SumProduct, IndexLoopsUnrollIntoTheirTerms)
{
    HEquation eq = CompileOk("y = sum(x[i], i=1,3)");
    ASSERT_NE(eq, nullptr);
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, V("y"), 195, -2, V("x[1]"), -2, V("x[2]"), 5, -2, V("x[3]"), 5,
                                                 197, 197, 4, 7}));
    ASSERT_NE(eq->summations, nullptr);
    EXPECT_EQ(eq->summations->summand, "x[i]");
    EXPECT_EQ(eq->summations->lower, "1");
    EXPECT_EQ(eq->summations->upper, "3");
    EXPECT_EQ(eq->summations->indexName, "i");
    EXPECT_TRUE(ContinuationChunks.empty());

    // A factor with a sum in it stays one factor: (x[1]+1)*(x[2]+1)*(x[3]+1).
    eq = CompileOk("z = 2*product(x[k]+1, K=1,3) - 1");
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, V("z"), -1, 196, -2, V("x[1]"), -1, 5, -2, V("x[2]"), -1, 5, 8,
                                                 -2, V("x[3]"), -1, 5, 8, 197, 197, 4, 8, -1, 6, 7}));
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{2, 1, 1, 1, 1}));

    // The index is replaced only where it stands as a whole name.
    eq = CompileOk("w = sum(ii*i, i=2,2)");
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, V("w"), 195, -2, V("ii"), -1, 8, 197, 197, 4, 7}));
    // A negated factor is accepted too.
    eq = CompileOk("p = product(-x[k], k=1,2)");
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, V("p"), 196, -2, V("x[1]"), 10, -2, V("x[2]"), 10, 8, 197, 197,
                                                 4, 7}));
}

TEST_F(SumProduct, ALimitKnownWhileCompilingIsWrittenIntoTheEquation)
{
    Fix("N", 3);
    HEquation eq = CompileOk("y = sum(x[i], i=1,N)");
    EXPECT_EQ(V("x[3]"), eq->code[9]);
    EXPECT_EQ(eq->text, "~y=sum(x[i],i=1,3)");
    EXPECT_EQ(eq->summations->upper, "N");
    // A single digit is left as written.
    eq = CompileOk("q = sum(x[i], i=1,2) + N");
    EXPECT_EQ(eq->text, "q=sum(x[i],i=1,2)+N");
}

TEST_F(SumProduct, RefusedLoops)
{
    AddVariable("M");
    struct Case {
        const char* line;
        int error;
        int help;
        const char* param1;
    } cases[] = {
        {"y = sum(x[i], i=3,1)", 235, 122, "SUM"},
        {"y = sum(sum(z[i,j], j=1,2), i=1,2)", 231, 122, "SUM"},
        // Past a million terms, refused before any is written out.
        {"q = sum(k, k=1,1000001)", 487, 122, "SUM"},
        {"y = product(x[i], i=0,1000000)", 487, 116, "PRODUCT"},
        {"y = sum(i, i=0,2000000000)", 487, 122, "SUM"},
        {"y = product(a, b)", 233, 116, "PRODUCT"},
        {"y = product(x[i], i=1)", 233, 116, "PRODUCT"},
        {"y = sum(x[i], i=1,M)", 227, 102, "SUM"},
        {"y = Product(x[i], i=a,3)", 227, 102, "PRODUCT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Refusal(c.line), c.error) << c.line;
        EXPECT_EQ(PendingHelpContext, c.help) << c.line;
        EXPECT_EQ(MessageParams[1], c.param1) << c.line;
        ContinuationChunks.clear();
    }
    EXPECT_EQ(LoadMessageText(233), "Syntax error detected:  PRODUCT cannot be used as a variable name.  The PRODUCT "
                                    "function must be of the following form: PRODUCT(X[i], i=1,5)");

    // A range no problem could use is refused before it is unrolled, naming
    // the bound and what the limits ask for.
    EXPECT_EQ(Refusal("q = sum(k, k=1,1000001)"), 487);
    EXPECT_EQ(LoadMessageText(487), "The SUM function writes out one term for each value of its index, at most 1000000 "
                                    "terms; its limits 1 to 1000001 ask for 1000001.");
    EXPECT_EQ(Refusal("y = sum(i, i=0,2000000000)"), 487);
    EXPECT_EQ(MessageParams[4], "2000000001");
    ContinuationChunks.clear();
    ErrorNumber = 0;

    // sum that is not an index loop is a list.
    HEquation eq = CompileOk("y = sum(a, b, c)");
    EXPECT_EQ(eq->code[eq->code.size() - 2], OpListFunction);

    // A DUPLICATE loop over the same index.
    auto loop = std::make_unique<TDuplicateLoopRec>();
    loop->indexName = "i";
    DuplicateLoopList.push_back(std::move(loop));
    EXPECT_EQ(Refusal("y = sum(x[I], I=1,3)"), 224);
    EXPECT_EQ(PendingHelpContext, 102);
    EXPECT_EQ(LoadMessageText(224), "Variable i is currently being used as an index in a Duplicate statement.  To "
                                    "avoid confusion, please use a loop variable name other than i in the SUM "
                                    "function.");
}

TEST_F(SumProduct, IntegralCallsGetTheirVariableSerialNumberAndStep)
{
    HEquation eq = CompileOk("y = integral(f, t, 0, 10)");
    const int t = V("t");
    // 251(1, f, n(t), 88881, 0, 10, 999)
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, V("y"), -1, -2, V("f"), 4, -1, 4, -1, 4, -1, 4, -1, 4, -1, 4,
                                                 251, 7}));
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, static_cast<real>(t), 88881, 0, 10, 999}));
    ASSERT_NE(eq->integrals, nullptr);
    const TIntegralRec& I = *eq->integrals;
    EXPECT_EQ(I.serialNumber, 88881);
    EXPECT_EQ(I.variable, t);
    EXPECT_EQ(I.tableBased, 0);
    EXPECT_EQ(I.automaticStep, 1);
    EXPECT_EQ(LastIntegral, eq->integrals);
    EXPECT_EQ(eq->text[0], '~');  // compiled again at every compile
    // The integration variable is no unknown; its slot varies its step from
    // half the largest fraction.
    EXPECT_EQ(Var("t")->listPosition, -3);
    EXPECT_EQ(MainModule->integrationSlotCount, 1);
    const TIntegrationSlotRec& s = MainModule->integrationSlots[1];
    EXPECT_EQ(s.variable, t);
    EXPECT_EQ(s.automaticStep, 1);
    EXPECT_EQ(s.stepFraction, IntegrationSettings.largestStepFraction / 2);

    // A second integral of the same equation, with a given step: the next
    // serial number, the same slot, the step left to the call.
    eq = CompileOk("z = integral(g, s, 0, 1, 0.1) + integral(g*2, s, 0, 1, 0.1)");
    ASSERT_NE(eq->integrals, nullptr);
    ASSERT_NE(eq->integrals->next, nullptr);
    EXPECT_EQ(eq->integrals->serialNumber, 88881);
    EXPECT_EQ(eq->integrals->next->serialNumber, 88882);
    EXPECT_EQ(eq->integrals->automaticStep, 0);
    EXPECT_EQ(MainModule->integrationSlotCount, 2);
    EXPECT_EQ(MainModule->integrationSlots[2].stepFraction, -999);
    EXPECT_EQ(MainModule->integrationSlots[2].step, -999);
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, static_cast<real>(V("s")), 88881, 0, 1, 0.1L, 1, 2,
                                                       static_cast<real>(V("s")), 88882, 0, 1, 0.1L}));

    // A fixed step fraction in the settings is the slot's fraction.
    IntegrationSettings.fixedStepFraction = 0.05L;
    CompileOk("u = integral(1, r, 0, 1)");
    EXPECT_EQ(MainModule->integrationSlots[3].stepFraction, 0.05L);
}

TEST_F(SumProduct, SlotsKeptFromAnEarlierCompileAreRenumberedWithTheirSettings)
{
    // A Module keeps its slots between compiles: here a and b from before.
    MainModule->integrationSlotCount = 2;
    MainModule->integrationSlots[1].variable = AddVariable("a");
    MainModule->integrationSlots[2].variable = AddVariable("b");
    CompileOk("x = integral(1, b, 0, 1)");
    CompileOk("y = integral(1, c, 0, 1, 0.5)");
    std::int32_t slots = 0;
    EXPECT_EQ(SetupIntegrationVariables(slots), 2);
    ASSERT_EQ(slots, 2);
    const TIntegrationSlotRec& first = MainModule->integrationSlots[1];
    const TIntegrationSlotRec& second = MainModule->integrationSlots[2];
    EXPECT_EQ(first.variable, V("b"));
    EXPECT_EQ(first.automaticStep, 1);
    EXPECT_EQ(first.stepFraction, IntegrationSettings.largestStepFraction / 2);
    EXPECT_EQ(second.variable, V("c"));
    EXPECT_EQ(second.automaticStep, 0);
    EXPECT_EQ(second.stepFraction, -999);
}

TEST_F(SumProduct, IntegralsOverTableRuns)
{
    // Without a Parametric table only a check-only compile accepts it.
    EXPECT_EQ(Refusal("y = integral(f, t)"), 71);
    EXPECT_EQ(PendingHelpContext, 107);
    CheckOnlyMode = true;
    HEquation eq = CompileOk("y = integral(f, t)");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, static_cast<real>(V("t")), 88881}));
    EXPECT_EQ(eq->integrals->tableBased, 1);
    EXPECT_EQ(MainModule->integrationSlotCount, 0);

    // With the table the integral keeps its variable's column.
    platform::testing::FakeChildWindow window(wkParametricTable);
    ChildWindows[wkParametricTable] = &window;
    ParametricColumnVars = {static_cast<std::int16_t>(V("a")), static_cast<std::int16_t>(V("t"))};
    CheckOnlyMode = false;
    eq = CompileOk("y = integral(f, t)");
    EXPECT_EQ(eq->integrals->column, 2);
    // A table run reuses the compiled equation.
    CurrentTableRun = 1;
    eq = CompileOk("w = integral(f, t)");
    EXPECT_NE(eq->text[0], '~');
}

TEST_F(SumProduct, RefusedIntegrals)
{
    struct Case {
        const char* line;
        int error;
        int help;
    } cases[] = {
        {"y = integral(f, t, 1)", 311, 0},
        {"y = integral(f, 2, 0, 1)", 25, 107},
        {"y = integral(f, t[, 0, 1)", 76, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Refusal(c.line), c.error) << c.line;
        EXPECT_EQ(PendingHelpContext, c.help) << c.line;
    }

    auto* r = new TFunctionRec();
    r->name = "g";
    r->upperName = "G";
    FunctionTable[1] = r;
    FunctionCount = 1;
    OpenFunctionIndex = 1;
    EXPECT_EQ(Refusal("g = integral(x, x, 0, 1)"), 255);
    EXPECT_EQ(PendingHelpContext, 107);
}

} // namespace
} // namespace kav::testing
