// Finding the main window's menu items and tool-bar buttons by what the user
// sees, so that a subsystem can join its commands to them.
#pragma once

#include <QString>

class QAction;
class QMenu;
class QToolBar;

namespace kav::qt {

// The item of menu whose caption, without its & marks, is caption; with
// submenus, each item's submenu is searched right after the item. Null when
// there is no such item or no menu.
QAction* FindItem(QMenu* menu, const QString& caption, bool submenus = false);
inline QAction* FindItem(QMenu* menu, const char* caption, bool submenus = false)
{
    return FindItem(menu, QString::fromLatin1(caption), submenus);
}

// The button of bar whose tool tip is hint; null when there is none.
QAction* FindButton(QToolBar* bar, const QString& hint);
inline QAction* FindButton(QToolBar* bar, const char* hint) { return FindButton(bar, QString::fromLatin1(hint)); }

} // namespace kav::qt
