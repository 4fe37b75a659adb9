#include "runtime/display_names.h"

#include "compiler/problem_model.h"
#include "settings/preferences.h"
#include "windows/recording_canvas.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

class DisplayNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences = FactoryPreferences();
        AverageCharWidth = 7;
    }
    void TearDown() override
    {
        Preferences = FactoryPreferences();
        DisposeProblemModel();
    }
    static void Subscripts(bool on) { Preferences.SetFlag(PreferencesRec::kSubscripts, on); }
};

TEST_F(DisplayNamesTest, ColoursFontsAndStyleCodes)
{
    EXPECT_EQ(ColorIndexToRGB(0), kBlack);
    EXPECT_EQ(ColorIndexToRGB(17), kBlack);
    EXPECT_EQ(ColorIndexToRGB(15), 0xFF8040u);  // orange, not a named colour
    EXPECT_EQ(ColorIndexToRGB(16), kWhite);

    std::string face = "unchanged";
    GetFontName(9, face);
    EXPECT_EQ(face, "unchanged");
    GetFontName(8, face);
    EXPECT_EQ(face, "Symbol");
    GetFontName(0, face);
    EXPECT_EQ(face, "Arial");

    bool bold = false, italic = false, underline = false;
    UnpackStyleCode(7, bold, italic, underline);
    EXPECT_TRUE(bold && italic && underline);
    UnpackStyleCode(3, bold, italic, underline);
    EXPECT_TRUE(bold && italic && !underline);
    UnpackStyleCode(8, bold, italic, underline);
    EXPECT_FALSE(bold || italic || underline);
    EXPECT_EQ(PackStyleCode(true, false, true), 5);

    EXPECT_EQ(FontHeightForSize(2, 96), -12);  // 9 points, like any unknown code
    EXPECT_EQ(FontHeightForSize(6, 96), -19);  // 14 points: 18.67 rounds to 19
    EXPECT_EQ(FontHeightForSize(1, 600), -67);
}

TEST_F(DisplayNamesTest, SmallRectanglesKeepSixteenBits)
{
    TSmallRect r;
    SetSmallRect(r, -1, 2, 40000, 4);
    const CanvasRect back = SmallRectToRect(r);
    EXPECT_EQ(back.left, -1);
    EXPECT_EQ(back.right, 40000 - 65536);
    OffsetSmallRect(r, 10, -3);
    EXPECT_EQ(r.left, 9);
    EXPECT_EQ(r.top, -1);
}

TEST_F(DisplayNamesTest, FormatVariableNameMakesGreekLettersAndAccentCodes)
{
    struct Case {
        const char* name;
        std::string expected;
        bool greek;
    };
    const Case cases[] = {
        {"alpha", "a", true},
        {"ALPHA", "a", true},  // no distinct capital
        {"GAMMA", "G", true},
        {"Gamma", "g", true},
        {"OMEGA_1", "W_1", true},
        {"Omega_1", "w_1", true},
        {"DELTAT", "D_@T", true},
        {"delta_x", "d_x", true},
        {"DELTA_X", "D_X", true},
        {"DELTAX_1", "D_@X_1", true},
        {"ETA", "h", true},
        {"THETA", "Q", true},
        {"V_DOT", "V\\.", false},
        {"V_STAR", "V*", false},
        {"x_bar", "x\\_", false},
        {"T_INFINITY", std::string("T_") + static_cast<char>(165), false},
        {"Pi", "Pi", false},
        {"X|2", "X|2", false},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        bool greek = false;
        FormatVariableName(name, 30, greek);
        EXPECT_EQ(name, c.expected) << c.name;
        EXPECT_EQ(greek, c.greek) << c.name;
    }
    Subscripts(false);
    std::string name = "alpha";
    bool greek = true;
    FormatVariableName(name, 30, greek);
    EXPECT_EQ(name, "alpha");
    EXPECT_FALSE(greek);
}

TEST_F(DisplayNamesTest, DisplayWidthCountsTheCharactersShown)
{
    EXPECT_EQ(GetNameDisplayWidth("T_12"), 2 * 7);
    EXPECT_EQ(GetNameDisplayWidth("V_.x"), 1 * 7);
    EXPECT_EQ(GetNameDisplayWidth("a'_b'c"), 6 * 7);  // quoted parts count whole
    EXPECT_EQ(GetNameDisplayWidth(""), 7);
    Subscripts(false);
    EXPECT_EQ(GetNameDisplayWidth("T_12"), 4 * 7);
}

TEST_F(DisplayNamesTest, QualifiedNamesShowTheModuleName)
{
    NewModule();
    NewModule()->name = "ONE";
    NewModule()->name = "PUMP";
    EXPECT_EQ(MakeQualifiedDisplayName("@2\\1.T"), "PUMP\\1: T");
    EXPECT_EQ(MakeQualifiedDisplayName("@7\\1.T"), "7\\1: T");  // no such Module: the digits stay
    EXPECT_EQ(MakeQualifiedDisplayName("T"), "T");
}

TEST_F(DisplayNamesTest, ArrowHeadsAndAccents)
{
    // A horizontal line: the barb's inner point at half the head length.
    ArrowHead h = ComputeArrowHead({0, 10}, {100, 10}, 2, 1);
    EXPECT_EQ(h.wing1, (CanvasPoint{94, 8}));
    EXPECT_EQ(h.wing2, (CanvasPoint{94, 12}));
    EXPECT_EQ(h.inner, (CanvasPoint{97, 10}));
    // A slanted line: at 0.7 of it.
    h = ComputeArrowHead({0, 0}, {100, 100}, 10, 1);
    EXPECT_EQ(h.inner, (CanvasPoint{85, 85}));  // 21 pixels back along the line
    h = ComputeArrowHead({0, 100}, {0, 0}, 2, 1);
    EXPECT_EQ(h.inner, (CanvasPoint{0, 3}));

    RecordingCanvas canvas;
    DrawNameOverbar(canvas, "x", 10, 1, 3, 20);
    ASSERT_EQ(canvas.shapes.size(), 1u);
    // Widened to 5 pixels, the extra taken on the left; lowered under a small letter.
    EXPECT_EQ(canvas.shapes[0].rect, (CanvasRect{9, 21, 15, 21}));
    canvas.shapes.clear();
    DrawLineStyleSample(canvas, 7, {0, 0, 50, 10}, false, true);
    ASSERT_EQ(canvas.shapes.size(), 2u);  // the white fill and the focus frame only
    EXPECT_EQ(canvas.shapes[0].kind, RecordingCanvas::Shape::Fill);
}

} // namespace
} // namespace kav
