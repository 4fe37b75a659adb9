// The per-user folders: without HOME they are still the user's own, made
// private, and a folder that belongs to someone else is refused.
#include "runtime/paths.h"
#include "shell/user_folders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kav {
namespace {

namespace fs = std::filesystem;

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
