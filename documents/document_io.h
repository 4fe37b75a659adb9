// Opening and saving whole problems: the document reader (every version and
// form) and the document writer (current and older format, library, text
// and export forms, the "~" backup, purge of unused variables).
#pragma once

#include "runtime/digest.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kav {

// ---- Reading.

// Opens a file into the program: a document of any supported version, a
// library, text or export file; with merge only its equation text goes into
// the Equations window at the caret. True when a document, library or text
// file was read (also a merge and a read stopped by Ctrl+Shift); false for an
// export file, external routine libraries and every error.
//
// Nothing of the open problem is touched before the file has been examined:
// a file that cannot be read, that is no document of this program, whose
// text would exceed the editor, or whose newer version the user chose not to
// open, is reported once and refused.
bool ReadDocument(bool merge, const std::string& fileName);
// The same from bytes already in memory (the file's name decides its form).
bool ReadDocumentBytes(bool merge, const std::string& fileName, const std::vector<std::uint8_t>& bytes);

// The two steps of ReadDocument, for callers that change state of their own
// only once a file is known to be taken (the Open command):
// reads the whole file, reporting one that cannot be read ("was not found");
// stamp, when given, receives what the file was on disk just before the read;
struct DiskStamp;
bool LoadDocumentFile(const std::string& fileName, std::vector<std::uint8_t>& bytes, DiskStamp* stamp = nullptr);
// examines what it holds, reporting a refusal with one message (657 "not a
// KAV document", 368 a damaged one, 399 too long for the editor) or asking
// about a newer version (561); true when the file may be read;
bool ExamineDocumentBytes(const std::string& fileName, const std::vector<std::uint8_t>& bytes);
// and reads bytes that ExamineDocumentBytes accepted.
bool ReadExaminedDocument(bool merge, const std::string& fileName, const std::vector<std::uint8_t>& bytes);

// The reason the last file was refused when the reader said it only in an
// information box (too long for the editor, 399) or a question that was
// answered No (a newer version, 561): a run that nobody watches does not
// count those boxes as failures, so it names the reason itself. Empty when
// the last read was refused with an error box, or not refused.
std::string QuietRefusalText();

// The folder of the open document (DocumentFolder): relative names of the
// document resolve against it, and it heads the include path while the
// document is open (the folder of the previous one leaves it, unless the
// user added it otherwise).
void SetDocumentIncludeFolder(const std::string& folder);
// The window rectangles of the document read last are written back as they
// were stored (a window outside the frame is placed inside it), for every
// window the user has not moved or resized since. Note takes where the
// windows stand once the document is read and fitted; Forget drops the
// stored rectangles (a new problem).
void NoteWindowLayoutAsRead();
void ForgetStoredWindowLayout();
// The command line's parameters, which the "was not found" text names.
inline std::vector<std::string> ProgramParameters;

// The editor's limit of characters.
constexpr std::int32_t kEditorCharacterLimit = 196608;
// The most bytes a text-form file can take: the editor's characters in
// UTF-8 (at most 3 bytes each), a byte-order mark and the separator comment.
constexpr std::uint64_t kTextFormByteLimit = 3 * static_cast<std::uint64_t>(kEditorCharacterLimit) + 64;

// ---- The open document's file on disk.

// What a file is on disk: which file (device and inode), its size, its
// modification time and the time its inode last changed (a change made in
// place whose modification time was put back still moves the latter).
// exists is false when nothing is there.
struct DiskStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const DiskStamp&) const = default;
};
// The stamp of the file that name leads to (links followed).
DiskStamp StampOfFile(const std::string& name);
// The open document's file as this copy last read or saved it: a save under
// the document's name (wherever its links now lead) or over that file (by
// any name, any command) first looks whether the file now there is still
// the one this copy left, so that what another program or person put there
// is never overwritten unseen. Note when a file becomes the open document
// (read, or saved under a new name), Forget when the problem has no file
// (New). A save under the noted name or over the noted file notes it again.
// The bytes read or written are known by their digest: where only the
// file's change time moved since (a hard link made or removed, its mode
// changed and put back), the file still holding the same bytes is the same
// version. bytes: what was read (none: the digest is not known, and any
// move counts).
void NoteDocumentFile(const std::string& name, const DiskStamp& stamp,
                      const std::vector<std::uint8_t>* bytes = nullptr);
// After a save under a new name: the file now at it, and the bytes this
// copy wrote there.
void NoteSavedDocumentFile(const std::string& name);
void ForgetDocumentFile();
// The noted file as it stands, to be put back when a read that failed must
// leave the open document as it was.
struct NotedDocumentFile {
    bool held = false;
    std::string name;
    std::string target;
    DiskStamp stamp;
    bool readInPart = false;
    bool digestKnown = false;
    Sha256Digest digest{};
};
NotedDocumentFile NotedDocumentFileNow();
void RestoreNotedDocumentFile(const NotedDocumentFile& noted);
// The noted file was read only in part (damaged past its equations): a
// save over it would replace what could not be read with nothing, so the
// problem is saved under another name only.
void NoteDocumentReadInPart();

// ---- Writing.

// The bytes of the open problem as a document (current or older format).
// countFields, when given, receives where its counts and sizes stand
// (offset and width), for tests and the fuzz corpus.
std::vector<std::uint8_t> EncodeDocument(const std::string& fileName, bool olderFormat, bool purge,
                                         std::vector<std::pair<std::size_t, int>>* countFields = nullptr);

// Saves the open problem under name in the form its extension chooses.
// False when the save did not complete (the error has been reported; the
// file that was there is left as it was). A save (not an autosave) over the
// open document's file that changed on disk since this copy read or saved
// it (NoteDocumentFile) asks whether to save over it, Yes and No, and saves
// only on Yes; while a macro or a command of another program runs nobody
// is asked: the save is refused with the reason, as an error. A save over a
// file that was read only in part is refused with the reason. The text and
// library forms hold the equations (and Modules) only: such a save leaves
// the document unsaved when anything else of it changed
// (DocumentChangedBeyondEquations), and says so. copyOf, for an autosave copy,
// names the document it copies: the copy takes that document's mode and
// group (a private document's copy is private), as its backup does.
bool SaveDocument(const std::string& name, bool olderFormat, bool purge, bool autosave,
                  const std::string& copyOf = {});

// Whether a save may write the file (not asked for autosaves): the shell
// refuses a document that another running copy has open, and says so.
// Unset, every save may.
inline bool (*DocumentSaveAllowed)(const std::string& path) = nullptr;
// Told after every completed save (not autosaves) of the file at path: the
// shell's lock on the open document follows the file a save put there.
inline void (*DocumentFileWritten)(const std::string& path) = nullptr;

// The backup name of a file: "~" before its file name, in its folder.
std::string BackupFileName(const std::string& name);
// A save that finds a "~" file newer than the document beside it (an
// autosave copy that a program's end left behind) removes it when it ends
// only when this says it may: the copy is the open document's own, or the
// person was offered it. Unset: it goes, as the file rule has it.
inline bool (*NewerBackupMayGo)(const std::string& backup) = nullptr;

// The plot window stores its working copy into the current plot's record
// (the table windows' working tables are stored by the table sections).
inline void (*FreshenCurrentPlot)() = nullptr;

} // namespace kav
