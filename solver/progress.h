// The Calculation Progress dialog as the engine drives it: which block and
// iteration are being solved, the largest residual and variable change, the
// elapsed time, the integration variables (or, during Min/Max, the function
// calls, the objective and the independent variables), and at the end a
// summary with a Continue button. The texts are decided here; the host's
// window draws them (platform::CalculationHost::ShowProgress).
#pragma once

#include "compiler/problem_model.h"
#include "platform/services.h"
#include "solver/solver_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// Redraws come at most this often unless one is forced.
constexpr std::uint32_t kProgressRedrawMs = 250;
// The summary stays up this long unless Continue is pressed.
constexpr std::uint32_t kProgressSummaryWaitMs = 10000;

// The start tick of the calculation, the tick of the last redraw and the
// finish tick (the elapsed time stops there).
inline std::uint32_t ProgressStartTick = 0;
inline std::uint32_t ProgressLastDrawTick = 0;
inline std::uint32_t ProgressFinishTick = 0;
// How many summaries the dialog has shown: a command whose calculation ended
// in one takes its end at ProgressFinishTick, not after the wait for Continue.
inline std::uint32_t ProgressSummaryCount = 0;

class TProgressDlg : public TProgressDisplay {
public:
    // Min/Max fills these before the dialog is shown.
    std::int32_t minMaxObjective = 0;          // variable number
    bool minimizing = true;
    std::int32_t functionCalls = 0;
    real objectiveValue = NotSetValue;
    std::vector<std::int32_t> independentVariables;

    platform::ProgressView view;
    bool continuePressed = false;

    // Creation: the grid of integration variables (or independent variables).
    void FormCreate();
    // Shows the dialog (unless a macro runs), which activates it.
    void Show();
    // Activation: resets the display.
    void FormActivate();
    void FormDeactivate();
    // Redraws when 250 ms passed since the last redraw, a redraw is forced,
    // or nothing was drawn since the start (after many calls without a
    // redraw, the time is looked at on every 8th call only).
    void Draw() override;
    // The summary at the end, kept up until Continue, Abort or 10 seconds.
    void WaitEvent();
    void AbortClick();
    void ContinueClick();
    // The text of a grid cell (row from 0, column 0 or 1).
    std::string GridCellText(int row, int column) const;

private:
    bool drawnSinceStart_ = false;
    std::uint32_t callsSinceDraw_ = 0;  // calls of Draw that did not redraw
    bool bringToFrontPending_ = false;
    std::string savedCaption_;
    std::int32_t gridRows_ = 0;

    void FillGrid();
    // Draw after the call count's test: the clock's.
    [[gnu::noinline]] void DrawWhenDue();
};

// The dialog of the interactive solve in progress, or none.
inline TProgressDlg* ProgressDlg = nullptr;

// "12 equations in 3 blocks": the summary of a module's solve.
std::string ProgressSummaryText(const TModuleRec& module);

} // namespace kav
