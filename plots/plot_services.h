// What the problem reset uses of the plots subsystem; the plot window installs it.
#pragma once

namespace kav {

// New problem: deletes every plot with its tab and forgets the current item.
inline void (*DisposeAllPlots)() = nullptr;
// The plots' part of a new problem: every plot deleted, then the records freed.
void ResetPlots();

// The Diagram window's plot-access buttons (DiagramButtonList) were
// renumbered or removed after plots moved or went; installed by the diagram window.
inline void (*PlotAccessButtonsChanged)() = nullptr;

} // namespace kav
