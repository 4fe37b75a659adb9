#include "shell/ui/document_menu.h"

#include "documents/document_file.h"
#include "documents/document_io.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "shell/document_commands.h"
#include "shell/ui/document_dialogs.h"
#include "shell/ui/main_window.h"
#include "shell/ui/window_arrangement.h"
#include "solver/solver_state.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"

#include <QApplication>
#include <QColorDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace kav {
namespace {

// The fixed items of the File menu, separators included.
constexpr int kFixedFileItems = 16;

// Window rectangles in documents sit 4 pixels right of and 42 below the
// place of the window in the main window's client area.
constexpr int kLayoutDx = 4;
constexpr int kLayoutDy = 42;

QMdiSubWindow* SubWindow(int kind)
{
    return kind >= 1 && kind <= 11 ? dynamic_cast<QMdiSubWindow*>(ChildWindows[static_cast<std::size_t>(kind)]) : nullptr;
}

void InstallWindowHooks(TKAV_D& main)
{
    DocumentWindowHooks& h = DocumentWindows;
    h.describeWindow = [&main](int kind, WindowPlacement& p) {
        QMdiSubWindow* w = SubWindow(kind);
        if (!w)
            return false;
        const QRect g = w->isMaximized() || w->isMinimized() ? w->normalGeometry() : w->geometry();
        const int left = g.x() + kLayoutDx, top = g.y() + kLayoutDy;
        p.rect = {static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                  static_cast<std::int16_t>(left + g.width()), static_cast<std::int16_t>(top + g.height())};
        p.shown = ChildWindows[static_cast<std::size_t>(kind)]->Shown();
        p.stackingPosition = 0;
        if (p.shown) {
            int position = 0;
            const QList<QMdiSubWindow*> order = main.MdiArea->subWindowList(QMdiArea::StackingOrder);
            for (auto it = order.rbegin(); it != order.rend(); ++it) {
                if (!(*it)->isVisible())
                    continue;
                ++position;
                if (*it == w) {
                    p.stackingPosition = position;
                    break;
                }
            }
        }
        return true;
    };
    h.activeWindow = [](bool& maximized) {
        maximized = false;
        if (!ActiveChildWindow)
            return 0;
        if (auto* w = dynamic_cast<QMdiSubWindow*>(ActiveChildWindow))
            maximized = w->isMaximized();
        return ActiveChildWindow->Kind();
    };
    h.hideWindow = [](int kind) {
        if (platform::ChildWindow* w = ChildWindows[static_cast<std::size_t>(kind)])
            w->Hide();
    };
    h.placeWindow = [](int kind, int left, int top, int width, int height) {
        if (QMdiSubWindow* w = SubWindow(kind))
            w->setGeometry(left, top, width, height);
    };
    h.showWindowToFront = [&main](int kind) {
        QMdiSubWindow* w = SubWindow(kind);
        if (!w)
            return false;
        ChildWindows[static_cast<std::size_t>(kind)]->Show();
        w->raise();
        main.MdiArea->setActiveSubWindow(w);
        const QSize area = main.MdiArea->viewport()->size();
        return area.width() > 0 && (w->height() > area.height() || w->width() > area.width());
    };
    h.maximizeForemost = [&main] {
        const QList<QMdiSubWindow*> order = main.MdiArea->subWindowList(QMdiArea::StackingOrder);
        if (!order.isEmpty() && order.back()->isVisible())
            order.back()->showMaximized();
    };
    h.cascade = [&main] { CascadeChildWindows(*main.MdiArea); };
    h.restoreMaximized = [&main] {
        if (QMdiSubWindow* w = main.MdiArea->activeSubWindow(); w && w->isMaximized())
            w->showNormal();
    };
    h.toolBarShown = [&main] { return main.Speedbar && main.Speedbar->isVisible(); };
    h.showEquations = [&main](bool show) {
        TEquationForm* e = main.EquationForm();
        if (!e)
            return;
        if (!show) {
            e->Hide();
            return;
        }
        e->Show();
        e->raise();
        main.MdiArea->setActiveSubWindow(e);
    };
    h.pasteEquations = [&main](const std::string& text) {
        if (TEquationForm* e = main.EquationForm())
            e->Memo->ReplaceSelection(text);
    };
    h.setDocumentCaption = [&main](const std::string& name) {
        main.setCaption(name);
        if (main.Save1)
            main.Save1->setText(qt::ToQString(LoadMessageText(501) + name));
    };
    h.fetchCustomColors = [] {
        CustomColorStrings.clear();
        for (int i = 0; i < QColorDialog::customCount(); ++i) {
            const QColor c = QColorDialog::customColor(i);
            char text[16];
            std::snprintf(text, sizeof text, "Color%c=%02X%02X%02X", 'A' + i, c.blue(), c.green(), c.red());
            CustomColorStrings.push_back(text);
        }
    };
    h.applyCustomColors = [] {
        for (const std::string& s : CustomColorStrings) {
            if (s.size() < 13 || s.rfind("Color", 0) != 0 || s[6] != '=')
                continue;
            const int i = s[5] - 'A';
            const unsigned long bgr = std::strtoul(s.c_str() + 7, nullptr, 16);
            if (i >= 0 && i < QColorDialog::customCount())
                QColorDialog::setCustomColor(i, QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                                                       static_cast<int>((bgr >> 16) & 0xFF)));
        }
    };
}

void InstallCommandHooks(TKAV_D& main)
{
    DocumentCommandHooks& h = DocumentCommands;
    h.rebuildRecentFiles = [&main] { FixFileNameList(main); };
    h.setCaption = [](const std::string& name) {
        if (DocumentWindows.setDocumentCaption)
            DocumentWindows.setDocumentCaption(name);
    };
    h.clearEquationsWindow = [&main] {
        TEquationForm* e = main.EquationForm();
        if (!e)
            return;
        e->Show();
        e->Memo->ClearWithDefaultFont();
        e->Memo->document()->clearUndoRedoStacks();
        e->raise();
        main.MdiArea->setActiveSubWindow(e);
        e->Memo->setFocus();
    };
    h.clearUndo = [&main] {
        if (TEquationForm* e = main.EquationForm())
            e->Memo->document()->clearUndoRedoStacks();
    };
    h.fitEquationsWindow = [&main] {
        TEquationForm* e = main.EquationForm();
        if (!e || e->isMaximized())
            return;
        const int line = e->Memo->fontMetrics().lineSpacing();
        const QRect g = e->geometry();
        const int client = e->widget() ? e->widget()->height() : g.height();
        if (line <= 0 || client <= line)
            return;
        int height = g.height() - client + client / line * line + 8;
        // The 8 pixels must not push a window that fits in the frame out of it
        // (the frame would scroll and hide the window's last line): a line less.
        const int room = main.MdiArea->viewport()->height();
        if (g.y() + height > room && g.y() + g.height() <= room && client / line > 1)
            height -= line;
        e->resize(g.width(), height);
    };
    h.activeToFront = [] {
        if (ActiveChildWindow && ActiveChildWindow->Shown())
            ActiveChildWindow->Refocus();
    };
    h.hideResultWindows = [&main] {
        if (main.SolutionForm)
            main.SolutionForm->Hide();
        if (main.ResidualForm)
            main.ResidualForm->Hide();
    };
    h.setAutosaveTimer = [&main](std::int32_t ms) {
        if (ms > 0)
            main.AutoSaveTimer->start(ms);
        else
            main.AutoSaveTimer->stop();
    };
}

} // namespace

void FixFileNameList(TKAV_D& main)
{
    QMenu* menu = main.File1;
    QList<QAction*> items = menu->actions();
    while (items.size() > kFixedFileItems + 1) {
        QAction* last = items.takeLast();
        menu->removeAction(last);
        last->deleteLater();
    }
    const int count = DistributableMode ? static_cast<int>(RecentFileList.size()) : Preferences.RecentFileCount();
    if (count != 0) {
        if (items.size() == kFixedFileItems)
            menu->addSeparator();
        const std::vector<std::string> captions = RecentFileCaptions();
        const int n = static_cast<int>(captions.size());
        for (int i = 0; i < n; ++i) {
            QAction* a = menu->addAction(qt::ToQString(captions[static_cast<std::size_t>(i)]));
            const int tag = DistributableMode ? i : n - 1 - i;
            a->setData(tag);
            QObject::connect(a, &QAction::triggered, &main, [&main, tag] {
                if (main.ProblemMayChange())
                    OpenFileItem(tag);
            });
        }
    } else if (items.size() > kFixedFileItems) {
        QAction* last = items.takeLast();
        menu->removeAction(last);
        last->deleteLater();
    }
}

void StartAutosaveTimer(TKAV_D& main)
{
    const std::int32_t minutes = Preferences.AutosaveMinutes();
    if (minutes > 0 && !DistributableMode)
        main.AutoSaveTimer->start(minutes * 60000);
    else
        main.AutoSaveTimer->stop();
}

void InstallDocumentMenu(TKAV_D& main)
{
    static QtFileDialogs dialogs;
    platform::Current().fileDialogs = &dialogs;
    InstallWindowHooks(main);
    InstallCommandHooks(main);
    auto guarded = [&main](void (*command)()) {
        return [&main, command] {
            if (main.ProblemMayChange())
                command();
        };
    };
    QObject::connect(main.Open1, &QAction::triggered, &main, guarded(&OpenCommand));
    QObject::connect(main.OpenButton, &QAction::triggered, &main, guarded(&OpenCommand));
    QObject::connect(main.New1, &QAction::triggered, &main, guarded(&NewCommand));
    QObject::connect(main.Merge1, &QAction::triggered, &main, guarded(&MergeCommand));
    QObject::connect(main.Save1, &QAction::triggered, &main, guarded(&SaveCommand));
    QObject::connect(main.SaveButton, &QAction::triggered, &main, guarded(&SaveCommand));
    QObject::connect(main.SaveAs1, &QAction::triggered, &main, guarded(&SaveAsCommand));
    QObject::connect(main.LoadLibrary1, &QAction::triggered, &main, guarded(&LoadLibraryCommand));
    for (QAction* a : {main.Open1, main.New1, main.Merge1, main.Save1, main.SaveAs1, main.LoadLibrary1, main.OpenButton})
        a->setEnabled(true);
    QObject::connect(main.File1, &QMenu::aboutToShow, &main, [&main] {
        // Save is a command, not an option that is on or off: it carries no
        // check mark (the tool bar's Save button, disabled while the
        // document is saved, shows that).
        const FileMenuState s = File1Click();
        main.Save1->setCheckable(false);
        for (QAction* a : {main.Open1, main.New1, main.Merge1, main.Save1, main.SaveAs1, main.LoadLibrary1})
            a->setEnabled(s.documentCommandsEnabled);
    });
    // Opening the Options menu is no change: each of its dialogs marks the
    // document changed when it changes something (OK), and a dialog left
    // with Cancel or Escape leaves an untouched document saved.
    main.AutoSaveTimer = new QTimer(&main);
    QObject::connect(main.AutoSaveTimer, &QTimer::timeout, &main, [&main] {
        if (!ProgramBusy() && !QApplication::activeModalWidget())
            AutoSaveTimerTick();
    });
    FixFileNameList(main);
}

} // namespace kav
