// Documents on a real file system: names that are no document (a pipe, a
// folder) are refused with one clear message and never block; saves keep
// the mode, write through the user's symbolic links but not through one
// another user planted, take long names and word their failures; text from
// outside is UTF-8.
#include "document_test_support.h"
#include "tests/runtime/message_paths.h"

#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace kav::testing {
namespace {

class DocumentFilesTest : public DocumentTest {
protected:
    void WriteText(const std::string& name, const std::string& text)
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string ReadText(const std::string& name)
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    mode_t Mode(const std::string& name)
    {
        struct stat st {};
        ::stat(Path(name).c_str(), &st);
        return st.st_mode & 07777;
    }
    std::string LastBox() const { return fakes.messages.boxes.empty() ? std::string() : fakes.messages.boxes.back().text; }
};

TEST_F(DocumentFilesTest, APipeOrAFolderIsRefusedWithOneMessageAndNeverBlocks)
{
    const std::string fifo = Path("fifo.kav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(Path("dir.kav"));
    struct Case {
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        {"fifo.kav", fifo + " is not a regular file (a pipe, a device or a socket) and is not read."},
        {"dir.kav", Path("dir.kav") + " is a folder, not a file."},
        {"fifo.txt", ""},
    };
    fs::rename(fifo, Path("fifo.txt"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const Case& c : cases) {
        fakes.messages.boxes.clear();
        auto read = std::async(std::launch::async, [&] { return ReadDocument(false, Path(c.name)); });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": the open blocked";
            // A writer lets the stuck open go on, so that the test ends.
            ::close(::open(Path(c.name).c_str(), O_WRONLY));
        }
        EXPECT_FALSE(read.get()) << c.name;
        ASSERT_EQ(fakes.messages.boxes.size(), 1u) << c.name << ": " << ::testing::PrintToString(BoxTexts());
        if (!c.message.empty())
            EXPECT_EQ(LastBox(), c.message);
        else
            EXPECT_NE(LastBox().find(" is not a regular file"), std::string::npos) << LastBox();
    }
}

TEST_F(DocumentFilesTest, ASaveKeepsThePrivateModeOfTheDocument)
{
    platform::Current().editor->SetText("x = 1\r\n");
    ASSERT_TRUE(SaveDocument(Path("private.kav"), false, false, false));
    ::chmod(Path("private.kav").c_str(), 0600);
    ASSERT_TRUE(SaveDocument(Path("private.kav"), false, false, false));
    EXPECT_EQ(Mode("private.kav"), 0600u);
    const mode_t old = ::umask(077);
    ASSERT_TRUE(SaveDocument(Path("new.txt"), false, false, false));
    ::umask(old);
    EXPECT_EQ(Mode("new.txt"), 0600u);
}

TEST_F(DocumentFilesTest, ADocumentOpenedThroughALinkIsSavedIntoItsTarget)
{
    platform::Current().editor->SetText("x = 1\r\n");
    fs::create_directory(Path("projects"));
    ASSERT_TRUE(SaveDocument(Path("projects/pump.kav"), false, false, false));
    fs::create_symlink("projects/pump.kav", Path("pump.kav"));
    ASSERT_TRUE(ReadDocument(false, Path("pump.kav")));
    platform::Current().editor->SetText("x = 2\r\n");
    ASSERT_TRUE(SaveDocument(Path("pump.kav"), false, false, false));
    EXPECT_TRUE(fs::is_symlink(Path("pump.kav")));
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, Path("projects/pump.kav")));
    EXPECT_EQ(platform::Current().editor->Text(), "x = 2\r\n");
}

// In a folder everybody may write, another user replaced report.kav and its
// autosave name with links to the user's private thesis: Save, the autosave
// and a text save are refused, each with a message naming the link, and the
// thesis stays as it was.
TEST_F(DocumentFilesTest, ASaveIsRefusedThroughALinkAnotherUserPlanted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be made only as root here";
    fs::create_directory(Path("private"));
    ::chmod(Path("private").c_str(), 0700);
    WriteText("private/thesis.kav", "private thesis");
    ::chmod(Path("private/thesis.kav").c_str(), 0600);
    fs::create_directory(Path("shared"));
    ::chmod(Path("shared").c_str(), 0777);
    platform::Current().editor->SetText("x = 1\r\n");
    for (const std::string name : {"shared/report.kav", "shared/~report.kav", "shared/report.txt"}) {
        fs::create_symlink(Path("private/thesis.kav"), Path(name));
        ASSERT_EQ(::lchown(Path(name).c_str(), 4243, 4243), 0);
        fakes.messages.boxes.clear();
        DocumentSaved = false;
        EXPECT_FALSE(SaveDocument(Path(name), false, false, name.find('~') != std::string::npos)) << name;
        EXPECT_FALSE(DocumentSaved);
        EXPECT_EQ(LastBox(), kav::testing::LinkRefusal(Path(name), Path(name), true));
        EXPECT_EQ(ReadText("private/thesis.kav"), "private thesis") << name;
        EXPECT_TRUE(fs::is_symlink(Path(name))) << name;
    }
}

TEST_F(DocumentFilesTest, ADocumentWithANameOf255BytesSavesAndOpens)
{
    const std::string name = std::string(251, 'p') + ".kav";
    platform::Current().editor->SetText("x = 3\r\n");
    ASSERT_TRUE(SaveDocument(Path(name), false, false, false)) << ::testing::PrintToString(BoxTexts());
    ASSERT_TRUE(SaveDocument(Path(name), false, false, false)) << ::testing::PrintToString(BoxTexts());
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, Path(name)));
    EXPECT_EQ(platform::Current().editor->Text(), "x = 3\r\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{name});
}

TEST_F(DocumentFilesTest, TextFilesInUtf8AreReadAsUtf8)
{
    struct Case {
        std::string bytes;
        std::string text;     // the editor's text, Windows-1252
        std::string message;  // or the message that refused the file
    };
    const Case cases[] = {
        // Accented letters and the euro sign exist in the program's text.
        {"b$ = 'caf\xC3\xA9 \xE2\x82\xAC'\r\n", "b$ = 'caf\xE9 \x80'\r\n", ""},
        // A byte-order mark is skipped: line 1 is the equation.
        {"\xEF\xBB\xBFx = 2\r\n", "x = 2\r\n", ""},
        // A file in the program's own form (not UTF-8) is read as it stands.
        {"t$ = 'caf\xE9'\r\n", "t$ = 'caf\xE9'\r\n", ""},
        // A Greek letter does not exist there: the line and the character are named.
        {"x = 1\r\n\xCE\xB1 = 2\r\n", "", "Line 2 of %s holds the character U+03B1, which KAV cannot hold in its text."},
        // UTF-16 and UTF-32, either byte order, known by their byte-order marks.
        {std::string("\xFF\xFEx\0 \0=\0 \0\xE9\0\r\0\n\0", 16), "x = \xE9\r\n", ""},
        {std::string("\xFE\xFF\0x\0 \0=\0 \x03\xB1", 12), "",
         "Line 1 of %s holds the character U+03B1, which KAV cannot hold in its text."},
        {std::string("\xFF\xFE\0\0x\0\0\0\r\0\0\0\n\0\0\0", 16), "x\r\n", ""},
        {std::string("\0\0\xFE\xFF\0\0\0x\0\0\0\r\0\0\0\n", 16), "x\r\n", ""},
        // What is no UTF-16 is named as such, never as a NUL character of an equation.
        {std::string("\xFF\xFEx\0\r\0\n\0=", 9), "", "Line 2 of %s ends in 1 byte that make no whole UTF-16 character."},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "utf8-" + std::to_string(++n) + ".txt";
        WriteText(name, c.bytes);
        fakes.messages.boxes.clear();
        platform::Current().editor->SetText("kept");
        const bool read = ReadDocument(false, Path(name));
        if (c.message.empty()) {
            EXPECT_TRUE(read) << name;
            EXPECT_EQ(platform::Current().editor->Text(), c.text) << name;
        } else {
            EXPECT_FALSE(read);
            std::string expected = c.message;
            expected.replace(expected.find("%s"), 2, Path(name));
            EXPECT_EQ(LastBox(), expected);
            EXPECT_EQ(platform::Current().editor->Text(), "kept");
        }
    }
    // A new text file is UTF-8 with this system's line ends.
    platform::Current().editor->SetText("t$ = 'caf\xE9'\r\n");
    ASSERT_TRUE(SaveDocument(Path("out.txt"), false, false, false));
    EXPECT_EQ(ReadText("out.txt"), "{$DS.}t$ = 'caf\xC3\xA9'\n");
}

// An equations file opened and saved comes back as it was written: UTF-8,
// with its own line ends, its byte-order mark, and a separator comment only
// where it had one (or where the decimal comma needs it).
TEST_F(DocumentFilesTest, AnOpenedTextFileIsSavedBackInItsOwnForm)
{
    struct Case {
        std::string bytes;  // as another program wrote it
        std::string saved;  // as the program saves it back, edited ("+ 1" added to the last line)
        char separator = '.';
    };
    const Case cases[] = {
        {"T = 20 {\xC2\xB0" "C}\nb$ = 'caf\xC3\xA9'\nc = 1", "T = 20 {\xC2\xB0" "C}\nb$ = 'caf\xC3\xA9'\nc = 1 + 1"},
        {"T = 20 {\xC2\xB0" "C}\r\nc = 1\r\n", "T = 20 {\xC2\xB0" "C}\r\nc = 1\r\n + 1"},
        {"\xEF\xBB\xBF" "c = 1\n", "\xEF\xBB\xBF" "c = 1\n + 1"},
        {"{$DS.}c = 1\n", "{$DS.}c = 1\n + 1"},
        // The program's own older form becomes UTF-8 and keeps its line ends.
        {"t$ = 'caf\xE9'\r\nc = 1", "t$ = 'caf\xC3\xA9'\r\nc = 1 + 1"},
        // A decimal comma needs the comment: the file then reads right in a
        // program with the point.
        {"c = 1\n", "{$DS,}c = 1\n + 1", ','},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string name = "round-" + std::to_string(++n) + ".txt";
        LocaleDecimalSeparator = c.separator;
        WriteText(name, c.bytes);
        ASSERT_TRUE(ReadDocument(false, Path(name))) << LastBox();
        platform::Current().editor->SetText(platform::Current().editor->Text() + " + 1");
        ASSERT_TRUE(SaveDocument(Path(name), false, false, false));
        EXPECT_EQ(ReadText(name), c.saved);
        LocaleDecimalSeparator = '.';
    }
}

} // namespace
} // namespace kav::testing
