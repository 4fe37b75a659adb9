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
#include <system_error>
#include <unistd.h>

namespace kav {

std::string DocumentLockKey(const std::string& document)
{
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::absolute(document, ec), ec);
    if (ec)
        return document;
    // The folder by its device and inode, which every path to it shares (a
    // bind mount, a link), and the name in it: a save replaces the
    // document's own inode, never its folder's.
    struct stat folder {};
    if (::stat(real.parent_path().c_str(), &folder) != 0)
        return real.string();
    char id[64];
    std::snprintf(id, sizeof id, "%llx:%llx/", static_cast<unsigned long long>(folder.st_dev),
                  static_cast<unsigned long long>(folder.st_ino));
    return id + real.filename().string();
}

std::string DocumentLockPath(const std::string& document)
{
    // FNV-1a of the real path: one short name per document.
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : DocumentLockKey(document)) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "doc-%016llx.lock", static_cast<unsigned long long>(h));
    return JoinPath(UserRuntimeFolder(), name);
}

DocumentLock::~DocumentLock()
{
    Release();
}

DocumentLock::DocumentLock(DocumentLock&& other) noexcept
    : fd_(other.fd_), unavailable_(std::move(other.unavailable_)), key_(std::move(other.key_)),
      path_(std::move(other.path_))
{
    other.fd_ = -1;
}

DocumentLock& DocumentLock::operator=(DocumentLock&& other) noexcept
{
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        unavailable_ = std::move(other.unavailable_);
        key_ = std::move(other.key_);
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

bool DocumentLock::Acquire(const std::string& document)
{
    Release();
    unavailable_.clear();
    // Without the folder the start said so (a copy runs so only with /MULT).
    if (!RuntimeFolderRefusal().empty())
        return true;
    const std::string path = DocumentLockPath(document);
    const std::string folder = UserRuntimeFolder();
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            unavailable_ = "the lock file " + path + " cannot be made (" + std::strerror(errno) + ")";
            return true;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EINTR)
                continue;
            if (error == EWOULDBLOCK || error == EAGAIN)
                return false;
            // No lock can be had (ENOLCK on some network file systems):
            // nobody can tell whether another copy has it open.
            unavailable_ = LockFailureText(folder, error);
            return true;
        }
        // A lock file that its last holder removed meanwhile locks nothing:
        // the lock counts only on the file that stands under the name.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            fd_ = fd;
            key_ = DocumentLockKey(document);
            path_ = path;
            return true;
        }
        ::close(fd);
    }
    return true;
}

void DocumentLock::Release()
{
    if (fd_ < 0)
        return;
    // Removed while still held, so that no other copy takes a lock on a file
    // that is going.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    key_.clear();
    path_.clear();
}

} // namespace kav
