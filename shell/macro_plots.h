// The plot commands of the macro language (NEWPLOT, OVERLAYPLOT, MODIFYAXIS,
// MODIFYPLOT, DELETEPLOT, COPY of a plot, PROPPLOT and the NEWCONTOURPLOT
// line the contour setup records), installed in their slots.
#pragma once

namespace kav {

void InstallPlotMacroCommands();
// SHOW PLOT n: plot n (0: the current plot), when it exists, made current,
// shown and brought to the front; false when there is no such plot.
bool ShowMacroPlot(int n);

} // namespace kav
