#include "compiler_fixture.h"

#include "runtime/string_values.h"

#include <gmock/gmock.h>

namespace kav::testing {
namespace {

using ::testing::ElementsAreArray;

using Words = std::vector<std::int32_t>;
using Values = std::vector<real>;

// Variables are numbered in the order of their first use in the test's fresh problem.
struct GoldenCase {
    const char* line;
    Words code;
    Values constants;
};

class Golden : public CompilerTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(Golden, CompilesToTheseWords)
{
    const GoldenCase& c = GetParam();
    HEquation eq = Compile(c.line);
    ASSERT_NE(eq, nullptr);
    ASSERT_EQ(ErrorNumber, 0) << LoadMessageText(ErrorNumber);
    EXPECT_THAT(eq->code, ElementsAreArray(c.code));
    EXPECT_THAT(eq->constants, ElementsAreArray(c.constants));
}

INSTANTIATE_TEST_SUITE_P(
    Equations, Golden,
    ::testing::Values(
        // x = 2: the residual form "(x)=(2)" gives x, the constant, "=".
        GoldenCase{"x = 2", {-2, 1, -1, 7}, {2}},
        // The sign after "=(" is a unary minus.
        GoldenCase{"y = -x", {-2, 1, -2, 2, 10, 7}, {}},
        GoldenCase{"x = 2*(-y)", {-2, 1, -1, -2, 2, 10, 8, 7}, {2}},
        // Equal ranks pop: a-b+c = (a-b)+c; a higher rank waits: a+b-c = a+(b-c).
        GoldenCase{"a = b - c + d", {-2, 1, -2, 2, -2, 3, 6, -2, 4, 5, 7}, {}},
        GoldenCase{"a = b + c - d", {-2, 1, -2, 2, -2, 3, -2, 4, 6, 5, 7}, {}},
        GoldenCase{"a = b / c / d", {-2, 1, -2, 2, -2, 3, 9, -2, 4, 9, 7}, {}},
        GoldenCase{"a = b * c / d", {-2, 1, -2, 2, -2, 3, -2, 4, 9, 8, 7}, {}},
        // Power groups to the left: 2^3^2 is (2^3)^2.
        GoldenCase{"x = 2^3^2", {-2, 1, -1, -1, 11, -1, 11, 7}, {2, 3, 2}},
        GoldenCase{"x = -a^2", {-2, 1, -2, 2, -1, 11, 10, 7}, {2}},
        GoldenCase{"x = a--b", {-2, 1, -2, 2, -2, 3, 5, 7}, {}},
        GoldenCase{"x = a**2", {-2, 1, -2, 2, -1, 11, 7}, {2}},
        GoldenCase{"x = +a", {-2, 1, -2, 2, 7}, {}},
        GoldenCase{"-x = a", {-2, 1, 10, -2, 2, 7}, {}},
        GoldenCase{"x = (a + b) * c", {-2, 1, -2, 2, -2, 3, 5, -2, 4, 8, 7}, {}},
        GoldenCase{"x = 2.5E-3", {-2, 1, -1, 7}, {0.0025L}},
        GoldenCase{"x = 1.5RAD", {-2, 1, -1, -14, 7}, {1.5L}},
        // A number is read as typed: the exponent letter and the suffix in either case.
        GoldenCase{"x = 2.5e-3", {-2, 1, -1, 7}, {0.0025L}},
        GoldenCase{"x = 1.5rad", {-2, 1, -1, -14, 7}, {1.5L}},
        GoldenCase{"x = 4E+2Rad", {-2, 1, -1, -14, 7}, {400}},
        GoldenCase{"x[3] = x[2] + 1", {-2, 1, -2, 2, -1, 5, 7}, {1}}));

struct ErrorCase {
    const char* line;
    int error;
    int helpContext;
};

class Refused : public CompilerTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Refused, WithThisMessage)
{
    const ErrorCase& c = GetParam();
    Compile(c.line);
    EXPECT_EQ(ErrorNumber, c.error) << c.line << ": " << LoadMessageText(ErrorNumber) << ErrorText;
    EXPECT_EQ(PendingHelpContext, c.helpContext) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Refused,
    ::testing::Values(
        ErrorCase{"x = 2*-y", 3, 0}, ErrorCase{"x = 2^-1", 3, 0}, ErrorCase{"x = a/-b", 3, 0},
        ErrorCase{"x = a +", 3, 0}, ErrorCase{"x = ()", 3, 0}, ErrorCase{"x = a*/b", 3, 0},
        ErrorCase{"x = 2x", 376, 0}, ErrorCase{"x = 3.5.1", 9, 0}, ErrorCase{"x = 30DEG", 376, 0},
        ErrorCase{"x = (a+b", 1, 0}, ErrorCase{"x = a[1", 76, 0}, ErrorCase{"x + y", 12, 0},
        ErrorCase{"IF x>1 THEN y=2", 244, 150}, ErrorCase{"x = y = z", 13, 0},
        ErrorCase{"x = 'abc'", 245, 190}, ErrorCase{"x$ = 3", 246, 190}, ErrorCase{"a$ = b$ + c$", 245, 190},
        ErrorCase{"x = a$", 245, 190}, ErrorCase{"'abc' = x", 245, 190}, ErrorCase{"x = 'abc", 343, 0},
        ErrorCase{"x = a:b", 85, 0}, ErrorCase{"x = #a", 16, 0}, ErrorCase{"x = b[1]a", 14, 4},
        ErrorCase{"x = b[1+]", 3, 0}, ErrorCase{"x = b[i]", 378, 0},
        // Marker characters typed into a line are not operators.
        ErrorCase{"x = \xC0y", 16, 0}, ErrorCase{"x = \xE9", 16, 0}));

TEST_F(CompilerTest, IllegalCharacterMessageNamesTheCharacterAndTheNumber)
{
    Compile("x = 2x");
    ASSERT_EQ(ErrorNumber, 376);
    EXPECT_EQ(LoadMessageText(376), "Illegal character X was encountered while evaluating 2X.");
}

TEST_F(CompilerTest, UnitsInBracketsAfterANumberAreShownTheirForm)
{
    // Units are a comment after the equation, {[kPa]}; typed in brackets
    // after the value the message says so, with the value and units as typed.
    struct Case {
        const char* line;
        const char* form;
    };
    for (const Case& c : {Case{"P = 10 [kPa]", "x = 10 {[kPa]}"}, Case{"v = 2.5E-3[m^3/kg]", "x = 2.5E-3 {[m^3/kg]}"},
                          Case{"k = 0.6 [W/m-K] + x", "x = 0.6 {[W/m-K]}"}, Case{"n = 3 []", "x = 3 {[units]}"}}) {
        SCOPED_TRACE(c.line);
        Compile(c.line);
        ASSERT_EQ(ErrorNumber, 376);
        const std::string text = LoadMessageText(376);
        EXPECT_EQ(text.rfind("Illegal character [ was encountered while evaluating ", 0), 0u) << text;
        EXPECT_NE(text.find("Units go in a comment after the equation"), std::string::npos) << text;
        EXPECT_NE(text.find(c.form), std::string::npos) << text;
        ErrorNumber = 0;
    }
}

TEST_F(CompilerTest, UnmatchedQuoteNamesTheLine)
{
    Compile("x$ = 'abc");
    ASSERT_EQ(ErrorNumber, 343);
    EXPECT_EQ(LoadMessageText(343), "Unmatched quote marks. in x$='abc");
}

TEST_F(CompilerTest, StringAssignmentsTakeTheirLiteral)
{
    HEquation eq = Compile("z$ = 'abc'");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, 1, -5, 7}));
    ASSERT_EQ(eq->stringConstants.size(), 1u);
    EXPECT_EQ(GetStringValue(eq->stringConstants[0]), "abc");

    // The literal's "=" is masked while the text is checked.
    eq = Compile("w$ = 'a=b'");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(GetStringValue(eq->stringConstants[0]), "a=b");
    EXPECT_TRUE(Var("z$")->stringVariable);
}

TEST_F(CompilerTest, StringVariableMayTakeAnotherStringVariable)
{
    HEquation eq = Compile("a$ = b$");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, 1, -2, 2, 7}));
}

TEST_F(CompilerTest, DecimalCommaReadsCommasInNumbers)
{
    InitializeSeparators(',');
    HEquation eq = Compile("x = 1,5 * 2");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1.5L, 2}));
    Compile("y = 1,5,1");
    EXPECT_EQ(ErrorNumber, 9);
}

TEST_F(CompilerTest, NamedConstantsAndTableNames)
{
    auto g = std::make_unique<TConstantRec>();
    g->Name = "g#";
    g->SIValue = 9.81L;
    ConstantList.push_back(std::make_unique<TConstantRec>(TConstantRec{"c#", "", "", "", 0, 0, "", ""}));
    ConstantList.push_back(std::move(g));

    EXPECT_THAT(Compile("x = G#")->code, ElementsAreArray(Words{-2, 1, -7, 1, 7}));
    EXPECT_THAT(Compile("r = TableRun#")->code, ElementsAreArray(Words{-2, 2, -6, 7}));
    EXPECT_THAT(Compile("t$ = TABLENAME$")->code, ElementsAreArray(Words{-2, 3, -8, 7}));
    // A "#" name that is no constant is a variable.
    EXPECT_THAT(Compile("y = h#")->code, ElementsAreArray(Words{-2, 4, -2, 5, 7}));
}

// Cut to its first thirty characters, a name of 31 would be another
// variable: it is refused (message 18 naming it), and nothing is added.
TEST_F(CompilerTest, ThirtyOneCharacterNameIsRefused)
{
    const std::string thirty(30, 'a');
    Compile(thirty + "b = 1");
    EXPECT_EQ(ErrorNumber, 18);
    EXPECT_EQ(MessageParams[1], thirty + "b");
    EXPECT_EQ(MainModule->variableCount, 0);
    ErrorNumber = 0;
    HEquation eq = Compile("y = " + thirty);
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, 1, -2, 2, 7}));
    EXPECT_EQ(MainModule->variableCount, 2);
}

TEST_F(CompilerTest, SubscriptsFoldToTheElementTheyName)
{
    Fix("N", 3);
    HEquation eq = Compile("X[N+1] = X[4] + X[2*N-2]");
    ASSERT_EQ(ErrorNumber, 0);
    const int x4 = VariableNumber("X[4]");
    ASSERT_GT(x4, 0);
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, x4, -2, x4, -2, x4, 5, 7}));
}

TEST_F(CompilerTest, MissingCallCompilersAreReportedNotGuessed)
{
    Compile("w = sin(x)");
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_NE(ErrorText.find("sin"), std::string::npos);
    Compile("w = pi");
    EXPECT_EQ(ErrorNumber, 100);

    MainModule->complexMode = 1;
    Compile("z = 3");
    EXPECT_EQ(ErrorNumber, 100);
}

// A stand-in for the built-in call compiler: the name becomes its opcode
// character and a sub-code is inserted as the first argument, the count last
// (as for Min), so that the operator stack's handling of calls shows.
bool FakeBuiltins(std::string& text, int, int& position, const NameInText& name)
{
    int opcode = 0;
    int subCode = 0;
    if (name.upperName == "SIN")
        opcode = 228;
    else if (name.upperName == "MIN")
        opcode = 233, subCode = 1;
    else
        return false;
    text.replace(name.first - 1, name.name.size(), 1, static_cast<char>(opcode));
    if (subCode > 0) {
        text.insert(name.first + 1, std::to_string(subCode) + ArgumentSeparator);
        const auto close = text.find(')', name.first);
        int count = 1;
        for (std::size_t k = name.first + 2; k < close; ++k)
            count += text[k] == ArgumentSeparator;
        text.insert(close, std::string(1, ArgumentSeparator) + std::to_string(count - 1));
    }
    position = name.first - 1;
    return true;
}

TEST_F(CompilerTest, CallOpcodesFollowTheirArguments)
{
    BuiltinCallCompiler = FakeBuiltins;
    HEquation eq = Compile("w = sin(x)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, 1, -2, 2, 228, 7}));

    eq = Compile("v = min(a,b)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    const int v = VariableNumber("v"), a = VariableNumber("a"), b = VariableNumber("b");
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, v, -1, -2, a, 4, -2, b, 4, -1, 4, 233, 7}));
    EXPECT_THAT(eq->constants, ElementsAreArray(Values{1, 2}));

    // A call may follow an operator; the call's opcode waits for its arguments.
    eq = Compile("y = 2^sin(x)*3");
    ASSERT_EQ(ErrorNumber, 0);
    const int y = VariableNumber("y"), x = VariableNumber("x");
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, y, -1, -2, x, 228, 11, -1, 8, 7}));
}

// A stand-in for the user Function call compiler: the name is deleted, a
// reference pushed, the Function's number appended and 208 placed after ")".
bool FakeUserFunctions(std::string& text, int, int& position, const NameInText& name)
{
    if (name.upperName != "F" || !name.argumentListFollows)
        return false;
    text.erase(name.first - 1, name.name.size());
    WorkingTextShift += static_cast<int>(name.name.size());
    auto* r = new TReferenceRec();
    r->name = name.name;
    r->kind = 7;
    PendingReferences.push_back(r);
    const auto close = text.find(')', name.first - 1);
    text.insert(close, std::string(1, ArgumentSeparator) + "7");
    text.insert(close + 3, 1, static_cast<char>(OpUserFunction));
    position = name.first - 1;
    return true;
}

TEST_F(CompilerTest, UserFunctionCallMovesItsReferenceToTheEquation)
{
    BuiltinCallCompiler = FakeBuiltins;
    ExternalFunctionCallCompiler = [](std::string&, int, int&, const NameInText&) { return false; };
    PropertyCallCompiler = ExternalFunctionCallCompiler;
    UserFunctionCallCompiler = FakeUserFunctions;
    HEquation eq = Compile("y = f(x)");
    ASSERT_EQ(ErrorNumber, 0) << ErrorText;
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, 1, -2, 2, -1, 4, 208, 7}));
    ASSERT_NE(eq->functionReferences, nullptr);
    EXPECT_EQ(eq->functionReferences->kind, 7);
    EXPECT_TRUE(PendingReferences.empty());
}

TEST_F(CompilerTest, OpcodeWithoutPendingReferenceIsError229)
{
    NewEquation("x=1", 1);
    EmitUserFunctionCall();
    EXPECT_EQ(ErrorNumber, 229);
    EXPECT_FALSE(LoadMessageText(229).empty());
}

TEST_F(CompilerTest, CalledModuleNameBecomesTheModuleCallOpcode)
{
    TModuleRec* pump = NewModule();
    pump->name = "Pump";
    pump->upperName = "PUMP";
    pump->calledMark = 1;
    CurrentModule = MainModule;
    HEquation eq = Compile("x = pump");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_THAT(eq->code, ElementsAreArray(Words{-2, 1, 253, 7}));
    EXPECT_EQ(eq->moduleNumber, 1);
}

TEST_F(CompilerTest, ComplexModeNumbersTakeTheDegreeMark)
{
    MainModule->complexMode = 1;
    NewEquation("x", 1);
    std::string text = "30DEG)";
    int position = 1;
    CompileNumber(text, kMaxWorkingText, position);
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(position, 5);
    EXPECT_THAT(CurrentEquation->code, ElementsAreArray(Words{-1, -13}));
    EXPECT_THAT(CurrentEquation->constants, ElementsAreArray(Values{30}));
}

TEST_F(CompilerTest, ComplexModeRewritesPolarNotationWhileChecking)
{
    MainModule->complexMode = 1;
    std::string text = "W=2*(5<30)+1";
    CheckEquationText(text, kMaxWorkingText, nullptr);
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(text, std::string("(W)=(2*(PolarToRect(5,30))+1)") + EndMark);
}

TEST_F(CompilerTest, SignDeletionShortensTheWorkingText)
{
    std::string text = "x=(+a)";
    CheckEquationText(text, kMaxWorkingText, nullptr);
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(text, std::string("(x)=((a))") + EndMark);
    EXPECT_EQ(WorkingTextShift, -1);
}

TEST_F(CompilerTest, EqualSignInsideAnArgumentListPassesTheCheck)
{
    std::string text = "x=sin(y=2)";
    CheckEquationText(text, kMaxWorkingText, nullptr);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(text, std::string("(x)=(sin(y=2))") + EndMark);
}

TEST_F(CompilerTest, ResidualFormTooLongForTheWorkingTextIsRefused)
{
    std::string text = "x=" + std::string(250, '1');
    CheckEquationText(text, kMaxWorkingText, nullptr);
    EXPECT_EQ(ErrorNumber, 42);
}

TEST_F(CompilerTest, UnchangedTextRecompilesReusingEveryRecord)
{
    const std::vector<std::string> lines = {"a = b + c", "b = 2", "c = a * d", "d = 4"};
    std::vector<HEquation> first;
    for (const auto& l : lines)
        first.push_back(Compile(l));
    ASSERT_EQ(ErrorNumber, 0);
    const std::vector<std::int16_t> freshOrder = MainModule->unknownsList;

    BeginCompile();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        bool reused = false;
        HEquation eq = Compile(lines[k], &reused);
        EXPECT_TRUE(reused) << lines[k];
        EXPECT_EQ(eq, first[k]);
    }
    EndCompile();
    EXPECT_EQ(MainModule->unknownsList, freshOrder);
    EXPECT_EQ(MainModule->equationList, first[0]);
    EXPECT_EQ(first[2]->next, first[3]);

    // A changed line (letter case included) is compiled anew; the rest is reused.
    BeginCompile();
    bool reused = true;
    Compile("a = b + c", &reused);
    EXPECT_TRUE(reused);
    Compile("B = 2", &reused);
    EXPECT_FALSE(reused);
    EndCompile();
}

TEST_F(CompilerTest, UniformCaseRespellsTheNameInTheEditor)
{
    Preferences.SetU8(3, 1);
    const std::string text = "X = 1\r\ny = x + 2\r\n";
    fakes.editor.SetText(text);
    StatementStart = 0;
    Compile("X = 1");
    StatementStart = 7;
    Compile("y = x + 2");
    ASSERT_EQ(ErrorNumber, 0);
    EXPECT_EQ(fakes.editor.Text(), "X = 1\r\ny = X + 2\r\n");

    // Off: the text stays as typed.
    Preferences.SetU8(3, 0);
    fakes.editor.SetText(text);
    Compile("y = x + 2");
    EXPECT_EQ(fakes.editor.Text(), text);
}

} // namespace
} // namespace kav::testing
