// Whether the compiled problem still matches the Equations text: the flag
// that every change of the text clears (CompiledTextCurrent), for code that
// also sees the compiler's own line table and so cannot include
// windows/equations_text.h.
#pragma once

namespace kav {

bool CompiledTextIsCurrent();
void SetCompiledTextCurrent(bool current);

} // namespace kav
