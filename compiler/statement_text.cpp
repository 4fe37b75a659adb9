#include "compiler/statement_text.h"

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/problem_model.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "settings/compiler_flags.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace kav {

namespace {

constexpr char kBlankInString = static_cast<char>(160);

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameTextIgnoringCase(text.substr(0, prefix.size()), prefix);
}

void CutTo(std::string& text, int maxLength)
{
    if (maxLength >= 0 && static_cast<int>(text.size()) > maxLength)
        text.resize(maxLength);
}

bool InOperatorString(char c) { return OperatorString.find(c) != std::string::npos; }

// Eight characters as one number, the first lowest; `count` of them read
// (fewer at the end of a text, zeros after them).
std::uint64_t LoadWord(const char* from, std::size_t count)
{
    std::uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (count == 8)
            std::memcpy(&w, from, 8);
        else
            std::memcpy(&w, from, count);
    } else {
        for (std::size_t k = 0; k < count; ++k)
            w |= std::uint64_t{static_cast<unsigned char>(from[k])} << (8 * k);
    }
    return w;
}

void StoreWord(char* to, std::uint64_t w)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, &w, 8);
    } else {
        for (std::size_t k = 0; k < 8; ++k)
            to[k] = static_cast<char>(w >> (8 * k));
    }
}

// The high bit of every byte of w that is a blank or a quote, and of no
// other (zero bytes are neither).
std::uint64_t BlanksAndQuotes(std::uint64_t w)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL, lows = 0x7F7F7F7F7F7F7F7FULL;
    auto zeros = [](std::uint64_t x) { return ~(((x & lows) + lows) | x | lows); };
    return zeros(w ^ (ones * ' ')) | zeros(w ^ (ones * '\''));
}

enum class BlankAction { Remove, Keep, Stop };

// A blank that is not simply beside a delimiter. `out` holds the `length`
// characters written before it, `at` is its place in `text`; `inString`
// tells whether a later quote closes a string it stands in. Kept out of
// the walk, so that its counters stay in registers.
BlankAction RareBlank(const char* out, std::size_t length, const std::string& text, std::size_t at, bool inString,
                      const std::array<bool, 256>& delimiter)
{
    auto isDelimiter = [&](char c) { return delimiter[static_cast<unsigned char>(c)]; };
    auto current = [&] { return std::string(out, length) + text.substr(at); };
    bool removable = false;
    if (length == 0) {
        ++StatementStart;
        removable = true;
    } else if (isDelimiter(out[length - 1])) {
        removable = true;
    } else if (OpenFunctionIndex > 0 && StartsWithIgnoringCase(current(), "GOTO")) {
        return BlankAction::Stop;  // the rest of a GOTO statement keeps its blanks
    }
    if (!removable && at + 1 < text.size() && isDelimiter(text[at + 1]))
        removable = true;
    if (inString)
        return BlankAction::Keep;
    if (removable)
        return BlankAction::Remove;
    if (OpenFunctionIndex == 0 && StartsWithIgnoringCase(current(), "IF")) {
        PendingHelpContext = 150;
        ErrorNumber = 244;
    } else {
        ErrorNumber = 9;
    }
    return BlankAction::Stop;
}

} // namespace

void StripEquationBlanks(std::string& text, int maxLength)
{
    if (text.find('\x01') != std::string::npos || text.find('\r') != std::string::npos) {
        std::erase(text, '\x01');
        std::erase(text, '\r');
    }

    // The delimiter table, made again only when the delimiters change.
    static std::string tableOf;
    static std::array<bool, 256> delimiter{};
    const bool polar = CurrentModule && CurrentModule->complexMode;
    const std::size_t wanted = DelimiterChars.size() + (polar ? 1 : 0);
    if (tableOf.size() != wanted || tableOf.compare(0, DelimiterChars.size(), DelimiterChars) != 0 ||
        (polar && tableOf.back() != PolarOperatorChar)) {
        tableOf = DelimiterChars;
        if (polar)
            tableOf += PolarOperatorChar;
        delimiter.fill(false);
        for (char c : tableOf)
            delimiter[static_cast<unsigned char>(c)] = true;
    }
    auto isDelimiter = [&](char c) { return delimiter[static_cast<unsigned char>(c)]; };

    // Each blank in turn, first to last, as the text stands when it is reached:
    // removed when it begins the text or stands beside a delimiter, kept (and
    // marked) inside a string constant, else an error. Written in one walk:
    // `out` is the text before the blank, `text` from the blank on as it was.
    const std::size_t n = text.size();
    if (text.find(' ') == std::string::npos) {
        CutTo(text, maxLength);
        return;
    }
    // The last quote, looked for when the first quote is met: most lines hold none.
    std::size_t lastQuote = std::string::npos;
    bool lastQuoteFound = false;
    // The text so far is written into a buffer of the line's length (it only
    // shrinks) and 8 more, without the bookkeeping of appending. The text is
    // read 8 characters at a time and each 8 written out whole; the blanks
    // and quotes among them are then dealt with in turn, the rest written
    // again one place further on wherever a blank is removed.
    static std::string buffer;
    if (buffer.size() < n + 8)
        buffer.resize(n + 8);
    char* const out = buffer.data();
    std::size_t length = 0;
    bool inside = false;  // an odd number of quotes before the blank
    bool marked = false;
    // Read through a pointer of its own: the writes to `out` would otherwise
    // make every read fetch the text's address again.
    const char* const in = text.data();
    std::size_t i = 0;  // where the text is read next; where a break leaves it
    bool stopped = false;
    const bool inRoutine = OpenFunctionIndex > 0;
    while (i < n) {
        const std::size_t count = std::min<std::size_t>(8, n - i);
        const std::uint64_t w = LoadWord(in + i, count);
        StoreWord(out + length, w);
        std::size_t placed = 0;  // the characters of w before this one are in `out`
        for (std::uint64_t found = BlanksAndQuotes(w); found != 0; found &= found - 1) {
            const std::size_t j = static_cast<std::size_t>(std::countr_zero(found)) / 8;
            length += j - placed;
            placed = j + 1;
            const std::size_t at = i + j;
            if (in[at] == '\'') {
                ++length;  // already written
                inside = !inside;
                if (!lastQuoteFound) {
                    lastQuote = text.rfind('\'');
                    lastQuoteFound = true;
                }
                continue;
            }
            // Most blanks stand beside a delimiter, outside any string.
            BlankAction action;
            if (!inside && length > 0 &&
                (isDelimiter(out[length - 1]) || (!inRoutine && at + 1 < n && isDelimiter(in[at + 1]))))
                action = BlankAction::Remove;
            else
                action = RareBlank(out, length, text, at, inside && lastQuote > at, delimiter);
            if (action == BlankAction::Remove) {
                if (j < 7)
                    StoreWord(out + length, w >> (8 * (j + 1)));
            } else if (action == BlankAction::Keep) {
                out[length++] = kBlankInString;
                marked = true;
            } else {
                stopped = true;
                i = at;
                break;
            }
        }
        if (stopped)
            break;
        length += count - placed;
        i += count;
    }
    // The rest (after a break) as it stands; text itself ends with it, so
    // only the part before it is replaced.
    text.replace(0, i, out, length);
    if (marked)
        std::replace(text.begin(), text.end(), kBlankInString, ' ');
    CutTo(text, maxLength);
}

void MaskStringConstants(std::string& text, int maxLength)
{
    if (StringLiteralStore.empty())
        StringLiteralStore.push_back(text);
    std::size_t from = 0;
    for (;;) {
        const auto open = text.find('\'', from);
        if (open == std::string::npos)
            break;
        const auto close = text.find('\'', open + 1);
        if (close == std::string::npos) {
            SetMessageParam(1, "in " + StringLiteralStore[0]);
            ErrorNumber = 343;
            return;
        }
        StringLiteralStore.push_back(text.substr(open + 1, close - open - 1));
        std::fill(text.begin() + open + 1, text.begin() + close, '&');
        from = close + 1;
    }
    CutTo(text, maxLength);
}

void RestoreStringConstants(std::string& text, int maxLength)
{
    // By position rather than by the "&" runs, so that an empty constant ('')
    // does not hand its place to the next one.
    std::size_t from = 0;
    while (StringLiteralStore.size() >= 2) {
        const auto open = text.find('\'', from);
        if (open == std::string::npos)
            break;
        const auto close = text.find('\'', open + 1);
        if (close == std::string::npos)
            break;
        const std::string& content = StringLiteralStore[1];
        text.replace(open + 1, close - open - 1, content);
        from = open + content.size() + 2;
        StringLiteralStore.erase(StringLiteralStore.begin() + 1);
    }
    CutTo(text, maxLength);
}

void RewriteComplexParts(char part, std::string& text, int maxLength)
{
    const char lower = LowerChar(part);
    const char upper = UpperChar(part);
    const std::string call = upper == 'R' ? "Real(" : "Imag(";
    auto isDelimiter = [](char c) { return DelimiterChars.find(c) != std::string::npos; };
    std::size_t from = 0;
    for (;;) {
        const auto u = text.find('_', from);
        if (u == std::string::npos || u + 1 >= text.size())
            break;
        from = u + 1;
        const char letter = text[u + 1];
        if (letter != lower && letter != upper)
            continue;
        if (u + 2 < text.size() && !isDelimiter(text[u + 2]))
            continue;
        // The name starts after the nearest delimiter before the "_", found
        // at position 2 or later; a name at the very start keeps its suffix.
        std::size_t start = std::string::npos;
        for (std::size_t k = u; k-- > 1;)
            if (isDelimiter(text[k])) {
                start = k + 1;
                break;
            }
        if (start == std::string::npos)
            continue;
        text.erase(u + 1, 1);
        text[u] = ')';
        text.insert(start, call);
        from = u + call.size() + 1;
    }
    CutTo(text, maxLength);
}

void RewritePolarNotation(std::string& text, int maxLength)
{
    std::size_t from = 0;
    for (;;) {
        const auto lt = text.find(PolarOperatorChar, from);
        if (lt == std::string::npos)
            break;
        std::size_t magnitudeStart = lt;
        while (magnitudeStart > 0 && !InOperatorString(text[magnitudeStart - 1]))
            --magnitudeStart;
        std::size_t angleEnd = lt + 1;
        int depth = 0;
        while (angleEnd < text.size()) {
            const char c = text[angleEnd];
            if (c == '(')
                ++depth;
            else if (c == ')' && depth > 0)
                --depth;
            else if (depth == 0 && InOperatorString(c))
                break;
            ++angleEnd;
        }
        const std::string magnitude = text.substr(magnitudeStart, lt - magnitudeStart);
        const std::string angle = text.substr(lt + 1, angleEnd - lt - 1);
        if (magnitude.empty() || angle.empty()) {
            // A parenthesised magnitude is not found by the backward scan.
            ErrorNumber = 3;
            return;
        }
        const std::string call = "PolarToRect(" + magnitude + ArgumentSeparator + angle + ")";
        text = text.substr(0, magnitudeStart) + call + text.substr(angleEnd);
        from = magnitudeStart + call.size();
        CutTo(text, maxLength);
    }
}

std::string StripEnclosingApostrophes(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        return std::string(text.substr(1, text.size() - 2));
    return std::string(text);
}

bool IsStringName(std::string_view name)
{
    const auto d = name.find('$');
    if (d == std::string_view::npos)
        return false;
    if (d + 1 == name.size())
        return true;
    return name[d + 1] == '[' || name[d + 1] == ArgumentSeparator;
}

int FindTokenStart(std::string_view text, int p)
{
    if (p <= 1) {
        ErrorNumber = 3;
        return 0;
    }
    for (int q = std::min(p, static_cast<int>(text.size())); q > 1; --q) {
        if (DelimiterChars.find(text[q - 1]) != std::string::npos)
            return q - 1;
        if (q == 2)
            return 0;
    }
    return 0;
}

int FindArgumentEnd(std::string_view text, int& p, bool& found)
{
    found = false;
    int parens = 0;
    int brackets = 0;
    for (; p <= static_cast<int>(text.size()); ++p) {
        const char c = text[p - 1];
        if (c == '(')
            ++parens;
        else if (c == ')')
            --parens;
        else if (c == '[')
            ++brackets;
        else if (c == ']')
            --brackets;
        else if (c == ArgumentSeparator && parens == 0 && brackets == 0) {
            found = true;
            break;
        }
    }
    return parens;
}

} // namespace kav
