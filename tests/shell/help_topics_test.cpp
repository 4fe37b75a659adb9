#include "platform/testing/fakes.h"
#include "shell/help_topics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace kav {
namespace {

std::filesystem::path HelpFolder()
{
    return std::filesystem::path(KAV_SOURCE_DIR) / "data" / "help";
}

TEST(HelpTopics, ContextsOpenTheirPagesThroughTheDesktop)
{
    platform::testing::FakeServices fakes;
    struct Case {
        int context;
        const char* page;
    };
    const Case cases[] = {
        {kHelpIndexContext, "index.html"}, {kUsingHelpContext, "using_help.html"}, {18, "print.html"},
        {206, "print.html"},               {192, "textbook.html"},             {35, "variable_info.html"},
        {2, "equations_window.html"},      {12345, "index.html"},              {-1, "index.html"},
        {337, "macros.html"},
        // The analysis and diagram dialogs open their own topic, not the index.
        {75, "plots.html"},                {76, "plots.html"},                 {724, "plots.html"},
        {175, "tables.html"},              {40, "diagram_window.html"},        {222, "diagram_window.html"},
        {246, "diagram_window.html"},      {249, "diagram_window.html"},       {320, "diagram_window.html"},
        {525, "diagram_window.html"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(OpenHelpTopic(c.context)) << c.context;
        ASSERT_FALSE(fakes.desktop.opened.empty());
        EXPECT_EQ(std::filesystem::path(fakes.desktop.opened.back()).filename(), c.page) << c.context;
    }
    // A desktop that cannot open the page: a beep, no box.
    fakes.desktop.accept = false;
    EXPECT_FALSE(OpenHelpTopic(18));
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

TEST(HelpTopics, EveryListedPageAndEveryLinkExists)
{
    std::ifstream topics(HelpFolder() / "topics.tsv");
    ASSERT_TRUE(topics);
    std::set<std::string> pages{"index.html"};
    std::set<int> contexts;
    for (std::string line; std::getline(topics, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_TRUE(contexts.insert(std::stoi(line.substr(0, tab))).second) << "twice: " << line;
        pages.insert(line.substr(tab + 1));
    }
    // The help contexts of the main window's menus have their own pages.
    for (int context : {13, 14, 18, 19, 20, 21, 23, 30, 34, 35, 36, 37, 38, 39, 41, 42, 43, 44, 50, 63, 77, 80, 82, 182,
                        187, 192, 197, 203, 204, 220, 221, 225, 259})
        EXPECT_TRUE(contexts.count(context)) << context;
    const std::regex link("href=\"([^\"#]+)\"");
    for (const auto& entry : std::filesystem::directory_iterator(HelpFolder())) {
        if (entry.path().extension() != ".html")
            continue;
        pages.insert(entry.path().filename().string());
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string html = text.str();
        EXPECT_NE(html.find("<title>"), std::string::npos) << entry.path();
        for (std::sregex_iterator m(html.begin(), html.end(), link), end; m != end; ++m)
            EXPECT_TRUE(std::filesystem::exists(HelpFolder() / (*m)[1].str())) << entry.path() << " links " << (*m)[1];
    }
    for (const std::string& page : pages)
        EXPECT_TRUE(std::filesystem::exists(HelpFolder() / page)) << page;
}

} // namespace
} // namespace kav
