#include "runtime/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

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
    for (int up = 0; up < 6 && !dir.empty(); ++up) {
        std::error_code ec;
        if (std::filesystem::exists(dir / "data" / "messages.tsv", ec))
            return (dir / "data").string();
        if (dir == dir.parent_path())
            break;
        dir = dir.parent_path();
    }
    return (std::filesystem::path(ProgramFolder()) / "data").string();
}

} // namespace kav
