#include "solver/single_unknown.h"

#include "compiler/variable_table.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "solver/blocking.h"
#include "solver/newton.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"

#include <cmath>

namespace kav {

namespace {

constexpr std::int32_t kIntegrationVariablePosition = -3;

bool IsIntegrationVariable(const TModuleRec& m, std::int32_t v)
{
    const TVariableRec* var = m.Variable(v);
    if (var && var->listPosition == kIntegrationVariablePosition)
        return true;
    for (std::int32_t s = 1; s <= m.integrationSlotCount && s <= kMaxIntegrationSlots; ++s)
        if (m.integrationSlots[s].variable == v)
            return true;
    return false;
}

// Records a solved equation: its unknown leaves the unknowns list.
void AcceptSingleSolution(HEquation e, std::int32_t v, real residual, bool& solved)
{
    TModuleRec& m = *CurrentModule;
    solved = true;
    e->residual = residual;
    --m.equationCount;
    RemoveVariableFromModuleList(v);
    e->solvedSingly = 1;
    if (AssignAutomaticUnits)
        AssignAutomaticUnits(e, v);
}

void MarkResidualsNotSet(HEquation e)
{
    e->residual = NotSetValue;
    e->relativeResidual = NotSetValue;
}

} // namespace

bool CallsCommonFunction(HEquation e)
{
    for (const TReferenceRec* ref = e->functionReferences; ref; ref = ref->next) {
        const std::int32_t slot = ref->kind;
        if (slot > 0 && slot <= kMaxFunctions && FunctionTable[slot] && FunctionTable[slot]->hasCommon)
            return true;
    }
    return false;
}

void SolveOneUnknownEquation(HEquation e, std::int32_t& counter, bool& solved, bool randomStart)
{
    TModuleRec& m = *CurrentModule;
    solved = false;
    if (e->integrals || CallsCommonFunction(e))
        return;
    m.lastEquation = e;

    // Count the unknowns the code names.
    bool anyVariable = false;
    std::int32_t counted = 0;
    std::int32_t v = 0;
    const std::vector<std::int32_t>& code = e->code;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const std::int32_t w = code[i];
        if (w == -6)  // TABLERUN#: left to blocking
            return;
        if ((w != -2 && w != -12) || i + 1 >= code.size())
            continue;
        const std::int32_t k = code[++i];
        anyVariable = true;
        if (IsIntegrationVariable(m, k))
            return;
        const TVariableRec* var = m.Variable(k);
        if (var && k != v && (var->listPosition > 0 || UncertaintyRun)) {
            ++counted;
            v = k;
        }
    }
    if (!anyVariable) {
        ErrorNumber = 21;
        return;
    }
    if (counted > 1)
        return;
    if (counted == 0) {
        ErrorNumber = 22;
        return;
    }
    TVariableRec* var = m.Variable(v);
    if (var->listPosition < 0) {
        SetError(310, var->name);
        return;
    }
    if (var->guessSource > 0 && !randomStart && !var->stringVariable)
        return;

    CheckVariableGuessInLimits(v);
    real g = var->guess;
    SecantState s;
    s.xN = var->lowerLimit;
    s.xP = var->upperLimit;
    if (randomStart)
        g = (platform::Current().random->NextUniform() - 0.5L) * 10 * var->guess;
    bool moved = false;
    ClampToVariableLimits(v, g, moved);
    var->value = g;
    if (ErrorNumber > 0)
        return;

    --counter;
    e->blockNumber = counter;

    real r1 = EvaluateResidual(e);
    if (ErrorNumber > 0) {
        MarkResidualsNotSet(e);
        return;
    }

    // A second point close to the first, on the side the limits allow.
    real t = std::fabs(g) > 1E-16L ? g * 1.001L : 1E-12L;
    ClampToVariableLimits(v, t, moved);
    if (t == g) {
        t = g == 0 ? -1E-12L : g * 0.999L;
        ClampToVariableLimits(v, t, moved);
    }
    var->value = t;
    real r2 = EvaluateResidual(e);

    real slope = std::fabs(r2 - r1) / std::fabs(t - g);
    if (slope == 0) {
        t = -r2 / 2;
        ClampToVariableLimits(v, t, moved);
        if (!moved) {
            var->value = t;
            r2 = EvaluateResidual(e);
            slope = std::fabs((r2 - r1) / (t - g));
        }
        if (slope == 0) {
            PendingHelpContext = 362;
            ErrorNumber = 55;
            return;
        }
    }
    if (ErrorNumber > 0)
        ErrorNumber = 0;

    // A residual that does not change near the guess: look further out, then closer in.
    const real remembered = var->value;
    for (int n = 0; n < 50 && r2 == r1; ++n) {
        t = t * 1000;
        ClampToVariableLimits(v, t, moved);
        var->value = t;
        r2 = EvaluateResidual(e);
    }
    var->value = remembered;
    for (int n = 0; n < 50 && r2 == r1; ++n) {
        t = t / 1000;
        ClampToVariableLimits(v, t, moved);
        var->value = t;
        r2 = EvaluateResidual(e);
    }

    bool converged = false;
    s.xOld = g;
    s.fOld = r1;
    for (std::int32_t k = 1;; ++k) {
        if (ErrorNumber > 0) {
            MarkResidualsNotSet(e);
            return;
        }
        TakeSecantStep(k, t, r2, s);
        g = s.xOld;
        r1 = s.fOld;
        ClampToVariableLimits(v, t, moved);
        var->value = t;
        r2 = EvaluateResidual(e);
        if (ErrorNumber > 0)
            return;
        if (g > NotSetValue || t > NotSetValue) {
            ErrorNumber = 23;
            return;
        }
        std::int32_t i = 1;
        while (std::fabs(r2) > std::fabs(r1) && i < 20 && !UserStopFlag) {
            t = g + (t - g) / 2;
            var->value = t;
            r2 = EvaluateResidual(e);
            if (ErrorNumber > 0)
                return;
            ++i;
            CheckForUserBreak();
        }
        converged = k > 1 && ((std::fabs(t - g) < StopCriteria.ChangeTolerance() && i > 3) ||
                              std::fabs(e->relativeResidual) < StopCriteria.ResidualTolerance());
        if (converged || k > StopCriteria.MaxIterations() || ErrorNumber > 0 || UserStopFlag)
            break;
    }

    if (converged) {
        var->value = t;
        var->listPosition = -1;
        AcceptSingleSolution(e, v, r2, solved);
    } else if (ErrorNumber <= 0) {
        ErrorNumber = 23;
        IterationValuesLeft = 1;
    }
}

void SolveOneUnknownPass()
{
    TModuleRec& m = *CurrentModule;
    m.largestResidual = 0;
    if (ErrorNumber > 0)
        ErrorNumber = 0;

    std::int32_t counter = 0;
    for (HEquation e = m.equationList; e; e = e->next)
        if (e->solvedSingly && e->blockNumber != kFixedAssignmentBlock && e->blockNumber < counter)
            counter = e->blockNumber;

    bool progress = false;
    do {
        progress = false;
        for (HEquation e = m.equationList; e; e = e->next) {
            if (e->solvedSingly || e->blockNumber == kFixedAssignmentBlock || e->moduleNumber != 0)
                continue;
            e->residual = NotSetValue;
            bool solved = false;
            SolveOneUnknownEquation(e, counter, solved, false);
            if (ErrorNumber == 51 || ErrorNumber == 23) {
                for (int attempt = 0; attempt < 8; ++attempt) {
                    ErrorNumber = 0;
                    SolveOneUnknownEquation(e, counter, solved, true);
                    CheckForUserBreak();
                    if (solved || UserStopFlag)
                        break;
                }
            }
            if (solved) {
                progress = true;
                if (std::fabs(e->relativeResidual) > std::fabs(m.largestResidual))
                    m.largestResidual = e->relativeResidual;
            }
            if (ErrorNumber > 0 || UserStopFlag)
                break;
        }
    } while (ErrorNumber <= 0 && progress && !UserStopFlag);

    if (UserStopFlag) {
        ErrorNumber = 58;
        m.lastEquation = nullptr;
    }
}

} // namespace kav
