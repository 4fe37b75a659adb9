#include "compiler/line_loop.h"

#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_compiler.h"
#include "compiler/expression_compiler.h"
#include "compiler/problem_reset.h"
#include "compiler/text_scanning.h"
#include "compiler/unit_functions.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_services.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/compiler_flags.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "solver/single_unknown.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>

namespace kav {

namespace {

const char* const kIncludeFilter =
    "Text files (.TXT)|*.TXT|KAV Library files (.LIB)|*.LIB|FORTRAN DLLs (.FDL)|*.FDL|C/Pascal functions "
    "(.DLF)|*.DLF|C/Pascal procs (.DLP)|*.DLP|Variable Info files (*.VAR)|*.VAR";

// A line that begins with the keyword, a blank and a name.
bool StartsWithKeyword(const std::string& line, std::string_view keyword)
{
    // Within the first 20 characters, upper-cased: the keyword, a blank, and
    // after the blanks a letter. Every line is asked about four keywords:
    // the upper-case table is read in place.
    const std::string_view head = std::string_view(line).substr(0, 20);
    const std::size_t n = keyword.size();
    if (head.size() <= n + 1)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (FoldedChar(head[i]) != keyword[i])
            return false;
    if (head[n] != ' ')
        return false;
    std::size_t next = n;
    while (next < head.size() && head[next] == ' ')
        ++next;
    if (next == head.size())
        return false;
    const char c = FoldedChar(head[next]);
    return c >= 'A' && c <= 'Z';
}

std::string_view FirstWord(const std::string& line)
{
    const auto end = line.find_first_of(" \t=(");
    return std::string_view(line).substr(0, end);
}

// Runs a handler, or refuses the line it would take while it is not installed.
// The refusal's words (`what`, then `word`) are put together only when needed:
// every line passes here.
void RunHandler(LineHandler handler, bool takes, std::string_view what, std::string& line, bool& handled,
                std::string_view word = {})
{
    if (handled || ErrorNumber != 0)
        return;
    if (handler) {
        handler(line, handled);
        return;
    }
    if (takes) {
        SetNotHandledYet(std::string(what).append(word));
        handled = true;
    }
}

void DispatchLine(std::string& line, int maxLength, bool& compiled)
{
    bool handled = false;
    if (CompilingWindow.shown)
        CompilingWindow.Update(CurrentLineNumber);
    if (ErrorNumber != 0)
        return;
    RunHandler(DirectiveHandler, !line.empty() && line[0] == '$', "The directive ", line, handled, FirstWord(line));
    RunHandler(ProcedureHeaderHandler, StartsWithKeyword(line, "PROCEDURE"), "The PROCEDURE statement", line,
               handled);
    RunHandler(FunctionHeaderHandler, StartsWithKeyword(line, "FUNCTION"), "The FUNCTION statement", line, handled);
    if (OpenFunctionIndex == 0)
        RunHandler(ModuleHeaderHandler, StartsWithKeyword(line, "MODULE"), "The MODULE statement", line, handled);
    if (OpenFunctionIndex != 0 || OpenModuleNumber != 0) {
        RunHandler(CommonDirectiveHandler, false, "", line, handled);
        RunHandler(IfElseRewriter, false, "", line, handled);
    }
    RunHandler(DuplicateHandler, StartsWithKeyword(line, "DUPLICATE"), "The DUPLICATE statement", line, handled);
    if (handled || ErrorNumber != 0)
        return;
    CompileEquationOrStatement(line, maxLength, CurrentLineStart, CurrentLineNumber, CurrentLineEnd);
    compiled = true;
}

// The text file's lines, without their line ends: only a regular file, of
// at most the bound of text files, UTF-8 when it is valid UTF-8. False with
// the reason in words when it cannot be read.
bool ReadTextFileLines(const std::string& path, std::vector<std::string>& lines, std::string& why)
{
    std::string bytes;
    FileError error;
    if (!ReadRegularFile(path, kTextFileLimit, bytes, error)) {
        why = FileErrorText(path, error, false);
        return false;
    }
    std::string text;
    OutsideTextProblem problem;
    if (!DecodeOutsideText(bytes, text, problem)) {
        why = OutsideTextProblemText(path, problem);
        return false;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// A file on the chain of includes, known by its device and inode (so that
// another name of the same file, through a link or a relative path, is the
// same file), else by its absolute name.
struct IncludedFile {
    std::string path;
    bool identified = false;
    dev_t device = 0;
    ino_t inode = 0;
};
std::vector<IncludedFile> IncludeChain;

IncludedFile IdentifyIncludedFile(const std::string& path)
{
    IncludedFile file;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    file.path = ec ? path : absolute.lexically_normal().string();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        file.identified = true;
        file.device = st.st_dev;
        file.inode = st.st_ino;
    }
    return file;
}

bool SameIncludedFile(const IncludedFile& a, const IncludedFile& b)
{
    if (a.identified && b.identified)
        return a.device == b.device && a.inode == b.inode;
    return a.path == b.path;
}

// The chain as its file names, "a.lib > b.lib > a.lib", its middle left out
// when it is long.
std::string IncludeChainText(const IncludedFile& next)
{
    std::vector<std::string> names;
    for (const IncludedFile& f : IncludeChain)
        names.push_back(std::filesystem::path(f.path).filename().string());
    names.push_back(std::filesystem::path(next.path).filename().string());
    if (names.size() > 6) {
        names.erase(names.begin() + 2, names.end() - 3);
        names.insert(names.begin() + 2, "...");
    }
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " > ") + name;
    return text;
}

// Includes a text file: its lines are compiled as if they stood at the
// $INCLUDE line.
bool IncludeTextFile(const std::string& path)
{
    std::vector<std::string> lines;
    std::string why;
    if (!ReadTextFileLines(path, lines, why)) {
        // The lines before would otherwise stand as the whole problem.
        ErrorNumber = 100;
        SetErrorText(why);
        ReportCompileError();
        return false;
    }
    TLineLoopState& s = LineLoop;
    const std::int32_t lineStart = CurrentLineStart, lineEnd = CurrentLineEnd;
    const char savedSeparator = DocumentTextSeparator;
    std::size_t next = 0;
    if (!lines.empty()) {
        s.pendingRest = lines[next++];
        s.restCommentsRemoved = false;
        if (s.pendingRest.rfind("{$DS", 0) == 0) {
            if (s.pendingRest.size() >= 5)
                DocumentTextSeparator = s.pendingRest[4];
            s.pendingRest.clear();
        }
    }
    while ((next < lines.size() || !s.pendingRest.empty()) && ErrorNumber == 0) {
        ReadingIncludedFile = true;
        std::string line = !s.pendingRest.empty() ? s.pendingRest : ConvertNumberSeparators(lines[next++]);
        CurrentLineStart = lineStart;
        CurrentLineEnd = lineEnd;
        if (!line.empty())
            ProcessEquationLine(line, kMaxEquationText);
        else
            s.pendingRest.clear();
    }
    ReadingIncludedFile = false;
    DocumentTextSeparator = savedSeparator;
    CurrentLineStart = lineStart;
    CurrentLineEnd = lineEnd;
    return ErrorNumber == 0;
}

// Asks where a missing included file is; the chosen file's full name
// replaces the old name in the text. Empty when not found or declined.
std::string BrowseForIncludeFile(const std::string& name)
{
    SetMessageParam(1, name);
    if (ShowMessageBox(LoadMessageText(424), 6, false) != platform::MsgButton::Yes)
        return {};
    const std::string ext = UpperCase(std::filesystem::path(name).extension().string());
    const int index = ext == ".LIB" ? 2 : ext == ".FDL" ? 3 : ext == ".DLF" ? 4 : ext == ".DLP" ? 5 : ext == ".VAR" ? 6 : 1;
    platform::Services& services = platform::Current();
    const std::string chosen = services.host->ChooseFileToOpen(name, kIncludeFilter, index);
    if (chosen.empty())
        return {};
    AddIncludeDirectory(std::filesystem::path(chosen).parent_path().string());
    std::string text = services.editor->Text();
    // The name is replaced in the $INCLUDE line itself, not wherever else
    // the text happens to hold it first.
    const auto at = name.empty() ? std::string::npos : text.find(name, static_cast<std::size_t>(CurrentLineStart));
    if (at != std::string::npos) {
        text.replace(at, name.size(), chosen);
        services.editor->SetText(text);
        LineLoop.readPosition += static_cast<std::int32_t>(chosen.size()) - static_cast<std::int32_t>(name.size());
        EquationTextBuffer = services.editor->Text();
        LineLoop.textLength = static_cast<std::int32_t>(EquationTextBuffer.size());
        MarkDocumentChanged();
    }
    return chosen;
}

} // namespace

IncludedFileScope::IncludedFileScope(const std::string& path)
{
    const IncludedFile file = IdentifyIncludedFile(path);
    const std::string name = std::filesystem::path(file.path).filename().string();
    const auto refuse = [&](const std::string& why, const std::string& ending) {
        // A long path gives way in its middle; the chain and the ending stay.
        ErrorNumber = 100;
        SetErrorText(TextNamingPath(why + " (" + IncludeChainText(file) + "): ", file.path, ending));
    };
    for (const IncludedFile& f : IncludeChain)
        if (SameIncludedFile(f, file)) {
            refuse(name + " includes itself", " is not included again.");
            return;
        }
    if (IncludeChain.size() >= static_cast<std::size_t>(kMaxIncludeDepth)) {
        refuse("The included files nest deeper than " + std::to_string(kMaxIncludeDepth), " is not included.");
        return;
    }
    IncludeChain.push_back(file);
    entered_ = true;
}

IncludedFileScope::~IncludedFileScope()
{
    if (entered_ && !IncludeChain.empty())
        IncludeChain.pop_back();
}

int IncludeDepth()
{
    return static_cast<int>(IncludeChain.size());
}

namespace {

std::string LoadedLibraryKey(const std::string& path)
{
    const IncludedFile file = IdentifyIncludedFile(path);
    if (file.identified)
        return std::to_string(file.device) + ":" + std::to_string(file.inode);
    return file.path;
}

} // namespace

bool LibraryFileLoaded(const std::string& path)
{
    const std::string key = LoadedLibraryKey(path);
    return std::find(LoadedLibraryFiles.begin(), LoadedLibraryFiles.end(), key) != LoadedLibraryFiles.end();
}

void NoteLibraryFileLoaded(const std::string& path)
{
    if (!LibraryFileLoaded(path))
        LoadedLibraryFiles.push_back(LoadedLibraryKey(path));
}

std::string ReadNextEquationLine()
{
    std::string line;
    ReadNextEquationLine(line);
    return line;
}

void ReadNextEquationLine(std::string& line)
{
    CompilingDiagramInputs = false;
    CurrentDiagramInputItem = -1;
    TLineLoopState& s = LineLoop;
    s.lineCommentsRemoved = false;
    if (!DiagramInputLines.empty() && MainProgramStarted && OpenModuleNumber == 0) {
        line = std::move(DiagramInputLines.front());
        DiagramInputLines.erase(DiagramInputLines.begin());
        if (!DiagramInputSources.empty()) {
            CurrentDiagramInputItem = static_cast<std::int32_t>(DiagramInputSources.front());
            DiagramInputSources.erase(DiagramInputSources.begin());
        }
        CompilingDiagramInputs = true;
        return;
    }
    if (s.readPosition >= s.textLength) {
        line.clear();
        return;
    }
    const auto crlf = EquationTextBuffer.find("\r\n", static_cast<std::size_t>(s.readPosition));
    const std::int32_t end = (crlf == std::string::npos || static_cast<std::int32_t>(crlf) > s.textLength)
                                 ? s.textLength
                                 : static_cast<std::int32_t>(crlf);
    line.assign(EquationTextBuffer, static_cast<std::size_t>(s.readPosition),
                static_cast<std::size_t>(end - s.readPosition));
    if (static_cast<int>(line.size()) <= kMaxLineLength)
        return;
    CurrentLineStart = s.readPosition;
    CommentState.runningColumn = 0;
    const std::size_t before = line.size();
    StripComments(line);
    if (static_cast<int>(line.size()) > kMaxLineLength) {
        ErrorNumber = 42;
        CurrentLineEnd = CurrentLineStart + kMaxLineLength;
        line.clear();
        return;
    }
    s.readPosition += static_cast<std::int32_t>(before - line.size());
    // A comment left open at the end would swallow the line if its comments
    // were looked for again.
    s.lineCommentsRemoved = CommentState.depth > 0;
}

HEquation CompileImaginaryPartEquation(HEquation eq, std::string text, int maxLength, std::int32_t start,
                                        std::int32_t place, std::int32_t end)
{
    if (eq->imaginaryPart == kRealPartOnlyEquation)
        return nullptr;
    if (eq->imaginaryPart == kImaginaryPartOnlyEquation) {
        eq->imaginaryPart = kComplexCompiled;
        return nullptr;
    }
    CompileEquationOrStatement(text, maxLength, start, place, end);
    if (ErrorNumber > 0 || !CurrentEquation || CurrentEquation == eq)
        return nullptr;
    CurrentEquation->imaginaryPart = kComplexCompiled;
    return CurrentEquation;
}

void ProcessEquationLine(std::string& line, int maxLength)
{
    TLineLoopState& s = LineLoop;
    const bool fromRest = !s.pendingRest.empty();
    const bool commentsRemoved = fromRest ? s.restCommentsRemoved : s.lineCommentsRemoved;
    s.lineCommentsRemoved = false;

    const int p = FindEquationSeparator(line);
    if (!fromRest && !ReadingIncludedFile)
        ++CurrentLineNumber;
    if (p > 0) {
        s.pendingRest = line.substr(static_cast<std::size_t>(p));
        line.resize(static_cast<std::size_t>(p - 1));
        s.restStart = CurrentLineStart + p;
        s.restEnd = CurrentLineEnd;
        s.restCommentsRemoved = commentsRemoved;
        CurrentLineEnd = CurrentLineStart + p - 1;
    } else {
        s.pendingRest.clear();
    }
    WorkingTextShift = 0;

    // A document stores its equations ending in a NUL, and a reader that
    // stops at the first one would drop everything after a NUL inside them:
    // a line holding one is refused, naming the line, and nothing is dropped.
    if (line.find('\0') != std::string::npos) {
        SetErrorText((ReadingIncludedFile ? std::string("A line of the included file")
                                          : "Line " + std::to_string(CurrentLineNumber)) +
                     " holds a NUL character (code 0), which no equation can hold.  Delete it.");
        ErrorNumber = 100;
        line.clear();
    }
    BlankControlCharacters(line);
    // Whether the line, its blanks trimmed, begins with a quote.
    const auto shown = std::find_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) > 32; });
    const bool quoteFirst = shown != line.end() && *shown == '"';
    const std::size_t lengthBefore = line.size();
    CommentState.runningColumn = 0;
    if (!commentsRemoved)
        StripComments(line);
    if (p > 0 && line.size() < lengthBefore && quoteFirst)
        CurrentLineStart += static_cast<std::int32_t>(lengthBefore - line.size());
    TrimBlanks(line, static_cast<std::size_t>(maxLength));

    if (ErrorNumber == 0 && !line.empty()) {
        const HEquation before = CurrentEquation;
        bool compiled = false;
        // The line as it goes to be compiled, compiled again for the imaginary
        // part in complex mode. The copy's buffer is handed from line to line
        // (a nested compile finds none and makes its own).
        static std::string spareBuffer;
        std::string kept = std::move(spareBuffer);
        try {
            kept.assign(line);
            DispatchLine(line, maxLength, compiled);
            HEquation eq = CurrentEquation;
            if (compiled && ErrorNumber == 0 && OpenFunctionIndex == 0 && OpenModuleNumber == 0 && eq &&
                eq != before && !eq->solvedSingly && eq->singleVariable == 1) {
                bool solved = false;
                SolveOneUnknownEquation(eq, s.solveCounter, solved, false);
                ErrorNumber = 0;
            }
            if (compiled && ErrorNumber == 0 && OpenFunctionIndex == 0 && CurrentModule &&
                CurrentModule->complexMode != 0 && eq && eq != before && eq->imaginaryPart != kComplexCompiled)
                CompileImaginaryPartEquation(eq, kept, maxLength, CurrentLineStart, CurrentLineNumber, CurrentLineEnd);
        } catch (const std::bad_alloc&) {
            ErrorNumber = 75;
        } catch (const std::exception& fault) {
            // A fault of the program while the line was handled: the line
            // cannot be trusted to be compiled, so it is an error at the line.
            SetErrorText("An internal fault stopped the compile of this line (" + std::string(fault.what()) + ").");
            ErrorNumber = 100;
        }
        spareBuffer = std::move(kept);
    }

    if (NewTableCompile && ErrorNumber == 78) {
        ErrorNumber = 0;
        if (CurrentEquation) {
            CurrentEquation->hasText = false;
            CurrentEquation->text.clear();
        }
        // An equation compiled apart from the calculation: the residuals
        // listed of its records no longer stand.
        ++CompileCount;
    }
    if (ErrorNumber != 0) {
        if (CompilingDiagramInputs) {
            SetErrorText("Diagram input error: " + line.substr(0, 254));
            CurrentLineStart = 0;
            CurrentLineEnd = 0;
        }
        ReportCompileError();
    }
    s.lastLineStart = CurrentLineStart;
}

void ApplyDiagramInputs()
{
    DiagramInputLines.clear();
    DiagramInputSources.clear();
    DiagramInputVariables.clear();
    if (DiagramTextItems.empty() || !UseDiagramInputs)
        return;
    TModuleRec* m = CurrentModule;
    for (TDiagramTextRec& item : DiagramTextItems) {
        if (item.Kind() != dtInput)
            continue;
        TVariableRec* v = m ? m->Variable(item.VariableNumber()) : nullptr;
        if (!v)
            continue;
        if (v->listPosition < 0) {
            SetError(177, v->name);
            SetErrorText(LoadMessageText(177));
            m->lastEquation = nullptr;
            return;
        }
        if (item.HasDropDown()) {
            const std::int32_t choice = item.DropDownChoice();
            if (choice >= 0 && choice < static_cast<std::int32_t>(item.dropDownItems.size()))
                item.SetText(item.dropDownItems[static_cast<std::size_t>(choice)]);
            const std::string text = item.Text();
            item.SetValue(StoreStringValue(text));
            const auto slashes = text.find("//");
            if (slashes != std::string::npos) {
                CurrentLineNumber = -99;
                std::string rest = text.substr(slashes + 2);
                ReplaceAllText(" =?", "=?", rest, kMaxShortString);
                while (!rest.empty()) {
                    rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                                    : rest.find_first_not_of(' '));
                    std::string piece;
                    const auto sep = rest.find(EquationSeparator);
                    if ((EquationSeparator == ':' && UpperCase(rest).rfind("CALL", 0) == 0) || sep == std::string::npos) {
                        piece = rest;
                        rest.clear();
                    } else {
                        piece = rest.substr(0, sep);
                        rest = rest.substr(sep + 1);
                    }
                    if (!piece.empty() && piece.find("=?") == std::string::npos) {
                        DiagramInputLines.push_back(piece);
                        DiagramInputSources.push_back(static_cast<std::size_t>(&item - DiagramTextItems.data()));
                    }
                }
                CurrentLineNumber = 0;
            }
        }
        v->value = item.Value();
        DiagramInputVariables.push_back(item.VariableNumber());
        v->blockingMark = 1;
        RecordVariableFirstUse(item.VariableNumber(), "");
        RemoveVariableFromModuleList(item.VariableNumber());
        v->listPosition = -1;
    }
}

bool ProcessIncludeLine(const std::string& line)
{
    std::string name = line.size() > 9 ? line.substr(9) : std::string();
    TrimBlanks(name, kMaxShortString);
    // The include line is a line of the text.
    ++CurrentLineNumber;

    std::string path;
    bool found = FindNamedFile(name, path);
    // A name in apostrophes, as $OpenLookup and $Import take theirs (a name
    // with blanks), is the name inside them unless a file has them too.
    if (!found && name.size() > 2 && name.front() == '\'' && name.back() == '\'' &&
        FindNamedFile(name.substr(1, name.size() - 2), path)) {
        name = name.substr(1, name.size() - 2);
        found = true;
    }
    if (!found) {
        path = BrowseForIncludeFile(name);
        if (path.empty()) {
            // Compiling only the lines before it would leave a truncated
            // problem that looks complete.
            SetError(374, name);
            ReportCompileError();
            return false;
        }
        name = path;
    }
    AddIncludeDirectory(std::filesystem::path(path).parent_path().string());
    IncludedFileList.push_back({"$Include " + name, CurrentLineNumber});

    const std::string ext = UpperCase(std::filesystem::path(path).extension().string()).substr(0, 4);
    if (ext == ".KAV") {
        ErrorNumber = 238;
        ReportCompileError();
        return false;
    }
    if (ext == ".VAR") {
        if (ReadVarInfoFile)
            ReadVarInfoFile(path);
        else
            SetNotHandledYet("$INCLUDE of a variable information file");
    } else if (ext == ".DLF" || ext == ".DLP" || ext == ".FDL" || ext == ".SO") {
        if (LoadExternalRoutineFile) {
            const bool savedCheckOnly = CheckOnlyMode;
            LoadExternalRoutineFile(path);
            CheckOnlyMode = savedCheckOnly;
            CompilingLibraryFile = false;
        } else {
            SetNotHandledYet("$INCLUDE of a library of external routines");
        }
    } else if (ext == ".LIB") {
        if (!CompileLibraryFile) {
            SetNotHandledYet("$INCLUDE of a library file");
        } else {
            // The nested compile runs its own line loop over the library's
            // text; this loop's state and the user's text are kept aside.
            const TLineLoopState savedLoop = LineLoop;
            const std::string savedBuffer = EquationTextBuffer;
            const std::int32_t savedLine = CurrentLineNumber;
            const TCommentState savedComments = CommentState;
            const bool savedCheckOnly = CheckOnlyMode;
            const bool savedDistributable = DistributableMode;
            platform::EquationEditor& editor = *platform::Current().editor;
            // Where the emergency save finds it while the library stands in the editor.
            const HoldProblemAside userProblem(editor.Text(), DocumentSaved);
            CompilingLibraryFile = true;
            ReadingIncludedFile = true;
            DistributableMode = false;
            CompileLibraryFile(path);
            DistributableMode = savedDistributable;
            CheckOnlyMode = savedCheckOnly;
            ReadingIncludedFile = false;
            // The user's text comes back from the copy (the clipboard is left
            // alone), and with it whether it had unsaved changes: reading the
            // library counted as a load.
            editor.SetText(userProblem.Text());
            userProblem.RestoreSavedState();
            if (SortFunctionTable)
                SortFunctionTable();
            CompilingLibraryFile = false;
            LineLoop = savedLoop;
            EquationTextBuffer = savedBuffer;
            CommentState = savedComments;
            CurrentLineNumber = savedLine;
        }
    } else {
        return IncludeTextFile(path);
    }
    if (ErrorNumber != 0) {
        ReportCompileError();
        return false;
    }
    return true;
}

} // namespace kav
