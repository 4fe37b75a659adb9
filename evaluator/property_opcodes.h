// The property opcodes 209..223 at run time: which node of the equation's
// property-call list serves the call, binding a substance named by a string
// value, handing the arguments to the substance object's slot and leaving the
// result on the value stack.
#pragma once

#include "properties/substance.h"

#include <cstdint>

namespace kav {

struct TEquationRec;

// The last property call that refused the state its arguments gave: the
// equation it stood in and the arguments, in the units of the call. The
// solver's report of a failed equation reads it to name the variables whose
// values (guesses or iterates) were refused.
struct PropertyRefusal {
    const TEquationRec* equation = nullptr;
    std::int64_t position = -1;  // the call's opcode in the equation's code
    std::int32_t count = 0;      // its arguments, the substance not counted
    TPropertyArgs arguments{};
};
inline PropertyRefusal LastPropertyRefusal;

// Registers the handlers of the property opcodes with the interpreter.
void InstallPropertyHandlers();

} // namespace kav
