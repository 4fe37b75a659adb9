// Reading and writing the files a user names, as Linux wants it. Only
// regular files are read: the open never blocks (O_NONBLOCK), and what it
// opened is checked with fstat, so a named pipe, a device or a folder is
// refused at once instead of hanging the program or flooding its memory.
// Every read has a bound that the file's format implies. Saves are atomic
// (a temporary file beside the target, then a rename), keep the file's mode
// and group, write through a symbolic link to its target when the link can
// be trusted, and every failure names the file and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kav {

// What went wrong with a file.
struct FileError {
    enum class Kind {
        None,
        System,      // the system refused: systemError holds its errno
        Folder,      // the name is a folder
        NotRegular,  // a pipe, a device or a socket
        TooLarge,    // more bytes than the format can hold (limit)
        ForeignLink, // a symbolic link (link) that another user could have planted
        Replaced,    // after a save's rename its name held another file; what
                     // was written is kept in kept (else systemError says why not)
        TemporaryGone, // the save's temporary file was renamed away before its
                       // own rename; what was written is kept as for Replaced
        ForeignFile, // an addition to another user's file in a sticky folder
                     // that others can write (where a save is refused)
        SecondName,  // an addition to a file of more than one name in a folder
                     // that others can write (the other name's file would change)
        KernelFile,  // a file of the kernel's /proc or /sys (or a like file
                     // system): its size means nothing, its reads may never end
        BrokenLink,  // a symbolic link (to link) that leads to nothing
        Grew,        // it gave more than its size (limit) plus a margin while it was read
    };
    Kind kind = Kind::None;
    int systemError = 0;
    std::uint64_t limit = 0;
    std::string link;
    std::string kept;

    explicit operator bool() const { return kind != Kind::None; }
    // The I/O result code of the older reports: 2 not found, 3 no such
    // folder, 5 access denied (also a folder, a special file or a link
    // that is not followed), 101 disk
    // full, 100 more than the format holds, else the errno itself.
    int IoCode() const;

    static FileError FromErrno(int error);
};

// Bounds of what is read, by what the formats can hold.
// Documents, library and export files: the equation text, up to 10,000
// variables per module, tables, plots and diagram pictures.
constexpr std::uint64_t kDocumentFileLimit = std::uint64_t{256} << 20;
// Text files of lines: equation text to include, macro files, variable
// information, substance and table files, help text.
constexpr std::uint64_t kTextFileLimit = std::uint64_t{16} << 20;
// The program's own small settings and list files.
constexpr std::uint64_t kSettingsFileLimit = std::uint64_t{1} << 20;

// The link rule of saves and reads: a symbolic link is followed when it
// belongs to the user (or to root), or when the folder that holds it cannot
// be written by anybody else (neither its group nor everybody may write it,
// and it belongs to the user or to root). Another user who can write a
// shared folder could otherwise plant a link there to one of the user's
// private files, and have a save overwrite it or a read (an included file, a
// lookup file) carry its content into the user's solutions.
bool LinkMayBeFollowed(uid_t user, uid_t linkOwner, uid_t folderOwner, mode_t folderMode);

// Opens a file for reading when it is a regular file: opened with
// O_NONBLOCK, then checked with fstat, and refused when it lies on one of
// the kernel's file systems (/proc, /sys and their like: statfs), whose
// files say size 0 and may give bytes without end or block for ever. A
// name that is a symbolic link to nothing is refused as such, not as a file
// that is not there. The path is walked as a save walks it
// (ResolveSaveTarget): a link that LinkMayBeFollowed refuses, at the end or
// on the way, gives a ForeignLink error naming it. The descriptor
// (close-on-exec, blocking again) or -1 with the error; size receives the
// file's size. Every reader of a file from outside opens it here: the one
// rule for what is read.
int OpenRegularFile(const std::string& path, FileError& error, std::uint64_t* size = nullptr);

// The bytes a read may take beyond the size that fstat gave (a file that is
// appended to while it is read): a file that gives more is refused (Grew),
// so that no read takes more than its file's size says.
constexpr std::uint64_t kReadSizeMargin = std::uint64_t{64} << 10;

// Reads a regular file whole (opened by OpenRegularFile). A file of more
// than maxBytes is refused (TooLarge), also one that grows past the bound
// while it is read, and one that gives more than its size and the margin
// (Grew).
bool ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::vector<std::uint8_t>& bytes,
                     FileError& error);
bool ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& text, FileError& error);

// Reads from an open file (OpenRegularFile) until its end, at most limit
// bytes in all, in slices given to take (which returns false to stop: the
// read then ends with true). False, with the error, when the system refuses
// or the file gives more than limit (Grew, with limit as the bound): limit
// is the file's size and kReadSizeMargin for a reader that streams it.
bool ReadOpenFile(int fd, std::uint64_t limit, const std::function<bool(const char* data, std::size_t size)>& take,
                  FileError& error);

// The file a save of path writes, as a path without links: every symbolic
// link on the way (in the folders of the path and at its end) is followed,
// also one whose target does not exist yet, but only when it belongs to the
// user (or to root) or when the folder that holds it cannot be written by
// others: another user who can write a shared folder could otherwise plant
// a link (to one of the user's private files or folders) and have the save
// overwrite what it leads to. Such a link gives false with a ForeignLink
// error naming it.
bool ResolveSaveTarget(const std::string& path, std::string& target, FileError& error);

// Opens the file that a save of path would write (as ResolveSaveTarget
// finds it, the folder held open on the way) for adding at its end: only a
// plain file that exists, opened without following a link. In a folder
// that others can write, a file with a second name (a hard link, whose
// other file an addition would change where a save would not) is refused
// (SecondName), and in such a folder with the sticky bit a file of another
// user, which a save could not replace there either (ForeignFile). The
// descriptor (close-on-exec) or -1 with the error.
int OpenForAppend(const std::string& path, FileError& error);

// Adds bytes at the end of the file that a save of path would write, opened
// by OpenForAppend (the same walk and link rule). All or nothing: an
// addition that fails part-way (a full disk, the file-size limit, a failed
// close) cuts the file back to the length it had before, so that no torn
// record stays at its end for the next addition to glue onto. Every
// addition to a file goes through here, or through AppendToOpenFile on a
// descriptor that OpenForAppend gave. False with the failure.
bool AppendToFile(const std::string& path, const char* data, std::size_t size, FileError& error);
// The same on a descriptor from OpenForAppend held open by a writer that adds
// often (a log): all or nothing, cut back to the length it had before.
bool AppendToOpenFile(int fd, const char* data, std::size_t size, FileError& error);

// Reads the file that a save of path would replace, by the same walk and
// link rule as the save (no link is followed that the save would not
// follow, none put there meanwhile), when it is a regular file of at most
// maxBytes. No file there: true with exists false. Anything else there that
// cannot be read so fails, and a save that adds to the file fails with it.
bool ReadSaveTarget(const std::string& path, std::uint64_t maxBytes, std::string& bytes, bool& exists,
                    FileError& error);
// Opens that file for reading by the same walk and rule: a regular file
// only. The descriptor (close-on-exec, non-blocking) or -1 with the error
// (System ENOENT when nothing is there).
int OpenSaveTargetForReading(const std::string& path, FileError& error);

// What a save writes into its temporary file (open for writing, empty):
// 0 when all of it was written, else the errno of the failure. It may be
// called a second time, on a new empty file, when the written file has to
// be kept under another name.
using SaveContent = std::function<int(int fd)>;

// How a save sets the mode of the file it writes.
struct SaveOptions {
    // A copy of another file (the autosave copy, the backup of a document):
    // the saved file takes that file's mode and group, when it is the
    // user's own (never set-user or set-group), and never more than the
    // umask gives a new file when it is another user's. Empty: the rule of
    // SaveFileAtomically.
    std::string modeOf;
    // A program: executable wherever it is readable.
    bool executable = false;
    // A private file: read and written by its owner alone, whatever the
    // folder, the umask or a file it replaces would give it.
    bool ownerOnly = false;
};

// Writes the bytes to the file atomically: a temporary file in the target's
// folder (hidden, with a short name, so that a name of 255 bytes saves
// too), flushed to the disk and renamed over the target, so that a failure
// at any point leaves the old file as it was. The folder is reached as
// ResolveSaveTarget says and held open, so that no link put on the way
// meanwhile is followed. An existing file of the user's keeps its mode
// (without set-user and set-group bits) and, where the system allows, its
// group; a new one, and one that another user owns, gets 0666 less the
// umask. After the rename the name must hold the file written: when it does
// not (someone swapped the temporary file in a folder others may write),
// the save fails with a Replaced error and what was written is kept under a
// new name beside it, which the error names. The temporary file is readable by its owner alone until just
// before the rename, so that nobody else can open it while the content
// arrives. A symbolic link stays and its target is written, when
// ResolveSaveTarget follows it; otherwise nothing is written. Temporary
// files that an earlier save of the same file left behind (the program was
// killed mid-way) are removed. When someone renames the temporary file away
// before the save's own rename, the save fails with TemporaryGone and keeps
// what was written as for Replaced.
bool SaveFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size, FileError& error,
                        const SaveOptions& options = {});
// The same with the content written by content (a large file copied in
// blocks, a program).
bool SaveFileAtomically(const std::string& path, const SaveContent& content, FileError& error,
                        const SaveOptions& options = {});
// Copies what fd holds (from its start to its end, read with pread) as a
// SaveContent does.
int CopyDescriptorContent(int sourceFd, int targetFd);

// The temporary files of saves of the file named base sit beside it under
// this hidden prefix, followed by a random part with its own check
// characters and ".tmp": only names of that exact form are ever taken for
// the leftovers of a save.
std::string SaveTemporaryPrefix(const std::string& base);
// A new name of that form for a temporary file of a save of base.
std::string NewSaveTemporaryName(const std::string& base);

// Why a file was not read, as a clause that follows its name ("it is a
// folder, not a file", "it is not a regular file (a pipe, a device or a
// socket)", "it is larger than the 16 MB such a file can hold", the
// system's words): for messages that name the file their own way.
std::string FileErrorReason(const FileError& error);

// The words of a failure: the file and the reason, e.g.
// "/home/a/p.kav could not be saved: No space left on device."
// or "/home/a/dir.kav is a folder, not a file."
std::string FileErrorText(const std::string& path, const FileError& error, bool writing);
// Shows FileErrorText in an error box with a beep.
void ReportFileError(const std::string& path, const FileError& error, bool writing);

} // namespace kav
