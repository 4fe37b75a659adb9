// Built-in function calls in the expression compiler: the code words and side
// tables a call compiles to, the rewrites of the unit, table and message
// functions, complex-mode variables, and the messages of refused calls.
#include "compiler_fixture.h"

#include "compiler/builtin_calls.h"
#include "compiler/unit_functions.h"
#include "evaluator/builtin_functions.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "settings/child_windows.h"
#include "variables/units.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace kav::testing {
namespace {

using ::testing::ElementsAreArray;
using Words = std::vector<std::int32_t>;
using Values = std::vector<real>;

std::int32_t UnitRef(const char* text) { return kUnitReferenceOffset + StoreStringValue(text); }

class BuiltinCalls : public CompilerTest {
protected:
    static void SetUpTestSuite()
    {
        BuildFunctionTable();
        LoadUnitTableFromFile(std::string(KAV_SOURCE_DIR) + "/data/UNITS.TXT");
    }
    static void TearDownTestSuite() { FreeUnitTable(); }
    void SetUp() override
    {
        CompilerTest::SetUp();
        InstallBuiltinFunctionCompilers();
        BeginCompile();
    }
    void TearDown() override
    {
        SumProductExpander = nullptr;
        IntegralCallCompiler = nullptr;
        LookupTableFinder = nullptr;
        TableColumnFinder = nullptr;
        ParametricFirstTabCaption = nullptr;
        ListRangeExpander = nullptr;
        ChildWindows[wkParametricTable] = nullptr;
        ImaginaryUnitChar = 'i';
        for (int k = 1; k <= kMaxFunctions; ++k) {
            delete FunctionTable[k];
            FunctionTable[k] = nullptr;
        }
        OpenFunctionIndex = 0;
        CompilerTest::TearDown();
    }

    HEquation CompileOk(const std::string& line)
    {
        HEquation eq = Compile(line);
        EXPECT_EQ(ErrorNumber, 0) << line << ": " << LoadMessageText(ErrorNumber) << ErrorText;
        return eq;
    }
    // The error a line ends with; the help context is left for the caller.
    int Refusal(const std::string& line)
    {
        PendingHelpContext = 0;
        Compile(line);
        return ErrorNumber;
    }
    void OpenRoutine(const std::string& name, int outputs)
    {
        auto* r = new TFunctionRec();
        r->name = name;
        r->upperName = UpperCase(name);
        r->outputCount = outputs;
        FunctionTable[1] = r;
        FunctionCount = 1;
        OpenFunctionIndex = 1;
    }
};

TEST_F(BuiltinCalls, CallsCompileToTheirOpcodeWithTheSubCodeFirst)
{
    struct Case {
        const char* line;
        Words code;
        Values constants;
    } cases[] = {
        // Without a sub-code the argument precedes the opcode; x is variable 2.
        {"w = sin(x)", {-2, 1, -2, 2, 228, 7}, {}},
        {"w = round(x)", {-2, 1, -1, -2, 2, 4, 247, 7}, {1}},
        // min gets the count appended: -1 (1), a, 4, b, 4, -1 (2), 4, 233.
        {"v = min(a,b)", {-2, 1, -1, -2, 2, 4, -2, 3, 4, -1, 4, 233, 7}, {1, 2}},
        // sum that is not an index loop is the list form, sub-code 4.
        {"v = sum(a,b,c)", {-2, 1, -1, -2, 2, 4, -2, 3, 4, -2, 4, 4, -1, 4, 233, 7}, {4, 3}},
        {"x = pi*2", {-2, 1, -1, -1, 8, 7}, {3.14159265359L, 2}},
        {"x = PI", {-2, 1, -1, 7}, {3.14159265359L}},
        {"x = if(a,b,1,2,3)",
         {-2, 1, -2, 2, -2, 3, 4, -1, 4, -1, 4, -1, 4, 204, 7}, {1, 2, 3}},
        {"x = UnitSystem('Eng')", {-2, 1, -1, 248, 7}, {2}},
        {"x = UnitSystem('kPa')", {-2, 1, -1, 248, 7}, {7}},
        {"x = UnitSystem('Molar')+UnitSystem('MO')", {-2, 1, -1, 248, -1, 248, 5, 7}, {4, 4}},
        {"x = Bessel_J0(y)", {-2, 1, -1, -2, 2, 4, 200, 7}, {3}},
        {"x = Mod(a,3)", {-2, 1, -1, -2, 2, 4, -1, 4, 249, 7}, {5, 3}},
    };
    for (const Case& c : cases) {
        SetUp();
        HEquation eq = CompileOk(c.line);
        ASSERT_NE(eq, nullptr) << c.line;
        EXPECT_THAT(eq->code, ElementsAreArray(c.code)) << c.line;
        EXPECT_THAT(eq->constants, ElementsAreArray(c.constants)) << c.line;
    }
}

TEST_F(BuiltinCalls, NamesThatAreNotCalls)
{
    // A built-in name without an argument list is a variable.
    HEquation eq = CompileOk("x = sin + exp");
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, 1, -2, 2, -2, 3, 5, 7}));
    // Catalogue entries that the compiler takes by name are not claimed as calls.
    for (const char* n : {"Duplicate", "TableRun#", "TableName$", "sine", "zeta"}) {
        std::string text = std::string(n) + "(1)";
        NameInText name;
        name.first = 1;
        name.last = static_cast<int>(std::string(n).size());
        name.name = n;
        name.upperName = UpperCase(n);
        name.argumentListFollows = true;
        int position = 1;
        EXPECT_FALSE(CompileBuiltinCall(text, kMaxWorkingText, position, name)) << n;
        EXPECT_EQ(text, std::string(n) + "(1)");
    }
}

TEST_F(BuiltinCalls, UnitFunctionsFoldWhatIsKnownWhileCompiling)
{
    HEquation eq = CompileOk("x = Convert(ft, m)");
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, 1, -1, -1, 4, -1, 4, 201, 7}));
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{0.3048L, static_cast<real>(UnitRef("ft")),
                                                       static_cast<real>(UnitRef("m"))}));
    // "$" alone is the currency unit, not a string variable.
    eq = CompileOk("y = Convert($, $)");
    EXPECT_EQ(eq->constants[0], 1);
    EXPECT_EQ(eq->constants[1], UnitRef("$"));
    // ConvertTemp: the scales are upper-cased references, the temperature stays.
    eq = CompileOk("t = ConvertTemp( c , F, 100)");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{2, static_cast<real>(UnitRef("C")),
                                                       static_cast<real>(UnitRef("F")), 100}));
    // A unit held by a string variable not known yet is found at run time.
    eq = CompileOk("z = Convert(U$, m)");
    EXPECT_EQ(eq->constants[0], 9999);
    EXPECT_EQ(eq->code[3], OperandVariable);  // U$ itself is the argument
    EXPECT_EQ(eq->code[4], VariableNumber("U$"));
    // A unit a table run supplies changes from row to row: it is not folded.
    Fix("R$", StoreStringValue("m"));
    Var("R$")->listPosition = -2;
    eq = CompileOk("z2 = Convert(R$, ft)");
    EXPECT_EQ(eq->constants[0], 9999);
    Var("R$")->listPosition = -1;
    eq = CompileOk("z3 = Convert(R$, ft)");
    EXPECT_NEAR(static_cast<double>(eq->constants[0]), 3.28084, 1e-12);

    // The factor text as it is inserted: seven significant digits.
    std::string text = "Convert(m,ft)";
    NameInText name;
    name.first = 1;
    name.last = 7;
    name.name = "Convert";
    name.upperName = "CONVERT";
    name.argumentListFollows = true;
    int position = 1;
    WorkingTextShift = 0;
    ASSERT_TRUE(CompileBuiltinCall(text, kMaxWorkingText, position, name));
    EXPECT_EQ(text, std::string(1, static_cast<char>(201)) + "(3.280840E+00," + std::to_string(UnitRef("m")) + "," +
                        std::to_string(UnitRef("ft")) + ")");
    EXPECT_EQ(position, 0);  // the opcode character is read next
    EXPECT_EQ(WorkingTextShift, 6);
}

TEST_F(BuiltinCalls, RefusedCallsAndTheirMessages)
{
    struct Case {
        const char* line;
        int error;
        int help;
    } cases[] = {
        {"x = sin(x, y)", 312, 0},
        {"x = Convert(ft)", 303, 181},
        {"x = Convert(ft, kg)", 352, 0},
        {"x = Convert(kJ/kg/K, J/kg-K)", 348, 0},
        {"x = ConvertTemp(C, F)", 497, 323},
        {"x = UnitSystem(SI)", 181, 128},
        {"x = UnitSystem('Celsius')", 181, 128},
        {"x = product(a, b)", 233, 116},
        {"x = Lookup(1)", 164, 110},
        {"x = LookupCol(1,2,3,4)", 165, 111},
        {"x = LookupRow(1)", 166, 112},
        {"x = integral(a)", 311, 0},
        {"x = ERROR('too hot')", 171, 168},
        {"x = IntegralValue(a)", 377, 0},
        {"x = IntegralValue(a, b, c)", 312, 0},  // a list in the right form: the count message
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Refusal(c.line), c.error) << c.line << ": " << ErrorText;
        EXPECT_EQ(PendingHelpContext, c.help) << c.line;
    }
    Refusal("x = sin(x, y)");
    EXPECT_EQ(MessageParams[1], "sin");
    EXPECT_EQ(MessageParams[2], "1");
    Refusal("x = product(a, b)");
    EXPECT_EQ(MessageParams[1], "product");
    // Parts owned elsewhere are refused until their compilers exist.
    EXPECT_EQ(Refusal("x = sum(y[i], i=1,3)"), 100);
    EXPECT_EQ(Refusal("x = integral(a, t, 0, 1)"), 100);
}

TEST_F(BuiltinCalls, UnitSystemWithoutItsClosingQuote)
{
    // The line check reports an unmatched quote first; the call itself
    // reports the missing quote of its argument.
    EXPECT_EQ(Refusal("x = UnitSystem('SI)"), 343);
    std::string text = std::string("(x)=(UnitSystem('SI))") + EndMark;
    CurrentEquation = nullptr;
    NewEquation(text, 1);
    CompileExpression(text, kMaxWorkingText, CurrentEquation);
    EXPECT_EQ(ErrorNumber, 182);
}

TEST_F(BuiltinCalls, MessageStatementsCaptureTheirText)
{
    OpenRoutine("Check", 0);
    const std::int32_t hot = StoreStringValue("Too hot");
    HEquation eq = CompileOk("e = ERROR('Too hot', T)");
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-3, 0, -1, -1, 4, -3, 1, 4, 198, 7}));
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, static_cast<real>(hot)}));
    eq = CompileOk("w = WARNING('Too hot')");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{2, static_cast<real>(hot)}));
    EXPECT_EQ(std::count(eq->code.begin(), eq->code.end(), OpMessage), 1);
    eq = CompileOk("e = ERROR(T)");  // no text: index 0
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, 0}));
    eq = CompileOk("e = ERROR(T, 'Too hot')");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, static_cast<real>(hot)}));
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-3, 0, -1, -1, 4, -3, 1, 4, 198, 7}));
}

TEST_F(BuiltinCalls, ListArgumentsAndRanges)
{
    // Each argument gives one value of the reference; a range its string
    // index, then -1 for each further element, and the count grows.
    ListRangeExpander = [](const std::string& range, int& count, std::int32_t& index) {
        EXPECT_EQ(range, "X[1..3]");
        count = 3;
        index = 777;
        return true;
    };
    std::string text = "max(a,X[1..3],b)";
    TReferenceRec r;
    const CallArguments call = ScanCallArguments(text, 4, false, &r);
    EXPECT_EQ(call.count, 5);
    EXPECT_EQ(call.close, 16);
    EXPECT_EQ(call.firstBracket, 8);
    EXPECT_EQ(call.lastSeparator, 14);
    EXPECT_THAT(r.list, ElementsAreArray(Words{0, 777, -1, -1, 0}));

    // A string variable as first argument; quotes hide separators.
    text = "f(a$,'x,y',(1,2))";
    const CallArguments strings = ScanCallArguments(text, 2, false, nullptr);
    EXPECT_EQ(strings.count, 3);
    EXPECT_EQ(strings.firstArgumentString, -1);
    EXPECT_EQ(ErrorNumber, 0);
    text = "f(a,'x";
    ScanCallArguments(text, 2, false, nullptr);
    EXPECT_EQ(ErrorNumber, 162);

    // With the decimal comma, ";" separates arguments and "," belongs to numbers.
    SetUp();
    InitializeSeparators(',');
    HEquation eq = CompileOk("v = min(a;2,5)");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, 2.5L, 2}));
}

TEST_F(BuiltinCalls, TableFunctionsResolveTablesAndColumns)
{
    LookupTableFinder = [](const std::string& name) -> std::int32_t {
        if (SameTextIgnoringCase(name, "Parametric"))
            return kParametricTableId;
        return SameTextIgnoringCase(name, "T1") ? -2 : 0;
    };
    TableColumnFinder = [](std::int32_t table, int kind, const std::string& name) {
        if (table == kParametricTableId)
            return -1;  // no Parametric window
        if (UpperCase(name) == "COL" || UpperCase(name) == "Y")
            return 3;
        return UpperCase(name) == "X" ? 1 : 0;
    };
    const std::int32_t col3 = StoreStringValue("#3");
    const std::int32_t col1 = StoreStringValue("#1");

    // Lookup(2, 3): the first Lookup table (-1), the column number as a named column.
    HEquation eq = CompileOk("x = Lookup(2, 3)");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, 1, 2, 1}));
    EXPECT_THAT(eq->stringConstants, ElementsAreArray(Words{col3}));
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, 1, -1, -1, 10, 4, -1, 4, -5, 4, -1, 4, 244, 7}));
    // A named table and column; a numeric column expression is not named.
    eq = CompileOk("x = Lookup('T1', 2, 'Col')");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, 2, 2, 1}));
    eq = CompileOk("x = LookupRow('T1', c+1, 5)");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, 2, 1, 0, 5}));
    eq = CompileOk("x = LookupCol('T1', 2, 5)");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, 2, 2, 5}));
    EXPECT_EQ(Refusal("x = Lookup('T1', 2, 'Nope')"), 356);
    EXPECT_EQ(MessageParams[1], "Nope");
    EXPECT_EQ(Refusal("x = Lookup('Parametric', 2, 'A')"), 304);
    EXPECT_EQ(PendingHelpContext, 6);
    // A table named by a string variable: its number + 10000; the column is left for run time.
    eq = CompileOk("x = Lookup(T$, 2, 'Col')");
    EXPECT_EQ(eq->constants[1], 10000 + VariableNumber("T$"));
    EXPECT_EQ(eq->stringConstants.back(), StoreStringValue("Col"));

    // Interpolate: orientation 1 when the value names the second column, -1 (columns swapped) for the first.
    eq = CompileOk("x = Interpolate('T1','y','x',x=2)");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{3, 2, 1, 2}));
    EXPECT_THAT(eq->stringConstants, ElementsAreArray(Words{col3, col1}));
    eq = CompileOk("x = Differentiate('y','x',y=2)");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{6, 1, 1, 2}));
    EXPECT_THAT(eq->stringConstants, ElementsAreArray(Words{col1, col3}));
    EXPECT_EQ(Refusal("x = Interpolate('T1','y','x',z=2)"), 308);
    EXPECT_EQ(MessageParams[1], "y");
    EXPECT_EQ(MessageParams[2], "x");
    EXPECT_EQ(Refusal("x = Interpolate2('T1','y','x',2)"), 377);
    EXPECT_EQ(Refusal("x = Interpolate1('T1',2,'x',x=2)"), 94);
    CompileOk("x = Interpolate('y','x',x=1) + Interpolate3('y','x',x=1)");
    CompileOk("s$ = Lookup$('T1',2,'Col')");
    CompileOk("s$ = Lookup$Row('T1','Col',2)");

    // TableValue with two arguments names the first tab of the Parametric table.
    platform::testing::FakeChildWindow parametric(wkParametricTable);
    ChildWindows[wkParametricTable] = &parametric;
    ParametricFirstTabCaption = [] { return std::string("Table 1"); };
    eq = CompileOk("x = TableValue(3, 'X')");
    EXPECT_THAT(eq->stringConstants, ElementsAreArray(Words{StoreStringValue("Table 1")}));
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{3, static_cast<real>(9000 + StoreStringValue("X"))}));
    eq = CompileOk("x = TableValue('Run', 3, 2)");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{3, 2}));
    ChildWindows[wkParametricTable] = nullptr;
    EXPECT_EQ(Refusal("x = TableValue(3, 'X')"), 312);
}

TEST_F(BuiltinCalls, IntegralAndArrayElementCalls)
{
    HEquation eq = CompileOk("x = IntegralValue(y, 't')");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{3, static_cast<real>(VariableNumber("t"))}));
    static int integralCalls = 0;
    integralCalls = 0;
    IntegralCallCompiler = [](std::string&, int, const NameInText& name, const CallArguments& call) {
        ++integralCalls;
        EXPECT_EQ(name.upperName, "INTEGRAL");
        EXPECT_EQ(call.count, 4);
    };
    CompileOk("x = integral(a, t, 0, 1)");
    EXPECT_EQ(integralCalls, 1);
    SumProductExpander = [](char op, std::string&, int, const NameInText&, const CallArguments&) {
        if (op == '+')
            ErrorNumber = 233;  // the list form
    };
    eq = CompileOk("x = sum(a, b)");
    EXPECT_EQ(eq->code[eq->code.size() - 2], OpListFunction);
    // ARRAYELMT gets its argument count appended.
    eq = CompileOk("x = ARRAYELMT('X', 2)");
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, 2, 2}));
}

TEST_F(BuiltinCalls, ComplexModeVariables)
{
    MainModule->complexMode = 1;
    HEquation eq = CompileOk("z = 3 + 4*i");
    const int zr = VariableNumber("z_r");
    const int zi = VariableNumber("z_i");
    ASSERT_GT(zr, 0);
    ASSERT_GT(zi, 0);
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, zr, -12, zi, -1, -1, -10, 8, 5, 7}));
    EXPECT_EQ(Var("z_r")->partner, zi);
    EXPECT_EQ(Var("z_i")->partner, zr);
    EXPECT_EQ(Var("z_r")->realPart, 0);
    EXPECT_EQ(Var("z_i")->realPart, 1);
    EXPECT_EQ(eq->imaginaryPart, 0);
    // An explicit part first: no imaginary twin; further on it reads the part.
    eq = CompileOk("z_R = 2");
    EXPECT_EQ(eq->imaginaryPart, kRealPartOnlyEquation);
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, zr, -1, 7}));
    eq = CompileOk("z_I = 2");
    EXPECT_EQ(eq->imaginaryPart, kImaginaryPartOnlyEquation);
    eq = CompileOk("w = z_I");  // becomes Imag(z)
    EXPECT_EQ(eq->code[eq->code.size() - 2], OpComplex);
    // The polar operator becomes PolarToRect, the angle marked in degrees.
    eq = CompileOk("w = 5<30DEG");
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, VariableNumber("w_r"), -12, VariableNumber("w_i"), -1, -1, 4,
                                                 -1, -13, 4, 203, 7}));
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, 5, 30}));
    // "j" as the imaginary unit; a string variable marks its real part.
    ImaginaryUnitChar = 'j';
    eq = CompileOk("q = 2*J");
    EXPECT_EQ(eq->code[eq->code.size() - 3], OperandImaginaryUnit);
    CompileOk("s$ = 'abc'");
    EXPECT_EQ(Var("s$_r")->stringVariable, 1);
    // A generated line uses the real parts only.
    GeneratedLine = true;
    eq = CompileOk("g = 1");
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, VariableNumber("g_r"), -1, 7}));
    GeneratedLine = false;
}

} // namespace
} // namespace kav::testing
