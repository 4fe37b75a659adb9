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

// The whole UTF-8 sequences at the start of bytes read a slice at a time:
// a sequence that the slice's end cuts off waits for the next slice, a
// malformed one ends the scan.
TEST(TextEncoding, WellFormedUtf8OfASlice)
{
    struct Case {
        const char* bytes;
        std::size_t length;
        bool malformed;
    };
    const Case cases[] = {
        {"caf\xC3\xA9", 5, false},
        {"caf\xC3", 3, false},             // cut off
        {"\xE2\x82", 0, false},            // cut off
        {"caf\xE9 4", 3, true},            // Windows-1252
        {"caf\xC3\x41", 3, true},          // no continuation byte
        {"\xC0\xAF", 0, true},             // overlong
        {"", 0, false},
    };
    for (const Case& c : cases) {
        bool malformed = false;
        EXPECT_EQ(WellFormedUtf8Length(c.bytes, malformed), c.length) << c.bytes;
        EXPECT_EQ(malformed, c.malformed) << c.bytes;
    }
}

} // namespace
} // namespace kav
