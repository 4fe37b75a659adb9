// The Equations window's text as the engine sees it (CR LF line ends), the
// line starts the compiler records, and the editing rules that do not need
// the window itself.
#pragma once

#include "compiler/line_starts.h"
#include "platform/services.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

// The editor holds at most this many characters.
constexpr int kEquationsTextLimit = 196608;

// Records LineStarts for the text (CR LF line ends).
void RecordLineStarts(std::string_view text);
// The offset at which 0-based line n begins: 0 for line 0, else LineStarts[n - 1].
std::int32_t LineStartOf(int line);

// Set while the compiler or the library loader replaces the editor's text:
// change notifications, painting and styling do nothing.
inline bool EditorLocked = false;
// Set by the compiler when the compiled problem matches the text; every
// change of the text clears it.
inline bool CompiledTextCurrent = false;

// The character of the line to show bold: the last unmatched "(" at the final
// depth, or the ")" that closes more than was opened. -1 when the line's
// parentheses balance. Only the first 255 characters are looked at.
int FindUnmatchedParenthesis(std::string_view line);

// The macro line of the Equations window's Copy: "COPY Equations L<first
// line> C<first column>:L<last line> C<last column>", 1-based.
std::string CopyMacroLine(platform::EquationEditor& editor);

} // namespace kav
