#include "compiler/integrals.h"

#include "compiler/equation_records.h"
#include "compiler/variable_table.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/number_text.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "tables/table_services.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace kav {

namespace {

constexpr real kFlatIncrement = 1E-12L;

void FreeIntegralChain(TIntegralRec*& head) { FreeIntegrals(head); }

// A reused equation's integrals register their integration variables again.
void RegisterVariablesOf(TIntegralRec* list)
{
    for (TIntegralRec* i = list; i; i = i->next)
        RecordVariableFirstUse(i->variable, "");
}

real IntegrationVariableValue(const TIntegralRec& integral)
{
    const TVariableRec* v = CurrentModule ? CurrentModule->Variable(integral.variable) : nullptr;
    return v ? v->value : 0;
}

TIntegrationSlotRec* SlotOf(const TIntegralRec& integral)
{
    if (!CurrentModule || integral.slot < 1 || integral.slot > kMaxIntegrationSlots)
        return nullptr;
    return &CurrentModule->integrationSlots[integral.slot];
}

template <typename Visit>
void ForOthersOfGroup(const TIntegralRec& controller, Visit visit)
{
    if (!CurrentModule)
        return;
    for (HEquation e = CurrentModule->equationList; e; e = e->next)
        for (TIntegralRec* J = e->integrals; J; J = J->next)
            if (J != &controller && !J->tableBased && J->variable == controller.variable)
                visit(*J);
}

// The error of a checked step over the integrals of one variable: two half
// steps against one full step, relative to the half steps' increment.
struct GroupError {
    bool flat = true;       // every increment too small to judge
    real largest = 0;       // the largest relative error
    bool unmet = false;     // some error is above the tolerance against the integral too
    real unmetError = 0;

    void Take(TIntegralRec& J)
    {
        J.errorEstimate = J.halfStepIncrements - J.fullStepIncrement;
        if (std::fabs(J.halfStepIncrements) <= kFlatIncrement)
            return;
        flat = false;
        const real e = std::fabs(J.errorEstimate / J.halfStepIncrements);
        largest = std::max(largest, e);
        if (e > IntegrationSettings.reduceThreshold &&
            std::fabs(J.errorEstimate) > IntegrationSettings.reduceThreshold * std::fabs(J.sum)) {
            unmet = true;
            unmetError = std::max(unmetError, e);
        }
    }
};

// The integrals over one variable are one system: their integrands are
// solved together at each point, so a step is taken back from all of them or
// from none. The integral that controls the step is accumulated last; the
// others of its variable have already taken the step.
void TakeBackStepOfOthers(const TIntegralRec& controller)
{
    ForOthersOfGroup(controller, [](TIntegralRec& J) {
        if (J.steps < 1)
            return;
        J.sum -= J.lastIncrement;
        J.lastAbscissa -= J.step;
        --J.steps;
        J.previousIntegrand = J.integrandBeforeLastStep;
        J.currentIntegrand = J.integrandBeforeLastStep;
        J.lastIncrement = 0;
    });
}

// Takes the step just accumulated back, so that the point is solved again
// with two half steps.
void UndoStepForRedo(TIntegralRec& I, TIntegrationSlotRec& slot, real inc)
{
    I.savedSum = I.sum - inc;
    I.fullStepIncrement = inc;
    slot.redo = 1;
    I.lastAbscissa -= I.step;
    I.currentIntegrand = I.previousIntegrand;
    --I.steps;
    I.sum -= inc;
    slot.redoFrom = I.lastAbscissa;
    TakeBackStepOfOthers(I);
}

// Where the checked step began, for every integral of the group (each has
// taken the full step).
void NoteCheckStart(TIntegralRec& J)
{
    J.sumAtCheckStart = J.sum - J.lastIncrement;
    J.abscissaAtCheckStart = J.lastAbscissa - J.step;
    J.integrandAtCheckStart = J.integrandBeforeLastStep;
}

// A system's check that failed: both half steps go back, and the first
// half, whose error is not known either, is redone in two halves. Keeping it
// would let an error of up to an eighth of the rejected step's pass
// unchecked, and carry on into every integral of the system.
void TakeBackBothHalves(TIntegralRec& J)
{
    J.sum = J.sumAtCheckStart;
    J.lastAbscissa = J.abscissaAtCheckStart;
    J.steps -= 2;
    J.previousIntegrand = J.integrandAtCheckStart;
    J.currentIntegrand = J.integrandAtCheckStart;
    J.fullStepIncrement = J.firstHalfIncrement;
    J.lastIncrement = 0;
}

constexpr std::int32_t kUnmetChecksToStop = 2;

std::string Figure(real x) { return FormatValueText({nfAutomatic, 4, 0}, x); }

// The step control cannot keep the error of a step within its tolerance:
// the integration stops rather than go on with values it cannot vouch for.
void ReportUnmetStepTolerance(const TIntegralRec& I, real relativeError)
{
    const TVariableRec* v = CurrentModule ? CurrentModule->Variable(I.variable) : nullptr;
    const std::string name = v ? v->name : std::string("the integration variable");
    const real steps = IntegrationSettings.smallestStepFraction > 0 ? 1 / IntegrationSettings.smallestStepFraction : 0;
    SetErrorText("Integration over " + name + " stopped at " + name + " = " + Figure(IntegrationVariableValue(I)) +
                 ": the relative error of a step, " + Figure(relativeError) + ", stays above " +
                 Figure(IntegrationSettings.reduceThreshold) + " at the smallest step (" + Figure(steps) +
                 " steps over the range). Allow more steps in Tolerances, Integration.");
    ErrorNumber = 100;
}

} // namespace

TIntegralRec* NewIntegral()
{
    try {
        return new TIntegralRec();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return nullptr;
    }
}

void FreeIntegrals(TIntegralRec*& head)
{
    while (head) {
        TIntegralRec* next = head->next;
        delete head;
        head = next;
    }
}

std::int32_t SetupIntegrationVariables(std::int32_t& slotCount)
{
    slotCount = 0;
    TModuleRec* m = CurrentModule;
    if (!m)
        return 0;
    for (int s = 1; s <= kMaxIntegrationSlots; ++s)
        m->integrationSlots[s].integralCount = 0;
    // What the compiler set in the slots (step mode and fraction, Module
    // mark), by variable: a Module keeps its slots from compile to compile,
    // so the compiler may have numbered them otherwise than this pass does.
    const auto compiled = m->integrationSlots;
    m->integrationSlotCount = 0;
    std::int32_t integrals = 0;
    for (HEquation e = m->equationList; e; e = e->next) {
        for (TIntegralRec* I = e->integrals; I; I = I->next) {
            if (I->tableBased)
                continue;
            ++integrals;
            int found = 0;
            for (int s = 1; s <= slotCount; ++s)
                if (m->integrationSlots[s].variable == I->variable) {
                    found = s;
                    break;
                }
            if (found > 0) {
                TIntegrationSlotRec& slot = m->integrationSlots[found];
                ++slot.integralCount;
                I->numberInSlot = slot.integralCount;
                I->slot = found;
            } else {
                ++slotCount;
                if (slotCount > kMaxIntegrationSlots) {
                    slotCount = 0;
                    m->integrationSlotCount = 0;
                    SetError(316, std::to_string(kMaxIntegrationSlots));
                    return integrals;
                }
                TIntegrationSlotRec& slot = m->integrationSlots[slotCount];
                if (slot.variable != I->variable)
                    for (int k = 1; k <= kMaxIntegrationSlots; ++k)
                        if (compiled[k].variable == I->variable) {
                            slot = compiled[k];
                            break;
                        }
                slot.variable = I->variable;
                slot.integralCount = 1;
                I->numberInSlot = 1;
                I->slot = slotCount;
            }
            m->integrationSlotCount = slotCount;
        }
    }
    return integrals;
}

std::int32_t FindIntegrationSlot(std::int32_t variable, bool& found)
{
    found = false;
    if (!CurrentModule)
        return 0;
    for (std::int32_t s = 1; s <= CurrentModule->integrationSlotCount && s <= kMaxIntegrationSlots; ++s)
        if (CurrentModule->integrationSlots[s].variable == variable) {
            found = true;
            return s;
        }
    return 0;
}

real GetTableIntegralValue(TIntegralRec& I)
{
    ++I.evaluations;
    if (!I.tableBased) {
        real increment = 0;
        if (I.steps == 0) {
            I.step = 0;
            I.lastAbscissa = 0;
        } else {
            I.step = IntegrationVariableValue(I) - I.lastAbscissa;
            increment = (I.previousIntegrand + I.currentIntegrand) * I.step / 2;
        }
        return I.sum + increment;
    }
    if (CurrentTableRun <= 0) {
        ErrorNumber = 43;
        return -999;
    }
    if (CurrentTableRun > FirstRunToSolve) {
        bool input = false;
        real now = NotSetValue, before = NotSetValue;
        if (GetParametricCell) {
            now = GetParametricCell(CurrentTableRun, I.column, input);
            bool ignored = false;
            before = GetParametricCell(CurrentTableRun - 1, I.column, ignored);
        }
        if (!input) {
            SetError(71, "Run " + std::to_string(CurrentTableRun));
            return -999;
        }
        I.step = now - before;
        return I.sum + (I.previousIntegrand + I.currentIntegrand) * I.step / 2;
    }
    // The first run of the range starts the sum.
    I.step = 0;
    return I.sum;
}

void AccumulateIntegralStep(TIntegralRec& I)
{
    ++I.steps;
    I.lastAbscissa = IntegrationVariableValue(I);
    const real inc = (I.previousIntegrand + I.currentIntegrand) * I.step / 2;
    I.sum += inc;
    I.lastIncrement = inc;
    I.integrandBeforeLastStep = I.previousIntegrand;

    TIntegrationSlotRec* slot = SlotOf(I);
    if (slot)
        slot->redo = 0;

    // Two or more integrals over one variable are a system: their steps'
    // errors carry into one another, so its first step is checked and a
    // failed check takes the whole checked step back. A lone integral keeps
    // the lighter control: its count runs from the point at the lower limit,
    // and a failed check redoes the second half only.
    const bool system = slot && slot->integralCount > 1;

    bool check = false;
    if (I.checkPhase != 0) {
        check = true;
    } else if (I.step > 0 || !system) {
        ++I.stepsSinceCheck;
        check = I.stepsSinceCheck >= IntegrationSettings.checkInterval;
        if (check)
            I.stepsSinceCheck = 0;
    }

    const bool control = slot && I.automaticStep && I.step > 0 && check &&
                         IntegrationSettings.fixedStepFraction < 0 && I.numberInSlot == slot->integralCount;
    if (control) {
        ++I.checkPhase;
        real& fraction = slot->stepFraction;
        if (I.checkPhase == 1) {
            fraction /= 2;
            NoteCheckStart(I);
            ForOthersOfGroup(I, [](TIntegralRec& J) {
                J.fullStepIncrement = J.lastIncrement;
                NoteCheckStart(J);
            });
            UndoStepForRedo(I, *slot, inc);
        } else if (I.checkPhase == 2) {
            slot->redo = 0;
            I.halfStepIncrements = inc;
            I.firstHalfIncrement = inc;
            ForOthersOfGroup(I, [](TIntegralRec& J) { J.halfStepIncrements = J.firstHalfIncrement = J.lastIncrement; });
        } else {
            I.halfStepIncrements += inc;
            I.checkPhase = 0;
            // The step is judged by the largest error of the integrals solved
            // together, not by the last one's alone.
            GroupError group;
            group.Take(I);
            ForOthersOfGroup(I, [&group](TIntegralRec& J) {
                J.halfStepIncrements += J.lastIncrement;
                group.Take(J);
            });
            if (group.flat) {
                I.unmetChecks = 0;
                fraction *= 2;
            } else {
                const real e = group.largest;
                if (e <= IntegrationSettings.reduceThreshold)
                    I.unmetChecks = 0;
                if (e < IntegrationSettings.increaseThreshold) {
                    fraction *= 5;
                    if (fraction > IntegrationSettings.largestStepFraction)
                        fraction = IntegrationSettings.largestStepFraction;
                } else if (e <= IntegrationSettings.reduceThreshold) {
                    fraction *= 2;
                } else {
                    --I.stepsSinceCheck;
                    if (fraction < IntegrationSettings.smallestStepFraction) {
                        fraction = IntegrationSettings.smallestStepFraction;
                        // A step over a jump or a zero of an integrand is
                        // accepted; an error that is large against the
                        // integral itself in a second check in a row means
                        // the values can no longer be vouched for.
                        if (!group.unmet)
                            I.unmetChecks = 0;
                        else if (++I.unmetChecks >= kUnmetChecksToStop)
                            ReportUnmetStepTolerance(I, group.unmetError);
                    } else {
                        if (system) {
                            TakeBackBothHalves(I);
                            ForOthersOfGroup(I, TakeBackBothHalves);
                            slot->redo = 1;
                            slot->redoFrom = I.abscissaAtCheckStart;
                        } else {
                            UndoStepForRedo(I, *slot, inc);
                        }
                        I.checkPhase = 1;
                        fraction /= 2;
                    }
                }
            }
        }
    }
    I.previousIntegrand = I.currentIntegrand;
    I.evaluations = 0;
}

void InstallIntegralRecords()
{
    FreeIntegralList = FreeIntegralChain;
    RegisterIntegralVariables = RegisterVariablesOf;
}

} // namespace kav
