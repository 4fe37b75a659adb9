#include "platform/testing/fakes.h"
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
    EXPECT_EQ(fakes.messages.boxes[0].text, "File " + (root / "nothing.exe").string() + " was not found.");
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
