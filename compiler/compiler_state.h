// Flags of the compiler that other subsystems read.
#pragma once

namespace kav {

// Set while the lines made from the Diagram window's input fields are compiled.
inline bool CompilingDiagramInputs = false;
// Set while the equations of a library file are compiled.
inline bool CompilingLibraryFile = false;

} // namespace kav
