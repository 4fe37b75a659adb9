#include "solver/newton.h"

#include "evaluator/interpreter.h"
#include "evaluator/warnings.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/fault_flags.h"
#include "runtime/handles.h"
#include "settings/preferences.h"
#include "solver/blocking.h"
#include "solver/solver_state.h"
#include "solver/sparse_lu.h"
#include "solver/tolerances.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <new>
#include <string>

namespace kav {

namespace {

constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

TModuleRec& Module() { return *CurrentModule; }
std::vector<real>& StepVector() { return CurrentModule->solver.stepVector; }

// While a block is iterated, the first element of each of its rows that has
// an equation and of each of its columns that has a variable. Fill-in has
// neither, and the elements that have them keep their order in the lists
// through the factorisations, so that the first of them stays the same; the
// walks over the block's rows and columns would otherwise pass the fill-in
// ahead of it at each iteration (some tens of elements a row or column in a
// block that fills in, each a cache miss). Kept while the structure stands
// as it was when they were found (SparseStructureChanges).
struct BlockElements {
    const TModuleRec* module = nullptr;
    std::int32_t first = 1, last = 0;
    std::uint64_t structure = 0;
    std::vector<TSparseElementRec*> rowEquation, columnVariable;  // by row and column, from first

    bool Holds(const TModuleRec& m, std::int32_t i) const
    {
        return module == &m && i >= first && i <= last && structure == SparseStructureChanges;
    }
};
BlockElements* IteratedBlock = nullptr;

TSparseElementRec* FirstRowEquationElement(const TModuleRec& m, std::int32_t r)
{
    for (TSparseElementRec* e = m.RowHeads[r]; e; e = e->nextInRow)
        if (e->equation)
            return e;
    return nullptr;
}

TSparseElementRec* FirstColumnVariableElement(const TModuleRec& m, std::int32_t c)
{
    for (TSparseElementRec* e = m.ColumnHeads[c]; e; e = e->nextInColumn)
        if (e->variable > 0)
            return e;
    return nullptr;
}

// The first element of row r that has an equation, or null.
TSparseElementRec* RowEquationElement(std::int32_t r)
{
    const TModuleRec& m = Module();
    if (IteratedBlock && IteratedBlock->Holds(m, r))
        return IteratedBlock->rowEquation[static_cast<std::size_t>(r - IteratedBlock->first)];
    return FirstRowEquationElement(m, r);
}

// The first element of column c that has a variable, or null.
TSparseElementRec* ColumnVariableElement(std::int32_t c)
{
    const TModuleRec& m = Module();
    if (IteratedBlock && IteratedBlock->Holds(m, c))
        return IteratedBlock->columnVariable[static_cast<std::size_t>(c - IteratedBlock->first)];
    return FirstColumnVariableElement(m, c);
}

// Rows below which a block walks its lists: a small block has little
// fill-in to pass, and finding its elements (two arrays made for each of
// thousands of blocks of two) would cost more than it saves.
constexpr std::int32_t kIteratedBlockRows = 32;

// The block's elements found for the time its Newton iteration runs (a
// Module's solve inside an equation keeps its own, and then the block's
// again).
class IteratingBlock {
public:
    explicit IteratingBlock(const TModuleRec& m) : outer_(IteratedBlock)
    {
        const std::int32_t first = m.BlockFirstRow, last = m.BlockLastRow;
        if (last - first + 1 < kIteratedBlockRows) {
            IteratedBlock = nullptr;
            return;
        }
        try {
            const auto n = static_cast<std::size_t>(last - first + 1);
            elements_.rowEquation.resize(n);
            elements_.columnVariable.resize(n);
            for (std::int32_t i = first; i <= last; ++i) {
                elements_.rowEquation[static_cast<std::size_t>(i - first)] = FirstRowEquationElement(m, i);
                elements_.columnVariable[static_cast<std::size_t>(i - first)] = FirstColumnVariableElement(m, i);
            }
            elements_.module = &m;
            elements_.first = first;
            elements_.last = last;
            elements_.structure = SparseStructureChanges;
            IteratedBlock = &elements_;
        } catch (const std::bad_alloc&) {
            // The lists are walked instead.
        }
    }
    ~IteratingBlock() { IteratedBlock = outer_; }
    IteratingBlock(const IteratingBlock&) = delete;
    IteratingBlock& operator=(const IteratingBlock&) = delete;

private:
    BlockElements elements_;
    BlockElements* outer_;
};

bool ErrorStands() { return ErrorNumber > 0; }

// The walks over a large block's rows and columns chase pointers (list head,
// element, equation or variable record, the equation's code) whose lines the
// factorisation and the evaluations between have pushed out of the cache:
// asked for in stages some rows ahead, the misses of several rows overlap
// rather than following one another. (A request reads nothing the walk
// would not read and changes no value; the helpers are inlined by force,
// since a call of a function without effects may be dropped.)
//
// How far ahead: a walk that evaluates spends long enough on a row for a
// line to arrive from memory within a few rows; one that only moves values
// needs tens of rows.
constexpr std::int32_t kEvaluatingAhead = 8;
constexpr std::int32_t kMovingAhead = 32;

[[gnu::always_inline]] inline void Ask(const void* p) { __builtin_prefetch(p, 0, 3); }

// The element of row r (column c) whose lines a walk asks for: the first
// with an equation (a variable) where the iterated block holds it, else the
// list's head.
[[gnu::always_inline]] inline const TSparseElementRec* AskedRowElement(const TModuleRec& m, std::int32_t r)
{
    if (IteratedBlock && IteratedBlock->Holds(m, r))
        return IteratedBlock->rowEquation[static_cast<std::size_t>(r - IteratedBlock->first)];
    return m.RowHeads[r];
}
[[gnu::always_inline]] inline const TSparseElementRec* AskedColumnElement(const TModuleRec& m, std::int32_t c)
{
    if (IteratedBlock && IteratedBlock->Holds(m, c))
        return IteratedBlock->columnVariable[static_cast<std::size_t>(c - IteratedBlock->first)];
    return m.ColumnHeads[c];
}

// The lines of a record from its start up to the end of field f.
template <class Record, class Field>
[[gnu::always_inline]] inline void AskThrough(const Record* r, const Field* f)
{
    const char* p = reinterpret_cast<const char*>(r);
    const char* end = reinterpret_cast<const char*>(f + 1);
    for (; p < end; p += 64)
        Ask(p);
    Ask(end - 1);
}

// Before row r of a walk up to row last: the element heading row r + 2k, the
// equation of row r + k (from the row's first element that has one, where
// the iterated block holds it), and, when the walk evaluates the equations,
// their decoded forms and constants and the records of their variables (a
// residual reads a variable's value, a derivative its limits and marks too).
enum class RowUse { Values, Residuals, Derivatives };

template <std::int32_t kAhead, RowUse use>
[[gnu::always_inline]] inline void AskRowsAhead(const TModuleRec& m, std::int32_t r, std::int32_t last)
{
    if (r + 2 * kAhead <= last)
        Ask(m.RowHeads[r + 2 * kAhead]);
    if (r + kAhead > last)
        return;
    const TSparseElementRec* e = AskedRowElement(m, r + kAhead);
    if (!e || !e->equation)
        return;
    const TEquationRec* q = e->equation;
    Ask(q);
    if (use == RowUse::Values)
        return;
    // A walk of derivatives reads every element of the rows; one of
    // residuals only the equation's variables, which in a block that fills
    // in stand among the fill-in: its requests go no further than a few
    // elements past the equation's first.
    const std::int32_t reach = use == RowUse::Derivatives ? std::numeric_limits<std::int32_t>::max() : 8;
    AskThrough(q, &q->decoded);
    if (r + kAhead / 2 <= last)
        if (const TSparseElementRec* n = AskedRowElement(m, r + kAhead / 2); n && n->equation) {
            const TEquationRec* h = n->equation;
            if (h->decoded)
                Ask(h->decoded.get());
            Ask(h->constants.data());
            for (std::int32_t k = 0; n && k < reach; n = n->nextInRow, ++k)
                if (n->variable > 0 && n->variable <= m.variableCount)
                    Ask(&m.variables[n->variable]);
        }
    if (r + kAhead / 4 <= last) {
        const TSparseElementRec* n = AskedRowElement(m, r + kAhead / 4);
        for (std::int32_t k = 0; n && k < reach; n = n->nextInRow, ++k)
            if (n->variable > 0 && n->variable <= m.variableCount)
                if (const TVariableRec* v = m.variables[n->variable].get()) {
                    if (use == RowUse::Derivatives)
                        AskThrough(v, &v->stringVariable);
                    else
                        Ask(&v->value);
                }
    }
}

// The same for column c of a walk over the block's variables: the element
// heading column c + 2k, the slot of column c + k's variable, and the record
// of column c + k/2's variable.
template <std::int32_t kAhead>
[[gnu::always_inline]] inline void AskColumnsAhead(const TModuleRec& m, std::int32_t c, std::int32_t last)
{
    if (c + 2 * kAhead <= last)
        Ask(m.ColumnHeads[c + 2 * kAhead]);
    if (c + kAhead <= last)
        if (const TSparseElementRec* e = AskedColumnElement(m, c + kAhead);
            e && e->variable > 0 && e->variable <= m.variableCount)
            Ask(&m.variables[e->variable]);
    if (c + kAhead / 2 <= last)
        if (const TSparseElementRec* e = AskedColumnElement(m, c + kAhead / 2);
            e && e->variable > 0 && e->variable <= m.variableCount)
            if (const TVariableRec* v = m.variables[e->variable].get())
                AskThrough(v, &v->stringVariable);
}

// Draws the progress; false when it drew (a redraw lets other code run,
// whose arithmetic may raise fault flags).
bool DrawProgress()
{
    if (!ProgressDisplay)
        return true;
    const std::uint32_t before = ProgressDisplay->redraws;
    ProgressDisplay->Draw();
    return ProgressDisplay->redraws == before;
}

// Whether x is finite, by a comparison that raises no flag for a NaN.
// Operations on finite values (with nonzero divisors) that give a finite
// result, and comparisons of values none of which is a NaN, raise no fault
// flag: a loop that checks the values it computed between two evaluations
// knows the flags to be as the first left them.
inline bool Finite(real x) { return __builtin_islessequal(std::fabs(x), std::numeric_limits<real>::max()); }

// Whether v's limits compare without a fault (neither is a NaN).
inline bool LimitsOrdered(const TVariableRec& v)
{
    return !__builtin_isunordered(static_cast<real>(v.lowerLimit), static_cast<real>(v.upperLimit));
}

// The end of a residual's evaluation that reads the flags: r, in memory by
// now, is the value; callers the flags raised before it, saved their state.
[[gnu::noinline]] real FinishResidual(const real& r, int callers, const std::fexcept_t& saved)
{
    const int raised = RaisedFaultFlags();
    if (callers != 0)
        std::fesetexceptflag(&saved, kFaultFlags);
    else if (raised != 0)
        std::feclearexcept(kFaultFlags);
    if (raised == 0)
        return r;
    // A zero division or an overflow makes infinities that make later
    // operations invalid, never the other way round: those two come first.
    if (raised & FE_DIVBYZERO)
        ErrorNumber = 318;
    else if (raised & FE_OVERFLOW)
        ErrorNumber = 319;
    else
        ErrorNumber = 317;
    return 1;
}

// Whether the fault flags were clear when the last Residual returned.
bool residualLeftFlagsClear = false;

// EvaluateResidual; flagsClear when the caller knows the flags to be clear
// (its last evaluation left them so and nothing it did since raised one):
// reading them waits for every operation before it to finish.
real Residual(HEquation e, bool flagsClear)
{
    // The caller's own flags are kept aside so that a nested solve (a Module
    // called from an equation) neither loses nor inherits faults. Reading the
    // flags is cheap and setting them is not: they are set only when some
    // are raised, before the evaluation or by it.
    const int callers = flagsClear ? 0 : RaisedFaultFlags();
    std::fexcept_t saved{};
    if (callers != 0) {
        std::fegetexceptflag(&saved, kFaultFlags);
        std::feclearexcept(kFaultFlags);
    }
    FaultFlagsClearAtEntry = true;
    const real r = EvaluateEquation(e, 0);
    // The decoded form has read them after its last operation; the end
    // clears them unless they were the caller's.
    residualLeftFlagsClear = callers == 0;
    if (FaultFlagsClearAtExit && callers == 0)
        return r;
    return FinishResidual(r, callers, saved);
}

} // namespace

real EvaluateResidual(HEquation e) { return Residual(e, false); }

namespace {

// ClampToVariableLimits for a record in hand (v of module m).
inline void ClampToLimits(const TModuleRec& m, TVariableRec& v, real& trial, bool& moved)
{
    if (v.stringVariable)
        return;
    if (v.lowerSource > 0)
        if (const TVariableRec* s = m.Variable(v.lowerSource))
            v.lowerLimit = s->value;
    if (v.upperSource > 0)
        if (const TVariableRec* s = m.Variable(v.upperSource))
            v.upperLimit = s->value;
    if (trial < v.lowerLimit) {
        trial = v.lowerLimit + 1E-100L;
        moved = true;
    } else if (trial > v.upperLimit) {
        trial = v.upperLimit - 1E-100L;
        moved = true;
    }
}

} // namespace

void ClampToVariableLimits(std::int32_t variable, real& trial, bool& moved)
{
    moved = false;
    const TModuleRec& m = Module();
    if (TVariableRec* v = m.Variable(variable))
        ClampToLimits(m, *v, trial, moved);
}

namespace {

// PartialDerivative within a loop of them: flagsClear as for Residual, and
// on return whether the flags are known clear still.
real Partial(std::int32_t variable, HEquation e, bool& flagsClear)
{
    const TModuleRec& m = Module();
    TVariableRec* v = m.Variable(variable);
    if (!v || !e)
        return 0;
    const real x0 = v->value;
    real x1 = std::fabs(x0) <= 1E-5L ? x0 + 1E-5L : x0 * 1.00001L;
    const real d1 = x1 - x0;
    bool moved = false;
    ClampToLimits(m, *v, x1, moved);
    real h = x1 - x0;
    if (h == 0) {
        // The limit allows no move this way: difference backwards.
        x1 = x0 - d1;
        moved = false;
        ClampToLimits(m, *v, x1, moved);
        h = x1 - x0;
        if (h == 0) {
            v->value = x1;
            flagsClear = flagsClear && Finite(d1) && Finite(x1) && LimitsOrdered(*v);
            return 1;
        }
    }
    v->value = x1;
    // The first step (d1) and the limits' ordered comparisons, which a NaN
    // faults, count too.
    const real r1 = Residual(e, flagsClear && Finite(d1) && Finite(x1) && Finite(h) &&
                                    LimitsOrdered(*v));
    flagsClear = residualLeftFlagsClear;
    if (ErrorStands())
        return 0;
    v->value = x0;
    const real d = (r1 - e->residual) / h;
    flagsClear = flagsClear && Finite(d);
    return d;
}

} // namespace

real PartialDerivative(std::int32_t variable, HEquation e)
{
    bool flagsClear = false;
    return Partial(variable, e, flagsClear);
}

void FillBlockJacobian()
{
    TModuleRec& m = Module();
    bool flagsClear = false;  // read at the first evaluation
    const std::int32_t last = m.BlockLastRow;
    for (std::int32_t r = m.BlockFirstRow; r <= last; ++r) {
        AskRowsAhead<kEvaluatingAhead, RowUse::Derivatives>(m, r, last);
        for (TSparseElementRec* e = m.RowHeads[r]; e; e = e->nextInRow) {
            e->value = e->variable > 0 ? Partial(e->variable, e->equation, flagsClear) : 0;
            flagsClear = DrawProgress() && flagsClear;
            if (ErrorStands())
                return;
        }
    }
}

void ReportBlockInconsistency()
{
    SetError(322, std::to_string(CurrentBlockNumber));
    Module().lastEquation = nullptr;
    PendingHelpContext = 362;
}

void EvaluateBlockResiduals(bool store)
{
    TModuleRec& m = Module();
    m.largestResidual = 0;
    bool flagsClear = false;  // read at the first evaluation
    const std::int32_t last = m.BlockLastRow;
    for (std::int32_t r = m.BlockFirstRow; r <= last; ++r) {
        AskRowsAhead<kEvaluatingAhead, RowUse::Residuals>(m, r, last);
        const TSparseElementRec* e = RowEquationElement(r);
        if (!e) {
            ReportBlockInconsistency();
            return;
        }
        HEquation eq = e->equation;
        eq->residual = Residual(eq, flagsClear);
        if (ErrorStands())
            return;
        // The comparison below is an ordered one, which a NaN faults.
        flagsClear = residualLeftFlagsClear && Finite(eq->relativeResidual);
        if (std::fabs(eq->relativeResidual) > std::fabs(m.largestResidual))
            m.largestResidual = eq->relativeResidual;
        if (store)
            StepVector()[r] = eq->residual;
    }
}

namespace {

// RecordVariableChange of a walk over the block's columns, for the record in
// hand: v's new value, already stored, is x. The value stays in a register
// through the clamp and the move (it is the stored value, bit for bit),
// rather than going to memory and back at each step.
inline void RecordChange(TModuleRec& m, std::int32_t column, TVariableRec& v, real x, real before)
{
    bool moved = false;
    ClampToLimits(m, v, x, moved);
    if (moved)
        v.value = x;
    const real move = x - before;
    TSolverWorkFields& w = m.solver;
    w.stepVector[column] = move;
    if (std::fabs(move) > w.largestChange)
        w.largestChange = std::fabs(move);
}

} // namespace

void RecordVariableChange(std::int32_t column, std::int32_t variable, real before)
{
    TModuleRec& m = Module();
    if (TVariableRec* v = m.Variable(variable))
        RecordChange(m, column, *v, v->value, before);
}

void ReduceNewtonStep()
{
    TModuleRec& m = Module();
    TSolverWorkFields& w = m.solver;
    const real before = std::fabs(m.largestResidual);
    w.residualBeforeStep = before;
    EvaluateBlockResiduals(false);
    std::int32_t reductions = 1;
    if (before > StopCriteria.ResidualTolerance()) {
        // Each reduction moves back by 0.8 of the previous move, so the trial
        // points lie at 0.2, 0.84, 0.328, 0.7376 ... of the Newton step.
        while (std::fabs(m.largestResidual) > before && !ErrorStands() && reductions < 16 && !UserStopFlag) {
            CheckUserStop();
            w.largestChange = 0;
            for (std::int32_t c = m.BlockFirstRow; c <= m.BlockLastRow; ++c) {
                AskColumnsAhead<kMovingAhead>(m, c, m.BlockLastRow);
                const TSparseElementRec* e = ColumnVariableElement(c);
                if (!e) {
                    ReportBlockInconsistency();
                    return;
                }
                TVariableRec* v = m.Variable(e->variable);
                const real old = v->value;
                const real x = old - 0.8L * w.stepVector[c];
                v->value = x;
                RecordChange(m, c, *v, x, old);
            }
            ++reductions;
            EvaluateBlockResiduals(false);
        }
    }
    if (ErrorStands())
        return;
    for (std::int32_t r = m.BlockFirstRow; r <= m.BlockLastRow; ++r) {
        AskRowsAhead<kMovingAhead, RowUse::Values>(m, r, m.BlockLastRow);
        if (const TSparseElementRec* e = RowEquationElement(r))
            StepVector()[r] = e->equation->residual;
    }
}

void RestartSingularBlock()
{
    TModuleRec& m = Module();
    platform::RandomSource& random = *platform::Current().random;
    std::int32_t attempts = 0;
    do {
        ++attempts;
        ErrorNumber = 0;
        for (std::int32_t c = m.BlockFirstRow; c <= m.BlockLastRow; ++c) {
            const TSparseElementRec* e = ColumnVariableElement(c);
            if (!e)
                continue;
            TVariableRec* v = m.Variable(e->variable);
            const real old = v->value;
            const real r = random.NextUniform();
            const real x = v->guess * ((r - 0.5L) * 0.5L + 0.5L);
            v->value = x;
            RecordChange(m, c, *v, x, old);
        }
        EvaluateBlockResiduals(true);
        if (!ErrorStands())
            FillBlockJacobian();
        if (!ErrorStands())
            SolveSparseLinear(StepVector());
    } while (ErrorStands() && attempts <= 8);
    if (!ErrorStands() && LastPivotMagnitude < 1E-10L) {
        SetMessageParam(1, std::to_string(LastFactoredBlock));
        const std::string text = LoadMessageText(53);
        Preferences.SetDisplayWarningMessages(true);
        AddWarning(text);
    }
}

bool AllocateStepVector()
{
    try {
        CurrentModule->solver.stepVector.assign(static_cast<std::size_t>(UnknownCount(*CurrentModule)) + 1, 0);
        return true;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return false;
    }
}

void SolveBlockByNewton(std::int32_t block)
{
    TModuleRec& m = Module();
    TSolverWorkFields& w = m.solver;
    if (w.stepVector.size() < static_cast<std::size_t>(UnknownCount(m)) + 1 && !AllocateStepVector())
        return;
    CurrentBlockNumber = block;
    w.converged = false;
    w.iterationCount = 0;
    const IteratingBlock iterating(m);
    EvaluateBlockResiduals(true);
    if (ErrorStands()) {
        if (SolveObserver)
            SolveObserver->BlockIterated(block, 0);
        return;
    }
    w.currentBlock = block;
    w.largestChange = 0;
    w.restartDone = false;
    if (ProgressDisplay)
        ProgressDisplay->forcedRedraw = false;

    for (;;) {
        ++w.iterationCount;
        FillBlockJacobian();
        if (!ErrorStands())
            SolveSparseLinear(w.stepVector);
        if (ErrorNumber == 55 && !w.restartDone) {
            w.restartDone = true;
            ++w.iterationCount;
            RestartSingularBlock();
        }
        if (!ErrorStands()) {
            w.largestChange = 0;
            for (std::int32_t c = m.BlockFirstRow; c <= m.BlockLastRow; ++c) {
                AskColumnsAhead<kMovingAhead>(m, c, m.BlockLastRow);
                const TSparseElementRec* e = ColumnVariableElement(c);
                if (!e) {
                    ReportBlockInconsistency();
                    break;
                }
                TVariableRec* v = m.Variable(e->variable);
                const real old = v->value;
                const real x = old - w.stepVector[c];
                v->value = x;
                RecordChange(m, c, *v, x, old);
            }
            if (!ErrorStands())
                ReduceNewtonStep();
        }
        if (!ErrorStands())
            w.converged = std::fabs(m.largestResidual) < StopCriteria.ResidualTolerance() ||
                          (w.largestChange < StopCriteria.ChangeTolerance() && w.iterationCount > 3);
        if (UserStopFlag || ErrorStands() || w.iterationCount > StopCriteria.MaxIterations() || w.converged ||
            ElapsedSolveSeconds() > StopCriteria.MaxSeconds())
            break;
    }

    if (SolveObserver)
        SolveObserver->BlockIterated(block, w.iterationCount);
    if (w.converged) {
        LastSolveSucceeded = 1;
        return;
    }
    LastSolveSucceeded = 0;
    IterationValuesLeft = 1;
    if (w.iterationCount > StopCriteria.MaxIterations())
        ErrorNumber = 57;
    else if (ElapsedSolveSeconds() > StopCriteria.MaxSeconds())
        ErrorNumber = 50;
    else if (!ErrorStands() && !UserStopFlag)
        ErrorNumber = 51;
}

void SolveBlockRange(std::int32_t first, std::int32_t last)
{
    TModuleRec& m = Module();
    std::int32_t rowsSoFar = 0;
    if (ProgressDisplay && !ProgressDisplay->integrationMode && !MinMaxRequested && CurrentModule == MainModule) {
        ProgressDisplay->forcedRedraw = true;
        ProgressDisplay->Draw();
    }
    for (std::int32_t i = 1; i <= m.BlockCount; ++i) {
        m.BlockSize = m.BlockEnds[i] - rowsSoFar;
        m.BlockFirstRow = static_cast<std::int16_t>(i == 1 ? 1 : m.BlockEnds[i - 1] + 1);
        m.BlockLastRow = m.BlockEnds[i];
        if (i >= first && i <= last) {
            if (i >= m.firstBlock)
                SolveBlockByNewton(i);
            if (UserStopFlag || ErrorStands())
                break;
        }
        rowsSoFar += m.BlockSize;
    }
    if (m.BlockCount == 0) {
        m.solver.iterationCount = 1;
        m.largestResidual = 0;
        m.solver.largestChange = 0;
        if (ProgressDisplay && !ProgressDisplay->integrationMode) {
            ProgressDisplay->forcedRedraw = false;
            ProgressDisplay->Draw();
        }
    }
}

} // namespace kav
