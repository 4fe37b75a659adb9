#include "shell/document_lock.h"

#include "shell/instances.h"
#include "shell/user_folders.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

namespace kav {

namespace {

// A file's or folder's identity: its device and inode, and where the file
// system keeps it its birth time, so that an inode used again (a folder
// removed while another copy still held the lock of a document in it, and
// a new one made) is another key. Empty when it cannot be looked at.
std::string IdentityOf(const char* path)
{
    struct statx x {};
    if (::statx(AT_FDCWD, path, 0, STATX_INO | STATX_BTIME, &x) != 0)
        return {};
    char id[96];
    if (x.stx_mask & STATX_BTIME)
        std::snprintf(id, sizeof id, "%llx:%llx:%llx:%llx",
                      static_cast<unsigned long long>(::makedev(x.stx_dev_major, x.stx_dev_minor)),
                      static_cast<unsigned long long>(x.stx_ino), static_cast<unsigned long long>(x.stx_btime.tv_sec),
                      static_cast<unsigned long long>(x.stx_btime.tv_nsec));
    else
        std::snprintf(id, sizeof id, "%llx:%llx",
                      static_cast<unsigned long long>(::makedev(x.stx_dev_major, x.stx_dev_minor)),
                      static_cast<unsigned long long>(x.stx_ino));
    return id;
}

} // namespace

std::string DocumentLockKey(const std::string& document)
{
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::absolute(document, ec), ec);
    if (ec)
        return document;
    // The folder by its identity, which every path to it shares (a bind
    // mount, a link), and the name in it: a save replaces the document's
    // own inode, never its folder's.
    const std::string folder = IdentityOf(real.parent_path().c_str());
    if (folder.empty())
        return real.string();
    return folder + "/" + real.filename().string();
}

std::string DocumentFileLockKey(const std::string& document)
{
    const std::string file = IdentityOf(document.c_str());
    return file.empty() ? std::string() : "file " + file;
}

namespace {

// FNV-1a of a key: one short name per document (or file).
std::string LockPathOfKey(const char* prefix, const std::string& key)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[48];
    std::snprintf(name, sizeof name, "%s-%016llx.lock", prefix, static_cast<unsigned long long>(h));
    return JoinPath(UserRuntimeFolder(), name);
}

// An exclusive lock on the lock file at path: the descriptor, -1 when
// another copy holds it (busy) or none can be had (why says so).
int TakeLockFile(const std::string& path, bool& busy, std::string& why)
{
    busy = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            why = "the lock file " + path + " cannot be made (" + std::strerror(errno) + ")";
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EINTR)
                continue;
            if (error == EWOULDBLOCK || error == EAGAIN) {
                busy = true;
                return -1;
            }
            // No lock can be had (ENOLCK on some network file systems):
            // nobody can tell whether another copy has it open.
            why = LockFailureText(UserRuntimeFolder(), error);
            return -1;
        }
        // A lock file that its last holder removed meanwhile locks nothing:
        // the lock counts only on the file that stands under the name.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    return -1;
}

// Removed while still held, so that no other copy takes a lock on a file
// that is going.
void ReleaseLockFile(int& fd, std::string& path)
{
    if (fd < 0)
        return;
    ::unlink(path.c_str());
    ::close(fd);
    fd = -1;
    path.clear();
}

} // namespace

std::string DocumentLockPath(const std::string& document)
{
    return LockPathOfKey("doc", DocumentLockKey(document));
}

DocumentLock::~DocumentLock()
{
    Release();
}

DocumentLock::DocumentLock(DocumentLock&& other) noexcept
    : fd_(other.fd_), fileFd_(other.fileFd_), unavailable_(std::move(other.unavailable_)),
      key_(std::move(other.key_)), fileKey_(std::move(other.fileKey_)), path_(std::move(other.path_)),
      filePath_(std::move(other.filePath_))
{
    other.fd_ = -1;
    other.fileFd_ = -1;
}

DocumentLock& DocumentLock::operator=(DocumentLock&& other) noexcept
{
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        fileFd_ = other.fileFd_;
        unavailable_ = std::move(other.unavailable_);
        key_ = std::move(other.key_);
        fileKey_ = std::move(other.fileKey_);
        path_ = std::move(other.path_);
        filePath_ = std::move(other.filePath_);
        other.fd_ = -1;
        other.fileFd_ = -1;
    }
    return *this;
}

bool DocumentLock::LockFile(const std::string& document)
{
    const std::string key = DocumentFileLockKey(document);
    if (key.empty())
        return true;
    std::string path = LockPathOfKey("file", key);
    bool busy = false;
    std::string why;
    const int fd = TakeLockFile(path, busy, why);
    if (busy)
        return false;
    if (fd >= 0) {
        fileFd_ = fd;
        fileKey_ = key;
        filePath_ = std::move(path);
    }
    return true;
}

bool DocumentLock::Acquire(const std::string& document)
{
    Release();
    unavailable_.clear();
    // Without the folder the start said so (a copy runs so only with /MULT).
    if (!RuntimeFolderRefusal().empty())
        return true;
    std::string path = DocumentLockPath(document);
    bool busy = false;
    const int fd = TakeLockFile(path, busy, unavailable_);
    if (busy)
        return false;
    if (fd < 0)
        return true;
    fd_ = fd;
    key_ = DocumentLockKey(document);
    path_ = std::move(path);
    // The same file by another name (a second hard link) is the same
    // document: open in the copy that holds its file.
    if (!LockFile(document)) {
        Release();
        return false;
    }
    return true;
}

void DocumentLock::Follow(const std::string& document)
{
    if (fd_ < 0)
        return;
    const std::string key = DocumentFileLockKey(document);
    if (key == fileKey_)
        return;
    ReleaseFile();
    // The file now at the name (this copy's save put it there): another copy
    // holding it could only have it open by another name, and keeps it.
    LockFile(document);
}

void DocumentLock::ReleaseFile()
{
    ReleaseLockFile(fileFd_, filePath_);
    fileKey_.clear();
}

void DocumentLock::Release()
{
    ReleaseFile();
    ReleaseLockFile(fd_, path_);
    key_.clear();
}

} // namespace kav
