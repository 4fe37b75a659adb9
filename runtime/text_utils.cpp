/*
 * Edits strings in place, splits them into names, values and lines, and makes paths and control
 * characters fit to show in messages. Where a function takes a maxLength, it cuts silently to that
 * many characters and reports nothing. SplitNameValue finds its cut through NameValueSeparator,
 * which depends on the shared ArgumentSeparator. A failure is recorded only by RemoveQuotes,
 * through the global error state; the other functions answer with their result alone.
 */
#include "runtime/text_utils.h"

#include "runtime/error_state.h"
#include "runtime/number_text.h"

#include <algorithm>

namespace kav {
namespace {

void Cut(std::string& s, std::size_t n)
{
    // The test matters because resize would pad a shorter string with NULs.
    if (s.size() > n)
        s.resize(n);
}

void TrimLeading(std::string& s)
{
    // Control characters count as blanks too; the unsigned cast keeps accented letters, negative
    // as plain char, from being trimmed.
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32)
        ++i;
    s.erase(0, i);
}

void TrimTrailing(std::string& s)
{
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.pop_back();
}

} // namespace

void ReplaceAllText(const std::string& search, const std::string& replacement, std::string& text,
                    std::size_t maxLength)
{
    // An empty search is found at 0 in every text, so the loop below would never end.
    if (search.empty())
        return;
    // Each pass searches from the start again, so an occurrence that a replacement forms with its
    // neighbours is replaced too: two blanks to one turns four blanks into one. The loop ends only
    // when text no longer holds search.
    for (std::size_t p; (p = text.find(search)) != std::string::npos;) {
        text = text.substr(0, p) + replacement + text.substr(p + search.size());
        Cut(text, maxLength);
    }
}

void TrimBlanks(std::string& text, std::size_t maxLength)
{
    // Leading blanks go before the cut so that they use up none of maxLength, trailing ones after
    // it because the cut can expose a blank: "  ab cd" with 3 gives "ab ", then "ab".
    TrimLeading(text);
    Cut(text, maxLength);
    TrimTrailing(text);
    Cut(text, maxLength);
}

void RemoveBlanks(std::string& text)
{
    std::erase(text, ' ');
}

void RemoveQuotes(std::string& text)
{
    // The quotes are gone even when their number is refused; only none or one pair passes.
    const auto count = std::erase(text, '\'');
    if (count != 0 && count != 2) {
        ErrorNumber = 343;
        MessageParams[1].clear();
    }
}

std::size_t NameValueSeparator(std::string_view text, std::size_t from)
{
    // Quote and bracket state starts afresh at from, so from should lie outside both. In
    // "a[1,2]=3" the result is 6, whatever stands inside the brackets.
    bool quoted = false;
    int depth = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'')
            quoted = !quoted;
        else if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        else if (depth == 0 && !quoted && (c == ' ' || c == '=' || c == ArgumentSeparator))
            return i;
    }
    return std::string_view::npos;
}

void SplitNameValue(std::string& text, std::size_t maxLength, std::string& name)
{
    name.clear();
    TrimLeading(text);
    Cut(text, maxLength);
    const std::size_t i = NameValueSeparator(text, 0);
    if (i != std::string_view::npos) {
        name = text.substr(0, i);
        TrimTrailing(name);
        text = text.substr(i + 1);
        Cut(text, maxLength);
        TrimLeading(text);
        return;
    }
    // Without a separator the whole text is the name and the value is empty.
    name = text;
    text.clear();
}

std::vector<std::string> SplitTextLines(std::string_view text, std::size_t maxLength)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        // An overlong line loses its tail rather than wrapping. "a\r\n\nb" gives "a", "" and "b";
        // a line end closing the text adds no empty line.
        lines.emplace_back(text.substr(start, std::min(i - start, maxLength)));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start, std::min(text.size() - start, maxLength)));
    return lines;
}

std::string TextNamingPath(std::string_view before, std::string_view path, std::string_view after, std::size_t limit)
{
    std::string out(before);
    const std::size_t around = before.size() + after.size();
    if (around + path.size() <= limit) {
        out += path;
    } else {
        // The least of a path that still says which file: "..." and the
        // end of its name.
        constexpr std::size_t kLeast = 16;
        // The comparison also keeps the unsigned subtraction from wrapping. With room 120, 117
        // characters are kept: 39 from the head and 78 from the tail, around the three dots.
        const std::size_t room = limit > around + kLeast ? limit - around : kLeast;
        const std::size_t kept = room - 3;
        const std::size_t head = kept / 3;
        out += path.substr(0, head);
        out += "...";
        out += path.substr(path.size() - (kept - head));
    }
    out += after;
    return out;
}

std::string PathParameter(std::string_view path)
{
    return TextNamingPath({}, path, {}, 120);
}

std::string_view ControlCharacterName(unsigned char c)
{
    static constexpr std::string_view kNames[32] = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
        "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    if (c < 32)
        return kNames[c];
    return c == 127 ? std::string_view("DEL") : std::string_view();
}

namespace {

// Tab and the line ends are white space wherever text is shown.
bool ShownAsName(unsigned char c)
{
    return (c < 32 && c != '\t' && c != '\r' && c != '\n') || c == 127;
}

} // namespace

std::string ShownControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Code 7 after "a" gives "a<BEL>"; a "<" already in the text passes unchanged.
        if (ShownAsName(c)) {
            out += '<';
            out += ControlCharacterName(c);
            out += '>';
        } else {
            out += ch;
        }
    }
    return out;
}

std::string FirstControlCharacterText(std::string_view text)
{
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ShownAsName(c))
            return "a " + std::string(ControlCharacterName(c)) + " character (code " + std::to_string(c) + ")";
    }
    return {};
}

} // namespace kav
