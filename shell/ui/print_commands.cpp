/*
 * Connects the Print and Print Setup commands to the print engine. At startup InstallPrintHooks
 * registers what can be printed and chains a reset hook, and InstallPrintCommands ties the menu
 * items and speedbar button to their handlers. Print1Click brings the compiled problem up to date
 * before it opens the print dialog, while PrintSetup1Click changes the printer and may add a line
 * to a macro being recorded. Both handlers raise ModalDialogOpen around their dialog, and the
 * printer settings live in the one object that ThePrinter() returns.
 */
#include "shell/ui/print_commands.h"

#include "compiler/check_solve.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "diagram/ui/diagram_dialogs.h"
#include "documents/document_file.h"
#include "platform/qt/qt_menus.h"
#include "platform/qt/qt_text.h"
#include "plots/plot_print.h"
#include "runtime/error_state.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "shell/print_engine.h"
#include "shell/print_job.h"
#include "shell/ui/main_window.h"
#include "shell/ui/print_devices.h"
#include "shell/ui/print_dlg.h"
#include "solver/solver_state.h"
#include "tables/table_printing.h"
#include "windows/compiled_text_state.h"
#include "windows/equations_print.h"
#include "windows/formatted_print.h"
#include "windows/ui/formatted_form.h"
#include "windows/ui/gform.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"

#include <QAction>
#include <QMenu>
#include <QPageLayout>
#include <QToolBar>

namespace kav {

using qt::FindButton;
using qt::FindItem;

namespace {

// A window of the main window that prints one thing; found when printed, as
// the windows come and go.
class ChildPrintSource : public PrintSource {
public:
    // The kind indexes ChildWindows unchecked, so it must be one of the window kinds that array
    // holds.
    ChildPrintSource(int kind, std::function<void()> print) : kind_(kind), print_(std::move(print)) {}
    bool Exists() const override { return ChildWindows[static_cast<std::size_t>(kind_)] != nullptr; }
    bool Showing() const override
    {
        const platform::ChildWindow* w = ChildWindows[static_cast<std::size_t>(kind_)];
        return w && w->Shown();
    }
    // The item number is ignored because each of these windows prints as a single item.
    void PrintItem(int) override { print_(); }

private:
    int kind_;
    std::function<void()> print_;
};

// The sources are static because the engine is given their addresses, which must stay valid after
// this function returns. Each lambda looks its window up again when it runs and prints nothing if
// the window is gone.
void RegisterTextWindowSources()
{
    static ChildPrintSource equations(wkEquations, [] {
        if (platform::EquationEditor* editor = platform::Current().editor)
            PrintEquationsText(editor->Text());
    });
    static ChildPrintSource solution(wkSolution, [] {
        if (KAV_D && KAV_D->SolutionForm)
            KAV_D->SolutionForm->view.Print();
    });
    static ChildPrintSource residuals(wkResiduals, [] {
        if (KAV_D && KAV_D->ResidualForm)
            KAV_D->ResidualForm->view.Print();
    });
    static ChildPrintSource formatted(wkFormattedEquations, [] {
        if (KAV_D && KAV_D->FormattedForm)
            PrintFormattedView(KAV_D->FormattedForm->view);
    });
    RegisterPrintSource(wkEquations, &equations);
    RegisterPrintSource(wkSolution, &solution);
    RegisterPrintSource(wkResiduals, &residuals);
    RegisterPrintSource(wkFormattedEquations, &formatted);
    // Results count as available only with a compiled main module, at least one variable and a
    // successful last solve.
    PrintResultsAvailable = [] { return MainModule && MainModule->variableCount > 0 && LastSolveSucceeded; };
}

// The reset hook that was installed before ResetPrintChoices, or null; it is called on so that its
// work is not lost.
void (*PreviousResetHook)() = nullptr;

void ResetPrintChoices()
{
    ResetPrintSelection();
    if (PreviousResetHook)
        PreviousResetHook();
}

// Does nothing unless a macro is being recorded. Two landscape copies on a printer named X give
// PRINTSETUP  PRINTER='X'  ORIENTATION=LANDSCAPE  COPIES=2.
void RecordPrintSetup()
{
    if (!MacroRecording || !AppendMacroLine)
        return;
    QPrinter& printer = ThePrinter().printer;
    // A count below 1 is raised on the printer itself, so the recorded line and the printer agree.
    if (printer.copyCount() < 1)
        printer.setCopyCount(1);
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    AppendMacroLine("PRINTSETUP  PRINTER='" + ThePrinter().Name() + "'" +
                    (landscape ? "  ORIENTATION=LANDSCAPE" : "  ORIENTATION=PORTRAIT") +
                    "  COPIES=" + std::to_string(printer.copyCount()));
}

} // namespace

void Print1Click()
{
    TKAV_D* main = KAV_D;
    if (!main || !main->ProblemMayChange())
        return;
    // The Formatted Equations print from the compiled problem: compile what
    // changed, quietly, and keep the last solution's standing.
    const std::uint8_t solved = LastSolveSucceeded;
    // Read before compiling, since the compile below can change both conditions.
    const bool current = CompiledTextIsCurrent() && ProblemCompiled;
    if (!current)
        ProblemCompiled = false;
    CalculationRunning = true;
    CalculatingMark = true;
    ErrorNumber = 0;
    CompileIfChanged(false);
    CalculationRunning = false;
    CalculatingMark = false;
    // Zero or a negative ErrorNumber counts as success; after a positive one the text is not
    // marked current.
    if (ErrorNumber <= 0)
        SetCompiledTextCurrent(true);
    // Cleared so that an error from this quiet compile does not linger; the print dialog opens
    // either way.
    ErrorNumber = 0;
    // The saved flag is put back only if nothing had changed. After an edit the old solution may
    // no longer fit the problem, so the flag stays as the compile left it.
    if (current)
        LastSolveSucceeded = solved;
    {
        ModalDialogOpen = true;
        TPrintDlg dialog(main);
        dialog.exec();
        ModalDialogOpen = false;
    }
    // The keyboard goes back to the window that printed: the window manager
    // may have kept it after the progress and file dialogs went (printing to
    // a PDF file), and then no key would reach the program until a click.
    main->activateWindow();
    if (ActiveChildWindow && ActiveChildWindow->Shown())
        ActiveChildWindow->Refocus();
    // Repaints the visible child windows. An empty slot, or a window that is not a QWidget, casts
    // to null and is skipped.
    for (int kind = 1; kind <= 11; ++kind)
        if (auto* w = dynamic_cast<QWidget*>(ChildWindows[static_cast<std::size_t>(kind)]); w && w->isVisible())
            w->update();
}

void PrintSetup1Click()
{
    TKAV_D* main = KAV_D;
    TPrintSetupDlg dialog(main);
    ModalDialogOpen = true;
    const bool ok = dialog.exec() == QDialog::Accepted;
    ModalDialogOpen = false;
    // A cancelled dialog records nothing.
    if (ok)
        RecordPrintSetup();
}

void InstallPrintHooks()
{
    InstallPrintDevices();
    InstallTablePrintSources();
    InstallPlotPrintSource();
    InstallDiagramPrintSource();
    RegisterTextWindowSources();
    // Without this test a second call would save ResetPrintChoices as its own predecessor, and the
    // next reset would call itself without end.
    if (ResetMainWindowForNewProblem != ResetPrintChoices) {
        PreviousResetHook = ResetMainWindowForNewProblem;
        ResetMainWindowForNewProblem = ResetPrintChoices;
    }
    // Documents keep the printer's orientation.
    DocumentWindows.printerOrientation = [] {
        // 1 stands for landscape, 0 for portrait.
        return ThePrinter().printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    };
    DocumentWindows.setPrinterOrientation = [](bool landscape) {
        ThePrinter().printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    };
}

void InstallPrintCommands(TKAV_D& main)
{
    // A missing menu item or button is passed over. The busy test runs at each click, so the
    // action stays enabled and only beeps while the program is working.
    auto hook = [](QAction* action, void (*handler)()) {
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
    hook(FindItem(main.File1, "Print"), Print1Click);
    hook(FindItem(main.File1, "Print Setup"), PrintSetup1Click);
    hook(FindButton(main.Speedbar, "Print"), Print1Click);
}

} // namespace kav
