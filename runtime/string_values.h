// The values of string variables and string constants: one list for the whole
// run of the program, 1-based, compared without regard to case. A string
// variable's value is the index of its text here; entry 1 is "??".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kav {

// Stores a text (apostrophes around it removed) and returns its index. An
// equal text (ignoring case) reuses its entry, which takes the new spelling.
std::int32_t StoreStringValue(std::string_view text);
// The text at that index (255 characters at most); "??" and error 302 when out of range.
std::string GetStringValue(std::int64_t index);
std::int32_t StringValueCount();

} // namespace kav
