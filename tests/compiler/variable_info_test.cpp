// Variable information in the problem: default information carried into the
// used variables, .VAR files written and read, VARINFO lines, and renames in
// the Equations text.
#include "compiler/variable_info.h"
#include "compiler/variable_rename.h"
#include "driver_fixture.h"
#include "runtime/string_values.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kav::testing {
namespace {

using platform::MsgButton;

class VariableInfoTest : public DriverTest {
protected:
    std::filesystem::path dir;
    std::string documentPath;

    void SetUp() override
    {
        DriverTest::SetUp();
        dir = std::filesystem::temp_directory_path() /
              ("kav_varinfo_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        documentPath.clear();
        static VariableInfoTest* self = nullptr;
        self = this;
        CurrentDocumentPath = [] { return self->documentPath; };
        DocumentTextSeparator = '.';
        LocaleDecimalSeparator = '.';
    }
    void TearDown() override
    {
        CurrentDocumentPath = nullptr;
        DocumentTextSeparator = '.';
        LocaleDecimalSeparator = '.';
        std::filesystem::remove_all(dir);
        DriverTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(VariableInfoTest, ChangedDefaultsReachEveryUsedVariableOfTheirLetter)
{
    Check("T1 = 3\nt2 = T1 + x");
    ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
    Var("T1")->guess = 42;  // set by hand: overwritten all the same
    Var("x")->guess = 5;
    const TDefaultVarInfoTable before = DefaultVarInfoTable;
    DefaultVarInfoTable.Entry(20).SetGuess(300);
    DefaultVarInfoTable.Entry(20).SetUnits("K");
    DefaultVarInfoTable.Entry(24).SetDisplayFormat(dvFixed);
    DefaultVarInfoTable.Entry(24).SetDigits(2);
    ApplyDefaultVarInfoChanges(before, DefaultVarInfoTable);
    EXPECT_EQ(Var("T1")->guess, 300);
    EXPECT_EQ(Var("t2")->guess, 300);
    EXPECT_EQ(Var("t2")->units, "K");
    EXPECT_EQ(Var("x")->guess, 5);  // only its format changed
    EXPECT_EQ(Var("x")->displayKind, nfFixed);
    EXPECT_EQ(Var("x")->digits, 2);
}

TEST_F(VariableInfoTest, SavingTwiceKeepsOneLinePerVariableAndOtherProblemsLines)
{
    Check("x = 1.23456\nA_b = 2\nAB = 3\nY_1 = x + 1");
    ASSERT_EQ(ErrorNumber, 0);
    Var("x")->guess = 1.23456L;
    Var("x")->displayKind = nfFixed;
    Var("x")->digits = 2;
    Var("AB")->lowerLimit = 0;
    Var("AB")->units = "kPa";
    Var("AB")->displayStyle = 1003;
    // A line of another problem, and the file as another program sorted it.
    std::vector<std::string> lines = {"ZZ\t1\t-infinity\tinfinity\tA3\t1\t", "AB\t9\t0\t1\tA3\t1\t"};
    documentPath = "/home/u/problem.kav";
    lines = MergeVarInfoLines(lines, *MainModule, documentPath);
    lines = MergeVarInfoLines(lines, *MainModule, documentPath);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "///home/u/problem.kav");
    EXPECT_EQ(lines[1], "AB\t1\t0.0000E+00\tinfinity\tA4\t1003\tkPa");
    EXPECT_EQ(lines[2], "A_B\t1\t-infinity\tinfinity\tA4\t1\t");
    EXPECT_EQ(lines[3], "X\t1.23\t-infinity\tinfinity\tF2\t1\t");
    EXPECT_EQ(VarInfoLineKey(lines[4]), "Y_1");
    EXPECT_EQ(VarInfoLineKey(lines[5]), "ZZ");
    // Untitled: no document line.
    documentPath.clear();
    lines = MergeVarInfoLines(lines, *MainModule, documentPath);
    EXPECT_EQ(VarInfoLineKey(lines[0]), "AB");
}

TEST_F(VariableInfoTest, ReadingAppliesEveryFieldAndEndsAtABadOne)
{
    Check("x = 1\ny = x + z\nname$ = 'a'");
    ASSERT_EQ(ErrorNumber, 0);
    fakes.messages.boxes.clear();
    const std::string file = Write("a.var",
                                   "//other.kav\r\n"
                                   "X\t2,5\t-INFINITY\tInfinity\tF3\t-2\tm\r\n"
                                   "Y\t7\t1\t9\tE1\t\tkg/s and more text beyond thirty characters\n"
                                   "NAME$\t'hello'\t0\t0\tS0\t1\t\r"
                                   "MOD/Z\t5\t0\t0\tA3\t1\t\r\n"
                                   "Z\t3\tnot a number\t4\tA3\t1\tK\r\n"
                                   "W\t1\t0\t1\tA3\t1\t\r\n");
    ReadVariableInfoFile(file, true, false);
    const TVariableRec* x = Var("x");
    EXPECT_EQ(x->guess, 2.5L);
    EXPECT_EQ(x->lowerLimit, -InfinityValue);
    EXPECT_EQ(x->upperLimit, InfinityValue);
    EXPECT_EQ(x->displayKind, nfFixed);
    EXPECT_EQ(x->digits, 3);
    EXPECT_EQ(x->displayStyle, 2);
    EXPECT_EQ(x->units, "m");
    EXPECT_EQ(DocumentTextSeparator, ',');  // the last separator seen
    EXPECT_EQ(Var("y")->displayStyle, 1);   // an empty style is normal
    EXPECT_EQ(Var("y")->units, "kg/s and more text beyond thir");
    EXPECT_EQ(GetStringValue(RoundToInt64(Var("name$")->value)), "hello");
    EXPECT_EQ(Var("z")->guess, 3);  // applied before the bad field
    EXPECT_EQ(Var("z")->lowerLimit, -InfinityValue);
    EXPECT_EQ(Var("z")->units, "");
    EXPECT_EQ(fakes.messages.beeps.size(), 1u);
    EXPECT_TRUE(fakes.messages.boxes.empty());  // the document line is not checked here
}

TEST_F(VariableInfoTest, DocumentLineAsksOnlyWhenChecked)
{
    Check("x = 1");
    fakes.messages.boxes.clear();
    const std::string file = Write("b.var", "//C:\\work\\other.KAV\r\nX\t4\t0\t9\tA3\t1\t\r\n");
    documentPath = "/home/u/mine.kav";
    fakes.messages.answers.push_back(MsgButton::No);
    ReadVariableInfoFile(file, true, true);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "This variable information file was saved with file C:\\work\\other.KAV.  Continue?");
    EXPECT_NE(Var("x")->guess, 4);
    documentPath = "/elsewhere/OTHER.kav";  // the same file name
    ReadVariableInfoFile(file, true, true);
    EXPECT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(Var("x")->guess, 4);
}

TEST_F(VariableInfoTest, MissingFileAndUnusedVariables)
{
    Check("x = 1");
    fakes.messages.boxes.clear();
    ReadVariableInfoFile((dir / "none.var").string(), true, false);
    EXPECT_EQ(ErrorNumber, 374);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    ErrorNumber = 0;
    // A variable the compile no longer uses changes only with all-variables.
    Check("x = 1\ny = 2");
    Check("x = 1");
    const std::string file = Write("c.var", "Y\t8\t0\t9\tA3\t1\t\r\n");
    ReadVariableInfoFile(file, false, false);
    EXPECT_NE(Var("y")->guess, 8);
    ReadVariableInfoFile(file, true, false);
    EXPECT_EQ(Var("y")->guess, 8);
}

TEST_F(VariableInfoTest, CommaFilesReadUnderAPointLocaleAndBack)
{
    Check("x = 1\ny = 2");
    Var("x")->guess = 1.5L;
    LocaleDecimalSeparator = ',';
    const std::string written = VarInfoLine(*MainModule, *Var("x"));
    EXPECT_EQ(written.substr(0, 6), "X\t1,5\t");
    const std::string file = Write("d.var", written + "\r\n");
    Var("x")->guess = 0;
    LocaleDecimalSeparator = '.';
    ReadVariableInfoFile(file, true, false);
    EXPECT_EQ(Var("x")->guess, 1.5L);
    EXPECT_EQ(DocumentTextSeparator, ',');
}

TEST_F(VariableInfoTest, MacroLineNamesTheChangedParts)
{
    Check("x = 1");
    TVariableRec copy = *Var("x");
    TVariableRec& v = *Var("x");
    EXPECT_EQ(VarInfoMacroLine(copy, v), "");
    v.guess = 2;
    v.lowerLimit = 0;
    v.displayKind = nfFixed;
    v.digits = 3;
    v.units = "kPa";
    EXPECT_EQ(VarInfoMacroLine(copy, v), "VARINFO  x   GUESS=2.000 LOWER=0.0000E+00 DISPLAY=F3 UNITS='kPa'");
}

// ---- Renames

TEST_F(VariableInfoTest, LegalNames)
{
    struct Case {
        const char* name;
        bool legal;
    } cases[] = {{"Y", true},  {"y_2", true},  {"A[1,2]", true}, {"A[]", true}, {"1x", false}, {"x+y", false},
                 {"x{", false}, {"A[i]", false}, {"A[1", false},  {"", false},   {"x\"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsLegalVariableName(c.name), c.legal) << c.name;
}

TEST_F(VariableInfoTest, RenameChangesWholeWordsOutsideComments)
{
    std::string text = "X = AX + X_1 {X here} \"X\" + x";
    TCommentRec brace, quote;
    brace.start = 14;
    brace.end = 20;
    quote.start = 23;
    quote.end = 24;
    brace.next = &quote;
    CommentList = &brace;
    EXPECT_EQ(ReplaceNameInText(text, {{0, static_cast<std::int32_t>(text.size())}}, "X", "Yy", true), 2);
    CommentList = nullptr;
    EXPECT_EQ(text, "Yy = AX + X_1 {X here} \"X\" + Yy");
}

TEST_F(VariableInfoTest, ArrayRenameTouchesOnlyThatArraysBrackets)
{
    std::string text = "X[1] = AX[1] + x[2]";
    EXPECT_EQ(ReplaceNameInText(text, {{0, static_cast<std::int32_t>(text.size())}}, "X[", "Y[", false), 2);
    EXPECT_EQ(text, "Y[1] = AX[1] + Y[2]");
}

TEST_F(VariableInfoTest, ARenameStaysInsideItsModuleAndTheMainProgramSkipsModules)
{
    const std::string original = "x = 1\r\nMODULE M(x : y)\r\ny = x*2\r\nEND\r\ny = x + x_2 + 3";
    TModuleRec* module = NewModule();
    module->name = "M";
    module->headerStart = 7;                                                // "MODULE"
    module->endStart = static_cast<std::int32_t>(original.find("END"));    // its END line
    const auto length = static_cast<std::int32_t>(original.size());

    std::string text = original;
    EXPECT_EQ(ReplaceNameInText(text, ModuleTextRanges(*module, length), "x", "z", true), 2);
    EXPECT_EQ(text, "x = 1\r\nMODULE M(z : y)\r\ny = z*2\r\nEND\r\ny = x + x_2 + 3");

    text = original;
    EXPECT_EQ(ReplaceNameInText(text, ModuleTextRanges(*MainModule, length), "x", "z", true), 2);
    EXPECT_EQ(text, "z = 1\r\nMODULE M(x : y)\r\ny = x*2\r\nEND\r\ny = z + x_2 + 3");
}

class RenameTest : public VariableInfoTest {
protected:
    std::vector<TVariableRec> copies;
    std::vector<bool> representative;
    std::vector<std::pair<std::string, std::string>> arrays;

    void Prepare(const std::string& text)
    {
        Check(text);
        ASSERT_EQ(ErrorNumber, 0) << LastBoxText();
        fakes.messages.boxes.clear();
        copies.clear();
        representative.clear();
        std::vector<std::string> seen;
        for (std::int16_t n : MainModule->firstUseList) {
            const TVariableRec& v = *MainModule->Variable(n);
            copies.push_back(v);
            const std::string array = v.name.substr(0, v.name.find('['));
            const bool first = v.name.back() == ']' && std::find(seen.begin(), seen.end(), array) == seen.end();
            if (first)
                seen.push_back(array);
            representative.push_back(first);
        }
    }
    bool Rename(bool showArrays = true)
    {
        bool any = false;
        arrays.clear();
        return RenameModuleVariables({MainModule, &copies, &representative, showArrays}, arrays, any);
    }
};

TEST_F(RenameTest, XBecomesYButNotX1AXOrAComment)
{
    Prepare("X = 1 {X is one}\nX_1 = X + 1\nAX = X_1");
    Var("X")->name = "Y";
    fakes.messages.answers.push_back(MsgButton::Yes);
    ASSERT_TRUE(Rename());
    EXPECT_EQ(fakes.editor.Text(), CrLf("Y = 1 {X is one}\nX_1 = Y + 1\nAX = X_1"));
    EXPECT_EQ(fakes.messages.boxes.at(0).text, "Change every occurrence of variable X to Y?");
    EXPECT_EQ(fakes.messages.boxes.at(0).kind, 7);
    EXPECT_EQ(FindVariableByName("Y"), FindVariableByName("y"));
    EXPECT_GT(FindVariableByName("Y"), 0);
    EXPECT_EQ(FindVariableByName("X"), 0);
    EXPECT_FALSE(ProblemCompiled);
}

TEST_F(RenameTest, RefusedNamesKeepTheDialogOpen)
{
    struct Case {
        const char* from;
        const char* to;
        int message;
    } cases[] = {{"X", "Y", 473}, {"X", "x", 473}, {"X", "s$", 473}, {"X", "2X", 472}, {"X", "X+Z", 472}, {"X", "Q[a]", 472}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        ResetForNewProblem();
        DisposeProblemModel();
        NewModule();
        CurrentModule = MainModule;
        Prepare("X = 1\nY = 2\ns$ = 'a'");
        Var(c.from)->name = c.to;
        fakes.messages.boxes.clear();
        ResetBeepState();
        EXPECT_FALSE(Rename());
        ASSERT_EQ(fakes.messages.boxes.size(), 1u);
        EXPECT_EQ(fakes.messages.boxes[0].text.substr(0, 12), LoadMessageText(c.message).substr(0, 12));
        EXPECT_EQ(fakes.messages.boxes[0].kind, 0);
        EXPECT_EQ(fakes.editor.Text(), CrLf("X = 1\nY = 2\ns$ = 'a'"));
    }
}

TEST_F(RenameTest, NoKeepsTheOldNameAndAllAsksNoMore)
{
    Prepare("a = 1\nb = 2\nc = 3");
    Var("a")->name = "a1";
    Var("b")->name = "b1";
    Var("c")->name = "c1";
    fakes.messages.answers = {MsgButton::No, MsgButton::All};
    ASSERT_TRUE(Rename());
    EXPECT_EQ(fakes.messages.boxes.size(), 2u);
    EXPECT_EQ(fakes.editor.Text(), CrLf("a = 1\nb1 = 2\nc1 = 3"));
    EXPECT_EQ(MainModule->Variable(MainModule->firstUseList[0])->name, "a");
}

TEST_F(RenameTest, ArrayRowRenamesEveryElementAndIsRefusedOntoAnotherArray)
{
    Prepare("X[1] = 1\nX[2] = AX[1] + 1\nAX[1] = 3\nZ[1] = 4");
    TVariableRec* first = Var("X[1]");
    ASSERT_NE(first, nullptr) << LastBoxText();
    first->name = "Y[]";
    fakes.messages.answers.push_back(MsgButton::Yes);
    ASSERT_TRUE(Rename(false));
    EXPECT_EQ(fakes.messages.boxes.at(0).text, "Change every occurrence of array X[] to Y[]?");
    EXPECT_EQ(fakes.editor.Text(), CrLf("Y[1] = 1\nY[2] = AX[1] + 1\nAX[1] = 3\nZ[1] = 4"));
    EXPECT_GT(FindVariableByName("Y[2]"), 0);
    EXPECT_EQ(Var("Y[1]"), first);
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0], (std::pair<std::string, std::string>{"X[", "Y["}));

    // The old name typed again is a new variable, not the renamed one.
    Check("X[1] = 1\nZ[1] = 4");
    EXPECT_GT(FindVariableByName("X[1]"), 0);
    EXPECT_NE(Var("X[1]"), first);

    // Onto an existing array: refused with message 473.
    ResetForNewProblem();
    DisposeProblemModel();
    NewModule();
    CurrentModule = MainModule;
    Prepare("X[1] = 1\nZ[1] = 4");
    Var("X[1]")->name = "Z[]";
    fakes.messages.boxes.clear();
    EXPECT_FALSE(Rename(false));
    EXPECT_EQ(fakes.messages.boxes.at(0).text, "Variable X[] cannot be changed to Z[] because variable Z[] is already defined.");
}

} // namespace
} // namespace kav::testing
