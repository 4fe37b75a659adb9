/*
 * Turns extended-precision numbers into display text and reads such text back. Writing builds raw
 * text with a point, trims it, and lets FinishText put in the words for NaN and infinity and the
 * locale's separator as the last step. Reading rests on TextToExtended, which the other readers
 * wrap with their own rules for blanks, words and ranges. LocaleDecimalSeparator steers both
 * directions, and NotSetValue and InfinityValue are ordinary stored bit patterns that stand for
 * special values. The remaining functions swap separators between document and locale form and
 * check a number typed into a field.
 */
#include "runtime/number_text.h"

#include "runtime/arithmetic.h"
#include "runtime/byte_record.h"
#include "runtime/error_state.h"
#include "runtime/string_values.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace kav {
namespace {

real FromBytes(const std::uint8_t (&msbFirst)[10])
{
    // Reverses the order so that the least significant byte comes first, as the x87 format lies in
    // memory.
    std::uint8_t le[10];
    for (int i = 0; i < 10; ++i)
        le[i] = msbFirst[9 - i];
    return GetReal80(le);
}

constexpr std::uint8_t kNotSetBytes[10] = {0x73, 0xE3, 0xA7, 0x9D, 0x75, 0x18, 0x77, 0x17, 0x50, 0x72};
constexpr std::uint8_t kInfinityBytes[10] = {0x73, 0xE3, 0xA7, 0xC8, 0x68, 0xE9, 0x98, 0x44, 0x70, 0x4F};

constexpr int kMaxDigits = 40;  // the system's texts are short strings; more digits mean nothing

std::string FixedText(real x, int decimals)
{
    decimals = std::clamp(decimals, 0, kMaxDigits);
    // The largest extended value has 4933 digits before the point; with sign, point and at most 40
    // decimals that is 4975 characters, so the result fits. Raising kMaxDigits much means
    // enlarging this buffer.
    char buf[5000];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    std::string s(buf, res.ptr);
    // Right-aligns in 21 places; callers that want bare text must remove the blanks themselves.
    if (s.size() < 21)
        s.insert(0, 21 - s.size(), ' ');
    return s;
}

// Exponential text: sign place, one digit, the point and the digits, "E", the
// exponent's sign and four exponent digits.
std::string ExponentialText(real x, int digits)
{
    digits = std::clamp(digits, 0, kMaxDigits);
    char buf[128];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, digits);
    std::string s(buf, res.ptr);
    const auto e = s.find('e');
    if (e == std::string::npos)
        return s;  // not a finite number
    const int exponent = std::atoi(s.c_str() + e + 1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%04d", exponent < 0 ? '-' : '+', std::abs(exponent));
    // The mantissa already carries a minus sign, so only other values get a blank in the sign
    // place: -1.5E-7 with one digit gives "-1.5E-0007", and 1.5E-7 gives " 1.5E-0007".
    return (x < 0 ? "" : " ") + s.substr(0, e) + exp;
}

void RemoveLeadingBlanks(std::string& s)
{
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
}

// "E+0012" becomes "E+12", "E+0003" becomes "E+03".
void ShortenExponent(std::string& s)
{
    const auto e = s.find('E');
    if (e == std::string::npos || e + 2 >= s.size())
        return;
    // Drops at most two zeros, so two exponent digits remain even for "E+0000", while "E-0123"
    // becomes "E-123" and "E+4000" stays.
    for (int k = 0; k < 2 && e + 3 < s.size() && s[e + 2] == '0'; ++k)
        s.erase(e + 2, 1);
}

void FinishText(std::string& s, real x)
{
    // Replaces the whole text, whatever the formatting made of such a value. InfinityValue is
    // tested beside isinf because the stored pattern must read as infinity too.
    if (std::isnan(x))
        s = "NaN";
    else if (std::isinf(x) || std::fabs(x) == InfinityValue)
        s = x < 0 ? "-infinity" : "infinity";
    if (LocaleDecimalSeparator != '.') {
        const auto p = s.find('.');
        if (p != std::string::npos)
            s[p] = LocaleDecimalSeparator;
    }
}

void RemoveTrailing(std::string& s, char c)
{
    while (!s.empty() && s.back() == c)
        s.pop_back();
}

} // namespace

// Both values are computed by a function call, so a static initializer in another source file may
// run before them and must not rely on them.
const real NotSetValue = FromBytes(kNotSetBytes);
const real InfinityValue = FromBytes(kInfinityBytes);

bool IsNotSet(real x)
{
    // A NaN fails this comparison and so does not count as not set.
    return std::fabs(x - NotSetValue) < 1;
}

NumberFormat ChooseAutoFormat(int n, real x)
{
    NumberFormat f;
    const real ax = std::fabs(x);
    // Zero must leave here, before its logarithm is taken.
    if (x == 0)
        return {nfFixed, 2, 0};
    // No digits to count: the text of a NaN or an infinity says what it is.
    if (!std::isfinite(x))
        return {nfExponential, static_cast<std::int16_t>(n - 1), 0};
    if (ax < 1E-6L)
        return {nfExponential, static_cast<std::int16_t>(n - 1), 0};
    // The quotient approximates the decimal logarithm, so t is the number of decimals that leaves
    // about n significant digits. For n = 5 and x = 123.456 it is trunc(-2.09 + 5) = 2, giving
    // 123.46.
    const real t = std::trunc(-std::log(ax) / 2.3025L + n);
    f.kind = nfFixed;
    f.digits = static_cast<std::int16_t>(std::clamp<real>(t, -32768, 32767));
    if (t > n || t < 0) {
        if (ax > CalcIntPower(n, 10))
            f.digits = 0;
        else if (ax > CalcIntPower(n - 1, 10))
            f.digits = static_cast<std::int16_t>(n);
    }
    // Overrides the decimals chosen above: with n = 5, 1234567 gets the exponential form with four
    // digits, 1.2346E+06.
    if (ax > 1E6L)
        f = {nfExponential, static_cast<std::int16_t>(n - 1), 0};
    return f;
}

// Counts decimals as ChooseAutoFormat does, but stays fixed for large values, goes exponential
// only below 1E-8 and then with three digits whatever n is.
NumberFormat ChooseSignificantDigits(int n, real x)
{
    const real ax = std::fabs(x);
    if (x == 0)
        return {nfFixed, 2, 0};
    if (!std::isfinite(x) || ax < 1E-8L)
        return {nfExponential, 3, 0};
    const real t = std::trunc(-std::log(ax) / 2.3025L + n);
    NumberFormat f{nfFixed, static_cast<std::int16_t>(std::clamp<real>(t, -32768, 32767)), 0};
    if (t > n || t < 0) {
        if (ax > CalcIntPower(n, 10))
            f.digits = 0;
        else if (ax > CalcIntPower(n - 1, 10))
            f.digits = static_cast<std::int16_t>(n);
        else
            f.digits = static_cast<std::int16_t>(n + 1);
    }
    return f;
}

std::string FormatNumberText(NumberFormat format, real x)
{
    if (format.kind == nfString) {
        const real r = RoundHalfEven(x);
        // The bounds are tested before the conversion, so a huge value never reaches it; a
        // negative or too large value selects index 0.
        std::int64_t index = (r > StringValueCount() || x < 0) ? 0 : TruncToInt64(r);
        return GetStringValue(index);
    }
    // Every kind other than fixed is written exponentially here, nfAutomatic included;
    // FormatValueText resolves that kind first.
    std::string s = format.kind == nfFixed ? FixedText(x, format.digits) : ExponentialText(x, format.digits);
    RemoveLeadingBlanks(s);
    if (format.kind != nfFixed)
        ShortenExponent(s);
    FinishText(s, x);
    return s;
}

// An explicit format is passed on and keeps its trailing zeros; only the automatic one is trimmed,
// so "2.5000" becomes "2.5" and "3.0000" becomes "3." and then "3".
std::string FormatValueText(NumberFormat format, real x)
{
    if (format.kind != nfAutomatic)
        return FormatNumberText(format, x);
    format = ChooseAutoFormat(AutoFormatDigits, x);
    std::string s;
    const bool fixed = format.kind == nfFixed;
    if (fixed) {
        s = FixedText(x, format.digits);
        // Without decimals there is no point to stop the trimming, and "100" would shrink to "1".
        if (format.digits > 0)
            RemoveTrailing(s, '0');
    } else {
        s = ExponentialText(x, format.digits);
        ShortenExponent(s);
    }
    RemoveLeadingBlanks(s);
    if (fixed && std::fabs(x) < 1E6L && x - std::trunc(x) < 1E-10L && s.find('.') != std::string::npos)
        RemoveTrailing(s, '0');
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // Must come last: the trimming above looks for '.', which this call may replace.
    FinishText(s, x);
    return s;
}

std::string SecondsText(std::uint32_t elapsedMs)
{
    // Cuts to tenths without rounding: 12345 ms gives "123", split into 12 and 3, and 50 ms gives
    // "0", for which the whole part is supplied as 0.
    const std::string tenths = std::to_string(elapsedMs / 100);
    const std::string whole = tenths.size() > 1 ? tenths.substr(0, tenths.size() - 1) : std::string("0");
    return whole + LocaleDecimalSeparator + tenths.back() + " sec";
}

namespace {

// 10^0 to 10^27: each is an integer below 2^64 times a power of two, so
// exact in the 64 bits of an 80-bit significand.
constexpr real kExactPowersOfTen[] = {1E0L,  1E1L,  1E2L,  1E3L,  1E4L,  1E5L,  1E6L,  1E7L,  1E8L,  1E9L,
                                      1E10L, 1E11L, 1E12L, 1E13L, 1E14L, 1E15L, 1E16L, 1E17L, 1E18L, 1E19L,
                                      1E20L, 1E21L, 1E22L, 1E23L, 1E24L, 1E25L, 1E26L, 1E27L};
// Index of the last table entry. The limit comes from 5^27, about 7.45E18, which fits in 64 bits,
// while 5^28 does not.
constexpr int kLargestExactPower = 27;
// Any 19-digit integer is below 2^64, about 1.8E19; a 20-digit one may not be.
constexpr int kMostExactDigits = 19;

// Whether the x87 unit rounds to the full 64-bit significand: one
// multiplication or division of exact operands then rounds as strtold does.
// An emulator that keeps 53 bits is found once, by an addition that needs
// all 64; the precision control, which a library may change, on each call.
bool FullPrecision()
{
    static const bool arithmetic = [] {
        // 2^-63 is the last significand bit of 1, so the sum differs from 1 only if all 64 bits
        // are kept. The volatile operands make the addition happen at run time.
        volatile real one = 1, last = 0x1p-63L;
        return one + last != one;
    }();
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    // Both precision-control bits set select the 64-bit significand.
    return arithmetic && (control & 0x300) == 0x300;
#else
    return arithmetic;
#endif
}

} // namespace

// Returns 0 on success, otherwise the 1-based position where reading failed: 3 for "12x", and also
// 3 for "1E", one past its end. A trailing blank is an error. On failure value is 0.
int TextToExtended(std::string_view text, real& value)
{
    // With another decimal separator the text is read from a copy in which
    // it is a point.
    std::string copy;
    std::string_view s = text;
    if (LocaleDecimalSeparator != '.') {
        const auto p = text.find(LocaleDecimalSeparator);
        if (p != std::string_view::npos) {
            copy.assign(text);
            // One character replaces another, so positions found in the copy hold for the caller's
            // text. A second separator is left and fails the syntax check.
            copy[p] = '.';
            s = copy;
        }
    }
    value = 0;
    // One walk checks the syntax (leading blanks, sign, digits with at most
    // one point, an optional exponent) and gathers the digits: a number of
    // at most 19 significant digits whose power of ten lies within 10^27 is
    // an exact integer times or over an exact power of ten, and one
    // multiplication or division rounds it correctly, as strtold does.
    std::size_t i = 0;
    const std::size_t size = s.size();
    while (i < size && s[i] == ' ')
        ++i;
    const std::size_t start = i;
    auto isDigit = [&](std::size_t k) { return k < size && s[k] >= '0' && s[k] <= '9'; };
    bool negative = false;
    if (i < size && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    std::uint64_t n = 0;
    int significant = 0, scale = 0;
    auto gather = [&](char c) {
        // Leading zeros do not count as significant: "0.0012" gives n = 12 with two digits and
        // scale -4. Past 19 digits n stops growing, so it cannot overflow, and the count then
        // rules out the short way.
        if (n != 0 || c != '0')
            ++significant;
        if (significant <= kMostExactDigits)
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
    };
    std::size_t digits = 0;
    for (; isDigit(i); ++i, ++digits)
        gather(s[i]);
    if (i < size && s[i] == '.') {
        ++i;
        for (; isDigit(i); ++i, ++digits, --scale)
            gather(s[i]);
    }
    // Counts zeros too, so "0" and ".0" are numbers while "." is not.
    if (digits == 0)
        return static_cast<int>(i + 1);
    int exponent = 0;
    bool exponentTooLarge = false;
    if (i < size && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        bool minus = false;
        if (i < size && (s[i] == '+' || s[i] == '-'))
            minus = s[i++] == '-';
        if (!isDigit(i))
            return static_cast<int>(i + 1);
        for (; isDigit(i); ++i) {
            // Growth stops once the exponent passes 100, which keeps the int from overflowing on
            // long digit runs; strtold_l then reads the exponent from the text itself.
            if (!exponentTooLarge)
                exponent = exponent * 10 + (s[i] - '0');
            exponentTooLarge = exponentTooLarge || exponent > 100;
        }
        if (minus)
            exponent = -exponent;
    }
    if (i != size)
        return static_cast<int>(i + 1);
    scale += exponent;
    if (significant <= kMostExactDigits && !exponentTooLarge && scale >= -kLargestExactPower &&
        scale <= kLargestExactPower && FullPrecision()) {
        const real magnitude = static_cast<real>(n);
        // For "12.5E3" n is 125 and scale is -1 + 3 = 2, giving 125 * 100 = 12500. Dividing for a
        // negative scale matters, as 0.1 and its powers have no exact binary form.
        const real v = scale < 0 ? magnitude / kExactPowersOfTen[-scale] : magnitude * kExactPowersOfTen[scale];
        value = negative ? -v : v;
        return 0;
    }
    // Created once and kept: the text now has a point, which strtold under the program's own
    // locale might not accept.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string number(s.substr(start));
    errno = 0;
    const real v = strtold_l(number.c_str(), nullptr, cLocale);
    // ERANGE also reports underflow; only overflow is refused, and a result that is tiny or zero
    // is kept.
    if (errno == ERANGE && std::isinf(v))
        return static_cast<int>(start + 1);  // beyond the extended range
    value = v;
    return 0;
}

// Unlike TextToExtended, leaves value untouched on failure.
bool TryTextToExtended(std::string_view text, real& value)
{
    real v = 0;
    if (TextToExtended(text, v) != 0)
        return false;
    value = v;
    return true;
}

real ParseNumberText(std::string_view text, bool& ok)
{
    // The usual number (no blanks, not ending in the separator, no word):
    // upper case changes nothing for the reading, which takes "E" and "e"
    // alike, so the text is read as it stands.
    auto blankFree = [](std::string_view t) {
        for (const char c : t)  // a number is short: no library call
            if (c == ' ')
                return false;
        return true;
    };
    // A leading sign takes the longer way below, since "-INF" may follow.
    if (!text.empty() && text.back() != LocaleDecimalSeparator && blankFree(text) &&
        ((text[0] >= '0' && text[0] <= '9') || text[0] == '.' || text[0] == LocaleDecimalSeparator)) {
        real v = 0;
        ok = TryTextToExtended(text, v);
        return ok ? v : NotSetValue;
    }
    real result = NotSetValue;
    std::string s;
    for (char c : text)
        if (c != ' ')
            s += c;
    // With the added zero even a lone separator reads as 0, which TextToExtended by itself would
    // refuse.
    if (!s.empty() && s.back() == LocaleDecimalSeparator)
        s += '0';
    ok = true;
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    real v = 0;
    // Only the start is compared, so "infinity" and "-infinity" as FinishText writes them are read
    // back.
    if (s.rfind("INF", 0) == 0)
        v = InfinityValue;
    else if (s.rfind("-INF", 0) == 0)
        v = -InfinityValue;
    else
        ok = TryTextToExtended(s, v);
    if (ok)
        result = v;
    return result;
}

std::int32_t TextToInteger(std::string_view text, bool& ok)
{
    real v = 0;
    ok = TryTextToExtended(text, v);
    // Cuts toward zero, "-2.9" to -2. The range is tested before the cast, which is undefined for
    // a value that does not fit.
    const real t = std::trunc(v);
    if (!ok || t > 2147483647.0L || t < -2147483648.0L) {
        ok = false;
        return 0;
    }
    return static_cast<std::int32_t>(t);
}

std::string IntegerToText(std::int64_t n, std::size_t maxLength)
{
    std::string s = std::to_string(n);
    // Cuts from the end without notice: 12345 with a limit of 3 gives "123".
    if (s.size() > maxLength)
        s.resize(maxLength);
    return s;
}

bool CheckFiniteValue(real& x)
{
    if (std::isfinite(x))
        return true;
    // The replacement is an ordinary number, so only the false result tells the caller that x was
    // not finite.
    x = 0.999L;
    return false;
}

// p is 1-based, so the neighbours are text[p - 2] and text[p]. The start or end of the text counts
// as a fitting neighbour: the comma is inside a number in "1,5" and in ",5", but not in "a,5".
bool IsInsideNumber(std::size_t p, std::string_view text)
{
    static constexpr std::string_view before = "01234567890+-";
    static constexpr std::string_view after = "0123456789E+-";
    const bool left = p == 1 || (p >= 2 && p - 2 < text.size() && before.find(text[p - 2]) != std::string_view::npos);
    const bool right = p >= text.size() || after.find(text[p]) != std::string_view::npos;
    return left && right;
}

std::string ConvertNumberSeparators(std::string_view text)
{
    std::string s(text);
    if (DocumentTextSeparator == LocaleDecimalSeparator)
        return s;
    auto replaceAll = [&](char from, char to) { std::replace(s.begin(), s.end(), from, to); };
    auto replaceInNumbers = [&](char from, char to) {
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i] == from && IsInsideNumber(i + 1, s))
                s[i] = to;
    };
    if (LocaleDecimalSeparator == '.') {
        // The order matters: decimal commas must become points before semicolons become commas,
        // and colons come last. "1,5;2,5" goes through "1.5;2.5" to "1.5,2.5".
        replaceInNumbers(',', '.');
        replaceAll(';', ',');
        replaceAll(':', ';');
    } else {
        // The reverse order: semicolons move out of the way before commas take their place, and
        // decimal commas are written last, so they are not taken for list separators.
        replaceAll(';', ':');
        replaceAll(',', ';');
        replaceInNumbers('.', ',');
    }
    return s;
}

// On failure the result is 0, which can also be a valid entry, so callers must look at ok.
real CheckEditNumber(platform::EditField& field, int rangeCode, real low, real high, bool& ok)
{
    std::string text = field.Text();
    if (text.empty())
        text = " ";
    ok = true;
    real v = 0;
    if (TextToExtended(text, v) != 0)
        ok = false;
    if (ok) {
        // The codes differ in which bounds belong to the range: with low 0 and high 1, the value 1
        // passes codes 3, 4 and 6 but fails 5 and 65. An unlisted code accepts any number.
        switch (rangeCode) {
        case 1: ok = v > low; break;
        case 2: ok = v >= low; break;
        case 3: case 6: ok = low <= v && v <= high; break;
        case 4: ok = v <= high; break;
        case 5: ok = low < v && v < high; break;
        case 65: ok = low <= v && v < high; break;
        default: break;
        }
    }
    if (!ok) {
        SoundBeep();
        field.SetFocus();
        field.SelectAll();
        return 0;
    }
    return v;
}

} // namespace kav
