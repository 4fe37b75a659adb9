/*
 * Connects the plot window to the rest of the program: it supplies the dialogs the plot engine
 * asks for, runs the Plots menu and speed bar commands, and answers the Edit commands while the
 * plot window is active. InstallPlotCommands makes the window and ties menu items and buttons to
 * the click handlers; InstallPlotDialogs fills the PlotDialogs callbacks. The handlers share
 * CurrentPlotNo, a number counted from 1 that they take from the selected tab before opening a
 * dialog that works on the current plot. The Plot... edit functions return false when the plot
 * window is not active, so the caller can tell that nothing was handled here.
 */
#include "plots/ui/plot_menus.h"

#include "platform/qt/qt_menus.h"
#include "platform/qt/qt_text.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_dialogs.h"
#include "plots/ui/plot_form.h"
#include "runtime/error_state.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "shell/ui/main_window.h"
#include "solver/solver_state.h"
#include "tables/table_model.h"

#include <QApplication>
#include <QScrollArea>
#include <QTabBar>
#include <QInputDialog>
#include <QMdiArea>
#include <QMenu>
#include <QToolBar>

namespace kav {

using qt::FindButton;
using qt::FindItem;

using qt::FromQString;
using qt::ToQString;

namespace {

// Null when no window of the application is active; the dialog then opens without a parent.
QWidget* DialogParent() { return QApplication::activeWindow(); }

// Runs the dialog with ModalDialogOpen set for as long as exec() blocks, so code that runs from
// the dialog's event loop can see that one is up.
template <typename Dialog>
int Modal(Dialog& dialog)
{
    ModalDialogOpen = true;
    const int result = dialog.exec();
    ModalDialogOpen = false;
    return result;
}

// True when at least one table kind has a window. The loop relies on the kinds from tkParametric
// to tkIntegral having consecutive values.
bool AnyTableWindow()
{
    for (int k = tkParametric; k <= tkIntegral; ++k)
        if (TableWindowOf(k))
            return true;
    return false;
}

// The plot window in front with its selected plot current; false (and no
// current plot) when there is no plot.
bool SelectCurrentPlot()
{
    TPlotForm* form = PlotFormWindow();
    if (!form || PlotRecList.empty()) {
        CurrentPlotNo = 0;
        return false;
    }
    if (ActiveChildWindow != form)
        form->Refocus();
    // Tabs count from 0 and plots from 1, so tab 2 gives plot 3. A tab bar with no current tab
    // reports -1, which is raised to 0 and gives plot 1.
    CurrentPlotNo = std::max(0, form->PlotTabControl->currentIndex()) + 1;
    return true;
}

} // namespace

// Must run before the engine calls any of these callbacks. Each one builds its dialog on the
// stack, so the dialog is gone when the callback returns, and a true result means the user
// accepted it.
void InstallPlotDialogs()
{
    PlotDialogs.textDialog = [](bool newItem, int index) {
        TPlotTextDlg dialog(newItem, index, DialogParent());
        return Modal(dialog) == QDialog::Accepted;
    };
    PlotDialogs.lineDialog = [] {
        TPlotLineDlg dialog(CurrentPlotObjects(), DialogParent());
        return Modal(dialog) == QDialog::Accepted;
    };
    PlotDialogs.boxDialog = [] {
        TPlotBoxDlg dialog(CurrentPlotObjects(), DialogParent());
        return Modal(dialog) == QDialog::Accepted;
    };
    PlotDialogs.modifyAxis = [](int axis) {
        TModAxisDlg dialog(axis, DialogParent());
        return Modal(dialog) == QDialog::Accepted;
    };
    PlotDialogs.modifyPlot = [] {
        TModPlot dialog(DialogParent());
        return Modal(dialog) == QDialog::Accepted;
    };
    PlotDialogs.alignDialog = [](int count, int& h, int& v) {
        TAllignDlg dialog(count, DialogParent());
        if (Modal(dialog) != QDialog::Accepted)
            return false;
        // Read while the dialog still exists, and only after it is accepted; on cancel the
        // caller's h and v keep their values.
        h = dialog.AlignHorizontal;
        v = dialog.AlignVertical;
        return true;
    };
    PlotDialogs.copyPlotPicture = [] {
        if (TPlotForm* form = PlotFormWindow())
            form->CopyPlotToClipboard();
    };
    PlotDialogs.inputText = [](const std::string& caption, std::string& text) {
        bool ok = false;
        const QString answer = QInputDialog::getText(DialogParent(), ToQString(caption), QString(), QLineEdit::Normal,
                                                     ToQString(text), &ok);
        // The cut to 80 counts chars of the converted string. On cancel the caller's text stays as
        // it was, while an empty answer that is accepted does replace it.
        if (ok)
            text = FromQString(answer).substr(0, 80);
        return ok;
    };
}

void NewPlot1Click(bool barPlot)
{
    if (!AnyTableWindow())
        return;
    // The dialog makes its plot as it opens: a full window opens none.
    if (PlotWindowRefusesAnother())
        return;
    TPlotSetup dialog(false, barPlot, DialogParent());
    Modal(dialog);
}

// Needs both a plot to draw over and a table window. The current plot is set first, because the
// dialog is told to overlay and not which plot to use.
void OverlayPlot1Click()
{
    TPlotForm* form = PlotFormWindow();
    if (!form || PlotRecList.empty() || !AnyTableWindow())
        return;
    CurrentPlotNo = std::max(0, form->PlotTabControl->currentIndex()) + 1;
    TPlotSetup dialog(true, false, DialogParent());
    Modal(dialog);
}

void ModifyPlot1Click()
{
    if (!SelectCurrentPlot())
        return;
    TModPlot dialog(DialogParent());
    Modal(dialog);
    // The list is tested again because it may have changed while the dialog ran. This check runs
    // whether the dialog was accepted or cancelled, unlike the one for the axes.
    if (!PlotRecList.empty())
        PlotWindow().CheckHotWire();
}

void ModifyAxes1Click()
{
    if (!SelectCurrentPlot())
        return;
    TModAxisDlg dialog(paLowerX, DialogParent());
    if (Modal(dialog) == QDialog::Accepted)
        PlotWindow().CheckHotWire();
}

// Toggles the tool bar. The position is worked out in document coordinates, so the visible right
// edge is the scroll offset plus the viewport width.
void ShowToolBar1Click()
{
    if (!SelectCurrentPlot())
        return;
    TPlotForm* form = PlotFormWindow();
    MarkDocumentChanged();
    const bool show = !form->ToolBarVisible();
    CanvasRect r = form->ToolBarRect();
    // A tool bar that shows stays inside the client area.
    const QSize client = form->Area->viewport()->size();
    const CanvasPoint scroll = form->Scroll();
    int left = std::max(0, r.left), top = std::max(0, r.top);
    // With scroll 100, a viewport 500 wide and a bar 200 wide, a left of 450 would end at 650,
    // past the edge at 600, so left becomes 400. The outer max keeps a bar wider than the view
    // from getting a negative position.
    if (left + (r.right - r.left) > scroll.x + client.width())
        left = std::max(0, scroll.x + client.width() - (r.right - r.left));
    if (top + (r.bottom - r.top) > scroll.y + client.height())
        top = std::max(0, scroll.y + client.height() - (r.bottom - r.top));
    form->ShowToolBar(show, left, top);
    PlotWindow().MPRFreshen(CurrentPlotNo);
    form->Refocus();
}

void DeletePlotWindow1Click()
{
    if (PlotRecList.empty())
        return;
    PlotWindow().MPRFreshen(CurrentPlotNo);
    TDeletePlotDlg dialog(DialogParent());
    Modal(dialog);
}

// Selected text items take precedence: objects are cut only when no text is selected.
bool PlotCut()
{
    TPlotForm* form = ActivePlotForm();
    if (!form)
        return false;
    TPlotWindow& w = PlotWindow();
    if (w.NTextItemsSelected() > 0)
        w.CutText();
    else
        w.CutObject();
    return true;
}

bool PlotCopy()
{
    if (!ActivePlotForm())
        return false;
    PlotWindow().CopytoClip();
    return true;
}

// Returns true even in DistributableMode, where nothing is pasted: the command still belongs to
// the plot window.
bool PlotPaste()
{
    if (!ActivePlotForm())
        return false;
    if (!DistributableMode)
        PlotWindow().Paste();
    return true;
}

bool PlotDelete()
{
    if (!ActivePlotForm())
        return false;
    PlotWindow().CuttoClip();
    return true;
}

bool PlotUndo()
{
    if (!ActivePlotForm())
        return false;
    PlotWindow().doUndo();
    return true;
}

// Sets captions and enabled states of the Edit items from the selection and the plot clipboard.
// Returns false, leaving them untouched, when the plot window is not active.
bool UpdatePlotEditItems(TKAV_D& main)
{
    if (!ActivePlotForm())
        return false;
    TPlotWindow& w = PlotWindow();
    const int texts = w.NTextItemsSelected(), objects = w.NObjectItemsSelected();
    // Adds an "s" only above one: a count of 3 gets the plural, 0 and 1 keep the caption as
    // loaded.
    auto plural = [](const std::string& caption, int n) { return ToQString(n > 1 ? caption + "s" : caption); };
    if (texts > 0) {
        main.Copy1->setText(plural(LoadMessageText(528), texts));
        main.Cut1->setText(plural(LoadMessageText(529), texts));
    } else if (objects > 0) {
        main.Copy1->setText(plural(LoadMessageText(531), objects));
        main.Cut1->setText(plural(LoadMessageText(532), objects));
    } else {
        main.Copy1->setText(ToQString(LoadMessageText(527)));
        main.Cut1->setText(ToQString(LoadMessageText(518)));
    }
    // Text on the clipboard decides the caption before objects do, in the same order as the
    // selection above.
    if (w.TextItemClipboard)
        main.Paste1->setText(plural(LoadMessageText(530), static_cast<int>(w.TextItemClipboard->size())));
    else if (w.ObjectItemClipboard)
        main.Paste1->setText(plural(LoadMessageText(533), static_cast<int>(w.ObjectItemClipboard->size())));
    else
        main.Paste1->setText(QStringLiteral("&Paste"));
    const bool pasteable = (w.TextItemClipboard || w.ObjectItemClipboard) && !DistributableMode;
    main.Undo1->setEnabled(w.HasUndo());
    main.Cut1->setEnabled(texts + objects > 0);
    main.Copy1->setEnabled(true);
    main.Paste1->setEnabled(pasteable);
    main.Clear1->setEnabled(false);
    main.SelectAll1->setEnabled(false);
    main.CutButton->setEnabled(false);
    main.CopyButton->setEnabled(true);
    main.PasteButton->setEnabled(w.TextItemClipboard.has_value() && !DistributableMode);
    return true;
}

// Call once at start-up, after the main window's menus, MDI area and speed bar exist, since all of
// them are used here.
void InstallPlotCommands(TKAV_D& main)
{
    auto* form = new TPlotForm;
    // The MDI area takes over the form as a child, so it is not deleted here. It stays hidden
    // until something shows it.
    main.MdiArea->addSubWindow(form);
    form->Hide();

    // A menu item or button that was not found comes in as null and is skipped. The busy test runs
    // at each trigger, not at hook time, so a command chosen while the program is busy only beeps.
    auto hook = [](QAction* action, auto handler) {
        if (!action)
            return;
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, action, [handler] {
            if (ProgramBusy()) {
                SoundBeep();
                return;
            }
            handler();
        });
    };
    QMenu* plots = main.Plots1;
    hook(FindItem(plots, "X-Y Plot", true), [] { NewPlot1Click(false); });
    hook(FindItem(plots, "Bar Plot", true), [] { NewPlot1Click(true); });
    hook(FindItem(plots, "Overlay Plot", true), OverlayPlot1Click);
    hook(FindItem(plots, "Modify Plot", true), ModifyPlot1Click);
    hook(FindItem(plots, "Modify Axes", true), ModifyAxes1Click);
    QAction* toolBar = FindItem(plots, "Show Tool Bar", true);
    hook(toolBar, ShowToolBar1Click);
    hook(FindItem(plots, "Delete Plot Window", true), DeletePlotWindow1Click);
    // Refreshes the enabled states each time the menu opens. Speed bar buttons reach the same
    // handlers without this step, which is why the handlers test for plots and tables themselves.
    QObject::connect(plots, &QMenu::aboutToShow, plots, [plots, toolBar] {
        const bool tables = AnyTableWindow();
        const bool any = !PlotRecList.empty();
        // The New Plot entry is a submenu, so it is picked out by having a menu as well as by its
        // text.
        for (QAction* a : plots->actions())
            if (a->menu() && a->text().contains(QStringLiteral("New Plot")))
                a->setEnabled(tables);
        if (QAction* a = FindItem(plots, "X-Y Plot", true))
            a->setEnabled(tables);
        if (QAction* a = FindItem(plots, "Bar Plot", true))
            a->setEnabled(tables);
        if (QAction* a = FindItem(plots, "Overlay Plot", true))
            a->setEnabled(any && tables);
        for (const char* item : {"Modify Plot", "Modify Axes", "Delete Plot Window"})
            if (QAction* a = FindItem(plots, item, true))
                a->setEnabled(any);
        if (toolBar) {
            toolBar->setEnabled(any);
            TPlotForm* active = ActivePlotForm();
            // Message 602 is used only when the plot window is active and its tool bar shows;
            // every other case gets 601.
            toolBar->setText(ToQString(LoadMessageText(active && active->ToolBarVisible() ? 602 : 601)));
        }
    });
    QMenu* windows = main.Windows1;
    QAction* plotWindows = FindItem(windows, "Plot Windows", true);
    // Shared by the Windows menu and the speed bar button, so it checks for plots itself and does
    // nothing when there are none.
    auto showPlots = [] {
        if (PlotRecList.empty())
            return;
        if (TPlotForm* f = PlotFormWindow()) {
            f->Refocus();
            ActiveChildWindow = f;
        }
    };
    hook(plotWindows, showPlots);
    QObject::connect(windows, &QMenu::aboutToShow, windows, [plotWindows] {
        if (plotWindows)
            plotWindows->setEnabled(!PlotRecList.empty());
    });
    QToolBar* bar = main.Speedbar;
    hook(FindButton(bar, "New Plot Window"), [] { NewPlot1Click(false); });
    hook(FindButton(bar, "Overlay Plot"), OverlayPlot1Click);
    hook(FindButton(bar, "Show/Hide Tool Bar"), ShowToolBar1Click);
    hook(FindButton(bar, "Plot Window"), showPlots);
}

} // namespace kav
