// The calculating core's parts that plug into one another through hooks:
// built once at start-up by the program, and by every headless runner.
#pragma once

namespace kav {

// Loads the unit table and the constants, builds the function catalogue and
// installs the compilers and run-time handlers of the equation language.
void InstallEngineParts();

} // namespace kav
