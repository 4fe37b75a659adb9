// The per-user folders: settings (defaults file, folder list, marker file)
// in the config folder, recent files in the state folder, lock files of the
// running copies in the runtime folder. The program folder is never written.
#pragma once

#include <string>

namespace kav {

// $XDG_CONFIG_HOME/kav, else ~/.config/kav.
std::string UserConfigFolder();
// $XDG_STATE_HOME/kav, else ~/.local/state/kav.
std::string UserStateFolder();
// $XDG_RUNTIME_DIR/kav, else the state folder.
std::string UserRuntimeFolder();

// Creates the folder and its parents (mode 0700) when missing; true when it
// exists afterwards.
bool EnsureFolder(const std::string& folder);

// folder + "/" + name.
std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace kav
