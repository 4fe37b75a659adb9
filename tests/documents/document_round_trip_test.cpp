// Whole documents written and read back: every section gives the same
// records, and a document written, read and written again is the same bytes.
#include "document_test_support.h"

#include "documents/document_sections.h"
#include "settings/results_record.h"
#include "solver/solver_state.h"

#include <array>

namespace kav::testing {
namespace {

class DocumentRoundTripTest : public DocumentTest {};

TEST_F(DocumentRoundTripTest, EverySectionReadsBackAsWrittenAndWritesTheSameBytes)
{
    BuildRichProblem();
    const std::vector<TPlotRec> plots = PlotRecList;
    const std::vector<TDiagramTextRec> items = DiagramTextItems;
    const std::vector<TObjectItemRec> objects = DiagramObjectItems;
    const std::string text = platform::Current().editor->Text();
    const TMinMaxSettingsRec minMax = MinMaxSettings;
    const TDefaultVarInfoTable defaults = DefaultVarInfoTable;
    const std::vector<std::string> colors = CustomColorStrings;
    const TIntegrationSettings integration = IntegrationSettings;

    const std::vector<std::uint8_t> first = SaveAndReopen();
    ASSERT_EQ(LastDocumentMessage, 0) << ::testing::PrintToString(BoxTexts());

    EXPECT_EQ(platform::Current().editor->Text(), text);
    EXPECT_TRUE(UnitSystem.EnglishUnits());
    EXPECT_TRUE(UnitSystem.Radians());
    EXPECT_EQ(StopCriteria.MaxIterations(), 77);
    EXPECT_EQ(DefaultVarInfoTable, defaults);
    EXPECT_EQ(IntegrationSettings, integration);
    EXPECT_EQ(MinMaxSettings, minMax);
    EXPECT_EQ(CustomColorStrings, colors);

    const TVariableRec& x = V("x");
    EXPECT_EQ(x.guess, 5.5L);
    EXPECT_EQ(x.lowerLimit, -3);
    EXPECT_EQ(x.upperLimit, InfinityValue);
    EXPECT_EQ(x.units, "kJ/kg");
    EXPECT_EQ(x.digits, 3);
    EXPECT_EQ(x.uncertainty, 0.25L);
    EXPECT_EQ(x.uncertaintyState, 2);
    EXPECT_EQ(x.uncertaintyRelative, 1);
    EXPECT_EQ(V("y").lowerSource, Var("x"));
    EXPECT_TRUE(V("S$").stringVariable);

    TModuleRec* pump = FindOrCreateModule("Pump");
    ASSERT_EQ(pump->variableCount, 1);
    EXPECT_EQ(pump->Variable(1)->units, "kW");
    EXPECT_EQ(pump->integrationValues[1], 2.5L);

    const TTableWindow* parametric = TableWindowOf(tkParametric);
    ASSERT_NE(parametric, nullptr);
    ASSERT_EQ(parametric->TabCount(), 2);
    EXPECT_EQ(parametric->Table(2)->Name, "Study 2");
    EXPECT_EQ(parametric->Table(2)->Column(1)->Value(3), 6.5L);
    EXPECT_EQ(parametric->Table(1)->Column(2)->Flag(2), 0);
    const TTableWindow* lookup = TableWindowOf(tkLookup);
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(GetStringValue(RoundToInt64(lookup->Current().Column(2)->Value(1))), "liquid");
    EXPECT_EQ(lookup->Current().Column(1)->Name, "T\r[C]");

    ASSERT_EQ(PlotRecList.size(), plots.size());
    for (std::size_t p = 0; p < plots.size(); ++p) {
        const TPlotRec& a = plots[p];
        const TPlotRec& b = PlotRecList[p];
        EXPECT_EQ(b.Title, a.Title);
        EXPECT_EQ(b.Settings.Frame(), a.Settings.Frame());
        EXPECT_EQ(b.Settings.WindowWidth(), 500);
        ASSERT_EQ(b.Curves.size(), a.Curves.size());
        for (std::size_t k = 0; k < a.Curves.size(); ++k) {
            EXPECT_EQ(b.Curves[k].XValues, a.Curves[k].XValues);
            EXPECT_EQ(b.Curves[k].YValues, a.Curves[k].YValues);
            EXPECT_EQ(b.Curves[k].HasYErrors, a.Curves[k].HasYErrors);
            EXPECT_EQ(b.Curves[k].YErrors, a.Curves[k].YErrors);
            EXPECT_EQ(b.Curves[k].LineValue(), -999);
        }
        ASSERT_EQ(b.TextItemList.size(), a.TextItemList.size());
        for (std::size_t k = 0; k < a.TextItemList.size(); ++k)
            EXPECT_EQ(b.TextItemList[k], a.TextItemList[k]);
        ASSERT_EQ(b.ObjectItemList.size(), 1u);
        EXPECT_EQ(b.ObjectItemList[0], a.ObjectItemList[0]);
    }
    EXPECT_EQ(CurrentPlotNo, 2);

    ASSERT_EQ(DiagramTextItems.size(), items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(DiagramTextItems[k].Kind(), items[k].Kind());
        EXPECT_EQ(DiagramTextItems[k].VariableNumber(), items[k].VariableNumber());
        EXPECT_EQ(DiagramTextItems[k].TextColour(), items[k].TextColour());
        EXPECT_EQ(DiagramTextItems[k].dropDownItems, items[k].dropDownItems);
    }
    EXPECT_EQ(DiagramTextItems[3].Text(), "steam//T=100");
    ASSERT_EQ(HotAreaList.size(), 1u);
    EXPECT_EQ(HotAreaList[0].Name(), "Boiler details");
    EXPECT_EQ(HotAreaList[0].HomeCaption(), "Home");
    ASSERT_EQ(DiagramButtonList.size(), 1u);
    EXPECT_EQ(DiagramButtonList[0].Text(), "Show plot");
    EXPECT_EQ(DiagramWindows[0].CalculateButton.Text(), "Go");
    // The child window's picture comes back as a picture object behind the others.
    ASSERT_EQ(DiagramObjectItems.size(), objects.size() + 1);
    EXPECT_EQ(DiagramObjectItems[0].ObjectKind(), okPicture);
    EXPECT_EQ(DiagramObjectItems[0].WindowNumber(), 1);
    EXPECT_EQ(DiagramObjectItems[0].Picture, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(DiagramObjectItems[0].Points(), (TSmallRect{5, 6, 105, 56}));
    EXPECT_EQ(DiagramObjectItems[2].Picture, objects[1].Picture);

    // Written again: the same bytes (the picture now an object, so from the reopened problem on).
    const std::vector<std::uint8_t> second = SaveAndReopen("again.kav");
    const std::vector<std::uint8_t> third = SaveAndReopen("third.kav");
    EXPECT_TRUE(second == third) << FirstDifference(second, third);
}

// The units a Parametric column's computed numbers were written in (while
// its variable's units are a later solve's) follow the last section, where
// readers of older versions never look: before them the document is the
// same bytes, and without them it is exactly what was written before. A
// block cut short or with a count that lies is damage; a block of a later
// version is left alone.
TEST_F(DocumentRoundTripTest, TheUnitsOfAColumnsNumbersFollowTheLastSection)
{
    BuildRichProblem();
    const std::string path = Path("units.kav");
    const std::vector<std::uint8_t> plain = EncodeDocument(path, false, false);
    TTableWindow& w = *TableWindowOf(tkParametric);
    w.Table(2)->Column(2)->HasComputedUnits = true;
    w.Table(2)->Column(2)->ComputedUnits = "C";
    std::vector<std::pair<std::size_t, int>> counts;
    const std::vector<std::uint8_t> with = EncodeDocument(path, false, false, &counts);
    ASSERT_GT(with.size(), plain.size() + 8);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), with.begin())) << FirstDifference(plain, with);
    EXPECT_EQ(std::string(with.begin() + static_cast<std::ptrdiff_t>(plain.size()),
                          with.begin() + static_cast<std::ptrdiff_t>(plain.size()) + 4),
              "PTU1");
    // The older format has no place for them.
    const std::vector<std::uint8_t> older = EncodeDocument(path, true, false);
    w.Table(2)->Column(2)->HasComputedUnits = false;
    EXPECT_TRUE(EncodeDocument(path, true, false) == older);

    auto read = [this, &path](const std::vector<std::uint8_t>& bytes) {
        ResetForNewProblem();
        ReadDocumentBytes(false, path, bytes);
        return LastDocumentMessage;
    };
    ASSERT_EQ(read(with), 0) << ::testing::PrintToString(BoxTexts());
    const TTableWindow* back = TableWindowOf(tkParametric);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->TabCount(), 2);
    for (int t = 1; t <= 2; ++t)
        for (int k = 1; k <= 2; ++k) {
            const TTableColumnRec& column = *back->Table(t)->Column(k);
            const bool own = t == 2 && k == 2;
            EXPECT_EQ(column.HasComputedUnits, own) << t << ", " << k;
            EXPECT_EQ(column.ComputedUnits, own ? "C" : "") << t << ", " << k;
        }
    ASSERT_EQ(read(plain), 0);
    EXPECT_FALSE(TableWindowOf(tkParametric)->Table(2)->Column(2)->HasComputedUnits);

    for (std::size_t cut = plain.size() + 1; cut < with.size(); ++cut)
        EXPECT_EQ(read(std::vector<std::uint8_t>(with.begin(), with.begin() + static_cast<std::ptrdiff_t>(cut))), 657)
            << "cut at " << cut;
    std::size_t ours = 0;
    for (const auto& [offset, width] : counts) {
        if (offset < plain.size())
            continue;
        ++ours;
        for (const std::int32_t lie : {-1, 0x7FFFFFFF}) {
            std::vector<std::uint8_t> bytes = with;
            PutI32LE(bytes.data() + offset, lie);
            const int message = read(bytes);
            EXPECT_TRUE(message == 0 || message == 657) << "count at " << offset << " gave " << message;
        }
    }
    EXPECT_EQ(ours, 4u);  // the block's length, the table count and each table's column count
    // A later version's block after ours is left for it.
    std::vector<std::uint8_t> later = with;
    later.insert(later.end(), {'Z', 'Z', 'Z', '9', 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'});
    ASSERT_EQ(read(later), 0);
    EXPECT_TRUE(TableWindowOf(tkParametric)->Table(2)->Column(2)->HasComputedUnits);
}

TEST_F(DocumentRoundTripTest, AProblemWithoutPicturesWritesTheSameBytesAfterReading)
{
    BuildRichProblem();
    DiagramWindows[1].HasBackground = false;
    const std::vector<std::uint8_t> first = SaveAndReopen();
    const std::vector<std::uint8_t> second = SaveAndReopen("again.kav");
    EXPECT_TRUE(first == second) << FirstDifference(first, second);
}

TEST_F(DocumentRoundTripTest, WindowRectanglesOutsideTheFrameAreWrittenAsStoredUntilMoved)
{
    // Windows as the program's frame has them: placed at a spot of its client
    // area, described 4 pixels right of and 42 below it. The reader clamps a
    // window that lay outside the frame into it.
    struct Geometry {
        bool exists = false;
        int left = 0, top = 0, width = 0, height = 0;
    };
    static std::array<Geometry, 12> windows;
    windows = {};
    windows[1] = {true, -67, 20, 600, 400};
    windows[8] = {true, 30, -50, 300, 200};
    windows[6] = {true, 40, 50, 30, 30};  // too small to be placed
    DocumentWindows.describeWindow = [](int kind, WindowPlacement& p) {
        const Geometry& g = windows[static_cast<std::size_t>(kind)];
        if (!g.exists)
            return false;
        p.rect = {static_cast<std::int16_t>(g.left + 4), static_cast<std::int16_t>(g.top + 42),
                  static_cast<std::int16_t>(g.left + 4 + g.width), static_cast<std::int16_t>(g.top + 42 + g.height)};
        p.shown = kind == 1;
        p.stackingPosition = kind == 1 ? 1 : 0;
        return true;
    };
    DocumentWindows.placeWindow = [](int kind, int l, int t, int w, int h) {
        windows[static_cast<std::size_t>(kind)] = {true, l, t, w, h};
    };
    platform::Current().editor->SetText("x = 1\r\n");
    const std::vector<std::uint8_t> first = SaveAndReopen();
    EXPECT_EQ(windows[1].left, 0);  // placed inside the frame
    EXPECT_EQ(windows[8].top, 0);
    // Not moved by the user: the rectangles are written as they were stored.
    const std::vector<std::uint8_t> second = SaveAndReopen("again.kav");
    EXPECT_TRUE(first == second) << FirstDifference(first, second);
    // Moved: written where it now stands; another document's rectangles are
    // not carried over to a new problem.
    windows[1].left = 10;
    const std::vector<std::uint8_t> moved = SaveAndReopen("moved.kav");
    EXPECT_FALSE(moved == second);
    EXPECT_EQ(windows[1].left, 10);
    windows[8].top = 0;
    ForgetStoredWindowLayout();
    EXPECT_TRUE(SaveAndReopen("fresh.kav") == SaveAndReopen("fresh2.kav"));
    EXPECT_EQ(windows[8].top, 0);
    DocumentWindows = {};
}

TEST_F(DocumentRoundTripTest, AnEmptyProblemWritesEmptySections)
{
    const std::vector<std::uint8_t> bytes = EncodeDocument(Path("empty.kav"), false, false);
    DocumentReadContext c(bytes);
    std::uint8_t header[16];
    c.in.Bytes(header, 16);
    EXPECT_EQ(ParseDocumentHeader(header).versionText, "6.111");
    EXPECT_EQ(c.in.I32(), 1);  // the text's NUL alone
    c.in.Skip(1 + 15 + 28 + 1664);
    EXPECT_EQ(c.in.I16(), 0);  // variables
    for (int kind = 0; kind < 5; ++kind)
        EXPECT_EQ(c.in.I32(), 0);  // four empty table lists and the closing 0
    EXPECT_EQ(c.in.I16(), 0);      // no plots
    c.in.Skip(43);
    EXPECT_EQ(c.in.I16(), 9);  // layout records
    c.in.Skip(9 * 19 + 2);
    EXPECT_EQ(c.in.I32(), 0);  // no picture
    EXPECT_EQ(c.in.I16(), 4);  // Calculate, Save, Load and the main Help record
}

} // namespace
} // namespace kav::testing

namespace kav::testing {
namespace {

TEST_F(DocumentRoundTripTest, ModifierKeysWhileReadingLeaveSectionsOut)
{
    BuildRichProblem();
    const std::string path = Path("keys.kav");
    ASSERT_TRUE(SaveDocument(path, false, false, false));

    // Ctrl: no Modules, uncertainties or custom colours; column widths back to 90.
    TableWindowOf(tkParametric)->Table(1)->Column(1)->Width = 140;
    ASSERT_TRUE(SaveDocument(path, false, false, false));
    ResetForNewProblem();
    CustomColorStrings = DefaultCustomColorStrings();
    fakes.keyboard.ctrl = true;
    ASSERT_TRUE(ReadDocument(false, path));
    fakes.keyboard.ctrl = false;
    EXPECT_EQ(ModuleList.size(), 1u);
    EXPECT_TRUE(IsNotSet(V("x").uncertainty));
    EXPECT_EQ(CustomColorStrings, DefaultCustomColorStrings());
    EXPECT_EQ(TableWindowOf(tkParametric)->Table(1)->Column(1)->Width, 90);
    EXPECT_EQ(PlotRecList.size(), 2u);

    // Ctrl and Shift: nothing after the tables.
    ResetForNewProblem();
    fakes.keyboard.ctrl = fakes.keyboard.shift = true;
    ASSERT_TRUE(ReadDocument(false, path));
    fakes.keyboard.ctrl = fakes.keyboard.shift = false;
    EXPECT_EQ(MainModule->variableCount, 3);
    EXPECT_NE(TableWindowOf(tkParametric), nullptr);
    EXPECT_TRUE(PlotRecList.empty());
    EXPECT_TRUE(DiagramTextItems.empty());
}

} // namespace
} // namespace kav::testing

namespace kav::testing {
namespace {

// A document keeps in its Solution window's record (flags, offset 17, which
// the layout always wrote as 0) whether the solution it stores is of other
// equations than those it stores. Written only when the equations were
// edited after the calculation; a file with 0 there (every older file) opens
// with its solution as that of its equations, as before.
TEST_F(DocumentRoundTripTest, TheSolutionRecordSaysWhetherTheSolutionIsOfTheStoredEquations)
{
    DocumentWindows.describeWindow = [](int kind, WindowPlacement& p) {
        if (kind != 1 && kind != 2)
            return false;
        p.rect = {24, 62, 624, 462};
        p.shown = true;
        p.stackingPosition = kind;
        return true;
    };
    // The Solution window's record in the layout section of a problem with
    // no variables, tables, plots: header, text, settings, then section 9.
    const auto solutionRecord = [](const std::vector<std::uint8_t>& bytes) {
        DocumentReadContext c(bytes);
        c.in.Skip(16);
        c.in.Skip(static_cast<std::size_t>(c.in.I32()));
        c.in.Skip(15 + 28 + 1664);
        EXPECT_EQ(c.in.I16(), 0);  // variables
        for (int list = 0; list < 5; ++list)
            EXPECT_EQ(c.in.I32(), 0);
        EXPECT_EQ(c.in.I16(), 0);  // plots
        c.in.Skip(43);
        EXPECT_EQ(c.in.I16(), 9);
        return c.in.Position() + 19;  // the second record
    };
    struct Case {
        const char* name;
        std::string solvedText, savedText;
        std::int16_t flags;
    } cases[] = {
        {"solved as saved", "x = 2\r\n", "x = 2\r\n", 0},
        {"edited after the solve", "x = 2\r\n", "x = 12\r\n", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ResetForNewProblem();
        CompiledProblem = k.solvedText;
        NoteResults(ResultsKind::Solution);
        LastSolveSucceeded = 1;
        platform::Current().editor->SetText(k.savedText);
        const std::string path = Path("solved.kav");
        ASSERT_TRUE(SaveDocument(path, false, false, false));
        std::vector<std::uint8_t> bytes = ReadBytes(path);
        const std::size_t record = solutionRecord(bytes);
        ByteReader at(bytes);
        at.Skip(record + 13);
        EXPECT_EQ(at.I32(), 2);  // the stacking position: a solution is stored
        EXPECT_EQ(at.I16(), k.flags);

        ResetForNewProblem();
        ASSERT_TRUE(ReadDocument(false, path));
        EXPECT_TRUE(LastSolveSucceeded);
        EXPECT_EQ(ResultsCaption(false), k.flags ? "Solution of earlier equations" : "Solution");
        EXPECT_EQ(SolutionIsOfOtherEquations(k.savedText), k.flags != 0);

        // The same file with the flags as an older writer left them.
        bytes[record + 17] = bytes[record + 18] = 0;
        WriteBytes(path, bytes);
        ResetForNewProblem();
        ASSERT_TRUE(ReadDocument(false, path));
        EXPECT_TRUE(LastSolveSucceeded);
        EXPECT_EQ(ResultsCaption(false), "Solution");
        EXPECT_FALSE(SolutionIsOfOtherEquations(k.savedText));
    }
    DocumentWindows = {};
}

} // namespace
} // namespace kav::testing
