#include "shell/macro_language.h"

#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/text_encoding.h"
#include "runtime/text_files.h"
#include "runtime/text_utils.h"
#include "shell/document_commands.h"
#include "shell/macro_commands.h"
#include "shell/report_writer.h"
#include "settings/shell_state.h"
#include "shell/user_folders.h"
#include "platform/headless/headless.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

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

// The macro log of a run: a private file of the per-user state folder, to
// which each line is added whole or not at all (AppendToOpenFile), so that a
// full disk leaves no torn line for the next one to glue onto. It is opened
// once for the run, as an addition opens it, and held: a run of many lines
// costs one write a line, not a walk of the folders.
class MacroLogFile {
public:
    MacroLogFile() = default;
    MacroLogFile(const MacroLogFile&) = delete;
    MacroLogFile& operator=(const MacroLogFile&) = delete;
    ~MacroLogFile() { close(); }
    // Starts the log afresh (fresh) or adds to the one there; false when it
    // cannot be made.
    bool open(const std::string& path, bool fresh)
    {
        close();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (fresh ? O_TRUNC : 0), 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        FileError error;
        fd_ = OpenForAppend(path, error);
        return fd_ >= 0;
    }
    bool add(const std::string& line)
    {
        FileError error;
        return fd_ >= 0 && AppendToOpenFile(fd_, line.data(), line.size(), error);
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// The run in progress: its log, where its lines come from, and what failed.
struct MacroRun {
    MacroLogFile log;
    bool logOpen = false;
    bool batch = false;  // a run that ends the program: errors also go to stderr
    std::string printed; // the error of the current line written to stderr
    std::string folder;  // of the macro file; empty for the Macro window and commands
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

// Why the command of the line being run did not do what the line asks.
std::string LineNotDone;

void NoteFailure(const std::string& raw)
{
    // A line quoted with a control character in it names the character.
    const std::string text = ShownControlCharacters(raw);
    if (!CurrentRun) {
        if (MacroRunning) {
            std::cerr << AnsiToUtf8(text) << std::endl;
            ++FailuresBeforeRun;
        }
        return;
    }
    if (CurrentRun->result.failedLines++ == 0)
        CurrentRun->result.firstError = text;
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
        // A line ends at a carriage return alone too, as in documents.
        UnifyLineEnds(text);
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

// The next line that runs a command. Remarks and blank lines run nothing,
// so they pass at reading speed: the remarks met on the way are copied into
// the log in one write, before the line after them runs, as they stand in
// the file.
bool ReadMacroLine(MacroSource& source, std::string& line)
{
    ErrorNumber = 0;
    ReportedEquation.clear();
    std::string remarks;
    bool more = false;
    while ((more = source.Next(line))) {
        // Lines are read whole: the recorders write lines longer than 255
        // characters (a contour plot's line with its title), which a cut
        // would change.
        if (line.find("//") != std::string::npos)
            line = " ";
        if (MacroArguments)
            line = ReplaceArguments(line, *MacroArguments);
        if (!line.empty() && line[0] == ';') {
            if (!remarks.empty())
                remarks += "\r\n";
            remarks += line;
        } else if (!macro::Trim(line).empty()) {
            break;
        }
    }
    if (!remarks.empty())
        WriteMacroLog(remarks);
    return more;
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
        else if (!CurrentRun && MacroRunning)
            // The start-up of a run from the command line has no log yet:
            // what it would ask or warn about (a document of a newer
            // version, one too long for the editor) is said on stderr.
            std::cerr << AnsiToUtf8(text) << std::endl;
        return platform::HeadlessMessages::DefaultAnswer(kind);
    }
    platform::MessageService* inner_;
};

// What nobody can answer in such a run: a file dialog chooses nothing, and
// says so as a failure of the line; the warnings list goes to the log.
void NobodyToChoose(const std::string& title)
{
    const std::string text = "The file dialog \"" + title +
                             "\" cannot be answered in a run that nobody watches; no file was chosen.";
    WriteMacroLog(text);
    NoteFailure(text);
}

class MacroRunHost : public platform::CalculationHost {
public:
    explicit MacroRunHost(platform::CalculationHost* inner) : inner_(inner) {}
    void ProcessPendingMessages() override { inner_->ProcessPendingMessages(); }
    platform::KeyMessage TakeKeyboardMessage() override { return inner_->TakeKeyboardMessage(); }
    void SetBusyCursor(platform::BusyCursor cursor) override { inner_->SetBusyCursor(cursor); }
    void ShowProgress(const platform::ProgressView& view) override { inner_->ShowProgress(view); }
    void HideProgress() override { inner_->HideProgress(); }
    bool WaitForEvents(std::uint32_t) override { return false; }
    void ShowCompilingWindow(bool shown) override { inner_->ShowCompilingWindow(shown); }
    platform::CompilingInput UpdateCompilingWindow(int lineNumber) override
    {
        return inner_->UpdateCompilingWindow(lineNumber);
    }
    void ShowWarnings(const std::vector<std::string>& lines) override
    {
        for (const std::string& line : lines)
            WriteMacroLog(line);
    }
    std::string ChooseFileToOpen(const std::string&, const std::string&, int) override
    {
        NobodyToChoose("Open");
        return {};
    }
    std::string ChooseFile(const FileRequest& request) override
    {
        NobodyToChoose(request.title);
        return {};
    }

private:
    platform::CalculationHost* inner_;
};

class MacroRunFileDialogs : public platform::FileDialogs {
public:
    platform::FileDialogResult ChooseOpen(const platform::FileDialogRequest& request) override
    {
        NobodyToChoose(request.title);
        return {};
    }
    platform::FileDialogResult ChooseSave(const platform::FileDialogRequest& request) override
    {
        NobodyToChoose(request.title);
        return {};
    }
    bool AskAutosaveName() override { return false; }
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
        CurrentRun->log.add(line + "\r\n");
    }
}

void NoteMacroRunEnded(const std::string& why)
{
    if (!CurrentRun)
        return;
    WriteMacroLog("*** Error *** " + why + ": the run was ended here.");
    WriteMacroLog("Stopping at: " + Now());
}

bool MacroRunInProgress()
{
    return CurrentRun != nullptr;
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
    host_ = std::make_unique<MacroRunHost>(platform::Current().host);
    fileDialogs_ = std::make_unique<MacroRunFileDialogs>();
    platform::Services replacement;
    replacement.messages = messages_.get();
    replacement.host = host_.get();
    replacement.fileDialogs = fileDialogs_.get();
    services_ = std::make_unique<platform::ScopedServices>(replacement);
}

MacroMessageScope::~MacroMessageScope() = default;

struct UnattendedCommand::State {
    MacroRun run;
    MacroRun* outer = nullptr;
    std::unique_ptr<MacroMessageScope> messages;
};

UnattendedCommand::UnattendedCommand(const std::string& command) : state_(std::make_unique<State>())
{
    MacroRunning = true;
    MacroRun& run = state_->run;
    // Added to the log of the last macro run, which a command does not
    // replace; a copy that other programs drive for days starts the log
    // afresh once it holds a megabyte.
    if (EnsureFolder(UserStateFolder())) {
        std::error_code ec;
        const bool full = std::filesystem::file_size(MacroLogPath(), ec) > kSettingsFileLimit && !ec;
        run.logOpen = run.log.open(MacroLogPath(), full);
    }
    state_->outer = CurrentRun;
    CurrentRun = &run;
    ReportedEquation.clear();
    WriteMacroLog("Command from another program at " + Now() + ": " + command);
    state_->messages = std::make_unique<MacroMessageScope>();
}

UnattendedCommand::~UnattendedCommand()
{
    state_->messages.reset();
    if (CurrentRun == &state_->run)
        CurrentRun = state_->outer;
    state_->run.log.close();
}

void UnattendedCommand::Fail(const std::string& text)
{
    WriteMacroLog("*** Error *** " + text);
    NoteFailure(text);
}

std::string UnattendedCommand::Failure() const
{
    return state_->run.result.failedLines > 0 ? state_->run.result.firstError : std::string();
}

void NoteUnmetTest(const std::string& text)
{
    WriteMacroLog("*** Error *** " + text);
    NoteFailure(text);
}

void NoteUnattended(const std::string& text)
{
    WriteMacroLog(text);
    if ((CurrentRun && CurrentRun->batch) || (!CurrentRun && MacroRunning))
        std::cerr << AnsiToUtf8(text) << std::endl;
}

namespace {

// The folder relative names of a macro line are taken in.
std::string MacroBaseFolder()
{
    if (!DocumentFolder.empty())
        return DocumentFolder;
    if (CurrentRun && !CurrentRun->folder.empty())
        return CurrentRun->folder;
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    return ec ? std::string() : here;
}

} // namespace

std::string MacroOutputPath(const std::string& name)
{
    const std::string path = OutputPath(name, MacroBaseFolder());
    return path.empty() ? name : path;
}

namespace {

bool FindMacroFileAsWritten(const std::string& name, std::string& found);

} // namespace

bool FindMacroFile(const std::string& name, std::string& found)
{
    if (FindMacroFileAsWritten(name, found))
        return true;
    // A name in apostrophes, as the table names of macro lines are written,
    // is the name inside them unless a file has them too.
    return name.size() > 2 && name.front() == '\'' && name.back() == '\'' &&
           FindMacroFileAsWritten(name.substr(1, name.size() - 2), found);
}

namespace {

bool FindMacroFileAsWritten(const std::string& name, std::string& found)
{
    const std::filesystem::path given(name);
    if (given.is_absolute() || UpperCase(name) == "CLIPBOARD")
        return FindNamedFile(name, found);
    const std::filesystem::path there = std::filesystem::path(MacroOutputPath(name));
    // A regular file first; else whatever has the name (a folder, a pipe, a
    // link to nothing), which its reader then names as not read.
    std::string hit;
    for (const auto find : {FindFileInFolder, FindEntryInFolder}) {
        hit = find(there.parent_path().string(), there.filename().string());
        // A bare name not beside the document (or the macro) is looked for
        // where included files are.
        for (std::size_t i = 0; hit.empty() && name.find('/') == std::string::npos && i < IncludePathList.size(); ++i)
            hit = find(IncludePathList[i], name);
        if (!hit.empty())
            break;
    }
    if (hit.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(hit, ec);
    found = ec ? hit : absolute.lexically_normal().string();
    return true;
}

} // namespace

std::string MacroNameTooLong(const std::string& name)
{
    const std::filesystem::path given(name);
    const std::string path = given.is_absolute() ? name : MacroOutputPath(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 || errno != ENAMETOOLONG)
        return {};
    // Said whole within the 255 characters of an error text: the middle of
    // the name gives way.
    const std::string shown = name.size() <= 180 ? name : name.substr(0, 80) + "..." + name.substr(name.size() - 80);
    return FileErrorText(shown, FileError::FromErrno(ENAMETOOLONG), false);
}

int MacroFailureCount()
{
    return CurrentRun ? CurrentRun->result.failedLines : 0;
}

std::string LastMacroFailure()
{
    return CurrentRun ? CurrentRun->result.lastError : std::string();
}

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
    // Colour 15 is drawn orange: recorders name it so, and older macros' LTGRAY still reads as it.
    if (upper == "ORANGE")
        return 15;
    return 0;
}

std::string MacroTokens::Next()
{
    // SplitNameValue's rule, on a position instead of a shrinking copy. Nothing
    // is cut: a token may be a whole path, up to the system's limit.
    const auto blank = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]) <= 32; };
    std::string token;
    while (token.empty() && pos_ < text_.size()) {
        while (pos_ < text_.size() && blank(pos_))
            ++pos_;
        const std::size_t i = NameValueSeparator(text_, pos_);
        if (i == std::string_view::npos) {
            token = text_.substr(pos_);
            pos_ = text_.size();
            break;
        }
        std::size_t end = i;
        while (end > pos_ && blank(end - 1))
            --end;
        token = text_.substr(pos_, end - pos_);
        pos_ = i + 1;
        while (pos_ < text_.size() && blank(pos_))
            ++pos_;
    }
    return token;
}

std::string NextMacroToken(std::string& rest)
{
    MacroTokens tokens(std::move(rest));
    std::string token = tokens.Next();
    rest = tokens.Rest();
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

namespace {

using macro::Line;

// A command of the language: the word a line is matched against, how, and
// what runs the line.
struct MacroCommandEntry {
    MacroCommandWord word;
    bool (*run)(const Line& l);
};

// Offered in exactly this order: SOLVETABLE before SOLVE, the SAVE... forms
// before SAVE, NEWTABLE before NEW; PRINT and NEW compare whole tokens so
// that PRINTSETUP, NEWLOOK and NEWPLOT reach their own commands.
const std::vector<MacroCommandEntry>& MacroCommandTable()
{
    using M = MacroMatch;
    using namespace macro;
    static const std::vector<MacroCommandEntry> table = {
        {{"OPEN ", M::LineBegins}, [](const Line& l) { return Open(l); }},
        {{"UNITS", M::LineBegins}, [](const Line& l) { return Units(l); }},
        {{"QUIT", M::LineBegins}, [](const Line& l) { return Quit(l); }},
        {{"SOLVETABLE", M::TokenEquals}, [](const Line& l) { return SolveTable(l); }},
        {{"SOLVE", M::LineBegins}, [](const Line& l) { return Solve(l); }},
        {{"SAVESOL", M::TokenBegins}, [](const Line& l) { return SaveSolution(l); }},
        {{"SAVETABLE", M::TokenBegins}, [](const Line& l) { return SaveTable(l, 1); }},
        {{"SAVELOOK", M::TokenBegins}, [](const Line& l) { return SaveTable(l, 2); }},
        {{"SAVEARR", M::TokenBegins}, [](const Line& l) { return SaveTable(l, 3); }},
        {{"NEWTABLE", M::LineBegins}, [](const Line& l) { return NewTable(l); }},
        {{"ALTERVAL", M::TokenBegins}, [](const Line& l) { return AlterValues(l); }},
        {{"VAR", M::LineBegins}, [](const Line& l) { return VarInfo(l); }},
        {{"DEFVARINFO", M::LineBegins}, [](const Line& l) { return DefVarInfo(l); }},
        {{"LOADLIB", M::TokenBegins}, [](const Line& l) { return LoadLibrary(l); }},
        {{"PRINT", M::TokenEquals}, [](const Line& l) { return RunSlot(MacroSlot::Print, l); }},
        {{"SAVE", M::TokenEquals}, [](const Line& l) { return Save(l); }},
        {{"MERGE", M::TokenEquals}, [](const Line& l) { return Merge(l); }},
        {{"PASTE", M::TokenEquals}, [](const Line& l) { return Paste(l); }},
        {{"NEW", M::LineEquals}, [](const Line& l) { return New(l); }},
        {{"UPDATEGUESS", M::LineBegins}, [](const Line& l) { return UpdateGuesses(l); }},
        {{"RESETGUESS", M::LineBegins}, [](const Line& l) { return ResetGuesses(l); }},
        {{"PRINTSETUP", M::TokenEquals}, [](const Line& l) { return RunSlot(MacroSlot::PrintSetup, l); }},
        {{"STOPCRIT", M::TokenEquals}, [](const Line& l) { return StopCriteria(l); }},
        {{"NEWLOOK", M::TokenBegins}, [](const Line& l) { return NewLookup(l); }},
        {{"OPENLOOK", M::TokenBegins}, [](const Line& l) { return OpenLookup(l); }},
        {{"OVERLAYPLOT", M::TokenEquals}, [](const Line& l) { return RunSlot(MacroSlot::Plot, l); }},
        {{"NEWXYPLOT", M::TokenEquals}, [](const Line& l) { return RunSlot(MacroSlot::Plot, l); }},
        {{"NEWPLOT", M::TokenEquals}, [](const Line& l) { return RunSlot(MacroSlot::Plot, l); }},
        // The contour setup records this line; no earlier command takes it.
        {{"NEWCONTOURPLOT", M::TokenEquals}, [](const Line& l) { return RunSlot(MacroSlot::ContourPlot, l); }},
        {{"MODIFYAX", M::TokenContains}, [](const Line& l) { return RunSlot(MacroSlot::ModifyAxis, l); }},
        {{"MODIFYPLOT", M::TokenEquals}, [](const Line& l) { return RunSlot(MacroSlot::ModifyPlot, l); }},
        {{"PROPPLOT", M::LineBegins}, [](const Line& l) { return RunSlot(MacroSlot::PropertyPlot, l); }},
        {{"DELETEPLOT", M::LineContains}, [](const Line& l) { return RunSlot(MacroSlot::DeletePlot, l); }},
        {{"PARAMETRIC[", M::TokenBegins}, [](const Line& l) { return CellAssignment(l); }},
        {{"LOOKUP[", M::TokenBegins}, [](const Line& l) { return CellAssignment(l); }},
        {{"COPY ", M::LineBegins}, [](const Line& l) { return Copy(l); }},
        {{"SHOW", M::TokenEquals}, [](const Line& l) { return Show(l); }},
        {{"WORD", M::LineBegins}, [](const Line& l) { return Word(l); }},
        {{"MINIMIZE", M::TokenEquals}, [](const Line& l) { return MinMax(l); }},
        {{"MAXIMIZE", M::TokenEquals}, [](const Line& l) { return MinMax(l); }},
    };
    return table;
}

bool Matches(const MacroCommandWord& w, const Line& l)
{
    switch (w.match) {
    case MacroMatch::LineBegins: return StartsWith(l.upper, w.word);
    case MacroMatch::LineEquals: return l.upper == w.word;
    case MacroMatch::LineContains: return l.upper.find(w.word) != std::string::npos;
    case MacroMatch::TokenEquals: return l.firstToken == w.word;
    case MacroMatch::TokenBegins: return StartsWith(l.firstToken, w.word);
    case MacroMatch::TokenContains: return l.firstToken.find(w.word) != std::string::npos;
    }
    return false;
}

} // namespace

std::vector<MacroCommandWord> MacroCommandWords()
{
    std::vector<MacroCommandWord> words;
    for (const MacroCommandEntry& e : MacroCommandTable())
        words.push_back(e.word);
    return words;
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
    // The first command whose word matches takes the line, or lets the next try.
    LineNotDone.clear();
    for (const MacroCommandEntry& e : MacroCommandTable())
        if (!handled && Matches(e.word, l))
            handled = e.run(l);
    // A line that was taken but not done fails as an error does, whichever
    // command it was: nobody reads a run's success as work that was not done.
    if (handled && !LineNotDone.empty() && ErrorNumber <= 0) {
        ErrorNumber = 100;
        SetErrorText(LineNotDone);
    }
    LineNotDone.clear();

    if (!handled && !macro::Trim(l.text).empty()) {
        SetError(359, l.text);
        // A control character in the line (shown by its name in the line
        // quoted) is why no command took it.
        const std::string control = FirstControlCharacterText(l.text);
        if (!control.empty()) {
            SetErrorText(LoadMessageText(359) + "  The line holds " + control + ", which no command holds.  Delete it.");
            ErrorNumber = 100;
        }
        ReportMacroError(control.empty() ? LoadMessageText(359) : ErrorText);
    }
}

void MacroNotDone(const std::string& reason)
{
    if (LineNotDone.empty())
        LineNotDone = reason;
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
    // What was unsaved before the macro began is not dropped by its lines
    // (OPEN, NEW, Quit): asked about where a person started it, else kept.
    KeepUnsavedWork keep(true);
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
        run.folder = std::filesystem::path(AbsoluteDocumentPath(name)).parent_path().string();
        auto file = std::make_unique<FileSource>(AbsoluteDocumentPath(name));
        // A file that cannot be read runs no command.
        run.result.started = file->Open();
        unreadable = file->Why();
        source = std::move(file);
    }
    ResetReportWriter();

    const std::string logPath = MacroLogPath();
    if (EnsureFolder(UserStateFolder()))
        run.logOpen = run.log.open(logPath, true);
    if (run.logOpen)
        run.logOpen = run.log.add("Starting execution of " + name + " at: " + Now() + "\r\n");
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
            const int failedBefore = run.result.failedLines;
            bool handled = false;
            RunMacroLine(line, handled);
            if (ErrorNumber > 0) {
                if (ErrorNumber != 100)
                    SetErrorText(LoadMessageText(ErrorNumber));
                // Nobody sees the equation selected: the text names it.
                const std::string text = WithReportedEquation(ErrorText);
                WriteMacroLog("*** Error *** " + text);
                // A line stopped after its own failure (a write that failed
                // ends the solve as cancelled) was said already: nobody
                // cancelled anything.
                if (ErrorNumber != 58 || run.result.failedLines == failedBefore)
                    NoteFailure(text);
                run.result.stoppedByError = true;
                if (MacroWindowPlaying) {
                    if (MacroCommands.selectMacroLine)
                        MacroCommands.selectMacroLine(source->Index());
                    ShowMessageBox(text, 0, true);
                }
            }
            // A run that ends the program ends at a line that failed without
            // an error number too (a box of the command, a line the command
            // reported): what follows would work on what it did not do.
            const bool failed = run.batch && ErrorNumber <= 0 && run.result.failedLines > failedBefore;
            if (failed) {
                WriteMacroLog("*** Error *** " + run.result.lastError);
                run.result.stoppedByError = true;
            }
            platform::Current().host->ProcessPendingMessages();
            if (ErrorNumber > 0 || macro::QuitRequested || failed)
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
