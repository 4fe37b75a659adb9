// The property-plot dialog's engine: the choices a fluid allows, the default
// lines, OK's refusals and its plot (curves, axes, titles, labels), and the
// macro line it records.
#include "plots/plot_window.h"
#include "plots/property_plot.h"

#include "platform/testing/fakes.h"
#include "tests/properties/classic_families_fixture.h"
#include "properties/classic/ideal_gas.h"
#include "properties/classic/moist_air.h"
#include "properties/classic/refrigerant.h"
#include "properties/classic/steam_nbs.h"
#include "properties/classic/water.h"
#include "properties/helmholtz/helmholtz_fluids.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"
#include "runtime/display_names.h"
#include "runtime/error_state.h"
#include "settings/shell_state.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kav {
namespace {

class PropertyPlotTest : public testing::ClassicFamiliesTest {
protected:
    PropertyPlotTest() : ClassicFamiliesTest(FactoryUnitSystem(), true) {}  // C, kPa, per kg

    void SetUp() override
    {
        UserLibraryFolder = nullptr;
        ClassicFamiliesTest::SetUp();
        PropPlotLast = {};
        PlotWindow().DisposeAll();
        DefaultCharWidth = 7;
        DefaultLineHeight = 16;
    }
    void TearDown() override
    {
        PlotWindow().DisposeAll();
        PropPlotLast = {};
        MacroRecording = false;
        AppendMacroLine = nullptr;
        ClassicFamiliesTest::TearDown();
    }

    // The dialog opened, the fluid chosen and then the type.
    static void Choose(PropertyPlotDialog& d, const char* fluid, std::uint8_t type)
    {
        d.FormCreate();
        d.FormActivate();
        const std::int32_t row = FindSubstanceRow(SubstanceKey(fluid));
        ASSERT_GT(row, 0) << fluid;
        d.ListIndex = SubstanceTable[static_cast<std::size_t>(row)].AlphaRank - 1;
        d.ListBox1Click();
        if (d.TypeEnabled[type] && d.TypeGroupVisible)
            d.TypeClick(type);
    }
    static TPlotRec& Plot() { return PlotRecList[static_cast<std::size_t>(CurrentPlotNo - 1)]; }

};

TEST_F(PropertyPlotTest, NiceRound)
{
    struct Case {
        std::int32_t a;
        real x, expected;
    };
    for (const Case& c : {Case{1, 37, 40}, Case{1, 101.325L, 100}, Case{1, 3.7L, 3.7L}, Case{2, 0.01234L, 0.012L},
                          Case{2, 123, 125}, Case{1, 0, 0}, Case{1, -37, -40}, Case{2, 5.4321L, 5.43L}})
        EXPECT_NEAR(double(NiceRound(c.a, c.x)), double(c.expected), 1e-12) << double(c.x);
}

TEST_F(PropertyPlotTest, TheFluidDecidesTheDiagramsOffered)
{
    struct Case {
        const char* fluid;
        std::uint8_t asked;
        std::uint8_t type;
        bool thOffered, quality, second;
    };
    const Case cases[] = {
        {"Air", pptTh, pptTs, false, false, true},           // an ideal gas has no T-h diagram
        {"Air", pptPh, pptPh, false, false, true},
        {"AirH2O", pptPh, pptPsychrometric, false, false, true},  // moist air: always the chart
        {"R134a", pptTh, pptTs, false, true, true},          // a classic fluid has no T-h diagram
        {"Steam_IAPWS", pptTh, pptTh, true, true, true},
        {"Water", pptHs, pptHs, false, true, false},         // h-s has no second group
    };
    for (const Case& c : cases) {
        PropertyPlotDialog d;
        Choose(d, c.fluid, c.asked);
        if (c.asked == pptTh && !d.TypeEnabled[pptTh]) {
            d.PlotType = pptTh;  // as if T-h had been chosen before the fluid
            d.ListBox1Click();
        }
        EXPECT_EQ(d.PlotType, c.type) << c.fluid;
        EXPECT_EQ(d.TypeEnabled[pptTh], c.thOffered) << c.fluid;
        EXPECT_EQ(d.QualityVisible, c.quality) << c.fluid;
        EXPECT_EQ(d.Second.Visible, c.second) << c.fluid;
    }
}

TEST_F(PropertyPlotTest, TheChartsDefaults)
{
    PropertyPlotDialog d;
    Choose(d, "AirH2O", pptTs);
    EXPECT_FALSE(d.TypeGroupVisible);
    EXPECT_TRUE(d.PsychrometricControlsVisible);
    EXPECT_EQ(d.TLowText, "0.0");
    EXPECT_EQ(d.THighText, "40.0");
    EXPECT_EQ(d.PressureText, "101.3");
    EXPECT_EQ(d.PressureUnits, " [kPa]");
    EXPECT_EQ(d.TempUnits1, "[\xB0"
                            "C]");
    const char* wetBulbs[] = {"", "10", "15", "20", "25", "30", "35"};
    for (int k = 1; k <= 6; ++k) {
        EXPECT_TRUE(d.First.Checked[k]);
        EXPECT_EQ(d.First.Text[k], wetBulbs[k]);
        EXPECT_EQ(d.First.Caption[k], "wb=");
        EXPECT_EQ(d.Second.Checked[k], k <= 4);
    }
    EXPECT_EQ(d.Second.Text[2], "0.4");
    EXPECT_EQ(d.Second.Text[5], "");
}

TEST_F(PropertyPlotTest, RefusedFieldsAndEmptyPlots)
{
    {
        PropertyPlotDialog d;
        Choose(d, "R134a", pptTs);
        d.First.Text[2] = "abc";
        const PropPlotOutcome out = d.OKBtnClick();
        EXPECT_EQ(out.field, PropPlotField::FirstEdit);
        EXPECT_EQ(out.position, 2);
        EXPECT_TRUE(PlotRecList.empty());
    }
    {
        PropertyPlotDialog d;
        Choose(d, "AirH2O", pptTs);
        d.THighText = "-5";
        EXPECT_EQ(d.OKBtnClick().field, PropPlotField::THigh);
        EXPECT_TRUE(PlotRecList.empty());
    }
    {
        // An ideal gas with no line chosen: nothing is drawn, no plot.
        PropertyPlotDialog d;
        Choose(d, "Air", pptTs);
        d.First.Checked.fill(false);
        d.Second.Checked.fill(false);
        const PropPlotOutcome out = d.OKBtnClick();
        EXPECT_EQ(out.field, PropPlotField::None);
        EXPECT_FALSE(out.plotMade);
        EXPECT_TRUE(PlotRecList.empty());
    }
}

TEST_F(PropertyPlotTest, ATsDiagramOfR134aAndItsMacroLine)
{
    std::vector<std::string> recorded;
    static std::vector<std::string>* sink = nullptr;
    sink = &recorded;
    MacroRecording = true;
    AppendMacroLine = [](const std::string& line) { sink->push_back(line); };
    PropertyPlotDialog d;
    Choose(d, "R134a", pptTs);
    d.First.Checked.fill(false);
    d.First.Checked[1] = d.First.Checked[3] = true;
    d.First.Text[1] = "100";
    d.First.Text[2] = "555";  // not checked: not drawn
    d.First.Text[3] = "1000";
    d.Second.Checked.fill(false);
    d.QualityChecked = true;
    PropPlotLast.ShowQualityLines = true;
    const PropPlotOutcome out = d.OKBtnClick();
    ASSERT_TRUE(out.plotMade);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], "PropPlot R134a TS 2 100 1000 0 DoQLines");

    TPlotRec& plot = Plot();
    EXPECT_EQ(plot.Title, "T-s: R134a");
    // Dome (2), two isobars, four quality lines.
    ASSERT_EQ(plot.Curves.size(), 8u);
    const std::int16_t codes[] = {-11, -12, -13, -13, -14, -14, -14, -14};
    for (std::size_t i = 0; i < 8; ++i) {
        const TCurveRec& c = plot.Curves[i];
        EXPECT_EQ(c.SourceTableKind(), codes[i]);
        EXPECT_EQ(c.YAxis(), i == 0 ? 1 : 2);
        EXPECT_EQ(c.CurveNumber(), static_cast<std::int16_t>(i + 1));
        EXPECT_EQ(c.PointCount(), static_cast<std::int32_t>(c.XValues.size()));
        EXPECT_EQ(c.XMin(), plot.Curves[0].XMin());
        EXPECT_EQ(c.YMax(), plot.Curves[0].YMax());
    }
    EXPECT_EQ(plot.Curves[0].LineStyle(), 3);
    EXPECT_EQ(plot.Curves[2].LineValue(), 100);
    EXPECT_EQ(plot.Curves[3].LineValue(), 1000);
    EXPECT_EQ(plot.Curves[4].Color(), 14);
    // Only the second curve hides the right axis's numbers.
    EXPECT_EQ(plot.Curves[1].ScaleFormat(1), 2);
    EXPECT_NE(plot.Curves[2].ScaleFormat(1), 2);
    // Every point within the scaled axes.
    for (const TCurveRec& c : plot.Curves)
        for (std::int32_t i = 0; i < c.PointCount(); ++i) {
            EXPECT_GE(c.XValues[i], c.XMin());
            EXPECT_LE(c.XValues[i], c.XMax());
            EXPECT_GE(c.YValues[i], c.YMin());
            EXPECT_LE(c.YValues[i], c.YMax());
        }
    // Titles, the two isobars' labels, four quality labels and the plot's title.
    std::vector<std::string> texts;
    for (const TPlotTextRec& t : plot.TextItemList)
        texts.push_back(t.Text());
    const std::vector<std::string> expected = {"s [kJ/kg-K]", "T [\xB0"
                                                              "C]",
                                               " 100 kPa ", " 1000 kPa ", " 0.2 ", " 0.4 ", " 0.6 ", " 0.8 ", "R134a"};
    EXPECT_EQ(texts, expected);
    // The choices are kept for the next time.
    EXPECT_EQ(PropPlotLast.Type, pptTs);
    EXPECT_EQ(PropPlotLast.FirstTexts[3], "1000");
    EXPECT_EQ(PropPlotLast.FirstChecked[2], 0);
}

// Logarithmic axes run from the power of ten below the data to the one
// above; the chart's temperature axis keeps its given range.
TEST_F(PropertyPlotTest, AxisBounds)
{
    PropertyPlotDialog tv;
    Choose(tv, "Steam_IAPWS", pptTv);
    ASSERT_TRUE(tv.OKBtnClick().plotMade);
    real lo = 1e60L, hi = -1e60L;
    for (const TCurveRec& c : Plot().Curves)
        for (real v : c.XValues) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    const TCurveRec& first = Plot().Curves.front();
    EXPECT_TRUE(first.LogScale(0));
    EXPECT_NEAR(double(first.XMin()), std::pow(10.0, std::floor(std::log10(double(lo)))), 1e-12);
    EXPECT_NEAR(double(first.XMax()), std::pow(10.0, std::ceil(std::log10(double(hi)))), 1e-9);
    EXPECT_EQ(first.XIntervals(), 5);

    PropertyPlotDialog chart;
    Choose(chart, "AirH2O", pptTs);
    ASSERT_TRUE(chart.OKBtnClick().plotMade);
    EXPECT_EQ(Plot().Curves.front().XMin(), 0);
    EXPECT_EQ(Plot().Curves.front().XMax(), 40);
    EXPECT_EQ(Plot().Title, "Psychrometric Plot");
}

// An ideal gas's isobars on T-v are labelled at staggered points; boxes 5
// and 6 name points past the end of an 18-point line and are labelled at its
// end instead.
TEST_F(PropertyPlotTest, LabelsStayOnTheirLines)
{
    PropertyPlotDialog d;
    Choose(d, "Air", pptTv);
    const char* pressures[] = {"", "100", "200", "500", "1000", "2000", "5000"};
    for (int k = 1; k <= 6; ++k) {
        d.First.Checked[k] = true;
        d.First.Text[k] = pressures[k];
    }
    d.Second.Checked.fill(false);
    ASSERT_TRUE(d.OKBtnClick().plotMade);
    const TPlotRec& plot = Plot();
    ASSERT_EQ(plot.Curves.size(), 6u);
    const TSmallRect F = plot.Settings.Frame();
    int labels = 0;
    for (const TPlotTextRec& t : plot.TextItemList) {
        if (t.Text().find("kPa") == std::string::npos)
            continue;
        ++labels;
        const TSmallRect b = t.Bounds();
        EXPECT_GE(b.left, F.left - 40) << t.Text();
        EXPECT_LE(b.left, F.right) << t.Text();
        EXPECT_GE(b.top, F.top - 20) << t.Text();
        EXPECT_LE(b.top, F.bottom) << t.Text();
    }
    EXPECT_EQ(labels, 6);
}

} // namespace
} // namespace kav

namespace kav {
namespace {

// Every substance of the table through the dialog: each diagram it is
// offered makes a plot whose curves all have points that are numbers.
TEST_F(PropertyPlotTest, EverySubstanceMakesEachDiagramItIsOffered)
{
    for (std::int32_t row = 1; row <= SubstanceCount; ++row) {
        const std::string name = SubstanceTable[static_cast<std::size_t>(row)].Name;
        for (std::uint8_t type : {pptTs, pptTv, pptPv, pptPh, pptHs, pptTh}) {
            PropertyPlotDialog d;
            Choose(d, name.c_str(), type);
            if (d.PlotType != type && d.PlotType != pptPsychrometric)
                continue;  // not offered for this fluid
            SCOPED_TRACE(name + " type " + std::to_string(d.PlotType));
            const PropPlotOutcome out = d.OKBtnClick();
            ASSERT_EQ(out.field, PropPlotField::None);
            ASSERT_TRUE(out.plotMade);
            const TPlotRec& plot = Plot();
            EXPECT_GE(plot.Curves.size(), 4u);
            for (const TCurveRec& c : plot.Curves) {
                EXPECT_GE(c.PointCount(), 1);
                for (std::int32_t i = 0; i < c.PointCount(); ++i)
                    EXPECT_TRUE(std::isfinite(double(c.XValues[i])) && std::isfinite(double(c.YValues[i])));
            }
            const TCurveRec& first = plot.Curves.front();
            EXPECT_LT(first.XMin(), first.XMax());
            EXPECT_LT(first.YMin(), first.YMax());
            PlotWindow().DisposeAll();
            if (d.PlotType == pptPsychrometric)
                break;
        }
    }
}

} // namespace
} // namespace kav
