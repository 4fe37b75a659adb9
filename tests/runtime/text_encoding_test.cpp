#include "runtime/text_encoding.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(TextEncoding, RoundTripsEveryByte)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
    EXPECT_EQ(AnsiToUtf8("\x80\xB0\xB5"), "\xE2\x82\xAC\xC2\xB0\xC2\xB5");  // euro, degree, micro
    EXPECT_EQ(Utf8ToAnsi("\xE2\x88\x9A"), "?");                        // square root sign: not in the code page
    EXPECT_EQ(Utf8ToAnsi("a\xFF"), "a\xFF");                            // malformed UTF-8 taken byte by byte
}

TEST(TextEncoding, CaseOfAccentedLetters)
{
    EXPECT_EQ(UpperCase("abc\xE9\xFF\x9A"), "ABC\xC9\x9F\x8A");
    EXPECT_EQ(LowerCase("ABC\xC9\xD7"), "abc\xE9\xD7");  // the multiplication sign is no letter
    EXPECT_TRUE(SameTextIgnoringCase("Temp\xE9", "TEMP\xC9"));
    EXPECT_FALSE(SameTextIgnoringCase("a", "ab"));
}

} // namespace
} // namespace kav
