#include "shell/user_folders.h"

#include "runtime/paths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kav {
namespace {

// Without any home folder: a folder of the user's own in the temporary
// folder ("kav-" and the user number), made private; never one that another
// user made first.
std::string PrivateFallbackFolder()
{
    return "/tmp/kav-" + std::to_string(::geteuid());
}

std::string FromEnvironment(const char* variable, const char* homeRelative)
{
    if (const char* value = std::getenv(variable); value && *value == '/')
        return JoinPath(value, "kav");
    const std::string home = UserHomeFolder();
    if (home.empty())
        return JoinPath(JoinPath(PrivateFallbackFolder(), homeRelative), "kav");
    return JoinPath(JoinPath(home, homeRelative), "kav");
}

// A folder this program may keep the user's files in: a folder of the
// user's own (in the shared temporary folder also no link to elsewhere),
// made private when asked.
bool UsableFolder(const std::string& folder, bool makePrivate, bool followLinks)
{
    struct stat st {};
    const int r = followLinks ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st);
    if (r != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if (makePrivate && (st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string UserConfigFolder()
{
    return FromEnvironment("XDG_CONFIG_HOME", ".config");
}

std::string UserStateFolder()
{
    return FromEnvironment("XDG_STATE_HOME", ".local/state");
}

std::string UserRuntimeFolder()
{
    if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && *value == '/')
        return JoinPath(value, "kav");
    return UserStateFolder();
}

bool EnsureFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    if (folder.empty())
        return false;
    // The private fallback itself is checked before anything goes into it:
    // a folder of that name made by someone else is refused.
    const std::string fallback = PrivateFallbackFolder();
    if (folder.rfind(fallback + "/", 0) == 0 || folder == fallback) {
        if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (!UsableFolder(fallback, true, false))
            return false;
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // Each folder made here is private from the start.
        fs::path made;
        for (const fs::path& part : fs::path(folder)) {
            made /= part;
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    // The program's own folder (ending in "kav") is the user's and private.
    return UsableFolder(folder, fs::path(folder).filename() == "kav", true);
}

} // namespace kav
