#include "shell/user_folders.h"

#include "runtime/file_access.h"
#include "runtime/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kav {
namespace {

// Whether a folder of the user's own stands at path, or nothing does (the
// user may make it); a link, a file or another user's folder is neither.
bool OwnOrFree(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The places tried in the temporary folder, in order: "kav-" and the user
// number, then the same with ".2" to ".10".
constexpr int kTemporaryPlaces = 10;
std::string TemporaryPlace(int n)
{
    const std::string first = "/tmp/kav-" + std::to_string(::geteuid());
    return n == 1 ? first : first + "." + std::to_string(n);
}

// Without any home folder: a folder of the user's own in the temporary
// folder, made private; never one that another user made first. Another
// user's folder under the name (anybody may make one in /tmp) is passed
// over to the next name that is the user's or free, so that it cannot stop
// the user's runs; every copy of the user reads the same names in the same
// order and comes to the same folder. The first name when all are taken:
// its refusal then says why.
std::string PrivateFallbackFolder()
{
    for (int n = 1; n <= kTemporaryPlaces; ++n)
        if (OwnOrFree(TemporaryPlace(n)))
            return TemporaryPlace(n);
    return TemporaryPlace(1);
}

// A home folder that is the user's own folder (one that does not exist, as
// /nonexistent of a service account, or another user's, holds nothing of
// the user's).
bool UsableHome(const std::string& home)
{
    struct stat st {};
    return !home.empty() && ::stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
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

// Why a folder is no place for the user's files (empty when it is one): it
// must be a folder of the user's own (in the shared temporary folder also no
// link to elsewhere), made private when asked.
std::string FolderRefusal(const std::string& folder, bool makePrivate, bool followLinks)
{
    struct stat st {};
    const int r = followLinks ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st);
    if (r != 0)
        return std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    if (st.st_uid != ::geteuid())
        return "it belongs to another user";
    if (makePrivate && (st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return std::string("it cannot be made private: ") + std::strerror(errno);
    return {};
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
    // Named on purpose (tests, copies kept apart): that folder.
    if (const char* value = std::getenv("KAV_RUNTIME_DIR"); value && *value == '/')
        return JoinPath(value, "kav");
    // One place per user, whatever the session's variables: a run from cron
    // or su sees the locks of the desktop copy. The system's runtime folder
    // of the user when there is one, else a private folder of the user's in
    // the temporary folder.
    const std::string system = "/run/user/" + std::to_string(::geteuid());
    struct stat st {};
    if (::lstat(system.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
        return JoinPath(system, "kav");
    // Another user who made /tmp/kav-UID first would otherwise turn off the
    // locks and the socket: the user's home holds them then, and without a
    // home of the user's own (a service account's /nonexistent) the next
    // free place in /tmp does. The rule reads only what stands in /tmp and
    // at the home folder, so every copy of the user comes to the same folder.
    if (OwnOrFree(TemporaryPlace(1)))
        return JoinPath(JoinPath(TemporaryPlace(1), "run"), "kav");
    if (const std::string home = UserHomeFolder(); UsableHome(home))
        return JoinPath(home, ".cache/kav/run");
    return JoinPath(JoinPath(PrivateFallbackFolder(), "run"), "kav");
}

std::string RuntimeFolderRefusal()
{
    return EnsuredFolderRefusal(UserRuntimeFolder());
}

std::string RuntimeFolderPathRefusal(const std::string& folder)
{
    const uid_t me = ::geteuid();
    // Links on the way follow the rule of saves: the user's (or root's), or
    // in a folder nobody else can write.
    std::string resolved;
    FileError error;
    if (!ResolveSaveTarget(folder, resolved, error)) {
        if (error.kind == FileError::Kind::ForeignLink)
            return "the symbolic link " + error.link + " belongs to another user and lies in a folder that others can write";
        return error.kind == FileError::Kind::System && error.systemError == ENOENT ? std::string()
                                                                                      : FileErrorText(folder, error, false);
    }
    // The folder itself: the user's own, no link, written by nobody else.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode))
        return "the folder " + folder + " is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (st.st_uid != me)
        return "the folder " + folder + " belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "the folder " + folder + " can be written by others";
    // Every folder above it: root's or the user's, and written by nobody else
    // unless it keeps others from renaming what is not theirs (sticky, as /tmp).
    const auto above = [](const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    };
    for (std::string up = above(resolved);; up = above(up)) {
        if (::stat(up.c_str(), &st) != 0)
            return "the folder " + up + ": " + std::strerror(errno);
        if (st.st_uid != me && st.st_uid != 0)
            return "the folder " + up + " belongs to another user";
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
            return "the folder " + up + " can be written by others";
        if (up == "/" || up == ".")
            break;
    }
    return {};
}

std::string EnsuredFolderRefusal(const std::string& folder)
{
    namespace fs = std::filesystem;
    if (folder.empty())
        return "no folder: the user has no home folder";
    const auto refusal = [](const std::string& where, const std::string& why) {
        return "the folder " + where + ": " + why;
    };
    // The private fallback itself is checked before anything goes into it:
    // a folder of that name made by someone else is refused.
    const std::string fallback = PrivateFallbackFolder();
    if (folder.rfind(fallback + "/", 0) == 0 || folder == fallback) {
        if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
            return refusal(fallback, std::strerror(errno));
        if (const std::string why = FolderRefusal(fallback, true, false); !why.empty())
            return refusal(fallback, why);
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // Each folder made here is private from the start.
        fs::path made;
        for (const fs::path& part : fs::path(folder)) {
            made /= part;
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
                return refusal(folder, std::strerror(errno));
        }
    }
    // The program's own folders (ending in "kav", and the runtime folder)
    // are the user's and private.
    const bool runtime = folder == UserRuntimeFolder();
    const bool own = fs::path(folder).filename() == "kav" || runtime;
    if (const std::string why = FolderRefusal(folder, own, true); !why.empty())
        return refusal(folder, why);
    // The locks and the socket: on their whole path, as kav-send checks it,
    // so that no other user can move the folder that holds them.
    if (runtime)
        if (const std::string why = RuntimeFolderPathRefusal(folder); !why.empty())
            return refusal(folder, why);
    return {};
}

bool EnsureFolder(const std::string& folder)
{
    const std::string why = EnsuredFolderRefusal(folder);
    if (why.empty())
        return true;
    // Said once on the standard error stream: the program goes on without
    // what it keeps there (settings, the emergency save), and nobody would
    // learn of it otherwise.
    static std::mutex guard;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> lock(guard);
    if (said.insert(folder).second)
        std::cerr << "KAV cannot use " << why << ".  It goes on without the files it keeps there." << std::endl;
    return false;
}

} // namespace kav
