/*
 * Solves a module with INTEGRAL equations by marching its integration variables through their
 * ranges. SolveIntegralBlocks prepares the slots and equation integrals of CurrentModule, fixes
 * the block range of each slot and starts StepIntegrationVariable, which sets the variable,
 * recurses into the next slot, solves the blocks, writes the table rows due and then accumulates
 * the integrals. The slots carry limits, step and current point between these functions, and
 * IntegrationNextBlock holds the first block of the solves in progress. Failure travels through
 * ErrorNumber, which is tested between the steps. InstallIntegralStepping hooks
 * SolveIntegralBlocks into the solve sequence.
 */
#include "solver/integral_stepping.h"

#include "compiler/compiled_code.h"
#include "compiler/integrals.h"
#include "compiler/problem_model.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "solver/newton.h"
#include "solver/solve_sequence.h"
#include "solver/solver_state.h"
#include "tables/integral_table.h"

#include <algorithm>
#include <cmath>

namespace kav {

namespace {

constexpr std::int32_t kNoBlockYet = 32766;
constexpr std::int32_t kLastBlockOfAll = 32766;
constexpr real kLowerLimitPlaceholderUpper = 2.0L;  // replaced by the call at its first evaluation
constexpr real kStepPlaceholder = 3.0L;
constexpr real kEndTolerance = 0.01L;   // of a step: the upper limit counts as reached
constexpr real kRowTolerance = 1E-5L;

bool ErrorStands() { return ErrorNumber > 0; }

TIntegrationSlotRec& Slot(std::int32_t d) { return CurrentModule->integrationSlots[static_cast<std::size_t>(d)]; }

// Slots count from 1. Slot indexes without a check of its own, so loops over the slots use this
// test as their end condition.
bool ValidSlot(std::int32_t d) { return d >= 1 && d <= CurrentModule->integrationSlotCount && d <= kMaxIntegrationSlots; }

TVariableRec* Variable(std::int32_t n) { return CurrentModule->Variable(n); }

void SetVariableValue(std::int32_t n, real value)
{
    if (TVariableRec* v = Variable(n))
        v->value = value;
}

// Whether the code word at index i takes the word after it as its argument.
bool HasArgumentWord(std::int32_t w)
{
    return w == OperandVariable || w == OperandLocal || w == OperandGoto || w == OperandNamedConstant ||
           w == OperandImaginaryPart;
}

template <typename Visit>
void ForEachEquationIntegral(Visit visit)
{
    for (HEquation e = CurrentModule->equationList; e; e = e->next)
        for (TIntegralRec* I = e->integrals; I; I = I->next)
            if (!I->tableBased)
                visit(*e, *I);
}

// The block range of every slot: the blocks whose equations use its variable.
void FindSlotBlocks()
{
    TModuleRec& m = *CurrentModule;
    for (HEquation e = m.equationList; e; e = e->next) {
        const std::vector<std::int32_t>& code = e->code;
        for (std::size_t i = 0; i < code.size(); ++i) {
            const std::int32_t w = code[i];
            // Operands of no interest here must be recognised too, because the ++i below steps
            // over their argument. Otherwise a goto target that happened to equal OperandVariable
            // would be read as an operand.
            if (!HasArgumentWord(w) || i + 1 >= code.size())
                continue;
            const std::int32_t n = code[++i];
            if (w != OperandVariable && w != OperandImaginaryPart)
                continue;
            // The range starts as 32766 to 0, so the first match sets both ends; uses in blocks 4
            // and 7 give 4 to 7.
            for (std::int32_t d = 1; ValidSlot(d); ++d) {
                TIntegrationSlotRec& s = Slot(d);
                if (s.variable != n)
                    continue;
                if (e->blockNumber < s.firstBlock)
                    s.firstBlock = e->blockNumber;
                if (e->blockNumber > s.lastBlock)
                    s.lastBlock = e->blockNumber;
            }
        }
    }
}

void SetIntegrationMode(bool on)
{
    if (ProgressDisplay)
        ProgressDisplay->integrationMode = on;
}

} // namespace

void ResetIntegralsOf(std::int32_t variable)
{
    ForEachEquationIntegral([&](TEquationRec&, TIntegralRec& I) {
        if (I.variable != variable)
            return;
        I.sum = 0;
        I.previousIntegrand = 0;
        I.step = 1.0L;
        I.steps = 0;
        I.unmetChecks = 0;
        // Each integration starts its step control afresh: a check left
        // half done by an earlier one has nothing to do with this one.
        I.checkPhase = 0;
        I.stepsSinceCheck = kStepsSinceCheckWhenNew;
    });
}

void AccumulateIntegralsOf(std::int32_t variable)
{
    ForEachEquationIntegral([&](TEquationRec&, TIntegralRec& I) {
        if (I.variable == variable)
            AccumulateIntegralStep(I);
    });
}

// Only the earlier slot of a pair changes. The start is widened first because the second test
// reads the new start: with a = 3 to 5 and b = 2 to 8, a becomes 2 to 5 and then 2 to 8. With a =
// 2 to 4 and b = 3 to 6 neither test holds and a stays as it is.
void WidenIntegrationRanges()
{
    for (std::int32_t i = 1; ValidSlot(i); ++i) {
        TIntegrationSlotRec& a = Slot(i);
        for (std::int32_t j = i + 1; ValidSlot(j); ++j) {
            const TIntegrationSlotRec& b = Slot(j);
            if (b.firstBlock < a.firstBlock && b.lastBlock >= a.firstBlock)
                a.firstBlock = b.firstBlock;
            if (a.lastBlock < b.lastBlock && a.firstBlock >= b.firstBlock)
                a.lastBlock = b.lastBlock;
        }
    }
}

void WriteIntegralTableRows(std::int32_t d, real x)
{
    TIntegralTable* table = IntegralTable.get();
    // The table shows a slot of the main program; a Module's stepping has
    // slots of its own and writes nothing there.
    if (!table || table->slot != d || CurrentModule != MainModule || !MainModule)
        return;
    table->gridOnWindow = true;
    TIntegrationSlotRec& s = MainModule->integrationSlots[static_cast<std::size_t>(d)];
    const real increment = s.outputIncrement;
    const std::int32_t n = std::min(table->ColumnCount(), s.tableColumnCount);
    auto columnVariable = [&](std::int32_t c) {
        const TVariableRec* v = MainModule->Variable(s.tableColumns[static_cast<std::size_t>(c)]);
        return v ? v->value : NotSetValue;
    };
    auto rowWritable = [&](const TIntegralTableColumn& column, std::int32_t r) {
        return r >= 1 && r <= table->rowCount && r < static_cast<std::int32_t>(column.values.size());
    };

    // The starting point fills row 1 and restarts the interpolation. Each new pass of a nested
    // slot comes through here again and overwrites that row.
    if (x == s.lowerLimit) {
        for (std::int32_t c = 1; c <= n; ++c) {
            TIntegralTableColumn& column = *table->Column(c);
            const real w = columnVariable(c);
            if (rowWritable(column, 1))
                column.values[1] = w;
            column.lastValue = w;
        }
        return;
    }
    if (increment == 0 || n < 1)
        return;

    // Column 1 is read as the integration variable: its last value is the x of the previous point.
    // e is the row reached by x and f the row reached before; with lower limit 0 and increment
    // 0.5, x = 1.25 gives row 3 and lastX = 0.9 gives row 2. kRowTolerance keeps an x a rounding
    // error short of a row from missing it.
    real lastX = table->Column(1)->lastValue;
    std::int64_t e = TruncToInt64(std::fabs((x - s.lowerLimit) / increment) + kRowTolerance) + 1;
    const std::int64_t f = TruncToInt64(std::fabs((lastX - s.lowerLimit) / increment) + kRowTolerance) + 1;
    // Gives an upper limit between two rows a row of its own. With limits 0 and 1.2 and increment
    // 0.5, the loop's last call leaves lastX at 1.2 in row 3; the closing call after the loop
    // finds e = f = 3 and moves on to row 4, if the table has one.
    if (increment / 10 > std::fabs(s.upperLimit - lastX) && f == e)
        ++e;
    if (f == e) {
        for (std::int32_t c = 1; c <= n; ++c)
            table->Column(c)->lastValue = columnVariable(c);
        return;
    }
    // Rows beyond those the table was sized for are not written.
    if (e > table->rowCount)
        e = table->rowCount;
    // Each row is interpolated between the last stored point and x. With lastX = 0.9, x = 1.25 and
    // a column going from 10 to 17, the row at 1.0 gets 10 + 7 * 0.1 / 0.35 = 12. The row then
    // becomes the stored point, so the next row, or the next call, interpolates from there.
    for (std::int64_t r = f + 1; r <= e; ++r) {
        const std::int32_t row = static_cast<std::int32_t>(r);
        s.tableRow = row;
        const real xr = static_cast<real>(row - 1) * increment + s.lowerLimit;
        lastX = table->Column(1)->lastValue;
        for (std::int32_t c = 1; c <= n; ++c) {
            TIntegralTableColumn& column = *table->Column(c);
            const real w = columnVariable(c);
            real value = w;
            if (row != 1) {
                const real v = column.lastValue;
                // When x has not moved past lastX, as in the closing call at the upper limit, the
                // current value is taken as it is; this also avoids a division by zero.
                if (x - lastX > 0)
                    value = v + (w - v) * (xr - lastX) / (x - lastX);
                column.lastValue = value;
            }
            if (rowWritable(column, row))
                column.values[static_cast<std::size_t>(row)] = value;
        }
    }
}

// With limits 0 and 1 and a fixed step of 0.3 the points are 0, 0.3, 0.6, 0.9 and 1: the next
// point 1.2 is cut back to 1, which is solved and accumulated before the loop ends. An error
// returns at once and leaves the slot where it stood.
void StepIntegrationVariable(std::int32_t d)
{
    if (!ValidSlot(d))
        return;
    TIntegrationSlotRec& s = Slot(d);
    const std::int32_t v = s.variable;

    // 1.-3. The first solve at the lower limit takes the limits and the step
    // from the INTEGRAL calls.
    ResetIntegralsOf(v);
    s.currentValue = s.lowerLimit;
    SolveBlockRange(IntegrationNextBlock, s.lastBlock);
    if (ErrorStands())
        return;

    // 4.
    for (;;) {
        CheckUserStop();
        if (ErrorStands())
            return;
        SetVariableValue(v, s.currentValue);
        // The inner slot runs through its whole range while this variable is held at the current
        // point. The solve after it brings the blocks up to date with the inner integrals before
        // this slot's table rows and integrals use them.
        if (d < CurrentModule->integrationSlotCount && Slot(d + 1).firstBlock <= s.lastBlock) {
            StepIntegrationVariable(d + 1);
            if (ErrorStands())
                return;
        }
        SolveBlockRange(IntegrationNextBlock, s.lastBlock);
        if (ErrorStands())
            return;
        WriteIntegralTableRows(d, s.currentValue);
        AccumulateIntegralsOf(v);
        if (ErrorStands())
            return;
        s.previousValue = s.currentValue;

        const real range = s.upperLimit - s.lowerLimit;
        if (s.automaticStep)
            s.step = range * s.stepFraction;
        // The step must point from the lower to the upper limit: limits 5 and 0 with a step of 1
        // give -1.
        if (SignOfExtended(s.step) != SignOfExtended(range))
            s.step = -s.step;

        // A redo starts from redoFrom, not from the point just solved. At the upper limit the
        // point stays put, so that the end test below can stop the loop.
        if (s.automaticStep && s.redo) {
            // The step is being redone in halves: the new, smaller step goes
            // from the point before.
            if (std::fabs(s.currentValue - s.upperLimit) > kEndTolerance * std::fabs(s.step))
                s.currentValue = s.redoFrom + s.step;
        } else {
            s.currentValue = s.previousValue + s.step;
        }

        // Multiplying by the sign lets one comparison serve both directions. From 5 down to 0, a
        // point at -0.5 becomes 0.5 > 0 and is cut back to the limit.
        const real sigma = SignOfExtended(s.step);
        if ((sigma * s.lowerLimit < sigma * s.upperLimit && sigma * s.currentValue > sigma * s.upperLimit) ||
            (sigma * s.lowerLimit >= sigma * s.upperLimit && sigma * s.currentValue < sigma * s.upperLimit))
            s.currentValue = s.upperLimit;

        // The test looks at the point just solved, not the next one, so the upper limit itself
        // gets its solve. Written with a negation, it also ends the loop when a limit or step is
        // not a number.
        if (!(std::fabs(s.previousValue - s.upperLimit) >= kEndTolerance * std::fabs(s.step)) || s.step == 0)
            break;
    }

    // 5.
    WriteIntegralTableRows(d, s.currentValue);
}

// Errors cut the stepping short but do not return early, so the stepping flags, the integration
// mode and IntegrationNextBlock are put back on failure too.
void SolveIntegralBlocks()
{
    TModuleRec& m = *CurrentModule;
    // A Module called from an equation may step its own integrals in the
    // middle of the caller's stepping.
    const std::int32_t callersNextBlock = IntegrationNextBlock;

    // 1.
    for (std::int32_t d = 1; ValidSlot(d); ++d) {
        TIntegrationSlotRec& s = Slot(d);
        s.firstBlock = kNoBlockYet;
        s.lastBlock = 0;
        SetVariableValue(s.variable, s.lowerLimit);
        s.tableRow = 0;
        s.tablePrepared = 0;
    }
    // 2.
    FindSlotBlocks();
    // 3.
    for (HEquation e = m.equationList; e; e = e->next) {
        for (TIntegralRec* I = e->integrals; I; I = I->next) {
            if (I->tableBased || !ValidSlot(I->slot))
                continue;
            I->sum = 0;
            I->previousIntegrand = 0;
            I->step = 0;
            I->steps = 0;
            TIntegrationSlotRec& s = Slot(I->slot);
            const TVariableRec* var = Variable(s.variable);
            // Until an INTEGRAL call is evaluated the variable's guess stands in for the lower
            // limit, so the first solve has a value to start from.
            s.lowerLimit = var ? real(var->guess) : NotSetValue;
            s.currentValue = s.lowerLimit;
            SetVariableValue(s.variable, s.currentValue);
            s.upperLimit = kLowerLimitPlaceholderUpper;
            s.step = kStepPlaceholder;
            s.firstLowerLimit = NotSetValue;
            s.firstUpperLimit = NotSetValue;
            if (e->blockNumber > s.lastBlock || s.lastBlock == kNoBlockYet)
                s.lastBlock = e->blockNumber;
            if (e->blockNumber < s.firstBlock || s.firstBlock == kNoBlockYet)
                s.firstBlock = e->blockNumber;
        }
    }
    // 4., 5.
    for (std::int32_t d = 1; ValidSlot(d); ++d)
        Slot(d).lastBlock = m.BlockCount;
    WidenIntegrationRanges();

    // 6.
    SetIntegrationMode(true);
    IntegrationNextBlock = -1;
    for (std::int32_t d = 1; ValidSlot(d); ++d)
        Slot(d).stepping = 1;
    for (std::int32_t d = 1; ValidSlot(d) && !ErrorStands(); ++d) {
        // Starting from -1, slot 1 is stepped, and its last block is BlockCount. A later slot
        // whose blocks lie within that range was already nested inside it and is passed over here.
        if (Slot(d).firstBlock >= IntegrationNextBlock)
            StepIntegrationVariable(d);
        // After a slot this is BlockCount + 1 and nothing is left for the closing solve. Without
        // slots it stays -1 and that solve takes the whole module.
        IntegrationNextBlock = Slot(d).lastBlock + 1;
    }
    for (std::int32_t d = 1; ValidSlot(d); ++d)
        Slot(d).stepping = 0;
    SetIntegrationMode(false);

    // 7.
    if (m.BlockCount >= IntegrationNextBlock && !ErrorStands())
        SolveBlockRange(IntegrationNextBlock, kLastBlockOfAll);
    IntegrationNextBlock = callersNextBlock;
}

void InstallIntegralStepping() { StepIntegrationVariables = SolveIntegralBlocks; }

} // namespace kav
