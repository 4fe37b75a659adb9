/*
 * Joins the main window's menus, speed buttons, shortcuts and keys to the diagram windows, and
 * hands the diagram the commands it runs elsewhere in the program. InstallDiagramCommands makes
 * the main diagram window, hidden, then fills DiagramCommands and connects the actions. Most
 * handlers find their window through ActiveDiagramForm, which reads the shared ActiveChildWindow,
 * so code that brings a diagram window forward must set that pointer too. Compiling reports
 * through the global ErrorNumber, where a value above 0 means failure; callers here clear it, so
 * that errors in the equations don't stop work on the drawing.
 */
#include "diagram/ui/diagram_menus.h"

#include "runtime/picture_decoder.h"

#include "platform/qt/qt_menus.h"
#include "shell/document_commands.h"

#include "compiler/check_solve.h"
#include "diagram/diagram_model.h"
#include "documents/distributable.h"
#include "documents/document_io.h"
#include "diagram/diagram_services.h"
#include "diagram/diagram_transfer.h"
#include "diagram/ui/diagram_dialogs.h"
#include "diagram/ui/diagram_form.h"
#include "platform/qt/qt_text.h"
#include "plots/plot_services.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_form.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "shell/command_hooks.h"
#include "settings/shell_state.h"
#include "shell/document_commands.h"
#include "shell/ui/main_window.h"
#include "solver/single_unknown.h"
#include "solver/solve_table.h"
#include "solver/solver_state.h"
#include "tables/table_model.h"
#include "tables/table_services.h"
#include "tables/ui/table_form.h"
#include "tables/ui/table_menus.h"
#include "settings/child_windows.h"
#include "windows/compiled_text_state.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QToolButton>
#include <QToolBar>

namespace kav {

using qt::FindButton;
using qt::FindItem;

using qt::ToQString;

namespace {

void Record(const char* line)
{
    RecordMacroLine(line);
}

// Compiles the equations without solving, keeping the solution flag.
void QuietCompile(bool solveSingles)
{
    // Saved here and put back on the last line, so that a compile made only for the diagram
    // doesn't change whether the last solve counts as successful.
    const std::uint8_t keep = LastSolveSucceeded;
    ErrorNumber = 0;
    UseDiagramInputs = true;
    // Equations changed since the last compile are compiled again.
    if (!CompiledTextIsCurrent())
        ProblemCompiled = false;
    // With solveSingles false this compiles only. With true, and no error, SolveOneUnknownPass
    // follows. ErrorNumber is left set for the caller to read and clear.
    CompileIfChanged(solveSingles);
    if (ErrorNumber <= 0)
        SetCompiledTextCurrent(true);
    if (solveSingles && ErrorNumber <= 0)
        SolveOneUnknownPass();
    LastSolveSucceeded = keep;
}

// Shows a diagram window (0 the main one) in front; when it is the active
// window already, its tool bar is shown or hidden instead.
void ShowDiagramWindow(int index)
{
    // The index is that of the window: 0 is the main one, k the window of hot area k. An index
    // without a window does nothing.
    TDiagramForm* form = TDiagramForm::WindowOf(index);
    if (!form)
        return;
    // Pictures whose decoding was stopped, or whose decoder did no work,
    // are decoded again when a diagram is shown.
    DocumentPictures().Retry();
    if (ActiveChildWindow == form && form->Shown() && form->isVisible()) {
        if (!DistributableMode)
            form->HideorShowToolBar();
        return;
    }
    // The diagram window being left must first close its input field. If UnloadHide gives false,
    // the user stays there, and nothing has yet been recorded or compiled.
    if (TDiagramForm* active = ActiveDiagramForm(); active && !active->UnloadHide())
        return;
    // Only the main window leaves a macro line; showing a child window records nothing.
    if (index == 0)
        Record("Show Diagram");
    QuietCompile(false);
    // A failed compile is dropped here, so the window opens even when the equations have errors.
    ErrorNumber = 0;
    form->RefreshWidgets();
    form->Refocus();
    // Set last, so that the next call for this window finds it active and switches its tool bar
    // instead of showing it again.
    ActiveChildWindow = form;
}

// The Diagram Window item: a submenu of every window while child windows exist.
void AddWindowItems(QMenu* menu, int window, int depth)
{
    // Adds the hot areas whose parent is the given window, each followed by its own children. List
    // position k belongs to window k + 1: the first hot area of the main window is window 1,
    // indented by 4 spaces at depth 1, and a hot area inside it has parent 1 and gets 8 spaces.
    for (std::size_t k = 0; k < HotAreaList.size(); ++k) {
        if (HotAreaList[k].ParentIndex() != window)
            continue;
        const int index = static_cast<int>(k) + 1;
        QAction* a = menu->addAction(QString(4 * depth, QLatin1Char(' ')) + ToQString(HotAreaList[k].Name()));
        QObject::connect(a, &QAction::triggered, a, [index] { ShowDiagramWindow(index); });
        // Entries at depth 20 are the last ones made; anything nested deeper is left out of the
        // menu.
        if (depth < 20)
            AddWindowItems(menu, index, depth + 1);
    }
}

} // namespace

void DiagramWindow1Click()
{
    if (!ProgramBusy())
        ShowDiagramWindow(0);
}

void ShowDiagramFromMacro()
{
    DiagramWindow1Click();
    // The window paints without waiting for its pictures, and nobody sees
    // the window of an unseen copy (its run may end before a paint): the
    // line draws the Diagram itself, as a print does, so that each picture
    // left out is said.
    if (!UnseenCopy || ProgramBusy())
        return;
    if (TDiagramForm* form = TDiagramForm::MainDiagram())
        form->RenderImage();
}

// Gives null both when no child window is active and when the active one is of another kind, such
// as a table or a plot.
TDiagramForm* ActiveDiagramForm()
{
    return dynamic_cast<TDiagramForm*>(ActiveChildWindow);
}

void DoDiagramUpdate()
{
    ErrorNumber = 0;
    DiagramUpdateMode = true;
    // Forces a full compile even if the equations are unchanged, because this one has to run with
    // DiagramUpdateMode set.
    ProblemCompiled = false;
    UseDiagramInputs = true;
    CompileIfChanged(true);
    if (ErrorNumber <= 0)
        SolveOneUnknownPass();
    DiagramUpdateMode = false;
    // What was compiled in update mode must not be taken for a normal compile, so the next
    // CompileIfChanged starts afresh.
    ProblemCompiled = false;
    ErrorNumber = 0;
}

void AddDiagramText1Click()
{
    QuietCompile(true);
    // With equations that don't compile, no dialog opens and no message is given from here.
    if (ErrorNumber > 0) {
        ErrorNumber = 0;
        return;
    }
    TDiagramForm* form = ActiveDiagramForm();
    if (!form)
        form = TDiagramForm::MainDiagram();
    if (!form)
        return;
    // Position -1 names no item of the list, so the dialog isn't opened on an existing text.
    form->OpenTextDialog(-1, false);
    form->Refocus();
}

bool UpdateDiagramEditItems(TKAV_D& main)
{
    // False tells the caller that no diagram window is active and that the menu items were left
    // untouched.
    TDiagramForm* form = ActiveDiagramForm();
    if (!form)
        return false;
    const bool selection = form->HasSelection();
    main.Copy1->setText(selection ? QStringLiteral("Copy Items") : ToQString(LoadMessageText(520)));
    main.Cut1->setText(QStringLiteral("Cut"));
    main.Paste1->setText(QStringLiteral("Paste"));
    // Copy needs no selection: any text or object in this window is enough. Items of other windows
    // lie in the same lists and must not count.
    const bool items = std::any_of(DiagramTextItems.begin(), DiagramTextItems.end(),
                                   [&](const TDiagramTextRec& t) { return t.WindowIndex() == form->WindowIndex; }) ||
                       std::any_of(DiagramObjectItems.begin(), DiagramObjectItems.end(),
                                   [&](const TObjectItemRec& o) { return o.WindowNumber() == form->WindowIndex; });
    main.Copy1->setEnabled(selection || items);
    main.Cut1->setEnabled(selection);
    main.Clear1->setEnabled(selection && !DistributableMode);
    main.Undo1->setEnabled(TDiagramForm::CanUndo() && form->DesignMode());
    // The clipboard may give no data at all, hence the null test. Either of the two private
    // formats, an image or an SVG drawing can be pasted.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const bool paste = data && (data->hasFormat(QStringLiteral("application/x-kav-format-768")) ||
                                data->hasFormat(QStringLiteral("application/x-kav-format-769")) || data->hasImage() ||
                                data->hasFormat(QStringLiteral("image/svg+xml")));
    main.Paste1->setEnabled(paste && !DistributableMode && form->DesignMode());
    main.SelectAll1->setEnabled(form->DesignMode());
    // The speed buttons copy the state of the menu items, so these lines must come after all the
    // setEnabled calls above.
    main.CutButton->setEnabled(main.Cut1->isEnabled());
    main.CopyButton->setEnabled(main.Copy1->isEnabled());
    main.PasteButton->setEnabled(main.Paste1->isEnabled());
    return true;
}

// Returns true when the key has been used up and must go no further, false to let it take its
// normal way.
bool DiagramKeyFilter(QObject* watched, QKeyEvent* key)
{
    // Escape ends the decoding of pictures in the background, and goes on
    // to the window it was pressed in.
    if (key->key() == Qt::Key_Escape)
        StopPictureDecoding();
    TDiagramForm* form = ActiveDiagramForm();
    // A watched object that isn't a widget casts to null, and isAncestorOf then gives false, so
    // its keys pass through as well.
    if (!form || ModalDialogOpen || !form->isAncestorOf(qobject_cast<QWidget*>(watched)))
        return false;
    auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
    // Only push buttons lying on the page count, not those elsewhere in the window.
    const bool ours = button && form->Page->isAncestorOf(button);
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        form->RespondtoTabKey(key->key() == Qt::Key_Backtab);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A tool of the tool bar that has the focus acts as its click does.
        if (auto* tool = qobject_cast<QToolButton*>(form->focusWidget());
            tool && form->DesignMode() && form->ToolBar->isAncestorOf(tool)) {
            if (key->key() == Qt::Key_Space)
                return false;  // (the tool's own Space)
            tool->click();
            return true;
        }
        // So does a button of the window in run mode: its action, not only
        // the look of a press.
        if (ours && !form->DesignMode()) {
            // Holding the key down acts once; the repeats are swallowed without pressing again.
            if (!key->isAutoRepeat())
                form->PressButton(button);
            return true;
        }
        return false;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        // Arrow keys move or size a button only in design mode. A button 80 wide at x 10 goes to x
        // 9 with Left; with Ctrl+Left it stays at 10 and becomes 79 wide. Width and height never
        // drop below 1.
        if (!ours || !form->DesignMode())
            return false;
        const int dx = key->key() == Qt::Key_Left ? -1 : key->key() == Qt::Key_Right ? 1 : 0;
        const int dy = key->key() == Qt::Key_Up ? -1 : key->key() == Qt::Key_Down ? 1 : 0;
        QRect g = button->geometry();
        if (key->modifiers() & Qt::ControlModifier)
            g.setSize(QSize(std::max(1, g.width() + dx), std::max(1, g.height() + dy)));
        else
            g.translate(dx, dy);
        button->setGeometry(g);
        // The order matters: the record still holds the old place here, so undo can bring it back.
        // Storing the new place first would save the moved position instead.
        form->SaveUndo();
        form->StoreButtonPlace(button);
        return true;
    }
    default:
        return false;
    }
}

void InstallDiagramHooks()
{
    PlotAccessButtonsChanged = [] { TDiagramForm::InvalidateAllWindows(); };
}

void InstallDiagramCommands(TKAV_D& main)
{
    auto* diagram = new TDiagramForm(nullptr, 0);
    // The MDI area takes the window over as a subwindow. It is hidden at once and waits for a
    // command to show it.
    main.MdiArea->addSubWindow(diagram);
    diagram->hide();
    diagram->Hide();

    DiagramCommands.solve = [] {
        if (KAV_D)
            KAV_D->Solve1Click();
    };
    DiagramCommands.solveTable = [] { SolveTable1Click(); };
    // Goes through the menu item rather than calling the command directly, so that whatever
    // disables the item also stops the diagram's button.
    DiagramCommands.minMax = [&main] {
        if (QAction* a = FindItem(main.Calculate1, "Min/Max"); a && a->isEnabled())
            a->trigger();
    };
    DiagramCommands.minMaxTable = [&main] {
        if (QAction* a = FindItem(main.Calculate1, "Min/Max Table"); a && a->isEnabled())
            a->trigger();
    };
    DiagramCommands.parametricTabs = [] {
        TTableWindow* w = TableWindowOf(tkParametric);
        return w ? static_cast<int>(w->TabCount()) : 0;
    };
    DiagramCommands.runTableTab = [](int tab, bool minMax) {
        TTableForm* form = TableFormOf(tkParametric);
        TTableWindow* w = TableWindowOf(tkParametric);
        if (!form || !w)
            return;
        // Each early return comes before MinMaxRequested is set, so a refused table or a refused
        // cell edit can't leave that flag on for a later run.
        if (!w->SelectTable(tab))
            return;
        form->Repaint();
        ErrorNumber = 0;
        PendingHelpContext = 0;
        UserStopFlag = false;
        if (!form->RegisterEdit())
            return;
        if (ChildWindows[wkFormattedEquations])
            ChildWindows[wkFormattedEquations]->Hide();
        // The flag holds only for this one call and is cleared right after it. The run covers all
        // rows of the chosen table, and at least row 1.
        MinMaxRequested = minMax;
        FirstRunToSolve = 1;
        LastRunToSolve = std::max<std::int32_t>(1, w->Current().Rows);
        DoSolveTableCommand(FirstRunToSolve, LastRunToSolve);
        MinMaxRequested = false;
        form->Repaint();
    };
    DiagramCommands.quickUpdate = DoDiagramUpdate;
    // Without a canClear hook the answer is yes; otherwise the hook decides.
    DiagramCommands.canClear = [] { return !CommandHooks.canClear || CommandHooks.canClear(); };
    DiagramCommands.openDocument = [](const std::string& path) {
        if (CommandHooks.readDocument)
            CommandHooks.readDocument(path);
    };
    DiagramCommands.showPlot = [](int plot, int window) {
        TPlotForm* form = PlotFormWindow();
        // Plots are numbered from 1 here and tabs from 0: plot 1 opens tab 0, and a number outside
        // the list does nothing.
        if (!form || plot < 1 || plot > static_cast<int>(PlotRecList.size()))
            return;
        form->PlotTabControlChange(plot - 1);
        PlotWindow().ReturnDiagram = TDiagramForm::WindowOf(window);
        form->Refocus();
        form->ReturntoDiagramBtn->show();
        form->ReturntoDiagramBtn->raise();
    };
    DiagramCommands.openPreparedProblem = [&main](int n) {
        // Read as every prepared problem is, its windows and menus following its flags.
        if (!ReadPreparedProblem(n, false))
            return;
        // These flags belong to problem n, so they are applied only after the read has succeeded.
        main.Tables1->menuAction()->setEnabled(DistributableHeader.Flag(pfTableMenu, n));
        const bool plots = DistributableHeader.Flag(pfPlotMenu, n);
        main.Plots1->menuAction()->setEnabled(plots);
        if (!plots)
            if (platform::ChildWindow* lookup = ChildWindows[wkLookupTable])
                lookup->Hide();
        QuietCompile(false);
        ErrorNumber = 0;
    };
    DiagramCommands.addDiagramText = AddDiagramText1Click;

    QMenu* windows = main.Windows1;
    QAction* item = FindItem(windows, "Diagram Window");
    if (item) {
        item->setEnabled(true);
        QObject::connect(item, &QAction::triggered, item, [] { DiagramWindow1Click(); });
        auto* submenu = new QMenu(windows);
        // Built again each time the Windows menu opens, since hot areas may have been added,
        // renamed or removed in the meantime.
        QObject::connect(windows, &QMenu::aboutToShow, item, [item, submenu] {
            if (HotAreaList.empty()) {
                item->setMenu(nullptr);
                item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
                return;
            }
            submenu->clear();
            QAction* mainItem = submenu->addAction(QStringLiteral("Main Diagram Window"));
            mainItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
            QObject::connect(mainItem, &QAction::triggered, mainItem, [] { ShowDiagramWindow(0); });
            AddWindowItems(submenu, 0, 1);
            // Ctrl+D now belongs to the main window's entry in the submenu. Qt treats a shortcut
            // held by two enabled actions as ambiguous and triggers neither, so it is taken from
            // this item.
            item->setShortcut({});
            item->setMenu(submenu);
        });
    }
    if (QAction* tool = FindButton(main.Speedbar, "Diagram Window")) {
        tool->setEnabled(true);
        QObject::connect(tool, &QAction::triggered, tool, [] {
            if (ProgramBusy())
                return;
            // With any diagram window active, a child included, the button switches that window's
            // tool bar; otherwise it shows the main diagram.
            if (TDiagramForm* active = ActiveDiagramForm()) {
                if (!DistributableMode)
                    active->HideorShowToolBar();
                return;
            }
            ShowDiagramWindow(0);
        });
    }
    QMenu* options = main.Options1;
    if (QAction* toolBar = FindItem(options, "Show Diagram Tool Bar")) {
        QObject::connect(toolBar, &QAction::triggered, toolBar, [] {
            TDiagramForm* form = ActiveDiagramForm();
            if (!form) {
                form = TDiagramForm::MainDiagram();
                if (!form)
                    return;
                form->Refocus();
                ActiveChildWindow = form;
            }
            form->HideorShowToolBar();
        });
        QObject::connect(options, &QMenu::aboutToShow, toolBar, [toolBar] {
            TDiagramForm* form = ActiveDiagramForm();
            toolBar->setEnabled(form && !DistributableMode);
            // Message 535 is used while the tool bar is shown, 534 while it is hidden or no
            // diagram is active.
            toolBar->setText(ToQString(LoadMessageText(form && form->DesignMode() ? 535 : 534)));
        });
    }
    // Ctrl+Shift+D: every diagram window's tool bar to the opposite of the main window's.
    auto* all = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), &main);
    QObject::connect(all, &QShortcut::activated, &main, [] {
        TDiagramForm* mainForm = TDiagramForm::MainDiagram();
        if (!mainForm || DistributableMode)
            return;
        // Read once before the loop, because the loop changes the main window itself first. If the
        // main tool bar is shown and a child's is hidden, both end up hidden.
        const bool shown = !mainForm->DesignMode();
        for (int w = 0; w < DiagramWindowCount(); ++w)
            if (TDiagramForm* f = TDiagramForm::WindowOf(w))
                f->SetToolBarShown(shown);
    });
}

} // namespace kav
