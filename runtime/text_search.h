// Searching a character buffer forward or backward with the usual find options.
#pragma once

#include <cstdint>
#include <string_view>

namespace kav {

// Options of FindInTextBuffer.
constexpr std::uint16_t kFindDown = 0x0001;       // forward from the end of the selection; clear: backward from its start
constexpr std::uint16_t kFindMatchCase = 0x0020;  // compare exactly; clear: both sides upper-cased
constexpr std::uint16_t kFindWholeWord = 0x0800;  // the match is a whole word

// Options of the Find and Replace forms (a byte).
constexpr std::uint8_t kFormWholeWord = 0x01;
constexpr std::uint8_t kFormMatchCase = 0x02;

// Everything but letters, digits and "_" (codes above 127 included).
bool IsWordDelimiter(char c);

// Searches buffer for text from the selection on and returns the offset of
// the match, or -1. Whole-word matches start at a word start (a search down
// that starts on a word's first character looks at that word) and are
// followed by a delimiter or the end.
int FindInTextBuffer(std::string_view buffer, int selStart, int selLength, std::string_view text,
                     std::uint16_t options);

// The Equations window's own search, forward from an offset: the first
// occurrence of text, compared exactly or both sides upper-cased, and with
// wholeWord bounded by delimiters (or the ends of the text) on both sides.
// -1 when there is none.
int FindInEditorText(std::string_view buffer, int from, std::string_view text, bool matchCase, bool wholeWord);

} // namespace kav
