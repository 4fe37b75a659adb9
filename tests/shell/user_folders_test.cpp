// The per-user folders: without HOME they are still the user's own, made
// private, and a folder that belongs to someone else is refused.
#include "runtime/file_access.h"
#include "runtime/paths.h"
#include "settings/shell_state.h"
#include "shell/document_lock.h"
#include "shell/instances.h"
#include "shell/user_folders.h"

#include "system_faults.h"
#include "tests/runtime/other_users.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kav {
namespace {

namespace fs = std::filesystem;
using testing::BindMount;
using testing::FailSystemCalls;
using testing::PrivateMounts;

// Sets or clears environment variables for one test, and puts them back.
class Environment {
public:
    void Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Environment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

mode_t Mode(const fs::path& p)
{
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(UserFolders, WithoutHomeTheFoldersAreStillTheUsersOwn)
{
    Environment env;
    env.Set("HOME", nullptr);
    env.Set("XDG_CONFIG_HOME", nullptr);
    env.Set("XDG_STATE_HOME", nullptr);
    env.Set("KAV_RUNTIME_DIR", nullptr);
    // The home folder the system knows for the user, never a shared folder.
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(UserHomeFolder(), user->pw_dir);
    EXPECT_EQ(UserConfigFolder(), std::string(user->pw_dir) + "/.config/kav");
    EXPECT_EQ(UserStateFolder(), std::string(user->pw_dir) + "/.local/state/kav");
    EXPECT_EQ(UserConfigFolder().rfind("/tmp/", 0), std::string::npos);
}

// A run from cron or su (no XDG_RUNTIME_DIR, or another user's) keeps its
// locks and finds the command socket where the desktop copy of the same
// user does: the place follows the user, not the session.
TEST(UserFolders, TheRuntimeFolderIsTheSameWhateverTheSessionSays)
{
    Environment env;
    env.Set("KAV_RUNTIME_DIR", nullptr);
    const std::string uid = std::to_string(::geteuid());
    const std::string system = "/run/user/" + uid;
    struct stat st {};
    const bool systemFolder = ::lstat(system.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                              (st.st_mode & 077) == 0;
    const std::string expected = systemFolder ? system + "/kav" : "/tmp/kav-" + uid + "/run/kav";
    const char* sessions[] = {nullptr, "/tmp", "/run/user/4321", "relative"};
    for (const char* runtime : sessions) {
        for (const char* home : {static_cast<const char*>(nullptr), "/nonexistent-home"}) {
            env.Set("XDG_RUNTIME_DIR", runtime);
            env.Set("XDG_STATE_HOME", nullptr);
            env.Set("HOME", home);
            EXPECT_EQ(UserRuntimeFolder(), expected) << (runtime ? runtime : "(unset)");
        }
    }
    // Named on purpose: that folder.
    env.Set("KAV_RUNTIME_DIR", "/somewhere/else");
    EXPECT_EQ(UserRuntimeFolder(), "/somewhere/else/kav");
}

// Another user made /tmp/kav-UID before the user (who has no /run/user/UID,
// as under cron or su): the locks and the socket go to a private folder in
// the user's home, where two copies of the user still find each other and
// the document locks hold. A user without a home of their own (a service
// account's /nonexistent, a home the user cannot write in) passes over to
// the next free name in /tmp, /tmp/kav-UID.2, which every copy of theirs
// finds the same way. Where no place is left, the check for other copies
// cannot be made: the copy does not start (unless /MULT asks). Played as
// root with a spare user number that has no /run/user folder.
TEST(UserFolders, AnotherUsersTemporaryFolderSendsTheLocksHome)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user can be played only as root here";
    constexpr uid_t kOther = 4243;
    // A user number of this test run alone: /tmp/kav-UID is the machine's.
    const uid_t user = 200000 + static_cast<uid_t>(::getpid() % 100000);
    const fs::path taken = "/tmp/kav-" + std::to_string(user);
    std::error_code ec;
    fs::remove_all(taken, ec);
    ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0);
    ASSERT_EQ(::chown(taken.c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chmod(taken.c_str(), 0777), 0);
    // The user's home must be one the user reaches: not below a private
    // temporary folder.
    std::string pattern =
        (testing::OtherUsersReach(fs::temp_directory_path() / "x") ? fs::temp_directory_path() : fs::path("/tmp")) /
        "kav-home-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    ::chmod(root.c_str(), 0755);
    const fs::path home = root / "home";
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), user, user), 0);
    const fs::path closed = root / "closed";
    fs::create_directory(closed);
    ::chmod(closed.c_str(), 0755);

    // Each check in a process of that user; what failed is said on stderr.
    const auto asTheUser = [&](const fs::path& homeFolder, const std::function<std::string()>& check) {
        if (::setgid(user) != 0 || ::setuid(user) != 0)
            std::_Exit(3);
        for (const char* name : {"KAV_RUNTIME_DIR", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_CONFIG_HOME"})
            unsetenv(name);
        setenv("HOME", homeFolder.c_str(), 1);
        const std::string failed = check();
        std::fputs(failed.empty() ? "all held\n" : failed.c_str(), stderr);
        std::_Exit(0);
    };
    // The locks work where the runtime folder is: private, two copies find
    // each other, a document open in one is locked against the other.
    const auto locksHold = [&](const std::string& folder) -> std::string {
        if (UserRuntimeFolder() != folder)
            return "the runtime folder is " + UserRuntimeFolder() + "\n";
        if (const std::string why = RuntimeFolderRefusal(); !why.empty())
            return "refused: " + why + "\n";
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || (st.st_mode & 07777) != 0700)
            return "the runtime folder is not private\n";
        RunningCopyLocks first(UserRuntimeFolder()), second(UserRuntimeFolder());
        const auto start = [](RunningCopyLocks& locks) {
            const bool goOn = CheckOtherRunningCopies({}, locks, [] { return true; });
            return goOn ? ApplicationTitle : "refused: " + locks.Refusal();
        };
        if (const std::string t = start(first); t != "KAV")
            return "the first copy is " + t + "\n";
        if (const std::string t = start(second); t != "KAV(2)")
            return "the second copy is " + t + "\n";
        DocumentLock mine, theirs;
        const std::string doc = (fs::path(folder) / "p.kav").string();
        if (!mine.Acquire(doc) || !mine.Held() || theirs.Acquire(doc))
            return "the document lock does not hold\n";
        return {};
    };
    const fs::path next = taken.string() + ".2";
    for (const fs::path& homeless : {fs::path("/nonexistent"), closed}) {
        SCOPED_TRACE(homeless);
        fs::remove_all(next, ec);
        EXPECT_EXIT(asTheUser(homeless, [&] { return locksHold((next / "run" / "kav").string()); }),
                    ::testing::ExitedWithCode(0), "^all held\n$");
    }
    fs::remove_all(next, ec);
    EXPECT_EXIT(asTheUser(home, [&] { return locksHold((home / ".cache/kav/run").string()); }),
                ::testing::ExitedWithCode(0), "^all held\n$");
    // No place at all: a home the user cannot write, and every name in /tmp
    // taken by the other user.
    for (int n = 2; n <= 10; ++n) {
        const fs::path other = taken.string() + "." + std::to_string(n);
        fs::remove_all(other, ec);
        ASSERT_EQ(::mkdir(other.c_str(), 0777), 0);
        ASSERT_EQ(::chown(other.c_str(), kOther, kOther), 0);
    }
    EXPECT_EXIT(asTheUser(closed,
                          [&]() -> std::string {
                              RunningCopyLocks locks(UserRuntimeFolder());
                              if (CheckOtherRunningCopies({}, locks, [] { return true; }))
                                  return "the copy started without its locks\n";
                              if (locks.Refusal() != "the folder " + taken.string() + ": it belongs to another user")
                                  return "the refusal says " + locks.Refusal() + "\n";
                              if (!CheckOtherRunningCopies({"/MULT"}, locks, [] { return true; }))
                                  return "/MULT did not start\n";
                              return {};
                          }),
                ::testing::ExitedWithCode(0), "^all held\n$");
    for (int n = 2; n <= 10; ++n)
        fs::remove_all(taken.string() + "." + std::to_string(n), ec);
    fs::remove_all(taken, ec);
    fs::remove_all(root, ec);
}

// The runtime folder is checked on its whole path, as kav-send checks it:
// a link on the way that another user planted in a shared folder, a folder
// above it of another user, or one that others can write without the sticky
// bit would let another user move the locks and the socket. Such a folder is
// refused, and a copy does not start without /MULT.
TEST(UserFolders, TheRuntimeFolderIsCheckedOnItsWholePath)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders and links of another user can be made only as root here";
    constexpr uid_t kOther = 4243;
    std::string pattern = (fs::temp_directory_path() / "kav-runtime-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    ::chmod(root.c_str(), 0755);
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    fs::create_directory(shared / "real");
    fs::create_symlink(shared / "real", shared / "planted");
    ASSERT_EQ(::lchown((shared / "planted").c_str(), kOther, kOther), 0);
    fs::create_directory(root / "others");
    ASSERT_EQ(::chown((root / "others").c_str(), kOther, kOther), 0);
    fs::create_directory(root / "open");
    ::chmod((root / "open").c_str(), 0777);
    fs::create_directory(root / "mine");
    ::chmod((root / "mine").c_str(), 0755);

    struct Case {
        fs::path named;      // KAV_RUNTIME_DIR
        std::string reason;  // empty: used
    };
    const Case cases[] = {
        {shared / "planted", "the symbolic link " + (shared / "planted").string() +
                                 " belongs to another user and lies in a folder that others can write"},
        {root / "others", "the folder " + (root / "others").string() + " belongs to another user"},
        {root / "open", "the folder " + (root / "open").string() + " can be written by others"},
        {root / "mine", ""},
    };
    Environment env;
    for (const Case& c : cases) {
        env.Set("KAV_RUNTIME_DIR", c.named.c_str());
        const std::string folder = (c.named / "kav").string();
        const std::string refusal = c.reason.empty() ? "" : "the folder " + folder + ": " + c.reason;
        EXPECT_EQ(RuntimeFolderRefusal(), refusal) << c.named;
        EXPECT_EQ(RuntimeFolderPathRefusal(UserRuntimeFolder()), c.reason) << c.named;
        RunningCopyLocks locks(UserRuntimeFolder());
        const bool started = CheckOtherRunningCopies({}, locks, [] { return true; });
        EXPECT_EQ(started, c.reason.empty()) << c.named;
        if (!c.reason.empty()) {
            EXPECT_EQ(locks.Refusal(), refusal) << c.named;
            EXPECT_TRUE(CheckOtherRunningCopies({"/MULT"}, locks, [] { return true; }));
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

// A file system without locks (flock answers ENOLCK, as some network file
// systems do) is said to be one: never "another copy is running" or "open
// in another copy". The copy does not start without its check (unless
// /MULT), and a document opens unlocked, with the reason.
TEST(UserFolders, WithoutLocksTheFileSystemIsSaidToHaveNone)
{
    std::string pattern = (fs::temp_directory_path() / "kav-nolocks-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    EXPECT_EXIT(
        {
            setenv("KAV_RUNTIME_DIR", root.c_str(), 1);
            const std::string folder = UserRuntimeFolder();
            if (!RuntimeFolderRefusal().empty() || !FailSystemCalls({SYS_flock}, ENOLCK))
                std::_Exit(3);
            const std::string why = "the folder " + folder +
                                    ": locks are not available on its file system (No locks available)";
            std::string failed;
            RunningCopyLocks locks(folder);
            if (CheckOtherRunningCopies({}, locks, [] { return true; }))
                failed += "the copy started as " + ApplicationTitle + "\n";
            if (locks.Refusal() != why)
                failed += "the copy's refusal says " + locks.Refusal() + "\n";
            DocumentLock lock;
            if (!lock.Acquire((root / "p.kav").string()) || lock.Held())
                failed += "the document was taken for open elsewhere, or locked\n";
            if (lock.Unavailable() != why)
                failed += "the document lock says " + lock.Unavailable() + "\n";
            std::fputs(failed.empty() ? "all held\n" : failed.c_str(), stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^all held\n$");
    std::error_code ec;
    fs::remove_all(root, ec);
}

// A document's lock follows the file, not the path: the same document
// through a link to its folder, or through a second mount of its folder (a
// bind mount), is locked against a second copy, and stays locked while
// saves replace the document's file.
TEST(UserFolders, ADocumentIsLockedByItsFolderAndNameWhateverThePath)
{
    std::string pattern = (fs::temp_directory_path() / "kav-doclock-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    Environment env;
    env.Set("KAV_RUNTIME_DIR", (root / "run").c_str());
    fs::create_directories(root / "docs");
    fs::create_directories(root / "second");
    fs::create_symlink(root / "docs", root / "linked");
    const std::string doc = (root / "docs" / "p.kav").string();
    {
        std::FILE* f = std::fopen(doc.c_str(), "w");
        std::fclose(f);
    }
    DocumentLock first, second;
    ASSERT_TRUE(first.Acquire(doc));
    ASSERT_TRUE(first.Held());
    EXPECT_FALSE(second.Acquire((root / "linked" / "p.kav").string()));
    // Saves put a new file under the name: the lock holds.
    for (int save = 0; save < 3; ++save) {
        FileError error;
        ASSERT_TRUE(SaveFileAtomically(doc, reinterpret_cast<const std::uint8_t*>("saved"), 5, error));
        EXPECT_FALSE(second.Acquire(doc)) << save;
    }
    EXPECT_EQ(DocumentLockKey(doc), DocumentLockKey((root / "linked" / "p.kav").string()));
    EXPECT_NE(DocumentLockKey(doc), DocumentLockKey((root / "docs" / "q.kav").string()));

    // Through a bind mount of its folder, in a process with mounts of its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!PrivateMounts() || !BindMount((root / "docs").string(), (root / "second").string()))
            std::_Exit(77);
        DocumentLock other;
        std::_Exit(other.Acquire((root / "second" / "p.kav").string()) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    first.Release();
    std::error_code ec;
    fs::remove_all(root, ec);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "a folder cannot be mounted twice for a test here (needs root and mount namespaces)";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second path opened the locked document";
}

// A lock is of the folder that held the document, not of a number the file
// system gives out again: when another copy still holds the lock of a
// document whose folder was removed, a new folder that gets the same inode
// is another folder, and its document of the same name opens.
TEST(UserFolders, ANewFolderWithARemovedFoldersInodeIsNotLocked)
{
    std::string pattern = (fs::temp_directory_path() / "kav-doclock-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    Environment env;
    env.Set("KAV_RUNTIME_DIR", (root / "run").c_str());
    fs::create_directories(root / "run");
    fs::create_directories(root / "old");
    struct stat old {};
    ASSERT_EQ(::stat((root / "old").c_str(), &old), 0);
    const std::string oldDoc = (root / "old" / "p.kav").string();
    DocumentLock first;
    ASSERT_TRUE(first.Acquire(oldDoc));
    fs::remove_all(root / "old");
    // The file system hands the inode out again, mostly at once.
    bool reused = false;
    for (int attempt = 0; attempt < 200 && !reused; ++attempt) {
        const fs::path folder = root / ("new" + std::to_string(attempt));
        fs::create_directories(folder);
        struct stat now {};
        ASSERT_EQ(::stat(folder.c_str(), &now), 0);
        if (now.st_ino == old.st_ino && now.st_dev == old.st_dev) {
            fs::rename(folder, root / "old");
            reused = true;
        }
    }
    if (!reused) {
        first.Release();
        std::error_code ec;
        fs::remove_all(root, ec);
        GTEST_SKIP() << "this file system did not give the removed folder's inode out again";
    }
    {
        std::FILE* f = std::fopen(oldDoc.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    DocumentLock second;
    EXPECT_TRUE(second.Acquire(oldDoc)) << "the new folder's document was taken as the removed one's";
    second.Release();
    first.Release();
    std::error_code ec;
    fs::remove_all(root, ec);
}

// A second hard link of the open document, in another folder, is the same
// document: a second copy that opens it finds the lock. A save puts a new
// file under the name, which the lock follows: the old link is then another
// file, and a hard link of the new one is found again.
TEST(UserFolders, AHardLinkOfTheOpenDocumentFindsItsLock)
{
    std::string pattern = (fs::temp_directory_path() / "kav-hardlink-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    Environment env;
    env.Set("KAV_RUNTIME_DIR", (root / "run").c_str());
    fs::create_directories(root / "docs");
    fs::create_directories(root / "snap");
    const std::string doc = (root / "docs" / "calc.kav").string();
    const std::string snap = (root / "snap" / "calc.kav").string();
    FileError error;
    ASSERT_TRUE(SaveFileAtomically(doc, reinterpret_cast<const std::uint8_t*>("first"), 5, error));
    ASSERT_EQ(::link(doc.c_str(), snap.c_str()), 0);  // ln calc.kav snap/calc.kav (cp -al)
    DocumentLock first, second;
    ASSERT_TRUE(first.Acquire(doc));
    EXPECT_FALSE(second.Acquire(snap));
    EXPECT_FALSE(second.Acquire((root / "docs" / "calc.kav").string()));
    // The other way round: opened by its second link, found by the first.
    {
        DocumentLock byLink, byName;
        first.Release();
        ASSERT_TRUE(byLink.Acquire(snap));
        EXPECT_FALSE(byName.Acquire(doc));
    }
    ASSERT_TRUE(first.Acquire(doc));
    // A save replaces the file: the snapshot keeps the old one, no longer
    // the document; a hard link of the new file is.
    ASSERT_TRUE(SaveFileAtomically(doc, reinterpret_cast<const std::uint8_t*>("second"), 6, error));
    first.Follow(doc);
    EXPECT_TRUE(second.Acquire(snap));
    second.Release();
    const std::string again = (root / "snap" / "again.kav").string();
    ASSERT_EQ(::link(doc.c_str(), again.c_str()), 0);
    EXPECT_FALSE(second.Acquire(again));
    first.Release();
    EXPECT_TRUE(second.Acquire(again));
    second.Release();
    std::error_code ec;
    fs::remove_all(root, ec);
}

TEST(UserFolders, FoldersAreMadePrivateAndAForeignOneIsRefused)
{
    std::string pattern = (fs::temp_directory_path() / "kav-folders-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;

    // Made with their parents, each private from the start.
    const fs::path made = root / "state" / "kav";
    ASSERT_TRUE(EnsureFolder(made.string()));
    EXPECT_EQ(Mode(root / "state"), 0700u);
    EXPECT_EQ(Mode(made), 0700u);

    // The program's folder made open by hand becomes private again.
    const fs::path open = root / "config" / "kav";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0755);
    ASSERT_TRUE(EnsureFolder(open.string()));
    EXPECT_EQ(Mode(open), 0700u);

    // A folder of another user is no place for this user's files.
    if (::geteuid() == 0) {
        const fs::path foreign = root / "foreign" / "kav";
        fs::create_directories(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 4321, 4321), 0);
        // Refused, and said: the program goes on without its files there.
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(EnsureFolder(foreign.string()));
        EXPECT_FALSE(EnsureFolder(foreign.string()));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "KAV cannot use the folder " + foreign.string() +
                      ": it belongs to another user.  It goes on without the files it keeps there.\n");
    }
    // Nor is a file where the folder should be.
    std::FILE* f = std::fopen((root / "plain").c_str(), "w");
    std::fclose(f);
    EXPECT_FALSE(EnsureFolder((root / "plain").string()));
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace
} // namespace kav
