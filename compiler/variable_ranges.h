// Lists of variables in directives: items separated by blanks or the
// argument separator (separators inside square brackets do not count), where
// an item such as x[1..5] or y[1..2,1..3] stands for its array elements.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kav {

// 1-based position of the first argument separator or blank outside
// brackets, or length + 1.
std::size_t FindItemEnd(const std::string& text);
// 1-based position of the first argument separator outside brackets, 0 when none.
std::size_t FindListItemEnd(const std::string& text);

// The dimensions of the index text after "[": each (first, last). Error 3 for
// a text without ".." (or a single index followed by neither "]" nor a
// separator), 265 for a bound that is no integer.
bool ParseArrayRange(const std::string& indexText, std::vector<std::pair<std::int32_t, std::int32_t>>& dimensions);

// The element names of a range item, last index running fastest. Error 3
// for ".." without "[", 266 for more than three dimensions.
bool ExpandRangeItem(const std::string& item, std::vector<std::string>& names);

// Takes the next item off a list: leading blanks removed, cut at FindItemEnd
// (or FindListItemEnd when separatorsOnly); the rest stays in text.
std::string NextListItem(std::string& text, bool separatorsOnly = false);

} // namespace kav
