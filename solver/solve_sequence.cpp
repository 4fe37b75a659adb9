#include "solver/solve_sequence.h"

#include "compiler/compiled_code.h"
#include "compiler/integrals.h"
#include "properties/substance.h"
#include "evaluator/interpreter.h"
#include "evaluator/property_opcodes.h"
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

// The variables that the arguments of the property call whose opcode
// stands at position give it (its substance, pushed last, counted with
// them), found by walking the code back from the opcode over the words
// whose effect on the value stack is plain: operands, separators, the
// arithmetic operators and the one-argument elementary functions. False
// when another word stands within the arguments: they are then not known.
bool PropertyArgumentVariables(const std::vector<std::int32_t>& code, std::int64_t position, std::int32_t arguments,
                               std::vector<std::int32_t>& variables)
{
    if (position < 0 || static_cast<std::size_t>(position) >= code.size())
        return false;
    const std::size_t end = static_cast<std::size_t>(position);
    if (code[end] < opTemperature || code[end] > opDensity)
        return false;
    // The words before the opcode, each with its payload word, as the code reads forward.
    struct Word {
        std::int32_t word;
        std::int32_t payload;
    };
    std::vector<Word> words;
    for (std::size_t i = 0; i < end; ++i) {
        const std::int32_t w = code[i];
        const bool payload = w == OperandVariable || w == OperandLocal || w == OperandGoto ||
                             w == OperandNamedConstant || w == OperandImaginaryPart;
        if (payload && i + 1 < end) {
            words.push_back({w, code[++i]});
        } else {
            words.push_back({w, 0});
        }
    }
    std::int32_t needed = arguments + 1;
    for (std::size_t k = words.size(); k-- > 0 && needed > 0;) {
        const std::int32_t w = words[k].word;
        if (w == OperandVariable || w == OperandConstant || w == OperandString || w == OperandNamedConstant ||
            w == OperandLocal || w == OperandImaginaryUnit || w == OperandTableRun || w == OperandTableName) {
            if (w == OperandVariable)
                variables.push_back(words[k].payload);
            --needed;
        } else if (w == OpPlus || w == OpMinus || w == OpTimes || w == OpDivide || w == OpPower) {
            ++needed;
        } else if (w == OpArgumentSeparator || w == OpNegate ||
                   (w >= OpElementaryFirst && w <= OpElementaryLast && w != OpListFunction && w != OpArrayElement)) {
            // no change of depth
        } else {
            return false;
        }
    }
    return needed == 0;
}

// Whether a value is the one refused: the same, or the same but for the
// step of a Jacobian column (a relative 1E-5, or 1E-5 near 0).
bool SameAsRefused(real value, real refused)
{
    const real scale = std::max<real>(1, std::fabs(value));
    return std::fabs(value - refused) <= 1.5E-5L * scale;
}

// "A", "A and B", "A, B and C".
std::string NameList(const std::vector<std::string>& names)
{
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k)
        out += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return out;
}

} // namespace

// An evaluation that failed on a value no equation gave (a property refused
// a variable's guess, or an iterate the Newton iteration made): the message
// says which variables held it and what they were, and that their guesses
// (Variable Information) are the way on; the refusal's own text stays in
// front. The variables named are those whose values the refused call was
// given, where the call's arguments show them; else the equation's
// variables that hold iterates.
void NameGuessesAndIteratesOfFailedEquation()
{
    TModuleRec& m = *CurrentModule;
    const HEquation e = m.lastEquation;
    if (ErrorNumber <= 0 || SolverOwnError(ErrorNumber) || !e)
        return;
    struct Held {
        const TVariableRec* variable;
        std::int32_t number;
        bool guess;
    };
    std::vector<Held> held;
    bool callsProperty = false;
    ForEachVariableOf(
        e->code,
        [&](std::int32_t v) {
            const TVariableRec* var = m.Variable(v);
            // Only a variable the solve is finding holds a guess or an
            // iterate: an unknown of this equation's block (one of an
            // earlier block holds what the equations gave it).
            if (!var || var->listPosition <= 0 || var->stringVariable ||
                (e->blockNumber > 0 && var->blockNumber > 0 && var->blockNumber != e->blockNumber))
                return true;
            held.push_back({var, v, SameAsRefused(var->value, real(var->guess))});
            return true;
        },
        [&](std::int32_t w) {
            if (w >= opTemperature && w <= opDensity)
                callsProperty = true;
        });
    // The evaluator's own faults (an overflow, a power of a negative
    // number) keep their messages; only a property's refusal is explained.
    if (held.empty() || !callsProperty)
        return;
    // The refused call's arguments name their variables: from its code
    // where the words of its arguments are plain, else by their values.
    // Without either, an iterate of the equation is named, as one the
    // Newton iteration made.
    std::vector<Held> supplied;
    std::vector<std::int32_t> arguments;
    if (LastPropertyRefusal.equation == e &&
        PropertyArgumentVariables(e->code, LastPropertyRefusal.position, LastPropertyRefusal.count, arguments)) {
        for (const Held& h : held)
            if (std::find(arguments.begin(), arguments.end(), h.number) != arguments.end())
                supplied.push_back(h);
        // The refused values came from the problem's given values and
        // solved blocks: the refusal says what there is to say.
        if (supplied.empty())
            return;
    } else if (LastPropertyRefusal.equation == e) {
        for (const Held& h : held)
            for (std::int32_t k = 0; k < LastPropertyRefusal.count; ++k)
                if (SameAsRefused(h.variable->value, LastPropertyRefusal.arguments[static_cast<std::size_t>(k)])) {
                    supplied.push_back(h);
                    break;
                }
    }
    if (supplied.empty())
        for (const Held& h : held)
            if (!h.guess)
                supplied.push_back(h);
    if (supplied.empty())
        return;
    held = std::move(supplied);
    std::vector<std::string> guesses, iterates, names;
    std::string values;
    for (const Held& h : held) {
        const TVariableRec& v = *h.variable;
        (h.guess ? guesses : iterates).push_back(v.name);
        names.push_back(v.name);
        values += (values.empty() ? "" : ", ") + v.name + " = " + FormatValueText(v.Format(), v.value) +
                  (v.units.empty() ? std::string() : " " + std::string(v.units));
    }
    std::string what;
    if (!guesses.empty())
        what = (guesses.size() == 1 ? "the guess of " : "the guesses of ") + NameList(guesses);
    if (!iterates.empty())
        what += (what.empty() ? "" : " and ") + std::string("an iterate of the solver");
    const bool several = names.size() > 1;
    const std::string expected = several ? " the values you expect" : " the value you expect";
    const std::string advice =
        iterates.empty() ? (several ? "Set guesses for " : "Set a guess for ") + NameList(names) + " near" + expected
                         : (several ? "Set guesses for " : "Set a guess for ") + NameList(names) + " nearer" +
                               expected + ", or limits that keep " + (several ? "them" : "it") + " in range,";
    const std::string refusal = ErrorNumber == 900 ? ErrorText : LoadMessageText(ErrorNumber);
    SetWordedError(std::abs(ErrorNumber),
                   refusal + "  It arose at " + what + (several ? ", not at given values: " : ", not at a given value: ") +
                       values + ".  " + advice + " with the Variable Info command (Options menu).");
}

void SolveEquationBlocks()
{
    WarningEquation = nullptr;
    LastPropertyRefusal = {};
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
    NameGuessesAndIteratesOfFailedEquation();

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
