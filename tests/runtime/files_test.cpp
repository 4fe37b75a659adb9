#include "platform/testing/fakes.h"
#include "runtime/text_utils.h"
#include "runtime/error_state.h"
#include "runtime/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace kav {
namespace {

class Files : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("kav-files-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "one");
        fs::create_directories(root / "two");
        std::ofstream(root / "two" / "Pump.txt") << "x = 1\n";
        IncludePathList.clear();
    }
    void TearDown() override
    {
        SetDocumentFolder("");
        IncludePathList.clear();
        fs::remove_all(root);
    }
};

TEST_F(Files, IncludePathKeepsOrderWithoutDuplicates)
{
    AddIncludeDirectory("  " + (root / "one").string());
    AddIncludeDirectory((root / "two").string());
    AddIncludeDirectory((root / "one").string());
    AddIncludeDirectory((root / "missing").string());
    AddIncludeDirectory("");
    ASSERT_EQ(IncludePathList.size(), 2u);
    EXPECT_EQ(IncludePathList[0], (root / "one").string());

    std::string found;
    EXPECT_TRUE(FindIncludeFile("Pump.txt", found));  // only in the second folder
    EXPECT_EQ(found, (root / "two" / "Pump.txt").string());
    EXPECT_TRUE(FindIncludeFile("PUMP.TXT", found));  // spelled as a case-insensitive system would
    EXPECT_EQ(found, (root / "two" / "Pump.txt").string());
    EXPECT_FALSE(FindIncludeFile("absent.txt", found));
    EXPECT_TRUE(FindIncludeFile("clipboard", found));
    EXPECT_TRUE(FindIncludeFile((root / "two" / "pump.txt").string(), found));
    EXPECT_FALSE(FindIncludeFile((root / "one" / "Pump.txt").string(), found));
}

// A name the user gives a reader (a document, a library, a lookup file):
// where no regular file has it, what has it is found, so that the reader
// says it is not a regular file rather than that nothing was found; a
// regular file anywhere on the path comes first.
TEST_F(Files, ANamedFileThatIsNoRegularFileIsFoundForItsReaderToRefuse)
{
    AddIncludeDirectory((root / "one").string());
    AddIncludeDirectory((root / "two").string());
    ASSERT_EQ(::mkfifo((root / "one" / "fifo.csv").c_str(), 0600), 0);
    fs::create_directory(root / "one" / "folder.kav");
    fs::create_directory(root / "one" / "pump.txt");  // a regular Pump.txt lies in the next folder
    fs::create_symlink(root / "nowhere.lib", root / "two" / "Dangling.LIB");
    struct Case {
        std::string name;
        std::string found;  // empty: not found
    };
    const Case cases[] = {
        {"fifo.csv", (root / "one" / "fifo.csv").string()},
        {"folder.kav", (root / "one" / "folder.kav").string()},
        {"dangling.lib", (root / "two" / "Dangling.LIB").string()},
        {(root / "two" / "Dangling.LIB").string(), (root / "two" / "Dangling.LIB").string()},
        {"pump.txt", (root / "two" / "Pump.txt").string()},
        {"absent.txt", ""},
    };
    for (const Case& c : cases) {
        std::string found;
        EXPECT_EQ(FindNamedFile(c.name, found), !c.found.empty()) << c.name;
        if (!c.found.empty())
            EXPECT_EQ(found, c.found) << c.name;
        // The search for files to include is unchanged: regular files only.
        EXPECT_EQ(FindIncludeFile(c.name, found), c.name == "pump.txt") << c.name;
    }
}

TEST_F(Files, RelativeNamesResolveAgainstTheDocumentsFolderFirst)
{
    // The working folder is not the document's: a name with a folder part
    // and a bare name beside the document are both found through it.
    fs::create_directories(root / "doc" / "sub");
    std::ofstream(root / "doc" / "sub" / "inc.txt") << "y = 2\n";
    std::ofstream(root / "doc" / "Pump.txt") << "x = 2\n";
    AddIncludeDirectory((root / "two").string());
    SetDocumentFolder((root / "doc").string());
    EXPECT_EQ(IncludePathList, (std::vector<std::string>{(root / "doc").string(), (root / "two").string()}));
    std::string found;
    ASSERT_TRUE(FindIncludeFile("sub/inc.txt", found));
    EXPECT_EQ(found, (root / "doc" / "sub" / "inc.txt").string());
    ASSERT_TRUE(FindIncludeFile("pump.txt", found));  // beside the document before the other folders
    EXPECT_EQ(found, (root / "doc" / "Pump.txt").string());

    // A rebuilt list (a Module) keeps the document's folder first.
    RebuildIncludePath({(root / "one").string(), (root / "doc").string()});
    EXPECT_EQ(IncludePathList, (std::vector<std::string>{(root / "doc").string(), (root / "one").string()}));
    ASSERT_TRUE(FindIncludeFile("sub/inc.txt", found));

    // Another document: the folder the first one brought leaves the list
    // unless the list held it for its own sake.
    SetDocumentFolder((root / "one").string());
    EXPECT_EQ(IncludePathList, (std::vector<std::string>{(root / "one").string(), (root / "doc").string()}));
    SetDocumentFolder((root / "two").string());
    EXPECT_EQ(IncludePathList, (std::vector<std::string>{(root / "two").string(), (root / "one").string(), (root / "doc").string()}));
    SetDocumentFolder("");
    EXPECT_TRUE(DocumentFolder.empty());
    EXPECT_FALSE(FindIncludeFile("sub/inc.txt", found));
}

TEST_F(Files, OutputNamesAndFolders)
{
    EXPECT_EQ(OutputPath("out.csv", "/d/e"), "/d/e/out.csv");
    EXPECT_EQ(OutputPath("sub/../out.csv", "/d/e"), "/d/e/out.csv");
    EXPECT_EQ(OutputPath("sub\\out.csv", "/d/e"), "/d/e/sub/out.csv");
    EXPECT_EQ(OutputPath("/x/out.csv", "/d/e"), "/x/out.csv");
    EXPECT_EQ(OutputPath("out.csv", ""), "");
    fs::create_directories(root / "doc" / "sub");
    fs::create_symlink(root / "two", root / "doc" / "away");
    const std::string doc = (root / "doc").string();
    EXPECT_TRUE(PathIsInFolder((root / "doc" / "out.csv").string(), doc));
    EXPECT_TRUE(PathIsInFolder((root / "doc" / "sub" / "new" / "out.csv").string(), doc + "/"));
    EXPECT_FALSE(PathIsInFolder((root / "doc" / ".." / "one" / "out.csv").string(), doc));
    EXPECT_FALSE(PathIsInFolder((root / "docs" / "out.csv").string(), doc));
    EXPECT_FALSE(PathIsInFolder((root / "doc" / "away" / "Pump.txt").string(), doc));  // a link out of the folder
    EXPECT_FALSE(PathIsInFolder(doc, doc));
    EXPECT_FALSE(PathIsInFolder((root / "doc" / "out.csv").string(), ""));
}

TEST_F(Files, FileDateIsADayCount)
{
    const fs::path f = root / "two" / "Pump.txt";
    struct tm t {};
    t.tm_year = 2000 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_hour = 12;
    t.tm_sec = 1;  // odd seconds fall to the 2-second step below
    t.tm_isdst = -1;
    struct utimbuf times {mktime(&t), mktime(&t)};
    ASSERT_EQ(utime(f.c_str(), &times), 0);
    EXPECT_DOUBLE_EQ(GetFileDate(f.string()), 36526.5);  // 1 January 2000, noon
    EXPECT_EQ(GetFileDate((root / "absent").string()), 0);
    // A read-only file has its date: it is not opened for writing to read it.
    chmod(f.c_str(), 0444);
    EXPECT_DOUBLE_EQ(GetFileDate(f.string()), 36526.5);
    EXPECT_EQ(GetFileDate(root.string()), 0);  // a folder is no file
}

TEST_F(Files, ExternalPrograms)
{
    platform::testing::FakeServices fakes;
    ResetBeepState();
    RunExternalProgram("/bin/true");  // an executable runs and is waited for
    EXPECT_TRUE(fakes.messages.boxes.empty());
    EXPECT_TRUE(fakes.desktop.opened.empty());

    RunExternalProgram((root / "two" / "Pump.txt").string());  // a document opens with its program
    EXPECT_EQ(fakes.desktop.opened.size(), 1u);
    EXPECT_TRUE(fakes.messages.boxes.empty());

    fakes.desktop.accept = false;
    RunExternalProgram((root / "nothing.exe").string());
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "File " + PathParameter((root / "nothing.exe").string()) + " was not found.");
    EXPECT_EQ(fakes.messages.boxes[0].kind, 0);
}

TEST(Clipboard, CopyText)
{
    platform::testing::FakeServices fakes;
    EXPECT_FALSE(CopyTextToClipboard(""));
    EXPECT_TRUE(CopyTextToClipboard("x = 1"));
    EXPECT_EQ(fakes.clipboard.GetText(), "x = 1");
    fakes.keyboard.ctrl = true;
    EXPECT_TRUE(IsControlKeyDown());
    EXPECT_FALSE(IsShiftKeyDown());
}

} // namespace
} // namespace kav
