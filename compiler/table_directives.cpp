/*
 * Carries out the directives by which equations trade values with files, the clipboard, table
 * windows and the Main module. Input directives cut their argument list item by item and mark the
 * variables they fill as known; output directives run after a solve and turn variable values or
 * Lookup tables into files. Paths for $Export, and for $SaveLookup when no dialog chose them, pass
 * through DirectiveOutputPath, which consults the set of files written earlier. Failures travel in
 * the global ErrorNumber: a positive value ends the loops, and 58 marks a stop that was already
 * shown or that the user chose. Several functions switch CurrentModule for a lookup and put it
 * back.
 */
#include "compiler/table_directives.h"

#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/integrals.h"
#include "compiler/line_loop.h"
#include "compiler/problem_model.h"
#include "compiler/variable_ranges.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_records.h"
#include "diagram/diagram_services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_files.h"
#include "runtime/text_utils.h"
#include "settings/child_windows.h"
#include "settings/compiler_flags.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "tables/integral_table.h"
#include "tables/lookup_file_format.h"
#include "tables/lookup_tables.h"
#include "tables/table_model.h"
#include "tables/table_text_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace kav {

namespace {

// Pairs of label and pattern separated by "|"; the open dialog of $OpenLookup and the save dialog
// of $SaveLookup share them.
const char* const kLookupFilter =
    "KAV Lookup files (*.LKT)|*.LKT|Text Lookup files (*.TXT)|*.TXT|CSV data files (*.CSV)|*.CSV|All types (*.*)|*.*";
// Limit in bytes for the clipboard text of $Export, applied to the old text that is kept and once
// more to the joined result.
constexpr std::size_t kClipboardExportSize = 32764;

// The files the program wrote through a directive since it started.
std::set<std::string>& WrittenFiles()
{
    // Built at the first call and kept until the program ends. A path in this set is replaced
    // without a question, even outside the document's folder.
    static std::set<std::string> files;
    return files;
}

// The files $Export wrote in this Solve Table (or single solve): the later
// runs add to them.
std::set<std::string>& TableRunFiles()
{
    // Emptied by ExportAfterSolve at the first run, so membership means "written whole by this
    // table", and a later run may append.
    static std::set<std::string> files;
    return files;
}

// Strips blanks only; tabs and line ends stay. A text of blanks gives an empty string through the
// early return, because substr would throw on a start of npos.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The size test keeps a lone apostrophe from counting as both opening and closing mark. Two
// apostrophes alone do count and leave an empty name once stripped.
bool Quoted(const std::string& text) { return text.size() >= 2 && text.front() == '\'' && text.back() == '\''; }

// The first "$" must end the name or an index must follow a "$": "A$" and "A$[2]" pass, "A$B" and
// "A" do not.
bool IsStringVariableName(const std::string& name)
{
    const auto dollar = name.find('$');
    return dollar != std::string::npos && (dollar + 1 == name.size() || name.find("$[") != std::string::npos);
}

// The string value of a variable of the module; false when there is none.
bool StringVariableValue(TModuleRec* module, const std::string& name, std::string& value)
{
    // FindVariableByName takes no module argument and searches the current one, so the module is
    // switched for this one call and restored before any return.
    TModuleRec* saved = CurrentModule;
    CurrentModule = module;
    const int n = FindVariableByName(name);
    CurrentModule = saved;
    const TVariableRec* v = module ? module->Variable(n) : nullptr;
    if (!v)
        return false;
    // The numeric value of a string variable is the number under which its text is stored, hence
    // the rounding to an integer; StoreStringValue supplies such numbers.
    value = GetStringValue(RoundToInt64(v->value));
    return true;
}

// Splits at "/" only and drops the slash itself: "/data/a.lkt" gives "/data", a bare name gives an
// empty string.
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Takes either slash as separator, unlike FolderOf, and returns the whole text when there is none.
std::string NameWithoutFolder(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A variable of the current module marked known with a value.
void SetKnownVariable(const std::string& name, const std::function<void(TVariableRec&)>& assign)
{
    // The name is looked up, and added if missing, in CurrentModule. A caller that means the Main
    // module must switch to it first, as OpenLookupDirective does.
    int n = FindVariableByName(name);
    if (n == 0)
        n = AddVariable(name);
    // A failed AddVariable shows up as a missing record or a positive ErrorNumber; in both cases
    // assign is not called.
    TVariableRec* v = CurrentModule ? CurrentModule->Variable(n) : nullptr;
    if (!v || ErrorNumber > 0)
        return;
    RecordVariableFirstUse(n, name);
    RemoveVariableFromModuleList(n);
    // -1 sets the variable apart from those in the module's list. It also matters to
    // ExportValueText, which writes the name instead of the value while the position is 0.
    v->listPosition = -1;
    assign(*v);
}

// ---- $Import.

// The data lines are taken from the text one at a time as the variables ask
// for them: a file of blank lines is no list of empty lines in memory.
struct ImportSource {
    // The whole file or clipboard text; it stays unchanged while offset moves through it.
    std::string text;
    std::size_t offset = 0;  // where the next line starts
    // What is left of the line being read. ImportOneValue cuts values off its front, so one line
    // can serve several variables.
    std::string current;
    std::string name;  // for messages
    bool clipboard = false;

    // A final line end opens no further line: after "5\n" the offset equals the size and nothing
    // is left.
    bool HasLine() const { return offset < text.size(); }
    // Moves the next line into current. With "1\r\n2" the first call finds the line end at 2,
    // drops the "\r" to leave "1" and sets offset to 3; the second gives "2" and sets offset to 4,
    // the size.
    bool NextLine()
    {
        // More variables than values ends here with message 654, naming the clipboard or the file.
        if (!HasLine()) {
            SetError(654, clipboard ? "Clipboard" : name);
            return false;
        }
        const auto end = text.find('\n', offset);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        current.assign(text, offset, stop - offset);
        // A "\r" is removed only as half of a "\r\n" pair, so the test asks for a line end that
        // was really found.
        if (end != std::string::npos && !current.empty() && current.back() == '\r')
            current.pop_back();
        offset = end == std::string::npos ? text.size() : end + 1;
        return true;
    }
};

// Takes one value from the front of the current line and gives it to the variable. Lines and
// variables need not match: the rest of a line waits for the next call, and a used-up or blank
// line makes the call read on.
void ImportOneValue(ImportSource& source, const std::string& name)
{
    std::string line = Trim(source.current);
    // Loops because several blank lines may follow one another. If the text ends first, NextLine
    // has set the error and the variable is left untouched.
    while (line.empty()) {
        if (!source.NextLine())
            return;
        line = Trim(source.current);
    }
    std::string value;
    SplitNameValue(line, kMaxShortString, value);
    // What SplitNameValue leaves may start with the "=" or separator it stopped at.
    while (!line.empty() && (line[0] == ' ' || line[0] == '=' || line[0] == ArgumentSeparator))
        line.erase(0, 1);
    // Stored before the variable is set, so the source has already moved past this value whatever
    // the assignment does.
    source.current = line;
    SetKnownVariable(name, [&](TVariableRec& v) {
        // The variable's own flag decides how the value is read: the same "12" is stored as text
        // for a string variable and converted to a number for the others.
        if (v.stringVariable) {
            v.value = StoreStringValue(value);
            return;
        }
        real x = 0;
        // 0 means the whole text was a number; otherwise the result is a position, which message
        // 368 shows. An empty value is reported as position 1.
        const int failedAt = TextToExtended(value, x);
        if (failedAt != 0 || value.empty()) {
            SetError(368, std::to_string(value.empty() ? 1 : failedAt), source.name);
            return;
        }
        v.value = x;
    });
}

// ---- $IntegralTable.

void AddIntegralTableVar(TIntegrationSlotRec& slot, const std::string& name)
{
    // An operator in the item means an expression, while a column can only show a variable; the
    // directive is given up with 58 after the message.
    if (name.find_first_of("+-*/") != std::string::npos) {
        ShowMessageBox(LoadMessageText(607), 0, true);
        ErrorNumber = 58;
        return;
    }
    const int n = FindVariableByName(name);
    if (n == 0) {
        // With number 0 this sets only the name for the message that follows. Answering OK leaves
        // the variable out and the directive goes on; another answer stops it with 58.
        SetError(0, name);
        if (ShowMessageBox(LoadMessageText(606), 2, false) != platform::MsgButton::OK)
            ErrorNumber = 58;
        return;
    }
    // Columns count from 1 and the first holds the integration variable, so the count is raised
    // before storing. The caller has already checked that there is room for one more.
    ++slot.tableColumnCount;
    slot.tableColumns[static_cast<std::size_t>(slot.tableColumnCount)] = static_cast<std::int16_t>(n);
}

// ---- $Export.

std::string ExportValueText(const TVariableRec& v)
{
    // A variable at list position 0 is written as its name. Others give their text in apostrophes
    // or a number in exponential form with 8 digits, and each entry is cut to 30 characters.
    std::string text;
    if (v.listPosition == 0)
        text = v.name;
    else if (v.stringVariable)
        text = "'" + GetStringValue(RoundToInt64(v.value)) + "'";
    else
        text = FormatNumberText({nfExponential, 8, 0}, v.value);
    return text.substr(0, 30);
}

std::string ExportHeaderEntry(const TVariableRec& v)
{
    // One letter for the number format, one digit, the name and the units: a fixed format with 3
    // digits for P in kPa gives "F3 P [kPa]".
    const char code = v.displayKind == nfExponential ? 'E' : (v.displayKind == nfFixed ? 'F' : 'A');
    std::string entry = std::string(1, code) + std::to_string(v.digits).substr(0, 1) + " " + v.name;
    if (!v.units.empty())
        entry += " [" + v.units + "]";
    return entry.substr(0, 30);
}

// The variables an export lists, in order: ranges expanded; 564 for a name
// that is no variable.
bool ExportVariables(std::string items, std::vector<const TVariableRec*>& out)
{
    // NextListItem cuts the item it returns off the front of items, which is why the list is
    // passed by value and the loop ends once only blanks remain.
    while (!Trim(items).empty()) {
        const std::string item = NextListItem(items);
        if (item.empty())
            continue;
        std::vector<std::string> names;
        if (item.find("..") != std::string::npos) {
            if (!ExpandRangeItem(item, names))
                return false;
        } else {
            names.push_back(item);
        }
        for (std::string name : names) {
            name = Trim(name.substr(0, 30));
            // Names are looked up in the current module. The pointers put into out belong to that
            // module and are not to be freed.
            const TVariableRec* v = CurrentModule->Variable(FindVariableByName(name));
            if (!v) {
                SetError(564, name);
                return false;
            }
            out.push_back(v);
        }
    }
    return true;
}

// Writes a file whole and records its path, so that a later directive can replace it without
// asking. On failure the path is not recorded and the caller turns the result into 58.
bool WriteDirectiveFile(const std::string& path, const std::string& text)
{
    // UTF-8 for the programs that read it, with the line ends of the file it replaces.
    const std::string bytes = TextFileBytesFor(path, text);
    if (!WriteFileReported(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end())))
        return false;
    WrittenFiles().insert(path);
    return true;
}

} // namespace

// After this call an existing file outside the document's folder brings the question again in an
// attended run, and the next export of a table can no longer append on the strength of an earlier
// run.
void ForgetWrittenFiles()
{
    WrittenFiles().clear();
    TableRunFiles().clear();
}

namespace {

// Where relative names of files the document writes go.
std::string OutputFolder()
{
    // A document without a folder writes to the user's documents folder, chosen with the first
    // entry of FolderList if there is one.
    return !DocumentFolder.empty() ? DocumentFolder
                                   : UserDocumentsFolder(FolderList.empty() ? std::string() : FolderList[0]);
}

} // namespace

namespace {

// Nobody can be asked: a macro, a command of another program, a run without a person.
bool Unattended()
{
    // One of the three conditions is enough. The result both suppresses the question before a file
    // is replaced and makes NoteOutsideTarget report the path.
    return MacroRunning || DDECommandActive || !platform::Current().messages->PersonPresent();
}

// An unattended run names each file it writes outside the document's
// folder, once: whoever started it learns where its outputs went.
void NoteOutsideTarget(const std::string& path, const std::string& directive)
{
    // Kept for the life of the program; ForgetWrittenFiles does not clear it. The hook is tested
    // before the insert, so a path is not used up while nobody receives the note.
    static std::set<std::string> named;
    if (UnattendedNote && named.insert(path).second)
        UnattendedNote("The " + directive + " directive writes " + path + ", outside the document's folder.");
}

} // namespace

// Turns the name in a directive into a full path and decides whether it may be written. Pass
// replaces as false when adding to a file, since nothing is lost and no question is needed. The
// path is filled in on Stop too, so callers must go by the verdict. The caller does the writing.
OutputVerdict DirectiveOutputPath(const std::string& name, const std::string& directive, bool replaces,
                                  std::string& path)
{
    path = OutputPath(name, OutputFolder());
    if (path.empty()) {
        ReportIOError(3);  // no folder to put it in
        return OutputVerdict::Stop;
    }
    // Being outside the document's folder has two effects further down: a question when a person
    // is present, a note when none is.
    const bool outside = !PathIsInFolder(path, DocumentFolder);
    struct stat st {};
    // stat follows links, so the type tested is that of the target. A path that does not exist yet
    // skips all the questions.
    if (::stat(path.c_str(), &st) == 0) {
        // Only a plain file is written: never a folder, a device, a pipe or
        // a socket (a link leads to its target; whether it may be followed
        // is the save's own rule).
        if (!S_ISREG(st.st_mode)) {
            FileError error;
            error.kind = S_ISDIR(st.st_mode) ? FileError::Kind::Folder : FileError::Kind::NotRegular;
            ShowMessageBox(FileErrorText(path, error, true) + "  The " + directive + " directive did not write it.", 0,
                           true);
            return OutputVerdict::Stop;
        }
        // Any other file than the document's own (its folder or below) and
        // what the program wrote itself is replaced only when the person at
        // the screen says so. A run that nobody watches rewrites it, as the
        // directive asks: whoever started the run chose the document.
        if (replaces && outside && WrittenFiles().count(path) == 0 && !Unattended()) {
            const std::string text = "The file " + path + " exists already.  Replace it?";
            if (ShowMessageBox(text, 6, false) != platform::MsgButton::Yes)
                return OutputVerdict::Stop;
            // Remembering the consent keeps a later directive or run from asking again about the
            // same file.
            WrittenFiles().insert(path);
        }
    }
    // Reached only once the file is going to be written, so a refused target is not reported as an
    // output.
    if (outside && Unattended())
        NoteOutsideTarget(path, directive);
    return OutputVerdict::Write;
}

// Settles the source first (a name in apostrophes, a string variable or a plain name), loads all
// its text, then fills the listed variables in order. The first item of the argument is the
// source, the others are variables or ranges.
void ImportDirective(std::string argument)
{
    const auto first = argument.find_first_not_of(' ');
    argument = first == std::string::npos ? std::string() : argument.substr(first);
    std::string sourceName = NextListItem(argument);
    // Apostrophes win over the "$" test: 'A$' in apostrophes is a file of that name, while a bare
    // A$ is a variable holding the name.
    if (Quoted(sourceName)) {
        sourceName = sourceName.substr(1, sourceName.size() - 2);
    } else if (!sourceName.empty() && sourceName.back() == '$') {
        std::string value;
        if (!StringVariableValue(CurrentModule, sourceName, value)) {
            SetError(566, sourceName, "$Import");
            return;
        }
        sourceName = value;
    }
    ImportSource source;
    source.name = sourceName;
    // Tested after apostrophes and variables are resolved, so the word works in all three forms
    // and in upper or lower case.
    if (UpperCase(sourceName) == "CLIPBOARD") {
        source.clipboard = true;
        platform::Clipboard& clipboard = *platform::Current().clipboard;
        // Takes at most the first 32767 bytes; an empty clipboard leaves the text empty, and the
        // first variable then ends in message 654.
        if (clipboard.HasText())
            source.text = clipboard.GetText().substr(0, 32767);
    } else {
        std::string path;
        if (!FindIncludeFile(sourceName, path)) {
            SetError(374, sourceName);
            return;
        }
        std::vector<std::uint8_t> bytes;
        int code = 0;
        FileError error;
        if (!ReadFileBytes(path, bytes, code, &error)) {
            // A file that the read rule refuses (a link another user could
            // have planted, a pipe, a folder) says why; a code would not.
            if (code == 5 && error.kind != FileError::Kind::System) {
                ErrorNumber = 100;
                SetErrorText(FileErrorText(path, error, false));
                return;
            }
            SetError(368, std::to_string(code), sourceName);
            return;
        }
        std::string text;
        if (!EngineTextOfFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), sourceName,
                              text))
            return;
        source.text = std::move(text);
    }
    // ImportOneValue looks at current before it asks for a line, so the first line is loaded here.
    // An empty source raises no error as long as no variable is listed.
    if (source.HasLine())
        source.NextLine();
    while (!Trim(argument).empty() && ErrorNumber <= 0) {
        const std::string item = NextListItem(argument);
        if (item.empty())
            continue;
        std::vector<std::string> names;
        if (item.find("..") != std::string::npos) {
            if (!ExpandRangeItem(item, names))
                return;
        } else {
            names.push_back(item);
        }
        for (const std::string& name : names) {
            // One range can expand to many names; the test stops at the first failure, and the
            // variables already filled keep their values.
            if (ErrorNumber > 0)
                return;
            ImportOneValue(source, name);
        }
    }
}

namespace {

// The file chosen for "$OpenLookup ?" in a Diagram drop-down item takes the
// place of the " ?" in the item, so the question is asked only once.
void UpdateDiagramDropDown(const std::string& written)
{
    // Both the item number and its chosen entry are checked against their lists, since either can
    // be out of range when no drop-down item is being read.
    if (CurrentDiagramInputItem < 0 || static_cast<std::size_t>(CurrentDiagramInputItem) >= DiagramTextItems.size())
        return;
    TDiagramTextRec& item = DiagramTextItems[static_cast<std::size_t>(CurrentDiagramInputItem)];
    const std::int16_t choice = item.DropDownChoice();
    if (choice < 0 || static_cast<std::size_t>(choice) >= item.dropDownItems.size())
        return;
    std::string& entry = item.dropDownItems[static_cast<std::size_t>(choice)];
    const auto at = entry.find(" ?");
    if (at == std::string::npos)
        return;
    // The two characters " ?" give way to the file with a blank on either side: "$OpenLookup ? T$"
    // keeps its variable after the file name.
    entry = entry.substr(0, at) + " " + written + " " + entry.substr(at + 2);
    item.SetText(entry);
    // A drop-down item keeps its choice both as text and as a stored string value; both have to
    // follow the changed entry.
    item.SetValue(StoreStringValue(entry));
    MarkDocumentChanged();
    if (RefreshDiagramAfterRead)
        RefreshDiagramAfterRead();
}

} // namespace

// Makes sure the table of a Lookup file is loaded and, if a string variable follows the file,
// gives that variable the table's name. The file may be a name, a string variable of the Main
// module or "?", which asks the user. A table already loaded is used again while the date of its
// file is unchanged.
void OpenLookupDirective(const std::string& text)
{
    if (OpenFunctionIndex != 0) {
        SetError(650, "$OpenLookup");
        return;
    }
    // Without a blank there is no argument, and the directive does nothing.
    const auto blank = text.find(' ');
    if (blank == std::string::npos)
        return;
    std::string argument = Trim(text.substr(blank + 1));
    // The file is the text up to the first blank outside apostrophes.
    std::size_t end = 0;
    // Toggled at each apostrophe, so the blank in 'my data.lkt' T$ does not end the file name; the
    // variable is what follows it.
    bool quoted = false;
    while (end < argument.size() && (quoted || argument[end] != ' ')) {
        if (argument[end] == '\'')
            quoted = !quoted;
        ++end;
    }
    std::string file = argument.substr(0, end);
    std::string variable = Trim(argument.substr(end));
    // For "T$" the position 1 plus 1 equals the size and the name is kept. "T" has no "$", npos +
    // 1 wraps to 0, and the name is dropped. An empty text also gives 0 and simply stays empty.
    if (!(variable.find('$') + 1 == variable.size() || variable.find("$[") != std::string::npos))
        variable.clear();

    if (!file.empty() && file[0] == '?') {
        if (SkipLookupFileDialog)
            return;
        platform::CalculationHost::FileRequest request;
        request.title = "Open Lookup File";
        request.filter = kLookupFilter;
        request.defaultExtension = "LKT";
        const std::string chosen = platform::Current().host->ChooseFile(request);
        // An empty answer means the dialog was cancelled, which stops the command with 58.
        if (chosen.empty()) {
            ErrorNumber = 58;
            return;
        }
        // Makes the folder of the chosen file one of the include directories.
        AddIncludeDirectory(FolderOf(chosen));
        if (text.find(" ?") != std::string::npos && text.find("??") == std::string::npos) {
            // A path with a blank needs apostrophes, because this function ends the file at the
            // first blank outside them when the line is read again.
            const std::string written = chosen.find(' ') != std::string::npos ? "'" + chosen + "'" : chosen;
            if (CompilingDiagramInputs) {
                UpdateDiagramDropDown(written);
            } else if (CurrentLineNumber > 0) {
                platform::EquationEditor& editor = *platform::Current().editor;
                // The editor counts lines from 0, CurrentLineNumber from 1. The line is read
                // afresh and searched again, since its text may differ from the directive passed
                // in.
                std::string line = editor.Line(CurrentLineNumber - 1);
                const auto at = line.find(" ?");
                if (at != std::string::npos) {
                    line = line.substr(0, at) + " " + written + " " + line.substr(at + 2);
                    editor.SetLine(CurrentLineNumber - 1, line);
                }
            }
        }
        file = chosen;
    } else if (Quoted(file)) {
        file = file.substr(1, file.size() - 2);
    } else if (IsStringVariableName(file)) {
        std::string value;
        // If there is no such variable, the text is kept and treated as the name of a file.
        if (StringVariableValue(MainModule, file, value))
            file = value;
    }

    TTableWindow* w = TableWindowOf(tkLookup);
    std::string tableName;
    std::string path;
    const bool found = FindIncludeFile(file, path);
    if (w && SameTextIgnoringCase(w->Current().SourceFile, file)) {
        tableName = w->TableName;
    } else {
        bool loaded = false;
        for (std::int32_t t = 1; w && t <= w->TabCount(); ++t) {
            TTableRec* r = w->Table(t);
            if (!SameTextIgnoringCase(r->SourceFile, file))
                continue;
            // Both conditions must hold: the file can still be found and its date equals the one
            // noted when it was read. Otherwise the tab is deleted and loaded stays false, which
            // leads to a new read.
            if (found && GetFileDate(path) == r->SourceFileDate) {
                tableName = r->Name;
                loaded = true;
            } else {
                // The file changed since it was read: read it again.
                w->DeleteSingleTable(t);
                if (w->TabCount() > 0) {
                    w->SelectTable(1);
                } else {
                    // A window without tabs is not kept. Clearing w matters because the destroyed
                    // window must not be used again.
                    DestroyTableWindow(tkLookup);
                    w = nullptr;
                }
            }
            // The first tab with this source ends the search; after a deletion the numbers of the
            // tabs no longer match the loop counter.
            break;
        }
        if (!loaded) {
            // Reading a table may bring its window to the front, so the window active before is
            // remembered and gets the focus back.
            platform::ChildWindow* active = ActiveChildWindow;
            const std::int32_t result = ReadLookupFile(file);
            // A failure the reader showed in its box leaves no error number:
            // the solve's error names the file (the reader left the I/O code
            // and the file as the parameters of message 355).
            if (result != 0 && ErrorNumber <= 0)
                ErrorNumber = 355;
            if (ErrorNumber > 0)
                return;
            // The window is looked up again, because it may not have existed before the read or
            // may have been destroyed above.
            if (TTableWindow* now = TableWindowOf(tkLookup))
                tableName = now->TableName;
            if (active)
                active->Refocus();
        }
    }
    if (ErrorNumber <= 0 && !variable.empty()) {
        // The variable belongs to the Main module even when another module is being compiled, so
        // SetKnownVariable runs with the modules switched.
        TModuleRec* saved = CurrentModule;
        CurrentModule = MainModule;
        SetKnownVariable(variable, [&](TVariableRec& v) {
            v.value = StoreStringValue(tableName);
            v.stringVariable = 1;
        });
        CurrentModule = saved;
    }
}

// Links names to variables of the Main module. In a module each name gets a variable of its own
// with a link to its partner in Main; in a function or procedure it becomes an entry in the list
// of locals, numbered with the negative of the variable's number. Other lines return with handled
// unchanged.
void CommonDirective(std::string& line, bool& handled)
{
    if (line.empty() || line[0] != '$' || UpperCase(line.substr(1, 6)) != "COMMON")
        return;
    // Set before the checks, so a $Common line that fails still counts as handled and is not
    // compiled as something else.
    handled = true;
    if (CompilingLibraryFile) {
        ErrorNumber = 342;
        return;
    }
    // "$COMMON" has 7 characters. Ranges and single names are gathered into one list first, so an
    // error in the list leaves no half-made links.
    std::string items = line.substr(7);
    RemoveBlanks(items);
    std::vector<std::string> names;
    while (!items.empty() && ErrorNumber <= 0) {
        const std::string item = NextListItem(items, true);
        if (item.empty())
            continue;
        if (item.find("..") != std::string::npos) {
            std::vector<std::string> expanded;
            if (!ExpandRangeItem(item, expanded))
                return;
            names.insert(names.end(), expanded.begin(), expanded.end());
        } else {
            names.push_back(item);
        }
    }
    if (ErrorNumber > 0)
        return;
    if (OpenFunctionIndex == 0) {
        TModuleRec* m = CurrentModule;
        // In the Main module itself there is nothing to link, so the directive has no effect
        // there.
        if (!m || m == MainModule)
            return;
        // The links have to exist before equations use the names; a $Common after the first
        // equation gives message 252.
        if (m->hasEquations) {
            ErrorNumber = 252;
            return;
        }
        for (const std::string& name : names) {
            // Lookup and creation both work on CurrentModule, so it points to Main just for the
            // partner and returns to the module before the error test. An early return therefore
            // leaves the right module current.
            CurrentModule = MainModule;
            int main = FindVariableByName(name);
            if (main == 0)
                main = AddVariable(name);
            CurrentModule = m;
            if (ErrorNumber > 0)
                return;
            int n = FindVariableByName(name);
            if (n == 0)
                n = AddVariable(name);
            TVariableRec* v = m->Variable(n);
            if (!v)
                return;
            // Known, and not one of the module's own used variables: the
            // module balances without it.
            m->commonList.push_back(n);
            // The two numbers differ in meaning: commonList holds the number within this module,
            // commonLink the number of the partner in Main.
            v->commonLink = static_cast<std::int16_t>(main);
            RemoveVariableFromModuleList(n);
            v->listPosition = -1;
        }
        return;
    }
    TFunctionRec* routine = FunctionTable[static_cast<std::size_t>(OpenFunctionIndex)];
    if (!routine)
        return;
    for (const std::string& name : names) {
        if (ErrorNumber > 0)
            return;
        int main = FindVariableByName(name);
        if (main == 0)
            main = AddVariable(name);
        if (main == 0)
            return;
        TLocalVarRec* last = nullptr;
        bool linked = false;
        // One walk does two jobs: it finds the tail for appending and notices a name that is
        // already linked.
        for (TLocalVarRec* l = routine->locals; l; l = l->next) {
            last = l;
            linked = linked || l->number == -main;
        }
        // A name listed twice, or a $Common met again for the same routine, adds no second entry.
        if (linked)
            continue;
        routine->header.clear();  // rebuilt at every compile
        routine->hasCommon = 1;
        auto* local = new TLocalVarRec();
        // The negative number tells a common variable from the routine's own locals: variable 12
        // is entered as -12, and the search above compares with the same form.
        local->number = -main;
        local->name = CutName(name);
        local->upperName = UpperCase(local->name);
        local->value = 0;
        local->known = 0;
        local->isString = IsStringVariableName(local->name) ? 1 : 0;
        // Appended at the end, so the existing locals keep their order; from here on the routine's
        // list holds the record.
        if (last)
            last->next = local;
        else
            routine->locals = local;
    }
}

namespace {

// The equations no longer make an Integral Table: the window of an earlier
// one would show values that no equation computes any more.
void DropIntegralTable()
{
    DestroyTableWindow(tkIntegral);
    FreeIntegralTable();
}

} // namespace

// Reads the directive, finds the integration slot of its variable, fills the slot's column list
// and builds the table and its window. Two forms are accepted: "t:0.1, x, y" with an output
// increment and "t, x, y" without. An empty text removes the table an earlier solve left behind.
void DoIntegralTableDirective()
{
    // Works on a copy, because some of the failures below clear the global text so that the same
    // complaint does not come up at each call.
    std::string text = IntegralTableDirectiveText;
    if (text.empty()) {
        DropIntegralTable();
        return;
    }
    if (!MainModule)
        return;
    CurrentModule = MainModule;
    std::string name, list;
    real increment = 0;
    // With "t:0.1, x, y" the name is "t", the first item after the colon, 0.1, is the increment,
    // and "x, y" remains as the list.
    if (const auto colon = text.find(':'); colon != std::string::npos) {
        name = Trim(text.substr(0, colon)).substr(0, kMaxNameLength);
        std::string rest = text.substr(colon + 1);
        const std::string incrementText = NextListItem(rest);
        if (incrementText.empty()) {
            ErrorNumber = 607;
            return;
        }
        list = rest;
        const auto first = list.find_first_not_of(' ');
        list = first == std::string::npos ? std::string() : list.substr(first);
        // If the increment leaves its separator behind, it is removed here so that the list starts
        // with a name.
        if (!list.empty() && list[0] == ArgumentSeparator)
            list.erase(0, 1);
        bool ok = false;
        increment = ParseNumberText(incrementText, ok);
        if (!ok) {
            SetError(0, incrementText);
            ShowMessageBox(LoadMessageText(604), 4, false);
            ErrorNumber = 58;
            IntegralTableDirectiveText.clear();
            return;
        }
    } else {
        list = text;
        name = NextListItem(list);
        if (name.empty()) {
            ErrorNumber = 607;
            return;
        }
    }
    const int variable = FindVariableByName(name);
    std::int32_t slots = 0;
    // Brings the slots up to date and returns their count. It has to run before the search, which
    // compares the variable with each slot.
    SetupIntegrationVariables(slots);
    std::int32_t slotNumber = 0;
    // Slots count from 1, so 0 can stand for "not found". An unknown name has variable 0 and skips
    // the loop.
    for (std::int32_t s = 1; s <= slots && variable > 0; ++s)
        if (MainModule->integrationSlots[static_cast<std::size_t>(s)].variable == variable)
            slotNumber = s;
    // A variable that no integral uses gives a message but no error number: the old table goes,
    // the directive is forgotten and the command can continue.
    if (slotNumber == 0) {
        DropIntegralTable();
        SetError(0, name);
        ShowMessageBox(LoadMessageText(605), 4, false);
        IntegralTableDirectiveText.clear();
        return;
    }
    TIntegrationSlotRec& slot = MainModule->integrationSlots[static_cast<std::size_t>(slotNumber)];
    // Column 1 is the integration variable itself; the listed variables follow from 2 on. The
    // increment stays 0 when the directive names none.
    slot.tableColumnCount = 1;
    slot.tableColumns[1] = static_cast<std::int16_t>(variable);
    slot.outputIncrement = increment;
    slot.tablePrepared = 0;
    if (Trim(list).empty()) {
        ShowMessageBox(LoadMessageText(607), 4, false);
        ErrorNumber = 58;
        return;
    }
    // The output list holds the integration variable and at most 500 others;
    // the variables listed beyond are left out, with a word to the user.
    bool full = false;
    // Once full is set the remaining names are passed over in silence, so a long range brings the
    // message about the limit just once.
    auto add = [&](const std::string& n) {
        if (full || ErrorNumber > 0)
            return;
        if (slot.tableColumnCount >= kMaxIntegralTableColumns) {
            ShowMessageBox("The Integral Table shows at most " + std::to_string(kMaxIntegralTableColumns - 1) +
                               " variables besides the integration variable; " + n +
                               " and the variables listed after it are left out.",
                           4, false);
            full = true;
            return;
        }
        AddIntegralTableVar(slot, n);
    };
    while (!Trim(list).empty() && ErrorNumber <= 0 && !full) {
        const std::string item = NextListItem(list);
        if (item.empty())
            continue;
        if (item.find("..") != std::string::npos) {
            std::vector<std::string> names;
            if (!ExpandRangeItem(item, names))
                return;
            for (const std::string& n : names)
                add(n);
        } else {
            add(item);
        }
    }
    // A count of 1 means that no listed variable was accepted, and no table is made. After an
    // error the count goes to 0, so that a partly filled list is not taken for a table.
    if (slot.tableColumnCount <= 1 || ErrorNumber > 0) {
        if (ErrorNumber > 0)
            slot.tableColumnCount = 0;
        return;
    }
    std::vector<TIntegralTableColumn> columns;
    // The slot counts columns from 1, the vector from 0: slot column 1 becomes columns[0]. A
    // number without a record gives an empty name and the default format.
    for (std::int32_t c = 1; c <= slot.tableColumnCount; ++c) {
        const TVariableRec* v = MainModule->Variable(slot.tableColumns[static_cast<std::size_t>(c)]);
        TIntegralTableColumn column;
        column.name = v ? v->name.substr(0, 30) : std::string();
        column.variable = slot.tableColumns[static_cast<std::size_t>(c)];
        column.format = v ? v->Format() : NumberFormat{};
        columns.push_back(std::move(column));
    }
    CreateIntegralTable(slotNumber, columns);
    // CreateTableWindow takes no arguments, so the kind of table and its numbers of columns and
    // rows are put in the globals first, after the window of the earlier table is gone.
    CurrentTableKind = tkIntegral;
    DestroyTableWindow(tkIntegral);
    TableColumnCounts[tkIntegral] = slot.tableColumnCount;
    TableRowCounts[tkIntegral] = kIntegralTableNewRows;
    TTableWindow* w = CreateTableWindow();
    if (!w)
        return;
    w->Child().Hide();
    std::int32_t c = 0;
    // The window was made with as many columns as the slot has, so both lists run in step from the
    // integration variable on.
    for (auto& column : w->Columns()) {
        const TIntegralTableColumn& from = columns[static_cast<std::size_t>(c++)];
        column->Name = from.name;
        column->VarIndex = from.variable;
        column->SetFormat(from.format);
    }
    // Comes after names, variables and formats are in place, so the window is set up from the
    // final columns.
    w->Reset();
}

// Carries out the pending $SaveLookup requests after a solve without error. Each request names a
// file and a table; a request that cannot be resolved is skipped and the others go on, whereas a
// cancelled dialog ends them all.
void SaveLookupAfterSolve()
{
    TTableWindow* w = TableWindowOf(tkLookup);
    if (!SaveLookupPending || !w || ErrorNumber >= 1)
        return;
    platform::Services& services = platform::Current();
    // Loops over a copy, so a change to the global list while a dialog or message is open does not
    // disturb the iteration.
    for (const TSaveLookupRequest& request : std::vector<TSaveLookupRequest>(SaveLookupList)) {
        // Fetched anew for each request, because the window may have been closed since the last
        // one.
        w = TableWindowOf(tkLookup);
        if (!w)
            return;
        std::string file = request.text;
        bool fromDialog = false;
        if (!file.empty() && file[0] == '?') {
            platform::CalculationHost::FileRequest request;
            request.save = true;
            request.title = "Save Lookup File";
            request.filter = kLookupFilter;
            request.defaultExtension = "LKT";
            const std::string chosen = services.host->ChooseFile(request);
            if (chosen.empty())
                return;
            fromDialog = true;
            AddIncludeDirectory(FolderOf(chosen));
            bool ok = false;
            const std::int32_t line = TextToInteger(file.substr(1), ok);
            if (ok) {
                CurrentLineNumber = line;
                if (line >= 1 && line <= services.editor->LineCount()) {
                    std::string text = services.editor->Line(line - 1);
                    const auto at = text.find(" ?");
                    if (at != std::string::npos && text.find("??") == std::string::npos)
                        services.editor->SetLine(line - 1, text.substr(0, at + 1) + "'" + chosen + "'" + text.substr(at + 2));
                }
            }
            file = chosen;
        } else if (IsStringVariableName(file)) {
            std::string value;
            if (!StringVariableValue(MainModule, file, value))
                continue;
            file = value;
        }
        // The sign selects the meaning: a positive number is a tab, a negative one is minus the
        // number of a Main variable holding the table's name, and 0 keeps the current table.
        std::int32_t table = request.table;
        if (table < 0) {
            const TVariableRec* v = MainModule->Variable(-table);
            if (!v)
                continue;
            std::int32_t found = 0;
            if (!w->ExistingName(GetStringValue(RoundToInt64(v->value)), found))
                continue;
            table = found;
        }
        if (table > 0) {
            if (!w->Table(table))
                continue;
            w->SelectTable(table);
        }
        // A table read from a file of that name is written back where it came from.
        const std::string own = w->Current().SourceFile;
        std::string target = file;
        // Reduces a file to its name without folder and extension, in capitals: "data/Props.LKT"
        // and "props.lkt" both become PROPS. The min keeps the subtraction from passing below 0.
        auto stem = [](const std::string& f) {
            std::string n = NameWithoutFolder(f);
            const std::string e = LookupFileExtension(n);
            return UpperCase(e.empty() ? n : n.substr(0, n.size() - std::min(n.size(), e.size())));
        };
        if (!own.empty() && stem(own) == stem(file) && LookupFileExtension(own) == LookupFileExtension(file))
            target = own;
        std::string path;
        // A file picked in the dialog was confirmed by a person just now, so it skips the checks
        // and the question of DirectiveOutputPath.
        if (fromDialog)
            path = target;
        else if (DirectiveOutputPath(target, "$SaveLookup", true, path) != OutputVerdict::Write)
            continue;
        // Only a successful write is recorded, so a failed one does not earn the path a later
        // replacement without a question.
        if (WriteLookupFile(path))
            WrittenFiles().insert(path);
    }
}

namespace {

void ExportDirectives(std::int32_t run);

} // namespace

// Runs the $Export directives for one run of a table or a single solve. Call it with the runs in
// order, since the first one empties the set that lets later runs append.
void ExportAfterSolve(std::int32_t run)
{
    if (!MainModule)
        return;
    // A single solve, or the first run of a table: the files are written anew.
    if (run <= FirstRunToSolve)
        TableRunFiles().clear();
    ExportDirectives(run);
    // The export's own failure is reported here (the solve's report is about
    // the solve); the command stops as if cancelled.
    if (ErrorNumber > 0 && ErrorNumber != 58) {
        ReportEquationError(ErrorNumber, 0, 0, 0);
        ErrorNumber = 58;
    }
}

namespace {

// The form of each file that an export added a line to, with the file's
// size and time after the addition: the next run of a table adds to it in
// that form without reading the file through again.
struct AddedForm {
    // Size and time together show whether the file is still as the last addition left it; the time
    // is compared down to the nanosecond.
    off_t size = 0;
    struct timespec modified {};
    TextFileForm form;
};

std::map<std::string, AddedForm>& AddedForms()
{
    static std::map<std::string, AddedForm> forms;
    return forms;
}

// The form an addition to the file at path takes: its line ends and its
// encoding (a file of an earlier version or a Windows peer stays
// Windows-1252).
TextFileForm AdditionForm(const std::string& path)
{
    // The remembered form counts only while size and time both match. A change by another program
    // alters them, and the form is then read from the file again.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        const auto known = AddedForms().find(path);
        if (known != AddedForms().end() && known->second.size == st.st_size &&
            known->second.modified.tv_sec == st.st_mtim.tv_sec && known->second.modified.tv_nsec == st.st_mtim.tv_nsec)
            return known->second.form;
    }
    return TextFileFormAt(path);
}

void NoteAdditionForm(const std::string& path, const TextFileForm& form)
{
    // Call this after the line has been added, since the new size and time are what the next run
    // compares. If the file cannot be examined, the entry is dropped rather than left outdated.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        AddedForms()[path] = {st.st_size, st.st_mtim, form};
    else
        AddedForms().erase(path);
}

// Handles each directive in turn: optional "/A", target, variables, then one line of values. In a
// table of three runs to X.CSV, run 1 writes the file whole and enters it in TableRunFiles, and
// runs 2 and 3 find it there and append their line.
void ExportDirectives(std::int32_t run)
{
    platform::Clipboard& clipboard = *platform::Current().clipboard;
    for (const std::string& directive : std::vector<std::string>(ExportDirectiveList)) {
        if (ErrorNumber > 0)
            return;
        std::string items = directive;
        bool append = false;
        // rfind with position 0 tests for a beginning. The "/A" item is then cut off, so the
        // target is the first item in both forms.
        if (UpperCase(Trim(items)).rfind("/A", 0) == 0) {
            append = true;
            NextListItem(items);
        }
        std::string target = Trim(NextListItem(items));
        if (Quoted(target)) {
            target = target.substr(1, target.size() - 2);
        } else if (!target.empty() && target.back() == '$') {
            std::string value;
            if (!StringVariableValue(CurrentModule, target, value)) {
                SetError(566, target, "$Export");
                return;
            }
            target = value;
        }
        const bool toClipboard = UpperCase(target) == "CLIPBOARD";
        const std::string extension = LookupFileExtension(target);
        // Files must end in .CSV or .TXT, otherwise message 565. The clipboard has no extension
        // and is exempt.
        if (!toClipboard && extension != ".CSV" && extension != ".TXT") {
            ErrorNumber = 565;
            return;
        }
        std::vector<const TVariableRec*> variables;
        if (!ExportVariables(items, variables))
            return;
        std::string line;
        for (std::size_t k = 0; k < variables.size(); ++k) {
            if (k > 0)
                line += ArgumentSeparator;
            line += ExportValueText(*variables[k]);
        }
        // For the clipboard this alone decides: the first run replaces its text unless "/A" is
        // given, and later runs add below it.
        const bool adding = run > FirstRunToSolve || append;
        if (toClipboard) {
            std::string buffer;
            if (adding && clipboard.HasText())
                buffer = clipboard.GetText().substr(0, kClipboardExportSize) + "\r\n";
            buffer += line;
            if (buffer.size() > kClipboardExportSize)
                buffer.resize(kClipboardExportSize);
            clipboard.SetText(buffer);
            continue;
        }
        // Worked out here only to learn whether the file exists; DirectiveOutputPath derives the
        // same path again and deals with an empty one.
        std::string path = OutputPath(target, OutputFolder());
        struct stat st {};
        // lstat looks at the link itself, so a link counts as existing even when its target is
        // missing.
        const bool exists = !path.empty() && ::lstat(path.c_str(), &st) == 0;
        // The later runs of a table add their line to the file this Solve
        // Table wrote, without reading it again: only the first run writes
        // it whole (atomically). "/A" adds to any file.
        const bool adds = exists && (append || (adding && TableRunFiles().count(path) != 0));
        // An addition destroys nothing, so replaces is false for it and an existing file outside
        // the document's folder brings no question.
        if (DirectiveOutputPath(target, "$Export", !adds, path) != OutputVerdict::Write) {
            ErrorNumber = 58;
            return;
        }
        if (adds) {
            // The line in the form of the file it extends: its line ends and
            // its encoding.
            const TextFileForm form = AdditionForm(path);
            if (!AppendFileReported(path, EncodeTextFile(line + "\r\n", form))) {
                ErrorNumber = 58;
                return;
            }
            // Done after every addition, because the append itself has just changed the size and
            // time that were noted before.
            NoteAdditionForm(path, form);
            continue;
        }
        std::string text;
        // A .TXT file starts with a header: for three variables "-1 -3", then one line each with
        // format, name and units. It belongs to the whole write only, so appended runs add just
        // their values.
        if (extension == ".TXT") {
            text = "-1 -" + std::to_string(variables.size()) + "\r\n";
            for (const TVariableRec* v : variables)
                text += ExportHeaderEntry(*v) + "\r\n";
        }
        text += line + "\r\n";
        if (!WriteDirectiveFile(path, text)) {
            ErrorNumber = 58;
            return;
        }
        // From now on the later runs of this table append to the file. Without this entry each run
        // would write it anew and only the last line would remain.
        TableRunFiles().insert(path);
    }
}

} // namespace

// Fills the hooks through which the compiler and the solver reach these functions; until it has
// run, they do not point here. $Import and $OpenLookup get no hook and are called by name.
void InstallTableDirectives()
{
    CommonDirectiveHandler = CommonDirective;
    RunIntegralTableDirective = DoIntegralTableDirective;
    DoSaveLookupDirective = SaveLookupAfterSolve;
    DoExportDirective = ExportAfterSolve;
    // The table's data can grow without its window knowing, so the window, if there is one, is
    // brought in line after each change of size.
    IntegralTableGridResized = [](TIntegralTable&) {
        if (TTableWindow* w = TableWindowOf(tkIntegral))
            w->SyncIntegralTable();
    };
    TablesAfterSolve = [] {
        if (TTableWindow* w = TableWindowOf(tkIntegral)) {
            // Its rows are those of this calculation: a failed one's say so.
            w->BuiltFrom = StampOfResults();
            w->SyncIntegralTable();
        }
    };
}

} // namespace kav
