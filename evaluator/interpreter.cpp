#include "evaluator/interpreter.h"

#include "compiler/compiled_code.h"
#include "evaluator/complex_arith.h"
#include "evaluator/elementary_functions.h"
#include "evaluator/math_runtime.h"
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

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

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

// The same in a register: the value is computed at this point, before any
// later reading of the flags, and need not go through memory.
inline void Settle(real& x)
{
    asm volatile("" : "+t"(x));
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

// Where the power memory holds a^b, or -1.
inline int RememberedPower(const TEquationRec::TPowerMemo& memo, real a, real b)
{
    for (std::uint8_t k = 0; k < memo.filled; ++k)
        if (memo.base[k] == a && memo.exponent[k] == b)
            return k;
    return -1;
}

// Keeps a^b, computed without a fault, in place of the older of the two.
inline void RememberPower(TEquationRec::TPowerMemo& memo, real a, real b, real value)
{
    memo.base[memo.next] = a;
    memo.exponent[memo.next] = b;
    memo.value[memo.next] = value;
    memo.next = static_cast<std::uint8_t>(memo.next ^ 1);
    if (memo.filled < 2)
        ++memo.filled;
}

// The powers last computed without a fault, at whatever "^": the unknowns
// of a large block often start from one guess, so that its first residuals
// and its first Jacobian raise one base to one exponent again and again.
TEquationRec::TPowerMemo RecentPowers;

// a^b of real evaluation. False when the evaluation must end (error 5).
// A positive base is exp(b ln a), taken from the memo, or else from the
// memory all "^" share, when it holds the same base and exponent. Only
// powers computed without a fault are kept: one that faults must fault each
// time.
bool RealPower(real a, real b, real& result, TEquationRec::TPowerMemo* memo)
{
    if (a > 0) {
        if (memo)
            if (const int k = RememberedPower(*memo, a, b); k >= 0) {
                result = memo->value[k];
                return true;
            }
        if (const int k = RememberedPower(RecentPowers, a, b); k >= 0) {
            result = RecentPowers.value[k];
            if (memo)
                RememberPower(*memo, a, b, result);
            return true;
        }
        const bool clean = RaisedFaultFlags() == 0;
        real r = CalcExp(b * CalcLn(a));
        Materialize(r);
        result = r;
        if (clean && RaisedFaultFlags() == 0) {
            if (memo)
                RememberPower(*memo, a, b, result);
            RememberPower(RecentPowers, a, b, result);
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

// ---- The decoded form ------------------------------------------------------
//
// Most equations are arithmetic on variables and numbers. Their code is
// decoded once into operations on a small register stack whose slots are known
// in advance (the depth after every word of postfix code is fixed), with the
// number or variable an operator takes folded into it. The decoded form does
// the same operations in the same order on the same 80-bit values as the word
// by word loop below, so it gives the same bits; the bookkeeping that only
// matters when something fails is left to that loop: the floating-point fault
// flags are read once at the end, and an evaluation that raised any is run
// again from the start on the full interpreter, which reads them where it
// must (a division's own fault is error 4).

using TDecodedCode = TEquationRec::TDecodedCode;

// The two highest values of the stack are kept in registers, the top and the
// second; the others in slots (slot k holds the value k from the bottom).
enum DecodedKind : std::uint8_t {
    kPushConstant,   // spill the second to its slot; second := top; top := constant
    kPushVariable,   // the same with a variable
    kShiftConstant,  // second := top; top := constant (the second is in its slot already, or there is none)
    kShiftVariable,
    kLoadConstant,   // on an empty stack: top := constant
    kLoadVariable,
    // top := second op top; then second := the slot named by the argument, if any
    kAdd, kSubtract, kEquals, kMultiply, kDivide, kPower,
    // top := top op constant
    kAddConstant, kSubtractConstant, kEqualsConstant, kMultiplyConstant, kDivideConstant, kPowerConstant,
    // top := top op variable
    kAddVariable, kSubtractVariable, kEqualsVariable, kMultiplyVariable, kDivideVariable, kPowerVariable,
    kNegate,
    kElementary,     // top := function of the top
};

// The depth the decoded form keeps; deeper code runs on the full interpreter.
constexpr int kDecodedStackSlots = 64;

int BinaryOffset(std::int32_t w)
{
    switch (w) {
    case OpPlus: return 0;
    case OpMinus: return 1;
    case OpEquals: return 2;
    case OpTimes: return 3;
    case OpDivide: return 4;
    case OpPower: return 5;
    default: return -1;
    }
}

bool DecodedFormStands(const TEquationRec& eq)
{
    return eq.decoded && eq.decoded->source == eq.code.data() && eq.decoded->sourceSize == eq.code.size();
}

// Decodes eq's code; state -1 when a word needs the full interpreter.
[[gnu::noinline]] void DecodeCode(TEquationRec& eq)
{
    // What the decoding finds, kept in the block at the end.
    TDecodedCode d;
    d.source = eq.code.data();
    d.sourceSize = eq.code.size();
    d.state = -1;
    auto keep = [&](std::size_t opCount) {
        eq.decoded.reset(TDecodedCode::Make(d.state == 1 ? d.powerSites : 0, static_cast<std::uint32_t>(opCount)));
        TDecodedCode& made = *eq.decoded;
        made.source = d.source;
        made.sourceSize = d.sourceSize;
        made.constantsUsed = d.constantsUsed;
        made.highestVariable = d.highestVariable;
        made.state = d.state;
    };
    const std::vector<std::int32_t>& code = eq.code;
    // The operations are gathered here and kept in an array of their own size.
    static std::vector<TDecodedCode::Op> ops;
    ops.clear();
    int depth = 0;
    bool secondInSlot = false;   // the second's slot holds the second
    bool topJustPushed = false;  // the last operation pushed the top and may fold into an operator
    bool inSlotBeforePush = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const std::int32_t w = code[i];
        TDecodedCode::Op op;
        if (w == OperandConstant || w == OperandVariable) {
            if (w == OperandConstant) {
                op.kind = kPushConstant;
                op.argument = d.constantsUsed++;
            } else {
                if (i + 1 >= code.size() || code[i + 1] < 1)
                    return keep(0);
                op.kind = kPushVariable;
                op.argument = code[++i];
                d.highestVariable = std::max(d.highestVariable, op.argument);
            }
            if (depth + 1 >= kDecodedStackSlots)
                return keep(0);
            const bool constant = op.kind == kPushConstant;
            if (depth == 0)
                op.kind = constant ? kLoadConstant : kLoadVariable;
            else if (depth == 1 || secondInSlot)
                op.kind = constant ? kShiftConstant : kShiftVariable;
            else
                op.slot = static_cast<std::uint8_t>(depth - 2);
            inSlotBeforePush = secondInSlot;
            secondInSlot = false;  // the new second is the old top
            ++depth;
            ops.push_back(op);
            topJustPushed = true;
            continue;
        }
        const int binary = BinaryOffset(w);
        if (binary >= 0) {
            if (depth < 2)
                return keep(0);
            if (w == OpPower) {
                if (d.powerSites == 0xFFFF)
                    return keep(0);
                op.site = static_cast<std::uint16_t>(d.powerSites++);
            }
            --depth;
            if (topJustPushed) {
                // The push becomes the operator's operand: the stack is as it was before it.
                TDecodedCode::Op& pushed = ops.back();
                const bool constant =
                    pushed.kind == kPushConstant || pushed.kind == kShiftConstant || pushed.kind == kLoadConstant;
                pushed.kind = static_cast<std::uint8_t>((constant ? kAddConstant : kAddVariable) + binary);
                pushed.site = op.site;
                pushed.slot = 0;
                secondInSlot = inSlotBeforePush;
            } else {
                op.kind = static_cast<std::uint8_t>(kAdd + binary);
                // The value below the new top becomes the second, from its slot.
                op.argument = depth >= 2 ? depth - 2 : -1;
                secondInSlot = depth >= 2;
                ops.push_back(op);
            }
            topJustPushed = false;
            continue;
        }
        topJustPushed = false;
        if (w == OpNegate) {
            if (depth < 1)
                return keep(0);
            op.kind = kNegate;
            ops.push_back(op);
        } else if (w >= OpElementaryFirst && w <= OpElementaryLast && w != OpListFunction && w != OpArrayElement) {
            if (depth < 1 || OpcodeHandlers[static_cast<std::size_t>(w)] != RunElementary)
                return keep(0);
            op.kind = kElementary;
            op.argument = w;
            ops.push_back(op);
        } else if (!(w == OpEnd || w == OpCloseParen || w == OpOpenParen || w == OpArgumentSeparator ||
                     w == OpColon || (w >= OpSum && w <= OpSumEnd))) {
            return keep(0);  // every other word: the full interpreter
        }
    }
    if (depth != 1)
        return keep(0);
    d.state = 1;
    keep(ops.size());
    std::copy(ops.begin(), ops.end(), eq.decoded->Ops());
}

// How a decoded run ends.
enum class DecodedExit {
    Done,         // the end of the code
    ReturnOne,    // errors 4 and 5 end the evaluation, returning 1
    ReturnTop,    // errors 6 and 8 of a function end it, returning the function's value
    ErrorStands,  // a function set an error: the end-of-code steps with it
};

// A power memory as it was before a run of the decoded form wrote to it.
// (Raw bytes: a run would otherwise clear every entry's room on entry.)
struct MemoWrite {
    TEquationRec::TPowerMemo* memo;
    unsigned char before[sizeof(TEquationRec::TPowerMemo)];
};
static_assert(std::is_trivially_copyable_v<TEquationRec::TPowerMemo>);
// Powers a run keeps aside this way; a run with more writes the others as
// the full interpreter does.
constexpr int kMemoWritesKept = 8;

// How a run of the decoded form went.
enum class DecodedRun {
    FellBack,  // everything it changed put back: the full interpreter must run
    Clear,     // done, and the fault flags are known to be clear
    Done,      // done (an error or a warning may stand)
};

// Runs eq's decoded form and returns the equation's value (the value is
// returned, not stored, so that it stays in a register).
real RunDecoded(HEquation eq, bool flagsClear, DecodedRun& run)
{
    run = DecodedRun::FellBack;
    if (!DecodedFormStands(*eq))
        DecodeCode(*eq);
    TDecodedCode& d = *eq->decoded;
    TModuleRec* m = CurrentModule;
    if (d.state != 1 || d.highestVariable > m->variableCount ||
        eq->constants.size() < static_cast<std::size_t>(d.constantsUsed) ||
        (!flagsClear && RaisedFaultFlags() != 0))
        return 0;

    const std::int32_t errorBefore = ErrorNumber;
    const TPackedReal scaleBefore = eq->residualScale;  // its bytes: no 80-bit load and spill
    const bool unitsBefore = UnitSettingsUsed;
    const std::unique_ptr<TVariableRec>* variables = m->variables.data();
    const real* constants = eq->constants.data();
    TEquationRec::TPowerMemo* memos = d.Memos();
    real slots[kDecodedStackSlots];
    real top = 0, second = 0;
    real a = 0, b = 0;
    bool called = false;  // a library routine ran (it may use the other unit's flags too)
    // The flags are clear here, so a power computed in this run was computed
    // without a fault exactly when they are still clear at the end: it is
    // kept in its memory at once, and put back if the run falls back.
    MemoWrite writes[kMemoWritesKept];
    int writeCount = 0;
    DecodedExit exit = DecodedExit::Done;
    const TDecodedCode::Op* op = d.Ops();
    const TDecodedCode::Op* const end = op + d.opCount;

    // One dispatch in a loop rather than a jump from each handler to the
    // next: the top then stays in a register from one operation to the next.
#define KAV_VARIABLE(into)                                                     \
    do {                                                                       \
        const TVariableRec* record = variables[op->argument].get();           \
        if (!record)                                                           \
            goto fallBack;                                                     \
        into = record->value;                                                  \
    } while (0)

    // After an operator on the top two, the value below them becomes the second.
#define KAV_RELOAD_SECOND()                                                    \
    do {                                                                       \
        if (op->argument >= 0)                                                 \
            second = slots[op->argument];                                      \
    } while (0)

    for (; op != end; ++op) {
        switch (op->kind) {
        case kPushConstant:
            slots[op->slot] = second;
            second = top;
            top = constants[op->argument];
            continue;
        case kPushVariable:
            slots[op->slot] = second;
            second = top;
            KAV_VARIABLE(top);
            continue;
        case kShiftConstant:
            second = top;
            top = constants[op->argument];
            continue;
        case kShiftVariable:
            second = top;
            KAV_VARIABLE(top);
            continue;
        case kLoadConstant:
            top = constants[op->argument];
            continue;
        case kLoadVariable:
            KAV_VARIABLE(top);
            continue;
        case kAdd:
            top = second + top;
            KAV_RELOAD_SECOND();
            continue;
        case kSubtract:
            top = second - top;
            KAV_RELOAD_SECOND();
            continue;
        case kMultiply:
            top = second * top;
            KAV_RELOAD_SECOND();
            continue;
        case kAddConstant:
            top = top + constants[op->argument];
            continue;
        case kSubtractConstant:
            top = top - constants[op->argument];
            continue;
        case kMultiplyConstant:
            top = top * constants[op->argument];
            continue;
        case kAddVariable:
            KAV_VARIABLE(b);
            top = top + b;
            continue;
        case kSubtractVariable:
            KAV_VARIABLE(b);
            top = top - b;
            continue;
        case kMultiplyVariable:
            KAV_VARIABLE(b);
            top = top * b;
            continue;
        case kEquals:
            a = second;
            b = top;
            KAV_RELOAD_SECOND();
            goto doEquals;
        case kEqualsConstant:
            a = top;
            b = constants[op->argument];
            goto doEquals;
        case kEqualsVariable:
            a = top;
            KAV_VARIABLE(b);
            goto doEquals;
        case kDivide:
            a = second;
            b = top;
            KAV_RELOAD_SECOND();
            goto doDivide;
        case kDivideConstant:
            a = top;
            b = constants[op->argument];
            goto doDivide;
        case kDivideVariable:
            a = top;
            KAV_VARIABLE(b);
            goto doDivide;
        case kPower:
            a = second;
            b = top;
            KAV_RELOAD_SECOND();
            goto doPower;
        case kPowerConstant:
            a = top;
            b = constants[op->argument];
            goto doPower;
        case kPowerVariable:
            a = top;
            KAV_VARIABLE(b);
            goto doPower;
        case kNegate:
            top = -top;
            continue;
        case kElementary: {
            called = true;
            const std::int32_t opcode = op->argument;
            if (AngleDependent(opcode))
                UnitSettingsUsed = true;
            top = ElementaryFunction(opcode, top);
            if (ErrorNumber == 6 || ErrorNumber == 8) {
                exit = DecodedExit::ReturnTop;
                goto finish;
            }
            if (ErrorNumber > 0) {
                exit = DecodedExit::ErrorStands;
                goto finish;
            }
            continue;
        }
        default:
            __builtin_unreachable();  // the decoding makes no other kind
        }
    doEquals:
        eq->residualScale = (b != 0 && a != 0) ? b : 1;
        top = a - b;
        continue;
    doDivide:
        if (b == 0) {
            ErrorNumber = 4;
            exit = DecodedExit::ReturnOne;
            goto finish;
        }
        top = a / b;
        continue;
    doPower: {
        TEquationRec::TPowerMemo& memo = memos[op->site];
        if (a > 0 && writeCount + 2 <= kMemoWritesKept) {
            // RealPower's positive base, with the memories kept as above. A
            // power found in a memory calls no library routine.
            // RememberedPower written out: through it the hit, the common
            // case in a Jacobian, measured a tenth slower on a large block.
            bool hit = false;
            for (std::uint8_t k = 0; k < memo.filled; ++k)
                if (memo.base[k] == a && memo.exponent[k] == b) {
                    top = memo.value[k];
                    hit = true;
                    break;
                }
            if (hit)
                continue;
            auto keepAside = [&](TEquationRec::TPowerMemo& m) {
                writes[writeCount].memo = &m;
                std::memcpy(writes[writeCount].before, &m, sizeof m);
                ++writeCount;
            };
            keepAside(memo);
            if (const int k = RememberedPower(RecentPowers, a, b); k >= 0) {
                top = RecentPowers.value[k];
            } else {
                called = true;
                keepAside(RecentPowers);
                top = CalcExp(b * CalcLn(a));
                RememberPower(RecentPowers, a, b, top);
            }
            RememberPower(memo, a, b, top);
            continue;
        }
        called = true;
        // Through a copy: a top whose address is taken would live in memory.
        real power = top;
        if (!RealPower(a, b, power, &memo)) {
            exit = DecodedExit::ReturnOne;
            goto finish;
        }
        top = power;
        continue;
    }
    }
#undef KAV_VARIABLE
#undef KAV_RELOAD_SECOND

finish:
    {
        // The arithmetic is done before the flags are read (the copies keep
        // the top itself out of memory while the operations run), the
        // relative residual's division included: a fault of it falls back
        // too, so that the caller sees it as it would after the full
        // interpreter. Arithmetic of its own raises only the x87 flags; a
        // library routine may raise the others.
        real done = top;
        Settle(done);
        real relative = 0;
        if (exit == DecodedExit::Done) {
            const real scale = eq->residualScale;
            relative = std::fabs(scale) > 1E-30L ? top / scale : top;
            Settle(relative);
        }
        if (called ? RaisedFaultFlags() != 0 : RaisedX87FaultFlags() != 0)
            goto fallBack;
        if (exit == DecodedExit::Done) {
            if (ErrorNumber < 0 && WarningEquation == nullptr)
                WarningEquation = eq;
            eq->relativeResidual = relative;
            run = DecodedRun::Clear;
            return top;
        }
    }
    run = DecodedRun::Done;
    switch (exit) {
    case DecodedExit::Done:
        break;
    case DecodedExit::ReturnOne:
        return 1;
    case DecodedExit::ReturnTop:
        return top;
    case DecodedExit::ErrorStands:
        RecordEvaluationPlace(eq, 0);
        return 1;
    }

fallBack:
    while (writeCount > 0) {
        --writeCount;
        std::memcpy(writes[writeCount].memo, writes[writeCount].before, sizeof writes[writeCount].before);
    }
    ErrorNumber = errorBefore;
    eq->residualScale = scaleBefore;
    UnitSettingsUsed = unitsBefore;
    std::feclearexcept(kFaultFlags);
    run = DecodedRun::FellBack;
    return 0;
}

// The word by word loop of the full interpreter, after the entry steps.
[[gnu::noinline]] real RunFullInterpreter(HEquation eq, std::int32_t functionNumber, bool complex)
{
    EvaluationFrame f;
    f.equation = eq;
    f.values[0] = 0;
    f.imaginary[0] = 0;
    f.propertyCursor = eq->propertyCalls;
    f.referenceCursor = eq->functionReferences;
    f.listCallCursor = eq->listCalls;
    f.functionNumber = functionNumber;
    f.complex = complex;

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

} // namespace

const TEquationRec::TPowerMemo& RecentPowerMemory() { return RecentPowers; }

void PrepareDecodedForm(TEquationRec& eq)
{
    if (DecodedEvaluation && !DecodedFormStands(eq))
        DecodeCode(eq);
}

void PollKeepingFaultFlags()
{
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, kFaultFlags);
    CheckForUserBreak();
    std::fesetexceptflag(&flags, kFaultFlags);
}

real EvaluateEquation(HEquation eq, std::int32_t functionNumber)
{
    // Taken at once: an evaluation nested in this one must look for itself.
    const bool flagsClear = FaultFlagsClearAtEntry;
    FaultFlagsClearAtEntry = false;
    OpenFunctionIndex = functionNumber;
    if (WarningEquation == eq) {
        ErrorNumber = 0;
        PendingHelpContext = 0;
    }
    if (ErrorNumber == 0)
        WarningEquation = nullptr;

    const bool complex = functionNumber == 0 && CurrentModule && CurrentModule->complexMode != 0;
    RecordEvaluationPlace(eq, functionNumber);
    PollUserBreakInEvaluation();

    if (functionNumber == 0 && !complex && CurrentModule && ErrorNumber <= 0 && DecodedEvaluation) {
        DecodedRun run = DecodedRun::FellBack;
        const real value = RunDecoded(eq, flagsClear, run);
        if (run != DecodedRun::FellBack) {
            FaultFlagsClearAtExit = run == DecodedRun::Clear;
            return value;
        }
    }
    const real value = RunFullInterpreter(eq, functionNumber, complex);
    // A nested evaluation may have said so of itself.
    FaultFlagsClearAtExit = false;
    return value;
}

void InstallEvaluationPlace() { CurrentEvaluationPlace = EvaluationPlace; }

} // namespace kav
