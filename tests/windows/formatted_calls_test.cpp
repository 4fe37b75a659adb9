// The typesetter's calls (properties, Procedures and Modules, messages, sums,
// Convert, Duplicate ranges, statements of routine bodies) and the name
// notation of the drawing layer (subscripts, accents, superscripts).
#include "tests/windows/formatted_test_support.h"

#include "compiler/compiled_code.h"
#include "evaluator/lookup_files.h"
#include "runtime/error_state.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kav {
namespace {

using testing::FormattedTest;

class FormattedCalls : public FormattedTest {
protected:
    // The shapes of the statements of routine k that show something, in order.
    std::vector<std::string> StatementShapes(std::int32_t k)
    {
        std::vector<std::string> shapes;
        view.IfDepth = view.PendingElseLabel = view.PendingUntilLabel = 0;
        for (HEquation s = FunctionTable[k]->statements; s; s = s->next) {
            const BoxList l = view.doFormatEqn(s, 0, k);
            EXPECT_EQ(ErrorNumber, 0) << s->text;
            if (!l.empty())
                shapes.push_back(std::string(static_cast<std::size_t>(l.front().indent / view.indentStep), '>') +
                                 Shape(l));
        }
        return shapes;
    }
};

TEST_F(FormattedCalls, PropertyFunctionsShowTheSubstanceAndLetteredArguments)
{
    struct Case {
        const char* equation;
        const char* shape;
    } cases[] = {
        {"h1 = enthalpy(Air, T=T1)", "h1  =  h(Air, T=T1)"},
        {"s1 = entropy(Air, P=P1, T=T1)", "s1  =  s(Air, P=P1, T=T1)"},
        {"d1 = density(Air, T=T1, P=P1)", "d1  =  r(Air, T=T1, P=P1)"},
        {"m1 = molarmass(Air)", "m1  =  MolarMass(Air)"},
        {"c1 = specheat(Air, T=T1)", "c1  =  Cp(Air, T=T1)"},
    };
    for (const Case& c : cases) {
        const BoxList l = Layout(std::string(c.equation) + "\nT1 = 300\nP1 = 100");
        EXPECT_EQ(Shape(l), c.shape) << c.equation;
    }
    const BoxList rho = Layout("d1 = density(Air, T=T1, P=P1)\nT1 = 300\nP1 = 100");
    EXPECT_EQ(Box(rho, "r")->style, kSymbolStyle);  // rho
    const BoxList m = Layout("m1 = molarmass(Air)");
    EXPECT_TRUE(Box(m, "MolarMass")->functionName);

    // Under a decimal comma the arguments are separated by ";".
    InitializeSeparators(',');
    const BoxList s = Layout("s1 = entropy(Air; T=T1; P=P1)\nT1 = 300\nP1 = 100");
    EXPECT_EQ(Shape(s), "s1  =  s(Air; T=T1; P=P1)");
}

TEST_F(FormattedCalls, ProcedureCallShowsOnceWithItsLastOutput)
{
    Check("PROCEDURE p(a : b, c, d)\n b := a\n c := 2*a\n d := 3*a\nEND\nCALL p(x : u, v, w)\nx = 1");
    std::vector<std::string> shapes;
    for (int n = 0; n < 3; ++n) {
        ErrorNumber = 0;
        const BoxList l = view.doFormatEqn(Equation(n), 0, 0);
        EXPECT_EQ(ErrorNumber, 0);
        shapes.push_back(Shape(l));
    }
    EXPECT_EQ(shapes, (std::vector<std::string>{"", "", "Call  p(x :u, v, w)"}));
}

TEST_F(FormattedCalls, ModuleCallShowsAsACallStatement)
{
    Check("MODULE m(u : v)\n v = 2*u\nEND\nCALL m(3 : w)");
    HEquation call = nullptr;
    for (HEquation e = MainModule->equationList; e; e = e->next)
        if (e->moduleNumber < 0)
            call = e;
    ASSERT_NE(call, nullptr);
    ErrorNumber = 0;
    EXPECT_EQ(Shape(view.doFormatEqn(call, 0, 0)), "Call  m(3 :w)");  // the colon box is as wide as " : "
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(FormattedCalls, MessageTextIsCutToTwentySixCharacters)
{
    const std::string forty = "Forty characters of text in one message.";
    ASSERT_EQ(forty.size(), 40u);
    Check("PROCEDURE q(a : b)\n b := a\n IF (a < 0) THEN CALL ERROR('" + forty + "', a)\nEND\nCALL q(1 : y)");
    const std::vector<std::string> shapes = StatementShapes(1);
    const std::string expected = ">Call ERROR('" + forty.substr(0, 26) + "..', a)";
    EXPECT_NE(std::find(shapes.begin(), shapes.end(), expected), shapes.end()) << ::testing::PrintToString(shapes);
}

TEST_F(FormattedCalls, StatementsOfRoutineBodiesWithTheirBlocks)
{
    Check("FUNCTION f(a, b)\n"
          "  IF (a > b) THEN\n"
          "    f := a\n"
          "  ELSE\n"
          "    f := b\n"
          "  ENDIF\n"
          "  i := 0\n"
          "10: i := i + 1\n"
          "  REPEAT\n"
          "    i := i + 1\n"
          "  UNTIL (i > 5)\n"
          "  IF (i < 3) THEN GOTO 10\n"
          "END\n"
          "y = f(1, 2)");
    const std::vector<std::string> expected{
        "If  a > b  Then", ">f := a", "Else", ">f := b", "EndIf", "i := 0",
        "10:", "i := i + 1", "Repeat", ">i := i + 1", "Until i > 5", "If  i < 3  Then", ">GoTo10"};
    EXPECT_EQ(StatementShapes(1), expected);
}

TEST_F(FormattedCalls, SumConvertDuplicateAndOtherCalls)
{
    struct Case {
        const char* text;
        const char* shape;
    } cases[] = {
        {"s = sum(i^2, i=1, 10)", "s  =  SUMi=110(i^2)"},
        {"y = convert(ft, m)", "y  =  (0.3048 * ft_m)"},
        {"y = unitsystem('SI')", "y  =  UnitSystem('SI')"},
        {"y = if(a, 1, 2, 3, 4)\na = 1", "y  =  If (a, 1, 2, 3, 4)"},
        {"y$ = concat$('ab', 'cd')", "y$  =  CONCAT$('ab', 'cd')"},
        {"y = bessel_j0(a) + erf(a) + min(a, 2)\na = 1", "y  =  J_0(a) + Erf(a) + Min(a, 2)"},
        {"y = tablevalue('tab', 1, 'col')", "y  =  TableValue('tab', 1, 'col')"},
        {"DUPLICATE j = 1, 3\n g[j] = j * 2\nEND", "g_j  =  j * 2        for  j = 1  to  3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shape(Layout(c.text)), c.shape) << c.text;
    // The unit fraction of Convert is in italics.
    const BoxList convert = Layout("y = convert(ft, m)");
    EXPECT_EQ(Box(convert, "ft")->style, 2);
    // Only the first equation of a Duplicate loop shows it.
    Check("DUPLICATE j = 1, 3\n g[j] = j * 2\nEND");
    EXPECT_TRUE(view.doFormatEqn(Equation(1), 0, 0).empty());
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(FormattedCalls, TableFunctionsNameTheirTableAndColumns)
{
    const auto folder = std::filesystem::temp_directory_path() / ("kav_formatted_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "grid.csv", std::ios::binary) << "1,10,100\n2,20,200\n3,30,300\n";
    const std::vector<std::string> savedIncludes = IncludePathList;
    IncludePathList = {folder.string()};
    struct Case {
        const char* rhs;
        const char* shape;
    } cases[] = {
        {"lookup('grid.csv', 2, 'Column2')", "Lookup('grid.csv', 2, 'Column2')"},
        {"lookup('grid.csv', 2, 3)", "Lookup('grid.csv', 2, 'Column3')"},
        {"lookupcol('grid.csv', 2, 20)", "LookupCol('grid.csv', 2, 20)"},
        {"lookuprow('grid.csv', 'Column2', 20)", "LookupRow('grid.csv', 'Column2', 20)"},
        {"interpolate('grid.csv', 'Column1', 'Column2', Column2=15)",
         "Interpolate('grid.csv', 'Column1', 'Column2', Column2=15)"},
        {"interpolate('grid.csv', 'Column3', 'Column1', Column1=1.5)",
         "Interpolate('grid.csv', 'Column3', 'Column1', Column1=1.5)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shape(Layout(std::string("w = ") + c.rhs)), std::string("w  =  ") + c.shape) << c.rhs << ": " << LastBoxText();
    IncludePathList = savedIncludes;
    FreeAllLookupFiles();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// ---------------------------------------------------------------- name notation

TEST_F(FormattedCalls, NamesPlainWhenSubscriptsAreOff)
{
    Preferences.SetFlag(PreferencesRec::kSubscripts, false);
    const BoxList l = Layout("T_1 = x_bar\nx_bar = 2");
    EXPECT_EQ(Shape(l), "T_1  =  x_bar");
    int counter = 0;
    view.DrawFormattedEqn(l, 0, nullptr, counter, 0);
    EXPECT_NE(canvas.Find("T_1"), nullptr);
    EXPECT_NE(canvas.Find("x_bar"), nullptr);
    EXPECT_TRUE(canvas.shapes.empty());  // no accent
}

TEST_F(FormattedCalls, AccentBarsSitOneUnitLowerOverSmallLetters)
{
    auto barY = [&](const std::string& name) {
        canvas.shapes.clear();
        view.penX = 10;
        view.penY = 50;
        view.DrawUnderScoreString(name, 13, 0, bkText, false, false, false, false);
        EXPECT_EQ(canvas.shapes.size(), 1u) << name;
        return canvas.shapes.empty() ? 0 : canvas.shapes.front().rect.top;
    };
    EXPECT_EQ(barY("x\\_"), barY("X\\_") + 1);
}

TEST_F(FormattedCalls, SecondSubscriptLevelIsAList)
{
    for (char separator : {'.', ','}) {
        InitializeSeparators(separator);
        canvas.texts.clear();
        view.DrawUnderScoreString("v_1_2", 13, 0, bkText, false, false, false, false);
        std::string drawn;
        for (const auto& t : canvas.texts)
            drawn += t.text;
        EXPECT_EQ(drawn, std::string("v1") + (separator == ',' ? ";" : ",") + "2");
        EXPECT_EQ(canvas.texts[1].y, canvas.texts[3].y);  // one lowered part
        EXPECT_GT(canvas.texts[1].y, canvas.texts[0].y);
    }
}

TEST_F(FormattedCalls, MarkSuperscripts)
{
    struct Case {
        const char* units;
        std::string marked;
    } cases[] = {
        {"m^2/s", "m\x05" "2\x06/s"},    // "/" ends the power
        {"kg^2+1", "kg\x05" "2+1"},      // "+" does not
        {"m^3", "m\x05" "3"},
        {"kJ/kg-K", "kJ/kg-K"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormattedView::MarkSuperscripts(c.units, 30), c.marked) << c.units;
    EXPECT_EQ(TFormattedView::ReplaceInName("a[1]b[2]", 30, '[', "_"), "a_1]b_2]");
}

} // namespace
} // namespace kav
