#include "evaluator/interpreter.h"

#include "compiler/compiled_code.h"
#include "evaluator/complex_arith.h"
#include "runtime/arithmetic.h"
#include "runtime/byte_record.h"
#include "runtime/error_state.h"
#include "runtime/fault_flags.h"
#include "runtime/string_values.h"
#include "settings/child_windows.h"
#include "solver/solver_state.h"
#include "tables/table_services.h"
#include "variables/constants.h"
#include "variables/unit_system.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>

namespace kav {

namespace {

real UnsetLocalFromBytes()
{
    const std::uint8_t bytes[10] = {0x70, 0x07, 0xD0, 0x7D, 0x02, 0xFA, 0xB3, 0x88, 0xC0, 0xBE};
    return GetReal80(bytes);
}

} // namespace

const real UnsetLocalValue = UnsetLocalFromBytes();

bool EvaluationFrame::Push(real v)
{
    if (depth + 1 > kValueStackTop) {
        ErrorNumber = 267;
        return false;
    }
    values[++depth] = v;
    return true;
}

bool EvaluationFrame::PushImaginary(real v)
{
    if (imaginaryDepth + 1 > kImaginaryStackTop) {
        ErrorNumber = 267;
        return false;
    }
    imaginary[++imaginaryDepth] = v;
    return true;
}

bool EvaluationFrame::BalanceComplexStacks()
{
    while (imaginaryDepth < depth)
        if (!PushImaginary(0))
            return false;
    while (depth < imaginaryDepth)
        if (!Push(0))
            return false;
    return true;
}

void EvaluationFrame::FinishRealResultInComplex()
{
    if (depth > kImaginaryStackTop) {
        ErrorNumber = 267;
        return;
    }
    imaginaryDepth = depth;
    imaginary[imaginaryDepth] = 0;
}

namespace {

constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Keeps a computed value in memory so that the arithmetic happens before the
// floating-point status flags are read after it.
inline void Materialize(real& x)
{
    asm volatile("" : "+m"(x));
}

// The place of the equation being evaluated, for warnings reported by the
// routines it calls.
bool EvaluationPlace(EquationPlace& out)
{
    if (!CurrentModule || !CurrentModule->lastEquation)
        return false;
    const HEquation e = CurrentModule->lastEquation;
    out.start = e->start;
    out.end = e->end;
    out.place = e->place;
    return true;
}

[[maybe_unused]] const bool evaluationPlaceInstalled = [] {
    CurrentEvaluationPlace = EvaluationPlace;
    return true;
}();

// a^b of real evaluation. False when the evaluation must end (error 5).
// A positive base is exp(b ln a), taken from the memo when it holds the same
// base and exponent. Only powers computed without a fault are kept: one that
// faults must fault each time.
bool RealPower(real a, real b, real& result, TEquationRec::TPowerMemo* memo)
{
    if (a > 0) {
        if (memo)
            for (std::uint8_t k = 0; k < memo->filled; ++k)
                if (memo->base[k] == a && memo->exponent[k] == b) {
                    result = memo->value[k];
                    return true;
                }
        const bool clean = RaisedFaultFlags() == 0;
        real r = CalcExp(b * CalcLn(a));
        Materialize(r);
        result = r;
        if (memo && clean && RaisedFaultFlags() == 0) {
            memo->base[memo->next] = a;
            memo->exponent[memo->next] = b;
            memo->value[memo->next] = result;
            memo->next = static_cast<std::uint8_t>(memo->next ^ 1);
            if (memo->filled < 2)
                ++memo->filled;
        }
        return true;
    }
    if (a == 0) {
        result = b == 0 ? 1 : 0;
        return true;
    }
    // A negative base takes only whole exponents, counted in 32 bits.
    const real whole = std::trunc(b);
    if (!(whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max()) ||
        b - whole != 0) {
        ErrorNumber = 5;
        return false;
    }
    const std::int32_t n = static_cast<std::int32_t>(whole);
    real r = 1;
    std::int64_t left = n > 0 ? n : -static_cast<std::int64_t>(n);
    if (a == -1) {
        result = (left % 2 == 0) ? 1 : -1;
        return true;
    }
    while (left > 0) {
        if (n > 0)
            r *= a;
        else
            r /= a;
        --left;
        // Once the product is 0 or infinite further factors change only its sign.
        if (r == 0 || std::isinf(r)) {
            if (left % 2 != 0)
                r = -r;
            break;
        }
    }
    result = r;
    return true;
}

std::string NotAvailableText(const char* what, std::int32_t code)
{
    return std::string("This version of the program cannot evaluate ") + what + " (code " + std::to_string(code) + ").";
}

void SetNotAvailable(const char* what, std::int32_t code)
{
    SetErrorText(NotAvailableText(what, code));
    ErrorNumber = 100;
}

// Records eq as the equation being evaluated in the current module, where an
// error is shown. Statements of library routines keep the calling equation.
void RecordEvaluationPlace(HEquation eq, std::int32_t functionNumber)
{
    if (!CurrentModule)
        return;
    if (functionNumber == 0) {
        CurrentModule->lastEquation = eq;
        return;
    }
    const TFunctionRec* routine =
        functionNumber >= 1 && functionNumber <= kMaxFunctions ? FunctionTable[functionNumber] : nullptr;
    if (!routine || !routine->fromLibrary)
        CurrentModule->lastEquation = eq;
}

// The power operator in complex evaluation: exp(b ln a); 0^z is 0.
void ComplexPower(EvaluationFrame& f)
{
    const real ar = f.values[f.depth - 1], ai = f.imaginary[f.imaginaryDepth - 1];
    const real br = f.values[f.depth], bi = f.imaginary[f.imaginaryDepth];
    --f.depth;
    --f.imaginaryDepth;
    const std::int32_t before = ErrorNumber;
    ErrorNumber = 0;
    real lr = 0, li = 0;
    ComplexLn(ar, ai, lr, li);
    if (ErrorNumber > 0) {
        // ln 0 fails with a real part 0: then 0^z is 0 for every z.
        if (lr == 0) {
            f.values[f.depth] = 0;
            f.imaginary[f.imaginaryDepth] = 0;
            ErrorNumber = 0;
        }
        return;
    }
    ErrorNumber = before;
    real pr = 0, pi = 0;
    ComplexMultiply(br, bi, lr, li, pr, pi);
    ComplexExp(pr, pi, f.values[f.depth], f.imaginary[f.imaginaryDepth]);
}

enum class Step { Next, End, Stop };

// Operators 5, 6, 7, 11 in complex evaluation after the stacks are balanced.
// The depths are equal; both must hold an operand pair.
bool ComplexPairReady(EvaluationFrame& f)
{
    if (!f.BalanceComplexStacks())
        return false;
    if (f.depth < 1) {
        ErrorNumber = 9;
        return false;
    }
    return true;
}

void SetResidualScale(EvaluationFrame& f)
{
    real lhs = f.values[f.depth >= 1 ? f.depth - 1 : 0];
    real rhs = f.values[f.depth];
    if (f.complex && f.equation->imaginaryPart == 1) {
        lhs = f.imaginary[f.imaginaryDepth >= 1 ? f.imaginaryDepth - 1 : 0];
        rhs = f.imaginary[f.imaginaryDepth];
    }
    f.equation->residualScale = (rhs != 0 && lhs != 0) ? rhs : 1;
}

Step RunOperator(EvaluationFrame& f, std::int32_t w)
{
    if (w < OpPlus || w == OpColon)
        return Step::Next;
    if (!f.complex) {
        if (w == OpNegate) {
            f.values[f.depth] = -f.values[f.depth];
            return Step::Next;
        }
        if (w == OpEquals)
            SetResidualScale(f);
        const real a = f.values[f.depth > 0 ? f.depth - 1 : 0];
        const real b = f.values[f.depth];
        --f.depth;
        if (f.depth < 1) {
            ErrorNumber = 9;
            if (f.depth < 0)
                f.depth = 0;
            return Step::Next;
        }
        real& top = f.values[f.depth];
        switch (w) {
        case OpPlus: top = a + b; break;
        case OpMinus:
        case OpEquals: top = a - b; break;
        case OpTimes: top = a * b; break;
        case OpDivide: {
            // A fault of this division is the equation's own: error 4.
            if (b == 0) {
                ErrorNumber = 4;
                return Step::End;
            }
            const int before = std::fetestexcept(kFaultFlags);
            real q = a / b;
            Materialize(q);
            const int raised = std::fetestexcept(kFaultFlags) & ~before;
            if (raised) {
                std::feclearexcept(raised);
                ErrorNumber = 4;
                return Step::End;
            }
            top = q;
            break;
        }
        case OpPower: {
            std::vector<TEquationRec::TPowerMemo>& memos = f.equation->powerMemos;
            if (f.powerSite >= memos.size())
                memos.resize(f.powerSite + 1);
            if (!RealPower(a, b, top, &memos[f.powerSite++]))
                return Step::End;
            break;
        }
        }
        return Step::Next;
    }

    // Complex evaluation.
    switch (w) {
    case OpNegate:
        if (!f.BalanceComplexStacks())
            return Step::End;
        f.values[f.depth] = -f.values[f.depth];
        f.imaginary[f.imaginaryDepth] = -f.imaginary[f.imaginaryDepth];
        return Step::Next;
    case OpPlus:
    case OpMinus:
    case OpEquals: {
        if (w == OpEquals)
            SetResidualScale(f);
        if (!ComplexPairReady(f))
            return ErrorNumber == 267 ? Step::End : Step::Next;
        const real ar = f.values[f.depth - 1], ai = f.imaginary[f.imaginaryDepth - 1];
        const real br = f.values[f.depth], bi = f.imaginary[f.imaginaryDepth];
        --f.depth;
        --f.imaginaryDepth;
        if (w == OpPlus) {
            f.values[f.depth] = ar + br;
            f.imaginary[f.imaginaryDepth] = ai + bi;
        } else {
            f.values[f.depth] = ar - br;
            f.imaginary[f.imaginaryDepth] = ai - bi;
        }
        return Step::Next;
    }
    case OpTimes:
    case OpDivide: {
        if (f.depth < 1 || f.imaginaryDepth < 1) {
            ErrorNumber = 9;
            return Step::Next;
        }
        if (!ComplexPairReady(f))
            return ErrorNumber == 267 ? Step::End : Step::Next;
        const real ar = f.values[f.depth - 1], ai = f.imaginary[f.imaginaryDepth - 1];
        const real br = f.values[f.depth], bi = f.imaginary[f.imaginaryDepth];
        --f.depth;
        --f.imaginaryDepth;
        if (w == OpTimes)
            ComplexMultiply(ar, ai, br, bi, f.values[f.depth], f.imaginary[f.imaginaryDepth]);
        else
            ComplexDivide(ar, ai, br, bi, f.values[f.depth], f.imaginary[f.imaginaryDepth]);
        return Step::Next;
    }
    case OpPower:
        if (!ComplexPairReady(f))
            return ErrorNumber == 267 ? Step::End : Step::Next;
        ComplexPower(f);
        return Step::Next;
    }
    return Step::Next;
}

// Opcodes without a run-time effect: SUM/PRODUCT markers and unused codes.
bool IsInertOpcode(std::int32_t w)
{
    return (w >= OpSum && w <= OpSumEnd) || (w >= 205 && w <= 207) || w == 224 || w == 242 || w == 243;
}

// Runs one operand word (w < 1). i is advanced past an argument word.
Step RunOperand(EvaluationFrame& f, std::int32_t w, std::size_t& i)
{
    const std::vector<std::int32_t>& code = f.equation->code;
    auto argument = [&](std::int32_t& out) {
        if (i + 1 >= code.size()) {
            ErrorNumber = 9;  // the word that should follow is missing
            return false;
        }
        out = code[++i];
        return true;
    };
    switch (w) {
    case OperandConstant: {
        const auto& constants = f.equation->constants;
        if (f.constantCursor >= static_cast<std::int32_t>(constants.size())) {
            ErrorNumber = 9;
            return Step::Next;
        }
        if (!f.Push(constants[f.constantCursor++]))
            return Step::End;
        if (f.complex && !f.PushImaginary(0))
            return Step::End;
        return Step::Next;
    }
    case OperandVariable: {
        std::int32_t n = 0;
        if (!argument(n))
            return Step::Next;
        const TVariableRec* v = CurrentModule ? CurrentModule->Variable(n) : nullptr;
        if (!v) {
            ErrorNumber = 9;
            return Step::Next;
        }
        return f.Push(v->value) ? Step::Next : Step::End;
    }
    case OperandString: {
        const auto& strings = f.equation->stringConstants;
        if (f.stringCursor >= static_cast<std::int32_t>(strings.size())) {
            ErrorNumber = 9;
            return Step::Next;
        }
        return f.Push(strings[f.stringCursor++]) ? Step::Next : Step::End;
    }
    case OperandTableRun:
        return f.Push(CurrentTableRun) ? Step::Next : Step::End;
    case OperandImaginaryUnit:
        if (!f.Push(0) || !f.PushImaginary(1))
            return Step::End;
        return Step::Next;
    case OperandImaginaryPart: {
        const bool first = i == 0;
        std::int32_t n = 0;
        if (!argument(n))
            return Step::Next;
        const TVariableRec* v = CurrentModule ? CurrentModule->Variable(n) : nullptr;
        if (!v) {
            ErrorNumber = 9;
            return Step::Next;
        }
        if (!f.PushImaginary(v->value))
            return Step::End;
        if (first) {
            f.equation->imaginaryVariableMark = 1;
            f.depth = f.imaginaryDepth;
            f.values[f.depth] = v->value;
        }
        return Step::Next;
    }
    case MarkDegrees:
        if (UnitSystem.AngleFactor() > 0.9L)
            f.values[f.depth] *= kRadiansPerDegree;
        return Step::Next;
    case MarkRadians:
        if (UnitSystem.AngleFactor() < 0.2L)
            f.values[f.depth] /= kRadiansPerDegree;
        return Step::Next;
    case ModuleArgumentsBegin:
        return Step::Stop;
    case OperandNamedConstant: {
        std::int32_t n = 0;
        if (!argument(n))
            return Step::Next;
        if (n < 0 || n >= static_cast<std::int32_t>(ConstantList.size()) || !ConstantList[n]) {
            ErrorNumber = 9;
            return Step::Next;
        }
        return f.Push(ConstantList[n]->Value(UnitSystem.EnglishUnits())) ? Step::Next : Step::End;
    }
    case OperandLocal:
    case OperandTableName: {
        std::int32_t n = 0;
        if (w != OperandTableName && !argument(n))
            return Step::Next;
        if (w == OperandTableName && !ChildWindows[wkParametricTable])
            return f.Push(0) ? Step::Next : Step::End;  // no Parametric table: no name
        const OperandHandler handler = OperandHandlers[static_cast<std::size_t>(-w)];
        if (!handler && w == OperandTableName && TableTabCaption && CurrentTableNumber) {
            // The name of the Parametric table's current table, as a string value.
            constexpr int kParametricKind = 1;
            const std::int32_t index =
                StoreStringValue(TableTabCaption(kParametricKind, CurrentTableNumber(kParametricKind)));
            return f.Push(index) ? Step::Next : Step::End;
        }
        if (!handler) {
            SetNotAvailable(w == OperandLocal ? "a Function or Procedure variable" : "TABLENAME$", w);
            return Step::Next;
        }
        return handler(f, w, n) == HandlerOutcome::EndEvaluation ? Step::End : Step::Next;
    }
    default:
        return Step::Next;  // -4, -9, -11, -15..-20, -22, 0: no effect
    }
}

} // namespace

real EvaluateEquation(HEquation eq, std::int32_t functionNumber)
{
    OpenFunctionIndex = functionNumber;
    if (WarningEquation == eq) {
        ErrorNumber = 0;
        PendingHelpContext = 0;
    }
    if (ErrorNumber == 0)
        WarningEquation = nullptr;

    EvaluationFrame f;
    f.equation = eq;
    f.values[0] = 0;
    f.imaginary[0] = 0;
    f.propertyCursor = eq->propertyCalls;
    f.referenceCursor = eq->functionReferences;
    f.listCallCursor = eq->listCalls;
    f.functionNumber = functionNumber;
    f.complex = functionNumber == 0 && CurrentModule && CurrentModule->complexMode != 0;

    RecordEvaluationPlace(eq, functionNumber);
    if (UserBreakPollDue()) {
        // The poll may let the interface run; its arithmetic is not the equation's.
        std::fexcept_t flags;
        std::fegetexceptflag(&flags, kFaultFlags);
        CheckForUserBreak();
        std::fesetexceptflag(&flags, kFaultFlags);
    }

    const std::vector<std::int32_t>& code = eq->code;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (ErrorNumber > 0)
            break;
        const std::int32_t w = code[i];
        f.position = i;
        Step step = Step::Next;
        if (w < 1) {
            step = RunOperand(f, w, i);
        } else if (w <= OpColon) {
            step = RunOperator(f, w);
        } else if (w >= OpSum && w <= OpExternalFunction && !IsInertOpcode(w)) {
            const OpcodeHandler handler = OpcodeHandlers[static_cast<std::size_t>(w)];
            if (!handler)
                SetNotAvailable("this function", w);
            else if (handler(f, w) == HandlerOutcome::EndEvaluation)
                return f.result;
        }
        if (step == Step::End)
            return 1;
        if (step == Step::Stop)
            break;
    }

    // End of the code.
    const bool imaginaryEquation = f.complex && eq->imaginaryPart == 1;
    if (f.complex) {
        if (imaginaryEquation)
            f.depth = f.imaginaryDepth;
        else if (f.depth <= kImaginaryStackTop)
            f.imaginaryDepth = f.depth;
    }
    if (f.depth != 1 && ErrorNumber <= 0)
        ErrorNumber = 9;
    real top = f.values[f.depth];
    if (ErrorNumber <= 0 && imaginaryEquation && !eq->imaginaryVariableMark) {
        if (f.imaginaryDepth != 1)
            ErrorNumber = 9;
        else
            top = f.imaginary[1];
    }
    if (ErrorNumber > 0) {
        RecordEvaluationPlace(eq, functionNumber);
        return 1;
    }
    if (ErrorNumber < 0 && WarningEquation == nullptr)
        WarningEquation = eq;
    eq->relativeResidual = std::fabs(eq->residualScale) > 1E-30L ? top / eq->residualScale : top;
    return top;
}

} // namespace kav
