// Drawing a plot on the recording canvas: the mapping of values to pixels,
// ticks and scale numbers, curves, dashes, symbols and bars, error bars,
// colour bands and text items with their mark-up.
#include "plots/plot_draw.h"

#include "settings/preferences.h"
#include "tables/table_variables.h"
#include "windows/recording_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kav {
namespace {

using Shape = RecordingCanvas::Shape;

// A plot with its frame at 100..400 across and 50..250 down and one curve.
TPlotRec OnePlot(std::vector<real> x, std::vector<real> y, real xmin, real xmax, real ymin, real ymax)
{
    // The frame stands in the plot's own fields and again in its Settings, and the two must agree;
    // a test that moves an edge has to change both. At this size an X range of 0..10 gets 30
    // pixels per unit and a Y range of 0..5 gets 40.
    TPlotRec plot;
    plot.FrameLeft = 100;
    plot.FrameRight = 400;
    plot.FrameTop = 50;
    plot.FrameBottom = 250;
    plot.Settings.SetFrame({100, 50, 400, 250});
    for (int a = 0; a < 4; ++a)
        plot.Settings.SetAxisFontSize(a, 10);
    plot.Settings.SetMajorTickLength(5);
    plot.Settings.SetMinorTickLength(3);
    TCurveRec c;
    c.SetCurveNumber(1);
    c.SetXAxis(1);
    c.SetYAxis(1);
    c.XValues = std::move(x);
    c.YValues = std::move(y);
    // The count is read from the curve's own vector, because x has been moved from and no longer
    // has a size to rely on.
    c.SetPointCount(static_cast<std::int32_t>(c.XValues.size()));
    c.SetXMin(xmin);
    c.SetXMax(xmax);
    c.SetYMin(ymin);
    c.SetYMax(ymax);
    c.SetXStep((xmax - xmin) / 5);
    c.SetYStep((ymax - ymin) / 5);
    c.SetXIntervals(5);
    c.SetYIntervals(5);
    c.SetScaleFormat(0, 3);
    c.SetScaleFormat(1, 3);
    c.SetLineStyle(1);
    c.SetSymbolSize(6);
    c.SetSymbolEvery(1);
    plot.Curves.push_back(c);
    return plot;
}

std::vector<const Shape*> Polylines(const RecordingCanvas& canvas)
{
    std::vector<const Shape*> out;
    for (const Shape& s : canvas.shapes)
        if (s.polyline)
            out.push_back(&s);
    return out;
}

TEST(PlotDraw, ValuesMapToPixelsOnLinearAndLogarithmicAxes)
{
    TPlotRec plot = OnePlot({}, {}, 0, 10, 1, 1000);
    // The log flag counts its axes from 0, so 1 is Y here, while ValueToPixel counts from 1 and
    // calls Y axis 2.
    plot.Curves[0].SetLogScale(1, true);
    RecordingCanvas canvas;
    PlotRenderer r(canvas, plot, {});
    const TCurveRec& c = plot.Curves[0];
    struct Case {
        int axis;
        real value;
        int pixel;
    };
    // On X, 5 lies at 100 + 300 x 5/10 = 250. On the log Y axis 1..1000 spans three decades, so 10
    // lies a third of 200 pixels above the bottom: 250 - 66.7 gives 183. Values far outside are
    // held at 32600, even the large negative one, and 0, which has no logarithm, goes 600 pixels
    // below the bottom edge.
    for (const Case k : {Case{1, 0, 100}, Case{1, 10, 400}, Case{1, 5, 250}, Case{1, 1E30L, 32600}, Case{1, -1E30L, 32600},
                         Case{1, 1E6L, 32600}, Case{2, 1, 250}, Case{2, 1000, 50}, Case{2, 10, 183}, Case{2, 0, 250 + 600}})
        EXPECT_EQ(r.ValueToPixel(c, k.axis, k.value), k.pixel) << k.axis << " " << static_cast<double>(k.value);
    // An empty range places everything off the page.
    TPlotRec flat = OnePlot({}, {}, 3, 3, 0, 1);
    PlotRenderer f(canvas, flat, {});
    EXPECT_EQ(f.ValueToPixel(flat.Curves[0], 1, 3), 32600);
}

TEST(PlotDraw, TicksOfLinearAndLogarithmicAxes)
{
    struct Case {
        real min, max, step;
        bool log, logTicks;
        std::vector<double> values;
        std::vector<double> labelled;
    };
    // The log cases pass a step of 0, since their ticks come from the decades and not from the
    // step; a linear axis with such a step gets no ticks.
    const Case cases[] = {
        // Round(0.5) = 0: the first tick lies below the minimum; the last beyond it ends the loop.
        {0.25L, 1, 0.5L, false, false, {0, 0.5, 1, 1.5}, {0, 0.5, 1}},
        {1, 100, 0, true, false, {1, 10, 100}, {1, 10, 100}},
        {1, 100, 0, true, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {1, 10, 100}},
        // One decade numbers 2 and 5 too.
        {1, 10, 0, true, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 5, 10}},
    };
    for (const Case& k : cases) {
        TPlotRec plot = OnePlot({}, {}, k.min, k.max, 0, 1);
        TCurveRec& c = plot.Curves[0];
        c.SetLogScale(0, k.log);
        c.SetLogTicks(0, k.logTicks);
        c.SetXStep(k.step);
        RecordingCanvas canvas;
        PlotRenderer r(canvas, plot, {});
        std::vector<double> values, labelled;
        for (const PlotRenderer::Tick& t : r.AxisTicks(c, 1)) {
            values.push_back(static_cast<double>(t.value));
            if (t.labelled)
                labelled.push_back(static_cast<double>(t.value));
        }
        ASSERT_EQ(values.size(), k.values.size()) << static_cast<double>(k.max);
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], k.values[i], 1e-9 * std::max(1.0, k.values[i]));
        ASSERT_EQ(labelled.size(), k.labelled.size()) << static_cast<double>(k.max);
        for (std::size_t i = 0; i < labelled.size(); ++i)
            EXPECT_NEAR(labelled[i], k.labelled[i], 1e-9 * std::max(1.0, k.labelled[i]));
    }
}

TEST(PlotDraw, ATickLeftOfTheFrameIsNeitherMarkedNorNumbered)
{
    // With limits 0.25 and 1 and a step of 0.5 the ticks are 0, 0.5, 1 and 1.5. The tick at 0
    // would fall at 100 - 300 x 0.25/0.75 = 0, well left of the frame, and 1.5 at 600, beyond its
    // right edge.
    TPlotRec plot = OnePlot({}, {}, 0.25L, 1, 0, 1);
    plot.Curves[0].SetXStep(0.5L);
    plot.Curves[0].SetScaleFormat(0, 1);
    plot.Curves[0].SetScaleDigits(0, 1);
    RecordingCanvas canvas;
    PlotRenderer(canvas, plot, {}).DisplayPlot();
    EXPECT_EQ(canvas.Find("0.0"), nullptr);
    EXPECT_NE(canvas.Find("0.5"), nullptr);
    EXPECT_NE(canvas.Find("1.0"), nullptr);
    EXPECT_EQ(canvas.Find("1.5"), nullptr);
}

TEST(PlotDraw, ExponentialScaleNumbersAreDrawnAsPowersOfTen)
{
    // A log axis from 1E-3 to 1E5 in exponential format with no decimals.
    TPlotRec plot = OnePlot({}, {}, 1E-3L, 1E5L, 0, 1);
    TCurveRec& c = plot.Curves[0];
    c.SetLogScale(0, true);
    c.SetScaleFormat(0, 0);
    c.SetScaleDigits(0, 0);
    RecordingCanvas canvas;
    PlotRenderer(canvas, plot, {}).DisplayPlot();
    // 1E+05: "10" with the exponent 5; 1E-03: "10" with -3 (the mantissa 1 dropped).
    EXPECT_NE(canvas.Find("5"), nullptr);
    EXPECT_NE(canvas.Find("-3"), nullptr);
    EXPECT_EQ(canvas.Find("1E+05"), nullptr);
    const auto tens = std::count_if(canvas.texts.begin(), canvas.texts.end(), [](const auto& t) { return t.text == "10"; });
    EXPECT_GE(tens, 4);

    // 2.5E+12 keeps its mantissa with a multiplication sign; -1E-03 becomes "-" and 10.
    TPlotRec big = OnePlot({}, {}, 0, 5E12L, -2E-3L, 0);
    // X has ticks at 0, 2.5E12 and 5E12 and one decimal, so the middle number splits into "2.5",
    // "x", "10" and "12". Y runs through -2E-3, -1E-3 and 0 without decimals.
    big.Curves[0].SetXStep(2.5E12L);
    big.Curves[0].SetScaleFormat(0, 0);
    big.Curves[0].SetScaleDigits(0, 1);
    big.Curves[0].SetYStep(1E-3L);
    big.Curves[0].SetScaleFormat(1, 0);
    big.Curves[0].SetScaleDigits(1, 0);
    RecordingCanvas second;
    PlotRenderer(second, big, {}).DisplayPlot();
    EXPECT_NE(second.Find("2.5"), nullptr);
    EXPECT_NE(second.Find("x"), nullptr);
    EXPECT_NE(second.Find("12"), nullptr);
    EXPECT_NE(second.Find("-"), nullptr);
    EXPECT_NE(second.Find("-3"), nullptr);
}

TEST(PlotDraw, LeftAxisNumbersKeepTwelvePixelsApart)
{
    // 100 pixels high with 10 divisions: ticks 10 pixels apart, numbers on every other one.
    TPlotRec plot = OnePlot({}, {}, 0, 1, 0, 10);
    // Both records of the bottom edge move to 150, which leaves 10 pixels for each of the ten
    // steps. That is under 12, so every second number is skipped and the rest stand 20 pixels
    // apart.
    plot.FrameBottom = 150;
    plot.Settings.SetFrame({100, 50, 400, 150});
    plot.Curves[0].SetYStep(1);
    // The X axis also ends at 1. It needs a format other than the plain one, or its own "1" would
    // be found below and taken for a Y number that should have been skipped.
    plot.Curves[0].SetScaleFormat(0, 2);
    plot.Curves[0].SetScaleFormat(1, 1);
    plot.Curves[0].SetScaleDigits(1, 0);
    RecordingCanvas canvas;
    PlotRenderer(canvas, plot, {}).DisplayPlot();
    for (const char* shown : {"0", "2", "4", "10"})
        EXPECT_NE(canvas.Find(shown), nullptr) << shown;
    for (const char* skipped : {"1", "3", "9"})
        EXPECT_EQ(canvas.Find(skipped), nullptr) << skipped;
}

TEST(PlotDraw, TheCurveIsOnePolylineThroughItsPointsInsideTheFrame)
{
    TPlotRec plot = OnePlot({0, 2, 4, 10}, {0, 4, 1, 5}, 0, 10, 0, 5);
    RecordingCanvas canvas;
    PlotRenderer(canvas, plot, {}).DisplayPlot();
    const auto lines = Polylines(canvas);
    // The curve, then the frame's two halves.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0]->points, (std::vector<CanvasPoint>{{100, 250}, {160, 90}, {220, 210}, {400, 50}}));
    ASSERT_FALSE(canvas.clips.empty());
    EXPECT_EQ(canvas.clips.front(), (CanvasRect{100, 50, 401, 251}));
    // In a picture the segments are clipped one by one instead.
    PlotDrawState picture;
    picture.MetafileMode = true;
    // x = -5 would lie at 100 - 150 = -50. The segment is cut at 99, one pixel left of the frame,
    // and keeps its height of 250 - 2 x 40 = 170.
    TPlotRec wide = OnePlot({-5, 5}, {2, 2}, 0, 10, 0, 5);
    RecordingCanvas metafile;
    PlotRenderer(metafile, wide, picture).DisplayPlot();
    EXPECT_EQ(Polylines(metafile)[0]->points, (std::vector<CanvasPoint>{{99, 170}, {250, 170}}));
}

TEST(PlotDraw, DashesCarryOnAcrossTheVerticesOfALine)
{
    RecordingCanvas canvas;
    DashState dash;
    const CanvasPen pen{kBlack, 1, PenStyle::Dashed};
    // Dashes of 12, gaps of 4: 10 pixels, then the dash goes on 2 pixels into the next segment.
    DrawDottedLine(canvas, {0, 0}, {10, 0}, dash, pen, 1);
    DrawDottedLine(canvas, {10, 0}, {30, 0}, dash, pen, 1);
    std::vector<CanvasRect> drawn;
    for (const Shape& s : canvas.shapes)
        drawn.push_back(s.rect);
    // The second segment first spends the 2 pixels left of the dash, skips 12 to 16 and draws a
    // whole dash to 28. The last 2 pixels up to 30 belong to the next gap, so 2 of its 4 are still
    // to come.
    EXPECT_EQ(drawn, (std::vector<CanvasRect>{{0, 0, 10, 0}, {10, 0, 12, 0}, {16, 0, 28, 0}}));
    EXPECT_FALSE(dash.penDown);
    EXPECT_EQ(dash.remaining, 2);
    // The dashes are cut by the function itself, so each piece needs a solid pen; a dashed one
    // would break the pieces up again.
    for (const Shape& s : canvas.shapes)
        EXPECT_EQ(s.penStyle, PenStyle::Solid);
}

TEST(PlotDraw, SymbolsAndBars)
{
    RecordingCanvas canvas;
    const CanvasRect frame{100, 50, 400, 250};
    // Size 7 gives a radius of 3; kinds above 21 come round again.
    DrawPlotSymbol(canvas, 200, 100, 22, 1, 7, 0, frame, {});
    ASSERT_EQ(canvas.shapes.size(), 1u);
    EXPECT_EQ(canvas.shapes[0].kind, Shape::EllipseShape);
    // The circle spans 3 pixels to either side of 200, but 98 to 104 down, so its middle lies at
    // 101, one pixel below the point.
    EXPECT_EQ(canvas.shapes[0].rect, (CanvasRect{197, 98, 203, 104}));
    EXPECT_EQ(canvas.shapes[0].brush.color, kWhite);
    canvas.shapes.clear();
    DrawPlotSymbol(canvas, 200, 100, 0, 1, 7, 0, frame, {});
    EXPECT_TRUE(canvas.shapes.empty());
    // Ten bars across 300 pixels are 2 x Round(11.25) = 22 wide; 4 across 400 are 76.
    DrawPlotSymbol(canvas, 200, 100, 16, 2, 6, 10, frame, {});
    // The width is three quarters of a bar's share: 300/10 = 30, and half of 22.5 is 11.25,
    // rounded to 11 on each side of 200. The bar stands on the frame's bottom, 250, and rises to
    // the point at 100.
    EXPECT_EQ(canvas.shapes.back().rect, (CanvasRect{189, 100, 211, 250}));
    DrawPlotSymbol(canvas, 200, 100, 17, 2, 6, 4, {0, 0, 400, 300}, {});
    // Here the share is 400/4 = 100, and half of 75 is 37.5, rounded to 38 a side.
    EXPECT_EQ(canvas.shapes.back().rect.right - canvas.shapes.back().rect.left, 76);
    EXPECT_EQ(canvas.shapes.back().brush.style, BrushStyle::DiagCross);
    // A filled symbol has a white halo first.
    canvas.shapes.clear();
    DrawPlotSymbol(canvas, 200, 100, 9, 2, 6, 0, frame, {});
    ASSERT_EQ(canvas.shapes.size(), 2u);
    EXPECT_EQ(canvas.shapes[0].brush.color, kWhite);
    EXPECT_EQ(canvas.shapes[1].brush.color, ColorIndexToColor(2));
}

TEST(PlotDraw, ErrorBarsOfAParametricCurveHaveCaps)
{
    TPlotRec plot = OnePlot({5}, {2}, 0, 10, 0, 5);
    TCurveRec& c = plot.Curves[0];
    c.SetSourceTableKind(1);
    c.SetLineStyle(0);
    // Index 1 is the Y direction. The flag, HasYErrors and the list of errors go together, and the
    // list holds one entry for the one point.
    c.SetErrorBars(1, true);
    c.HasYErrors = true;
    c.YErrors = {1};
    RecordingCanvas canvas;
    PlotRenderer(canvas, plot, {}).DisplayPlot();
    auto has = [&](CanvasRect r) {
        return std::any_of(canvas.shapes.begin(), canvas.shapes.end(),
                           [&](const Shape& s) { return s.kind == Shape::LineShape && s.rect == r; });
    };
    // y 2 +- 1 is 3 (130) .. 1 (210) at x 250, with caps 4 pixels wide.
    EXPECT_TRUE(has({250, 130, 250, 210}));
    EXPECT_TRUE(has({248, 130, 252, 130}));
    EXPECT_TRUE(has({248, 210, 252, 210}));
}

TEST(PlotDraw, ASplineRunsThroughItsPoints)
{
    TPlotRec plot = OnePlot({0, 2, 5, 10}, {0, 3, 4, 5}, 0, 10, 0, 5);
    plot.Curves[0].SetSplineFit(true);
    RecordingCanvas canvas;
    PlotRenderer(canvas, plot, {}).DisplayPlot();
    const auto lines = Polylines(canvas);
    ASSERT_FALSE(lines.empty());
    const std::vector<CanvasPoint>& p = lines[0]->points;
    ASSERT_EQ(p.size(), 200u);
    EXPECT_EQ(p.front(), (CanvasPoint{100, 250}));
    EXPECT_EQ(p.back(), (CanvasPoint{400, 50}));
    // x = 5 is a knot: the curve passes within a pixel of (250, 90).
    const bool near = std::any_of(p.begin(), p.end(), [](CanvasPoint q) { return std::abs(q.x - 250) <= 1 && std::abs(q.y - 90) <= 1; });
    // With 200 samples over 300 pixel columns some columns get none, so the knot is looked for
    // within one pixel.
    EXPECT_TRUE(near);

    CubicSpline line;
    line.x = {0, 1};
    line.y = {1, 3};
    ASSERT_TRUE(line.Compute());
    EXPECT_EQ(line.Evaluate(0.5L), 2);
    // Two knots at x = 1 leave an interval of width 0, over which no slope can be formed; Compute
    // reports this with false.
    CubicSpline repeated;
    repeated.x = {0, 1, 1};
    repeated.y = {0, 1, 2};
    EXPECT_FALSE(repeated.Compute());
}

TEST(PlotDraw, AStepNotAboveZeroDrawsNoTicksInsteadOfLoopingForever)
{
    TPlotRec plot = OnePlot({0, 1}, {0, 1}, 0, 1, 0, 1);
    plot.Curves[0].SetXStep(0);
    plot.Curves[0].SetYStep(-1);
    RecordingCanvas canvas;
    PlotRenderer r(canvas, plot, {});
    r.DisplayPlot();
    EXPECT_TRUE(r.BadAxisStep);
    EXPECT_TRUE(r.AxisTicks(plot.Curves[0], 1).empty());
}

TEST(PlotDraw, ColourBandsAndTheirLegend)
{
    // A 2 x 2 grid of values 0..8, levels 0 to 10 by 2: 5 bands and 7 legend boxes.
    TPlotRec plot = OnePlot({}, {}, 0, 1, 0, 1);
    TCurveRec& c = plot.Curves[0];
    // With this kind the two lists no longer hold the X and Y of points. They carry a packed grid,
    // with the levels 0, 10 and 2 at the end of YValues.
    c.SetCurveKind(ckColourBands);
    c.XValues = {2, 0, 1, 0, 1, 2, 2, 3, 4, 4, 5, 6};
    c.YValues = {2, 0, 1, 0, 10, 2};
    plot.Settings.SetBandedLegend(true);
    RecordingCanvas canvas;
    PlotRenderer(canvas, plot, {}).DisplayPlot();
    int legendBoxes = 0;
    for (const Shape& s : canvas.shapes)
        if (s.kind == Shape::PolygonShape && !s.points.empty() && s.points[0].x == 420)
            ++legendBoxes;
    EXPECT_EQ(legendBoxes, 7);
    EXPECT_NE(canvas.Find("10.00"), nullptr);
}

// Preferences is shared by the whole program. GoogleTest builds a new fixture for each test, so
// saved is taken before the test body runs, and TearDown puts it back even after a failed ASSERT.
struct TextItemTest : ::testing::Test {
    PreferencesRec saved = Preferences;
    void TearDown() override { Preferences = saved; }
    static TPlotTextRec Item(const std::string& text)
    {
        TPlotTextRec t;
        t.SetText(text);
        t.SetSize(10);
        t.SetBounds({50, 60, 999, 999});
        return t;
    }
};

TEST_F(TextItemTest, SubscriptsLowerAndShrinkTheirCharacters)
{
    TPlotRec plot = OnePlot({}, {}, 0, 1, 0, 1);
    TPlotTextRec t = Item("x_1 = 5");
    RecordingCanvas canvas;
    PlotRenderer(canvas, plot, {}).DrawPlotTextItem(t);
    // The underscore is not drawn: x, 1, a space, =, a space and 5 make six pieces of one
    // character.
    ASSERT_EQ(canvas.texts.size(), 6u);
    EXPECT_EQ(canvas.texts[0].text, "x");
    EXPECT_EQ(canvas.texts[1].text, "1");
    EXPECT_GT(canvas.texts[1].y, canvas.texts[0].y);
    EXPECT_LT(canvas.texts[1].font.height, canvas.texts[0].font.height);
    // The space after the 1 ends the subscript, so the characters from there on return to the
    // first one's line. y grows downwards, hence the lowered 1 has the larger y.
    for (std::size_t i = 2; i < 6; ++i)
        EXPECT_EQ(canvas.texts[i].y, canvas.texts[0].y);
    EXPECT_EQ(canvas.texts[5].text, "5");

    // Without the preference every character stands as typed.
    Preferences.SetU8(PreferencesRec::kSubscripts, 0);
    PlotDrawState plain;
    plain.Subscripts = false;
    RecordingCanvas flat;
    TPlotTextRec u = Item("x_1 = 5");
    PlotRenderer(flat, plot, plain).DrawPlotTextItem(u);
    ASSERT_EQ(flat.texts.size(), 1u);
    EXPECT_EQ(flat.texts[0].text, "x_1 = 5");
}

TEST_F(TextItemTest, GreekLettersAndLegendSamples)
{
    TPlotRec plot = OnePlot({}, {}, 0, 1, 0, 1);
    // In the C++ literal a double backslash is one, so the item reads \sa\n b: \s turns to the
    // Symbol font and \n back to the normal one. The n is a letter here and no line break.
    TPlotTextRec t = Item("\\sa\\n b");
    RecordingCanvas canvas;
    PlotRenderer(canvas, plot, {}).DrawPlotTextItem(t);
    ASSERT_EQ(canvas.texts.size(), 3u);
    EXPECT_EQ(canvas.texts[0].text, "a");
    EXPECT_EQ(canvas.texts[0].font.face, "Symbol");
    EXPECT_EQ(canvas.texts[2].text, "b");
    EXPECT_NE(canvas.texts[2].font.face, "Symbol");

    // A legend entry of curve 1 shows its line and symbol before the text; of curve 7 only the text.
    plot.Curves[0].SetSymbol(2);
    TPlotTextRec legend = Item("Q");
    legend.SetLegendSymbol(1);
    RecordingCanvas drawn;
    PlotRenderer(drawn, plot, {}).DrawPlotTextItem(legend);
    EXPECT_FALSE(drawn.shapes.empty());
    legend.SetLegendSymbol(7);
    RecordingCanvas bare;
    PlotRenderer(bare, plot, {}).DrawPlotTextItem(legend);
    EXPECT_TRUE(bare.shapes.empty());
    EXPECT_EQ(bare.texts.size(), 1u);
}

TEST_F(TextItemTest, MeasuringKeepsTheCornerAndSetsTheExtent)
{
    TPlotRec plot = OnePlot({}, {}, 0, 1, 0, 1);
    TPlotTextRec t = Item("Temp");
    RecordingCanvas canvas;
    PlotRenderer r(canvas, plot, {});
    r.MeasureTextItem(t);
    // Four characters 5 pixels wide at size 10, and the height as 96/72 of the line.
    EXPECT_EQ(t.Bounds(), (TSmallRect{50, 60, 71, 74}));
    TPlotTextRec v = Item("Temp");
    v.SetOrientation(1);
    r.MeasureTextItem(v);
    // Turned text takes the same 21 pixels downwards, 60 to 81, while across it gets 10 and not
    // the 14 that level text has as its height.
    EXPECT_EQ(v.Bounds(), (TSmallRect{50, 60, 60, 81}));
}

} // namespace
} // namespace kav
