#include "runtime/error_state.h"
#include "runtime/message_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace kav {
namespace {

std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(MessageTable, ShippedFileParsesWithNumbersInRange)
{
    const auto r = ParseMessageFile(ReadFile(std::filesystem::path(KAV_SOURCE_DIR) / "data/messages.tsv"));
    ASSERT_EQ(r.error, "");
    ASSERT_GT(r.messages.size(), 400u);
    for (const auto& [n, text] : r.messages)
        EXPECT_TRUE((n >= 1 && n <= 671) || (n >= 1001 && n <= 1048)) << n;
    EXPECT_EQ(r.messages.at(58), "Calculations cancelled by user.");
    EXPECT_EQ(r.messages.at(100), "100");
    EXPECT_EQ(r.messages.at(389), "Unexpected I/O error: number %%1");
    EXPECT_EQ(r.messages.at(240), "The lower and upper bounds of each independent variable must be set.  Set bounds?");
}

TEST(MessageTable, RefusesMalformedFiles)
{
    struct Case {
        const char* file;
        const char* why;
    } cases[] = {
        {"1\tone\n1\tagain\n", "given twice"},
        {"1\tbad %%5 placeholder\n", "placeholder"},
        {"1\tends in %%\n", "placeholder"},
        {"1\tbad \\q escape\n", "escape"},
        {"x\ttext\n", "number"},
        {"no tab here\n", "tab"},
    };
    for (const auto& c : cases) {
        const auto r = ParseMessageFile(c.file);
        EXPECT_NE(r.error.find(c.why), std::string::npos) << c.file << " -> " << r.error;
    }
    const auto ok = ParseMessageFile("# comment\r\n7\ta\\nb \\\\ \\t\xC2\xB0\r\n");
    ASSERT_EQ(ok.error, "");
    EXPECT_EQ(ok.messages.at(7), "a\r\nb \\ \t\xB0");  // UTF-8 degree sign becomes its single byte
}

// Every message number the engine sets or loads must have a text.
TEST(MessageTable, EveryNumberTheCodeUsesHasAText)
{
    const std::regex use(R"((?:ErrorNumber\s*=\s*-?|SetError\(\s*-?|LoadMessageText\(\s*|ReportEquationError\(\s*-?|MessageNumber\(\s*)(\d+)\b)");
    std::set<int> missing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KAV_SOURCE_DIR)) {
        const auto& p = entry.path();
        const std::string rel = p.lexically_relative(KAV_SOURCE_DIR).generic_string();
        if (rel.rfind("build", 0) == 0 || rel.rfind("tests", 0) == 0 || rel.rfind(".git", 0) == 0)
            continue;
        if (p.extension() != ".cpp" && p.extension() != ".h")
            continue;
        const std::string text = ReadFile(p);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), use); it != std::sregex_iterator(); ++it) {
            const int n = std::stoi((*it)[1]);
            if (n != 0 && n != 900 && !MessageTemplate(n))
                missing.insert(n);
        }
    }
    EXPECT_TRUE(missing.empty()) << "first missing: " << (missing.empty() ? 0 : *missing.begin());
}

class LoadMessage : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto& p : MessageParams)
            p.clear();
    }
};

TEST_F(LoadMessage, FillsPlaceholdersInAnyOrder)
{
    // 352: "Inconsistent units. %%1 has dimensions of %%2 and %%3 has dimensions of %%4."
    SetError(352, "m", "length", "s", "time");
    EXPECT_EQ(LoadMessageText(352), "Inconsistent units. m has dimensions of length and s has dimensions of time.");
    EXPECT_EQ(LoadMessageText(3), "There is a syntax error in this equation.");
    EXPECT_EQ(LoadMessageText(99999), "");
    EXPECT_EQ(LoadMessageText(1, 58), "Calculations cancelled by user.");
}

TEST_F(LoadMessage, PlaceholderOrderAndRepeatsFollowTheText)
{
    // Find messages in the table whose placeholders run 2 before 1, or repeat.
    int reversed = 0, repeated = 0;
    for (int n : MessageNumbers()) {
        const std::string& t = *MessageTemplate(n);
        const auto p1 = t.find("%%1"), p2 = t.find("%%2");
        if (!reversed && p1 != std::string::npos && p2 != std::string::npos && p2 < p1)
            reversed = n;
        if (!repeated && p1 != std::string::npos && t.find("%%1", p1 + 3) != std::string::npos)
            repeated = n;
    }
    SetMessageParam(1, "<one>");
    SetMessageParam(2, "<two>");
    if (reversed) {
        const std::string s = LoadMessageText(reversed);
        EXPECT_LT(s.find("<two>"), s.find("<one>"));
    }
    if (repeated) {
        const std::string s = LoadMessageText(repeated);
        EXPECT_NE(s.find("<one>", s.find("<one>") + 1), std::string::npos);
    }
}

TEST_F(LoadMessage, ParameterThatBringsPlaceholdersIsNotSearchedAgain)
{
    SetMessageParam(1, "%%1%%1");
    EXPECT_EQ(LoadMessageText(389), "Unexpected I/O error: number %%1%%1");
}

// A message says all its words: neither its text nor a parameter is cut.
// Only a quoted text longer than any message quotes gives way in its
// middle, its start and end kept; a control character in it is named.
TEST_F(LoadMessage, MessagesAndTheirParametersAreWhole)
{
    SetMessageParam(1, std::string(300, 'x'));
    EXPECT_EQ(MessageParams[1], std::string(300, 'x'));
    SetError(352, std::string(120, 'a'), std::string(120, 'b'), "c", "d");
    EXPECT_EQ(LoadMessageText(352), "Inconsistent units. " + std::string(120, 'a') + " has dimensions of " +
                                        std::string(120, 'b') + " and c has dimensions of d.");
    // Longer than kMaxQuotedText: the middle gives way.
    SetMessageParam(1, "start " + std::string(1000, 'm') + " end");
    EXPECT_EQ(MessageParams[1].size(), kMaxQuotedText);
    EXPECT_EQ(MessageParams[1].rfind("start mmm", 0), 0u);
    EXPECT_NE(MessageParams[1].find("m...m"), std::string::npos);
    EXPECT_EQ(MessageParams[1].substr(MessageParams[1].size() - 8), "mmmm end");
    // A control character is named, never carried: a NUL would end the
    // message for whatever reads it next.
    SetError(359, std::string("Sol\0ve\x01", 7));
    EXPECT_EQ(LoadMessageText(359), "Unrecognized command: Sol<NUL>ve<SOH>.");
    SetErrorText(std::string("x = 1\0\x7F\tok", 10));
    EXPECT_EQ(ErrorText, "x = 1<NUL><DEL>\tok");
}

// A path too long for a parameter gives way in its middle: the parameter
// still names the file ("File /tmp/.../gone.kav was not found.").
TEST_F(LoadMessage, APathParameterKeepsItsFilesName)
{
    const std::string path = "/tmp/" + std::string(140, 'L') + "/kav-doc-1/gone.kav";
    SetError(374, path);
    EXPECT_EQ(MessageParams[1].size(), 120u);
    EXPECT_EQ(MessageParams[1].rfind("/tmp/LLL", 0), 0u);
    EXPECT_NE(MessageParams[1].find("L...L"), std::string::npos) << MessageParams[1];
    const std::string said = LoadMessageText(374);
    EXPECT_EQ(said.substr(said.size() - 38), "LLLL/kav-doc-1/gone.kav was not found.") << said;
    // A sentence with a unit's slash is no path: it is whole.
    const std::string sentence = "its liquid's v is the saturated liquid's at every P, so T and v fix no other liquid: "
                                 "v >= 0.000750471 m^3/kg at 261.975 K";
    SetError(148, "R134a", sentence);
    EXPECT_EQ(MessageParams[2], sentence);
}

} // namespace
} // namespace kav
