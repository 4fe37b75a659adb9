// Text items drawn on the recording canvas: the display texts of fields, the
// mark-up of subscripts, superscripts, Greek letters and array indices, grey
// stale results, and the measuring that hit tests and the extent rely on.
#include "diagram/diagram_draw.h"
#include "diagram/diagram_model.h"
#include "tests/compiler/driver_fixture.h"
#include "windows/recording_canvas.h"

namespace kav {
namespace {

class DiagramTextTest : public testing::DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ClearDiagramModel();
        DiagramDraw = DiagramDrawState{};
        target.canvas = &canvas;
    }
    void TearDown() override
    {
        ClearDiagramModel();
        DriverTest::TearDown();
    }
    TDiagramTextRec Item(int kind, const std::string& text, int variable = 0)
    {
        TDiagramTextRec t = NewDiagramTextItem(kind, 0);
        t.SetText(text);
        t.SetVariableNumber(static_cast<std::int16_t>(variable));
        t.SetShowName(true);
        t.SetShowUnits(true);
        t.SetFontNumber(1);
        return t;
    }
    // The texts drawn, as "text@x,y" joined by blanks.
    std::string Drawn() const
    {
        std::string all;
        for (const RecordingCanvas::Text& t : canvas.texts)
            all += (all.empty() ? "" : " ") + t.text + "@" + std::to_string(t.x) + "," + std::to_string(t.y);
        return all;
    }
    RecordingCanvas canvas;
    DiagramTarget target;
};

TEST_F(DiagramTextTest, MarkUpOfPlainTexts)
{
    // Font size 12: characters 6 wide and 12 high on the recording canvas;
    // a run is 10 high (5 wide), lowered or raised by 3/8 of the line (4).
    struct Case {
        const char* text;
        bool subscripts;
        const char* drawn;
        int right;
        int bottom;  // plain drawing measures the height again; mark-up keeps the first measure
    } cases[] = {
        {"Hello", true, "Hello@25,50", 55, 62},
        {"T_in", true, "T@25,50 i@31,54 n@36,54", 41, 64},
        {"m^2", true, "m@25,50 2@31,46", 36, 64},
        {"X[3]=5", true, "X@25,50 3@31,54 =@36,50 5@42,50", 48, 64},
        {"alpha=3", true, "a@25,50 =3@31,50", 43, 62},
        {"DELTAT", true, "D@25,50 T@31,50", 37, 64},
        {"T_in", false, "T_in@25,50", 49, 62},
        {"x\\u2\\+1", true, "x@25,50 2@31,46 +@36,50 1@42,50", 48, 64},
    };
    for (const Case& c : cases) {
        Preferences.SetFlag(PreferencesRec::kSubscripts, c.subscripts);
        canvas.texts.clear();
        TDiagramTextRec t = Item(dtLabel, c.text);
        DrawTextItem(target, t);
        EXPECT_EQ(Drawn(), c.drawn) << c.text;
        EXPECT_EQ(t.Bounds().right, c.right) << c.text;
        EXPECT_EQ(t.Bounds().bottom, c.bottom) << c.text;
    }
    Preferences.SetFlag(PreferencesRec::kSubscripts, true);
    canvas.texts.clear();
    TDiagramTextRec greek = Item(dtLabel, "alpha=3");
    DrawTextItem(target, greek);
    EXPECT_EQ(canvas.texts.front().font.face, "Symbol");
}

TEST_F(DiagramTextTest, FieldsShowTheirVariable)
{
    Solve("T_in = 300.5\nQ = 2*T_in");
    ASSERT_EQ(ErrorNumber, 0);
    TVariableRec* q = Var("Q");
    q->units = "kJ/kg^2";
    const int qn = FindVariableByName("Q");

    // A solution is current: the value in black, units as a superscript.
    TDiagramTextRec output = Item(dtOutput, "", qn);
    DrawTextItem(target, output);
    EXPECT_EQ(canvas.Row(50).substr(0, 8), "Q=601 [k");
    for (const RecordingCanvas::Text& t : canvas.texts)
        EXPECT_EQ(t.color, kBlack);

    // Stale after a change: the value grey, the rest in the item's colour.
    LastSolveSucceeded = 0;
    canvas.texts.clear();
    DrawTextItem(target, output);
    bool grey = false;
    for (const RecordingCanvas::Text& t : canvas.texts)
        if (t.text == "6")
            grey = t.color == ColorIndexToRGB(10);
    EXPECT_TRUE(grey);

    // A variable the equations no longer use shows ???? after a calculation.
    LastSolveSucceeded = 1;
    q->listPosition = 0;
    canvas.texts.clear();
    output.SetShowUnits(false);
    DrawTextItem(target, output);
    EXPECT_EQ(canvas.Row(50), "Q=????");

    // A field bound to no variable never reaches the variable array.
    for (int kind : {dtInput, dtOutput}) {
        canvas.texts.clear();
        TDiagramTextRec lost = Item(kind, "12", 999);
        DrawTextItem(target, lost);
        EXPECT_EQ(canvas.Row(50), "????");
    }
}

TEST_F(DiagramTextTest, AnOutputFieldShowsNoValueBeforeTheFirstSolve)
{
    // Compiled, never solved: Q has no value yet.
    Check("Q + T = 3\nQ - T = 1");
    ASSERT_EQ(ErrorNumber, 0);
    const int qn = FindVariableByName("Q");
    ASSERT_TRUE(IsNotSet(Var("Q")->value));
    TDiagramTextRec output = Item(dtOutput, "", qn);
    output.SetShowUnits(false);
    DrawTextItem(target, output);
    EXPECT_EQ(canvas.Row(50), "Q=");
    TDiagramTextRec bare = Item(dtOutput, "", qn);
    bare.SetShowName(false);
    bare.SetShowUnits(false);
    canvas.texts.clear();
    DrawTextItem(target, bare);
    EXPECT_EQ(canvas.Row(50), "");

    // Solved: the value, also once the solution is stale (then grey).
    Solve("Q + T = 3\nQ - T = 1");
    ASSERT_EQ(ErrorNumber, 0);
    canvas.texts.clear();
    DrawTextItem(target, output);
    EXPECT_EQ(canvas.Row(50), "Q=2");
    LastSolveSucceeded = 0;
    canvas.texts.clear();
    DrawTextItem(target, output);
    EXPECT_EQ(canvas.Row(50), "Q=2");
}

TEST_F(DiagramTextTest, InputFieldMeasuresNameValueAndUnits)
{
    Solve("T_in = 300");
    TVariableRec* v = Var("T_in");
    v->units = "K";
    TDiagramTextRec input = Item(dtInput, "300", FindVariableByName("T_in"));
    DrawTextItem(target, input);
    // "T_in= " measures 6 characters less the underscore: 5 x 6; the units part "  [K]" 5 x 6.
    EXPECT_EQ(input.UnitsWidth(), 30);
    EXPECT_GT(input.NameWidth(), 0);
    EXPECT_EQ(canvas.Find("3")->x, 25 + input.NameWidth());
    // The value is framed 3 pixels outside its text.
    bool framed = false;
    for (const RecordingCanvas::Shape& s : canvas.shapes)
        if (s.kind == RecordingCanvas::Shape::Frame && s.rect.left == 25 + input.NameWidth() - 3)
            framed = true;
    EXPECT_TRUE(framed);
}

TEST_F(DiagramTextTest, VerticalTextAndTheLayoutPass)
{
    TDiagramTextRec t = Item(dtLabel, "Flow");
    t.SetOrientation(1);
    DiagramDraw.LayoutPass = true;
    DrawTextItem(target, t);
    EXPECT_TRUE(canvas.texts.empty());
    // Width 24 and height 12 exchanged: 12 + 2 across, 24 + 2 down.
    EXPECT_EQ(t.Bounds().right, 25 + 14);
    EXPECT_EQ(t.Bounds().bottom, 50 + 26);
    DiagramDraw.LayoutPass = false;
    DrawTextItem(target, t);
    ASSERT_FALSE(canvas.texts.empty());
    EXPECT_EQ(canvas.texts[0].font.escapement, 900);
    EXPECT_EQ(canvas.texts[0].y, 76);
    EXPECT_EQ(target.extent.bottom, 76);
}

} // namespace
} // namespace kav
