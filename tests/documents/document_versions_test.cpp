// Documents of older versions, made small and synthetic in the layout each
// version has: every gate by which the reader adapts them.
#include "document_test_support.h"
#include "old_documents.h"

#include "documents/byte_stream.h"
#include "properties/substance_table.h"

#include <functional>

namespace kav::testing {
namespace {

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
