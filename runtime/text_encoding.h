// Engine text is single-byte Windows-1252; the Qt boundary and data files
// use UTF-8. This is the one conversion table between them.
#pragma once

#include <string>
#include <string_view>

namespace kav {

// UTF-8 to Windows-1252. A character the code page lacks becomes '?'; a
// malformed byte sequence is taken byte by byte as Windows-1252.
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

// Upper and lower case of Windows-1252 letters (ASCII and the accented ones).
char UpperChar(char c);
char LowerChar(char c);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace kav
