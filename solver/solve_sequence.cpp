#include "solver/solve_sequence.h"

#include "compiler/compiled_code.h"
#include "compiler/integrals.h"
#include "properties/substance.h"
#include "evaluator/interpreter.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/number_text.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "solver/blocking.h"
#include "solver/newton.h"
#include "solver/progress.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace kav {

namespace {

constexpr std::int32_t kAllBlocksFirst = -1;
constexpr std::int32_t kAllBlocksLast = 32766;

void ReleaseProgressDialog()
{
    if (!ProgressDlg)
        return;
    if (ProgressDisplay == ProgressDlg)
        ProgressDisplay = nullptr;
    delete ProgressDlg;
    ProgressDlg = nullptr;
    platform::Current().host->HideProgress();
}

} // namespace

void OpenDebugWindow(std::int32_t displayMode)
{
    if (!ChildWindows[wkDebug] && CreateDebugWindow)
        ChildWindows[wkDebug] = CreateDebugWindow();
    DebugDisplayMode = displayMode;
    DebugModule = MainModule;
    if (platform::ChildWindow* debug = ChildWindows[wkDebug]) {
        debug->Show();
        debug->Refocus();
    }
}

bool InteractiveSolve()
{
    return CurrentModule && CurrentModule->moduleNumber == 0 && CurrentTableRun <= 0 && !MinMaxRequested &&
           !UncertaintyRun;
}

namespace {

// Each variable an equation's code names, once, in the order of first use,
// until onVariable returns false; every other word that is no operand's
// payload goes to onWord.
template <typename OnVariable, typename OnWord>
void ForEachVariableOf(const std::vector<std::int32_t>& code, OnVariable onVariable, OnWord onWord)
{
    std::vector<std::int32_t> seen;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const std::int32_t w = code[i];
        onWord(w);
        if (i + 1 >= code.size() || (w != OperandVariable && w != OperandLocal && w != OperandGoto &&
                                     w != OperandNamedConstant && w != OperandImaginaryPart))
            continue;
        const std::int32_t v = code[++i];
        if (w != OperandVariable || std::find(seen.begin(), seen.end(), v) != seen.end())
            continue;
        seen.push_back(v);
        if (!onVariable(v))
            return;
    }
}

// The solver's own failures, which say what the iteration did themselves.
bool SolverOwnError(std::int32_t n)
{
    switch (n) {
    case 19: case 23: case 26: case 51: case 52: case 55: case 57: case 58: case 75: case 100: case 316:
    case 322: case 331: case 332:
        return true;
    default:
        return false;
    }
}

// An evaluation that failed on values the Newton iteration made (a property
// refused a temperature no equation gave): the message says which variables
// held iterates and what they were, as the solver's own messages name what
// the iteration did; the refusal's own text stays in front.
void NameIteratesOfFailedEquation()
{
    TModuleRec& m = *CurrentModule;
    const HEquation e = m.lastEquation;
    if (ErrorNumber <= 0 || SolverOwnError(ErrorNumber) || !e)
        return;
    std::string iterates;
    bool callsProperty = false;
    ForEachVariableOf(
        e->code,
        [&](std::int32_t v) {
            const TVariableRec* var = m.Variable(v);
            // Only an unknown of a block holds an iterate, and only once it has left its guess.
            if (var && var->listPosition > 0 && var->value != real(var->guess))
                iterates += (iterates.empty() ? "" : ", ") + var->name + " = " +
                            FormatValueText(var->Format(), var->value) +
                            (var->units.empty() ? std::string() : " " + std::string(var->units));
            return true;
        },
        [&](std::int32_t w) {
            if (w >= opTemperature && w <= opDensity)
                callsProperty = true;
        });
    // The evaluator's own faults (an overflow, a power of a negative
    // number) keep their messages; only a property's refusal is explained.
    if (iterates.empty() || !callsProperty)
        return;
    const std::string refusal = ErrorNumber == 900 ? ErrorText : LoadMessageText(ErrorNumber);
    SetErrorText(refusal + "  It arose at an iterate of the solver, not at a given value: " + iterates +
                 ".  Other guess values or limits may keep the iteration in range.");
    ErrorNumber = 100;
}

} // namespace

void SolveEquationBlocks()
{
    WarningEquation = nullptr;
    TModuleRec& m = *CurrentModule;
    if (UnknownCount(m) > kMaxVariables) {
        ErrorNumber = 26;
        return;
    }
    if (!AllocateStepVector())
        return;

    const bool interactive = InteractiveSolve();
    if (interactive && !ProgressDlg) {
        try {
            ProgressDlg = new TProgressDlg();
        } catch (const std::bad_alloc&) {
            ProgressDlg = nullptr;
        }
        if (ProgressDlg) {
            ProgressDisplay = ProgressDlg;
            ProgressDlg->FormCreate();
            ProgressDlg->Show();
        }
    }

    if (m.integrationSlotCount == 0) {
        if (ProgressDlg)
            ProgressDlg->integrationMode = false;
        SolveBlockRange(kAllBlocksFirst, kAllBlocksLast);
    } else if (StepIntegrationVariables) {
        StepIntegrationVariables();
    } else {
        SetNotHandledYet("Integrals over an integration variable", "solved");
    }
    NameIteratesOfFailedEquation();

    if (!UserStopFlag && ErrorNumber <= 0 && interactive && ProgressDlg) {
        ProgressDlg->forcedRedraw = true;
        ProgressDlg->finished = true;
        FindLargestResidual();
        ProgressDlg->Draw();
        ProgressDlg->WaitEvent();
    }

    if (interactive) {
        ReleaseProgressDialog();
        FreeSparseLists();
    }
    CurrentModule->solver.stepVector.clear();
    CurrentModule->solver.stepVector.shrink_to_fit();
}

void FindLargestResidual()
{
    TModuleRec& m = *CurrentModule;
    // Kept in a register through the walk: the module's field is written once.
    real largest = 0;
    // Records are carved in order, so that the equations of a large problem
    // lie at about equal steps in memory and their lines (the link and the
    // residual) are cold after the solve: the lines some steps ahead are
    // asked for at the last step's stride, so that their misses overlap.
    std::uintptr_t before = 0;
    for (HEquation e = m.equationList; e; e = e->next) {
        const auto here = reinterpret_cast<std::uintptr_t>(e);
        if (before != 0) {
            const std::uintptr_t ahead = here + 8 * (here - before);
            __builtin_prefetch(reinterpret_cast<const void*>(ahead), 0, 3);
            __builtin_prefetch(reinterpret_cast<const void*>(ahead + (reinterpret_cast<std::uintptr_t>(&e->next) - here)), 0, 3);
        }
        before = here;
        const real r = e->relativeResidual;
        if (std::fabs(r) > std::fabs(largest))
            largest = r;
    }
    m.largestResidual = largest;
}

namespace {

// Whether an equation's residual is no more than a change of its variables
// within the change tolerance could make: the solve stops on either test, so
// such a residual is met, however small the right-hand side it is measured
// against (a rate that is the small difference of large terms).
bool WithinChangeTolerance(HEquation e)
{
    TModuleRec& m = *CurrentModule;
    const std::int32_t errorBefore = ErrorNumber;
    const real relativeBefore = e->relativeResidual;
    const real r0 = EvaluateResidual(e);
    const real h = StopCriteria.ChangeTolerance();
    real reach = 0;
    bool ok = ErrorNumber <= 0 && std::isfinite(r0);
    if (ok)
        ForEachVariableOf(
            e->code,
            [&](std::int32_t v) {
                TVariableRec* var = m.Variable(v);
                // Table inputs and integration variables are not the solve's to change.
                if (!var || var->listPosition == -2 || var->listPosition == -3)
                    return true;
                const real x = var->value;
                var->value = x + h;
                const real up = EvaluateResidual(e);
                var->value = x - h;
                const real down = EvaluateResidual(e);
                var->value = x;
                ok = ErrorNumber <= 0 && std::isfinite(up) && std::isfinite(down);
                reach += std::fabs(up - down) / 2;
                return ok;
            },
            [](std::int32_t) {});
    EvaluateResidual(e);
    e->relativeResidual = relativeBefore;
    ErrorNumber = errorBefore;
    return ok && std::fabs(r0) <= reach;
}

} // namespace

void CheckConstrainedEquations(bool quiet)
{
    TModuleRec& m = *CurrentModule;
    const real tolerance = StopCriteria.ResidualTolerance();
    std::int32_t number = 0;
    for (HEquation e = m.equationList; e && !UserStopFlag; e = e->next) {
        m.lastEquation = e;
        ++number;
        if (!(std::fabs(e->relativeResidual) > tolerance) || WithinChangeTolerance(e))
            continue;
        ErrorNumber = 54;
        const std::string text = LoadMessageText(54);
        if (quiet)
            return;
        // Nobody can look at the Debug window of a macro run: the unmet
        // tolerance fails its line.
        if (MacroRunning && UnattendedUnmetTest)
            UnattendedUnmetTest("Equation " + std::to_string(number) +
                                " is constrained and could not be solved to the specified tolerance (relative residual " +
                                FormatValueText({nfAutomatic, 4, 0}, e->relativeResidual) + ").");
        if (ShowMessageBox(text, 3, true) == platform::MsgButton::Yes) {
            OpenDebugWindow(1);
            LastSolveSucceeded = 0;
        }
        ErrorNumber = 0;
        PendingHelpContext = 0;
        return;
    }
}

} // namespace kav
