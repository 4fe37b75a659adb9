#include "windows/solution_view.h"

#include "compiler/builtin_calls.h"
#include "compiler/program_units.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/math_runtime.h"
#include "runtime/string_values.h"
#include "settings/results_record.h"
#include "tests/compiler/driver_fixture.h"
#include "windows/display_style.h"
#include "windows/recording_canvas.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kav {
namespace {

class SolutionViewTest : public testing::DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        AverageCharWidth = 7;
        TextLineHeight = 16;
        UnitSettingsUsed = false;
        CalculationStartTick = 0;
        CalculationEndTick = 0;
        MinMaxResults = {};
        UncertaintyResults = {};
        // The variables these tests make stand for a calculation's solution.
        NoteResults(ResultsKind::Solution);
    }
    void TearDown() override
    {
        UnitSettingsUsed = false;
        LocaleDecimalSeparator = '.';
        DriverTest::TearDown();
    }

    // A variable of the main program that is listed in the given order.
    TVariableRec& Add(const std::string& name, real value, const std::string& units = "")
    {
        TModuleRec& m = *MainModule;
        const int n = ++m.variableCount;
        auto v = std::make_unique<TVariableRec>();
        v->name = name;
        v->upperName = name;
        v->value = value;
        v->units = units;
        m.variables[n] = std::move(v);
        m.firstUseList.push_back(static_cast<std::int16_t>(n));
        return *m.variables[n];
    }

    void Paint(TSolutionView& view, int clientWidth = 400)
    {
        canvas = RecordingCanvas{};
        view.clientWidth = clientWidth;
        view.clientHeight = 600;
        view.Paint(canvas);
    }
    // The y of a listed line.
    static int LineY(int line) { return line * 18 + 5; }

    RecordingCanvas canvas;
};

TEST_F(SolutionViewTest, ListsNamesValuesAndUnitsInColumnsThenTheCalculationTime)
{
    Solve("x = 2\ny = 3*x");
    ASSERT_EQ(ErrorNumber, 0);
    Var("x")->units = "m";
    CalculationEndTick = 2345;
    TSolutionView view;
    Paint(view);

    // Sorted by name, in columns on the first line; the units in brackets, blue.
    EXPECT_EQ(canvas.Row(LineY(0)), "x = 2 [m]y = 6 ");
    const RecordingCanvas::Text* x = canvas.Find("x");
    const RecordingCanvas::Text* y = canvas.Find("y");
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->x, 2 * 7);
    EXPECT_GT(y->x, x->x + 9 * 7);
    EXPECT_EQ(canvas.Find("[")->color, kBlue);
    // No unit-dependent function was used: no unit settings line.
    EXPECT_EQ(canvas.All().find("Unit Settings"), std::string::npos);
    const RecordingCanvas::Text* time = canvas.Find("Calculation time = 2.3 sec");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->y, LineY(2));
    EXPECT_EQ(time->color, kGreen);
    // The hit rectangle is where the item was drawn.
    EXPECT_EQ(Var("x")->solutionRect.left, 2 * 7 - 3);
    EXPECT_EQ(Var("x")->solutionRect.top, LineY(0) - 2);
}

TEST_F(SolutionViewTest, AGreekNameKeepsItsSubscriptInLatinLetters)
{
    Preferences.SetFlag(PreferencesRec::kSubscripts, true);
    Solve("eta_th = 0.4\nT_infinity = 3");
    ASSERT_EQ(ErrorNumber, 0);
    TSolutionView view;
    Paint(view);
    // eta is the Symbol font's "h" (the Greek letter), its subscript "th" stays Latin.
    const RecordingCanvas::Text* eta = canvas.Find("h");
    const RecordingCanvas::Text* th = canvas.Find("th");
    ASSERT_TRUE(eta && th);
    EXPECT_EQ(eta->font.face, "Symbol");
    EXPECT_NE(th->font.face, "Symbol");
    EXPECT_GT(th->y, eta->y);
    // The infinity sign is a Symbol-font subscript.
    const RecordingCanvas::Text* infinity = canvas.Find(std::string(1, static_cast<char>(165)));
    ASSERT_NE(infinity, nullptr);
    EXPECT_EQ(infinity->font.face, "Symbol");
}

TEST_F(SolutionViewTest, ColumnsShareTheWindowWidthAndANarrowWindowHasOne)
{
    // 20 variables whose longest line is 15 characters: "abcdef = 1.234 ".
    for (int k = 0; k < 19; ++k)
        Add("v" + std::to_string(k + 10), 1);
    Add("abcdef", 1.234L);
    TSolutionView view;
    Paint(view, 70 * 7);
    // Column width (15 x 7 + 10) div 7 = 16 characters; 70 div 16 = 4 columns
    // of 70 div 4 = 17 characters each.
    std::vector<int> columns;
    for (const RecordingCanvas::Text& t : canvas.texts)
        if (t.y == LineY(0) && t.text != " = 1 ")
            columns.push_back(t.x / 7);
    EXPECT_EQ(columns, (std::vector<int>{2, 19, 36, 53}));
    EXPECT_EQ(canvas.Find("abcdef")->y, LineY(4));

    Paint(view, 5 * 7);
    EXPECT_EQ(canvas.Find("v10")->x, 2 * 7);
    EXPECT_EQ(canvas.Find("v11")->x, 2 * 7);
    EXPECT_EQ(canvas.Find("v11")->y, LineY(1));
}

TEST_F(SolutionViewTest, LocalVariablesAreMeasuredWithTheirEqualsSign)
{
    BuildFunctionTable();
    InstallBuiltinFunctionCompilers();
    InstallBuiltinFunctionHandlers();
    InstallUserRoutineSupport();
    Solve("FUNCTION f(a)\n  b := 2*a\n  f := b\nEND\nx = f(3)");
    ASSERT_EQ(ErrorNumber, 0);
    Preferences.SetFlag(PreferencesRec::kShowRoutineValues, true);
    TSolutionView view;
    view.tabCaption = "f";
    Paint(view, 57 * 7);
    const RecordingCanvas::Text* header = canvas.Find("Local variables in FUNCTION f");
    ASSERT_NE(header, nullptr) << canvas.All();
    // Each local is measured as "b = 6": (5 x 7 + 10) div 7 = 6 characters,
    // 57 div 6 = 9 columns of 57 div 9 = 6 characters each.
    std::vector<int> columns;
    for (const RecordingCanvas::Text& t : canvas.texts)
        if (t.y == header->y + 18 && t.text[0] != '=')
            columns.push_back(t.x / 7);
    EXPECT_EQ(columns, (std::vector<int>{2, 8, 14})) << canvas.All();
}

TEST_F(SolutionViewTest, UnitSettingsLineAfterAUnitDependentFunction)
{
    Add("x", 1);
    UnitSettingsUsed = true;
    TSolutionView view;
    Paint(view);
    const RecordingCanvas::Text* settings = canvas.Find("Unit Settings: [C]/[kPa]/[kg]/[degrees]");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->y, LineY(0));
    EXPECT_EQ(settings->color, kRed);
    EXPECT_EQ(canvas.Find("x")->y, LineY(1));

    UnitSystem.SetEnglishUnits(true);
    UnitSystem.SetAbsoluteTemperature(true);
    UnitSystem.SetBarOrAtm(true);
    UnitSystem.SetMolarBasis(true);
    UnitSystem.SetRadians(true);
    EXPECT_EQ(UnitSettingsText(), "Unit Settings: [R]/[atm]/[lbmol]/[radians]");
    MainModule->complexMode = 1;
    EXPECT_EQ(UnitSettingsText(), "Complex Number Mode: Angular values in [radians]");
}

TEST_F(SolutionViewTest, HiddenVariablesAreNeitherShownNorCopiedButSavedInMacros)
{
    Add("a", 1, "kg");
    Add("b", 2).displayStyle = PackDisplayStyleCode(0, 0, 0, hlHidden);
    TSolutionView view;
    Paint(view);
    EXPECT_EQ(canvas.Find("b"), nullptr);
    EXPECT_EQ(view.CopyText(), "a=1 [kg]\r\n");

    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kav-solution-save.txt";
    std::string error;
    IncludePathList.clear();
    ASSERT_TRUE(view.SaveSolution(file.string(), false, error)) << error;
    MacroRunning = true;
    ASSERT_TRUE(view.SaveSolution(file.string(), true, error)) << error;
    MacroRunning = false;
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // A new file: UTF-8 with this system's line ends.
    EXPECT_EQ(content.str(), "a=1 [kg]\n\na=1 [kg]\nb=2 \n\n");
    // Saving does not widen the include path.
    EXPECT_TRUE(IncludePathList.empty());
    std::filesystem::remove(file);

    // A file that cannot be written is reported, not swallowed: the file and
    // the system's reason, as a save says them.
    EXPECT_FALSE(view.SaveSolution("/nonexistent-folder/x/solution.txt", false, error));
    EXPECT_EQ(error, "/nonexistent-folder/x/solution.txt could not be saved: No such file or directory.");
}

TEST_F(SolutionViewTest, ClicksSelectTheVariableUnderThePointerAfterScrolling)
{
    Add("first", 1);
    Add("second", 2);
    TSolutionView view;
    Paint(view, 30 * 7);  // one column: second on the next line
    const TLongRect r = MainModule->Variable(2)->solutionRect;
    ASSERT_GT(r.right, r.left);
    // The window scrolled sideways: the click point is in drawing coordinates.
    view.scrollX = 40;
    view.ToggleSelectionAt(r.left + 5, r.top + 3);
    EXPECT_LT(MainModule->Variable(2)->displayStyle, 0);
    EXPECT_EQ(view.LastSelectedVariable, 2);
    Paint(view, 30 * 7);
    ASSERT_FALSE(canvas.shapes.empty());
    EXPECT_EQ(canvas.shapes.back().kind, RecordingCanvas::Shape::Invert);
    view.ToggleSelectionAt(r.left + 5, r.top + 3);
    EXPECT_GT(MainModule->Variable(2)->displayStyle, 0);
    EXPECT_EQ(view.LastSelectedVariable, 0);

    view.SelectAll();
    Paint(view, 30 * 7);
    EXPECT_LT(MainModule->Variable(1)->displayStyle, 0);
    EXPECT_LT(MainModule->Variable(2)->displayStyle, 0);
    EXPECT_FALSE(view.SelectAllPending);
    view.ToggleSelectionAt(-100, -100);  // nothing there: everything unselected
    EXPECT_GT(MainModule->Variable(1)->displayStyle, 0);
}

TEST_F(SolutionViewTest, FormatSelectedVariablesCarriesOnlyWhatChangedAndUndoSwapsBack)
{
    TVariableRec& a = Add("a", 1);
    TVariableRec& b = Add("b", 2);
    TVariableRec& c = Add("c", 3);
    a.displayKind = nfFixed;
    a.digits = 2;
    b.displayKind = nfExponential;
    b.digits = 5;
    c.displayStyle = PackDisplayStyleCode(0, 2, 0, hlBold);
    b.displayStyle = static_cast<std::int16_t>(-b.displayStyle);
    c.displayStyle = static_cast<std::int16_t>(-c.displayStyle);
    CurrentModule = MainModule;

    // Only the units of the double-clicked variable change.
    std::vector<FormatUndoEntry> undo;
    TVariableRec snapshot = a;
    FormatChoice choice{a.Format(), 0, 0, 0, hlNormal, "m/s"};
    ApplyFormatSelection(1, snapshot, choice, undo);
    EXPECT_EQ(a.units, "m/s");
    EXPECT_EQ(b.units, "m/s");
    EXPECT_EQ(c.units, "m/s");
    EXPECT_EQ(b.Format(), (NumberFormat{nfExponential, 5, 0}));
    EXPECT_EQ(c.displayStyle, -PackDisplayStyleCode(0, 2, 0, hlBold));  // own style, still selected
    EXPECT_EQ(undo.size(), 3u);

    // Only the background: every selected variable takes the whole new code.
    snapshot = a;
    choice.background = 1;
    ApplyFormatSelection(1, snapshot, choice, undo);
    EXPECT_EQ(a.displayStyle, PackDisplayStyleCode(0, 0, 1, hlNormal));
    EXPECT_EQ(c.displayStyle, PackDisplayStyleCode(0, 0, 1, hlNormal));
    EXPECT_EQ(b.displayStyle, PackDisplayStyleCode(0, 0, 1, hlNormal));

    TSolutionView view;
    view.FormatUndoList = undo;
    view.doUndo();
    EXPECT_EQ(a.displayStyle, 1);
    EXPECT_EQ(c.displayStyle, PackDisplayStyleCode(0, 2, 0, hlBold));
    EXPECT_EQ(c.units, "m/s");  // units are not undone
    view.doUndo();
    EXPECT_EQ(c.displayStyle, PackDisplayStyleCode(0, 0, 1, hlNormal));
}

TEST_F(SolutionViewTest, PackingTheDisplayStyle)
{
    EXPECT_EQ(PackDisplayStyleCode(2, 3, 4, 1), 2341);
    int form = 0, fg = 0, bg = 0, highlight = 0;
    UnpackDisplayStyleCode(2341, form, fg, bg, highlight);
    EXPECT_EQ(form, 2);
    EXPECT_EQ(fg, 3);
    EXPECT_EQ(bg, 4);
    EXPECT_EQ(highlight, 1);
    EXPECT_EQ(ForegroundCodeColor(9), 0x800000u);
    EXPECT_EQ(BackgroundCodeColor(10), kWhite);
}

TEST_F(SolutionViewTest, StylesOfItems)
{
    Add("bold", 1).displayStyle = PackDisplayStyleCode(0, 1, 0, hlBold);
    Add("boxed", 2).displayStyle = PackDisplayStyleCode(0, 0, 3, hlBox);
    Add("s$", StoreStringValue("'hello'"));
    MainModule->Variable(3)->stringVariable = 1;
    TSolutionView view;
    Paint(view, 20 * 7);
    const RecordingCanvas::Text* bold = canvas.Find("bold");
    ASSERT_NE(bold, nullptr);
    EXPECT_TRUE(bold->font.bold);
    EXPECT_EQ(bold->color, kBlue);
    // The background is filled and the item drawn again on it, then framed.
    int fills = 0, frames = 0;
    for (const RecordingCanvas::Shape& s : canvas.shapes) {
        fills += s.kind == RecordingCanvas::Shape::Fill && s.color == BackgroundCodeColor(3);
        frames += s.kind == RecordingCanvas::Shape::Frame;
    }
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(frames, 1);
    EXPECT_NE(canvas.Find(" = 'hello' "), nullptr);
}

TEST_F(SolutionViewTest, ComplexValuesAndTimes)
{
    const NumberFormat automatic{nfAutomatic, 4, 0};
    EXPECT_EQ(ComplexValueText(1, automatic, 2, automatic, 0), "1 + 2 i");
    EXPECT_EQ(ComplexValueText(1, automatic, -2, automatic, 0), "1 - 2 i");
    EXPECT_EQ(ComplexValueText(1E-9L, automatic, 2, automatic, 0), "2 i");
    EXPECT_EQ(ComplexValueText(3, automatic, 1E-9L, automatic, 0), "3 ");
    EXPECT_EQ(ComplexValueText(0, automatic, 2, automatic, 1), "2<90\xB0");
    // The angle in degrees by pi/180 itself, to the last digit shown.
    const NumberFormat fixed{nfFixed, 13, 0};
    EXPECT_EQ(ComplexValueText(std::sqrt(3.0L) / 2, fixed, 0.5L, fixed, 1), "1.0000000000000<30.0000000000000\xB0");

    EXPECT_EQ(CalculationTimeText(1234), "1.2 sec");
    EXPECT_EQ(CalculationTimeText(2345), "2.3 sec");
    EXPECT_EQ(CalculationTimeText(12345), "12.3 sec");
    // Under a second: a zero before the separator.
    EXPECT_EQ(CalculationTimeText(900), "0.9 sec");
    EXPECT_EQ(CalculationTimeText(65), "0.0 sec");
    LocaleDecimalSeparator = ',';
    EXPECT_EQ(CalculationTimeText(1234), "1,2 sec");
    EXPECT_EQ(CalculationTimeText(400), "0,4 sec");
}

TEST_F(SolutionViewTest, WhetherTheWindowHasAnythingToShow)
{
    EXPECT_FALSE(VarinSolution());
    Add("x[1]", 1);
    Preferences.SetFlag(PreferencesRec::kArraysWindow, true);
    EXPECT_FALSE(VarinSolution());  // the array element is the Arrays window's
    Preferences.SetFlag(PreferencesRec::kArraysWindow, false);
    EXPECT_TRUE(VarinSolution());
}

} // namespace
} // namespace kav
