// Check Units: equations compiled from their text, their variables given
// units, then checked one by one as the Debug window's listing does.
#include "compiler/builtin_calls.h"
#include "compiler/expression_compiler.h"
#include "compiler/name_references.h"
#include "compiler/property_calls.h"
#include "evaluator/property_opcodes.h"
#include "properties/classic/ideal_gas.h"
#include "properties/helmholtz/helmholtz_fluids.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"
#include "compiler/unit_check.h"
#include "driver_fixture.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/math_runtime.h"
#include "solver/debug_window.h"
#include "solver/single_unknown.h"
#include "variables/constants.h"
#include "variables/units.h"
#include "windows/recording_canvas.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace kav::testing {
namespace {

// What the check said about one equation. Number 0 means that it was accepted, and the text is
// then empty.
struct Report {
    std::int32_t number = 0;
    std::string text;
};

class UnitCheckTest : public DriverTest {
protected:
    // The tables are built once and shared by the tests of the suite; the constants and the hooks
    // are set up anew for each test.
    static void SetUpTestSuite()
    {
        BuildFunctionTable();
        InstallIdealGasFamily();
        BuildSubstanceTable();
        LoadUnitTableFromFile(std::string(KAV_SOURCE_DIR) + "/data/UNITS.TXT");
    }
    static void TearDownTestSuite() { FreeUnitTable(); }
    void SetUp() override
    {
        DriverTest::SetUp();
        InstallBuiltinFunctionCompilers();
        InstallBuiltinFunctionHandlers();
        FreePropertyCallList = DisposePropertyCallList;
        InstallPropertyCallCompiler();
        InstallNameReferenceCompilers();
        InstallPropertyHandlers();
        // The list is emptied first so that it holds exactly the two constants below, g# at index
        // 0 and P0# at index 1. The sorting test depends on that order.
        FreeConstantList();
        // Each constant carries a value and units for SI and for English units, and the unit
        // system chooses between them.
        AppendConstant(std::make_unique<TConstantRec>(
            TConstantRec{"g#", "gravity", "9.80665", "32.174", 9.80665L, 32.174L, "m/s^2", "ft/s^2"}));
        AppendConstant(std::make_unique<TConstantRec>(
            TConstantRec{"P0#", "atmosphere", "1.01325", "14.696", 1.01325L, 14.696L, "bar", "psia"}));
    }
    void TearDown() override
    {
        FreeConstantList();
        // The hooks are global pointers, cleared so that a later suite does not call into
        // compilers or checkers it did not install.
        CheckEquationUnits = nullptr;
        DriverTest::TearDown();
        PropertyCallCompiler = nullptr;
        ExternalFunctionCallCompiler = nullptr;
        UserFunctionCallCompiler = nullptr;
    }

    // Compiles the text, solves its single unknowns, gives the variables
    // their units and checks every equation; one report per equation.
    std::vector<Report> CheckUnits(const std::string& text, const std::map<std::string, std::string>& units)
    {
        Check(text);
        EXPECT_EQ(ErrorNumber, 0) << LastBoxText() << " " << ErrorText;
        // Solving gives values to variables that an equation determines alone. In z = x^y with y =
        // 2 the check needs that value to know that the exponent is 2 and that m^2 is right for z.
        SolveOneUnknownPass();
        // An error from solving must not be taken for a result of the unit check.
        ErrorNumber = 0;
        // Units can be given only now, since compiling the text is what creates the variables. A
        // name missing from the text fails the test but is not dereferenced.
        for (const auto& [name, u] : units) {
            TVariableRec* v = Var(name);
            EXPECT_NE(v, nullptr) << name;
            if (v)
                v->units = u;
        }
        std::vector<Report> reports;
        CurrentModule = MainModule;
        for (HEquation e = MainModule->equationList; e; e = e->next) {
            // Cleared for each equation, or one refusal would be reported again for the equations
            // after it.
            ErrorNumber = 0;
            CheckUnitsOfEquation(e);
            // ErrorText is copied only after a refusal, as it may otherwise hold the text of an
            // earlier one.
            reports.push_back({ErrorNumber, ErrorNumber ? ErrorText : std::string()});
        }
        ErrorNumber = 0;
        return reports;
    }
    // For texts of exactly one equation; with no report it returns an accepted one, after the
    // count has already failed the test.
    Report One(const std::string& text, const std::map<std::string, std::string>& units)
    {
        std::vector<Report> r = CheckUnits(text, units);
        EXPECT_EQ(r.size(), 1u) << text;
        return r.empty() ? Report{} : r[0];
    }
};

// Number 100 reports units that do not agree and 346 a unit that is not known. Two sides can have
// the same dimensions and still be refused by size: rho*g*h comes out in Pa, so P in kPa is off by
// 1000. Temperatures compare by the size of the degree, 5/9 or 0.5556 between F and C, not by
// their zero points. In x^2147483646*x*x the exponent would reach 2147483648, one more than an int
// holds, and must not wrap around.
TEST_F(UnitCheckTest, EquationsAndWhatTheCheckSays)
{
    struct Case {
        const char* text;
        std::map<std::string, std::string> units;
        std::int32_t number;
        const char* fragment;
    } cases[] = {
        // A constant on the right of "+" is not compared; on the left it is.
        {"x = y + 1", {{"x", "m"}, {"y", "m"}}, 0, ""},
        {"1 + y = x", {{"x", "m"}, {"y", "m"}}, 100, "The dimensions of 1 [dimensionless] and y [m] are inconsistent."},
        {"T_F = T_C", {{"T_F", "F"}, {"T_C", "C"}}, 100, "The units of T_F [F] and T_C [C] differ by a factor of 0.5556."},
        {"z = x^2", {{"x", "m"}, {"z", "m^2"}}, 0, ""},
        {"z = x^0.5", {{"x", "m"}, {"z", "m"}}, 100, "fractional power"},
        {"z = x^y\ny = 2", {{"x", "m"}, {"z", "m^2"}}, 0, ""},
        {"z = x^y", {{"x", "m"}, {"y", "s"}, {"z", "m"}}, 100, "The exponent has units of s"},
        {"x = y", {{"x", "m"}, {"y", "furlongz"}}, 346, "FURLONGZ appearing in variable y is not a recognized unit"},
        {"x = 2*3", {{"x", "m"}}, 0, ""},
        {"0=x-y", {{"x", "kg"}, {"y", "kg"}}, 0, ""},
        {"0=x-y", {{"x", "kg"}, {"y", "m"}}, 100, "x [kg] and y [m]"},
        {"0 = x - y + z", {{"x", "kg"}, {"y", "kg"}, {"z", "kg"}}, 0, ""},
        {"y = exp(x)", {{"x", "m"}}, 100, "The argument to Exp should be [dimensionless] but its units are [m]."},
        {"y = exp(x)", {{"x", "%"}}, 100, "The argument of the Exp function (x) has units that differ by a factor of 0.01."},
        {"y = sin(x)", {{"x", "rad"}}, 100, "The argument to sin should be [deg] but its units are [rad]."},
        {"y = sin(x)", {{"x", "deg"}}, 0, ""},
        {"y = sin(30) + x", {{"x", ""}}, 0, ""},
        {"x = y*convert(ft, m)", {{"x", "m"}, {"y", "ft"}}, 0, ""},
        {"x = y*convert(ft, m)", {{"x", "m"}, {"y", "m"}}, 100, "differ by a factor of 0.3048"},
        {"z = max(x, y)", {{"x", "m"}, {"y", "s"}, {"z", "m"}}, 100, "The argument to Max( ) should be [s] but its units are [m]."},
        {"F = m*g#", {{"F", "N"}, {"m", "kg"}}, 0, ""},
        {"F = m*g#", {{"F", "lbf"}, {"m", "kg"}}, 100, "differ by a factor of 4.448"},
        {"z = sqrt(x*y)", {{"x", "m"}, {"y", "m"}, {"z", "m"}}, 0, ""},
        {"z = sqrt(x)", {{"x", "m"}, {"z", "m"}}, 100, "fractional power"},
        {"z = x*y/w", {{"x", "m"}, {"y", "N"}, {"w", "s"}, {"z", "J/s"}}, 0, ""},
        {"z = x^(2^2)", {{"x", "m"}, {"z", "m^4"}}, 0, ""},
        // Powers held to an int's range stay there when multiplied on.
        {"z = x^2147483646*x*x", {{"x", "m"}, {"z", "m"}}, 100, "are inconsistent."},
        {"z = x^(-2147483646)*(1/x)*(1/x)*(1/x)", {{"x", "m"}, {"z", "m"}}, 100, "are inconsistent."},
        // Textbook equations: an energy balance in kW from kg/s, kJ/kg-K and a
        // Celsius difference is consistent; hydrostatic pressure in kPa from
        // kg/m^3, m/s^2 and m is off by the kilo; a power in hp from N and m/s
        // by the horsepower; Torricelli's sqrt(2*g*h) has whole exponents.
        {"Q = m*c*(T2 - T1)", {{"Q", "kW"}, {"m", "kg/s"}, {"c", "kJ/kg-K"}, {"T1", "C"}, {"T2", "C"}}, 0, ""},
        {"P = rho*g*h", {{"P", "kPa"}, {"rho", "kg/m^3"}, {"g", "m/s^2"}, {"h", "m"}}, 100,
         "The units of P [kPa] and rho*g*h [(kg/m^3)*(m/s^2)*m] differ by a factor of 1000."},
        {"W = F*V", {{"W", "hp"}, {"F", "N"}, {"V", "m/s"}}, 100, "differ by a factor of 745.7."},
        {"v = sqrt(2*g*h)", {{"v", "m/s"}, {"g", "m/s^2"}, {"h", "m"}}, 0, ""},
        {"Re = rho*V*D/mu", {{"Re", ""}, {"rho", "kg/m^3"}, {"V", "m/s"}, {"D", "m"}, {"mu", "Pa-s"}}, 0, ""},
        // a*b/c compiles as a*(b/c), and the units text follows the code.
        {"Re = rho*V*D/mu", {{"Re", ""}, {"rho", "kg/m^3"}, {"V", "m/s"}, {"D", "m"}, {"mu", "m^2/s"}}, 100,
         "The dimensions of Re [dimensionless] and rho*V*D/mu [(kg/m^3)*(m/s)*(m/(m^2/s))] are inconsistent."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Report> reports = CheckUnits(c.text, c.units);
        ASSERT_FALSE(reports.empty());
        const Report& r = reports[0];
        EXPECT_EQ(r.number, c.number) << r.text;
        // An empty fragment is found in any text, so accepted cases pass here and are judged by
        // their number.
        EXPECT_NE(r.text.find(c.fragment), std::string::npos) << r.text;
        // The case describes its first equation; helper equations such as y = 2 must be accepted.
        for (std::size_t k = 1; k < reports.size(); ++k)
            EXPECT_EQ(reports[k].number, 0) << reports[k].text;
        // The cases use names such as x and z again with other units, so each starts from an empty
        // model. CurrentModule is then set to the new MainModule.
        ResetForNewProblem();
        DisposeProblemModel();
        NewModule();
        CurrentModule = MainModule;
    }
}

// Inputs must be in the very units the unit system prescribes: T1 in K is refused where C is
// expected, although both are temperatures. A plain number such as T=25 has no units and is
// accepted, and a named constant is held to the same rule as a variable. The degree sign is
// written as a literal of its own because the C after it would be read as another hex digit of the
// escape.
TEST_F(UnitCheckTest, PropertyInputsMustHaveTheUnitSystemsUnits)
{
    struct Case {
        const char* text;
        std::map<std::string, std::string> units;
        const char* reported;  // "" when accepted
    } cases[] = {
        {"h = Enthalpy(Air, T=T1)", {{"h", "kJ/kg"}, {"T1", "C"}}, ""},
        {"h = Enthalpy(Air, T=T1)", {{"h", "kJ/kg"}, {"T1", "K"}},
         "Enthalpy expects a temperature input with units of [C] but the units are [K]."},
        {"h = Enthalpy(Air, T=T1)", {{"h", "kJ/kg"}, {"T1", "\xB0" "C"}}, ""},
        {"h = Enthalpy(Air, T=T1)", {{"h", "kJ/kmol"}, {"T1", "C"}}, "The dimensions of h [kJ/kmol] and Enthalpy [kJ/kg]"},
        {"h = Enthalpy(Air, T=25) + x", {{"h", "kJ/kg"}, {"x", "kJ/kg"}}, ""},
        {"s = Entropy(Air, T=T1, P=P1)", {{"s", "kJ/kg-K"}, {"T1", "C"}, {"P1", "bar"}},
         "Entropy expects a pressure input with units of [KPA] but the units are [bar]."},
        {"s = Entropy(Air, T=T1, P=P0#)", {{"s", "kJ/kg-K"}, {"T1", "C"}},
         "Entropy expects a pressure input with units of [KPA] but the units are [bar]."},
        {"v = Volume(Air, T=T1, P=P1)", {{"v", "m^3/kg"}, {"T1", "C"}, {"P1", "kPa"}}, ""},
        {"c = SpecHeat(Air, T=T1)", {{"c", "kJ/kg-K"}, {"T1", "C"}}, ""},
        {"M = MolarMass(Air) + x", {{"M", "kg/kmol"}, {"x", "g/gmol"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        std::vector<Report> reports = CheckUnits(text, c.units);
        ASSERT_EQ(reports.size(), 1u);
        // The first character is the terminating zero when the case expects no report.
        if (!*c.reported) {
            EXPECT_EQ(reports[0].number, 0) << reports[0].text;
        } else {
            EXPECT_EQ(reports[0].number, 100);
            EXPECT_NE(reports[0].text.find(c.reported), std::string::npos) << reports[0].text;
        }
        ResetForNewProblem();
        DisposeProblemModel();
        NewModule();
        CurrentModule = MainModule;
    }
}

TEST_F(UnitCheckTest, AnglesFollowTheUnitSystem)
{
    UnitSystem.SetRadians(true);
    EXPECT_EQ(One("y = sin(x)", {{"x", "rad"}}).number, 0);
    ResetForNewProblem();
    // Set again after each reset, so that the test does not depend on what a reset does to the
    // unit system.
    UnitSystem.SetRadians(true);
    // arcsin gives its result in the angle unit that sin expects, so the pair agrees in radians
    // here and in degrees below.
    EXPECT_EQ(One("y = sin(arcsin(a))", {{"a", ""}}).number, 0);
    ResetForNewProblem();
    UnitSystem.SetRadians(false);
    EXPECT_EQ(One("y = sin(arcsin(a))", {{"a", ""}}).number, 0);
    ResetForNewProblem();
    UnitSystem.SetRadians(false);
    // Angles compare by their sizes.
    EXPECT_EQ(One("y = arcsin(a) + x", {{"a", ""}, {"x", "deg"}, {"y", "deg"}}).number, 0);
    ResetForNewProblem();
    // Both are angles, so the dimensions agree and the report is about their size, degrees against
    // radians.
    const Report r = One("y = arcsin(a) + x", {{"a", ""}, {"x", "rad"}, {"y", "deg"}});
    EXPECT_EQ(r.number, 100);
    EXPECT_NE(r.text.find("arcsin(a) [deg] and x [rad] differ by a factor of"), std::string::npos) << r.text;
}

TEST_F(UnitCheckTest, NamedConstantsTakeTheUnitsOfTheUnitSystem)
{
    EXPECT_EQ(One("P = P0# + x", {{"P", "bar"}, {"x", "bar"}}).number, 0);
    ResetForNewProblem();
    // The same constant now counts as psia instead of bar, so the unit system must be set before
    // the text is checked.
    UnitSystem.SetEnglishUnits(true);
    EXPECT_EQ(One("P = P0# + x", {{"P", "psia"}, {"x", "psia"}}).number, 0);
}

TEST_F(UnitCheckTest, DebugWindowListsTheRefusedEquationsOrSaysNoneWere)
{
    // The Debug window reaches the check through this installation, while the other tests call
    // CheckUnitsOfEquation themselves.
    InstallUnitChecker();
    auto listing = [&](const std::string& text, const std::map<std::string, std::string>& units) {
        CheckUnits(text, units);
        DebugDisplayMode = 2;
        TDebugView view;
        view.charWidth = 7;
        // The rows are read back below at multiples of 16, so this height and that factor must
        // stay equal.
        view.lineHeight = 16;
        RecordingCanvas canvas;
        view.Paint(canvas);
        std::vector<std::string> rows;
        for (int row = 0; row < 10; ++row)
            rows.push_back(canvas.Row(row * 16));
        // The rows are copied out before the reset, because the view paints from the model that is
        // disposed of here.
        ResetForNewProblem();
        DisposeProblemModel();
        NewModule();
        CurrentModule = MainModule;
        return rows;
    };
    std::vector<std::string> rows = listing("x = y + 1\nz = 2*x", {{"x", "m"}, {"y", "m"}, {"z", "m"}});
    // With nothing refused, a single message takes the place of the listing.
    EXPECT_EQ(rows[1], LoadMessageText(461));
    rows = listing("1 + y = x\nT_F = T_C", {{"x", "m"}, {"y", "m"}, {"T_F", "F"}, {"T_C", "C"}});
    // A refused equation takes three rows, its text first and the report below it: rows 1 and 2,
    // then 4 and 5. The two closing messages follow at 7 and 8.
    EXPECT_EQ(rows[1], "1+y=x");
    EXPECT_NE(rows[2].find("are inconsistent"), std::string::npos);
    EXPECT_EQ(rows[4], "T_F=T_C");
    EXPECT_NE(rows[5].find("differ by a factor of 0.5556"), std::string::npos);
    EXPECT_EQ(rows[7], LoadMessageText(556));
    EXPECT_EQ(rows[8], LoadMessageText(462));
}

// Sorting moves P0# from index 1 to index 0 and g# the other way. Code that found its constant by
// index would then compute 9.80665 * 2 = 19.6133 instead of 1.01325 * 2 = 2.0265.
TEST_F(UnitCheckTest, CompiledConstantsKeepTheirValueWhenTheListIsSorted)
{
    Solve("x = P0# * 2");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    EXPECT_NEAR(Value("x"), 2.0265, 1E-12);
    const ConstantListState opened = SaveConstantListState();
    ConstantSortDirection = -1;
    SortConstants(0);  // the list now starts with P0#
    ASSERT_EQ(ConstantAt(0)->Name, "P0#");
    Solve("x = P0# * 2");  // the unchanged equation keeps its compiled code
    EXPECT_NEAR(Value("x"), 2.0265, 1E-12);
    // The added equation is compiled with the list already sorted, so g# must be found at its new
    // place.
    Solve("x = P0# * 2\ny = g#");
    EXPECT_NEAR(Value("x"), 2.0265, 1E-12);
    EXPECT_NEAR(Value("y"), 9.80665, 1E-12);
    // The list and the sort direction are globals, so both are set back before the test ends.
    RestoreConstantListState(opened);
    ConstantSortDirection = 1;
}

// The examples a new user opens first write their units as the language
// reads them ({[kPa]} after the equation), and Check Units finds nothing in
// them: every equation's units agree.
TEST_F(UnitCheckTest, TheExamplesGiveTheirUnitsAndTheUnitsAgree)
{
    // The Rankine cycle takes its states from Steam_IAPWS.
    RegisterHelmholtzFluids();
    const std::filesystem::path folder = std::filesystem::path(KAV_SOURCE_DIR) / "examples" / "source";
    int examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".txt")
            continue;
        ++examples;
        SCOPED_TRACE(entry.path().filename().string());
        // Opened as binary so that the bytes arrive unchanged on every platform and the loop below
        // alone decides the line breaks.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        std::string crlf;
        // Each line feed becomes a carriage return and line feed, the line break of equation text.
        // This expects files whose lines end in a bare line feed.
        for (char c : text.str())
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        // No units are passed in, so whatever units the variables have come from the comments in
        // the example itself.
        const std::vector<Report> reports = CheckUnits(crlf, {});
        // Guards against passing on nothing: an example that compiled to hardly any equations
        // would have no refusals either.
        EXPECT_GT(reports.size(), 5u);
        for (const Report& r : reports)
            EXPECT_EQ(r.number, 0) << r.text;
        // Counts the variables that were given units, numbered from 1. Without this an example
        // whose units were never read could pass, since there would be little to disagree.
        int withUnits = 0;
        for (std::int32_t i = 1; i <= MainModule->variableCount; ++i)
            withUnits += !MainModule->Variable(i)->units.empty();
        EXPECT_GT(withUnits, 5);
        ResetForNewProblem();
        DisposeProblemModel();
        NewModule();
        CurrentModule = MainModule;
    }
    // Shows that the folder was found and read in full; adding or removing an example means
    // changing this count.
    EXPECT_EQ(examples, 4);
}

} // namespace
} // namespace kav::testing
