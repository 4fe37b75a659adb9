/*
 * Keeps the display of a running calculation by filling one view record and handing it to the
 * host, which paints it. FormCreate chooses what the grid holds, and Show resets the counters and
 * the start tick before the first display. During the solve, Draw thins out the calls and
 * DrawWhenDue rebuilds the texts from the module's solver figures or, in Min/Max, from the
 * dialog's own fields. WaitEvent ends the sequence with a forced redraw, a summary and a bounded
 * wait that the two click handlers can cut short through flags.
 */
#include "solver/progress.h"

#include "compiler/integrals.h"
#include "diagram/diagram_services.h"
#include "runtime/arithmetic.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "settings/shell_state.h"
#include "solver/analysis_settings.h"

#include <string>

namespace kav {

namespace {

platform::CalculationHost& Host() { return *platform::Current().host; }
std::uint32_t Now() { return platform::Current().clock->TickCount(); }

const TVariableRec* MainVariable(std::int32_t n) { return MainModule ? MainModule->Variable(n) : nullptr; }

} // namespace

// Equations with a block number of 0 or below count together as one extra block, however many
// there are. With BlockCount 2 and 12 equations, three of them numbered -1 to -3, the text is "12
// equations in 3 blocks".
std::string ProgressSummaryText(const TModuleRec& module)
{
    std::int32_t n = 0;
    bool singly = false;
    for (HEquation e = module.equationList; e; e = e->next) {
        ++n;
        if (e->blockNumber <= 0)
            singly = true;
    }
    const std::int32_t k = module.BlockCount + (singly ? 1 : 0);
    return std::to_string(n) + (n == 1 ? " equation in " : " equations in ") + std::to_string(k) + " block" +
           (k >= 2 ? "s" : " ");
}

void TProgressDlg::FormCreate()
{
    std::int32_t slots = 0;
    SetupIntegrationVariables(slots);
    view.gridRows.clear();
    if (MinMaxRequested) {
        // Unless told otherwise, the search's settings name the objective and
        // the independent variables.
        if (minMaxObjective == 0) {
            minMaxObjective = MinMaxSettings.ObjectiveVariable();
            minimizing = !MinMaxSettings.Maximize();
            independentVariables.clear();
            // Bounded by both the stated count and the capacity, so an oversized count cannot read
            // past the settings' last variable. Their numbering starts at 1.
            for (int k = 1; k <= MinMaxSettings.IndependentCount() && k <= TMinMaxSettingsRec::kMaxIndependent; ++k)
                independentVariables.push_back(MinMaxSettings.IndependentVariable(k));
        }
        view.gridShown = true;
        view.gridLabel1 = "Independent Variable";
        view.gridLabel2 = "Value";
        gridRows_ = static_cast<std::int32_t>(independentVariables.size());
    } else if (slots == 0) {
        view.gridShown = false;
        gridRows_ = 0;
    } else {
        view.gridShown = true;
        view.gridLabel1 = "Integration Variable";
        view.gridLabel2 = "Value";
        gridRows_ = slots;
    }
    FillGrid();
}

void TProgressDlg::Show()
{
    // Under a macro the activation is skipped too, so the start tick and the counters keep their
    // earlier values.
    if (MacroRunning)
        return;
    FormActivate();
    Host().ShowProgress(view);
}

void TProgressDlg::FormActivate()
{
    bringToFrontPending_ = true;
    continuePressed = false;
    view.continueShown = false;
    view.abortShown = true;
    Host().SetBusyCursor(platform::BusyCursor::Hourglass);
    forcedRedraw = false;
    finished = false;
    // Makes the next Draw go through whatever the clock says, since the last redraw's tick may
    // belong to an earlier calculation.
    drawnSinceStart_ = false;
    callsSinceDraw_ = 0;
    ProgressStartTick = Now();

    if (CurrentModule) {
        CurrentModule->solver.iterationCount = 1;
        CurrentModule->solver.currentBlock = 0;
        CurrentModule->largestResidual = 0;
        CurrentModule->solver.largestChange = 0;
    }
    view.summaryShown = false;
    view.functionCallsShown = false;
    savedCaption_.clear();
    view.caption = "Calculation Progress";

    if (!MinMaxRequested) {
        view.iterationShown = view.residualShown = view.changeShown = view.blockShown = true;
        view.minMaxShown = false;
    } else {
        view.iterationShown = view.residualShown = view.changeShown = false;
        const TVariableRec* objective = MainVariable(minMaxObjective);
        const std::string name = objective ? objective->name : std::string();
        view.minMaxVariable = name + " = ";
        view.minMaxShown = true;
        view.caption = (minimizing ? "Minimization of " : "Maximization of ") + name;
        // Kept as the base for table runs: DrawWhenDue adds the run number to this copy, as adding
        // it to view.caption would lengthen the caption at each redraw.
        savedCaption_ = view.caption;
        view.blockShown = false;
        view.functionCallsShown = true;
    }
}

void TProgressDlg::FormDeactivate()
{
    // The next redraw after losing activation raises the window once and sets the hourglass again.
    bringToFrontPending_ = true;
}

void TProgressDlg::FillGrid()
{
    view.gridRows.assign(static_cast<std::size_t>(gridRows_), std::vector<std::string>(2));
    for (int r = 0; r < gridRows_; ++r)
        for (int c = 0; c < 2; ++c)
            view.gridRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = GridCellText(r, c);
}

std::string TProgressDlg::GridCellText(int row, int column) const
{
    if (MinMaxRequested) {
        if (row < 0 || row >= static_cast<int>(independentVariables.size()))
            return {};
        const TVariableRec* v = MainVariable(independentVariables[static_cast<std::size_t>(row)]);
        if (!v)
            return {};
        return column == 0 ? v->name : FormatValueText(v->Format(), v->value);
    }
    if (!MainModule || row < 0 || row + 1 > kMaxIntegrationSlots)
        return {};
    // Grid rows count from 0 and slots from 1, so row 0 shows slot 1. A slot marked inModule
    // leaves its row blank.
    const TIntegrationSlotRec& slot = MainModule->integrationSlots[row + 1];
    if (slot.inModule)
        return {};
    if (column == 0) {
        const TVariableRec* v = MainVariable(slot.variable);
        return v ? v->name : std::string();
    }
    return FormatValueText({nfAutomatic, 4, 0}, slot.currentValue);
}

void TProgressDlg::Draw()
{
    if (MacroRunning)
        return;
    // A caller in a tight loop (one call per Jacobian element) calls far more
    // often than the clock moves: after 32 calls without a redraw the clock
    // is read on every 8th call only, which delays a redraw by a few calls.
    if (!forcedRedraw && drawnSinceStart_ && ++callsSinceDraw_ > 32 && (callsSinceDraw_ & 7) != 0)
        return;
    // After a redraw, calls 1 to 32 get here, then calls 40, 48 and so on, where the low three
    // bits of the count are 0. Forced and first draws get here without advancing the count.
    DrawWhenDue();
}

void TProgressDlg::DrawWhenDue()
{
    const std::uint32_t now = Now();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
    // 0x00000100 it gives 272 ms, so a redraw is due.
    if (!(now - ProgressLastDrawTick >= kProgressRedrawMs || forcedRedraw || !drawnSinceStart_))
        return;
    ++redraws;
    callsSinceDraw_ = 0;
    drawnSinceStart_ = true;
    ProgressLastDrawTick = now;
    view.bringToFront = false;
    if (bringToFrontPending_) {
        // A one-time request: the pending flag is cleared here and the view's flag at the next
        // redraw, so the window is not raised again and again.
        view.bringToFront = true;
        bringToFrontPending_ = false;
        Host().SetBusyCursor(platform::BusyCursor::Hourglass);
    }
    Host().ProcessPendingMessages();

    if (CurrentTableRun > 0)
        view.caption = MinMaxRequested ? savedCaption_ + " in Run " + std::to_string(CurrentTableRun)
                                       : "Calculation progress in Run " + std::to_string(CurrentTableRun);

    // While Control is held, the main module's name and figures replace those of the module being
    // solved.
    const bool ctrl = IsControlKeyDown();
    if (ModuleList.size() <= 1)
        view.subProgram.clear();
    else if (CurrentModule == MainModule || ctrl)
        view.subProgram = "Main program";
    else
        view.subProgram = CurrentModule ? CurrentModule->name : std::string();

    if (MinMaxRequested) {
        view.functionCalls = std::to_string(functionCalls) + " ";
        FillGrid();
        const TVariableRec* objective = MainVariable(minMaxObjective);
        view.minMaxValue = (objective && !IsNotSet(objectiveValue))
                               ? FormatValueText(objective->Format(), objectiveValue) + " "
                               : std::string(" ");
    } else {
        if (gridRows_ > 0)
            FillGrid();
        const TModuleRec* shown = ctrl ? MainModule : CurrentModule;
        if (shown) {
            view.block = std::to_string(shown->solver.currentBlock) + "   ";
            view.iteration = std::to_string(shown->solver.iterationCount);
            view.residual = FormatNumberText({nfExponential, 4, 0}, shown->largestResidual) + " ";
            view.change = FormatNumberText({nfExponential, 4, 0}, shown->solver.largestChange) + " ";
        }
    }

    // Once finished is set, the time is measured to the finish tick and no longer grows with later
    // redraws.
    view.time = SecondsText((finished ? ProgressFinishTick : now) - ProgressStartTick);
    if (finished)
        view.caption = "Calculations Completed";
    Host().ShowProgress(view);
}

void TProgressDlg::WaitEvent()
{
    forcedRedraw = true;
    // Taken before Draw, which reads it for the elapsed time if finished is already true on entry.
    ProgressFinishTick = Now();
    // Counted on every call, including those that skip the summary below.
    ++ProgressSummaryCount;
    Draw();
    if (!MacroRunning && !MacroWindowPlaying && !QuietDiagramCalculation) {
        view.abortShown = false;
        view.continueShown = true;
        view.functionCallsShown = false;
        view.iterationShown = false;
        view.blockShown = false;
        view.subProgramShown = false;
        view.summary = CurrentModule ? ProgressSummaryText(*CurrentModule) : std::string();
        if (MinMaxRequested)
            view.summary += " - " + std::to_string(functionCalls) + " iterations";
        view.summaryShown = true;
        view.bringToFront = true;
        Host().SetBusyCursor(platform::BusyCursor::Normal);
        Host().ShowProgress(view);
        view.bringToFront = false;
        Host().ProcessPendingMessages();
        // Cleared after the pending messages are handled, so an earlier click on Continue cannot
        // end the wait at once.
        continuePressed = false;
        if (!UncertaintyRun) {
            const std::uint32_t waitStart = Now();
            while (!continuePressed && !UserStopFlag) {
                const std::uint32_t waited = Now() - waitStart;
                if (waited > kProgressSummaryWaitMs)
                    break;
                // Waits only for what remains: after 4000 ms the limit is 6001. The extra 1 keeps
                // the limit above zero at exactly 10000 ms and lets the next pass exceed the
                // bound. A false result also ends the wait.
                if (!Host().WaitForEvents(kProgressSummaryWaitMs + 1 - waited))
                    break;
            }
        }
    }
    // Later draws are again held to the redraw interval.
    forcedRedraw = false;
}

void TProgressDlg::AbortClick()
{
    // Only raises the flag; the solver's loops and the wait in WaitEvent test it and stop by
    // themselves.
    UserStopFlag = true;
}

void TProgressDlg::ContinueClick()
{
    continuePressed = true;
}

} // namespace kav
