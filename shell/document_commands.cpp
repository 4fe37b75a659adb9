#include "shell/document_commands.h"

#include "compiler/check_solve.h"
#include "compiler/line_loop.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "documents/distributable.h"
#include "documents/document_file.h"
#include "documents/document_io.h"
#include "documents/file_io.h"
#include "platform/headless/headless.h"
#include "plots/plot_records.h"
#include "platform/services.h"
#include "runtime/digest.h"
#include "runtime/text_utils.h"
#include "runtime/error_state.h"
#include "properties/substance_table.h"
#include "runtime/files.h"
#include "runtime/text_encoding.h"
#include "shell/command_hooks.h"
#include "shell/command_line.h"
#include "shell/document_lock.h"
#include "shell/macro_language.h"
#include "settings/pending_edits.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "shell/user_folders.h"
#include "solver/solver_state.h"
#include "tables/table_data_block.h"
#include "tables/table_model.h"
#include "tables/table_text_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kav {
namespace {

const char* const kOpenFilter =
    "KAV (*.KAV)|*.KAV|Text (*.TXT)|*.TXT|Import (*.XPT)|*.XPT|Library files (*.LIB)|*.LIB|All types (*.*)|*.*";
const char* const kSaveFilter =
    "KAV file (*.KAV)|*.KAV|Library file (*.LIB)|*.LIB|Export file (*.XPT)|*.XPT|Text files (*.TXT)|*.TXT";
const char* const kMergeFilter = "KAV (*.KAV)|*.KAV|Text (*.TXT)|*.TXT|Import (*.XPT)|*.XPT|All types (*.*)|*.*";
const char* const kLibraryFilter =
    "KAV library files (*.LIB)|*.LIB|Fortran DLL files (*.FDL)|*.FDL|C/Pascal functions (*.DLF)|*.DLF|"
    "C/Pascal procs (*.DLP)|*.DLP|External library (*.SO)|*.SO|Real fluid property files (*.MHE)|*.MHE|"
    "Ideal gas property files (*.IDG)|*.IDG|All Types (*.*)|*.*";

platform::Services& Services()
{
    return platform::Current();
}

bool CtrlHeld()
{
    return Services().keyboard->CtrlHeld();
}

void Record(const std::string& line)
{
    RecordMacroLine(line);
}

std::string InitialFolder()
{
    return ProgramFolderWritable && !FolderList.empty() ? FolderList[0] : std::string();
}

std::string FolderOf(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

// Says text where the user of an unseen copy reads it: the standard error
// stream and the macro log (a line of its own, dated).
void ReportUnseen(const std::string& text)
{
    std::cerr << "KAV: " << AnsiToUtf8(text) << std::endl;
    if (!EnsureFolder(UserStateFolder()))
        return;
    // A log that is not there yet is made private; then the line is added
    // whole or not at all.
    const int made = ::open(MacroLogPath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0)
        ::close(made);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    const std::string line = std::string(when) + " *** Error *** " + text + "\r\n";
    FileError error;
    AppendToFile(MacroLogPath(), line.data(), line.size(), error);
}

// ---- Autosave copies that the program's end left behind.

// Where the autosave copies this and other runs wrote are listed, one file
// each, so that a start after a kill, a crash or a power cut finds them
// (the recent-file list is written only at Exit).
std::string AutosaveListFolder()
{
    return JoinPath(UserStateFolder(), "autosave");
}

std::string AutosaveListEntry(const std::string& copy)
{
    const Sha256Digest digest = Sha256(reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size());
    return JoinPath(AutosaveListFolder(), DigestHex(digest).substr(0, 24) + ".copy");
}

void ListAutosaveCopy(const std::string& copy, const std::string& document)
{
    std::error_code ec;
    if (fs::exists(AutosaveListEntry(copy), ec) || !EnsureFolder(UserStateFolder()) ||
        !EnsureFolder(AutosaveListFolder()))
        return;
    WriteTextLines(AutosaveListEntry(copy), {copy, document});
}

void UnlistAutosaveCopy(const std::string& copy)
{
    std::error_code ec;
    fs::remove(AutosaveListEntry(copy), ec);
}

bool SamePath(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// Copies a person was offered (and so saw): a save or an autosave of their
// document may replace them. Copies an unseen run left as they were, which
// nothing may replace, and that were said once.
std::vector<std::string>& OfferedAutosaveCopies()
{
    static std::vector<std::string> offered;
    return offered;
}
std::vector<std::string>& KeptAutosaveCopies()
{
    static std::vector<std::string> kept;
    return kept;
}
bool Listed(const std::vector<std::string>& list, const std::string& path)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string& p) { return SamePath(p, path); });
}

// "2024-05-01 10:22:03", local time, of a file's last write.
std::string FileTimeText(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "?";
    std::tm local{};
    localtime_r(&st.st_mtim.tv_sec, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void DeleteAutosaveCopy()
{
    if (!AutosaveFileName.empty()) {
        std::error_code ec;
        fs::remove(AutosaveFileName, ec);
        UnlistAutosaveCopy(AutosaveFileName);
    }
    AutosaveFileName.clear();
}

void RebuildRecentFiles()
{
    if (DocumentCommands.rebuildRecentFiles)
        DocumentCommands.rebuildRecentFiles();
}

void SetCaption(const std::string& name)
{
    if (DocumentCommands.setCaption)
        DocumentCommands.setCaption(name);
}

void ClearUndo()
{
    if (DocumentCommands.clearUndo)
        DocumentCommands.clearUndo();
}

void CompileQuietly()
{
    if (CtrlHeld())
        return;
    ErrorNumber = 0;
    if (CommandHooks.compileIfChangedQuietly)
        CommandHooks.compileIfChangedQuietly();
    if (DocumentCommands.activeToFront)
        DocumentCommands.activeToFront();
}

std::int32_t RecentFileCount()
{
    return Preferences.RecentFileCount();
}

// The lock this copy holds on its open document.
DocumentLock& OpenDocumentLock()
{
    static DocumentLock lock;
    return lock;
}

bool HoldsLockOf(const std::string& name)
{
    return OpenDocumentLock().Held() && OpenDocumentLock().Key() == DocumentLockKey(name);
}

// The file this copy holds for its open document, reached by name (another
// name of it, a second hard link, included).
bool HoldsFileOf(const std::string& name)
{
    if (!OpenDocumentLock().Held() || OpenDocumentLock().FileKey().empty())
        return false;
    return OpenDocumentLock().FileKey() == DocumentFileLockKey(name);
}

// The document is open in another copy: opened read-only when the user
// agrees. A run without windows answers No and says that it did not open it.
bool AgreesToOpenReadOnly(const std::string& name)
{
    if (ShowMessageBox(name + " is open in another copy of KAV.  Open it read-only?", 6, false) ==
        platform::MsgButton::Yes)
        return true;
    if (MacroRunning)
        ShowMessageBox(name + " is open in another copy of KAV; it was not opened.", 0, true);
    return false;
}

// After a save under the document's name this copy holds its lock, when
// no other copy does.
void HoldLockAfterSave(const std::string& name)
{
    if (HoldsLockOf(name))
        return;
    DocumentLock lock;
    if (lock.Acquire(name)) {
        OpenDocumentLock() = std::move(lock);
        DocumentReadOnly = false;
    }
}

} // namespace

bool DocumentOpenElsewhere(const std::string& name)
{
    if (HoldsLockOf(name))
        return false;
    // The open document's own file by another name: while this copy holds
    // it, no other copy has it open.
    if (HoldsFileOf(name))
        return false;
    DocumentLock probe;
    return !probe.Acquire(name);
}

void CloseDocumentLock()
{
    OpenDocumentLock().Release();
    DocumentReadOnly = false;
}

void InstallDocumentCommandHooks()
{
    CommandHooks.readDocument = [](const std::string& path) { return ReadaFile(AbsoluteDocumentPath(path)); };
    CommandHooks.canClear = [] { return CanClear(); };
    // The lock of the open document's file follows the file a save put there.
    DocumentFileWritten = [](const std::string& path) {
        if (HoldsLockOf(path))
            OpenDocumentLock().Follow(path);
    };
    // A newer "~" copy goes with a save only when it is the open document's
    // own autosave, or one the person was offered.
    NewerBackupMayGo = [](const std::string& backup) {
        const bool mayGo = SamePath(backup, AutosaveFileName) || Listed(OfferedAutosaveCopies(), backup);
        if (mayGo)
            UnlistAutosaveCopy(backup);
        return mayGo;
    };
    // A document that another copy has open is not saved over.
    DocumentSaveAllowed = [](const std::string& path) {
        if (!DocumentOpenElsewhere(path))
            return true;
        ShowMessageBox(path + " is open in another copy of KAV, which may save it again.  Save this problem under "
                              "another name.",
                       0, true);
        return false;
    };
}

std::string AbsoluteDocumentPath(const std::string& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

std::string ProposedDocumentName(const std::string& name)
{
    fs::path p(name);
    p.replace_extension(".KAV");
    return p.string();
}

bool CanClear()
{
    if (LoadingLibraryFile)
        return true;
    // A value being typed is part of the work the question is about; one
    // refused keeps the document (the person is in its editor).
    if (!CommitPendingEdits())
        return false;
    const std::string ext = DocumentName.empty() ? std::string(".KAV") : UpperExtension(DocumentName);
    if (DocumentSaved && ext == ".KAV")
        return true;
    std::string text;
    std::string proposed;
    if (DocumentName.empty()) {
        text = LoadMessageText(509);
    } else if (DocumentSaved) {
        proposed = ProposedDocumentName(DocumentName);
        // Two paths share the question's 255 characters: each gives way in
        // its middle, never the question.
        SetMessageParam(1, TextNamingPath({}, DocumentName, {}, 95));
        SetMessageParam(2, TextNamingPath({}, proposed, {}, 95));
        text = LoadMessageText(510);
    } else {
        SetMessageParam(1, DocumentName);
        text = LoadMessageText(511);
    }
    const platform::MsgButton answer = Services().messages->ShowCaptionedBox(
        LoadMessageText(512), text, platform::MessageService::kQuestionYesNoCancel);
    if (answer == platform::MsgButton::No)
        return true;
    if (answer != platform::MsgButton::Yes)
        return false;
    // The unchanged document saved under the proposed name is unsaved until
    // that save is done.
    if (!proposed.empty()) {
        DocumentName = proposed;
        MarkDocumentChanged();
    }
    SaveCommand();
    // The document is replaced only once it is saved: a failed or cancelled
    // save keeps it.
    return DocumentSaved;
}

namespace {

// Whether a command of another program runs that found unsaved changes.
bool UnsavedWorkAtStake = false;
// The innermost such command.
KeepUnsavedWork* CurrentKeeper = nullptr;

// The open document stays: the reason is the command's error. A person who
// started the macro is asked instead (asked tells whether they were).
bool RefusedToDrop(const std::string& instead, bool* asked = nullptr)
{
    const std::string refusal = UnsavedWorkRefusal(instead);
    if (refusal.empty())
        return false;
    if (CurrentKeeper && CurrentKeeper->PersonAgreesToDrop()) {
        if (asked)
            *asked = true;
        return false;
    }
    ErrorNumber = 100;
    SetErrorText(refusal);
    return true;
}

} // namespace

KeepUnsavedWork::KeepUnsavedWork(bool macro)
    : outer_(UnsavedWorkAtStake), outerKeeper_(CurrentKeeper), macro_(macro)
{
    UnsavedWorkAtStake = !DocumentSaved;
    CurrentKeeper = this;
    if (macro && Services().messages->PersonPresent())
        person_ = std::make_shared<platform::Services>(Services());
}

KeepUnsavedWork::~KeepUnsavedWork()
{
    UnsavedWorkAtStake = outer_;
    CurrentKeeper = outerKeeper_;
    // Where the work went is the answer of the command that began it all.
    if (outerKeeper_ && outerKeeper_->note_.empty())
        outerKeeper_->note_ = note_;
}

bool KeepUnsavedWork::PersonAgreesToDrop()
{
    if (!person_)
        return false;
    // The person's own boxes and dialogs, and the questions a save asks a
    // person (a file changed on disk), not the macro's log.
    const platform::ScopedServices asked(*person_);
    const bool running = MacroRunning;
    MacroRunning = false;
    const bool cleared = CanClear();
    MacroRunning = running;
    // Saved, or given up by the person: nothing is at stake any more.
    if (cleared)
        UnsavedWorkAtStake = false;
    return cleared;
}

bool SaveUnsavedWorkBeforeQuit(std::string& why)
{
    why.clear();
    // Saved since the command came, or nothing was unsaved then.
    if (DocumentSaved)
        UnsavedWorkAtStake = false;
    if (!CurrentKeeper || !UnsavedWorkAtStake || DistributableMode)
        return true;
    const std::string name = DocumentName.empty() ? std::string("(untitled)") : DocumentName;
    // A person started the macro: they answer the save question, as Exit asks it.
    if (CurrentKeeper->person_) {
        if (CurrentKeeper->PersonAgreesToDrop())
            return true;
        why = "The open document " + name + " has unsaved changes: KAV was not ended (the save question was "
                                            "cancelled).";
        return false;
    }
    // A Quit from another program, or a Quit line of a macro nobody watches.
    bool fromAnotherProgram = false;
    for (const KeepUnsavedWork* k = CurrentKeeper; k; k = k->outerKeeper_)
        fromAnotherProgram = fromAnotherProgram || !k->macro_;
    const std::string ended = fromAnotherProgram ? "a Quit from another program" : "a Quit line of a macro";
    std::string path;
    std::vector<std::string> said;
    const EmergencySaveResult result = SaveEmergencyDocument("Ended by " + ended, false,
                                                             std::time(nullptr), static_cast<long>(::getpid()),
                                                             path, &said);
    if (result == EmergencySaveResult::NothingUnsaved)
        return true;
    std::string reasons;
    for (const std::string& line : said)
        reasons += (reasons.empty() ? "" : "  ") + line;
    if (result != EmergencySaveResult::Saved) {
        why = "The open document " + name + " has unsaved changes that could be saved nowhere: KAV was not ended, "
                                             "so that they are not lost.  " + reasons;
        return false;
    }
    std::string note = "The unsaved changes of " + name + " were saved in " + path + " before KAV ended.";
    if (!reasons.empty())
        note += "  " + reasons;
    for (const std::string& line : said)
        std::cerr << "KAV: " << AnsiToUtf8(line) << '\n';
    std::cerr << "KAV: ended by " << ended << "; your file has been saved in " << AnsiToUtf8(path)
              << std::endl;
    WriteMacroLog(note);
    CurrentKeeper->note_ = note;
    return true;
}

std::string UnsavedWorkRefusal(const std::string& instead)
{
    // Saved since the command came: nothing it found is left to lose.
    if (DocumentSaved)
        UnsavedWorkAtStake = false;
    if (!UnsavedWorkAtStake)
        return {};
    // Both files are named, each giving way in its middle where long; the
    // way on stays whole.
    const std::string name = DocumentName.empty() ? std::string("(untitled)") : TextNamingPath({}, DocumentName, {}, 60);
    return TextNamingPath("The open document " + name + " has unsaved changes: ", instead,
                          ", so that they are not lost.  Save them first ([SAVE name]).");
}

void NewCommand()
{
    bool asked = false;
    if (RefusedToDrop("no new problem was started", &asked))
        return;
    if (!asked && !CanClear() && !MacroRunning)
        return;
    if (CommandHooks.resetForNewProblem)
        CommandHooks.resetForNewProblem();
    else
        ResetForNewProblem();
    DeleteAutosaveCopy();
    DocumentName.clear();
    ForgetDocumentFile();
    CloseDocumentLock();
    SetDocumentIncludeFolder("");
    ForgetStoredWindowLayout();
    SetCaption("");
    if (DocumentCommands.clearEquationsWindow)
        DocumentCommands.clearEquationsWindow();
    ClearUndo();
    MarkDocumentSaved();
    Record("NEW");
}

void OpenCommand()
{
    if (!CanClear())
        return;
    platform::FileDialogRequest request;
    request.title = "Open KAV file";
    request.defaultExtension = "KAV";
    request.fileName = "*.kav";
    request.filter = kOpenFilter;
    request.initialFolder = InitialFolder();
    const platform::FileDialogResult chosen = Services().fileDialogs->ChooseOpen(request);
    if (chosen.paths.empty())
        return;
    OpenFileName(chosen.paths[0]);
}

void OpenFileName(const std::string& name)
{
    if (!ReadaFile(name))
        return;
    CompileQuietly();
    ClearUndo();
}

namespace {

// The open document as it stands, put back when a file read in its place
// turns out damaged past what was examined and nobody looks at what was
// read (a command of another program, a macro): a command that answers FAIL
// has not replaced the open document. It is kept as the document's own
// bytes, read back as a document is read (the compiled problem is compiled
// again when it is next solved).
class OpenDocumentAside {
public:
    OpenDocumentAside()
        : name_(DocumentName), noted_(NotedDocumentFileNow()), bytes_(Encoded(ReadBackName())),
          held_(Services().editor->Text(), DocumentSaved)
    {
    }
    void PutBack()
    {
        ReadExaminedDocument(false, ReadBackName(), bytes_);
        DocumentName = name_;
        RestoreNotedDocumentFile(noted_);
        SetDocumentIncludeFolder(name_.empty() ? std::string() : FolderOf(name_));
        SetCaption(DocumentReadOnly ? name_ + " (read-only)" : name_);
        held_.RestoreSavedState();
        if (DocumentCommands.fitEquationsWindow)
            DocumentCommands.fitEquationsWindow();
    }

private:
    // As a save writes it: the plot shown stores its working copy first.
    static std::vector<std::uint8_t> Encoded(const std::string& name)
    {
        if (FreshenCurrentPlot && !PlotRecList.empty())
            FreshenCurrentPlot();
        return EncodeDocument(name, false, false);
    }
    // The form the bytes are read back in is the document's, whatever the
    // name's extension; the folder is the document's own.
    std::string ReadBackName() const
    {
        if (name_.empty())
            return "untitled.KAV";
        return UpperExtension(name_) == ".KAV" ? name_ : name_ + ".KAV";
    }
    std::string name_;
    NotedDocumentFile noted_;
    std::vector<std::uint8_t> bytes_;
    // Where the emergency save finds the problem while another is read.
    HoldProblemAside held_;
};

// The file replaces the open document: it was read and examined, and
// nothing of the open document has been changed before this point. With
// giveBack, a file that reads only in part gives the open document back
// (OpenDocumentAside) and answers false.
bool TakeFile(const std::string& name, const std::vector<std::uint8_t>& bytes, const DiskStamp& stamp,
              bool giveBack)
{
    std::unique_ptr<OpenDocumentAside> aside;
    if (giveBack)
        aside = std::make_unique<OpenDocumentAside>();
    LastSolveSucceeded = 0;
    // The open document's autosave copy goes once it is replaced.
    if (!aside)
        DeleteAutosaveCopy();
    DocumentName = name;
    NoteDocumentFile(name, stamp, &bytes);
    Record(LoadMessageText(502) + name);
    const bool read = ReadExaminedDocument(false, name, bytes);
    if (!read && aside) {
        aside->PutBack();
        return false;
    }
    if (aside)
        DeleteAutosaveCopy();
    // What lay past the damage stays in the file: Save does not write over it.
    if (!read)
        NoteDocumentReadInPart();
    if (DocumentCommands.fitEquationsWindow)
        DocumentCommands.fitEquationsWindow();
    // Fitting is no move of the user's: the stored rectangle stays.
    if (read)
        NoteWindowLayoutAsRead();
    MarkDocumentSaved();
    RecentFileList.erase(std::remove(RecentFileList.begin(), RecentFileList.end(), name), RecentFileList.end());
    if (name.size() > 3) {
        RecentFileList.push_back(name);
        while (static_cast<std::int32_t>(RecentFileList.size()) > RecentFileCount())
            RecentFileList.erase(RecentFileList.begin());
    }
    RebuildRecentFiles();
    ClearUndo();
    return read;
}

// Another copy has the document open: it is opened read-only, or not at all.
bool TakeLockedFile(const std::string& name, const std::vector<std::uint8_t>& bytes, const DiskStamp& stamp)
{
    DocumentLock lock;
    bool readOnly = false;
    const bool ours = HoldsLockOf(name);
    // The file this copy holds for its open document, reached by another
    // name: its lock passes to the document that takes its place.
    if (!ours && HoldsFileOf(name))
        OpenDocumentLock().ReleaseFile();
    if (!ours && !lock.Acquire(name)) {
        if (!AgreesToOpenReadOnly(name))
            return false;
        readOnly = true;
    }
    // Where the file system gives no locks, the user learns it once: another
    // copy may open the same document unwarned.
    static bool toldUnlocked = false;
    if (!ours && !lock.Unavailable().empty() && !toldUnlocked) {
        toldUnlocked = true;
        ShowMessageBox(name + " is not locked against other copies of KAV: " + lock.Unavailable() +
                           ".  Another copy may open and save it without a warning.",
                       1, false);
    }
    // Where nobody looks at what a damaged file left, the open document
    // stays, its lock with it.
    const bool giveBack = MacroRunning;
    DocumentLock previous;
    const bool previousReadOnly = DocumentReadOnly;
    if (!ours) {
        previous = std::move(OpenDocumentLock());
        OpenDocumentLock() = std::move(lock);
        DocumentReadOnly = readOnly;
    }
    const bool read = TakeFile(name, bytes, stamp, giveBack);
    if (!read && giveBack) {
        if (!ours) {
            lock = std::move(OpenDocumentLock());
            OpenDocumentLock() = std::move(previous);
            lock.Release();
            OpenDocumentLock().Follow(DocumentName);
            DocumentReadOnly = previousReadOnly;
            SetCaption(DocumentReadOnly ? DocumentName + " (read-only)" : DocumentName);
        }
        return false;
    }
    if (DocumentReadOnly)
        SetCaption(name + " (read-only)");
    return read;
}

} // namespace

int PreparedProblemCount()
{
    if (!DistributableMode)
        return 0;
    return std::clamp<int>(DistributableHeader.I16(TDistributableHeaderRec::kDocumentCount), 0, kMaxPreparedDocuments);
}

int PreparedProblemNamed(const std::string& name)
{
    const std::string wanted = UpperCase(fs::path(name).filename().string());
    for (int n = 1; n <= PreparedProblemCount(); ++n)
        if (!wanted.empty() && UpperCase(DistributableHeader.DocumentName(n)) == wanted)
            return n;
    return 0;
}

bool ReadPreparedProblem(int n, bool chosenFromMenu)
{
    n = std::clamp(n, 1, kMaxPreparedDocuments);
    while (n > 1 && DistributableHeader.DocumentOffset(n) == 0)
        --n;
    std::vector<std::uint8_t> bytes;
    if (!ReadPreparedDocument(DistributableProgramFile, DistributableHeader, n, bytes)) {
        SetMessageParam(1, DistributableProgramFile);
        ShowMessageBox(LoadMessageText(374), 0, true);
        return false;
    }
    ChosenDocumentNumber = static_cast<std::int16_t>(n);
    ForgetDocumentFile();
    const bool read = ReadDocumentBytes(false, DistributableProgramFile, bytes);
    MarkDocumentSaved();
    if (DocumentCommands.preparedProblemRead)
        DocumentCommands.preparedProblemRead(n, chosenFromMenu);
    return read;
}

std::string NewerAutosaveCopy(const std::string& document)
{
    const std::string copy = BackupFileName(document);
    struct stat st {};
    if (::stat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    // This copy's own autosave of the document it has open is no other work.
    if (SamePath(copy, AutosaveFileName))
        return {};
    struct stat doc {};
    if (::stat(document.c_str(), &doc) == 0 &&
        (st.st_mtim.tv_sec < doc.st_mtim.tv_sec ||
         (st.st_mtim.tv_sec == doc.st_mtim.tv_sec && st.st_mtim.tv_nsec <= doc.st_mtim.tv_nsec)))
        return {};
    return copy;
}

namespace {

bool PersonAsked()
{
    return !MacroRunning && !UnseenCopy && Services().messages->PersonPresent();
}

// Nobody looks: the document opens as asked, its newer copy stays where it
// is, nothing replaces it, and whoever runs the copy reads why.
void KeepAutosaveCopyUnseen(const std::string& document, const std::string& copy)
{
    if (!Listed(KeptAutosaveCopies(), copy))
        KeptAutosaveCopies().push_back(copy);
    const std::string text = document + " was opened as it was saved; " + fs::path(copy).filename().string() +
                             " beside it, an autosave copy newer than it (written " + FileTimeText(copy) +
                             "), was left as it is (autosave and Save leave it): nobody was asked about it.  Open "
                             "the document in a KAV you look at to be offered it.";
    std::cerr << "KAV: " << AnsiToUtf8(text) << std::endl;
    WriteMacroLog(text);
}

} // namespace

AutosaveCopyChoice AskAboutAutosaveCopy(const std::string& document, const std::string& copy)
{
    if (!PersonAsked()) {
        KeepAutosaveCopyUnseen(document, copy);
        return AutosaveCopyChoice::OpenDocument;
    }
    const std::string copyName = fs::path(copy).filename().string();
    const std::string text = "The autosave copy " + copyName + " (written " + FileTimeText(copy) +
                             ") is newer than " + document + " (saved " + FileTimeText(document) +
                             "): KAV ended before the changes it holds were saved.  Open the autosave copy?\n\n"
                             "Yes: its problem opens under the document's name, with its changes unsaved (Save "
                             "keeps them).\nNo: the document opens as it was saved; " + copyName +
                             " stays beside it until the document is saved or autosaved again.\nCancel: neither is "
                             "opened.";
    const platform::MsgButton answer = Services().messages->ShowCaptionedBox(
        "Autosave Copy", text, platform::MessageService::kQuestionYesNoCancel);
    if (answer != platform::MsgButton::Yes && answer != platform::MsgButton::No)
        return AutosaveCopyChoice::OpenNothing;
    if (!Listed(OfferedAutosaveCopies(), copy))
        OfferedAutosaveCopies().push_back(copy);
    return answer == platform::MsgButton::Yes ? AutosaveCopyChoice::OpenCopy : AutosaveCopyChoice::OpenDocument;
}

namespace {

// The document opened with its autosave copy's problem in its place: the
// name, lock, folder and recent-file entry are the document's; the problem
// is the copy's, unsaved; the copy is this run's own from now on (a save of
// the document removes it, the next autosave replaces it).
bool TakeAutosaveCopy(const std::string& name, const std::string& copy, const std::vector<std::uint8_t>& documentBytes,
                      const DiskStamp& stamp)
{
    std::vector<std::uint8_t> bytes;
    if (!LoadDocumentFile(copy, bytes) || !ExamineDocumentBytes(copy, bytes))
        return false;
    if (!TakeLockedFile(name, bytes, stamp))
        return false;
    // What is on disk under the name is the document's own file (or none).
    if (stamp.exists)
        NoteDocumentFile(name, stamp, &documentBytes);
    else
        NoteDocumentFile(name, DiskStamp{});
    AutosaveFileName = copy;
    ListAutosaveCopy(copy, name);
    MarkDocumentChanged();
    return true;
}

} // namespace

bool ReadaFile(const std::string& name)
{
    if (DistributableMode) {
        // The program runs its own problems only: the name chooses one.
        if (DocumentCommands.setAutosaveTimer)
            DocumentCommands.setAutosaveTimer(0);
        const int n = PreparedProblemNamed(name);
        if (n == 0) {
            SetMessageParam(1, name);
            ShowMessageBox(LoadMessageText(374), 4, true);
            return false;
        }
        return ReadPreparedProblem(n, false);
    }
    if (RefusedToDrop(name + " was not opened"))
        return false;
    std::vector<std::uint8_t> bytes;
    DiskStamp stamp;
    if (!LoadDocumentFile(name, bytes, &stamp) || !ExamineDocumentBytes(name, bytes))
        return false;
    // An autosave copy newer than the document, that a program's end left
    // behind, is offered (another copy that has the document open keeps its
    // own, which is no such copy).
    if (const std::string copy = NewerAutosaveCopy(name); !copy.empty() && !DocumentOpenElsewhere(name)) {
        switch (AskAboutAutosaveCopy(name, copy)) {
        case AutosaveCopyChoice::OpenNothing:
            return false;
        case AutosaveCopyChoice::OpenCopy:
            return TakeAutosaveCopy(name, copy, bytes, stamp);
        case AutosaveCopyChoice::OpenDocument:
            break;
        }
    }
    return TakeLockedFile(name, bytes, stamp);
}

void OpenFileItem(int tag)
{
    if (DistributableMode) {
        if (tag < 0 || tag >= PreparedProblemCount())
            return;
        if (!ReadPreparedProblem(tag + 1, true))
            return;
        // Compiled, not solved: the problem waits for its Solve.
        if (!CtrlHeld()) {
            ErrorNumber = 0;
            CompileIfChanged(false);
            ErrorNumber = 0;
        }
        ClearUndo();
        if (DocumentCommands.activeToFront)
            DocumentCommands.activeToFront();
        return;
    }
    if (tag < 0 || tag >= static_cast<int>(RecentFileList.size()) || !CanClear())
        return;
    const std::string name = RecentFileList[static_cast<std::size_t>(tag)];
    std::error_code ec;
    if (!fs::exists(name, ec)) {
        // Nothing is read or replaced: the list forgets the file.
        SetMessageParam(1, name);
        ShowMessageBox(LoadMessageText(515), 4, true);
        RecentFileList.erase(RecentFileList.begin() + tag);
        RebuildRecentFiles();
        return;
    }
    std::vector<std::uint8_t> bytes;
    DiskStamp stamp;
    if (!LoadDocumentFile(name, bytes, &stamp) || !ExamineDocumentBytes(name, bytes))
        return;
    if (UpperExtension(name) == ".LIB")
        for (std::size_t k = 1; k < ModuleList.size(); ++k)
            if (ModuleList[k])
                ModuleList[k]->fromLibrary = 0;
    // A file that was not read whole (damaged, or not opened at all) is not
    // compiled, as Open leaves it. A newer autosave copy is offered as Open
    // offers it.
    bool taken = false;
    const std::string copy = NewerAutosaveCopy(name);
    const AutosaveCopyChoice choice = copy.empty() || DocumentOpenElsewhere(name) ? AutosaveCopyChoice::OpenDocument
                                                                                 : AskAboutAutosaveCopy(name, copy);
    if (choice == AutosaveCopyChoice::OpenNothing)
        return;
    taken = choice == AutosaveCopyChoice::OpenCopy ? TakeAutosaveCopy(name, copy, bytes, stamp)
                                                  : TakeLockedFile(name, bytes, stamp);
    if (!taken)
        return;
    CompileQuietly();
    ClearUndo();
}

void OfferWaitingAutosaveCopies()
{
    if (DistributableMode)
        return;
    std::vector<std::string> entries;
    std::error_code ec;
    for (fs::directory_iterator it(AutosaveListFolder(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".copy")
            entries.push_back(it->path().string());
    std::sort(entries.begin(), entries.end());
    bool opened = false;
    for (const std::string& entry : entries) {
        const std::vector<std::string> lines = ReadTextLines(entry);
        if (lines.size() < 2 || !SamePath(lines[0], BackupFileName(lines[1]))) {
            fs::remove(entry, ec);
            continue;
        }
        const std::string& copy = lines[0];
        const std::string& document = lines[1];
        // The open document's copy was offered when it was opened; one that
        // is no longer newer, or gone, is no work left behind.
        if (SamePath(document, DocumentName))
            continue;
        if (NewerAutosaveCopy(document) != copy) {
            fs::remove(entry, ec);
            continue;
        }
        // A running copy works on it: the copy is its own.
        if (DocumentOpenElsewhere(document))
            continue;
        const std::string copyName = fs::path(copy).filename().string();
        std::error_code exists;
        const bool documentThere = fs::exists(document, exists);
        const std::string text = "KAV ended before the changes in " + copyName + ", an autosave copy (written " +
                                 FileTimeText(copy) + "), were saved in " + document +
                                 (documentThere ? " (saved " + FileTimeText(document) + ")" : " (it is gone)") + ".";
        if (!PersonAsked()) {
            std::cerr << "KAV: " << AnsiToUtf8(text) << "  Open the document in a KAV you look at to be offered it."
                      << std::endl;
            continue;
        }
        if (opened)
            continue;
        const platform::MsgButton answer = Services().messages->ShowCaptionedBox(
            "Autosave Copy",
            text + "  Open the autosave copy?\n\nYes: its problem opens under the document's name, with its changes "
                   "unsaved (Save keeps them).\nNo: both stay as they are; you are asked again when the document is "
                   "opened or KAV starts.",
            platform::MessageService::kQuestionYesNoCancel);
        if (answer != platform::MsgButton::Yes)
            continue;
        if (!CanClear())
            return;
        if (!Listed(OfferedAutosaveCopies(), copy))
            OfferedAutosaveCopies().push_back(copy);
        std::vector<std::uint8_t> bytes;
        DiskStamp stamp;
        if (documentThere && (!LoadDocumentFile(document, bytes, &stamp) || !ExamineDocumentBytes(document, bytes)))
            continue;
        if (!TakeAutosaveCopy(document, copy, bytes, stamp))
            continue;
        opened = true;
        CompileQuietly();
        ClearUndo();
    }
}

void SaveCommand()
{
    // What is being typed into a cell or a field is saved with the rest; a
    // value refused is not saved over (the person is in its editor).
    if (!CommitPendingEdits())
        return;
    if (DocumentName.empty()) {
        SaveAsCommand();
        return;
    }
    if (SaveDocument(DocumentName, false, false, false))
        HoldLockAfterSave(DocumentName);
}

std::int32_t CountUnusedVariables()
{
    if (!MainModule)
        return 0;
    std::vector<std::uint8_t> inTable(static_cast<std::size_t>(MainModule->variableCount) + 1, 0);
    if (const TTableWindow* w = TableWindowOf(tkParametric))
        for (const auto& column : w->Columns())
            if (column->VarIndex >= 1 && column->VarIndex <= MainModule->variableCount)
                inTable[static_cast<std::size_t>(column->VarIndex)] = 1;
    std::int32_t unused = 0;
    for (int n = 1; n <= MainModule->variableCount; ++n)
        if (const TVariableRec* v = MainModule->Variable(n); v && v->listPosition == 0 && !inTable[static_cast<std::size_t>(n)])
            ++unused;
    return unused;
}

void SaveAsCommand()
{
    if (!CommitPendingEdits())
        return;
    platform::FileDialogRequest request;
    // Offered whenever a variable is unused: message 70 sends the user here
    // when a few variables left from earlier text fill the last places.
    const std::int32_t unused = CountUnusedVariables();
    if (unused > 0 && (ProblemCompiled || ErrorNumber == 70))
        request.purgeCaption = "Purge " + std::to_string(unused) + " unused variables";
    request.olderFormatBox = true;
    request.title = "Save As";
    request.fileName = fs::path(DocumentName).replace_extension().string();
    request.defaultExtension = "KAV";
    request.overwritePrompt = true;
    request.initialFolder = InitialFolder();
    request.filter = kSaveFilter;
    const std::string ext = UpperExtension(DocumentName);
    request.filterIndex = ext == ".LIB" ? 2 : ext == ".XPT" ? 3 : ext == ".TXT" ? 4 : 1;
    const platform::FileDialogResult chosen = Services().fileDialogs->ChooseSave(request);
    if (chosen.paths.empty())
        return;
    if (chosen.olderFormat && ShowMessageBox(LoadMessageText(642), 2, false) != platform::MsgButton::OK)
        return;
    DocumentName = chosen.paths[0];
    SetDocumentIncludeFolder(FolderOf(DocumentName));
    if (SaveDocument(DocumentName, chosen.olderFormat, chosen.purge && !request.purgeCaption.empty(), false)) {
        // The file saved is now the one the next save looks at.
        NoteSavedDocumentFile(DocumentName);
        HoldLockAfterSave(DocumentName);
    }
    SetCaption(DocumentReadOnly ? DocumentName + " (read-only)" : DocumentName);
    if (std::find(RecentFileList.begin(), RecentFileList.end(), DocumentName) == RecentFileList.end() &&
        DocumentName.size() > 3) {
        RecentFileList.push_back(DocumentName);
        while (RecentFileList.size() > 6)
            RecentFileList.erase(RecentFileList.begin());
    }
    RebuildRecentFiles();
}

void MergeCommand()
{
    LastSolveSucceeded = 0;
    platform::FileDialogRequest request;
    request.title = "Merge KAV file at cursor position";
    request.defaultExtension = "KAV";
    request.fileName = "*.kav";
    request.filter = kMergeFilter;
    const platform::FileDialogResult chosen = Services().fileDialogs->ChooseOpen(request);
    if (!chosen.paths.empty() && UpperExtension(chosen.paths[0]) == ".KMF") {
        // A macro's lines are commands, not equations: merged, they would
        // stand in the Equations window as equations that do not compile.
        ShowMessageBox(chosen.paths[0] +
                           " is a macro file: it is not merged into the equations.  Play it from the Macro window "
                           "(File > Open or Create Macro File).",
                       0, true);
        MarkDocumentChanged();
        return;
    }
    std::vector<std::uint8_t> bytes;
    if (!chosen.paths.empty() && LoadDocumentFile(chosen.paths[0], bytes) &&
        ExamineDocumentBytes(chosen.paths[0], bytes)) {
        const std::string& file = chosen.paths[0];
        Record(LoadMessageText(503) + file + "  /" + std::to_string(Services().editor->SelStart()));
        AddIncludeDirectory(FolderOf(file));
        ReadExaminedDocument(true, file, bytes);
    }
    MarkDocumentChanged();
}

void LoadOneLibraryFile(const std::string& name)
{
    if (!LoadExternalRoutineFile) {
        SetError(366, name);
        return;
    }
    if (UpperExtension(name) != ".LIB") {
        LoadExternalRoutineFile(name);
        return;
    }
    platform::EquationEditor& editor = *Services().editor;
    // Where the emergency save finds it while the library stands in the editor.
    const HoldProblemAside userProblem(editor.Text(), DocumentSaved);
    const int start = editor.SelStart(), length = editor.SelLength();
    LoadExternalRoutineFile(name);
    editor.SetText(userProblem.Text());
    editor.SetSelection(start, length);
    userProblem.RestoreSavedState();
    // What was compiled last is the library's text: the user's is compiled
    // again before it is solved (a macro's Solve after LoadLib solved the
    // library's empty main program instead).
    ProblemCompiled = false;
    if (SortFunctionTable)
        SortFunctionTable();
    LoadingLibraryFile = false;
}

void LoadLibraryCommand()
{
    platform::FileDialogRequest request;
    request.title = "Load Library";
    request.defaultExtension = "lib";
    request.multiple = true;
    request.filter = kLibraryFilter;
    const platform::FileDialogResult chosen = Services().fileDialogs->ChooseOpen(request);
    if (!chosen.paths.empty()) {
        AddIncludeDirectory(FolderOf(chosen.paths[0]));
        LastSolveSucceeded = 0;
        if (DocumentCommands.hideResultWindows)
            DocumentCommands.hideResultWindows();
        LoadingLibraryFile = true;
        Services().host->SetBusyCursor(platform::BusyCursor::Hourglass);
        ErrorNumber = 0;
        for (const std::string& file : chosen.paths) {
            Record("LoadLib " + file);
            const std::string ext = UpperExtension(file);
            if (ext == ".MHE" || ext == ".IDG") {
                AddUserSubstance(file);
            } else {
                LoadingLibraryFile = true;
                LoadOneLibraryFile(file);
            }
            if (ErrorNumber != 0) {
                ShowMessageBox(ErrorNumber == 100 ? ErrorText : LoadMessageText(ErrorNumber), 0, true);
                break;
            }
        }
        ClearSolutionState();
        CompactFunctionTable();
        Services().host->SetBusyCursor(platform::BusyCursor::Normal);
    }
    LoadingLibraryFile = false;
    Services().editor->UnlockUpdates();
    Services().editor->SetVisible(true);
    Services().editor->Repaint();
}

void AutoSaveTimerTick()
{
    if (MacroRunning || MacroRecording || MacroWindowPlaying || DDECommandActive || DistributableMode)
        return;
    // The copy that has the document open keeps its autosave copy.
    if (DocumentReadOnly)
        return;
    if (!DocumentName.empty()) {
        // Nothing unsaved: the document itself is the copy.
        if (DocumentSaved)
            return;
        const fs::path p(DocumentName);
        const std::string copy = (p.parent_path() / ("~" + p.filename().string())).string();
        // A newer copy that an earlier run left and nobody was offered holds
        // work that is in no document: it is not written over.
        if (!SamePath(copy, AutosaveFileName) && !Listed(OfferedAutosaveCopies(), copy) &&
            !NewerAutosaveCopy(DocumentName).empty()) {
            if (Listed(KeptAutosaveCopies(), copy))
                return;
            KeptAutosaveCopies().push_back(copy);
            const std::string text = "The autosave copy " + copy + " is newer than the document and holds work of "
                                     "an earlier run that nobody was offered: autosave does not write over it.  Open "
                                     "the document again (File > Open) to be offered it.";
            if (!UnseenCopy && Services().messages->PersonPresent())
                ShowMessageBox(text, 4, false);
            else
                ReportUnseen(text);
            return;
        }
        AutosaveFileName = copy;
        if (!UnseenCopy && Services().messages->PersonPresent()) {
            if (SaveDocument(AutosaveFileName, false, false, true, DocumentName))
                ListAutosaveCopy(AutosaveFileName, DocumentName);
            return;
        }
        // Nobody would close a box: what the save says goes where whoever
        // runs the copy reads it, and the copy goes on.
        std::vector<std::string> said;
        platform::HeadlessMessages quiet;
        quiet.sink = [&said](const std::string& text, int) { said.push_back(text); };
        platform::Services replacement;
        replacement.messages = &quiet;
        {
            platform::ScopedServices scope(replacement);
            if (SaveDocument(AutosaveFileName, false, false, true, DocumentName))
                ListAutosaveCopy(AutosaveFileName, DocumentName);
        }
        for (const std::string& text : said)
            ReportUnseen("The autosave copy " + AutosaveFileName + " was not written: " + text);
        return;
    }
    if (DocumentCommands.setAutosaveTimer)
        DocumentCommands.setAutosaveTimer(0);
    while (Services().fileDialogs->AskAutosaveName()) {
        SaveAsCommand();
        if (!DocumentName.empty()) {
            if (DocumentCommands.setAutosaveTimer)
                DocumentCommands.setAutosaveTimer(Preferences.AutosaveMinutes() * 60000);
            return;
        }
    }
}

std::string RecentFilesPath()
{
    return JoinPath(UserStateFolder(), "KAV.FNL");
}

std::string FolderListPath()
{
    return JoinPath(UserConfigFolder(), "KAV.DIR");
}

void ReadFolderAndRecentLists()
{
    FolderList = {"", "", ""};
    std::error_code ec;
    if (fs::exists(FolderListPath(), ec)) {
        std::vector<std::string> lines = ReadTextLines(FolderListPath());
        if (lines.size() >= 2) {
            lines.resize(std::max<std::size_t>(lines.size(), 3));
            FolderList = lines;
        }
    }
    RecentFileList.clear();
    if (DistributableMode) {
        // The prepared problems take the place of the recent files, the last first.
        const int count = PreparedProblemCount();
        for (int n = count; n >= 1; --n)
            RecentFileList.push_back(DistributableHeader.DocumentName(n));
        Preferences.SetI16(PreferencesRec::kRecentFileCount, static_cast<std::int16_t>(count));
        return;
    }
    if (ProgramFolderWritable && RecentFileCount() > 0 && fs::exists(RecentFilesPath(), ec))
        RecentFileList = ReadTextLines(RecentFilesPath());
}

void SaveListsAndForgetAutosave()
{
    if (ProgramFolderWritable && !DistributableMode && !MacroRunning) {
        // Errors while writing these are ignored.
        if (RecentFileCount() > 0 && EnsureFolder(UserStateFolder()))
            WriteTextLines(RecentFilesPath(), RecentFileList);
        if (EnsureFolder(UserConfigFolder()))
            WriteTextLines(FolderListPath(), FolderList);
    }
    DeleteAutosaveCopy();
    CloseDocumentLock();
}

bool DocumentCommandsAllowed()
{
    return !DistributableMode;
}

FileMenuState File1Click()
{
    FileMenuState s;
    s.saveChecked = DocumentSaved;
    s.documentCommandsEnabled = DocumentCommandsAllowed();
    if (MacroRecording) {
        s.macroItemCaption = LoadMessageText(558);
        s.makeDistributableEnabled = false;
        s.loadTextbookEnabled = false;
    } else {
        s.macroItemCaption = LoadMessageText(557);
        s.loadTextbookEnabled = true;
    }
    if (DistributableMode)
        s.makeDistributableEnabled = false;
    return s;
}

std::vector<std::string> RecentFileCaptions()
{
    std::vector<std::string> out;
    if (RecentFileCount() == 0 && !DistributableMode)
        return out;
    const std::size_t n = RecentFileList.size();
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(std::to_string(i + 1) + ". " + RecentFileList[n - 1 - i]);
    return out;
}

std::string EmergencyDocumentName(std::time_t when, long pid)
{
    std::tm local{};
    localtime_r(&when, &local);
    char name[64];
    std::snprintf(name, sizeof name, "KAVERROR-%04d%02d%02d-%02d%02d%02d-%ld.KAV", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, pid);
    return name;
}

std::string EmergencyNotePath(const std::string& documentPath)
{
    const fs::path p(documentPath);
    return (p.parent_path() / (p.stem().string() + ".note")).string();
}

namespace {

// A note holds equation text: it is the user's alone wherever it lies (beside
// a document in a shared folder too).
bool WriteEmergencyNote(const std::string& path, const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    SaveOptions options;
    options.ownerOnly = true;
    FileError error;
    return SaveFileAtomically(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), error,
                              options);
}

// A table that a file cannot store whole.
struct OversizedTable {
    int kind = 0;
    std::int32_t tab = 0;  // 0: a window without tabs
    std::int32_t rows = 0;
    std::int32_t columns = 0;
};

const char* TableKindName(int kind)
{
    return kind == tkParametric ? "Parametric" : kind == tkLookup ? "Lookup" : "Arrays";
}

std::vector<OversizedTable> OversizedTables()
{
    std::vector<OversizedTable> found;
    for (const int kind : {tkParametric, tkLookup, tkArrays}) {
        const TTableWindow* w = TableWindowOf(kind);
        if (!w)
            continue;
        const bool tabs = w->HasTabs() && w->TabCount() > 0;
        for (std::int32_t t = tabs ? 1 : 0; t <= (tabs ? w->TabCount() : 0); ++t) {
            const TTableRec* r = !tabs || t == w->CurrentTable ? &w->Current() : w->Table(t);
            if (r && (r->Rows > kMaxStoredTableCount || r->Columns() > kMaxStoredTableCount))
                found.push_back({kind, t, r->Rows, r->Columns()});
        }
    }
    return found;
}

// The text file that holds an oversized table whole, beside the emergency
// document (stem: the document's path without ".KAV").
std::string OversizedTableTextPath(const OversizedTable& o, const std::string& stem)
{
    return stem + "-" + TableKindName(o.kind) + (o.tab > 0 ? "-" + std::to_string(o.tab) : "") + ".txt";
}

// Writes the oversized table whole as text; false with why when it could not.
bool WriteOversizedTable(const OversizedTable& o, const std::string& text, std::string& why)
{
    TTableWindow* w = TableWindowOf(o.kind);
    if (!w) {
        why = "the table is gone.";
        return false;
    }
    // Nobody answers a box now: what the table writer says is the reason.
    std::string lastBox;
    platform::HeadlessMessages quiet;
    quiet.sink = [&lastBox](const std::string& said, int) { lastBox = said; };
    platform::Services replacement;
    replacement.messages = &quiet;
    const platform::ScopedServices scope(replacement);
    const std::int32_t current = w->CurrentTable;
    if (o.tab > 0)
        w->SelectTable(o.tab);
    const bool written = SaveTable(*w, text, false);
    if (o.tab > 0)
        w->SelectTable(current);
    why = lastBox.empty() ? text + " could not be written." : lastBox;
    return written;
}

// What the note and the standard error stream say of an oversized table:
// what the document holds of it and where the whole table is (written:
// 1 written, 0 not yet, -1 failed with why).
std::string OversizedTableWords(const OversizedTable& o, const std::string& tableName, const std::string& text,
                                int written, const std::string& why)
{
    const bool rows = o.rows > kMaxStoredTableCount;
    std::string line = std::string("The ") + TableKindName(o.kind) + " table" + tableName + " has " +
                       std::to_string(o.rows) + " rows and " + std::to_string(o.columns) +
                       " columns; a document stores at most " + std::to_string(kMaxStoredTableCount) + " " +
                       (rows ? "rows" : "columns") + " of a table: the emergency document holds its first " +
                       std::to_string(kMaxStoredTableCount) + " " + (rows ? "rows" : "columns") + ", and ";
    if (written > 0)
        line += "the whole table is in " + text + ".";
    else if (written == 0)
        line += "the whole table was still to be written to " + text + " (look there: it is there only if whole).";
    else
        line += "the whole table could not be written: " + why;
    return line;
}

// The largest file this process may write (its file-size limit), or 0 when
// there is none.
std::uint64_t FileSizeLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

} // namespace

EmergencySaveResult SaveOnFatalExit(int exitCode, std::time_t when, long pid, std::string& path,
                                    std::vector<std::string>* said)
{
    path.clear();
    if (exitCode == 0)
        return EmergencySaveResult::Failed;
    return SaveEmergencyDocument("Unexpected fatal error #" + std::to_string(exitCode), true, when, pid, path, said);
}

EmergencySaveResult SaveEmergencyDocument(const std::string& caption, bool namesEquation, std::time_t when,
                                          long pid, std::string& path, std::vector<std::string>* said,
                                          const EmergencySaveProgress* progress)
{
    path.clear();
    std::vector<std::string> ignored;
    std::vector<std::string>& words = said ? *said : ignored;
    if (DistributableMode)
        return EmergencySaveResult::Failed;
    // While a library is compiled, the editor holds the library's text and
    // the user's problem waits aside: that problem is the one to save.
    const HeldProblem* held = ProblemHeldAside;
    if (held ? held->saved : DocumentSaved)
        return EmergencySaveResult::NothingUnsaved;
    // Nobody answers a box now.
    platform::HeadlessMessages quiet;
    platform::MemoryEditor heldEditor;
    platform::Services replacement;
    replacement.messages = &quiet;
    if (held) {
        heldEditor.SetText(held->text);
        replacement.editor = &heldEditor;
    }
    const platform::ScopedServices scope(replacement);

    // The places, in order: the state folder, the runtime folder (both
    // private), beside the open document.
    struct Place {
        std::string what;
        std::string folder;
        std::string refusal;
    };
    std::vector<Place> places;
    places.push_back({"the state folder", UserStateFolder(), EnsuredFolderRefusal(UserStateFolder())});
    places.push_back({"the runtime folder", UserRuntimeFolder(), RuntimeFolderRefusal()});
    if (!DocumentName.empty()) {
        const std::string beside = fs::path(DocumentName).parent_path().string();
        std::error_code ec;
        places.push_back({"the document's folder", beside,
                          fs::is_directory(beside, ec) ? std::string() : "the folder " + beside + ": it is not there"});
    }
    const std::vector<OversizedTable> tables = OversizedTables();
    const std::string name = EmergencyDocumentName(when, pid);
    const std::string stem = name.substr(0, name.size() - 4);

    // Only what the saved file needs, once for every place: the plot shown
    // stores its working copy, and the problem is encoded as a document
    // (what a file cannot hold of a table cut to what it stores). No lock,
    // backup or digest of an open document's file: this is none.
    if (FreshenCurrentPlot && !PlotRecList.empty())
        FreshenCurrentPlot();
    CutStoredTables = !tables.empty();
    std::vector<std::uint8_t> bytes;
    try {
        bytes = EncodeDocument(name, false, false);
    } catch (const std::bad_alloc&) {
        CutStoredTables = false;
        words.push_back("The problem could not be saved: there was not enough memory to put it together.");
        return EmergencySaveResult::Failed;
    }
    CutStoredTables = false;
    // A file-size limit that even a save's own raise cannot lift holds in
    // every place alike: said once, naming it.
    if (const std::uint64_t limit = FileSizeLimit(); limit != 0 && bytes.size() > limit) {
        words.push_back("The problem could not be saved: its document takes " + std::to_string(bytes.size()) +
                        " bytes, and this process may write no file larger than " + std::to_string(limit) +
                        " bytes (its file-size limit, ulimit -f).");
        return EmergencySaveResult::Failed;
    }
    const TModuleRec* m = CurrentModule ? CurrentModule : MainModule;
    const std::string equation = namesEquation && m && m->lastEquation && m->lastEquation->hasText
                                     ? "Error while processing the following equation:\r" + m->lastEquation->text +
                                           "\r\r"
                                     : std::string("\r");
    for (const Place& place : places) {
        if (!place.refusal.empty()) {
            words.push_back("The problem could not be saved in " + place.what + ": " + place.refusal + ".");
            continue;
        }
        // Each failure keeps its own copy: one that waits to be offered is
        // never replaced.
        std::string candidate = JoinPath(place.folder, name);
        std::error_code ec;
        for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)) || fs::exists(EmergencyNotePath(candidate), ec);
             ++n)
            candidate = JoinPath(place.folder, stem + "-" + std::to_string(n) + ".KAV");
        FileError error;
        SaveOptions options;
        options.modeOf = DocumentName;
        if (progress && progress->writing)
            progress->writing(candidate);
        if (!SaveFileAtomically(candidate, bytes.data(), bytes.size(), error, options)) {
            words.push_back("The problem could not be saved in " + place.what + ": " +
                            FileErrorText(candidate, error, true));
            continue;
        }
        path = candidate;
        if (progress && progress->documentNamed)
            progress->documentNamed(path);

        // The note the next start shows (line 1 the caption, then the
        // text), written as soon as the document has its name. It goes
        // where the next start looks (the state folder, else the runtime
        // folder), else beside the document.
        const std::string noteName = fs::path(EmergencyNotePath(path)).filename().string();
        std::string notePath;
        const auto writeNote = [&](const std::vector<std::string>& lines) {
            std::string text = equation + "Your file has been saved in " + path;
            for (const std::string& w : lines)
                text += "\r\r" + w;
            const std::vector<std::string> note = {caption, text};
            if (!notePath.empty())
                return WriteEmergencyNote(notePath, note);
            for (std::size_t k = 0; k < 2; ++k)
                if (places[k].refusal.empty() && WriteEmergencyNote(JoinPath(places[k].folder, noteName), note)) {
                    notePath = JoinPath(places[k].folder, noteName);
                    return true;
                }
            notePath = EmergencyNotePath(path);
            return WriteEmergencyNote(notePath, note);
        };
        const std::string documentStem = path.substr(0, path.size() - 4);
        std::vector<std::string> tableNames;
        for (const OversizedTable& o : tables) {
            const TTableWindow* w = TableWindowOf(o.kind);
            const TTableRec* r = w ? (o.tab > 0 ? w->Table(o.tab) : &w->Current()) : nullptr;
            tableNames.push_back(o.tab > 0 && r ? " '" + r->Name + "'" : "");
        }
        std::vector<std::string> noted = words;
        for (std::size_t k = 0; k < tables.size(); ++k)
            noted.push_back(OversizedTableWords(tables[k], tableNames[k], OversizedTableTextPath(tables[k], documentStem),
                                                0, {}));
        const bool noteWritten = writeNote(noted);
        if (noteWritten && progress && progress->noted)
            progress->noted();

        // Then what the document could not hold: each oversized table whole,
        // as text beside it, and the note says where it went.
        if (!tables.empty()) {
            for (std::size_t k = 0; k < tables.size(); ++k) {
                const std::string text = OversizedTableTextPath(tables[k], documentStem);
                std::string why;
                const bool written = WriteOversizedTable(tables[k], text, why);
                words.push_back(OversizedTableWords(tables[k], tableNames[k], text, written ? 1 : -1, why));
            }
            writeNote(words);
        }
        if (!noteWritten)
            words.push_back("No note of it could be written for the next start to tell of it.");
        return EmergencySaveResult::Saved;
    }
    return EmergencySaveResult::Failed;
}

std::vector<EmergencyNote> WaitingEmergencyNotes()
{
    // Oldest first.
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    for (const std::string& folder : {UserStateFolder(), UserRuntimeFolder()}) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code timeError;
            if (name.rfind("KAVERROR", 0) == 0 && it->path().extension() == ".note")
                found.emplace_back(fs::last_write_time(it->path(), timeError), it->path().string());
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<EmergencyNote> notes;
    for (const auto& [time, path] : found) {
        FileError error;
        std::string bytes;
        if (!ReadRegularFile(path, kSettingsFileLimit, bytes, error))
            continue;
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < bytes.size()) {
            std::size_t end = bytes.find("\r\n", start);
            if (end == std::string::npos)
                end = bytes.size();
            lines.push_back(bytes.substr(start, end - start));
            start = end + 2;
        }
        if (lines.size() >= 2)
            notes.push_back({lines[0], lines[1], path});
    }
    return notes;
}

void DismissEmergencyNote(const EmergencyNote& note)
{
    std::error_code ec;
    fs::remove(note.path, ec);
}

std::string EmergencyNoteText(const EmergencyNote& note)
{
    std::string text = note.text;
    while (!text.empty() && text.front() == '\r')
        text.erase(0, 1);
    std::replace(text.begin(), text.end(), '\r', '\n');
    return note.caption + ": " + text + "\n(Said at every start until the note " + note.path +
           " is seen in a window or deleted.)";
}

} // namespace kav
