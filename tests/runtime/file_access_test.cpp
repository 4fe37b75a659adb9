// Files a user names, on a real file system in a temporary folder: what is
// not a regular file is refused without blocking or flooding memory; saves
// keep the file's mode and group, write through links, take names of 255
// bytes, clear the leftovers of killed saves and say what went wrong.
#include "runtime/file_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kav {
namespace {

namespace fs = std::filesystem;

class FileAccessTest : public ::testing::Test {
protected:
    fs::path folder;
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kav-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Save(const std::string& path, const std::string& text, FileError& error)
    {
        return SaveFileAtomically(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), error);
    }
    static mode_t Mode(const std::string& path)
    {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileAccessTest, WhatIsNotARegularFileIsRefusedAtOnce)
{
    const std::string fifo = Path("fifo.kav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(Path("dir.kav"));
    fs::create_symlink("/dev/zero", Path("zero.kav"));

    struct Case {
        std::string path;
        FileError::Kind kind;
        const char* words;
    };
    const Case cases[] = {
        {fifo, FileError::Kind::NotRegular, " is not a regular file (a pipe, a device or a socket) and is not read."},
        {Path("dir.kav"), FileError::Kind::Folder, " is a folder, not a file."},
        {Path("zero.kav"), FileError::Kind::NotRegular, " is not a regular file"},
        {Path("missing.kav"), FileError::Kind::System, " could not be read: No such file or directory."},
    };
    for (const Case& c : cases) {
        // A reader stuck in open() on the pipe is freed by a writer, so that
        // the test fails instead of hanging.
        auto read = std::async(std::launch::async, [&] {
            std::vector<std::uint8_t> bytes;
            FileError error;
            const bool ok = ReadRegularFile(c.path, kDocumentFileLimit, bytes, error);
            return std::make_tuple(ok, error, bytes.size());
        });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready && c.path == fifo) {
            ADD_FAILURE() << "the read of a named pipe blocked";
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            ::close(fd);
        }
        const auto [ok, error, size] = read.get();
        EXPECT_FALSE(ok) << c.path;
        EXPECT_EQ(error.kind, c.kind) << c.path;
        EXPECT_EQ(size, 0u) << c.path;
        EXPECT_NE(FileErrorText(c.path, error, false).find(c.path + c.words), std::string::npos)
            << FileErrorText(c.path, error, false);
    }
}

TEST_F(FileAccessTest, ReadsAreBoundedByWhatTheFormatHolds)
{
    Write(Path("big.txt"), std::string(5000, 'x'));
    std::string text;
    FileError error;
    EXPECT_FALSE(ReadRegularFile(Path("big.txt"), 4096, text, error));
    EXPECT_EQ(error.kind, FileError::Kind::TooLarge);
    EXPECT_EQ(FileErrorText("big.txt", error, false),
              "big.txt is larger than the 4096 bytes such a file can hold; it is not read.");
    EXPECT_TRUE(ReadRegularFile(Path("big.txt"), 5000, text, error));
    EXPECT_EQ(text.size(), 5000u);
}

TEST_F(FileAccessTest, ASaveKeepsTheModeAndGroupOfTheFileAndTheUmaskMakesANewOne)
{
    FileError error;
    const std::string secret = Path("private.kav");
    Write(secret, "old");
    ::chmod(secret.c_str(), 0600);
    ASSERT_TRUE(Save(secret, "new", error)) << FileErrorText(secret, error, true);
    EXPECT_EQ(Read(secret), "new");
    EXPECT_EQ(Mode(secret), 0600u);

    const std::string shared = Path("shared.kav");
    Write(shared, "old");
    ::chmod(shared.c_str(), 0664);
    ASSERT_TRUE(Save(shared, "new", error));
    EXPECT_EQ(Mode(shared), 0664u);

    const mode_t old = ::umask(027);
    ASSERT_TRUE(Save(Path("fresh.kav"), "text", error));
    ::umask(old);
    EXPECT_EQ(Mode(Path("fresh.kav")), 0640u);

    // The group stays where the owner may give it: any group for root, else
    // a second group of the user.
    gid_t other = 0;
    if (::geteuid() == 0) {
        other = 4242;
    } else {
        gid_t groups[64];
        const int n = ::getgroups(64, groups);
        for (int i = 0; i < n && other == 0; ++i)
            if (groups[i] != ::getegid())
                other = groups[i];
    }
    if (other != 0) {
        ASSERT_EQ(::chown(shared.c_str(), static_cast<uid_t>(-1), other), 0);
        ASSERT_TRUE(Save(shared, "again", error));
        struct stat st {};
        ::stat(shared.c_str(), &st);
        EXPECT_EQ(st.st_gid, other);
        EXPECT_EQ(Mode(shared), 0664u);
    }
}

TEST_F(FileAccessTest, ASaveThroughASymbolicLinkWritesItsTargetAndKeepsTheLink)
{
    fs::create_directory(Path("real"));
    const std::string target = Path("real/problem.kav");
    Write(target, "old");
    fs::create_symlink("real/problem.kav", Path("link.kav"));
    fs::create_symlink("link.kav", Path("link2.kav"));
    FileError error;
    ASSERT_TRUE(Save(Path("link2.kav"), "new", error));
    EXPECT_TRUE(fs::is_symlink(Path("link.kav")));
    EXPECT_TRUE(fs::is_symlink(Path("link2.kav")));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(SaveTarget(Path("link2.kav")), Path("link.kav").substr(0, Path("link.kav").rfind('/')) + "/real/problem.kav");
    // A link to a file not made yet: the file is made where the link points.
    fs::create_symlink("real/later.kav", Path("dangling.kav"));
    ASSERT_TRUE(Save(Path("dangling.kav"), "made", error));
    EXPECT_TRUE(fs::is_symlink(Path("dangling.kav")));
    EXPECT_EQ(Read(Path("real/later.kav")), "made");
    // The temporary file lay beside the target: nothing is left anywhere.
    EXPECT_EQ(Names(), (std::vector<std::string>{"dangling.kav", "link.kav", "link2.kav", "real"}));
}

TEST_F(FileAccessTest, ANameOf255BytesSaves)
{
    const std::string name = std::string(251, 'n') + ".kav";
    ASSERT_EQ(name.size(), 255u);
    FileError error;
    ASSERT_TRUE(Save(Path(name), "text", error)) << FileErrorText(name, error, true);
    EXPECT_EQ(Read(Path(name)), "text");
    EXPECT_EQ(Names(), std::vector<std::string>{name});
}

TEST_F(FileAccessTest, LeftoversOfAKilledSaveGoAtTheNextSaveOfTheSameFile)
{
    const std::string doc = Path("p.kav");
    const std::string prefix = SaveTemporaryPrefix("p.kav");
    EXPECT_EQ(prefix.front(), '.');
    EXPECT_LE(prefix.size() + 10, 24u);
    const std::string stale = Path(prefix + "Abc123.tmp");
    const std::string busy = Path(prefix + "Xyz789.tmp");
    const std::string otherDocument = Path(SaveTemporaryPrefix("q.kav") + "Abc123.tmp");
    for (const std::string& p : {stale, busy, otherDocument}) {
        Write(p, "half a document");
        // Older than a save under way could be.
        const timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 60, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), old, 0);
    }
    // A save in progress in another copy holds its temporary file locked.
    const int held = ::open(busy.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    FileError error;
    ASSERT_TRUE(Save(doc, "whole", error));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(busy));
    EXPECT_TRUE(fs::exists(otherDocument));
    ::close(held);
}

TEST_F(FileAccessTest, AFailedSaveNamesTheFileAndTheSystemsReasonAndKeepsTheOldFile)
{
    FileError error;
    // A name longer than the system takes.
    const std::string tooLong = Path(std::string(300, 'n') + ".kav");
    EXPECT_FALSE(Save(tooLong, "text", error));
    EXPECT_EQ(FileErrorText(tooLong, error, true), tooLong + " could not be saved: File name too long.");

    // A full disk, as a limit on the size of files this process writes.
    const std::string doc = Path("full.kav");
    Write(doc, "old");
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = Save(doc, std::string(5000, 'x'), error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(error.IoCode(), 101);
    EXPECT_EQ(FileErrorText(doc, error, true), doc + " could not be saved: File too large.");
    EXPECT_EQ(Read(doc), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"full.kav"});

    // A folder where the file should be.
    fs::create_directory(Path("dir.kav"));
    EXPECT_FALSE(Save(Path("dir.kav"), "text", error));
    EXPECT_EQ(FileErrorText(Path("dir.kav"), error, true), Path("dir.kav") + " is a folder, not a file.");
}

} // namespace
} // namespace kav
