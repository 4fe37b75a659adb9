// Whether the compiled problem still matches the Equations text: the flag
// that every change of the text clears (CompiledTextCurrent), for code that
// also sees the compiler's own line table and so cannot include
// windows/equations_text.h.
#pragma once

#include <string>

namespace kav {

bool CompiledTextIsCurrent();
void SetCompiledTextCurrent(bool current);

// Where the text of a compiled equation (the range start..end of the text
// the compile read, compiledText) stands in the Equations text as it is now:
// at its place when the text there is still the same, else at its one other
// place. False when the text was changed there and the equation's text does
// not occur exactly once elsewhere: a click on it then selects nothing.
bool FindCompiledRange(const std::string& compiledText, int start, int end, const std::string& current,
                       int& foundStart, int& foundLength);

} // namespace kav
