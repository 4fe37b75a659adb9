// The per-user folders: settings (defaults file, folder list, marker file)
// in the config folder, recent files in the state folder, lock files of the
// running copies in the runtime folder. The program folder is never written.
#pragma once

#include <string>

namespace kav {

// $XDG_CONFIG_HOME/kav, else ~/.config/kav. The home folder is $HOME, else
// the user's home in the password database; without either, the folders
// lie in /tmp/kav-UID, a private folder of the user's own (or the next of
// /tmp/kav-UID.2 to .10 that is, when another user took that name).
std::string UserConfigFolder();
// $XDG_STATE_HOME/kav, else ~/.local/state/kav.
std::string UserStateFolder();
// The folder of the locks and the command socket: one per user, whatever
// the session's variables (a run from cron or su finds the desktop copy's
// locks): /run/user/UID/kav when the system gives the user that private
// folder, else /tmp/kav-UID/run/kav, unless something not the user's own
// (another user's folder, a link, a file) stands at /tmp/kav-UID: then
// HOME/.cache/kav/run, HOME as UserHomeFolder says, when that is a folder
// of the user's own, else the first of /tmp/kav-UID.2 to /tmp/kav-UID.10
// that is the user's or free (the folder a user without a home keeps the
// rest of their files in too). Every copy of the user takes the same rule,
// so they find each other. $KAV_RUNTIME_DIR/kav when that variable names a
// folder on purpose (tests, copies kept apart).
std::string UserRuntimeFolder();
// Makes the runtime folder when missing (private) and checks it on its
// whole path (RuntimeFolderPathRefusal); empty when it can be used, else
// why not ("the folder F: it belongs to another user"). Says nothing: the
// callers decide what a run without it may do.
std::string RuntimeFolderRefusal();
// Why a runtime folder could be changed by another user, so that locks or
// a socket in it would be another user's to move: a link on the way that
// the link rule of saves does not follow, the folder itself a link, not a
// folder, not the user's or written by others, or a folder above it that
// is neither root's nor the user's, or that others can write without the
// sticky bit. Empty when it can be trusted, or when nothing stands there.
// kav-send checks its socket's folder by the same rule.
std::string RuntimeFolderPathRefusal(const std::string& folder);

// Creates the folder and its parents (mode 0700) when missing; true when it
// exists afterwards and belongs to the user. The program's own folders
// (named "kav") are made private (0700); a folder of someone else's, and in
// /tmp any link, is refused, and the refusal is said once on the standard
// error stream (the program goes on without what it keeps there).
bool EnsureFolder(const std::string& folder);
// EnsureFolder without a word: empty when the folder can be used, else the
// folder and why not.
std::string EnsuredFolderRefusal(const std::string& folder);

// folder + "/" + name.
std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace kav
