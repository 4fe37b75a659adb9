// Parsing of the message table file (number, tab, text with \n \t \\ escapes).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kav {

struct MessageFileResult {
    std::map<int, std::string> messages;  // texts in Windows-1252
    std::string error;                    // empty when the whole file parsed
};

// Parses a UTF-8 message file. Refuses malformed lines, repeated numbers,
// bad escapes and placeholders other than "%%1".."%%4".
MessageFileResult ParseMessageFile(std::string_view utf8);

} // namespace kav
