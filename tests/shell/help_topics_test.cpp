/*
 * Checks the help pages in data/help from three sides: the page each sample context opens, the
 * rows and links of the help folder itself, and the help contexts found in the program's own
 * source and tables. The first test goes through OpenHelpTopic with fake services; the other two
 * read topics.tsv themselves and never call it. The last one gathers context numbers into a map
 * from three origins (patterns run over the source text, the function tables, the substance table)
 * and then looks each up among the rows.
 */
#include "evaluator/builtin_functions.h"
#include "platform/testing/fakes.h"
#include "properties/substance_table.h"
#include "shell/help_topics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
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
    // Several contexts may share a page (18 and 206 both give print.html). 12345 and -1 stand for
    // contexts without a page, which fall back to the index.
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
        // The list of opened pages is not cleared between cases, so back() is the latest one; on
        // an empty list back() would be undefined, hence ASSERT.
        ASSERT_FALSE(fakes.desktop.opened.empty());
        EXPECT_EQ(std::filesystem::path(fakes.desktop.opened.back()).filename(), c.page) << c.context;
    }
    // A desktop that cannot open the page: a beep, no box.
    fakes.desktop.accept = false;
    // Context 18 opened print.html above, so the false comes from the desktop's refusal and not
    // from an unknown context.
    EXPECT_FALSE(OpenHelpTopic(18));
    EXPECT_TRUE(fakes.messages.boxes.empty());
}

TEST(HelpTopics, EveryListedPageAndEveryLinkExists)
{
    std::ifstream topics(HelpFolder() / "topics.tsv");
    ASSERT_TRUE(topics);
    // The index is the fallback page, so it has to exist even if no row names it.
    std::set<std::string> pages{"index.html"};
    std::set<int> contexts;
    for (std::string line; std::getline(topics, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto tab = line.find('\t');
        // Stops the test here, because with npos the tab + 1 below would wrap to 0 and take the
        // whole line for a page name.
        ASSERT_NE(tab, std::string::npos) << line;
        // insert().second is false for a number already in the set, so a second row for context 18
        // fails even if it names the same page.
        EXPECT_TRUE(contexts.insert(std::stoi(line.substr(0, tab))).second) << "twice: " << line;
        pages.insert(line.substr(tab + 1));
    }
    // The help contexts of the main window's menus have their own pages.
    for (int context : {13, 14, 18, 19, 20, 21, 23, 30, 34, 35, 36, 37, 38, 39, 41, 42, 43, 44, 50, 63, 77, 80, 82, 182,
                        187, 192, 197, 203, 204, 220, 221, 225, 259})
        EXPECT_TRUE(contexts.count(context)) << context;
    // Matches only links without '#': print.html#top is skipped altogether. Any other target is
    // looked up as a file in the help folder, a web address included.
    const std::regex link("href=\"([^\"#]+)\"");
    for (const auto& entry : std::filesystem::directory_iterator(HelpFolder())) {
        if (entry.path().extension() != ".html")
            continue;
        pages.insert(entry.path().filename().string());
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        // The regex iterators below point into this string, so it must be a named object that
        // outlives the loop.
        const std::string html = text.str();
        EXPECT_NE(html.find("<title>"), std::string::npos) << entry.path();
        for (std::sregex_iterator m(html.begin(), html.end(), link), end; m != end; ++m)
            EXPECT_TRUE(std::filesystem::exists(HelpFolder() / (*m)[1].str())) << entry.path() << " links " << (*m)[1];
    }
    for (const std::string& page : pages)
        EXPECT_TRUE(std::filesystem::exists(HelpFolder() / page)) << page;
}

// Every help context the program names (windows, dialogs and their pages,
// menu items, message boxes' Help buttons, the functions and substances of
// Function Info) has its row in topics.tsv, and the row's page exists.
TEST(HelpTopics, EveryHelpContextTheProgramNamesHasItsPage)
{
    // A repeated context would silently keep its last row here; the test above reports the repeat.
    std::map<int, std::string> rows;
    std::ifstream topics(HelpFolder() / "topics.tsv");
    ASSERT_TRUE(topics);
    for (std::string line; std::getline(topics, line);)
        if (!line.empty() && line[0] != '#' && line.find('\t') != std::string::npos)
            rows[std::stoi(line.substr(0, line.find('\t')))] = line.substr(line.find('\t') + 1);

    // Where a context is named: the argument's numbers count (a choice of two
    // contexts names both).
    const std::regex named[] = {
        std::regex(R"(setProperty\("helpContext",\s*([^;]*)\);)"),
        std::regex(R"(\bhelpContext\s*=\s*([^;]*);)"),
        std::regex(R"(HelpContext\s*=\s*([^;]*);)"),
        std::regex(R"(\b(?:Item|Menu)\(\w+,\s*"[^"]*",\s*(\d+))"),
        std::regex(R"(\bpage\("[^"]*",\s*(\d+)\))"),
        std::regex(R"((?:OpenHelpTopic|OpenHelpContext)\((\d+)\))"),
        std::regex(R"(\bk\w*(?:Help|Context)\s*=\s*(\d+))"),
        // Routines that take the context as their last argument.
        std::regex(R"(\b(?:SetHelpError|SetErrorWithHelp|Refuse|RefuseTwoPhase|TwoPhaseRefusal|SolveTransportState)\([^;]*,([^,;]*)\))"),
    };
    // Whole numbers only: "wide ? 75 : 76" yields 75 and 76, while the digit in a name such as
    // page2 does not count.
    const std::regex number(R"(\b\d+\b)");
    std::map<int, std::string> contexts;  // context, where named first
    const std::filesystem::path source(KAV_SOURCE_DIR);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
        const std::string rel = entry.path().lexically_relative(source).generic_string();
        // rfind(..., 0) == 0 tests for a prefix, so a folder named build-debug is left out as well
        // as build.
        if (rel.rfind("build", 0) == 0 || rel.rfind("tests", 0) == 0 || rel.rfind("bench", 0) == 0 ||
            rel.rfind(".git", 0) == 0 || (entry.path().extension() != ".cpp" && entry.path().extension() != ".h"))
            continue;
        std::ifstream in(entry.path());
        // Line by line, and only lines that may name one: the walk stays quick.
        for (std::string line; std::getline(in, line);) {
            // Each pattern in named needs a word here that its lines contain, or they are skipped
            // before the pattern is tried; "elp" covers both Help and help. A call broken over two
            // lines is not matched, as each line is searched alone.
            if (line.find("elp") == std::string::npos && line.find("Context") == std::string::npos &&
                line.find("Refus") == std::string::npos && line.find("SolveTransportState") == std::string::npos &&
                line.find("Item(") == std::string::npos && line.find("Menu(") == std::string::npos &&
                line.find("page(") == std::string::npos)
                continue;
            for (const std::regex& r : named)
                for (std::sregex_iterator m(line.begin(), line.end(), r), end; m != end; ++m) {
                    const std::string argument = (*m)[1].str();
                    for (std::sregex_iterator n(argument.begin(), argument.end(), number); n != end; ++n)
                        contexts.emplace(std::stoi(n->str()), rel);
                }
        }
    }
    // Sanity: the walk found the windows and the menus.
    for (int context : {2, 3, 5, 7, 9, 10, 11, 13, 81, 187, 227})
        EXPECT_TRUE(contexts.count(context)) << context;
    // The contexts of functions and substances are read from the built tables, so each Build call
    // comes before the loop over its table. emplace keeps an earlier entry: a number already found
    // in the source still reports that file.
    BuildFunctionTable();
    for (const TBuiltinFunctionRec& f : BuiltinFunctionTable)
        contexts.emplace(f.HelpContext, "function " + f.Name);
    BuildSubstanceTable();
    for (const TPropertyFunctionRec& f : PropertyFunctionTable)
        contexts.emplace(f.HelpContext, "property function " + f.Name);
    for (const TSubstanceInfoRec& s : SubstanceTable)
        contexts.emplace(s.HelpContext, "substance " + s.Name);
    for (const auto& [context, where] : contexts) {
        if (context <= 0)
            continue;  // none, or a user substance's own description
        const auto row = rows.find(context);
        if (row == rows.end()) {
            // Adds a failure without ending the test, so one run lists every missing row; the
            // continue keeps the end iterator from being dereferenced below.
            ADD_FAILURE() << "help context " << context << " (" << where << ") has no row in topics.tsv";
            continue;
        }
        // A row with an empty page name would give the help folder itself, which exists but is no
        // regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(HelpFolder() / row->second))
            << "help context " << context << ": " << row->second;
    }
}

} // namespace
} // namespace kav
