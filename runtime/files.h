// The search list of folders for included and library files, file dates,
// the clipboard text, key state and starting outside programs.
#pragma once

#include <string>
#include <vector>

namespace kav {

// Folders searched for included and library files, in search order, without
// duplicates. Folder names keep their case (Linux file names are case-sensitive).
inline std::vector<std::string> IncludePathList;

// Appends an existing folder that the list does not hold yet; blanks before
// the name are ignored, an empty name does nothing.
void AddIncludeDirectory(std::string folder);

// Finds a file: "CLIPBOARD" (any case) stands for the clipboard and is always
// found; a name with a folder part is tested as it stands; a bare name is
// looked for in the current directory, then in each folder of IncludePathList.
// Names are matched exactly first, then without regard to case, since
// documents written on case-insensitive systems spell names freely. The full
// path found goes to foundPath (the process never changes its directory).
bool FindIncludeFile(const std::string& name, std::string& foundPath);

// A file in a folder, matched exactly or else without regard to case; empty when absent.
std::string FindFileInFolder(const std::string& folder, const std::string& name);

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
