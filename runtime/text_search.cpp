#include "runtime/text_search.h"

#include "runtime/text_encoding.h"

#include <array>
#include <string>

namespace kav {

bool IsWordDelimiter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return !((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_');
}

int FindInTextBuffer(std::string_view buffer, int selStart, int selLength, std::string_view text,
                     std::uint16_t options)
{
    const int length = static_cast<int>(buffer.size());
    const int textLength = static_cast<int>(text.size());
    if (length <= 0 || textLength == 0)
        return -1;
    int direction = 0;
    int start = 0;
    long long count = 0;
    if (options & kFindDown) {
        direction = 1;
        start = selStart + selLength;
        count = static_cast<long long>(length) - start - textLength + 1;
        if (count < 0 || start + count > length)
            return -1;
    } else {
        direction = -1;
        start = selStart - textLength;
        count = static_cast<long long>(start) + 1;
    }
    if (start < 0 || start > length)
        return -1;

    // Characters outside the buffer read as NUL, a delimiter.
    auto at = [&](long long i) -> char { return i >= 0 && i < length ? buffer[i] : '\0'; };

    std::array<char, 256> map{};
    for (int c = 0; c < 256; ++c)
        map[c] = static_cast<char>(c);
    std::string search(text);
    if (!(options & kFindMatchCase)) {
        for (auto& c : map)
            c = UpperChar(c);
        search = UpperCase(search);
    }
    const bool wholeWord = options & kFindWholeWord;

    // Moves to the start of the next word (forward: past this word and the
    // delimiters after it; backward: past delimiters, then to the word's first character).
    auto nextWordStart = [&](long long& p) {
        while (count > 0 && ((direction == 1) != IsWordDelimiter(at(p)))) {
            p += direction;
            --count;
        }
        while (count > 0 && !((direction == 1) != IsWordDelimiter(at(p)))) {
            p += direction;
            --count;
        }
        const bool found = count > 0;
        if (direction == -1) {
            p -= direction;
            ++count;
        }
        return found;
    };

    // Searching down from the first character of a word looks at that word
    // first rather than moving past it; every other candidate moves to a word
    // start, so that a match never begins inside a word.
    const bool startsAtWord = direction == 1 && !IsWordDelimiter(at(start)) && IsWordDelimiter(at(start - 1));
    long long candidate = start;
    while (count > 0) {
        if (wholeWord && !(candidate == start && startsAtWord))
            if (!nextWordStart(candidate))
                break;
        int i = 0;
        while (map[static_cast<unsigned char>(at(candidate + i))] == search[i]) {
            ++i;
            if (i >= textLength) {
                if (!wholeWord || count == 0 || IsWordDelimiter(at(candidate + i)))
                    return static_cast<int>(candidate);
                break;
            }
        }
        candidate += direction;
        --count;
    }
    return -1;
}

int FindInEditorText(std::string_view buffer, int from, std::string_view text, bool matchCase, bool wholeWord)
{
    const int length = static_cast<int>(buffer.size());
    const int textLength = static_cast<int>(text.size());
    if (textLength == 0 || from < 0)
        return -1;
    for (int at = from; at + textLength <= length; ++at) {
        bool same = true;
        for (int i = 0; i < textLength && same; ++i)
            same = matchCase ? buffer[at + i] == text[i] : UpperChar(buffer[at + i]) == UpperChar(text[i]);
        if (!same)
            continue;
        if (wholeWord && ((at > 0 && !IsWordDelimiter(buffer[at - 1])) ||
                          (at + textLength < length && !IsWordDelimiter(buffer[at + textLength]))))
            continue;
        return at;
    }
    return -1;
}

} // namespace kav
