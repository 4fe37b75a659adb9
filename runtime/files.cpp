#include "runtime/files.h"

#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace kav {
namespace {

std::string Normalize(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool IsFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Days from 1 January 1970 of a civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

} // namespace

namespace {

// The document's folder was put into IncludePathList by SetDocumentFolder (the
// list did not hold it before), so it leaves with the document.
bool documentFolderAdded = false;

void RemoveFromIncludePath(const std::string& folder)
{
    auto it = std::find(IncludePathList.begin(), IncludePathList.end(), folder);
    if (it != IncludePathList.end())
        IncludePathList.erase(it);
}

} // namespace

void AddIncludeDirectory(std::string folder)
{
    folder.erase(0, std::find_if(folder.begin(), folder.end(),
                                 [](char c) { return static_cast<unsigned char>(c) > 32; }) - folder.begin());
    if (folder.empty())
        return;
    folder = Normalize(folder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    if (std::find(IncludePathList.begin(), IncludePathList.end(), folder) == IncludePathList.end())
        IncludePathList.push_back(folder);
}

void SetDocumentFolder(const std::string& rawFolder)
{
    std::string folder = Normalize(rawFolder);
    if (!folder.empty()) {
        std::error_code ec;
        const fs::path abs = fs::absolute(folder, ec);
        if (!ec)
            folder = abs.lexically_normal().string();
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
    }
    if (documentFolderAdded && !DocumentFolder.empty() && DocumentFolder != folder)
        RemoveFromIncludePath(DocumentFolder);
    const bool sameFolder = DocumentFolder == folder;
    DocumentFolder = folder;
    if (folder.empty()) {
        documentFolderAdded = false;
        return;
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    auto it = std::find(IncludePathList.begin(), IncludePathList.end(), folder);
    if (it == IncludePathList.end()) {
        IncludePathList.insert(IncludePathList.begin(), folder);
        documentFolderAdded = true;
    } else {
        std::rotate(IncludePathList.begin(), it, it + 1);
        if (!sameFolder)
            documentFolderAdded = false;
    }
}

void RebuildIncludePath(const std::vector<std::string>& folders)
{
    IncludePathList.clear();
    if (!DocumentFolder.empty())
        AddIncludeDirectory(DocumentFolder);
    documentFolderAdded = !IncludePathList.empty();
    for (const std::string& folder : folders) {
        if (documentFolderAdded && Normalize(folder) == DocumentFolder)
            documentFolderAdded = false;  // the list holds it for its own sake too
        AddIncludeDirectory(folder);
    }
}

std::string OutputPath(const std::string& rawName, const std::string& baseFolder)
{
    const fs::path name(Normalize(rawName));
    if (name.is_absolute())
        return name.lexically_normal().string();
    if (baseFolder.empty())
        return {};
    return (fs::path(Normalize(baseFolder)) / name).lexically_normal().string();
}

bool PathIsInFolder(const std::string& path, const std::string& folder)
{
    std::string base = Normalize(folder);
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base.empty() || path.empty())
        return false;
    std::error_code ec;
    const fs::path b = fs::weakly_canonical(fs::path(base), ec);
    if (ec)
        return false;
    const fs::path t = fs::weakly_canonical(fs::path(Normalize(path)), ec);
    if (ec)
        return false;
    const auto [left, right] = std::mismatch(b.begin(), b.end(), t.begin(), t.end());
    return left == b.end() && right != t.end();
}

namespace {

// A name in a folder: matched exactly or else without regard to case, and
// taken when wanted says so of it.
std::string FindInFolder(const std::string& folder, const std::string& name, bool (*wanted)(const fs::path&))
{
    const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    if (wanted(dir / name))
        return (dir / name).string();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (SameTextIgnoringCase(it->path().filename().string(), name) && wanted(it->path()))
            return it->path().string();
    return {};
}

// Anything of that name, a link that leads nowhere too.
bool IsEntry(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool FindByRule(const std::string& rawName, std::string& foundPath, bool (*wanted)(const fs::path&))
{
    if (SameTextIgnoringCase(rawName, "CLIPBOARD")) {
        foundPath = rawName;
        return true;
    }
    const std::string name = Normalize(rawName);
    std::string hit;
    const fs::path p(name);
    if (p.is_absolute()) {
        hit = FindInFolder(p.parent_path().string(), p.filename().string(), wanted);
    } else if (name.find('/') != std::string::npos) {
        // Relative to the document first: the working folder is wherever the
        // program was started from.
        if (!DocumentFolder.empty()) {
            const fs::path there = fs::path(DocumentFolder) / p;
            hit = FindInFolder(there.parent_path().string(), there.filename().string(), wanted);
        }
        if (hit.empty())
            hit = FindInFolder(p.parent_path().string(), p.filename().string(), wanted);
    } else {
        if (!DocumentFolder.empty())
            hit = FindInFolder(DocumentFolder, name, wanted);
        if (hit.empty())
            hit = FindInFolder(fs::current_path().string(), name, wanted);
        for (std::size_t i = 0; hit.empty() && i < IncludePathList.size(); ++i)
            hit = FindInFolder(IncludePathList[i], name, wanted);
    }
    if (hit.empty())
        return false;
    foundPath = AbsoluteNormalPath(hit);
    return true;
}

} // namespace

std::string AbsoluteNormalPath(const std::string& name)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(name, ec);
    return ec ? name : absolute.lexically_normal().string();
}

std::string FindFileInFolder(const std::string& folder, const std::string& name)
{
    return FindInFolder(folder, name, IsFile);
}

std::string FindEntryInFolder(const std::string& folder, const std::string& name)
{
    return FindInFolder(folder, name, IsEntry);
}

bool FindIncludeFile(const std::string& rawName, std::string& foundPath)
{
    return FindByRule(rawName, foundPath, IsFile);
}

bool FindNamedFile(const std::string& rawName, std::string& foundPath)
{
    return FindByRule(rawName, foundPath, IsFile) || FindByRule(rawName, foundPath, IsEntry);
}

double GetFileDate(const std::string& name)
{
    // Only the file's status is read: a read-only lookup file has a date too,
    // so that it is read again when it changes.
    struct stat st {};
    if (::stat(Normalize(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const time_t t = st.st_mtime - (st.st_mtime % 2);  // the packed date keeps 2-second steps
    struct tm local {};
    localtime_r(&t, &local);
    const long days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) - DaysFromCivil(1899, 12, 30);
    return static_cast<double>(days) + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

bool CopyTextToClipboard(const std::string& text)
{
    if (text.empty())
        return false;
    platform::Current().clipboard->SetText(text);
    return true;
}

bool IsControlKeyDown() { return platform::Current().keyboard->CtrlHeld(); }
bool IsShiftKeyDown() { return platform::Current().keyboard->ShiftHeld(); }
bool IsEscapeKeyDown() { return platform::Current().keyboard->EscapeHeld(); }

void RunExternalProgram(const std::string& rawName)
{
    const std::string name = Normalize(rawName);
    platform::Services& services = platform::Current();
    const bool executable = IsFile(name) && ::access(name.c_str(), X_OK) == 0;
    if (!executable && services.desktop->OpenDocument(name)) {
        services.host->ProcessPendingMessages();
        return;
    }
    pid_t pid = 0;
    std::string program = name;
    char* argv[] = {program.data(), nullptr};
    int err = posix_spawn(&pid, name.c_str(), nullptr, nullptr, argv, environ);
    if (err == 0) {
        // Wait in one-second slices, letting the interface run between them.
        for (;;) {
            services.host->ProcessPendingMessages();
            int status = 0;
            bool done = false;
            for (int i = 0; i < 50 && !done; ++i) {
                const pid_t r = ::waitpid(pid, &status, WNOHANG);
                done = r == pid || (r < 0 && errno != EINTR);
                if (!done)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (done)
                return;
        }
    }
    if (err == ENOENT) {
        SetMessageParam(1, name);
        ShowMessageBox(LoadMessageText(374), 0, true);
    } else {
        SetMessageParam(1, std::to_string(err));
        SetMessageParam(2, name);
        ShowMessageBox(LoadMessageText(635), 0, true);
    }
}

} // namespace kav
