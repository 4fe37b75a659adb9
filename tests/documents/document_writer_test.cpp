// Saving: the "~" backup and autosave copies, a save that fails part way,
// purged saves, the older format and the macro line.
#include "document_test_support.h"
#include "platform/testing/file_size_limit.h"

#include <algorithm>

#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace kav::testing {
namespace {

class DocumentWriterTest : public DocumentTest {
protected:
    void Touch(const std::string& path, const std::string& text, int secondsAgo)
    {
        WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
    }
    std::string Text(const std::string& path)
    {
        const auto b = ReadBytes(path);
        return std::string(b.begin(), b.end());
    }
};

TEST_F(DocumentWriterTest, TheBackupAndAutosaveRules)
{
    const std::string doc = Path("PUMP.KAV"), backup = Path("~PUMP.KAV");
    platform::Current().editor->SetText("a = 1");
    EXPECT_EQ(BackupFileName(doc), backup);

    // Saving twice: no "~" file is left.
    ASSERT_TRUE(SaveDocument(doc, false, false, false));
    ASSERT_TRUE(SaveDocument(doc, false, false, false));
    EXPECT_FALSE(fs::exists(backup));

    // An autosave writes "~PUMP.KAV" beside it and leaves the document's mark alone.
    DocumentSaved = false;
    ASSERT_TRUE(SaveDocument(backup, false, false, true));
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_FALSE(DocumentSaved);

    // A later save removes it when it is older than the document, and when
    // it is newer and its copy may go (NewerBackupMayGo: the open document's
    // own autosave, or one the person was offered); a newer one that may
    // not go holds work that is in no document, and stays.
    const auto mayGo = NewerBackupMayGo;
    for (const bool allowed : {true, false}) {
        NewerBackupMayGo = [](const std::string&) { return false; };
        if (allowed)
            NewerBackupMayGo = [](const std::string&) { return true; };
        for (const int backupAge : {100, 0}) {
            Touch(doc, "old document", 50);
            Touch(backup, "autosave", backupAge);
            ASSERT_TRUE(SaveDocument(doc, false, false, false));
            EXPECT_EQ(fs::exists(backup), !allowed && backupAge == 0) << backupAge;
            if (fs::exists(backup)) {
                EXPECT_EQ(Text(backup), "autosave");
            }
            EXPECT_EQ(Text(doc).substr(1, 6), "X6.111");
            EXPECT_TRUE(DocumentSaved);
        }
    }
    NewerBackupMayGo = mayGo;
    fs::remove(backup);

    // An autosave of a text document does not mark it saved.
    DocumentSaved = false;
    ASSERT_TRUE(SaveDocument(Path("~notes.txt"), false, false, true));
    EXPECT_FALSE(DocumentSaved);
    ASSERT_TRUE(SaveDocument(Path("notes.txt"), false, false, false));
    EXPECT_TRUE(DocumentSaved);
}

TEST_F(DocumentWriterTest, ASaveThatFailsPartWayLeavesTheOldDocumentAndReportsIt)
{
    const std::string doc = Path("PUMP.KAV"), backup = Path("~PUMP.KAV");
    Touch(doc, "the old document", 50);
    Touch(backup, "an older autosave", 100);
    BuildRichProblem();
    DocumentSaved = false;

    // A file size limit makes the write fail part way, as a full disk would.
    bool ok = true;
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(1024, [&] { ok = SaveDocument(doc, false, false, false); }));

    EXPECT_FALSE(ok);
    EXPECT_FALSE(DocumentSaved);
    EXPECT_EQ(Text(doc), "the old document");
    // The previous save also stands under the backup name.
    EXPECT_EQ(Text(backup), "the old document");
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_EQ(fakes.messages.boxes.back().kind, 0);
    // The message names the document and the system's reason.
    EXPECT_EQ(fakes.messages.boxes.back().text, doc + " could not be saved: File too large.");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 2);  // no temporary file left
}

TEST_F(DocumentWriterTest, ATableLargerThanADocumentStoresIsNotSaved)
{
    // A table's block keeps 16-bit counts: 40000 runs were written as -25536,
    // which reads back as row information and damages the document.
    const std::string doc = Path("big.kav");
    Touch(doc, "the old document", 50);
    platform::Current().editor->SetText("a = 1");
    ParametricColumnVars = {static_cast<std::int16_t>(Var("a"))};
    TableRowCounts[tkParametric] = 40000;
    TableColumnCounts[tkParametric] = 1;
    CurrentTableKind = tkParametric;
    TTableWindow& w = *CreateTableWindow();
    w.TableName = "Sweep";
    w.MultipleTableRefresh();
    fakes.messages.boxes.clear();
    EXPECT_FALSE(SaveDocument(doc, false, false, false));
    EXPECT_EQ(Text(doc), "the old document");
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_NE(fakes.messages.boxes[0].text.find("'Sweep' has 40000 rows"), std::string::npos);
    EXPECT_NE(fakes.messages.boxes[0].text.find(doc), std::string::npos);
    // An autosave is skipped without a box.
    EXPECT_FALSE(SaveDocument(Path("~big.kav"), false, false, true));
    EXPECT_EQ(fakes.messages.boxes.size(), 1u);
    // Within the limit the document saves and reads back.
    w.InsertTableRows(0, -(40000 - 32767));
    ASSERT_TRUE(SaveDocument(doc, false, false, false));
    ASSERT_TRUE(ReadDocument(false, doc));
    ASSERT_NE(TableWindowOf(tkParametric), nullptr);
    EXPECT_EQ(TableWindowOf(tkParametric)->Current().Rows, 32767);
}

TEST_F(DocumentWriterTest, APurgedSaveKeepsWhatIsUsedAndNumbersUncertaintiesAnew)
{
    BuildRichProblem();
    // Unused variables before, between and after those in use.
    V("unused1");
    V("u2").uncertainty = 0.5L;
    V("u2").listPosition = 3;
    V("unused3").uncertainty = 9;
    const int xNumber = Var("x");
    V("x").listPosition = 0;  // used only by the Parametric table and the diagram
    const std::string path = Path("purged.kav");
    ASSERT_TRUE(SaveDocument(path, false, true, false));
    EXPECT_EQ(V("x").listPosition, 0);  // the file marks it, the variable keeps its place
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, path));
    EXPECT_EQ(LastDocumentMessage, 0);
    ASSERT_EQ(MainModule->variableCount, 4);  // x, y, S$, u2
    EXPECT_EQ(V("x").listPosition, 999);
    EXPECT_EQ(V("x").uncertainty, 0.25L);
    EXPECT_EQ(V("u2").uncertainty, 0.5L);
    EXPECT_EQ(FindVariableByName("unused3"), 0);
    EXPECT_EQ(TableWindowOf(tkParametric)->Table(1)->Column(1)->VarIndex, Var("x"));
    EXPECT_EQ(DiagramTextItems[1].VariableNumber(), Var("x"));
    (void)xNumber;
}

TEST_F(DocumentWriterTest, OlderFormatWritesPicturesBesideTheDocumentAndReadsThemBack)
{
    BuildRichProblem();
    const std::string path = Path("PUMP.KAV");
    ASSERT_TRUE(SaveDocument(path, true, false, false));
    EXPECT_EQ(Text(path).substr(1, 6), "X5.182");
    ASSERT_TRUE(fs::exists(Path("PUMP_1.WMF")));
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, path));
    EXPECT_EQ(LastDocumentMessage, 0) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(TableWindowOf(tkParametric)->TabCount(), 1);
    ASSERT_EQ(PlotRecList.size(), 2u);
    EXPECT_EQ(PlotRecList[0].Curves[0].YErrors, (std::vector<real>{0.5L, 0.25L, 1}));
    ASSERT_FALSE(DiagramObjectItems.empty());
    EXPECT_EQ(DiagramObjectItems[0].Picture, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(FindOrCreateModule("Pump")->variableCount, 1);
}

// A save in the older format writes the diagram's pictures beside the
// document: the bytes the next save compares the document's file with are
// those of the document itself, not of the last picture written. Its mode
// changed and put back (chmod 600, chmod 644) moves only its change time:
// the file still holds what this copy wrote, and the next save asks
// nothing; a byte of it changed with its times put back is another version.
TEST_F(DocumentWriterTest, AnOlderFormatSaveKnowsTheDocumentsOwnBytes)
{
    for (const bool saveAs : {true, false}) {
        SCOPED_TRACE(saveAs ? "saved under a new name" : "saved over the file read");
        BuildRichProblem();
        const std::string path = Path("PUMP.KAV");
        fs::remove(path);
        if (saveAs) {
            ASSERT_TRUE(SaveDocument(path, true, false, false));
            NoteSavedDocumentFile(path);
        } else {
            ASSERT_TRUE(SaveDocument(path, false, false, false));
            const std::vector<std::uint8_t> read = ReadBytes(path);
            NoteDocumentFile(path, StampOfFile(path), &read);
            ASSERT_TRUE(SaveDocument(path, true, false, false));
        }
        ASSERT_TRUE(fs::exists(Path("PUMP_1.WMF")));
        const DiskStamp before = StampOfFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        ASSERT_FALSE(StampOfFile(path) == before) << "the change time did not move";
        fakes.messages.boxes.clear();
        EXPECT_TRUE(SaveDocument(path, true, false, false));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{});

        // Another program's change, its modification time put back.
        std::vector<std::uint8_t> bytes = ReadBytes(path);
        const auto times = fs::last_write_time(path);
        bytes.back() ^= 1;
        WriteBytes(path, bytes);
        fs::last_write_time(path, times);
        fakes.messages.boxes.clear();
        MacroRunning = true;
        EXPECT_FALSE(SaveDocument(path, true, false, false));
        MacroRunning = false;
        EXPECT_EQ(BoxTexts().size(), 1u);
        for (const std::string& box : BoxTexts())
            EXPECT_NE(box.find("was changed on disk"), std::string::npos) << box;
        ForgetDocumentFile();
        ResetForNewProblem();
    }
}

TEST_F(DocumentWriterTest, APictureFileNamedWithAFolderIsLookedForInTheDocumentsFolderOnly)
{
    BuildRichProblem();
    const std::string path = Path("PUMP.KAV");
    ASSERT_TRUE(SaveDocument(path, true, false, false));
    // The document is made to name a file in another folder, by a name of
    // the same length; a file of that name lies there and, with other
    // bytes, in the document's folder.
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    const std::string stored = "PUMP_1.WMF", named = "../E/1.WMF";
    auto at = std::search(bytes.begin(), bytes.end(), stored.begin(), stored.end());
    ASSERT_NE(at, bytes.end());
    std::copy(named.begin(), named.end(), at);
    WriteBytes(path, bytes);
    const std::vector<std::uint8_t> picture = ReadBytes(Path("PUMP_1.WMF"));
    fs::rename(Path("PUMP_1.WMF"), Path("1.WMF"));
    fs::create_directories(folder.parent_path() / "E");
    std::vector<std::uint8_t> outside = picture;
    outside.back() = 99;
    WriteBytes((folder.parent_path() / "E" / "1.WMF").string(), outside);
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, path));
    fs::remove_all(folder.parent_path() / "E");
    ASSERT_FALSE(DiagramObjectItems.empty());
    EXPECT_EQ(DiagramObjectItems[0].Picture, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(DocumentWriterTest, AMacroBeingRecordedGetsTheSaveLine)
{
    static std::vector<std::string> lines;
    lines.clear();
    AppendMacroLine = [](const std::string& line) { lines.push_back(line); };
    MacroRecording = true;
    SaveDocument(Path("m.kav"), false, false, false);
    MacroRecording = false;
    AppendMacroLine = nullptr;
    EXPECT_EQ(lines, std::vector<std::string>{"SAVE " + Path("m.kav")});
}

} // namespace
} // namespace kav::testing
