// The separator conversion of equation text, and the text, library and
// export forms.
#include "document_test_support.h"

#include "documents/document_forms.h"
#include "documents/separator_conversion.h"
#include "compiler/check_solve.h"

#include <chrono>
#include <fstream>

namespace kav::testing {
namespace {

TEST(SeparatorConversionTest, NumbersSeparatorsAndWhatIsLeftAlone)
{
    struct Case {
        std::string text;
        char document, program;
        std::string expected;
    };
    const Case cases[] = {
        {"x=1,5", ',', '.', "x=1.5"},
        {"y=f(a;b)", ',', '.', "y=f(a,b)"},
        {"a=2,5E3: b=,5", ',', '.', "a=2.5E3; b=.5"},
        {"z=max(a:b)", ',', '.', "z=max(a:b)"},          // ":" inside parentheses stays
        {"t$='1,5' {1,5} \"2,5\"", ',', '.', "t$='1,5' {1,5} \"2,5\""},
        {"$Include a,b\r\nx=1,5", ',', '.', "$Include a,b\r\nx=1.5"},
        {"x=1.5", '.', ',', "x=1,5"},
        {"y=f(a,b); z=.5", '.', ',', "y=f(a;b): z=,5"},
        {"$INTEGRALTABLE t, 0.5\r\n", '.', ',', "$INTEGRALTABLE t; 0,5\r\n"},
        {"$Include a.txt\r\nx=2.5", '.', ',', "$Include a.txt\r\nx=2,5"},
        {"x=1.5", '.', '.', "x=1.5"},
        // A NUL inside the text ends no conversion.
        {std::string("x=1,5") + '\0' + "\r\ny=2,5", ',', '.', std::string("x=1.5") + '\0' + "\r\ny=2.5"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ConvertDocumentSeparators(text, c.document, c.program);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

class DocumentFormsTest : public DocumentTest {};

TEST_F(DocumentFormsTest, TextFormsOfEitherSeparatorOpenInAProgramWithAPoint)
{
    // Saved as a new text file: the separator comment, then the text with
    // the line ends of this system; a text file ends with its last line, no
    // NUL after it.
    platform::Current().editor->SetText("x = 1.5\r\ny = f(x, 2)");
    ASSERT_TRUE(SaveDocument(Path("p.txt"), false, false, false));
    const auto bytes = ReadBytes(Path("p.txt"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("{$DS.}x = 1.5\ny = f(x, 2)"));
    EXPECT_TRUE(DocumentSaved);

    // Written by a comma program, without a NUL at its end.
    const std::string comma = "{$DS,}x=1,5\r\ny=f(a;b)";
    WriteBytes(Path("c.txt"), std::vector<std::uint8_t>(comma.begin(), comma.end()));
    ASSERT_TRUE(ReadDocument(false, Path("c.txt")));
    EXPECT_EQ(platform::Current().editor->Text(), "x=1.5\r\ny=f(a,b)");

    // A plain text file is its own text.
    const std::string plain = "a = 3";
    WriteBytes(Path("plain.txt"), std::vector<std::uint8_t>(plain.begin(), plain.end()));
    ASSERT_TRUE(ReadDocument(false, Path("plain.txt")));
    EXPECT_EQ(platform::Current().editor->Text(), "a = 3");
}

// A NUL inside the equation text is kept with everything after it, in a
// text file and in a document saved and read back; only the NUL that ends a
// document's stored text is dropped.
TEST_F(DocumentFormsTest, ANulInsideTheTextKeepsWhatFollowsIt)
{
    const std::string text = std::string("x = 1\r\ny = 2") + '\0' + " junk\r\nz = 3";
    WriteBytes(Path("nul.txt"), std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(ReadDocument(false, Path("nul.txt")));
    EXPECT_EQ(platform::Current().editor->Text(), text);

    ASSERT_TRUE(SaveDocument(Path("nul.kav"), false, false, false));
    platform::Current().editor->SetText("");
    ASSERT_TRUE(ReadDocument(false, Path("nul.kav")));
    EXPECT_EQ(platform::Current().editor->Text(), text);

    ASSERT_TRUE(SaveDocument(Path("nul.xpt"), false, false, false));
    platform::Current().editor->SetText("");
    ReadDocument(false, Path("nul.xpt"));
    EXPECT_EQ(platform::Current().editor->Text(), text);
}

TEST_F(DocumentFormsTest, MergingInsertsOnlyTheEquationTextAtTheCaret)
{
    BuildRichProblem();
    ASSERT_TRUE(SaveDocument(Path("m.kav"), false, false, false));
    ResetForNewProblem();
    platform::Current().editor->SetText("first\r\nlast");
    platform::Current().editor->SetSelection(7, 0);
    Var("kept");
    ASSERT_TRUE(ReadDocument(true, Path("m.kav")));
    const std::string merged = platform::Current().editor->Text();
    EXPECT_EQ(merged.substr(0, 17), "first\r\nx + y = 10");
    EXPECT_EQ(merged.substr(merged.size() - 4), "last");
    EXPECT_EQ(fakes.clipboard.GetText().substr(0, 10), "x + y = 10");
    EXPECT_EQ(MainModule->variableCount, 1);  // nothing else came in
    EXPECT_TRUE(PlotRecList.empty());
}

TEST_F(DocumentFormsTest, LibraryFilesHoldTheTextAndTheModules)
{
    BuildRichProblem();
    // The copy beside an earlier library goes once the library is saved,
    // as beside a document.
    std::ofstream(Path("lib.lib"), std::ios::binary) << "old";
    std::ofstream(Path("~lib.lib"), std::ios::binary) << "old copy";
    std::filesystem::last_write_time(Path("~lib.lib"),
                                     std::filesystem::last_write_time(Path("lib.lib")) - std::chrono::minutes(1));
    ASSERT_TRUE(SaveDocument(Path("lib.lib"), false, false, false));
    EXPECT_FALSE(std::filesystem::exists(Path("~lib.lib")));
    const auto bytes = ReadBytes(Path("lib.lib"));
    ASSERT_GE(bytes.size(), 31u);
    char separator = '.';
    double version = 0;
    ASSERT_TRUE(ParseLibraryLine(bytes.data(), 31, separator, version));
    EXPECT_NEAR(version, 6.1111, 1e-9);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 1 + bytes[0]), "$SB1-X6.111\r");
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, Path("lib.lib")));
    EXPECT_NE(platform::Current().editor->Text().find("x + y = 10"), std::string::npos);
    EXPECT_EQ(FindOrCreateModule("Pump")->variableCount, 1);

    // A comma program's line, and a problem without Modules saves as text.
    const auto line = EncodeLibraryLine(',', "X6.111");
    ASSERT_TRUE(ParseLibraryLine(line.data(), line.size(), separator, version));
    EXPECT_EQ(separator, ',');
    ResetForNewProblem();
    platform::Current().editor->SetText("a = 1");
    ASSERT_TRUE(SaveDocument(Path("nomodules.lib"), false, false, false));
    const auto text = ReadBytes(Path("nomodules.lib"));
    EXPECT_EQ(std::string(text.begin(), text.begin() + 6), "{$DS.}");
}

TEST_F(DocumentFormsTest, ExportFilesCarrySettingsEquationsAndVariables)
{
    BuildRichProblem();
    V("x").lowerLimit = 0;
    V("y").lowerLimit = -1E+99L;
    StoreStringValue("water");
    V("S$").value = StoreStringValue("steam");  // an index of this run's string list
    const std::string longLine(300, 'q');
    platform::Current().editor->SetText("a = 1\r\n{" + longLine + "}\r\nb = 2");
    ASSERT_TRUE(SaveDocument(Path("e.xpt"), false, false, false));
    const auto written = ReadBytes(Path("e.xpt"));
    EXPECT_EQ(std::string(written.begin(), written.begin() + 6), "-303\r\n");

    // An export file with line feeds alone is read as well, and left as it is.
    std::string lf(written.begin(), written.end());
    for (std::size_t p; (p = lf.find("\r\n")) != std::string::npos;)
        lf.erase(p, 1);
    WriteBytes(Path("lf.xpt"), std::vector<std::uint8_t>(lf.begin(), lf.end()));
    const auto before = ReadBytes(Path("lf.xpt"));
    ResetForNewProblem();
    EXPECT_TRUE(ReadDocument(false, Path("lf.xpt")));
    EXPECT_EQ(ReadBytes(Path("lf.xpt")), before);
    EXPECT_EQ(platform::Current().editor->Text(), "a = 1\r\n{" + longLine + "}\r\nb = 2");
    EXPECT_TRUE(UnitSystem.EnglishUnits());
    EXPECT_EQ(StopCriteria.MaxIterations(), 77);
    EXPECT_TRUE(MinMaxSettings.Maximize());
    ASSERT_EQ(MainModule->variableCount, 3);
    EXPECT_EQ(V("x").lowerLimit, 0);
    EXPECT_EQ(V("y").lowerLimit, -InfinityValue);
    EXPECT_EQ(V("x").guess, 5.5L);
    EXPECT_EQ(V("x").units, "kJ/kg");
    EXPECT_EQ(V("x").displayKind, nfFixed);
    // The Parametric table shown and the Lookup table shown come along.
    const TTableWindow* parametric = TableWindowOf(tkParametric);
    ASSERT_NE(parametric, nullptr);
    EXPECT_EQ(parametric->Current().Name, "Table 1");
    EXPECT_EQ(parametric->Current().Rows, 3);
    EXPECT_EQ(parametric->Current().Column(1)->VarIndex, Var("x"));
    EXPECT_EQ(parametric->Current().Column(1)->Value(3), 6.5L);
    EXPECT_EQ(parametric->Current().Column(1)->Flag(3), 1);
    EXPECT_EQ(parametric->Current().Column(2)->Flag(3), 0);
    const TTableWindow* lookup = TableWindowOf(tkLookup);
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->Current().Column(1)->Name, "T\r[C]");
    EXPECT_EQ(lookup->Current().Column(1)->Value(2), 400);
    // The string variable comes back as a string variable whose value names
    // no text yet ("??"), as from a document: the index the file held belongs
    // to another run's list and would name whatever text this run keeps there.
    EXPECT_TRUE(V("S$").stringVariable);
    EXPECT_EQ(V("S$").value, 1);
    EXPECT_EQ(V("S$").displayKind, nfString);
    // An export file that ends early is not read, and says so.
    WriteBytes(Path("cut.xpt"), std::vector<std::uint8_t>(written.begin(), written.begin() + 40));
    EXPECT_FALSE(ReadDocument(false, Path("cut.xpt")));
    EXPECT_EQ(LastDocumentMessage, 389);
    // Saved as a document, it is stable from the first save on.
    const std::vector<std::uint8_t> first = SaveAndReopen("a.kav");
    const std::vector<std::uint8_t> second = SaveAndReopen("b.kav");
    EXPECT_TRUE(first == second) << FirstDifference(first, second);
}

} // namespace
} // namespace kav::testing

namespace kav::testing {
namespace {

TEST_F(DocumentFormsTest, ACompiledProblemExportsTheVariablesInUseNumberedAnew)
{
    BuildRichProblem();
    // Three unused variables before the ones in use; x is used only by the table.
    ResetForNewProblem();
    for (const char* unused : {"u1", "u2", "u3"})
        V(unused);
    BuildRichProblem();
    V("x").listPosition = 0;
    ProblemCompiled = true;
    ASSERT_TRUE(SaveDocument(Path("c.xpt"), false, false, false));
    ProblemCompiled = false;
    ResetForNewProblem();
    EXPECT_TRUE(ReadDocument(false, Path("c.xpt")));
    ASSERT_EQ(MainModule->variableCount, 3);
    EXPECT_EQ(FindVariableByName("u1"), 0);
    const TTableWindow* parametric = TableWindowOf(tkParametric);
    ASSERT_NE(parametric, nullptr);
    EXPECT_EQ(parametric->Current().Column(1)->VarIndex, Var("x"));
    EXPECT_EQ(parametric->Current().Column(2)->VarIndex, Var("y"));
}

} // namespace
} // namespace kav::testing
