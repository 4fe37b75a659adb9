// The child windows by kind, as the engine sees them. The windows themselves
// (Qt classes) register here when they are created and leave when destroyed.
#pragma once

#include "platform/services.h"

#include <array>

namespace kav {

enum WindowKind : int {
    wkEquations = 1,
    wkSolution = 2,
    wkResiduals = 3,
    wkParametricTable = 4,
    wkFormattedEquations = 5,
    wkLookupTable = 6,
    wkDiagram = 7,
    wkArraysTable = 8,
    wkPlot = 9,
    wkIntegralTable = 10,
    wkDebug = 11,
    wkMacro = 99,  // the macro window: never in ChildWindows
};

// Indexed by WindowKind 1..11 (entry 0 unused); empty while the window does not exist.
inline std::array<platform::ChildWindow*, 12> ChildWindows{};
// The child window activated last, or none.
inline platform::ChildWindow* ActiveChildWindow = nullptr;

} // namespace kav
