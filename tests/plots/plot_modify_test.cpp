// Modify Axis and Modify Plot on a plot's curves and frame, the curve
// descriptions, data sources, and the item dialogs' OK, Apply and Cancel.
#include "tests/plots/plot_test_support.h"

#include "plots/plot_items.h"
#include "plots/plot_modify.h"
#include "variables/unit_system.h"

#include <cmath>

namespace kav::testing {
namespace {

// APlot fills a Parametric table with 10 runs, proposes a plot of them with a legend, creates it
// and paints it once. Its curves take columns 1 and 2 in turn, so a third curve shows column 1
// again. The column on X runs from 10 to 100, and the axis entries checked in the tests rest on
// that.
class PlotModifyTest : public PlotsTest {
protected:
    TPlotWindow& w = PlotWindow();
    TPlotRec& APlot(int curves = 1)
    {
        Runs(10);
        std::vector<int> ys;
        for (int i = 0; i < curves; ++i)
            ys.push_back(1 + i % 2);
        PlotDialogs.inputText = [](const std::string&, std::string&) { return true; };
        PlotSetupFields f = Proposed(tkParametric, 0, ys);
        f.legend = true;
        // EXPECT and not ASSERT, since GoogleTest's ASSERT returns without a value and APlot has
        // to return a reference.
        EXPECT_EQ(NewPlot(tkParametric, 0, ys, &f), 1);
        RecordingCanvas canvas;
        w.Paint(canvas);
        return PlotAt(1);
    }
};

TEST_F(PlotModifyTest, AxisEntriesAreCheckedBeforeTheyAreStored)
{
    APlot();
    ModifyAxis dialog;
    ASSERT_TRUE(dialog.Open(paLowerX));
    AxisFields f;
    ASSERT_TRUE(dialog.SetDefaults(paLowerX, f));
    EXPECT_EQ(f.min, "10");
    EXPECT_EQ(f.max, "100");
    EXPECT_EQ(f.interval, "10");
    // A log scale from 0 is refused at the minimum.
    AxisFields log = f;
    log.linear = false;
    log.min = "0";
    log.minEdited = true;
    // Apply returns the field whose entry was refused, so that the caller knows where to go back
    // to, or None when the entries were stored.
    EXPECT_EQ(dialog.Apply(log), AxisField::Min);
    // An interval as wide as the range is refused; half of it gives 2 divisions.
    AxisFields wide = f;
    wide.min = "0";
    wide.minEdited = true;
    wide.interval = "100";
    EXPECT_EQ(dialog.Apply(wide), AxisField::Interval);
    wide.interval = "50";
    EXPECT_EQ(dialog.Apply(wide), AxisField::None);
    EXPECT_EQ(w.Current()->Curves[0].XIntervals(), 2);
    EXPECT_EQ(w.Current()->Curves[0].XStep(), 50);
    AxisFields size = wide;
    size.size = "big";
    EXPECT_EQ(dialog.Apply(size), AxisField::Size);
    // Cancel puts the step back.
    dialog.Cancel();
    EXPECT_EQ(w.Current()->Curves[0].XStep(), 10);
    EXPECT_EQ(w.Current()->Curves[0].XMin(), 10);
    EXPECT_FALSE(w.HasUndo());
}

TEST_F(PlotModifyTest, TheAxisMacroLine)
{
    APlot();
    ModifyAxis dialog;
    ASSERT_TRUE(dialog.Open(paLowerX));
    AxisFields f;
    ASSERT_TRUE(dialog.SetDefaults(paLowerX, f));
    f.bold = true;
    f.color = 1;
    f.grid = true;
    f.style = 'F';
    f.digits = 1;
    // Recording is switched on only before OK, which then writes a single line from the entries:
    // color 1 becomes Blue, and the style letter F with 1 digit becomes Format=F1.
    MacroRecording = true;
    ASSERT_EQ(dialog.OK(f), AxisField::None);
    ASSERT_EQ(macroLines.size(), 1u);
    EXPECT_EQ(macroLines[0], "ModifyAxis X Plot=1 Min=10 Max=100 Int=10 Size=10 Style=Bold Color=Blue Linear Gridlines Format=F1");
    AxisFields log;
    // The same dialog is filled for another axis, and MacroLine gives its text without an OK.
    // AutoScale takes the place of Min, Max and Int, and Linear gives way to Log.
    ASSERT_TRUE(dialog.SetDefaults(paLeftY, log));
    log.autoScale = true;
    log.linear = false;
    log.logTicks = true;
    log.showScale = false;
    log.italic = true;
    log.grid = false;
    EXPECT_EQ(dialog.MacroLine(log), "ModifyAxis Y Plot=1 AutoScale Size=10 Style=Italic Color=Black Log Ticks239 ShowScale=OFF");
    // Undo after OK takes the whole change back.
    EXPECT_EQ(w.Current()->Settings.AxisStyle(paLowerX), 1);
    w.doUndo();
    EXPECT_EQ(w.Current()->Settings.AxisStyle(paLowerX), 0);
    EXPECT_EQ(w.Current()->Curves[0].ScaleFormat(0), 3);
}

TEST_F(PlotModifyTest, ItemsInsideTheFrameKeepTheirDataPlaceWhenTheRangeChanges)
{
    APlot();
    TPlotRec& plot = *w.Current();
    const TSmallRect f = plot.Settings.Frame();
    // An item at x = 55 (half way across 10..100) and one outside the frame.
    const int half = f.left + (f.right - f.left) / 2;
    // NewText appends to the list and returns a reference into it, so each item gets its place
    // before the next NewText, which may move the ones already there.
    TPlotTextRec& inside = w.NewText(0, "in", 0, 0, 0, 10, 0, 0, false);
    inside.SetBounds({static_cast<std::int16_t>(half), static_cast<std::int16_t>(f.top + 20), 999, 999});
    TPlotTextRec& outside = w.NewText(0, "out", 0, 0, 0, 10, 0, 0, false);
    outside.SetBounds({static_cast<std::int16_t>(f.right + 30), static_cast<std::int16_t>(f.top + 20), 999, 999});
    ModifyAxis dialog;
    ASSERT_TRUE(dialog.Open(paLowerX));
    AxisFields fields;
    ASSERT_TRUE(dialog.SetDefaults(paLowerX, fields));
    fields.max = "190";
    fields.maxEdited = true;
    fields.interval = "20";
    ASSERT_EQ(dialog.OK(fields), AxisField::None);
    // 55 on 10..190 lies a quarter across.
    const auto& items = w.Current()->TextItemList;
    // (55 - 10)/180 = 0.25. Both items were appended, so the inner one is the last but one. The
    // item 30 pixels right of the frame is not tied to the axis and stays at its pixel.
    EXPECT_EQ(items[items.size() - 2].Bounds().left, f.left + (f.right - f.left) / 4);
    EXPECT_EQ(items.back().Bounds().left, f.right + 30);
}

// A Y axis turned from linear 0..300 to log 1..300: each item inside the
// frame is read on the old linear axis and put at that value on the new log
// axis, so it stays inside the frame (the old minimum 0 has no logarithm).
TEST_F(PlotModifyTest, ItemsKeepTheirDataPlaceWhenTheAxisTurnsLogarithmic)
{
    APlot();
    const TSmallRect f = w.Current()->Settings.Frame();
    // The first dialog only prepares the linear axis 0..300 and stores it with OK, so that the
    // second one starts from it.
    ModifyAxis linear;
    ASSERT_TRUE(linear.Open(paLeftY));
    AxisFields fields;
    ASSERT_TRUE(linear.SetDefaults(paLeftY, fields));
    fields.min = "0";
    fields.max = "300";
    fields.interval = "50";
    fields.minEdited = fields.maxEdited = true;
    ASSERT_EQ(linear.OK(fields), AxisField::None);
    // Items a tenth, half way and nine tenths up the frame: 30, 150 and 270.
    const int height = f.bottom - f.top;
    const double values[] = {30, 150, 270};
    // Positions in the list are kept and not references, since NewText may move the items.
    std::vector<std::size_t> placed;
    for (const double v : values) {
        TPlotTextRec& t = w.NewText(0, "at", 0, 0, 0, 10, 0, 0, false);
        t.SetBounds({static_cast<std::int16_t>(f.left + 10), static_cast<std::int16_t>(f.bottom - RoundInt(height * v / 300)),
                     999, 999});
        placed.push_back(w.Current()->TextItemList.size() - 1);
    }
    ModifyAxis log;
    ASSERT_TRUE(log.Open(paLeftY));
    ASSERT_TRUE(log.SetDefaults(paLeftY, fields));
    // SetDefaults has filled the fields afresh, so the maximum of 300 stands. The minimum has to
    // change with the scale, as a log axis cannot begin at 0.
    fields.min = "1";
    fields.minEdited = true;
    fields.maxEdited = false;
    fields.linear = false;
    ASSERT_EQ(log.OK(fields), AxisField::None);
    ASSERT_TRUE(w.Current()->Curves[0].LogScale(1));
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const TSmallRect b = w.Current()->TextItemList[placed[i]].Bounds();
        // log10(1) = 0 lies at the bottom, so a value stands at log10(v)/log10(300) of the height:
        // 30 rises from a tenth to 1.477/2.477 = 0.60, and 270 from 0.90 to 0.98.
        const int expected = f.bottom - RoundInt(height * std::log10(values[i]) / std::log10(300.0));
        // One pixel of play is needed. The items were first set to whole pixels on the linear
        // axis, and half a pixel there grows to about 0.9 of a pixel at 30 on the log axis.
        EXPECT_NEAR(b.top, expected, 1) << values[i];
        EXPECT_GE(b.top, f.top) << values[i];
        EXPECT_LE(b.top, f.bottom) << values[i];
        EXPECT_EQ(b.left, f.left + 10) << values[i];
    }
}

TEST_F(PlotModifyTest, TheFrameSizeInInchesOrCentimetres)
{
    APlot();
    w.SetFrame({90, 51, 510, 251});
    ModifyPlot dialog;
    ASSERT_TRUE(dialog.Open());
    // The frame is 510 - 90 = 420 pixels wide, and an inch takes 96 x 0.875 = 84 of them: 420/84 =
    // 5.00 in, or 12.7 cm. Six inches then make 504 pixels.
    EXPECT_EQ(dialog.ShowPlot(true).width, "5.00");
    EXPECT_EQ(dialog.ShowPlot(false).width, "12.7");
    CurveFields curve = dialog.ShowCurve(dialog.selected);
    PlotFields plot = dialog.ShowPlot(true);
    plot.width = "6";
    ASSERT_EQ(dialog.ApplyChanges(curve, plot, true), PlotField::None);
    EXPECT_EQ(w.Frame().right - w.Frame().left, 504);
    plot.width = "0.5";
    EXPECT_EQ(dialog.ApplyChanges(curve, plot, true), PlotField::Width);
    MacroRecording = true;
    plot.width = "6.00";
    ASSERT_EQ(dialog.OK(curve, plot, true), PlotField::None);
    EXPECT_EQ(macroLines.back(), "ModifyPlot 1 Width=6.00 in Height=" + plot.height + " in");
}

// A frame's edges are stored as 16-bit numbers: a size that would carry an
// edge past 32767 pixels is refused as a size below half an inch is, never
// cut to what the record holds.
TEST_F(PlotModifyTest, AFrameLargerThanItsRecordHoldsIsRefused)
{
    APlot();
    w.SetFrame({90, 51, 510, 251});
    ModifyPlot dialog;
    ASSERT_TRUE(dialog.Open());
    CurveFields curve = dialog.ShowCurve(dialog.selected);
    PlotFields plot = dialog.ShowPlot(true);
    // With the left edge at 90 there is room for 32767 - 90 = 32677 pixels, or 389.01 inches: 389
    // x 84 + 90 = 32766 just fits, and 390 x 84 + 90 = 32850 does not.
    const struct {
        const char* width;
        const char* height;
        PlotField refused;
    } cases[] = {{"100000", "3", PlotField::Width},
                 {"5", "100000", PlotField::Height},
                 // 389 in: 32,676 pixels from the left edge at 90.
                 {"389", "3", PlotField::None},
                 {"390", "3", PlotField::Width}};
    for (const auto& c : cases) {
        // An accepted size stays in the window, so the frame is set back for each case.
        w.SetFrame({90, 51, 510, 251});
        plot.width = c.width;
        plot.height = c.height;
        EXPECT_EQ(dialog.ApplyChanges(curve, plot, true), c.refused) << c.width << " x " << c.height;
        // A right edge that wrapped around in 16 bits would turn negative and so fall left of the
        // left edge.
        EXPECT_GE(w.Frame().right, w.Frame().left) << c.width;
        EXPECT_LE(w.Frame().right, 32767) << c.width;
        if (c.refused == PlotField::None)
            EXPECT_EQ(w.Frame().right - w.Frame().left, RoundInt(96 * 389 * 0.875L));
    }
    EXPECT_EQ(PlotFrameRoom(90), 32677);
}

TEST_F(PlotModifyTest, DeletingACurveTakesItsLegendAndCancelBringsItBack)
{
    APlot(3);
    ASSERT_EQ(w.Current()->Curves.size(), 3u);
    ModifyPlot dialog;
    ASSERT_TRUE(dialog.Open());
    dialog.SelectCurve(1);
    dialog.DeleteCurve();
    const TPlotRec& plot = *w.Current();
    ASSERT_EQ(plot.Curves.size(), 2u);
    // Curve 3 moves up to number 2. Its legend entry names the curve by that number and has to
    // follow, or it would point to a curve that no longer exists.
    EXPECT_EQ(plot.Curves[1].CurveNumber(), 2);
    std::vector<int> legends;
    for (const TPlotTextRec& t : plot.TextItemList)
        if (t.LegendSymbol() > 0)
            legends.push_back(t.LegendSymbol());
    EXPECT_EQ(legends, (std::vector<int>{1, 2}));
    dialog.Cancel();
    EXPECT_EQ(w.Current()->Curves.size(), 3u);
    legends.clear();
    for (const TPlotTextRec& t : w.Current()->TextItemList)
        if (t.LegendSymbol() > 0)
            legends.push_back(t.LegendSymbol());
    EXPECT_EQ(legends, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(w.HasUndo());
}

TEST_F(PlotModifyTest, AxesStayConsistentAfterCurvesGo)
{
    APlot(2);
    TPlotRec& plot = *w.Current();
    // Each X axis now has one curve of its own. When the lower one's curve goes, the other changes
    // axis, and the offset of 7 on the upper axis, which no curve uses any more, has to return to
    // 0.
    plot.Curves[1].SetXAxis(2);
    plot.Settings.SetAxisOffset(paUpperX, 7);
    ModifyPlot dialog;
    ASSERT_TRUE(dialog.Open());
    // The only curve on the lower axis goes: the other moves down to it.
    dialog.SelectCurve(0);
    dialog.DeleteCurve();
    ASSERT_EQ(w.Current()->Curves.size(), 1u);
    EXPECT_EQ(w.Current()->Curves[0].XAxis(), 1);
    EXPECT_EQ(w.Current()->Settings.AxisOffset(paUpperX), 0);
    // The last curve deleted: OK deletes the plot and closes the window.
    dialog.SelectCurve(0);
    dialog.DeleteCurve();
    // OK is called with empty curve fields, since no curve is left to fill them from.
    CurveFields curve;
    PlotFields fields = dialog.ShowPlot(true);
    EXPECT_EQ(dialog.OK(curve, fields, true), PlotField::None);
    EXPECT_TRUE(PlotRecList.empty());
}

TEST_F(PlotModifyTest, ExchangingXAndYOnceEvenWhenApplyComesBeforeOK)
{
    TPlotRec& plot = APlot();
    const real xmax = plot.Curves[0].XMax(), ymax = plot.Curves[0].YMax();
    const std::string xLabel = plot.TextItemList[0].Text(), yLabel = plot.TextItemList[1].Text();
    const TSmallRect f = plot.Settings.Frame();
    const int fw = f.right - f.left, fh = f.bottom - f.top;
    // An item a quarter across and a tenth down turns and moves to 90 % across, 75 % down.
    TPlotTextRec& note = w.NewText(0, "ab", 0, 0, 0, 16, 0, 0, false);
    note.SetBounds({static_cast<std::int16_t>(f.left + fw / 4), static_cast<std::int16_t>(f.top + fh / 10), 999, 999});
    ModifyPlot dialog;
    ASSERT_TRUE(dialog.Open());
    CurveFields curve = dialog.ShowCurve(dialog.selected);
    PlotFields fields = dialog.ShowPlot(true);
    ASSERT_TRUE(fields.exchangeShown);
    fields.exchange = true;
    ASSERT_EQ(dialog.ApplyChanges(curve, fields, true), PlotField::None);
    // ApplyChanges clears the flag in the caller's fields. OK applies the same fields again, and
    // with the flag still set it would exchange the axes a second time and so undo the first.
    EXPECT_FALSE(fields.exchange);
    ASSERT_EQ(dialog.OK(curve, fields, true), PlotField::None);
    const TPlotRec& after = *w.Current();
    EXPECT_EQ(after.Curves[0].XMax(), ymax);
    EXPECT_EQ(after.Curves[0].YMax(), xmax);
    EXPECT_EQ(after.Curves[0].XName(), "P");
    EXPECT_EQ(after.TextItemList[0].Text(), yLabel);
    EXPECT_EQ(after.TextItemList[1].Text(), xLabel);
    const TPlotTextRec& turned = after.TextItemList.back();
    EXPECT_EQ(turned.Orientation(), 1);
    // The old corner lies 0.25 across and 0.1 down. Its height above the bottom, 0.9, becomes the
    // place across, and the 0.25 now counts up from the bottom, which is 0.75 down. That point is
    // the lower right corner of the turned text, so one line height goes off the left and the
    // width of two characters off the top. Size 16 leaves the default character measures
    // unchanged, hence the 16 / 16.
    EXPECT_EQ(turned.Bounds().left, f.left + RoundInt(0.9L * fw) - DefaultLineHeight * 16 / 16);
    EXPECT_EQ(turned.Bounds().top, f.top + RoundInt(0.75L * fh) - DefaultCharWidth * 2 * 16 / 16);
}

TEST_F(PlotModifyTest, CurveDescriptions)
{
    TCurveRec c;
    c.SetCurveNumber(2);
    c.SetSourceTableKind(-999);
    c.SetXName("X");
    c.SetYName("Y");
    EXPECT_EQ(DescribeCurve(c), "2.  Poly fit of Y vs X");
    c.SetSourceTableKind(1);
    c.SetYAxis(2);
    EXPECT_EQ(DescribeCurve(c), "2.  Y (Y2) vs X");
    c.SetSourceTableKind(4);
    c.SetYAxis(1);
    c.SetSourceTableNumber(3);
    EXPECT_EQ(DescribeCurve(c), "2.  Y vs X   (Run=3)");
    c.SetCurveNumber(3);
    c.SetSourceTableKind(-13);
    c.SetLineValue(100);
    // UnitSystem is global. The checks before it is put back are EXPECTs, which go on after a
    // failure, so the saved system returns in either case.
    const TUnitSystemRec saved = UnitSystem;
    UnitSystem = FactoryUnitSystem();
    EXPECT_EQ(DescribeCurve(c), "3.  P=100 [kPa]");
    UnitSystem.SetEnglishUnits(true);
    // Only the unit and the number of decimals follow the unit system; the 100 itself is not
    // converted.
    EXPECT_EQ(DescribeCurve(c), "3.  P=100.0 [psia]");
    UnitSystem = saved;
    c.SetSourceTableKind(-11);
    EXPECT_EQ(DescribeCurve(c), "3.  Saturated liquid line");
    // A user-function fit of a Lookup table curve.
    c.SetSourceTableKind(2 - 5000);
    EXPECT_EQ(DescribeCurve(c), "3.  User fit of Y vs X");
}

TEST_F(PlotModifyTest, ANewDataSourceIsReadOnApplyAndForgottenOnCancel)
{
    TTableWindow& table = Runs(10);
    ASSERT_EQ(NewPlot(tkParametric, 0, {1}), 1);
    w.Current()->Curves[0].SetAutoUpdate(true);
    ModifyPlot dialog;
    ASSERT_TRUE(dialog.Open());
    CurveFields curve = dialog.ShowCurve(0);
    EXPECT_TRUE(curve.autoUpdateEnabled);
    EXPECT_TRUE(curve.dataEnabled);
    CurveSource source = dialog.CurrentSource();
    source.firstRow = 3;
    source.lastRow = 6;
    source.yColumn = table.Current().Column(3)->VarIndex;
    source.yName = "Q";
    // Rows count from 1 and Values from 0, so row 5 is Values[4]. Q holds 100 less the row number
    // in these rows, and rows 3 to 6 without row 5 give 97, 96 and 94.
    table.Current().Column(3)->Values[4] = NotSetValue;  // row 5 of Q empty: left out
    dialog.SetDataChange(source);
    PlotFields fields = dialog.ShowPlot(true);
    ASSERT_EQ(dialog.ApplyChanges(curve, fields, true), PlotField::None);
    const TCurveRec& c = w.Current()->Curves[0];
    EXPECT_EQ(c.PointCount(), 3);
    EXPECT_EQ(c.YValues, (std::vector<real>{97, 96, 94}));
    EXPECT_EQ(c.YName(), "Q");
    dialog.Cancel();
    EXPECT_EQ(w.Current()->Curves[0].PointCount(), 10);
    EXPECT_EQ(w.Current()->Curves[0].YName(), "P");

    // A closed table window leaves nothing to update from.
    DestroyTableWindow(tkParametric);
    // The table reference must not be used from here on, since its window is gone. A new dialog is
    // opened so that the two flags are worked out again.
    ModifyPlot again;
    ASSERT_TRUE(again.Open());
    const CurveFields closed = again.ShowCurve(0);
    EXPECT_FALSE(closed.autoUpdateEnabled);
    EXPECT_FALSE(closed.dataEnabled);
}

TEST_F(PlotModifyTest, TheDataDialogFindsEmptyCellsInTheChosenRows)
{
    TTableWindow& table = Runs(20);
    table.Current().Column(3)->Values[11] = NotSetValue;
    std::int32_t id = 0;
    std::string name;
    // The answer is the row of the empty cell, counted from 1: Values[11] is row 12. Rows 1 to 11
    // stop short of it and give 0. Column 2 in this call is the table's Column(3), and -1 answers
    // for column 7, which cannot be checked.
    EXPECT_EQ(CheckDataColumn(tkParametric, 1, 2, 1, 20, id, name), 12);
    EXPECT_EQ(name, "Q");
    EXPECT_EQ(CheckDataColumn(tkParametric, 1, 2, 1, 11, id, name), 0);
    EXPECT_EQ(CheckDataColumn(tkParametric, 1, 7, 1, 11, id, name), -1);
}

// ---- Item dialogs.

TEST_F(PlotModifyTest, NewTextItemsApplyAndCancel)
{
    APlot();
    // With fewer than three items a new one is plain: size 10, colour 0.
    w.Current()->TextItemList.pop_back();
    const std::size_t before = w.Current()->TextItemList.size();
    TextItemDialog dialog;
    ASSERT_TRUE(dialog.Open(true, -1));
    TextItemFields f = dialog.Fields();
    EXPECT_EQ(f.text, "New Text");
    EXPECT_EQ(f.size, "10");
    EXPECT_EQ(f.color, 0);
    f.text = "Note";
    ASSERT_TRUE(dialog.Apply(f));
    f.text = "Note 2";
    ASSERT_TRUE(dialog.Apply(f));
    ASSERT_TRUE(dialog.OK(f));
    // The first Apply adds the item and the later calls change that same one, so two Applies and
    // an OK leave one item and not three.
    ASSERT_EQ(w.Current()->TextItemList.size(), before + 1);
    EXPECT_EQ(w.Current()->TextItemList.back().Text(), "Note 2");
    EXPECT_EQ(w.Current()->TextItemList.back().State(), 0);

    TextItemDialog other;
    ASSERT_TRUE(other.Open(true, -1));
    TextItemFields g = other.Fields();
    ASSERT_TRUE(other.Apply(g));
    // Cancel takes out the item that Apply had already put into the plot.
    other.Cancel();
    EXPECT_EQ(w.Current()->TextItemList.size(), before + 1);

    TextItemDialog bad;
    ASSERT_TRUE(bad.Open(true, -1));
    TextItemFields h = bad.Fields();
    h.size = "ten";
    // OK returns false for a size that is no number and has not finished the dialog, so Cancel
    // follows to end it.
    EXPECT_FALSE(bad.OK(h));
    bad.Cancel();
}

TEST_F(PlotModifyTest, EditingSeveralTextItemsChangesOnlyWhatWasChanged)
{
    APlot();
    TPlotRec& plot = *w.Current();
    plot.TextItemList.clear();
    for (int i = 0; i < 3; ++i) {
        // The items differ in text, in font index 0 to 2 and in size 8, 10 and 12, so a value
        // wrongly spread to all of them would show.
        TPlotTextRec& t = w.NewText(0, "t" + std::to_string(i), 0, 0, i, 8 + 2 * i, 0, 0, false);
        t.SetSelected(true);
    }
    plot.FirstSelectedText = 0;
    TextItemDialog dialog;
    ASSERT_TRUE(dialog.Open(false, 0));
    EXPECT_EQ(dialog.SelectedCount(), 3);
    TextItemFields f = dialog.Fields();
    // With several items selected the text is shown empty, and left empty it lets each item keep
    // its own.
    EXPECT_TRUE(f.text.empty());
    f.color = 2;
    ASSERT_TRUE(dialog.OK(f));
    for (int i = 0; i < 3; ++i) {
        const TPlotTextRec& t = plot.TextItemList[static_cast<std::size_t>(i)];
        EXPECT_EQ(t.Color(), 2);
        EXPECT_EQ(t.Size(), 8 + 2 * i);
        EXPECT_EQ(t.FontIndex(), i);
        EXPECT_EQ(t.Text(), "t" + std::to_string(i));
    }
}

TEST_F(PlotModifyTest, AVariableItemShowsTheValueWithNameAndUnits)
{
    APlot();
    const std::int32_t t = variables.Add("T_in", {nfFixed, 1, 0}, false, "C");
    // Add returns a number that counts from 1, hence the t - 1. 25.25 is exact in binary and lies
    // half way between 25.2 and 25.3; with one decimal it is written as the even 25.2.
    variables.list[static_cast<std::size_t>(t - 1)].value = 25.25L;
    TextItemDialog dialog;
    ASSERT_TRUE(dialog.Open(true, -1));
    TextItemFields f = dialog.Fields();
    f.variable = true;
    f.variableNumber = static_cast<std::int16_t>(t);
    ASSERT_TRUE(dialog.OK(f));
    RecordingCanvas canvas;
    w.Paint(canvas);
    EXPECT_EQ(w.Current()->TextItemList.back().Text(), "T_in=25.2 [C]");
    // Without automatic update the text keeps the value it showed.
    variables.list[static_cast<std::size_t>(t - 1)].value = 30;
    w.Paint(canvas);
    EXPECT_EQ(w.Current()->TextItemList.back().Text(), "T_in=25.2 [C]");
    w.Current()->TextItemList.back().SetAutoUpdateValue(true);
    w.Paint(canvas);
    EXPECT_EQ(w.Current()->TextItemList.back().Text(), "T_in=30.0 [C]");
}

TEST_F(PlotModifyTest, SymbolsAndScriptsInTheText)
{
    std::size_t caret = 0;
    EXPECT_EQ(InsertGridSymbol("Temp", caret, 1, 1), "\\sa\\Temp");
    EXPECT_EQ(caret, 4u);
    caret = 4;
    EXPECT_EQ(InsertGridSymbol("Temp", caret, 3, 7), "Temp\xB0");
    caret = 1;
    // The backslash keeps the underscore a plain character; on its own it would start a subscript.
    EXPECT_EQ(InsertGridSymbol("x", caret, 3, 23), "x\\_");
    EXPECT_EQ(WrapSelection("T12", 1, 2, false), "T\\d12\\");
    EXPECT_EQ(WrapSelection("x2", 1, 1, true), "x\\u2\\");
    EXPECT_FALSE(InclinedAllowed("x_1"));
    EXPECT_TRUE(InclinedAllowed("x1"));
}

TEST_F(PlotModifyTest, LineAndBoxDialogsGiveTheirSettingsToEverySelectedItem)
{
    APlot();
    TPlotRec& plot = *w.Current();
    for (int i = 0; i < 3; ++i) {
        TObjectItemRec o;
        o.SetObjectKind(okLine);
        o.SetPoints({10, static_cast<std::int16_t>(300 + 10 * i), 60, static_cast<std::int16_t>(300 + 10 * i)});
        o.SetLineWidth(7);
        o.SetSelected(true);
        plot.ObjectItemList.push_back(o);
    }
    const ObjectItemScope scope = CurrentPlotObjects();
    const int edited = EditedLineIndex(scope);
    ASSERT_EQ(edited, 0);
    LineFields line = OpenLineDialog(scope, edited);
    EXPECT_EQ(line.lineType, 2);  // a width of 7 is held to 3 (dotted)
    line.color = kRed;
    ApplyLineDialog(scope, edited, line);
    for (const TObjectItemRec& o : w.Current()->ObjectItemList)
        EXPECT_EQ(o.LineColor(), StoredColorFromRGB(kRed));

    // A rectangle drawn right to left shows a positive width and is stored normalised.
    w.Current()->ObjectItemList.clear();
    TObjectItemRec box;
    box.SetObjectKind(okRectangle);
    box.SetPoints({80, 300, 20, 340});
    box.SetRounding(12);
    box.SetSelected(true);
    TObjectItemRec arrow;
    arrow.SetObjectKind(okLine);
    arrow.SetArrowKind(2);
    arrow.SetSelected(true);
    w.Current()->ObjectItemList = {box, arrow};
    const ObjectItemScope scope2 = CurrentPlotObjects();
    const int b = EditedBoxIndex(scope2);
    ASSERT_EQ(b, 0);
    BoxFields fields = OpenBoxDialog(scope2, b);
    EXPECT_EQ(fields.width, "60");
    EXPECT_FALSE(fields.locationEnabled);
    // Opening the dialog already puts the edges 80 and 20 in order, before anything is applied;
    // the width shown is 80 - 20 = 60.
    EXPECT_EQ(w.Current()->ObjectItemList[0].Points(), (TSmallRect{20, 300, 80, 340}));
    ASSERT_EQ(ApplyBoxDialog(scope2, b, fields), BoxField::None);
    // The line takes the rectangle's rounding and a plain end.
    EXPECT_EQ(w.Current()->ObjectItemList[1].Rounding(), 12);
    EXPECT_EQ(w.Current()->ObjectItemList[1].ArrowKind(), 0);
    // Both items are selected again, so each call shows that it deletes only its own kind: the
    // rectangle goes first, and the line stays until DeleteSelectedLines.
    for (TObjectItemRec& o : w.Current()->ObjectItemList)
        o.SetSelected(true);
    DeleteSelectedBoxes(CurrentPlotObjects());
    ASSERT_EQ(w.Current()->ObjectItemList.size(), 1u);
    DeleteSelectedLines(CurrentPlotObjects());
    EXPECT_TRUE(w.Current()->ObjectItemList.empty());
}

} // namespace
} // namespace kav::testing
