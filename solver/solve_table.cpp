#include "solver/solve_table.h"

#include "compiler/check_solve.h"
#include "compiler/compile_summary.h"
#include "compiler/integrals.h"
#include "compiler/variable_table.h"
#include "evaluator/warnings.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/text_encoding.h"
#include "runtime/time_limit.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "solver/blocking.h"
#include "solver/minmax.h"
#include "solver/progress.h"
#include "solver/single_unknown.h"
#include "solver/solve_sequence.h"
#include "solver/solver_state.h"
#include "tables/table_model.h"
#include "tables/value_budget.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace kav {

namespace {

// The state of the module after the single-unknown pass without table
// inputs: every run starts from it.
struct RunStartState {
    std::vector<std::int16_t> unknowns;
    std::vector<std::int16_t> positions;  // each unknown's list position
    std::int16_t equationCount = 0;
    std::vector<std::uint8_t> solvedSingly;
};

bool compileFailed = false;
// The runs ended well enough to build the Arrays table from the last one.
bool arraysBuilt = false;
// The last run the loop started (below the first run: none started).
std::int32_t runReached = 0;

// A run whose equations and unknowns do not balance: the text stands in
// ErrorText and the user may open the Debug window.
constexpr std::int32_t kUnbalancedRun = 1000;

TTableWindow* Parametric() { return TableWindowOf(tkParametric); }

void SaveRunStartState(RunStartState& s)
{
    const TModuleRec& m = *CurrentModule;
    s.unknowns = m.unknownsList;
    s.positions.clear();
    for (std::int16_t v : s.unknowns) {
        const TVariableRec* var = m.Variable(v);
        s.positions.push_back(var ? var->listPosition : 0);
    }
    s.equationCount = m.equationCount;
    s.solvedSingly.clear();
    for (HEquation e = m.equationList; e && s.solvedSingly.size() < static_cast<std::size_t>(kMaxVariables); e = e->next)
        s.solvedSingly.push_back(e->solvedSingly);
}

void RestoreRunStartState(const RunStartState& s)
{
    if (ErrorNumber > 0)
        return;
    TModuleRec& m = *CurrentModule;
    m.unknownsList = s.unknowns;
    for (std::size_t k = 0; k < s.unknowns.size(); ++k)
        if (TVariableRec* var = m.Variable(s.unknowns[k]))
            var->listPosition = s.positions[k];
    m.equationCount = s.equationCount;
    std::size_t i = 0;
    for (HEquation e = m.equationList; e && i < s.solvedSingly.size(); e = e->next)
        e->solvedSingly = s.solvedSingly[i++];
}

// The unknowns of a run as it starts, with the values they start from (their guesses).
struct RunStartValues {
    std::vector<std::int16_t> variables;
    std::vector<real> values;
};

RunStartValues NoteRunStartValues(TModuleRec& m)
{
    RunStartValues start;
    start.variables = m.unknownsList;
    start.values.reserve(start.variables.size());
    for (std::int16_t v : start.variables) {
        const TVariableRec* var = m.Variable(v);
        start.values.push_back(var ? var->value : NotSetValue);
    }
    return start;
}

// After a run failed in its own solve: an unknown that is still one (not
// found alone), that lies in the block the run stopped in or after it (any
// unknown when it stopped before its blocks, failedBlock 0), and that still
// holds the guess it started from was not reached: it holds no value of the
// run, not a number the run never computed.
void ForgetValuesNotReached(TModuleRec& m, const RunStartValues& start, std::int32_t failedBlock)
{
    for (std::size_t k = 0; k < start.variables.size(); ++k) {
        TVariableRec* var = m.Variable(start.variables[k]);
        if (!var || var->listPosition <= 0 || var->value != start.values[k])
            continue;
        if (failedBlock > 0 && var->blockNumber < failedBlock)
            continue;
        var->value = NotSetValue;
    }
}

bool ParametricInputFlag(std::int32_t row, std::int32_t column)
{
    const TTableWindow* w = Parametric();
    const TTableColumnRec* c = w ? w->Current().Column(column) : nullptr;
    return c && c->Flag(row) != 0;
}

void ApplyRunInputs(std::int32_t run, std::int32_t& inputs)
{
    TModuleRec& m = *CurrentModule;
    for (std::int32_t s = 1; s <= m.integrationSlotCount && s <= kMaxIntegrationSlots; ++s)
        if (TVariableRec* v = m.Variable(m.integrationSlots[static_cast<std::size_t>(s)].variable))
            v->listPosition = -3;
    ErrorNumber = 0;
    PendingHelpContext = 0;
    inputs = 0;
    const TTableWindow* w = Parametric();
    if (!w)
        return;
    for (std::int32_t c = 1; c <= TableColumnCounts[tkParametric] && ErrorNumber <= 0; ++c) {
        const TTableColumnRec* column = w->Current().Column(c);
        if (!column || column->Flag(run) == 0)
            continue;
        real value = w->GetMyCell(0, run, c, column->IsString ? 1 : 0);
        TVariableRec* v = m.Variable(column->VarIndex);
        if (ErrorNumber > 0 || !CheckFiniteValue(value)) {
            SetError(45, std::to_string(run), std::to_string(c));
        } else if (!v) {
            continue;
        } else if (v->listPosition == -3) {
            SetError(309, v->name);
        } else if (v->listPosition == -1) {
            SetError(44, "Run " + std::to_string(run) + ": " + v->name);
        } else {
            v->value = value;
            v->listPosition = -2;
            RemoveVariableFromModuleList(column->VarIndex);
            ++inputs;
            continue;
        }
        m.lastEquation = nullptr;
    }
}

// Why a run has more unknowns than equations when the table is the cause:
// the columns that other runs give a value and this run leaves empty
// (" P (column 1) is empty in this run but set in other runs.  "), or
// nothing when there are none.
std::string EmptyInputsText(std::int32_t run)
{
    const TTableWindow* w = Parametric();
    if (!w)
        return {};
    const TTableRec& t = w->Current();
    std::vector<std::string> empty;
    std::size_t more = 0;
    for (const auto& column : t.ColumnList) {
        if (column->Flag(run) != 0 || column->Value(run) != NotSetValue)
            continue;
        bool setElsewhere = false;
        for (std::int32_t r = 1; r <= t.Rows && !setElsewhere; ++r)
            setElsewhere = r != run && column->Flag(r) != 0;
        if (!setElsewhere)
            continue;
        // Three names say enough; the message has room for no more.
        if (empty.size() == 3) {
            ++more;
            continue;
        }
        empty.push_back(column->Name + " (column " + std::to_string(column->ColumnNumber) + ")");
    }
    if (empty.empty())
        return {};
    std::string names = empty.front();
    for (std::size_t k = 1; k < empty.size(); ++k)
        names += (k + 1 == empty.size() && more == 0 ? " and " : ", ") + empty[k];
    if (more > 0)
        names += " and " + std::to_string(more) + (more == 1 ? " other" : " others");
    return names + (empty.size() + more == 1 ? " is" : " are") + " empty in this run but set in other runs.  ";
}

// Table-based integrals read their integration variable's column.
bool PrepareTableIntegrals()
{
    TModuleRec& m = *CurrentModule;
    for (HEquation e = m.equationList; e; e = e->next)
        for (TIntegralRec* I = e->integrals; I; I = I->next) {
            if (!I->tableBased)
                continue;
            I->column = FindParametricColumn(I->variable);
            I->columnRecord = I->column > 0 ? Parametric()->Current().Column(I->column) : nullptr;
            I->sum = 0;
            I->step = 0;
            I->previousIntegrand = 0;
            I->currentIntegrand = 0;
            I->steps = 0;
            if (I->column == 0) {
                PendingHelpContext = 107;
                const TVariableRec* v = m.Variable(I->variable);
                SetError(71, v ? v->name : std::string());
                m.lastEquation = e;
                return false;
            }
        }
    return true;
}

// copyRoom: what the budget of the tables still has for the Integral
// table's copies of its runs; counted once, at the first run's copy, when
// the table has its rows (nothing else grows while the runs are solved), as
// the budget walks every table and plot; -1 until then.
void AdvanceTableIntegrals(std::int64_t& copyRoom)
{
    for (HEquation e = CurrentModule->equationList; e; e = e->next)
        for (TIntegralRec* I = e->integrals; I; I = I->next)
            if (I->tableBased) {
                AccumulateIntegralStep(*I);
                I->previousIntegrand = I->currentIntegrand;
            }
    if (TTableWindow* integral = TableWindowOf(tkIntegral)) {
        integral->SyncIntegralTable();
        // A run's copy that the budget of the tables cannot take is not made,
        // as one that memory cannot hold: its run gets no tab.
        if (copyRoom < 0)
            copyRoom = ValuesLeft();
        std::int64_t needed = 0;
        for (const auto& c : integral->Columns())
            needed += static_cast<std::int64_t>(c->Values.size());
        if (needed > copyRoom)
            return;
        copyRoom -= needed;
        try {
            for (auto& c : integral->Columns())
                c->RunSnapshots.push_back(c->Values);
        } catch (const std::bad_alloc&) {
        }
    }
}

void SaveModuleGuesses()
{
    for (TModuleRec* m : ModuleList) {
        if (!m)
            continue;
        try {
            m->savedGuesses.clear();
            for (std::int16_t v : m->firstUseList) {
                const TVariableRec* var = m->Variable(v);
                m->savedGuesses.push_back(var ? real(var->guess) : NotSetValue);
            }
            m->savedGuessSize = static_cast<std::int32_t>(m->savedGuesses.size()) * 10;
        } catch (const std::bad_alloc&) {
            m->savedGuesses.clear();
            m->savedGuessSize = 0;
        }
    }
}

void RestoreModuleGuesses()
{
    for (TModuleRec* m : ModuleList) {
        if (!m || m->savedGuessSize == 0)
            continue;
        for (std::size_t k = 0; k < m->firstUseList.size() && k < m->savedGuesses.size(); ++k)
            if (TVariableRec* var = m->Variable(m->firstUseList[k]))
                var->guess = m->savedGuesses[k];
        m->savedGuesses.clear();
        m->savedGuesses.shrink_to_fit();
        m->savedGuessSize = 0;
    }
}

void SetGuessesToValues()
{
    for (TModuleRec* m : ModuleList)
        if (m)
            for (std::int16_t v : m->firstUseList)
                if (TVariableRec* var = m->Variable(v))
                    var->guess = var->value;
}

// Whether the later runs may reuse the first run's blocking.
bool MustReblock(std::int32_t firstRun, std::int32_t lastRun)
{
    if (IsControlKeyDown())
        return true;
    for (std::int32_t c = 1; c <= TableColumnCounts[tkParametric]; ++c) {
        const bool first = ParametricInputFlag(firstRun, c);
        for (std::int32_t r = firstRun + 1; r <= lastRun; ++r)
            if (ParametricInputFlag(r, c) != first)
                return true;
    }
    return false;
}

// Every run is listed: a list too long for a message gives way in its middle
// there ("1 2 3 ... 4998 4999"), never drops its last runs unseen.
void AppendRun(std::string& list, std::int32_t run)
{
    list += std::to_string(run) + " ";
}

class TableProgress {
public:
    explicit TableProgress(const std::string& caption)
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
        dialog_->view.caption = caption;
    }
    ~TableProgress() { Release(); }
    void Redraw()
    {
        if (dialog_) {
            dialog_->forcedRedraw = true;
            dialog_->Draw();
        }
    }
    void Hide() { platform::Current().host->HideProgress(); }
    void ShowAgain()
    {
        if (dialog_ && !MacroRunning)
            dialog_->Show();
    }
    void Release()
    {
        if (!dialog_)
            return;
        if (ProgressDisplay == dialog_)
            ProgressDisplay = nullptr;
        if (ProgressDlg == dialog_)
            ProgressDlg = nullptr;
        delete dialog_;
        dialog_ = nullptr;
        platform::Current().host->HideProgress();
    }

private:
    TProgressDlg* dialog_ = nullptr;
};

} // namespace

std::int32_t FindParametricColumn(std::int32_t variable)
{
    const TTableWindow* w = Parametric();
    if (!w)
        return 0;
    std::int32_t position = 0;
    for (const auto& c : w->Columns()) {
        ++position;
        if (c->VarIndex == variable)
            return position;
    }
    return 0;
}

void WriteRunResults(std::int32_t run)
{
    TTableWindow* w = Parametric();
    if (!w)
        return;
    const TModuleRec& m = *CurrentModule;
    for (const auto& c : w->Columns()) {
        const TVariableRec* v = m.Variable(c->VarIndex);
        if (v && v->listPosition != 0)
            w->SetmyCell(0, -1, v->value, run, c->ColumnNumber, 0);
    }
}

void RunTableRows(std::int32_t firstRun, std::int32_t lastRun)
{
    // The table's time limit runs from its first run to its last.
    const TimeLimitScope timeLimit;
    TTableWindow* w = Parametric();
    if (!w) {
        SetError(304);
        return;
    }
    // 1. Compile once, without solving.
    CurrentTableRun = firstRun;
    std::int32_t run = firstRun - 1;
    runReached = run;
    CheckOnlyMode = true;
    CompileAndSolveEquations(false, false);
    CheckOnlyMode = false;
    if (ErrorNumber > 0 || !ProblemCompiled) {
        if (MainModule)
            MainModule->lastEquation = nullptr;
        compileFailed = true;
        return;
    }
    w = Parametric();
    if (!w) {
        SetError(304);
        return;
    }
    CurrentModule = MainModule;
    TModuleRec& m = *CurrentModule;

    TableRunBlockings = 0;
    // 2.
    if (!PrepareTableIntegrals())
        return;
    // 3., 5.
    SaveModuleGuesses();
    // A solve like any other: it ends at the time limit (the runs' clock
    // starts afresh below).
    StartSolveClock();
    SolveOneUnknownPass();
    RunStartState start;
    SaveRunStartState(start);

    // 6.
    UserStopFlag = false;
    for (std::int32_t r = firstRun; r <= lastRun; ++r)
        w->ClearTableRun(r);
    StartSolveClock();
    ProgressStartTick = ProgressLastDrawTick = platform::Current().clock->TickCount();
    std::string warningRuns, constrainedRuns;
    bool warningRunsSet = false, constrainedRunsSet = false;
    m.BlockCount = 0;
    m.firstBlock = 0;
    bool reblock = true;
    // What the results windows showed (a run of an earlier command) is not
    // what the variables hold from here on: until the command ends with its
    // own runs, they show no calculation.
    ClearResults();

    // 7.
    std::string caption = "Table Solution Progress";
    if (MinMaxRequested) {
        caption = "Table Optimization Progress";
    } else if (!UncertaintyTableRun && RunIntegralTableDirective && ErrorNumber <= 0) {
        RunIntegralTableDirective();
        if (ErrorNumber <= 0)
            if (TTableWindow* integral = TableWindowOf(tkIntegral))
                for (auto& c : integral->Columns())
                    c->RunSnapshots.clear();
    }

    // 8.
    TableProgress progress(caption);
    std::int64_t integralCopyRoom = -1;

    // 9.
    while (run < lastRun && !UserStopFlag && ErrorNumber <= 0) {
        ++run;
        runReached = run;
        CurrentTableRun = run;
        MinMaxStopPoint.clear();
        progress.Redraw();
        CheckForUserBreak();
        if (ErrorNumber > 0)
            break;

        RestoreRunStartState(start);
        std::int32_t inputs = 0;
        ApplyRunInputs(run, inputs);

        for (std::int16_t v : std::vector<std::int16_t>(m.unknownsList))
            if (ErrorNumber <= 0)
                CheckVariableGuessInLimits(v);
        // What the run is to find, from its guesses: a run that fails tells
        // what it did not reach from what it did.
        RunStartValues startValues;
        if (ErrorNumber <= 0)
            startValues = NoteRunStartValues(m);
        bool blocksEntered = false, runSolveFailed = false;

        if (ErrorNumber < 1) {
            std::int32_t slots = 0;
            SetupIntegrationVariables(slots);
            for (std::int32_t s = 1; s <= slots; ++s)
                RemoveVariableFromModuleList(m.integrationSlots[static_cast<std::size_t>(s)].variable);
            if (!MinMaxRequested && UnknownCount(m) != m.equationCount) {
                ErrorNumber = kUnbalancedRun;
                // With more unknowns than equations, an input this run lacks
                // is the likely cause: it is named.
                SetErrorText("Error in Run " + std::to_string(run) + ": " + MakeCompileSummary(MainModule, inputs) +
                             (UnknownCount(m) > m.equationCount ? EmptyInputsText(run) : std::string()));
                m.lastEquation = nullptr;
            }
            if (CurrentModule == MainModule && ErrorNumber <= 0) {
                SolveOneUnknownPass();
                runSolveFailed = ErrorNumber > 0;
            }
        }

        bool blockingFailed = false;
        if (ErrorNumber < 1 && UnknownCount(m) > 0) {
            CheckGuessesInLimits();
            if (MinMaxRequested) {
                m.firstBlock = 0;
                DoMinMax();
            } else if (ErrorNumber < 1) {
                if (reblock) {
                    ++TableRunBlockings;
                    BlockAllEquationSets();
                }
                if (ErrorNumber > 0) {
                    blockingFailed = true;
                } else {
                    for (;;) {
                        blocksEntered = true;
                        CurrentBlockNumber = 0;
                        SolveEquationBlocks();
                        runSolveFailed = ErrorNumber > 0;
                        if (UncertaintyTableRun && ComputeRunUncertainty)
                            ComputeRunUncertainty(run);
                        if (ErrorNumber != 57)
                            break;
                        const std::string text = "Run " + std::to_string(run) + LoadMessageText(57).substr(11);
                        progress.Hide();
                        platform::Current().host->SetBusyCursor(platform::BusyCursor::Normal);
                        if (ShowMessageBox(text, 2, true) == platform::MsgButton::OK) {
                            ErrorNumber = 0;
                            UpdateGuessesFromValues(-1, -1);
                            progress.ShowAgain();
                        } else {
                            ErrorNumber = 58;
                            break;
                        }
                    }
                }
            }
        }
        if (runSolveFailed && ErrorNumber > 0)
            ForgetValuesNotReached(m, startValues, blocksEntered ? CurrentBlockNumber : 0);
        if (blockingFailed) {
            UserStopFlag = true;
            break;
        }

        // 6.-8.
        if (ErrorNumber < 0 && TableStopOnWarning) {
            UserStopFlag = true;
            ErrorNumber = -ErrorNumber;
            WriteRunResults(run);
        }
        if (!UserStopFlag && ErrorNumber < 1) {
            if (ErrorNumber < 0) {
                AppendRun(warningRuns, run);
                warningRunsSet = true;
            } else {
                CheckConstrainedEquations(true);
                if (ErrorNumber > 0) {
                    AppendRun(constrainedRuns, run);
                    constrainedRunsSet = true;
                    ErrorNumber = 0;
                }
            }
            WriteRunResults(run);
            AdvanceTableIntegrals(integralCopyRoom);
            if (TableUpdateGuesses)
                SetGuessesToValues();
        }
        if (ErrorNumber > 0)
            UserStopFlag = true;
        // 9. The first run tells whether its blocking serves them all.
        if (run == firstRun)
            reblock = MustReblock(firstRun, lastRun);
        // 10.
        if (DoExportDirective && !ExportDirectiveList.empty()) {
            // The export runs after every run; a failure of its own stops the
            // command, but never hides the run's own error.
            const std::int32_t before = ErrorNumber;
            if (before > 0)
                ErrorNumber = 0;
            DoExportDirective(run);
            if (ErrorNumber > 0)
                UserStopFlag = true;
            if (before > 0 || ErrorNumber <= 0)
                ErrorNumber = before;
        }
    }

    // 10. The closing steps, whatever ended the loop.
    if (SaveLookupPending && ErrorNumber <= 0 && DoSaveLookupDirective)
        DoSaveLookupDirective();
    if (TTableWindow* integral = TableWindowOf(tkIntegral)) {
        integral->IntegralFirstRun = firstRun;
        integral->IntegralTabs.clear();
        // A tab for each run whose copy was kept (all of them, unless the
        // budget of the tables or memory ran out).
        std::int32_t last = run;
        if (!integral->Columns().empty() && !integral->Columns().front()->RunSnapshots.empty())
            last = std::min<std::int64_t>(
                run, firstRun - 1 + static_cast<std::int64_t>(integral->Columns().front()->RunSnapshots.size()));
        for (std::int32_t n = firstRun; n <= last; ++n)
            integral->IntegralTabs.push_back("Run " + std::to_string(n));
        if (!integral->IntegralTabs.empty())
            integral->SelectTable(static_cast<std::int32_t>(integral->IntegralTabs.size()));
        integral->Reset();
    }
    RestoreModuleGuesses();
    if (TTableWindow* p = Parametric())
        for (std::int32_t c = 1; c <= TableColumnCounts[tkParametric]; ++c)
            p->FillSumAvg(c);
    platform::Current().host->SetBusyCursor(platform::BusyCursor::Normal);
    arraysBuilt = ErrorNumber <= 0 && BuildArraysTable;
    if (arraysBuilt)
        BuildArraysTable(false);
    // A run that failed outright is reported as that failure; the warnings of
    // earlier runs do not hide it.
    if (warningRunsSet && Preferences.DisplayWarningMessages() && ErrorNumber <= 0) {
        SetError(335, warningRuns);
    } else if (ErrorNumber <= 0 && constrainedRunsSet) {
        SetError(46, constrainedRuns);
        const HEquation e = m.lastEquation;
        ReportEquationError(46, e ? e->start : 0, e ? e->end : 0, e ? e->place : 0);
        ErrorNumber = 0;
    }
    progress.Release();
}

void DoSolveTableCommand(std::int32_t firstRun, std::int32_t lastRun, const std::string& macroLine)
{
    platform::CalculationHost& host = *platform::Current().host;
    host.SetBusyCursor(platform::BusyCursor::Hourglass);
    compileFailed = false;
    if (!MinMaxRequested && !UncertaintyTableRun)
        UseDiagramInputs = TableUseDiagramInputs;
    arraysBuilt = false;
    RunTableRows(firstRun, lastRun);
    FreeSparseLists();
    ProgressFinishTick = platform::Current().clock->TickCount();
    // What the variables hold: the solution of the last run, or the values
    // the failing run left (a search's point with it); nothing when no run
    // started. A failed compile said so itself.
    const std::string run = " of Run " + std::to_string(runReached);
    if (!compileFailed) {
        const bool failed = (ErrorNumber > 0 && ErrorNumber != 335) || UserStopFlag;
        if (runReached < firstRun)
            ClearResults();
        else if (failed)
            NoteResults(ResultsKind::LastIteration, run + (MinMaxRequested ? MinMaxStopPoint : std::string()));
        else
            NoteResults(ResultsKind::Solution, run);
        if (arraysBuilt)
            KeepArraysWithResults(kAnyResults);
    }
    // A command that failed is not recorded: its line would not replay.
    if (!macroLine.empty() && ErrorNumber <= 0 && MacroRecording && AppendMacroLine)
        AppendMacroLine(macroLine);
    if (ErrorNumber != 0 && !compileFailed) {
        if (ErrorNumber == kUnbalancedRun) {
            if (MacroRunning) {
                ErrorNumber = 100;
            } else {
                host.SetBusyCursor(platform::BusyCursor::Normal);
                const bool debug = ShowMessageBox(ErrorText + LoadMessageText(47), 3, true) == platform::MsgButton::Yes;
                ErrorNumber = 0;
                if (debug) {
                    BlockAllEquationSets();
                    if (ErrorNumber <= 0) {
                        DebugOpenedFromSummary = true;
                        OpenDebugWindow(0);
                    }
                }
            }
        } else {
            // The error names the run it stopped; texts that already do keep theirs.
            const std::int32_t number = ErrorNumber;
            const bool worded = number == 100 || number == 900;
            std::string text = worded ? ErrorText : LoadMessageText(std::abs(number));
            const bool named = UpperCase(text).find("RUN " + std::to_string(runReached)) != std::string::npos;
            if (runReached >= firstRun && !named && !text.empty() && number != 58 && number != 75 && number != 900) {
                SetErrorText("Run " + std::to_string(runReached) + ": " + text);
                ErrorNumber = 100;
            }
            const HEquation e = CurrentModule ? CurrentModule->lastEquation : nullptr;
            if (e)
                ReportEquationError(ErrorNumber, e->start, e->end, e->place);
            else
                ReportEquationError(ErrorNumber, 0, 0, 0);
            ErrorNumber = number;
        }
    } else {
        for (int kind : {wkSolution, wkResiduals})
            if (platform::ChildWindow* c = ChildWindows[static_cast<std::size_t>(kind)]; c && c->Shown())
                c->Show();
    }
    LastSolveSucceeded = 1;
    IterationValuesLeft = 1;
    if (ErrorNumber == 0) {
        if (TTableWindow* w = Parametric()) {
            w->Child().Refocus();
            w->Repaint();
            if (platform::ChildWindow* debug = ChildWindows[wkDebug]; debug && debug->Shown())
                debug->Refocus();
            std::string file;
            bool append = false;
            if (MacroRecording && AppendMacroLine && AskSaveAppend &&
                AskSaveAppend("Save Parametric Table Results in File", file, append))
                AppendMacroLine("SaveTable " + file + (append ? "  /APPEND" : ""));
        }
    }
    host.SetBusyCursor(platform::BusyCursor::Normal);
}

void SetRunsToSolve(std::int32_t firstRun, std::int32_t lastRun)
{
    const std::int32_t rows = TableRowCounts[tkParametric];
    FirstRunToSolve = firstRun >= 1 && firstRun <= rows ? firstRun : 1;
    LastRunToSolve = lastRun < FirstRunToSolve ? FirstRunToSolve : std::min(lastRun, rows);
}

void SolveTables(std::int32_t item, std::int32_t firstRun, std::int32_t lastRun, const std::string& firstText,
                 const std::string& lastText)
{
    TTableWindow* w = Parametric();
    if (!w) {
        ShowMessageBox(LoadMessageText(304), 0, true);
        return;
    }
    ErrorNumber = 0;
    const std::pair<std::int32_t, std::int32_t> runsBefore{FirstRunToSolve, LastRunToSolve};
    auto line = [&](const std::string& name, const std::string& from, const std::string& to) {
        return "SolveTable '" + name + "' Rows=" + from + ".." + to;
    };
    if (item > 0) {
        const TTableRec* t = w->Table(item);
        const std::string macroLine = line(t ? t->Name : w->TableName, firstText, lastText);
        if (!w->SelectTable(item))
            return;
        SetRunsToSolve(firstRun, lastRun);
        DoSolveTableCommand(FirstRunToSolve, LastRunToSolve, macroLine);
        if (TTableWindow* p = Parametric())
            p->MultipleTableRefresh();
    } else {
        for (std::int32_t t = 1; Parametric() && t <= Parametric()->TabCount() && ErrorNumber <= 0; ++t) {
            if (!Parametric()->SelectTable(t))
                return;
            // Each table solves the runs it keeps, which selecting it made current.
            DoSolveTableCommand(
                FirstRunToSolve, LastRunToSolve,
                line(Parametric()->TableName, std::to_string(FirstRunToSolve), std::to_string(LastRunToSolve)));
            if (TTableWindow* p = Parametric())
                p->MultipleTableRefresh();
        }
    }
    if (ErrorNumber <= 0 && WarningsCollected && Preferences.DisplayWarningMessages() &&
        ShowMessageBox(LoadMessageText(656), 6, false) == platform::MsgButton::Yes)
        platform::Current().host->ShowWarnings(Warnings.lines);
    // The runs' results are a calculation's, not the user's change; the rows
    // the document keeps to solve are the user's choice.
    if (FirstRunToSolve != runsBefore.first || LastRunToSolve != runsBefore.second)
        MarkDocumentChanged();
}

} // namespace kav
