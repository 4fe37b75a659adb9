// Folders for the tests that play another user (as root).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace kav::testing {

// Whether another user can pass through every folder above path: a private
// temporary folder (mktemp -d makes one 0700) closes what lies below it.
inline bool OtherUsersReach(const std::filesystem::path& path)
{
    for (std::filesystem::path up = path.parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path()) {
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return false;
    }
    return true;
}

// The folder a test shares with another user: base when that user reaches
// it, else a new one (0755) in the system's /tmp, which the test removes.
inline std::filesystem::path FolderOtherUsersReach(const std::filesystem::path& base)
{
    if (OtherUsersReach(base))
        return base;
    std::string made = "/tmp/kav-shared-XXXXXX";
    if (::mkdtemp(made.data()) == nullptr)
        return base;
    ::chmod(made.c_str(), 0755);
    return made;
}

} // namespace kav::testing
