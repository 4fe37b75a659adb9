// The plot commands of the main window: the Plots menu, Plot Windows, the
// plot tool buttons, and the Edit menu's commands and states while the plot
// window is active.
#pragma once

namespace kav {

class TKAV_D;

// The dialogs the plot engine opens (text, line, box, axes, plot, align, text input).
void InstallPlotDialogs();
// Creates the plot window and connects the commands.
void InstallPlotCommands(TKAV_D& main);

// The Edit menu's items and the tool bar's Cut, Copy and Paste for the
// active plot window; false when the plot window is not active.
bool UpdatePlotEditItems(TKAV_D& main);

// The Edit commands on the active plot window; false when it is not active.
bool PlotCut();
bool PlotCopy();
bool PlotPaste();
bool PlotDelete();
bool PlotUndo();

// The plot commands of the Plots menu (also the tool bar's).
void NewPlot1Click(bool barPlot);
void OverlayPlot1Click();
void ModifyPlot1Click();
void ModifyAxes1Click();
void ShowToolBar1Click();
void DeletePlotWindow1Click();

} // namespace kav
