#include "runtime/file_access.h"

#include "runtime/text_utils.h"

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
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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
void RemoveStaleTemporaries(int folderFd, const std::string& folder, const std::string& prefix,
                            const std::vector<std::string>& named)
{
    const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsSaveTemporaryName(name, prefix))
            continue;
        if (std::find(named.begin(), named.end(), Join(folder, name)) != named.end())
            continue;
        const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        struct stat now_there {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
            now - st.st_mtime >= kStaleAfterSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, name.c_str(), &now_there, AT_SYMLINK_NOFOLLOW) == 0 &&
            now_there.st_dev == st.st_dev && now_there.st_ino == st.st_ino)
            ::unlinkat(folderFd, name.c_str(), 0);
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

// Whether the open fd lies on one of the kernel's own file systems.
bool OnKernelFileSystem(int fd);

// LinkMayBeFollowed for a link found in the folder open as folderFd.
bool MayFollowLink(int folderFd, const struct stat& linkStat)
{
    struct stat folder {};
    if (::fstat(folderFd, &folder) != 0)
        return linkStat.st_uid == ::geteuid() || linkStat.st_uid == 0;
    return LinkMayBeFollowed(::geteuid(), linkStat.st_uid, folder.st_uid, folder.st_mode);
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// The parts of a path, in order: empty parts and "." left out.
void PushParts(const std::string& path, std::vector<std::string>& parts)
{
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            found.push_back(part);
        start = end + 1;
    }
    // parts is read from its back.
    parts.insert(parts.end(), found.rbegin(), found.rend());
}

// Walks to the folder of the file that a save of path writes, one folder at
// a time from the root, every folder opened without following a link:
// each symbolic link met on the way (also in the folder part, and the file
// itself) is read and followed by hand, and only when MayFollowLink allows
// it. Nothing on the way can then be swapped for a link between this check
// and the writing: the save works in the folder it holds open.
//
// A reader passes kernelLink: a link at the end of the path that lies on one
// of the kernel's file systems (/proc/self/fd/0, which /dev/stdin leads to)
// names an open file, not a path, and is left for the system to follow
// (kernelLink set); nobody can plant a link there.
bool WalkToSaveTarget(const std::string& path, Descriptor& folderFd, std::string& folder, std::string& name,
                      FileError& error, bool* kernelLink = nullptr)
{
    if (kernelLink)
        *kernelLink = false;
    if (path.empty()) {
        error = FileError::FromErrno(ENOENT);
        return false;
    }
    std::string start = path;
    if (start.front() != '/') {
        std::string here(PATH_MAX, '\0');
        if (!::getcwd(here.data(), here.size())) {
            error = FileError::FromErrno(errno);
            return false;
        }
        here.resize(std::strlen(here.c_str()));
        start = here + "/" + start;
    }
    std::vector<std::string> parts;
    PushParts(start, parts);
    const auto root = [&] {
        folderFd.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        folder = "/";
        return folderFd.Get() >= 0;
    };
    if (!root()) {
        error = FileError::FromErrno(errno);
        return false;
    }
    int hops = 0;
    while (!parts.empty()) {
        const std::string part = parts.back();
        parts.pop_back();
        const bool last = parts.empty();
        if (part == "..") {
            // The folder above the one reached, as the system takes "..".
            const int up = ::openat(folderFd.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) {
                error = FileError::FromErrno(errno);
                return false;
            }
            folderFd.Reset(up);
            folder = FolderOf(folder);
            if (last)
                break;
            continue;
        }
        struct stat st {};
        if (::fstatat(folderFd.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                name = part;
                error = FileError{};
                return true;
            }
            error = FileError::FromErrno(errno);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            if (kernelLink && last && OnKernelFileSystem(folderFd.Get())) {
                *kernelLink = true;
                name = part;
                error = FileError{};
                return true;
            }
            if (!MayFollowLink(folderFd.Get(), st)) {
                error = Refused(FileError::Kind::ForeignLink);
                error.link = Join(folder, part);
                return false;
            }
            if (++hops > kMaxLinkHops) {
                error = FileError::FromErrno(ELOOP);
                return false;
            }
            std::string next(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(folderFd.Get(), part.c_str(), next.data(), next.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= next.size()) {
                error = FileError::FromErrno(n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG);
                return false;
            }
            next.resize(static_cast<std::size_t>(n));
            if (next.front() == '/' && !root()) {
                error = FileError::FromErrno(errno);
                return false;
            }
            PushParts(next, parts);
            continue;
        }
        if (last) {
            name = part;
            error = FileError{};
            return true;
        }
        if (!S_ISDIR(st.st_mode)) {
            error = FileError::FromErrno(ENOTDIR);
            return false;
        }
        const int down = ::openat(folderFd.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (down < 0) {
            // A link put there since the look above is not followed.
            error = FileError::FromErrno(errno == ELOOP ? ENOTDIR : errno);
            return false;
        }
        folderFd.Reset(down);
        folder = Join(folder, part);
    }
    // The path names a folder ("/", "..").
    error = Refused(FileError::Kind::Folder);
    return false;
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

// A save found another file under its name after the rename: what it wrote
// is kept under a new name beside it (another name for the written file
// while it still has one, else the bytes written again), and the error
// tells that name, or why nothing could be kept.
void KeepWrittenContent(int folderFd, const std::string& folder, const std::string& base, int writtenFd,
                        const SaveContent& content, FileError& error)
{
    const std::string prefix = base.substr(0, std::min<std::size_t>(base.size(), 200)) + ".kept-";
    const std::string self = "/proc/self/fd/" + std::to_string(writtenFd);
    int lastError = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string name = prefix + RandomPart();
        if (::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            error.kept = Join(folder, name);
            return;
        }
        if (errno == EEXIST)
            continue;
        // The written file has no name left: its bytes go to a new file.
        const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            lastError = errno;
            if (errno == EEXIST)
                continue;
            break;
        }
        const int writeError = content(fd);
        struct stat written {}, named {};
        const bool ok = writeError == 0 && ::fsync(fd) == 0 && ::fstat(fd, &written) == 0 &&
                        ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                        named.st_dev == written.st_dev && named.st_ino == written.st_ino;
        lastError = writeError != 0 ? writeError : errno;
        ::close(fd);
        if (ok) {
            error.kept = Join(folder, name);
            return;
        }
    }
    error.systemError = lastError != 0 ? lastError : EEXIST;
}

template <typename Buffer>
bool ReadBounded(const std::string& path, std::uint64_t maxBytes, Buffer& out, FileError& error)
{
    out.clear();
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(path, error, &size);
    if (fd < 0)
        return false;
    const auto tooLarge = [&] {
        out.clear();
        error = Refused(FileError::Kind::TooLarge);
        error.limit = maxBytes;
        return false;
    };
    if (size > maxBytes) {
        ::close(fd);
        return tooLarge();
    }
    out.reserve(static_cast<std::size_t>(size));
    bool grewPastBound = false;
    const bool read = ReadOpenFile(fd, size + kReadSizeMargin,
                                   [&](const char* data, std::size_t n) {
                                       // A file that grows while it is read is held to the same bound.
                                       if (out.size() + n > maxBytes) {
                                           grewPastBound = true;
                                           return false;
                                       }
                                       out.insert(out.end(), data, data + n);
                                       return true;
                                   },
                                   error);
    ::close(fd);
    if (grewPastBound)
        return tooLarge();
    if (!read) {
        out.clear();
        return false;
    }
    return true;
}

// Whether the open fd is a regular file (st then holds its status); a folder,
// device, pipe or socket, or a failed fstat, closes fd and says why.
bool KeepIfRegular(int fd, struct stat& st, FileError& error)
{
    if (::fstat(fd, &st) != 0) {
        error = FileError::FromErrno(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = Refused(S_ISDIR(st.st_mode) ? FileError::Kind::Folder : FileError::Kind::NotRegular);
        ::close(fd);
        return false;
    }
    return true;
}

// configfs, which <linux/magic.h> does not name.
constexpr std::uint64_t kConfigFsMagic = 0x62656570;

// The kernel's own file systems, whose files tell nothing by their size.
bool IsKernelFileSystem(std::uint64_t type)
{
    switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case kConfigFsMagic:
    case BPF_FS_MAGIC:
        return true;
    default:
        return false;
    }
}

bool OnKernelFileSystem(int fd)
{
    struct statfs where {};
    return ::fstatfs(fd, &where) == 0 && IsKernelFileSystem(static_cast<std::uint64_t>(where.f_type));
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
    case Kind::Folder: case Kind::NotRegular: case Kind::ForeignLink: case Kind::Replaced:
    case Kind::TemporaryGone: case Kind::ForeignFile: case Kind::SecondName: case Kind::KernelFile:
    case Kind::BrokenLink: return 5;
    case Kind::TooLarge: case Kind::Grew: return 100;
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

bool LinkMayBeFollowed(uid_t user, uid_t linkOwner, uid_t folderOwner, mode_t folderMode)
{
    if (linkOwner == user || linkOwner == 0)
        return true;
    return (folderOwner == user || folderOwner == 0) && (folderMode & (S_IWGRP | S_IWOTH)) == 0;
}

int OpenRegularFile(const std::string& path, FileError& error, std::uint64_t* size)
{
    // The save's walk: a link that a save would not follow is not read
    // through either, nor one put on the way while the file is opened.
    Descriptor folderFd;
    std::string folder, name;
    bool kernelLink = false;
    int fd = -1;
    if (WalkToSaveTarget(path, folderFd, folder, name, error, &kernelLink)) {
        // O_NONBLOCK: opening a named pipe without a writer, or a device, must
        // not wait; what was opened is looked at before a byte is read.
        do
            fd = ::openat(folderFd.Get(), name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (kernelLink ? 0 : O_NOFOLLOW));
        while (fd < 0 && errno == EINTR);
        // ELOOP: a link put at the name since the walk looked is not followed.
        if (fd < 0)
            error = FileError::FromErrno(errno);
    }
    if (fd < 0) {
        // A link that leads nowhere is there: it is no missing file.
        struct stat link {};
        if (error.kind == FileError::Kind::System && error.systemError == ENOENT && ::lstat(path.c_str(), &link) == 0 &&
            S_ISLNK(link.st_mode)) {
            error = Refused(FileError::Kind::BrokenLink);
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            error.link = n > 0 ? target.substr(0, static_cast<std::size_t>(n)) : std::string();
        }
        return -1;
    }
    struct stat st {};
    if (!KeepIfRegular(fd, st, error))
        return -1;
    if (OnKernelFileSystem(fd)) {
        error = Refused(FileError::Kind::KernelFile);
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

bool ReadOpenFile(int fd, std::uint64_t limit, const std::function<bool(const char* data, std::size_t size)>& take,
                  FileError& error)
{
    error = FileError{};
    std::vector<char> buffer(std::size_t{1} << 16);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = FileError::FromErrno(errno);
            return false;
        }
        if (n == 0)
            return true;
        total += static_cast<std::uint64_t>(n);
        if (total > limit) {
            error = Refused(FileError::Kind::Grew);
            error.limit = limit > kReadSizeMargin ? limit - kReadSizeMargin : 0;
            return false;
        }
        if (!take(buffer.data(), static_cast<std::size_t>(n)))
            return true;
    }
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
    Descriptor folderFd;
    std::string folder, name;
    if (!WalkToSaveTarget(path, folderFd, folder, name, error))
        return false;
    target = Join(folder, name);
    return true;
}

int OpenForAppend(const std::string& path, FileError& error)
{
    Descriptor folderFd;
    std::string folder, name;
    if (!WalkToSaveTarget(path, folderFd, folder, name, error))
        return -1;
    const int fd = ::openat(folderFd.Get(), name.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = FileError::FromErrno(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = Refused(S_ISDIR(st.st_mode) ? FileError::Kind::Folder : FileError::Kind::NotRegular);
        return -1;
    }
    // An addition changes the file itself, a save only the name: where
    // others may write the folder, what a save would not touch is not added
    // to either.
    struct stat at {};
    const uid_t me = ::geteuid();
    if (::fstat(folderFd.Get(), &at) == 0 &&
        ((at.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (at.st_uid != me && at.st_uid != 0))) {
        FileError::Kind refusal = FileError::Kind::None;
        if ((at.st_mode & S_ISVTX) != 0 && st.st_uid != me)
            refusal = FileError::Kind::ForeignFile;
        else if (st.st_nlink > 1)
            refusal = FileError::Kind::SecondName;
        if (refusal != FileError::Kind::None) {
            ::close(fd);
            error = Refused(refusal);
            return -1;
        }
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    error = FileError{};
    return fd;
}

namespace {

// Cuts a file back to its length before a failed append.
void CutBack(int fd, off_t length)
{
    int cut = 0;
    do
        cut = ::ftruncate(fd, length);
    while (cut != 0 && errno == EINTR);
}

// Appends to fd, whose state before is given: all of it or, cut back,
// nothing.
bool AppendWhole(int fd, const struct stat& before, const char* data, std::size_t size, FileError& error)
{
    std::size_t done = 0;
    int failure = 0;
    while (done < size && failure == 0) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0)
            failure = ENOSPC;
        else if (errno != EINTR)
            failure = errno;
    }
    if (failure != 0) {
        if (done > 0)
            CutBack(fd, before.st_size);
        error = FileError::FromErrno(failure);
        return false;
    }
    error = FileError{};
    return true;
}

} // namespace

bool AppendToOpenFile(int fd, const char* data, std::size_t size, FileError& error)
{
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        error = FileError::FromErrno(errno);
        return false;
    }
    return AppendWhole(fd, before, data, size, error);
}

bool AppendToFile(const std::string& path, const char* data, std::size_t size, FileError& error)
{
    const int fd = OpenForAppend(path, error);
    if (fd < 0)
        return false;
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        error = FileError::FromErrno(errno);
        ::close(fd);
        return false;
    }
    if (!AppendWhole(fd, before, data, size, error)) {
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        // A file system that says only at the close that the data did not
        // go out (a network file system): the file is opened again to cut.
        const int failure = errno;
        FileError again;
        const int second = OpenForAppend(path, again);
        if (second >= 0) {
            struct stat now {};
            if (::fstat(second, &now) == 0 && now.st_dev == before.st_dev && now.st_ino == before.st_ino)
                CutBack(second, before.st_size);
            ::close(second);
        }
        error = FileError::FromErrno(failure);
        return false;
    }
    error = FileError{};
    return true;
}

int OpenSaveTargetForReading(const std::string& path, FileError& error)
{
    Descriptor folderFd;
    std::string folder, name;
    if (!WalkToSaveTarget(path, folderFd, folder, name, error))
        return -1;
    int fd = -1;
    do
        fd = ::openat(folderFd.Get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ELOOP: a link put at the name since the walk looked is not followed.
        error = FileError::FromErrno(errno);
        return -1;
    }
    struct stat st {};
    if (!KeepIfRegular(fd, st, error))
        return -1;
    error = FileError{};
    return fd;
}

bool ReadSaveTarget(const std::string& path, std::uint64_t maxBytes, std::string& bytes, bool& exists,
                    FileError& error)
{
    bytes.clear();
    exists = false;
    const int fd = OpenSaveTargetForReading(path, error);
    if (fd < 0) {
        // Nothing there (nor any folder on the way): a save would make it.
        if (error.kind == FileError::Kind::System && error.systemError == ENOENT) {
            error = FileError{};
            return true;
        }
        return false;
    }
    Descriptor held(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = FileError::FromErrno(errno);
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        error = Refused(FileError::Kind::TooLarge);
        error.limit = maxBytes;
        return false;
    }
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = FileError::FromErrno(errno);
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            bytes.clear();
            error = Refused(FileError::Kind::TooLarge);
            error.limit = maxBytes;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    exists = true;
    error = FileError{};
    return true;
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

bool SaveFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size, FileError& error,
                        const SaveOptions& options)
{
    return SaveFileAtomically(
        path,
        [data, size](int fd) {
            int writeError = 0;
            return WriteAll(fd, data, size, writeError) ? 0 : writeError;
        },
        error, options);
}

int CopyDescriptorContent(int sourceFd, int targetFd)
{
    std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(sourceFd, buffer.data(), buffer.size(), at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        int writeError = 0;
        if (!WriteAll(targetFd, buffer.data(), static_cast<std::size_t>(n), writeError))
            return writeError;
        at += n;
    }
}

bool SaveFileAtomically(const std::string& path, const SaveContent& content, FileError& error,
                        const SaveOptions& options)
{
    Descriptor folderFd;
    std::string folder, base;
    if (!WalkToSaveTarget(path, folderFd, folder, base, error))
        return false;
    const std::string target = Join(folder, base);
    struct stat old {};
    bool exists = false;
    if (::fstatat(folderFd.Get(), base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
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
    // The mode the file ends with: the old file's, when it is the user's own
    // (never set-user or set-group: a save makes no program of a document),
    // else what the umask leaves, as for a new file: a file that another
    // user put there passes none of its bits, nor its group, to the user's.
    // A copy of another file (options.modeOf) takes that file's mode by the
    // same rule: a private document's copy is private too.
    struct stat model = old;
    bool haveModel = exists;
    bool copyOfModel = false;
    if (struct stat other {}; !options.modeOf.empty() && ::stat(options.modeOf.c_str(), &other) == 0 &&
                              S_ISREG(other.st_mode)) {
        model = other;
        haveModel = copyOfModel = true;
    }
    const bool own = haveModel && model.st_uid == ::geteuid();
    const mode_t fresh = 0666 & ~CurrentUmask();
    mode_t finalMode = own ? (model.st_mode & 0777) : fresh;
    // Another user's document: its copy is no wider than the document nor
    // than a new file.
    if (!own && copyOfModel)
        finalMode = model.st_mode & 0777 & fresh;
    if (options.executable)
        finalMode |= (finalMode & 0444) >> 2;
    if (options.ownerOnly)
        finalMode &= 0700;

    RemoveStaleTemporaries(folderFd.Get(), folder, SaveTemporaryPrefix(base), {path, target});

    std::string tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = NewSaveTemporaryName(base);
        // Owner-only while the content arrives: someone watching the folder
        // must not open a private document before its mode is set.
        fd = ::openat(folderFd.Get(), tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      finalMode & 0600);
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
    // Whether the temporary's name still holds the file written.
    const auto namedHere = [&](const std::string& name) {
        struct stat written {};
        struct stat named {};
        return ::fstat(fd, &written) == 0 && ::fstatat(folderFd.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               named.st_dev == written.st_dev && named.st_ino == written.st_ino;
    };
    const auto fail = [&](int systemError) {
        error = FileError::FromErrno(systemError);
        // Only the save's own file goes: in a folder where others may rename
        // files, something else may stand under its name by now.
        if (namedHere(tempName))
            ::unlinkat(folderFd.Get(), tempName.c_str(), 0);
        ::close(fd);
        return false;
    };
    if (const int writeError = content(fd); writeError != 0)
        return fail(writeError);
    if (own) {
        // The file keeps its group where the system lets the owner give it.
        if (::fchown(fd, static_cast<uid_t>(-1), model.st_gid) != 0) {
            // Not a member of the group: the file takes the user's group.
        }
    }
    // Widened to its final mode only now, just before it takes the name (and
    // after the group: a change of group may clear the set-group bit).
    if (::fchmod(fd, finalMode) != 0)
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::renameat(folderFd.Get(), tempName.c_str(), folderFd.Get(), base.c_str()) != 0) {
        const int renameError = errno;
        // Someone renamed the temporary file away (a folder others may
        // write, without the sticky bit): what was written is kept and named.
        if (renameError == ENOENT && !namedHere(tempName)) {
            error = Refused(FileError::Kind::TemporaryGone);
            KeepWrittenContent(folderFd.Get(), folder, base, fd, content, error);
            ::close(fd);
            return false;
        }
        return fail(renameError);
    }
    // The name must hold the file written: where others may rename what is
    // not theirs, the temporary can have been swapped for something else
    // (a link to another file) that the rename then put in place.
    if (!namedHere(base)) {
        error = Refused(FileError::Kind::Replaced);
        KeepWrittenContent(folderFd.Get(), folder, base, fd, content, error);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        // The data reached the disk (fsync); the name is in place.
    }
    // The rename itself reaches the disk with its folder.
    const int dirFd = ::openat(folderFd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    error = FileError{};
    return true;
}

std::string FileErrorReason(const FileError& error)
{
    switch (error.kind) {
    case FileError::Kind::None:
        return {};
    case FileError::Kind::Folder:
        return "it is a folder, not a file";
    case FileError::Kind::NotRegular:
        return "it is not a regular file (a pipe, a device or a socket)";
    case FileError::Kind::KernelFile:
        return "it is not a regular file (a file that the kernel makes, in /proc or /sys)";
    case FileError::Kind::BrokenLink:
        return "it is not a regular file: it is a symbolic link to " +
               (error.link.empty() ? "nothing" : TextNamingPath({}, error.link, {}, 80)) + ", which does not exist";
    case FileError::Kind::TooLarge:
        return "it is larger than the " + LimitText(error.limit) + " such a file can hold";
    case FileError::Kind::Grew:
        return "it gave more than its size of " + std::to_string(error.limit) +
               " bytes while it was read (a file that changes as it is read)";
    case FileError::Kind::ForeignLink:
        // The reason follows the file's name: the link gives way in its middle.
        return "the symbolic link " + TextNamingPath({}, error.link, {}, 80) +
               " belongs to another user and lies in a folder that others can write; such a link is not followed";
    case FileError::Kind::Replaced:
        return "another file took its name";
    case FileError::Kind::TemporaryGone:
        return "its temporary file was moved away while it was saved";
    case FileError::Kind::ForeignFile:
        return "it belongs to another user and lies in a shared folder where nobody may change another user's file";
    case FileError::Kind::SecondName:
        return "it has a second name (a hard link) and lies in a folder that others can write";
    case FileError::Kind::System:
        break;
    }
    return std::strerror(error.systemError);
}

std::string FileErrorText(const std::string& path, const FileError& error, bool writing)
{
    // The file is named first; a path too long for the message gives way
    // in its middle, and what follows it, the reason, stays whole.
    const auto named = [&path](const std::string& after) { return TextNamingPath({}, path, after); };
    switch (error.kind) {
    case FileError::Kind::None:
        return {};
    case FileError::Kind::KernelFile:
        return named(std::string() + " is not a regular file (a file that the kernel makes, in /proc or /sys) and is not " +
               (writing ? "replaced." : "read."));
    case FileError::Kind::BrokenLink:
        return named(std::string() + " is not a regular file: it is a symbolic link to " +
                     (error.link.empty() ? std::string("nothing") : TextNamingPath({}, error.link, {}, 80)) +
                     ", which does not exist.");
    case FileError::Kind::Grew:
        return named(std::string() + (writing ? " could not be saved: " : " could not be read: ") + FileErrorReason(error) + ".");
    case FileError::Kind::Folder:
        return named(std::string() + " is a folder, not a file.");
    case FileError::Kind::NotRegular:
        return named(std::string() + " is not a regular file (a pipe, a device or a socket) and is not " +
               (writing ? "replaced." : "read."));
    case FileError::Kind::TooLarge:
        return named(std::string() + " is larger than the " + LimitText(error.limit) + " such a file can hold; it is not read.");
    case FileError::Kind::ForeignLink:
        // The file itself is the link: named once. A link on the way to it
        // is named too, given way in its middle where it is long.
        return named(std::string() + (writing ? " could not be saved: " : " could not be read: ") +
                     (error.link == path ? std::string("it is a symbolic link that")
                                         : "the symbolic link " + TextNamingPath({}, error.link, {}, 80)) +
                     " belongs to another user and lies in a folder that others can write; such a link is not "
                     "followed.");
    case FileError::Kind::Replaced:
    case FileError::Kind::TemporaryGone:
        return named(std::string() + " could not be saved: " +
               (error.kind == FileError::Kind::Replaced
                    ? "another file took its name while it was saved"
                    : "its temporary file was moved away while it was saved") +
               " (someone else may rename files in its folder)." +
               (error.kept.empty() ? "  What was saved could not be kept: " + std::string(std::strerror(error.systemError)) + "."
                                   : "  What was saved is kept in " + TextNamingPath({}, error.kept, {}, 80) + "."));
    case FileError::Kind::ForeignFile:
        return named(std::string() + " could not be saved: it belongs to another user and lies in a shared folder (sticky) where "
                      "nobody may replace another user's file; nothing is added to it.");
    case FileError::Kind::SecondName:
        return named(std::string() + " could not be saved: it has a second name (a hard link) and lies in a folder that others can "
                      "write; an addition would change the file under its other name too, so nothing is added to it.");
    case FileError::Kind::System:
        break;
    }
    return named(std::string() + (writing ? " could not be saved: " : " could not be read: ") + std::strerror(error.systemError) +
           ".");
}

void ReportFileError(const std::string& path, const FileError& error, bool writing)
{
    ShowMessageBox(FileErrorText(path, error, writing), 0, true);
}

} // namespace kav
