#include "solver/single_unknown.h"
#include "solver/solve_sequence.h"

#include "compiler/compiled_code.h"
#include "compiler/variable_table.h"
#include "evaluator/property_opcodes.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "solver/blocking.h"
#include "solver/newton.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <string_view>
#include <vector>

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

// While set, the unknowns solved in that module leave its unknowns list
// together when the pass ends: within a pass only the sign of a list position
// is read.
struct DeferredRemovalList {
    TModuleRec* module = nullptr;
    std::vector<int> variables;
};
DeferredRemovalList* DeferredRemovals = nullptr;

// Records a solved equation: its unknown leaves the unknowns list.
void AcceptSingleSolution(HEquation e, std::int32_t v, real residual, bool& solved)
{
    TModuleRec& m = *CurrentModule;
    solved = true;
    e->residual = residual;
    --m.equationCount;
    if (DeferredRemovals && DeferredRemovals->module == &m)
        DeferredRemovals->variables.push_back(v);
    else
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

namespace {

// One visit of the pass walk to an equation not yet solved: its residual
// cleared, a solve tried, with up to 8 random restarts after errors 51 and 23.
bool VisitEquation(HEquation e, std::int32_t& counter)
{
    TModuleRec& m = *CurrentModule;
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
    if (solved && std::fabs(e->relativeResidual) > std::fabs(m.largestResidual))
        m.largestResidual = e->relativeResidual;
    return solved;
}

bool WalkedByPass(HEquation e)
{
    return !(e->solvedSingly || e->blockNumber == kFixedAssignmentBlock || e->moduleNumber != 0);
}

// The walks as written: every pass visits every equation not yet solved.
void SweepPasses(std::int32_t& counter)
{
    TModuleRec& m = *CurrentModule;
    bool progress = false;
    do {
        progress = false;
        for (HEquation e = m.equationList; e; e = e->next) {
            if (!WalkedByPass(e))
                continue;
            if (VisitEquation(e, counter))
                progress = true;
            if (ErrorNumber > 0 || UserStopFlag)
                break;
        }
    } while (ErrorNumber <= 0 && progress && !UserStopFlag);
}

// The same walks, visiting only the equations that can do something. A
// visit changes nothing but the equation's residual and the module's last
// equation unless the equation's count of unknowns is at most 1, and counts
// only fall, as unknowns are solved: so the first pass visits an equation
// only when its count is 1 or 0 as the pass reaches it, and an equation is
// visited again only when, since its last visit, a solve lowered its count
// to 1 or 0. It is visited where the walks would next reach it: later in the
// same pass when it lies after the equation just solved, else in the next
// pass. The last equation that the skipped visits would have left is set at
// the end.
void QueuedPasses(std::int32_t& counter)
{
    TModuleRec& m = *CurrentModule;
    struct Removals {
        DeferredRemovalList list;
        DeferredRemovalList* outer = DeferredRemovals;
        explicit Removals(TModuleRec& module)
        {
            list.module = &module;
            DeferredRemovals = &list;
        }
        ~Removals()
        {
            DeferredRemovals = outer;
            TModuleRec* current = CurrentModule;
            CurrentModule = list.module;
            RemoveVariablesFromModuleList(list.variables);
            CurrentModule = current;
        }
    } removals(m);
    struct Candidate {
        HEquation e = nullptr;
        bool setsLast = false;                 // a visit makes it the last equation
        std::int32_t unknowns = 0;             // distinct unknowns it names
        std::int32_t scheduled = 0;            // the pass it waits for, 0 when none
        std::int32_t solvedIn = 0;             // the pass that solved it, 0 while unsolved
    };
    std::vector<Candidate> list;
    for (HEquation e = m.equationList; e; e = e->next)
        if (WalkedByPass(e))
            list.push_back({e, !(e->integrals || CallsCommonFunction(e))});
    // The distinct variables of the module each equation names (one flat
    // array, equation i's from names[first[i]]) and each equation's unknowns
    // as the solve counts them (a variable whose list position is above 0).
    // The names are gathered first and the list positions read after, with
    // the records asked for a few names ahead: on a large set they are not
    // in cache.
    const auto variables = static_cast<std::size_t>(m.variableCount) + 1;
    std::vector<std::int32_t> names, first(list.size() + 1, 0);
    {
        constexpr std::size_t kCodeAhead = 4;
        std::vector<std::int32_t> seen(variables, -1);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i + kCodeAhead < list.size()) {
                const std::vector<std::int32_t>& ahead = list[i + kCodeAhead].e->code;
                for (std::size_t w = 0; w < ahead.size(); w += 16)
                    __builtin_prefetch(ahead.data() + w);
            }
            first[i] = static_cast<std::int32_t>(names.size());
            const std::int32_t* code = list[i].e->code.data();
            const std::size_t size = list[i].e->code.size();
            for (std::size_t w = 0; w + 1 < size; ++w) {
                if (code[w] != -2 && code[w] != -12)
                    continue;
                const std::int32_t k = code[++w];
                if (k < 1 || static_cast<std::size_t>(k) >= variables || seen[k] == static_cast<std::int32_t>(i) ||
                    !m.Variable(k))
                    continue;
                seen[k] = static_cast<std::int32_t>(i);
                names.push_back(k);
            }
        }
        first[list.size()] = static_cast<std::int32_t>(names.size());
    }
    {
        constexpr std::size_t kNamesAhead = 8;
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::int32_t n = first[i]; n < first[i + 1]; ++n) {
                const auto ahead = static_cast<std::size_t>(n) + kNamesAhead;
                if (ahead < names.size())
                    __builtin_prefetch(&m.Variable(names[ahead])->listPosition);
                if (m.Variable(names[static_cast<std::size_t>(n)])->listPosition > 0)
                    ++list[i].unknowns;
            }
    }
    // The equations naming each variable, in list order (variable v's from
    // namedBy[start[v]] to namedBy[start[v + 1]]): made at the first solve,
    // as many sets have none.
    std::vector<std::int32_t> start, namedBy;
    auto indexNames = [&] {
        start.assign(variables + 1, 0);
        for (std::int32_t k : names)
            ++start[static_cast<std::size_t>(k) + 1];
        for (std::size_t v = 1; v <= variables; ++v)
            start[v] += start[v - 1];
        namedBy.resize(names.size());
        std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::int32_t n = first[i]; n < first[i + 1]; ++n)
                namedBy[static_cast<std::size_t>(fill[static_cast<std::size_t>(names[static_cast<std::size_t>(n)])]++)] =
                    static_cast<std::int32_t>(i);
    };

    std::int32_t pass = 1;
    std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> now;
    std::vector<std::int32_t> following;
    bool progress = false;
    std::int32_t position = -1;
    // After a solve of the equation at `position` in this pass: the equations
    // naming its unknown lose one, and those left with 1 or 0 are visited.
    auto solvedAt = [&](std::int32_t i, std::int32_t v) {
        list[static_cast<std::size_t>(i)].solvedIn = pass;
        progress = true;
        if (v < 1 || static_cast<std::size_t>(v) >= variables)
            return;
        if (start.empty())
            indexNames();
        for (std::int32_t n = start[static_cast<std::size_t>(v)]; n < start[static_cast<std::size_t>(v) + 1]; ++n) {
            const std::int32_t j = namedBy[static_cast<std::size_t>(n)];
            Candidate& c = list[static_cast<std::size_t>(j)];
            if (c.solvedIn != 0)
                continue;
            if (--c.unknowns > 1)
                continue;
            const std::int32_t due = j > position && pass > 1 ? pass : pass + 1;
            if (j > position && pass == 1)
                continue;  // the first pass reaches it anyway
            if (c.scheduled == due)
                continue;
            c.scheduled = due;
            if (due == pass)
                now.push(j);
            else
                following.push_back(j);
        }
    };
    auto visit = [&](std::int32_t i) {
        position = i;
        HEquation e = list[static_cast<std::size_t>(i)].e;
        // The unknown it may solve: the one the count names.
        std::int32_t unknown = 0;
        for (std::int32_t n = first[static_cast<std::size_t>(i)]; n < first[static_cast<std::size_t>(i) + 1]; ++n)
            if (m.Variable(names[static_cast<std::size_t>(n)])->listPosition > 0) {
                unknown = names[static_cast<std::size_t>(n)];
                break;
            }
        if (VisitEquation(e, counter))
            solvedAt(i, unknown);
    };

    // The equations the first pass skips only have their residual cleared.
    constexpr std::size_t kRecordsAhead = 8;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(list.size()); ++i) {
        if (static_cast<std::size_t>(i) + kRecordsAhead < list.size())
            __builtin_prefetch(&list[static_cast<std::size_t>(i) + kRecordsAhead].e->residual, 1);
        Candidate& c = list[static_cast<std::size_t>(i)];
        if (c.solvedIn != 0)
            continue;
        if (c.unknowns > 1) {
            c.e->residual = NotSetValue;
            continue;
        }
        visit(i);
        if (ErrorNumber > 0 || UserStopFlag)
            return;
    }
    while (progress) {
        ++pass;
        progress = false;
        position = -1;
        for (std::int32_t j : following)
            now.push(j);
        following.clear();
        while (!now.empty()) {
            const std::int32_t i = now.top();
            now.pop();
            if (list[static_cast<std::size_t>(i)].solvedIn != 0)
                continue;
            visit(i);
            if (ErrorNumber > 0 || UserStopFlag)
                return;
        }
    }
    // The last pass made no progress: the walks' last visit is the last
    // equation left unsolved that a visit marks; with none, the last such
    // equation the pass before reached, and so on back.
    for (std::int32_t p = pass; p >= 1; --p)
        for (std::size_t i = list.size(); i-- > 0;) {
            const Candidate& c = list[i];
            if (c.setsLast && (c.solvedIn == 0 || c.solvedIn >= p)) {
                m.lastEquation = c.e;
                return;
            }
        }
}

} // namespace

void SolveOneUnknownPass()
{
    TModuleRec& m = *CurrentModule;
    m.largestResidual = 0;
    if (ErrorNumber > 0)
        ErrorNumber = 0;
    LastPropertyRefusal = {};

    std::int32_t counter = 0;
    for (HEquation e = m.equationList; e; e = e->next)
        if (e->solvedSingly && e->blockNumber != kFixedAssignmentBlock && e->blockNumber < counter)
            counter = e->blockNumber;

    // While uncertainties are propagated every variable counts, known or not,
    // so counts never fall: the walks are run as written.
    if (UncertaintyRun)
        SweepPasses(counter);
    else
        QueuedPasses(counter);

    if (UserStopFlag) {
        ErrorNumber = 58;
        m.lastEquation = nullptr;
    } else if (ErrorNumber > 0) {
        NameGuessesAndIteratesOfFailedEquation();
    }
}

namespace {

// The variables e's code names, once for each time it names them, read as
// the single-unknown count reads them; false for code whose values a scan
// of its operands cannot follow.
bool NamedVariables(HEquation e, std::vector<std::int32_t>& names)
{
    names.clear();
    if (e->integrals || CallsCommonFunction(e))
        return false;
    const std::vector<std::int32_t>& code = e->code;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const std::int32_t w = code[i];
        switch (w) {
        case OperandLocal:
        case OperandTableRun:
        case ModuleArgumentsBegin:
        case OpIntegral:
        case OpModuleCall:
        case OpExternalProcedureOutput:
            return false;
        case OperandVariable:
        case OperandImaginaryPart:
            if (i + 1 < code.size())
                names.push_back(code[++i]);
            break;
        default:
            break;
        }
    }
    return true;
}

// The variable that is one whole side of e's "=" (its text is that name
// alone) and is named nowhere else in e; 0 when there is none.
std::int32_t LoneSideVariable(HEquation e, const std::vector<std::int32_t>& names)
{
    if (!e->hasText || e->code.size() < 3 || e->code.back() != OpEquals)
        return 0;
    const std::string& text = e->text;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || text.find('=', equals + 1) != std::string::npos)
        return 0;
    const auto oneName = [](std::string_view side) {
        return !side.empty() && side.find_first_of(DelimiterChars) == std::string_view::npos;
    };
    const std::vector<std::int32_t>& code = e->code;
    const std::string_view all(text);
    std::int32_t v = 0;
    if (oneName(all.substr(0, equals)) && code[0] == OperandVariable)
        v = code[1];
    else if (oneName(all.substr(equals + 1)) && code[code.size() - 3] == OperandVariable)
        v = code[code.size() - 2];
    return v != 0 && std::count(names.begin(), names.end(), v) == 1 ? v : 0;
}

} // namespace

bool EvaluatedFromFixedValues(HEquation e)
{
    TModuleRec* m = CurrentModule;
    if (!m || !e)
        return false;
    std::vector<std::int32_t> names;
    if (!NamedVariables(e, names))
        return false;
    const auto count = static_cast<std::size_t>(std::max<std::int32_t>(m->variableCount, 0)) + 1;
    const auto known = [&](std::int32_t v) {
        const TVariableRec* var = v >= 1 && static_cast<std::size_t>(v) < count ? m->Variable(v) : nullptr;
        return var && var->listPosition == -1;
    };
    // The equations that give a variable alone from others: each waits for
    // its others to be fixed, and then fixes its own.
    struct Giver {
        std::int32_t gives = 0;
        std::int32_t waiting = 0;  // others not yet fixed
    };
    std::vector<Giver> givers;
    std::vector<std::vector<std::int32_t>> waitedOnBy(count);
    std::vector<char> fixed(count, 0);
    std::vector<std::int32_t> ready;
    std::vector<std::int32_t> named;
    for (HEquation g = m->equationList; g; g = g->next) {
        if (g == e || !g->solvedSingly || !NamedVariables(g, named))
            continue;
        const std::int32_t v = g->fixedAssignment && g->code.size() >= 2 && g->code[0] == OperandVariable
                                   ? g->code[1]
                                   : LoneSideVariable(g, named);
        if (!known(v))
            continue;
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
        if (!std::all_of(named.begin(), named.end(), known))
            continue;
        const auto index = static_cast<std::int32_t>(givers.size());
        givers.push_back({v, 0});
        for (std::int32_t w : named)
            if (w != v) {
                ++givers.back().waiting;
                waitedOnBy[static_cast<std::size_t>(w)].push_back(index);
            }
        if (givers.back().waiting == 0)
            ready.push_back(index);
    }
    while (!ready.empty()) {
        const std::int32_t v = givers[static_cast<std::size_t>(ready.back())].gives;
        ready.pop_back();
        if (fixed[static_cast<std::size_t>(v)])
            continue;
        fixed[static_cast<std::size_t>(v)] = 1;
        for (std::int32_t k : waitedOnBy[static_cast<std::size_t>(v)])
            if (--givers[static_cast<std::size_t>(k)].waiting == 0)
                ready.push_back(k);
    }
    const std::int32_t lone = LoneSideVariable(e, names);
    return std::all_of(names.begin(), names.end(), [&](std::int32_t v) {
        return v == lone || (known(v) && fixed[static_cast<std::size_t>(v)]);
    });
}

} // namespace kav
