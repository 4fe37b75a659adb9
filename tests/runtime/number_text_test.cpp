/*
 * Checks the conversions between 80-bit reals and text: formatting, parsing, swapping of decimal
 * and argument separators, and range checks on edit fields. The conversions read global settings
 * for the separators, so the fixture sets these before each test and a test changes them only for
 * itself. Most tests compare against tables of expected texts or values. The last two feed seeded
 * random texts to TextToExtended and compare its result bit for bit with a reference, first
 * strtold_l and then a slower conversion kept here for that purpose.
 */
#include "platform/testing/fakes.h"
#include "runtime/byte_record.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

namespace kav {
namespace {

// SetUp gives each test the same starting globals, whatever the one before left in them. TearDown
// puts back only the separators, so that a test which switched to a comma does not change how
// later code outside this fixture reads numbers.
class NumberText : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocaleDecimalSeparator = '.';
        DocumentTextSeparator = '.';
        AutoFormatDigits = 4;
        ErrorNumber = 0;
    }
    void TearDown() override
    {
        LocaleDecimalSeparator = '.';
        DocumentTextSeparator = '.';
    }
};

// PutReal80 stores the lowest byte first. Reversing the ten bytes puts sign and exponent in front,
// so the expected arrays read like one long hexadecimal number.
std::array<std::uint8_t, 10> MsbFirst(long double v)
{
    std::uint8_t le[10];
    PutReal80(le, v);
    std::array<std::uint8_t, 10> out{};
    for (int i = 0; i < 10; ++i)
        out[i] = le[9 - i];
    return out;
}

TEST_F(NumberText, SentinelsHaveTheirExactBits)
{
    EXPECT_EQ(MsbFirst(NotSetValue), (std::array<std::uint8_t, 10>{0x73, 0xE3, 0xA7, 0x9D, 0x75, 0x18, 0x77, 0x17, 0x50, 0x72}));
    EXPECT_EQ(MsbFirst(InfinityValue), (std::array<std::uint8_t, 10>{0x73, 0xE3, 0xA7, 0xC8, 0x68, 0xE9, 0x98, 0x44, 0x70, 0x4F}));
    // Negation touches only the sign, the top bit of the first byte: 0x73 with 0x80 added is 0xF3.
    EXPECT_EQ(MsbFirst(-InfinityValue)[0], 0xF3);
    real v = 0;
    ASSERT_TRUE(TryTextToExtended("9.99E+3998", v));
    // Exact equality is intended: the decimal text must round to the very bits of the constant, or
    // a value written out and read back would no longer count as not set.
    EXPECT_EQ(v, NotSetValue);
    ASSERT_TRUE(TryTextToExtended("1E+3999", v));
    EXPECT_EQ(std::nextafter(v, HUGE_VALL), InfinityValue);  // the stored constant is one unit above the decimal
    EXPECT_TRUE(IsNotSet(NotSetValue));
    EXPECT_FALSE(IsNotSet(InfinityValue));
}

TEST_F(NumberText, Formats)
{
    struct Case {
        // What the digit count means depends on the kind. Automatic counts significant digits
        // (1.41421356 with 4 gives 1.414), fixed counts places after the point, and exponential
        // counts places after the mantissa's point, so 3 shows four significant digits. Automatic
        // drops trailing zeros in plain notation (12.5) but keeps them in exponential (5.000E-07).
        // A fixed tie such as -2.5 with no places gives -2, not -3.
        NumberFormat format;
        // The table needs long double: 1E-2000 would already be zero in a double.
        long double x;
        const char* text;
    } cases[] = {
        {{nfAutomatic, 4, 0}, 0, "0"},
        {{nfAutomatic, 4, 0}, 12.5L, "12.5"},
        {{nfAutomatic, 4, 0}, 100, "100"},
        {{nfAutomatic, 4, 0}, 3, "3"},
        {{nfAutomatic, 4, 0}, -2.25L, "-2.25"},
        {{nfAutomatic, 4, 0}, 1.41421356L, "1.414"},
        {{nfAutomatic, 4, 0}, 0.001234567L, "0.001235"},
        {{nfAutomatic, 4, 0}, 1234567, "1.235E+06"},
        {{nfAutomatic, 4, 0}, 0.0000005L, "5.000E-07"},
        {{nfAutomatic, 4, 0}, 999999, "999999"},
        {{nfFixed, 2, 0}, 3.14159L, "3.14"},
        {{nfFixed, 0, 0}, -2.5L, "-2"},
        {{nfFixed, 3, 0}, 2, "2.000"},
        {{nfExponential, 3, 0}, 12346, "1.235E+04"},
        {{nfExponential, 3, 0}, -0.00012346L, "-1.235E-04"},
        {{nfExponential, 2, 0}, 1E123L, "1.00E+123"},
        {{nfExponential, 2, 0}, 1E-2000L, "1.00E-2000"},
        {{nfExponential, 0, 0}, 1900, "2E+03"},  // rounded, not cut
        {{nfExponential, 0, 0}, 1400, "1E+03"},
        {{nfAutomatic, 4, 0}, InfinityValue, "infinity"},
        {{nfFixed, 2, 0}, -InfinityValue, "-infinity"},
        {{nfExponential, 3, 0}, InfinityValue, "infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatValueText(c.format, c.x), c.text) << "kind " << int(c.format.kind) << " digits " << c.format.digits;
}

TEST_F(NumberText, AutomaticFormatChoices)
{
    // Zero has no leading digit to measure and still has to get a definite format, here two
    // places.
    EXPECT_EQ(ChooseAutoFormat(4, 0), (NumberFormat{nfFixed, 2, 0}));
    EXPECT_EQ(ChooseAutoFormat(4, 1234567), (NumberFormat{nfExponential, 3, 0}));
    // Four significant digits less the two before the point of 12.5 leave two places. 50000
    // already has five whole digits, so the count stops at zero instead of going negative.
    EXPECT_EQ(ChooseAutoFormat(4, 12.5L), (NumberFormat{nfFixed, 2, 0}));
    EXPECT_EQ(ChooseAutoFormat(4, 50000), (NumberFormat{nfFixed, 0, 0}));
    // Here the requested 3 becomes the exponential digit count unchanged, whereas ChooseAutoFormat
    // turns 4 into 3.
    EXPECT_EQ(ChooseSignificantDigits(3, 1E-9L), (NumberFormat{nfExponential, 3, 0}));
    EXPECT_EQ(ChooseSignificantDigits(3, 0.5L), (NumberFormat{nfFixed, 3, 0}));
    EXPECT_EQ(ChooseSignificantDigits(3, 150), (NumberFormat{nfFixed, 0, 0}));
    EXPECT_EQ(ChooseSignificantDigits(3, 50000), (NumberFormat{nfFixed, 0, 0}));
}

TEST_F(NumberText, NaNAndProcessorInfinitiesAreNamedNotMeasured)
{
    // A NaN reaching the automatic format was cast to a 16-bit digit count.
    const real nan = std::numeric_limits<real>::quiet_NaN();
    const real inf = std::numeric_limits<real>::infinity();
    // These are the processor's own infinities, not InfinityValue, which is an ordinary finite
    // number. They have no usable decimal exponent, so a fixed exponential format is expected for
    // them.
    for (const real x : {nan, -nan, inf, -inf}) {
        EXPECT_EQ(ChooseAutoFormat(4, x), (NumberFormat{nfExponential, 3, 0}));
        EXPECT_EQ(ChooseSignificantDigits(3, x), (NumberFormat{nfExponential, 3, 0}));
    }
    const std::string nanText = "NaN";
    for (const NumberFormat f : {NumberFormat{nfAutomatic, 4, 0}, NumberFormat{nfFixed, 2, 0}, NumberFormat{nfExponential, 3, 0}}) {
        EXPECT_EQ(FormatValueText(f, nan), nanText);
        // The same word stands for InfinityValue in the Formats test, so the text does not tell
        // the two apart.
        EXPECT_EQ(FormatValueText(f, inf), "infinity");
        EXPECT_EQ(FormatValueText(f, -inf), "-infinity");
    }
    LocaleDecimalSeparator = ',';
    EXPECT_EQ(FormatValueText({nfAutomatic, 4, 0}, nan), nanText);
}

TEST_F(NumberText, StringKindShowsTheStringValue)
{
    EXPECT_EQ(FormatValueText({nfString, 0, 0}, 1), "??");
    // This has to be checked before the next call, because FormatNumberText sets ErrorNumber while
    // FormatValueText leaves it at 0.
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(FormatNumberText({nfString, 0, 0}, -1), "??");
    EXPECT_EQ(ErrorNumber, 302);
}

TEST_F(NumberText, CommaLocale)
{
    LocaleDecimalSeparator = ',';
    EXPECT_EQ(FormatValueText({nfAutomatic, 4, 0}, 3.5L), "3,5");
    EXPECT_EQ(FormatValueText({nfExponential, 3, 0}, 12346), "1,235E+04");
    bool ok = false;
    EXPECT_EQ(ParseNumberText("3,5", ok), 3.5L);
    EXPECT_TRUE(ok);
    // A separator with nothing after it is accepted, just as "2." is under a decimal point.
    EXPECT_EQ(ParseNumberText("2,", ok), 2);
    EXPECT_TRUE(ok);
}

TEST_F(NumberText, Parsing)
{
    // A refused text yields NotSetValue together with ok false. Overflow (1e99999) is refused too
    // and does not turn into InfinityValue. "0x10" and "nan" are listed because strtold would
    // accept them, so the syntax has to be checked separately.
    struct Case {
        const char* text;
        bool ok;
        long double value;
    } cases[] = {
        {"1 000", true, 1000},
        {" -2.5e3 ", true, -2500},
        {"2.", true, 2},
        {"inf", true, InfinityValue},
        {"Infinity", true, InfinityValue},
        {"INF", true, InfinityValue},
        {"-inf", true, -InfinityValue},
        {"abc", false, NotSetValue},
        {"", false, NotSetValue},
        {"1e", false, NotSetValue},
        {"1e99999", false, NotSetValue},
        {"0x10", false, NotSetValue},
        {"nan", false, NotSetValue},
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the expected answer makes the case fail if the call never
        // writes ok.
        bool ok = !c.ok;
        const real v = ParseNumberText(c.text, ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    real v = 0;
    // TextToExtended returns 0 for success, otherwise the 1-based position where reading stopped.
    // "12x" stops at 3, and a lone blank gives 2, one past its end. ParseNumberText accepts the
    // same "1 000" above.
    EXPECT_EQ(TextToExtended("1 000", v), 2);  // blanks inside a number refuse it
    EXPECT_EQ(TextToExtended("  12", v), 0);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(TextToExtended("12x", v), 3);
    EXPECT_EQ(TextToExtended(" ", v), 2);
    // Refused texts are reported through the results alone; the global error stays untouched.
    EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(NumberText, IntegersAndFiniteCheck)
{
    bool ok = false;
    // The fraction is cut toward zero; rounding down would give -8.
    EXPECT_EQ(TextToInteger("-7.9", ok), -7);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TextToInteger("seven", ok), 0);
    EXPECT_FALSE(ok);
    // A number too large for the result is refused with 0 instead of being wrapped or clamped.
    EXPECT_EQ(TextToInteger("1e12", ok), 0);
    EXPECT_FALSE(ok);
    // The second argument limits the characters: the text is cut after four, not rounded.
    EXPECT_EQ(IntegerToText(123456, 4), "1234");

    real x = std::nanl("");
    EXPECT_FALSE(CheckFiniteValue(x));
    // The argument is changed in place: a NaN is replaced by 0.999, so the caller continues with a
    // finite number.
    EXPECT_EQ(x, 0.999L);
    x = -HUGE_VALL;
    EXPECT_FALSE(CheckFiniteValue(x));
    x = InfinityValue;  // an ordinary finite value
    EXPECT_TRUE(CheckFiniteValue(x));
}

TEST_F(NumberText, SeparatorConversionRoundTrips)
{
    LocaleDecimalSeparator = ',';
    DocumentTextSeparator = '.';
    // With a decimal comma the argument comma must become a semicolon, and the semicolon in turn a
    // colon, or the separators could not be told apart on the way back. The point in c.d stays
    // because it belongs to no number.
    EXPECT_EQ(ConvertNumberSeparators("f(1.5,2)"), "f(1,5;2)");
    EXPECT_EQ(ConvertNumberSeparators("a=1.5e3; b=c.d"), "a=1,5e3: b=c.d");
    LocaleDecimalSeparator = '.';
    DocumentTextSeparator = ',';
    EXPECT_EQ(ConvertNumberSeparators("f(1,5;2)"), "f(1.5,2)");
    EXPECT_EQ(ConvertNumberSeparators("a=1,5e3: b=c,d"), "a=1.5e3; b=c,d");
    DocumentTextSeparator = '.';
    EXPECT_EQ(ConvertNumberSeparators("f(1,5;2)"), "f(1,5;2)");  // same convention: unchanged
    // Positions count from 1, so 2 is the comma. A digit before it is enough ("1,"), and at the
    // start of the text a digit after it is enough (",5"), but a letter before it rules it out
    // ("a,5").
    EXPECT_TRUE(IsInsideNumber(2, "1,5"));
    EXPECT_FALSE(IsInsideNumber(2, "a,5"));
    EXPECT_TRUE(IsInsideNumber(1, ",5"));
    EXPECT_TRUE(IsInsideNumber(2, "1,"));
}

struct FakeField : platform::EditField {
    std::string text;
    int focus = 0, selectAll = 0;
    std::string Text() override { return text; }
    void SetFocus() override { ++focus; }
    void SelectAll() override { ++selectAll; }
};

TEST_F(NumberText, EditFieldRanges)
{
    platform::testing::FakeServices fakes;
    // The beep count at the end holds only if no beep from an earlier test is still remembered.
    ResetBeepState();
    struct Case {
        const char* text;
        // The code selects the range rule. Code 0 wants only a number, 1 refuses zero, and 2
        // accepts it. Code 65 takes the lower limit and refuses the upper: in 1 to 5, 1 passes and
        // 5 does not.
        int code;
        long double low, high;
        bool ok;
    } cases[] = {
        {"0", 1, 0, 0, false},     {"0.001", 1, 0, 0, true}, {"0", 2, 0, 0, true},
        {"5", 3, 1, 5, true},      {"5.1", 6, 1, 5, false},  {"6", 4, 0, 5, false},
        {"1", 5, 1, 5, false},     {"1", 65, 1, 5, true},    {"5", 65, 1, 5, false},
        {"abc", 0, 0, 0, false},   {"", 0, 0, 0, false},     {"-1e9", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        FakeField f;
        f.text = c.text;
        bool ok = !c.ok;
        const real v = CheckEditNumber(f, c.code, c.low, c.high, ok);
        EXPECT_EQ(ok, c.ok) << c.text << " code " << c.code;
        if (!c.ok) {
            // A refusal returns 0, which is also a valid input, so callers must look at ok. Focus
            // and selection move to the field once, ready for retyping.
            EXPECT_EQ(v, 0);
            EXPECT_EQ(f.focus, 1);
            EXPECT_EQ(f.selectAll, 1);
        }
    }
    // Seven of the twelve cases are refused.
    EXPECT_EQ(fakes.messages.beeps.size(), 1u);  // refusals in the same second beep once
}

} // namespace
} // namespace kav

namespace kav {
namespace {

// Numbers read by the exact short path (at most 19 digits, powers of ten to
// 10^27) and the rest by strtold: every value is the one strtold gives, bit
// for bit, signs of zero included.
TEST_F(NumberText, ShortNumbersReadAsStrtoldReadsThem)
{
    // A locale of its own keeps the reference reading a decimal point whatever locale the process
    // runs in.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    std::mt19937_64 g(11);
    auto digits = [&](int n) {
        std::string s;
        for (int k = 0; k < n; ++k)
            s += static_cast<char>('0' + g() % 10);
        return s;
    };
    // The fixed texts sit on the limits of the short path: 9999999999999999999 has 19 digits, the
    // next has 20, and the exponents step from 27 to 28 on both sides.
    std::vector<std::string> texts = {"0", "-0", "0.0", "-0.000", "1", "300", "8.1E9", "1.8144E-07", "0.1",
                                      "9999999999999999999", "18446744073709551615", "1E27", "1E28", "1E-27",
                                      "1E-28", "123456789.123456789", "5E-324", ".5", "7."};
    for (int k = 0; k < 20000; ++k) {
        std::string t = (g() % 4 == 0 ? "-" : "") + digits(1 + static_cast<int>(g() % 12));
        if (g() % 2)
            t += "." + digits(static_cast<int>(g() % 12));
        if (g() % 2)
            t += "E" + std::string(g() % 2 ? "-" : "") + std::to_string(g() % 35);
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        real v = 0;
        ASSERT_EQ(TextToExtended(t, v), 0) << t;
        const real expected = strtold_l(t.c_str(), nullptr, c);
        // Only ten bytes of a long double carry the value; the rest is padding with arbitrary
        // content. Comparing bytes also separates -0 from 0, which == would not.
        ASSERT_EQ(std::memcmp(&v, &expected, 10), 0) << t << ": " << static_cast<double>(v);
    }
}

} // namespace
} // namespace kav

namespace kav {
namespace {

// The conversion as it was before its single walk: a syntax check, then a
// second reading of the digits (a power of ten made by repeated
// multiplication) or strtold. The single walk must give the same position
// for a text that does not convert and the same bits for one that does.
int EarlierTextToExtended(std::string_view text, real& value)
{
    // Declared outside the block below because s may point into it until the function returns.
    std::string copy;
    std::string_view s = text;
    if (LocaleDecimalSeparator != '.') {
        // Only the first separator is replaced, so a second one stops the walk: "1,5,2" becomes
        // "1.5,2" and gives position 4. A text with a point and no comma is still read under a
        // decimal comma.
        const auto p = text.find(LocaleDecimalSeparator);
        if (p != std::string_view::npos) {
            copy.assign(text);
            copy[p] = '.';
            s = copy;
        }
    }
    value = 0;
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    const std::size_t start = i;
    auto isDigit = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (isDigit(i)) { ++i; ++digits; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (isDigit(i)) { ++i; ++digits; }
    }
    // Digits on both sides of the point are counted together, so ".5" and "7." pass while "."
    // alone gives position 2.
    if (digits == 0)
        return static_cast<int>(i + 1);
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (!isDigit(i))
            return static_cast<int>(i + 1);
        while (isDigit(i))
            ++i;
    }
    // Leading blanks were skipped but trailing ones are not: "7.25 " gives position 5.
    if (i != s.size())
        return static_cast<int>(i + 1);
    const std::string_view number = s.substr(start);
    // The exact reading of a short number.
    const bool exact = [&] {
        std::size_t k = 0;
        const bool negative = k < number.size() && number[k] == '-';
        if (k < number.size() && (number[k] == '+' || number[k] == '-'))
            ++k;
        std::uint64_t n = 0;
        int significant = 0, scale = 0;
        bool point = false;
        for (; k < number.size(); ++k) {
            const char c = number[k];
            if (c == '.') {
                point = true;
                continue;
            }
            if (c < '0' || c > '9')
                break;
            // Leading zeros do not use up the 19 digits, though after the point they still lower
            // the scale.
            if (n != 0 || c != '0')
                ++significant;
            // This test must come before the multiplication: 19 digits fit in 64 bits, 20 may not.
            if (significant > 19)
                return false;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
            if (point)
                --scale;
        }
        if (k < number.size()) {
            ++k;
            bool minus = false;
            if (k < number.size() && (number[k] == '+' || number[k] == '-'))
                minus = number[k++] == '-';
            int e = 0;
            for (; k < number.size(); ++k) {
                e = e * 10 + (number[k] - '0');
                // Stopping here keeps e from overflowing on a long exponent; strtold then takes
                // the text.
                if (e > 100)
                    return false;
            }
            // For 1.8144E-07, n is 18144 and scale goes from -4 to -11, so the value is 18144 /
            // 10^11.
            scale += minus ? -e : e;
        }
        // 10^27 is the largest power of ten that a 64-bit mantissa holds exactly, since 5^27 fits
        // in 64 bits and 5^28 does not.
        if (scale < -27 || scale > 27)
            return false;
        real power = 1;
        for (int p = 0; p < (scale < 0 ? -scale : scale); ++p)
            power *= 10;
        const real magnitude = static_cast<real>(n);
        // Both operands are exact, so the single division or multiplication rounds once, as
        // strtold does. Multiplying by a stored 10^-k would round twice.
        const real v = scale < 0 ? magnitude / power : magnitude * power;
        // The sign is applied last, so "-0" gives a negative zero.
        value = negative ? -v : v;
        return true;
    }();
    if (exact)
        return 0;
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // strtold_l needs a terminating null, which a string_view does not promise.
    const std::string whole(number);
    // strtold sets errno on failure but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    const real v = strtold_l(whole.c_str(), nullptr, c);
    // ERANGE can also report a result that is too small, so infinity is tested as well: 1e5000 is
    // refused at the number's first character, while 1e-4950 keeps its tiny value.
    if (errno == ERANGE && std::isinf(v))
        return static_cast<int>(start + 1);
    value = v;
    return 0;
}

// Texts of every shape: blanks, signs, digits before and after one point,
// leading and trailing zeros, exponents in either case with or without a
// sign (up to a thousand), 19 and 20 significant digits, powers of ten
// near 10^27, and texts that stop converting somewhere; under a decimal
// point and a decimal comma.
TEST_F(NumberText, SingleWalkReadsAsTheEarlierConversion)
{
    std::mt19937_64 g(54);
    auto pick = [&](const char* choices) { return choices[g() % std::strlen(choices)]; };
    auto digits = [&](int n) {
        std::string s;
        // Extra zeros make runs of leading and trailing zeros common, which uniform digits would
        // rarely produce.
        for (int k = 0; k < n; ++k)
            s += static_cast<char>('0' + (g() % 3 == 0 ? 0 : g() % 10));
        return s;
    };
    std::vector<std::string> texts = {"",          " ",       "-",          "+.",       ".",        "1e",        "1e+",
                                      "1E5x",      "0",       "-0",         "00000",    "0.000",    "1234567890123456789",
                                      "12345678901234567890", "0.0000000000000000000000000001", "1E27", "1E28", "9E-27",
                                      "9E-28",     "1e100",   "1e101",      "1e-4950",  "1e5000",   "  7.25",    "7.25 ",
                                      "1.5.2",     "+3",      "--3",        "2E+0",     "1e0999"};
    for (int k = 0; k < 60000; ++k) {
        std::string t(g() % 8 == 0 ? static_cast<std::size_t>(g() % 3) : 0, ' ');
        if (g() % 3 == 0)
            t += pick("+-");
        // Up to 21 digits on each side reach past the 19-digit limit, and none at all is possible
        // too.
        t += digits(static_cast<int>(g() % 22));
        if (g() % 2)
            t += "." + digits(static_cast<int>(g() % 22));
        if (g() % 2) {
            t += pick("Ee");
            if (g() % 2)
                t += pick("+-");
            t += std::to_string(g() % 4 == 0 ? g() % 1000 : g() % 40);
        }
        // One text in twenty gets a stray character at a random place, so that stop positions are
        // compared as well.
        if (g() % 20 == 0)
            t.insert(t.begin() + static_cast<std::ptrdiff_t>(g() % (t.size() + 1)), pick("x.e -"));
        texts.push_back(t);
    }
    for (const char separator : {'.', ','}) {
        LocaleDecimalSeparator = separator;
        for (std::string t : texts) {
            if (separator == ',')
                for (char& c : t)
                    c = c == '.' ? ',' : c;
            real expected = 0, actual = 0;
            const int expectedAt = EarlierTextToExtended(t, expected);
            const int actualAt = TextToExtended(t, actual);
            ASSERT_EQ(actualAt, expectedAt) << "'" << t << "'";
            // This runs for refused texts too, so a failed conversion must leave the value at
            // zero.
            ASSERT_EQ(std::memcmp(&actual, &expected, 10), 0) << "'" << t << "'";
        }
    }
}

} // namespace
} // namespace kav
