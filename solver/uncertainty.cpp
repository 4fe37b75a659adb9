#include "solver/uncertainty.h"

#include "compiler/check_solve.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/text_utils.h"
#include "runtime/time_limit.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "solver/analysis_settings.h"
#include "solver/blocking.h"
#include "solver/newton.h"
#include "solver/progress.h"
#include "solver/single_unknown.h"
#include "solver/solve_sequence.h"
#include "solver/solve_table.h"
#include "solver/solver_state.h"
#include "tables/table_model.h"
#include "tables/table_services.h"
#include "windows/solution_view.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kav {

namespace {

TVariableRec* MainVariable(std::int32_t n) { return MainModule ? MainModule->Variable(n) : nullptr; }

std::int32_t MeasuredCount()
{
    const std::int32_t n = UncertaintySettings.MeasuredCount();
    return n < 0 ? 0 : (n > kMaxMeasuredVariables ? kMaxMeasuredVariables : n);
}

// The perturbed values of a measured value: relative steps, absolute near 0.
real StepUp(real x0) { return std::fabs(x0) > 1E-5L ? x0 * 1.00001L : x0 + 1E-5L; }
real StepDown(real x0) { return std::fabs(x0) > 1E-5L ? x0 * 0.99999L : x0 - 1E-5L; }

real AbsoluteUncertainty(const TVariableRec& v, real x0)
{
    return v.uncertaintyRelative ? v.uncertainty * x0 : real(v.uncertainty);
}

// A value the limits leave no room to move around: the derivative has no meaning.
void RefuseBand(const TVariableRec& v) { SetError(579, v.name); }

// The analysis's own progress dialog.
class UncertaintyProgress {
public:
    UncertaintyProgress()
    {
        try {
            dialog_ = new TProgressDlg();
        } catch (const std::bad_alloc&) {
            return;
        }
        ProgressDlg = dialog_;
        ProgressDisplay = dialog_;
        dialog_->FormCreate();
        dialog_->Show();
        dialog_->forcedRedraw = true;
    }
    ~UncertaintyProgress()
    {
        if (!dialog_)
            return;
        if (ProgressDisplay == dialog_)
            ProgressDisplay = nullptr;
        if (ProgressDlg == dialog_)
            ProgressDlg = nullptr;
        delete dialog_;
        platform::Current().host->HideProgress();
    }
    UncertaintyProgress(const UncertaintyProgress&) = delete;
    UncertaintyProgress& operator=(const UncertaintyProgress&) = delete;
    void Caption(const std::string& text)
    {
        if (!dialog_)
            return;
        dialog_->view.caption = text;
        dialog_->forcedRedraw = true;
        dialog_->Draw();
        dialog_->forcedRedraw = false;
    }

private:
    TProgressDlg* dialog_ = nullptr;
};

} // namespace

void ResetUncertaintyRoles()
{
    if (MainModule)
        for (std::int32_t n = 1; n <= MainModule->variableCount; ++n)
            if (TVariableRec* v = MainModule->Variable(n))
                v->uncertaintyState = kNoUncertainty;
    UncertaintySettings.SetMeasuredCount(0);
}

namespace {
// The perturbed point being solved (" at x = 10.0001"), empty at the nominal values.
std::string perturbedPoint;
} // namespace

void ReportUncertaintyError()
{
    // The windows behind the box draw the values the failing solve left.
    if (!UncertaintyTableRun)
        NoteResults(ResultsKind::LastIteration, perturbedPoint);
    const HEquation e = CurrentModule ? CurrentModule->lastEquation : nullptr;
    if (e)
        ReportEquationError(ErrorNumber, e->start, e->end, e->place);
    else
        ReportEquationError(ErrorNumber, 0, 0, 0);
}

void SolveForUncertainty()
{
    if (ErrorNumber > 0)
        return;
    CurrentTableRun = 0;
    CurrentModule = MainModule;
    SolveEquationBlocks();
    if (ErrorNumber > 0)
        ReportUncertaintyError();
    else
        LastSolveSucceeded = 1;
}

void UseValuesAsGuesses()
{
    if (TVariableRec* v = MainVariable(UncertaintySettings.CalculatedVariable()))
        v->guess = v->value;
    for (std::int32_t k = 1; k <= MeasuredCount(); ++k)
        if (TVariableRec* v = MainVariable(UncertaintySettings.MeasuredVariable(k)))
            v->guess = v->value;
}

TUncertaintyLists UncertaintyCandidates(bool tableForm)
{
    TUncertaintyLists lists;
    if (!MainModule)
        return lists;
    CurrentModule = MainModule;
    TModuleRec& m = *MainModule;
    if (tableForm) {
        if (const TTableWindow* w = TableWindowOf(tkParametric))
            for (const auto& c : w->Columns()) {
                if (!m.Variable(c->VarIndex))
                    continue;
                (c->Flag(FirstRunToSolve) != 0 ? lists.measured : lists.calculated).push_back(c->VarIndex);
            }
    } else {
        SolveOneUnknownPass();
        ErrorNumber = 0;
        for (std::int16_t n : m.firstUseList)
            if (const TVariableRec* v = m.Variable(n))
                (v->listPosition != -1 ? lists.calculated : lists.measured).push_back(n);
    }
    for (std::size_t i = 0; i < lists.calculated.size(); ++i)
        if (m.Variable(lists.calculated[i])->uncertaintyState == 0) {
            lists.calculatedSelected = static_cast<std::int32_t>(i);
            break;
        }
    for (std::int32_t n : lists.measured) {
        const std::int16_t state = m.Variable(n)->uncertaintyState;
        lists.measuredSelected.push_back(state >= 1 && state <= kMaxMeasuredVariables);
    }
    return lists;
}

void MarkMeasuredVariables(const std::vector<std::pair<std::int32_t, std::int32_t>>& selected)
{
    ResetUncertaintyRoles();
    std::int32_t count = 0;
    for (const auto& [variable, position] : selected) {
        if (count >= kMaxMeasuredVariables)
            break;
        TVariableRec* v = MainVariable(variable);
        if (!v)
            continue;
        ++count;
        UncertaintySettings.SetMeasuredVariable(count, variable);
        v->uncertaintyState = static_cast<std::int16_t>(position + 1);
    }
    UncertaintySettings.SetMeasuredCount(count);
}

UncertaintyRoles AssignUncertaintyRoles(std::int32_t calculated,
                                        const std::vector<std::pair<std::int32_t, std::int32_t>>& selected)
{
    ResetUncertaintyRoles();
    UncertaintySettings.SetCalculatedVariable(calculated);
    if (TVariableRec* v = MainVariable(calculated))
        v->uncertaintyState = 0;
    std::int32_t count = 0;
    for (const auto& [variable, position] : selected) {
        ++count;
        if (count > kMaxMeasuredVariables) {
            ShowMessageBox("Uncertainty analysis is limited to a maximum of " + std::to_string(kMaxMeasuredVariables) +
                               " measured variables.",
                           1, true);
            return UncertaintyRoles::TooMany;
        }
        TVariableRec* v = MainVariable(variable);
        if (!v)
            continue;
        UncertaintySettings.SetMeasuredVariable(count, variable);
        UncertaintySettings.SetMeasuredCount(count);
        if (UncertaintyMissing(*v)) {
            const bool yes = ShowMessageBox("The uncertainty for each measured variable must be specified.  Do you wish to "
                                            "do that now?",
                                            5, true) == platform::MsgButton::Yes;
            return yes ? UncertaintyRoles::NoUncertaintyOffered : UncertaintyRoles::NoUncertainty;
        }
        v->uncertaintyState = static_cast<std::int16_t>(position + 1);
    }
    return UncertaintyRoles::Assigned;
}

void PropagateUncertainty()
{
    // The settings dialog that started the propagation waited on the person.
    ResumeCalculationClock();
    // The solves below go on from the solve before the dialog, and so does
    // their time limit.
    const TimeLimitScope timeLimit;
    ResumeSolveTimeLimit();
    if (!MainModule)
        return;
    CurrentModule = MainModule;
    LastSolveSucceeded = 0;
    UncertaintyResults.shown = false;
    perturbedPoint.clear();
    const std::uint32_t resultsBefore = ResultsNumber;
    TVariableRec* calculated = MainVariable(UncertaintySettings.CalculatedVariable());
    if (!calculated)
        return;
    CheckGuessesInLimits();
    if (ErrorNumber <= 0) {
        CurrentModule = MainModule;
        BlockAllEquationSets();
    }
    CurrentModule = MainModule;
    if (ErrorNumber > 0) {
        ReportUncertaintyError();
        return;
    }
    std::vector<real> partials;
    real sum = 0;
    {
        UncertaintyProgress progress;
        SolveForUncertainty();
        // Derivatives around a solution that was not found mean nothing.
        if (ErrorNumber <= 0) {
            const real y0 = calculated->value;
            UseValuesAsGuesses();
            for (std::int32_t k = 1; k <= MeasuredCount() && ErrorNumber <= 0; ++k) {
                TVariableRec* v = MainVariable(UncertaintySettings.MeasuredVariable(k));
                if (!v)
                    continue;
                const std::int32_t number = UncertaintySettings.MeasuredVariable(k);
                const real x0 = v->value;
                bool moved = false;
                real up = StepUp(x0);
                ClampToVariableLimits(number, up, moved);
                v->value = up;
                progress.Caption("Calculating Partial Derivatives");
                perturbedPoint = " at " + v->name + " = " + FormatValueText(v->Format(), up);
                SolveForUncertainty();
                const real yUp = calculated->value;
                real down = StepDown(x0);
                ClampToVariableLimits(number, down, moved);
                v->value = down;
                perturbedPoint = " at " + v->name + " = " + FormatValueText(v->Format(), down);
                SolveForUncertainty();
                perturbedPoint.clear();
                const real yDown = calculated->value;
                v->value = x0;
                if (ErrorNumber > 0)
                    break;
                if (up == down) {
                    RefuseBand(*v);
                    ReportUncertaintyError();
                    break;
                }
                const real partial = (yUp - yDown) / (up - down);
                UncertaintySettings.SetPartialDerivative(k, partial);
                partials.push_back(partial);
                const real u = AbsoluteUncertainty(*v, x0);
                sum += (partial * u) * (partial * u);
            }
            // The other unknowns hold the last perturbed solve: solve once
            // more at the nominal values.
            if (ErrorNumber <= 0)
                SolveForUncertainty();
            calculated->value = y0;
        }
    }
    CalculationEndTick = platform::Current().clock->TickCount();
    CalculationEndTick -= PersonWaitWithin(CalculationStartTick, CalculationEndTick);
    FreeSparseLists();
    CurrentModule = MainModule;
    if (ErrorNumber > 0) {
        LastSolveSucceeded = 0;
        return;
    }
    calculated->uncertainty = std::sqrt(sum);
    calculated->uncertaintyRelative = 0;
    NoteResults(ResultsKind::Solution, {}, LoadMessageText(537) + calculated->name);
    // What the propagation adds belongs to the solution just noted (noting
    // it forgot any earlier analysis).
    UncertaintyResults.shown = true;
    UncertaintyResults.calculated = UncertaintySettings.CalculatedVariable();
    UncertaintyResults.measured.clear();
    for (std::int32_t k = 1; k <= MeasuredCount(); ++k)
        UncertaintyResults.measured.push_back(UncertaintySettings.MeasuredVariable(k));
    UncertaintyResults.partials = partials;
    TellResultsChanged();
    KeepArraysWithResults(resultsBefore);
}

void PropagateRunUncertainty(std::int32_t run)
{
    // A run whose solve failed has no uncertainty.
    if (ErrorNumber > 0 || !MainModule)
        return;
    CurrentModule = MainModule;
    TVariableRec* calculated = MainVariable(UncertaintySettings.CalculatedVariable());
    if (!calculated)
        return;
    const real y0 = calculated->value;
    real sum = 0;
    for (std::int32_t k = 1; k <= MeasuredCount(); ++k) {
        const std::int32_t number = UncertaintySettings.MeasuredVariable(k);
        TVariableRec* v = MainVariable(number);
        if (!v)
            continue;
        const real x0 = v->value;
        bool moved = false;
        real up = StepUp(x0);
        ClampToVariableLimits(number, up, moved);
        v->value = up;
        if (moved) {
            RefuseBand(*v);
            return;
        }
        SolveEquationBlocks();
        const real yUp = calculated->value;
        real down = StepDown(x0);
        ClampToVariableLimits(number, down, moved);
        v->value = down;
        if (moved) {
            RefuseBand(*v);
            return;
        }
        if (ErrorNumber <= 0)
            SolveEquationBlocks();
        const real yDown = calculated->value;
        v->value = x0;
        if (ErrorNumber > 0)
            return;
        const real partial = (yUp - yDown) / (up - down);
        UncertaintySettings.SetPartialDerivative(k, partial);
        const real u = AbsoluteUncertainty(*v, x0);
        sum += (partial * u) * (partial * u);
    }
    // The row shows the nominal solution, not the last perturbed one.
    SolveEquationBlocks();
    if (ErrorNumber > 0)
        return;
    calculated->value = y0;
    calculated->uncertainty = std::sqrt(sum);
    calculated->uncertaintyRelative = 0;
    if (TTableWindow* w = TableWindowOf(tkParametric))
        if (run >= 1 && static_cast<std::size_t>(run) <= w->RunUncertainties.size())
            w->RunUncertainties[static_cast<std::size_t>(run - 1)] = calculated->uncertainty;
}

void RunUncertaintyTable()
{
    TTableWindow* w = TableWindowOf(tkParametric);
    if (!w) {
        SetError(304);
        return;
    }
    std::size_t rows = 0;
    for (const auto& c : w->Columns())
        rows = std::max(rows, c->Values.size());
    w->RunUncertainties.assign(std::max<std::size_t>(rows, static_cast<std::size_t>(w->Current().Rows) + 2), NotSetValue);
    TableUncertaintyDisplay = true;
    ComputeRunUncertainty = PropagateRunUncertainty;
    DoSolveTableCommand(FirstRunToSolve, LastRunToSolve);
    if (TTableWindow* p = TableWindowOf(tkParametric))
        p->Repaint();
}

// ---------------------------------------------------------------- the grid

bool UncertaintyMissing(const TVariableRec& v)
{
    return std::isnan(v.uncertainty) || v.uncertainty >= NotSetValue;
}

std::string MeasuredCellText(const TVariableRec& v, int column)
{
    switch (column) {
    case 0:
        return v.name;
    case 1:
        return FormatValueText(v.Format(), v.value);
    case 2:
        return v.units;
    case 3:
        if (v.uncertaintyRelative)
            return {};
        return UncertaintyMissing(v) ? "unspecified" : FormatValueText(v.Format(), v.uncertainty);
    case 4:
        if (!v.uncertaintyRelative)
            return {};
        return UncertaintyMissing(v) ? "unspecified" : FormatValueText({nfAutomatic, 3, 0}, v.uncertainty);
    default:
        return {};
    }
}

std::string MeasuredEditText(const TVariableRec& v, int column)
{
    if (column == 2)
        return v.units;
    if (column == 3 || column == 4)
        return UncertaintyMissing(v) ? "unspecified" : FormatValueText(v.Format(), v.uncertainty);
    return {};
}

bool SetMeasuredEditText(TVariableRec& v, int column, const std::string& text)
{
    if (column == 2) {
        v.units = text.substr(0, kMaxNameLength);
        v.unitsAutomatic = 0;
        return true;
    }
    if (column != 3 && column != 4)
        return true;
    std::string t = text;
    RemoveBlanks(t);
    if (t.empty() || t == "unspecified")
        return true;
    real value = 0;
    if (TextToExtended(t, value) != 0) {
        SoundBeep();
        return false;
    }
    v.uncertainty = value;
    return true;
}

void SwitchUncertaintyKind(TVariableRec& v, int column)
{
    const bool set = !UncertaintyMissing(v);
    if (column == 3 && v.uncertaintyRelative) {
        v.uncertaintyRelative = 0;
        if (set)
            v.uncertainty *= v.value;
    } else if (column == 4 && !v.uncertaintyRelative) {
        v.uncertaintyRelative = 1;
        if (set && v.value != 0)
            v.uncertainty /= v.value;
    }
}

} // namespace kav
