// The main window's printing: File > Print (Ctrl+P) and its tool button with
// the Print dialog, File > Print Setup, the print sources of the text and
// table windows, and the reset of the print choices with a new problem.
#pragma once

namespace kav {

class TKAV_D;

// The printer and preview devices, the print sources of every window kind,
// the reset of the print choices and the printer orientation documents keep.
void InstallPrintHooks();
// The menu items and the tool button.
void InstallPrintCommands(TKAV_D& main);

// The commands, as the menu runs them.
void Print1Click();
void PrintSetup1Click();

} // namespace kav
