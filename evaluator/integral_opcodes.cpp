#include "evaluator/integral_opcodes.h"

#include "compiler/compiled_code.h"
#include "compiler/integrals.h"
#include "evaluator/math_runtime.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "tables/integral_table.h"
#include "tables/table_model.h"
#include "tables/value_budget.h"

#include <cmath>
#include <string>

namespace kav {

namespace {

constexpr real kLimitDrift = 1E-12L;
constexpr int kTableOperands = 4;     // sub-code, integrand, variable, serial
constexpr int kLimitsOperands = 7;    // ... lower, upper, step

std::int32_t RoundedValue(real x) { return static_cast<std::int32_t>(RoundToInt64(x)); }

TVariableRec* ModuleVariable(std::int32_t n) { return CurrentModule ? CurrentModule->Variable(n) : nullptr; }

std::string VariableName(std::int32_t n)
{
    const TVariableRec* v = ModuleVariable(n);
    return v ? v->name : std::string();
}

// The call's record: the first integral of the equation whose serial number
// stands where the form it was compiled with puts it. A table-based integral
// was compiled with two arguments (its serial number is the top operand), an
// equation-based one with limits (the serial number is three below the top);
// the sub-code 1 at the bottom of the operands confirms the form, so that a
// step or limit that happens to look like a serial number is never taken for one.
TIntegralRec* FindCallRecord(const EvaluationFrame& f)
{
    const std::int32_t d = f.depth;
    for (TIntegralRec* I = f.equation ? f.equation->integrals : nullptr; I; I = I->next) {
        const real serial = I->serialNumber;
        if (I->tableBased) {
            if (d >= kTableOperands && f.values[d - 3] == 1 && f.values[d] == serial)
                return I;
        } else if (d >= kLimitsOperands && f.values[d - 6] == 1 && f.values[d - 3] == serial) {
            return I;
        }
    }
    return nullptr;
}

void FinishResult(EvaluationFrame& f, int consumed, real result)
{
    f.depth -= consumed - 1;
    f.values[f.depth] = result;
    if (f.complex)
        f.FinishRealResultInComplex();
}

// At the first point: the limits and the step from the call; 332 when an
// earlier integral of the same variable had other limits.
void TakeLimitsFromCall(TIntegralRec& I, TIntegrationSlotRec& s, real lower, real upper, real step)
{
    if (!I.automaticStep)
        s.step = step;
    s.upperLimit = upper;
    if (IsNotSet(s.firstUpperLimit))
        s.firstUpperLimit = upper;
    else if (s.firstUpperLimit != upper)
        ErrorNumber = 332;
    s.lowerLimit = lower;
    if (IsNotSet(s.firstLowerLimit))
        s.firstLowerLimit = lower;
    else if (s.firstLowerLimit != lower)
        ErrorNumber = 332;
    s.currentValue = s.lowerLimit;
    if (TVariableRec* v = ModuleVariable(s.variable))
        v->value = s.currentValue;
    if (I.automaticStep)
        s.step = (s.upperLimit - s.lowerLimit) * s.stepFraction;
}

std::int32_t ClampedRows(real ratio)
{
    if (!std::isfinite(ratio))
        return 2;
    const real rows = std::fabs(RoundHalfEven(ratio)) + 1;
    if (rows < 2)
        return 2;
    if (rows > kIntegralTableMaxRows)
        return kIntegralTableMaxRows;
    return static_cast<std::int32_t>(rows);
}

} // namespace

std::int32_t IntegralTableRows(real lower, real upper, bool automaticStep, real step, real& increment)
{
    if (increment != 0)
        return ClampedRows((upper - lower) / increment);
    std::int32_t m = kIntegralTableAutomaticRows;
    if (!automaticStep) {
        increment = step;
        m = ClampedRows((upper - lower) / increment);
    }
    increment = (upper - lower) / (m - 1);
    return m;
}

bool PrepareIntegralTable(TIntegrationSlotRec& s)
{
    TIntegralTable* table = IntegralTable.get();
    if (!table)
        return true;
    const std::int32_t m = IntegralTableRows(s.lowerLimit, s.upperLimit, s.automaticStep != 0, s.step,
                                             s.outputIncrement);
    // The rows of this solve are counted against the one budget of the
    // tables and plots, as the window's table holds them now.
    const TTableWindow* w = TableWindowOf(tkIntegral);
    const std::int64_t heldRows = w ? w->Current().Rows : 0;
    const std::int64_t heldColumns = w ? w->Current().Columns() : 0;
    if (const std::string why = TableGrowthRefusal(heldRows, heldColumns, m, table->ColumnCount()); !why.empty()) {
        SetErrorText("The Integral Table cannot take the rows of this solve: " + why + ".");
        ErrorNumber = 100;
        return false;
    }
    table->rowCount = m;
    table->gridRows = m + 1;
    if (IntegralTableGridResized)
        IntegralTableGridResized(*table);
    s.tablePrepared = 1;
    if (!AllocateIntegralTableRows(*table, m))
        return false;
    for (TIntegralTableColumn& c : table->columns)
        if (const TVariableRec* v = ModuleVariable(c.variable))
            c.values[1] = v->value;
    return true;
}

HandlerOutcome RunIntegralOpcode(EvaluationFrame& f, std::int32_t /*opcode*/)
{
    TIntegralRec* I = FindCallRecord(f);
    if (!I) {
        ErrorNumber = 331;
        return HandlerOutcome::EndEvaluation;
    }
    const std::int32_t d = f.depth;

    if (I->tableBased) {
        I->currentIntegrand = f.values[d - 2];
        FinishResult(f, kTableOperands, GetTableIntegralValue(*I));
        return HandlerOutcome::Continue;
    }

    const std::int32_t v = RoundedValue(f.values[d - 4]);
    bool found = false;
    const std::int32_t slotNumber = FindIntegrationSlot(v, found);
    if (!found) {
        // Every equation-based integral's variable gets a slot before a
        // solve; a call evaluated without one has nowhere to keep its limits.
        SetErrorText("The integral over " + VariableName(v) +
                     " cannot be evaluated: its integration variable has not been set up for this solve.");
        ErrorNumber = 100;
        return HandlerOutcome::EndEvaluation;
    }
    I->slot = slotNumber;
    TIntegrationSlotRec& s = CurrentModule->integrationSlots[static_cast<std::size_t>(slotNumber)];
    const real lower = f.values[d - 2];
    const real upper = f.values[d - 1];
    const real step = f.values[d];

    if (I->steps == 0) {
        TakeLimitsFromCall(*I, s, lower, upper, step);
        if (s.tableColumnCount > 0 && !s.tablePrepared && !PrepareIntegralTable(s))
            return HandlerOutcome::EndEvaluation;
    } else if (ErrorNumber == 0) {
        if (std::fabs(upper - s.upperLimit) > kLimitDrift || std::fabs(lower - s.lowerLimit) > kLimitDrift)
            ErrorNumber = 332;
    }

    real result = 0;
    if (I->variable == v) {
        I->currentIntegrand = f.values[d - 5];
        result = GetTableIntegralValue(*I);
    } else {
        I->currentIntegrand = ErrorMarkerValue;
        result = I->sum;
    }
    FinishResult(f, kLimitsOperands, result);
    return HandlerOutcome::Continue;
}

HandlerOutcome RunIntegralValue(EvaluationFrame& f)
{
    if (f.complex) {
        SetNoComplexForm(f, 3, "INTEGRALVALUE");
        return HandlerOutcome::EndEvaluation;
    }
    const std::int32_t d = f.depth;
    real x = f.values[d - 1];
    const std::int32_t variable = RoundedValue(f.values[d]);
    f.depth -= 2;
    f.values[f.depth] = ErrorMarkerValue;
    f.result = ErrorMarkerValue;

    TIntegralTable* table = IntegralTable.get();
    if (!table || table->slot < 1 || table->slot > kMaxIntegrationSlots || !CurrentModule) {
        ErrorNumber = 608;
        return HandlerOutcome::EndEvaluation;
    }
    const TIntegralTableColumn* column = table->ColumnOf(variable);
    if (!column) {
        SetError(609, VariableName(variable));
        return HandlerOutcome::EndEvaluation;
    }
    const TIntegralTableColumn* first = table->Column(1);
    const TIntegrationSlotRec& s = CurrentModule->integrationSlots[static_cast<std::size_t>(table->slot)];
    // Rows count only once the table has been prepared in this solve: the
    // row count of an earlier solve says nothing of this one's values.
    const std::int32_t n = s.tablePrepared ? s.tableRow : 0;
    auto rowValue = [](const TIntegralTableColumn* c, std::int32_t row) {
        return row >= 1 && row < static_cast<std::int32_t>(c->values.size()) ? c->values[static_cast<std::size_t>(row)]
                                                                             : NotSetValue;
    };
    // Before the integration has reached x (or begun at all: an equation
    // solved on its own before the stepping) the table holds no value there,
    // which is said, never handed on as a number.
    // The message says how far the integration had come, each value with
    // the integration variable's units.
    auto notDetermined = [&] {
        const TVariableRec* xVariable = ModuleVariable(first->variable);
        const NumberFormat format = xVariable ? xVariable->Format() : NumberFormat{nfAutomatic, 4, 0};
        const std::string units = xVariable && !xVariable->units.empty() ? " [" + xVariable->units + "]" : "";
        // An equation solved on its own before the stepping asks before
        // the integration has begun.
        SetError(610, VariableName(variable), VariableName(first->variable), FormatValueText(format, x) + units,
                 s.stepping ? "reached " + VariableName(first->variable) + " = " +
                                  FormatValueText(format, s.currentValue) + units
                            : std::string("not begun"));
        return HandlerOutcome::EndEvaluation;
    };
    if (n < 1) {
        // No row past the first yet. While the stepping is still at its
        // lower limit, F's value there is the one being solved (the value
        // row 1 receives), and an equation that reads it ahead of the
        // integral's own equation (a delay, IntegralValue(t - tau, F)) finds
        // it; further on, row 1 as written at the lower limit.
        if (s.stepping && s.currentValue == s.lowerLimit) {
            const TVariableRec* F = ModuleVariable(variable);
            if (F && !IsNotSet(F->value)) {
                f.values[f.depth] = F->value;
                return HandlerOutcome::Continue;
            }
        }
        const real value = rowValue(column, 1);
        if (!s.tablePrepared || !s.stepping || IsNotSet(value))
            return notDetermined();
        f.values[f.depth] = value;
        return HandlerOutcome::Continue;
    }

    const std::int32_t direction = SignOfExtended(s.upperLimit - s.lowerLimit);
    if ((x - s.lowerLimit) * direction < 0)
        x = s.lowerLimit;
    if ((x - s.currentValue) * direction > 0)
        return notDetermined();

    std::int32_t j = n;
    if (s.outputIncrement != 0) {
        const real row = Truncate((x - s.lowerLimit) / s.outputIncrement) + 1;
        if (row < n)
            j = row < 1 ? 1 : static_cast<std::int32_t>(row);
    }
    const real xa = rowValue(first, j);
    const real ya = rowValue(column, j);
    real xb = 0;
    real yb = 0;
    if (j == n) {
        xb = s.currentValue;
        const TVariableRec* F = ModuleVariable(variable);
        yb = F ? F->value : NotSetValue;
    } else {
        xb = rowValue(first, j + 1);
        yb = rowValue(column, j + 1);
    }
    f.values[f.depth] = xa == xb ? ya : ya + (x - xa) * (yb - ya) / (xb - xa);
    return HandlerOutcome::Continue;
}

void InstallIntegralHandlers()
{
    OpcodeHandlers[OpIntegral] = RunIntegralOpcode;
    IntegralValueHandler = RunIntegralValue;
}

} // namespace kav
