// Small services on short strings (at most 255 characters).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

// Replaces every occurrence, searching again from the start after each
// replacement; the text is cut to maxLength. An empty search text changes nothing.
void ReplaceAllText(const std::string& search, const std::string& replacement, std::string& text,
                    std::size_t maxLength = 255);
// Removes leading and trailing characters with codes up to 32.
void TrimBlanks(std::string& text, std::size_t maxLength = 255);
// Deletes every blank (code 32 only).
void RemoveBlanks(std::string& text);
// Deletes every apostrophe; error 343 when there were neither 0 nor 2.
void RemoveQuotes(std::string& text);
// Where a name ends in text from "from" on: the first blank, "=" or argument
// separator outside apostrophes and brackets; npos when none.
std::size_t NameValueSeparator(std::string_view text, std::size_t from);
// Splits a statement at the first blank, "=" or argument separator outside
// brackets and quotes: name gets the part before, text keeps the rest.
void SplitNameValue(std::string& text, std::size_t maxLength, std::string& name);
// The lines of a text, each cut to maxLength: CR, LF and CR LF each end a
// line; a last line without an end counts unless it is empty.
std::vector<std::string> SplitTextLines(std::string_view text, std::size_t maxLength = 255);

// A message that names a path (or another long name: an equation): before,
// the path and after, within limit characters. When the whole is longer,
// the path gives way in its middle ("/home/ann/.../data/flows.csv", its
// start and its end kept, the end the longer), and the texts around it, the
// advice, stay whole: texts around it that leave it no room make the whole
// longer than limit, never shorter than they are.
std::string TextNamingPath(std::string_view before, std::string_view path, std::string_view after,
                           std::size_t limit = 255);
// A path as a message parameter holds it: its middle given way to 120 characters.
std::string PathParameter(std::string_view path);

// Text from outside quoted in a message: each control character (codes 0 to
// 31 but tab, CR and LF, and 127) written as its name in angle brackets,
// "x = 1<NUL>", so that a message never carries the byte itself (a NUL would
// end it for whatever reads it next).
std::string ShownControlCharacters(std::string_view text);
// The name of a control character as ShownControlCharacters writes it
// ("NUL", "SOH", ... "US", "DEL"); empty for any other character.
std::string_view ControlCharacterName(unsigned char c);
// What a message says of the first control character in text, as the
// sentence about a line that holds one does: "a NUL character (code 0)";
// empty when the text holds none.
std::string FirstControlCharacterText(std::string_view text);

} // namespace kav
