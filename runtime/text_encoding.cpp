#include "runtime/text_encoding.h"

#include "runtime/text_utils.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace kav {
namespace {

// Unicode code points of Windows-1252 bytes 0x80..0x9F (0 where the code page has none).
constexpr char32_t kHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

char32_t CodePointOf(unsigned char b)
{
    if (b >= 0x80 && b <= 0x9F)
        return kHigh[b - 0x80] ? kHigh[b - 0x80] : b;  // undefined bytes map to the C1 controls
    return b;
}

int AnsiOf(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp || (kHigh[i] == 0 && cp == static_cast<char32_t>(0x80 + i)))
            return 0x80 + i;
    return -1;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string Utf8ToAnsi(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t cp = 0;
        bool ok = len > 0 && i + len <= s.size();
        if (ok) {
            cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
            for (int k = 1; k < len; ++k) {
                const auto c = static_cast<unsigned char>(s[i + k]);
                if ((c & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        if (!ok) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const int a = AnsiOf(cp);
        out += a < 0 ? '?' : static_cast<char>(a);
        i += len;
    }
    return out;
}
std::string AnsiToUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    // Runs of plain ASCII, most of any text, are copied as they stand.
    for (std::size_t i = 0; i < s.size();) {
        std::size_t end = i;
        while (end < s.size() && static_cast<unsigned char>(s[end]) < 0x80)
            ++end;
        out.append(s.substr(i, end - i));
        if (end < s.size())
            AppendUtf8(out, CodePointOf(static_cast<unsigned char>(s[end++])));
        i = end;
    }
    return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at i (no overlong forms, no
// surrogates, nothing above U+10FFFF) and its code point; 0 when malformed.
int Utf8SequenceAt(std::string_view s, std::size_t i, char32_t& cp)
{
    const auto b = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t min = 0;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + static_cast<std::size_t>(len) > s.size())
        return 0;
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

std::size_t WellFormedUtf8Length(std::string_view bytes, bool& malformed)
{
    malformed = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const int len = Utf8SequenceAt(bytes, i, cp);
        if (len > 0) {
            i += static_cast<std::size_t>(len);
            continue;
        }
        // A lead byte whose sequence the end cuts off is no fault yet.
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t need = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        bool cut = need > 0 && i + need > bytes.size();
        for (std::size_t k = i + 1; cut && k < bytes.size(); ++k)
            cut = (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80;
        malformed = !cut;
        break;
    }
    return i;
}

namespace {

// Text of UTF-16 or UTF-32 code units (width 2 or 4 bytes), after its
// byte-order mark, as engine text. What is no character (a unit cut by the
// end, an unpaired surrogate, a code beyond U+10FFFF) and a character that
// Windows-1252 lacks are problems at their line.
bool DecodeWideText(std::string_view bytes, int width, bool bigEndian, std::string& text, OutsideTextProblem& problem)
{
    const char* name = width == 2 ? "UTF-16" : "UTF-32";
    auto unitAt = [&](std::size_t i) {
        char32_t u = 0;
        for (int k = 0; k < width; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(bigEndian ? k : width - 1 - k)]);
            u = (u << 8) | b;
        }
        return u;
    };
    auto hex = [](char32_t u) {
        char code[16];
        std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(u));
        return std::string(code);
    };
    text.clear();
    text.reserve(bytes.size() / static_cast<std::size_t>(width));
    int line = 1;
    const std::size_t step = static_cast<std::size_t>(width);
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes.size() - i < step) {
            problem.fault = "ends in " + std::to_string(bytes.size() - i) + (bytes.size() - i == 1 ? " byte" : " bytes") +
                            " that make no whole " + name + " character";
            problem.line = line;
            text.clear();
            return false;
        }
        char32_t cp = unitAt(i);
        i += step;
        if (width == 2 && cp >= 0xD800 && cp <= 0xDBFF && bytes.size() - i >= step) {
            const char32_t low = unitAt(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += step;
            }
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            problem.fault = std::string("holds the code ") + (width == 2 ? "U+" : "0x") + hex(cp) + ", which is no " +
                            name + " character" + (cp <= 0xDFFF ? " (a surrogate without its pair)" : "");
            problem.line = line;
            text.clear();
            return false;
        }
        const int ansi = AnsiOf(cp);
        if (ansi < 0) {
            problem.codePoint = cp;
            problem.character.clear();
            AppendUtf8(problem.character, cp);
            problem.line = line;
            text.clear();
            return false;
        }
        if (cp == '\n')
            ++line;
        text += static_cast<char>(ansi);
    }
    return true;
}

} // namespace

bool DecodeOutsideText(std::string_view bytes, std::string& text, OutsideTextProblem& problem)
{
    problem = OutsideTextProblem{};
    // UTF-32 and UTF-16 are known by their byte-order marks (the UTF-32
    // little-endian mark begins as the UTF-16 one does).
    const auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    if (startsWith("\xFF\xFE\0\0"sv))
        return DecodeWideText(bytes.substr(4), 4, false, text, problem);
    if (startsWith("\0\0\xFE\xFF"sv))
        return DecodeWideText(bytes.substr(4), 4, true, text, problem);
    if (startsWith("\xFF\xFE"sv))
        return DecodeWideText(bytes.substr(2), 2, false, text, problem);
    if (startsWith("\xFE\xFF"sv))
        return DecodeWideText(bytes.substr(2), 2, true, text, problem);
    bool bom = false;
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
        bom = true;
        bytes.remove_prefix(3);
    }
    bool utf8 = true, high = false;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const int len = Utf8SequenceAt(bytes, i, cp);
        if (len == 0) {
            utf8 = false;
            break;
        }
        high = high || len > 1;
        i += static_cast<std::size_t>(len);
    }
    if (!utf8) {
        // The program's own form: Windows-1252 as it stands (a byte-order
        // mark before such bytes is no UTF-8 text's and stays).
        if (bom)
            text.assign("\xEF\xBB\xBF");
        else
            text.clear();
        text.append(bytes);
        return true;
    }
    if (!high) {
        text.assign(bytes);
        return true;
    }
    text.clear();
    text.reserve(bytes.size());
    int line = 1;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const int len = Utf8SequenceAt(bytes, i, cp);
        const int ansi = AnsiOf(cp);
        if (ansi < 0) {
            problem.line = line;
            problem.codePoint = cp;
            problem.character.assign(bytes.substr(i, static_cast<std::size_t>(len)));
            text.clear();
            return false;
        }
        if (cp == '\n')
            ++line;
        text += static_cast<char>(ansi);
        i += static_cast<std::size_t>(len);
    }
    return true;
}

namespace {

// What the problem is, after "Line N of FILE " or "line N ".
std::string ProblemWords(const OutsideTextProblem& problem)
{
    if (!problem.fault.empty())
        return problem.fault;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(problem.codePoint));
    // The character itself travels in engine text only as its code.
    return std::string("holds the character ") + code + ", which KAV cannot hold in its text";
}

} // namespace

std::string OutsideTextProblemText(const std::string& fileName, const OutsideTextProblem& problem)
{
    return TextNamingPath("Line " + std::to_string(problem.line) + " of ", fileName, " " + ProblemWords(problem) + ".");
}

std::string OutsideTextProblemReason(const OutsideTextProblem& problem)
{
    return "line " + std::to_string(problem.line) + " " + ProblemWords(problem);
}

namespace {

constexpr char UpperOf(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z')
        return static_cast<char>(b - 32);
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
        return static_cast<char>(b - 32);
    switch (b) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return c;
    }
}

constexpr std::array<char, 256> MakeUpperCaseTable()
{
    std::array<char, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[static_cast<std::size_t>(b)] = UpperOf(static_cast<char>(b));
    return t;
}

} // namespace

// Constant-initialised: usable by any static initialiser.
constinit const std::array<char, 256> UpperCaseTable = MakeUpperCaseTable();

char UpperChar(char c) { return UpperOf(c); }

char LowerChar(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z')
        return static_cast<char>(b + 32);
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7)
        return static_cast<char>(b + 32);
    switch (b) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
    }
}

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = FoldedChar(c);
    return out;
}

std::string LowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = LowerChar(c);
    return out;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldedChar(a[i]) != FoldedChar(b[i]))
            return false;
    return true;
}

} // namespace kav
