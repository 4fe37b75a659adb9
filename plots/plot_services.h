// What other subsystems use of the plots subsystem; the plot window installs it.
#pragma once

namespace kav {

namespace platform {
class ChildWindow;
}

// New problem: deletes every plot with its tab and forgets the current item.
inline void (*DisposeAllPlots)() = nullptr;

// A diagram's plot-access button: shows plot n (1-based) in front, with the
// plot window's button back to that diagram window.
inline void (*ShowPlotFromDiagram)(int plotNumber, platform::ChildWindow* returnDiagram) = nullptr;

} // namespace kav
