#include "shell/help_topics.h"

#include "platform/services.h"
#include "runtime/error_state.h"
#include "documents/file_io.h"
#include "runtime/paths.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace kav {

std::string HelpFolder()
{
    return (std::filesystem::path(DataFolder()) / "help").string();
}

namespace {

const std::map<int, std::string>& Topics()
{
    static const std::map<int, std::string> topics = [] {
        std::map<int, std::string> map;
        for (const std::string& line : ReadTextLines((std::filesystem::path(HelpFolder()) / "topics.tsv").string())) {
            if (line.empty() || line[0] == '#')
                continue;
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            std::string page = line.substr(tab + 1);
            while (!page.empty() && (page.back() == '\r' || page.back() == ' '))
                page.pop_back();
            // Only a page of the folder itself.
            if (page.empty() || page.find('/') != std::string::npos || page.find('\\') != std::string::npos)
                continue;
            map[std::atoi(line.substr(0, tab).c_str())] = page;
        }
        return map;
    }();
    return topics;
}

} // namespace

std::string HelpPageForContext(int context)
{
    std::error_code ec;
    const std::filesystem::path folder = HelpFolder();
    const auto found = Topics().find(context);
    const std::filesystem::path page = folder / (found != Topics().end() ? found->second : "index.html");
    if (std::filesystem::is_regular_file(page, ec))
        return page.string();
    const std::filesystem::path index = folder / "index.html";
    return std::filesystem::is_regular_file(index, ec) ? index.string() : std::string();
}

bool OpenHelpTopic(int context)
{
    const std::string page = HelpPageForContext(context);
    if (page.empty()) {
        SetMessageParam(1, HelpFolder());
        ShowMessageBox(LoadMessageText(658), 1, true);
        return false;
    }
    if (platform::Current().desktop->OpenDocument(page))
        return true;
    if (ShowHelpPage && ShowHelpPage(page))
        return true;
    SoundBeep();
    return false;
}

} // namespace kav
