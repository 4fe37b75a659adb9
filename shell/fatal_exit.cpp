#include "shell/fatal_exit.h"

#include "shell/document_commands.h"
#include "shell/macro_language.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>
#include <sys/mman.h>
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

// The copy of the failed program: saves the problem under the time of the
// failure and the failed process's number, says where, and ends the log of
// a macro that was running with why it stopped.
[[noreturn]] void SaveAndEnd(int exitCode, Ending ending, std::time_t when, long pid)
{
    // A fault here just ends it; the hang-up or the end request that
    // reached the whole session must not stop the save (the failed
    // program's wait bounds it).
    for (const int s : kSignals)
        ::signal(s, EndRequest(s) ? SIG_IGN : SIG_DFL);
    ::alarm(static_cast<unsigned>(EmergencySaveSeconds) + 1);
    std::string path;
    std::vector<std::string> said;
    const std::string caption = EndingCaption(exitCode, ending);
    const EmergencySaveResult result = SaveEmergencyDocument(caption, true, when, pid, path, &said);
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

// Saves in a child process and waits for it a bounded time; the child's
// exit status (0 saved), -1 when it did not end. Only async-signal-safe
// calls here.
int SaveInChild(int exitCode, Ending ending)
{
    const std::time_t when = std::time(nullptr);
    const long pid = static_cast<long>(::getpid());
    const pid_t child = _Fork();
    if (child < 0)
        return kNoChild;
    if (child == 0)
        SaveAndEnd(exitCode, ending, when, pid);
    const timespec slice{0, 50 * 1000 * 1000};
    for (int waited = 0; waited < EmergencySaveSeconds * 20; ++waited) {
        int status = 0;
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : kChildFailed;
        if (r < 0 && errno != EINTR)
            return kChildFailed;
        ::nanosleep(&slice, nullptr);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return kChildTooSlow;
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
    // The child says where the file went.
    const int saved = SaveInChild(exitCode, ending);
    if (saved == kNothingUnsaved) {
        Say("KAV: the problem had no unsaved changes; nothing was saved.\n");
    } else if (saved == kNoChild) {
        Say("KAV: the problem could not be saved: no process could be started to save it.\n");
    } else if (saved == kChildTooSlow) {
        Say("KAV: the problem could not be saved: the save did not end within ");
        SayNumber(EmergencySaveSeconds);
        Say(" seconds.\n");
    } else if (saved == kChildFailed) {
        Say("KAV: the problem could not be saved: the save itself failed.\n");
    }
    // Status 1: the child said why.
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
