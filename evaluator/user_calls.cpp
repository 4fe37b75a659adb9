#include "evaluator/user_calls.h"

#include "compiler/compile_summary.h"
#include "compiler/compiled_code.h"
#include "compiler/statements.h"
#include "compiler/variable_table.h"
#include "evaluator/module_links.h"
#include "evaluator/elementary_functions.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "settings/preferences.h"
#include "solver/solve_sequence.h"
#include "solver/solver_state.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace kav {

namespace {

// The array element that the statement being run resolved first through
// ARRAYELMT: the target of an assignment to an element with computed
// subscripts. Each statement run starts without one.
HEquation ArrayTargetStatement = nullptr;
TLocalVarRec* ArrayTargetLocal = nullptr;
TVariableRec* ArrayTargetVariable = nullptr;

// The routines whose statements are running, outermost first. A routine may
// not call itself, but two routines can call each other when one was kept
// from an earlier compile: the second call of a running routine is refused
// rather than recursing until the stack is exhausted.
std::vector<std::int32_t> RunningRoutines;

struct RunningRoutine {
    explicit RunningRoutine(std::int32_t k) { RunningRoutines.push_back(k); }
    ~RunningRoutine() { RunningRoutines.pop_back(); }
    RunningRoutine(const RunningRoutine&) = delete;
    RunningRoutine& operator=(const RunningRoutine&) = delete;
};

bool RoutineIsRunning(std::int32_t k)
{
    for (std::int32_t running : RunningRoutines)
        if (running == k)
            return true;
    return false;
}

TFunctionRec* Routine(std::int32_t k)
{
    return k >= 1 && k <= kMaxFunctions ? FunctionTable[k] : nullptr;
}

std::int32_t Rounded(real x)
{
    return static_cast<std::int32_t>(RoundToInt64(x));
}

// Local number n of routine r, through the index built at its END or, for a
// routine whose index is missing, by a walk of its locals.
TLocalVarRec* LocalByNumber(TFunctionRec& r, std::int32_t n)
{
    if (n >= 0 && n < static_cast<std::int32_t>(r.localIndex.size()) && r.localIndex[n] &&
        r.localIndex[n]->number == n)
        return r.localIndex[n];
    for (TLocalVarRec* l = r.locals; l; l = l->next)
        if (l->number == n)
            return l;
    return nullptr;
}

HandlerOutcome EndWith(EvaluationFrame& f, real result)
{
    f.result = result;
    return HandlerOutcome::EndEvaluation;
}

// ---- 208: a call of a user Function or Procedure.

HandlerOutcome UserRoutineCall(EvaluationFrame& f, std::int32_t)
{
    if (f.depth < 1) {
        ErrorNumber = 9;
        return HandlerOutcome::Continue;
    }
    const std::int32_t callerFunction = f.functionNumber;
    const std::int32_t k = ResolveFunctionReference(Rounded(f.Top()), f);
    if (k < 1)
        return EndWith(f, ErrorMarkerValue);
    TFunctionRec& r = *FunctionTable[k];
    f.functionNumber = k;
    --f.depth;

    std::int32_t output = 0;
    const std::int32_t n = r.parameterCount;
    if (f.depth < n + (r.outputCount > 0 ? 1 : 0)) {
        f.functionNumber = callerFunction;
        ErrorNumber = 9;
        return HandlerOutcome::Continue;
    }
    if (r.outputCount > 0) {
        output = Rounded(f.Top());
        --f.depth;
    }
    TLocalVarRec* local = r.locals ? r.locals->next : nullptr;
    for (std::int32_t p = 1; p <= n && local; ++p, local = local->next)
        local->value = f.values[f.depth - n + p];
    f.depth -= n;

    if (!ArgumentsUnchanged(k)) {
        if (RoutineIsRunning(k)) {
            f.functionNumber = callerFunction;
            ErrorNumber = 38;
            return EndWith(f, ErrorMarkerValue);
        }
        for (TLocalVarRec* rest = local; rest; rest = rest->next)
            rest->value = UnsetLocalValue;
        if (r.locals)
            r.locals->value = UnsetLocalValue;
        // The statements run in frames of their own; the array target of the
        // statement that called belongs to that statement.
        const HEquation savedStatement = ArrayTargetStatement;
        TLocalVarRec* const savedLocal = ArrayTargetLocal;
        TVariableRec* const savedVariable = ArrayTargetVariable;
        {
            const RunningRoutine running(k);
            RunRoutineStatements(k);
        }
        ArrayTargetStatement = savedStatement;
        ArrayTargetLocal = savedLocal;
        ArrayTargetVariable = savedVariable;
        OpenFunctionIndex = callerFunction;
        if (ErrorNumber > 0) {
            // The locals stopped half-way: the cached copy no longer matches
            // them, and a later call with the cached arguments must run again.
            FreeLocalList(r.cachedLocals);
            r.cacheValid = 0;
            f.functionNumber = callerFunction;
            return EndWith(f, ErrorMarkerValue);
        }
    }

    ++f.depth;
    if (r.outputCount <= 0) {
        const real v = r.locals ? r.locals->value : UnsetLocalValue;
        f.Top() = v;
        if (v == UnsetLocalValue && ErrorNumber <= 0) {
            PendingHelpContext = 147;
            SetError(381, r.locals ? r.locals->name : r.name);
        }
    } else {
        const TLocalVarRec* out = LocalByNumber(r, n + output);
        const real v = out ? out->value : UnsetLocalValue;
        f.Top() = v;
        if (v == UnsetLocalValue && ErrorNumber <= 0) {
            PendingHelpContext = 148;
            SetError(327, out ? out->name : std::to_string(output), r.name);
        }
    }
    SaveArgumentCache(k);
    f.functionNumber = callerFunction;
    OpenFunctionIndex = callerFunction;
    if (callerFunction == 0 && Preferences.ComplexMode()) {
        f.imaginaryDepth = f.depth <= kImaginaryStackTop ? f.depth : kImaginaryStackTop;
        f.imaginary[f.imaginaryDepth] = 0;
    }
    return HandlerOutcome::Continue;
}

// ---- 199: the comparison of an IF statement.

HandlerOutcome CompareForIf(EvaluationFrame& f, std::int32_t)
{
    if (f.depth < 3) {
        PendingHelpContext = 150;
        ErrorNumber = 89;
        return EndWith(f, ErrorMarkerValue);
    }
    const real code = f.values[f.depth - 2];
    real a = f.values[f.depth - 1];
    real b = f.values[f.depth];
    f.depth -= 2;
    real& result = f.values[f.depth];
    auto nearlyEqual = [&](bool wantEqual) {
        const real s = a + b == 0 ? 1 : a + b;
        const real relative = std::fabs((b - a) / s);
        return wantEqual ? relative < 1E-19L : relative > 1E-19L;
    };
    if (code == 1)
        result = a < b ? 1 : 0;
    else if (code == 2)
        result = a > b ? 1 : 0;
    else if (code == 3)
        result = a <= b ? 1 : 0;
    else if (code == 4)
        result = a >= b ? 1 : 0;
    else if (code == 5)
        result = nearlyEqual(true) ? 1 : 0;
    else if (code == 6)
        result = nearlyEqual(false) ? 1 : 0;
    else if (code == 7 || code == 8) {
        if (!CheckLogicalOperands(a, b)) {
            result = 0;
            return HandlerOutcome::Continue;
        }
        result = code == 7 ? LogicalAnd(a, b) : LogicalOr(a, b);
    } else {
        result = code;  // an unknown code leaves its own value
    }
    return HandlerOutcome::Continue;
}

// ---- -3: a local of the running routine, or a $COMMON main-program variable.

HandlerOutcome PushLocal(EvaluationFrame& f, std::int32_t, std::int32_t n)
{
    const std::int32_t k = f.functionNumber;
    TFunctionRec* r = Routine(k);
    const bool firstWord = f.position == 0;
    if (n < 0) {
        const TVariableRec* v = MainModule ? MainModule->Variable(-n) : nullptr;
        if (!v || v->listPosition == 0) {
            if (!f.Push(ErrorMarkerValue))
                return HandlerOutcome::EndEvaluation;
            SetError(333, v ? v->name : std::to_string(-n));
            FreeFunctionStatementTexts(k);
            return HandlerOutcome::Continue;
        }
        if (!f.Push(v->value))
            return EndWith(f, 1);
        return HandlerOutcome::Continue;
    }
    TLocalVarRec* l = r ? LocalByNumber(*r, n) : nullptr;
    if (!l) {
        ErrorNumber = 9;
        return HandlerOutcome::Continue;
    }
    if (!f.Push(l->value))
        return EndWith(f, 1);
    if (!firstWord && l->value == UnsetLocalValue && ErrorNumber <= 0) {
        SetError(37, l->name);
        FreeFunctionStatementTexts(k);
    }
    return HandlerOutcome::Continue;
}

// ---- 234: ARRAYELMT, an array element addressed by computed subscripts.

HandlerOutcome ArrayElement(EvaluationFrame& f, std::int32_t)
{
    const std::int32_t c = f.depth >= 1 ? Rounded(f.Top()) : 0;
    if (c - 1 < 1) {
        ErrorNumber = 3;
        return EndWith(f, ErrorMarkerValue);
    }
    const std::int32_t m = c - 1;
    if (f.depth < m + 3) {
        ErrorNumber = 9;
        return EndWith(f, ErrorMarkerValue);
    }
    std::string name = GetStringValue(Rounded(f.values[f.depth - m - 1]));
    name += '[';
    for (std::int32_t i = 1; i <= m; ++i) {
        if (i > 1)
            name += ArgumentSeparator;
        name += std::to_string(RoundToInt64(f.values[f.depth - m - 1 + i]));
    }
    name += ']';
    name = UpperCase(name);
    f.depth -= m + 2;  // the result replaces the sub-code
    const bool aboveFirstSlot = f.depth > 1;
    real& result = f.values[f.depth];

    if (f.functionNumber == 0) {
        const int n = FindVariableByName(name);
        TVariableRec* v = n > 0 && CurrentModule ? CurrentModule->Variable(n) : nullptr;
        if (!v) {
            SetError(321, name);
            result = ErrorMarkerValue;
            return HandlerOutcome::Continue;
        }
        result = v->value;
        return HandlerOutcome::Continue;
    }

    TLocalVarRec* l = FindOrCreateElementLocal(f.functionNumber, name);
    if (!l) {
        result = ErrorMarkerValue;
        return EndWith(f, ErrorMarkerValue);
    }
    TVariableRec* common = nullptr;
    if (l->number < 0) {
        common = MainModule ? MainModule->Variable(-l->number) : nullptr;
        result = common ? common->value : ErrorMarkerValue;
    } else {
        result = l->value;
    }
    if (aboveFirstSlot && result == UnsetLocalValue && ErrorNumber <= 0)
        SetError(37, name);
    if (ArrayTargetStatement == f.equation && !ArrayTargetLocal && !ArrayTargetVariable) {
        ArrayTargetLocal = common ? nullptr : l;
        ArrayTargetVariable = common;
    }
    return HandlerOutcome::Continue;
}

// ---- 253: one output of a Module used in an equation.

// The variables of module m linked to the main program by $COMMON take the
// main program's values (their identity in m stays).
void CopyCommonVariables(TModuleRec& m)
{
    if (!MainModule)
        return;
    for (std::int32_t n : m.commonList) {
        TVariableRec* v = m.Variable(n);
        const TVariableRec* main = v ? MainModule->Variable(v->commonLink) : nullptr;
        if (!main)
            continue;
        v->value = main->value;
        v->guess = main->guess;
        v->lowerLimit = main->lowerLimit;
        v->upperLimit = main->upperLimit;
        v->displayKind = main->displayKind;
        v->digits = main->digits;
        v->units = main->units;
        v->unitsAutomatic = main->unitsAutomatic;
    }
}

HandlerOutcome ModuleCall(EvaluationFrame& f, std::int32_t)
{
    const std::int32_t number = f.equation ? f.equation->moduleNumber : 0;
    // Only a number of an existing Module may index the module list.
    if (number < 1 || number >= static_cast<std::int32_t>(ModuleList.size()) || !ModuleList[number]) {
        SetErrorText("This equation calls a Module that is not defined.");
        ErrorNumber = 100;
        return EndWith(f, ErrorMarkerValue);
    }
    TModuleRec& m = *ModuleList[number];
    if (f.depth < m.inputCount + 1) {
        ErrorNumber = 9;
        return EndWith(f, ErrorMarkerValue);
    }
    TModuleRec* const saved = CurrentModule;
    CurrentModule = &m;
    const std::int32_t output = Rounded(f.Top());
    --f.depth;
    for (int i = m.inputCount; i >= 1; --i) {
        if (TVariableRec* v = m.Variable(m.parameters[i]))
            v->value = f.Top();
        --f.depth;
    }
    CopyCommonVariables(m);
    RefreshLinkedGuesses();
    const bool unchanged = ModuleInputsUnchanged(m);

    if (f.functionNumber != 0) {
        PendingHelpContext = 361;
        ErrorNumber = 249;
        f.Push(NotSetValue);
        // The error stands at the calling equation for a library Module, else
        // at the Module's equation being evaluated.
        if (!m.fromLibrary && m.lastEquation && saved)
            saved->lastEquation = m.lastEquation;
        CurrentModule = saved;
        return EndWith(f, NotSetValue);
    }

    const int outputIndex = m.inputCount + output;
    const bool validOutput = output >= 1 && output <= m.outputCount && outputIndex <= kMaxModuleParameters;
    TVariableRec* out = validOutput ? m.Variable(m.outputs[output]) : nullptr;
    if (!out) {
        CurrentModule = saved;
        ErrorNumber = 9;
        return EndWith(f, ErrorMarkerValue);
    }
    if (unchanged) {
        out->value = m.parameterValues[outputIndex];
    } else {
        // The Module's blocks are solved inside an evaluation of the caller's
        // block: the caller's solver state stays as it was.
        const std::int32_t block = CurrentBlockNumber;
        const real pivot = LastPivotMagnitude;
        const std::int32_t factored = LastFactoredBlock;
        const std::uint8_t succeeded = LastSolveSucceeded;
        const std::uint8_t valuesLeft = IterationValuesLeft;
        const HEquation warning = WarningEquation;
        SolveEquationBlocks();
        CurrentBlockNumber = block;
        LastPivotMagnitude = pivot;
        LastFactoredBlock = factored;
        LastSolveSucceeded = succeeded;
        IterationValuesLeft = valuesLeft;
        if (!WarningEquation)
            WarningEquation = warning;
        if (ErrorNumber <= 0)
            SaveModuleCache(m);
    }
    OpenFunctionIndex = f.functionNumber;
    CurrentModule = saved;
    if (!f.Push(out->value))
        return EndWith(f, 1);
    return HandlerOutcome::Continue;
}

// ---- 254 and 255: external procedures and functions.

HandlerOutcome ExternalProcedureOutput(EvaluationFrame& f, std::int32_t)
{
    if (f.depth < 4) {
        ErrorNumber = 9;
        return EndWith(f, ErrorMarkerValue);
    }
    const std::int32_t h = Rounded(f.Top());
    --f.depth;
    const std::int32_t sequence = Rounded(f.Top());
    --f.depth;
    const std::int32_t outputs = Rounded(f.Top());
    const std::int32_t inputs = Rounded(f.values[f.depth - 1]);
    f.depth -= 2;
    if (inputs < 0 || f.depth < inputs) {
        ErrorNumber = 9;
        return EndWith(f, ErrorMarkerValue);
    }
    std::vector<real> values(f.values.begin() + (f.depth - inputs + 1), f.values.begin() + (f.depth + 1));
    f.depth -= inputs;
    real result = 0;
    if (!ExternalProcedureCaller || !ExternalProcedureCaller(sequence, values, outputs, h, result)) {
        SetError(382, std::to_string(sequence));
        return EndWith(f, ErrorMarkerValue);
    }
    if (!f.Push(result))
        return EndWith(f, 1);
    return HandlerOutcome::Continue;
}

HandlerOutcome ExternalFunction(EvaluationFrame& f, std::int32_t)
{
    if (f.depth < 3) {
        ErrorNumber = 9;
        return EndWith(f, ErrorMarkerValue);
    }
    const std::int32_t n = Rounded(f.Top()) - 1;
    --f.depth;
    if (n < 0 || f.depth < n + 2) {
        ErrorNumber = 9;
        return EndWith(f, ErrorMarkerValue);
    }
    std::vector<real> arguments;
    if (n > 0)
        arguments.assign(f.values.begin() + (f.depth - n + 1), f.values.begin() + (f.depth + 1));
    f.depth -= n;
    const std::int32_t s = Rounded(f.Top());
    --f.depth;
    const std::int32_t sequence = Rounded(f.Top());
    if (f.referenceCursor)
        f.referenceCursor = f.referenceCursor->next;
    const std::string argumentText = s >= 1 ? GetStringValue(s) : std::string();
    std::string message = argumentText;
    real result = 0;
    if (!ExternalFunctionCaller || !ExternalFunctionCaller(sequence, message, arguments, result)) {
        SetError(382, std::to_string(sequence));
        return EndWith(f, ErrorMarkerValue);
    }
    f.Top() = result;
    // The routine left its string argument as it was: no message.
    if (s >= 1 && message == argumentText)
        message.clear();
    if (!message.empty() && message[0] != '\0') {
        SetErrorText(message.substr(0, 255));
        ErrorNumber = 100;
        f.Top() = 0;
    }
    return HandlerOutcome::Continue;
}

} // namespace

TLocalVarRec* FindOrCreateElementLocal(std::int32_t k, const std::string& upperName)
{
    TFunctionRec* r = Routine(k);
    if (!r)
        return nullptr;
    const int slot = FindLocalVariableSlot(upperName, k);
    if (slot > 0 && slot < static_cast<int>(r->localHash.size()) && r->localHash[slot])
        return r->localHash[slot];
    std::int32_t count = 0;
    TLocalVarRec* last = nullptr;
    for (TLocalVarRec* l = r->locals; l; l = l->next) {
        if (l->upperName == upperName)
            return l;
        ++count;
        last = l;
    }
    TLocalVarRec* added = nullptr;
    try {
        added = new TLocalVarRec();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return nullptr;
    }
    added->name = upperName.substr(0, kMaxNameLength);
    added->upperName = added->name;
    added->number = count;
    added->value = UnsetLocalValue;
    if (last)
        last->next = added;
    else
        r->locals = added;
    ++r->localCount;
    if (slot > 0 && slot < static_cast<int>(r->localHash.size()))
        r->localHash[slot] = added;
    return added;
}

void RunRoutineStatements(std::int32_t k)
{
    TFunctionRec* r = Routine(k);
    if (!r)
        return;
    HEquation s = r->statements;
    while (s && ErrorNumber <= 0) {
        if (UserStopFlag) {
            CheckUserStop();
            return;
        }
        // A loop that never ends still yields to the user's Escape and to the
        // time limit: each statement's evaluation polls for them, and a loop
        // of labels and GOTOs, which evaluates nothing, polls here.
        const std::vector<std::int32_t>& code = s->code;
        if (code.empty()) {
            PollUserBreakInEvaluation();
            s = s->next;
            continue;
        }
        if (code[0] == OperandGoto) {
            PollUserBreakInEvaluation();
            s = s->gotoTarget;
            continue;
        }
        ArrayTargetStatement = s;
        ArrayTargetLocal = nullptr;
        ArrayTargetVariable = nullptr;
        const real v = EvaluateEquation(s, k);
        if (ErrorNumber > 0)
            return;
        if (s->statementBlock) {
            const auto* branch = static_cast<const TIfBranchRec*>(s->statementBlock);
            s = v > 0.9L ? branch->thenStatement : branch->elseStatement;
            continue;
        }
        const std::int32_t t = code.size() >= 2 ? code[1] : 0;
        if (code[0] == OperandLocal && t >= 0) {
            if (TLocalVarRec* target = LocalByNumber(*r, t))
                target->value = target->value - v;
        } else if (t == OperandString && code[0] == OperandConstant && (ArrayTargetLocal || ArrayTargetVariable)) {
            if (ArrayTargetLocal)
                ArrayTargetLocal->value = ArrayTargetLocal->value - v;
            else
                ArrayTargetVariable->value = ArrayTargetVariable->value - v;
        } else if (t < 0) {
            if (!LookupCellAssigner) {
                SetErrorText("An assignment to a lookup table cell cannot be evaluated yet.");
                ErrorNumber = 100;
            } else {
                LookupCellAssigner(s, k, v);
            }
            if (ErrorNumber > 0) {
                if (!r->fromLibrary && CurrentModule)
                    CurrentModule->lastEquation = s;
                return;
            }
        }
        s = s->next;
    }
}

void RegisterUserCallHandlers()
{
    OpcodeHandlers[OpUserFunction] = UserRoutineCall;
    OpcodeHandlers[OpCompare] = CompareForIf;
    OpcodeHandlers[OpArrayElement] = ArrayElement;
    OpcodeHandlers[OpModuleCall] = ModuleCall;
    OpcodeHandlers[OpExternalProcedureOutput] = ExternalProcedureOutput;
    OpcodeHandlers[OpExternalFunction] = ExternalFunction;
    OperandHandlers[static_cast<std::size_t>(-OperandLocal)] = PushLocal;
}

} // namespace kav
