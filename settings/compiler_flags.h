// Flags of the compile in progress that layers below the compiler read (the
// error report, the library and lookup readers), and the characters of
// complex mode, set from the defaults and the preferences.
#pragma once

namespace kav {

// Set while the lines made from the Diagram window's input fields are compiled.
inline bool CompilingDiagramInputs = false;
// Set while the equations of a library file are compiled.
inline bool CompilingLibraryFile = false;

// Complex mode: the polar operator and the imaginary unit letter (set from
// the defaults and the preferences).
inline char PolarOperatorChar = '<';
inline char ImaginaryUnitChar = 'i';

} // namespace kav
