// Program-wide flags of the application shell that the engine reads.
#pragma once

namespace kav {

// Set while a macro runs: errors go to the macro log instead of boxes.
inline bool MacroRunning = false;
// Set while the macro recorder runs: commands append their macro line.
inline bool MacroRecording = false;
// Set at start-up when the program carries a distributable payload.
inline bool DistributableMode = false;

} // namespace kav
