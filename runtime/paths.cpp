/*
 * Finds the program's and the user's folders, working them out afresh on each call and keeping
 * nothing between calls. The data and USERLIB searches start from the program folder, the
 * documents search from the home folder. Directory checks take an error_code, so a path that
 * cannot be examined counts as absent.
 */
#include "runtime/paths.h"

#include "runtime/text_encoding.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace kav {

std::string ProgramFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path().string() : exe.parent_path().string();
}

std::string DataFolder()
{
    if (const char* env = std::getenv("KAV_DATA_DIR"); env && *env)
        return env;
    std::filesystem::path dir = ProgramFolder();
    // Six folders at most: from /a/b/c it tries /a/b/c, /a/b, /a and /, where the root, being its
    // own parent, ends the climb.
    for (int up = 0; up < 6 && !dir.empty(); ++up) {
        std::error_code ec;
        if (std::filesystem::exists(dir / "data" / "messages.tsv", ec))
            return (dir / "data").string();
        if (dir == dir.parent_path())
            break;
        dir = dir.parent_path();
    }
    // Returned without a check that it exists.
    return (std::filesystem::path(ProgramFolder()) / "data").string();
}

std::string UserHomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // A user with no entry gives 0 with found null, so both are tested; pw_dir points into buffer
    // and is copied into the returned string.
    if (getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string UserDocumentsFolder(const std::string& configured)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!configured.empty() && fs::is_directory(configured, ec))
        return configured;
    const std::string home = UserHomeFolder();
    if (home.empty())
        return {};
    if (fs::is_directory(fs::path(home) / "Documents", ec))
        return (fs::path(home) / "Documents").string();
    return fs::is_directory(home, ec) ? home : std::string();
}

std::string ProgramUserLibFolder()
{
    namespace fs = std::filesystem;
    const fs::path program(ProgramFolder());
    std::error_code ec;
    if (fs::is_directory(program / "USERLIB", ec))
        return (program / "USERLIB").string();
    // Reached only without an exact USERLIB; among other spellings the first listed wins, in no
    // set order.
    for (fs::directory_iterator it(program, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code folderError;
        if (SameTextIgnoringCase(it->path().filename().string(), "USERLIB") && it->is_directory(folderError))
            return it->path().string();
    }
    return {};
}

} // namespace kav
