// The program's entry point.
#include "platform/qt/qt_text.h"
#include "runtime/heap_pages.h"
#include "shell/command_line.h"
#include "shell/fatal_exit.h"
#include "shell/ui/display_watch.h"
#include "shell/ui/startup.h"
#include "shell/ui/tool_icons.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <sys/prctl.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build holds freed memory back to catch its use after free:
// by default 256 MB, which a long run fills whatever its input, and which
// spread over the allocator's size classes came to four times that (1,000
// one-cell tables made by a macro: 213 MB with nothing held back, 595 MB
// with the default). 32 MB still keeps a freed block out of use for
// hundreds of thousands of allocations. ASAN_OPTIONS overrides it.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=32";
}
// fontconfig keeps, until the process ends, a buffer it takes for the path
// of its cache when the path is long (a home folder deep in a long TMPDIR):
// the system library's, which the leak check of this build would count as
// the program's and end the run with a failure. LSAN_OPTIONS adds to these.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

namespace {

QtMessageHandler previousMessageHandler = nullptr;

// The offscreen platform's notes on what it cannot do are no news to a run
// without windows, whose standard error stream carries its errors; nor is
// Qt's note on a missing XDG_RUNTIME_DIR (a run from cron has none, and the
// program keeps its runtime files in a folder of its own).
void QuietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && (message.startsWith(QLatin1String("This plugin does not support")) ||
                                 message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))))
        return;
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
}

// A run of a macro file needs no screen: without a display it runs on the
// offscreen platform instead of ending for want of one. Any other start
// without a display cannot show its windows: it ends at once with status 1
// and says why (a second parameter that is no macro file names itself),
// rather than in the platform's abort. -1 when the start goes on.
int RunWithoutWindowsWhenThereIsNoDisplay(int argc, char** argv)
{
    std::vector<std::string> parameters(argv + 1, argv + argc);
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    const bool display = set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
    if (!kav::ParseStartupCommandLine(parameters).macroFile) {
        const std::string noMacro = kav::SecondParameterNoMacro(parameters);
        if (display) {
            // Only the first parameter opens, as always; a macro meant to run
            // or a document named after /HIDE is not passed over without a word.
            if (!noMacro.empty())
                std::cerr << "KAV: " << noMacro << "  Only " << parameters[0] << " opens." << std::endl;
            if (const std::string afterHide = kav::ParameterAfterHide(parameters); !afterHide.empty())
                std::cerr << "KAV: " << afterHide << std::endl;
            return -1;
        }
        std::cerr << "KAV: " << (noMacro.empty() ? std::string("there is no display to show the windows on.") : noMacro)
                  << "  Nothing ran: without a display KAV runs a document with a macro file only (kav DOCUMENT "
                     "MACRO.kmf)."
                  << std::endl;
        return 1;
    }
    previousMessageHandler = qInstallMessageHandler(QuietPlatformNotes);
    if (!display)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // No other process of the user's (a picture decoder that a picture took
    // over among them) may trace this one, read its memory or take its open
    // files: it is not dumpable. The price: it leaves no core file, and the
    // user's own tools see little of it in /proc or attach to it only with
    // the system's leave (a debugger starts it instead).
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    kav::UseLargePagesForTheHeap();
    if (const int code = RunWithoutWindowsWhenThereIsNoDisplay(argc, argv); code >= 0)
        return code;
    // A fatal error, a kill, a logout or the display going away saves a
    // problem with unsaved changes in the per-user state folder
    // (~/.local/state/kav), each failure under a name of its own
    // (KAVERROR-YYYYMMDD-HHMMSS-PID.KAV, with a note that the next start
    // shows) before the program ends. Installed before anything is written
    // (the platform's caches too): a write past the file-size limit fails
    // from the first.
    kav::InstallFatalExitHandler();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(kav::ToolIcon(QStringLiteral("KAV")));
    // Qt took the user's locale for everything; the engine's number text stays
    // in the "C" convention (the program's own separator comes from QLocale).
    std::setlocale(LC_NUMERIC, "C");

    std::vector<std::string> parameters;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        parameters.push_back(kav::qt::FromQString(arguments[i]));

    int code = 0;
    {
        // A display that goes away ends the program the same way.
        kav::DisplayWatch display;
        kav::KavProgram program;
        // Nobody answers the boxes of a copy started unseen: they go to stderr.
        program.answerForNobody = true;
        if (!program.Start(parameters))
            return program.ExitCode();
        // A macro named on the command line has run and ended the program.
        if (!kav::RequestedExitCode)
            code = QApplication::exec();
        if (kav::RequestedExitCode)
            code = *kav::RequestedExitCode;
    }
    return code;
}
