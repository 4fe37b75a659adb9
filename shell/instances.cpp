#include "shell/instances.h"

#include "documents/file_io.h"
#include "settings/shell_state.h"
#include "shell/command_line.h"
#include "shell/user_folders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace kav {
namespace {

int OpenLockFile(const std::string& path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// 0 when the exclusive lock was taken, EWOULDBLOCK when another copy holds
// it, else the system's reason (ENOLCK: the file system has no locks).
int TryExclusive(int fd)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno != EINTR)
            return errno == EAGAIN ? EWOULDBLOCK : errno;
    }
}

} // namespace

std::string LockFailureText(const std::string& folder, int error)
{
    if (error == ENOLCK)
        return "the folder " + folder + ": locks are not available on its file system (" + std::strerror(error) + ")";
    return "the folder " + folder + ": its lock files cannot be locked (" + std::strerror(error) + ")";
}

RunningCopyLocks::RunningCopyLocks(std::string folder) : folder_(std::move(folder)) {}

RunningCopyLocks::~RunningCopyLocks()
{
    Release();
}

void RunningCopyLocks::Release()
{
    if (numberFd_ >= 0)
        ::close(numberFd_);
    if (commonFd_ >= 0)
        ::close(commonFd_);
    numberFd_ = commonFd_ = -1;
}

int RunningCopyLocks::Acquire()
{
    Release();
    allTaken_ = false;
    refusal_ = EnsuredFolderRefusal(folder_);
    if (!refusal_.empty())
        return 0;
    const std::string common = JoinPath(folder_, "KAVApp.lock");
    commonFd_ = OpenLockFile(common);
    if (commonFd_ < 0) {
        refusal_ = "the lock file " + common + ": " + std::strerror(errno);
        return 0;
    }
    // Nobody else holds the common lock when this copy can take it alone. A
    // lock that the file system does not give tells nothing about other
    // copies: the check cannot be made, and says why.
    const int alone = TryExclusive(commonFd_);
    if (alone != 0 && alone != EWOULDBLOCK) {
        refusal_ = LockFailureText(folder_, alone);
        Release();
        return 0;
    }
    int shared = 0;
    while ((shared = ::flock(commonFd_, LOCK_SH)) != 0 && errno == EINTR) {
    }
    if (shared != 0) {
        refusal_ = LockFailureText(folder_, errno);
        Release();
        return 0;
    }
    if (alone == 0)
        return 1;
    for (int n = 2; n <= kMaxCopies; ++n) {
        const int fd = OpenLockFile(JoinPath(folder_, "KAVApp(" + std::to_string(n) + ").lock"));
        if (fd < 0)
            continue;
        const int taken = TryExclusive(fd);
        if (taken == 0) {
            numberFd_ = fd;
            return n;
        }
        ::close(fd);
        if (taken != EWOULDBLOCK) {
            refusal_ = LockFailureText(folder_, taken);
            Release();
            return 0;
        }
    }
    allTaken_ = true;
    return 2;
}

std::string CopyWarningMarkerPath()
{
    return JoinPath(UserConfigFolder(), "KAV.NWM");
}

bool WriteCopyWarningMarker()
{
    return EnsureFolder(UserConfigFolder()) && WriteTextLines(CopyWarningMarkerPath(), {"N"});
}

bool CheckOtherRunningCopies(const std::vector<std::string>& parameters, RunningCopyLocks& locks,
                             const std::function<bool()>& askToGoOn)
{
    ApplicationTitle = "KAV";
    SuppressCopyWarning = false;
    // /MULT asks nothing, but the copy still takes its number (its command
    // socket is named after it): other programs reach each copy on its own.
    // Without locks it runs all the same, numbered by the sockets it finds.
    const bool beside = SkipsCopyCheck(parameters);
    const int copy = locks.Acquire();
    if (copy == 0)
        return beside;
    if (copy == 1)
        return true;
    std::error_code ec;
    if (!beside && !std::filesystem::exists(CopyWarningMarkerPath(), ec) && !askToGoOn())
        return false;
    ApplicationTitle = CopyTitle(copy);
    return true;
}

} // namespace kav
