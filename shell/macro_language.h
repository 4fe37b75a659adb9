// The macro language: one command per line, run from a macro file (.KMF),
// from the lines of the Macro window, or one line at a time from another
// program through the command interface. Every command does what its menu
// command does, by calling the same routine, and writes a line about it to
// the macro log.
//
// RunMacroFile runs a file (or the Macro window's lines) and keeps the log;
// RunMacroLine interprets one line. The commands that need the windows reach
// them through MacroHooks, installed by the main window; the others act on
// the engine's records directly, so that the language runs headless as well.
#pragma once

#include "platform/services.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kav {

// The file name of the macro being recorded (empty while none): the Macro
// window's file, and the print-job title of the PRINT command.
inline std::string MacroFileName;
// The arguments of a diagram macro button's run ("%%1" is the first); no list
// outside such a run.
inline std::optional<std::vector<std::string>> MacroArguments;

// The macro log: KAVMacro.log in the per-user state folder, rewritten at the
// start of every run.
std::string MacroLogPath();

// The windows shown by SHOW.
enum class MacroShowTarget { Equations, Formatted, Solution, Residuals, Parametric, Lookup, Arrays, Integral, Diagram, Plot };

// What the commands need of the windows; installed by the main window.
struct MacroHooks {
    // The Solve command of the main window (SOLVE, and the command interface).
    std::function<void()> solve;
    // Exit (QUIT): ends the program after its own questions.
    std::function<void()> exit;
    // Min/Max of the Calculate menu, with choose in place of its dialog:
    // called once the problem is compiled, it sets MinMaxSettings (false
    // ends the command as a cancelled dialog does).
    std::function<void(const std::function<bool()>& choose)> minMax;
    // Reset Guesses of the Calculate menu.
    std::function<void()> resetGuesses;
    // Writes the Solution window as text; false with the reason in error.
    std::function<bool(const std::string& path, bool append, std::string& error)> saveSolution;
    // The Solution window's Copy.
    std::function<void()> copySolution;
    // Shows a window (plot: its number, 0 the current plot), as its menu item
    // does; false, with the reason, when there is no such window to show.
    std::function<bool(MacroShowTarget target, int plot, std::string& why)> show;
    // The Macro window's line of that index (0-based); false past its last line.
    std::function<bool(int index, std::string& line)> macroWindowLine;
    // Selects the Macro window's line of that index (the line that failed).
    std::function<void(int index)> selectMacroLine;
    // Ends the program with the exit code, once the running command returns.
    std::function<void(int exitCode)> terminate;
};
inline MacroHooks MacroCommands;

// How a run ended.
struct MacroRunResult {
    bool started = false;      // the file could be read (or the Macro window's lines)
    bool stoppedByError = false;
    int failedLines = 0;       // lines that stopped the run or reported an error to the log
    std::string firstError;    // the text of the first error
    std::string lastError;     // the text of the last error
};

// Runs the file, or the Macro window's lines when the name is "MACROWINDOW"
// (any case). With terminate, the program is told to end afterwards with an
// exit code that says whether every line succeeded (0) or not (1), and each
// error is also written to the standard error stream.
MacroRunResult RunMacroFile(const std::string& name, bool terminate);

// Interprets one line; handled tells whether a command took it. Errors are
// left in ErrorNumber, ErrorText and MessageParams.
void RunMacroLine(const std::string& line, bool& handled);

// Said by a command that took its line but did not do what the line asks (a
// plot, table or substance that is not there, a word it does not know, a
// value missing): RunMacroLine then fails the line with the reason, as an
// error that stops the run, so a batch run ends with status 1 and the
// reason on stderr and a command from another program answers FAIL. The
// first reason of a line counts; an error the command set itself stands.
void MacroNotDone(const std::string& reason);

// The commands of the language, in the order a line is offered to them:
// each command's word and how the line (upper-cased) or its first token is
// matched against it. A command that declines a line lets the next try.
enum class MacroMatch { LineBegins, LineEquals, LineContains, TokenEquals, TokenBegins, TokenContains };
struct MacroCommandWord {
    const char* word;
    MacroMatch match;
};
std::vector<MacroCommandWord> MacroCommandWords();
// The words after "WORD." of the report commands (NEW and OPEN are the
// shorter spellings of FILENEW and FILEOPEN).
const std::vector<std::string>& WordCommandWords();

// From the Macro window: ErrorNumber 100 with the text (the run stops and
// the text is shown). Otherwise the text becomes a line of the log and the
// run goes on.
void ReportMacroError(const std::string& text);

// While MacroRunning is set, the message boxes of the commands are
// suppressed for the life of the scope: their texts go to the macro log, an
// error box counts as a failed line, and questions get the answer nobody
// gives (No, Cancel). File dialogs choose nothing and count as a failed
// line; the warnings list goes to the log. No box waits for anybody.
class MacroMessageScope {
public:
    MacroMessageScope();
    ~MacroMessageScope();
    MacroMessageScope(const MacroMessageScope&) = delete;
    MacroMessageScope& operator=(const MacroMessageScope&) = delete;

private:
    std::unique_ptr<platform::MessageService> messages_;
    std::unique_ptr<platform::CalculationHost> host_;
    std::unique_ptr<platform::FileDialogs> fileDialogs_;
    std::unique_ptr<platform::ScopedServices> services_;
};

// One command of another program (the command interface), run as a macro
// runs: MacroRunning is set and the boxes are answered as in a macro
// (MacroMessageScope); what it says is added to the macro log, and its
// failures are counted. The caller keeps the program's flags around it.
class UnattendedCommand {
public:
    explicit UnattendedCommand(const std::string& command);
    ~UnattendedCommand();
    UnattendedCommand(const UnattendedCommand&) = delete;
    UnattendedCommand& operator=(const UnattendedCommand&) = delete;

    // A failure of the command itself: logged and counted.
    void Fail(const std::string& text);
    // The text of the first failure; empty when nothing failed.
    std::string Failure() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// What an unattended run says about its outputs without failing (installed
// as UnattendedNote): a line of the macro log, and of the standard error
// stream in a run from the command line.
void NoteUnattended(const std::string& text);
// A test the run answered for nobody and that was not met: a failed line
// (the log; the standard error stream of a batch run, which ends with status 1).
void NoteUnmetTest(const std::string& text);

// Where a file that a macro line names lies. One rule for every command:
// an absolute name as it stands; a relative one beside the open document
// (its folder), or, while the problem has no file, beside the macro file
// that runs, else in the program's working folder. A file to read that is
// not there and is named without a folder is looked for in the include
// folders as well. MacroOutputPath is the file to write; FindMacroFile the
// file to read (false when there is none; where no regular file has the
// name, something else that has it, a folder, a pipe or a link to nothing,
// whose reader then says why it is not read). A name to read in one pair of
// apostrophes is the name inside them when nothing has it with them.
std::string MacroOutputPath(const std::string& name);
bool FindMacroFile(const std::string& name, std::string& found);
// Why a file that a macro names was not found when its name is longer than
// the system takes ("NAME could not be read: File name too long.", as a
// save says it, the middle of a long name left out); empty when it is not.
std::string MacroNameTooLong(const std::string& name);

// The failures of the running macro or command so far (a box, a reported
// line), and the text of the last; 0 and empty outside a run.
int MacroFailureCount();
std::string LastMacroFailure();

// Writes a line to the log of the running macro (nothing outside a run).
void WriteMacroLog(const std::string& line);
// The program is ending under a running macro or command (a signal, a
// fault): its log says why and where the run stopped, as a failed line and
// the run's last line do. Nothing outside a run.
void NoteMacroRunEnded(const std::string& why);
// Whether a macro runs (a file, the Macro window's lines) or a command of
// another program is being carried out.
bool MacroRunInProgress();

// A colour word of a COLOR option: BLACK 0 .. WHITE 16; a word that begins
// with a digit is the number itself (0 when it is no valid integer); any
// other word 0.
int ParseColorName(const std::string& word);

// ---- Reading a line: what the commands share.

// The next token of rest: up to the first blank, "=" or argument separator
// outside apostrophes and square brackets; the token and the rest trimmed.
// Empty tokens between two separators ("X = 1") are skipped.
std::string NextMacroToken(std::string& rest);
// The tokens of a rest read one after another by the same rule, in time
// proportional to the rest: a command that reads its line to the end never
// copies what is left of it for every token.
class MacroTokens {
public:
    explicit MacroTokens(std::string rest) : text_(std::move(rest)) {}
    // The next token, as NextMacroToken gives it; empty at the end.
    std::string Next();
    // The next token without taking it.
    std::string Peek()
    {
        const std::size_t at = pos_;
        std::string token = Next();
        pos_ = at;
        return token;
    }
    // What is left, as NextMacroToken leaves its rest.
    std::string Rest() const { return text_.substr(pos_); }
    bool AtEnd() const { return pos_ >= text_.size(); }

private:
    std::string text_;
    std::size_t pos_ = 0;
};
// Removes one pair of enclosing apostrophes.
std::string WithoutEnclosingQuotes(const std::string& text);
// An integer in the whole text (blanks around it allowed).
bool MacroInteger(const std::string& text, std::int32_t& value);

// The slots of the commands that other parts of the program supply (the
// plots, printing, the analyses): each takes the line (as written and in
// upper case) and tells whether it took it. A slot left empty takes nothing.
enum class MacroSlot { Print, PrintSetup, Plot, ModifyAxis, ModifyPlot, PropertyPlot, DeletePlot, CopyPlot, ContourPlot, Count };
using MacroCommand = std::function<bool(const std::string& line, const std::string& upper)>;
void SetMacroCommand(MacroSlot slot, MacroCommand command);

} // namespace kav
