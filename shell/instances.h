// Other running copies of the program, found through lock files in the
// per-user runtime folder: every copy holds a shared lock on "KAVApp.lock"
// for its whole life, and copy n (2 to 10) an exclusive lock on
// "KAVApp(n).lock". The locks go with the process, however it ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kav {

// Running copies are numbered 1 to kMaxCopies.
constexpr int kMaxCopies = 10;
// The title of copy n, which names its command socket too: "KAV" for the
// first, "KAV(n)" after it.
inline std::string CopyTitle(int n) { return n == 1 ? std::string("KAV") : "KAV(" + std::to_string(n) + ")"; }
// The number of the copy of that title.
inline int CopyNumberOf(const std::string& title)
{
    return title.size() > 5 && title.rfind("KAV(", 0) == 0 ? std::stoi(title.substr(4, title.size() - 5)) : 1;
}

class RunningCopyLocks {
public:
    explicit RunningCopyLocks(std::string folder);
    ~RunningCopyLocks();
    RunningCopyLocks(const RunningCopyLocks&) = delete;
    RunningCopyLocks& operator=(const RunningCopyLocks&) = delete;

    // Takes this copy's locks and returns its number: 1 when no other copy
    // holds the common lock, else the first free number from 2 to 10 (2 when
    // all are taken); 0 when the folder of the locks cannot be used or its
    // file system gives no locks (why in Refusal()): nobody can tell then
    // whether another copy runs.
    int Acquire();
    // Why the locks could not be taken; empty when they were.
    const std::string& Refusal() const { return refusal_; }
    // Whether every copy number was held by another copy when the locks were
    // taken: the copy then shares number 2 (and its socket's name) with the
    // running copy 2.
    bool AllNumbersTaken() const { return allTaken_; }
    // Gives the locks back (the copy ends).
    void Release();

private:
    std::string folder_;
    std::string refusal_;
    bool allTaken_ = false;
    int commonFd_ = -1;
    int numberFd_ = -1;
};

// Why the lock files in folder could not be locked (error from flock):
// "the folder F: locks are not available on its file system (...)" for
// ENOLCK, as some network file systems answer.
std::string LockFailureText(const std::string& folder, int error);

// The marker file KAV.NWM in the per-user config folder: while it exists,
// another copy starts without asking.
std::string CopyWarningMarkerPath();
bool WriteCopyWarningMarker();

// The check for other running copies, run first at start-up. Sets
// ApplicationTitle ("KAV", or "KAV(n)" for copy n) and SuppressCopyWarning.
// askToGoOn shows the copy warning (message 391) and answers whether to start
// another copy; it is asked only for a copy after the first, while the
// marker file does not exist and unless /MULT stands among the parameters
// (such a copy is numbered all the same). False when the copy must end at
// once: the user declined, or the check could not be made (locks.Refusal()
// says why; a copy never runs without the check unless /MULT asks for it,
// and then keeps the title "KAV" for its start-up to number).
bool CheckOtherRunningCopies(const std::vector<std::string>& parameters, RunningCopyLocks& locks,
                             const std::function<bool()>& askToGoOn);

} // namespace kav
