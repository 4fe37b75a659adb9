// The Diagram windows in the main window: the window itself, the Windows
// menu's Diagram Window item (a submenu while child windows exist), Show
// Diagram Tool Bar, the Edit commands and keys of an active diagram window,
// and the commands the diagram's buttons start.
#pragma once

class QEvent;
class QKeyEvent;
class QObject;

namespace kav {

class TKAV_D;
class TDiagramForm;

// The diagram windows redrawn when a plot's access buttons change.
void InstallDiagramHooks();
void InstallDiagramCommands(TKAV_D& main);
// The active child window when it is a diagram window, else null.
TDiagramForm* ActiveDiagramForm();
// The Edit menu for an active diagram window; false when none is active.
bool UpdateDiagramEditItems(TKAV_D& main);
// Tab, Enter and the arrow keys of an active diagram window's buttons;
// true when the key was taken.
bool DiagramKeyFilter(QObject* watched, QKeyEvent* key);
// The quick update after a drop-down choice that carries equations.
void DoDiagramUpdate();
// The Windows menu's Diagram Window item: the main diagram window shown.
void DiagramWindow1Click();
// The macro line Show Diagram: the item's action; in a copy nobody looks
// at, the Diagram is drawn there and then, its pictures waited for, so that
// the run says of each picture left out why.
void ShowDiagramFromMacro();
// Add Diagram Text: a quiet compile, then the text dialog for a new item.
void AddDiagramText1Click();

} // namespace kav
