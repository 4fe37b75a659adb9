// Documents of older versions, made small and synthetic in the layout each
// version has: every gate by which the reader adapts them.
#include "document_test_support.h"

#include "documents/byte_stream.h"
#include "properties/substance_table.h"

#include <functional>

namespace kav::testing {
namespace {

// What the synthetic document holds, and how the version lays it out.
struct OldDocument {
    std::string header;  // the header string ("X4.5", or "4.3" without kind letter)
    double v = 0;
    bool kindLetter = true;
    // A property plot of the substance of that row in place of the X-Y plot.
    std::int16_t propertyPlotRow = 0;

    bool Below(double gate) const { return v < gate; }

    std::vector<std::uint8_t> Bytes() const
    {
        ByteWriter w;
        const auto h = EncodeDocumentHeader(header);
        w.Bytes(h.data(), h.size());
        const std::string text = "a = 1";
        w.I32(static_cast<std::int32_t>(text.size() + 1));
        w.Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        w.U8(0);

        TUnitSystemRec units = FactoryUnitSystem();
        w.Record(units);
        w.Record(FactoryStopCriteria());
        TDefaultVarInfoTable defaults = FactoryDefaultVarInfoTable();
        defaults.Entry(1).SetDisplayFormat(dvFixed);
        defaults.Entry(1).SetUpper(9.5E+98L);
        const auto table = defaults.ToBytes();
        w.Bytes(table.data(), table.size());

        // One variable A with old-style limits and no display style.
        w.I16(1);
        TVariableRec a;
        a.name = "A";
        a.value = 1;
        a.guess = 2;
        a.lowerLimit = -9.5E+98L;
        a.upperLimit = 9.5E+98L;
        a.displayStyle = 0;
        const StoredVariable b = EncodeStoredVariable(a);
        w.Bytes(b.data(), Below(3.2) ? 118 : 122);

        // Tables: none.
        if (Below(5.5)) {
            w.I16(0);
            w.I16(0);
            if (!Below(3.2))
                w.I16(0);
        } else {
            for (int k = 0; k < 5; ++k)
                w.I32(0);
        }

        WritePlot(w);
        w.Record(ResetMinMaxSettings());
        WriteLayout(w);

        if (!Below(3.51)) {
            w.I32(0);  // no picture
            if (!Below(4.06999)) {
                TDiagramTextRec calc = DefaultCalculateButton(0);
                TDiagramTextRec label = NewDiagramTextItem(dtLabel, 0);
                label.SetText("a\\nb");
                label.SetColourIndex(2);
                PutI32LE(label.bytes.data() + 27, static_cast<std::int32_t>(StoredColorFromRGB(0x00FF00)));
                PutI32LE(label.bytes.data() + 31, static_cast<std::int32_t>(StoredColorFromRGB(0x0000FF)));
                w.I16(static_cast<std::int16_t>(Below(4.81) ? 1 : 2));
                if (!Below(4.81))
                    WriteRecord(w, calc);
                WriteRecord(w, label);
            }
        }
        if (!Below(4.42)) {
            w.I32(1);
            w.U8(0);
        }
        if (!Below(4.43)) {
            w.I16(1);
            TObjectItemRec line;
            line.SetObjectKind(okLine);
            line.SetRounding(20);
            line.SetI16(3, 2);  // red by the older colour index
            line.SetU8(90, 0x55);
            w.Record(line, Below(5.5) ? 67 : 115);
        }
        if (!Below(4.6))
            w.I16(0);
        if (!Below(4.617)) {
            w.I32(30);
            TUncertaintySettingsRec u = ResetUncertaintySettings();
            u.SetI32(572, 7);
            w.Record(u);
            w.I32(0);
            w.I32(0);
        }
        if (!Below(5.042))
            w.I32(0);
        return w.bytes;
    }

    static void WriteRecord(ByteWriter& w, const TDiagramTextRec& r)
    {
        w.Record(r, 75);
        w.Bytes(r.bytes.data() + 75, static_cast<std::size_t>(r.TextLength()) + 1);
    }

    void WritePlot(ByteWriter& w) const
    {
        const bool onePlot = Below(3.9) || !kindLetter;
        if (!onePlot)
            w.I16(1);
        w.I16(1);  // one curve
        TCurveRec curve;
        curve.SetPointCount(2);
        curve.SetSourceTableKind(propertyPlotRow > 0 ? -1 : 1);
        curve.SetXColumn(1);
        curve.SetYColumn(1);
        curve.SetXMin(0);
        curve.SetXMax(10);
        curve.SetXIntervals(5);
        curve.SetYMin(0);
        curve.SetYMax(4);
        curve.SetYIntervals(2);
        curve.SetSymbolSize(9);
        curve.SetYName("B");
        curve.SetXName("A");
        if (!Below(5.5))
            w.I32(524);
        w.Record(curve, Below(3.0) ? 509 : Below(5.5) ? 180 : 524);
        for (int array = 0; array < 2; ++array)
            if (Below(3.91) || !kindLetter) {
                for (int i = 0; i < 2; ++i) {
                    std::uint8_t r48[6];
                    PutReal48(r48, array * 10 + i + 0.5L);
                    w.Bytes(r48, 6);
                }
                w.Zeros(8);
            } else {
                w.Real80(array * 10 + 0.5L);
                w.Real80(array * 10 + 1.5L);
            }
        if (Below(3.0))
            return;
        w.I16(1);
        TPlotTextRec text;
        text.SetText("label");
        text.SetOpaque(true);
        w.Record(text, Below(5.5) ? 122 : 152);
        if (v > 4.015)
            w.I16(0);
        TPlotSettingsRec s;
        s.SetFrame({40, 20, 340, 220});
        s.SetAxisColor(0, 5);
        if (propertyPlotRow > 0)
            s.SetSubstanceRow(propertyPlotRow);
        if (!Below(5.5))
            w.I32(421);
        w.Record(s, onePlot ? 77 : Below(5.5) ? 79 : 421);
    }

    void WriteLayout(ByteWriter& w) const
    {
        int count = 9;
        if (Below(3.2))
            count = 18;
        else if (!Below(3.9))
            w.I16(9);
        for (int k = 1; k <= count; ++k) {
            ByteRecord<19> r;
            PutSmallRect(r.bytes.data(), {104, 142, 504, 442});
            r.SetU8(8, k == 1 ? 1 : 0);
            r.SetI32(13, k == 1 ? 1 : 0);
            w.Record(r);
        }
        w.I16(1);
    }
};

class DocumentVersionsTest : public DocumentTest {
public:
    std::vector<std::tuple<int, int, int, int, int>> placed;

    void SetUp() override
    {
        DocumentTest::SetUp();
        // The Equations window exists; its placement is recorded.
        DocumentWindows.describeWindow = [](int kind, WindowPlacement& p) {
            p.rect = {0, 0, 100, 100};
            return kind == 1;
        };
        DocumentWindows.placeWindow = [this](int kind, int l, int t, int wd, int h) {
            placed.emplace_back(kind, l, t, wd, h);
        };
    }

protected:
    bool Read(const OldDocument& d)
    {
        ResetForNewProblem();
        placed.clear();
        const std::string path = Path("old.kav");
        WriteBytes(path, d.Bytes());
        return ReadDocument(false, path);
    }
};

OldDocument Version(const std::string& text, bool kindLetter = true)
{
    OldDocument d;
    d.header = (kindLetter ? "X" : "") + text;
    d.v = std::stod(text) + kVersionBias;
    d.kindLetter = kindLetter;
    return d;
}

TEST(DocumentHeaderTest, HeadersGiveVersionSeparatorAndMarks)
{
    struct Case {
        std::string header;
        double version;
        bool kindLetter;
        char separator;
        bool landscape;
    };
    const Case cases[] = {
        {"X6.111,L", 6.1111, true, ',', true},
        {"X6.111", 6.1111, true, '.', false},
        {"C5.182L", 5.1821, true, '.', true},
        {"W3.9", 3.9001, true, '.', false},
        {"4.3", 4.3001, false, '.', false},
    };
    for (const Case& c : cases) {
        const auto bytes = EncodeDocumentHeader(c.header);
        const DocumentHeaderInfo info = ParseDocumentHeader(bytes.data());
        EXPECT_NEAR(info.version, c.version, 1e-9) << c.header;
        EXPECT_EQ(info.hadKindLetter, c.kindLetter) << c.header;
        EXPECT_EQ(info.separator, c.separator) << c.header;
        EXPECT_EQ(info.landscape, c.landscape) << c.header;
    }
    EXPECT_EQ(DocumentHeaderString(true, "6.111", true, ',', true), "C6.111,L");
    EXPECT_EQ(DocumentHeaderString(false, "5.182", false, ',', true), "X5.182");
    // A header that holds no number counts as a version above every real one.
    const auto garbage = EncodeDocumentHeader("Xjunk");
    EXPECT_GT(ParseDocumentHeader(garbage.data()).version, ProgramDocumentVersion());
}

TEST_F(DocumentVersionsTest, EachGateAdaptsTheRecordsOfOlderVersions)
{
    struct Case {
        const char* version;
        bool kindLetter;
        std::function<void(DocumentVersionsTest&)> check;
    };
    const Case cases[] = {
        {"3.1", true,
         [](DocumentVersionsTest& t) {
             // 118-byte variables, old limits, automatic defaults, one plot without count.
             const TVariableRec& a = *MainModule->Variable(1);
             EXPECT_EQ(a.arrayFirstIndex, -32766);
             EXPECT_EQ(a.displayStyle, 1);
             EXPECT_EQ(a.upperLimit, InfinityValue);
             EXPECT_EQ(a.lowerLimit, -InfinityValue);
             EXPECT_EQ(DefaultVarInfoTable.Entry(1).DisplayFormat(), dvAutomatic);
             EXPECT_EQ(DefaultVarInfoTable.Entry(1).Upper(), InfinityValue);
             ASSERT_EQ(PlotRecList.size(), 1u);
             const TCurveRec& c = PlotRecList[0].Curves[0];
             EXPECT_EQ(c.XValues, (std::vector<real>{0.5L, 1.5L}));
             EXPECT_EQ(c.YValues, (std::vector<real>{10.5L, 11.5L}));
             EXPECT_EQ(c.SymbolSize(), 6);
             EXPECT_NEAR(static_cast<double>(c.LineValue()), -999.9, 1e-9);
             EXPECT_EQ(c.XStep(), 2);
             EXPECT_EQ(c.YName(), "A");  // named after the variable its column numbers
             EXPECT_EQ(PlotRecList[0].Title, "A vs A");
             EXPECT_EQ(PlotRecList[0].Settings.WindowWidth(), 400);
             EXPECT_EQ(PlotRecList[0].Settings.SubstanceRow(), -1);
             EXPECT_TRUE(DiagramTextItems.empty());  // no diagram section
             EXPECT_TRUE(DiagramObjectItems.empty());
         }},
        {"3.3", true,
         [](DocumentVersionsTest&) {
             EXPECT_EQ(MainModule->Variable(1)->displayStyle, 1);
             ASSERT_EQ(PlotRecList.size(), 1u);
             EXPECT_EQ(PlotRecList[0].Curves[0].YName(), "B");
         }},
        {"4.0", true,
         [](DocumentVersionsTest&) {
             // The diagram section holds its picture alone; the plot's text items stay opaque only past the labels.
             EXPECT_TRUE(DiagramTextItems.empty());
             EXPECT_FALSE(PlotRecList[0].TextItemList[0].Opaque());
             EXPECT_EQ(PlotRecList[0].Curves[0].XValues, (std::vector<real>{0.5L, 1.5L}));
         }},
        {"4.5", true,
         [](DocumentVersionsTest&) {
             // Items from 4.07, NUL-terminated text before 4.202 is gone: ShortStrings;
             // no Calculate record before 4.81; colours by index up to 5.15;
             // "\n" pairs become one backslash before 6.088; the file ends after section 12.
             ASSERT_EQ(DiagramTextItems.size(), 1u);
             EXPECT_EQ(DiagramTextItems[0].Text(), "a\\b");
             EXPECT_EQ(DiagramTextItems[0].TextColour(), StoredColorFromRGB(0xFF0000));
             EXPECT_EQ(DiagramTextItems[0].FillColour(), StoredColorFromRGB(0xFFFFFF));
             EXPECT_EQ(DiagramWindows[0].CalculateButton.Text(), "Calculate");
             ASSERT_EQ(DiagramObjectItems.size(), 1u);
             const TObjectItemRec& line = DiagramObjectItems[0];
             EXPECT_EQ(line.Rounding(), 3);
             EXPECT_TRUE(line.SingleArrow());
             EXPECT_EQ(line.U8(90), 0);
             EXPECT_EQ(LastDocumentMessage, 0);
         }},
        {"5.0", true,
         [](DocumentVersionsTest&) {
             // Modules and uncertainty from 4.6 and 4.617; integration settings stay in the block before 5.146.
             EXPECT_EQ(IntegrationSettings.checkInterval, 5);
             EXPECT_EQ(UncertaintySettings.I32(572), 7);
             EXPECT_EQ(DiagramObjectItems[0].Rounding(), 3);
         }},
        {"5.2", true,
         [](DocumentVersionsTest&) {
             EXPECT_EQ(IntegrationSettings.checkInterval, 7);
             EXPECT_EQ(UncertaintySettings.I32(572), 0);
             EXPECT_EQ(DiagramTextItems[0].TextColour(), StoredColorFromRGB(0x0000FF));
             EXPECT_EQ(DiagramTextItems[0].FillColour(), StoredColorFromRGB(0x00FF00));
             EXPECT_EQ(DiagramWindows[0].CalculateButton.Text(), "Calculate");
         }},
        {"5.5", true,
         [](DocumentVersionsTest& t) {
             // Sized records; plot coordinates move down by the tab strip before 5.507.
             ASSERT_EQ(PlotRecList.size(), 1u);
             EXPECT_EQ(PlotRecList[0].Settings.Frame().top, 20 + kPlotTabHeight);
             EXPECT_EQ(PlotRecList[0].Settings.WhiteBackground(), 5);  // from the axis colour before 6.04
             EXPECT_EQ(DiagramObjectItems[0].U8(90), 0x55);
         }},
        {"6.1", true,
         [](DocumentVersionsTest& t) {
             EXPECT_EQ(PlotRecList[0].Settings.Frame().top, 20);
             EXPECT_EQ(PlotRecList[0].Settings.WhiteBackground(), 0);
             EXPECT_EQ(DiagramTextItems[0].Text(), "a\\nb");
             ASSERT_EQ(t.placed.size(), 1u);
             EXPECT_EQ(t.placed[0], std::make_tuple(1, 100, 100, 400, 300));
         }},
        {"4.3", false,
         [](DocumentVersionsTest& t) {
             // A pre-header document: one plot, texts at their old places, windows at 20, 20.
             EXPECT_FALSE(HadKindLetter);
             ASSERT_EQ(PlotRecList.size(), 1u);
             const TPlotTextRec& text = PlotRecList[0].TextItemList[0];
             EXPECT_EQ(text.Size(), 12);
             EXPECT_EQ(text.Bounds().left, 240);
             EXPECT_EQ(text.Bounds().top, 280 + kPlotTabHeight);
             ASSERT_EQ(t.placed.size(), 1u);
             EXPECT_EQ(t.placed[0], std::make_tuple(1, 20, 20, 350, 250));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ASSERT_TRUE(Read(Version(c.version, c.kindLetter))) << ::testing::PrintToString(BoxTexts());
        EXPECT_TRUE(LastDocumentMessage == 0 || std::string(c.version) == "3.1") << LastDocumentMessage;
        EXPECT_EQ(platform::Current().editor->Text(), "a = 1");
        c.check(*this);
    }
}

// Before 5.5 a plot kept no title: a property plot is named after its
// substance, by its row of the program's substance table.
TEST_F(DocumentVersionsTest, AnOlderPropertyPlotIsNamedAfterItsSubstance)
{
    const std::int32_t steam = FindSubstanceRow("STEAM");
    ASSERT_GT(steam, 0);
    OldDocument d = Version("5.2");
    d.propertyPlotRow = static_cast<std::int16_t>(steam);
    ASSERT_TRUE(Read(d)) << ::testing::PrintToString(BoxTexts());
    ASSERT_EQ(PlotRecList.size(), 1u);
    EXPECT_EQ(PlotRecList[0].Title, "Steam property plot");
    // A row the table lacks names nothing: the plot is titled as any untitled plot.
    d.propertyPlotRow = static_cast<std::int16_t>(SubstanceCount + 1);
    ASSERT_TRUE(Read(d));
    EXPECT_EQ(PlotRecList.at(0).Title, "Plot 1");
}

TEST_F(DocumentVersionsTest, APlotOfTheOldestVersionIsNotRead)
{
    ASSERT_TRUE(Read(Version("2.9")));
    EXPECT_EQ(LastDocumentMessage, 398);
    EXPECT_EQ(BoxTexts().front(), "The plot from this old version of KAV was not read.");
    EXPECT_TRUE(PlotRecList.empty());
}

} // namespace
} // namespace kav::testing

namespace kav::testing {
namespace {

// With KAV_WRITE_DOCUMENT_SEEDS naming a folder, writes documents of every
// layout there: the seeds of the document reader's fuzz corpus.
TEST_F(DocumentVersionsTest, SeedsOfTheFuzzCorpus)
{
    const char* target = std::getenv("KAV_WRITE_DOCUMENT_SEEDS");
    if (!target)
        GTEST_SKIP() << "KAV_WRITE_DOCUMENT_SEEDS not set";
    const fs::path out(target);
    fs::create_directories(out);
    for (const char* v : {"2.9", "3.1", "3.3", "4.0", "4.5", "5.0", "5.2", "5.5", "6.1"})
        WriteBytes((out / (std::string("version_") + v + ".kav")).string(), Version(v).Bytes());
    WriteBytes((out / "preheader_4.3.kav").string(), Version("4.3", false).Bytes());
    ResetForNewProblem();
    BuildRichProblem();
    WriteBytes((out / "rich_current.kav").string(), EncodeDocument(Path("rich.kav"), false, false));
    WriteBytes((out / "rich_older_format.kav").string(), EncodeDocument(Path("rich.kav"), true, false));
    WriteBytes((out / "rich_purged.kav").string(), EncodeDocument(Path("rich.kav"), false, true));
    ASSERT_TRUE(SaveDocument((out / "rich_export.xpt").string(), false, false, false));
}

} // namespace
} // namespace kav::testing
