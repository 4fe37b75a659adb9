// The child windows by kind, as the engine sees them. The windows themselves
// (Qt classes) register here when they are created and leave when destroyed.
#pragma once

#include "platform/services.h"

#include <array>
#include <vector>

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
// The active child windows that message boxes put aside while they are up
// (innermost last), to be made active again when they close. A window
// destroyed meanwhile leaves null in its place: it is not made active again.
inline std::vector<platform::ChildWindow*> ActiveChildWindowsAside;

} // namespace kav
