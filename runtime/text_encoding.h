// Engine text is single-byte Windows-1252; the Qt boundary and data files
// use UTF-8. This is the one conversion table between them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kav {

// UTF-8 to Windows-1252. A character the code page lacks becomes '?'; a
// malformed byte sequence is taken byte by byte as Windows-1252.
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

// Text from a file made outside the program. On Linux text files are
// UTF-8: a file that is valid UTF-8 and holds bytes above 127 is read as
// UTF-8 and becomes Windows-1252; a byte-order mark is skipped. A file that
// begins with the byte-order mark of UTF-16 or UTF-32 (either byte order),
// as some programs write text, is read in that encoding. A file that is
// not valid UTF-8 is taken as Windows-1252, byte for byte, as the
// program writes its own files. A character that Windows-1252 lacks is an
// error: false, with the 1-based line and the character in the problem; so
// is what is no character of UTF-16 or UTF-32 (fault says what).
struct OutsideTextProblem {
    int line = 0;
    char32_t codePoint = 0;
    std::string character;  // UTF-8
    std::string fault;      // "holds the code U+D800, which is no UTF-16 character ..."
};
bool DecodeOutsideText(std::string_view bytes, std::string& text, OutsideTextProblem& problem);
// How many bytes from the start are whole, well-formed UTF-8 sequences;
// malformed is set when the scan stopped at a malformed sequence, not at
// one that the end of the bytes cuts off (which the next bytes may finish).
std::size_t WellFormedUtf8Length(std::string_view bytes, bool& malformed);

// "Line 3 of p.txt holds the character U+03B1, which KAV cannot hold in its
// text." (engine text is Windows-1252: the character is named by its code),
// within 255 characters: a long file name gives way in its middle.
std::string OutsideTextProblemText(const std::string& fileName, const OutsideTextProblem& problem);
// The same without the file, for a message that names it once already:
// "line 3 holds the character U+03B1, which KAV cannot hold in its text".
std::string OutsideTextProblemReason(const OutsideTextProblem& problem);

// Upper and lower case of Windows-1252 letters (ASCII and the accented ones).
char UpperChar(char c);
char LowerChar(char c);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool SameTextIgnoringCase(std::string_view a, std::string_view b);
// UpperChar of every byte, for lookups that compare names without making an
// upper-case copy.
extern const std::array<char, 256> UpperCaseTable;
inline char FoldedChar(char c) { return UpperCaseTable[static_cast<unsigned char>(c)]; }

} // namespace kav
