// The built-in functions end to end: each equation is compiled by the
// expression compiler with the built-in call compilers installed and then
// evaluated by the interpreter with the function handlers installed.
#include "compiler/builtin_calls.h"
#include "compiler/unit_functions.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/interpreter.h"
#include "evaluator/math_runtime.h"
#include "evaluator/string_functions.h"
#include "evaluator/warnings.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "solver/solver_state.h"
#include "tests/compiler/compiler_fixture.h"
#include "variables/unit_system.h"
#include "variables/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <set>
#include <string>

namespace kav {
namespace {

// Fixture for running an equation through both halves of the program. A test passes in expression
// text, CompileOk turns it into an equation with the call compilers installed by SetUp, and
// Evaluate runs that equation through the installed handlers. The handler tables, unit system,
// function table and message state are globals, so SetUp and TearDown bracket each test and put
// them back.
class BuiltinRuntime : public testing::CompilerTest {
protected:
    // The function catalogue and the unit table are built once and shared by the whole suite.
    // Tests may read them but must not change them, because SetUp does not rebuild them.
    static void SetUpTestSuite()
    {
        BuildFunctionTable();
        LoadUnitTableFromFile(std::string(KAV_SOURCE_DIR) + "/data/UNITS.TXT");
    }
    static void TearDownTestSuite() { FreeUnitTable(); }

    // The handler tables must be copied before the Install calls write into them; copied later,
    // TearDown would restore the changed tables and leak them into other suites. The base class
    // goes first here and last in TearDown.
    void SetUp() override
    {
        CompilerTest::SetUp();
        savedOpcodes = OpcodeHandlers;
        savedOperands = OperandHandlers;
        InstallBuiltinFunctionCompilers();
        InstallBuiltinFunctionHandlers();
        UnitSystem = FactoryUnitSystem();  // degrees
        SetupForWarnings();
        BeginCompile();
    }
    // Undoes whatever a test may have set in the globals, whether or not that test touched them,
    // so tests can change UnitSystem, CurrentTableRun or NamedTableRowCount without cleaning up
    // themselves.
    void TearDown() override
    {
        OpcodeHandlers = savedOpcodes;
        OperandHandlers = savedOperands;
        NamedTableRowCount = nullptr;
        UnitSystem = FactoryUnitSystem();
        CurrentTableRun = 0;
        ImaginaryUnitChar = 'i';
        // The function table owns the records that OpenRoutine allocates. Slots count from 1, and
        // deleting an empty slot does nothing, so the loop needs no test for null.
        for (int k = 1; k <= kMaxFunctions; ++k) {
            delete FunctionTable[k];
            FunctionTable[k] = nullptr;
        }
        FunctionCount = 0;
        OpenFunctionIndex = 0;
        SetupForWarnings();
        CompilerTest::TearDown();
    }

    // Compiles "target = expression"; the compile must succeed.
    HEquation CompileOk(const std::string& target, const std::string& expression)
    {
        // The checks below are EXPECT and not ASSERT because an ASSERT can only return from a void
        // function. A failed compile may therefore hand back null, and callers must test for it.
        HEquation eq = Compile(target + " = " + expression);
        EXPECT_EQ(ErrorNumber, 0) << expression << ": " << ErrorText;
        EXPECT_NE(eq, nullptr) << expression;
        return eq;
    }
    // The value of the right-hand side: the residual with the target at 0, negated.
    real Evaluate(HEquation eq, const std::string& target, std::int32_t routine = 0)
    {
        // An equation evaluates to left side minus right side. For x = abs(-2.5) with x at 0 that
        // is 0 - 2.5 = -2.5, and the negation returns 2.5. A value left in the target by an
        // earlier evaluation would shift the result.
        if (TVariableRec* v = Var(target))
            v->value = 0;
        // Cleared so that a nonzero number afterwards belongs to this evaluation and not to an
        // earlier one.
        ErrorNumber = 0;
        return -EvaluateEquation(eq, routine);
    }
    // Compiles and evaluates in one go and expects no error in either step. Expressions that yield
    // text need a target whose name ends in $, such as s$. After a failed compile the result is
    // NotSetValue, so the caller's own comparison fails too.
    real Value(const std::string& expression, const std::string& target = "x")
    {
        HEquation eq = CompileOk(target, expression);
        if (!eq || ErrorNumber != 0)
            return NotSetValue;
        const real r = Evaluate(eq, target);
        EXPECT_EQ(ErrorNumber, 0) << expression << ": " << ErrorText;
        return r;
    }
    // A text result travels through the interpreter as a number, the index of its entry in the
    // string store. The index is rounded back to an integer before the text is fetched.
    std::string Text(const std::string& expression)
    {
        const real index = Value(expression, "s$");
        return GetStringValue(static_cast<std::int64_t>(std::llround(index)));
    }
    // The error a compiled expression ends with when it is evaluated.
    int EvaluationError(const std::string& expression)
    {
        // The expression must compile, as the error under test has to come from the evaluation. A
        // failed compile gives -1, which matches no error code, and an evaluation without error
        // gives 0. MessageParams and PendingHelpContext are left as the evaluation set them, so a
        // test can check them next.
        HEquation eq = CompileOk("x", expression);
        if (!eq || ErrorNumber != 0)
            return -1;
        Evaluate(eq, "x");
        return ErrorNumber;
    }
    int CompileError(const std::string& line)
    {
        Compile(line);
        return ErrorNumber;
    }

    // Complex mode of the main program and the Do complex algebra preference.
    void ComplexMode()
    {
        // Call this before compiling: in complex mode the target z is stored as the two variables
        // z_r and z_i, which ComplexValue looks up by name.
        MainModule->complexMode = 1;
        Preferences.SetU8(146, 1);
    }
    struct Complex {
        real re, im;
    };
    // Evaluates one compiled equation twice, first for the real and then for the imaginary part,
    // with imaginaryPart choosing between them. Both parts of z are set to 0 so that each negated
    // residual is that part of the right-hand side. The flag goes back to 0 at the end, leaving
    // the equation as the real one.
    Complex ComplexValue(const std::string& expression)
    {
        HEquation eq = CompileOk("z", expression);
        if (!eq || ErrorNumber != 0)
            return {NotSetValue, NotSetValue};
        Var("z_r")->value = 0;
        Var("z_i")->value = 0;
        ErrorNumber = 0;
        eq->imaginaryPart = 0;
        const real re = -EvaluateEquation(eq, 0);
        EXPECT_EQ(ErrorNumber, 0) << expression;
        eq->imaginaryPart = 1;  // the imaginary-part twin of the same code
        const real im = -EvaluateEquation(eq, 0);
        EXPECT_EQ(ErrorNumber, 0) << expression;
        eq->imaginaryPart = 0;
        return {re, im};
    }

    // A Function (or, with outputs, a Procedure) whose statements are compiled next.
    void OpenRoutine(const std::string& name, int outputs)
    {
        // TearDown deletes this record through slot 1 of the function table, so the test must not
        // delete it. With OpenFunctionIndex at 1, the lines compiled afterwards count as
        // statements of this routine.
        auto* r = new TFunctionRec();
        r->name = name;
        r->upperName = UpperCase(name);
        r->outputCount = outputs;
        FunctionTable[1] = r;
        FunctionCount = 1;
        OpenFunctionIndex = 1;
        // A local pushes 0; the statements here read no other locals.
        OperandHandlers[static_cast<std::size_t>(-OperandLocal)] = [](EvaluationFrame& f, std::int32_t,
                                                                        std::int32_t) {
            // A push that fails must end the evaluation, since the operators that follow would
            // find too few values on the stack.
            return f.Push(0) ? HandlerOutcome::Continue : HandlerOutcome::EndEvaluation;
        };
    }
    // Compiles a line as a statement of the routine in slot 1 and evaluates it with that routine
    // number. Unlike Evaluate it returns the raw residual, so a caller that wants the value
    // negates it. ErrorNumber is left unchecked after the evaluation because ERROR statements are
    // meant to set it.
    real RunStatement(const std::string& line)
    {
        HEquation eq = Compile(line);
        EXPECT_EQ(ErrorNumber, 0) << line;
        if (!eq || ErrorNumber != 0)
            return NotSetValue;
        ErrorNumber = 0;
        return EvaluateEquation(eq, 1);
    }

    // Whole copies of the two global handler tables, taken in SetUp. Their sizes have to match the
    // globals for the assignments to work.
    std::array<OpcodeHandler, 256> savedOpcodes{};
    std::array<OperandHandler, 23> savedOperands{};
};

// One row of the real-valued table. The function name plays no part in the evaluation; the
// coverage test compares it with the catalogue, so it must be spelled exactly as there, while the
// expression may use any case the compiler accepts.
struct ValueCase {
    const char* function;  // the catalogue name the case evaluates
    const char* expression;
    real expected;
    real tolerance;  // relative; absolute for an expected 0
};

// A relative tolerance around 0 would have no width, hence the separate branch. For an expected 60
// and a tolerance of 1e-12 the result may be off by 6e-11. A tolerance of 0 demands an exact
// match, and a NaN result fails because the comparison is false.
bool Near(real actual, real expected, real tolerance)
{
    if (expected == 0)
        return std::fabs(actual) <= tolerance;
    return std::fabs(actual - expected) <= tolerance * std::fabs(expected);
}

// Real-valued functions, the unit system in degrees.
const ValueCase kRealCases[] = {
    {"ABS", "abs(-2.5)", 2.5L, 0},
    {"ARCCOS", "arccos(0.5)", 60, 1e-12L},
    {"ARCCOSH", "arccosh(2)", 1.3169578969248167L, 1e-15L},
    {"ARCSIN", "arcsin(1)", 90, 1e-12L},
    {"ARCSINH", "arcsinh(1)", 0.88137358701954303L, 1e-15L},
    {"ARCTAN", "arctan(1)", 45, 1e-15L},
    {"ARCTANH", "arctanh(0.5)", 0.54930614433405485L, 1e-15L},
    {"AVERAGE", "Average(1,2,6)", 3, 0},
    {"BESSEL_I0", "Bessel_I0(1)", 1.2660658777520082L, 2e-7L},
    {"BESSEL_I1", "Bessel_I1(1)", 0.56515910399248503L, 2e-7L},
    {"BESSEL_J0", "Bessel_J0(10)", -0.24593576445134834L, 1e-7L},
    {"BESSEL_J1", "Bessel_J1(1)", 0.44005058574493352L, 2e-7L},
    {"BESSEL_K0", "Bessel_K0(1)", 0.42102443824070834L, 2e-7L},
    {"BESSEL_K1", "Bessel_K1(1)", 0.60190723019723457L, 2e-7L},
    {"BESSEL_Y0", "Bessel_Y0(1)", 0.088256964215676956L, 2e-6L},
    {"BESSEL_Y1", "Bessel_Y1(1)", -0.78121282130028872L, 2e-7L},
    {"CONVERT", "Convert(ft,m)", 0.3048L, 1e-15L},
    {"CONVERTTEMP", "ConvertTEMP('C','F',100)", 212, 1e-15L},
    {"COS", "cos(60)", 0.5L, 1e-15L},
    {"COSH", "cosh(1)", 1.5430806348152437L, 1e-15L},
    {"ERF", "erf(1)", 0.8427007929497149L, 1e-10L},
    {"ERFC", "erfc(1)", 0.1572992070502851L, 1e-9L},
    {"EXP", "exp(1)", 2.7182818284590452L, 1e-15L},
    {"IF", "if(1,2,10,20,30)", 10, 0},
    {"LN", "ln(10)", 2.3025850929940457L, 1e-15L},
    {"LOG10", "log10(1000)", 3, 1e-7L},
    {"MAX", "max(1,5,3)", 5, 0},
    {"MIN", "min(4,2,8)", 2, 0},
    {"MOD", "Mod(-7,3)", -1, 0},
    {"PI", "pi", 3.14159265359L, 0},
    {"ROUND", "round(2.5)", 3, 0},
    {"SIN", "sin(30)", 0.5L, 1e-15L},
    {"SINH", "sinh(1)", 1.1752011936438014L, 1e-15L},
    {"SQRT", "sqrt(16)", 4, 0},
    {"STEP", "step(0)", 1, 0},
    {"STRINGLEN", "STRINGLEN('ABC')", 3, 0},
    {"STRINGPOS", "STRINGPOS('c','abc')", 3, 0},
    {"STRINGVAL", "StringVal(' 12.5 ')", 12.5L, 0},
    {"SUM", "sum(1,2,3)", 6, 0},
    {"TABLERUN#", "TableRun#", 4, 0},
    {"TAN", "tan(45)", 1, 1e-15L},
    {"TANH", "tanh(1)", 0.76159415595576489L, 1e-15L},
    {"TRUNC", "Trunc(-2.7)", -2, 0},
    {"UNITSYSTEM", "UnitSystem('SI')", 1, 0},
};

// Text-valued functions: target s$.
struct TextCase {
    // As in ValueCase, the name serves the coverage test. The text is compared exactly, including
    // case.
    const char* function;
    const char* expression;
    const char* expected;
};
const TextCase kTextCases[] = {
    {"CONCAT$", "CONCAT$('ab','cd')", "abcd"},
    {"COPY$", "COPY$('abcdef',2,3)", "bcd"},
    {"LOWERCASE$", "Lowercase$('MiXeD')", "mixed"},
    {"UPPERCASE$", "Uppercase$('small')", "SMALL"},
    {"STRING$", "String$(1/3)", "0.3333"},
};

// Complex-mode functions: z = ...
struct ComplexCase {
    // A function with a real result is listed with an imaginary part of 0, which is checked as
    // well.
    const char* function;
    const char* expression;
    real re, im;
    real tolerance;  // absolute
};
// Angles are in degrees here, except in the result of angleRad. cis(90) is cos 90 + i sin 90 = i,
// and POLARTORECT(2,90) scales the same direction to 2i.
const ComplexCase kComplexCases[] = {
    {"ANGLE", "angle(2*i)", 90, 0, 1e-15L},
    {"ANGLEDEG", "angleDeg(-1)", 180, 0, 1e-15L},
    {"ANGLERAD", "angleRad(2*i)", 1.5707963267948966L, 0, 1e-15L},
    {"CIS", "cis(90)", 0, 1, 1e-15L},
    {"CONJ", "Conj(3+4*i)", 3, -4, 0},
    {"IMAG", "imag(3+4*i)", 0, 4, 0},
    {"MAGNITUDE", "magnitude(3+4*i)", 5, 0, 0},
    {"POLARTORECT", "POLARTORECT(2,90)", 0, 2, 1e-15L},
    {"REAL", "real(3+4*i)", 3, 0, 0},
};

// Functions whose run time belongs to the table, integral, array and
// statement parts; their compile is tested with the call compilers.
const char* const kCompiledElsewhere[] = {
    "ARRAYELMT", "DIFFERENTIATE", "Duplicate", "INTEGRAL", "INTEGRALVALUE", "INTERPOLATE", "INTERPOLATE1",
    "INTERPOLATE2", "INTERPOLATE3", "LOOKUP", "LOOKUP$", "LOOKUPCOL", "LOOKUPROW", "LOOKUP$ROW", "PRODUCT",
    "TABLEVALUE",
};

TEST_F(BuiltinRuntime, RealFunctionsEvaluateThroughTheCompiler)
{
    // Has to be set before the loop, as the TableRun# row expects to read this run number back.
    CurrentTableRun = 4;
    for (const ValueCase& c : kRealCases) {
        const real v = Value(c.expression);
        // EXPECT lets the remaining rows run after a mismatch, and the streamed expression tells
        // which row failed.
        EXPECT_TRUE(Near(v, c.expected, c.tolerance)) << c.expression << " = " << static_cast<double>(v);
    }
}

TEST_F(BuiltinRuntime, TextFunctionsEvaluateThroughTheCompiler)
{
    for (const TextCase& c : kTextCases)
        EXPECT_EQ(Text(c.expression), c.expected) << c.expression;
    // NLookupRows asks the tables for the row count of the named table, by
    // the name as written with its blanks trimmed (a file's folders keep
    // their case).
    NamedTableRowCount = [](const std::string& name) { return name == "Lookup 1" ? 7 : 0; };
    EXPECT_EQ(Value("NLookupRows(' Lookup 1 ')"), 7);
    EXPECT_EQ(Value("NLookupRows('other')"), 0);
    // TableName$ without a Parametric table names nothing.
    EXPECT_EQ(Value("TableName$", "s$"), 0);
}

TEST_F(BuiltinRuntime, ComplexFunctionsEvaluateThroughTheCompiler)
{
    ComplexMode();
    for (const ComplexCase& c : kComplexCases) {
        const Complex v = ComplexValue(c.expression);
        // Either measure may accept the real part. Near is relative for a nonzero value, so 180 at
        // 1e-15 may be off by 1.8e-13, which the absolute test would reject. The imaginary part
        // gets the absolute test alone.
        EXPECT_TRUE(Near(v.re, c.re, c.tolerance) || std::fabs(v.re - c.re) <= c.tolerance)
            << c.expression << " re " << std::setprecision(20) << v.re;
        EXPECT_TRUE(std::fabs(v.im - c.im) <= c.tolerance) << c.expression << " im " << static_cast<double>(v.im);
    }
}

TEST_F(BuiltinRuntime, MessageStatementsRandomAndUnitSystemInARoutine)
{
    // One output makes P a Procedure, which the text of message 236 below depends on.
    OpenRoutine("P", 1);
    // WARNING: the text collects with its placeholder filled, and the calculation goes on.
    Preferences.SetDisplayWarningMessages(false);
    RunStatement("w = WARNING('T = XXXF2 K', 300.456)");
    EXPECT_EQ(ErrorNumber, 0);
    // ASSERT, because the next line reads the first element and must not run on an empty list.
    ASSERT_EQ(Warnings.lines.size(), 1u);
    EXPECT_EQ(Warnings.lines[0], "T = 300.46 K");
    EXPECT_FALSE(Preferences.DisplayWarningMessages());  // restored

    // ERROR stops with error 100 and its text.
    RunStatement("e = ERROR('Bad XXXA3', 1.5)");
    // Unlike WARNING, the filled text goes into ErrorText and not into the list of warnings.
    EXPECT_EQ(ErrorNumber, 100);
    EXPECT_EQ(ErrorText, "Bad " + FormatValueText(NumberFormat{nfAutomatic, 3, 0}, 1.5L));
    // Without a text: message 236 naming the Procedure.
    RunStatement("e = ERROR(2)");
    EXPECT_EQ(ErrorNumber, 236);
    EXPECT_EQ(MessageParams[1], FormatNumberText(NumberFormat{nfExponential, 4, 0}, 2));
    EXPECT_EQ(MessageParams[2], "PROCEDURE P");
    // LoadMessageText fills in the current MessageParams, so it has to be called while they still
    // hold the values of this error.
    EXPECT_EQ(ErrorText, LoadMessageText(236) + " ");

    // Random draws from the platform's generator, only inside a routine.
    fakes.random.values = {0.25L};
    // The draw scales the generator's value into the range: 2 + 0.25 * (6 - 2) = 3. The
    // statement's local target pushes 0, so the residual is -3 and is negated here.
    EXPECT_EQ(-RunStatement("r = Random(2,6)"), 3);
    EXPECT_EQ(ErrorNumber, 0);
}

// Calls the placeholder routine directly, without compiling anything. The rows cover a format
// letter with and without a digit, at the end of the text and before other characters.
TEST_F(BuiltinRuntime, MessagePlaceholders)
{
    // A digit after the format letter is the digit count and part of the
    // placeholder; any other character after it stays in the text.
    const std::int32_t word = StoreStringValue("hot");
    auto fixed = [](int digits, real v) { return FormatValueText(NumberFormat{nfFixed, static_cast<std::int16_t>(digits), 0}, v); };
    struct Case {
        const char* message;
        real value;
        std::string expected;
    } cases[] = {
        {"T = XXXF2 K", 300.456L, "T = " + fixed(2, 300.456L) + " K"},
        {"T = xxxf2", 300.456L, "T = " + fixed(2, 300.456L)},
        {"T = XXXF K", 1.5L, "T = " + fixed(3, 1.5L) + " K"},
        {"T = XXXF", 1.5L, "T = " + fixed(3, 1.5L)},
        {"T = XXXF, too high", 1.5L, "T = " + fixed(3, 1.5L) + ", too high"},
        {"E: XXXE4", 1234.5L, "E: " + FormatValueText(NumberFormat{nfExponential, 4, 0}, 1234.5L)},
        {"A: XXXA", 0.125L, "A: " + FormatValueText(NumberFormat{nfAutomatic, 3, 0}, 0.125L)},
        {"It is XXXS today", static_cast<real>(word), "It is hot today"},
        {"It is XXX$. Stop", static_cast<real>(word + 20000), "It is hot. Stop"},
        {"It is XXXS", static_cast<real>(word), "It is hot"},
        {"Bad XXXQ value", 1, "Bad Q value"},
        {"Bad XXX", 1, "Bad "},
        {"No placeholder", 1, "No placeholder"},
    };
    // Without a digit the count is 3. An unknown format letter costs the message only its XXX: in
    // XXXQ the Q stays and the value is dropped.
    for (const Case& c : cases)
        EXPECT_EQ(FillMessagePlaceholder(c.message, c.value), c.expected) << c.message;
}

// Guards against a built-in function being added without a test. A new catalogue entry fails here
// until its name appears in one of the tables above or in the list below.
TEST_F(BuiltinRuntime, EveryCatalogueEntryIsCovered)
{
    std::set<std::string> covered;
    for (const ValueCase& c : kRealCases)
        covered.insert(c.function);
    for (const TextCase& c : kTextCases)
        covered.insert(c.function);
    for (const ComplexCase& c : kComplexCases)
        covered.insert(c.function);
    for (const char* name : kCompiledElsewhere)
        covered.insert(name);
    // Evaluated by the other tests of this file.
    for (const char* name : {"NLOOKUPROWS", "TABLENAME$", "ERROR", "WARNING", "RANDOM"})
        covered.insert(name);
    // The catalogue counts from 1, so the last index is the count itself.
    for (int k = 1; k <= kBuiltinFunctionCount; ++k)
        EXPECT_TRUE(covered.count(BuiltinFunctionTable[k].Name)) << BuiltinFunctionTable[k].Name;
    // The loop proves that no catalogue name is missing; equal sizes then prove the reverse, that
    // the test tables hold no name the catalogue lacks, such as a misspelled or removed one.
    EXPECT_EQ(covered.size(), static_cast<std::size_t>(kBuiltinFunctionCount));
}

// These expressions compile without complaint and fail when evaluated. Several sit right at the
// edge of the domain: ln(0) and arctanh(1) are already outside it, and exp gives up just above
// 10000. Random fails because no routine is open.
TEST_F(BuiltinRuntime, DomainErrorsOfTheMathematicalFunctions)
{
    struct Case {
        const char* expression;
        int error;
    } cases[] = {
        {"exp(10000.1)", 323}, {"ln(0)", 6},         {"log10(-1)", 6},      {"sqrt(-1)", 8},
        {"arcsin(2)", 11},     {"arccos(-1.5)", 11}, {"arccosh(0.5)", 329}, {"arccosh(-2)", 329},
        {"arctanh(1)", 330},   {"Mod(7,0)", 4},      {"Random(0,1)", 623},  {"Bessel_K0(0)", 226},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvaluationError(c.expression), c.error) << c.expression;
    EXPECT_EQ(EvaluationError("ConvertTEMP('deg','K',1)"), 496);
    // This 323 is a help context. It is unrelated to the error number 323 of exp above.
    EXPECT_EQ(PendingHelpContext, 323);
}

// The settings build on one another: radians and the molar basis stay switched on for the rest of
// the test, so the order of the lines matters.
TEST_F(BuiltinRuntime, AngleAndUnitSystemSettings)
{
    EXPECT_EQ(Value("sin(30)"), 0.5L);
    UnitSystem.SetRadians(true);
    // The same expression as before, now reading 30 as radians. Value compiles it anew on each
    // call.
    EXPECT_NEAR(static_cast<double>(Value("sin(30)")), -0.98803162409286183, 1e-15);
    EXPECT_NEAR(static_cast<double>(Value("arcsin(1)")), 1.5707963267948966, 1e-16);
    EXPECT_EQ(Value("UnitSystem('Rad')"), 1);
    EXPECT_EQ(Value("UnitSystem('deg')"), 0);
    UnitSystem.SetMolarBasis(true);
    EXPECT_EQ(Value("UnitSystem('Molar')"), 1);
    EXPECT_EQ(Value("UnitSystem('MO')"), 1);
    EXPECT_EQ(Value("UnitSystem('Mass')"), 0);
    UnitSystem.SetBarOrAtm(true);
    EXPECT_EQ(Value("UnitSystem('psia')"), 0);  // SI, whatever the pressure setting
    // One setting serves both systems: it reads as bar in SI units and as atm once English units
    // are on.
    EXPECT_EQ(Value("UnitSystem('bar')"), 1);
    UnitSystem.SetEnglishUnits(true);
    EXPECT_EQ(Value("UnitSystem('atm')"), 1);
    EXPECT_EQ(Value("UnitSystem('Eng')"), 1);
    EXPECT_EQ(Value("UnitSystem('F')"), 1);
    EXPECT_EQ(Value("UnitSystem('C')"), 0);
}

TEST_F(BuiltinRuntime, ListFunctionsAndIf)
{
    EXPECT_EQ(Value("min(7)"), 7);
    EXPECT_EQ(Value("max(7)"), 7);
    // Two list functions in one expression: -1 + 1 = 0. A call that took too many or too few
    // values off the stack would spoil the sum.
    EXPECT_EQ(Value("max(-3,-1,-2)+min(5,1)"), 0);
    EXPECT_EQ(Value("Average(2,4)*sum(1,1)"), 6);
    // The last three arguments are the results for less than, equal and greater. The table above
    // has the first case; this line and the next have the other two.
    EXPECT_EQ(Value("if(2,2,10,20,30)"), 20);
    EXPECT_EQ(Value("if(3,2,10,20,30)"), 30);
    // Halves round upwards, not away from zero: 2.5 gives 3 in the table above, while -2.5 gives
    // -2.
    EXPECT_EQ(Value("round(-2.5)"), -2);
    EXPECT_EQ(Value("step(-1e-30)"), 0);
    EXPECT_EQ(Value("1+round(2.4)*2"), 5);
}

TEST_F(BuiltinRuntime, StringFunctionsAndTheirErrors)
{
    // Keeps the string index itself and not the text, so the next line can show that a text
    // differing only in case gets the same entry.
    const real first = Value("CONCAT$('ab','cd')", "s$");
    EXPECT_EQ(Value("CONCAT$('AB','cd')", "t$"), first);  // equal texts share their entry
    EXPECT_EQ(Value("STRINGPOS('x','abc')"), 0);
    EXPECT_EQ(Value("STRINGPOS('','abc')"), 0);
    EXPECT_EQ(Text("COPY$('abc',5,2)"), "");
    // The count is cut to what is left of the text. A start beyond the end, as in the line above,
    // gives an empty text and no error.
    EXPECT_EQ(Text("COPY$('abc',2,10)"), "bc");
    EXPECT_EQ(EvaluationError("StringVal('abc')"), 562);
    EXPECT_EQ(MessageParams[1], "abc");
    EXPECT_EQ(EvaluationError("StringVal('  ')"), 562);
    EXPECT_EQ(MessageParams[1], "");  // no parameter of the earlier message shows
    // NamedTableRowCount is null in this test, as TearDown resets it after the test that sets it.
    EXPECT_EQ(EvaluationError("NLookupRows('T')"), 100);  // the tables are not there
}

TEST_F(BuiltinRuntime, ConvertWithUnitsKnownOnlyAtRunTime)
{
    // U$ gets its text from an equation that is solved only later.
    HEquation eq = CompileOk("x", "Convert('ft', U$)");
    ASSERT_NE(eq, nullptr);
    // The constant 9999 marks a factor still unknown. U$ had no value at compile time, so the
    // units are looked up in each evaluation.
    EXPECT_EQ(eq->constants.front(), 9999);  // the factor is found at run time
    Var("U$")->value = StoreStringValue("m");
    EXPECT_NEAR(static_cast<double>(Evaluate(eq, "x")), 0.3048, 1e-15);
    EXPECT_EQ(ErrorNumber, 0);
    Var("U$")->value = StoreStringValue("kg");
    // The same compiled equation runs again with another unit. A length cannot be converted to a
    // mass, so error 352 comes from the evaluation.
    Evaluate(eq, "x");
    EXPECT_EQ(ErrorNumber, 352);

    // A unit variable fixed before the call is folded while compiling.
    ErrorNumber = 0;
    // Fix has to come before the compile. With V$ already known to be m, the factor from m to ft
    // is worked out once and stored as a constant, where U$ above left the marker.
    Fix("V$", StoreStringValue("m"));
    HEquation folded = CompileOk("y", "Convert(V$, ft)");
    ASSERT_NE(folded, nullptr);
    EXPECT_NEAR(static_cast<double>(folded->constants.front()), 3.28084, 1e-12);
    EXPECT_NEAR(static_cast<double>(Evaluate(folded, "y")), 3.28084, 1e-12);

    // Unit texts as written in equations: products, powers, a negative exponent.
    EXPECT_NEAR(static_cast<double>(Value("Convert(Btu/hr-ft^2-F, W/m^2-K)")), 5.678264, 1e-12);  // seven digits
    EXPECT_EQ(Value("Convert(m^-2, 1/m^2)"), 1);
}

TEST_F(BuiltinRuntime, ComplexArithmeticAndFunctions)
{
    ComplexMode();
    // The real part is 3 - 8 = -5 and the imaginary part 4 + 6 = 10.
    Complex v = ComplexValue("(1+2*i)*(3+4*i)");
    EXPECT_EQ(v.re, -5);
    EXPECT_EQ(v.im, 10);
    v = ComplexValue("ln(-1)");
    EXPECT_NEAR(static_cast<double>(v.re), 0, 1e-18);
    // The imaginary part of the logarithm is in radians although the unit system is set to
    // degrees.
    EXPECT_NEAR(static_cast<double>(v.im), 3.14159265358979, 1e-14);
    v = ComplexValue("sqrt(-4)");
    EXPECT_NEAR(static_cast<double>(v.re), 0, 1e-15);
    EXPECT_NEAR(static_cast<double>(v.im), 2, 1e-15);
    // abs gives the real value 5. As 1 is less than 2, if picks 5*i, and the sum is 5 + 5i.
    v = ComplexValue("abs(3-4*i)+if(1,2,5*i,0,0)");  // if keeps the chosen value's imaginary part
    EXPECT_EQ(v.re, 5);
    EXPECT_EQ(v.im, 5);
    // 5 at 90 degrees is 5i; doubled and with 1 added it becomes 1 + 10i.
    v = ComplexValue("2*(5<90DEG)+1");  // the polar operator, the angle marked in degrees
    EXPECT_NEAR(static_cast<double>(v.re), 1, 1e-15);
    EXPECT_NEAR(static_cast<double>(v.im), 10, 1e-15);
    // Functions with purely real results still work in complex mode and contribute an imaginary
    // part of 0.
    v = ComplexValue("UnitSystem('SI')+Convert(ft,m)");
    EXPECT_NEAR(static_cast<double>(v.re), 1.3048, 1e-15);
    EXPECT_EQ(v.im, 0);

    // Functions without a complex form.
    struct Case {
        const char* expression;
        const char* name;
    } cases[] = {
        {"arccosh(2)", "ARCCOSH"}, {"arccos(0.5)", "ARCCOS is"},  {"max(1,2)", "MIN and MAX are"},
        {"Bessel_J0(1)", "Bessel functions are "}, {"Mod(5,3)", "MOD"}, {"ConvertTEMP('C','F',1)", "CONVERTTEMP"},
    };
    // The equations compile, and error 261 appears on evaluation. The names are fragments for the
    // message text, compared exactly, so a trailing word or blank in them counts.
    for (const Case& c : cases) {
        HEquation eq = CompileOk("z", c.expression);
        ASSERT_NE(eq, nullptr);
        ErrorNumber = 0;
        EvaluateEquation(eq, 0);
        EXPECT_EQ(ErrorNumber, 261) << c.expression;
        EXPECT_EQ(MessageParams[1], c.name) << c.expression;
    }
}

// ComplexMode is deliberately not called. Both functions still compile, and the missing preference
// is reported by the evaluation.
TEST_F(BuiltinRuntime, ComplexPartsNeedTheComplexAlgebraPreference)
{
    HEquation eq = CompileOk("x", "real(3)");
    ASSERT_NE(eq, nullptr);
    Evaluate(eq, "x");
    EXPECT_EQ(ErrorNumber, 262);
    EXPECT_EQ(PendingHelpContext, 207);
    eq = CompileOk("y", "POLARTORECT(1,0)");
    ASSERT_NE(eq, nullptr);
    Evaluate(eq, "y");
    EXPECT_EQ(ErrorNumber, 262);
}

} // namespace
} // namespace kav
