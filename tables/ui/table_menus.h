// The table commands of the main window: the Tables menu, Solve Table, the
// table items of the Windows menu and the tool bar, and the Edit menu's
// states while a table window is active.
#pragma once

namespace kav {

class TKAV_D;

// Connects the commands and installs the table windows' factory, the
// recorder's save-or-append question and the document name for stored tables.
void InstallTableCommands(TKAV_D& main);

// The Edit menu's items and the tool bar's Cut, Copy and Paste for an active
// table window; false when the active window is no table window.
bool UpdateTableEditItems(TKAV_D& main);

// The Solve Table command (F3).
void SolveTable1Click();

} // namespace kav
