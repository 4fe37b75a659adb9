/*
 * Runs the analysis commands of the menus and connects them to their menu items. The Min/Max and
 * uncertainty handlers work through global mode flags: they set the flags that name the wanted
 * analysis, call the shared compile-and-solve driver, and then read its outcome from other
 * globals. The single-solution forms solve at once and show the Solution window; the table forms
 * compile in check-only mode, ask for settings in a dialog, and only then go through the runs of
 * the Parametric table. Because some flags outlive a command, each handler sets those it depends
 * on before it calls the driver.
 */
#include "solver/ui/analysis_commands.h"

#include "compiler/check_solve.h"
#include "compiler/problem_reset.h"
#include "diagram/diagram_services.h"
#include "platform/qt/qt_menus.h"
#include "plots/plot_records.h"
#include "platform/qt/qt_text.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "shell/ui/main_window.h"
#include "solver/analysis_settings.h"
#include "solver/minmax.h"
#include "solver/progress.h"
#include "solver/solve_table.h"
#include "solver/solver_state.h"
#include "solver/uncertainty.h"
#include "solver/ui/curve_fit_dlg.h"
#include "solver/ui/minmax_dlg.h"
#include "solver/ui/regression_dlg.h"
#include "solver/ui/uncert_dlg.h"
#include "tables/table_model.h"
#include "tables/table_services.h"
#include "tables/ui/table_form.h"
#include "settings/child_windows.h"
#include "windows/solution_view.h"
#include "windows/ui/solution_form.h"
#include "windows/ui/text_area.h"

#include <QApplication>
#include <QMenu>
#include <QTableView>

namespace kav {

using qt::FindItem;

namespace {

// The main window serves as parent when no window of the application is active.
QWidget* Parent() { return QApplication::activeWindow() ? QApplication::activeWindow() : KAV_D; }

// A command of the analyses marks the calculation as running meanwhile.
class Running {
public:
    Running()
    {
        CalculatingMark = true;
        CalculationRunning = true;
    }
    // Runs on each way out of a handler, early returns included, so neither flag stays set after a
    // command. The flags are cleared rather than restored, so these objects must not be nested.
    ~Running()
    {
        CalculatingMark = false;
        CalculationRunning = false;
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

// Registers the pending edit of the open Parametric and Lookup tables before a solve reads them.
// The first table that refuses its edit ends the loop with false, and the caller then leaves
// without starting.
bool CommitTableEdits()
{
    for (int kind : {tkParametric, tkLookup})
        if (TTableForm* table = TableFormOf(kind); table && !table->RegisterEdit())
            return false;
    return true;
}

void CloseResultWindows()
{
    for (int kind : {wkSolution, wkResiduals, wkArraysTable, wkIntegralTable})
        if (platform::ChildWindow* w = ChildWindows[static_cast<std::size_t>(kind)])
            w->Hide();
}

void ShowSolution()
{
    if (!KAV_D || !KAV_D->SolutionForm)
        return;
    // The caption is the record's: "Solution", or the uncertainty analysis's.
    KAV_D->SolutionForm->setWindowTitle(qt::ToQString(ResultsCaption(ComplexModeOn())));
    KAV_D->SolutionForm->Refocus();
    KAV_D->SolutionForm->Area->viewport()->update();
}

// The modal dialogs of the commands.
int Modal(QDialog& dialog)
{
    // exec runs an event loop of its own, so other handlers can run while the dialog is open; the
    // flag lets them tell.
    ModalDialogOpen = true;
    const int result = dialog.exec();
    ModalDialogOpen = false;
    return result;
}

bool RunMinMaxDialogModal()
{
    TMinMaxDlg dialog(false, Parent());
    // The time the person spends in the dialog is no calculation time.
    PauseCalculationClock();
    const bool ok = Modal(dialog) == QDialog::Accepted;
    ResumeCalculationClock();
    return ok;
}

// The end of a calculation: the end of its progress summary when it showed
// one since summariesBefore (not the wait for its Continue button), else now.
std::uint32_t CalculationFinish(std::uint32_t summariesBefore)
{
    return ProgressSummaryCount != summariesBefore ? ProgressFinishTick : platform::Current().clock->TickCount();
}

// Widens each column of the Parametric table that its uncertainty texts overflow.
void SetUncertColWidths()
{
    TTableForm* form = TableFormOf(tkParametric);
    TTableWindow* w = TableWindowOf(tkParametric);
    if (!form || !w)
        return;
    // repaint draws at once, where update would only queue the drawing, so the widths compared
    // below are read after the cells have been painted.
    form->Grid->viewport()->repaint();
    for (auto& c : w->Columns())
        if (c->Width < c->UncertWidth) {
            // A column 60 wide whose uncertainty text needs 75 becomes 95; a column that is wide
            // enough keeps its width. Column numbers start at 1 and the grid's columns at 0, hence
            // the subtraction below.
            c->Width = c->UncertWidth + 20;
            form->Grid->setColumnWidth(c->ColumnNumber - 1, c->Width);
        }
}

} // namespace

// Runs one Min/Max search on the equations. No dialog is opened here, since the solve driver does
// that through the hook set by InstallMinMaxDialog.
void MinMax1Click()
{
    ErrorNumber = 0;
    if (ProgramBusy() || !CommitTableEdits())
        return;
    Running running;
    // A successful uncertainty command leaves its flags set, so they must be cleared here or the
    // driver would see both analyses requested.
    UncertaintyRun = false;
    UncertaintyTableRun = false;
    TableUncertaintyDisplay = false;
    UseDiagramInputs = true;
    if (ReleaseDebugWindow)
        ReleaseDebugWindow();
    CurrentTableRun = 0;
    MinMaxRequested = true;
    // Cleared before the solve, so that the test at the end can be met only by results of this
    // search.
    MinMaxResults.done = false;
    UncertaintyResults.shown = false;
    CloseResultWindows();
    CheckOnlyMode = false;
    CalculationStartTick = platform::Current().clock->TickCount();
    // Taken before the solve, so CalculationFinish can tell whether this solve showed a summary.
    const std::uint32_t summaries = ProgressSummaryCount;
    CompileAndSolveEquations(false, true);
    ResumeCalculationClock();
    CalculationEndTick = CalculationFinish(summaries);
    // The time its boxes stood open (its questions, an error's) is the
    // person's, not the search's.
    CalculationEndTick -= PersonWaitWithin(CalculationStartTick, CalculationEndTick);
    MinMaxRequested = false;
    if (LastSolveSucceeded && MinMaxResults.done)
        ShowSolution();
}

void MinMaxTable1Click()
{
    if (!TableWindowOf(tkParametric)) {
        ShowMessageBox(LoadMessageText(304), 0, true);
        return;
    }
    ErrorNumber = 0;
    if (ProgramBusy() || !CommitTableEdits())
        return;
    Running running;
    MinMaxRequested = true;
    UseDiagramInputs = true;
    UncertaintyRun = false;
    UncertaintyTableRun = false;
    TableUncertaintyDisplay = false;
    CloseResultWindows();
    // The check pass gives the dialog a compiled problem to work from. The mode must be off again
    // before the table is solved.
    CheckOnlyMode = true;
    CompileAndSolveEquations(false, false);
    CheckOnlyMode = false;
    if (ErrorNumber > 0 || !ProblemCompiled) {
        MinMaxRequested = false;
        return;
    }
    // Run 1 is made current for the preparation and the dialog; 0, which the single-solution
    // commands use, is put back at the end.
    CurrentTableRun = 1;
    if (PrepareMinMax(true)) {
        TMinMaxDlg dialog(true, Parent());
        if (Modal(dialog) == QDialog::Accepted) {
            MinMaxRequested = true;
            DoSolveTableCommand(FirstRunToSolve, LastRunToSolve);
            // The window is looked up again instead of kept from the test at entry, as it may have
            // gone during the dialog or the solve.
            if (TTableWindow* w = TableWindowOf(tkParametric))
                w->MultipleTableRefresh();
        }
    }
    MinMaxRequested = false;
    CurrentTableRun = 0;
    if (TTableWindow* w = TableWindowOf(tkParametric))
        w->Repaint();
}

// Solves the equations first and opens the dialog afterwards, because the propagation starts from
// a solved problem. UncertaintyRun is cleared when the solve fails or the dialog is cancelled, but
// stays set after an accepted dialog.
void UncertaintyPropagation1Click()
{
    ErrorNumber = 0;
    if (ProgramBusy() || !CommitTableEdits())
        return;
    Running running;
    UseDiagramInputs = true;
    MinMaxRequested = false;
    UncertaintyRun = true;
    UncertaintyTableRun = false;
    TableUncertaintyDisplay = false;
    MinMaxResults.done = false;
    UncertaintyResults.shown = false;
    CurrentTableRun = 0;
    if (ReleaseDebugWindow)
        ReleaseDebugWindow();
    CloseResultWindows();
    CheckOnlyMode = false;
    CalculationStartTick = platform::Current().clock->TickCount();
    CompileAndSolveEquations(false, true);
    if (ErrorNumber > 0 || !ProblemCompiled || EquationCountDifference != 0) {
        UncertaintyRun = false;
        return;
    }
    TUncert dialog(false, Parent());
    // The propagation, started by the dialog's OK, restarts the clock.
    PauseCalculationClock();
    const int result = Modal(dialog);
    ResumeCalculationClock();
    if (result != QDialog::Accepted) {
        UncertaintyRun = false;
        return;
    }
    if (ErrorNumber <= 0 && LastSolveSucceeded && UncertaintyResults.shown)
        ShowSolution();
}

void UncertaintyPropagationTable1Click()
{
    if (!TableWindowOf(tkParametric)) {
        ShowMessageBox(LoadMessageText(304), 0, true);
        return;
    }
    ErrorNumber = 0;
    if (ProgramBusy() || !CommitTableEdits())
        return;
    Running running;
    MinMaxRequested = false;
    UncertaintyRun = true;
    UncertaintyTableRun = true;
    CurrentTableRun = 1;
    CheckOnlyMode = true;
    CompileAndSolveEquations(false, false);
    CheckOnlyMode = false;
    // From here ok carries the outcome through check, dialog and table run, so that each failure
    // reaches the common cleanup below.
    bool ok = ErrorNumber <= 0 && ProblemCompiled;
    if (ok) {
        TUncert dialog(true, Parent());
        ok = Modal(dialog) == QDialog::Accepted;
        if (ok) {
            RunUncertaintyTable();
            ok = ErrorNumber <= 0;
            if (TTableWindow* w = TableWindowOf(tkParametric))
                w->MultipleTableRefresh();
            SetUncertColWidths();
        }
    }
    CurrentTableRun = 0;
    // After success the flags stay set, and the repaint below still finds an uncertainty run. A
    // failed check, a cancelled dialog or an error clears them before that repaint.
    if (!ok) {
        UncertaintyRun = false;
        UncertaintyTableRun = false;
        TableUncertaintyDisplay = false;
    }
    if (TTableWindow* w = TableWindowOf(tkParametric))
        w->Repaint();
}

void LinearRegression1Click()
{
    if (ProgramBusy())
        return;
    for (int kind : {tkParametric, tkLookup})
        if (TTableForm* table = TableFormOf(kind); table && !table->RegisterEdit())
            return;
    TLinearRegressionDlg dialog(Parent());
    Modal(dialog);
}

void InstallMinMaxDialog() { RunMinMaxDialog = RunMinMaxDialogModal; }

void InstallAnalysisCommands(TKAV_D& main)
{
    auto hook = [](QAction* action, void (*handler)()) {
        if (!action)
            return;
        action->setEnabled(true);
        // The action is also the context object, so the connection ends with it. The busy test
        // here adds a beep; the handlers repeat the test because they can also be called directly.
        QObject::connect(action, &QAction::triggered, action, [handler] {
            if (ProgramBusy()) {
                SoundBeep();
                return;
            }
            handler();
        });
    };
    // Items are found by caption. An item that is not found stays null, and both hook and the menu
    // handlers below pass over it.
    QAction* minMax = FindItem(main.Calculate1, "Min/Max");
    QAction* minMaxTable = FindItem(main.Calculate1, "Min/Max Table");
    QAction* uncertainty = FindItem(main.Calculate1, "Uncertainty Propagation");
    QAction* uncertaintyTable = FindItem(main.Calculate1, "Uncertainty Propagation Table");
    QAction* regression = FindItem(main.Tables1, "Linear Regression");
    hook(minMax, MinMax1Click);
    hook(minMaxTable, MinMaxTable1Click);
    hook(uncertainty, UncertaintyPropagation1Click);
    hook(uncertaintyTable, UncertaintyPropagationTable1Click);
    hook(regression, LinearRegression1Click);
    QAction* curveFit = FindItem(main.Plots1, "Curve Fit");
    hook(curveFit, CurveFit1Click);
    // Whether an item applies depends on the plots and tables that exist at the moment, so it is
    // decided anew each time the menu opens.
    QObject::connect(main.Plots1, &QMenu::aboutToShow, main.Plots1, [curveFit] {
        if (curveFit)
            curveFit->setEnabled(!PlotRecList.empty());
    });
    QObject::connect(main.Calculate1, &QMenu::aboutToShow, main.Calculate1, [minMaxTable, uncertaintyTable] {
        const bool table = TableWindowOf(tkParametric) != nullptr;
        if (minMaxTable)
            minMaxTable->setEnabled(table);
        if (uncertaintyTable)
            uncertaintyTable->setEnabled(table);
    });
    QObject::connect(main.Tables1, &QMenu::aboutToShow, main.Tables1, [regression] {
        bool any = false;
        // Counts through the table kinds, so it relies on their values being consecutive from
        // tkParametric to tkIntegral.
        for (int kind = tkParametric; kind <= tkIntegral; ++kind)
            any = any || TableWindowOf(kind) != nullptr;
        if (regression)
            regression->setEnabled(any);
    });
}

} // namespace kav
