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

} // namespace
} // namespace kav
