/*
 * Maps a help context number to a page file through a table read from the help folder, and opens
 * that page through the desktop, with a second viewer as fallback. The manual is built separately:
 * pages are gathered by following links from the index, then their bodies are joined and the links
 * rewritten to point inside the result. Files that are missing or unreadable turn into empty
 * strings or the index page, so callers test for empty.
 */
#include "shell/help_topics.h"

#include "platform/services.h"
#include "runtime/error_state.h"
#include "documents/file_io.h"
#include "runtime/paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

namespace kav {

std::string HelpFolder()
{
    return (std::filesystem::path(DataFolder()) / "help").string();
}

namespace {

const std::map<int, std::string>& Topics()
{
    // Read once, at the first lookup; later changes to topics.tsv have no effect until the program
    // restarts.
    static const std::map<int, std::string> topics = [] {
        std::map<int, std::string> map;
        for (const std::string& line : ReadTextLines((std::filesystem::path(HelpFolder()) / "topics.tsv").string())) {
            if (line.empty() || line[0] == '#')
                continue;
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            std::string page = line.substr(tab + 1);
            // A file with CRLF line ends leaves a carriage return here, which would become part of
            // the file name.
            while (!page.empty() && (page.back() == '\r' || page.back() == ' '))
                page.pop_back();
            // Only a page of the folder itself.
            if (page.empty() || page.find('/') != std::string::npos || page.find('\\') != std::string::npos)
                continue;
            // A number that occurs twice keeps its last page, and a first column without a leading
            // number counts as context 0.
            map[std::atoi(line.substr(0, tab).c_str())] = page;
        }
        return map;
    }();
    return topics;
}

std::string ReadWhole(const std::filesystem::path& path)
{
    // A page is read as every file is: a regular file, of a text file's size.
    std::string text;
    FileError error;
    // A failed read must not pass on partial text; callers see it as an empty page.
    if (!ReadRegularFile(path.string(), kTextFileLimit, text, error))
        text.clear();
    return text;
}

std::string Between(const std::string& text, const std::string& open, const std::string& close)
{
    const std::size_t from = text.find(open);
    if (from == std::string::npos)
        return {};
    // The opening marker comes without its bracket so that attributes are allowed: with "<body"
    // and "</body>", the text <body class="x">Hi</body> gives Hi.
    const std::size_t start = text.find('>', from);
    const std::size_t end = text.find(close, start);
    return start == std::string::npos || end == std::string::npos ? std::string() : text.substr(start + 1, end - start - 1);
}

// The pages that the text links to, in order, each once.
std::vector<std::string> LinkedPages(const std::string& html)
{
    // The name may hold no slash, so web addresses and subfolders are not followed; edit.html#undo
    // counts as edit.html.
    static const std::regex link("href=\"([^\"#/]+\\.html)(#[^\"]*)?\"");
    std::vector<std::string> pages;
    for (std::sregex_iterator m(html.begin(), html.end(), link), end; m != end; ++m)
        pages.push_back((*m)[1].str());
    return pages;
}

std::string SectionId(const std::string& page)
{
    // Drops the five characters of ".html", so index.html becomes page-index. The name must end
    // that way, and the prefix must match the one the link rewriting below uses.
    return "page-" + page.substr(0, page.size() - 5);
}

} // namespace

std::string BuildHelpManual(const std::string& helpFolder)
{
    namespace fs = std::filesystem;
    const fs::path folder(helpFolder);
    std::error_code ec;
    const auto exists = [&](const std::string& page) { return fs::is_regular_file(folder / page, ec); };

    // The order of reading: the index, then breadth first along the links.
    std::vector<std::string> order;
    // Seeded with the manual itself, so that an earlier build never becomes a section of the new
    // one.
    std::set<std::string> seen{"manual.html"};
    const auto visit = [&](const std::string& page) {
        // A name is marked before its file is checked, so a missing page is looked up once and
        // pages that link to each other cannot loop.
        if (seen.insert(page).second && exists(page))
            order.push_back(page);
    };
    visit("index.html");
    // visit appends to order during this loop, so it goes by index; iterators would be
    // invalidated.
    for (std::size_t k = 0; k < order.size(); ++k)
        for (const std::string& page : LinkedPages(ReadWhole(folder / order[k])))
            visit(page);
    std::vector<std::string> rest;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".html" && !seen.count(it->path().filename().string()))
            rest.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting keeps the output the same from run to run.
    std::sort(rest.begin(), rest.end());
    order.insert(order.end(), rest.begin(), rest.end());

    // A link to a page leads to its section; a link to a place on a page, to that place.
    static const std::regex pageLink("href=\"([^\"#/]+)\\.html\"");
    // edit.html#undo becomes #undo without its page name, so an id must be unique across all
    // pages.
    static const std::regex placeLink("href=\"[^\"#/]+\\.html#([^\"]*)\"");
    // The pages' own style, and a rule between pages.
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\"><title>KAV Manual</title><style>"
        "body{font-family:sans-serif;max-width:46em;margin:1.5em auto;line-height:1.45}h1{font-size:1.5em}"
        "dt{font-weight:bold;margin-top:.6em}code,pre{font-family:monospace}pre{background:#f4f4f4;padding:.4em .6em}"
        "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.2em .5em;text-align:left;vertical-align:top}"
        "section{border-top:1px solid #bbb;margin-top:2em}</style></head>\n<body>\n"
        "<p>KAV Manual: the pages of the program's help as one document.</p>\n";
    for (const std::string& page : order) {
        std::string body = Between(ReadWhole(folder / page), "<body", "</body>");
        // The manual's own entry in the index leads to its start.
        for (std::size_t at = body.find("href=\"manual.html\""); at != std::string::npos;
             at = body.find("href=\"manual.html\"", at))
            body.replace(at, 18, "href=\"#page-index\"");
        body = std::regex_replace(body, placeLink, "href=\"#$1\"");
        body = std::regex_replace(body, pageLink, "href=\"#page-$1\"");
        out += "<section id=\"" + SectionId(page) + "\">" + body + "</section>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}

std::string HelpManualPath()
{
    std::error_code ec;
    const std::filesystem::path manual = std::filesystem::path(HelpFolder()) / "manual.html";
    return std::filesystem::is_regular_file(manual, ec) ? manual.string() : std::string();
}

std::string HelpPageForContext(int context)
{
    std::error_code ec;
    const std::filesystem::path folder = HelpFolder();
    const auto found = Topics().find(context);
    const std::filesystem::path page = folder / (found != Topics().end() ? found->second : "index.html");
    // Covers a context whose listed page is missing on disk: it too falls back to the index.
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
    // ShowHelpPage may be unset, so it is tested before the call; it is tried only when the
    // desktop could not open the page.
    if (ShowHelpPage && ShowHelpPage(page))
        return true;
    SoundBeep();
    return false;
}

} // namespace kav
