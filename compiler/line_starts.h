// The editor's line index as the compiler last read the equations: the
// compiler records it, the Equations window and error reports find lines by it.
#pragma once

#include <cstdint>
#include <vector>

namespace kav {

// Entry k is the offset at which 0-based line k + 1 begins; the last entry is
// the text length + 1. Recorded each time the compiler reads the text (entry
// n is written after line n is read); as many entries as the text has lines.
inline std::vector<std::int32_t> LineStarts;

} // namespace kav
