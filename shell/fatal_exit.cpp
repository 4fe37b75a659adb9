#include "shell/fatal_exit.h"

#include "shell/document_commands.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <sys/wait.h>
#include <unistd.h>

namespace kav {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction previous[kSignalCount];
std::terminate_handler previousTerminate = nullptr;
volatile std::sig_atomic_t handled = 0;

// Prepared outside any handler: the handler formats nothing that allocates.
char emergencyPath[4096];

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

// Saves in a child process and waits for it a bounded time; true when the
// document was written. Only async-signal-safe calls here.
bool SaveInChild(int exitCode)
{
    const pid_t child = _Fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The copy of the failed program: a fault here just ends it.
        for (const int s : kSignals)
            ::signal(s, SIG_DFL);
        ::alarm(static_cast<unsigned>(EmergencySaveSeconds) + 1);
        _exit(SaveOnFatalExit(exitCode) ? 0 : 1);
    }
    const timespec slice{0, 50 * 1000 * 1000};
    for (int waited = 0; waited < EmergencySaveSeconds * 20; ++waited) {
        int status = 0;
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno != EINTR)
            return false;
        ::nanosleep(&slice, nullptr);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return false;
}

void EmergencySave(int exitCode)
{
    if (handled)
        return;
    handled = 1;
    Say("KAV: unexpected fatal error #");
    SayNumber(exitCode);
    Say("\n");
    if (emergencyPath[0] == '\0')
        return;
    if (SaveInChild(exitCode)) {
        Say("KAV: your file has been saved in ");
        Say(emergencyPath);
        Say("\n");
    } else {
        Say("KAV: the problem could not be saved.\n");
    }
}

void OnFatalSignal(int signal)
{
    EmergencySave(128 + signal);
    // The handler in place before (a sanitizer's, or the default) ends the program.
    for (std::size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal)
            ::sigaction(signal, &previous[i], nullptr);
    ::raise(signal);
}

void OnTerminate()
{
    EmergencySave(134);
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
    const std::string path = EmergencyDocumentPath();
    if (path.size() < sizeof emergencyPath)
        std::memcpy(emergencyPath, path.c_str(), path.size() + 1);
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &previous[i]);
    previousTerminate = std::set_terminate(OnTerminate);
}

} // namespace kav
