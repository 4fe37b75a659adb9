#include "compiler/compiled_code.h"
#include "runtime/error_state.h"
#include "runtime/text_utils.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(TextUtils, ReplaceAllText)
{
    std::string s = "a**b**c";
    ReplaceAllText("**", "^", s);
    EXPECT_EQ(s, "a^b^c");
    s = "x--y";
    ReplaceAllText("", "z", s);
    EXPECT_EQ(s, "x--y");
    ReplaceAllText("--", "+", s);
    EXPECT_EQ(s, "x+y");
    s = "a..b..c";
    ReplaceAllText("..", std::string(1, '\xFF'), s);
    EXPECT_EQ(s, "a\xFF" "b\xFF" "c");
}

TEST(TextUtils, TrimAndRemoveBlanks)
{
    std::string s = "\t  a b \t\r\n";
    TrimBlanks(s);
    EXPECT_EQ(s, "a b");
    s = " a\tb ";
    RemoveBlanks(s);
    EXPECT_EQ(s, "a\tb");
    s = "  " + std::string(300, 'x');
    TrimBlanks(s);
    EXPECT_EQ(s.size(), 255u);
}

TEST(TextUtils, RemoveQuotes)
{
    struct Case {
        const char* in;
        const char* out;
        int error;
    } cases[] = {{"'abc'", "abc", 0}, {"ab'c", "abc", 343}, {"'a''b'", "ab", 343}, {"abc", "abc", 0}};
    for (const auto& c : cases) {
        ErrorNumber = 0;
        std::string s = c.in;
        RemoveQuotes(s);
        EXPECT_EQ(s, c.out);
        EXPECT_EQ(ErrorNumber, c.error) << c.in;
    }
    ErrorNumber = 0;
}

TEST(TextUtils, SplitNameValue)
{
    struct Case {
        const char* in;
        const char* name;
        const char* rest;
    } cases[] = {
        {"X[1, 2]=3", "X[1, 2]", "3"},
        {"A = 3", "A", "= 3"},
        {"  T$='a b, c' x", "T$", "'a b, c' x"},
        {"Alone", "Alone", ""},
        {"P,  Q", "P", "Q"},
    };
    ArgumentSeparator = ',';
    for (const auto& c : cases) {
        std::string text = c.in, name;
        SplitNameValue(text, 255, name);
        EXPECT_EQ(name, c.name) << c.in;
        EXPECT_EQ(text, c.rest) << c.in;
    }
}

// A message that names a path keeps its advice whole: the path gives way in
// its middle, keeping its start and, the longer part, its end (the file's
// name), so that the whole fits 255 characters where the advice leaves room.
TEST(TextUtils, APathGivesWayInItsMiddleNeverTheAdvice)
{
    const std::string folder = "/tmp/" + std::string(100, 'd') + "/kav_tables_1234_5";
    const std::string path = folder + "/flows.csv";
    const std::string before = "Error reading Lookup file ";
    const std::string advice = ": line 2 holds NUL bytes as UTF-16 (little-endian) text without a byte-order mark does: "
                               "save it as UTF-8, or with its byte-order mark.";
    // Short enough: as it stands.
    EXPECT_EQ(TextNamingPath(before, "/tmp/a.csv", advice), before + "/tmp/a.csv" + advice);
    // Too long whole: 255 characters, the advice whole, the path's start and name kept.
    const std::string shown = TextNamingPath(before, path, advice);
    EXPECT_EQ(shown.size(), 255u);
    EXPECT_EQ(shown.rfind(before, 0), 0u);
    EXPECT_EQ(shown.substr(shown.size() - advice.size()), advice);
    EXPECT_NE(shown.find("/tmp/ddd"), std::string::npos) << shown;
    EXPECT_NE(shown.find("ddd...ddd"), std::string::npos) << shown;
    EXPECT_NE(shown.find("d/kav_tables_1234_5/flows.csv: line 2"), std::string::npos) << shown;
    // Around texts that leave no room: the path keeps its least, and
    // nothing around it is cut, whatever the length comes to.
    EXPECT_EQ(TextNamingPath(std::string(250, 'b'), path, "!"), std::string(250, 'b') + "/tmp...flows.csv!");
    // A message parameter holds a path in 120 characters, its name kept.
    const std::string parameter = PathParameter(path);
    EXPECT_EQ(parameter.size(), 120u);
    EXPECT_EQ(parameter.substr(parameter.size() - 10), "/flows.csv");
    EXPECT_EQ(PathParameter("/tmp/a.csv"), "/tmp/a.csv");
}

TEST(TextUtils, ControlCharactersAreNamedInQuotedText)
{
    EXPECT_EQ(ShownControlCharacters(std::string("a\0b\x1B\x7F", 5)), "a<NUL>b<ESC><DEL>");
    // White space stays as it is; so do the letters of Windows-1252.
    EXPECT_EQ(ShownControlCharacters("a\tb\r\nc \xE9\xB0"), "a\tb\r\nc \xE9\xB0");
    EXPECT_EQ(FirstControlCharacterText(std::string("ok\tthen\0", 9)), "a NUL character (code 0)");
    EXPECT_EQ(FirstControlCharacterText("x\x1Fy"), "a US character (code 31)");
    EXPECT_EQ(FirstControlCharacterText("plain\ttext\r\n"), "");
}

} // namespace
} // namespace kav
