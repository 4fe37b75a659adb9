// The search list of folders for included and library files, file dates,
// the clipboard text, key state and starting outside programs.
#pragma once

#include <string>
#include <vector>

namespace kav {

// Folders searched for included and library files, in search order, without
// duplicates. Folder names keep their case (Linux file names are case-sensitive).
inline std::vector<std::string> IncludePathList;

// The folder of the open document, absolute; empty while the problem has no
// file. The process never changes its working folder, so this stands where
// the working folder of a desktop program would: relative names that the
// document uses are looked for here first, and it heads IncludePathList
// whenever the list is rebuilt.
inline std::string DocumentFolder;

// Appends an existing folder that the list does not hold yet; blanks before
// the name are ignored, an empty name does nothing.
void AddIncludeDirectory(std::string folder);

// Makes the folder (made absolute) the document's folder and puts it at the
// head of IncludePathList. The previous document's folder leaves the list
// unless the list held it before that document came. Empty: no document.
void SetDocumentFolder(const std::string& folder);

// Empties IncludePathList and fills it again: the document's folder first,
// then each of the folders (those that exist), without duplicates.
void RebuildIncludePath(const std::vector<std::string>& folders);

// Finds a file: "CLIPBOARD" (any case) stands for the clipboard and is always
// found; an absolute name is tested as it stands; a relative name with a
// folder part is looked for against the document's folder, then the current
// directory; a bare name in the document's folder, the current directory,
// then each folder of IncludePathList.
// Names are matched exactly first, then without regard to case, since
// documents written on case-insensitive systems spell names freely. The full
// path found goes to foundPath (the process never changes its directory).
bool FindIncludeFile(const std::string& name, std::string& foundPath);

// The same for a file that the user names to be read (a document, a
// library, a lookup file, a file of $INCLUDE): when no regular file has the
// name, the first thing that has it (a folder, a pipe, a device, a link that
// leads nowhere) is found instead, so that its reader says why it is not
// read rather than that nothing was found.
bool FindNamedFile(const std::string& name, std::string& foundPath);

// A file in a folder, matched exactly or else without regard to case; empty when absent.
std::string FindFileInFolder(const std::string& folder, const std::string& name);
// The same for a name of anything (a folder, a pipe, a device, a link that
// leads nowhere, or a file).
std::string FindEntryInFolder(const std::string& folder, const std::string& name);

// name made absolute (from the working folder) without "." and ".." parts;
// name itself where that cannot be told.
std::string AbsoluteNormalPath(const std::string& name);
// The full name of a file that a document writes under name: an absolute name
// as it stands, a relative one (with or without folders) in baseFolder; the
// result without "." and ".." parts. Empty when the name is relative and
// there is no base folder.
std::string OutputPath(const std::string& name, const std::string& baseFolder);
// Whether path lies in folder or below it (links in the folders followed).
bool PathIsInFolder(const std::string& path, const std::string& folder);

// Last-write time as a day count since 30 December 1899 (local time, the time
// of day as the fraction, 2-second resolution); 0 when the file does not
// exist. The file is not opened, so read-only files have their date too.
double GetFileDate(const std::string& name);

// Puts the text on the clipboard; false for an empty text.
bool CopyTextToClipboard(const std::string& text);

bool IsControlKeyDown();
bool IsShiftKeyDown();
bool IsEscapeKeyDown();

// Runs the program named and waits for it to end, processing pending window
// messages between one-second waits; a file that is not an executable program
// is opened with the desktop's associated program first. Failures are
// reported here: message 374 (not found) or 635.
void RunExternalProgram(const std::string& name);

} // namespace kav
