#include "shell/fatal_exit.h"

#include "shell/document_commands.h"
#include "settings/shell_state.h"
#include "shell/macro_language.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace kav {
namespace {

// The faults, then the requests to end (a kill, a logout, Ctrl+C and
// Ctrl+\ in the terminal, the soft limit of processor time) that would
// otherwise lose unsaved work just the same.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGXCPU};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr std::size_t kFaultCount = 5;  // SIGSEGV to SIGABRT
// The handler's own stack: a stack overflow leaves none to run it on. The
// child that saves goes on on it, so it holds a whole save (reserved, not
// used, until a failure touches it).
constexpr std::size_t kHandlerStackSize = std::size_t{8} << 20;
struct sigaction previous[kSignalCount];
std::terminate_handler previousTerminate = nullptr;
volatile std::sig_atomic_t handled = 0;

// The child's answers beyond success and failure.
constexpr int kNothingUnsaved = 2;
// What the wait for the child found when it has no exit status.
constexpr int kNoChild = -1;
constexpr int kChildTooSlow = -2;
constexpr int kChildFailed = -3;
constexpr int kChildStalled = -4;

bool EndRequest(int signal)
{
    for (std::size_t i = kFaultCount; i < kSignalCount; ++i)
        if (kSignals[i] == signal)
            return true;
    return false;
}

// A write past the file-size limit fails ("File too large") and is reported
// as a full disk is, instead of killing the program half-way through a save.
// A handler, not SIG_IGN: the programs the copy starts get the default back.
void OnFileSizeLimit(int) {}

// Why the program ends, as the first line on the standard error stream says it.
enum class Ending { Fault, EndRequest, DisplayGone };

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGXCPU: return "SIGXCPU";
    default: return "";
    }
}

// The caption of the note the next start shows: what ended the program.
std::string EndingCaption(int exitCode, Ending ending)
{
    if (ending == Ending::EndRequest) {
        const int signal = exitCode - 128;
        const std::string name = SignalName(signal);
        return "Ended by signal " + std::to_string(signal) + (name.empty() ? std::string() : " (" + name + ")");
    }
    if (ending == Ending::DisplayGone)
        return "Ended because the display went away";
    return "Unexpected fatal error #" + std::to_string(exitCode);
}

void Say(const char* text)
{
    std::size_t n = std::strlen(text);
    while (n > 0) {
        const ssize_t w = ::write(STDERR_FILENO, text, n);
        if (w <= 0) {
            if (w < 0 && errno == EINTR)
                continue;
            return;
        }
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

void SayNumber(int value)
{
    char digits[16];
    int i = sizeof digits - 1;
    digits[i] = '\0';
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        digits[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 && i > 0);
    Say(digits + i);
}

// What the saving child tells the failed program over a pipe as it goes:
// "W" and the path it is about to write the document to, "D" and the path
// once the document has its name, "N" once the note that tells the next
// start of it is written. Read by the failed program (only
// async-signal-safe calls there), so that it can say what the child left
// on disk even when the child was ended part way.
constexpr std::size_t kProgressSize = 8192;
char progressText[kProgressSize];
std::size_t progressLength = 0;

void WriteWhole(int fd, const std::string& text)
{
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) {
            if (w < 0 && errno == EINTR)
                continue;
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// A soft limit the process set itself below its hard one (a file-size
// limit of "ulimit -S -f", a processor-time limit) is raised to the hard
// one: the save is the last thing the program does.
void RaiseSoftLimit(int resource)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(resource, &limit);
    }
}

// The copy of the failed program: saves the problem under the time of the
// failure and the failed process's number, says where, and ends the log of
// a macro that was running with why it stopped.
[[noreturn]] void SaveAndEnd(int exitCode, Ending ending, std::time_t when, long pid, int progressFd)
{
    // A fault here just ends it; the hang-up or the end request that
    // reached the whole session must not stop the save (the failed
    // program's wait bounds it).
    for (const int s : kSignals)
        ::signal(s, EndRequest(s) ? SIG_IGN : SIG_DFL);
    RaiseSoftLimit(RLIMIT_FSIZE);
    RaiseSoftLimit(RLIMIT_CPU);
    // The save's bound counts the processor time it takes, not the time the
    // machine spends on others: a busy machine slows it, and only a save
    // that works that long without ending is stopped (SIGPROF ends it).
    ::signal(SIGPROF, SIG_DFL);
    // A failed program killed meanwhile takes no progress: the save goes on.
    ::signal(SIGPIPE, SIG_IGN);
    itimerval budget{};
    budget.it_value.tv_sec = EmergencySaveSeconds;
    ::setitimer(ITIMER_PROF, &budget, nullptr);
    EmergencySaveProgress progress;
    progress.writing = [progressFd](const std::string& path) { WriteWhole(progressFd, "W" + path + "\n"); };
    progress.documentNamed = [progressFd](const std::string& path) { WriteWhole(progressFd, "D" + path + "\n"); };
    progress.noted = [progressFd] { WriteWhole(progressFd, "N\n"); };
    std::string path;
    std::vector<std::string> said;
    const std::string caption = EndingCaption(exitCode, ending);
    // An equation is named only when one was being processed: a kill of a
    // copy that waits for the user interrupted none.
    const EmergencySaveResult result =
        SaveEmergencyDocument(caption, CalculationRunning, when, pid, path, &said, &progress);
    NoteMacroRunEnded(caption);
    if (result == EmergencySaveResult::NothingUnsaved)
        _exit(kNothingUnsaved);
    // Why a place was passed over, what was cut, or why nothing was saved.
    for (const std::string& line : said) {
        Say("KAV: ");
        Say(line.c_str());
        Say("\n");
    }
    if (result == EmergencySaveResult::Saved) {
        Say("KAV: your file has been saved in ");
        Say(path.c_str());
        Say("\n");
        _exit(0);
    }
    Say("KAV: the problem could not be saved.\n");
    _exit(1);
}

void ReadProgress(int fd)
{
    while (progressLength < kProgressSize - 1) {
        const ssize_t n = ::read(fd, progressText + progressLength, kProgressSize - 1 - progressLength);
        if (n > 0) {
            progressLength += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    progressText[progressLength] = '\0';
}

// The document the child left on disk, or null; noted: its note was
// written. A document the child was ended while writing is there when its
// name holds a file: the save flushes its bytes before it names them.
const char* NamedDocument(bool& noted)
{
    noted = false;
    const char* document = nullptr;
    const char* writing = nullptr;
    for (std::size_t i = 0; i < progressLength;) {
        std::size_t end = i;
        while (end < progressLength && progressText[end] != '\n')
            ++end;
        if (end == progressLength)
            break;  // a line cut short tells nothing
        progressText[end] = '\0';
        if (progressText[i] == 'W')
            writing = progressText + i + 1;
        else if (progressText[i] == 'D')
            document = progressText + i + 1;
        else if (progressText[i] == 'N')
            noted = document != nullptr;
        i = end + 1;
    }
    struct stat st {};
    if (!document && writing && ::stat(writing, &st) == 0 && S_ISREG(st.st_mode))
        document = writing;
    return document;
}

// Whether the child is running, waiting for the processor or waiting for
// the disk (a flush of a large file on a busy disk takes no processor
// time): any state but a sleep on something else (a lock) or a stop.
bool ChildBusy(pid_t child)
{
    char path[48] = "/proc/";
    char digits[16];
    int n = 0;
    for (long v = child; v > 0 && n < 15; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    std::size_t at = 6;
    while (n > 0)
        path[at++] = digits[--n];
    std::memcpy(path + at, "/stat", 6);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[512];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    // "pid (name) S ...": the state follows the last ")".
    char state = 0;
    for (ssize_t i = got - 1; i >= 0; --i)
        if (text[i] == ')') {
            state = i + 2 < got ? text[i + 2] : 0;
            break;
        }
    return state == 'R' || state == 'D';
}

long long Nanoseconds(const timespec& t)
{
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Saves in a child process and waits for it; the child's exit status (0
// saved), or what the wait found. The child bounds its own processor time;
// the wait ends it only when it has done no work at all for far longer
// (neither used the processor nor waited for it or for the disk: stuck on a
// lock the failure left held, or stopped), or when its own bound failed.
// Only async-signal-safe calls here.
int SaveInChild(int exitCode, Ending ending)
{
    const std::time_t when = std::time(nullptr);
    const long pid = static_cast<long>(::getpid());
    progressLength = 0;
    progressText[0] = '\0';
    int pipeEnds[2] = {-1, -1};
    if (::pipe(pipeEnds) != 0)
        pipeEnds[0] = pipeEnds[1] = -1;
    const pid_t child = _Fork();
    if (child < 0)
        return kNoChild;
    if (child == 0) {
        if (pipeEnds[0] >= 0)
            ::close(pipeEnds[0]);
        SaveAndEnd(exitCode, ending, when, pid, pipeEnds[1]);
    }
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    if (pipeEnds[0] >= 0)
        ::fcntl(pipeEnds[0], F_SETFL, ::fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
    clockid_t childClock{};
    const bool clockKnown = ::clock_getcpuclockid(child, &childClock) == 0;
    const long long budget = (static_cast<long long>(EmergencySaveSeconds) + 2) * 1000000000LL;
    const long long stall = static_cast<long long>(EmergencySaveStallSeconds) * 1000000000LL;
    long long worked = 0;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    long long lastWork = Nanoseconds(now);
    const timespec slice{0, 50 * 1000 * 1000};
    int result = kChildStalled;
    for (;;) {
        if (pipeEnds[0] >= 0)
            ReadProgress(pipeEnds[0]);
        int status = 0;
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child) {
            if (WIFEXITED(status))
                result = WEXITSTATUS(status);
            else
                result = WIFSIGNALED(status) && WTERMSIG(status) == SIGPROF ? kChildTooSlow : kChildFailed;
            break;
        }
        if (r < 0 && errno != EINTR) {
            result = kChildFailed;
            break;
        }
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        timespec used{};
        if (clockKnown && ::clock_gettime(childClock, &used) == 0 && Nanoseconds(used) > worked) {
            worked = Nanoseconds(used);
            lastWork = Nanoseconds(now);
        } else if (ChildBusy(child)) {
            lastWork = Nanoseconds(now);
        }
        const bool overBudget = worked > budget;
        if (overBudget || Nanoseconds(now) - lastWork > stall) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            result = overBudget ? kChildTooSlow : kChildStalled;
            break;
        }
        ::nanosleep(&slice, nullptr);
    }
    if (pipeEnds[0] >= 0) {
        ReadProgress(pipeEnds[0]);
        ::close(pipeEnds[0]);
    }
    return result;
}

void EmergencySave(int exitCode, Ending ending)
{
    if (handled)
        return;
    handled = 1;
    if (ending == Ending::EndRequest) {
        Say("KAV: ended by signal ");
        SayNumber(exitCode - 128);
        Say("\n");
    } else if (ending == Ending::DisplayGone) {
        Say("KAV: the display went away (its X server ended, or the connection to it broke); the program ends.\n");
    } else {
        Say("KAV: unexpected fatal error #");
        SayNumber(exitCode);
        Say("\n");
    }
    // The child says where the file went; when it was ended part way, what
    // it told of its progress says what it left on disk.
    const int saved = SaveInChild(exitCode, ending);
    if (saved == kNothingUnsaved) {
        Say("KAV: the problem had no unsaved changes; nothing was saved.\n");
        return;
    }
    if (saved == kNoChild) {
        Say("KAV: the problem could not be saved: no process could be started to save it.\n");
        return;
    }
    if (saved >= 0)
        return;  // the child said it all (status 1: why nothing was saved)
    bool noted = false;
    const char* document = NamedDocument(noted);
    if (document) {
        Say("KAV: your file has been saved in ");
        Say(document);
        Say("\n");
    }
    Say(document ? "KAV: the save was ended before it was done: " : "KAV: the problem could not be saved: ");
    if (saved == kChildTooSlow) {
        Say("it did not end within ");
        SayNumber(EmergencySaveSeconds);
        Say(" seconds of processor time");
    } else if (saved == kChildStalled) {
        Say("it did no work for ");
        SayNumber(EmergencySaveStallSeconds);
        Say(" seconds");
    } else {
        Say("the process that saved it failed");
    }
    if (document)
        Say(noted ? " (the note that tells the next start of the file was written)"
                  : " (no note tells the next start of the file)");
    Say(".\n");
}

void OnFatalSignal(int signal)
{
    EmergencySave(128 + signal, EndRequest(signal) ? Ending::EndRequest : Ending::Fault);
    // The handler in place before (a sanitizer's, or the default) ends the
    // program; one that ignored the signal would leave it running with its
    // emergency save spent, so the default takes its place.
    for (std::size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal) {
            struct sigaction next = previous[i];
            if (!(next.sa_flags & SA_SIGINFO) && next.sa_handler == SIG_IGN)
                next.sa_handler = SIG_DFL;
            ::sigaction(signal, &next, nullptr);
        }
    ::raise(signal);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build ends the program after its report of a memory fault
// by exiting, without a signal: the save runs first all the same, and the
// program then ends with the sanitizer's status (1).
void OnSanitizerDeath()
{
    EmergencySave(1, Ending::Fault);
}
#endif

void OnTerminate()
{
    EmergencySave(134, Ending::Fault);
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

} // namespace

void InstallFatalExitHandler()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Kept for the life of the process.
    void* stack = ::mmap(nullptr, kHandlerStackSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    bool ownStack = false;
    if (stack != MAP_FAILED) {
        stack_t alternate{};
        alternate.ss_sp = stack;
        alternate.ss_size = kHandlerStackSize;
        ownStack = ::sigaltstack(&alternate, nullptr) == 0;
    }
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | (ownStack ? SA_ONSTACK : 0);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        // A request to end that the program was started ignoring (a script's
        // "kav &" ignores Ctrl+C and Ctrl+\, nohup the hang-up) stays
        // ignored: the one who started it chose so.
        ::sigaction(kSignals[i], nullptr, &previous[i]);
        if (EndRequest(kSignals[i]) && !(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN)
            continue;
        ::sigaction(kSignals[i], &action, nullptr);
    }
    previousTerminate = std::set_terminate(OnTerminate);
    struct sigaction fileSize {};
    if (::sigaction(SIGXFSZ, nullptr, &fileSize) == 0 && !(fileSize.sa_flags & SA_SIGINFO) &&
        fileSize.sa_handler == SIG_DFL) {
        fileSize.sa_handler = OnFileSizeLimit;
        sigemptyset(&fileSize.sa_mask);
        fileSize.sa_flags = SA_RESTART;
        ::sigaction(SIGXFSZ, &fileSize, nullptr);
    }
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
}

void EndForLostDisplay()
{
    EmergencySave(1, Ending::DisplayGone);
    // Nothing can be drawn or closed any more: the program ends here.
    _exit(1);
}

} // namespace kav
