// The reference pages of the help against the program's own lists: every
// built-in function (with the example Function Info shows), every property
// function (with the calls Function Info pastes) and substance, every
// directive, macro command and report command, and the shipped constants;
// and the manual, the help pages as one document, as the program ships it.
#include "compiler/directives.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/function_info.h"
#include "platform/testing/fakes.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "shell/engine_parts.h"
#include "shell/help_topics.h"
#include "shell/macro_language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace kav {
namespace {

namespace fs = std::filesystem;

fs::path HelpFolder()
{
    return fs::path(KAV_SOURCE_DIR) / "data" / "help";
}

std::string Page(const std::string& name)
{
    std::ifstream in(HelpFolder() / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ids of a page that begin with the prefix, without it.
std::set<std::string> Ids(const std::string& html, const std::string& prefix)
{
    std::set<std::string> ids;
    const std::regex id("id=\"" + prefix + "([^\"]+)\"");
    for (std::sregex_iterator m(html.begin(), html.end(), id), end; m != end; ++m)
        ids.insert((*m)[1].str());
    return ids;
}

std::string Unescaped(std::string text)
{
    for (const auto& [entity, character] : std::map<std::string, std::string>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, entity.size(), character);
    return text;
}

// The text of the first <code> element after the element with that id.
std::string CodeAfter(const std::string& html, const std::string& id)
{
    const std::size_t at = html.find("id=\"" + id + "\"");
    if (at == std::string::npos)
        return {};
    const std::size_t open = html.find("<code>", at);
    const std::size_t close = html.find("</code>", open);
    return open == std::string::npos || close == std::string::npos ? std::string()
                                                                     : Unescaped(html.substr(open + 6, close - open - 6));
}

// The entry of an id up to the next entry.
std::string EntryOf(const std::string& html, const std::string& id)
{
    const std::size_t at = html.find("id=\"" + id + "\"");
    if (at == std::string::npos)
        return {};
    const std::size_t next = html.find("<dt ", at + 1);
    return Unescaped(html.substr(at, next == std::string::npos ? std::string::npos : next - at));
}

// A function's anchor: its catalogue name, with "#" written "-num" (a "#"
// cannot stand in the place part of a link).
std::string FunctionAnchor(std::string name)
{
    if (const std::size_t hash = name.find('#'); hash != std::string::npos)
        name.replace(hash, 1, "-num");
    return name;
}

class HelpPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool installed = false;
        if (!installed) {
            InstallEngineParts();
            installed = true;
        }
        if (!MainModule)
            NewModule();
    }
    platform::testing::FakeServices fakes;
};

TEST_F(HelpPages, EveryBuiltinFunctionIsDescribedWithItsExample)
{
    const std::string html = Page("functions.html");
    std::set<std::string> catalogue;
    for (int k = 1; k <= kBuiltinFunctionCount; ++k) {
        const TBuiltinFunctionRec& f = BuiltinFunctionTable[k];
        const std::string anchor = FunctionAnchor(f.UpperName);
        catalogue.insert(anchor);
        if (!f.Template.empty())
            EXPECT_EQ(CodeAfter(html, "fn-" + anchor), f.Template) << f.Name;
    }
    EXPECT_EQ(Ids(html, "fn-"), catalogue);
}

TEST_F(HelpPages, EveryPropertyFunctionAndSubstanceIsDescribed)
{
    const std::string html = Page("property_functions.html");
    // The calls Function Info pastes for an ideal gas, a real fluid and moist air.
    const std::vector<std::string> names = SubstanceListItems();
    std::set<std::string> functions;
    for (int k = 1; k <= kPropertyFunctionCount; ++k) {
        const std::string& name = PropertyFunctionTable[k].Name;
        functions.insert(name);
        const std::string entry = UpperCase(EntryOf(html, "prop-" + name));
        ASSERT_FALSE(entry.empty()) << name;
        for (const char* substance : {"Air", "Steam", "AirH2O"}) {
            const auto at = std::find(names.begin(), names.end(), substance);
            ASSERT_NE(at, names.end()) << substance;
            std::string view;
            bool changed = false;
            const std::string example =
                FunctionInfoExample(fiProperty, k, static_cast<std::int32_t>(at - names.begin()), view, changed);
            EXPECT_NE(entry.find(UpperCase(example)), std::string::npos) << name << " of " << substance << ": " << example;
        }
    }
    EXPECT_EQ(Ids(html, "prop-"), functions);

    std::set<std::string> substances;
    for (int row = 1; row <= kBuiltinSubstanceCount; ++row)
        substances.insert(SubstanceTable[static_cast<std::size_t>(row)].UpperName);
    EXPECT_EQ(Ids(html, "sub-"), substances);
}

TEST_F(HelpPages, EveryDirectiveIsDescribedAndKnownToTheCompiler)
{
    const std::string html = Page("directives.html");
    std::set<std::string> names;
    for (const std::string& d : DirectiveNames()) {
        names.insert(d.substr(1));
        EXPECT_NE(UpperCase(CodeAfter(html, "dir-" + d.substr(1))).find(d), std::string::npos) << d;
    }
    EXPECT_EQ(Ids(html, "dir-"), names);
    // Each name the directive processor takes is a directive to it; the
    // other two belong to the line loop and the routines.
    for (const std::string& d : DirectiveNames()) {
        if (d == "$INCLUDE" || d == "$COMMON")
            continue;
        std::string line = d;
        bool handled = false;
        DirectiveProcessor(line, handled);
        EXPECT_TRUE(handled) << d;
        ErrorNumber = 0;
    }
    ResetForNewProblem();
}

TEST_F(HelpPages, EveryMacroCommandAndReportCommandIsDescribed)
{
    const std::string html = Page("macro_commands.html");
    std::set<std::string> words;
    for (const MacroCommandWord& w : MacroCommandWords()) {
        std::string word = w.word;
        word.erase(std::remove(word.begin(), word.end(), ' '), word.end());
        word.erase(std::remove(word.begin(), word.end(), '['), word.end());
        words.insert(word);
    }
    EXPECT_EQ(Ids(html, "macro-"), words);
    const std::set<std::string> report(WordCommandWords().begin(), WordCommandWords().end());
    EXPECT_EQ(Ids(html, "word-"), report);
    // The commands a line names reach their entries: no word is left out of the language's order.
    EXPECT_EQ(MacroCommandWords().size(), words.size() + 0u);
}

TEST_F(HelpPages, TheShippedConstantsAreListed)
{
    const std::string html = Page("equation_language.html");
    std::ifstream in(fs::path(KAV_SOURCE_DIR) / "data" / "Constants.txt");
    int listed = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.rfind("//", 0) == 0)
            continue;
        const std::string name = line.substr(0, line.find('\t'));
        EXPECT_NE(html.find("<code>" + name + "</code>"), std::string::npos) << name;
        ++listed;
    }
    EXPECT_GT(listed, 10);
}

// The examples a user copies name files as this system does: no drive
// letter ('C:myFile.lkt' is a file of that name in the working folder here).
TEST_F(HelpPages, ExamplesNameFilesWithoutADriveLetter)
{
    const std::regex drive("['\"][A-Za-z]:");
    for (int k = 1; k <= kBuiltinFunctionCount; ++k)
        EXPECT_FALSE(std::regex_search(BuiltinFunctionTable[k].Template, drive)) << BuiltinFunctionTable[k].Template;
    for (const auto& entry : fs::directory_iterator(HelpFolder())) {
        if (entry.path().extension() != ".html")
            continue;
        const std::string html = Page(entry.path().filename().string());
        const std::regex code("<code>([^<]*)</code>");
        for (std::sregex_iterator m(html.begin(), html.end(), code), end; m != end; ++m)
            EXPECT_FALSE(std::regex_search(Unescaped((*m)[1].str()), drive)) << entry.path().filename() << ": " << (*m)[1];
    }
}

TEST_F(HelpPages, TheIndexLeadsToEveryReferencePage)
{
    const std::string index = Page("index.html");
    for (const char* page : {"equation_language.html", "directives.html", "functions.html", "property_functions.html",
                             "macro_commands.html", "batch.html", "manual.html"})
        EXPECT_NE(index.find(std::string("href=\"") + page + "\""), std::string::npos) << page;
}

// The manual the program ships is the help pages as one document; run with
// KAV_UPDATE_MANUAL=1 to write it again after a page changed.
TEST(HelpManual, TheShippedManualIsTheHelpPagesAsOneDocument)
{
    const std::string built = BuildHelpManual(HelpFolder().string());
    if (const char* update = std::getenv("KAV_UPDATE_MANUAL"); update && *update == '1') {
        std::ofstream(HelpFolder() / "manual.html", std::ios::binary) << built;
    }
    EXPECT_EQ(Page("manual.html"), built) << "data/help/manual.html is out of date: run tools/make-manual";

    // Every page is a section, with every id once and every link inside it leading somewhere.
    for (const auto& entry : fs::directory_iterator(HelpFolder()))
        if (entry.path().extension() == ".html" && entry.path().filename() != "manual.html")
            EXPECT_NE(built.find("<section id=\"page-" + entry.path().stem().string() + "\">"), std::string::npos)
                << entry.path();
    std::multiset<std::string> ids;
    const std::regex id("id=\"([^\"]+)\"");
    for (std::sregex_iterator m(built.begin(), built.end(), id), end; m != end; ++m)
        ids.insert((*m)[1].str());
    for (const std::string& i : ids)
        EXPECT_EQ(ids.count(i), 1u) << i;
    const std::regex link("href=\"([^\"]*)\"");
    for (std::sregex_iterator m(built.begin(), built.end(), link), end; m != end; ++m) {
        const std::string target = (*m)[1].str();
        ASSERT_FALSE(target.empty());
        if (target[0] == '#')
            EXPECT_EQ(ids.count(target.substr(1)), 1u) << target;
        else
            EXPECT_EQ(target.find(".html"), std::string::npos) << target;
    }
}

} // namespace
} // namespace kav
