#include "documents/document_io.h"

#include "compiler/problem_model.h"
#include "documents/document_forms.h"
#include "documents/document_sections.h"
#include "documents/document_tables.h"
#include "documents/file_io.h"
#include "documents/startup.h"
#include "plots/plot_records.h"
#include "platform/services.h"
#include "runtime/digest.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/text_files.h"
#include "shell/command_line.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "tables/table_data_block.h"
#include "tables/table_kinds.h"

#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kav {
namespace {

bool ComplexModeOn()
{
    return MainModule ? MainModule->complexMode != 0 : Preferences.ComplexMode();
}

bool PrinterLandscape()
{
    return DocumentWindows.printerOrientation && DocumentWindows.printerOrientation() == 1;
}

std::string EquationText()
{
    return platform::Current().editor->Text();
}

void WriteEquationText(ByteWriter& out, const std::string& text)
{
    out.CountI32(static_cast<std::int32_t>(text.size() + 1));
    out.Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    out.U8(0);
}

// The document's file the last save wrote (not a picture beside it, nor an
// autosave copy) and the digest of its bytes.
struct WrittenFile {
    std::string path;
    Sha256Digest digest{};
};
WrittenFile& LastWritten()
{
    static WrittenFile written;
    return written;
}

// Reports a failure by the name the user gave, with the system's reason.
// A copy of another file (copyOf) takes its mode and group.
bool WriteAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     const std::string& shownName, const std::string& copyOf = {})
{
    FileError error;
    SaveOptions options;
    options.modeOf = copyOf;
    if (SaveFileAtomically(path, bytes.data(), bytes.size(), error, options))
        return true;
    ReportFileError(shownName, error, true);
    LastDocumentMessage = error.IoCode() == 5 ? 388 : 389;
    return false;
}

// The document's own file: what a save (not an autosave) wrote there is what
// the next save compares the file on disk with.
bool WriteDocumentFile(const std::string& target, const std::vector<std::uint8_t>& bytes,
                       const std::string& shownName, const std::string& copyOf, bool autosave)
{
    if (!WriteAtomically(target, bytes, shownName, copyOf))
        return false;
    if (!autosave)
        LastWritten() = WrittenFile{target, Sha256(bytes.data(), bytes.size())};
    return true;
}

// Keeps the previous save under the backup name while the new one is
// written. The document itself stays where it is: the backup is a second
// name for its bytes (a copy where the file system has no hard links).
bool MakeBackup(const std::string& name, const std::string& backup)
{
    std::error_code ec;
    fs::remove(backup, ec);
    if (::link(name.c_str(), backup.c_str()) == 0)
        return true;
    // The copy is a save of its own: a link planted under the backup name is
    // not written through, and the copy takes the document's mode and group.
    std::vector<std::uint8_t> bytes;
    FileError error;
    SaveOptions options;
    options.modeOf = name;
    return ReadWholeFile(name, kDocumentFileLimit, bytes, error) &&
           SaveFileAtomically(backup, bytes.data(), bytes.size(), error, options);
}

// The open document's file as this copy last read or saved it: its name
// (absolute), the file a save of that name wrote (links followed by the
// save's rule), its stamp and the digest of its bytes.
NotedDocumentFile& Noted()
{
    static NotedDocumentFile noted;
    return noted;
}

// The noted file is the one a save of this copy's just put at target: its
// stamp now, and the digest of the bytes the save wrote there.
void NoteWrittenTarget(const std::string& target)
{
    NotedDocumentFile& noted = Noted();
    noted.target = target;
    noted.stamp = StampOfFile(target);
    noted.digestKnown = LastWritten().path == target;
    noted.digest = LastWritten().digest;
}

// The same file, its bytes untouched, with only its change time moved: a
// link made to it or removed, its mode changed and put back.
bool OnlyChangeTimeMoved(const DiskStamp& now, const DiskStamp& noted)
{
    return now.exists && noted.exists && now.device == noted.device && now.inode == noted.inode &&
           now.size == noted.size && now.modifiedSeconds == noted.modifiedSeconds &&
           now.modifiedNanoseconds == noted.modifiedNanoseconds;
}

// Whether the file at target holds the bytes whose digest was noted.
bool HoldsNotedBytes(const std::string& target)
{
    const NotedDocumentFile& noted = Noted();
    if (!noted.digestKnown)
        return false;
    std::vector<std::uint8_t> bytes;
    FileError error;
    if (!ReadWholeFile(target, kDocumentFileLimit, bytes, error))
        return false;
    return Sha256(bytes.data(), bytes.size()) == noted.digest;
}

std::string SaveTargetOf(const std::string& name)
{
    std::string target;
    FileError error;
    return ResolveSaveTarget(name, target, error) ? target : name;
}

// A save of name (which now leads to target) writes the open document's
// file: its name, wherever a link on the way now points, or its file by
// another name.
bool WritesNotedFile(const std::string& name, const std::string& target)
{
    const NotedDocumentFile& noted = Noted();
    return noted.held && (noted.target == target || noted.name == AbsoluteNormalPath(name));
}

// Whether a save of name over target may go on: a file that another program
// or person put in place of, or changed from, what this copy last read or
// saved is not replaced unseen. A person is asked; a macro or a command of
// another program (nobody to ask) is refused with the reason. The file now
// at the name is what counts: a link re-pointed since leads to a file this
// copy never read.
bool OtherVersionKept(const std::string& name, const std::string& target)
{
    if (!WritesNotedFile(name, target))
        return true;
    const NotedDocumentFile& noted = Noted();
    const DiskStamp now = StampOfFile(target);
    // Gone: nothing of another version, nor of a damaged file, is lost.
    if (!now.exists)
        return true;
    if (noted.readInPart) {
        LastDocumentMessage = 100;
        ShowMessageBox(name + " could be read only in part (it is damaged): saving over it would lose what could not "
                              "be read.  Save the problem under another name.",
                       0, true);
        return false;
    }
    // As this copy left it: nothing of another version is lost.
    if (now == noted.stamp)
        return true;
    // Only its change time moved (a hard link made to it, cp -al, chmod and
    // back): the same bytes are the same version. Any other move, or bytes
    // that differ (a change put back with touch -r), is another version.
    if (OnlyChangeTimeMoved(now, noted.stamp) && HoldsNotedBytes(target)) {
        Noted().stamp = now;
        return true;
    }
    const std::string changed = name + " was changed on disk since KAV opened or last saved it (another program or "
                                       "person wrote it)";
    LastDocumentMessage = 100;
    if (MacroRunning) {
        ShowMessageBox(changed + ": it was not saved over, so that the other version is not lost.  Save the problem "
                                 "under another name, or open the file again.",
                       0, true);
        return false;
    }
    if (ShowMessageBox(changed + ".  Saving replaces that version with this problem.  Save over it?", 6, false) !=
        platform::MsgButton::Yes)
        return false;
    LastDocumentMessage = 0;
    return true;
}

// A save of the equations alone (the text and library forms): the document
// is saved when nothing else of it changed; otherwise the rest stays unsaved,
// and the user learns why.
void MarkSavedWhenAllWritten(const std::string& name, const std::string& held)
{
    if (!DocumentChangedBeyondEquations) {
        MarkDocumentSaved();
        return;
    }
    ShowMessageBox(name + " holds " + held + " only: the other changes of the problem (variable information, tables, "
                          "plots, diagram, settings) are not in it and stay unsaved.  Save the problem as a KAV "
                          "document to keep them.",
                   4, false);
}

} // namespace

DiskStamp StampOfFile(const std::string& name)
{
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        return {};
    DiskStamp stamp;
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    stamp.changedSeconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    stamp.changedNanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return stamp;
}

void NoteDocumentFile(const std::string& name, const DiskStamp& stamp, const std::vector<std::uint8_t>* bytes)
{
    NotedDocumentFile noted;
    noted.held = true;
    noted.name = AbsoluteNormalPath(name);
    noted.target = SaveTargetOf(name);
    noted.stamp = stamp;
    if (bytes) {
        noted.digestKnown = true;
        noted.digest = Sha256(bytes->data(), bytes->size());
    }
    Noted() = noted;
}

void NoteSavedDocumentFile(const std::string& name)
{
    NoteDocumentFile(name, DiskStamp{});
    NoteWrittenTarget(Noted().target);
}

NotedDocumentFile NotedDocumentFileNow()
{
    return Noted();
}

void RestoreNotedDocumentFile(const NotedDocumentFile& noted)
{
    Noted() = noted;
}

void NoteDocumentReadInPart()
{
    Noted().readInPart = Noted().held;
}

void ForgetDocumentFile()
{
    Noted() = NotedDocumentFile{};
}

std::string BackupFileName(const std::string& name)
{
    const fs::path p(name);
    return (p.parent_path() / ("~" + p.filename().string())).string();
}

std::vector<std::uint8_t> EncodeDocument(const std::string& fileName, bool olderFormat, bool purge,
                                         std::vector<std::pair<std::size_t, int>>* countFields)
{
    DocumentWriteContext c;
    c.olderFormat = olderFormat;
    c.purge = purge;
    c.fileName = fileName;
    const std::string header =
        DocumentHeaderString(ComplexModeOn(), olderFormat ? OlderFormatVersionText : ProgramVersionText, true,
                             LocaleDecimalSeparator, PrinterLandscape());
    const auto headerBytes = EncodeDocumentHeader(header);
    c.out.Bytes(headerBytes.data(), headerBytes.size());
    WriteEquationText(c.out, EquationText());
    WriteSettingsSections(c);
    if (MainModule)
        WriteVariablesSection(c, *MainModule, true);
    else
        c.out.I16(0);
    WriteTablesSection(c);
    WritePlotsSection(c);
    WriteMinMaxSection(c);
    WriteWindowLayoutSection(c);
    WriteDiagramSection(c);
    WriteStringListSection(c);
    WriteDiagramObjectsSection(c);
    WriteModulesSection(c);
    WriteUncertaintySection(c);
    WriteColorsSection(c);
    WriteExtensionBlocks(c);
    if (countFields)
        for (const ByteWriter::CountField& f : c.out.counts)
            countFields->emplace_back(f.offset, f.width);
    return std::move(c.out.bytes);
}

namespace {

bool WriteDocument(const std::string& name, bool olderFormat, bool purge, bool autosave, const std::string& copyOf)
{
    LastDocumentMessage = 0;
    LastWritten() = WrittenFile{};
    if (!autosave && DocumentSaveAllowed && !DocumentSaveAllowed(name)) {
        LastDocumentMessage = 100;
        return false;
    }
    if (FreshenCurrentPlot && !PlotRecList.empty())
        FreshenCurrentPlot();

    std::error_code ec;
    // A document reached through a symbolic link is saved into the link's
    // target, and its backup lies beside the target.
    const std::string shownName = name;
    std::string target;
    if (FileError linkError; !ResolveSaveTarget(name, target, linkError)) {
        ReportFileError(shownName, linkError, true);
        LastDocumentMessage = linkError.IoCode() == 5 ? 388 : 389;
        return false;
    }
    // An autosave writes its own copy, never the document's file.
    if (!autosave && !OtherVersionKept(shownName, target))
        return false;
    const std::string backup = BackupFileName(target);
    // In a folder others can write (a shared project folder, mode 1777),
    // the backup's name may hold a file of another user's, which this copy
    // may neither remove nor replace: no backup is kept then, and the user
    // is told; the save itself replaces the document in one step all the
    // same, so it needs none.
    struct stat backupStat {};
    const bool othersBackup = !autosave && ::lstat(backup.c_str(), &backupStat) == 0 && backupStat.st_uid != ::geteuid();
    // A "~" copy newer than the document holds work that is in no document:
    // it stays unless it is the open document's own or was offered.
    bool keepBackup = othersBackup;
    if (!autosave && !othersBackup && fs::exists(backup, ec)) {
        const bool documentThere = fs::exists(target, ec);
        const bool newer = !documentThere || fs::last_write_time(target, ec) <= fs::last_write_time(backup, ec);
        keepBackup = newer && NewerBackupMayGo && !NewerBackupMayGo(backup);
    }
    if (othersBackup) {
        ShowMessageBox(backup + " belongs to another user: no backup of " + name + " was kept under that name.  " +
                           name + " is saved all the same.",
                       4, false);
    } else if (!autosave && fs::exists(target, ec) && fs::exists(backup, ec)) {
        const auto fileTime = fs::last_write_time(target, ec);
        const auto backupTime = fs::last_write_time(backup, ec);
        if (!ec && backupTime < fileTime) {
            if (!MakeBackup(target, backup)) {
                LastDocumentMessage = 100;
                ShowMessageBox("Unable to create backup file " + backup + ".  " + name + " was not saved.", 0, true);
                return false;
            }
            // The backup's second name moved the file's change time: this
            // copy's own doing, no change of another program's.
            if (WritesNotedFile(name, target))
                Noted().stamp = StampOfFile(target);
        }
    }

    RecordMacroLine("SAVE " + name);

    const std::string ext = UpperExtension(name);
    if (ext == ".XPT")
        return WriteExportFile(name, copyOf);

    const bool hasModules = ModuleList.size() > 1;
    // A library holds the equations and Modules alone: what else changed
    // stays unsaved.
    const bool library = ext == ".LIB" && hasModules;
    if (library) {
        DocumentWriteContext c;
        c.fileName = name;
        const auto line = EncodeLibraryLine(
            LocaleDecimalSeparator, DocumentHeaderString(ComplexModeOn(), ProgramVersionText, false, '.', false));
        c.out.Bytes(line);
        WriteEquationText(c.out, EquationText());
        WriteModulesSection(c);
        if (!WriteDocumentFile(target, c.out.bytes, shownName, copyOf, autosave))
            return false;
    } else if (ext == ".KAV") {
        // The table blocks keep 16-bit counts: a larger table would make a
        // document that does not read back, so nothing is written.
        // (The emergency save cuts them to what a file stores, and says so.)
        if (const std::string oversized = OversizedTableText({tkParametric, tkLookup, tkArrays});
            !oversized.empty() && !CutStoredTables) {
            LastDocumentMessage = 100;
            if (!autosave)
                ShowMessageBox(oversized + "  " + name + " was not saved.", 0, true);
            return false;
        }
        std::vector<std::uint8_t> bytes = EncodeDocument(name, olderFormat, purge);
        if (!WriteDocumentFile(target, bytes, shownName, copyOf, autosave))
            return false;
        if (olderFormat) {
            // Child windows' pictures go beside an older-format document.
            DocumentWriteContext probe;
            probe.olderFormat = true;
            probe.fileName = name;
            WriteDiagramSection(probe);
            const fs::path folder = fs::path(target).parent_path();
            for (const auto& [file, data] : probe.sideFiles)
                if (!WriteAtomically((folder / file).string(), data, (folder / file).string()))
                    return false;
        }
    } else {
        // A text file for people and other programs: UTF-8, with the line
        // ends of the file it replaces. The separator comment begins a new
        // file, and one that began with it; a file that had none reads the
        // same without it while the separator is the point, and keeps its
        // first line as it was.
        ExistingTextFile old;
        FileError unread;
        ReadExistingTextFile(target, old, unread);
        const bool comment = !old.exists || LocaleDecimalSeparator != '.' ||
                             (old.held ? old.text : old.bytes).rfind("{$DS", 0) == 0;
        const std::string text = EquationText();
        const std::vector<std::uint8_t> form =
            comment ? EncodeTextForm(text, LocaleDecimalSeparator) : std::vector<std::uint8_t>(text.begin(), text.end());
        const std::string bytes = TextFileBytes(old, std::string(form.begin(), form.end()), false);
        if (!WriteDocumentFile(target, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), shownName, copyOf,
                               autosave))
            return false;
        // An autosave copy of a text file is no save of the document.
        if (!autosave)
            MarkSavedWhenAllWritten(shownName, "the equations");
        return true;
    }
    if (!autosave) {
        if (library)
            MarkSavedWhenAllWritten(shownName, "the equations and Modules");
        else
            MarkDocumentSaved();
        if (!keepBackup)
            fs::remove(backup, ec);
    }
    return true;
}

} // namespace

bool SaveDocument(const std::string& name, bool olderFormat, bool purge, bool autosave, const std::string& copyOf)
{
    if (!WriteDocument(name, olderFormat, purge, autosave, copyOf))
        return false;
    // What this copy wrote under the open document's name, or over its file,
    // is what the next save finds there.
    if (!autosave && Noted().held) {
        const std::string target = SaveTargetOf(name);
        if (WritesNotedFile(name, target))
            NoteWrittenTarget(target);
    }
    if (!autosave && DocumentFileWritten)
        DocumentFileWritten(name);
    return true;
}

} // namespace kav
