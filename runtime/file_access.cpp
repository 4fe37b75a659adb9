#include "runtime/file_access.h"

#include "runtime/error_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kav {
namespace {

constexpr int kMaxLinkHops = 40;
// A temporary file younger than this is never taken for a stale one: its
// writer may not have locked it yet.
constexpr time_t kStaleAfterSeconds = 2;

FileError Refused(FileError::Kind kind)
{
    FileError e;
    e.kind = kind;
    return e;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// FNV-1a: a short, stable tag of a file name.
std::uint32_t NameTag(const std::string& name)
{
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kLetterCount = sizeof kLetters - 1;
constexpr std::size_t kRandomLength = 8;
constexpr std::size_t kCheckLength = 4;
constexpr char kTemporaryEnd[] = ".tmp";

std::string RandomPart()
{
    unsigned char raw[kRandomLength] = {};
    if (getrandom(raw, sizeof raw, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof raw)) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        std::uint64_t seed = static_cast<std::uint64_t>(ts.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 20);
        for (unsigned char& c : raw) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            c = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string out;
    for (const unsigned char c : raw)
        out += kLetters[c % kLetterCount];
    return out;
}

// The check characters that follow the random part: a file a person named
// after the pattern of the temporaries is not taken for one of them.
std::string CheckPart(const std::string& prefix, const std::string& random)
{
    std::uint32_t h = NameTag(prefix + random + "/kav-save");
    std::string out;
    for (std::size_t i = 0; i < kCheckLength; ++i) {
        out += kLetters[h % kLetterCount];
        h /= kLetterCount;
    }
    return out;
}

bool IsSaveTemporaryName(const std::string& name, const std::string& prefix)
{
    const std::size_t endLength = sizeof kTemporaryEnd - 1;
    if (name.size() != prefix.size() + kRandomLength + kCheckLength + endLength || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - endLength, endLength, kTemporaryEnd) != 0)
        return false;
    const std::string random = name.substr(prefix.size(), kRandomLength);
    if (random.find_first_not_of(kLetters) != std::string::npos)
        return false;
    return name.compare(prefix.size() + kRandomLength, kCheckLength, CheckPart(prefix, random)) == 0;
}

// Removes the temporary files that killed saves of the same file left: only
// a name of the temporaries' exact form, never a name the user gave, a
// plain file of the user with no second name, nobody holding it locked (a
// save under way holds its own) and older than a save just starting.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix,
                            const std::vector<std::string>& named)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsSaveTemporaryName(name, prefix))
            continue;
        const std::string path = Join(folder, name);
        if (std::find(named.begin(), named.end(), path) != named.end())
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        struct stat now_there {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
            now - st.st_mtime >= kStaleAfterSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &now_there) == 0 && now_there.st_dev == st.st_dev && now_there.st_ino == st.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// The process's umask, read without changing it where the system tells it.
mode_t CurrentUmask()
{
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A link another user could have put there: not the user's or root's, in a
// folder that someone else may write (its group or everybody, or its owner
// when that is another user).
bool MayFollowLink(const std::string& link, const struct stat& linkStat)
{
    const uid_t me = ::geteuid();
    if (linkStat.st_uid == me || linkStat.st_uid == 0)
        return true;
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0)
        return false;
    return (folder.st_uid == me || folder.st_uid == 0) && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, int& error)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

template <typename Buffer>
bool ReadBounded(const std::string& path, std::uint64_t maxBytes, Buffer& out, FileError& error)
{
    out.clear();
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(path, error, &size);
    if (fd < 0)
        return false;
    if (size > maxBytes) {
        ::close(fd);
        error = Refused(FileError::Kind::TooLarge);
        error.limit = maxBytes;
        return false;
    }
    out.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = FileError::FromErrno(errno);
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0)
            break;
        // A file that grows while it is read is held to the same bound.
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            out.clear();
            error = Refused(FileError::Kind::TooLarge);
            error.limit = maxBytes;
            return false;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    error = FileError{};
    return true;
}

std::string LimitText(std::uint64_t limit)
{
    if (limit >= (std::uint64_t{1} << 20) && limit % (std::uint64_t{1} << 20) == 0)
        return std::to_string(limit >> 20) + " MB";
    return std::to_string(limit) + " bytes";
}

} // namespace

FileError FileError::FromErrno(int error)
{
    FileError e;
    e.kind = error == EISDIR ? Kind::Folder : Kind::System;
    e.systemError = error;
    return e;
}

int FileError::IoCode() const
{
    switch (kind) {
    case Kind::None: return 0;
    case Kind::Folder: case Kind::NotRegular: case Kind::ForeignLink: return 5;
    case Kind::TooLarge: return 100;
    case Kind::System: break;
    }
    switch (systemError) {
    case EACCES: case EPERM: case EROFS: return 5;
    case ENOSPC: case EDQUOT: case EFBIG: return 101;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    default: return systemError > 0 ? systemError : 1;
    }
}

int OpenRegularFile(const std::string& path, FileError& error, std::uint64_t* size)
{
    // O_NONBLOCK: opening a named pipe without a writer, or a device, must
    // not wait; what was opened is looked at before a byte is read.
    int fd = -1;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = FileError::FromErrno(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = FileError::FromErrno(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = Refused(S_ISDIR(st.st_mode) ? FileError::Kind::Folder : FileError::Kind::NotRegular);
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    error = FileError{};
    return fd;
}

bool ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes,
                     FileError& error)
{
    return ReadBounded(path, maxBytes, bytes, error);
}

bool ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& text, FileError& error)
{
    return ReadBounded(path, maxBytes, text, error);
}

bool ResolveSaveTarget(const std::string& path, std::string& target, FileError& error)
{
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = current;
            error = FileError{};
            return true;
        }
        if (!MayFollowLink(current, st)) {
            error = Refused(FileError::Kind::ForeignLink);
            error.link = current;
            return false;
        }
        std::string next(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), next.data(), next.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= next.size()) {
            error = FileError::FromErrno(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        next.resize(static_cast<std::size_t>(n));
        current = next.front() == '/' ? next : Join(FolderOf(current), next);
    }
    error = FileError::FromErrno(ELOOP);
    return false;
}

std::string SaveTemporaryPrefix(const std::string& base)
{
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", NameTag(base));
    return std::string(".kav-") + tag + "-";
}

std::string NewSaveTemporaryName(const std::string& base)
{
    const std::string prefix = SaveTemporaryPrefix(base);
    const std::string random = RandomPart();
    return prefix + random + CheckPart(prefix, random) + kTemporaryEnd;
}

bool SaveFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size, FileError& error)
{
    std::string target;
    if (!ResolveSaveTarget(path, target, error))
        return false;
    struct stat old {};
    bool exists = false;
    if (::lstat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            error = Refused(FileError::Kind::Folder);
            return false;
        }
        // Only plain files are replaced: never a pipe, a device or a socket
        // (nor a link that appeared since it was resolved).
        if (!S_ISREG(old.st_mode)) {
            error = Refused(FileError::Kind::NotRegular);
            return false;
        }
        exists = true;
    } else if (errno != ENOENT) {
        error = FileError::FromErrno(errno);
        return false;
    }
    // The mode the file ends with: the old file's, else what the umask leaves.
    const mode_t finalMode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());

    const std::string folder = FolderOf(target);
    const std::string base = BaseOf(target);
    RemoveStaleTemporaries(folder, SaveTemporaryPrefix(base), {path, target});

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = Join(folder, NewSaveTemporaryName(base));
        // Owner-only while the content arrives: someone watching the folder
        // must not open a private document before its mode is set.
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, finalMode & 0600);
        if (fd < 0 && errno != EEXIST && errno != EINTR) {
            error = FileError::FromErrno(errno);
            return false;
        }
    }
    if (fd < 0) {
        error = FileError::FromErrno(EEXIST);
        return false;
    }
    // Held while the file is written: a save that finds it locked knows it is no leftover.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const auto fail = [&](int systemError) {
        error = FileError::FromErrno(systemError);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    int writeError = 0;
    if (!WriteAll(fd, data, size, writeError))
        return fail(writeError);
    if (exists) {
        // The file keeps its group where the system lets the owner give it.
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not a member of the group: the file takes the user's group.
        }
    }
    // Widened to its final mode only now, just before it takes the name (and
    // after the group: a change of group may clear the set-group bit).
    if (::fchmod(fd, finalMode) != 0)
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        // The data reached the disk (fsync); the name is in place.
    }
    // The rename itself reaches the disk with its folder.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    error = FileError{};
    return true;
}

std::string FileErrorText(const std::string& path, const FileError& error, bool writing)
{
    switch (error.kind) {
    case FileError::Kind::None:
        return {};
    case FileError::Kind::Folder:
        return path + " is a folder, not a file.";
    case FileError::Kind::NotRegular:
        return path + " is not a regular file (a pipe, a device or a socket) and is not " +
               (writing ? "replaced." : "read.");
    case FileError::Kind::TooLarge:
        return path + " is larger than the " + LimitText(error.limit) + " such a file can hold; it is not read.";
    case FileError::Kind::ForeignLink:
        return path + (writing ? " could not be saved: " : " could not be read: ") + "the symbolic link " + error.link +
               " belongs to another user and lies in a folder that others can write; such a link is not followed.";
    case FileError::Kind::System:
        break;
    }
    return path + (writing ? " could not be saved: " : " could not be read: ") + std::strerror(error.systemError) +
           ".";
}

void ReportFileError(const std::string& path, const FileError& error, bool writing)
{
    ShowMessageBox(FileErrorText(path, error, writing), 0, true);
}

} // namespace kav
