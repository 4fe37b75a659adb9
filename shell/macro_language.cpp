#include "shell/macro_language.h"

#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/number_text.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "shell/document_commands.h"
#include "shell/macro_commands.h"
#include "shell/report_writer.h"
#include "shell/shell_state.h"
#include "shell/user_folders.h"
#include "platform/headless/headless.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace kav {

namespace {

std::array<MacroCommand, static_cast<std::size_t>(MacroSlot::Count)>& Slots()
{
    static std::array<MacroCommand, static_cast<std::size_t>(MacroSlot::Count)> slots;
    return slots;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The run in progress: its log, where its lines come from, and what failed.
struct MacroRun {
    std::ofstream log;
    bool logOpen = false;
    bool batch = false;  // a run that ends the program: errors also go to stderr
    std::string printed; // the error of the current line written to stderr
    MacroRunResult result;
};
MacroRun* CurrentRun = nullptr;
// A log that could not be written is reported once per session.
bool LogFailureReported = false;

std::string Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Errors of a command-line run's start-up (its document), before the run.
int FailuresBeforeRun = 0;

void NoteFailure(const std::string& text)
{
    if (!CurrentRun) {
        if (MacroRunning) {
            std::cerr << AnsiToUtf8(text) << std::endl;
            ++FailuresBeforeRun;
        }
        return;
    }
    ++CurrentRun->result.failedLines;
    CurrentRun->result.lastError = text;
    // A line's message and its "*** Error ***" repeat go out once.
    if (CurrentRun->batch && text != CurrentRun->printed) {
        std::cerr << AnsiToUtf8(text) << std::endl;
        CurrentRun->printed = text;
    }
}

// The "%%n" arguments replaced in one left-to-right pass: an argument that
// brings "%%" along is never searched again. A number that is not one of
// the arguments stops the replacing and leaves the rest as written.
std::string ReplaceArguments(const std::string& line, const std::vector<std::string>& arguments)
{
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t p = line.find("%%", i);
        if (p == std::string::npos)
            break;
        std::size_t end = p + 2;
        while (end < line.size() && line[end] != ' ' && line[end] != ArgumentSeparator)
            ++end;
        std::int32_t n = 0;
        if (!MacroInteger(line.substr(p + 2, end - p - 2), n) || n < 1 ||
            n > static_cast<std::int32_t>(arguments.size()))
            break;
        out += line.substr(i, p - i);
        out += arguments[static_cast<std::size_t>(n - 1)];
        i = end;
    }
    out += line.substr(i);
    return out;
}

// The next line of the run, with the comment and argument rules applied;
// false at the end.
class MacroSource {
public:
    virtual ~MacroSource() = default;
    virtual bool Next(std::string& line) = 0;
    virtual int Index() const { return -1; }
};

// A macro file: only a regular file is read (a pipe or a device never
// blocks the run), no more than a text file holds, UTF-8 when it is UTF-8.
class FileSource : public MacroSource {
public:
    explicit FileSource(const std::string& path)
    {
        std::string bytes;
        FileError error;
        if (!ReadRegularFile(path, kTextFileLimit, bytes, error)) {
            why_ = FileErrorText(path, error, false);
            return;
        }
        std::string text;
        OutsideTextProblem problem;
        if (!DecodeOutsideText(bytes, text, problem)) {
            why_ = OutsideTextProblemText(path, problem);
            return;
        }
        in_.str(text);
        open_ = true;
    }
    bool Open() const { return open_; }
    // Why the file could not be read.
    const std::string& Why() const { return why_; }
    bool Next(std::string& line) override
    {
        if (!std::getline(in_, line))
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }

private:
    std::istringstream in_;
    bool open_ = false;
    std::string why_;
};

class WindowSource : public MacroSource {
public:
    bool Next(std::string& line) override
    {
        if (!MacroCommands.macroWindowLine || !MacroCommands.macroWindowLine(index_ + 1, line))
            return false;
        ++index_;
        return true;
    }
    int Index() const override { return index_; }

private:
    int index_ = -1;
};

bool ReadMacroLine(MacroSource& source, std::string& line)
{
    ErrorNumber = 0;
    if (!source.Next(line))
        return false;
    // Lines are read whole: the recorders write lines longer than 255
    // characters (a contour plot's line with its title), which a cut would
    // change.
    if (line.find("//") != std::string::npos)
        line = " ";
    if (MacroArguments)
        line = ReplaceArguments(line, *MacroArguments);
    return true;
}

// Boxes shown while a macro runs with MacroRunning set go to the log and are
// answered as nobody were there; an error box counts as a failed line.
class MacroLogMessages : public platform::MessageService {
public:
    explicit MacroLogMessages(platform::MessageService* inner) : inner_(inner) {}
    platform::MsgButton ShowBox(const std::string& text, int kind, int helpContext) override
    {
        return Log(text, kind);
    }
    platform::MsgButton ShowCaptionedBox(const std::string& caption, const std::string& text, int kind) override
    {
        return Log(text, kind);
    }
    void Beep(int type) override {}

private:
    platform::MsgButton Log(const std::string& text, int kind)
    {
        WriteMacroLog(text);
        if (kind == 0)
            NoteFailure(text);
        return platform::HeadlessMessages::DefaultAnswer(kind);
    }
    platform::MessageService* inner_;
};

} // namespace

std::string MacroLogPath()
{
    return JoinPath(UserStateFolder(), "KAVMacro.log");
}

void SetMacroCommand(MacroSlot slot, MacroCommand command)
{
    Slots()[static_cast<std::size_t>(slot)] = std::move(command);
}

void WriteMacroLog(const std::string& line)
{
    if (CurrentRun && CurrentRun->logOpen) {
        CurrentRun->log << line << "\r\n";
        CurrentRun->log.flush();
    }
}

void ReportMacroError(const std::string& text)
{
    if (MacroWindowPlaying) {
        ErrorNumber = 100;
        SetErrorText(text);
        return;
    }
    WriteMacroLog(text);
    NoteFailure(text);
}

MacroMessageScope::MacroMessageScope()
{
    if (!MacroRunning)
        return;
    messages_ = std::make_unique<MacroLogMessages>(platform::Current().messages);
    platform::Services replacement;
    replacement.messages = messages_.get();
    services_ = std::make_unique<platform::ScopedServices>(replacement);
}

MacroMessageScope::~MacroMessageScope() = default;

int ParseColorName(const std::string& word)
{
    static const char* const kWords[17] = {"BLACK",  "BLUE", "RED",     "GREEN", "PURPLE", "MAROON",
                                           "YELLOW", "LIME", "OLIVE",   "AQUA",  "GRAY",   "FUCHSIA",
                                           "NAVY",   "TEAL", "SILVER",  "LTGRAY", "WHITE"};
    const std::string upper = UpperCase(word);
    if (!upper.empty() && upper[0] >= '0' && upper[0] <= '9') {
        std::int32_t n = 0;
        return MacroInteger(upper, n) ? n : 0;
    }
    for (int i = 0; i < 17; ++i)
        if (upper == kWords[i])
            return i;
    return 0;
}

std::string NextMacroToken(std::string& rest)
{
    std::string token;
    while (token.empty() && !rest.empty())
        SplitNameValue(rest, 255, token);
    return token;
}

std::string WithoutEnclosingQuotes(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        return text.substr(1, text.size() - 2);
    return text;
}

bool MacroInteger(const std::string& text, std::int32_t& value)
{
    const std::string t = macro::Trim(text);
    if (t.empty())
        return false;
    bool ok = false;
    const std::int32_t n = TextToInteger(t, ok);
    if (ok)
        value = n;
    return ok;
}

void RunMacroLine(const std::string& raw, bool& handled)
{
    handled = false;
    macro::Line l;
    l.text = raw;
    const std::size_t first = l.text.find_first_not_of(' ');
    l.text.erase(0, first == std::string::npos ? l.text.size() : first);
    l.upper = UpperCase(l.text);
    std::string rest = l.upper;
    l.firstToken = NextMacroToken(rest);
    const std::string& u = l.upper;
    const std::string& t = l.firstToken;
    using namespace macro;

    // Offered in exactly this order: SOLVETABLE before SOLVE, the SAVE...
    // forms before SAVE, NEWTABLE before NEW; PRINT and NEW compare whole
    // tokens so that PRINTSETUP, NEWLOOK and NEWPLOT reach their own commands.
    const auto take = [&](bool test, auto&& command) {
        if (!handled && test)
            handled = command();
    };
    take(StartsWith(u, "OPEN "), [&] { return Open(l); });
    take(StartsWith(u, "UNITS"), [&] { return Units(l); });
    take(StartsWith(u, "QUIT"), [&] { return Quit(l); });
    take(t == "SOLVETABLE", [&] { return SolveTable(l); });
    take(StartsWith(u, "SOLVE"), [&] { return Solve(l); });
    take(StartsWith(t, "SAVESOL"), [&] { return SaveSolution(l); });
    take(StartsWith(t, "SAVETABLE"), [&] { return SaveTable(l, 1); });
    take(StartsWith(t, "SAVELOOK"), [&] { return SaveTable(l, 2); });
    take(StartsWith(t, "SAVEARR"), [&] { return SaveTable(l, 3); });
    take(StartsWith(u, "NEWTABLE"), [&] { return NewTable(l); });
    take(StartsWith(t.substr(0, 30), "ALTERVAL"), [&] { return AlterValues(l); });
    take(StartsWith(u, "VAR"), [&] { return VarInfo(l); });
    take(StartsWith(u, "DEFVARINFO"), [&] { return DefVarInfo(l); });
    take(StartsWith(t, "LOADLIB"), [&] { return LoadLibrary(l); });
    take(t == "PRINT", [&] { return RunSlot(MacroSlot::Print, l); });
    take(t == "SAVE", [&] { return Save(l); });
    take(t == "MERGE", [&] { return Merge(l); });
    take(t == "PASTE", [&] { return Paste(l); });
    take(u == "NEW", [&] { return New(l); });
    take(StartsWith(u, "UPDATEGUESS"), [&] { return UpdateGuesses(l); });
    take(StartsWith(u, "RESETGUESS"), [&] { return ResetGuesses(l); });
    take(t == "PRINTSETUP", [&] { return RunSlot(MacroSlot::PrintSetup, l); });
    take(t == "STOPCRIT", [&] { return StopCriteria(l); });
    take(StartsWith(t, "NEWLOOK"), [&] { return NewLookup(l); });
    take(StartsWith(t, "OPENLOOK"), [&] { return OpenLookup(l); });
    take(t == "OVERLAYPLOT" || t == "NEWXYPLOT" || t == "NEWPLOT", [&] { return RunSlot(MacroSlot::Plot, l); });
    // The contour setup records this line; no earlier command takes it.
    take(t == "NEWCONTOURPLOT", [&] { return RunSlot(MacroSlot::ContourPlot, l); });
    take(t.find("MODIFYAX") != std::string::npos, [&] { return RunSlot(MacroSlot::ModifyAxis, l); });
    take(t == "MODIFYPLOT", [&] { return RunSlot(MacroSlot::ModifyPlot, l); });
    take(StartsWith(u, "PROPPLOT"), [&] { return RunSlot(MacroSlot::PropertyPlot, l); });
    take(u.find("DELETEPLOT") != std::string::npos, [&] { return RunSlot(MacroSlot::DeletePlot, l); });
    take(StartsWith(t, "PARAMETRIC[") || StartsWith(t, "LOOKUP["), [&] { return CellAssignment(l); });
    take(StartsWith(u, "COPY "), [&] { return Copy(l); });
    take(t == "SHOW", [&] { return Show(l); });
    take(StartsWith(u, "WORD"), [&] { return Word(l); });
    take(t == "MINIMIZE" || t == "MAXIMIZE", [&] { return MinMax(l); });

    if (!handled && !macro::Trim(l.text).empty()) {
        SetError(359, l.text);
        ReportMacroError(LoadMessageText(359));
    }
}

bool macro::RunSlot(MacroSlot slot, const Line& l)
{
    const MacroCommand& command = Slots()[static_cast<std::size_t>(slot)];
    return command && command(l.text, l.upper);
}

void macro::LogFailure(const std::string& text)
{
    WriteMacroLog(text);
    NoteFailure(text);
}

void macro::IntegerExpected(const Line& l)
{
    SetError(361, l.text);
}

MacroRunResult RunMacroFile(const std::string& name, bool terminate)
{
    MacroRun run;
    run.batch = terminate;
    if (terminate)
        run.result.failedLines = FailuresBeforeRun;
    FailuresBeforeRun = 0;
    MacroRun* outer = CurrentRun;
    CurrentRun = &run;

    std::unique_ptr<MacroSource> source;
    std::string unreadable;
    const bool window = UpperCase(name) == "MACROWINDOW";
    if (window) {
        MacroWindowPlaying = true;
        source = std::make_unique<WindowSource>();
        run.result.started = true;
    } else {
        MacroWindowPlaying = false;
        auto file = std::make_unique<FileSource>(AbsoluteDocumentPath(name));
        // A file that cannot be read runs no command.
        run.result.started = file->Open();
        unreadable = file->Why();
        source = std::move(file);
    }
    ResetReportWriter();

    const std::string logPath = MacroLogPath();
    if (EnsureFolder(UserStateFolder()))
        run.log.open(logPath, std::ios::binary | std::ios::trunc);
    run.logOpen = run.log.is_open();
    if (run.logOpen) {
        run.log << "Starting execution of " << name << " at: " << Now() << "\r\n";
        run.logOpen = static_cast<bool>(run.log.flush());
    }
    if (!run.logOpen && !LogFailureReported) {
        // The run goes on without its log.
        LogFailureReported = true;
        const std::string text = "The macro log " + logPath + " could not be written; the macro runs without it.";
        if (MacroRunning || terminate)
            std::cerr << AnsiToUtf8(text) << std::endl;
        else
            ShowMessageBox(text, 4, false);
    }
    if (!run.result.started) {
        const std::string text =
            unreadable.empty() ? "The macro file " + name + " could not be read." : unreadable;
        WriteMacroLog("*** Error *** " + text);
        NoteFailure(text);
        run.result.stoppedByError = true;
    }

    {
        MacroMessageScope messages;
        macro::QuitRequested = false;
        std::string line;
        while (run.result.started && ReadMacroLine(*source, line)) {
            run.printed.clear();
            if (!line.empty() && line[0] == ';') {
                WriteMacroLog(line);
            } else {
                bool handled = false;
                RunMacroLine(line, handled);
            }
            if (ErrorNumber > 0) {
                if (ErrorNumber != 100)
                    SetErrorText(LoadMessageText(ErrorNumber));
                const std::string text = ErrorText;
                WriteMacroLog("*** Error *** " + text);
                NoteFailure(text);
                run.result.stoppedByError = true;
                if (MacroWindowPlaying) {
                    if (MacroCommands.selectMacroLine)
                        MacroCommands.selectMacroLine(source->Index());
                    ShowMessageBox(text, 0, true);
                }
            }
            platform::Current().host->ProcessPendingMessages();
            if (ErrorNumber > 0 || macro::QuitRequested)
                break;
        }
    }

    WriteMacroLog("Stopping at: " + Now());
    run.log.close();
    CurrentRun = outer;
    if (terminate && MacroCommands.terminate)
        MacroCommands.terminate(run.result.failedLines > 0 || run.result.stoppedByError ? 1 : 0);
    return run.result;
}

} // namespace kav
