// Where the program's own files are: the program folder (read-only) and the
// shipped data folder beside it.
#pragma once

#include <string>

namespace kav {

// The folder of the running program file.
std::string ProgramFolder();
// The folder of shipped data files (unit table, constants, default defaults):
// $KAV_DATA_DIR when set, else the first "data" folder holding messages.tsv
// found beside the program or above it (a build tree inside the source tree).
std::string DataFolder();
// The user's home folder: $HOME when it is an absolute path, else the home
// folder the password database gives the user; empty when neither is known.
std::string UserHomeFolder();
// The user's documents folder, where a problem that has no file yet writes
// what it names relatively: the configured folder when it exists, else
// the home folder's Documents when it exists, else the home folder; empty when there is none.
std::string UserDocumentsFolder(const std::string& configured);
// The USERLIB folder of the program folder, its name matched without regard
// to case; empty when there is none.
std::string ProgramUserLibFolder();

} // namespace kav
