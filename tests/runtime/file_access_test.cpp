// Files a user names, on a real file system in a temporary folder: what is
// not a regular file is refused without blocking or flooding memory; saves
// keep the file's mode and group, write through the user's own links but not
// through one another user planted, never let another user open a private
// document while it is written, take names of 255 bytes, clear the leftovers
// of killed saves (and nothing else) and say what went wrong. The cases of a
// second user run as root, which plays that user.
#include "platform/testing/file_size_limit.h"
#include "runtime/file_access.h"
#include "runtime/text_files.h"
#include "tests/runtime/message_paths.h"
#include "tests/runtime/other_users.h"
#include "tables/table_text_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <climits>
#include <fstream>
#include <future>
#include <cstring>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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
    // The kernel's files say size 0 and are regular: pagemap gives bytes
    // without end (a reader took 2 GB), kmsg blocks for ever.
    fs::create_symlink("/proc/self/pagemap", Path("pagemap.csv"));
    fs::create_symlink("/proc/self/status", Path("status.txt"));
    fs::create_symlink("/sys/kernel/mm/transparent_hugepage/enabled", Path("sys.txt"));
    fs::create_symlink("/proc/kmsg", Path("kmsg.txt"));
    fs::create_symlink(Path("gone.kav"), Path("dangling.kav"));

    struct Case {
        std::string path;
        FileError::Kind kind;
        std::string words;
    };
    const std::string kernel = " is not a regular file (a file that the kernel makes, in /proc or /sys) and is not read.";
    std::vector<Case> cases = {
        {fifo, FileError::Kind::NotRegular, " is not a regular file (a pipe, a device or a socket) and is not read."},
        {Path("dir.kav"), FileError::Kind::Folder, " is a folder, not a file."},
        {Path("zero.kav"), FileError::Kind::NotRegular, " is not a regular file"},
        {Path("missing.kav"), FileError::Kind::System, " could not be read: No such file or directory."},
        {Path("pagemap.csv"), FileError::Kind::KernelFile, kernel},
        {Path("status.txt"), FileError::Kind::KernelFile, kernel},
        {Path("dangling.kav"), FileError::Kind::BrokenLink,
         " is not a regular file: it is a symbolic link to " + TextNamingPath({}, Path("gone.kav"), {}, 80) +
             ", which does not exist."},
    };
    if (fs::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        cases.push_back({Path("sys.txt"), FileError::Kind::KernelFile, kernel});
    // Only who may read the kernel's messages opens them at all.
    if (const int fd = ::open("/proc/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
        ::close(fd);
        cases.push_back({Path("kmsg.txt"), FileError::Kind::KernelFile, kernel});
    }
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
        // The file named first (its path given way in its middle where
        // long), the reason whole.
        const std::string said = FileErrorText(c.path, error, false);
        EXPECT_LE(said.size(), 255u) << said;
        EXPECT_EQ(said.rfind(c.path.substr(0, 5), 0), 0u) << said;
        EXPECT_NE(said.find(c.words), std::string::npos) << said;
        if (c.path.size() + c.words.size() <= 255)
            EXPECT_NE(said.find(c.path + c.words), std::string::npos) << said;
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

// No read takes more than the file's size and the margin: a file that gives
// more (its size said less, or it grows) is refused; one that gives exactly
// that much is read whole.
TEST_F(FileAccessTest, NoReadGoesPastTheSizeAndItsMargin)
{
    const std::uint64_t said = 10;
    for (const std::uint64_t given : {said + kReadSizeMargin, said + kReadSizeMargin + 1}) {
        Write(Path("grows.txt"), std::string(static_cast<std::size_t>(given), 'x'));
        const int fd = ::open(Path("grows.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::uint64_t taken = 0;
        FileError error;
        const bool read = ReadOpenFile(fd, said + kReadSizeMargin,
                                       [&](const char*, std::size_t n) {
                                           taken += n;
                                           return true;
                                       },
                                       error);
        ::close(fd);
        if (given <= said + kReadSizeMargin) {
            EXPECT_TRUE(read);
            EXPECT_EQ(taken, given);
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_LE(taken, said + kReadSizeMargin);
        EXPECT_EQ(error.kind, FileError::Kind::Grew);
        EXPECT_EQ(FileErrorText("grows.txt", error, false),
                  "grows.txt could not be read: it gave more than its size of 10 bytes while it was read (a file that "
                  "changes as it is read).");
    }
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
    std::string resolved;
    ASSERT_TRUE(ResolveSaveTarget(Path("link2.kav"), resolved, error));
    EXPECT_EQ(resolved, Path("link.kav").substr(0, Path("link.kav").rfind('/')) + "/real/problem.kav");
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

TEST_F(FileAccessTest, LeftoversOfAKilledSaveGoAtTheNextSaveOfTheSameFileAndNothingElseDoes)
{
    const std::string doc = Path("p.kav");
    const std::string prefix = SaveTemporaryPrefix("p.kav");
    EXPECT_EQ(prefix.front(), '.');
    const std::string leftover = NewSaveTemporaryName("p.kav");
    EXPECT_EQ(leftover.rfind(prefix, 0), 0u);
    EXPECT_LE(leftover.size(), 32u);
    EXPECT_NE(NewSaveTemporaryName("p.kav"), leftover);
    // The random part of a leftover with one character changed: the check fails.
    std::string forged = NewSaveTemporaryName("p.kav");
    forged[prefix.size()] = forged[prefix.size()] == 'a' ? 'b' : 'a';

    struct Case {
        std::string name;
        bool goes;
        const char* what;
    };
    std::vector<Case> cases = {
        {leftover, true, "a leftover of a killed save"},
        {NewSaveTemporaryName("p.kav"), false, "a save under way in another copy (locked)"},
        {NewSaveTemporaryName("p.kav"), false, "a temporary made a moment ago"},
        {NewSaveTemporaryName("p.kav"), false, "one of two names of a file"},
        {NewSaveTemporaryName("q.kav"), false, "a leftover of another document"},
        {prefix + "backup.tmp", false, "the user's file of the old short form"},
        {prefix + "notes-of-tuesday.tmp", false, "the user's file of another length"},
        {forged, false, "a name whose check characters do not fit"},
    };
    if (::geteuid() == 0)
        cases.push_back({NewSaveTemporaryName("p.kav"), false, "another user's file"});
    const auto find = [&](const char* what) -> const Case& {
        return *std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return std::strcmp(c.what, what) == 0; });
    };
    for (const Case& c : cases) {
        Write(Path(c.name), "half a document");
        if (std::strcmp(c.what, "a temporary made a moment ago") == 0)
            continue;
        // Older than a save under way could be.
        const timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 60, 0}};
        ::utimensat(AT_FDCWD, Path(c.name).c_str(), old, 0);
    }
    ASSERT_EQ(::link(Path(find("one of two names of a file").name).c_str(), Path("kept.txt").c_str()), 0);
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(Path(find("another user's file").name).c_str(), 4243, 4243), 0);
    // A save in progress in another copy holds its temporary file locked.
    const int held = ::open(Path(find("a save under way in another copy (locked)").name).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    FileError error;
    ASSERT_TRUE(Save(doc, "whole", error));
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(Path(c.name)), !c.goes) << c.what;
    ::close(held);
}

// Another user who can write a shared folder puts a link there under the
// name of a document, pointing to a private file of the user: the save is
// refused, names the link and keeps both files. The user's own links, and
// links in folders nobody else can write, are followed as before.
TEST_F(FileAccessTest, ALinkThatAnotherUserCouldHavePlantedIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be made only as root here";
    constexpr uid_t kOther = 4243;
    fs::create_directory(Path("private"));
    ::chmod(Path("private").c_str(), 0700);
    const std::string thesis = Path("private/thesis.kav");

    struct Case {
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
        const char* what;
    };
    const Case cases[] = {
        {0777, 0, kOther, false, "everybody may write the folder"},
        {01777, 0, kOther, false, "everybody may write the folder, sticky"},
        {0775, 0, kOther, false, "the group may write the folder"},
        {0755, kOther, kOther, false, "the folder belongs to the other user"},
        {0755, 0, kOther, true, "nobody else may write the folder"},
        {0777, 0, 0, true, "the link is the user's own"},
    };
    for (const Case& c : cases) {
        Write(thesis, "private thesis");
        ::chmod(thesis.c_str(), 0600);
        const fs::path shared = folder / "shared";
        fs::remove_all(shared);
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const std::string report = (shared / "report.kav").string();
        fs::create_symlink(thesis, report);
        ASSERT_EQ(::lchown(report.c_str(), c.linkOwner, c.linkOwner), 0);

        FileError error;
        EXPECT_EQ(Save(report, "the report", error), c.followed) << c.what;
        EXPECT_TRUE(fs::is_symlink(report)) << c.what;
        if (c.followed) {
            EXPECT_EQ(Read(thesis), "the report") << c.what;
            continue;
        }
        EXPECT_EQ(Read(thesis), "private thesis") << c.what;
        EXPECT_EQ(error.kind, FileError::Kind::ForeignLink) << c.what;
        EXPECT_EQ(error.IoCode(), 5);
        EXPECT_EQ(FileErrorText(report, error, true), testing::LinkRefusal(report, report, true)) << c.what;
        // Nothing was begun: no temporary file beside either.
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator{}), 1) << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder / "private"), fs::directory_iterator{}), 1) << c.what;
    }

    // A chain: the user's own link leads to a planted one; the planted one is named.
    Write(thesis, "private thesis");
    ::chmod((folder / "shared").c_str(), 0777);
    const std::string mine = Path("mine.kav");
    fs::create_symlink("shared/report.kav", mine);
    FileError error;
    std::string target;
    EXPECT_TRUE(ResolveSaveTarget(mine, target, error));
    EXPECT_EQ(target, thesis);  // the last case left the user's own link
    ASSERT_EQ(::lchown((folder / "shared/report.kav").c_str(), kOther, kOther), 0);
    EXPECT_FALSE(ResolveSaveTarget(mine, target, error));
    EXPECT_EQ(error.link, (folder / "shared/report.kav").string());
    EXPECT_FALSE(Save(mine, "the report", error));
    EXPECT_EQ(Read(thesis), "private thesis");
}

// What a save would not follow, a read does not either: a file named
// through a link that another user could have planted in a folder others
// can write (at the end of the path or on the way to it) is not read, and
// the refusal names the link; the user's own links, and links in folders
// nobody else can write, are read through as before.
TEST_F(FileAccessTest, AReadFollowsALinkOnlyWhereASaveWould)
{
    // The rule itself, for users that only root can play here.
    struct Rule {
        uid_t linkOwner, folderOwner;
        mode_t folderMode;
        bool followed;
    };
    constexpr uid_t kMe = 1000, kOther = 1001;
    for (const Rule& r : {Rule{kMe, kOther, 0777, true}, Rule{0, kOther, 0777, true}, Rule{kOther, kMe, 0755, true},
                          Rule{kOther, 0, 0755, true}, Rule{kOther, kMe, 0777, false}, Rule{kOther, kMe, 01777, false},
                          Rule{kOther, kMe, 0775, false}, Rule{kOther, kOther, 0755, false}})
        EXPECT_EQ(LinkMayBeFollowed(kMe, r.linkOwner, r.folderOwner, r.folderMode), r.followed)
            << r.linkOwner << " " << r.folderOwner << " " << std::oct << r.folderMode;

    // The kernel's links to open files are read as the system reads them,
    // one to a file that has no name any more too.
    const std::string gone = Path("gone.txt");
    Write(gone, "still here");
    const int open = ::open(gone.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(open, 0);
    fs::remove(gone);
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    for (const std::string& way : {std::string("/proc/self/fd/"), std::string("/dev/fd/")}) {
        std::string bytes;
        FileError error;
        EXPECT_TRUE(ReadRegularFile(way + std::to_string(open), kTextFileLimit, bytes, error))
            << FileErrorText(way, error, false);
        EXPECT_EQ(bytes, "still here");
        EXPECT_FALSE(ReadRegularFile(way + std::to_string(pipeEnds[0]), kTextFileLimit, bytes, error));
        EXPECT_EQ(error.kind, FileError::Kind::NotRegular) << way;
    }
    ::close(open);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be made only as root here";
    constexpr uid_t kPlanter = 65534;
    const fs::path home = folder / "home";
    fs::create_directory(home);
    ::chmod(home.c_str(), 0700);
    const std::string secret = (home / "secret.txt").string();
    Write(secret, "secret=4242");
    ::chmod(secret.c_str(), 0600);
    struct Case {
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {0777, 0, kPlanter, false}, {01777, 0, kPlanter, false}, {0775, 0, kPlanter, false},
        {0755, kPlanter, kPlanter, false}, {0755, 0, kPlanter, true}, {0777, 0, 0, true},
    };
    for (const Case& c : cases) {
        const fs::path team = folder / "team";
        fs::remove_all(team);
        fs::create_directory(team);
        ASSERT_EQ(::chown(team.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(team.c_str(), c.folderMode), 0);
        // A link to the file, and a link to its folder on the way.
        const std::string file = (team / "include.txt").string(), way = (team / "shared").string();
        fs::create_symlink(secret, file);
        fs::create_symlink(home, way);
        ASSERT_EQ(::lchown(file.c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(::lchown(way.c_str(), c.linkOwner, c.linkOwner), 0);
        for (const auto& [path, link] : {std::pair{file, file}, std::pair{way + "/secret.txt", way}}) {
            SCOPED_TRACE(path + " in a folder of mode " + std::to_string(c.folderMode) + " of user " +
                         std::to_string(c.folderOwner) + ", the link of user " + std::to_string(c.linkOwner));
            std::string bytes;
            FileError error;
            EXPECT_EQ(ReadRegularFile(path, kTextFileLimit, bytes, error), c.followed);
            if (c.followed) {
                EXPECT_EQ(bytes, "secret=4242");
                continue;
            }
            EXPECT_EQ(bytes, "");
            EXPECT_EQ(error.kind, FileError::Kind::ForeignLink);
            EXPECT_EQ(error.IoCode(), 5);
            EXPECT_EQ(FileErrorText(path, error, false), testing::LinkRefusal(path, link, false));
        }
    }
}

// Another user watches a shared folder and opens every file that appears in
// it, as soon as it appears: the temporary file of a save of a private
// document is never one that user may open, nor wider than owner-only.
TEST_F(FileAccessTest, NobodyElseCanOpenTheTemporaryWhileAPrivateDocumentIsSaved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user can be played only as root here";
    constexpr uid_t kOther = 4243;
    const fs::path reach = testing::FolderOtherUsersReach(folder);
    const fs::path shared = reach / "shared";
    fs::create_directory(shared);
    ::chmod(folder.c_str(), 0755);
    ::chmod(shared.c_str(), 0777);
    const std::string thesis = (shared / "thesis.kav").string();
    Write(thesis, "old");
    ::chmod(thesis.c_str(), 0600);

    struct Seen {
        std::atomic<int> ready{0};
        std::atomic<int> created{0};
        std::atomic<int> opened{0};
        std::atomic<int> widest{0};
    };
    void* memory = ::mmap(nullptr, sizeof(Seen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Seen* seen = new (memory) Seen;
    const pid_t watcher = ::fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0) {
        // The other user: only system calls from here on.
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0)
            _exit(1);
        const int watch = ::inotify_init1(0);
        if (watch < 0 || ::inotify_add_watch(watch, shared.c_str(), IN_CREATE) < 0)
            _exit(1);
        seen->ready = 1;
        alignas(inotify_event) char events[8192];
        char path[4096];
        const std::size_t folderLength = shared.string().size();
        std::memcpy(path, shared.c_str(), folderLength);
        path[folderLength] = '/';
        for (;;) {
            const ssize_t n = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->len == 0 || folderLength + 2 + std::strlen(e->name) > sizeof path)
                    continue;
                std::strcpy(path + folderLength + 1, e->name);
                ++seen->created;
                const int fd = ::open(path, O_RDONLY | O_NOFOLLOW);
                if (fd >= 0) {
                    ++seen->opened;
                    ::close(fd);
                }
                // The mode at this moment, which needs no permission on the file.
                const int look = ::open(path, O_PATH | O_NOFOLLOW);
                struct stat st {};
                if (look >= 0 && ::fstat(look, &st) == 0)
                    seen->widest = seen->widest | static_cast<int>(st.st_mode & 0777);
                if (look >= 0)
                    ::close(look);
            }
        }
    }
    for (int i = 0; i < 500 && seen->ready == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(seen->ready, 1);
    const std::string secret(64 * 1024, 's');
    FileError error;
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(Save(thesis, secret, error)) << FileErrorText(thesis, error, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(watcher, SIGKILL);
    ::waitpid(watcher, nullptr, 0);
    EXPECT_GT(seen->created, 0);
    EXPECT_EQ(seen->opened, 0);
    EXPECT_EQ(seen->widest & 077, 0) << std::oct << seen->widest.load();
    EXPECT_EQ(Mode(thesis), 0600u);
    ::munmap(memory, sizeof(Seen));
    if (reach != folder)
        fs::remove_all(reach);
}

// The same rule holds for every link on the way to the file, a link to a
// folder as much as one at the end: another user's link in a shared folder
// (sticky, as /tmp) that leads into the user's private folder is refused by
// saves and appends alike, naming the link, and the private files stay. The
// user's own links to folders, and links in folders nobody else can write,
// are followed.
TEST_F(FileAccessTest, ALinkToAFolderOnTheWayIsFollowedOnlyByTheLinkRule)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be made only as root here";
    constexpr uid_t kOther = 4243;
    const fs::path important = folder / "home" / "important";
    fs::create_directories(important);
    ::chmod(important.c_str(), 0700);
    const std::string precious = (important / "precious.csv").string();
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path team = shared / "team";
    fs::create_symlink(important, team);
    ASSERT_EQ(::lchown(team.c_str(), kOther, kOther), 0);
    // The user's own link leads to the planted one: still refused.
    fs::create_symlink(team, folder / "mine");
    fs::create_directory(shared / "elsewhere");

    struct Case {
        std::string path;
        std::string link;  // the link named; empty: followed
    };
    const Case cases[] = {
        {(team / "solution.txt").string(), team.string()},
        {(team / "precious.csv").string(), team.string()},
        {(shared / "team" / "." / "precious.csv").string(), team.string()},
        {(folder / "mine" / "precious.csv").string(), team.string()},
        {(shared / "elsewhere" / ".." / "team" / "precious.csv").string(), team.string()},
    };
    for (const Case& c : cases) {
        Write(precious, "precious");
        FileError error;
        EXPECT_FALSE(Save(c.path, "overwritten", error)) << c.path;
        EXPECT_EQ(error.kind, FileError::Kind::ForeignLink) << c.path;
        EXPECT_EQ(error.link, c.link) << c.path;
        EXPECT_EQ(FileErrorText(c.path, error, true), testing::LinkRefusal(c.path, c.link, true));
        std::string target;
        EXPECT_FALSE(ResolveSaveTarget(c.path, target, error)) << c.path;
        EXPECT_EQ(OpenForAppend(c.path, error), -1) << c.path;
        EXPECT_EQ(error.kind, FileError::Kind::ForeignLink) << c.path;
        EXPECT_FALSE(AppendFileReported(c.path, "appended")) << c.path;
        EXPECT_EQ(Read(precious), "precious") << c.path;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(important), fs::directory_iterator{}), 1);

    // Followed: the user's own link to a folder, and another user's link in
    // a folder nobody else can write.
    fs::create_symlink(important, shared / "own");
    const fs::path closed = folder / "closed";
    fs::create_directory(closed);
    ::chmod(closed.c_str(), 0755);
    fs::create_symlink("../home/important", closed / "team");
    ASSERT_EQ(::lchown((closed / "team").c_str(), kOther, kOther), 0);
    for (const fs::path& way : {shared / "own", closed / "team"}) {
        Write(precious, "precious");
        FileError error;
        const std::string path = (way / "precious.csv").string();
        ASSERT_TRUE(Save(path, "saved", error)) << FileErrorText(path, error, true);
        EXPECT_EQ(Read(precious), "saved");
        std::string target;
        ASSERT_TRUE(ResolveSaveTarget(path, target, error));
        EXPECT_EQ(target, precious);
        EXPECT_TRUE(AppendFileReported(path, "+more"));
        EXPECT_EQ(Read(precious), "saved+more");
        EXPECT_TRUE(fs::is_symlink(way));
    }
}

// Modes: a save never makes a set-user or set-group file, and a file that
// another user put under the name passes none of its bits, nor its group:
// the saved document gets what the umask gives a new file.
TEST_F(FileAccessTest, ASaveNeverCarriesSetIdBitsNorAnotherUsersModeOrGroup)
{
    constexpr uid_t kOther = 4243;
    struct Case {
        mode_t mode;
        bool others;
        mode_t saved;
    };
    std::vector<Case> cases = {
        {06777, false, 0777}, {04755, false, 0755}, {02640, false, 0640}, {01644, false, 0644}, {0600, false, 0600},
    };
    if (::geteuid() == 0) {
        cases.push_back({06777, true, 0644});
        cases.push_back({0600, true, 0644});
        cases.push_back({0660, true, 0644});
    }
    fs::create_directory(Path("open"));
    ::chmod(Path("open").c_str(), 0777);
    const mode_t mask = ::umask(022);
    for (const Case& c : cases) {
        const std::string doc = Path("open/doc.kav");
        fs::remove(doc);
        Write(doc, "planted");
        if (c.others) {
            ASSERT_EQ(::chown(doc.c_str(), kOther, 4242), 0);
        }
        ASSERT_EQ(::chmod(doc.c_str(), c.mode), 0);
        FileError error;
        ASSERT_TRUE(Save(doc, "the user's", error)) << FileErrorText(doc, error, true);
        struct stat st {};
        ASSERT_EQ(::stat(doc.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.saved) << std::oct << c.mode << (c.others ? " of another user" : "");
        EXPECT_EQ(st.st_uid, ::geteuid());
        if (c.others) {
            EXPECT_EQ(st.st_gid, ::getegid()) << std::oct << c.mode;
        }
    }
    ::umask(mask);
}

// Another user who may rename files in the folder (no sticky bit) swaps
// the temporary file of each save for a link to a private file of the
// user, as soon as it appears: the rename then puts that link in place, or,
// when the save's rename comes between the other user's two steps, finds
// no temporary file at all. The save never says it succeeded for a name
// that does not hold what it wrote: it fails, says which of the two
// happened, names where the written content is kept, and the private file
// is untouched.
TEST_F(FileAccessTest, AfterTheRenameTheNameHoldsTheFileWrittenOrTheSaveSaysWhereItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user can be played only as root here";
    constexpr uid_t kOther = 4243;
    const fs::path reach = testing::FolderOtherUsersReach(folder);
    const fs::path open = reach / "open";
    fs::create_directory(open);
    ::chmod(folder.c_str(), 0755);
    ::chmod(open.c_str(), 0777);
    const std::string secret = Path("secret.kav");
    Write(secret, "private");
    ::chmod(secret.c_str(), 0600);
    const std::string doc = (open / "doc.kav").string();

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        // The other user: only system calls from here on; it ends with the
        // test (asked after the change of user, which clears the request).
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
            ::getppid() == 1)
            _exit(1);
        const int watch = ::inotify_init1(0);
        if (watch < 0 || ::inotify_add_watch(watch, open.c_str(), IN_CREATE) < 0)
            _exit(1);
        (void)!::write(ready[1], "r", 1);
        const int folderFd = ::open(open.c_str(), O_PATH | O_DIRECTORY);
        alignas(inotify_event) char events[8192];
        char stolen[64];
        // Bounded: a test that goes wrong must not fill the disk with names.
        for (unsigned n = 0; n < 200;) {
            const ssize_t got = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; got > 0 && at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                struct stat st {};
                // Only the saves' temporary files, never the links put in their place.
                if (e->len == 0 || std::strncmp(e->name, ".kav-", 5) != 0 ||
                    ::fstatat(folderFd, e->name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                    continue;
                std::snprintf(stolen, sizeof stolen, "stolen-%u", n++);
                if (::renameat(folderFd, e->name, folderFd, stolen) == 0)
                    (void)!::symlinkat(secret.c_str(), folderFd, e->name);
            }
        }
        _exit(0);
    }
    // Only the other user writes: one that ends without starting ends the
    // read, and the test fails instead of waiting.
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user could not watch " << open;
    int replaced = 0;
    for (int i = 0; i < 300 && replaced < 3; ++i) {
        const std::string content = "save " + std::to_string(i) + std::string(256 * 1024, '.');
        fs::remove(doc);
        FileError error;
        if (Save(doc, content, error)) {
            // Success only for the file written, at the name, no link.
            EXPECT_FALSE(fs::is_symlink(doc)) << i;
            EXPECT_EQ(Read(doc), content) << i;
            continue;
        }
        ++replaced;
        ASSERT_TRUE(error.kind == FileError::Kind::Replaced || error.kind == FileError::Kind::TemporaryGone)
            << FileErrorText(doc, error, true);
        ASSERT_FALSE(error.kept.empty());
        const std::string happened = error.kind == FileError::Kind::Replaced
                                         ? "another file took its name while it was saved"
                                         : "its temporary file was moved away while it was saved";
        EXPECT_EQ(FileErrorText(doc, error, true),
                  testing::NamingPath({}, doc,
                                      " could not be saved: " + happened +
                                          " (someone else may rename files in its folder).  What was saved is kept in " +
                                          TextNamingPath({}, error.kept, {}, 80) + "."));
        EXPECT_EQ(Read(error.kept), content);
        EXPECT_EQ(fs::path(error.kept).parent_path(), open);
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    ::close(ready[0]);
    EXPECT_GT(replaced, 0) << "the other user never swapped a temporary file in time";
    EXPECT_EQ(Read(secret), "private");
    if (reach != folder)
        fs::remove_all(reach);
}

// The same without a race: the temporary file is moved away while its
// content is written (as another user may in a folder others can write), or
// moved and deleted. The save fails, says so, and keeps what it wrote under
// a name it gives; the old file stays.
TEST_F(FileAccessTest, ASaveWhoseTemporaryIsMovedAwaySaysWhereWhatItWroteIsKept)
{
    for (const bool deleted : {false, true}) {
        const std::string doc = Path("doc.kav");
        Write(doc, "old");
        int calls = 0;
        FileError error;
        const bool saved = SaveFileAtomically(
            doc,
            [&](int fd) {
                const std::string text = "the new content";
                if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                    return EIO;
                if (calls++ > 0)
                    return 0;
                std::string name(PATH_MAX, '\0');
                const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name.data(), name.size());
                if (n <= 0)
                    return EIO;
                name.resize(static_cast<std::size_t>(n));
                if (::rename(name.c_str(), Path("moved").c_str()) != 0)
                    return errno;
                return deleted && ::unlink(Path("moved").c_str()) != 0 ? errno : 0;
            },
            error);
        EXPECT_FALSE(saved) << deleted;
        ASSERT_EQ(error.kind, FileError::Kind::TemporaryGone) << FileErrorText(doc, error, true);
        ASSERT_FALSE(error.kept.empty()) << FileErrorText(doc, error, true);
        EXPECT_EQ(fs::path(error.kept).parent_path(), folder);
        EXPECT_EQ(Read(error.kept), "the new content") << deleted;
        EXPECT_EQ(FileErrorText(doc, error, true),
                  testing::NamingPath({}, doc,
                                      " could not be saved: its temporary file was moved away while it was saved "
                                      "(someone else may rename files in its folder).  What was saved is kept in " +
                                          TextNamingPath({}, error.kept, {}, 80) + "."));
        EXPECT_EQ(error.IoCode(), 5);
        EXPECT_EQ(Read(doc), "old");
        // Kept by a second name of the written file while it has one, else written again.
        EXPECT_EQ(calls, deleted ? 2 : 1);
        fs::remove(error.kept);
        fs::remove(Path("moved"));
    }
}

// An addition changes the file itself where a save replaces only its name:
// in a folder that others can write, a file with a second name (whose
// other file the addition would change too) is not added to, nor, in such a
// folder with the sticky bit, another user's file, which a save could not
// replace there either. The user's own folder and the user's own single
// file are added to as before.
TEST_F(FileAccessTest, AnAdditionIsRefusedWhereASaveWouldNotTouchTheFile)
{
    constexpr uid_t kOther = 4243;
    const uid_t me = ::geteuid();
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t owner;
        bool secondName;
        FileError::Kind refused;  // None: added to
    };
    std::vector<Case> cases = {
        {"the user's file in a sticky shared folder", 01777, me, false, FileError::Kind::None},
        {"a file with a second name in a sticky shared folder", 01777, me, true, FileError::Kind::SecondName},
        {"a file with a second name in a folder everybody may write", 0777, me, true, FileError::Kind::SecondName},
        {"a file with a second name in a folder the group may write", 0770, me, true, FileError::Kind::SecondName},
        {"a file with a second name in the user's own folder", 0700, me, true, FileError::Kind::None},
    };
    if (me == 0) {
        cases.push_back({"another user's file in a sticky shared folder", 01777, kOther, false,
                         FileError::Kind::ForeignFile});
        cases.push_back({"another user's file where a save replaces it too", 0777, kOther, false, FileError::Kind::None});
    }
    ::chmod(folder.c_str(), 0755);
    const std::string keep = Path("keep.csv");
    for (const Case& c : cases) {
        const fs::path shared = folder / "shared";
        fs::remove_all(shared);
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const std::string log = (shared / "log.csv").string();
        fs::remove(keep);
        Write(keep, "private\n");
        ::chmod(keep.c_str(), 0600);
        if (c.secondName) {
            ASSERT_EQ(::link(keep.c_str(), log.c_str()), 0);
        } else {
            Write(log, "old\n");
            ASSERT_EQ(::chmod(log.c_str(), 0666), 0);
            ASSERT_EQ(::chown(log.c_str(), c.owner, c.owner), 0);
        }
        const std::string before = Read(log);
        FileError error;
        const int fd = OpenForAppend(log, error);
        if (c.refused == FileError::Kind::None) {
            EXPECT_GE(fd, 0) << c.what << ": " << FileErrorText(log, error, true);
            if (fd >= 0)
                ::close(fd);
            EXPECT_TRUE(AppendFileReported(log, "added\n")) << c.what;
            EXPECT_EQ(Read(log), before + "added\n") << c.what;
            continue;
        }
        EXPECT_EQ(fd, -1) << c.what;
        EXPECT_EQ(error.kind, c.refused) << c.what;
        EXPECT_EQ(error.IoCode(), 5) << c.what;
        EXPECT_EQ(FileErrorText(log, error, true),
                  testing::NamingPath({}, log,
                                      c.refused == FileError::Kind::ForeignFile
                                          ? " could not be saved: it belongs to another user and lies in a shared "
                                            "folder (sticky) where nobody may replace another user's file; nothing is "
                                            "added to it."
                                          : " could not be saved: it has a second name (a hard link) and lies in a "
                                            "folder that others can write; an addition would change the file under its "
                                            "other name too, so nothing is added to it."))
            << c.what;
        EXPECT_FALSE(AppendFileReported(log, "added\n")) << c.what;
        EXPECT_EQ(Read(log), before) << c.what;
        EXPECT_EQ(Read(keep), "private\n") << c.what;
    }
}

// Text files are added to by reading the old one and saving old + new:
// the read takes the walk and link rule of the save. Another user's link at
// the name (to a private file of the user) is not read through: the read
// fails, naming the link, and the addition with it. Then the other user
// toggles the name between a file of its own and such a link as fast as it
// can while the user adds to it, in a folder everybody may write and in a
// sticky one: in no round does the private text reach what was read or any
// file in the shared folder. Bounded in rounds.
TEST_F(FileAccessTest, AnAdditionReadsTheOldFileByTheSavesRuleWhileALinkComesAndGoes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user can be played only as root here";
    constexpr uid_t kOther = 4243;
    ::chmod(folder.c_str(), 0755);
    const fs::path home = folder / "home";
    fs::create_directory(home);
    ::chmod(home.c_str(), 0700);
    const std::string secret = (home / "private.txt").string();
    Write(secret, "PRIVATE LETTERS\n");
    ::chmod(secret.c_str(), 0600);

    for (const mode_t mode : {mode_t{0777}, mode_t{01777}}) {
        const fs::path shared = folder / "shared";
        fs::remove_all(shared);
        fs::create_directory(shared);
        ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
        const std::string name = (shared / "solution.txt").string();

        // Planted, standing still: refused, naming the link.
        fs::create_symlink(secret, name);
        ASSERT_EQ(::lchown(name.c_str(), kOther, kOther), 0);
        ExistingTextFile old;
        FileError error;
        EXPECT_FALSE(ReadExistingTextFile(name, old, error)) << std::oct << mode;
        EXPECT_EQ(error.kind, FileError::Kind::ForeignLink) << std::oct << mode;
        EXPECT_EQ(error.link, name);
        EXPECT_EQ(old.bytes, "");
        std::string bytes;
        bool exists = true;
        EXPECT_FALSE(ReadSaveTarget(name, kTextFileLimit, bytes, exists, error));
        EXPECT_EQ(bytes, "");
        fs::remove(name);

        // Toggled by another user's process.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t toggler = ::fork();
        ASSERT_GE(toggler, 0);
        if (toggler == 0) {
            if (::setgid(kOther) != 0 || ::setuid(kOther) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
                ::getppid() == 1)
                _exit(1);
            (void)!::write(ready[1], "r", 1);
            const std::string own = (shared / ".own").string(), link = (shared / ".link").string();
            for (unsigned n = 0; n < 2000000; ++n) {
                const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) {
                    (void)!::write(fd, "theirs\n", 7);
                    ::close(fd);
                    ::rename(own.c_str(), name.c_str());
                }
                ::unlink(link.c_str());
                if (::symlink(secret.c_str(), link.c_str()) == 0)
                    ::rename(link.c_str(), name.c_str());
                // A file of the user's stands there (sticky): it cannot be
                // replaced; the other user waits for the next round.
            }
            _exit(0);
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        int refused = 0, added = 0;
        for (int round = 0; round < 300; ++round) {
            ExistingTextFile read;
            FileError failure;
            if (!ReadExistingTextFile(name, read, failure)) {
                ++refused;
                continue;
            }
            EXPECT_EQ(read.bytes.find("PRIVATE"), std::string::npos) << "round " << round;
            const std::string whole = TextFileBytes(read, "line " + std::to_string(round) + "\n", true);
            if (SaveFileAtomically(name, reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size(), failure))
                ++added;
            // The user's file now stands at the name: the other user puts
            // one of its own there again where the folder lets it.
            if (mode == 01777)
                fs::remove(name);
        }
        ::kill(toggler, SIGKILL);
        ::waitpid(toggler, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        EXPECT_GT(refused + added, 0);
        for (const auto& entry : fs::directory_iterator(shared)) {
            if (!fs::is_symlink(entry.path())) {
                EXPECT_EQ(Read(entry.path().string()).find("PRIVATE"), std::string::npos) << entry.path();
            }
        }
        EXPECT_EQ(Read(secret), "PRIVATE LETTERS\n");
    }
}

// A copy of a document (its autosave copy, its backup) takes the
// document's mode and group, not those of an older copy of its own name: a
// private document's copy is private. Another user's document gives its
// copy no more than the document and the umask allow. A program is
// executable wherever it is readable.
TEST_F(FileAccessTest, ACopyTakesTheModeAndGroupOfTheFileItCopies)
{
    constexpr uid_t kOther = 4243;
    const bool root = ::geteuid() == 0;
    struct Case {
        mode_t document;
        bool others;
        bool oldCopy;   // a copy of mode 0644 stands there already
        bool program;
        mode_t copy;
    };
    std::vector<Case> cases = {
        {0600, false, true, false, 0600}, {0640, false, false, false, 0640}, {06750, false, true, false, 0750},
        {0600, false, false, true, 0700}, {0644, false, true, true, 0755},
    };
    if (root) {
        cases.push_back({0660, true, true, false, 0640});
        cases.push_back({0600, true, false, false, 0600});
    }
    const mode_t mask = ::umask(022);
    const std::string doc = Path("pump.kav");
    const std::string copy = Path("~pump.kav");
    for (const Case& c : cases) {
        fs::remove(doc);
        fs::remove(copy);
        Write(doc, "document");
        if (root) {
            ASSERT_EQ(::chown(doc.c_str(), c.others ? kOther : ::geteuid(), 4242), 0);
        }
        ASSERT_EQ(::chmod(doc.c_str(), c.document), 0);
        if (c.oldCopy) {
            Write(copy, "older copy");
            ::chmod(copy.c_str(), 0644);
        }
        SaveOptions options;
        options.modeOf = doc;
        options.executable = c.program;
        FileError error;
        ASSERT_TRUE(SaveFileAtomically(copy, reinterpret_cast<const std::uint8_t*>("copy"), 4, error, options))
            << FileErrorText(copy, error, true);
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.copy) << std::oct << c.document << (c.others ? " of another user" : "");
        if (root) {
            EXPECT_EQ(st.st_gid, c.others ? ::getegid() : 4242u) << std::oct << c.document;
        }
    }
    ::umask(mask);
}

TEST_F(FileAccessTest, AFailedSaveNamesTheFileAndTheSystemsReasonAndKeepsTheOldFile)
{
    FileError error;
    // A name longer than the system takes.
    const std::string tooLong = Path(std::string(300, 'n') + ".kav");
    EXPECT_FALSE(Save(tooLong, "text", error));
    // Said within a message's 255 characters: the name gives way in its
    // middle, its start and end kept, the reason whole.
    const std::string said = FileErrorText(tooLong, error, true);
    EXPECT_EQ(said.size(), 255u);
    EXPECT_EQ(said.rfind(tooLong.substr(0, 30), 0), 0u) << said;
    EXPECT_NE(said.find("..."), std::string::npos) << said;
    EXPECT_EQ(said.substr(said.size() - 50), "nnnnnn.kav could not be saved: File name too long.");

    // A full disk, as a limit on the size of files this process writes.
    const std::string doc = Path("full.kav");
    Write(doc, "old");
    bool saved_ok = true;
    ASSERT_TRUE(
        platform::testing::WithFileSizeLimit(1000, [&] { saved_ok = Save(doc, std::string(5000, 'x'), error); }));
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

namespace kav {
namespace {

// An addition that fails part-way takes back what it wrote: the file keeps
// its length, and the next addition follows the last whole record.
TEST_F(FileAccessTest, AnAdditionThatFailsLeavesTheFileAtItsOldLength)
{
    const std::string log = Path("log.csv");
    Write(log, "old\r\n");
    FileError error;
    bool added = true;
    // Room for 4 of the line's 16 bytes.
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(
        9, [&] { added = AppendToFile(log, "2.00000000E+00\r\n", 16, error); }));
    EXPECT_FALSE(added);
    EXPECT_EQ(error.IoCode(), 101);
    EXPECT_EQ(Read(log), "old\r\n");
    ASSERT_TRUE(AppendToFile(log, "3.00000000E+00\r\n", 16, error));
    EXPECT_EQ(Read(log), "old\r\n3.00000000E+00\r\n");
    // The one door of every addition: AppendFileReported takes it too.
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(25, [&] { added = AppendFileReported(log, "4.00000000E+00\r\n"); }));
    EXPECT_FALSE(added);
    EXPECT_EQ(Read(log), "old\r\n3.00000000E+00\r\n");
    // What is not there is not made: an addition needs its file.
    EXPECT_FALSE(AppendToFile(Path("none.csv"), "x", 1, error));
    EXPECT_FALSE(fs::exists(Path("none.csv")));
}

} // namespace
} // namespace kav
