#include "shell/user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kav {
namespace {

std::string FromEnvironment(const char* variable, const char* homeRelative)
{
    if (const char* value = std::getenv(variable); value && *value == '/')
        return JoinPath(value, "kav");
    const char* home = std::getenv("HOME");
    std::string base = home && *home ? home : "/tmp";
    return JoinPath(JoinPath(base, homeRelative), "kav");
}

} // namespace

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string UserConfigFolder()
{
    return FromEnvironment("XDG_CONFIG_HOME", ".config");
}

std::string UserStateFolder()
{
    return FromEnvironment("XDG_STATE_HOME", ".local/state");
}

std::string UserRuntimeFolder()
{
    if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && *value == '/')
        return JoinPath(value, "kav");
    return UserStateFolder();
}

bool EnsureFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return true;
    fs::create_directories(folder, ec);
    if (ec)
        return false;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return fs::is_directory(folder, ec);
}

} // namespace kav
