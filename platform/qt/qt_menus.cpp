#include "platform/qt/qt_menus.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

namespace kav::qt {

QAction* FindItem(QMenu* menu, const QString& caption, bool submenus)
{
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions()) {
        QString shown = a->text();
        shown.remove(QLatin1Char('&'));
        if (shown == caption)
            return a;
        if (submenus && a->menu())
            if (QAction* inner = FindItem(a->menu(), caption, true))
                return inner;
    }
    return nullptr;
}

QAction* FindButton(QToolBar* bar, const QString& hint)
{
    if (!bar)
        return nullptr;
    for (QAction* a : bar->actions())
        if (a->toolTip() == hint)
            return a;
    return nullptr;
}

} // namespace kav::qt
