// The program's start-up: the check for other running copies, the main
// window with the Equations window and the Find and Replace forms, the
// command line, the splash window and the start-up document.
#pragma once

#include "platform/qt/qt_services.h"
#include "shell/command_line.h"
#include "shell/instances.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kav {

class TKAV_D;
class TEquationForm;
class TCommandServer;

// Set when the program was told to end (a command-line macro ended, QUIT of
// the command interface): the exit code. The message loop ends with it, or
// does not start when start-up ended the program.
inline std::optional<int> RequestedExitCode;
void EndProgram(int exitCode);

// The seconds that the start-up pass of a run of a macro file (the compile
// that solves the equations of one unknown) may take at most, whatever
// time limit its document holds: the run shows none of its values, and
// nobody can press Escape.
constexpr std::int32_t kStartupPassSecondsOfARun = 5;

// The main window minimised from the start (/HIDE, a macro file), as the
// window manager shows it too; restored, it comes back maximised.
void ShowMinimizedAtStart(QWidget& window);

class KavProgram {
public:
    KavProgram();
    ~KavProgram();

    // Runs start-up up to the message loop. False when the program must end
    // now, with ExitCode(): 0 when the user declined another copy (1 for a
    // run of a macro file or an unseen copy, which answer No on stderr), 1
    // when the defaults could not be read.
    bool Start(const std::vector<std::string>& parameters);
    int ExitCode() const { return exitCode_; }

    TKAV_D* MainWindow() const { return main_.get(); }
    TEquationForm* Equations() const { return equations_; }
    // The command interface's server (none when its socket could not be made).
    TCommandServer* CommandServer() const { return server_.get(); }
    const StartupCommandLine& CommandLine() const { return commandLine_; }

    // Asks whether to start another copy; the copy warning by default.
    std::function<bool()> askToStartAnotherCopy;
    // A copy started unseen (/HIDE, a macro file) puts up no box while its
    // main window stays down: each box takes the answer of closing it and
    // says so on the standard error stream (qt::AnswerForNobody), from the
    // copy warning on; once a person brings the window up, boxes show. The
    // program sets it; window tests, which answer the boxes themselves,
    // leave it off.
    bool answerForNobody = false;

private:
    void TellOfEmergencyDocuments(bool unseen);
    qt::QtServices services_;
    RunningCopyLocks locks_;
    std::unique_ptr<TKAV_D> main_;
    std::unique_ptr<TCommandServer> server_;
    TEquationForm* equations_ = nullptr;
    StartupCommandLine commandLine_;
    int exitCode_ = 0;
};

// The locale's decimal separator as the engine takes it.
char LocaleDecimalSeparatorOfUser();

} // namespace kav
