#include "shell/command_interface.h"

#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/text_encoding.h"
#include "platform/headless/headless.h"
#include "settings/pending_edits.h"
#include "settings/shell_state.h"
#include "shell/document_commands.h"
#include "shell/macro_language.h"
#include "shell/user_folders.h"

#include <filesystem>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace kav {

namespace {

constexpr const char* kCompletion = "CalcsDone";

std::string TrimLeft(std::string text)
{
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string TrimBothSides(const std::string& text)
{
    std::string t = TrimLeft(text);
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

uid_t SocketPeerUserId(int socketDescriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return static_cast<uid_t>(-1);
    return credentials.uid;
}

// The flags of the program around one command: a command may not leave them
// changed for the macro or the other command it interrupted.
class FlagsKept {
public:
    FlagsKept() : running_(MacroRunning), active_(DDECommandActive), playing_(MacroWindowPlaying) {}
    ~FlagsKept()
    {
        MacroRunning = running_;
        DDECommandActive = active_;
        MacroWindowPlaying = playing_;
    }
    FlagsKept(const FlagsKept&) = delete;
    FlagsKept& operator=(const FlagsKept&) = delete;

private:
    bool running_, active_, playing_;
};

// The solution text of RUN: the document's file name with its own ".KAV"
// extension (any case) replaced by ".TXT"; a file of another form keeps its
// whole name, to which ".TXT" is added. A ".kav" in a folder's name, or
// inside the file name, is no extension.
std::string SolutionTextName(const std::string& document)
{
    const std::string extension = std::filesystem::path(document).extension().string();
    const bool kav = UpperCase(extension) == ".KAV";
    return (kav ? document.substr(0, document.size() - extension.size()) : document) + ".TXT";
}

void Solve()
{
    if (MacroCommands.solve)
        MacroCommands.solve();
}

// Commands of other programs being carried out (a command's own nested
// event processing may serve a QUIT).
int CommandsRunning = 0;

class CommandTurn {
public:
    CommandTurn() { ++CommandsRunning; }
    ~CommandTurn() { --CommandsRunning; }
    CommandTurn(const CommandTurn&) = delete;
    CommandTurn& operator=(const CommandTurn&) = delete;
};

} // namespace

bool CommandTurnTaken()
{
    return CommandsRunning > 0 || MacroRunInProgress();
}

std::string CommandLineTooLongReply()
{
    return "ERROR the line is longer than " + std::to_string(kCommandLineLimit) + " bytes\n";
}

bool PeerIsSameUser(int socketDescriptor)
{
    const uid_t peer = PeerUserId ? PeerUserId(socketDescriptor) : SocketPeerUserId(socketDescriptor);
    return peer != static_cast<uid_t>(-1) && peer == getuid();
}

bool ServedAtOnce(const std::string& lineUtf8)
{
    std::string line = lineUtf8;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    const std::size_t blank = line.find(' ');
    const std::string kind = line.substr(0, blank);
    if (kind == "INITIATE")
        return true;
    const std::string body = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    std::string text;
    if (kind == "EXECUTE")
        text = body;
    else if (kind == "REQUEST")
        text = TrimLeft(UpperCase(body.substr(0, body.find('\t'))));
    else
        return false;
    // The command word as Dispatch reads it.
    return TrimBothSides(text.substr(0, text.find(' '))) == "QUIT";
}

bool CommandConversation::Initiate(const std::string& application)
{
    // The name is read into a buffer of four characters.
    if (UpperCase(application.substr(0, 4)) == "KAV")
        initiated_ = true;
    return UpperCase(application.substr(0, 4)) == "KAV";
}

std::string CommandConversation::Receive(const std::string& lineUtf8, bool& close)
{
    close = false;
    std::string line = lineUtf8;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const std::size_t blank = line.find(' ');
    const std::string kind = line.substr(0, blank);
    const std::string body = blank == std::string::npos ? std::string() : Utf8ToAnsi(line.substr(blank + 1));
    const std::size_t tab = body.find('\t');
    if (kind == "INITIATE") {
        if (Initiate(body.substr(0, tab)))
            return "ACK KAV\tDDE\n";
        close = true;
        return {};
    }
    // Nothing is taken before the conversation is accepted.
    if (!initiated_) {
        close = true;
        return {};
    }
    Outcome outcome;
    // The line's limit bounds a command: a Linux path in RUN or PLAY may be
    // longer than 255 characters and is taken whole.
    if (kind == "EXECUTE")
        outcome = Execute(body);
    else if (kind == "REQUEST")
        outcome = Request(body.substr(0, tab), tab == std::string::npos ? std::string() : body.substr(tab + 1));
    // A text of the reply on one line of its own.
    const auto oneLine = [](const std::string& text) {
        std::string line = AnsiToUtf8(text);
        for (char& c : line)
            if (c == '\n' || c == '\r')
                c = ' ';
        return line + "\n";
    };
    std::string reply;
    if (!outcome.note.empty())
        reply += "NOTE " + oneLine(outcome.note);
    if (outcome.acknowledgement)
        reply += "ACK 8000 " + AnsiToUtf8(*outcome.acknowledgement) + "\n";
    if (!outcome.failure.empty())
        reply += "FAIL " + oneLine(outcome.failure);
    close = quit_;
    return reply + "DONE\n";
}

CommandConversation::Outcome CommandConversation::Execute(const std::string& text)
{
    return Dispatch(true, text, {});
}

CommandConversation::Outcome CommandConversation::Request(const std::string& item, const std::string& second)
{
    return Dispatch(false, TrimLeft(UpperCase(item)), second);
}

CommandConversation::Outcome CommandConversation::Dispatch(bool execute, const std::string& text,
                                                           const std::string& second)
{
    FlagsKept flags;
    const CommandTurn turn;
    // A value the person is typing into a cell or a field is part of the
    // document the command finds. Nobody waits on a box for it: a value
    // refused stays in its editor, as typed, and is not the document's.
    {
        platform::HeadlessMessages quiet;
        platform::Services replacement;
        replacement.messages = &quiet;
        const platform::ScopedServices scope(replacement);
        CommitPendingEdits();
    }
    // What is unsaved when the command comes stays, whatever it runs.
    KeepUnsavedWork keep;
    ++commands_;
    Outcome outcome;
    const bool line = !text.empty() && text[0] == '[';
    const std::size_t blank = text.find(' ');
    std::string word = line ? std::string() : text.substr(0, blank);
    std::string argument = line || blank == std::string::npos ? std::string() : text.substr(blank + 1);
    if (execute) {
        word = TrimBothSides(word);
        argument = TrimLeft(argument);
    }
    // QUIT runs nothing: the server ends the program once the answer is out.
    // What is unsaved goes first where an emergency save puts it; where it
    // can go nowhere, the program stays.
    if (word == "QUIT") {
        std::string why;
        if (!SaveUnsavedWorkBeforeQuit(why)) {
            outcome.failure = why;
            return outcome;
        }
        quit_ = true;
        outcome.acknowledgement = kCompletion;
        outcome.note = keep.EndingNote();
        return outcome;
    }
    // Any other word is ignored, without an acknowledgement.
    if (!line && word != "PLAY" && word != "RUN" && word != "SOLVE")
        return outcome;

    // Run as a macro line runs: no box waits for anybody, and what fails is
    // answered at once.
    UnattendedCommand command(text);
    const auto finish = [&](std::optional<std::string> acknowledgement) {
        outcome.failure = command.Failure();
        if (outcome.failure.empty())
            outcome.acknowledgement = std::move(acknowledgement);
        outcome.note = keep.EndingNote();
        return outcome;
    };
    // The error a command left: its failure, unless a failure already said why.
    const auto errorLeft = [&] {
        if (ErrorNumber > 0) {
            // The other program has no window to see the equation in.
            const std::string text = WithReportedEquation(ErrorNumber == 100 ? ErrorText : LoadMessageText(ErrorNumber));
            if (command.Failure().empty())
                command.Fail(text);
            else
                WriteMacroLog("*** Error *** " + text);
        }
        ErrorNumber = 0;
    };

    if (line) {
        const std::string macroLine = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
        DDECommandActive = true;
        bool handled = false;
        RunMacroLine(macroLine, handled);
        errorLeft();
        DDECommandActive = false;
        return finish(kCompletion);
    }
    if (word == "PLAY") {
        const std::string file = !execute && argument.empty() ? second : argument;
        std::string found;
        if (!FindIncludeFile(file, found)) {
            std::error_code ec;
            const std::string tooLong = MacroNameTooLong(file);
            command.Fail(!tooLong.empty()                              ? tooLong
                         : std::filesystem::is_directory(file, ec) ? file + " is a folder, not a macro file"
                                                                     : file + " was not found");
            return finish(std::nullopt);
        }
        // A PLAY that arrives while another one runs is not played.
        if (DDEBusy) {
            command.Fail("Another PLAY is running: " + file + " was not played.");
            return finish(std::nullopt);
        }
        DDEBusy = true;
        const MacroRunResult played = RunMacroFile(found, false);
        DDEBusy = false;
        if (!played.started || played.stoppedByError || played.failedLines > 0)
            command.Fail(played.firstError.empty() ? "The macro " + found + " failed." : played.firstError);
        return finish(execute ? "#" + std::to_string(commands_) : std::string(kCompletion));
    }
    if (word == "RUN") {
        const std::string file = execute ? argument : TrimBothSides(second);
        std::string found;
        if (!FindNamedFile(file, found)) {
            SetMessageParam(1, file);
            command.Fail(LoadMessageText(374));
            return finish(std::nullopt);
        }
        // A document that does not open is not solved: the solution would
        // be another problem's. Nor does one open over unsaved changes
        // (UnsavedWorkRefusal), which nobody can be asked about.
        if (!ReadaFile(found)) {
            errorLeft();
            if (command.Failure().empty())
                command.Fail("The document " + found + " was not opened.");
            return finish(std::nullopt);
        }
        Solve();
        errorLeft();
        // A solve that failed leaves no solution to write: the file of an
        // earlier good run stays as it was.
        const std::string solution = SolutionTextName(found);
        if (!command.Failure().empty()) {
            Outcome failed = finish(std::nullopt);
            std::error_code ec;
            failed.failure += "  No solution was written: " + solution +
                              (std::filesystem::exists(solution, ec) ? " keeps what an earlier run wrote."
                                                                      : " was not made.");
            return failed;
        }
        std::string error;
        if (MacroCommands.saveSolution && !MacroCommands.saveSolution(solution, false, error))
            command.Fail(error);
        return finish(kCompletion);
    }
    // SOLVE
    DDECommandActive = true;
    Solve();
    errorLeft();
    return finish(kCompletion);
}

} // namespace kav
