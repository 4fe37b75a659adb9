// The property opcodes 209..223 at run time: which node of the equation's
// property-call list serves the call, binding a substance named by a string
// value, handing the arguments to the substance object's slot and leaving the
// result on the value stack.
#pragma once

namespace kav {

// Registers the handlers of the property opcodes with the interpreter.
void InstallPropertyHandlers();

} // namespace kav
